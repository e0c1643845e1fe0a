/*
 * Paints a push button with an image, a view that shows one picture, and a push button that opens
 * a menu. Both buttons work out their look anew on each draw: StateFor turns the owner-draw flags
 * and the live cursor position into a state, and DrawPushButtonFrame paints the frame and returns
 * the rectangle left for the content. The image button then asks ImageFor for the picture and
 * Layout for its place. The mouse handlers merely track hovering and ask for repaints. The picture
 * view keeps its image and brushes between paints, and loads its fallback when the window is
 * created.
 */
#include "ui/toolkit/ImageControls.h"

#include "resources/ImageIds.h"
#include "ui/toolkit/MemDC.h"
#include "ui/toolkit/ThemeService.h"
#include "ui/toolkit/VisualStyles.h"

#include <vssym32.h>

#include <algorithm>

namespace {

// The mouse reports hover almost at once, so hot drawing follows the cursor.
void TrackHoverAndLeave(HWND window, BOOL& tracking)
{
    // The flag stays set until the leave handler clears it, so one entry of the mouse gives one
    // request and one hover message, not a new request per mouse move.
    if (tracking)
        return;
    TRACKMOUSEEVENT track {sizeof(track), TME_LEAVE | TME_HOVER, window, 1};
    // A failed request leaves the flag FALSE, so the next mouse move tries again.
    tracking = ::TrackMouseEvent(&track);
}

// Tries the font set by the owner, then the one the window was given by WM_SETFONT, then the stock
// GUI font. The result is borrowed in all three cases, so callers must not delete it.
HFONT ButtonFont(HWND window, CFont* font)
{
    if (font && font->GetSafeHandle())
        return font->GetSafeHandle();
    HFONT own = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    return own ? own : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// The hover flag changes and the button repaints only when it really changed.
void SetHover(CWnd& button, BOOL& hover, BOOL hovering)
{
    if (hover == hovering)
        return;
    hover = hovering;
    // No erase is asked for: the buttons' DrawItem repaints the whole face anyway, and an erase
    // first could flicker.
    button.Invalidate(FALSE);
}

// Compares screen coordinates with the window's rectangle only, so a cursor over another window
// that covers the button still counts as inside. The right and bottom edges count as outside.
BOOL CursorInside(HWND window)
{
    POINT cursor {};
    ::GetCursorPos(&cursor);
    RECT rect {};
    ::GetWindowRect(window, &rect);
    return ::PtInRect(&rect, cursor);
}

// The image fitted into the rectangle keeping its aspect ratio, centred.
CRect FitKeepingAspect(const CRect& into, SIZE image)
{
    // An empty image would divide by zero below, so it gets the whole rectangle.
    if (image.cx <= 0 || image.cy <= 0)
        return into;
    // The smaller ratio wins so that both sides fit, and it may enlarge: a 20x10 image in 100x80
    // has ratios 5 and 8, becomes 100x50 and starts 15 below the top.
    const float scale = std::min(static_cast<float>(into.Width()) / static_cast<float>(image.cx),
        static_cast<float>(into.Height()) / static_cast<float>(image.cy));
    const int width = static_cast<int>(static_cast<float>(image.cx) * scale);
    const int height = static_cast<int>(static_cast<float>(image.cy) * scale);
    const int left = into.left + (into.Width() - width) / 2;
    const int top = into.top + (into.Height() - height) / 2;
    return CRect(left, top, left + width, top + height);
}

// Keeps the image's size even when it is larger than the rectangle; it then sticks out on both
// sides, as with 16 in 10, where the offset is -3. DrawItem's clipping cuts off the excess.
CRect CentredAt(const CRect& into, SIZE image)
{
    const int left = into.left + (into.Width() - image.cx) / 2;
    const int top = into.top + (into.Height() - image.cy) / 2;
    return CRect(left, top, left + image.cx, top + image.cy);
}

} // namespace

// Tries the visual style first and falls back to the classic frame when theming is off, the theme
// does not open or the drawing function is not bound. The state is passed on as the theme's own
// state number, so the values of ImageButtonState must not change.
CRect DrawPushButtonFrame(HWND button, HDC dc, const CRect& item, int state)
{
    CRect content = item;
    if (ThemeService::CanDrawThemed()) {
        ThemeData theme;
        const auto drawBackground
            = VisualStyles::Bound<VisualStyles::DrawThemeBackgroundFn>(VisualStyles::kDrawThemeBackground);
        if (theme.Open(L"BUTTON", button) && drawBackground) {
            // Rounded theme corners let the parent show through, so the parent's background has to
            // go down before the button's. If the transparency query is not available, the parent
            // is drawn as a precaution.
            const auto partiallyTransparent = VisualStyles::Bound<VisualStyles::IsThemeBackgroundPartiallyTransparentFn>(
                VisualStyles::kIsThemeBackgroundPartiallyTransparent);
            const auto drawParent = VisualStyles::Bound<VisualStyles::DrawThemeParentBackgroundFn>(
                VisualStyles::kDrawThemeParentBackground);
            if ((!partiallyTransparent || partiallyTransparent(theme, BP_PUSHBUTTON, state)) && drawParent)
                drawParent(button, dc, &item);
            drawBackground(theme, dc, BP_PUSHBUTTON, state, &item, nullptr);
            // Without this function the content stays the full item rectangle.
            const auto contentRect = VisualStyles::Bound<VisualStyles::GetThemeBackgroundContentRectFn>(
                VisualStyles::kGetThemeBackgroundContentRect);
            if (contentRect)
                contentRect(theme, dc, BP_PUSHBUTTON, state, &item, &content);
            return content;
        }
    }
    // The classic frame differs only for hot and pressed; a disabled button gets the plain raised
    // frame and shows its state through the caption.
    UINT frame = DFCS_BUTTONPUSH;
    if (state == kButtonHot)
        frame |= DFCS_HOT;
    else if (state == kButtonPressed)
        frame |= DFCS_PUSHED;
    RECT edge = item;
    ::DrawFrameControl(dc, &edge, DFC_BUTTON, frame);
    // Keeps the content off the classic frame's two-pixel edge.
    content.DeflateRect(2, 2);
    return content;
}

// ---------------------------------------------------------------- MektoImageButton

BEGIN_MESSAGE_MAP(MektoImageButton, CButton)
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSEHOVER, &MektoImageButton::OnMouseHover)
    ON_MESSAGE(WM_MOUSELEAVE, &MektoImageButton::OnMouseLeave)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

