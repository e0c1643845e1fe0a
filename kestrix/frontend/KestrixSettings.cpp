/*
 * Reads and writes settings under the current user's registry key, with no cache: each call builds
 * the key path anew and opens its own CRegInfo, so a changed product path or value counts from the
 * next call. The Settings group lies in a section below "Kestrix", the Config group directly below
 * the product key. CRegInfo turns registry statuses into a BOOL plus the last error. The getters
 * above it replace missing values with defaults and bring some out-of-range ones back into limits.
 */
#include "kestrix/frontend/KestrixSettings.h"

#include "kestrix/frontend/SystemFunctions.h"

#include <bit>
#include <mutex>

namespace {

// Guards g_productKey; readers receive a copy made under the lock, so a concurrent change cannot
// alter the text they work with.
std::mutex g_productKeyLock;
std::wstring g_productKey = L"Software\\Quorbel\\Mekto";

std::wstring ProfileSectionKey(const wchar_t* section)
{
    return GetProductKeyPath() + L"\\Kestrix\\" + section;
}

std::wstring ConfigKey()
{
    return GetProductKeyPath() + L"\\Config";
}

// Registry functions return their status and do not promise to set the last error, so it is copied
// there for callers that see only the BOOL.
BOOL Finish(LSTATUS status)
{
    ::SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

} // namespace

std::wstring GetProductKeyPath()
{
    std::lock_guard<std::mutex> guard(g_productKeyLock);
    return g_productKey;
}

void SetProductKeyPath(const std::wstring& path)
{
    std::lock_guard<std::mutex> guard(g_productKeyLock);
    g_productKey = path;
}

BOOL CRegInfo::CreateKey(const std::wstring& subKey)
{
    // Drops the key held so far, even if the new one then fails to open, so one object can serve
    // several keys in turn.
    Close();
    const LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_READ | KEY_WRITE, nullptr, key_.put(), nullptr);
    if (status != ERROR_SUCCESS)
        return Finish(status);
    return ReadLastWriteTime();
}

BOOL CRegInfo::CreateNewKey(const std::wstring& subKey)
{
    Close();
    // Tells a key just made from one that was there already; the call itself succeeds in both
    // cases.
    DWORD disposition = 0;
    const LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_READ | KEY_WRITE, nullptr, key_.put(), &disposition);
    if (status != ERROR_SUCCESS)
        return Finish(status);
    if (disposition == REG_OPENED_EXISTING_KEY) {
        Close();
        return Finish(ERROR_ALREADY_EXISTS);
    }
    return ReadLastWriteTime();
}

// Opens for reading only, so SetDword and SetString need a key from CreateKey or CreateNewKey.
BOOL CRegInfo::OpenKey(const std::wstring& subKey)
{
    Close();
    const LSTATUS status = ::RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, key_.put());
    if (status != ERROR_SUCCESS)
        return Finish(status);
    return ReadLastWriteTime();
}

BOOL CRegInfo::ReadLastWriteTime()
{
    // This status becomes the result of the opening call, so a key that opens but cannot be
    // queried is reported as a failure.
    return Finish(::RegQueryInfoKeyW(key_.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, &lastWrite_));
}

void CRegInfo::Close()
{
    key_.reset();
}

// Asks for the size first, then for the data. `out` is written only at the end, so every failure
// leaves the caller's text as it was.
BOOL CRegInfo::QueryString(const wchar_t* name, std::wstring& out) const
{
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = ::RegQueryValueExW(key_.get(), name, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return Finish(status);
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return Finish(ERROR_INVALID_DATA);
    // Two bytes more than stored: a text written without its terminator still
    // ends inside the buffer.
    std::vector<BYTE> buffer(size + 2, 0);
    // The value can change between the two calls: one that has grown fails with ERROR_MORE_DATA,
    // and the type is tested again.
    status = ::RegQueryValueExW(key_.get(), name, nullptr, &type, buffer.data(), &size);
    if (status != ERROR_SUCCESS)
        return Finish(status);
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return Finish(ERROR_INVALID_DATA);
    const auto* characters = reinterpret_cast<const wchar_t*>(buffer.data());
    size_t length = size / sizeof(wchar_t);  // an odd last byte is dropped
    std::wstring text(characters, length);
    // Cuts at the first zero, which removes the stored terminator and anything behind it.
    const size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos)
        text.resize(nul);
    if (type == REG_EXPAND_SZ) {
        std::wstring expanded;
        if (!ExpandEnvironmentText(text, expanded))
            return FALSE;
        text = std::move(expanded);
    }
    out = std::move(text);
    return Finish(ERROR_SUCCESS);
}

