/*
 * Shows one owner-drawn button per entry and reports the kind of the one pressed. The header step
 * sizes the window from the number of entries, and the button step then places the buttons inside
 * that client area. A WM_EXECUTE_ACTION message stores its wParam as the chosen kind and closes
 * the dialog. The paint handlers draw the white background and the grey line below the header.
 */
#include "ui/dialogs/AutoRunDlg.h"

#include "platform/DisplayText.h"
#include "resources/DialogIds.h"
#include "ui/dialogs/DialogSupport.h"

#include <shellapi.h>

namespace {

constexpr UINT kProgramIconId = 10;
constexpr UINT kFirstButtonId = 4100;
constexpr char kUsageCode[] = "95";

} // namespace

BEGIN_MESSAGE_MAP(AutoRunDlg, BaseDialog)
    ON_WM_PAINT()
    ON_WM_CTLCOLOR()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_EXECUTE_ACTION, &AutoRunDlg::OnExecuteAction)
END_MESSAGE_MAP()

AutoRunDlg::AutoRunDlg(CWnd* owner, const wchar_t* archiveName)
    : BaseDialog(IDD_AUTO_RUN, owner), m_archiveName(archiveName ? archiveName : L"")
{
}

// Both icons belong to the dialog: SHGetFileInfo and LoadImage without LR_SHARED hand out icons
// the caller must destroy. The big icon from LoadIcon is shared and must not be destroyed.
AutoRunDlg::~AutoRunDlg()
{
    if (m_archiveIcon)
        ::DestroyIcon(m_archiveIcon);
    if (m_smallIcon)
        ::DestroyIcon(m_smallIcon);
}

void AutoRunDlg::InitControls()
{
    // The order matters: CreateButtons takes the right edge of the buttons from the client width
    // set here.
    LayoutHeader();
    CreateButtons();
}

