#include "platform/ExcludedExtensions.h"

#include <cwctype>

namespace {

std::wstring Lowercase(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The extension of the path's last component without its dot; empty when the
// name has none.
std::wstring ExtensionOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::size_t start = slash == std::wstring::npos ? 0 : slash + 1;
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
    const std::wstring pattern = L"*." + Lowercase(extension);
    std::size_t position = 0;
    while (position < list.size()) {
        while (position < list.size() && IsPatternSeparator(list[position]))
            ++position;
        std::size_t end = position;
        while (end < list.size() && !IsPatternSeparator(list[end]))
            ++end;
        if (end > position && Lowercase(list.substr(position, end - position)) == pattern)
            return true;
        position = end;
    }
    return false;
}