// Appends to `out` without clearing it, and touches it only once the whole value has been read.
BOOL CRegInfo::QueryStatistics(std::vector<std::wstring>& out) const
{
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = ::RegQueryValueExW(key_.get(), L"statistics", nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return Finish(status);
    if (type != REG_MULTI_SZ)
        return Finish(ERROR_INVALID_DATA);
    // Four zero bytes more: the list ends even when stored without its terminators.
    std::vector<BYTE> buffer(size + 4, 0);
    status = ::RegQueryValueExW(key_.get(), L"statistics", nullptr, &type, buffer.data(), &size);
    if (status != ERROR_SUCCESS)
        return Finish(status);
    if (type != REG_MULTI_SZ)
        return Finish(ERROR_INVALID_DATA);
    const auto* text = reinterpret_cast<const wchar_t*>(buffer.data());
    const size_t end = (size + 4) / sizeof(wchar_t);
    size_t position = 0;
    // An empty entry marks the end of the list. "a", "bc" and the closing zero start at positions
    // 0, 2 and 5: each step skips the text and its terminator.
    while (position < end && text[position] != L'\0') {
        std::wstring item(text + position);
        position += item.size() + 1;
        out.push_back(std::move(item));
    }
    return Finish(ERROR_SUCCESS);
}

BOOL CRegInfo::QueryDword(const wchar_t* name, DWORD& out) const
{
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = ::RegQueryValueExW(key_.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // Data longer than four bytes cannot be a DWORD, so this is reported as a wrong type, not as a
    // buffer too small.
    if (status == ERROR_MORE_DATA)
        return Finish(ERROR_INVALID_DATA);
    if (status != ERROR_SUCCESS)
        return Finish(status);
    // The size test refuses a value marked REG_DWORD but stored with fewer than four bytes.
    if (type != REG_DWORD || size != sizeof value)
        return Finish(ERROR_INVALID_DATA);
    out = value;
    return Finish(ERROR_SUCCESS);
}

BOOL CRegInfo::SetDword(const wchar_t* name, DWORD value) const
{
    return Finish(::RegSetValueExW(key_.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
}

BOOL CRegInfo::SetString(const wchar_t* name, const std::wstring& text) const
{
    return Finish(::RegSetValueExW(key_.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                   static_cast<DWORD>(text.size() * sizeof(wchar_t))));
}

DWORD GetProfileNumber(const wchar_t* section, const wchar_t* name, DWORD defaultValue)
{
    CRegInfo key;
    DWORD value = 0;
    // A missing key, a missing value and one of another type all give the default, and nothing is
    // created by reading.
    if (!key.OpenKey(ProfileSectionKey(section)) || !key.QueryDword(name, value))
        return defaultValue;
    return value;
}

BOOL SetProfileNumber(const wchar_t* section, const wchar_t* name, DWORD value)
{
    CRegInfo key;
    return key.CreateKey(ProfileSectionKey(section)) && key.SetDword(name, value);
}

std::wstring GetProfileText(const wchar_t* section, const wchar_t* name, const wchar_t* defaultValue)
{
    CRegInfo key;
    std::wstring value;
    // A null default stands for an empty text.
    if (!key.OpenKey(ProfileSectionKey(section)) || !key.QueryString(name, value))
        return defaultValue ? defaultValue : L"";
    return value;
}

DWORD GetInternalBufferSize()
{
    using namespace KestrixSetting;
    const DWORD value = GetProfileNumber(L"Settings", L"InternalBufferSize", kDefaultInternalBufferSize);
    // A value out of range moves to the nearer limit, not to the default; the stored number stays.
    if (value < kMinimumInternalBufferSize)
        return kMinimumInternalBufferSize;
    if (value > kMaximumInternalBufferSize)
        return kMaximumInternalBufferSize;
    return value;
}

DWORD GetDefaultMinimumAvailablePage()
{
    constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
    const std::uint64_t budget = IsWindows64Bit() ? 2 * kGiB : kGiB;
    // The budget is 2 GiB on 64-bit Windows and 1 GiB otherwise, counted in pages: with 4096-byte
    // pages that is 524288 or 262144.
    return static_cast<DWORD>(budget / GetPhysicalPageSize());
}

DWORD GetMinimumAvailablePage()
{
    const DWORD minimum = GetDefaultMinimumAvailablePage();
    const DWORD value = GetProfileNumber(L"Settings", L"MinimumAvailablePage", minimum);
    // The computed default is also the floor, so a stored value can only raise the limit.
    return value < minimum ? minimum : value;
}

DWORD GetProgressPoolModel()
{
    const DWORD value = GetProfileNumber(L"Settings", L"ProgressPoolModel", KestrixSetting::kDefaultProgressPoolModel);
    if (value <= 1)
        return value;
    // Only 0 and 1 are accepted. Anything else is overwritten with 1 in the registry as well; the
    // answer is 1 even if that write fails.
    SetProfileNumber(L"Settings", L"ProgressPoolModel", 1);
    return 1;
}

bool GetNoDeleteContextSection()
{
    return GetProfileNumber(L"Settings", L"NoDeleteContextSection", 0) != 0;
}

std::wstring GetExecutionKey()
{
    return GetProfileText(L"Settings", L"ExecutionKey", L"");
}

unsigned GetUsableProcessorCount()
{
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask)) {
        // The low 32 processors, as a 32-bit process sees them.
        const unsigned count = static_cast<unsigned>(std::popcount(static_cast<std::uint32_t>(processMask)));
        // Zero when the process may use only processors above the low 32, or when Windows reports
        // an empty mask; the system's processor count is used then.
        if (count)
            return count;
    }
    SYSTEM_INFO info = {};
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

// A given thread count wins and is not capped by the processors. Otherwise 8 processors less 2
// give 6, while subtracting 8 or more from 8 is ignored and gives 8, so the result does not drop
// to zero.
unsigned ComputeExtractThreads(DWORD threads, DWORD subtractThreads, unsigned processors)
{
    if (threads)
        return threads;
    if (subtractThreads && subtractThreads < processors)
        return processors - subtractThreads;
    return processors;
}

unsigned GetExtractThreadSetting()
{
    const DWORD threads = GetProfileNumber(L"Settings", L"Threads", KestrixSetting::kDefaultThreads);
    // Returns before the second setting and the processor mask are read, which is why 0 can be
    // passed below.
    if (threads)
        return threads;
    return ComputeExtractThreads(
        0, GetProfileNumber(L"Settings", L"SubtractThreads", KestrixSetting::kDefaultSubtractThreads),
        GetUsableProcessorCount());
}

BOOL ConfigGetDword(const wchar_t* name, DWORD& out)
{
    CRegInfo key;
    // `out` keeps its value when this fails, so a caller can put its default there beforehand.
    return key.OpenKey(ConfigKey()) && key.QueryDword(name, out);
}

BOOL ConfigSetDword(const wchar_t* name, DWORD value)
{
    CRegInfo key;
    // CreateKey makes the key on first use and opens it with the write access SetDword needs.
    return key.CreateKey(ConfigKey()) && key.SetDword(name, value);
}

BOOL ConfigGetString(const wchar_t* name, std::wstring& out)
{
    CRegInfo key;
    return key.OpenKey(ConfigKey()) && key.QueryString(name, out);
}

BOOL SetExtractLastPath(const std::wstring& path)
{
    CRegInfo key;
    return key.CreateKey(ConfigKey()) && key.SetString(L"ExtractLastPath", path);
}

// A check stays off unless its value is stored and not zero. Both on give 1 | 2 = 3, the form
// FindSuspiciousItem expects.
unsigned GetSuspicionWarningFlags()
{
    unsigned flags = 0;
    DWORD value = 0;
    if (ConfigGetDword(L"SuspicionWarningDoubleExt", value) && value)
        flags |= 1;
    value = 0;
    if (ConfigGetDword(L"SuspicionWarningPattern", value) && value)
        flags |= 2;
    return flags;
}
