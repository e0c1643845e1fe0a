/*
 * Gives one view of three sources of archive handlers: 7za.dll, loaded at run time, the handlers
 * built into the program, and the Tembra library. The format lists are filled by asking a library
 * for the properties of each of its formats. FindArchiveFormat tries the listed formats on a file
 * until one gives a definite answer, and CreateInArchiveForFormat later makes a handler from the
 * format found. A library path has to be set before the first use of C7zLibrary::GetInstance,
 * which loads the module and keeps it.
 */
#include "kestrix/engine/FormatRegistry.h"

#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/KobArchive.h"
#include "kestrix/engine/MktArchive.h"
#include "kestrix/engine/TarArchive.h"
#include "kestrix/engine/TembraLibrary.h"

namespace NKestrix {

namespace {

// Answers a property whose variant type is not the one expected.
constexpr HRESULT kWrongType = HRESULT(0x8007000D); // ERROR_INVALID_DATA

struct MektoFormat {
    const wchar_t* name;
    const GUID* classId;
    const wchar_t* extension;
};

// A row's position is the format index CMektoLibrary gives out, and also the order in which
// FindArchiveFormat tries the formats. A new row needs a matching branch in
// CMektoLibrary::CreateObject.
const MektoFormat kMektoFormats[] = {
    {L"KOB", &CLSID_KobHandler, L"kob"},
    {L"MKT", &CLSID_MktHandler, L"mkt"},
    {L"TAR", &CLSID_TarHandler, L"tar"},
};

// Clears the variant whatever happens to the value read from it.
struct Property {
    PROPVARIANT value;
    Property() { ::PropVariantInit(&value); }
    ~Property() { ::PropVariantClear(&value); }
    // A copy would hold the same string pointer, and both destructors would free it.
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;
};

HRESULT ReadName(IArchiveLibrary& library, std::uint32_t index, std::wstring& name)
{
    Property property;
    const HRESULT result = library.GetHandlerProperty2(index, NHandlerPropID::kName, &property.value);
    if (FAILED(result))
        return result;
    if (property.value.vt != VT_BSTR || !property.value.bstrVal)
        return kWrongType;
    // The length comes from the BSTR itself, so the text is not cut at an embedded null.
    name.assign(property.value.bstrVal, ::SysStringLen(property.value.bstrVal));
    return S_OK;
}

// Accepts two forms: a VT_CLSID, or a BSTR whose bytes are the raw GUID, the form CMektoLibrary
// gives. The string's length is checked in bytes: 16 bytes are 8 wide characters.
HRESULT ReadClassId(IArchiveLibrary& library, std::uint32_t index, GUID& classId)
{
    Property property;
    const HRESULT result = library.GetHandlerProperty2(index, NHandlerPropID::kClassID, &property.value);
    if (FAILED(result))
        return result;
    if (property.value.vt == VT_BSTR && property.value.bstrVal && ::SysStringByteLen(property.value.bstrVal) == 16) {
        std::memcpy(&classId, property.value.bstrVal, 16);
        return S_OK;
    }
    if (property.value.vt == VT_CLSID && property.value.puuid) {
        classId = *property.value.puuid;
        return S_OK;
    }
    return kWrongType;
}

// Optional text: empty when absent, of another type or failing.
std::wstring ReadOptionalText(IArchiveLibrary& library, std::uint32_t index, PROPID id)
{
    Property property;
    if (FAILED(library.GetHandlerProperty2(index, id, &property.value)) || property.value.vt != VT_BSTR ||
        !property.value.bstrVal)
        return {};
    return std::wstring(property.value.bstrVal, ::SysStringLen(property.value.bstrVal));
}

// There is no default: an empty variant gives kWrongType, and C7zFormatInfo::Load then rejects the
// format.
HRESULT ReadNumber(IArchiveLibrary& library, std::uint32_t index, PROPID id, std::uint32_t& number)
{
    Property property;
    const HRESULT result = library.GetHandlerProperty2(index, id, &property.value);
    if (FAILED(result))
        return result;
    if (property.value.vt != VT_UI4)
        return kWrongType;
    number = property.value.ulVal;
    return S_OK;
}

bool IsIso(const std::wstring& name)
{
    // Ignores case and compares whole names: "Iso" matches, a longer name that merely begins with
    // it does not.
    return ::CompareStringOrdinal(name.c_str(), int(name.size()), L"iso", 3, TRUE) == CSTR_EQUAL;
}

} // namespace

// ---- CLibrary and C7zLibrary ----

CLibrary::~CLibrary()
{
    if (module_)
        ::FreeLibrary(module_);
}

// The new module is loaded before the old one is freed, so a failed load leaves the library as it
// was. Loading the same path again is harmless too, since the module's load count goes up before
// it goes down.
bool CLibrary::Load(const wchar_t* path)
{
    if (!path)
        return false;
    HMODULE module = ::LoadLibraryW(path);
    if (!module)
        return false;
    if (module_)
        ::FreeLibrary(module_);
    module_ = module;
    return true;
}

FARPROC CLibrary::GetProcAddress(const wchar_t* name) const
{
    if (!module_ || !name)
        return nullptr;
    // Export names are narrow strings. With -1 as the input length the result includes the ending
    // null: L"CreateObject" gives 13.
    const int length = ::WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return nullptr;
    std::string ansi(std::size_t(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, name, -1, ansi.data(), length, nullptr, nullptr);
    return ::GetProcAddress(module_, ansi.c_str());
}

namespace {

// Guards g_7zPath and the loading of the module.
std::mutex g_7zLock;
std::wstring g_7zPath;

std::wstring DefaultLibraryPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return L"7za.dll";
        // A full buffer means the path was cut off. A path of 300 characters fills the first 260,
        // so the buffer grows to 520 and the second call returns 300.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // Keeps the directory with its backslash. If there is none, npos + 1 wraps to 0 and just the
    // file name remains.
    path.resize(path.find_last_of(L'\\') + 1);
    return path + L"7za.dll";
}

// A missing export gives a null pointer, which the C7zLibrary methods test before each call.
template <class Function>
Function Export(const CLibrary& library, const wchar_t* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(library.GetProcAddress(name)));
}

} // namespace

