#include "platform/ShellServices.h"

#include "platform/OsVersion.h"
#include "platform/PathParts.h"
#include "platform/UniqueHandle.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>

namespace {

int g_folderIconIndex = -1;
std::wstring g_folderTypeName;

constexpr size_t kDeletePathChars = 520;
constexpr size_t kRenamePathChars = 261;
constexpr DWORD kAssociationValueBytes = 80;

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// True when the full path (with '\' separators) names a whole volume: a
// drive root, a UNC server or share root, or nothing at all.
bool NamesWholeVolume(std::wstring path)
{
    if (StartsWith(path, L"\\\\?\\UNC\\"))
        path = L"\\\\" + path.substr(8);
    else if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\"))
        path.erase(0, 4);
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    if (path.empty())
        return true;
    if (path.size() == 2 && path[1] == L':')
        return true;
    if (!StartsWith(path, L"\\\\"))
        return false;
    // "\\server\share" and anything shorter is the share itself.
    int parts = 0;
    for (size_t at = 2; at < path.size();) {
        const size_t end = std::min(path.find(L'\\', at), path.size());
        if (end > at)
            ++parts;
        at = end + 1;
    }
    return parts <= 2;
}

// The source of a shell operation as the shell will read it: a full path with
// '\' separators, no repeated or trailing '\' and no "." or ".." steps. Fails
// with BadArgument for an empty text or one that names a whole volume (a
// root without its '\' would otherwise name the current folder of the drive,
// and "C:\\" or "\" the drive itself), with NameTooLong when it cannot be
// resolved within the longest path Windows takes.
Base::ResultWord NormaliseSource(const wchar_t* path, std::wstring& full)
{
    std::wstring text = path ? path : L"";
    std::replace(text.begin(), text.end(), L'/', L'\\');
    // A repeated '\' is one separator, except for the two that open a UNC path.
    const size_t keep = StartsWith(text, L"\\\\") ? 2 : 0;
    auto repeated = std::unique(text.begin() + keep, text.end(),
                                [](wchar_t a, wchar_t b) { return a == L'\\' && b == L'\\'; });
    text.erase(repeated, text.end());
    if (text.empty() || NamesWholeVolume(text))
        return Base::Result::BadArgument;

    constexpr DWORD kLongestPath = 32768;
    full.assign(kLongestPath, L'\0');
    const DWORD length = ::GetFullPathNameW(text.c_str(), kLongestPath, full.data(), nullptr);
    if (length == 0)
        return Base::Result::BadArgument;
    if (length >= kLongestPath)
        return Base::Result::NameTooLong;
    full.resize(length);
    if (NamesWholeVolume(full))
        return Base::Result::BadArgument;
    while (full.back() == L'\\')
        full.pop_back();
    return Base::Result::Success;
}

// The text double-zero-terminated in a buffer of `capacity` characters;
// false when it does not fit.
bool FillShellBuffer(const std::wstring& text, size_t capacity, std::wstring& buffer)
{
    if (text.size() + 2 > capacity)
        return false;
    buffer.assign(capacity, L'\0');
    text.copy(buffer.data(), text.size());
    return true;
}

// A target without one trailing '\'; a drive root keeps it, since "X:"
// alone would name the current folder of that drive.
std::wstring TrimTarget(const wchar_t* path)
{
    std::wstring text = path ? path : L"";
    const bool driveRoot = text.size() == 3 && text[1] == L':' && (text[2] == L'\\' || text[2] == L'/');
    if (!driveRoot)
        RemoveBackslash(text);
    return text;
}

Base::ResultWord RunFileOperation(UINT operation, HWND owner, FILEOP_FLAGS flags,
                                  const wchar_t* from, const wchar_t* to, size_t capacity)
{
    // No operation may start from nothing or from a whole volume.
    std::wstring full;
    const Base::ResultWord checked = NormaliseSource(from, full);
    if (checked != Base::Result::Success)
        return checked;
    std::wstring source, target;
    if (!FillShellBuffer(full, capacity, source))
        return Base::Result::NameTooLong;
    if (to && !FillShellBuffer(TrimTarget(to), capacity, target))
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

namespace {

// The shell's answers by query name. The query never reads a file, so one
// name always gets the same answer, and a list of thousands of rows of a few
// types asks the shell a few times instead of once a row (each question cost
// milliseconds under Wine).
struct ShellTypeAnswers {
    SRWLOCK lock = SRWLOCK_INIT;
    std::map<std::wstring, int> icons;
    std::map<std::wstring, std::wstring> typeNames;
};

ShellTypeAnswers& TypeAnswers()
{
    static ShellTypeAnswers answers;
    return answers;
}

} // namespace

int GetFileIconIndex(const wchar_t* name, bool isFolder)
{
    if (isFolder)
        return GetFolderIconIndex();
    const std::wstring query = ShellTypeQueryName(name);
    ShellTypeAnswers& answers = TypeAnswers();
    ::AcquireSRWLockShared(&answers.lock);
    const auto known = answers.icons.find(query);
    const int cached = known != answers.icons.end() ? known->second : -1;
    const bool found = known != answers.icons.end();
    ::ReleaseSRWLockShared(&answers.lock);
    if (found)
        return cached;
    const int icon = QueryIconIndex(query.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::AcquireSRWLockExclusive(&answers.lock);
    answers.icons.emplace(query, icon);
    ::ReleaseSRWLockExclusive(&answers.lock);
    return icon;
}

std::wstring GetFileTypeName(const wchar_t* name, bool isFolder)
{
    if (isFolder)
        return GetFolderTypeName();
    const std::wstring query = ShellTypeQueryName(name);
    ShellTypeAnswers& answers = TypeAnswers();
    ::AcquireSRWLockShared(&answers.lock);
    const auto known = answers.typeNames.find(query);
    const bool found = known != answers.typeNames.end();
    std::wstring typeName = found ? known->second : std::wstring();
    ::ReleaseSRWLockShared(&answers.lock);
    if (found)
        return typeName;
    typeName = QueryTypeName(query.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::AcquireSRWLockExclusive(&answers.lock);
    answers.typeNames.emplace(query, typeName);
    ::ReleaseSRWLockExclusive(&answers.lock);
    return typeName;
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