MektoImageButton::MektoImageButton() : m_themeService(ThemeService::Acquire()), m_textColor(::GetSysColor(COLOR_BTNTEXT)) {}

// The button owns the icons in its slots, so each slot needs a handle of its own: one handle in
// two slots would be destroyed twice. The font is not released here, as it belongs to whoever set
// it.
MektoImageButton::~MektoImageButton()
{
    for (HICON& icon : m_icons) {
        if (icon)
            ::DestroyIcon(icon);
        icon = nullptr;
    }
    // Balances the Acquire in the constructor, and only if that returned a service.
    if (m_themeService)
        ThemeService::Release();
}

// Pressed wins over disabled, and disabled over hot, so the cursor matters only for a button that
// is neither. The menu button uses the same rule.
int MektoImageButton::StateFor(UINT itemState, BOOL cursorInside)
{
    if (itemState & ODS_SELECTED)
        return kButtonPressed;
    if (itemState & ODS_DISABLED)
        return kButtonDisabled;
    return cursorInside ? kButtonHot : kButtonNormal;
}

// Sets only the output that belongs to the current image kind, so the caller must initialise the
// others. The state must be 1 to 4, since it indexes the four slots as state - 1.
BOOL MektoImageButton::ImageFor(int state, SIZE& size, HICON& icon, CBitmap*& bitmap, Gdiplus::Bitmap*& png,
    int& listSlot)
{
    const int slot = state - 1;
    size = {0, 0};
    switch (m_imageKind) {
    case kIcons: {
        // A state without its own icon uses the normal one. Bitmaps and PNG images have no such
        // fallback: an empty slot there means no image for that state.
        icon = m_icons[slot] ? m_icons[slot] : m_icons[0];
        if (!icon)
            return FALSE;
        ICONINFO info {};
        if (::GetIconInfo(icon, &info)) {
            BITMAP bits {};
            if (info.hbmColor && ::GetObjectW(info.hbmColor, sizeof(bits), &bits))
                size = {bits.bmWidth, bits.bmHeight};
            else if (info.hbmMask && ::GetObjectW(info.hbmMask, sizeof(bits), &bits))
                size = {bits.bmWidth, bits.bmHeight / 2};
            // GetIconInfo creates both bitmaps for the caller, and they would leak on each draw if
            // they were not deleted.
            if (info.hbmColor)
                ::DeleteObject(info.hbmColor);
            if (info.hbmMask)
                ::DeleteObject(info.hbmMask);
        }
        return TRUE;
    }
    case kBitmaps: {
        if (!m_bitmaps[slot].GetSafeHandle())
            return FALSE;
        bitmap = &m_bitmaps[slot];
        BITMAP bits {};
        bitmap->GetBitmap(&bits);
        size = {bits.bmWidth, bits.bmHeight};
        return TRUE;
    }
    case kIconList: {
        // The list orders its slots normal, hot, disabled, pressed, while the states run normal,
        // hot, pressed, disabled. So pressed (3) maps to slot 3 and disabled (4) to slot 2; entry
        // 0 is a filler, as states start at 1.
        static constexpr int kListSlots[] = {0, 0, 1, 3, 2};
        listSlot = kListSlots[state];
        size = {m_iconListWidth, m_iconListHeight};
        return TRUE;
    }
    case kPngImages:
        png = m_pngImages[slot].get();
        if (png)
            size = {static_cast<LONG>(png->GetWidth()), static_cast<LONG>(png->GetHeight())};
        return png != nullptr;
    default:
        return FALSE;
    }
}

