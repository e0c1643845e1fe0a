/*
 * Shows the progress and result of an archive job in a form view: a picture band on top, a content
 * dialog below it, a row of buttons and an optional banner. OnInitialUpdate builds these parts
 * once, after it has read the screen's dpi, because the layout is scaled by it. Job messages
 * arrive at the view, which relays them to the content, while button clicks travel the other way
 * to the parent frame. OnJobEnded moves the buttons from their running to their finished set, and
 * the cancel button then closes instead of asking. Pictures are decoded by the first paint that
 * needs them.
 */
#include "kestrix/frontend/MektoView.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cwctype>

#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/FileTypeIconCache.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/ServiceLibraries.h"
#include "kestrix/frontend/SystemFunctions.h"
#include "kestrix/frontend/ZipApp.h"
#include "resources/kestrix/ViewIds.h"

namespace {

// Read once per view, by the default constructor, which keeps a copy. A change made later affects
// views created after it, not one that already exists.
std::atomic<bool> g_protectionMode {false};

// The size at 96 dpi the frame takes at the first update, with and without
// the banner.
constexpr int kFrameWidthBanner = 730;
constexpr int kFrameWidth = 418;
constexpr int kFrameHeight = 438;
// From here on, values at 96 dpi inside the view. The content dialog starts where the top band
// ends, and its right edge, 12 + 377 = 389, is also the right edge of the cancel button.
constexpr int kTopHeight = 80;
constexpr int kContentLeft = 12;
constexpr int kContentWidth = 377;
constexpr int kContentHeight = 271;
constexpr int kButtonMargin = 12;
constexpr int kButtonGap = 8;
// The picture is drawn 24 wide (693 - 669); its height comes from its own aspect ratio, not from
// the bottom given here.
constexpr RECT kMarkRect {669, 96, 693, 114};
// Measured from the client's right edge to the banner's left edge: 312 less the width of 300
// leaves a margin of 12 on the right.
constexpr int kBannerRightOffset = 312;
constexpr int kBannerTop = 136;
constexpr int kBannerWidth = 300;
constexpr int kBannerHeight = 250;

// A directory, a missing file and a path whose attributes can't be read all give false.
bool IsExistingFile(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// From the last dot after the last backslash, lower-cased; empty without one.
std::wstring LowerExtension(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    const size_t dot = path.find_last_of(L'.');
    // A dot inside a folder name is no extension: in "C:\a.b\file" the dot is at 4 and the last
    // backslash at 6, so the result is empty. "x.tar.gz" gives ".gz", with the dot.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return {};
    std::wstring extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return extension;
}

// Draws the picture at the rectangle's top left, as wide as the rectangle and
// as high as its aspect ratio asks.
void DrawPictureAt(HDC dc, Gdiplus::Bitmap* picture, const RECT& rect)
{
    // The width is the divisor below, so a picture without one must stop here. A null picture is
    // the normal sign that nothing was loaded.
    if (!dc || !picture || picture->GetWidth() == 0)
        return;
    const int width = rect.right - rect.left;
    // Widened before multiplying so that the product can't overflow an int. A 48 by 36 picture in
    // a rectangle 24 wide becomes 24 * 36 / 48 = 18 high.
    const int height = static_cast<int>(static_cast<long long>(width) * picture->GetHeight() / picture->GetWidth());
    Gdiplus::Graphics graphics(dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    graphics.DrawImage(picture, rect.left, rect.top, width, height);
}

} // namespace

// A single archive must exist and must not end in ".tar". With several, one existing file is
// enough and extensions are not looked at, so two existing ".tar" files give true. An empty list
// gives false.
bool ShouldOfferArchiveDeletion(const std::vector<std::wstring>& archives)
{
    if (archives.size() == 1)
        return IsExistingFile(archives.front()) && LowerExtension(archives.front()) != L".tar";
    return std::any_of(archives.begin(), archives.end(), IsExistingFile);
}

// ---------------------------------------------------------------- embedded dialog

IMPLEMENT_DYNAMIC(CEmbeddedDialog, CDialogEx)

BEGIN_MESSAGE_MAP(CEmbeddedDialog, CDialogEx)
END_MESSAGE_MAP()

BOOL CEmbeddedDialog::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    ApplyDialogFont(m_hWnd);
    return TRUE;
}

// The base handler would end the dialog, which is wrong for a child that lives inside a view, so
// Enter is handed to the parent and the dialog stays.
void CEmbeddedDialog::OnOK()
{
    ::SendMessageW(::GetParent(m_hWnd), WM_KX_CHILD_ENTER, 0, 0);
}

// Escape must not end the child either. CMektoView answers this message as if its cancel button
// had been clicked.
void CEmbeddedDialog::OnCancel()
{
    ::SendMessageW(::GetParent(m_hWnd), WM_KX_CHILD_ESCAPE, 0, 0);
}

// ---------------------------------------------------------------- picture band

IMPLEMENT_DYNAMIC(CMektoTopView, CEmbeddedDialog)

BEGIN_MESSAGE_MAP(CMektoTopView, CEmbeddedDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_MESSAGE(WM_KX_TOP_STATE, &CMektoTopView::OnSetState)
END_MESSAGE_MAP()

CMektoTopView::CMektoTopView(UINT templateId, bool banner, bool protection)
    : CEmbeddedDialog(templateId), banner_(banner), protection_(protection)
{
}

UINT CMektoTopView::PictureForState(bool banner, bool protection, WPARAM state)
{
    // Columns: running (0, 1), all succeeded (2), partial (3), failed or cancelled.
    static constexpr UINT kPictures[2][2][4] = {
        {{IDP_KXV_TOP_RUNNING, IDP_KXV_TOP_DONE, IDP_KXV_TOP_PARTIAL, IDP_KXV_TOP_FAILED},
         {IDP_KXV_PROTECTED_RUNNING, IDP_KXV_PROTECTED_DONE, IDP_KXV_PROTECTED_PARTIAL, IDP_KXV_PROTECTED_FAILED}},
        {{IDP_KXV_BANNER_RUNNING, IDP_KXV_BANNER_DONE, IDP_KXV_BANNER_PARTIAL, IDP_KXV_BANNER_FAILED},
         {IDP_KXV_BANNER_PROTECTED_RUNNING, IDP_KXV_BANNER_PROTECTED_DONE, IDP_KXV_BANNER_PROTECTED_PARTIAL,
          IDP_KXV_BANNER_PROTECTED_FAILED}},
    };
    // The state is unsigned, so whatever is above 3 lands in the last column. State 3 with banner
    // and without protection reads kPictures[1][0][2], the partial banner picture.
    const size_t column = state <= 1 ? 0 : state == 2 ? 1 : state == 3 ? 2 : 3;
    return kPictures[banner ? 1 : 0][protection ? 1 : 0][column];
}

void CMektoTopView::OnSize(UINT, int cx, int cy)
{
    // Kept for the next paint. The width decides the scale of the picture, so the window must have
    // its size before the first drawing.
    drawRect_ = RECT {0, 0, cx, cy};
}

void CMektoTopView::OnPaint()
{
    PAINTSTRUCT paint {};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    DrawPicture(dc);
    ::EndPaint(m_hWnd, &paint);
}

LRESULT CMektoTopView::OnSetState(WPARAM state, LPARAM)
{
    const UINT picture = PictureForState(banner_, protection_, state);
    // States 0 and 1 share a picture, so going from one to the other keeps the decoded bitmap.
    if (picture != pictureId_) {
        pictureId_ = picture;
        picture_.reset();
        // Clearing the flag is what makes DrawPicture load the new picture; without it the band
        // would stay empty after the reset.
        pictureLoaded_ = false;
    }
    // Drawn at once while the window shows. The first state comes before the
    // window is shown, whose first paint loads and draws it: the first paint
    // comes after the job has started, and decoding and scaling the picture
    // cost as much as the rest of the window.
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    // A window counts as visible only if its parents are too, so a band already shown inside a
    // hidden frame still waits for the first paint.
    if (::IsWindowVisible(m_hWnd))
        ::UpdateWindow(m_hWnd);
    return 0;
}

void CMektoTopView::DrawPicture(HDC dc)
{
    if (!pictureLoaded_ && pictureId_) {
        // Set before the load, so a picture that can't be loaded is tried once and not again at
        // each paint.
        pictureLoaded_ = true;
        picture_ = LoadInterfacePng(pictureId_);
    }
    DrawPictureAt(dc, picture_.get(), drawRect_);
}

// ---------------------------------------------------------------- form view

IMPLEMENT_DYNCREATE(CMektoView, CFormView)

BEGIN_MESSAGE_MAP(CMektoView, CFormView)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_KX_VIEW_JOB_ENDED, &CMektoView::OnJobEnded)
    ON_MESSAGE(WM_KX_VIEW_PROGRESS_STATE, &CMektoView::OnProgressState)
    ON_MESSAGE(WM_KX_VIEW_PERCENT, &CMektoView::OnPercent)
    ON_MESSAGE(WM_KX_VIEW_TIMES, &CMektoView::OnTimes)
    ON_MESSAGE(WM_KX_VIEW_ITEM_TEXT, &CMektoView::OnItemText)
    ON_MESSAGE(WM_KX_VIEW_ITEM_RESULT, &CMektoView::OnItemResult)
    ON_MESSAGE(WM_KX_VIEW_HOLD_ROWS, &CMektoView::OnHoldRows)
    ON_MESSAGE(WM_KX_VIEW_ARCHIVE_TOTALS, &CMektoView::OnArchiveTotals)
    ON_MESSAGE(WM_KX_VIEW_ARCHIVES_DELETED, &CMektoView::OnArchivesDeleted)
    ON_MESSAGE(WM_KX_CHILD_ESCAPE, &CMektoView::OnChildEscape)
    ON_BN_CLICKED(IDC_KXV_DELETE, &CMektoView::OnDelete)
    ON_BN_CLICKED(IDC_KXV_PAUSE, &CMektoView::OnPause)
    ON_BN_CLICKED(IDC_KXV_RESTART, &CMektoView::OnRestart)
    ON_BN_CLICKED(IDC_KXV_OPEN_FOLDER, &CMektoView::OnOpenFolder)
    ON_BN_CLICKED(IDCANCEL, &CMektoView::OnCancelButton)
END_MESSAGE_MAP()

void CMektoView::SetProtectionMode(bool protection)
{
    g_protectionMode = protection;
}

// Dynamic creation calls a constructor without arguments, so both settings are fetched here and
// passed on.
CMektoView::CMektoView() : CMektoView(ShouldShowBanner(), g_protectionMode) {}

// The banner flag picks the dialog template here and later the frame width, the band's template
// and the banner area, so it must not change during the view's life.
CMektoView::CMektoView(bool banner, bool protection)
    : CFormView(banner ? IDD_KXV_VIEW_BANNER : IDD_KXV_VIEW), banner_(banner), protection_(protection)
{
}

CMektoView::~CMektoView() = default;

int CMektoView::Scale(int value) const
{
    // MulDiv rounds to the nearest whole number: 271 at 120 dpi is 338.75 and becomes 339.
    return ::MulDiv(value, dpi_, 96);
}

void CMektoView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    // A reused frame sends the first update again: the parts exist already.
    if (top_)
        return;
    TraceStartupStep(L"view update begun");
    // SWP_FRAMECHANGED makes Windows work out the borders anew; otherwise the client area would
    // still be reduced by the removed edge.
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
    ApplyDialogFont(m_hWnd);
    if (HDC dc = ::GetDC(m_hWnd)) {
        // Must come before the first call of Scale, which multiplies by this value.
        dpi_ = ::GetDeviceCaps(dc, LOGPIXELSX);
        ::ReleaseDC(m_hWnd, dc);
    }

