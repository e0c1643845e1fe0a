// The Tembra engine library (tembra32.dll) as a format library: the linker
// that loads the module and starts the engine, the library object over the
// engine's format table, and the archive handler that drives one engine
// archive and turns its callback requests into calls of the extract callback
// and the streams.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/TembraEngine.h"

namespace NKestrix {

// {1E67F36A-C958-41BE-9255-159195F84297}
inline constexpr GUID IID_IIsCorrectArchive = {0x1E67F36A, 0xC958, 0x41BE, {0x92, 0x55, 0x15, 0x91, 0x95, 0xF8, 0x42, 0x97}};

// Asks a handler whether a stream holds an archive of its format.
struct IIsCorrectArchive : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE IsCorrectArchive(SevenZip::IInStream* stream, BOOL* correct) = 0;
};

template <>
struct InterfaceTraits<IIsCorrectArchive> {
    static constexpr const GUID& Id() { return IID_IIsCorrectArchive; }
    using Parent = IUnknown;
};

// Results of the adapter.
inline constexpr HRESULT kTembraNoArchive = HRESULT(0x8007070D);   // no engine archive, stream or export
inline constexpr HRESULT kTembraFailed = HRESULT(0x8007065B);      // the engine refused
inline constexpr HRESULT kTembraRepeatPassword = HRESULT(0x80090033);

// Loads tembra32.dll and starts its engine; stops it and frees the module
// when it goes.
class CTembraLibraryLinker : public CLibrary {
public:
    CTembraLibraryLinker() = default;
    ~CTembraLibraryLinker() override;

    // The process-wide linker. While no engine runs it loads the library from
    // the path set with SetLibraryPath and starts it; throws
    // std::runtime_error("Failed to initialize tembra32.dll") when that fails.
    // No path is set by default, so the engine is not used unless a path is.
    static CTembraLibraryLinker& GetInstance();
    static void SetLibraryPath(const std::wstring& path);

    // Loads the module, resolves the exports and starts the engine; true only
    // when the engine answered 1. A module whose engine did not start is
    // released again, so nothing calls into it.
    bool Load(const wchar_t* path) override;

    NTembra::StartUpFunction startUp = nullptr;
    NTembra::ShutDownFunction shutDown = nullptr;
    NTembra::CreateArchiveFunction createArchive = nullptr;
    NTembra::DeleteArchiveFunction deleteArchive = nullptr;
    NTembra::GetGlobalFormatInfoFunction getGlobalFormatInfo = nullptr;
    NTembra::GetFormatFromFormatFunction getFormatFromFormat = nullptr;
    NTembra::CheckFormatFunction checkFormat = nullptr;
    NTembra::OpenFunction open = nullptr;
    NTembra::GetArchiveInfoFunction getArchiveInfo = nullptr;
    NTembra::GetFileCountFunction getFileCount = nullptr;
    NTembra::GetFileInfoFunction getFileInfo = nullptr;
    NTembra::ExtractFunction extract = nullptr;
    NTembra::ExtractAllFunction extractAll = nullptr;
    NTembra::CloseFunction close = nullptr;

private:
    void ResolveExports();
    void ClearExports();
};

// The engine's formats as a format library. Only the engine formats with a
// class id of their own are offered: KOB.
class CTembraLibrary : public IArchiveLibrary {
public:
    explicit CTembraLibrary(CTembraLibraryLinker& linker) : linker_(linker) {}

    // The process-wide library over the process-wide linker (whose exception
    // passes through).
    static CTembraLibrary& GetInstance();

    HRESULT CreateObject(const GUID* classId, const GUID* interfaceId, void** object) override;
    HRESULT GetNumberOfFormats(std::uint32_t* count) override;
    HRESULT GetHandlerProperty2(std::uint32_t formatIndex, PROPID propertyId, PROPVARIANT* value) override;

private:
    CTembraLibraryLinker& linker_;
};

// The class id of an engine format, or null; the engine format of a class id, or 0.
const GUID* TembraClassIdOfFormat(std::uint32_t format);
std::uint32_t TembraFormatOfClassId(const GUID& classId);

class CTembraFormatInfo : public CFormatInfo {
public:
    std::uint32_t GetLibraryKind() const override { return kLibraryTembra; }
    std::wstring GetDefaultExtension() const override;

