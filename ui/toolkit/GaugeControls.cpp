/*
 * Draws progress gauges, a picture tip and a notification strip. A gauge stores a requested
 * position, clamps it into the range, and repaints itself at once when the change is large enough
 * or reaches an end. Painting runs frame first and bar second through virtual methods, so the
 * skinned gauge only swaps in its bitmap pieces or a moving marquee. The strip measures its title
 * and message with its own fonts, and both painting and child placement derive from those
 * measurements. Clicks on the strip's children travel to its parent as WM_NOTIFY.
 */
#include "ui/toolkit/GaugeControls.h"

#include "resources/ImageIds.h"
#include "ui/toolkit/MemDC.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr UINT_PTR kRepaintTimer = 0;
constexpr COLORREF kStripBackground = RGB(241, 245, 255);
constexpr COLORREF kStripTopLine = RGB(194, 201, 219);
constexpr COLORREF kMessageText = RGB(0, 80, 240);
constexpr UINT kCloseId = 1;
constexpr UINT kLabelId = 2;
constexpr UINT kImageId = 3;

// Copies pieces of bitmaps stretched into rectangles of one target, through
// one memory device context for all of them: under Wine every context made
// for the display asks the server three times whether the display settings
// changed, and a gauge is drawn from up to six pieces at each repaint.
class PieceCopier {
public:
    // The target must outlive the copier, which never releases it. The memory context is made at
    // the first piece that can be drawn, so a gauge without bitmaps creates none.
    explicit PieceCopier(HDC target) : target_(target) {}
    ~PieceCopier()
    {
        // The original bitmap goes back in before the context is deleted, so that no piece stays
        // selected. Without a context nothing was selected and there is nothing to undo.
        if (!source_)
            return;
        ::SelectObject(source_, old_);
        ::DeleteDC(source_);
    }
    PieceCopier(const PieceCopier&) = delete;
    PieceCopier& operator=(const PieceCopier&) = delete;

    // Rows [sourceTop, sourceTop + sourceHeight) of the bitmap, or all of
    // them for a negative height, into the rectangle.
    void Stretch(const CBitmap& piece, int x, int y, int width, int height, int sourceTop, int sourceHeight)
    {
        // A piece that failed to load, or a slice squeezed to nothing, is skipped; callers can
        // therefore pass computed widths that reach zero or below.
        if (!piece.GetSafeHandle() || width <= 0 || height <= 0)
            return;
        if (!source_) {
            source_ = ::CreateCompatibleDC(target_);
            if (!source_)
                return;
            // Only the first selection returns the context's own bitmap; later ones would return
            // the preceding piece, so their result is not kept.
            old_ = ::SelectObject(source_, piece.GetSafeHandle());
            ::SetStretchBltMode(target_, COLORONCOLOR);
        } else {
            ::SelectObject(source_, piece.GetSafeHandle());
        }
        BITMAP info {};
        piece.GetBitmap(&info);
        ::StretchBlt(target_, x, y, width, height, source_, 0, sourceTop, info.bmWidth,
            sourceHeight < 0 ? info.bmHeight : sourceHeight, SRCCOPY);
    }

private:
    HDC target_;
    HDC source_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

void LoadPiece(CBitmap& piece, UINT id)
{
    HBITMAP bitmap = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
    // On failure the CBitmap stays empty, which Stretch and DrawBar test for before using it.
    if (bitmap)
        piece.Attach(bitmap);
}

int ScreenDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

} // namespace

// ---------------------------------------------------------------- SkinGauge

BEGIN_MESSAGE_MAP(SkinGauge, BaseControl)
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

SkinGauge::SkinGauge(int repaintDelay) : BaseControl(kSkinGaugeClass), m_repaintDelay(repaintDelay) {}

// The two limits may come in either order: SetRange(100, 0) gives lower 0 and upper 100. The
// current position then goes through SetPos again so that it is clamped to the new range.
void SkinGauge::SetRange(int a, int b)
{
    const int upper = std::max(a, b);
    const int lower = std::min(a, b);
    if (upper == m_upper && lower == m_lower)
        return;
    m_upper = upper;
    m_lower = lower;
    SetPos(m_position);
}

