/*
 * Makes the tembra32.dll engine usable through 7-Zip style archive interfaces.
 * CTembraLibraryLinker loads the module and resolves its exports, CTembraLibrary describes the
 * engine's formats and creates archive objects, and CTembraInArchive wraps one engine handle. The
 * engine works by calling back: during open, format check and extraction it asks EngineCallback
 * for input, output, password and progress, and moves data through the static Read, Seek, Size and
 * Write functions. These share stickyError_, which holds the first failure, makes later requests
 * answer "stop" and becomes the result of Extract. SetLibraryPath has to supply a path before
 * GetInstance can load the engine.
 */
#include "kestrix/engine/TembraLibrary.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/ReaderFramework.h"

namespace NKestrix {

namespace {

// Result of CTembraFormatInfo::Load when the name or class id arrives with a type or length it
// cannot use.
constexpr HRESULT kWrongType = HRESULT(0x8007000D);

// Engine formats that have a class id; the only formats offered.
const struct {
    std::uint32_t format;
    const GUID* classId;
} kClassIds[] = {{NTembra::kFormatKob, &CLSID_KobHandler}};

// GetPropertyInfo takes a position in this array, so the order of the entries is visible to
// callers.
const CPropertyInfo kItemProperties[] = {
    {SevenZip::kpidPath, VT_BSTR},       {SevenZip::kpidSize, VT_UI8},   {SevenZip::kpidPackSize, VT_UI8},
    {SevenZip::kpidMTime, VT_FILETIME},  {SevenZip::kpidComment, VT_BSTR}, {SevenZip::kpidAttrib, VT_UI4},
    {SevenZip::kpidEncrypted, VT_BOOL},
};
const CPropertyInfo kArchiveProperties[] = {{SevenZip::kpidSolid, VT_BOOL}, {SevenZip::kpidComment, VT_BSTR}};

// FILETIME ticks of 1970-01-01 UTC.
constexpr std::int64_t kUnixEpoch = 116444736000000000LL;

// Guards g_tembraPath and the loading of the engine, so that two threads cannot load it at once.
std::mutex g_tembraLock;
std::wstring g_tembraPath;

// An export may come back null. Load needs startUp; the other pointers are tested where they are
// called, so a missing one disables just what depends on it. Keep that test at new call sites.
template <class Function>
Function Export(const CLibrary& library, const wchar_t* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(library.GetProcAddress(name)));
}

// Puts a new BSTR into an already initialised value; a null text becomes an empty string. The copy
// then belongs to the value and is freed by PropVariantClear.
HRESULT SetText(PROPVARIANT* value, const wchar_t* text)
{
    // Allocated before the old content is cleared, so running out of memory leaves the value as it
    // was.
    BSTR copy = ::SysAllocString(text ? text : L"");
    if (!copy)
        return E_OUTOFMEMORY;
    ::PropVariantClear(value);
    value->vt = VT_BSTR;
    value->bstrVal = copy;
    return S_OK;
}

// The operation result of an engine item result code.
std::int32_t OperationResultOf(std::uintptr_t code)
{
    switch (code) {
    case NTembra::kItemOk:
        return SevenZip::kResultOk;
    case NTembra::kItemWrongPassword:
        return SevenZip::kResultWrongPassword;
    case NTembra::kItemCrcError:
        return SevenZip::kResultCrcError;
    case NTembra::kItemUnsupportedMethod:
        return SevenZip::kResultUnsupportedMethod;
    // kItemDataError has no case of its own and gets its result here.
    default:
        // Whatever else the engine reports is a failure of the item, never
        // a success.
        return SevenZip::kResultDataError;
    }
}

} // namespace

// ---- CTembraLibraryLinker ----

CTembraLibraryLinker::~CTembraLibraryLinker()
{
    // After a failed Load both members are null, so an engine that did not start is not shut down.
    // This body runs before the base class destructor, while the module is still loaded.
    if (module_ && shutDown)
        shutDown();
}

// Takes effect at the next load attempt; once the engine is loaded, a new path changes nothing.
void CTembraLibraryLinker::SetLibraryPath(const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(g_tembraLock);
    g_tembraPath = path;
}