    // The frame is sized before the client rectangle is read below, since the band and the buttons
    // are placed by that rectangle.
    if (HWND frame = ::GetParent(m_hWnd)) {
        ::SetWindowPos(frame, nullptr, 0, 0, Scale(banner_ ? kFrameWidthBanner : kFrameWidth), Scale(kFrameHeight),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Centred after the resize, because the position depends on the final size.
        if (CWnd* frameWindow = CWnd::FromHandle(frame))
            frameWindow->CenterWindow();
    }

    CRect client;
    GetClientRect(&client);
    top_ = std::make_shared<CMektoTopView>(banner_ ? IDD_KXV_TOP_BANNER : IDD_KXV_TOP, banner_, protection_);
    // If creation fails, top_ remains set but has no window. That is why OnJobEnded tests both the
    // pointer and its handle.
    if (top_->Create(banner_ ? IDD_KXV_TOP_BANNER : IDD_KXV_TOP, this)) {
        ::SetWindowPos(top_->m_hWnd, nullptr, 0, 0, client.Width(), Scale(kTopHeight),
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        // State 0 chooses the running picture, once the band has its size.
        top_->SendMessage(WM_KX_TOP_STATE, 0, 0);
    }

    content_ = std::make_shared<CMektoContentView>();
    if (content_->Create(IDD_KXV_CONTENT, this))
        ::SetWindowPos(content_->m_hWnd, nullptr, Scale(kContentLeft), Scale(kTopHeight), Scale(kContentWidth),
                       Scale(kContentHeight), SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);

    PlaceButtons();
    TraceStartupStep(L"view parts made");

    if (banner_) {
        // The mark itself is decoded by the first paint.
        markRect_ = RECT {Scale(kMarkRect.left), Scale(kMarkRect.top), Scale(kMarkRect.right), Scale(kMarkRect.bottom)};
    }

    CVySTSLibrary::GetInstance().ExecuteAction(L"Qvt1217_002");

    if (banner_)
        CreateBannerArea();
    CreateToolTip();
    TraceStartupStep(L"view updated");
}

// Moves the buttons but keeps the sizes their template gave them. It needs the final client size
// and dpi_.
void CMektoView::PlaceButtons()
{
    CRect client;
    GetClientRect(&client);
    const int bottom = client.bottom - Scale(kButtonMargin);
    auto sizeOf = [this](int id) {
        CRect rect;
        if (HWND button = ::GetDlgItem(m_hWnd, id))
            ::GetWindowRect(button, &rect);
        return rect.Size();
    };
    // Buttons are aligned by their bottom edges, so different heights still stand on one line.
    auto place = [this, bottom](int id, int left, SIZE size) {
        if (HWND button = ::GetDlgItem(m_hWnd, id))
            ::SetWindowPos(button, nullptr, left, bottom - size.cy, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    };

    place(IDC_KXV_DELETE, Scale(kButtonMargin), sizeOf(IDC_KXV_DELETE));
    const SIZE cancel = sizeOf(IDCANCEL);
    const int cancelLeft = Scale(kContentLeft + kContentWidth) - cancel.cx;
    place(IDCANCEL, cancelLeft, cancel);
    // These three share one place to the left of cancel, and the handlers show one while hiding
    // the others. With buttons 75 wide at 96 dpi, cancel starts at 389 - 75 = 314 and these at 314
    // - 8 - 75 = 231.
    for (int id : {IDC_KXV_PAUSE, IDC_KXV_RESTART, IDC_KXV_OPEN_FOLDER}) {
        const SIZE size = sizeOf(id);
        place(id, cancelLeft - Scale(kButtonGap) - size.cx, size);
    }
}

void CMektoView::CreateBannerArea()
{
    HWND area = ::GetDlgItem(m_hWnd, IDC_KXV_BANNER);
    if (!area)
        return;
    CRect client;
    GetClientRect(&client);
    ::SetWindowPos(area, nullptr, client.Width() - Scale(kBannerRightOffset), Scale(kBannerTop), Scale(kBannerWidth),
                   Scale(kBannerHeight), SWP_NOZORDER | SWP_NOACTIVATE);

    const std::wstring program = GetProgramFilePath();
    const size_t slash = program.find_last_of(L'\\');
    // The program's folder without its last backslash: "C:\App\x.exe" gives "C:\App", to which the
    // banner path is added.
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : program.substr(0, slash);
    CVyBannerLibrary& banners = CVyBannerLibrary::GetInstance();
    banners.CreateArea(area, folder + L"\\Banner\\300x250.png");
    // Divided as floats: 120 dpi gives 1.25, where whole numbers would give 1.
    banners.SetScale(area, static_cast<float>(dpi_) / 96.0f);
}

void CMektoView::CreateToolTip()
{
    toolTip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                 AfxGetInstanceHandle(), nullptr);
    if (!toolTip_)
        return;
    ::SetWindowPos(toolTip_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Held in a member because OnNotify hands out a pointer into it, which must outlive that call.
    toolTipText_ = LoadKestrixString(IDS_KXV_DELETE_TIP);

    TOOLINFOW tool {};
    tool.cbSize = sizeof(tool);
    // The tool is identified by the button's window handle, and the tooltip subclasses the button,
    // so the view need not forward mouse messages.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(m_hWnd, IDC_KXV_DELETE));
    // No text is stored in the tooltip; it asks the view with TTN_GETDISPINFOW, answered in
    // OnNotify.
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    ::SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

BOOL CMektoView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == TTN_GETDISPINFOW
        && reinterpret_cast<HWND>(header->idFrom) == ::GetDlgItem(m_hWnd, IDC_KXV_DELETE)) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        info->lpszText = toolTipText_.data();
        // A null instance tells the tooltip that lpszText points to text and is not a resource id.
        info->hinst = nullptr;
        *result = 0;
        return TRUE;
    }
    return CFormView::OnNotify(wParam, lParam, result);
}

void CMektoView::OnPaint()
{
    PAINTSTRUCT paint {};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    // Loaded at most once, and without a banner not at all, so mark_ then stays null and nothing
    // is drawn.
    if (banner_ && !markLoaded_) {
        markLoaded_ = true;
        mark_ = LoadInterfacePng(IDP_KXV_MARK);
    }
    if (mark_)
        DrawPictureAt(dc, mark_.get(), markRect_);
    ::EndPaint(m_hWnd, &paint);
}

// The child windows still exist while their parent handles WM_DESTROY, so the banner control can
// still be looked up here.
void CMektoView::OnDestroy()
{
    if (toolTip_) {
        ::DestroyWindow(toolTip_);
        toolTip_ = nullptr;
    }
    if (HWND area = ::GetDlgItem(m_hWnd, IDC_KXV_BANNER)) {
        CVyBannerLibrary& banners = CVyBannerLibrary::GetInstance();
        const auto& areas = banners.GetAreas();
        // The area is deleted only if the library lists it, as the control may exist without an
        // area having been made for it.
        if (std::find(areas.begin(), areas.end(), area) != areas.end())
            banners.DeleteArea(area);
    }
    CFormView::OnDestroy();
}

// Sends and waits, so pointers in the parameters need to stay valid only for the call. Without a
// content window it returns 0, which a caller can't tell from an answer of 0.
LRESULT CMektoView::Relay(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return content_ && content_->m_hWnd ? ::SendMessageW(content_->m_hWnd, message, wParam, lParam) : 0;
}

LRESULT CMektoView::SendToFrame(UINT message) const
{
    return ::SendMessageW(::GetParent(m_hWnd), message, 0, 0);
}

// The result uses the same numbers as the picture band, where 2 means that all succeeded. The
// archive list is only read here and stays with the sender.
LRESULT CMektoView::OnJobEnded(WPARAM result, LPARAM archives)
{
    if (top_ && top_->m_hWnd)
        top_->SendMessage(WM_KX_TOP_STATE, result, 0);
    // The content has handled this before its result page is asked for failures below.
    Relay(WM_KX_CONTENT_SHOW_RESULT, 0, 0);

    // A job reported as fully successful while the page holds a failed row
    // (one the frame did not count) never offers to delete its archives.
    const auto* list = reinterpret_cast<const std::vector<std::wstring>*>(archives);
    // Without a page no failure is known, and the reported result alone decides.
    const CMektoEndContent* page = content_ ? content_->GetResultPage() : nullptr;
    const bool failedRow = page && page->GetFailureCount() != 0;
    if (result == 2 && !failedRow && list && !list->empty() && ShouldOfferArchiveDeletion(*list))
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_KXV_DELETE), SW_SHOW);

    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_KXV_PAUSE), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_KXV_RESTART), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_KXV_OPEN_FOLDER), SW_SHOW);
    ::SetDlgItemTextW(m_hWnd, IDCANCEL, LoadKestrixString(IDS_KX_CLOSE).c_str());
    // From here on OnCancelButton, and with it Escape, closes the frame.
    finished_ = true;
    return 0;
}

