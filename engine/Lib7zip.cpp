/*
 * Writes a new archive through a 7-Zip library bound at run time. LoadLibrary7z comes first: it
 * binds the module and keeps the job, and Run and BuildProperties answer NotPrepared until it has
 * succeeded. Run then finds the handler by format name, turns the job's settings into a property
 * list, asks for a password if the job is encrypted, and lets UpdateItems write to a stream over
 * the output device. Item and progress events arrive at the On methods, which work under one lock
 * and pass them to the job's origin.
 */
#include "engine/Lib7zip.h"

#include "common/DeviceHelper.h"
#include "common/OutStream7z.h"
#include "engine/EventIntfOrigin.h"

#include <cstring>
#include <cwchar>

namespace srnd {

namespace {

// A null on either side never matches, so a missing method name falls through to the defaults in
// Build.
bool SameText(const wchar_t* a, const wchar_t* b)
{
    return a && b && _wcsicmp(a, b) == 0;
}

// The PROPVARIANT is cleared when it goes.
struct ScopedVariant {
    ScopedVariant() { PropVariantInit(&value); }
    ~ScopedVariant() { PropVariantClear(&value); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    PROPVARIANT value;
};

template <typename Function>
Function Bind(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The null module stands for the running program. GetModuleFileNameW answers the buffer size when
// the path is too long, so a length of MAX_PATH counts as failure. In C:\Tools\app.exe the last
// backslash is at 8, so the first 9 characters stay and the result is C:\Tools\7za.dll.
std::wstring ProgramFolderLibrary()
{
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    std::wstring folder(path, length);
    const std::size_t slash = folder.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return std::wstring();
    return folder.substr(0, slash + 1) + L"7za.dll";
}

}  // namespace

// --- Lib7zip ---------------------------------------------------------------------

Lib7zip::~Lib7zip()
{
    // The entry points lead into the module, so they go before it is unmapped. Objects the library
    // made must be released by then, as their code lives there too.
    if (module_) {
        Unbind();
        FreeLibrary(module_);
        module_ = nullptr;
    }
}

void Lib7zip::Unbind()
{
    createObject_ = nullptr;
    getMethodProperty_ = nullptr;
    getNumberOfMethods_ = nullptr;
    getNumberOfFormats_ = nullptr;
    getHandlerProperty2_ = nullptr;
}

ResultWord Lib7zip::Load(const wchar_t* path)
{
    // A bound library stays: a second call answers 0x101 without looking at the path.
    if (module_)
        return 0x101;
    if (!path || !*path)
        return 0;
    HMODULE module = LoadLibraryW(path);
    if (!module)
        return 0;
    createObject_ = Bind<SevenZip::CreateObjectFunction>(module, "CreateObject");
    getMethodProperty_ = Bind<SevenZip::GetMethodPropertyFunction>(module, "GetMethodProperty");
    getNumberOfMethods_ = Bind<SevenZip::GetNumberOfMethodsFunction>(module, "GetNumberOfMethods");
    getNumberOfFormats_ = Bind<SevenZip::GetNumberOfFormatsFunction>(module, "GetNumberOfFormats");
    getHandlerProperty2_ = Bind<SevenZip::GetHandlerProperty2Function>(module, "GetHandlerProperty2");
    // All five are required, though CreateOutArchive calls only three. On a partial match module_
    // stays null, so a later Load can try another path.
    if (!createObject_ || !getMethodProperty_ || !getNumberOfMethods_ || !getNumberOfFormats_ ||
        !getHandlerProperty2_) {
        Unbind();
        FreeLibrary(module);
        return 0;
    }
    module_ = module;
    return Result::Success;
}

HRESULT Lib7zip::CreateOutArchive(const wchar_t* formatName, SevenZip::IOutArchive** archive) const
{
    if (!formatName || !archive)
        return E_INVALIDARG;
    *archive = nullptr;
    if (!getNumberOfFormats_ || !getHandlerProperty2_ || !createObject_)
        return E_FAIL;
    std::uint32_t count = 0;
    if (FAILED(getNumberOfFormats_(&count)))
        return E_FAIL;
    for (std::uint32_t index = 0; index < count; ++index) {
        ScopedVariant name;
        // Property 0 is compared as the handler's name. A handler that gives none, or gives it in
        // another type, is passed over and the search goes on.
        if (FAILED(getHandlerProperty2_(index, 0, &name.value)) || name.value.vt != VT_BSTR ||
            !SameText(name.value.bstrVal, formatName))
            continue;
        ScopedVariant classId;
        const HRESULT found = getHandlerProperty2_(index, 1, &classId.value);
        if (FAILED(found))
            return found;
        // The class id is raw bytes in a BSTR and may contain zeros, so its length is taken in
        // bytes; fewer than the 16 of a GUID would make the copy below read past the end.
        if (classId.value.vt != VT_BSTR || SysStringByteLen(classId.value.bstrVal) < sizeof(GUID))
            return E_FAIL;
        GUID handler;
        std::memcpy(&handler, classId.value.bstrVal, sizeof(GUID));
        return createObject_(&handler, &SevenZip::IID_IOutArchive, reinterpret_cast<void**>(archive));
    }
    return E_FAIL;
}

// --- Properties7z ----------------------------------------------------------------

Property7z::Property7z(const wchar_t* propertyName, const PROPVARIANT& propertyValue) : name(propertyName)
{
    // The copy duplicates a text value, so the property owns its string and the caller still has
    // to clear the original.
    PropVariantInit(&value);
    PropVariantCopy(&value, &propertyValue);
}

void Properties7z::AddNumber(const wchar_t* name, std::uint32_t number)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_UI4;
    value.ulVal = number;
    list_.push_back(std::make_shared<Property7z>(name, value));
}

void Properties7z::AddText(const wchar_t* name, const wchar_t* text)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    list_.push_back(std::make_shared<Property7z>(name, value));
    // Property7z holds its own copy of the string, so this one is freed here; numbers and flags
    // own no memory and need no clearing.
    PropVariantClear(&value);
}

void Properties7z::AddFlag(const wchar_t* name, bool flag)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so a plain bool can't be stored directly.
    value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
    list_.push_back(std::make_shared<Property7z>(name, value));
}

