#pragma once

// Owner-drawn controls that show images: the image push button, the image
// view and the push button that drops a menu.

#include "compat/afx/Afx.h"
#include "platform/PngResource.h"
#include "ui/toolkit/Icon32.h"

#include <objidl.h>
#include <gdiplus.h>

#include <memory>

class ThemeService;

// The image button's drawing states, the push button's visual-style states.
enum ImageButtonState {
    kButtonNormal = 1,
    kButtonHot = 2,
    kButtonPressed = 3,
    kButtonDisabled = 4,
};

// Where an image and a caption go inside a content rectangle.
struct ImageButtonLayout {
    int layout = 0;
    CRect image;
    CRect caption;
};

class MektoImageButton : public CButton {
public:
    MektoImageButton();
    ~MektoImageButton() override;

    void DrawItem(LPDRAWITEMSTRUCT item) override;

    // The state an item in the given owner-draw state is drawn in, with the
    // cursor inside the button or not.
    static int StateFor(UINT itemState, BOOL cursorInside);
    // Places image and caption in the content rectangle for the style.
    ImageButtonLayout Layout(const CRect& content, int layout, SIZE image, SIZE caption) const;

    // Image kinds.
    static constexpr int kBitmaps = 1;
    static constexpr int kIcons = 2;
    static constexpr int kIconList = 3;
    static constexpr int kPngImages = 4;

    int m_imageKind = 0;
    HICON m_icons[4] = {};
    int m_iconListWidth = 0;
    int m_iconListHeight = 0;
    CBitmap m_bitmaps[4];
    std::shared_ptr<Gdiplus::Bitmap> m_pngImages[4];
    Icon32List m_iconList;
    int m_imagePosition = 1; // 0 above, 1 left, 2 right of the caption
    int m_style = 1;         // 1 framed with caption, 2 framed, 3 flat, 4 flat with caption over it
    ThemeService* m_themeService = nullptr;
    BOOL m_hover = FALSE;
    COLORREF m_transparentColor = RGB(255, 0, 255);
    BOOL m_drawFocus = TRUE;
    BOOL m_tracking = FALSE;
    BOOL m_nativeSize = TRUE;
    COLORREF m_textColor;
    CFont* m_font = nullptr;

    // What the last DrawItem did, for the owner's tests of the layout.
    ImageButtonLayout m_lastLayout;
    int m_lastState = 0;

protected:
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg LRESULT OnMouseHover(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    // The state's image and its size; FALSE when the kind has none.
    BOOL ImageFor(int state, SIZE& size, HICON& icon, CBitmap*& bitmap, Gdiplus::Bitmap*& png, int& listSlot);
};

class ImageCtrl : public CWnd {
public:
    ImageCtrl(BOOL eraseBackground, BOOL fit);
    ~ImageCtrl() override;

    BOOL SetImage(std::shared_ptr<Gdiplus::Image> image, BOOL actualSize, BOOL fit);
    BOOL SetResourceImage(HMODULE module);
    void FitWindowToImage();
    void ClearImage();

    // Paints what WM_PAINT paints onto a DC of the client size.
    void Paint(HDC dc, const CRect& client);

    std::unique_ptr<Gdiplus::TextureBrush> m_checkerBrush;
    std::unique_ptr<Gdiplus::SolidBrush> m_whiteBrush;
    std::shared_ptr<Gdiplus::Bitmap> m_fallbackImage;
    std::shared_ptr<Gdiplus::Image> m_image;
    BOOL m_actualSize = FALSE;
    BOOL m_fit;
    BOOL m_eraseBackground;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnNcPaint();
    DECLARE_MESSAGE_MAP()
};

// One row of the drop-down arrow's size table.
struct DropArrowMetrics {
    int halfWidth;
    int heightAbove;
    int heightBelow;
};
// The arrow's size at a horizontal DPI (96 to 384 in steps of 24, limited).
DropArrowMetrics DropArrowForDpi(int dpi);

// A GDI+ bitmap made from a bitmap resource of the module; null when missing.
std::shared_ptr<Gdiplus::Bitmap> LoadBitmapResource(HMODULE module, UINT id);

class DropMenuButton : public CButton {
public:
    explicit DropMenuButton(UINT menuId);
    ~DropMenuButton() override;

    void DrawItem(LPDRAWITEMSTRUCT item) override;

    UINT m_menuId;
    ThemeService* m_themeService = nullptr;
    BOOL m_hover = FALSE;
    BOOL m_tracking = FALSE;
    CRect m_arrowRect;
    CRect m_separatorRect;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnClicked();
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg LRESULT OnMouseHover(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};

// Frame and content rectangle of a push button drawn themed or classic, as
// the image and menu buttons draw it; returns the content rectangle.
CRect DrawPushButtonFrame(HWND button, HDC dc, const CRect& item, int state);
