#pragma once

// The base of Mekto's dialogs, dialog pages and panel sections: one dialog
// font for the dialog and everything in it, a layout of anchored controls
// applied on every resize in one deferred batch, standard heights for edit
// and combo boxes, a size grip for resizable dialogs, fixed steps for
// initialisation, OK and cancel, an animated resize and the DPI scaling
// functions. Also the base of the custom controls that register their own
// window class, and the rule by which they register it.

#include "compat/afx/Afx.h"
#include "platform/FontEx.h"

#include <vector>

// How one control follows the layout rectangle. Margins are pixels from the
// client rectangle's edges; width and height are inclusive extents (+1).
struct LayoutAnchor {
    // Mode bits.
    static constexpr UINT kKeepLeft = 0x001;
    static constexpr UINT kKeepTop = 0x002;
    static constexpr UINT kCentreHorizontally = 0x004;
    static constexpr UINT kKeepRight = 0x010;
    static constexpr UINT kKeepBottom = 0x020;
    static constexpr UINT kCentreVertically = 0x040;
    static constexpr UINT kCustom = 0x100; // the whole mode, never combined
    // Flag bits.
    static constexpr UINT kAskPrePlace = 1;
    static constexpr UINT kAskPostPlace = 2;
    static constexpr UINT kSkip = 4;

    UINT controlId = 0;
    UINT mode = 0;
    UINT flags = 0;
    LONG marginLeft = 0;
    LONG marginTop = 0;
    LONG marginRight = 0;
    LONG marginBottom = 0;
    LONG width = 0;
    LONG height = 0;
};

// Notice to the top-level frame after the dialog was moved on a system with
// more than one monitor; wParam is the dialog.
constexpr UINT WM_DIALOG_MOVED_NOTICE = WM_APP + 57;
// The id of the size grip of resizable dialogs.
constexpr UINT kSizeGripId = 59936;

class BaseDialog : public CDialog {
    DECLARE_DYNAMIC(BaseDialog)
public:
    BaseDialog(UINT templateId, CWnd* parent);
    ~BaseDialog() override;

    BOOL OnInitDialog() override;
    // OK: read the controls, ask CanClose, apply, write the controls back.
    void OnOK() override;
    // Cancel: ask CanClose, discard.
    void OnCancel() override;

    // Overridable steps, in this order after the framework's own.
    virtual void EnableChildren(BOOL enable);
    virtual void RepositionControls(const RECT* area);
    virtual CString GetErrorText(DWORD result);
    virtual UINT GetErrorTextId(DWORD result);
    virtual void InitControls() {}
    virtual void OnDialogDestroy() {}
    virtual void OnDialogClose() {}
    virtual void RestoreWindowSize() {}
    virtual void SaveWindowSize() {}
    virtual void SetupAnchors() {}
    virtual void OnResized() {}
    virtual void OnLayoutChanged() {}
    virtual void PlaceAnchorCustom(HWND control, LayoutAnchor* anchor, RECT* rect);
    virtual BOOL PrePlaceAnchor(HWND control, LayoutAnchor* anchor, RECT* margins);
    virtual void PostPlaceAnchor(HWND control, LayoutAnchor* anchor, RECT* rect);
    virtual void CanClose(BOOL byOk, BOOL* allow);
    virtual void OnApply(BOOL* keepOpen);
    virtual void OnDiscard(BOOL* keepOpen);

    // Registers a control in the layout; without margins they are measured
    // from where the control is now.
    void AddAnchor(UINT controlId, UINT mode, const RECT* margins = nullptr);
    // Measures margins and size of the anchor again from its control.
    void RecaptureAnchor(LayoutAnchor& anchor);
    // Marks every anchor as skipped.
    void SuspendAnchors();
    // Grows or shrinks the window to the outer size over about 0.71 x seconds.
    void AnimateResize(int width, int height, float seconds);
    // The window rectangle moved to the centre of the nearest monitor's work area.
    CRect GetRectCenteredOnWorkArea() const;
    // The last child in z-order that is a visible, enabled tab stop.
    CWnd* FindLastTabStop() const;

    std::vector<LayoutAnchor>& Anchors() { return m_anchors; }
    LayoutAnchor* FindAnchor(UINT controlId);
    FontEx& DialogFont() { return m_dialogFont; }
    BOOL IsInitialised() const { return m_initialised; }
    BOOL IsAnimating() const { return m_animating; }
    CScrollBar& SizeGrip() { return m_sizeGrip; }

    // The standard heights, measured at the first initialisation (0 before).
    static int StandardEditHeight();
    static int StandardComboHeight();

protected:
    void PreSubclassWindow() override;

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnClose();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnExitSizeMove(WPARAM wParam, LPARAM lParam);

    FontEx m_dialogFont;
    BOOL m_initialised = FALSE;
    BOOL m_eraseBackground = TRUE;
    std::vector<LayoutAnchor> m_anchors;
    BOOL m_animating = FALSE;
    CScrollBar m_sizeGrip;

private:
    void MeasureStandardHeights();
    void GiveFontToDescendants();
    // The control's window rectangle in this dialog's client coordinates.
    CRect ControlRect(HWND control) const;

    DECLARE_MESSAGE_MAP()
};

// A message box over the owner with the string, the application title as its
// caption and the error icon.
int ShowErrorMessage(CWnd* owner, UINT stringId);

// 96-DPI pixel values scaled to the screen's DPI (read by the first dialog).
int ScaleXForDpi(int value);
int ScaleYForDpi(int value);
void ScaleSizeForDpi(SIZE& size);

// Registers a custom control's window class under the module that supplies
// the resources, unless it is registered there already. A refusal raises the
// framework's resource exception.
void RegisterControlClass(const wchar_t* className, HCURSOR cursor = nullptr, HBRUSH background = nullptr);

// Window classes of the custom controls.
constexpr wchar_t kBevelLineClass[] = L"BevelLineWindow";
constexpr wchar_t kColorBoxLabelClass[] = L"ColorBoxLabel";
constexpr wchar_t kPanelWindowClass[] = L"PanelWindow";
constexpr wchar_t kSkinGaugeClass[] = L"SkinGauge";
constexpr wchar_t kTitleGroupClass[] = L"TitleGroupWindow";

// The base of the custom controls with a window class of their own: the
// class is registered when the first object is built.
class BaseControl : public CWnd {
public:
    explicit BaseControl(const wchar_t* className);
    FontEx& ControlFont() { return m_font; }

protected:
    FontEx m_font;
};
