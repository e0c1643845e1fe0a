/*
 * Loads service libraries at run time and keeps their callers working when a library or an export
 * is absent. Each loader binds exports by name into pointers, and the calls that use them test the
 * pointer first, so loading has to come before any call with an effect. For statistics, a file's
 * extension, size or type is turned into an event tag by fixed tables and then sent through
 * ExecuteAction. The banner, statistics and update wrappers unload in their destructors; Trindle
 * stays loaded, and the crash reporter is loaded and freed under a lock.
 */
#include "kestrix/frontend/ServiceLibraries.h"

#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/ProgramInstance.h"

#include <shlwapi.h>

#include <cwchar>
#include <cwctype>
#include <map>
#include <mutex>
#include <new>

namespace {

// A missing export leaves the target null and raises no error, so the caller has to test it. The
// signature comes from the target's own declaration.
template <typename T>
void Bind(HMODULE module, T& target, const char* name)
{
    target = reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

} // namespace

// ---------------------------------------------------------------- banner

CVyBannerLibrary& CVyBannerLibrary::GetInstance()
{
    // Created on the first call, with concurrent first calls serialised by the language, and
    // destroyed at process exit.
    static CVyBannerLibrary instance;
    return instance;
}

CVyBannerLibrary::~CVyBannerLibrary()
{
    // Finalising calls into the library, so it has to happen before the module is unmapped.
    Finalize();
    Free();
}

void CVyBannerLibrary::Free()
{
    if (module_)
        ::FreeLibrary(module_);
    module_ = nullptr;
    // The pointers are cleared with the module; otherwise the null tests in the other methods
    // would pass for addresses that are no longer mapped.
    initialize_ = nullptr;
    finalize_ = nullptr;
    createAreaEx_ = nullptr;
    deleteArea_ = nullptr;
    setCookie_ = nullptr;
    addCookie_ = nullptr;
    applyCookies_ = nullptr;
    setScale_ = nullptr;
}

bool CVyBannerLibrary::Load(const std::wstring& path)
{
    // False here means that a library is already loaded, not that it is unusable. Because a failed
    // initialisation also keeps the module, the same object cannot try again; after a failed
    // LoadLibraryExW it can.
    if (module_)
        return false;
    // The flag makes Windows look for the library's own dependencies in the folder of `path`,
    // which should therefore be a full path.
    module_ = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module_)
        return false;
    Bind(module_, initialize_, "VyBanner_Initialize");
    Bind(module_, finalize_, "VyBanner_Finalize");
    Bind(module_, createAreaEx_, "VyBanner_CreateAreaEx");
    Bind(module_, deleteArea_, "VyBanner_DeleteArea");
    Bind(module_, setCookie_, "VyBanner_SetCookie");
    Bind(module_, addCookie_, "VyBanner_AddCookie");
    Bind(module_, applyCookies_, "VyBanner_ApplyCookies");
    Bind(module_, setScale_, "VyBanner_SetScale");
    const bool complete = initialize_ && finalize_ && createAreaEx_ && deleteArea_ && setCookie_ && addCookie_ &&
                          applyCookies_ && setScale_;
    // Initialisation runs only when all eight exports were found, and each later step only when
    // the one before it succeeded.
    bool ready = complete && initialize_() != 0;
    // Reads the settings Cookie1 to Cookie6; the first refused domain ends the loop. The domains
    // have to be added before they are applied.
    for (int index = 1; ready && index <= 6; ++index) {
        const std::wstring name = L"Cookie" + std::to_wstring(index);
        ready = AddCookie(GetServiceSetting(L"Banner", name.c_str())) != 0;
    }
    if (ready)
        ready = applyCookies_() != 0;
    // The error is set after Finalize, whose calls into the library could otherwise replace it.
    if (!ready) {
        Finalize();
        ::SetLastError(ERROR_DLL_INIT_FAILED);
    }
    return ready;
}

int CVyBannerLibrary::AddCookie(const std::wstring& domain)
{
    return addCookie_ ? addCookie_(domain.c_str()) : 0;
}

int CVyBannerLibrary::CreateArea(HWND window, const std::wstring& picturePath)
{
    if (!createAreaEx_)
        return 0;
    // Keeps each window in the list at most once, which is why DeleteArea can stop at its first
    // match.
    for (const HWND existing : areas_)
        if (existing == window)
            return 0;
    const std::wstring link = GetServiceSetting(L"Banner", L"Link");
    const std::wstring adEvent = GetServiceSetting(L"Banner", L"AdEvent");
    if (!createAreaEx_(window, 300, 250, link.c_str(), link.c_str(), link.c_str(), picturePath.c_str(),
                       adEvent.c_str()))
        return 0;
    // Only an accepted area is recorded, so Finalize deletes just what the library really made.
    areas_.push_back(window);
    return 1;
}