void AutoRunDlg::LayoutHeader()
{
    const HINSTANCE module = AfxGetResourceHandle();
    if (HICON big = ::LoadIconW(module, MAKEINTRESOURCEW(kProgramIconId)))
        SetIcon(big, TRUE);
    m_smallIcon = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON, 16, 16, 0));
    if (m_smallIcon)
        SetIcon(m_smallIcon, FALSE);

    SHFILEINFOW info {};
    const UINT flags = SHGFI_ICON | SHGFI_DISPLAYNAME | SHGFI_TYPENAME;
    // An archive whose file is gone by now still gets the icon of its type.
    if (!::SHGetFileInfoW(m_archiveName, 0, &info, sizeof(info), flags))
        ::SHGetFileInfoW(m_archiveName, FILE_ATTRIBUTE_NORMAL, &info, sizeof(info), flags | SHGFI_USEFILEATTRIBUTES);
    // Stays null when both queries fail, because info starts zeroed.
    m_archiveIcon = info.hIcon;
    const HWND iconControl = ::GetDlgItem(m_hWnd, IDC_ARN_ICON);
    if (m_archiveIcon)
        ::SendMessageW(iconControl, STM_SETICON, reinterpret_cast<WPARAM>(m_archiveIcon), 0);
    ::SetWindowPos(iconControl, nullptr, ScaleXForDpi(kLeftMargin), ScaleYForDpi(23), 0, 0,
        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    // 13 points bold, measured on the main window's screen.
    CWnd* main = AfxGetMainWnd();
    // A null handle makes GetDC return the DC of the whole screen.
    const HWND measured = main ? main->GetSafeHwnd() : nullptr;
    const HDC screen = ::GetDC(measured);
    m_boldFont.Description().lfWeight = FW_BOLD;
    // A negative height asks for the character height without internal leading. At 96 dpi, 13
    // points give -17; at 144 dpi, -26.
    m_boldFont.Description().lfHeight = -::MulDiv(13, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    m_boldFont.Recreate();
    const HWND name = ::GetDlgItem(m_hWnd, IDC_ARN_NAME);
    ::SetWindowPos(name, nullptr, ScaleXForDpi(60), ScaleYForDpi(24), ScaleXForDpi(280), ScaleYForDpi(25),
        SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(name, WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont.Handle()), FALSE);
    // The name has to be measured in the font it is shown in. The old font goes back before the DC
    // is released.
    const HGDIOBJ previous = ::SelectObject(screen, m_boldFont.Handle());
    // The fitting leaves out the ".." it appends: without room for it a
    // shortened name would run past the label and lose its extension's end.
    SIZE dots {};
    ::GetTextExtentPoint32W(screen, L"..", 2, &dots);
    const RECT fit {0, 0, ScaleXForDpi(kNameWidth) - dots.cx, 0};
    const std::wstring shown = FitFileNameToWidth(screen, m_archiveName, fit);
    ::SelectObject(screen, previous);
    ::ReleaseDC(measured, screen);
    ::SetWindowTextW(name, shown.c_str());

    const int count = static_cast<int>(entries.size());
    // Three entries give 3 * 50 + 10 + 85 + 25 = 270 units at 96 dpi, for the whole window
    // including its caption.
    const int height = count * kButtonPitch + 10 + kFirstButtonTop + 25;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, ScaleXForDpi(kWindowWidth), ScaleYForDpi(height),
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void AutoRunDlg::CreateButtons()
{
    CRect client;
    GetClientRect(&client);
    UINT id = kFirstButtonId;
    for (const AutoRunEntry& entry : entries) {
        // m_nextTop stays in 96-dpi units and is scaled here. The first button runs from 85 to
        // 121, the second from 135 to 171.
        const CRect place(ScaleXForDpi(kLeftMargin), ScaleYForDpi(m_nextTop), client.right - ScaleXForDpi(kLeftMargin),
                          ScaleYForDpi(m_nextTop + kButtonHeight));
        auto button = std::make_unique<ExecuteButton>();
        // A button that cannot be created is dropped and leaves no gap, as m_nextTop moves on
        // after a success. Its id is used up all the same.
        if (!button->Create(L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, place, this, id++))
            continue;
        button->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont().Handle()), FALSE);
        button->SetAction(entry);
        m_buttons.push_back(std::move(button));
        m_nextTop += kButtonPitch;
    }
}

BOOL AutoRunDlg::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    ::FillRect(dc->GetSafeHdc(), &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    // TRUE tells Windows that the background is done, so it is not erased again.
    return TRUE;
}

void AutoRunDlg::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const int y = ScaleYForDpi(kSeparatorY);
    const RECT line {client.left, y, client.right, y + 1};
    const HBRUSH grey = ::CreateSolidBrush(RGB(214, 214, 214));
    ::FillRect(dc.GetSafeHdc(), &line, grey);
    ::DeleteObject(grey);
}

HBRUSH AutoRunDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    const HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    // The name is drawn transparently over the white brush. Stock brushes need no deletion.
    if (window && window->GetSafeHwnd() == ::GetDlgItem(m_hWnd, IDC_ARN_NAME)) {
        dc->SetTextColor(RGB(0, 0, 0));
        dc->SetBkMode(TRANSPARENT);
        return white;
    }
    if (kind == CTLCOLOR_STATIC) {
        dc->SetBkColor(RGB(255, 255, 255));
        return white;
    }
    return BaseDialog::OnCtlColor(dc, window, kind);
}

LRESULT AutoRunDlg::OnExecuteAction(WPARAM wParam, LPARAM)
{
    chosenKind = static_cast<int>(wParam);
    // Kinds 1 to 6 are recorded as events 2 to 7, so kind 3 becomes 4. Other kinds close the
    // dialog without a record.
    if (chosenKind >= 1 && chosenKind <= 6)
        DialogSupport::RecordUsageEvent(chosenKind + 1, kUsageCode);
    EndDialog(IDOK);
    return 0;
}
