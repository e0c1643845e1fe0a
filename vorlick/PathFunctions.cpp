/*
 * Cuts, compares and builds paths as text, asking the file system only whether a file exists. The
 * cutting functions leave through Succeed or Fail, which pair the return value with the thread's
 * last error, so a caller can read the reason right after the call. MakeUniqueFileName joins the
 * pieces that they deliver.
 */
#include "vorlick/PathFunctions.h"

#include "vorlick/FormatText.h"

#include <windows.h>
#include <shlwapi.h>

namespace Vorlick {

namespace {

bool Succeed()
{
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

bool Fail(DWORD error)
{
    ::SetLastError(error);
    return false;
}

} // namespace

bool IsExistingFile(const wchar_t* path)
{
    if (!path)
        return false;
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool GetParentFolder(const wchar_t* path, bool mustBeFile, std::wstring& out)
{
    // With mustBeFile a null path already ends here as not found; without it the next test reports
    // an invalid parameter.
    if (mustBeFile && !IsExistingFile(path))
        return Fail(ERROR_FILE_NOT_FOUND);
    if (!path)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::wstring_view text(path);
    const size_t slash = text.rfind(L'\\');
    if (slash == std::wstring_view::npos)
        return Fail(ERROR_INVALID_PARAMETER);
    out.assign(text.substr(0, slash));
    return Succeed();
}

bool GetBaseName(const wchar_t* path, bool mustBeFile, std::wstring& out)
{
    if (mustBeFile && !IsExistingFile(path))
        return Fail(ERROR_FILE_NOT_FOUND);
    if (!path)
        return Fail(ERROR_INVALID_PARAMETER);
    std::wstring_view name(path);
    const size_t slash = name.rfind(L'\\');
    if (slash != std::wstring_view::npos)
        name.remove_prefix(slash + 1);

    size_t end = name.size();
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring_view::npos) {
        end = dot;
        // Dots go first and spaces second, and dots are not looked at again: "a. .zip" gives "a.".
        while (end > 0 && name[end - 1] == L'.')
            --end;
    }
    while (end > 0 && name[end - 1] == L' ')
        --end;
    out.assign(name.substr(0, end));
    return Succeed();
}

bool GetExtension(const wchar_t* path, std::wstring& out)
{
    if (!IsExistingFile(path))
        return Fail(ERROR_FILE_NOT_FOUND);
    std::wstring_view name(path);
    const size_t slash = name.rfind(L'\\');
    if (slash != std::wstring_view::npos)
        name.remove_prefix(slash + 1);
    const size_t dot = name.rfind(L'.');
    out.assign(dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot));
    return Succeed();
}

int MakeUniqueFileName(const wchar_t* path, std::wstring& out)
{
    if (!IsExistingFile(path)) {
        out = path ? path : L"";
        ::SetLastError(ERROR_SUCCESS);
        return 0;
    }
    std::wstring folder;
    std::wstring baseName;
    std::wstring extension;
    if (!GetParentFolder(path, true, folder) || !GetBaseName(path, true, baseName) || !GetExtension(path, extension))
        return -1;
    // With C:\a.zip and C:\a (2).zip present, C:\a (3).zip is the first free name and the result
    // is 3.
    for (int number = 2; number > 0; ++number) {
        std::wstring candidate;
        FormatText(candidate, L"%s\\%s (%d)%s", folder.c_str(), baseName.c_str(), number, extension.c_str());
        if (!IsExistingFile(candidate.c_str())) {
            out = candidate;
            ::SetLastError(ERROR_SUCCESS);
            return number;
        }
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return -1;
}

bool IsInFolder(std::wstring_view path, std::wstring_view folder)
{
    if (path.substr(0, folder.size()) != folder)
        return false;
    // The length is compared first, so the next character is read only when there is one. A folder
    // that ends in a backslash, such as C:\, already ends at a boundary.
    return path.size() == folder.size() || path[folder.size()] == L'\\' || (!folder.empty() && folder.back() == L'\\');
}

bool GetCommonParentFolder(const wchar_t* first, const wchar_t* second, std::wstring& out)
{
    if (!first || !second || !*first || !*second)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::wstring_view a(first);
    const std::wstring_view b(second);
    std::wstring shorter(a.size() < b.size() ? a : b);
    const std::wstring_view longer = a.size() < b.size() ? b : a;
    for (;;) {
        // The cut comes before the test, so the shorter path is not itself the answer: C:\a with
        // C:\a\b gives C:. Each round shortens the text, so C:\x with D:\y runs out of backslashes
        // and fails.
        const size_t slash = shorter.rfind(L'\\');
        if (slash == std::wstring::npos)
            return Fail(ERROR_NOT_FOUND);
        shorter.resize(slash);
        // A folder boundary, not just the same leading characters: C:\a does
        // not hold C:\ab\x.
        if (IsInFolder(longer, shorter)) {
            out = shorter;
            return Succeed();
        }
    }
}

std::wstring AppendBackslash(const std::wstring& text)
{
    // Turns a folder without a final backslash, as GetParentFolder gives it, into a base folder:
    // C: becomes C:\.
    return text + L'\\';
}

std::wstring CompactDisplayName(const std::wstring& text)
{
    wchar_t buffer[30] = {};
    if (!::PathCompactPathExW(buffer, text.c_str(), 30, 0))
        return {};
    return buffer;
}

} // namespace Vorlick
