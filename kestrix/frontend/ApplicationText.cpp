/*
 * Turns codes, numbers, times and strings of other encodings into wide text, and reads the
 * product's install facts from the registry. Most converters build their result in a local and
 * move it to the output at the end, so a failure leaves the caller's string as it was. The two
 * registry readers also report through the thread's last error, which they set to success or to
 * the failing status. FormatErrorText draws on the string table for the program's own codes and on
 * the system for ordinary ones.
 */
#include "kestrix/frontend/ApplicationText.h"

#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/SystemFunctions.h"
#include "platform/UniqueHandle.h"

#include <shlwapi.h>
#include <versionhelpers.h>

#include <cwchar>
#include <mutex>

namespace {

constexpr const wchar_t* kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mekto_is1";

// Breaks are dropped with nothing put in their place. System messages normally end in a carriage
// return and line feed, which would otherwise split the text from an appended code.
void RemoveLineBreaks(std::wstring& text)
{
    std::wstring oneLine;
    oneLine.reserve(text.size());
    for (wchar_t c : text)
        if (c != L'\r' && c != L'\n')
            oneLine.push_back(c);
    text = std::move(oneLine);
}

} // namespace

std::wstring LoadKestrixString(UINT id)
{
    const wchar_t* text = nullptr;
    // With a length of 0, LoadStringW hands out the table's own read-only text.
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    // Table strings are not null-terminated, so the text must be built from the returned length.
    return length > 0 && text ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

// Bit 29 marks customer codes, and facility 0x53 among them marks the program's own.
// KX_E_WRONG_PASSWORD is 0xA053008E: the bit is set, the facility is 0x53 and the low word 0x8E is
// string id 142. KX_E_CANCELLED, 0x800704C7, lacks the bit and goes to the system.
BOOL FormatErrorText(HRESULT code, std::wstring& out, BOOL appendCode)
{
    const auto word = static_cast<std::uint32_t>(code);
    std::wstring text;
    if (word & 0x20000000u) {
        if (((word >> 16) & 0x7FF) == 0x53) {
            text = LoadKestrixString(word & 0xFFFF);
        } else {
            wchar_t formatted[300];
            std::swprintf(formatted, 300, LoadKestrixString(IDS_KX_FACILITY_UNDEFINED).c_str(), word);
            text = formatted;
        }
    } else {
        wchar_t message[261] = {};
        // Inserts are ignored because no arguments are passed to fill them. If the system knows no
        // text for the code, length is 0 and the message stays empty.
        const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                              word, 0, message, 261, nullptr);
        text.assign(message, length);
    }
    if (appendCode) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L"(%08X)", word);
        text += suffix;
    }
    // This runs after the suffix is added, so the break between a system message and its code
    // disappears too.
    RemoveLineBreaks(text);
    out = std::move(text);
    return TRUE;
}

namespace {

// The first call measures and the second converts. The length is passed explicitly, so embedded
// nulls are converted and no terminator is counted.
bool Convert(const std::string& text, UINT codePage, DWORD flags, std::wstring& out)
{
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here as a
    // success.
    if (text.empty()) {
        out.clear();
        return true;
    }
    const int length = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    if (needed <= 0)
        return false;
    std::wstring converted(static_cast<size_t>(needed), L'\0');
    const int written = ::MultiByteToWideChar(codePage, flags, text.data(), length, converted.data(), needed);
    if (written != needed)
        return false;
    out = std::move(converted);
    return true;
}

} // namespace

void MultiByteToWString(const std::string& text, std::uint32_t codePage, std::wstring& out)
{
    // MB_ERR_INVALID_CHARS is what makes the fallback work. With code page value 0x104E4 a lone
    // byte E9 is invalid UTF-8, so the strict attempt fails and the low word, 0x4E4 or 1252,
    // converts it to é.
    if ((codePage & kTryUtf8First) && Convert(text, CP_UTF8, MB_ERR_INVALID_CHARS, out))
        return;
    Convert(text, codePage & 0xFFFF, 0, out);
}

// Characters the ANSI code page cannot hold become its default character without any report to the
// caller. A failed conversion leaves out unchanged.
void WideToAnsiString(const std::wstring& text, std::string& out)
{
    if (text.empty()) {
        out.clear();
        return;
    }
    const int length = static_cast<int>(text.size());
    const int needed = ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return;
    std::string converted(static_cast<size_t>(needed), '\0');
    if (::WideCharToMultiByte(CP_ACP, 0, text.data(), length, converted.data(), needed, nullptr, nullptr) != needed)
        return;
    out = std::move(converted);
}

int BstrToWString(BSTR text, std::wstring& out)
{
    if (!text) {
        out.clear();
        return 0;
    }
    // The length comes from the BSTR's own prefix, in bytes, and may span embedded nulls; the text
    // is then cut at the first one. A null BSTR counts as an empty string.
    std::wstring value(text, ::SysStringByteLen(text) / sizeof(wchar_t));
    const size_t nul = value.find(L'\0');
    if (nul != std::wstring::npos)
        value.resize(nul);
    out = std::move(value);
    return 0;
}