CTembraLibraryLinker& CTembraLibraryLinker::GetInstance()
{
    static CTembraLibraryLinker linker;
    std::lock_guard<std::mutex> lock(g_tembraLock);
    // A failed attempt leaves the linker unloaded, so a later call tries again with the path set
    // by then. Callers have to expect the exception.
    if (!linker.IsLoaded() && !linker.Load(g_tembraPath.c_str()))
        throw std::runtime_error("Failed to initialize tembra32.dll");
    return linker;
}

void CTembraLibraryLinker::ResolveExports()
{
    startUp = Export<NTembra::StartUpFunction>(*this, L"TEMBRA_StartUp");
    shutDown = Export<NTembra::ShutDownFunction>(*this, L"TEMBRA_ShutDown");
    createArchive = Export<NTembra::CreateArchiveFunction>(*this, L"TEMBRA_CreateArchive");
    deleteArchive = Export<NTembra::DeleteArchiveFunction>(*this, L"TEMBRA_DeleteArchive");
    getGlobalFormatInfo = Export<NTembra::GetGlobalFormatInfoFunction>(*this, L"TEMBRA_GetGlobalFormatInfo");
    getFormatFromFormat = Export<NTembra::GetFormatFromFormatFunction>(*this, L"TEMBRA_GetFormatFromFormat");
    checkFormat = Export<NTembra::CheckFormatFunction>(*this, L"TEMBRA_Archive_CheckFormat");
    open = Export<NTembra::OpenFunction>(*this, L"TEMBRA_Archive_Open");
    getArchiveInfo = Export<NTembra::GetArchiveInfoFunction>(*this, L"TEMBRA_Archive_GetArchiveInfo");
    getFileCount = Export<NTembra::GetFileCountFunction>(*this, L"TEMBRA_Archive_GetFileCount");
    getFileInfo = Export<NTembra::GetFileInfoFunction>(*this, L"TEMBRA_Archive_GetFileInfo");
    extract = Export<NTembra::ExtractFunction>(*this, L"TEMBRA_Archive_Extract");
    extractAll = Export<NTembra::ExtractAllFunction>(*this, L"TEMBRA_Archive_ExtractAll");
    close = Export<NTembra::CloseFunction>(*this, L"TEMBRA_Archive_Close");
}

void CTembraLibraryLinker::ClearExports()
{
    startUp = nullptr;
    shutDown = nullptr;
    createArchive = nullptr;
    deleteArchive = nullptr;
    getGlobalFormatInfo = nullptr;
    getFormatFromFormat = nullptr;
    checkFormat = nullptr;
    open = nullptr;
    getArchiveInfo = nullptr;
    getFileCount = nullptr;
    getFileInfo = nullptr;
    extract = nullptr;
    extractAll = nullptr;
    close = nullptr;
}

bool CTembraLibraryLinker::Load(const wchar_t* path)
{
    // Reached with an empty path when SetLibraryPath was not called; no load is attempted then.
    if (!path || !*path || !CLibrary::Load(path))
        return false;
    // Must come before the start-up call, because startUp is itself one of the resolved exports.
    ResolveExports();
    NTembra::StartRecord record{sizeof(NTembra::StartRecord), {0, 0}};
    if (startUp && startUp(&record) == 1)
        return true;
    // An engine that did not start is never called again: the module goes.
    ClearExports();
    ::FreeLibrary(module_);
    // Together with the cleared shutDown this keeps the destructor from calling into a module that
    // has been freed.
    module_ = nullptr;
    return false;
}

// ---- Class ids ----

const GUID* TembraClassIdOfFormat(std::uint32_t format)
{
    for (const auto& entry : kClassIds) {
        if (entry.format == format)
            return entry.classId;
    }
    return nullptr;
}

// Answers 0 for an unknown class id. No entry of kClassIds has format 0, so CreateObject can pass
// the answer straight to TembraClassIdOfFormat and gets null for it.
std::uint32_t TembraFormatOfClassId(const GUID& classId)
{
    for (const auto& entry : kClassIds) {
        if (*entry.classId == classId)
            return entry.format;
    }
    return 0;
}

// ---- CTembraLibrary ----

CTembraLibrary& CTembraLibrary::GetInstance()
{
    // The linker is fully constructed before this object is, so it is destroyed after it and the
    // reference held here stays valid. If loading throws, the static stays unconstructed and the
    // next call starts over.
    static CTembraLibrary library(CTembraLibraryLinker::GetInstance());
    return library;
}

