/*
 * Cuts paths and texts into parts by looking at their characters alone, without asking the disk.
 * ExtensionDot decides where an extension begins for every function here that removes, reads or
 * changes one. StripFileName and FindFileName both cut at the last backslash, and SplitPath joins
 * the two. Most functions taking a pointer accept null, either through FromNullable or by an early
 * return.
 */
#include "platform/PathParts.h"

#include <cwctype>
#include <windows.h>

namespace {

// Position of the extension's dot, or npos when the last component has none.
size_t ExtensionDot(const std::wstring& path)
{
    // In "C:\a.b\c" the last dot (4) lies before the last backslash (6), so it belongs to a
    // folder. A name such as ".profile" counts as all extension.
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return dot;
    const size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos && slash > dot)
        return std::wstring::npos;
    return dot;
}

// Building a std::wstring from a null pointer is undefined, so null becomes the empty text here.
std::wstring FromNullable(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

// Windows' own case mapping, so that names compare the way the file system
// folds them (Hangul and other non-ASCII letters included).
std::wstring MapCase(std::wstring text, DWORD flag)
{
    // LCMapStringEx rejects a source length of 0.
    if (text.empty())
        return text;
    // Source and target may be the same buffer only for plain upper- or lower-casing, which keeps
    // the length. Other mapping flags would need a buffer of their own.
    LCMapStringEx(LOCALE_NAME_INVARIANT, flag, text.data(), static_cast<int>(text.size()), text.data(),
        static_cast<int>(text.size()), nullptr, nullptr, 0);
    return text;
}

} // namespace

std::wstring NameText::Lower(std::wstring text)
{
    return MapCase(std::move(text), LCMAP_LOWERCASE);
}

std::wstring NameText::Upper(std::wstring text)
{
    return MapCase(std::move(text), LCMAP_UPPERCASE);
}

std::wstring NameText::Trim(const std::wstring& text)
{
    // The range first to last shrinks from both ends; for a text of white space alone they meet
    // and the result is empty.
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::iswspace(text[first]))
        ++first;
    while (last > first && std::iswspace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::wstring RemoveExtension(const wchar_t* path)
{
    std::wstring result = FromNullable(path);
    const size_t dot = ExtensionDot(result);
    if (dot != std::wstring::npos)
        result.erase(dot);
    return result;
}

std::wstring GetExtension(const wchar_t* path)
{
    const std::wstring text = FromNullable(path);
    const size_t dot = ExtensionDot(text);
    return dot == std::wstring::npos ? std::wstring() : text.substr(dot);
}

// The extension is appended as given, so it must bring its own dot; null only removes the old one.
// It must not point into path, whose text is replaced before the extension is read.
std::wstring& ChangeExtension(std::wstring& path, const wchar_t* extension)
{
    if (path.empty())
        return path;
    path = RemoveExtension(path.c_str());
    if (extension)
        path += extension;
    return path;
}

std::wstring& StripFileName(std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos)
        path.clear();
    else
        path.erase(slash + 1);
    return path;
}

std::wstring GetDirectoryPart(const wchar_t* path)
{
    std::wstring copy = FromNullable(path);
    return StripFileName(copy);
}

// With the flag "C:\dir\" gives "dir", without it the empty text. Only one trailing backslash is
// dropped.
std::wstring& ExtractFileName(std::wstring& path, bool dropTrailingBackslash)
{
    if (dropTrailingBackslash && !path.empty() && path.back() == L'\\')
        path.pop_back();
    const size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos)
        path.erase(0, slash + 1);
    return path;
}

const wchar_t* FindFileName(const wchar_t* path)
{
    if (!path)
        return nullptr;
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p == L'\\')
            name = p + 1;
    }
    return name;
}