// Each call starts from an empty list. Level 0 or the method Store overrules the rest with Copy
// and x 0. Level 9 with Deflate, crypt type 4 and 4 threads gives x 5, m Deflate, fb 32, pass 1,
// em AES256, mt 4 and cu true.
void Properties7z::Build(std::int32_t level, const wchar_t* method, std::int32_t cryptType, std::uint32_t threads)
{
    list_.clear();
    const bool store = level == 0 || SameText(method, L"Store");
    // The user's method where the library's ZIP writer has it, Deflate otherwise.
    const wchar_t* libraryMethod = L"Deflate";
    if (store)
        libraryMethod = L"Copy";
    else if (SameText(method, L"BZ2") || SameText(method, L"BZip2"))
        libraryMethod = L"BZip2";
    else if (SameText(method, L"LZMA"))
        libraryMethod = L"LZMA";
    else if (SameText(method, L"Deflate64"))
        libraryMethod = L"Deflate64";
    const bool deflate = !store && (SameText(libraryMethod, L"Deflate") || SameText(libraryMethod, L"Deflate64"));

    // Levels 4 to 9 share x 5 and differ only in word size: 16 up to level 6, 32 from level 7. A
    // level outside 0 to 9 keeps 5 as well, but fastBytes stays 0 and no fb is sent.
    std::uint32_t x = 5;
    std::uint32_t fastBytes = 0;
    if (store)
        x = 0;
    else if (level == 1)
        x = 1, fastBytes = 4;
    else if (level == 2 || level == 3)
        x = 3, fastBytes = 8;
    else if (level >= 4 && level <= 6)
        fastBytes = 16;
    else if (level >= 7 && level <= 9)
        fastBytes = 32;

    AddNumber(L"x", x);
    // Without a method name m is left out, yet fb and pass can still follow, because libraryMethod
    // is Deflate unless the level is 0.
    if (method && *method)
        AddText(L"m", libraryMethod);
    // Word size and passes belong to Deflate; another coder refuses them.
    if (deflate && fastBytes)
        AddNumber(L"fb", fastBytes);
    if (deflate)
        AddNumber(L"pass", 1);
    if (cryptType == 2)
        AddText(L"em", L"AES128");
    else if (cryptType == 4)
        AddText(L"em", L"AES256");
    AddNumber(L"mt", threads);
    AddFlag(L"cu", true);
}

