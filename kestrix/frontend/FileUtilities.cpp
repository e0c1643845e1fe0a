/*
 * Splits paths by plain text search, with the backslash as the only separator, and looks at the
 * disk only to learn whether a file exists. The small splitters report through Fail and Succeed,
 * so their result and the thread's last error agree; MakeUniqueFilePath builds numbered names out
 * of their parts. The text replacers work in place and touch neither the disk nor the last error.
 * The folders for the temporary-path test are read once and kept in lowercase for the life of the
 * process.
 */
#include "kestrix/frontend/FileUtilities.h"

#include "platform/TextFunctions.h"

#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <mutex>
#include <vector>

namespace {

bool IsExistingFile(const std::wstring& path)
{
    if (path.empty())
        return false;
    // Any failure to read the attributes, such as denied access, counts as no file too.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Fail(DWORD error)
{
    ::SetLastError(error);
    return false;
}

// Clears the last error explicitly, since a successful Windows call may leave an older value
// standing.
bool Succeed()
{
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

std::wstring NameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

bool GetParentFolderOfPath(const std::wstring& path, std::wstring& folder, bool mustBeFile)
{
    if (mustBeFile && !IsExistingFile(path))
        return Fail(ERROR_FILE_NOT_FOUND);
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return Fail(ERROR_INVALID_PARAMETER);
    // The separator is not part of the result: "C:\out\a.txt" gives "C:\out" and "C:\a.txt" gives
    // "C:", so a caller adds a backslash before joining a name to it.
    folder = path.substr(0, slash);
    return Succeed();
}

bool GetFileNameOfPath(const std::wstring& path, std::wstring& name, bool mustBeFile)
{
    if (mustBeFile && !IsExistingFile(path))
        return Fail(ERROR_FILE_NOT_FOUND);
    name = NameOf(path);
    return Succeed();
}

// Two passes from the end: the last dot with the dots directly before it, then blanks. "a .txt" is
// cut to "a " and then "a"; ".txt" gives an empty text. A name without a dot loses only its
// trailing blanks.
std::wstring FileBaseNameOf(const std::wstring& name)
{
    size_t end = name.size();
    const size_t lastDot = name.find_last_of(L'.');
    if (lastDot != std::wstring::npos) {
        end = lastDot;
        while (end > 0 && name[end - 1] == L'.')
            --end;
    }
    while (end > 0 && name[end - 1] == L' ')
        --end;
    return name.substr(0, end);
}

bool GetFileBaseName(const std::wstring& path, std::wstring& base)
{
    if (!IsExistingFile(path))
        return Fail(ERROR_FILE_NOT_FOUND);
    base = FileBaseNameOf(NameOf(path));
    return Succeed();
}

bool GetFileExtension(const std::wstring& path, std::wstring& extension, bool mustBeFile)
{
    if (mustBeFile && !IsExistingFile(path))
        return Fail(ERROR_FILE_NOT_FOUND);
    const std::wstring name = NameOf(path);
    const size_t dot = name.find_last_of(L'.');
    extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
    return Succeed();
}

std::wstring AsWrittenName(const std::wstring& name)
{
    std::size_t kept = name.size();
    while (kept > 0 && (name[kept - 1] == L'.' || name[kept - 1] == L' '))
        --kept;
    // Nothing but dots and blanks follows the last separator, as in "C:\out\..", so trimming would
    // remove the whole name.
    if (kept == 0 || name[kept - 1] == L'\\' || name[kept - 1] == L'/')
        return name;
    return name.substr(0, kept);
}

int MakeUniqueFilePath(const std::wstring& path, std::wstring* uniquePath)
{
    // An empty path answers 0 too, but leaves uniquePath and the last error as they were.
    if (path.empty())
        return 0;
    if (!IsExistingFile(path)) {
        if (uniquePath)
            *uniquePath = path;
        ::SetLastError(ERROR_SUCCESS);
        return 0;
    }
    std::wstring folder;
    std::wstring base;
    std::wstring extension;
    // GetFileBaseName looks at the disk again, so a file that vanishes after the first test also
    // ends in -1.
    if (!GetParentFolderOfPath(path, folder, false) || !GetFileBaseName(path, base) ||
        !GetFileExtension(path, extension, false))
        return -1;
    // With "C:\out\a.txt" taken, the parts "C:\out", "a" and ".txt" give "C:\out\a (2).txt", then
    // "a (3).txt". The path is only found free, not reserved, so another process can still take it
    // before the caller creates the file.
    for (int number = 2; number > 0; ++number) {
        const std::wstring candidate =
            AsWrittenName(folder + L"\\" + base + L" (" + std::to_wstring(number) + L")" + extension);
        if (!IsExistingFile(candidate)) {
            if (uniquePath)
                *uniquePath = candidate;
            ::SetLastError(ERROR_SUCCESS);
            return number;
        }
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return -1;
}

void ReplaceInvalidFileNameChars(std::wstring& text)
{
    for (wchar_t& c : text) {
        switch (c) {
        case L'<':
        case L'>':
        case L'"':
        case L'|':
        case L'?':
        case L'*':
        case L':':
        case 0x202E:
            c = L'_';
            break;
        default:
            break;
        }
    }
}

void ReplaceAll(std::wstring& text, const std::wstring& find, const std::wstring& replacement)
{
    if (find.empty())
        return;
    if (replacement.find(find) != std::wstring::npos) {
        // Searching again from the start would find the replacement for ever.
        size_t position = 0;
        while ((position = text.find(find, position)) != std::wstring::npos) {
            text.replace(position, find.size(), replacement);
            position += replacement.size();
        }
        return;
    }
    // A replacement can form a new match with the text before it, hence the fresh search: with "
    // \" replaced by "\", "a  \b" becomes "a \b" and then "a\b".
    size_t position;
    while ((position = text.find(find)) != std::wstring::npos)
        text.replace(position, find.size(), replacement);
}

bool CompactPathText(std::wstring& out, const std::wstring& path, unsigned maximum)
{
    std::vector<wchar_t> buffer(static_cast<size_t>(maximum) + 2 + path.size(), L'\0');
    // The shell counts the terminator in its limit, hence one more than the characters wanted.
    if (!::PathCompactPathExW(buffer.data(), path.c_str(), maximum + 1, 0))
        return Fail(ERROR_BAD_ENVIRONMENT);
    out.assign(buffer.data());
    return Succeed();
}

namespace {

std::wstring LowerTempFolder()
{
    wchar_t temp[MAX_PATH + 1] = {};
    if (!::GetTempPathW(MAX_PATH + 1, temp))
        return {};
    // The temporary folder can be reported with short 8.3 names, which would not match a path
    // written in full. If the long form cannot be had, the folder is used as reported.
    std::vector<wchar_t> longPath(32768, L'\0');
    const DWORD length = ::GetLongPathNameW(temp, longPath.data(), static_cast<DWORD>(longPath.size()));
    std::wstring folder = length > 0 && length < longPath.size() ? std::wstring(longPath.data(), length) : temp;
    // The closing backslash keeps "c:\temp\" from matching "c:\temporary\a.txt".
    if (!folder.empty() && folder.back() != L'\\')
        folder.push_back(L'\\');
    return Base::MakeLower(folder);
}

std::wstring LowerInternetCacheFolder()
{
    // Has to be released whether or not the call succeeds; CoTaskMemFree accepts null.
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_InternetCache, 0, nullptr, &path)) && path)
        folder = path;
    ::CoTaskMemFree(path);
    return Base::MakeLower(folder);
}

} // namespace

bool IsTempOrInternetCachePath(const std::wstring& path)
{
    // Filled by the first caller while others wait, and only read afterwards. A later change of
    // the TEMP variable is not noticed.
    static std::once_flag once;
    static std::wstring tempFolder;
    static std::wstring cacheFolder;
    std::call_once(once, [] {
        tempFolder = LowerTempFolder();
        cacheFolder = LowerInternetCacheFolder();
    });
    std::wstring lower = path;
    Base::MakeLower(lower);
    return (!tempFolder.empty() && lower.find(tempFolder) != std::wstring::npos) ||
           (!cacheFolder.empty() && lower.find(cacheFolder) != std::wstring::npos);
}