// The extension is removed from the whole path before the name is cut off: "a.txt.txt" gives "a".
// An extension cannot contain a backslash, so the folder borders survive and FindFileName still
// finds the last component.
std::wstring GetFileTitlePart(const wchar_t* path)
{
    std::wstring text = FromNullable(path);
    const std::wstring extension = GetExtension(text.c_str());
    if (!extension.empty()) {
        for (size_t at = text.find(extension); at != std::wstring::npos; at = text.find(extension, at))
            text.erase(at, extension.size());
    }
    return NameText::Trim(FindFileName(text.c_str()));
}

// An empty path stays empty; a backslash alone would mean the root of the current drive.
std::wstring& AddBackslash(std::wstring& path)
{
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

std::wstring& RemoveBackslash(std::wstring& path)
{
    if (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

// Both results are cleared before path is read, so path must not point into either of them.
void SplitPath(const wchar_t* path, std::wstring& name, std::wstring& folder)
{
    name.clear();
    folder.clear();
    if (!path || !*path)
        return;
    std::wstring text = path;
    // A bare drive counts as its root: "C:" gives the folder "C:\" and an empty name.
    if (text.size() == 2 && text[1] == L':')
        text += L'\\';
    folder = GetDirectoryPart(text.c_str());
    name = FindFileName(text.c_str());
}

size_t SplitString(const wchar_t* delimiters, const wchar_t* text, std::vector<std::wstring>& list)
{
    if (!text)
        return list.size();
    const std::wstring source = text;
    const std::wstring separators = FromNullable(delimiters);
    size_t start = 0;
    while (start < source.size()) {
        // Without delimiters the whole text is one piece.
        size_t end = separators.empty() ? std::wstring::npos : source.find_first_of(separators, start);
        if (end == std::wstring::npos)
            end = source.size();
        // Neighbouring delimiters leave no empty entry: "a;;b" split at ";" adds "a" and "b".
        if (end > start)
            list.push_back(source.substr(start, end - start));
        start = end + 1;
    }
    return list.size();
}

// Accepts "C:" and "C:\"; the first character is not checked to be a letter.
bool IsDriveRootPath(const wchar_t* path)
{
    if (!path)
        return false;
    const size_t length = wcslen(path);
    if (length == 2)
        return path[1] == L':';
    return length == 3 && path[1] == L':' && path[2] == L'\\';
}

std::wstring& QuoteText(std::wstring& text)
{
    if (text.empty() || text == L"\"")
        return text;
    text = L'"' + text + L'"';
    return text;
}

// An empty suffix matches nothing, not everything.
bool EndsWithNoCase(const wchar_t* suffix, const wchar_t* text)
{
    if (!suffix || !text || !*suffix || !*text)
        return false;
    const size_t suffixLength = wcslen(suffix);
    const size_t textLength = wcslen(text);
    if (textLength < suffixLength)
        return false;
    return _wcsicmp(text + textLength - suffixLength, suffix) == 0;
}

bool EndsWithFileName(const wchar_t* path, const wchar_t* name)
{
    // The arguments swap places here: the name is the suffix, the path the text searched.
    if (!EndsWithNoCase(name, path))
        return false;
    const size_t pathLength = wcslen(path);
    const size_t nameLength = wcslen(name);
    if (pathLength == nameLength)
        return true;
    // The path is longer than the name here, so the index is valid. For "setup.exe" the path
    // "C:\xsetup.exe" fails, because 'x' stands before the match.
    const wchar_t before = path[pathLength - nameLength - 1];
    return before == L'\\' || before == L'/';
}

// Null and empty count as all spaces; a tab does not.
bool IsAllSpaces(const wchar_t* text)
{
    if (!text)
        return true;
    for (; *text; ++text) {
        if (*text != L' ')
            return false;
    }
    return true;
}

// Any number of dots passes, and so does the empty text, but null does not.
bool IsDotsName(const wchar_t* name)
{
    if (!name)
        return false;
    for (; *name; ++name) {
        if (*name != L'.')
            return false;
    }
    return true;
}

// Tests for character codes below 256; no code page is consulted.
bool IsSingleByteText(const wchar_t* text)
{
    if (!text)
        return true;
    for (; *text; ++text) {
        if (*text >= 256)
            return false;
    }
    return true;
}