int CVyBannerLibrary::DeleteArea(HWND window)
{
    if (!deleteArea_)
        return 0;
    const int result = deleteArea_(window);
    // After a refused deletion the window stays listed, and Finalize tries it once more.
    if (result) {
        for (auto it = areas_.begin(); it != areas_.end(); ++it)
            if (*it == window) {
                areas_.erase(it);
                break;
            }
    }
    return result;
}

int CVyBannerLibrary::SetScale(HWND window, float scale)
{
    return setScale_ ? setScale_(window, scale) : 0;
}

int CVyBannerLibrary::Finalize()
{
    if (!finalize_)
        return 0;
    // Areas go before the library is finalised. The export is called directly because DeleteArea
    // would erase from the list while this loop walks it.
    if (deleteArea_)
        for (const HWND window : areas_)
            deleteArea_(window);
    areas_.clear();
    return finalize_();
}

// ---------------------------------------------------------------- statistics

std::wstring GetExtensionEventTag(const std::wstring& extension)
{
    // Built once, on the first call, and only read afterwards.
    static const std::map<std::wstring, std::wstring> table = [] {
        std::map<std::wstring, std::wstring> tags;
        static const wchar_t* const names[] = {
            L"mkt", L"apk", L"arc", L"arj", L"b64", L"bh",  L"bhx",  L"bin", L"bz",  L"bz2", L"cab",
            L"ear", L"enc", L"gz",  L"ha",  L"hqx", L"ice", L"img",  L"iso", L"jar", L"lcd", L"lha",
            L"lzh", L"mim", L"nrg", L"pak", L"rar", L"tar", L"tbz",  L"tbz2", L"tgz", L"uue", L"uu",
            L"war", L"xxe", L"xz",  L"z",   L"zip", L"zoo", L"7z",   L"001"};
        // The number is the name's position: "mkt" becomes Qvt1088_001, "zip" Qvt1088_038 and
        // "001" Qvt1088_041. Inserting or removing a name shifts the tag of every later one, so a
        // new name belongs at the end.
        int number = 1;
        for (const wchar_t* name : names) {
            wchar_t tag[32] = {};
            std::swprintf(tag, 32, L"Qvt1088_%03d", number++);
            tags.emplace(name, tag);
        }
        tags.emplace(L"kob", L"Qvt80_109");
        return tags;
    }();
    // Keys are lower case and have no dot: "ZIP" is found, ".zip" is not.
    const auto found = table.find(Lower(extension));
    return found == table.end() ? std::wstring() : found->second;
}

std::wstring GetSizeEventTag(std::uint64_t size)
{
    // The 64-bit type matters: 4096 * MiB is 2^32 and would not fit in 32 bits.
    constexpr std::uint64_t MiB = 1024 * 1024;
    static const struct {
        std::uint64_t below;
        const wchar_t* tag;
    } classes[] = {
        {512000, L"Qvt1109_040"},          {MiB, L"Qvt1109_041"},           {20 * MiB, L"Qvt1110_002"},
        {40 * MiB, L"Qvt1110_003"},        {60 * MiB, L"Qvt1110_004"},      {80 * MiB, L"Qvt1110_005"},
        {100 * MiB, L"Qvt1109_032"},       {500 * MiB, L"Qvt1109_033"},     {1024 * MiB, L"Qvt1109_034"},
        {2048 * MiB, L"Qvt1109_035"},      {3072 * MiB, L"Qvt1109_036"},    {4096 * MiB, L"Qvt1109_037"},
    };
    // Bounds are exclusive and must stay in ascending order, since the first one above the size
    // wins. A size of 511999 gives Qvt1109_040, 512000 gives Qvt1109_041, and exactly 1 MiB
    // already gives Qvt1110_002. From 4 GiB on, the tag after the loop applies.
    for (const auto& sizeClass : classes)
        if (size < sizeClass.below)
            return sizeClass.tag;
    return L"Qvt1109_038";
}

std::wstring GetFileTypeEventTag(int perceivedType, const std::wstring& extensionWithDot)
{
    switch (perceivedType) {
    case PERCEIVED_TYPE_TEXT:
    case PERCEIVED_TYPE_DOCUMENT:
        return L"Qvt1202_001";
    case PERCEIVED_TYPE_IMAGE:
        return L"Qvt1202_002";
    case PERCEIVED_TYPE_VIDEO:
        return L"Qvt1202_003";
    case PERCEIVED_TYPE_AUDIO:
        return L"Qvt1202_004";
    case PERCEIVED_TYPE_SYSTEM:
        return L"Qvt1202_005";
    // The system may have no perceived type for office documents, so these extensions are matched
    // here and share the tag of texts and documents. The list is in lower case with the dot,
    // unlike the keys of GetExtensionEventTag.
    case PERCEIVED_TYPE_UNSPECIFIED:
        for (const wchar_t* office : {L".doc", L".docx", L".ppt", L".pptx", L".xls", L".xlsx", L".hwp", L".hwpx"})
            if (Lower(extensionWithDot) == office)
                return L"Qvt1202_001";
        return {};
    default:
        return {};
    }
}