// The class id is checked before the interface id: an unknown class gives E_NOTIMPL, a known class
// asked for another interface E_NOINTERFACE. For the KOB class id the lookup gives 12, which leads
// back to an entry, and creation goes on. An object whose engine handle could not be made is still
// returned with S_OK; its own calls then report the failure.
HRESULT CTembraLibrary::CreateObject(const GUID* classId, const GUID* interfaceId, void** object)
{
    if (!classId || !interfaceId || !object)
        return E_INVALIDARG;
    *object = nullptr;
    const std::uint32_t format = TembraFormatOfClassId(*classId);
    if (!TembraClassIdOfFormat(format))
        return E_NOTIMPL;
    if (*interfaceId != SevenZip::IID_IInArchive)
        return E_NOINTERFACE;
    auto* archive = new (std::nothrow) CTembraInArchive(linker_, format);
    if (!archive)
        return E_OUTOFMEMORY;
    // Converted to the interface before it is stored as void*, since the caller reads the address
    // back as an IInArchive pointer. The reference added next belongs to the caller.
    SevenZip::IInArchive* handler = archive;
    handler->AddRef();
    *object = handler;
    return S_OK;
}

// Counts the engine's whole table, including formats without a class id here. Those drop out
// later, when CTembraFormatInfo::Load gets E_NOTIMPL for their kClassID.
HRESULT CTembraLibrary::GetNumberOfFormats(std::uint32_t* count)
{
    if (!count)
        return E_INVALIDARG;
    const NTembra::GlobalFormatTable* table = linker_.getGlobalFormatInfo ? linker_.getGlobalFormatInfo() : nullptr;
    if (!table)
        return E_FAIL;
    *count = table->count;
    return S_OK;
}

HRESULT CTembraLibrary::GetHandlerProperty2(std::uint32_t formatIndex, PROPID propertyId, PROPVARIANT* value)
{
    const NTembra::GlobalFormatTable* table = linker_.getGlobalFormatInfo ? linker_.getGlobalFormatInfo() : nullptr;
    if (!table)
        return E_FAIL;
    if (!value || formatIndex >= table->count || !table->entries)
        return E_INVALIDARG;
    const NTembra::GlobalFormatEntry& entry = table->entries[formatIndex];
    switch (propertyId) {
    case NHandlerPropID::kName:
        return SetText(value, entry.name);
    case NHandlerPropID::kClassID: {
        const GUID* classId = TembraClassIdOfFormat(entry.format);
        if (!classId)
            return E_NOTIMPL;
        // The class id travels as the 16 raw bytes of the GUID inside a BSTR, not as text, so its
        // length has to be taken with SysStringByteLen.
        BSTR bytes = ::SysAllocStringByteLen(reinterpret_cast<const char*>(classId), sizeof(GUID));
        if (!bytes)
            return E_OUTOFMEMORY;
        ::PropVariantClear(value);
        value->vt = VT_BSTR;
        value->bstrVal = bytes;
        return S_OK;
    }
    case NHandlerPropID::kExtension:
        return SetText(value, entry.extensions);
    default:
        return kPropertyNotSupported;
    }
}

// ---- CTembraFormatInfo ----

std::vector<std::wstring> ParseTembraExtensionList(const std::wstring& text)
{
    // "*.kob;*.k01" gives ".kob" and ".k01": the first part ends at 5, the search goes on at 6 and
    // the second ends at the text's end, 11. Each part is cut at its first dot, so "*.tar.kob"
    // gives ".tar.kob". Parts with no dot, or with nothing after it, are dropped. A leading ";"
    // gives an empty list.
    std::vector<std::wstring> list;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L';', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end == start)
            break; // an empty part ends the list
        const std::wstring part = text.substr(start, end - start);
        const std::size_t dot = part.find(L'.');
        if (dot != std::wstring::npos && dot + 1 < part.size())
            list.push_back(part.substr(dot));
        start = end + 1;
    }
    return list;
}

std::wstring CTembraFormatInfo::GetDefaultExtension() const
{
    return extensions.empty() ? std::wstring() : extensions.front();
}

