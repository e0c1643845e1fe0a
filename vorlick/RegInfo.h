#pragma once
// The one-key registry holder of the shell extension and the readers of
// Mekto's options. Keys are opened below HKEY_CURRENT_USER.

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Vorlick {

inline constexpr wchar_t kProductKey[] = L"Software\\Quorbel\\Mekto";
inline constexpr wchar_t kConfigKey[] = L"Software\\Quorbel\\Mekto\\Config";

// Raised by the option readers when an option cannot be read; every caller
// catches it inside its command and applies its own fallback.
class ConfigValueError : public std::runtime_error {
public:
    ConfigValueError() : std::runtime_error("Failed to get config value") {}
};

class CRegInfo {
public:
    CRegInfo() = default;
    virtual ~CRegInfo();
    CRegInfo(const CRegInfo&) = delete;
    CRegInfo& operator=(const CRegInfo&) = delete;

    // Each sets the thread's last error to the registry result and gives true
    // on success.
    bool CreateKey(const wchar_t* subKey);
    // As CreateKey, but fails with ERROR_ALREADY_EXISTS (holding no key) when
    // the key was there before: a request section is never written into one
    // that another request owns.
    bool CreateNewKey(const wchar_t* subKey);
    bool OpenConfig();
    bool QueryLastCompressFormat(std::wstring& text);
    bool QueryDword(const wchar_t* name, DWORD& value);
    // Text values are stored without a terminating null: the byte count is
    // exactly twice the length.
    bool SetText(const wchar_t* name, const std::wstring& text);
    bool SetDword(const wchar_t* name, DWORD value);
    // Every string followed by a null, and one more null at the end. An empty
    // list writes nothing and succeeds.
    bool SetMultiString(const wchar_t* name, const std::vector<std::wstring>& strings);
    bool Close();

    HKEY Key() const { return key_; }
    const FILETIME& LastWriteTime() const { return lastWriteTime_; }

private:
    bool Finish(LSTATUS status);
    void NoteLastWriteTime();

    HKEY key_ = nullptr;
    FILETIME lastWriteTime_ = {};
};

// RegSetValueExW storing exactly `size` bytes (Base::WriteRequestValue).
LSTATUS SetValueExactly(HKEY key, const wchar_t* name, DWORD type, const BYTE* data, DWORD size);

// The REG_MULTI_SZ block of SetMultiString, as bytes.
std::vector<BYTE> MultiStringBlock(const std::vector<std::wstring>& strings);

// Mekto's options below "Software\Quorbel\Mekto\Config". Both raise
// ConfigValueError when the value cannot be read as its type.
DWORD GetConfigDword(const wchar_t* name);
std::wstring GetLastCompressFormat();

// A switch: on when its DWORD is not 0; any failure to read it counts as off.
bool IsSwitchOn(const wchar_t* name) noexcept;

} // namespace Vorlick
