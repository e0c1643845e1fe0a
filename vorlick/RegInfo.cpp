/*
 * Holds one registry key at a time for reading options or writing a request, and turns each
 * registry result into a bool plus the thread's last error. Opening a key first closes the one
 * held. The create methods ask for the right to set values and OpenConfig for the right to read,
 * so queries belong after OpenConfig and the setters after a create. The free readers open the
 * config key anew for each value and raise an exception on failure.
 */
#include "vorlick/RegInfo.h"

#include "platform/RequestDigest.h"

#include <cstring>

namespace Vorlick {

CRegInfo::~CRegInfo()
{
    // Not through Close, whose Finish would replace the last error a caller may still want.
    if (key_)
        ::RegCloseKey(key_);
}

bool CRegInfo::Finish(LSTATUS status)
{
    ::SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

void CRegInfo::NoteLastWriteTime()
{
    // Cleared first, so that a failed query does not leave the time of an earlier key.
    lastWriteTime_ = {};
    ::RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, &lastWriteTime_);
}

bool CRegInfo::CreateKey(const wchar_t* subKey)
{
    Close();
    const LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             KEY_SET_VALUE, nullptr, &key_, nullptr);
    if (status == ERROR_SUCCESS)
        NoteLastWriteTime();
    else
        key_ = nullptr;
    return Finish(status);
}

bool CRegInfo::CreateNewKey(const wchar_t* subKey)
{
    Close();
    DWORD disposition = 0;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_SET_VALUE, nullptr, &key_, &disposition);
    if (status != ERROR_SUCCESS) {
        key_ = nullptr;
        return Finish(status);
    }
    // RegCreateKeyExW also succeeds by opening a key that is already there; only the disposition
    // tells the two apart. The error is set after Close, because Close sets the last error itself.
    if (disposition != REG_CREATED_NEW_KEY) {
        Close();
        return Finish(ERROR_ALREADY_EXISTS);
    }
    NoteLastWriteTime();
    return Finish(ERROR_SUCCESS);
}

bool CRegInfo::OpenConfig()
{
    Close();
    const LSTATUS status = ::RegOpenKeyExW(HKEY_CURRENT_USER, kConfigKey, 0, KEY_READ, &key_);
    if (status == ERROR_SUCCESS)
        NoteLastWriteTime();
    else
        key_ = nullptr;
    return Finish(status);
}

bool CRegInfo::QueryLastCompressFormat(std::wstring& text)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    LSTATUS status = ::RegQueryValueExW(key_, L"LastCompressFormat", nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return Finish(status);
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return Finish(ERROR_INVALID_DATA);

    // Two spare bytes, so that data stored without a terminating null still
    // ends as a text.
    std::vector<BYTE> data(size + 2, 0);
    // The spare bytes are not announced: a value that has grown since the first call makes this
    // one fail instead of being cut.
    DWORD got = size;
    status = ::RegQueryValueExW(key_, L"LastCompressFormat", nullptr, &type, data.data(), &got);
    if (status != ERROR_SUCCESS)
        return Finish(status);
    if (got > size)
        got = size;
    // An odd last byte is dropped, so 7 bytes give 3 characters. The text then ends at its first
    // null, if one was stored.
    std::wstring value(reinterpret_cast<const wchar_t*>(data.data()), (got & ~DWORD(1)) / sizeof(wchar_t));
    const size_t end = value.find(L'\0');
    if (end != std::wstring::npos)
        value.resize(end);

    if (type == REG_SZ) {
        text = value;
        return Finish(ERROR_SUCCESS);
    }
    const DWORD needed = ::ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
    if (needed == 0)
        return Finish(static_cast<LSTATUS>(::GetLastError()));
    std::vector<wchar_t> expanded(needed + 1, L'\0');
    if (::ExpandEnvironmentStringsW(value.c_str(), expanded.data(), needed + 1) == 0)
        return Finish(static_cast<LSTATUS>(::GetLastError()));
    text = expanded.data();
    return Finish(ERROR_SUCCESS);
}

bool CRegInfo::QueryDword(const wchar_t* name, DWORD& value)
{
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof(data);
    const LSTATUS status =
        ::RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    if (status != ERROR_SUCCESS)
        return Finish(status);
    // A value of another type or size is refused, and the caller's variable then keeps its
    // content.
    if (type != REG_DWORD || size != sizeof(DWORD))
        return Finish(ERROR_INVALID_DATA);
    value = data;
    return Finish(ERROR_SUCCESS);
}

LSTATUS SetValueExactly(HKEY key, const wchar_t* name, DWORD type, const BYTE* data, DWORD size)
{
    return Base::WriteRequestValue(key, {name, type, std::vector<BYTE>(data, data + size)});
}

bool CRegInfo::SetText(const wchar_t* name, const std::wstring& text)
{
    return Finish(SetValueExactly(key_, name, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                  static_cast<DWORD>(text.size() * sizeof(wchar_t))));
}

bool CRegInfo::SetDword(const wchar_t* name, DWORD value)
{
    return Finish(::RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)));
}

std::vector<BYTE> MultiStringBlock(const std::vector<std::wstring>& strings)
{
    // Only the bytes are wanted, so the value is built with an empty name.
    return Base::RequestMultiString(L"", strings).data;
}

bool CRegInfo::SetMultiString(const wchar_t* name, const std::vector<std::wstring>& strings)
{
    if (strings.empty())
        return Finish(ERROR_SUCCESS);
    const std::vector<BYTE> block = MultiStringBlock(strings);
    return Finish(SetValueExactly(key_, name, REG_MULTI_SZ, block.data(), static_cast<DWORD>(block.size())));
}

bool CRegInfo::Close()
{
    // With no key held this still succeeds and sets the last error to success, so a caller has to
    // save an earlier error before closing.
    LSTATUS status = ERROR_SUCCESS;
    if (key_) {
        status = ::RegCloseKey(key_);
        key_ = nullptr;
    }
    return Finish(status);
}

DWORD GetConfigDword(const wchar_t* name)
{
    CRegInfo config;
    DWORD value = 0;
    // The query runs only on an open key, and config closes that key on every way out, the throw
    // included.
    if (!config.OpenConfig() || !config.QueryDword(name, value))
        throw ConfigValueError();
    return value;
}

std::wstring GetLastCompressFormat()
{
    CRegInfo config;
    std::wstring text;
    if (!config.OpenConfig() || !config.QueryLastCompressFormat(text))
        throw ConfigValueError();
    return text;
}

bool IsSwitchOn(const wchar_t* name) noexcept
{
    try {
        // The catch is needed because an exception leaving a noexcept function ends the process.
        return GetConfigDword(name) != 0;
    } catch (...) {
        return false;
    }
}

} // namespace Vorlick