void SkinGauge::SetPos(int position)
{
    m_pending = position;
    // With a delay, intermediate positions only replace m_pending and restart the timer of the
    // same id. Zero and the upper limit go through directly, so a reset or a finished run shows
    // without waiting. A timer still running at that point finds the position unchanged in
    // UpdatePos and stops itself.
    if (m_repaintDelay && position != 0 && position != m_upper && m_hWnd) {
        SetTimer(kRepaintTimer, static_cast<UINT>(m_repaintDelay), nullptr);
        return;
    }
    UpdatePos();
}

// Separates the position kept from the position shown: m_position takes each new clamped value,
// while the window repaints only after m_repaintStep units since m_lastPainted. With a step of 5
// and 10 last painted, 13 is stored without a repaint and 15 triggers one.
void SkinGauge::UpdatePos()
{
    const int clamped = std::clamp(m_pending, m_lower, m_upper);
    if (clamped == m_position)
        return;
    m_position = clamped;
    // Landing exactly on either limit skips the step test, so the last small change to empty or
    // full is shown.
    if (m_pending != m_lower && m_pending != m_upper) {
        // The difference of two ints may not fit in an int, hence the wider type.
        const long long change = static_cast<long long>(m_pending) - m_lastPainted;
        if ((change < 0 ? -change : change) < m_repaintStep)
            return;
    }
    m_lastPainted = clamped;
    if (m_hWnd && IsWindowVisible()) {
        ++m_repaintCount;
        Invalidate(FALSE);
        // Paints now instead of waiting for the message queue to run empty, so progress shows even
        // while the thread is busy with work.
        UpdateWindow();
    }
}

int SkinGauge::BarEdge(int start, int extent, int position, int lower, int upper)
{
    const long long span = static_cast<long long>(upper) - lower;
    // An empty range would divide by zero; it yields a bar of no length.
    if (span <= 0)
        return start;
    const long long done = static_cast<long long>(position) - lower;
    // Multiplying before dividing keeps the fraction: start 1, extent 198 and position 50 in 0 to
    // 100 give 1 + 198 * 50 / 100 = 100.
    return start + static_cast<int>(static_cast<long long>(extent) * done / span);
}

// Leaves the frame's one-pixel border uncovered. The marquee uses the same inset as its clipping
// area, so an override changes both.
void SkinGauge::DeflateForBar(RECT* rect)
{
    ::InflateRect(rect, -1, -1);
}

void SkinGauge::DrawFrame(CDC* dc, RECT* rect)
{
    ::FillRect(dc->m_hDC, rect, ::GetSysColorBrush(COLOR_BTNFACE));
    dc->Draw3dRect(rect, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
}

void SkinGauge::DrawBar(CDC* dc, RECT* rect)
{
    ::FillRect(dc->m_hDC, rect, ::GetSysColorBrush(COLOR_HIGHLIGHT));
}

void SkinGauge::Paint(CDC* dc, const CRect& client)
{
    CRect rect = client;
    DrawFrame(dc, &rect);
    // With equal limits there is no progress to express, and only the frame appears.
    if (m_upper == m_lower)
        return;
    DeflateForBar(&rect);
    CRect bar = rect;
    // Only the far edge moves, so the bar grows rightwards, or downwards when vertical.
    if (m_horizontal)
        bar.right = BarEdge(rect.left, rect.Width(), m_position, m_lower, m_upper);
    else
        bar.bottom = BarEdge(rect.top, rect.Height(), m_position, m_lower, m_upper);
    DrawBar(dc, &bar);
}

void SkinGauge::OnTimer(UINT_PTR id)
{
    if (id != kRepaintTimer) {
        // Timers with other ids belong to the base handling and are passed on.
        Default();
        return;
    }
    UpdatePos();
    // Windows timers repeat, so this one is stopped after a single update; the next SetPos starts
    // it again.
    KillTimer(kRepaintTimer);
}

void SkinGauge::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    MemDC memory(&paint, &client);
    Paint(&memory, client);
}

BOOL SkinGauge::OnEraseBkgnd(CDC*)
{
    // Claims the erase without doing it, because painting fills the gauge itself and a separate
    // erase would flicker.
    return TRUE;
}

