/*
 * Adapts edit boxes by stepping in before or after the system control handles a message. The
 * classes do so through WindowProc overrides, reflected notifications and message handlers, while
 * the decimal filter replaces the window procedure of an existing edit box and passes on what it
 * does not refuse. UpdateScrollBar runs after changes of text or size, and MektoCommentEdit
 * inherits that and adds its own colours and focus rule. The two strings of the decimal filter are
 * shared by the boxes it is attached to.
 */
#include "ui/toolkit/EditControls.h"

#include "resources/StringIds.h"

#include <imm.h>

#include <cwchar>

namespace {

constexpr UINT kDecimalLimit = 19;
// The input method is composing: its keys arrive as this code.
constexpr UINT kProcessKey = VK_PROCESSKEY;

// Changes the conversion mode and writes the sentence mode back as it was read. A window without
// an input context is left alone.
void SetAlphanumericMode(HWND window)
{
    HIMC context = ::ImmGetContext(window);
    if (!context)
        return;
    DWORD conversion = 0;
    DWORD sentence = 0;
    ::ImmGetConversionStatus(context, &conversion, &sentence);
    ::ImmSetConversionStatus(context, IME_CMODE_ALPHANUMERIC, sentence);
    ::ImmReleaseContext(window, context);
}

} // namespace

// ------------------------------------------------------------ AutoVerticalScrollEdit

BEGIN_MESSAGE_MAP(AutoVerticalScrollEdit, CEdit)
    ON_CONTROL_REFLECT_EX(EN_CHANGE, &AutoVerticalScrollEdit::OnChange)
END_MESSAGE_MAP()

LRESULT AutoVerticalScrollEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A multi-line edit sends no EN_CHANGE for WM_SETTEXT, so OnChange would miss text set by the
    // program.
    if (message == WM_SETTEXT) {
        CEdit::WindowProc(message, wParam, lParam);
        UpdateScrollBar();
        return 0;
    }
    const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
    // Checked after the base class has handled the new size, because wrapping can change the line
    // count.
    if (message == WM_SIZE)
        UpdateScrollBar();
    return result;
}

BOOL AutoVerticalScrollEdit::OnChange()
{
    UpdateScrollBar();
    return FALSE; // the parent hears of the change too
}

void AutoVerticalScrollEdit::UpdateScrollBar()
{
    if (!m_hWnd)
        return;
    const int lines = GetLineCount();
    // The line height is measured as the distance between the first two lines, so two lines must
    // exist.
    if (lines <= 1)
        return;
    const LRESULT first = SendMessage(EM_POSFROMCHAR, 0);
    const LRESULT second = SendMessage(EM_POSFROMCHAR, static_cast<WPARAM>(SendMessage(EM_LINEINDEX, 1)));
    // A position above the visible area is negative, so the high words are read as signed. With
    // first lines at -32 and -16 the height is 16 however far the text is scrolled, and 5 lines
    // need 80 pixels.
    const int lineHeight = static_cast<short>(HIWORD(second)) - static_cast<short>(HIWORD(first));
    CRect client;
    GetClientRect(&client);
    if (client.Height() < lines * lineHeight) {
        ShowScrollBar(SB_VERT, TRUE);
        // A wParam of 1 asks for the whole frame to be repainted, including the scroll bar.
        SendMessage(WM_NCPAINT, 1);
    } else {
        ShowScrollBar(SB_VERT, FALSE);
    }
}

// ------------------------------------------------------------ MektoCommentEdit

BEGIN_MESSAGE_MAP(MektoCommentEdit, AutoVerticalScrollEdit)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

MektoCommentEdit::MektoCommentEdit()
    : m_backgroundColor(::GetSysColor(COLOR_WINDOW)), m_textColor(::GetSysColor(COLOR_WINDOWTEXT))
{
    // The brush is made once from the initial colour. Code that changes m_backgroundColor must
    // also recreate the brush, or text and box will have different backgrounds.
    m_backgroundBrush.CreateSolidBrush(m_backgroundColor);
}

HBRUSH MektoCommentEdit::CtlColor(CDC* dc, UINT kind)
{
    // Read-only and disabled edits ask for the static colours.
    if (kind != CTLCOLOR_STATIC)
        return nullptr;
    dc->SetBkColor(m_backgroundColor);
    dc->SetTextColor(m_textColor);
    return m_backgroundBrush;
}

// Answers for the editable state, while CtlColor covers the static colours. Only the brush is
// supplied here; the text colours of the DC stay as they are.
BOOL MektoCommentEdit::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_CTLCOLOREDIT) {
        if (result)
            *result = reinterpret_cast<LRESULT>(static_cast<HBRUSH>(m_backgroundBrush));
        return TRUE;
    }
    return AutoVerticalScrollEdit::OnChildNotify(message, wParam, lParam, result);
}

LRESULT MektoCommentEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The edit control creates its caret and sends EN_SETFOCUS while handling WM_SETFOCUS, so
    // dropping the message prevents both.
    if ((message == WM_SETFOCUS || message == WM_CONTEXTMENU) && !m_interactive)
        return 0;
    return AutoVerticalScrollEdit::WindowProc(message, wParam, lParam);
}

