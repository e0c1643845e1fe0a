#pragma once

// Command bars: controls that carry command ids, the bars that hold them
// and the object that owns every bar of a frame, with its image manager,
// options, paint settings and saved bar state.
//
// - A control's command runs through the frame's command routing exactly
//   like a menu item: its update handler is asked first and a disabled
//   command is dropped.
// - Update handlers reach controls through CCmdUI; CXTPControl::FromUI
//   gives the control behind a state object (null for other items).
// - Controls belong to the collection that holds them; a popup control
//   owns the bar its items sit on.
// - The command bars tell their frame about three events through window
//   messages: a popup bar is being filled (XTPWM_INITCOMMANDSPOPUP), a
//   control is about to be made from a menu item (XTPWM_CREATECONTROL) and a
//   bar changed its state or size (XTPWM_BARSTATECHANGED).

#include "compat/afx/AfxDocView.h"
#include "compat/ribbon/XtpImageManager.h"

#include <memory>
#include <vector>

class CXTPCommandBar;
class CXTPCommandBars;
class CXTPControl;
class CXTPControls;
class CXTPPopupBar;
class CXTPRibbonGroup;

enum XTPControlType {
    xtpControlError = 0,
    xtpControlButton = 1,
    xtpControlPopup = 2,
    xtpControlButtonPopup = 3,
    xtpControlSplitButtonPopup = 4,
    xtpControlComboBox = 5,
    xtpControlEdit = 6,
    xtpControlCustom = 7,
    xtpControlLabel = 8,
    xtpControlCheckBox = 9,
    xtpControlGallery = 10,
    xtpControlRadioButton = 11,
};

enum XTPButtonStyle {
    xtpButtonAutomatic = 0,
    xtpButtonCaption = 1,  // caption only
    xtpButtonIcon = 2,     // icon only
    xtpButtonIconAndCaption = 3,
    xtpButtonIconAndCaptionBelow = 4,
};

enum XTPControlFlags {
    xtpFlagRightAlign = 0x0001,
    xtpFlagSkipFocus = 0x0002,
    xtpFlagLeftPopup = 0x0004,
    xtpFlagManualUpdate = 0x0008,  // the update pass leaves the control alone
    xtpFlagNoMovable = 0x0010,
    xtpFlagControlStretched = 0x0020,
    xtpFlagShowPopupBarTip = 0x0040,
    xtpFlagWrapRow = 0x0100,  // starts a new column in a popup
};

enum XTPBarPosition {
    xtpBarTop = 0,
    xtpBarBottom = 1,
    xtpBarLeft = 2,
    xtpBarRight = 3,
    xtpBarFloating = 4,
    xtpBarPopup = 5,
    xtpBarListBox = 6,
    xtpBarNone = 7,
};

// Paint themes are accepted and remembered; every theme draws the same
// plain look in the system's colours and fonts.
enum XTPPaintTheme {
    xtpThemeOffice2000 = 0,
    xtpThemeOfficeXP = 1,
    xtpThemeOffice2003 = 2,
    xtpThemeNativeWinXP = 3,
    xtpThemeWhidbey = 4,
    xtpThemeOffice2007 = 5,
    xtpThemeRibbon = 6,
    xtpThemeVisualStudio2008 = 7,
    xtpThemeOffice2010 = 8,
    xtpThemeVisualStudio2010 = 9,
    xtpThemeResource = 10,
    xtpThemeCustom = 11,
    xtpThemeOffice2013 = 12,
};

// Messages the command bars send to their frame.
#define XTPWM_INITCOMMANDSPOPUP 10332  // wParam 0, lParam the CXTPCommandBar* being filled
#define XTPWM_CREATECONTROL 10334      // wParam the XTP_COMMANDBARS_CREATECONTROL*; nonzero: made
#define XTPWM_BARSTATECHANGED 10349    // wParam the CXTPCommandBar* that changed

// What XTPWM_CREATECONTROL offers the frame: it may put a control of its own
// for the id in pControl and answer nonzero.
struct XTP_COMMANDBARS_CREATECONTROL {
    UINT nID = 0;
    CXTPControl* pControl = nullptr;  // out
    XTPControlType controlType = xtpControlButton;
    CString strCaption;
    CMenu* pMenu = nullptr;  // the menu the item comes from
    int nIndex = 0;          // its position there
    CXTPCommandBar* pCommandBar = nullptr;
};
using LPCREATECONTROLSTRUCT = XTP_COMMANDBARS_CREATECONTROL*;

