#pragma once
// Test support for the shell extension: a throwaway HKEY_CURRENT_USER, real
// fixture files with their shell items, a stand-in item array for what real
// ones cannot show (virtual items, failing calls), and raw section reads.

#include <windows.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "compat/wrl/ComTemplates.h"

namespace VorlickTest {

inline constexpr wchar_t kConfigKey[] = L"Software\\Quorbel\\Mekto\\Config";
inline constexpr wchar_t kContextKey[] = L"Software\\Quorbel\\Mekto\\Context";
inline constexpr wchar_t kKestrixKey[] = L"Software\\Quorbel\\Mekto\\Kestrix";

// Points this process's HKEY_CURRENT_USER at a throwaway key for its life.
class RedirectedUserKey {
public:
    explicit RedirectedUserKey(const wchar_t* purpose);
    ~RedirectedUserKey();
    RedirectedUserKey(const RedirectedUserKey&) = delete;
    RedirectedUserKey& operator=(const RedirectedUserKey&) = delete;

private:
    std::wstring rootPath_;
    HKEY root_ = nullptr;
};

void SetConfigDword(const wchar_t* name, DWORD value);
void SetConfigValue(const wchar_t* name, DWORD type, const void* data, DWORD size);
void DeleteConfigValue(const wchar_t* name);

struct RawValue {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
    bool operator==(const RawValue&) const = default;
};
// The values of a key below HKEY_CURRENT_USER in the order the registry keeps them.
std::vector<RawValue> ReadValues(const std::wstring& subKey);
std::vector<std::wstring> SubKeyNames(const std::wstring& subKey);
// Expected values, built the way a reader would see them stored.
RawValue TextValue(const std::wstring& name, const std::wstring& text);
RawValue DwordValue(const std::wstring& name, DWORD value);
RawValue MultiValue(const std::wstring& name, const std::vector<std::wstring>& strings);

// A folder below the temporary folder, removed with its contents at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const wchar_t* purpose);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::wstring& Path() const { return path_; } // no trailing backslash
    std::wstring MakeFile(const std::wstring& relative) const;
    std::wstring MakeFolder(const std::wstring& relative) const;

private:
    std::wstring path_;
};

// A real shell item array over existing paths (SHCreateItemFromParsingName).
Wrl::ComPtr<IShellItemArray> MakeItemArray(const std::vector<std::wstring>& paths);
Wrl::ComPtr<IShellItem> MakeItem(const std::wstring& path);

// Items as given; a null item makes GetItemAt fail for its index.
class FakeItemArray : public Wrl::RuntimeClass<IShellItemArray> {
public:
    FakeItemArray(std::vector<Wrl::ComPtr<IShellItem>> items, bool failCount)
        : items_(std::move(items)), failCount_(failCount) {}
    STDMETHODIMP BindToHandler(IBindCtx*, REFGUID, REFIID, void** out) override;
    STDMETHODIMP GetPropertyStore(GETPROPERTYSTOREFLAGS, REFIID, void** out) override;
    STDMETHODIMP GetPropertyDescriptionList(REFPROPERTYKEY, REFIID, void** out) override;
    STDMETHODIMP GetAttributes(SIATTRIBFLAGS, SFGAOF, SFGAOF* attributes) override;
    STDMETHODIMP GetCount(DWORD* count) override;
    STDMETHODIMP GetItemAt(DWORD index, IShellItem** item) override;
    STDMETHODIMP EnumItems(IEnumShellItems** items) override;

private:
    std::vector<Wrl::ComPtr<IShellItem>> items_;
    bool failCount_;
};

// A shell item without a file-system path.
class VirtualItem : public Wrl::RuntimeClass<IShellItem> {
public:
    STDMETHODIMP BindToHandler(IBindCtx*, REFGUID, REFIID, void** out) override;
    STDMETHODIMP GetParent(IShellItem** parent) override;
    STDMETHODIMP GetDisplayName(SIGDN kind, LPWSTR* name) override;
    STDMETHODIMP GetAttributes(SFGAOF mask, SFGAOF* attributes) override;
    STDMETHODIMP Compare(IShellItem*, SICHINTF, int* order) override;
};

// The command line a stub program recorded in `folder` (its whole
// GetCommandLineW) once it appears; empty after a generous wait.
std::wstring WaitForRecord(const std::wstring& file);
// The arguments of a command line: everything after the program token.
std::wstring ArgumentsOf(const std::wstring& commandLine);

} // namespace VorlickTest
