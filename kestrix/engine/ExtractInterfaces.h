// What an extraction job and the front-end say to each other: the seven
// callback interfaces the front-end implements, the item and result objects
// the engine hands it, and the per-item result records.
//
// The engine never touches a window; everything the user sees goes through
// these interfaces. Callback objects may be called from several extractor
// threads at once and lock internally.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/SevenZipInterfaces.h"
#include "kestrix/engine/EngineInterfaces.h"
#include "kestrix/engine/Unknown.h"

namespace NKestrix {

class CFormatInfo;

// Ask-extract modes of IArchiveExtractCallback::GetStream and PrepareOperation.
namespace NAskMode {
inline constexpr std::int32_t kExtract = 0;
inline constexpr std::int32_t kTest = 1;
inline constexpr std::int32_t kSkip = 2;
} // namespace NAskMode

// The HRESULT by which the extract callback asks the extractor to run the
// extraction again from the current item after a wrong password.
inline constexpr HRESULT kRepeatAfterWrongPassword = HRESULT(0x80090033);
// Results the front-end already decided and showed carry this bit; the engine
// records them on the item and goes on.
inline constexpr HRESULT kCustomerBit = HRESULT(0x20000000);
// The target path handed back for an item would place it outside the
// destination folder, on a device or in a stream.
inline constexpr HRESULT kUnsafeTargetPath = HRESULT(0x800700A1); // ERROR_BAD_PATHNAME

// The outcome of one item. Shared between the engine and the front-end, which
// keeps it through IExtractResult.
struct _EXTRACT_RESULT_INFO {
    virtual ~_EXTRACT_RESULT_INFO() = default;

    // An item failed when the engine met an error or the handler reported one.
    bool Failed() const { return result != S_OK || operationResult != 0; }

    std::wstring itemPath;          // display path in the archive, normalization form C
    bool isDirectory = false;       // set only in _EXTRACT_CURRENT_ITEM
    bool protection = false;        // set by the front-end in protection mode
    std::int32_t askExtractMode = 0;
    std::int32_t operationResult = 0; // SevenZip::OperationResult
    HRESULT result = S_OK;          // first error the engine met for the item
    // A data or CRC error of an encrypted item: a wrong password shows as
    // one where the format keeps no password check of its own (7z).
    bool encryptedDataFailed = false;
};

// An item whose target path is known.
struct _EXTRACT_CURRENT_ITEM : _EXTRACT_RESULT_INFO {
    std::wstring targetPath;
    std::uint32_t attributes = 0;
    FILETIME modificationTime{};
    std::uint64_t writtenSize = 0; // bytes of the file, once it is complete
};

// {829F7ED6-F132-418C-8C37-ECDAC6041028}
inline constexpr GUID IID_IFileItem = {0x829F7ED6, 0xF132, 0x418C, {0x8C, 0x37, 0xEC, 0xDA, 0xC6, 0x04, 0x10, 0x28}};
// {33593492-1DF2-4735-A561-45DA0E981BF3}
inline constexpr GUID IID_IExtractResult = {0x33593492, 0x1DF2, 0x4735, {0xA5, 0x61, 0x45, 0xDA, 0x0E, 0x98, 0x1B, 0xF3}};
// {0355A6B3-3147-4C82-B7D8-8250713BCBC2}
inline constexpr GUID IID_ISetTargetInfo = {0x0355A6B3, 0x3147, 0x4C82, {0xB7, 0xD8, 0x82, 0x50, 0x71, 0x3B, 0xCB, 0xC2}};
// {BB69BE2E-84F4-49C8-B757-EFEAEEF05E57}
inline constexpr GUID IID_IArchiveInfo = {0xBB69BE2E, 0x84F4, 0x49C8, {0xB7, 0x57, 0xEF, 0xEA, 0xEE, 0xF0, 0x5E, 0x57}};
// {D9332565-58DB-48C7-9304-03A2F18C2B23}
inline constexpr GUID IID_IExtractProgress = {0xD9332565, 0x58DB, 0x48C7, {0x93, 0x04, 0x03, 0xA2, 0xF1, 0x8C, 0x2B, 0x23}};
// {8549353F-7BB4-412E-8ED2-6B4AD4454CE2}
inline constexpr GUID IID_IGetItemInfo = {0x8549353F, 0x7BB4, 0x412E, {0x8E, 0xD2, 0x6B, 0x4A, 0xD4, 0x45, 0x4C, 0xE2}};
// {FD349B49-559E-4342-B815-16F16156B15A}
inline constexpr GUID IID_ISetItemText = {0xFD349B49, 0x559E, 0x4342, {0xB8, 0x15, 0x16, 0xF1, 0x61, 0x56, 0xB1, 0x5A}};
// {A224868D-21EF-44F6-9F05-B2E8305295A1}
inline constexpr GUID IID_ISetExtractResult = {0xA224868D, 0x21EF, 0x44F6, {0x9F, 0x05, 0xB2, 0xE8, 0x30, 0x52, 0x95, 0xA1}};

// One item of an opened handler.
struct IFileItem : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPath(BSTR* path) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPackSize(std::uint64_t* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSize(std::uint64_t* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMTime(FILETIME* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttrib(std::uint32_t* attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsDir(bool* isDirectory) = 0;
};

// One item's result as handed to ISetExtractResult::OnItemResult.
struct IExtractResult : public IUnknown {
    virtual std::shared_ptr<_EXTRACT_RESULT_INFO> STDMETHODCALLTYPE GetResultInfo() = 0;
    // The target path as a new BSTR; E_POINTER when the item never had one.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentItemPath(BSTR* path) = 0;
};

struct ISetTargetInfo : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTarget(BOOL createFolder, BOOL protection, const wchar_t* targetFolder) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUseTempFolder(BOOL useTempFolder) = 0;
};

struct IArchiveInfo : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetArchiveCount(std::uint32_t count) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginArchive(std::uint32_t index, const wchar_t* archivePath) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetArchiveFormat(const CFormatInfo* format) = 0;
    // 0 go on, 1 skip the archive, 0x800704C7 cancelled, other: fail it.
    virtual HRESULT STDMETHODCALLTYPE PrepareArchive(SevenZip::IInArchive* archive) = 0;
    virtual BOOL STDMETHODCALLTYPE ShouldDeleteArchive() = 0;
};

struct IExtractProgress : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t total) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t* completed) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetProgress() = 0;
    virtual std::uint64_t STDMETHODCALLTYPE GetTotal() = 0;
    virtual std::uint64_t STDMETHODCALLTYPE GetCompleted() = 0;
    // Nonzero (0x800704C7 when cancelled) stops the extraction.
    virtual HRESULT STDMETHODCALLTYPE AddCompleted(std::uint64_t growth) = 0;
};

