/*
 * Shows the about box as two child dialogs, a picture page and a licence page, behind one tab
 * control. The pages find their files in the program folder when constructed and load them when
 * their controls are set up. The box creates both pages, pairs each with a tab and then sizes
 * itself around the picture page's scaled size. Neither page closes itself: the picture page posts
 * a close message to the box through its owner pointer. A missing picture or licence file leaves
 * the box usable.
 */
#include "ui/dialogs/AboutDialogs.h"

#include "app/Mediator.h"
#include "platform/FileNames.h"
#include "platform/FontEx.h"
#include "platform/OsVersion.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/toolkit/ThemeService.h"

#include <uxtheme.h>

#include <vector>

using DialogSupport::LoadText;

namespace {

constexpr UINT kProgramIconId = 10;
constexpr int kPageWidth = 439;
constexpr int kPageHeight = 272;
// Plain pixels, not scaled with the DPI, unlike the page size.
constexpr int kMargin = 7;
// A click this near the picture's edge is not taken as closing the box.
constexpr int kEdgeBand = 10;
constexpr COLORREF kVersionColour = RGB(0x5F, 0x6A, 0x7B);
constexpr COLORREF kLinkColour = RGB(0xFF, 0x78, 0x35);

// The horizontal value serves for both directions, so the picture keeps its proportions.
int ScreenDpiX()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

// Takes the folder from the mediator, or from the running module's path when there is no mediator
// or its folder is empty.
std::wstring InProgramFolder(const wchar_t* name)
{
    Mediator* mediator = Mediator::GetInstance();
    std::wstring folder = mediator ? mediator->GetProgramFolder() : std::wstring();
    if (folder.empty()) {
        wchar_t path[MAX_PATH] {};
        ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        folder = path;
        // Keeps the last backslash: "C:\App\app.exe" becomes "C:\App\". With no backslash at all,
        // npos + 1 wraps to 0 and the whole text goes, leaving just the bare name to be returned.
        folder.erase(folder.find_last_of(L'\\') + 1);
    }
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder + name;
}

// Same fallback as for the folder, but the result is the full path of the program file, whose
// version the picture page shows.
std::wstring ProgramFile()
{
    Mediator* mediator = Mediator::GetInstance();
    if (mediator && !mediator->GetProgramPath().empty())
        return mediator->GetProgramPath();
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

void SetBigIcon(CWnd& window)
{
    // LoadIconW gives a shared icon, so nobody has to destroy it. Without the resource the window
    // keeps the icon it has.
    if (HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kProgramIconId)))
        window.SetIcon(icon, TRUE);
}

} // namespace

// --- the picture page ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(AboutImageDlg, BaseDialog)
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONUP()
    ON_WM_CTLCOLOR()
    ON_STN_CLICKED(IDC_ABT_LINK, &AboutImageDlg::OnLinkClicked)
END_MESSAGE_MAP()

AboutImageDlg::AboutImageDlg()
    : BaseDialog(IDD_ABOUT_IMAGE, nullptr), picturePath(InProgramFolder(L"splash.png")), programPath(ProgramFile())
{
}

// MulDiv rounds to the nearest pixel: at 120 DPI the page is 549 x 340, from 548.75 and 340.
SIZE AboutImageDlg::GetPageSize()
{
    const int dpi = ScreenDpiX();
    return {::MulDiv(kPageWidth, dpi, 96), ::MulDiv(kPageHeight, dpi, 96)};
}

void AboutImageDlg::CanClose(BOOL, BOOL* allow)
{
    // Enter and Esc in a page belong to the about box.
    *allow = FALSE;
}

// The order in the array matters: InitControls takes 0 as the link, 1 as the version and 2 to 4 as
// the labels it blanks.
void AboutImageDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ABT_LINK, m_labels[0]);
    DDX_Control(dx, IDC_ABT_VERSION, m_labels[1]);
    DDX_Control(dx, IDC_ABT_LABEL_1, m_labels[2]);
    DDX_Control(dx, IDC_ABT_LABEL_2, m_labels[3]);
    DDX_Control(dx, IDC_ABT_LABEL_3, m_labels[4]);
}