// Has no effect once the module is loaded, because GetInstance then no longer looks at the path.
void C7zLibrary::SetLibraryPath(const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(g_7zLock);
    g_7zPath = path;
}

// Throws if the module cannot be loaded. The object stays unloaded then, so the next call tries
// again, with whatever path is set by that time.
C7zLibrary& C7zLibrary::GetInstance()
{
    static C7zLibrary library;
    std::lock_guard<std::mutex> lock(g_7zLock);
    if (!library.IsLoaded()) {
        if (g_7zPath.empty())
            g_7zPath = DefaultLibraryPath();
        if (!library.Load(g_7zPath.c_str()))
            throw std::runtime_error("Failed to initialize 7za.dll");
    }
    return library;
}

// Fetches the exports anew after each successful load, since the old pointers belong to the module
// just freed. A missing export does not fail the load; the method that needs it answers
// E_NOINTERFACE.
bool C7zLibrary::Load(const wchar_t* path)
{
    if (!CLibrary::Load(path))
        return false;
    createObject_ = Export<CreateObjectFunc>(*this, L"CreateObject");
    getNumberOfFormats_ = Export<GetNumberOfFormatsFunc>(*this, L"GetNumberOfFormats");
    getHandlerProperty2_ = Export<GetHandlerProperty2Func>(*this, L"GetHandlerProperty2");
    return true;
}

HRESULT C7zLibrary::CreateObject(const GUID* classId, const GUID* interfaceId, void** object)
{
    return createObject_ ? createObject_(classId, interfaceId, object) : E_NOINTERFACE;
}