class CXTPControl : public CCmdTarget {
    DECLARE_DYNCREATE(CXTPControl)
public:
    CXTPControl() = default;
    ~CXTPControl() override = default;

    // The id also loads the texts from the string of the same id: fields
    // separated by line breaks, "description\ntooltip\ncaption\nkey tip";
    // an entry without a caption field shows its last field as the caption.
    void SetID(int id);
    int GetID() const { return m_nID; }
    XTPControlType GetType() const { return m_controlType; }

    void SetCaption(const wchar_t* caption) { m_strCaption = caption ? caption : L""; Relayout(); }
    const CString& GetCaption() const { return m_strCaption; }
    void SetTooltip(const wchar_t* tooltip) { m_strTooltip = tooltip ? tooltip : L""; }
    const CString& GetTooltip() const { return m_strTooltip; }
    void SetDescription(const wchar_t* description) { m_strDescription = description ? description : L""; }
    const CString& GetDescription() const { return m_strDescription; }
    void SetKeyboardTip(const wchar_t* keyTip) { m_strKeyTip = keyTip ? keyTip : L""; }
    const CString& GetKeyboardTip() const { return m_strKeyTip; }

    // 0 lets the bar choose; a large ribbon button grows to fit its caption.
    void SetWidth(int width) { m_nWidth = width; Relayout(); }
    int GetWidth() const { return m_nWidth; }
    void SetHeight(int height) { m_nHeight = height; Relayout(); }
    int GetHeight() const { return m_nHeight; }
    void SetBeginGroup(BOOL begin) { m_bBeginGroup = begin; Relayout(); }
    BOOL GetBeginGroup() const { return m_bBeginGroup; }
    void SetFlags(DWORD flags) { m_dwFlags = flags; Relayout(); }
    DWORD GetFlags() const { return m_dwFlags; }
    void SetStyle(XTPButtonStyle style) { m_buttonStyle = style; Relayout(); }
    XTPButtonStyle GetStyle() const { return m_buttonStyle; }
    void SetIconId(int id) { m_nIconId = id; Redraw(); }
    int GetIconId() const { return m_nIconId ? m_nIconId : m_nID; }

    void SetEnabled(BOOL enabled);
    BOOL GetEnabled() const { return m_bEnabled; }
    void SetChecked(BOOL checked);
    BOOL GetChecked() const { return m_bChecked; }
    void SetVisible(BOOL visible);
    BOOL IsVisible() const { return m_bVisible; }

    // The bar the control sits on; a popup control answers the bar of its items.
    virtual CXTPCommandBar* GetCommandBar() { return m_pParent; }
    CXTPCommandBar* GetParent() const { return m_pParent; }
    CXTPRibbonGroup* GetRibbonGroup() const { return m_pRibbonGroup; }
    CXTPControls* GetControls() const { return m_pControls; }
    // Where the bar last placed the control (its window's client coordinates).
    const CRect& GetRect() const { return m_rcControl; }

    // Runs the command: the frame's update handler decides first.
    virtual void OnExecute();
    virtual BOOL IsPopupType() const { return FALSE; }

    // The control an update handler's state object stands for.
    static CXTPControl* FromUI(CCmdUI* state);

protected:
    friend class CXTPControls;
    friend class CXTPCommandBar;
    friend class CXTPRibbonBar;
    friend class CXTPRibbonGroup;
    void Redraw();
    void Relayout();

    int m_nID = 0;
    XTPControlType m_controlType = xtpControlButton;
    CString m_strCaption;
    CString m_strTooltip;
    CString m_strDescription;
    CString m_strKeyTip;
    int m_nWidth = 0;
    int m_nHeight = 0;
    BOOL m_bBeginGroup = FALSE;
    DWORD m_dwFlags = 0;
    XTPButtonStyle m_buttonStyle = xtpButtonAutomatic;
    int m_nIconId = 0;
    BOOL m_bEnabled = TRUE;
    BOOL m_bChecked = FALSE;
    BOOL m_bVisible = TRUE;
    BOOL m_bTemporary = FALSE;
    CXTPCommandBar* m_pParent = nullptr;
    CXTPControls* m_pControls = nullptr;
    CXTPRibbonGroup* m_pRibbonGroup = nullptr;
    CRect m_rcControl;
};