// ------------------------------------------------------------ EditCtrlEx

BEGIN_MESSAGE_MAP(EditCtrlEx, CEdit)
    ON_CONTROL_REFLECT_EX(EN_SETFOCUS, &EditCtrlEx::OnSetFocusReflect)
    ON_CONTROL_REFLECT_EX(EN_KILLFOCUS, &EditCtrlEx::OnKillFocusReflect)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

BOOL EditCtrlEx::OnSetFocusReflect()
{
    // Set before SelectOnFocus runs, so an override already sees the edit as focused.
    m_hasFocus = TRUE;
    if (m_selectOnFocus)
        SelectOnFocus();
    // FALSE lets the notification go on to the parent.
    return FALSE;
}

BOOL EditCtrlEx::OnKillFocusReflect()
{
    m_hasFocus = FALSE;
    return FALSE;
}

void EditCtrlEx::OnLButtonDown(UINT flags, CPoint point)
{
    // The focusing click must not place the caret over the selection that
    // SelectOnFocus has just made.
    if (m_selectOnFocus && ::GetFocus() != m_hWnd) {
        // SetFocus leads through EN_SETFOCUS and OnSetFocusReflect to SelectOnFocus. The click
        // ends here; once the edit has the focus, later clicks reach the base class and place the
        // caret.
        SetFocus();
        return;
    }
    CEdit::OnLButtonDown(flags, point);
}

// ------------------------------------------------------------ PasswordInputEdit

BEGIN_MESSAGE_MAP(PasswordInputEdit, CEdit)
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

void PasswordInputEdit::PreSubclassWindow()
{
    CEdit::PreSubclassWindow();
    SetAlphanumericMode(m_hWnd);
}

// A key taken by the input method is not passed on. The user gets a message, and the mode goes
// back to alphanumeric so that the next key arrives as an ordinary one.
void PasswordInputEdit::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key != kProcessKey) {
        CEdit::OnKeyDown(key, repeat, flags);
        return;
    }
    CString text;
    text.LoadString(IDS_KOREAN_PASSWORD);
    CString caption;
    caption.LoadString(IDS_APP_TITLE);
    ::MessageBoxW(m_hWnd, text.GetString(), caption.GetString(), MB_OK);
    SetAlphanumericMode(m_hWnd);
}

// ------------------------------------------------------------ decimal filter

namespace {

// Kept for the life of the program, because the balloon tip is given pointers into these strings.
CString g_decimalTitle;
CString g_decimalText;

// Finds the previous procedure in the window's user data, so an edit box with this filter cannot
// use GWLP_USERDATA for anything else. WM_CHAR is the one message it examines.
LRESULT CALLBACK DecimalEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto previous = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_CHAR) {
        const wchar_t typed = static_cast<wchar_t>(wParam);
        // Besides digits and the point, the codes for backspace, tab, line feed, return and escape
        // pass, so editing and dialog keys keep working.
        bool accepted = (typed >= L'0' && typed <= L'9') || typed == L'.' || typed == 8 || typed == 9
            || typed == 10 || typed == 13 || typed == 27;
        if (typed == L'.') {
            // Room for 20 characters and the terminator, enough for the kDecimalLimit characters a
            // user can type. With 12.5 in the box, another point is refused.
            wchar_t text[21] {};
            ::GetWindowTextW(window, text, 21);
            if (::wcschr(text, L'.'))
                accepted = false;
        }
        if (!accepted) {
            EDITBALLOONTIP tip {};
            tip.cbStruct = sizeof(tip);
            tip.pszTitle = g_decimalTitle.GetString();
            tip.pszText = g_decimalText.GetString();
            tip.ttiIcon = TTI_ERROR;
            ::SendMessageW(window, EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(&tip));
            // Returning without calling the previous procedure is what drops the character.
            return 0;
        }
    }
    return previous ? ::CallWindowProcW(previous, window, message, wParam, lParam)
                    : ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

BOOL SubclassDecimalEdit(HWND edit)
{
    // Longer class names are cut to 10 characters, which still cannot equal the four letters of
    // Edit.
    wchar_t className[11] {};
    if (!edit || !::GetClassNameW(edit, className, 11) || ::_wcsicmp(className, L"Edit") != 0)
        return FALSE;
    if (g_decimalTitle.IsEmpty())
        g_decimalTitle.LoadString(IDS_DECIMAL_REFUSED_TITLE);
    if (g_decimalText.IsEmpty())
        g_decimalText.LoadString(IDS_DECIMAL_REFUSED_TEXT);
    ::SendMessageW(edit, EM_LIMITTEXT, kDecimalLimit, 0);
    // A second subclassing would make the filter its own previous procedure
    // and recurse without end.
    if (::GetWindowLongPtrW(edit, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&DecimalEditProc))
        return TRUE;
    // The previous procedure is in place before the filter can be called.
    ::SetWindowLongPtrW(edit, GWLP_USERDATA, ::GetWindowLongPtrW(edit, GWLP_WNDPROC));
    ::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DecimalEditProc));
    return TRUE;
}