void AboutImageDlg::InitControls()
{
    // FromFile can return an object for a file it could not load, so the status decides. A bad
    // image is deleted and the picture stays null, which OnEraseBkgnd answers with a plain
    // background. GDI+ must already be started.
    auto* image = Gdiplus::Image::FromFile(picturePath.c_str());
    if (image && image->GetLastStatus() == Gdiplus::Ok)
        picture.reset(image);
    else
        delete image;

    // A file without version information shows as 0.0.0.0.
    VS_FIXEDFILEINFO fixed {};
    if (!GetFileFixedVersion(programPath.c_str(), fixed))
        fixed = VS_FIXEDFILEINFO {};
    CString version;
    // Each 32-bit half holds two numbers, high word first: 0x00020005 and 0x0001000A give
    // 2.5.1.10.
    version.Format(L"%d.%d.%d.%d", HIWORD(fixed.dwFileVersionMS), LOWORD(fixed.dwFileVersionMS),
        HIWORD(fixed.dwFileVersionLS), LOWORD(fixed.dwFileVersionLS));

    const int dpi = ScreenDpiX();
    // Font and text are set before SizeToText so that the label is measured with the bold version
    // string. The move afterwards keeps that size.
    TransparentLabel& versionLabel = m_labels[1];
    versionLabel.m_font.Description().lfWeight = FW_BOLD;
    versionLabel.m_font.Recreate();
    versionLabel.m_textColor = kVersionColour;
    versionLabel.SetWindowText(version);
    versionLabel.SizeToText();
    versionLabel.SetWindowPos(nullptr, ::MulDiv(360, dpi, 96), ::MulDiv(25, dpi, 96), 0, 0,
        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    TransparentLabel& link = m_labels[0];
    link.m_cursor = ::LoadCursorW(nullptr, IDC_HAND);
    link.m_textColor = kLinkColour;
    link.SizeToText();
    link.SetWindowPos(nullptr, ::MulDiv(38, dpi, 96), ::MulDiv(206, dpi, 96), 0, 0,
        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    for (int i = 2; i < 5; ++i)
        m_labels[i].SetWindowText(L"");
}

// Stretches the picture over the scaled page size. TRUE tells Windows that the background is done,
// so nothing is erased over it.
BOOL AboutImageDlg::OnEraseBkgnd(CDC* dc)
{
    const SIZE page = GetPageSize();
    if (picture) {
        Gdiplus::Graphics graphics(dc->m_hDC);
        graphics.DrawImage(picture.get(), 0, 0, page.cx, page.cy);
    } else {
        CRect client;
        GetClientRect(&client);
        ::FillRect(dc->m_hDC, &client, ::GetSysColorBrush(COLOR_WINDOW));
    }
    return TRUE;
}

// A hollow brush and transparent text mode let the picture show through the labels. The brush is a
// stock object and needs no deleting.
HBRUSH AboutImageDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    if (kind == CTLCOLOR_STATIC) {
        dc->SetBkMode(TRANSPARENT);
        return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
    }
    return BaseDialog::OnCtlColor(dc, window, kind);
}

void AboutImageDlg::OnLinkClicked()
{
    DialogSupport::OpenHelpPage(IDS_HOME_PAGE);
}

// Closes the box on a click at least kEdgeBand pixels inside the page. For a client area of 439 x
// 272 that is x from 10 to 428 and y from 10 to 261, as PtInRect leaves out the right and bottom
// edges. WM_CLOSE is posted, not sent, so this handler returns before the box starts to take the
// page down.
void AboutImageDlg::OnLButtonUp(UINT flags, CPoint point)
{
    BaseDialog::OnLButtonUp(flags, point);
    CRect inner;
    GetClientRect(&inner);
    inner.DeflateRect(kEdgeBand, kEdgeBand);
    if (inner.PtInRect(point) && owner && owner->GetSafeHwnd())
        owner->PostMessage(WM_CLOSE);
}

// --- the licence page ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(AboutLicenceDlg, BaseDialog)
END_MESSAGE_MAP()

AboutLicenceDlg::AboutLicenceDlg() : BaseDialog(IDD_ABOUT_LICENCE, nullptr), licencePath(InProgramFolder(L"License.txt"))
{
}

// As on the picture page, Enter and Esc must not end the page on its own inside the box.
void AboutLicenceDlg::CanClose(BOOL, BOOL* allow)
{
    *allow = FALSE;
}

void AboutLicenceDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ABT_LICENCE, m_text);
}

void AboutLicenceDlg::SetupAnchors()
{
    using A = LayoutAnchor;
    AddAnchor(IDC_ABT_LICENCE, A::kKeepLeft | A::kKeepTop | A::kKeepRight | A::kKeepBottom);
}

