/*
 * Prepares the registry and disk state a test needs and reads back what the code under test left
 * behind. The free registry functions go through HKEY_CURRENT_USER directly, so a
 * RedirectedUserKey has to be alive first or they touch the real user's settings. What ReadValues
 * returns compares field by field with the results of TextValue, DwordValue and MultiValue. Paths
 * made by a ScratchFolder can feed MakeItem and MakeItemArray, while FakeItemArray and VirtualItem
 * answer shell calls from fixed data. Failed setup and reads are not reported as errors; helpers
 * that return data give an empty or null result instead.
 */
#include "VorlickTestSupport.h"

#include "platform/tests/HarnessHelpers.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>

namespace VorlickTest {

RedirectedUserKey::RedirectedUserKey(const wchar_t* purpose)
{
    // The process id keeps test programs running side by side apart. Ids are reused, so a tree
    // left by an earlier run is deleted before the key is created. Both steps come before the
    // override because the path has to resolve below the real user key.
    rootPath_ = L"Software\\VorlickTests\\" + std::wstring(purpose) + L"-" + std::to_wstring(::GetCurrentProcessId());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, rootPath_.c_str());
    ::RegCreateKeyExW(HKEY_CURRENT_USER, rootPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_,
                      nullptr);
    ::RegOverridePredefKey(HKEY_CURRENT_USER, root_);
}

// The override is lifted first; otherwise the final delete would look for rootPath_ inside the
// throwaway key itself and leave the tree in the real one.
RedirectedUserKey::~RedirectedUserKey()
{
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (root_)
        ::RegCloseKey(root_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, rootPath_.c_str());
}

// Creates the config key when it is missing. The size is in bytes, so for text the caller decides
// whether a terminating null is stored.
void SetConfigValue(const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kConfigKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
}

void SetConfigDword(const wchar_t* name, DWORD value)
{
    SetConfigValue(name, REG_DWORD, &value, sizeof(value));
}

void DeleteConfigValue(const wchar_t* name)
{
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kConfigKey, name);
}

std::vector<RawValue> ReadValues(const std::wstring& subKey)
{
    std::vector<RawValue> values;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    // The name length and data size are both input and output, so each round starts with fresh
    // ones. Any error ends the loop, not just running out of values: data above 8192 bytes would
    // end the list at that value.
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        DWORD type = 0;
        BYTE data[8192];
        DWORD size = sizeof(data);
        if (::RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        values.push_back({std::wstring(name, nameLength), type, std::vector<BYTE>(data, data + size)});
    }
    ::RegCloseKey(key);
    return values;
}

std::vector<std::wstring> SubKeyNames(const std::wstring& subKey)
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        if (::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    ::RegCloseKey(key);
    return names;
}

// No terminating null is added: "ab" gives four bytes, and a stored value that includes the null
// compares unequal.
RawValue TextValue(const std::wstring& name, const std::wstring& text)
{
    std::vector<BYTE> data(text.size() * 2);
    std::memcpy(data.data(), text.data(), data.size());
    return {name, REG_SZ, data};
}

RawValue DwordValue(const std::wstring& name, DWORD value)
{
    std::vector<BYTE> data(4);
    std::memcpy(data.data(), &value, 4);
    return {name, REG_DWORD, data};
}

// Each string gets its own null and one more closes the list, low byte first. "a" and "b" give 61
// 00 00 00 62 00 00 00 00 00, ten bytes; an empty list gives just the two closing bytes.
RawValue MultiValue(const std::wstring& name, const std::vector<std::wstring>& strings)
{
    std::vector<BYTE> data;
    auto append = [&data](wchar_t c) {
        data.push_back(BYTE(c & 0xff));
        data.push_back(BYTE(c >> 8));
    };
    for (const std::wstring& text : strings) {
        for (wchar_t c : text)
            append(c);
        append(L'\0');
    }
    append(L'\0');
    return {name, REG_MULTI_SZ, data};
}

