/*
 * Reduces a path to a lower-case "*.ext" pattern and walks the user's list token by token until
 * one equals it. Nothing is expanded as a wildcard; the star is compared as an ordinary character.
 */
#include "platform/ExcludedExtensions.h"

#include <cwctype>

#include "platform/TextFunctions.h"

namespace {

// The extension of the path's last component without its dot; empty when the
// name has none.
std::wstring ExtensionOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    // A dot before the last component belongs to a folder: in "C:\a.b\file" the dot is at 4 and
    // the name starts at 7, so there is no extension.
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot < start)
        return {};
    return path.substr(dot + 1);
}

bool IsPatternSeparator(wchar_t c)
{
    return c == L';' || c == L',' || c == L'|' || std::iswspace(c);
}

} // namespace

bool IsExcludedExtension(const std::wstring& list, const std::wstring& itemPath)
{
    const std::wstring extension = ExtensionOf(itemPath);
    if (extension.empty() || list.empty())
        return false;
    std::wstring pattern = L"*." + extension;
    Base::MakeLower(pattern);
    std::size_t position = 0;
    while (position < list.size()) {
        while (position < list.size() && IsPatternSeparator(list[position]))
            ++position;
        std::size_t end = position;
        while (end < list.size() && !IsPatternSeparator(list[end]))
            ++end;
        std::wstring candidate = list.substr(position, end - position);
        // The token is empty only when separators ran to the end of the list.
        if (end > position && Base::MakeLower(candidate) == pattern)
            return true;
        position = end;
    }
    return false;
}