// ---------------------------------------------------------------- MektoSkinGauge

MektoSkinGauge::MektoSkinGauge() : SkinGauge(0)
{
    LoadPieces();
}

MektoSkinGauge::MektoSkinGauge(DelayedRepaint) : SkinGauge(10)
{
    LoadPieces();
}

void MektoSkinGauge::LoadPieces()
{
    LoadPiece(m_frameMiddle, IDB_GAUGE_FRAME);
    LoadPiece(m_frameLeft, IDB_GAUGE_FRAME_LEFT);
    LoadPiece(m_frameRight, IDB_GAUGE_FRAME_RIGHT);
    LoadPiece(m_barFill, IDB_GAUGE_BAR);
    LoadPiece(m_barLeft, IDB_GAUGE_BAR_LEFT);
}

void MektoSkinGauge::DrawFrame(CDC* dc, RECT* rect)
{
    const CRect r = *rect;
    PieceCopier copier(dc->m_hDC);
    copier.Stretch(m_frameLeft, r.left, r.top, 2, r.Height(), 0, -1);
    // The middle overlaps the right cap by one column, so the cap must be drawn after it. At a
    // width of 100 from 0, the middle covers columns 2 to 98 and the cap then covers 98 and 99.
    copier.Stretch(m_frameMiddle, r.left + 2, r.top, r.Width() - 3, r.Height(), 0, -1);
    copier.Stretch(m_frameRight, r.right - 2, r.top, 2, r.Height(), 0, -1);
}

void MektoSkinGauge::DrawBar(CDC* dc, RECT* rect)
{
    const CRect bar = *rect;
    const HDC target = dc->m_hDC;
    if (!m_marquee) {
        // Each slice is stretched from rows 1 to 16 of its piece. A bar ten columns wide takes
        // column 0 from the left piece, 1 to 8 from the fill and 9 from the fill again.
        PieceCopier copier(target);
        if (bar.Width() >= 1)
            copier.Stretch(m_barLeft, bar.left, bar.top, 1, bar.Height(), 1, 16);
        if (bar.Width() >= 2)
            copier.Stretch(m_barFill, bar.left + 1, bar.top, bar.Width() - 2, bar.Height(), 1, 16);
        if (bar.Width() >= 3)
            copier.Stretch(m_barFill, bar.right - 1, bar.top, 1, bar.Height(), 1, 16);
        return;
    }
    if (!m_barFill.GetSafeHandle() || m_upper == m_lower)
        return;
    // The marquee travels over the whole client width; from the bar rectangle it uses only the top
    // and height, as the right edge there follows the position.
    CRect client;
    GetClientRect(&client);
    const float width = static_cast<float>(client.Width());
    const float lead = m_lead * width;
    const float trail = m_trail * width;
    // The head starts one lead length before the left edge and ends one trail length past the
    // right, so the glow enters and leaves fully. With width 100, lead 10 and trail 40 it runs
    // from -10 at the lower limit to 140 at the upper.
    const float head = (width + lead + trail) / static_cast<float>(m_upper - m_lower)
            * static_cast<float>(m_position - m_lower)
        - lead;
    BITMAP info {};
    m_barFill.GetBitmap(&info);
    HDC source = ::CreateCompatibleDC(target);
    HGDIOBJ old = ::SelectObject(source, m_barFill.GetSafeHandle());
    // Saved so that the clipping set next can be undone by RestoreDC and does not affect later
    // drawing.
    const int saved = ::SaveDC(target);
    // Columns outside the frame's inside never show.
    CRect inside = client;
    DeflateForBar(&inside);
    ::IntersectClipRect(target, inside.left, inside.top, inside.right, inside.bottom);
    // Opacity follows a quarter circle, 255 * sqrt(1 - (distance / length)^2): strong near the
    // head and dropping quickly at the far end. At distance 20 of 40 it is 220. At the full length
    // it is zero and the column is skipped.
    const auto blendColumn = [&](int x, float distance, float length) {
        const double fraction = 1.0 - static_cast<double>(distance) * distance / (static_cast<double>(length) * length);
        if (fraction <= 0)
            return;
        BLENDFUNCTION blend {AC_SRC_OVER, 0, static_cast<BYTE>(std::sqrt(fraction * 255.0 * 255.0)), 0};
        ::AlphaBlend(target, x, bar.top + 1, 1, bar.Height() - 2, source, 0, 0, 1, info.bmHeight, blend);
    };
    const int trailColumns = static_cast<int>(trail);
    // The trail runs leftwards from the head and the lead rightwards, both counting distance from
    // 1. In a very narrow gauge either count can be 0, and then its loop does not run.
    for (int i = 1; i <= trailColumns; ++i)
        blendColumn(static_cast<int>(head) - (i - 1), static_cast<float>(i), trail);
    const int leadColumns = static_cast<int>(lead);
    for (int j = 1; j <= leadColumns; ++j)
        blendColumn(static_cast<int>(head) + j - 1, static_cast<float>(j), lead);
    ::RestoreDC(target, saved);
    ::SelectObject(source, old);
    ::DeleteDC(source);
}