// Only computes rectangles and draws nothing. The layout argument is the one DrawItem settled on,
// which can differ from m_style; 0 gives both parts the whole content.
ImageButtonLayout MektoImageButton::Layout(const CRect& content, int layout, SIZE image, SIZE caption) const
{
    ImageButtonLayout result;
    result.layout = layout;
    const int width = content.Width();
    const int height = content.Height();
    switch (layout) {
    case 1:
        if (m_imagePosition == 2) {
            // Caption, a gap of 3 and the image are centred as one block. With a width of 100, a
            // caption of 40 and an image of 16, the caption spans 20 to 60 and the image 63 to 79.
            const int left = content.left + (width - image.cx - caption.cx - 3) / 2;
            const int top = content.top + (height - caption.cy) / 2;
            result.caption.SetRect(left, top, left + caption.cx, top + caption.cy);
            const int imageLeft = result.caption.right + 3;
            const int imageTop = content.top + (height - image.cy) / 2;
            result.image.SetRect(imageLeft, imageTop, imageLeft + image.cx, imageTop + image.cy);
        } else if (m_imagePosition == 0) {
            // The same block, stacked: in a height of 60, an image of 32 and a caption of 13 leave
            // 12, so the image spans 6 to 38 and the caption 41 to 54.
            const int imageTop = content.top + (height - image.cy - caption.cy - 3) / 2;
            const int imageLeft = content.left + (width - image.cx) / 2;
            result.image.SetRect(imageLeft, imageTop, imageLeft + image.cx, imageTop + image.cy);
            const int top = result.image.bottom + 3;
            const int left = content.left + (width - caption.cx) / 2;
            result.caption.SetRect(left, top, left + caption.cx, top + caption.cy);
        } else {
            const int imageTop = content.top + (height - image.cy) / 2;
            result.image.SetRect(content.left + 7, imageTop, content.left + 7 + image.cx, imageTop + image.cy);
            // The image sits at a fixed margin of 7, and the caption is centred in what is right
            // of the image's width, not in the whole content. With a width of 100, an image of 16
            // and a caption of 40, it spans 38 to 78.
            const int spanLeft = content.left + image.cx;
            const int left = spanLeft + (content.right - spanLeft - caption.cx) / 2;
            const int top = content.top + (height - caption.cy) / 2;
            result.caption.SetRect(left, top, left + caption.cx, top + caption.cy);
        }
        break;
    case 2:
        // Shrinks but never enlarges: 64x32 in 40x40 scales by 0.625 to 40x20, while a 16x16 image
        // keeps its size.
        if (image.cx > 0 && image.cy > 0 && (image.cx >= width || image.cy >= height)) {
            const float scale = std::min(static_cast<float>(width) / static_cast<float>(image.cx),
                static_cast<float>(height) / static_cast<float>(image.cy));
            const SIZE reduced {static_cast<LONG>(static_cast<float>(image.cx) * scale),
                static_cast<LONG>(static_cast<float>(image.cy) * scale)};
            result.image = CentredAt(content, reduced);
        } else {
            result.image = CentredAt(content, image);
        }
        break;
    case 3:
    case 4:
        // The icon list fits or centres its icon itself, so it gets the whole content. Bitmaps and
        // PNG images are scaled here unless native size is asked for; icons keep their size.
        if (m_imageKind == kIconList)
            result.image = content;
        else if ((m_imageKind == kBitmaps || m_imageKind == kPngImages) && !m_nativeSize)
            result.image = FitKeepingAspect(content, image);
        else
            result.image = CentredAt(content, image);
        result.caption = content;
        break;
    default:
        result.image = content;
        result.caption = content;
        break;
    }
    return result;
}