class CXTPControlButton : public CXTPControl {
    DECLARE_DYNCREATE(CXTPControlButton)
};

class CXTPControlCheckBox : public CXTPControl {
    DECLARE_DYNCREATE(CXTPControlCheckBox)
public:
    CXTPControlCheckBox() { m_controlType = xtpControlCheckBox; }
};

class CXTPControlRadioButton : public CXTPControl {
    DECLARE_DYNCREATE(CXTPControlRadioButton)
public:
    CXTPControlRadioButton() { m_controlType = xtpControlRadioButton; }
};

// A control that opens a bar of further controls: a plain popup, a button
// whose whole face opens it, or a split button whose upper part runs the
// command and whose lower part opens it.
class CXTPControlPopup : public CXTPControl {
    DECLARE_DYNCREATE(CXTPControlPopup)
public:
    CXTPControlPopup();
    ~CXTPControlPopup() override;

    static CXTPControlPopup* CreateControlPopup(XTPControlType type);
    friend class CXTPControls;

    // The popup bar, made on first use.
    CXTPCommandBar* GetCommandBar() override;
    // Replaces the items with those of the menu (the menu stays the caller's).
    void SetCommandBar(CMenu* menu);
    // Takes the bar (it becomes the control's).
    void SetCommandBar(CXTPCommandBar* bar);
    BOOL IsPopupType() const override { return TRUE; }
    void OnExecute() override;

protected:
    std::unique_ptr<CXTPCommandBar> m_pCommandBar;
};

// The controls of one bar or group, in order; they belong to the collection.
class CXTPControls : public CCmdTarget {
public:
    explicit CXTPControls(CXTPCommandBar* parent = nullptr, CXTPRibbonGroup* group = nullptr)
        : m_pParent(parent), m_pGroup(group) {}
    ~CXTPControls() override;
    CXTPControls(const CXTPControls&) = delete;
    CXTPControls& operator=(const CXTPControls&) = delete;

    // A new control of the type (null for a type this library does not
    // draw) with the id, inserted before the index (-1 appends).
    CXTPControl* Add(XTPControlType type, int id, const wchar_t* parameter = nullptr, int before = -1,
        BOOL temporary = FALSE);
    // Takes the control.
    CXTPControl* Add(CXTPControl* control, int id = 0, const wchar_t* parameter = nullptr, int before = -1,
        BOOL temporary = FALSE);
    void Remove(CXTPControl* control);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_controls.size()); }
    CXTPControl* GetAt(int index) const;
    // The first control with the id (and type, unless xtpControlError),
    // visible ones only when asked, searching popups when recursive.
    CXTPControl* FindControl(XTPControlType type, int id, BOOL visible, BOOL recursive) const;
    CXTPControl* FindControl(int id) const { return FindControl(xtpControlError, id, FALSE, FALSE); }
    CXTPCommandBar* GetParent() const { return m_pParent; }
    void SetParent(CXTPCommandBar* parent);

private:
    CXTPCommandBar* m_pParent;
    CXTPRibbonGroup* m_pGroup;
    std::vector<std::unique_ptr<CXTPControl>> m_controls;
};

// Options of every bar of a frame. The icon sizes are used; the switches
// are kept for callers and change nothing in the plain look.
class CXTPCommandBarsOptions {
public:
    BOOL bAlwaysShowFullMenus = TRUE;
    BOOL bShowFullAfterDelay = TRUE;
    BOOL bToolBarScreenTips = TRUE;
    BOOL bToolBarAccelTips = FALSE;
    BOOL bLargeIcons = FALSE;
    BOOL bShowPopupBarToolTips = FALSE;
    BOOL bShowExpandButtonAlways = TRUE;
    BOOL bSyncFloatingBars = TRUE;
    BOOL bDblClickFloat = FALSE;
    BOOL bShowTextBelowIcons = FALSE;
    BOOL bAutoHideUnusedPopups = FALSE;
    // Icon sizes; zero means 16 (small) and 32 (large) pixels at 96 DPI,
    // scaled to the screen.
    CSize szIcons { 0, 0 };
    CSize szLargeIcons { 0, 0 };
    CSize szPopupIcons { 0, 0 };
};