std::wstring FormatDecimal(int value)
{
    return std::to_wstring(value);
}

BOOL ExpandEnvironmentPath(std::wstring& path)
{
    std::wstring expanded;
    if (!ExpandEnvironmentText(path, expanded))
        return FALSE;
    path = std::move(expanded);
    return TRUE;
}

// The unit is chosen by size: 1536 bytes read as 1.50 KB in an English locale.
BOOL FormatByteSize(std::int64_t bytes, std::wstring& out)
{
    wchar_t text[20] = {};
    if (!::StrFormatByteSizeW(bytes, text, 20))
        return FALSE;
    out = text;
    return TRUE;
}

BOOL FormatDate(const SYSTEMTIME& time, std::wstring& out)
{
    wchar_t text[128] = {};
    if (!::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_AUTOLAYOUT, &time, nullptr, text, 128, nullptr))
        return FALSE;
    out = text;
    return TRUE;
}

BOOL FormatTime(const SYSTEMTIME& time, std::wstring& out)
{
    wchar_t text[128] = {};
    if (!::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, text, 128))
        return FALSE;
    out = text;
    return TRUE;
}

BOOL FormatDateTime(const SYSTEMTIME& time, std::wstring& out)
{
    std::wstring date;
    std::wstring clock;
    // Both parts must succeed before out is written, so a date without its time is not handed
    // back.
    if (!FormatDate(time, date) || !FormatTime(time, clock))
        return FALSE;
    out = date + L" " + clock;
    return TRUE;
}

BOOL GetUninstallValue(const wchar_t* name, std::wstring& out)
{
    Base::UniqueRegKey key;
    LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, key.put());
    if (status == ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD size = 0;
        status = ::RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size);
        // Only string types are accepted. A REG_EXPAND_SZ value is returned as stored, with its
        // variables unexpanded.
        if (status == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)
            status = ERROR_INVALID_DATA;
        if (status == ERROR_SUCCESS) {
            // The two spare bytes keep the buffer non-null for an empty value; a null pointer
            // would turn the second query into another size query. If the value grows in between,
            // that query fails.
            std::vector<BYTE> buffer(size + 2, 0);
            status = ::RegQueryValueExW(key.get(), name, nullptr, &type, buffer.data(), &size);
            if (status == ERROR_SUCCESS) {
                // The size is in bytes and usually includes the terminator: 1.2 is stored in 8
                // bytes, gives 4 characters and is cut to 3.
                std::wstring text(reinterpret_cast<const wchar_t*>(buffer.data()), size / sizeof(wchar_t));
                const size_t nul = text.find(L'\0');
                if (nul != std::wstring::npos)
                    text.resize(nul);
                out = std::move(text);
            }
        }
    }
    ::SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

// An empty cache means not found yet, so a failed lookup is tried again on the next call. The lock
// covers the whole lookup and the copy returned.
std::wstring GetInstallDateText()
{
    static std::mutex lock;
    static std::wstring cached;
    std::lock_guard<std::mutex> guard(lock);
    if (!cached.empty()) {
        ::SetLastError(ERROR_SUCCESS);
        return cached;
    }
    Base::UniqueRegKey key;
    LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, key.put());
    FILETIME written = {};
    // The last-write time belongs to the key as a whole, so changing any value in it moves the
    // date.
    if (status == ERROR_SUCCESS)
        status = ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, &written);
    if (status != ERROR_SUCCESS) {
        ::SetLastError(static_cast<DWORD>(status));
        return {};
    }
    SYSTEMTIME utc = {};
    SYSTEMTIME local = {};
    std::wstring text;
    if (!::FileTimeToSystemTime(&written, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
        !FormatDateTime(local, text))
        return {};
    cached = text;
    ::SetLastError(ERROR_SUCCESS);
    return cached;
}

std::wstring GetProgramFilePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A path that does not fit is cut and the buffer size returned, so only a smaller length
        // proves it complete. The buffer grows from 260 to 520, 1040 and so on.
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

// Appends to what files already holds and returns the new total. The folder keeps its backslash,
// so C:\App\x.exe leads to C:\App\7za.dll. Whether a library exists is not checked.
size_t ListProgramFiles(std::vector<std::wstring>& files)
{
    const std::wstring program = GetProgramFilePath();
    const size_t slash = program.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : program.substr(0, slash + 1);
    files.push_back(program);
    for (const wchar_t* library : {L"7za.dll", L"VyAd.dll", L"VySTS.dll", L"VyUpdate.dll"})
        files.push_back(folder + library);
    return files.size();
}

bool IsWindows8OrLater()
{
    // Windows 8 is version 6.2. The major number decides first, so 10.0 passes as well.
    return IsWindowsVersionOrGreater(6, 2, 0);
}
