#pragma once
// Chooses a folder in the shell's folder browser as a user does: by opening
// the tree's items from the top down to the folder and clicking it.
//
// BFFM_SETSELECTION is no stand-in for that under Wine. Its browser finds
// the way by comparing each level's item identifier byte for byte, and an
// identifier carries the folder's times as they were when the tree listed
// it. A folder on the way that changed since (the shared temporary folder,
// where other test programs make and remove theirs) is not found again, and
// the browser stays where it was, however often it is asked.

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "platform/tests/WindowTexts.h"

#include <algorithm>
#include <string>
#include <vector>

namespace MektoTest {

// The names the shell shows for the path's levels below the desktop, from
// the top down (for C:\a: the computer, the drive, "a"); empty when the
// shell cannot read the path.
inline std::vector<std::wstring> ShellNamesBelowDesktop(const std::wstring& path)
{
    std::vector<std::wstring> names;
    PIDLIST_ABSOLUTE level = nullptr;
    if (FAILED(::SHParseDisplayName(path.c_str(), nullptr, &level, 0, nullptr)) || !level)
        return names;
    while (!ILIsEmpty(level)) {
        IShellFolder* parent = nullptr;
        PCUITEMID_CHILD child = nullptr;
        std::wstring name;
        if (SUCCEEDED(::SHBindToParent(level, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child))) {
            STRRET shown {};
            wchar_t text[MAX_PATH] {};
            if (SUCCEEDED(parent->GetDisplayNameOf(child, SHGDN_NORMAL, &shown)) &&
                SUCCEEDED(::StrRetToBufW(&shown, child, text, MAX_PATH)))
                name = text;
            parent->Release();
        }
        if (name.empty()) {
            names.clear();
            break;
        }
        names.push_back(name);
        ::ILRemoveLastID(level);
    }
    ::CoTaskMemFree(level);
    std::reverse(names.begin(), names.end());
    return names;
}

// Opens the browser tree's items down to the folder and selects it; false
// when a level is not in the tree. The tree belongs to another thread of
// this process: every step is a message it handles in order.
inline bool ChooseInFolderTree(HWND tree, const std::wstring& path)
{
    const std::vector<std::wstring> names = ShellNamesBelowDesktop(path);
    auto item = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    if (names.empty() || !item)
        return false;
    for (const std::wstring& name : names) {
        ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        auto child = reinterpret_cast<HTREEITEM>(
            ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        while (child && TreeItemText(tree, child) != name)
            child = reinterpret_cast<HTREEITEM>(
                ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)));
        if (!child)
            return false;
        item = child;
    }
    ::SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    ::SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    return true;
}

} // namespace MektoTest