    HRESULT Load(std::uint32_t index) { return Load(CTembraLibrary::GetInstance(), index); }
    HRESULT Load(IArchiveLibrary& library, std::uint32_t index);
    // 0 when the engine takes `path` for an archive of this format, 1 when it
    // does not, or another HRESULT. The password source is not used.
    HRESULT TestOpen(const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource) const;
    HRESULT TestOpen(IArchiveLibrary& library, const wchar_t* path) const;

    std::vector<std::wstring> extensions;
};

// Cuts an engine extension list ("*.kob;*.k01") at ";", up to the first empty
// part, taking each part from its first "." on; a part without one is left out.
std::vector<std::wstring> ParseTembraExtensionList(const std::wstring& text);

// The engine's formats by index; built on first use and again while empty.
// Throws when the library does not load.
const std::map<std::uint32_t, CTembraFormatInfo>& GetTembraFormatList();

// One engine archive seen as an archive handler.
class CTembraInArchive : public TUnknown<SevenZip::IInArchive, IIsCorrectArchive> {
public:
    // Creates the engine archive of `format`; without one every operation
    // answers kTembraNoArchive.
    CTembraInArchive(CTembraLibraryLinker& linker, std::uint32_t format);
    ~CTembraInArchive() override;

    HRESULT STDMETHODCALLTYPE Open(SevenZip::IInStream* stream, const std::uint64_t* maxCheckStartPosition,
                                   SevenZip::IArchiveOpenCallback* openCallback) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE GetNumberOfItems(std::uint32_t* count) override;
    HRESULT STDMETHODCALLTYPE GetProperty(std::uint32_t index, PROPID id, PROPVARIANT* value) override;
    // Answers the first error any engine request met. An extraction that
    // ended on a request to repeat with another password may be started
    // again; every other error stays with the object.
    HRESULT STDMETHODCALLTYPE Extract(const std::uint32_t* indices, std::uint32_t count, std::int32_t testMode,
                                      SevenZip::IArchiveExtractCallback* callback) override;
    HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID id, PROPVARIANT* value) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfProperties(std::uint32_t* count) override;
    HRESULT STDMETHODCALLTYPE GetPropertyInfo(std::uint32_t index, BSTR* name, PROPID* id, VARTYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(std::uint32_t* count) override;
    HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(std::uint32_t index, BSTR* name, PROPID* id,
                                                     VARTYPE* type) override;

    HRESULT STDMETHODCALLTYPE IsCorrectArchive(SevenZip::IInStream* stream, BOOL* correct) override;

    // The engine's callback; `context` is the object.
    static int __cdecl EngineCallback(void* context, NTembra::Request* request);

    HRESULT StickyError() const { return stickyError_; }
    NTembra::Handle EngineArchive() const { return handle_; }

private:
    HRESULT HandleRequest(NTembra::Request& request);
    // Keeps the first error; answers 1 while none is kept.
    int Answer(HRESULT result);

    static int __cdecl Read(void* context, void* buffer, std::uint32_t size, std::uint32_t* processed);
    static int __cdecl Seek(void* context, std::uint64_t offset, std::uint32_t origin, std::uint64_t* position);
    static int __cdecl Size(void* context, std::uint64_t* size);
    static int __cdecl Ok(void* context);
    static int __cdecl Write(void* context, const void* buffer, std::uint32_t size, std::uint32_t* written);

    CTembraLibraryLinker& linker_;
    const NTembra::FormatRecord* format_ = nullptr;
    NTembra::CallbackRecord callbacks_{};
    NTembra::Handle handle_ = nullptr;
    NTembra::ArchiveInfo archiveInfo_{};
    HRESULT stickyError_ = S_OK;
    std::uint32_t currentIndex_ = 0;
    std::wstring password_;
    TComPtr<SevenZip::IInStream> input_;
    TComPtr<SevenZip::ISequentialOutStream> output_;
    // The extract callback answered the current item without a stream (a
    // folder, or an item it skips): the item's bytes are dropped.
    bool discardOutput_ = false;
    TComPtr<SevenZip::IArchiveExtractCallback> extractCallback_;
};

} // namespace NKestrix