// ---------------------------------------------------------------- MektoToolTipCtrl

BEGIN_MESSAGE_MAP(MektoToolTipCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

MektoToolTipCtrl::MektoToolTipCtrl()
{
    const wchar_t* windowClass = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), nullptr);
    // The popup starts hidden at 1 by 1 pixel; ShowAt gives it a size. A layered window stays
    // invisible until its attributes are set, so the full opacity below is needed for it to appear
    // at all.
    CreateEx(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST, windowClass, L"",
        WS_POPUP | WS_BORDER, 0, 0, 1, 1, nullptr, nullptr, nullptr);
    if (m_hWnd)
        ::SetLayeredWindowAttributes(m_hWnd, 0, 255, LWA_ALPHA);
}

MektoToolTipCtrl::~MektoToolTipCtrl() = default;

void MektoToolTipCtrl::PostNcDestroy()
{
    // The object ends with its window, so it must come from new, and pointers to it are dead once
    // the window is destroyed.
    delete this;
}

// Places the tip under the lower left corner of the anchor, which is in screen coordinates, at the
// picture's pixel size. m_picture has to be set first. The tip does not take activation from the
// window in use.
void MektoToolTipCtrl::ShowAt(const RECT& anchor)
{
    if (!m_picture || !m_hWnd)
        return;
    SetWindowPos(nullptr, anchor.left, anchor.bottom, static_cast<int>(m_picture->GetWidth()),
        static_cast<int>(m_picture->GetHeight()), SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate();
}

void MektoToolTipCtrl::OnPaint()
{
    CPaintDC paint(this);
    if (!m_picture)
        return;
    Gdiplus::Graphics graphics(paint.m_hDC);
    const int width = static_cast<int>(m_picture->GetWidth());
    const int height = static_cast<int>(m_picture->GetHeight());
    if (m_picture->GetPixelFormat() & 0x50000) {
        // The brush is built at first need and kept for later paints. If the resource fails to
        // load, the picture is drawn without a pattern and the next paint tries again.
        if (!m_checkerBrush) {
            std::shared_ptr<Gdiplus::Bitmap> checker = LoadBitmapResource(AfxGetResourceHandle(), IDB_CHECKER);
            if (checker)
                m_checkerBrush = std::make_unique<Gdiplus::TextureBrush>(checker.get());
        }
        if (m_checkerBrush)
            graphics.FillRectangle(m_checkerBrush.get(), 0, 0, width, height);
    }
    graphics.DrawImage(m_picture.get(), 0, 0, width, height);
}

BOOL MektoToolTipCtrl::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    // Repacks the wheel message for the target window. The cast keeps the sign in 16 bits: a delta
    // of -120 travels as 0xFF88. Posting returns without waiting for the target.
    if (m_wheelTarget)
        ::PostMessageW(m_wheelTarget, WM_MOUSEWHEEL, MAKEWPARAM(flags, static_cast<WORD>(delta)),
            MAKELPARAM(point.x, point.y));
    return TRUE;
}

// ---------------------------------------------------------------- NotificationCtrl