// The index is a position in the engine's format table, not a format number. Name and class id are
// required; failing on either makes GetTembraFormatList skip the entry.
HRESULT CTembraFormatInfo::Load(IArchiveLibrary& library, std::uint32_t index)
{
    formatIndex = index;
    struct Property {
        // The destructor frees the value on each way out of the block, early returns included.
        PROPVARIANT value;
        Property() { ::PropVariantInit(&value); }
        ~Property() { ::PropVariantClear(&value); }
    };
    {
        Property property;
        const HRESULT result = library.GetHandlerProperty2(index, NHandlerPropID::kName, &property.value);
        if (FAILED(result))
            return result;
        if (property.value.vt != VT_BSTR || !property.value.bstrVal)
            return kWrongType;
        name.assign(property.value.bstrVal, ::SysStringLen(property.value.bstrVal));
    }
    {
        Property property;
        const HRESULT result = library.GetHandlerProperty2(index, NHandlerPropID::kClassID, &property.value);
        if (FAILED(result))
            return result;
        // Two forms are accepted: the raw bytes CTembraLibrary delivers, which must be exactly 16,
        // and a real VT_CLSID from another IArchiveLibrary.
        if (property.value.vt == VT_BSTR && property.value.bstrVal &&
            ::SysStringByteLen(property.value.bstrVal) == sizeof(GUID))
            std::memcpy(&classId, property.value.bstrVal, sizeof(GUID));
        else if (property.value.vt == VT_CLSID && property.value.puuid)
            classId = *property.value.puuid;
        else
            return kWrongType;
    }
    {
        Property property;
        // The extension is optional: a failure here leaves the text unchanged and Load still
        // succeeds.
        if (SUCCEEDED(library.GetHandlerProperty2(index, NHandlerPropID::kExtension, &property.value)) &&
            property.value.vt == VT_BSTR && property.value.bstrVal)
            extension.assign(property.value.bstrVal, ::SysStringLen(property.value.bstrVal));
    }
    extensions = ParseTembraExtensionList(extension);
    return S_OK;
}

HRESULT CTembraFormatInfo::TestOpen(const wchar_t* path, ICryptoGetTextPasswordOfItem*) const
{
    // The password source is not used, as the test only asks the engine to recognise the format.
    return TestOpen(CTembraLibrary::GetInstance(), path);
}

// S_OK means the file has this format, S_FALSE that it was examined and does not, and a failure
// code that it could not be examined. FindTembraFormat relies on keeping these three apart.
HRESULT CTembraFormatInfo::TestOpen(IArchiveLibrary& library, const wchar_t* path) const
{
    TComPtr<SevenZip::IInArchive> archive;
    HRESULT result = library.CreateObject(&classId, &SevenZip::IID_IInArchive, reinterpret_cast<void**>(archive.Out()));
    if (FAILED(result))
        return result;
    if (!archive)
        return E_NOINTERFACE;
    auto stream = MakeObject<CInFileStream>();
    if (!stream->Open(path)) {
        const DWORD error = ::GetLastError();
        // An error of 0 would turn into S_OK, which FindTembraFormat would take for a match, so it
        // is replaced by a real error code.
        return HRESULT_FROM_WIN32(error ? error : ERROR_OPEN_FAILED);
    }
    TComPtr<IIsCorrectArchive> check;
    if (FAILED(result = archive.QueryInterface(check)))
        return result;
    BOOL correct = FALSE;
    if (FAILED(result = check->IsCorrectArchive(stream.Get(), &correct)))
        return result;
    return correct ? S_OK : S_FALSE;
}

const std::map<std::uint32_t, CTembraFormatInfo>& GetTembraFormatList()
{
    static std::map<std::uint32_t, CTembraFormatInfo> list;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    // Filled by the first call that finds formats; if none could be read the list stays empty and
    // the next call tries again. With entries in it the list is no longer changed, so callers may
    // keep pointers to its elements, as FindTembraFormat does.
    if (list.empty()) {
        CTembraLibrary& library = CTembraLibrary::GetInstance();
        std::uint32_t count = 0;
        if (SUCCEEDED(library.GetNumberOfFormats(&count))) {
            for (std::uint32_t index = 0; index < count; ++index) {
                CTembraFormatInfo info;
                if (SUCCEEDED(info.Load(library, index)))
                    list.emplace(index, std::move(info));
            }
        }
    }
    return list;
}

