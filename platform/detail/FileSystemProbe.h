#pragma once

// Private helpers of the name and detection utilities.

#include "platform/UniqueHandle.h"

#include <windows.h>

namespace FileProbe {

// Looks the path up with FindFirstFileW and closes the search at once; the
// last error tells why when nothing was found.
inline bool FindFirstEntry(const wchar_t* path, WIN32_FIND_DATAW& found)
{
    const Base::UniqueFindHandle search(FindFirstFileW(path, &found));
    return search.valid();
}

} // namespace FileProbe