class CXTPPaintManager : public CCmdTarget {
public:
    CXTPPaintManager();
    ~CXTPPaintManager() override;

    // Selects the theme of every command bar in the process.
    static void SetTheme(XTPPaintTheme theme);
    XTPPaintTheme GetCurrentTheme() const { return m_theme; }
    // Rereads the system's fonts and metrics.
    void RefreshMetrics();
    // The font bars draw their text in (the system's message font).
    CFont* GetRegularFont() { return &m_fontRegular; }
    CFont* GetRegularBoldFont() { return &m_fontBold; }

    // Kept for callers; the plain look draws the same whatever they hold.
    BOOL m_bEnableAnimation = FALSE;
    BOOL m_bFlatToolBar = TRUE;
    BOOL m_bFlatMenuBar = TRUE;
    BOOL m_bShowShadow = FALSE;
    BOOL m_bThickCheckMark = FALSE;
    BOOL m_bUseOfficeFont = FALSE;
    BOOL m_bClearTypeTextQuality = FALSE;
    // Whether frames should draw through desktop composition; kept for callers.
    BOOL m_bFrameThemeComposition = FALSE;

private:
    friend CXTPPaintManager* XTPPaintManager();
    XTPPaintTheme m_theme = xtpThemeOffice2000;
    CFont m_fontRegular;
    CFont m_fontBold;
};

// The process's paint manager (made on first use).
CXTPPaintManager* XTPPaintManager();
// Whether a theme has been chosen yet.
BOOL XTPPaintManagerExists();

enum XTPToolTipStyle {
    xtpToolTipStandard = 0,
    xtpToolTipBalloon = 1,
    xtpToolTipOffice = 2,
    xtpToolTipRTF = 3,
    xtpToolTipOffice2007 = 4,
    xtpToolTipLuna = 5,
    xtpToolTipResource = 6,
    xtpToolTipMarkup = 7,
    xtpToolTipOffice2013 = 8,
};

// Settings of the tips bars show over their controls.
class CXTPToolTipContext : public CCmdTarget {
public:
    void SetStyle(XTPToolTipStyle style) { m_style = style; }
    XTPToolTipStyle GetStyle() const { return m_style; }
    // With the title shown, the tip's first line is the control's caption.
    void ShowTitleAndDescription(BOOL show = TRUE, int titleIcon = 0) { m_bShowTitle = show; (void)titleIcon; }
    void ShowImage(BOOL show = TRUE, int imageBase = 0) { m_bShowImage = show; (void)imageBase; }
    void SetMargin(const CRect& margin) { m_rcMargin = margin; }
    void SetMaxTipWidth(int width) { m_nMaxTipWidth = width; }
    void SetFont(CFont* font);
    // TTDT_INITIAL, TTDT_AUTOPOP or TTDT_RESHOW, in milliseconds.
    void SetDelayTime(DWORD which, int milliseconds);
    void ShowToolTips(BOOL show) { m_bShowToolTips = show; }

    // Applies the settings to a tool-tip control.
    void Apply(HWND tip) const;
    BOOL IsTitleShown() const { return m_bShowTitle; }
    BOOL IsShowToolTips() const { return m_bShowToolTips; }

private:
    XTPToolTipStyle m_style = xtpToolTipStandard;
    BOOL m_bShowTitle = FALSE;
    BOOL m_bShowImage = FALSE;
    BOOL m_bShowToolTips = TRUE;
    CRect m_rcMargin;
    int m_nMaxTipWidth = 0;
    HFONT m_font = nullptr;
    int m_nInitialDelay = -1;
    int m_nAutoPop = -1;
    int m_nReshow = -1;
};

// A bar of controls. Bars docked in a frame are control bars of that frame
// and take part in its layout and idle update; popup bars have no window of
// their own (they open as menus).
class CXTPCommandBar : public CControlBar {
    DECLARE_DYNCREATE(CXTPCommandBar)
public:
    CXTPCommandBar();
    ~CXTPCommandBar() override;

