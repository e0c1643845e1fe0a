/*
 * Answers questions about the running Windows from its version calls, the registry and the process
 * token, and reads version texts out of files. The registry and token checks first ask one of the
 * version tests and stop when the system is too old. The only state kept between calls is the
 * looked-up RtlGetVersion pointer. On the file side, both readers load the whole resource block
 * and copy what they need out of it before it is freed, and the short version is cut from the full
 * one.
 */
#include "platform/OsVersion.h"

#include <cwchar>
#include <vector>

#include "platform/RegistryHelper.h"
#include "platform/TextFunctions.h"

namespace {

using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);

// Looked up once on the UI thread during start-up and kept for the process.
bool g_rtlGetVersionLookedUp = false;
// Stays null when the lookup found nothing; IsWindows10OrLater then answers false.
RtlGetVersionFn g_rtlGetVersion = nullptr;

// The one build whose update revision decides: 16299.308 fails and 16299.309 passes, while any
// later build passes whatever its revision.
constexpr DWORD kCurrentVersionFixBuild = 16299;
constexpr DWORD kLastUnfixedRevision = 308;

// Clears the structure first, so a caller that ignores the result reads version 0 after a failure.
// From Windows 8.1 on, GetVersionExW reports no more than the program's manifest declares, 6.2 at
// the least.
bool QueryVersionEx(OSVERSIONINFOW& info)
{
    info = {};
    // The call tells by this size which structure it was given and fails without it.
    info.dwOSVersionInfoSize = sizeof(info);
    return ::GetVersionExW(&info) != FALSE;
}

// Reads digits up to the first other character: "16299x" gives 16299, an empty text 0.
DWORD LeadingDecimal(const std::wstring& text)
{
    DWORD value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        value = value * 10 + static_cast<DWORD>(c - L'0');
    }
    return value;
}

// The whole version resource of a file; empty when it has none.
std::vector<BYTE> ReadVersionResource(const wchar_t* path)
{
    if (!path)
        return {};
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0)
        return {};
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(path, 0, size, block.data()))
        return {};
    return block;
}

} // namespace

bool IsWindows10OrLater()
{
    if (!g_rtlGetVersionLookedUp) {
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        if (ntdll)
            g_rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
                reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
        // Set even when the lookup failed, so it is not tried again.
        g_rtlGetVersionLookedUp = true;
    }
    if (!g_rtlGetVersion)
        return false;
    RTL_OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    // An NTSTATUS, where 0 means success.
    if (g_rtlGetVersion(&info) != 0)
        return false;
    return info.dwMajorVersion >= 10;
}

bool IsVistaOrLater()
{
    OSVERSIONINFOW info;
    // The result can be ignored: after a failure the major version is 0, which fails the test
    // below.
    QueryVersionEx(info);
    return info.dwMajorVersion > 5;
}

bool IsWindows8OrLater()
{
    OSVERSIONINFOW info;
    if (!QueryVersionEx(info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return false;
    // The minor version counts only within major 6: 6.1 fails, 6.2 and 10.0 pass.
    return info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion >= 2);
}

bool IsBuild16299Ubr309OrLater()
{
    if (!IsWindows10OrLater())
        return false;
    Base::RegistryHelper registry;
    registry.SetRoot(HKEY_LOCAL_MACHINE);
    registry.SetAccess(KEY_READ);
    if (!registry.Open(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", false))
        return false;
    // The build is stored as text; one that does not start with a digit counts as 0 and so as too
    // old.
    DWORD build = LeadingDecimal(registry.ReadString(L"CurrentBuild", L"0"));
    if (build != kCurrentVersionFixBuild)
        return build > kCurrentVersionFixBuild;
    return registry.ReadDword(L"UBR") > kLastUnfixedRevision;
}

DWORD IsUacEnabled()
{
    if (!IsVistaOrLater())
        return 0;
    Base::RegistryHelper registry;
    registry.SetRoot(HKEY_LOCAL_MACHINE);
    registry.SetAccess(KEY_READ);
    if (!registry.Open(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", false))
        return 0;
    return registry.ReadDword(L"EnableLUA");
}

bool IsProcessElevated()
{
    if (!IsVistaOrLater())
        return false;
    Base::UniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return false;
    TOKEN_ELEVATION elevation = {};
    DWORD returned = 0;
    if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &returned) ||
        returned != sizeof(elevation))
        return false;
    return elevation.TokenIsElevated != 0;
}

// Writes to fixed only on success; otherwise the caller's structure is left as it was.
bool GetFileFixedVersion(const wchar_t* path, VS_FIXEDFILEINFO& fixed)
{
    std::vector<BYTE> block = ReadVersionResource(path);
    if (block.empty())
        return false;
    void* root = nullptr;
    UINT rootSize = 0;
    // The pointer received leads into block, so the structure is copied out before block goes
    // away.
    if (!::VerQueryValueW(block.data(), L"\\", &root, &rootSize) || !root || rootSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    fixed = *static_cast<const VS_FIXEDFILEINFO*>(root);
    return true;
}

std::wstring GetProductVersion(const wchar_t* path)
{
    std::vector<BYTE> block = ReadVersionResource(path);
    if (block.empty())
        return {};

    // One entry of the resource's translation table, in its stored layout; the size check below
    // makes sure at least one is there.
    struct Translation {
        WORD language;
        WORD codePage;
    };
    void* translations = nullptr;
    UINT translationsSize = 0;
    if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translations, &translationsSize) ||
        !translations || translationsSize < sizeof(Translation))
        return {};
    const Translation first = *static_cast<const Translation*>(translations);

    std::wstring query;
    // The string table is named by both numbers as four hex digits each: language 0x0409 with code
    // page 0x04B0 gives "040904B0".
    Base::FormatString(query, L"\\StringFileInfo\\%04X%04X\\ProductVersion", first.language, first.codePage);
    void* text = nullptr;
    UINT textChars = 0;
    if (!::VerQueryValueW(block.data(), query.c_str(), &text, &textChars) || !text || textChars == 0)
        return {};

    // The character count may or may not include the terminator; the text ends at it.
    std::wstring version(static_cast<const wchar_t*>(text), textChars);
    version.resize(std::wcslen(version.c_str()));
    std::wstring cleaned;
    for (wchar_t c : version) {
        if (c == L' ')
            continue;
        cleaned += (c == L',') ? L'.' : c;
    }
    return cleaned;
}

std::wstring GetShortProductVersion(const wchar_t* path)
{
    std::wstring version = GetProductVersion(path);
    if (version.empty())
        return {};
    size_t firstDot = version.find(L'.', 1);
    if (firstDot == std::wstring::npos)
        return {};
    size_t secondDot = version.find(L'.', firstDot + 1);
    if (secondDot == std::wstring::npos)
        return {};
    std::wstring shortForm = version.substr(0, secondDot);
    // 12.50 is shown as 12.5; 12.0 keeps its zero.
    if (shortForm.size() > 2 && shortForm.back() == L'0' && shortForm[shortForm.size() - 2] != L'.')
        shortForm.pop_back();
    return shortForm;
}