// ---- CTembraInArchive ----

CTembraInArchive::CTembraInArchive(CTembraLibraryLinker& linker, std::uint32_t format) : linker_(linker)
{
    // With a null format_ the object still works, but IsCorrectArchive cannot report a match.
    format_ = linker_.getFormatFromFormat ? linker_.getFormatFromFormat(format) : nullptr;
    // Filled before createArchive receives the record. The engine hands context back with each
    // request, and callbacks_ is a member so that its address lasts as long as the handle.
    callbacks_.function = &CTembraInArchive::EngineCallback;
    callbacks_.context = this;
    handle_ = linker_.createArchive ? linker_.createArchive(&callbacks_) : nullptr;
    if (!handle_)
        stickyError_ = kTembraNoArchive;
}

CTembraInArchive::~CTembraInArchive()
{
    // The handle goes first, so that a callback made while the engine deletes it still finds the
    // streams and the extract callback.
    if (handle_ && linker_.deleteArchive)
        linker_.deleteArchive(handle_);
    extractCallback_.Reset();
    output_.Reset();
    input_.Reset();
}

HRESULT CTembraInArchive::Open(SevenZip::IInStream* stream, const std::uint64_t*, SevenZip::IArchiveOpenCallback*)
{
    if (!handle_)
        return kTembraNoArchive;
    // Has to be set before the engine's open, which reaches the file only through the callback and
    // the Read, Seek and Size functions.
    input_ = stream;
    if (linker_.open && linker_.open(handle_, 0) == 1) {
        // Kept for GetArchiveProperty, which answers from this copy without asking the engine
        // again.
        archiveInfo_ = {};
        if (linker_.getArchiveInfo)
            linker_.getArchiveInfo(handle_, &archiveInfo_);
        return S_OK;
    }
    input_.Reset();
    return kTembraFailed;
}

HRESULT CTembraInArchive::Close()
{
    if (!handle_)
        return kTembraNoArchive;
    const bool closed = linker_.close && linker_.close(handle_) == 1;
    input_.Reset();
    return closed ? S_OK : kTembraFailed;
}

HRESULT CTembraInArchive::GetNumberOfItems(std::uint32_t* count)
{
    if (!handle_)
        return kTembraNoArchive;
    if (!count)
        return E_INVALIDARG;
    *count = linker_.getFileCount ? linker_.getFileCount(handle_) : 0;
    return S_OK;
}

