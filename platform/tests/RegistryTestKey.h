#pragma once
// Throwaway registry keys and value snapshots for tests that touch the registry
// of the test prefix. Everything is made with plain Win32 calls, so tests can
// check the code under test against the registry itself.

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/UniqueHandle.h"

namespace RegistryTest {

// A key below HKEY_CURRENT_USER named after the process, so that test cases
// running side by side never share one; the whole tree goes at destruction.
class ScratchKey {
public:
    explicit ScratchKey(const wchar_t* purpose)
    {
        path_ = L"Software\\MektoTests\\" + std::wstring(purpose) + L"-" + std::to_wstring(::GetCurrentProcessId());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        ::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(),
                          nullptr);
    }
    ~ScratchKey()
    {
        key_.reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    const std::wstring& Path() const { return path_; }
    HKEY Key() const { return key_.get(); }

private:
    std::wstring path_;
    Base::UniqueRegKey key_;
};

struct RawValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

inline RawValue ReadRawValue(HKEY root, const std::wstring& subKey, const wchar_t* name)
{
    RawValue value;
    Base::UniqueRegKey key;
    if (::RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
        return value;
    value.data.resize(size);
    if (::RegQueryValueExW(key.get(), name, nullptr, &value.type, value.data.data(), &size) != ERROR_SUCCESS)
        return value;
    value.data.resize(size);
    value.exists = true;
    return value;
}

inline bool WriteRawValue(HKEY root, const std::wstring& subKey, const wchar_t* name, DWORD type, const void* data,
                          DWORD size)
{
    Base::UniqueRegKey key;
    if (::RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        return false;
    return ::RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

inline bool WriteRawString(HKEY root, const std::wstring& subKey, const wchar_t* name, const std::wstring& text,
                           DWORD type = REG_SZ)
{
    return WriteRawValue(root, subKey, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
}

inline bool WriteRawDword(HKEY root, const std::wstring& subKey, const wchar_t* name, DWORD value)
{
    return WriteRawValue(root, subKey, name, REG_DWORD, &value, sizeof(value));
}

inline bool DeleteRawValue(HKEY root, const std::wstring& subKey, const wchar_t* name)
{
    Base::UniqueRegKey key;
    if (::RegOpenKeyExW(root, subKey.c_str(), 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS)
        return false;
    return ::RegDeleteValueW(key.get(), name) == ERROR_SUCCESS;
}

// Puts a value of a shared key (the prefix's HKEY_LOCAL_MACHINE) back the way
// it was when the snapshot was taken, even when the test fails half-way.
class ValueSnapshot {
public:
    ValueSnapshot(HKEY root, std::wstring subKey, const wchar_t* name)
        : root_(root), subKey_(std::move(subKey)), name_(name), saved_(ReadRawValue(root_, subKey_, name))
    {
        Base::UniqueRegKey key;
        keyExisted_ = ::RegOpenKeyExW(root_, subKey_.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
    }
    ~ValueSnapshot()
    {
        if (saved_.exists)
            WriteRawValue(root_, subKey_, name_.c_str(), saved_.type, saved_.data.data(),
                          static_cast<DWORD>(saved_.data.size()));
        else
            DeleteRawValue(root_, subKey_, name_.c_str());
        // A key the test had to create goes again; one that gained sub-keys meanwhile stays.
        if (!keyExisted_)
            ::RegDeleteKeyW(root_, subKey_.c_str());
    }
    ValueSnapshot(const ValueSnapshot&) = delete;
    ValueSnapshot& operator=(const ValueSnapshot&) = delete;

private:
    HKEY root_;
    std::wstring subKey_;
    std::wstring name_;
    RawValue saved_;
    bool keyExisted_ = false;
};

inline std::vector<BYTE> Utf16Bytes(const std::wstring& text)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
    return std::vector<BYTE>(bytes, bytes + text.size() * sizeof(wchar_t));
}

} // namespace RegistryTest