LRESULT CMektoView::OnProgressState(WPARAM wParam, LPARAM lParam)
{
    return Relay(WM_KX_CONTENT_PROGRESS_STATE, wParam, lParam);
}

LRESULT CMektoView::OnPercent(WPARAM wParam, LPARAM lParam)
{
    return Relay(WM_KX_CONTENT_PERCENT, wParam, lParam);
}

LRESULT CMektoView::OnTimes(WPARAM wParam, LPARAM lParam)
{
    return Relay(WM_KX_CONTENT_TIMES, wParam, lParam);
}

LRESULT CMektoView::OnItemText(WPARAM wParam, LPARAM lParam)
{
    return Relay(WM_KX_CONTENT_ITEM_TEXT, wParam, lParam);
}

LRESULT CMektoView::OnItemResult(WPARAM wParam, LPARAM lParam)
{
    return Relay(WM_KX_CONTENT_ITEM_RESULT, wParam, lParam);
}

LRESULT CMektoView::OnHoldRows(WPARAM wParam, LPARAM lParam)
{
    return Relay(WM_KX_CONTENT_HOLD_ROWS, wParam, lParam);
}

LRESULT CMektoView::OnArchiveTotals(WPARAM wParam, LPARAM lParam)
{
    // Tested here and not left to Relay, because ownership of the record in lParam travels with
    // the message and Relay's 0 would not show whether it was delivered.
    if (content_ && content_->m_hWnd)
        return Relay(WM_KX_CONTENT_ARCHIVE_TOTALS, wParam, lParam);
    // Nobody to hand the record to: it is still ours to free.
    delete reinterpret_cast<MektoArchiveTotals*>(lParam);
    return 0;
}

