/*
 * Lists folder entries, answers existence questions and creates missing folders. The listing
 * functions drive a WinFileFinderImpl and append to the caller's list, so what it held before
 * stays. The existence tests and the creation pass each path through LongPathForm just before the
 * system call, so callers can hand in ordinary paths of any length. CreateDirectoryTree walks the
 * path separator by separator and asks DirectoryExists about each prefix before creating it. No
 * state is kept between calls.
 */
#include "platform/FolderHelpers.h"

#include "platform/WinErrorMap.h"
#include "platform/WinFileFinderImpl.h"

#include <windows.h>

namespace Base {
namespace {

bool IsSeparator(wchar_t c) noexcept
{
    return c == L'\\' || c == L'/';
}

// Gives text.size() when no separator follows, and hands back a start beyond the end unchanged, so
// callers must test the result against size() before indexing.
std::size_t NextSeparator(const std::wstring& text, std::size_t from) noexcept
{
    while (from < text.size() && !IsSeparator(text[from]))
        ++from;
    return from;
}

// Length of the root that is never created: "\\server\share\" for a UNC path,
// 0 for every other path (its first component, "C:\" or "\", is tested like
// the rest).
std::size_t UncRootLength(const std::wstring& path) noexcept
{
    if (path.size() <= 2 || !IsSeparator(path[0]) || !IsSeparator(path[1]))
        return 0;
    // For "\\srv\share\a\" the separators are found at 5 and 11, giving a root length of 12.
    // Without a share part the whole path counts as root.
    const std::size_t afterServer = NextSeparator(path, 2);
    const std::size_t afterShare = NextSeparator(path, afterServer + 1);
    return afterShare < path.size() ? afterShare + 1 : path.size();
}

} // namespace

bool ListFiles(const wchar_t* pattern, std::vector<FileListEntry>& list)
{
    if (pattern != nullptr) {
        const std::wstring work = PathWithoutBackslash(pattern);
        const std::size_t slash = work.rfind(L'\\');
        // The folder part keeps its '\', so joining it with the mask gives the search text again;
        // without a '\' the whole text is the mask.
        const std::wstring folder = slash == std::wstring::npos ? std::wstring() : work.substr(0, slash + 1);
        const std::wstring mask = slash == std::wstring::npos ? work : work.substr(slash + 1);

        FileSys::WinFileFinderImpl finder;
        for (bool found = finder.FindFirst((folder + mask).c_str()); found; found = finder.FindNext())
            list.push_back(FileListEntry{finder.GetCurrentPath(), finder.GetAttributes()});
    }
    return !list.empty();
}

bool ListSubFolders(const wchar_t* folder, std::vector<PathString>& list)
{
    if (folder != nullptr && *folder != L'\0') {
        const std::wstring base = PathWithBackslash(folder);
        FileSys::WinFileFinderImpl finder;
        for (bool found = finder.FindFirst((base + L"*").c_str()); found; found = finder.FindNext()) {
            // This is an equality test, not a bit test: a hidden folder (0x12) or a junction
            // carries further bits and is skipped.
            if (finder.GetAttributes() != FILE_ATTRIBUTE_DIRECTORY || finder.IsDots())
                continue;
            PathString entry(finder.GetCurrentPath().Get());
            entry.AppendBackslash();
            list.push_back(std::move(entry));
        }
    }
    return !list.empty();
}

std::wstring LongPathForm(const std::wstring& path)
{
    // MAX_PATH counts the terminating null, so 259 characters is the longest path that passes
    // unchanged for its length alone.
    if (path.size() < MAX_PATH || path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0)
        return path;
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // The sizing call counts the null and this one does not, so success means a length below
    // needed; anything else means failure or a full path that has grown in between.
    if (length == 0 || length >= needed)
        return path;
    full.resize(length);
    // Both leading separators are dropped, so "\\srv\share\x" becomes "\\?\UNC\srv\share\x".
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool DirectoryExists(const wchar_t* path)
{
    if (path == nullptr)
        return false;
    // The trailing '\' makes "C:" mean the drive's root, not its current folder.
    const std::wstring folder = LongPathForm(PathWithBackslash(path));
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(const wchar_t* path, ResultWord* result)
{
    if (path == nullptr) {
        if (result)
            *result = Result::BadArgument;
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(LongPathForm(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (result)
            *result = Win32ErrorToResult(::GetLastError());
        return false;
    }
    // A folder gives false together with Success, which lets the caller tell it from a path that
    // cannot be queried.
    if (result)
        *result = Result::Success;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

ResultWord CreateDirectoryTree(const wchar_t* path)
{
    if (path == nullptr || *path == L'\0')
        return Result::BadArgument;
    const std::wstring full = PathWithBackslash(path);
    if (DirectoryExists(full.c_str()))
        return Result::Success;

    const std::size_t rootLength = UncRootLength(full);
    // The added trailing '\' makes the last component end at a separator too. "C:\a\b\" stops at
    // 2, 4 and 6 and tests "C:\", "C:\a" and "C:\a\b", parents first because CreateDirectoryW
    // makes only one level.
    for (std::size_t end = NextSeparator(full, rootLength); end < full.size(); end = NextSeparator(full, end + 1)) {
        // The first separator belongs to the root ("C:\", "\"): test it with it.
        const std::size_t prefixLength = (rootLength == 0 && NextSeparator(full, 0) == end) ? end + 1 : end;
        if (prefixLength == 0)
            continue;
        const std::wstring prefix = full.substr(0, prefixLength);
        if (DirectoryExists(prefix.c_str()))
            continue;
        if (!::CreateDirectoryW(LongPathForm(prefix).c_str(), nullptr))
            return Win32ErrorToResult(::GetLastError());
    }
    if (!DirectoryExists(full.c_str()))
        return Result::PathNotFound;  // a UNC root that does not exist
    return Result::Success;
}

} // namespace Base
