/*
 * Turns a path into the names the shell displays for its levels, asks the browser window to select
 * the folder, then checks the tree's selection against those names. If they differ, it walks down
 * from the tree's root, expanding a level and matching item text at each step, and selects the
 * item it reaches. Both name lists run from the top down without the root, so they can be compared
 * whole, and one of them also guides the walk.
 */
#include "platform/BrowserFolderSelection.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Returning FALSE ends the enumeration at the first tree view; if none turns up, the caller's
// handle stays null.
BOOL CALLBACK MatchTree(HWND child, LPARAM found)
{
    wchar_t className[32] {};
    ::GetClassNameW(child, className, 32);
    if (::_wcsicmp(className, WC_TREEVIEWW) != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = child;
    return FALSE;
}

std::wstring TreeItemText(HWND tree, HTREEITEM item)
{
    wchar_t text[MAX_PATH] {};
    TVITEMW data {};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = MAX_PATH;
    return ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)) ? text : L"";
}

HTREEITEM NextTreeItem(HWND tree, UINT relation, HTREEITEM item)
{
    return reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// The names the shell shows for the path's levels below the desktop, from
// the top down, as the browser's tree shows them; empty when the shell
// cannot read the path.
std::vector<std::wstring> ShownNamesBelowDesktop(const wchar_t* path)
{
    std::vector<std::wstring> names;
    PIDLIST_ABSOLUTE level = nullptr;
    if (FAILED(::SHParseDisplayName(path, nullptr, &level, 0, nullptr)) || !level)
        return names;
    // Each round names the deepest level and then removes it, so the names gather from the bottom
    // up and are reversed afterwards.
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
        // A gap would shift the later levels against the tree, so one unreadable name discards the
        // whole list.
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

// The names from the tree's selected item up to, not including, its root.
std::vector<std::wstring> SelectedNamesBelowRoot(HWND tree)
{
    std::vector<std::wstring> names;
    for (HTREEITEM item = NextTreeItem(tree, TVGN_CARET, nullptr); item; item = NextTreeItem(tree, TVGN_PARENT, item)) {
        // An item without a parent is the root. With nothing selected the list stays empty and
        // cannot equal the caller's non-empty one.
        if (NextTreeItem(tree, TVGN_PARENT, item))
            names.push_back(TreeItemText(tree, item));
    }
    std::reverse(names.begin(), names.end());
    return names;
}

} // namespace

bool SelectBrowserFolder(HWND browser, HWND tree, const wchar_t* path)
{
    if (!browser || !path || !*path)
        return false;
    std::wstring folder = path;
    // A drive root such as "C:\" keeps its backslash, because "C:" alone means the current folder
    // of that drive.
    if (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    const std::vector<std::wstring> names = ShownNamesBelowDesktop(folder.c_str());
    if (names.empty())
        return false;
    ::SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
    if (!tree)
        ::EnumChildWindows(browser, MatchTree, reinterpret_cast<LPARAM>(&tree));
    if (!tree)
        return false;
    if (SelectedNamesBelowRoot(tree) == names)
        return true;
    HTREEITEM item = NextTreeItem(tree, TVGN_ROOT, nullptr);
    for (const std::wstring& name : names) {
        if (!item)
            return false;
        ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        // Children are read only after the expand message, since the browser may fill a level only
        // when it opens.
        HTREEITEM child = NextTreeItem(tree, TVGN_CHILD, item);
        while (child && TreeItemText(tree, child) != name)
            child = NextTreeItem(tree, TVGN_NEXT, child);
        // Null when no name matched; the next round, or the test after the loop, then returns
        // false.
        item = child;
    }
    if (!item)
        return false;
    ::SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    ::SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    return true;
}