BEGIN_MESSAGE_MAP(NotificationCtrl, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_WM_SETCURSOR()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

NotificationCtrl::NotificationCtrl() : m_image(FALSE, FALSE)
{
    // Both fonts are needed before the window exists, since OnCreate already measures text with
    // them.
    m_titleFont.Recreate();
    m_messageFont.Recreate();
}

NotificationCtrl::~NotificationCtrl() = default;

int NotificationCtrl::Scale(int value) const
{
    // MulDiv rounds to nearest: 15 at 144 dpi gives 23. A resolution of 0 leaves the value
    // unscaled.
    return m_dpi == 0 || m_dpi == 96 ? value : ::MulDiv(value, m_dpi, 96);
}

int NotificationCtrl::OnCreate(LPCREATESTRUCT)
{
    if (Default() == -1)
        return -1;
    // Must be set before the first Scale call below.
    m_dpi = ScreenDpi();
    CRect client;
    GetClientRect(&client);

    const int closeSize = Scale(15);
    // The same margin is used above the button and to its right: a client height of 31 with a 15
    // pixel button gives 8.
    const int margin = (client.Height() - closeSize) / 2;
    m_closeButton.m_imageKind = MektoImageButton::kBitmaps;
    // All button states show the same picture, loaded once per state because each CBitmap owns its
    // handle.
    for (CBitmap& state : m_closeButton.m_bitmaps)
        LoadPiece(state, IDB_NOTIFICATION_CLOSE);
    m_closeButton.m_transparentColor = RGB(255, 0, 255);
    m_closeButton.m_style = 3;
    m_closeButton.Create(L"", 0x5000000B,
        CRect(client.right - margin - closeSize, margin, client.right - margin, margin + closeSize), this, kCloseId);

    // The underline comes before WM_SETFONT because the label goes on using the handle it receives
    // there.
    m_messageFont.Description().lfUnderline = TRUE;
    m_messageFont.Recreate();
    m_label.Create(L"", 0x40000100, CRect(0, 0, 0, 0), this, kLabelId);
    if (m_label.m_hWnd)
        ::SendMessageW(m_label.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_messageFont.Handle()), FALSE);

    const wchar_t* plainClass = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), nullptr);
    m_image.CreateEx(0, plainClass, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), this, kImageId, nullptr);
    if (m_image.m_hWnd && m_image.SetResourceImage(AfxGetResourceHandle())) {
        m_image.FitWindowToImage();
        CRect picture;
        m_image.GetWindowRect(&picture);
        // Only the size is scaled here; PlaceChildren sets the position and needs this final size.
        m_image.SetWindowPos(nullptr, 0, 0, Scale(picture.Width()), Scale(picture.Height()),
            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    m_backgroundBrush.CreateSolidBrush(kStripBackground);
    PlaceChildren();
    return 0;
}

CRect NotificationCtrl::TitleRect()
{
    CRect client;
    GetClientRect(&client);
    // lfHeight is negative when it gives the character height, so the magnitude is used for
    // spacing.
    const int titleHeight = std::abs(m_titleFont.Description().lfHeight);
    CRect title = client;
    title.left = titleHeight / 2;
    if (m_image.m_hWnd) {
        CRect picture;
        m_image.GetWindowRect(&picture);
        // Leaves room for the picture, which PlaceChildren puts one title height from the left.
        // With height 16 and a picture 24 wide it covers 16 to 40, and the title starts at 8 + 24
        // + 16 = 48.
        title.left += picture.Width() + titleHeight;
    }
    CString text;
    GetWindowText(text);
    CClientDC dc(this);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, m_titleFont.Handle());
    RECT measured {0, 0, 0, 0};
    ::DrawTextW(dc.m_hDC, text, text.GetLength(), &measured, DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(dc.m_hDC, old);
    title.right = title.left + measured.right;
    title.top = 0;
    title.bottom = client.bottom;
    return title;
}

CRect NotificationCtrl::MessageRect()
{
    const CRect title = TitleRect();
    CString text;
    if (m_label.m_hWnd)
        m_label.GetWindowText(text);
    CClientDC dc(this);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, m_messageFont.Handle());
    RECT measured {0, 0, 0, 0};
    ::DrawTextW(dc.m_hDC, text, text.GetLength(), &measured, DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(dc.m_hDC, old);
    // The message follows the title after a gap of one message font height: a title ending at 148
    // with height 12 puts it at 160.
    const int left = title.right + std::abs(m_messageFont.Description().lfHeight);
    const int top = title.top + (title.Height() - measured.bottom) / 2;
    return CRect(left, top, left + measured.right, top + measured.bottom);
}

void NotificationCtrl::SetMessageText(const wchar_t* text)
{
    if (!m_label.m_hWnd)
        return;
    // The text is stored first because MessageRect measures what the label holds. Null counts as
    // empty, and an empty message hides the label.
    m_label.SetWindowText(text ? text : L"");
    if (!text || !*text) {
        m_label.ShowWindow(SW_HIDE);
        return;
    }
    const CRect message = MessageRect();
    m_label.MoveWindow(&message, TRUE);
    m_label.ShowWindow(SW_SHOW);
}

// Runs at creation and on each resize. The guards let it work with whichever children were
// created.
void NotificationCtrl::PlaceChildren()
{
    CRect client;
    GetClientRect(&client);
    if (m_closeButton.m_hWnd) {
        CRect close;
        m_closeButton.GetWindowRect(&close);
        const int margin = (client.Height() - close.Height()) / 2;
        m_closeButton.SetWindowPos(nullptr, client.right - margin - close.Width(), margin, 0, 0,
            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (m_label.m_hWnd) {
        const CRect message = MessageRect();
        m_label.MoveWindow(&message, TRUE);
    }
    if (m_image.m_hWnd) {
        CRect picture;
        m_image.GetWindowRect(&picture);
        m_image.SetWindowPos(nullptr, std::abs(m_titleFont.Description().lfHeight),
            (client.Height() - picture.Height()) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void NotificationCtrl::OnSize(UINT, int, int)
{
    Default();
    PlaceChildren();
}

void NotificationCtrl::OnPaint()
{
    CPaintDC paint(this);
    const HDC dc = paint.m_hDC;
    CRect client;
    GetClientRect(&client);
    RECT line {client.left, client.top, client.right, client.top + 1};
    HBRUSH lineBrush = ::CreateSolidBrush(kStripTopLine);
    ::FillRect(dc, &line, lineBrush);
    ::DeleteObject(lineBrush);
    CRect title = TitleRect();
    CString text;
    GetWindowText(text);
    HGDIOBJ old = ::SelectObject(dc, m_titleFont.Handle());
    ::SetBkColor(dc, kStripBackground);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::DrawTextW(dc, text, text.GetLength(), &title, DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS);
    ::SelectObject(dc, old);
}

BOOL NotificationCtrl::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, kStripBackground);
    return TRUE;
}

// The returned brush stays owned by the strip, which deletes it in OnDestroy; the controls only
// borrow it.
HBRUSH NotificationCtrl::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    if (window && window->m_hWnd == m_closeButton.m_hWnd)
        return m_backgroundBrush;
    if (window && window->m_hWnd == m_label.m_hWnd) {
        dc->SetBkColor(kStripBackground);
        dc->SetTextColor(kMessageText);
        return m_backgroundBrush;
    }
    return CWnd::OnCtlColor(dc, window, kind);
}

BOOL NotificationCtrl::OnSetCursor(CWnd* window, UINT hitTest, UINT message)
{
    if (window && window->m_hWnd == m_label.m_hWnd) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        // TRUE ends the processing, otherwise default handling would put the arrow back.
        return TRUE;
    }
    return CWnd::OnSetCursor(window, hitTest, message);
}

BOOL NotificationCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // A non-zero lParam is the window of the sending control; menu and accelerator commands carry
    // zero and go to the base class.
    if (id == kCloseId && lParam) {
        Notify(kCloseClicked);
        return TRUE;
    }
    if (id == kLabelId && lParam) {
        Notify(kMessageClicked);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

LRESULT NotificationCtrl::Notify(UINT code)
{
    // The header can live on the stack because SendMessage returns only after the parent has
    // handled it. Without a parent the result is 0.
    NMHDR header {m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), code};
    HWND parent = ::GetParent(m_hWnd);
    return parent ? ::SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)) : 0;
}

void NotificationCtrl::OnDestroy()
{
    Default();
    m_backgroundBrush.DeleteObject();
    m_titleFont.Reset();
    m_messageFont.Reset();
}