// Draws in layers: background or frame, image, caption, focus rectangle. All of it goes to the
// memory DC rather than straight to the screen.
void MektoImageButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    CDC* target = CDC::FromHandle(item->hDC);
    CRect itemRect = item->rcItem;
    MemDC memory(target, &itemRect);
    const HDC dc = memory.m_hDC;
    ::SetBkMode(dc, TRANSPARENT);

    const int state = StateFor(item->itemState, CursorInside(m_hWnd));
    CRect content = itemRect;
    // The flat styles have no frame. The parent is asked for its button brush, so the face blends
    // in with the parent's background.
    if (m_style == 3 || m_style == 4) {
        HBRUSH brush = reinterpret_cast<HBRUSH>(::SendMessageW(::GetParent(m_hWnd), WM_CTLCOLORBTN,
            reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_hWnd)));
        HGDIOBJ oldBrush = brush ? ::SelectObject(dc, brush) : nullptr;
        // With a null pen, Rectangle fills one pixel less to the right and at the bottom, which
        // the + 1 on those two sides makes up for.
        HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
        ::Rectangle(dc, itemRect.left, itemRect.top, itemRect.right + 1, itemRect.bottom + 1);
        ::SelectObject(dc, oldPen);
        if (oldBrush)
            ::SelectObject(dc, oldBrush);
    } else {
        content = DrawPushButtonFrame(m_hWnd, dc, itemRect, state);
        if (state == kButtonPressed)
            content.OffsetRect(1, 1);
    }
    CRect focus = content;
    focus.DeflateRect(1, 1);
    // Saved before clipping, so that the RestoreDC further down also removes the clip region and
    // the text colours.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);

    // Holds 255 characters and the terminator; a longer caption is cut off.
    wchar_t text[256] {};
    ::GetWindowTextW(m_hWnd, text, 256);
    const int textLength = static_cast<int>(wcslen(text));
    HGDIOBJ oldFont = ::SelectObject(dc, ButtonFont(m_hWnd, m_font));
    SIZE captionSize {};
    if (textLength)
        ::GetTextExtentPoint32W(dc, text, textLength, &captionSize);

    int layout = m_style;
    // Without a caption there is nothing to place beside the image, so it is centred alone.
    if (layout == 1 && !textLength)
        layout = 2;
    SIZE imageSize {};
    HICON icon = nullptr;
    CBitmap* bitmap = nullptr;
    Gdiplus::Bitmap* png = nullptr;
    int listSlot = 0;
    const BOOL hasImage = ImageFor(state, imageSize, icon, bitmap, png, listSlot);
    // The state's picture is missing, so the caption takes the whole content instead of the place
    // beside an image.
    if (!hasImage && (m_imageKind == kBitmaps || m_imageKind == kIcons) && layout == 1)
        layout = 0;
    const ImageButtonLayout placed = Layout(content, layout, imageSize, captionSize);
    m_lastLayout = placed;
    m_lastState = state;

    if (hasImage && layout != 0) {
        const CRect& image = placed.image;
        switch (m_imageKind) {
        case kIcons:
            ::DrawIcon(dc, image.left, image.top, icon);
            break;
        case kIconList:
            ::FillRect(dc, &image, ::GetSysColorBrush(COLOR_BTNFACE));
            // Draws the focus rectangle further in for icon lists, 4 pixels inside the content
            // instead of 1.
            focus.DeflateRect(3, 3);
            // Mode 0 keeps the native size and mode 1 fits the icon into the rectangle. The list
            // is always asked for entry 0, with the slot choosing its state.
            m_iconList.Draw(image, listSlot, 0, dc, m_nativeSize ? 0 : 1);
            break;
        case kBitmaps: {
            HDC source = ::CreateCompatibleDC(dc);
            HGDIOBJ old = ::SelectObject(source, bitmap->GetSafeHandle());
            // At the original size GDI can skip the key colour by itself; a scaled bitmap goes
            // through GDI+ below.
            if (image.Width() == imageSize.cx && image.Height() == imageSize.cy) {
                ::TransparentBlt(dc, image.left, image.top, imageSize.cx, imageSize.cy, source, 0, 0, imageSize.cx,
                    imageSize.cy, m_transparentColor);
            } else {
                Gdiplus::Bitmap picture(static_cast<HBITMAP>(bitmap->GetSafeHandle()), nullptr);
                Gdiplus::ImageAttributes keyed;
                const Gdiplus::Color key(GetRValue(m_transparentColor), GetGValue(m_transparentColor),
                    GetBValue(m_transparentColor));
                // Low and high key are equal, so only pixels of exactly this colour become
                // transparent.
                keyed.SetColorKey(key, key);
                Gdiplus::Graphics graphics(dc);
                // A blending filter would mix the key colour into the pixels
                // at the shape's edge, where it no longer matches the key and
                // shows as a coloured fringe: every pixel is taken whole.
                graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
                // Samples at pixel centres; the default offset would shift an enlarged
                // nearest-neighbour image by half a source pixel.
                graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
                graphics.DrawImage(&picture, Gdiplus::Rect(image.left, image.top, image.Width(), image.Height()), 0, 0,
                    imageSize.cx, imageSize.cy, Gdiplus::UnitPixel, &keyed);
            }
            ::SelectObject(source, old);
            ::DeleteDC(source);
            break;
        }
        case kPngImages: {
            Gdiplus::Graphics graphics(dc);
            graphics.DrawImage(png, Gdiplus::Rect(image.left, image.top, image.Width(), image.Height()));
            break;
        }
        default:
            break;
        }
    }

    RECT captionRect = placed.caption;
    const auto drawClassicCaption = [&] {
        const UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
        // A disabled caption looks engraved: a light copy one pixel right and down, then the grey
        // text over it.
        if (state == kButtonDisabled) {
            RECT shifted = captionRect;
            ::OffsetRect(&shifted, 1, 1);
            ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOW));
            ::DrawTextW(dc, text, textLength, &shifted, format);
            ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
        } else {
            ::SetTextColor(dc, m_textColor);
        }
        ::DrawTextW(dc, text, textLength, &captionRect, format);
    };
    // Layouts 0 and 1 prefer the theme's text, which takes its colour from the theme, so
    // m_textColor counts only in the classic path. Layout 4 always uses the classic path; 2 and 3
    // show no caption.
    if (textLength && (layout == 0 || layout == 1)) {
        ThemeData theme;
        const auto drawText = VisualStyles::Bound<VisualStyles::DrawThemeTextFn>(VisualStyles::kDrawThemeText);
        if (ThemeService::CanDrawThemed() && drawText && theme.Open(L"BUTTON", m_hWnd))
            drawText(theme, dc, BP_PUSHBUTTON, state, text, textLength, DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0,
                &captionRect);
        else
            drawClassicCaption();
    } else if (textLength && layout == 4) {
        drawClassicCaption();
    }

    ::SelectObject(dc, oldFont);
    ::RestoreDC(dc, saved);
    if ((item->itemState & ODS_FOCUS) && m_drawFocus)
        ::DrawFocusRect(dc, &focus);
}

