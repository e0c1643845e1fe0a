#include "ui/mainwindow/BottomSection.h"

#include "resources/MainWindowIds.h"

#include <vector>

BOOL BottomSection::Create(CWnd* parent)
{
    return CDialog::Create(IDD_BOTTOM_SECTION, parent);
}

void BottomSection::ShowComment()
{
    if (!m_hWnd)
        return;
    // The box shows line breaks only as CR LF.
    std::wstring text;
    for (size_t index = 0; index < commentText.size(); ++index) {
        if (commentText[index] == L'\n' && (index == 0 || commentText[index - 1] != L'\r'))
            text += L'\r';
        text += commentText[index];
    }
    ::SetDlgItemTextW(m_hWnd, IDC_BS_COMMENT, text.c_str());
    ::InvalidateRect(::GetDlgItem(m_hWnd, IDC_BS_COMMENT), nullptr, TRUE);
}

std::wstring BottomSection::GetShownComment() const
{
    HWND box = m_hWnd ? ::GetDlgItem(m_hWnd, IDC_BS_COMMENT) : nullptr;
    if (!box)
        return {};
    std::vector<wchar_t> text(static_cast<size_t>(::GetWindowTextLengthW(box)) + 1, L'\0');
    ::GetWindowTextW(box, text.data(), static_cast<int>(text.size()));
    return text.data();
}

LRESULT BottomSection::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZE && m_hWnd) {
        const int width = LOWORD(lParam);
        const int height = HIWORD(lParam);
        CRect caption(4, 3, 4 + 300, 3 + 9);
        ::MapDialogRect(m_hWnd, &caption);
        ::MoveWindow(::GetDlgItem(m_hWnd, IDC_BS_CAPTION), caption.left, caption.top, width - 2 * caption.left,
                     caption.Height(), TRUE);
        const int top = caption.bottom + caption.top;
        ::MoveWindow(::GetDlgItem(m_hWnd, IDC_BS_COMMENT), 0, top, width, height > top ? height - top : 0, TRUE);
    }
    if (message == WM_ERASEBKGND) {
        CRect area;
        ::GetClientRect(m_hWnd, &area);
        auto dc = reinterpret_cast<HDC>(wParam);
        ::FillRect(dc, &area, ::GetSysColorBrush(COLOR_BTNFACE));
        HBRUSH line = ::CreateSolidBrush(RGB(204, 212, 221));
        RECT top {area.left, area.top, area.right, area.top + 1};
        ::FillRect(dc, &top, line);
        ::DeleteObject(line);
        return TRUE;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