CVySTSLibrary& CVySTSLibrary::GetInstance()
{
    static CVySTSLibrary instance;
    return instance;
}

CVySTSLibrary::~CVySTSLibrary()
{
    if (finalize_)
        finalize_();
    if (module_)
        ::FreeLibrary(module_);
}

bool CVySTSLibrary::Load(const std::wstring& path)
{
    if (module_)
        return false;
    module_ = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module_)
        return false;
    Bind(module_, initialize_, "VySTS_Initialize");
    Bind(module_, finalize_, "VySTS_Finalize");
    Bind(module_, executeAction_, "VySTS_ExecuteAction");
    // Success depends on VySTS_Initialize alone. If only VySTS_ExecuteAction is missing, Load
    // still answers true and ExecuteAction answers 0.
    if (initialize_ && initialize_("Mekto") != 0)
        return true;
    if (finalize_)
        finalize_();
    ::SetLastError(ERROR_DLL_INIT_FAILED);
    return false;
}

int CVySTSLibrary::ExecuteAction(const std::wstring& tag)
{
    if (!executeAction_)
        return 0;
    std::string narrow;
    WideToAnsiString(tag, narrow);
    return executeAction_(narrow.c_str());
}

int CVySTSLibrary::RecordExtensionEvent(const std::wstring& extension)
{
    const std::wstring tag = GetExtensionEventTag(extension);
    return tag.empty() ? 0 : ExecuteAction(tag);
}

int CVySTSLibrary::RecordSizeEvent(std::uint64_t size)
{
    return ExecuteAction(GetSizeEventTag(size));
}

int CVySTSLibrary::RecordFileTypeEvent(const std::wstring& extensionWithDot)
{
    // Tested first so that no type is looked up when nothing could be sent.
    if (!executeAction_)
        return 0;
    std::wstring tag;
    {
        // The lock covers lookup, query and insertion, so two threads don't query the same
        // extension twice. It is released before the event is sent, so a slow library does not
        // hold up other threads here.
        std::lock_guard<std::mutex> guard(fileTypeTagsLock_);
        const auto known = fileTypeTags_.find(extensionWithDot);
        if (known != fileTypeTags_.end()) {
            tag = known->second;
        } else {
            PERCEIVED perceived = PERCEIVED_TYPE_UNSPECIFIED;
            PERCEIVEDFLAG flags = 0;
            // A failed query counts as unspecified, which still lets the office extensions get
            // their tag.
            if (FAILED(::AssocGetPerceivedType(extensionWithDot.c_str(), &perceived, &flags, nullptr)))
                perceived = PERCEIVED_TYPE_UNSPECIFIED;
            tag = GetFileTypeEventTag(perceived, extensionWithDot);
            // Empty tags are stored too, so an extension without an event is queried once. The key
            // keeps its case: ".TXT" and ".txt" are two entries with the same tag.
            fileTypeTags_.emplace(extensionWithDot, tag);
        }
    }
    return tag.empty() ? 0 : ExecuteAction(tag);
}

// ---------------------------------------------------------------- update

CVyUpdateLibrary& CVyUpdateLibrary::CreateInstance(const char* product)
{
    // The name counts on the first call only; later calls return the same object whatever they
    // pass.
    static CVyUpdateLibrary instance(product);
    return instance;
}

CVyUpdateLibrary::~CVyUpdateLibrary()
{
    if (exit_)
        exit_(product_.c_str());
    if (module_)
        ::FreeLibrary(module_);
}

bool CVyUpdateLibrary::Load(const std::wstring& path)
{
    if (module_)
        return false;
    module_ = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module_)
        return false;
    Bind(module_, init_, "VyUpdate_Init");
    Bind(module_, exit_, "VyUpdate_Exit");
    Bind(module_, updateProduct_, "VyUpdate_UpdateProduct");
    // When VyUpdate_Init is missing or refuses, the answer is false but the module stays loaded,
    // so a second Load is refused as well.
    return init_ && init_(product_.c_str()) != 0;
}

// ---------------------------------------------------------------- Trindle

namespace {

using TrindleCall = void(__cdecl*)();

// `once` guards the loading; the pointers stay null until then and wherever an export is missing.
struct TrindleState {
    std::once_flag once;
    bool loaded = false;
    TrindleCall start = nullptr;
    TrindleCall stop = nullptr;
};

TrindleState& Trindle()
{
    static TrindleState state;
    return state;
}

} // namespace

std::wstring GetTrindlePath(const std::wstring& programPath)
{
    const size_t slash = programPath.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {};
    return programPath.substr(0, slash) + L"\\Trindle.dll";
}