// Reads the whole file first and then picks the decoding by its first two bytes: FF FE means
// UTF-16, anything else the system's ANSI code page. If the file cannot be opened, the text
// control is left as it was.
void AboutLicenceDlg::InitControls()
{
    HANDLE file = PathExists(licencePath.c_str())
        ? ::CreateFileW(licencePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
              FILE_ATTRIBUTE_NORMAL, nullptr)
        : INVALID_HANDLE_VALUE;
    if (file != INVALID_HANDLE_VALUE) {
        std::vector<char> bytes;
        char piece[1024];
        DWORD got = 0;
        // At the end of the file ReadFile succeeds with 0 bytes, so both conditions are needed to
        // stop.
        while (::ReadFile(file, piece, sizeof(piece), &got, nullptr) && got > 0)
            bytes.insert(bytes.end(), piece, piece + got);
        ::CloseHandle(file);
        std::wstring text;
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
            static_cast<unsigned char>(bytes[1]) == 0xFE) {
            // Whole UTF-16 characters only: an odd last byte is dropped
            // rather than read together with what lies beyond the file.
            const size_t characters = bytes.size() / 2;
            // Seven bytes, for example, give three characters.
            text.assign(characters, L'\0');
            memcpy(text.data(), bytes.data(), characters * 2);
            // The text ends at the first null character, if there is one.
            const size_t end = text.find(L'\0');
            if (end != std::wstring::npos)
                text.erase(end);
        } else if (!bytes.empty()) {
            // The first call only counts the characters. The byte count is passed explicitly, so
            // no terminator is needed in the data and none is counted.
            const int length = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                nullptr, 0);
            text.assign(static_cast<size_t>(length), L'\0');
            ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
        }
        m_text.SetWindowText(text.c_str());
    }
    m_text.m_interactive = TRUE;
}

// --- the about box ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(AboutDlg, BaseDialog)
END_MESSAGE_MAP()

AboutDlg::AboutDlg() : BaseDialog(IDD_ABOUT, nullptr)
{
}

void AboutDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ABT_TABS, m_tabs);
    DDX_Control(dx, IDC_ABT_PAGES, m_pages);
}

// The pages are children of the tab control. A page and its tab are added together and only if the
// page could be created, so tab and page positions stay in step when one is missing.
void AboutDlg::InitControls()
{
    SetWindowText(LoadText(IDS_APP_TITLE).c_str());
    SetBigIcon(*this);
    m_tabs.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetSystemUiFont()), TRUE);

    if (imagePage.Create(IDD_ABOUT_IMAGE, &m_tabs)) {
        imagePage.owner = this;
        m_pages.AddPage(&imagePage);
        m_tabs.InsertItem(0, LoadText(IDS_TAB_PROGRAM_INFORMATION).c_str());
    }
    if (licencePage.Create(IDD_ABOUT_LICENCE, &m_tabs)) {
        m_pages.AddPage(&licencePage);
        m_tabs.InsertItem(1, LoadText(IDS_TAB_COPYRIGHTS).c_str());
    }
    // FitPanel needs to know the panel, so it is assigned first.
    m_tabs.m_panel = &m_pages;
    m_tabs.FitPanel();
    m_pages.ShowPage(m_tabs.GetCurSel() >= 0 ? m_tabs.GetCurSel() : 0);
    m_tabs.SetCurSel(0);
    m_pages.ShowPage(0);
}

// Works from the inside out: picture page, tab control, then window.
void AboutDlg::RestoreWindowSize()
{
    // The theme state is read while the service is held; the pointer is not used after the
    // release.
    ThemeService* service = ThemeService::Acquire();
    const BOOL themed = service && service->m_themedDrawingWanted && ::IsAppThemed() && ::IsThemeActive();
    ThemeService::Release();

    const SIZE wanted = AboutImageDlg::GetPageSize();
    CRect current;
    m_tabs.GetPageRect(&current);
    CRect tabs;
    m_tabs.GetWindowRect(&tabs);
    // Adds what the tab control needs around its page area. With a control 500 wide and a page
    // area of 490, the new width is 439 + 10 = 449 at 96 DPI.
    const int width = tabs.Width() + wanted.cx - current.Width();
    const int height = tabs.Height() + wanted.cy - current.Height();
    m_tabs.SetWindowPos(nullptr, kMargin, kMargin, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

    CRect window;
    GetWindowRect(&window);
    CRect client;
    GetClientRect(&client);
    // Window minus client area is the frame. A frame of 16 with tabs of 449 gives 16 + 449 + 14 =
    // 479.
    int outerWidth = window.Width() - client.Width() + width + 2 * kMargin;
    int outerHeight = window.Height() - client.Height() + height + 2 * kMargin;
    if (themed) {
        outerWidth -= ::GetSystemMetrics(SM_CXDLGFRAME);
        outerHeight -= ::GetSystemMetrics(SM_CYDLGFRAME);
    }
    // The size is set before the position, so that the box is centred with its final size.
    SetWindowPos(nullptr, 0, 0, outerWidth, outerHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const CRect centred = GetRectCenteredOnWorkArea();
    SetWindowPos(nullptr, centred.left, centred.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_tabs.FitPanel();
}

// The pages are members and outlive their windows, so the windows are destroyed here explicitly.
// One that was never created is skipped.
void AboutDlg::OnDialogDestroy()
{
    if (imagePage.GetSafeHwnd())
        imagePage.DestroyWindow();
    if (licencePage.GetSafeHwnd())
        licencePage.DestroyWindow();
}