// Names must match exactly, case included. The pointer leads into the list, so it is good only
// until the next Build.
const PROPVARIANT* Properties7z::Find(const wchar_t* name) const
{
    for (const auto& property : list_) {
        if (property->name == name)
            return &property->value;
    }
    return nullptr;
}

ResultWord Properties7z::Apply(IUnknown* archive) const
{
    if (!archive)
        return Result::MissingArgument;
    if (list_.empty())
        return 0x101;
    SevenZip::ISetProperties* setter = nullptr;
    if (FAILED(archive->QueryInterface(SevenZip::IID_ISetProperties, reinterpret_cast<void**>(&setter))) ||
        !setter)
        return 0;
    // SetProperties takes two parallel arrays. The names borrow the list's strings, which outlive
    // the call; the values are copies, cleared below whether or not the handler accepts them.
    std::vector<const wchar_t*> names;
    std::vector<PROPVARIANT> values(list_.size());
    for (std::size_t i = 0; i < list_.size(); ++i) {
        names.push_back(list_[i]->name.c_str());
        PropVariantInit(&values[i]);
        PropVariantCopy(&values[i], &list_[i]->value);
    }
    const HRESULT hr = setter->SetProperties(names.data(), values.data(), static_cast<std::uint32_t>(names.size()));
    for (PROPVARIANT& value : values)
        PropVariantClear(&value);
    setter->Release();
    return SUCCEEDED(hr) ? Result::Success : 0;
}

// --- Compressor7z ----------------------------------------------------------------