struct IGetItemInfo : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetItemPath(IFileItem* item, BSTR* path) = 0;
    // S_OK with the full target path (an existing file there already removed),
    // S_FALSE to skip the item, or a failure.
    virtual HRESULT STDMETHODCALLTYPE GetNewFilePath(IFileItem* item, BSTR* path) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetItemSize(IFileItem* item, std::uint64_t* size) = 0;
};

struct ISetItemText : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetItemText(const wchar_t* text) = 0;
};

struct ISetExtractResult : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnItemResult(IExtractResult* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnArchiveResult(std::int32_t state) = 0;
};

KESTRIX_INTERFACE_TRAITS(IFileItem, IID_IFileItem, IUnknown);
KESTRIX_INTERFACE_TRAITS(IExtractResult, IID_IExtractResult, IUnknown);
KESTRIX_INTERFACE_TRAITS(ISetTargetInfo, IID_ISetTargetInfo, IUnknown);
KESTRIX_INTERFACE_TRAITS(IArchiveInfo, IID_IArchiveInfo, IUnknown);
KESTRIX_INTERFACE_TRAITS(IExtractProgress, IID_IExtractProgress, IUnknown);
KESTRIX_INTERFACE_TRAITS(IGetItemInfo, IID_IGetItemInfo, IUnknown);
KESTRIX_INTERFACE_TRAITS(ISetItemText, IID_ISetItemText, IUnknown);
KESTRIX_INTERFACE_TRAITS(ISetExtractResult, IID_ISetExtractResult, IUnknown);

// The seven callback interfaces of one job, in their fixed order. Any may be
// null. Copying takes a reference to each pointer in this order; releasing
// lets them go in the reverse order.
class CExtractCallbackSet {
public:
    CExtractCallbackSet() = default;
    CExtractCallbackSet(const CExtractCallbackSet& other) { CopyFrom(other); }
    CExtractCallbackSet& operator=(const CExtractCallbackSet& other)
    {
        if (this != &other) {
            CExtractCallbackSet copy(other);
            ReleaseAll();
            Swap(copy);
        }
        return *this;
    }
    ~CExtractCallbackSet() { ReleaseAll(); }

    // All seven from one object that implements each it answers to.
    static CExtractCallbackSet FromObject(IUnknown* object);

    void CopyFrom(const CExtractCallbackSet& other);
    void ReleaseAll();

    TComPtr<ISetTargetInfo> targetInfo;
    TComPtr<IArchiveInfo> archiveInfo;
    TComPtr<IExtractProgress> progress;
    TComPtr<ICryptoGetTextPasswordOfItem> passwords;
    TComPtr<IGetItemInfo> itemInfo;
    TComPtr<ISetItemText> itemText;
    TComPtr<ISetExtractResult> results;

private:
    void Swap(CExtractCallbackSet& other);
};

} // namespace NKestrix