void MektoImageButton::OnMouseMove(UINT, CPoint)
{
    TrackHoverAndLeave(m_hWnd, m_tracking);
    Default();
}

// Repaints on the way in. The flag itself does not choose the look, as DrawItem tests the cursor
// position again.
LRESULT MektoImageButton::OnMouseHover(WPARAM, LPARAM)
{
    SetHover(*this, m_hover, TRUE);
    return 0;
}

LRESULT MektoImageButton::OnMouseLeave(WPARAM, LPARAM)
{
    // Windows ends the tracking when it sends the leave message, so the next mouse move has to ask
    // for it again.
    m_tracking = FALSE;
    SetHover(*this, m_hover, FALSE);
    return 0;
}

BOOL MektoImageButton::OnEraseBkgnd(CDC*)
{
    // Claims the erase as done, because DrawItem covers the whole button.
    return TRUE;
}

// ---------------------------------------------------------------- ImageCtrl

std::shared_ptr<Gdiplus::Bitmap> LoadBitmapResource(HMODULE module, UINT id)
{
    HBITMAP bitmap = static_cast<HBITMAP>(
        ::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap)
        return {};
    std::shared_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
    ::DeleteObject(bitmap);
    // GDI+ reports a failed construction through the object's status, so a non-null pointer alone
    // proves nothing.
    if (!image || image->GetLastStatus() != Gdiplus::Ok)
        return {};
    return image;
}

