#pragma once

// Private helpers of the name and detection utilities.

#include "platform/UniqueHandle.h"

#include <string>
#include <windows.h>

namespace FileProbe {

// Looks the path up with FindFirstFileW and closes the search at once; the
// last error tells why when nothing was found.
inline bool FindFirstEntry(const wchar_t* path, WIN32_FIND_DATAW& found)
{
    const Base::UniqueFindHandle search(FindFirstFileW(path, &found));
    return search.valid();
}

// A folder, asked with a trailing '\' so that "C:" means the drive's root.
inline bool DirectoryExists(const wchar_t* path)
{
    if (!path || !*path)
        return false;
    std::wstring text = path;
    if (text.back() != L'\\')
        text += L'\\';
    const DWORD attributes = GetFileAttributesW(text.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace FileProbe