HRESULT C7zLibrary::GetNumberOfFormats(std::uint32_t* count)
{
    if (!getNumberOfFormats_)
        return E_NOINTERFACE;
    // The pointer cast below relies on both types having the same width.
    static_assert(sizeof(UINT32) == sizeof(std::uint32_t));
    return getNumberOfFormats_(reinterpret_cast<UINT32*>(count));
}

HRESULT C7zLibrary::GetHandlerProperty2(std::uint32_t formatIndex, PROPID propertyId, PROPVARIANT* value)
{
    return getHandlerProperty2_ ? getHandlerProperty2_(formatIndex, propertyId, value) : E_NOINTERFACE;
}

// ---- CMektoLibrary ----

CMektoLibrary& CMektoLibrary::GetInstance()
{
    static CMektoLibrary library;
    return library;
}

HRESULT CMektoLibrary::CreateObject(const GUID* classId, const GUID* interfaceId, void** object)
{
    if (!classId || !interfaceId || !object)
        return E_INVALIDARG;
    *object = nullptr;
    // The pointer stored at the end is an IInArchive pointer, so no other interface can be
    // answered with it.
    if (*interfaceId != SevenZip::IID_IInArchive)
        return E_NOINTERFACE;
    SevenZip::IInArchive* archive = nullptr;
    if (*classId == CLSID_KobHandler)
        archive = new (std::nothrow) NArchive::NKob::CInArchive();
    else if (*classId == CLSID_MktHandler)
        archive = new (std::nothrow) NArchive::NMkt::CInArchive();
    else if (*classId == CLSID_TarHandler)
        archive = new (std::nothrow) NArchive::NTar::CInArchive();
    else
        return E_NOTIMPL;
    if (!archive)
        return E_OUTOFMEMORY;
    // The reference taken here belongs to the caller, who has to release it.
    archive->AddRef();
    *object = archive;
    return S_OK;
}

HRESULT CMektoLibrary::GetNumberOfFormats(std::uint32_t* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = std::uint32_t(std::size(kMektoFormats));
    return S_OK;
}

// Answers just the three properties that CMektoFormatInfo::Load asks for. The value is written on
// success alone, without freeing what it held, so it must come in empty. The caller then owns the
// string and frees it by clearing the variant.
HRESULT CMektoLibrary::GetHandlerProperty2(std::uint32_t formatIndex, PROPID propertyId, PROPVARIANT* value)
{
    if (!value || formatIndex >= std::size(kMektoFormats))
        return E_INVALIDARG;
    const MektoFormat& format = kMektoFormats[formatIndex];
    BSTR text = nullptr;
    switch (propertyId) {
    case NHandlerPropID::kName:
        text = ::SysAllocString(format.name);
        break;
    case NHandlerPropID::kClassID:
        // The GUID's 16 bytes are stored as they are, not as text; ReadClassId recognises them by
        // that length.
        text = ::SysAllocStringByteLen(reinterpret_cast<const char*>(format.classId), sizeof(GUID));
        break;
    case NHandlerPropID::kExtension:
        text = ::SysAllocString(format.extension);
        break;
    default:
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    if (!text)
        return E_OUTOFMEMORY;
    ::PropVariantInit(value);
    value->vt = VT_BSTR;
    value->bstrVal = text;
    return S_OK;
}

// ---- Descriptions ----

std::vector<std::wstring> ParseExtensionList(const std::wstring& text)
{
    // "7z .zip" gives ".7z" and ".zip": a leading dot is added where it is missing. "gz  tgz",
    // with two spaces, gives ".gz" alone. An empty text gives an empty list.
    std::vector<std::wstring> list;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L' ', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end == start)
            break; // an empty word ends the list
        std::wstring word = text.substr(start, end - start);
        if (word[0] != L'.')
            word.insert(word.begin(), L'.');
        list.push_back(std::move(word));
        start = end + 1;
    }
    return list;
}