class Compressor7z::Lock {
public:
    explicit Lock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~Lock() { LeaveCriticalSection(&section_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION& section_;
};

// Zero threads becomes one, so mt is at least 1.
Compressor7z::Compressor7z(std::uint32_t threads) : threads_(threads ? threads : 1)
{
    InitializeCriticalSection(&lock_);
}

Compressor7z::~Compressor7z()
{
    library_.reset();
    DeleteCriticalSection(&lock_);
}

// Build adds no em for a type outside this set, so callers must ask here before handing over a
// job.
bool Compressor7z::CanWriteCryptType(std::int32_t cryptType)
{
    return cryptType == 0 || cryptType == 1 || cryptType == 2 || cryptType == 4;
}

ResultWord Compressor7z::LoadLibrary7z(const Compressor7zJob& job, const std::wstring& path)
{
    const std::wstring libraryPath = path.empty() ? ProgramFolderLibrary() : path;
    if (libraryPath.empty())
        return 0;
    if (!library_)
        library_ = std::make_shared<Lib7zip>();
    // Once a library is bound, only the job is replaced: Load answers 0x101 and the new path is
    // not opened.
    const ResultWord loaded = library_->Load(libraryPath.c_str());
    if (IsSuccess(loaded)) {
        job_ = job;
        loaded_ = true;
    }
    return loaded;
}

ResultWord Compressor7z::BuildProperties(IUnknown* archive, ArchiveUpdateCallback7z* callback)
{
    if (!loaded_)
        return Result::NotPrepared;
    if (!archive)
        return Result::MissingArgument;
    properties_.Build(job_.level, job_.method.c_str(), job_.cryptType, threads_);
    const ResultWord applied = properties_.Apply(archive);
    // Only a plain 1 counts as applied; a refusal and the 0x101 of an empty list both end here.
    if (applied != Result::Success) {
        // Without encryption the library's defaults still make a sound
        // archive; with it, nothing may be written that the list did not set.
        return job_.cryptType == 0 ? ResultWord(0x101) : ResultWord(0);
    }
    // The password is requested only after the handler took the list, so nobody is prompted for
    // settings it refused. A null or empty one stops the job before any output is written.
    if (job_.cryptType != 0) {
        if (!job_.origin)
            return Result::MissingArgument;
        const wchar_t* password = nullptr;
        const ResultWord asked = job_.origin->RequestText(kTextNewPassword, 0, 0, &password);
        if (!IsSuccess(asked))
            return asked;
        if (!password || !*password)
            return Result::MissingArgument;
        if (callback)
            callback->SetPassword(password);
    }
    return Result::Success;
}

ResultWord Compressor7z::Run()
{
    if (!loaded_)
        return Result::NotPrepared;
    ResultWord answer = 0;
    SevenZip::IOutArchive* archive = nullptr;
    if (SUCCEEDED(library_->CreateOutArchive(job_.formatName.c_str(), &archive)) && archive) {
        itemBegun_ = false;
        ArchiveUpdateCallback7z* callback = ArchiveUpdateCallback7z::Create(job_.entries, this);
        answer = callback ? BuildProperties(archive, callback) : ResultWord(0);
        SevenZip::IOutStream* stream = nullptr;
        // The 0x101 of an unencrypted job on library defaults passes here too, and the job goes
        // on.
        if (IsSuccess(answer)) {
            const ResultWord made = job_.output && job_.outputHandle
                                        ? Common::OutStream7z::Create(job_.output, &stream, *job_.outputHandle)
                                        : ResultWord(Result::MissingArgument);
            if (!IsSuccess(made))
                answer = made;
        }
        if (IsSuccess(answer) && stream) {
            // No item is open yet: -1 matches no index, so an end without a begin is ignored.
            itemBegun_ = false;
            currentItem_ = -1;
            const HRESULT hr = archive->UpdateItems(stream, job_.entries.GetCount(),
                                                    static_cast<SevenZip::IArchiveUpdateCallback*>(callback));
            if (FAILED(hr))
                answer = hr == E_ABORT ? Result::Stopped : ResultWord(0);
            else
                answer = Result::Success;
            // Closes an item that was begun but not ended. If entry 2 of 3 is still current in
            // both places, its end is raised with the result of the whole run; if OnItemEnd
            // already handled it, currentItem_ is -1 and no second end goes out.
            const std::int32_t last = callback->GetCurrentItem();
            if (last >= 0 && last == currentItem_ && static_cast<std::uint32_t>(last) < job_.entries.GetCount())
                OnItemEnd(static_cast<std::uint32_t>(last),
                          ArchiveUpdateCallback7z::EntryKind(job_.entries.GetAt(static_cast<std::uint32_t>(last))),
                          answer);
        }
        // The stream works on the output handle, so it is released before that handle is closed
        // below.
        if (stream)
            stream->Release();
        if (callback)
            static_cast<SevenZip::IArchiveUpdateCallback*>(callback)->Release();
        archive->Release();
    }
    // Reached on failure too, so once past the loaded check Run always gives up the output handle.
    if (job_.output && job_.outputHandle)
        job_.output->Close(*job_.outputHandle);
    return answer;
}

// Without an origin nothing is recorded, and Run then finds no item to close. The origin is called
// with the lock held, so events from several threads reach it one at a time; a handler must not
// wait for another thread's event.
ResultWord Compressor7z::OnItemBegin(std::uint32_t index, std::uint32_t kind)
{
    Lock lock(lock_);
    if (!job_.origin)
        return Result::Success;
    itemBegun_ = true;
    currentItem_ = static_cast<std::int32_t>(index);
    return job_.origin->RaiseItemBegin(index, kind);
}

ResultWord Compressor7z::OnItemEnd(std::uint32_t index, std::uint32_t kind, ResultWord result)
{
    Lock lock(lock_);
    if (!job_.origin)
        return Result::Success;
    // An end for any item but the current one is dropped and answered as success, so a repeated or
    // late end never reaches the origin.
    if (!itemBegun_ || static_cast<std::int32_t>(index) != currentItem_)
        return Result::Success;
    currentItem_ = -1;
    return job_.origin->RaiseItemEnd(index, kind, result);
}

// The origin's answer goes back to the caller unchanged; without an origin, progress is simply
// accepted.
ResultWord Compressor7z::OnProgress(std::uint32_t kind, std::uint64_t done, std::uint64_t total)
{
    Lock lock(lock_);
    if (!job_.origin)
        return Result::Success;
    return job_.origin->RaiseProgress(kind, done, total);
}

}  // namespace srnd
