/*
 * Shows the archive comment in a modeless child dialog and lets the user hide it. The caller sets
 * commentText and then calls ShowComment, which converts the line breaks for the edit box;
 * GetShownComment reads back what the box holds. WindowProc paints the background itself and
 * passes a click on the close button on to the main frame, which hides the pane.
 */
#include "ui/mainwindow/BottomSection.h"

#include "resources/ImageIds.h"
#include "resources/MainWindowIds.h"
#include "ui/controllers/GuiManager.h"
#include "ui/mainwindow/MektoMain.h"

#include <vector>

BottomSection::BottomSection() : BaseDialog(IDD_BOTTOM_SECTION, nullptr) {}

BOOL BottomSection::Create(CWnd* parent)
{
    return CDialog::Create(IDD_BOTTOM_SECTION, parent);
}

BOOL BottomSection::OnInitDialog()
{
    // Both members must own their windows before InitControls runs, because it sets them up and
    // invalidates the button.
    closeButton_.SubclassDlgItem(IDC_BS_CLOSE, this);
    commentEdit_.SubclassDlgItem(IDC_BS_COMMENT, this);
    return BaseDialog::OnInitDialog();
}

void BottomSection::SetupAnchors()
{
    AddAnchor(IDC_BS_CAPTION, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepTop | LayoutAnchor::kKeepRight);
    AddAnchor(IDC_BS_CLOSE, LayoutAnchor::kKeepTop | LayoutAnchor::kKeepRight);
    AddAnchor(IDC_BS_COMMENT,
        LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepTop | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
}

void BottomSection::InitControls()
{
    closeButton_.m_imageKind = MektoImageButton::kBitmaps;
    // Each state loads its own copy of the glyph because a CBitmap deletes the handle it holds;
    // one shared handle would be deleted several times. DeleteObject empties a state that was
    // filled before, so that Attach does not drop a handle.
    for (CBitmap& state : closeButton_.m_bitmaps) {
        state.DeleteObject();
        if (HBITMAP glyph = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_NOTIFICATION_CLOSE)))
            state.Attach(glyph);
    }
    closeButton_.m_transparentColor = RGB(255, 0, 255);
    closeButton_.m_style = 3;
    closeButton_.Invalidate();
    // The comment can take the focus and show the edit menu, so that it can
    // be selected and copied; it stays read-only.
    commentEdit_.m_interactive = TRUE;
}

void BottomSection::ShowComment()
{
    // Without a window the text only stays in commentText, and ShowComment has to be called again
    // once the box exists.
    if (!m_hWnd)
        return;
    // The box shows line breaks only as CR LF.
    std::wstring text;
    // Only a line feed with no carriage return before it gets one: "a\nb\r\nc" becomes
    // "a\r\nb\r\nc".
    for (size_t index = 0; index < commentText.size(); ++index) {
        if (commentText[index] == L'\n' && (index == 0 || commentText[index - 1] != L'\r'))
            text += L'\r';
        text += commentText[index];
    }
    ::SetDlgItemTextW(m_hWnd, IDC_BS_COMMENT, text.c_str());
    if (commentEdit_.m_hWnd)
        commentEdit_.UpdateScrollBar();
    ::InvalidateRect(::GetDlgItem(m_hWnd, IDC_BS_COMMENT), nullptr, TRUE);
}

std::wstring BottomSection::GetShownComment() const
{
    HWND box = m_hWnd ? ::GetDlgItem(m_hWnd, IDC_BS_COMMENT) : nullptr;
    if (!box)
        return {};
    std::vector<wchar_t> text(static_cast<size_t>(::GetWindowTextLengthW(box)) + 1, L'\0');
    ::GetWindowTextW(box, text.data(), static_cast<int>(text.size()));
    // The reported length is an upper bound, so the string is built up to the terminating null and
    // not from the whole buffer.
    return text.data();
}

LRESULT BottomSection::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_BS_CLOSE && HIWORD(wParam) == BN_CLICKED) {
            GUI::Manager* controller = GUI::GetController();
            if (MektoMain* frame = controller ? controller->GetMainFrame() : nullptr)
                frame->HideSection(FALSE);
            return 0;
        }
        break;
    case WM_PAINT: {
        PAINTSTRUCT paint {};
        HDC dc = ::BeginPaint(m_hWnd, &paint);
        CRect client;
        GetClientRect(&client);
        ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
        HBRUSH line = ::CreateSolidBrush(RGB(204, 212, 221));
        const RECT top {client.left, client.top, client.right, client.top + 1};
        ::FillRect(dc, &top, line);
        ::DeleteObject(line);
        ::EndPaint(m_hWnd, &paint);
        return 0;
    }
    default:
        break;
    }
    return BaseDialog::WindowProc(message, wParam, lParam);
}
