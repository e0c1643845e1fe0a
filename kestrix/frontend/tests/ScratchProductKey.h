#pragma once
// Points Kestrix's product key at a throwaway key of the test prefix for one
// test, so that test programs running side by side never share values.

#include "kestrix/frontend/KestrixSettings.h"

#include <windows.h>
#include <winternl.h>

#include <string>

namespace KestrixTest {

class ScratchProductKey {
public:
    ScratchProductKey()
    {
        static int counter = 0;
        path_ = L"Software\\MektoTests\\Kestrix-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(++counter);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        SetProductKeyPath(path_);
    }
    ~ScratchProductKey()
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        SetProductKeyPath(L"Software\\Quorbel\\Mekto");
    }
    ScratchProductKey(const ScratchProductKey&) = delete;
    ScratchProductKey& operator=(const ScratchProductKey&) = delete;

    // Writes a raw value below the product key ("Config", "Kestrix\Settings" ...).
    void Write(const std::wstring& subKey, const wchar_t* name, DWORD type, const void* data, DWORD size) const
    {
        HKEY key = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, (path_ + L"\\" + subKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr);
        // The native call stores the bytes exactly as given; Wine's
        // RegSetValueExW adds a terminator to a text written without one.
        using SetValueFn = LONG(NTAPI*)(HANDLE, UNICODE_STRING*, ULONG, ULONG, const void*, ULONG);
        const auto setValue = reinterpret_cast<SetValueFn>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
        std::wstring valueName = name;
        UNICODE_STRING unicodeName = {static_cast<USHORT>(valueName.size() * sizeof(wchar_t)),
                                      static_cast<USHORT>(valueName.size() * sizeof(wchar_t)), valueName.data()};
        if (!setValue || setValue(key, &unicodeName, 0, type, data, size) != 0)
            ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
        ::RegCloseKey(key);
    }
    void WriteDword(const std::wstring& subKey, const wchar_t* name, DWORD value) const
    {
        Write(subKey, name, REG_DWORD, &value, sizeof value);
    }
    // The text's characters only, without a terminator, unless `withNul`.
    void WriteText(const std::wstring& subKey, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ,
                   bool withNul = false) const
    {
        Write(subKey, name, type, text.c_str(), static_cast<DWORD>((text.size() + (withNul ? 1 : 0)) * sizeof(wchar_t)));
    }

    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

} // namespace KestrixTest