std::wstring C7zFormatInfo::GetDefaultExtension() const
{
    return extensions.empty() ? std::wstring() : extensions.front();
}

// Name, class id, signature offset and flags must be present with the right type; the extension
// texts may be missing. After a failure the object is partly filled, and Build7zFormatList drops
// it.
HRESULT C7zFormatInfo::Load(IArchiveLibrary& library, std::uint32_t index)
{
    formatIndex = index;
    HRESULT result = ReadName(library, index, name);
    if (FAILED(result))
        return result;
    if (FAILED(result = ReadClassId(library, index, classId)))
        return result;
    extension = ReadOptionalText(library, index, NHandlerPropID::kExtension);
    additionalExtension = ReadOptionalText(library, index, NHandlerPropID::kAddExtension);
    {
        Property property;
        if (FAILED(result = library.GetHandlerProperty2(index, NHandlerPropID::kUpdate, &property.value)))
            return result;
        // A library that gives no value here is taken not to support updating; a value of another
        // type is an error.
        if (property.value.vt == VT_EMPTY)
            update = false;
        else if (property.value.vt == VT_BOOL)
            update = property.value.boolVal != VARIANT_FALSE;
        else
            return kWrongType;
    }
    if (FAILED(result = ReadNumber(library, index, NHandlerPropID::kSignatureOffset, signatureOffset)))
        return result;
    if (FAILED(result = ReadNumber(library, index, NHandlerPropID::kFlags, flags)))
        return result;
    // Built from the main extension text alone; the additional one is kept as read.
    extensions = ParseExtensionList(extension);
    return S_OK;
}

std::wstring CMektoFormatInfo::GetDefaultExtension() const
{
    return extensions.empty() ? std::wstring() : extensions.front();
}

// Asks for less than the 7z variant: name and class id are required, the extension is optional,
// and update, offset and flags are not read at all.
HRESULT CMektoFormatInfo::Load(IArchiveLibrary& library, std::uint32_t index)
{
    formatIndex = index;
    HRESULT result = ReadName(library, index, name);
    if (FAILED(result))
        return result;
    if (FAILED(result = ReadClassId(library, index, classId)))
        return result;
    extension = ReadOptionalText(library, index, NHandlerPropID::kExtension);
    extensions = ParseExtensionList(extension);
    return S_OK;
}

// ISO formats go to the end, so FindArchiveFormat tries them after every other 7z format: zip,
// Iso, rar becomes zip, rar, Iso. Formats that fail to load are left out, so a position in the
// list can differ from formatIndex, which keeps the library's number.
std::vector<C7zFormatInfo> Build7zFormatList(IArchiveLibrary& library)
{
    std::vector<C7zFormatInfo> list;
    std::vector<C7zFormatInfo> isoFormats;
    std::uint32_t count = 0;
    if (FAILED(library.GetNumberOfFormats(&count)))
        return list;
    for (std::uint32_t index = 0; index < count; ++index) {
        C7zFormatInfo info;
        if (FAILED(info.Load(library, index)))
            continue;
        (IsIso(info.name) ? isoFormats : list).push_back(std::move(info));
    }
    for (auto& info : isoFormats)
        list.push_back(std::move(info));
    return list;
}

