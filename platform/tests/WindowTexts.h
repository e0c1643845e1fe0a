#pragma once
// A program's windows read from outside through Win32, as a user sees them:
// their texts, whether they are dialogs, and waiting for one to go.

#include <windows.h>

#include <commctrl.h>

#include <string>

namespace MektoTest {

inline std::wstring WindowText(HWND window)
{
    wchar_t text[1024] {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

inline BOOL CALLBACK AppendChildText(HWND child, LPARAM parameter)
{
    *reinterpret_cast<std::wstring*>(parameter) += WindowText(child) + L"\n";
    return TRUE;
}

// The text of a dialog's control, also of an edit box in another process
// (whose text is not its window caption).
inline std::wstring ControlText(HWND dialog, int id)
{
    wchar_t text[1024] {};
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(::GetDlgItem(dialog, id), WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_BLOCK,
                          5000, &ignored);
    return text;
}

// The window's text and every descendant's, one per line.
inline std::wstring AllTexts(HWND window)
{
    std::wstring texts = WindowText(window) + L"\n";
    ::EnumChildWindows(window, &AppendChildText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// The text of a tree view's item; empty when the item cannot be read.
inline std::wstring TreeItemText(HWND tree, HTREEITEM item)
{
    wchar_t text[MAX_PATH] {};
    TVITEMW data {};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = MAX_PATH;
    if (!item || !::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)))
        return {};
    return text;
}

// The text of a tree view's selected item; empty without a tree or a selection.
inline std::wstring SelectedTreeText(HWND tree)
{
    const auto item = tree ? reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) : nullptr;
    return TreeItemText(tree, item);
}

// A window of the dialog class (message boxes are of it too).
inline bool IsDialog(HWND window)
{
    wchar_t type[64] {};
    ::GetClassNameW(window, type, 64);
    return std::wstring(type) == L"#32770";
}

// A dialog with a control of the id.
inline bool IsDialogWith(HWND window, int id)
{
    return IsDialog(window) && ::GetDlgItem(window, id) != nullptr;
}

// Waits (about 30 s at most) for the window to be destroyed.
inline void WaitUntilGone(HWND window)
{
    for (int attempt = 0; attempt < 1500 && ::IsWindow(window); ++attempt)
        ::Sleep(20);
}

} // namespace MektoTest