    CXTPControls* GetControls() { return m_pControls.get(); }
    int GetControlCount() const { return m_pControls->GetCount(); }
    CXTPControl* GetControl(int index) const { return m_pControls->GetAt(index); }
    virtual CXTPControl* FindControl(XTPControlType type, int id, BOOL visible, BOOL recursive);
    CXTPControl* FindControl(int id) { return FindControl(xtpControlError, id, FALSE, TRUE); }

    void SetTitle(const wchar_t* title) { m_strTitle = title ? title : L""; }
    const CString& GetTitle() const { return m_strTitle; }
    XTPBarPosition GetPosition() const { return m_barPosition; }
    // Zero sizes mean the command bars' default.
    void SetIconSize(CSize size) { m_szIcons = size; OnControlChanged(nullptr, TRUE); }
    CSize GetIconSize() const { return m_szIcons; }
    void EnableDocking(DWORD flags) { m_dwDockingFlags = flags; }
    DWORD GetDockingFlags() const { return m_dwDockingFlags; }
    void SetVisible(BOOL visible);
    BOOL IsVisible() const;

    CXTPCommandBars* GetCommandBars() const { return m_pCommandBars; }
    // The frame whose routing the bar's commands go through.
    CFrameWnd* GetSite() const;
    CXTPImageManager* GetImageManager() const;

    // Fills the bar from a menu: one control per item (submenus become
    // popups); the frame may make any of them itself (XTPWM_CREATECONTROL).
    virtual BOOL LoadMenu(CMenu* menu);

    // Runs the control's command through the site's routing.
    virtual void ExecuteControl(CXTPControl* control);
    // Asks the control's update handler for its state now.
    void RefreshControlState(CXTPControl* control);
    // The bar's state as the update handlers decide it.
    void OnUpdateCmdUI(CWnd* target, BOOL disableIfNoHandler) override;
    // Opens a popup control's bar as a menu next to the screen rectangle; a
    // popup without items first takes those of the menu resource of its id.
    virtual void ShowPopup(CXTPControlPopup* popup, const CRect& screenRect);

    // Called when a control changes its looks or size.
    virtual void OnControlChanged(CXTPControl* control, BOOL layout);
    // Saved state of the bar (beside its visibility).
    virtual void SaveState(CWinApp* app, const wchar_t* section, const CString& prefix);
    virtual void LoadState(CWinApp* app, const wchar_t* section, const CString& prefix);

    // Made by the command bars; the window comes with the position.
    virtual BOOL CreateBar(CXTPCommandBars* commandBars, XTPBarPosition position);

protected:
    friend class CXTPCommandBars;
    friend class CXTPControlPopup;
    friend class CXTPControls;
    // Sends the frame a bar-state message after a change; layout asks the
    // frame to place its bars again first.
    void OnBarChanged(BOOL layout);
    void UpdateControls(CXTPControls* controls, CWnd* target, BOOL disableIfNoHandler, BOOL recurse);

    std::unique_ptr<CXTPControls> m_pControls;
    CString m_strTitle;
    XTPBarPosition m_barPosition = xtpBarNone;
    CSize m_szIcons { 0, 0 };
    DWORD m_dwDockingFlags = 0;
    CXTPCommandBars* m_pCommandBars = nullptr;
    CXTPControlPopup* m_pOwnerControl = nullptr;  // for popup bars
};

// The bar of a popup control's items.
class CXTPPopupBar : public CXTPCommandBar {
    DECLARE_DYNCREATE(CXTPPopupBar)
public:
    CXTPPopupBar() { m_barPosition = xtpBarPopup; }
    static CXTPPopupBar* CreatePopupBar(CXTPCommandBars* commandBars);
    CXTPControlPopup* GetControlPopup() const { return m_pOwnerControl; }
};

// Every command bar of one frame.
class CXTPCommandBars : public CCmdTarget {
    DECLARE_DYNCREATE(CXTPCommandBars)
public:
    CXTPCommandBars();
    ~CXTPCommandBars() override;

