/*
 * Reads text settings from an INI file and a banner flag from the machine registry. A text lookup
 * first resolves the file's path, either the override held under a mutex or one built from the
 * module path, then asks Windows for the value again on every call.
 */
#include "platform/ServiceSettings.h"

#include "platform/ProgramPaths.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace {

std::mutex g_settingsLock;
std::wstring g_settingsPath;

} // namespace

std::wstring GetServiceSettingsPath()
{
    {
        std::lock_guard<std::mutex> guard(g_settingsLock);
        if (!g_settingsPath.empty())
            return g_settingsPath;
    }
    std::wstring path;
    GetModulePath(path);
    const size_t separator = path.find_last_of(L'\\');
    path.erase(separator == std::wstring::npos ? 0 : separator);
    return path + L"\\Services.ini";
}

void SetServiceSettingsPath(const std::wstring& path)
{
    std::lock_guard<std::mutex> guard(g_settingsLock);
    g_settingsPath = path;
}

std::wstring GetServiceSetting(const wchar_t* section, const wchar_t* name)
{
    const std::wstring file = GetServiceSettingsPath();
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        const DWORD length = ::GetPrivateProfileStringW(section, name, L"", buffer.data(),
                                                        static_cast<DWORD>(buffer.size()), file.c_str());
        // A cut value comes back as size - 1 characters, so only a shorter one is known to be
        // whole: 1023 characters in a 1024 buffer lead to a retry with 4096. Growth stops at
        // 65536.
        if (length + 1 < buffer.size() || buffer.size() >= 65536)
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 4);
    }
}

bool ShouldShowBanner()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorbel\\Mekto", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return true;
    DWORD type = 0;
    DWORD value = 1;
    DWORD size = sizeof value;
    const LSTATUS status = ::RegQueryValueExW(key, L"ShowBanner", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    ::RegCloseKey(key);
    // A value longer than four bytes has already failed the query with ERROR_MORE_DATA.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value)
        return true;
    return value != 0;
}