ScratchFolder::ScratchFolder(const wchar_t* purpose)
{
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW returns a path that already ends in a backslash, so none is added here.
    path_ = std::wstring(temp) + L"vorlick-" + purpose + L"-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder()
{
    MektoTest::RemoveTree(path_);
}

// Leaves an empty file, truncating one that exists. The parent folder must already be there, and
// the path is returned even if creation fails.
std::wstring ScratchFolder::MakeFile(const std::wstring& relative) const
{
    const std::wstring path = path_ + L"\\" + relative;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    return path;
}

// Creates the last level only, so nested folders are made from the outside in.
std::wstring ScratchFolder::MakeFolder(const std::wstring& relative) const
{
    const std::wstring path = path_ + L"\\" + relative;
    ::CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

// Null when the shell cannot parse the path, for example because nothing exists there.
Wrl::ComPtr<IShellItem> MakeItem(const std::wstring& path)
{
    Wrl::ComPtr<IShellItem> item;
    ::SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem,
                                  reinterpret_cast<void**>(item.ReleaseAndGetAddressOf()));
    return item;
}

Wrl::ComPtr<IShellItemArray> MakeItemArray(const std::vector<std::wstring>& paths)
{
    std::vector<PIDLIST_ABSOLUTE> lists;
    for (const std::wstring& path : paths) {
        Wrl::ComPtr<IShellItem> item = MakeItem(path);
        PIDLIST_ABSOLUTE list = nullptr;
        if (item && SUCCEEDED(::SHGetIDListFromObject(item.Get(), &list)))
            lists.push_back(list);
    }
    Wrl::ComPtr<IShellItemArray> array;
    // All or nothing: one path without an ID list leaves the counts unequal and the result null,
    // so a test never gets a shorter array than it asked for.
    if (lists.size() == paths.size())
        ::SHCreateShellItemArrayFromIDLists(static_cast<UINT>(lists.size()),
                                            const_cast<PCIDLIST_ABSOLUTE_ARRAY>(lists.data()),
                                            array.ReleaseAndGetAddressOf());
    // The ID lists belong to this function and are freed whether or not an array was made.
    for (PIDLIST_ABSOLUTE list : lists)
        ::CoTaskMemFree(list);
    return array;
}

STDMETHODIMP FakeItemArray::BindToHandler(IBindCtx*, REFGUID, REFIID, void** out)
{
    *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FakeItemArray::GetPropertyStore(GETPROPERTYSTOREFLAGS, REFIID, void** out)
{
    *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FakeItemArray::GetPropertyDescriptionList(REFPROPERTYKEY, REFIID, void** out)
{
    *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FakeItemArray::GetAttributes(SIATTRIBFLAGS, SFGAOF, SFGAOF* attributes)
{
    *attributes = 0;
    return E_NOTIMPL;
}

// On the simulated failure the caller's count is left untouched.
STDMETHODIMP FakeItemArray::GetCount(DWORD* count)
{
    if (failCount_)
        return E_FAIL;
    *count = static_cast<DWORD>(items_.size());
    return S_OK;
}

STDMETHODIMP FakeItemArray::GetItemAt(DWORD index, IShellItem** item)
{
    *item = nullptr;
    if (index >= items_.size() || !items_[index])
        return E_FAIL;
    return items_[index].CopyTo(item);
}

STDMETHODIMP FakeItemArray::EnumItems(IEnumShellItems** items)
{
    *items = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP VirtualItem::BindToHandler(IBindCtx*, REFGUID, REFIID, void** out)
{
    *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP VirtualItem::GetParent(IShellItem** parent)
{
    *parent = nullptr;
    return E_NOTIMPL;
}

// Refusing the file-system path is what marks the item as virtual; other name kinds get a fixed
// text that the caller releases with CoTaskMemFree.
STDMETHODIMP VirtualItem::GetDisplayName(SIGDN kind, LPWSTR* name)
{
    *name = nullptr;
    if (kind == SIGDN_FILESYSPATH)
        return E_INVALIDARG;
    return ::SHStrDupW(L"Virtual", name);
}

// Reports the stream bit only if asked for it: a mask of folder and stream yields stream, folder
// alone yields zero.
STDMETHODIMP VirtualItem::GetAttributes(SFGAOF mask, SFGAOF* attributes)
{
    *attributes = mask & SFGAO_STREAM;
    return S_OK;
}

// Different from every item, itself included.
STDMETHODIMP VirtualItem::Compare(IShellItem*, SICHINTF, int* order)
{
    *order = 1;
    return S_FALSE;
}

std::wstring WaitForRecord(const std::wstring& file)
{
    // A generous bound: the stub is started asynchronously and Wine can be
    // slow under load; the test fails on a hang, not on slowness.
    for (int attempt = 0; attempt < 1200; ++attempt) {
        // Sharing for reading only makes the open fail while a writer still holds the file, so
        // that round counts as not ready. With 1200 rounds of 50 ms, the sleeps add up to about a
        // minute.
        HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            std::wstring text;
            wchar_t buffer[1024];
            DWORD got = 0;
            while (::ReadFile(handle, buffer, sizeof(buffer), &got, nullptr) && got > 0)
                text.append(buffer, got / sizeof(wchar_t));
            ::CloseHandle(handle);
            return text;
        }
        ::Sleep(50);
    }
    return {};
}

// A quoted program token ends at its closing quote, any other at the first space. "C:\a b\x.exe"
// in quotes followed by two spaces and one two gives one two; a missing closing quote or no
// arguments gives an empty string. Trailing spaces stay.
std::wstring ArgumentsOf(const std::wstring& commandLine)
{
    size_t at = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        at = commandLine.find(L'"', 1);
        at = at == std::wstring::npos ? commandLine.size() : at + 1;
    } else {
        at = commandLine.find(L' ');
        if (at == std::wstring::npos)
            at = commandLine.size();
    }
    while (at < commandLine.size() && commandLine[at] == L' ')
        ++at;
    return commandLine.substr(at);
}

} // namespace VorlickTest
