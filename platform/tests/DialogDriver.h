#pragma once
// Drives a program's modal dialogs from a helper thread through Win32 messages,
// as a user would through the keyboard and mouse, while the test thread runs
// the dialog's own modal loop.
//
// With KX_DIALOG_HOLD_MS set, Hold() keeps each dialog on screen that long so
// that a screenshot can be taken; without it, nothing waits on the clock.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace MektoTest {

struct DialogSearch {
    const wchar_t* caption;
    HWND owner;
    HWND found;
};

inline BOOL CALLBACK MatchProcessDialog(HWND window, LPARAM param)
{
    auto* s = reinterpret_cast<DialogSearch*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t className[16] {};
    ::GetClassNameW(window, className, 16);
    if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window) || wcscmp(className, L"#32770"))
        return TRUE;
    if (s->caption) {
        wchar_t text[256] {};
        ::GetWindowTextW(window, text, 256);
        if (wcscmp(text, s->caption))
            return TRUE;
    } else if (::GetWindow(window, GW_OWNER) != s->owner) {
        return TRUE;
    }
    s->found = window;
    return FALSE;
}

// A visible top-level dialog of this process: the first with the caption, or
// with a null caption the first owned by `owner`.
inline HWND FindProcessDialog(const wchar_t* caption, HWND owner = nullptr)
{
    DialogSearch search {caption, owner, nullptr};
    ::EnumWindows(MatchProcessDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 60000)
{
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
        if (condition())
            return true;
        ::Sleep(5);
    }
    return condition();
}

// The window that has the keyboard focus in the thread of `dialog`.
inline HWND FocusOf(HWND dialog)
{
    GUITHREADINFO info {};
    info.cbSize = sizeof(info);
    return ::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &info) ? info.hwndFocus : nullptr;
}

// Waits until the focus is on `expected` in the dialog. Windows of other test
// programs on the same display may take the activation (and so the focus)
// away; the dialog gets it back on reactivation, where the dialog manager
// restores the focus it kept, so the check holds either way.
inline bool WaitForFocus(HWND dialog, HWND expected, DWORD timeoutMs = 10000)
{
    return WaitUntil([&] {
        const HWND focus = FocusOf(dialog);
        if (focus == expected)
            return true;
        if (!focus || ::GetAncestor(focus, GA_ROOT) != dialog)
            ::SetForegroundWindow(dialog);
        return false;
    }, timeoutMs);
}

// Waits until the focus is on any control of the dialog (or the dialog
// itself), taking the activation back as WaitForFocus does.
inline bool WaitForFocusWithin(HWND dialog, DWORD timeoutMs = 10000)
{
    return WaitUntil([&] {
        const HWND focus = FocusOf(dialog);
        if (focus && ::GetAncestor(focus, GA_ROOT) == dialog)
            return true;
        ::SetForegroundWindow(dialog);
        return false;
    }, timeoutMs);
}

inline HWND WaitForDialog(const wchar_t* caption, HWND owner = nullptr)
{
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindProcessDialog(caption, owner)) != nullptr; });
    return found;
}

inline std::wstring TextOf(HWND window)
{
    wchar_t text[1024] {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

inline std::wstring ItemText(HWND dialog, int id)
{
    return TextOf(::GetDlgItem(dialog, id));
}

inline BOOL CALLBACK MatchMessageText(HWND child, LPARAM param)
{
    wchar_t className[16] {};
    ::GetClassNameW(child, className, 16);
    if (_wcsicmp(className, L"Static") == 0 && ::GetWindowTextLengthW(child) > 0) {
        *reinterpret_cast<std::wstring*>(param) = TextOf(child);
        return FALSE;
    }
    return TRUE;
}

// The first static text with characters, as a message box shows its message.
inline std::wstring MessageTextOf(HWND box)
{
    std::wstring found;
    ::EnumChildWindows(box, MatchMessageText, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A click as the button sends it to its dialog.
inline void Click(HWND dialog, int id)
{
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// Clicks a check box or radio button itself, so that its state changes first.
inline void ClickButton(HWND dialog, int id)
{
    ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

inline bool IsChecked(HWND dialog, int id)
{
    return ::SendMessageW(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

inline void Hold()
{
    wchar_t value[16] {};
    if (::GetEnvironmentVariableW(L"KX_DIALOG_HOLD_MS", value, 16))
        ::Sleep(static_cast<DWORD>(_wtoi(value)));
}

// Puts the shared desktop's cursor back where it was when the test moved it:
// tests that follow read hovering and drags from its position.
class CursorRestore {
public:
    CursorRestore() { ::GetCursorPos(&saved_); }
    ~CursorRestore() { ::SetCursorPos(saved_.x, saved_.y); }
    CursorRestore(const CursorRestore&) = delete;
    CursorRestore& operator=(const CursorRestore&) = delete;

private:
    POINT saved_ {};
};

// Runs `driver` on a helper thread while `run` (a DoModal) runs here. When the
// driver returns without ending the dialog, the dialog is cancelled so that a
// failed step cannot hang the test.
template <class Run>
auto RunDriven(const wchar_t* caption, Run&& run, const std::function<void(HWND)>& driver)
{
    std::thread helper([&] {
        const HWND dialog = WaitForDialog(caption);
        EXPECT_NE(nullptr, dialog) << "no dialog with the caption appeared";
        if (dialog) {
            driver(dialog);
            if (!WaitUntil([&] { return !::IsWindow(dialog); }, 30000)) {
                ADD_FAILURE() << "the dialog was still open after its driver";
                ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        }
    });
    auto result = run();
    helper.join();
    return result;
}

} // namespace MektoTest