namespace {

// An archive whose headers need a password is asked this often, as an
// entry's password is, before a wrong answer ends it.
constexpr int kHeaderPasswordAttempts = 3;

// Tries one format on one file. S_OK means the handler opened it, and S_FALSE lets
// FindArchiveFormat go on to the next format; any other answer ends that search. Each attempt gets
// a new handler and a new callback, so nothing of a failed open carries over.
HRESULT TestOpenWith(IArchiveLibrary& library, const GUID& classId, const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource,
                     bool fromStart, SevenZip::IInStream* shared = nullptr)
{
    for (int attempt = 1;; ++attempt) {
        TComPtr<SevenZip::IInArchive> archive;
        HRESULT result =
            library.CreateObject(&classId, &SevenZip::IID_IInArchive, reinterpret_cast<void**>(archive.Out()));
        if (FAILED(result))
            return result;
        if (!archive)
            return E_NOINTERFACE;
        auto callback = MakeObject<COpenCallback>(passwordSource);
        TComPtr<SevenZip::IInStream> stream;
        if (shared) {
            // The callback did not open the shared stream itself, so it has to be told the path.
            callback->SetArchivePath(path);
            stream = shared;
            // An earlier test may have left the stream at any position.
            result = stream->Seek(0, STREAM_SEEK_SET, nullptr);
        } else {
            result = callback->GetStream(path, stream.Out());
        }
        if (FAILED(result))
            return result;
        if (!stream)
            return HRESULT_FROM_WIN32(ERROR_OPEN_FAILED);
        const std::uint64_t start = 0;
        // The limit 0 lets the archive start at the first byte only; with null the handler gets no
        // limit from here.
        const HRESULT opened = archive->Open(stream.Get(), fromStart ? &start : nullptr, callback.Get());
        // A handler that needed a password for its headers and then refused the
        // file knows the format: the password was wrong, or the question was
        // cancelled. Either ends the search with that answer, never with "not
        // an archive of any format". A wrong password given by the user is
        // asked for again.
        if (opened != S_OK && callback->PasswordAsked()) {
            const HRESULT answer = callback->PasswordAnswer();
            if (answer == kCancelled || opened == kCancelled)
                return kCancelled;
            // Another round needs a password that was really given, a source to ask, and that
            // source's S_OK. The first and second attempts can lead to another one; the third ends
            // with kArchiveWrongPassword.
            if (SUCCEEDED(answer) && attempt < kHeaderPasswordAttempts && passwordSource &&
                passwordSource->SetPasswordWrong() == S_OK)
                continue;
            return kArchiveWrongPassword;
        }
        return opened;
    }
}

} // namespace

HRESULT C7zFormatInfo::TestOpen(const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource) const
{
    return TestOpenWith(C7zLibrary::GetInstance(), classId, path, passwordSource, true);
}

// With a null stream this behaves like the overload without one and opens the path itself.
HRESULT C7zFormatInfo::TestOpen(const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource,
                                SevenZip::IInStream* stream) const
{
    return TestOpenWith(C7zLibrary::GetInstance(), classId, path, passwordSource, true, stream);
}

HRESULT CMektoFormatInfo::TestOpen(const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource) const
{
    // Unlike the 7z formats, these are tested without a limit on the start position.
    return TestOpenWith(CMektoLibrary::GetInstance(), classId, path, passwordSource, false);
}

HRESULT CMektoFormatInfo::TestOpen(const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource,
                                   SevenZip::IInStream* stream) const
{
    return TestOpenWith(CMektoLibrary::GetInstance(), classId, path, passwordSource, false, stream);
}

bool IsSingleStreamFormat(const CFormatInfo* format)
{
    if (!format || format->GetLibraryKind() != kLibrary7z)
        return false;
    // The library's format numbers of gzip, bzip2, xz, lzma, lzma86, Z and zstd.
    static const unsigned char kSingleStream[] = {0xEF, 0x02, 0x0C, 0x0A, 0x0B, 0x05, 0x0E};
    for (const unsigned char number : kSingleStream) {
        // Formats are told apart by class id, so the name a library reports plays no part.
        if (format->classId == SevenZip::HandlerClassId(number))
            return true;
    }
    return false;
}