// The button stays in view but greyed, so the deletion can't be asked for twice.
LRESULT CMektoView::OnArchivesDeleted(WPARAM, LPARAM)
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_KXV_DELETE), FALSE);
    return 0;
}

LRESULT CMektoView::OnChildEscape(WPARAM, LPARAM)
{
    OnCancelButton();
    return 0;
}

void CMektoView::OnDelete()
{
    CVySTSLibrary::GetInstance().ExecuteAction(L"Qvt1124_001");
    // The view deletes no files itself; the frame is asked to, and WM_KX_VIEW_ARCHIVES_DELETED
    // then disables the button.
    SendToFrame(WM_KX_FRAME_DELETE_ARCHIVES);
}

// Buttons and progress display change before the frame is told, since that call returns only when
// the frame has handled it. The content gets progress state 3 here and 0 again in OnRestart.
void CMektoView::OnPause()
{
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_KXV_PAUSE), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_KXV_RESTART), SW_SHOW);
    Relay(WM_KX_CONTENT_PROGRESS_STATE, 3, 0);
    SendToFrame(WM_KX_FRAME_PAUSE);
}

void CMektoView::OnRestart()
{
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_KXV_PAUSE), SW_SHOW);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_KXV_RESTART), SW_HIDE);
    Relay(WM_KX_CONTENT_PROGRESS_STATE, 0, 0);
    SendToFrame(WM_KX_FRAME_RESUME);
}

void CMektoView::OnOpenFolder()
{
    CVySTSLibrary::GetInstance().ExecuteAction(L"Qvt80_080");
    SendToFrame(WM_KX_FRAME_OPEN_FOLDER);
}

// While the job runs the frame is told to ask about cancelling; once finished_ is set it is told
// to close.
void CMektoView::OnCancelButton()
{
    SendToFrame(finished_ ? WM_KX_FRAME_CLOSE : WM_KX_FRAME_ASK_CANCEL);
}
