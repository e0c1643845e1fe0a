#pragma once

// The update callback the 7-Zip library writes a new archive through: every
// entry of the list is a new item, its properties and data are handed over
// on request, and the library's progress and item changes go back to the job
// as engine events. With more than one thread the library calls in from its
// own worker threads; the job serialises what it raises.

#include "common/FileInfo.h"
#include "common/SevenZipInterfaces.h"
#include "engine/EngineResults.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace srnd {

class ArchiveUpdateCallback7z final : public SevenZip::ICryptoGetTextPassword2,
                                      public SevenZip::IArchiveUpdateCallback {
public:
    // What the job does with the library's reports.
    class EventCallback {
    public:
        virtual ResultWord OnItemBegin(std::uint32_t index, std::uint32_t kind) = 0;
        virtual ResultWord OnItemEnd(std::uint32_t index, std::uint32_t kind, ResultWord result) = 0;
        virtual ResultWord OnProgress(std::uint32_t kind, std::uint64_t done, std::uint64_t total) = 0;

    protected:
        ~EventCallback() = default;
    };

    // Made with one reference; null when out of memory.
    static ArchiveUpdateCallback7z* Create(const Common::Helper::FileInfoList& entries, EventCallback* events);

    // The password of every encrypted item; empty for none.
    void SetPassword(const wchar_t* password) { password_ = password ? password : L""; }
    const std::wstring& GetPassword() const { return password_; }
    // The item whose data was handed over last and whose end was not reported; -1 when none.
    std::int32_t GetCurrentItem() const { return currentItem_; }

    // ItemBegin and ItemEnd kind of an entry: new data, or carried over.
    static std::uint32_t EntryKind(const Common::Helper::FileInfo& entry);
    // The entry's attribute bits as Windows file attributes.
    static std::uint32_t WindowsAttributes(std::uint32_t attributes);
    // Seconds since 1970 (negative before) as a FILETIME, the full 64 bits.
    static FILETIME FileTimeOf(std::int64_t seconds);

    // IUnknown (through either base).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interfaceId, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IProgress
    HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t total) override;
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t* completeValue) override;
    // IArchiveUpdateCallback
    HRESULT STDMETHODCALLTYPE GetUpdateItemInfo(std::uint32_t index, std::int32_t* newData,
                                                std::int32_t* newProperties, std::uint32_t* indexInArchive) override;
    HRESULT STDMETHODCALLTYPE GetProperty(std::uint32_t index, PROPID propID, PROPVARIANT* value) override;
    HRESULT STDMETHODCALLTYPE GetStream(std::uint32_t index, SevenZip::ISequentialInStream** inStream) override;
    HRESULT STDMETHODCALLTYPE SetOperationResult(std::int32_t operationResult) override;
    // ICryptoGetTextPassword2
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword2(std::int32_t* passwordIsDefined, BSTR* password) override;

private:
    ArchiveUpdateCallback7z(const Common::Helper::FileInfoList& entries, EventCallback* events);
    ~ArchiveUpdateCallback7z();

    HRESULT Report(ResultWord answer) const;
    bool ValidIndex(std::uint32_t index) const { return index < entries_.GetCount(); }

    volatile LONG referenceCount_ = 1;
    EventCallback* events_;
    std::uint64_t total_ = 0;
    volatile LONG currentItem_ = -1;
    Common::Helper::FileInfoList entries_;
    std::wstring password_;
    // The library's threads read the entry records one at a time.
    CRITICAL_SECTION entriesLock_;
};

}  // namespace srnd