HRESULT CTembraInArchive::GetProperty(std::uint32_t index, PROPID id, PROPVARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    NTembra::FileInfo info{};
    if (!handle_ || !linker_.getFileInfo || linker_.getFileInfo(handle_, index, &info) != 1)
        return E_FAIL;
    switch (id) {
    case SevenZip::kpidPath:
        return SetText(value, info.path);
    case SevenZip::kpidIsDir:
        // The engine marks folders by their attribute; they must not come
        // out as empty files.
        SetBoolProperty(value, (info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        return S_OK;
    case SevenZip::kpidSize:
        SetUInt64Property(value, info.size);
        return S_OK;
    case SevenZip::kpidPackSize:
        SetUInt64Property(value, info.packedSize);
        return S_OK;
    case SevenZip::kpidAttrib:
        SetUInt32Property(value, info.attributes);
        return S_OK;
    case SevenZip::kpidMTime: {
        // Widened before multiplying, since 215 seconds already exceed 32 bits in ticks. No range
        // check is needed: the lowest 32-bit time, -2147483648, still gives the positive value
        // 94969899520000000. One second after the epoch gives 116444736010000000.
        const std::int64_t ticks = std::int64_t(info.modificationTime) * 10000000LL + kUnixEpoch;
        FILETIME time;
        time.dwLowDateTime = DWORD(std::uint64_t(ticks));
        time.dwHighDateTime = DWORD(std::uint64_t(ticks) >> 32);
        SetFileTimeProperty(value, time);
        return S_OK;
    }
    case SevenZip::kpidEncrypted:
        SetBoolProperty(value, info.encrypted != 0);
        return S_OK;
    case SevenZip::kpidComment:
        return SetText(value, info.comment);
    default:
        return kPropertyNotSupported;
    }
}

HRESULT CTembraInArchive::Extract(const std::uint32_t* indices, std::uint32_t count, std::int32_t,
                                  SevenZip::IArchiveExtractCallback* callback)
{
    if (!handle_)
        return kTembraNoArchive;
    // The extractor repeats an extraction that ended on a wrong password from
    // the first unfinished item; that request must not stop the repetition.
    if (stickyError_ == kTembraRepeatPassword)
        stickyError_ = S_OK;
    // Set before the engine starts, because output, password, result and progress requests are all
    // served through it.
    extractCallback_ = callback;
    // With null indices the whole archive is extracted, whatever count says.
    if (indices && count > 0) {
        std::unique_ptr<std::uint32_t[]> copy(new (std::nothrow) std::uint32_t[count]);
        if (!copy)
            return E_OUTOFMEMORY;
        std::memcpy(copy.get(), indices, count * sizeof(std::uint32_t));
        if (!linker_.extract)
            return kTembraNoArchive;
        linker_.extract(handle_, copy.get(), count, 0);
    } else {
        if (!linker_.extractAll)
            return kTembraNoArchive;
        linker_.extractAll(handle_, 0);
    }
    // After an error the callback refuses further requests, the one to close the output among
    // them, so the stream of the broken-off item is released here.
    output_.Reset();
    discardOutput_ = false;
    // The engine's extract functions return nothing; a failure is known only from what the
    // callbacks recorded.
    return stickyError_;
}

HRESULT CTembraInArchive::GetArchiveProperty(PROPID id, PROPVARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    switch (id) {
    case SevenZip::kpidSolid:
        ::PropVariantClear(value);
        value->vt = VT_I4;
        value->lVal = archiveInfo_.solid;
        return S_OK;
    case SevenZip::kpidComment:
        return SetText(value, archiveInfo_.comment);
    default:
        return kPropertyNotSupported;
    }
}

HRESULT CTembraInArchive::GetNumberOfProperties(std::uint32_t* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = std::uint32_t(std::size(kItemProperties));
    return S_OK;
}

HRESULT CTembraInArchive::GetPropertyInfo(std::uint32_t index, BSTR* name, PROPID* id, VARTYPE* type)
{
    return GetPropertyInfoFromList(kItemProperties, std::uint32_t(std::size(kItemProperties)), index, name, id, type);
}

HRESULT CTembraInArchive::GetNumberOfArchiveProperties(std::uint32_t* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = std::uint32_t(std::size(kArchiveProperties));
    return S_OK;
}

HRESULT CTembraInArchive::GetArchivePropertyInfo(std::uint32_t index, BSTR* name, PROPID* id, VARTYPE* type)
{
    return GetPropertyInfoFromList(kArchiveProperties, std::uint32_t(std::size(kArchiveProperties)), index, name, id,
                                   type);
}

HRESULT CTembraInArchive::IsCorrectArchive(SevenZip::IInStream* stream, BOOL* correct)
{
    if (!handle_)
        return kTembraNoArchive;
    if (!correct)
        return E_INVALIDARG;
    // The engine reads the file through the callbacks while it checks, so the stream has to be in
    // place first.
    input_ = stream;
    // A match needs the very format this object was created for: an object for format 12 answers
    // FALSE when the engine recognises any other. "Not this format" is still S_OK; the verdict is
    // in the flag.
    const NTembra::FormatRecord* found = linker_.checkFormat ? linker_.checkFormat(handle_, 0) : nullptr;
    *correct = found && format_ && found->format == format_->format;
    return S_OK;
}

// Turns a result into the engine's 1 or 0 and records the first error, which later ones do not
// replace. Anything but S_OK counts, S_FALSE included.
int CTembraInArchive::Answer(HRESULT result)
{
    if (result != S_OK && stickyError_ == S_OK)
        stickyError_ = result;
    return stickyError_ == S_OK ? 1 : 0;
}

int __cdecl CTembraInArchive::EngineCallback(void* context, NTembra::Request* request)
{
    auto* self = static_cast<CTembraInArchive*>(context);
    // After the first error each request is refused, so the engine is told to stop at whatever it
    // asks next.
    if (!self || self->stickyError_ != S_OK)
        return 0;
    if (!request)
        return self->Answer(E_POINTER);
    HRESULT result;
    // No exception may pass through the engine's C frames, so each one is turned into a result
    // code here.
    try {
        result = self->HandleRequest(*request);
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    } catch (...) {
        result = E_FAIL;
    }
    // stickyError_ was S_OK on entry, so no error from an earlier request is lost by the
    // assignment.
    self->stickyError_ = result;
    return result == S_OK ? 1 : 0;
}

HRESULT CTembraInArchive::HandleRequest(NTembra::Request& request)
{
    switch (request.type) {
    case NTembra::kRequestOpenInput: {
        auto* table = reinterpret_cast<NTembra::InputFunctions*>(request.word2);
        if (!table)
            return E_POINTER;
        *table = {&CTembraInArchive::Read, &CTembraInArchive::Seek, &CTembraInArchive::Size, &CTembraInArchive::Ok,
                  this};
        // The stream may stand anywhere, for instance after a format check. A missing stream is
        // not reported here but by the first Read, Seek or Size.
        if (input_)
            input_->Seek(0, SevenZip::SeekSet, nullptr);
        return S_OK;
    }
    case NTembra::kRequestOpenOutput: {
        auto* table = reinterpret_cast<NTembra::OutputFunctions*>(request.word1);
        if (!table)
            return E_POINTER;
        *table = {&CTembraInArchive::Write, &CTembraInArchive::Ok, &CTembraInArchive::Ok, this};
        output_.Reset();
        discardOutput_ = false;
        if (!extractCallback_)
            return kTembraNoArchive;
        // Relies on the engine having sent kRequestItemIndex for this item first; otherwise the
        // index of an earlier item would be used.
        const HRESULT result = extractCallback_->GetStream(currentIndex_, output_.Out(), 0);
        // S_OK without a stream means the caller does not want the data. The engine still decodes
        // the item and Write drops the bytes, while a missing stream without this flag is an
        // error.
        discardOutput_ = result == S_OK && !output_;
        return result;
    }
    case NTembra::kRequestRewindInput:
        if (input_)
            input_->Seek(0, SevenZip::SeekSet, nullptr);
        return S_OK;
    case NTembra::kRequestCloseOutput:
        output_.Reset();
        discardOutput_ = false;
        return S_OK;
    case NTembra::kRequestPassword: {
        // A nonzero word1 means the last password was wrong. The code returned here ends the run
        // and comes out of Extract, which clears it when it is called again.
        if (request.word1 != 0)
            return kTembraRepeatPassword;
        TComPtr<SevenZip::ICryptoGetTextPassword> source;
        if (!extractCallback_ || FAILED(extractCallback_.QueryInterface(source)) || !source)
            return E_NOINTERFACE;
        BSTR text = nullptr;
        const HRESULT result = source->CryptoGetTextPassword(&text);
        if (result == S_OK) {
            // Kept in a member because the engine receives a pointer into it, which has to outlive
            // this request and the BSTR freed below.
            password_.assign(text ? text : L"", text ? ::SysStringLen(text) : 0);
            if (auto* out = reinterpret_cast<const wchar_t**>(request.word2))
                *out = password_.c_str();
        }
        ::SysFreeString(text);
        return result;
    }
    case NTembra::kRequestItemIndex:
        currentIndex_ = request.value;
        return S_OK;
    case NTembra::kRequestItemResult:
        if (!extractCallback_)
            return kTembraNoArchive;
        return extractCallback_->SetOperationResult(OperationResultOf(request.word2));
    case NTembra::kRequestProgress: {
        // No extraction has begun, as during a first Open: progress is ignored rather than treated
        // as an error.
        if (!extractCallback_)
            return S_OK;
        const std::uint32_t kind = std::uint32_t(request.word1);
        if (kind == NTembra::kProgressStart || kind == NTembra::kProgressRestart) {
            // The answer to SetTotal is dropped, so only SetCompleted can stop the engine here.
            const HRESULT result = extractCallback_->SetTotal(request.total);
            (void)result;
            return extractCallback_->SetCompleted(&request.completed);
        }
        // Kinds above 3 carry only the completed count. The open and check steps, 1 and 2, match
        // neither test and fall through to S_OK.
        if (kind > NTembra::kProgressRestart)
            return extractCallback_->SetCompleted(&request.completed);
        return S_OK;
    }
    default:
        // Unknown requests are let through, since any other answer would end the whole operation.
        return S_OK;
    }
}

int __cdecl CTembraInArchive::Read(void* context, void* buffer, std::uint32_t size, std::uint32_t* processed)
{
    auto* self = static_cast<CTembraInArchive*>(context);
    // Cleared first, so that a refused read reports no bytes.
    if (processed)
        *processed = 0;
    if (self->stickyError_ != S_OK)
        return 0;
    if (!self->input_)
        return self->Answer(kTembraNoArchive);
    return self->Answer(self->input_->Read(buffer, size, processed));
}

int __cdecl CTembraInArchive::Seek(void* context, std::uint64_t offset, std::uint32_t origin, std::uint64_t* position)
{
    auto* self = static_cast<CTembraInArchive*>(context);
    if (self->stickyError_ != S_OK)
        return 0;
    if (!self->input_)
        return self->Answer(kTembraNoArchive);
    // For origin 2 the offset counts back from the end: 22 becomes -22, a position 22 bytes before
    // it. With other origins the value is passed on as a signed distance.
    std::int64_t distance = std::int64_t(offset);
    if (origin == SevenZip::SeekEnd)
        distance = -distance; // the engine counts back from the end
    return self->Answer(self->input_->Seek(distance, origin, position));
}

int __cdecl CTembraInArchive::Size(void* context, std::uint64_t* size)
{
    auto* self = static_cast<CTembraInArchive*>(context);
    if (self->stickyError_ != S_OK)
        return 0;
    if (!self->input_)
        return self->Answer(kTembraNoArchive);
    TComPtr<SevenZip::IStreamGetSize> sizer;
    // The size comes only from IStreamGetSize; for a stream without it the failed query is
    // recorded and stops the engine.
    HRESULT result = self->input_.QueryInterface(sizer);
    if (SUCCEEDED(result) && sizer)
        result = sizer->GetSize(size);
    return self->Answer(result);
}

// Serves as the input's close and the output's flush and close. Nothing is released here: output_
// goes with kRequestCloseOutput and input_ with Close. It merely passes on whether an error has
// occurred.
int __cdecl CTembraInArchive::Ok(void* context)
{
    return static_cast<CTembraInArchive*>(context)->stickyError_ == S_OK ? 1 : 0;
}

int __cdecl CTembraInArchive::Write(void* context, const void* buffer, std::uint32_t size, std::uint32_t* written)
{
    auto* self = static_cast<CTembraInArchive*>(context);
    if (written)
        *written = 0;
    if (self->stickyError_ != S_OK)
        return 0;
    if (!self->output_) {
        if (!self->discardOutput_)
            return self->Answer(kTembraNoArchive);
        // Claims the full size, so that the engine goes on as if the data had been stored.
        if (written)
            *written = size;
        return 1;
    }
    std::uint32_t done = 0;
    HRESULT result = S_OK;
    // The stream may take less than it is offered: of 100 bytes it may take 60 and then 40, so
    // done goes 60, 100. On an error, done holds what earlier steps delivered. A size of 0 skips
    // the loop and succeeds.
    while (done < size) {
        std::uint32_t step = 0;
        result = self->output_->Write(static_cast<const std::uint8_t*>(buffer) + done, size - done, &step);
        if (result != S_OK)
            break;
        if (step == 0) {
            result = E_FAIL; // a stream that takes nothing would never finish
            break;
        }
        done += step;
    }
    if (written)
        *written = done;
    return self->Answer(result);
}

} // namespace NKestrix

namespace NKestrix {

// Tries the formats in order of their table index. The result stays S_FALSE when none matches or
// the list is empty, and found is set only together with S_OK.
HRESULT FindTembraFormat(const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource, const CFormatInfo** found)
{
    *found = nullptr;
    HRESULT result = S_FALSE;
    for (const auto& [index, info] : GetTembraFormatList()) {
        result = info.TestOpen(path, passwordSource);
        // Only "not this format" moves on to the next one. An error such as a file that cannot be
        // opened ends the search and is returned.
        if (result != S_FALSE) {
            if (result == S_OK)
                *found = &info;
            break;
        }
    }
    return result;
}

} // namespace NKestrix
