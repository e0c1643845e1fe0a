#pragma once
// Points this process's HKEY_CURRENT_USER, HKEY_CLASSES_ROOT and
// HKEY_LOCAL_MACHINE at three throwaway keys of the test prefix, so that code
// writing to its fixed places (the product key, the per-user classes, the
// machine-wide classes) can run for real without touching the prefix's own
// keys. Other processes, such as reg.exe, see the throwaway keys at their
// real paths below HKEY_CURRENT_USER.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/UniqueHandle.h"

namespace RegistryTest {

class RedirectedRegistry {
public:
    explicit RedirectedRegistry(const wchar_t* purpose);
    ~RedirectedRegistry();
    RedirectedRegistry(const RedirectedRegistry&) = delete;
    RedirectedRegistry& operator=(const RedirectedRegistry&) = delete;

    // The throwaway root below HKEY_CURRENT_USER; a program the test starts
    // looks at the same keys after RedirectToRoot with it.
    const std::wstring& RootPath() const { return rootPath_; }
    // Real paths below HKEY_CURRENT_USER of the three stand-in roots.
    std::wstring UserPath() const { return rootPath_ + L"\\User"; }
    std::wstring ClassesPath() const { return rootPath_ + L"\\Classes"; }
    std::wstring MachinePath() const { return rootPath_ + L"\\Machine"; }

    // Makes Windows look like a given build of Windows 10 to the registry
    // readers (the build number and its update revision).
    void SetWindowsBuild(const wchar_t* build, DWORD revision);

    // "reg export" of the stand-in roots as one text without its header line,
    // the real key paths replaced by the root names "HKCU", "HKCR" and
    // "HKLM", and line ends as "\n"; empty on failure.
    std::wstring Export() const;

private:
    std::wstring rootPath_;
    Base::UniqueRegKey user_;
    Base::UniqueRegKey classes_;
    Base::UniqueRegKey machine_;
};

// Points this process's three roots at the stand-ins below the given root of
// a RedirectedRegistry (of this or another process) for the rest of its life.
bool RedirectToRoot(const std::wstring& rootPath);

// Writes a string, DWORD or key through the redirected roots.
bool SetString(HKEY root, const std::wstring& subKey, const wchar_t* name, const std::wstring& text);
bool SetDword(HKEY root, const std::wstring& subKey, const wchar_t* name, DWORD value);
// A REG_BINARY value of `size` zero bytes.
bool WriteRawBinary(HKEY root, const std::wstring& subKey, const wchar_t* name, DWORD size);
bool CreateKey(HKEY root, const std::wstring& subKey);
bool KeyExists(HKEY root, const std::wstring& subKey);
bool ValueExists(HKEY root, const std::wstring& subKey, const wchar_t* name);
// The value as text (strings) or decimal (DWORDs); "<missing>" when absent.
std::wstring GetText(HKEY root, const std::wstring& subKey, const wchar_t* name);
std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& subKey);

// A folder of its own below the temporary folder, removed at destruction.
class ScratchFolder {
public:
    explicit ScratchFolder(const wchar_t* purpose);
    ~ScratchFolder();
    const std::wstring& Path() const { return path_; } // with a trailing backslash
    // Creates an empty file in the folder and returns its path.
    std::wstring MakeFile(const wchar_t* name) const;

private:
    std::wstring path_;
};

} // namespace RegistryTest