bool LoadTrindleLibrary()
{
    TrindleState& state = Trindle();
    // Concurrent callers wait for the first one. Every plain return below uses up the flag, so a
    // library that was absent is not looked for again in this process.
    std::call_once(state.once, [&state] {
        const std::wstring path = GetTrindlePath(GetKestrixProgramPaths().programFile);
        if (path.empty())
            return;
        const HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module)
            return;
        Bind(module, state.start, "Start");
        Bind(module, state.stop, "Stop");
        // Set even when an export is missing: it says that the module is in memory, and
        // StartTrindle and StopTrindle test their own pointers.
        state.loaded = true;
    });
    return state.loaded;
}

// Does not load anything itself; before LoadTrindleLibrary it has no effect.
void StartTrindle()
{
    if (Trindle().start)
        Trindle().start();
}

void StopTrindle()
{
    if (Trindle().stop)
        Trindle().stop();
}

// ---------------------------------------------------------------- crash reporter

namespace {

// Guards the module handle and keeps start and exit of the crash reporter from overlapping.
std::mutex g_crashLock;
HMODULE g_crashModule = nullptr;

BOOL FailWith(DWORD error)
{
    ::SetLastError(error);
    return FALSE;
}

// Answers a Windows error code, with 0 for success; `out` is changed only on success.
DWORD ReadFileVersion(const std::wstring& file, std::wstring& out)
{
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) {
        const DWORD error = ::GetLastError();
        // The codes for a file without version data are merged into one. ERROR_SUCCESS is among
        // them because a failure returned as 0 would be taken for success by the caller.
        if (error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_RESOURCE_TYPE_NOT_FOUND ||
            error == ERROR_RESOURCE_NAME_NOT_FOUND || error == ERROR_SUCCESS)
            return ERROR_NOT_FOUND;
        return error;
    }
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, block.data()))
        return ::GetLastError();
    // Points into `block`, which must therefore outlive the formatting below.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return ERROR_NOT_FOUND;
    wchar_t text[64] = {};
    std::swprintf(text, 64, L"%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                  HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    out = text;
    return ERROR_SUCCESS;
}

} // namespace

BOOL InitCrashReporter()
{
    const KestrixProgramPaths& paths = GetKestrixProgramPaths();
    return InitCrashReporter(paths.programFile, paths.programFolder);
}

BOOL InitCrashReporter(const std::wstring& programFile, const std::wstring& libraryFolder)
{
    // No exception leaves this function; each becomes a last-error code and FALSE.
    try {
        if (!IsWindows8OrLater())
            return FailWith(ERROR_OLD_WIN_VERSION);
        std::lock_guard<std::mutex> guard(g_crashLock);
        // A module loaded by an earlier attempt is reused, even if that attempt failed at a later
        // step.
        if (!g_crashModule) {
            const std::wstring path = libraryFolder + L"\\druss2_x86.dll";
            g_crashModule = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            if (!g_crashModule)
                return FALSE;
        }
        // Without a separator npos + 1 wraps to 0 and the whole name is kept. Only the last
        // extension is cut: "C:\K\a.b.exe" gives "a.b".
        std::wstring baseName = programFile.substr(programFile.find_last_of(L"\\/") + 1);
        const size_t dot = baseName.find_last_of(L'.');
        if (dot != std::wstring::npos)
            baseName.resize(dot);
        std::wstring version;
        if (const DWORD error = ReadFileVersion(programFile, version))
            return FailWith(error);
        decltype(&Druss_InitModuleW) init = nullptr;
        Bind(g_crashModule, init, "Druss_InitModuleW");
        if (!init)
            return FALSE;
        const std::wstring endpoint = GetServiceSetting(L"CrashReport", L"Endpoint");
        ::SetLastError(ERROR_SUCCESS);
        // The last error was cleared just before, so a code found now comes from this call; if the
        // library left none, a general one is supplied.
        if (!init(endpoint.c_str(), baseName.c_str(), version.c_str())) {
            if (::GetLastError() == ERROR_SUCCESS)
                ::SetLastError(ERROR_DLL_INIT_FAILED);
            return FALSE;
        }
        ::SetLastError(ERROR_SUCCESS);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FailWith(ERROR_OUTOFMEMORY);
    } catch (...) {
        return FailWith(1);
    }
}

void ExitCrashReporter()
{
    std::lock_guard<std::mutex> guard(g_crashLock);
    if (!g_crashModule)
        return;
    decltype(&Druss_ExitModule) exitModule = nullptr;
    Bind(g_crashModule, exitModule, "Druss_ExitModule");
    if (exitModule)
        exitModule();
    ::FreeLibrary(g_crashModule);
    // The null handle lets a later InitCrashReporter load the library again.
    g_crashModule = nullptr;
}