BEGIN_MESSAGE_MAP(ImageCtrl, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_NCPAINT()
END_MESSAGE_MAP()

ImageCtrl::ImageCtrl(BOOL eraseBackground, BOOL fit) : m_fit(fit), m_eraseBackground(eraseBackground) {}

// The brushes and images are GDI+ objects, so the control must be gone before GDI+ is shut down.
ImageCtrl::~ImageCtrl() = default;

// A null or broken image is refused and the current one stays. It can be called before the window
// exists: the values are kept, and OnCreate sizes the window if needed.
BOOL ImageCtrl::SetImage(std::shared_ptr<Gdiplus::Image> image, BOOL actualSize, BOOL fit)
{
    if (!image || image->GetLastStatus() != Gdiplus::Ok)
        return FALSE;
    m_image = std::move(image);
    m_actualSize = actualSize;
    m_fit = fit;
    if (m_hWnd)
        Invalidate();
    return TRUE;
}

BOOL ImageCtrl::SetResourceImage(HMODULE module)
{
    std::shared_ptr<Gdiplus::Bitmap> image = LoadBitmapResource(module, IDB_IMAGE_RESOURCE);
    if (!image)
        return FALSE;
    return SetImage(image, FALSE, m_fit);
}

// Sets the outer size of the window to the image's pixels and leaves its position, z-order and
// activation alone.
void ImageCtrl::FitWindowToImage()
{
    if (!m_image || !m_hWnd)
        return;
    SetWindowPos(nullptr, 0, 0, static_cast<int>(m_image->GetWidth()), static_cast<int>(m_image->GetHeight()),
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ImageCtrl::ClearImage()
{
    // Drops this control's reference only and asks for no repaint; the next paint shows the
    // fallback image.
    m_image.reset();
}

int ImageCtrl::OnCreate(LPCREATESTRUCT)
{
    if (Default() == -1)
        return -1;
    if (m_actualSize && m_image)
        FitWindowToImage();
    // Stays null if the resource is missing, and Paint then draws nothing while no image is set.
    m_fallbackImage = LoadBitmapResource(AfxGetResourceHandle(), IDB_NO_PICTURE);
    return 0;
}

void ImageCtrl::OnDestroy()
{
    ClearImage();
    Default();
}

BOOL ImageCtrl::OnEraseBkgnd(CDC*)
{
    if (m_eraseBackground)
        return static_cast<BOOL>(Default());
    return TRUE;
}

void ImageCtrl::Paint(HDC dc, const CRect& client)
{
    if (!m_whiteBrush)
        m_whiteBrush = std::make_unique<Gdiplus::SolidBrush>(Gdiplus::Color(255, 255, 255, 255));
    // Actual size takes precedence over fitting, and with neither set the image is stretched over
    // the client area without keeping its aspect ratio.
    Gdiplus::Image* image = m_image ? m_image.get() : m_fallbackImage.get();
    if (!image)
        return;
    Gdiplus::Graphics graphics(dc);
    const int width = static_cast<int>(image->GetWidth());
    const int height = static_cast<int>(image->GetHeight());
    if (m_actualSize) {
        graphics.FillRectangle(m_whiteBrush.get(), 0, 0, width, height);
        // The explicit width and height make GDI+ draw pixel for pixel; without them it would
        // scale by the image's stored resolution.
        graphics.DrawImage(image, 0, 0, width, height);
        return;
    }
    if (m_fit) {
        const Gdiplus::PixelFormat format = image->GetPixelFormat();
        // Images that may have transparent parts, including palette images, get the checker
        // pattern behind them; others get white.
        if (Gdiplus::IsAlphaPixelFormat(format) || Gdiplus::IsIndexedPixelFormat(format)) {
            if (!m_checkerBrush) {
                std::shared_ptr<Gdiplus::Bitmap> checker = LoadBitmapResource(AfxGetResourceHandle(), IDB_CHECKER);
                if (checker)
                    m_checkerBrush = std::make_unique<Gdiplus::TextureBrush>(checker.get());
            }
            // White stands in if the checker resource cannot be loaded; as the brush then stays
            // null, the next such paint tries again.
            graphics.FillRectangle(m_checkerBrush ? static_cast<Gdiplus::Brush*>(m_checkerBrush.get())
                                                  : static_cast<Gdiplus::Brush*>(m_whiteBrush.get()),
                0, 0, client.Width(), client.Height());
        } else {
            graphics.FillRectangle(m_whiteBrush.get(), 0, 0, client.Width(), client.Height());
        }
        // Only shrinks: 400x200 in a 200x200 client scales by 0.5 to 200x100, drawn 50 from the
        // top. A smaller image is centred at its own size.
        if (width > client.Width() || height > client.Height()) {
            const float scale = std::min(static_cast<float>(client.Width()) / static_cast<float>(width),
                static_cast<float>(client.Height()) / static_cast<float>(height));
            const float drawnWidth = static_cast<float>(width) * scale;
            const float drawnHeight = static_cast<float>(height) * scale;
            graphics.SetInterpolationMode(Gdiplus::InterpolationModeBicubic);
            graphics.DrawImage(image, (static_cast<float>(client.Width()) - drawnWidth) / 2,
                (static_cast<float>(client.Height()) - drawnHeight) / 2, drawnWidth, drawnHeight);
        } else {
            graphics.DrawImage(image, (client.Width() - width) / 2, (client.Height() - height) / 2, width, height);
        }
        return;
    }
    graphics.FillRectangle(m_whiteBrush.get(), 0, 0, client.Width(), client.Height());
    graphics.DrawImage(image, 0, 0, client.Width(), client.Height());
}

void ImageCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    Paint(dc.m_hDC, client);
}

void ImageCtrl::OnNcPaint()
{
    // The standard border is drawn first and the one-pixel coloured frame then goes over its outer
    // edge.
    Default();
    if (!(GetStyle() & WS_BORDER))
        return;
    CWindowDC dc(this);
    CRect window;
    GetWindowRect(&window);
    // A window DC has its origin at the window's top left corner, so the screen rectangle is moved
    // to zero.
    window.OffsetRect(-window.left, -window.top);
    HBRUSH brush = ::CreateSolidBrush(RGB(204, 211, 221));
    ::FrameRect(dc.m_hDC, &window, brush);
    ::DeleteObject(brush);
}

// ---------------------------------------------------------------- DropMenuButton

DropArrowMetrics DropArrowForDpi(int dpi)
{
    static constexpr DropArrowMetrics kTable[] = {{2, 1, 1}, {3, 2, 1}, {3, 2, 1}, {4, 2, 2}, {4, 2, 2}, {5, 3, 2},
        {5, 3, 2}, {6, 3, 3}, {6, 3, 3}, {7, 4, 3}, {7, 4, 3}, {8, 4, 4}, {8, 4, 4}};
    // One row per step of 24 DPI, rounded down: 110 gives row 0, 144 row 2 and 192 row 4. The
    // clamp keeps values below 96 or above 384 inside the table.
    const int index = std::clamp((dpi - 96) / 24, 0, 12);
    return kTable[index];
}

// The click is reflected from the parent back to the button, which opens its menu itself.
BEGIN_MESSAGE_MAP(DropMenuButton, CButton)
    ON_CONTROL_REFLECT(BN_CLICKED, &DropMenuButton::OnClicked)
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSEHOVER, &DropMenuButton::OnMouseHover)
    ON_MESSAGE(WM_MOUSELEAVE, &DropMenuButton::OnMouseLeave)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

DropMenuButton::DropMenuButton(UINT menuId) : m_menuId(menuId), m_themeService(ThemeService::Acquire()) {}

DropMenuButton::~DropMenuButton()
{
    if (m_themeService)
        ThemeService::Release();
}

// Computes the separator and arrow once, from the client size at the moment the window is
// attached; DrawItem only reads them.
void DropMenuButton::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    const auto scale = [dpi](int value) { return dpi == 0 || dpi == 96 ? value : ::MulDiv(value, dpi, 96); };
    CRect area;
    GetClientRect(&area);
    area.DeflateRect(5, 5);
    // At 96 DPI a 100x24 button has the area (5,5)-(95,19), which puts the separator at 83 to 87
    // and the arrow at (87,11)-(91,13).
    m_separatorRect.SetRect(area.right - scale(12), area.top, area.right - scale(12) + scale(4), area.bottom);
    const DropArrowMetrics arrow = DropArrowForDpi(dpi);
    m_arrowRect.left = m_separatorRect.left + (area.right - m_separatorRect.left) / 2 - arrow.halfWidth;
    m_arrowRect.right = m_arrowRect.left + 2 * arrow.halfWidth;
    m_arrowRect.top = (area.top + area.bottom) / 2 - arrow.heightAbove;
    m_arrowRect.bottom = m_arrowRect.top + arrow.heightAbove + arrow.heightBelow;
    // Replaces whatever button type the window was created with; without the owner-draw type
    // DrawItem would not be called.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

void DropMenuButton::DrawItem(LPDRAWITEMSTRUCT item)
{
    CDC* target = CDC::FromHandle(item->hDC);
    CRect client;
    GetClientRect(&client);
    MemDC memory(target, &client);
    const HDC dc = memory.m_hDC;
    ::SetBkMode(dc, TRANSPARENT);
    const int state = MektoImageButton::StateFor(item->itemState, CursorInside(m_hWnd));
    const BOOL pressed = state == kButtonPressed;
    CRect content = DrawPushButtonFrame(m_hWnd, dc, client, state);
    if (pressed)
        content.OffsetRect(1, 1);
    CRect focus = content;
    focus.DeflateRect(1, 1);
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);

    CRect separator = m_separatorRect;
    CRect arrow = m_arrowRect;
    if (pressed) {
        // On a press the separator and arrow move down only, while the caption and focus rectangle
        // move right as well.
        separator.OffsetRect(0, 1);
        arrow.OffsetRect(0, 1);
    }
    ::DrawEdge(dc, &separator, EDGE_ETCHED, BF_LEFT);
    const COLORREF arrowColor = (item->itemState & ODS_DISABLED) ? ::GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0);
    // Both are selected out again before they are deleted, since GDI does not free an object that
    // is still selected into a DC.
    HPEN pen = ::CreatePen(PS_SOLID, 1, arrowColor);
    HBRUSH brush = ::CreateSolidBrush(arrowColor);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    ::SetPolyFillMode(dc, WINDING);
    // A triangle pointing down: for the arrow rectangle (87,11)-(91,13) its corners are (87,11),
    // (91,11) and (89,13).
    const POINT corners[] = {{arrow.left, arrow.top}, {arrow.right, arrow.top},
        {(arrow.left + arrow.right) / 2, arrow.bottom}};
    ::Polygon(dc, corners, 3);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(pen);
    ::DeleteObject(brush);

    wchar_t text[256] {};
    ::GetWindowTextW(m_hWnd, text, 256);
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ oldFont = ::SelectObject(dc, font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
    CRect caption = content;
    // Keeps the centred text clear of the arrow: at 96 DPI the right side loses 4 + 4, and the
    // next line gives one pixel back.
    caption.right -= m_arrowRect.Width() + m_separatorRect.Width();
    caption.right += 1;
    ::SetTextColor(dc, ::GetSysColor((item->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    ::DrawTextW(dc, text, -1, &caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, oldFont);
    ::RestoreDC(dc, saved);
    if (item->itemState & ODS_FOCUS)
        ::DrawFocusRect(dc, &focus);
}

void DropMenuButton::OnClicked()
{
    CMenu menu;
    if (!menu.LoadMenu(m_menuId))
        return;
    // The resource's first top-level item must be a popup; otherwise the click does nothing.
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    CRect window;
    GetWindowRect(&window);
    // Opens at the button's lower left corner with the parent as owner, so the chosen command goes
    // to the parent. The call returns once the menu is closed, so destroying it afterwards is in
    // order; the popup goes with it.
    popup->TrackPopupMenu(TPM_LEFTBUTTON, window.left, window.bottom, GetParent());
    menu.DestroyMenu();
}

void DropMenuButton::OnMouseMove(UINT, CPoint)
{
    TrackHoverAndLeave(m_hWnd, m_tracking);
    Default();
}

LRESULT DropMenuButton::OnMouseHover(WPARAM, LPARAM)
{
    SetHover(*this, m_hover, TRUE);
    return 0;
}

LRESULT DropMenuButton::OnMouseLeave(WPARAM, LPARAM)
{
    m_tracking = FALSE;
    SetHover(*this, m_hover, FALSE);
    return 0;
}

BOOL DropMenuButton::OnEraseBkgnd(CDC*)
{
    // As in the image button, DrawItem paints the whole client area, so erasing first would only
    // flicker.
    return TRUE;
}
