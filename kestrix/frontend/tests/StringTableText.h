#pragma once

// A string of a module's string table in one language, read from the
// resource itself, so a test sees each language's text whatever the
// thread's own language is.

#include <windows.h>

#include <string>

namespace KestrixTest {

inline std::wstring StringTableText(HMODULE module, LANGID language, UINT id)
{
    HRSRC block = ::FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
    if (!block)
        return L"<no block>";
    const auto* p = static_cast<const WCHAR*>(::LockResource(::LoadResource(module, block)));
    for (UINT i = 0; i < id % 16; ++i)
        p += 1 + *p;
    return std::wstring(p + 1, *p);
}

} // namespace KestrixTest