    // A new bar of the class (CXTPCommandBar when null) with its window at
    // the position; null when it cannot be made.
    CXTPCommandBar* Add(const wchar_t* title, XTPBarPosition position, const CRuntimeClass* barClass = nullptr);
    int GetCount() const { return static_cast<int>(m_bars.size()); }
    CXTPCommandBar* GetAt(int index) const;
    CXTPControl* FindControl(XTPControlType type, int id, BOOL visible, BOOL recursive) const;

    CXTPImageManager* GetImageManager() { return &m_imageManager; }
    CXTPCommandBarsOptions* GetCommandBarsOptions() { return &m_options; }
    CXTPPaintManager* GetPaintManager() { return XTPPaintManager(); }
    CXTPToolTipContext* GetToolTipContext() { return &m_toolTipContext; }
    void SetTheme(XTPPaintTheme theme);

    CFrameWnd* GetSite() const { return m_pFrame; }
    void SetSite(CFrameWnd* frame) { m_pFrame = frame; }

    // Repaints every bar; RecalcFrameLayout places them again.
    void RedrawCommandBars();
    void RecalcFrameLayout();
    // Rereads metrics and lays every bar out again.
    void RefreshMetrics();

    // Visibility of each bar and each bar's own state (for the ribbon:
    // minimised, quick-access toolbar) in the application's profile, in
    // the section of the profile name.
    void SaveBarState(const wchar_t* profileName) const;
    void LoadBarState(const wchar_t* profileName);

    // The icon size bars use when they set none: large for ribbon groups.
    CSize GetIconSize(BOOL large) const;
    // The screen's dots per inch (vertical), for the bars' metrics.
    static int GetScreenDpi();
    static int ScaleForDpi(int value);

private:
    CFrameWnd* m_pFrame = nullptr;
    std::vector<CXTPCommandBar*> m_bars;  // the bars' windows are children of the frame; deleted here
    CXTPImageManager m_imageManager;
    CXTPCommandBarsOptions m_options;
    CXTPToolTipContext m_toolTipContext;
};

// A library of resources (a style library): loaded as data only, so no code
// of it ever runs.
class CXTPModuleHandle {
public:
    CXTPModuleHandle() = default;
    ~CXTPModuleHandle() { FreeLibrary(); }
    CXTPModuleHandle(const CXTPModuleHandle&) = delete;
    CXTPModuleHandle& operator=(const CXTPModuleHandle&) = delete;

    BOOL LoadLibrary(const wchar_t* path);
    BOOL FreeLibrary();
    HMODULE GetModuleHandle() const { return m_hModule; }
    operator HMODULE() const { return m_hModule; }

private:
    HMODULE m_hModule = nullptr;
};

// Theme images kept in a style library; remembered for callers, the plain
// look draws without them.
class CXTPResourceImages : public CCmdTarget {
public:
    BOOL SetHandle(HMODULE module, const wchar_t* iniName = nullptr);
    HMODULE GetHandle() const { return m_hModule; }
    const CString& GetIniName() const { return m_strIni; }

private:
    HMODULE m_hModule = nullptr;
    CString m_strIni;
};
CXTPResourceImages* XTPResourceImages();

// Where the toolkit's own texts come from; an empty file name means the program.
class CXTPResourceManager {
public:
    void SetResourceFile(const wchar_t* path) { m_strFile = path ? path : L""; }
    const CString& GetResourceFile() const { return m_strFile; }

private:
    CString m_strFile;
};
CXTPResourceManager* XTPResourceManager();

class CXTPDrawHelpers {
public:
    // Registers a window class with the arrow cursor and no background
    // brush (the frame paints itself); TRUE when it exists afterwards.
    BOOL RegisterWndClass(HINSTANCE instance, const wchar_t* className, UINT style, HICON icon = nullptr,
        HBRUSH background = nullptr);
};
CXTPDrawHelpers* XTPDrawHelpers();

// The state object bars hand update handlers: decisions go to the control.
class CXTPControlCmdUI : public CCmdUI {
public:
    void Enable(BOOL on = TRUE) override;
    void SetCheck(int check = 1) override;
    void SetRadio(BOOL on = TRUE) override;
    void SetText(const wchar_t* text) override;

    CXTPControl* m_pControl = nullptr;
};
