#pragma once
// Reading a program's own dialog templates: the control ids of a DIALOGEX
// template in one language, so that tests can hold the languages of a
// template to the same controls.

#include <windows.h>

#include <algorithm>
#include <vector>

namespace MektoTest {

// The control ids of the DIALOGEX template in the given language, sorted;
// empty when the program has no such template.
inline std::vector<DWORD> ControlIds(UINT id, LANGID language)
{
    std::vector<DWORD> ids;
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceExW(module, RT_DIALOG, MAKEINTRESOURCEW(id), language);
    if (!found)
        return ids;
    const auto* words = static_cast<const WORD*>(::LockResource(::LoadResource(module, found)));
    if (words[1] != 0xFFFF) // not a DIALOGEX
        return ids;
    const WORD count = words[8];
    const WORD* p = words + 13; // past the fixed header: menu follows
    auto skipField = [&p] {
        if (*p == 0xFFFF)
            p += 2;
        else
            while (*p++) {}
    };
    skipField(); // menu
    skipField(); // class
    skipField(); // title
    const DWORD style = *reinterpret_cast<const DWORD*>(words + 6);
    if (style & (DS_SETFONT | DS_SHELLFONT)) {
        p += 3;      // point size, weight, italic and character set
        skipField(); // face
    }
    for (WORD control = 0; control < count; ++control) {
        p = reinterpret_cast<const WORD*>((reinterpret_cast<ULONG_PTR>(p) + 3) & ~ULONG_PTR(3));
        ids.push_back(*reinterpret_cast<const DWORD*>(p + 10));
        p += 12;
        skipField(); // class
        skipField(); // text
        const WORD extra = *p++;
        p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace MektoTest