// Asks the built-in formats first, then those of 7za.dll, then Tembra. The first answer other than
// S_FALSE ends the search: S_OK yields the format, a failure yields null with the reason in the
// code. A format from the first two lists belongs to a static list, so the caller must not free
// it.
const CFormatInfo* FindArchiveFormat(const wchar_t* path, ICryptoGetTextPasswordOfItem* passwordSource, HRESULT* code)
{
    // S_FALSE as the starting value lets the search move on even if a list is empty.
    HRESULT result = S_FALSE;
    const CFormatInfo* found = nullptr;
    try {
        // Opening the file costs more under some systems than a handler's
        // test of it: every test reads the one stream from its start. A file
        // that does not open is left to each test, which answers why.
        TComPtr<SevenZip::IInStream> stream;
        if (path)
            MakeObject<COpenCallback>()->GetStream(path, stream.Out());
        for (const auto& [index, info] : GetMektoFormatList()) {
            result = info.TestOpen(path, passwordSource, stream.Get());
            if (result != S_FALSE) {
                found = result == S_OK ? &info : nullptr;
                break;
            }
        }
        if (result == S_FALSE) {
            for (const auto& info : Get7zFormatList()) {
                result = info.TestOpen(path, passwordSource, stream.Get());
                if (result != S_FALSE) {
                    found = result == S_OK ? &info : nullptr;
                    break;
                }
            }
        }
        // Tembra is given the path, not the shared stream.
        if (result == S_FALSE)
            result = FindTembraFormat(path, passwordSource, &found);
    } catch (...) {
        // An exception, for instance when 7za.dll cannot be loaded, is reported in the same way as
        // a file of no known format.
        result = S_FALSE;
        found = nullptr;
    }
    if (code)
        *code = result;
    return found;
}

const std::vector<C7zFormatInfo>& Get7zFormatList()
{
    // Built from one thread before any extractor runs; only read afterwards.
    static std::vector<C7zFormatInfo> list;
    // A list that stayed empty is built again on the next call. A filled one is never replaced,
    // which keeps the pointers FindArchiveFormat returned valid.
    if (list.empty())
        list = Build7zFormatList(C7zLibrary::GetInstance());
    return list;
}

// The format's library kind selects the library that creates the handler. Exceptions, such as the
// one from a failed load of 7za.dll, become E_FAIL, so callers deal with result codes alone.
HRESULT CreateInArchiveForFormat(const CFormatInfo* format, SevenZip::IInArchive** archive)
{
    if (!format || !archive)
        return E_INVALIDARG;
    *archive = nullptr;
    try {
        void** object = reinterpret_cast<void**>(archive);
        switch (format->GetLibraryKind()) {
        case kLibrary7z:
            return C7zLibrary::GetInstance().CreateObject(&format->classId, &SevenZip::IID_IInArchive, object);
        case kLibraryMekto:
            return CMektoLibrary::GetInstance().CreateObject(&format->classId, &SevenZip::IID_IInArchive, object);
        case kLibraryTembra:
            return CTembraLibrary::GetInstance().CreateObject(&format->classId, &SevenZip::IID_IInArchive, object);
        default:
            return E_NOINTERFACE;
        }
    } catch (...) {
        return E_FAIL;
    }
}

const std::map<std::uint32_t, CMektoFormatInfo>& GetMektoFormatList()
{
    // Built once, on the first call; the language makes other threads wait until it is complete.
    // The key is the library's format index, so a format that fails to load leaves a gap instead
    // of shifting the others.
    static const std::map<std::uint32_t, CMektoFormatInfo> list = [] {
        std::map<std::uint32_t, CMektoFormatInfo> formats;
        CMektoLibrary& library = CMektoLibrary::GetInstance();
        std::uint32_t count = 0;
        if (SUCCEEDED(library.GetNumberOfFormats(&count))) {
            for (std::uint32_t index = 0; index < count; ++index) {
                CMektoFormatInfo info;
                if (SUCCEEDED(info.Load(library, index)))
                    formats.emplace(index, std::move(info));
            }
        }
        return formats;
    }();
    return list;
}

} // namespace NKestrix
