#pragma once

// Kestrix's settings: its own profile below "Software\Quorbel\Mekto\Kestrix"
// of HKEY_CURRENT_USER, and the few values it shares with Mekto under
// "Software\Quorbel\Mekto\Config". Every value is read at the moment of use
// with a key opened for that one access, so any thread may call these; a value
// that cannot be read counts as its default.

#include "platform/UniqueHandle.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The product key below HKEY_CURRENT_USER. Tests point it at a scratch key.
std::wstring GetProductKeyPath();
void SetProductKeyPath(const std::wstring& path);

// One open registry key below HKEY_CURRENT_USER. Every method leaves its Win32
// result as the thread's last error and answers TRUE on success.
class CRegInfo {
public:
    CRegInfo() = default;
    ~CRegInfo() { Close(); }
    CRegInfo(const CRegInfo&) = delete;
    CRegInfo& operator=(const CRegInfo&) = delete;

    // Creates or opens the key with write access.
    BOOL CreateKey(const std::wstring& subKey);
    // Creates a key that does not exist yet; FALSE with ERROR_ALREADY_EXISTS
    // when another writer holds that name already.
    BOOL CreateNewKey(const std::wstring& subKey);
    // Opens an existing key for reading.
    BOOL OpenKey(const std::wstring& subKey);
    void Close();

    // REG_SZ or REG_EXPAND_SZ (expanded); the text ends at the stored size or
    // at the first NUL, so a value written without its terminator reads whole.
    BOOL QueryString(const wchar_t* name, std::wstring& out) const;
    // The REG_MULTI_SZ value "statistics": each string up to the first empty one.
    BOOL QueryStatistics(std::vector<std::wstring>& out) const;
    BOOL QueryDword(const wchar_t* name, DWORD& out) const;
    BOOL SetDword(const wchar_t* name, DWORD value) const;
    // REG_SZ holding the characters of the text and no terminator.
    BOOL SetString(const wchar_t* name, const std::wstring& text) const;

    HKEY Handle() const { return key_.get(); }
    const FILETIME& GetLastWriteTime() const { return lastWrite_; }

private:
    BOOL ReadLastWriteTime();

    Base::UniqueRegKey key_;
    FILETIME lastWrite_ = {};
};

// Profile section "Settings".
namespace KestrixSetting {
inline constexpr DWORD kDefaultThreads = 0;
inline constexpr DWORD kDefaultSubtractThreads = 2;
inline constexpr DWORD kDefaultInternalBufferSize = 26214400;
inline constexpr DWORD kMinimumInternalBufferSize = 10485760;
inline constexpr DWORD kMaximumInternalBufferSize = 314572800;
inline constexpr DWORD kDefaultProgressPoolModel = 1;
} // namespace KestrixSetting

// A REG_DWORD of the profile, or the default when missing or of another type.
DWORD GetProfileNumber(const wchar_t* section, const wchar_t* name, DWORD defaultValue);
BOOL SetProfileNumber(const wchar_t* section, const wchar_t* name, DWORD value);
std::wstring GetProfileText(const wchar_t* section, const wchar_t* name, const wchar_t* defaultValue);

DWORD GetInternalBufferSize();          // 10 MiB to 300 MiB
DWORD GetMinimumAvailablePage();        // never below its default
DWORD GetDefaultMinimumAvailablePage(); // 2 GiB on 64-bit Windows, else 1 GiB, in pages
DWORD GetProgressPoolModel();           // 0 hidden, 1 shown; other values are written back as 1
bool GetNoDeleteContextSection();
std::wstring GetExecutionKey();

// Extraction threads: `Threads` when nonzero, else the processors the process
// may use less `SubtractThreads` when that is nonzero and smaller.
unsigned GetExtractThreadSetting();
unsigned ComputeExtractThreads(DWORD threads, DWORD subtractThreads, unsigned processors);
unsigned GetUsableProcessorCount();

// Shared values under Config.
BOOL ConfigGetDword(const wchar_t* name, DWORD& out);
BOOL ConfigSetDword(const wchar_t* name, DWORD value);
BOOL ConfigGetString(const wchar_t* name, std::wstring& out);
BOOL SetExtractLastPath(const std::wstring& path);
// Bit 0: SuspicionWarningDoubleExt is nonzero; bit 1: SuspicionWarningPattern is nonzero.
unsigned GetSuspicionWarningFlags();
