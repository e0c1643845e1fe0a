#include "platform/ShellServices.h"

#include "platform/OsVersion.h"
#include "platform/PathParts.h"
#include "platform/UniqueHandle.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <cstring>
#include <cwchar>
#include <memory>

namespace {

int g_folderIconIndex = -1;
std::wstring g_folderTypeName;

constexpr size_t kDeletePathChars = 520;
constexpr size_t kRenamePathChars = 261;
constexpr DWORD kAssociationValueBytes = 80;

// "X:" or "X:\": with its '\' removed a root would name the current folder
// of that drive instead.
bool IsDriveRoot(const std::wstring& path)
{
    return (path.size() == 2 || (path.size() == 3 && path[2] == L'\\')) && path[1] == L':';
}

// The path without one trailing '\', double-zero-terminated in a buffer of
// `capacity` characters; false when it does not fit. A drive root keeps its '\'.
bool FillShellPath(const wchar_t* path, size_t capacity, std::wstring& buffer)
{
    std::wstring text = path ? path : L"";
    if (!IsDriveRoot(text))
        RemoveBackslash(text);
    if (text.size() + 2 > capacity)
        return false;
    buffer.assign(capacity, L'\0');
    text.copy(buffer.data(), text.size());
    return true;
}

Base::ResultWord RunFileOperation(UINT operation, HWND owner, FILEOP_FLAGS flags,
                                  const wchar_t* from, const wchar_t* to, size_t capacity)
{
    // No operation may start from nothing or from a whole drive.
    if (!from || !*from || IsDriveRoot(from))
        return Base::Result::BadArgument;
    std::wstring source, target;
    if (!FillShellPath(from, capacity, source))
        return Base::Result::NameTooLong;
    if (to && !FillShellPath(to, capacity, target))
        return Base::Result::NameTooLong;
    // Not every shell reports a missing source (some report a move of nothing
    // as success), so it is looked for first. Wildcards are the shell's to
    // resolve.
    if (!std::wcspbrk(source.c_str(), L"*?") && ::GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return Base::Result::FileNotFound;
    }

    SHFILEOPSTRUCTW request = {};
    request.hwnd = owner;
    request.wFunc = operation;
    request.pFrom = source.c_str();
    request.pTo = to ? target.c_str() : nullptr;
    request.fFlags = flags;
    return ShellResultToCode(::SHFileOperationW(&request));
}

// A short text value; the value must fit the 40-character buffer with its
// terminator.
bool ReadShortText(HKEY root, const wchar_t* subkey, const wchar_t* valueName, std::wstring& text)
{
    Base::UniqueRegKey key;
    if (::RegOpenKeyExW(root, subkey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return false;
    wchar_t buffer[kAssociationValueBytes / sizeof(wchar_t)] = {};
    DWORD type = 0;
    DWORD size = kAssociationValueBytes;
    if (::RegQueryValueExW(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size)
        != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return false;
    const size_t count = size / sizeof(wchar_t);
    const size_t length = wcsnlen(buffer, count);
    if (length == std::size(buffer))
        return false; // no room left for the terminator
    text.assign(buffer, length);
    return true;
}

int QueryIconIndex(const wchar_t* name, DWORD attributes)
{
    SHFILEINFOW info = {};
    ::SHGetFileInfoW(name, attributes, &info, sizeof(info),
                     SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    return info.iIcon;
}

std::wstring QueryTypeName(const wchar_t* name, DWORD attributes)
{
    SHFILEINFOW info = {};
    if (!::SHGetFileInfoW(name, attributes, &info, sizeof(info), SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME))
        return {};
    return info.szTypeName;
}

struct ComRelease {
    void operator()(IUnknown* object) const noexcept { object->Release(); }
};

constexpr DWORD kFolderAttributes = FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DIRECTORY;

} // namespace

int GetFolderIconIndex()
{
    if (g_folderIconIndex == -1) {
        wchar_t windows[MAX_PATH] = {};
        ::GetWindowsDirectoryW(windows, MAX_PATH);
        g_folderIconIndex = QueryIconIndex(windows, kFolderAttributes);
    }
    return g_folderIconIndex;
}

std::wstring GetFolderTypeName()
{
    if (g_folderTypeName.empty())
        g_folderTypeName = QueryTypeName(L"", kFolderAttributes);
    return g_folderTypeName;
}

std::wstring ShellTypeQueryName(const wchar_t* name)
{
    if (!name)
        return {};
    const wchar_t* dot = std::wcsrchr(name, L'.');
    if (!dot)
        return name;
    return std::wstring(L"temp") + dot;
}

int GetFileIconIndex(const wchar_t* name, bool isFolder)
{
    if (isFolder)
        return GetFolderIconIndex();
    return QueryIconIndex(ShellTypeQueryName(name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

std::wstring GetFileTypeName(const wchar_t* name, bool isFolder)
{
    if (isFolder)
        return GetFolderTypeName();
    return QueryTypeName(ShellTypeQueryName(name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

Base::ResultWord ShellResultToCode(int shellResult)
{
    using namespace Base::Result;
    switch (shellResult) {
    case 0: return Success;
    case 2: case 124: case 1026: return FileNotFound;
    case 3: case 123: return PathNotFound;
    case 5: case 120: return AccessDenied;
    case 14: return OutOfMemory;
    case 32: return SharingViolation;
    case 80: return AlreadyExists;
    case 112: return DiskFull;
    case 206: return NameTooLong;
    default: return 0;
    }
}

Base::ResultWord ShellDelete(const wchar_t* path, unsigned short flags)
{
    return RunFileOperation(FO_DELETE, nullptr, flags, path, nullptr, kDeletePathChars);
}

Base::ResultWord ShellRecycle(const wchar_t* path)
{
    return RunFileOperation(FO_DELETE, nullptr, FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT,
                            path, nullptr, kDeletePathChars);
}

Base::ResultWord ShellRename(const wchar_t* from, const wchar_t* to)
{
    return RunFileOperation(FO_RENAME, ::GetActiveWindow(), FOF_NOCONFIRMATION | FOF_SILENT,
                            from, to ? to : L"", kRenamePathChars);
}

Base::ResultWord ShellMove(const wchar_t* from, const wchar_t* to)
{
    return RunFileOperation(FO_MOVE, ::GetActiveWindow(), FOF_NOCONFIRMMKDIR | FOF_NOCONFIRMATION,
                            from, to ? to : L"", kRenamePathChars);
}

bool GetDefaultProgram(const wchar_t* association, std::wstring& path)
{
    path.clear();
    if (!association || !*association)
        return false;
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (FAILED(::AssocQueryStringW(0, ASSOCSTR_EXECUTABLE, association, nullptr, buffer, &length)))
        return false;
    path = buffer;
    // The shell names its own chooser when no program is associated.
    const bool chooser = EndsWithNoCase(L"\\Windows\\system32\\shell32.dll", path.c_str())
        || (IsWindows8OrLater() && EndsWithNoCase(L"\\Windows\\system32\\OpenWith.exe", path.c_str()));
    if (chooser)
        path.clear();
    return !path.empty();
}

bool GetUserChoiceProgId(const wchar_t* extension, std::wstring& progId)
{
    if (!extension)
        return false;
    const std::wstring subkey = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\")
        + extension + L"\\UserChoice";
    return ReadShortText(HKEY_CURRENT_USER, subkey.c_str(), L"ProgID", progId);
}

bool ReadClassDefault(std::wstring& text, const wchar_t* subkey)
{
    return subkey && ReadShortText(HKEY_CLASSES_ROOT, subkey, nullptr, text);
}

bool ReadPerceivedType(std::wstring& text, const wchar_t* subkey)
{
    return subkey && ReadShortText(HKEY_CLASSES_ROOT, subkey, L"PerceivedType", text);
}

bool ShowDefaultProgramsUi(const wchar_t* applicationName)
{
    IApplicationAssociationRegistrationUI* raw = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ApplicationAssociationRegistrationUI, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IApplicationAssociationRegistrationUI, reinterpret_cast<void**>(&raw))))
        return false;
    std::unique_ptr<IApplicationAssociationRegistrationUI, ComRelease> ui(raw);
    return SUCCEEDED(ui->LaunchAdvancedAssociationUI(applicationName));
}
