/*
 * Gives dialogs a common base that lays out their controls by anchors, hands them one font, and
 * runs the closing sequence through overridable hooks. Initialisation settles the font and the
 * standard heights first, because recording an anchor adjusts combo boxes and single-line edits to
 * them; every later size change then places the controls again from the recorded margins. OK and
 * Cancel each ask one hook for permission and let a second one act, and either can keep the dialog
 * open. The screen resolution and the standard heights are shared by the whole process. Free
 * functions for scaling, error boxes and window class registration complete it.
 */
#include "ui/toolkit/BaseDialog.h"

#include "resources/StringIds.h"

#include <cmath>
#include <cwchar>

namespace {

// One axis of an anchor's placement: centred on the layout, stretched between
// its two kept margins, kept at the far margin, or kept at the near one.
void PlaceAxis(UINT mode, UINT centre, UINT keepNear, UINT keepFar, LONG layoutNear, LONG layoutFar, LONG marginNear,
               LONG marginFar, LONG templateExtent, LONG currentExtent, LONG& nearEdge, LONG& farEdge)
{
    if (mode & centre) {
        // With a layout from 0 to 400 and a template extent of 100, the edges become 150 and 249.
        // The recorded extent is one more than right minus left, so the 1 taken off here gives
        // back the original size.
        nearEdge = (layoutFar - templateExtent - layoutNear) / 2;
        farEdge = nearEdge + templateExtent - 1;
    } else if ((mode & keepNear) && (mode & keepFar)) {
        // The size follows the layout: margins 10 and 20 in a layout from 0 to 400 give 10 and
        // 380.
        nearEdge = layoutNear + marginNear;
        farEdge = layoutFar - marginFar;
    } else if (mode & keepFar) {
        // The far edge is fixed first and the present size is kept: margin 10, layout end 400 and
        // extent 99 give 390 and 291.
        farEdge = layoutFar - marginFar;
        nearEdge = farEdge - currentExtent;
    } else {
        nearEdge = marginNear;
        farEdge = nearEdge + currentExtent;
    }
}

// Process-wide, measured once on the UI thread.
int g_dpiX = 0;
int g_dpiY = 0;
// Zero means not measured yet. The first dialog to initialise sets both heights, and later dialogs
// reuse them even if their own font differs.
int g_editHeight = 0;
int g_comboHeight = 0;

constexpr UINT kErrorBadName = 0x1000700;
constexpr UINT kErrorNameTooLong = 0x1000800;

int ScaleForDpi(int value, int dpi)
{
    // A dpi of 0 means no dialog has been constructed yet, and the value passes unscaled.
    // Otherwise MulDiv rounds to the nearest: 10 at 144 dpi gives 15, and 5 gives 8.
    if (dpi == 0 || dpi == USER_DEFAULT_SCREEN_DPI)
        return value;
    return ::MulDiv(value, dpi, USER_DEFAULT_SCREEN_DPI);
}

BOOL CALLBACK EnableOneChild(HWND child, LPARAM enable)
{
    ::EnableWindow(child, static_cast<BOOL>(enable));
    // FALSE would end the enumeration after this child.
    return TRUE;
}

struct FontPass {
    HFONT font;
};

// Wine's SysLink deletes the font it is given when it goes, which would take
// the dialog's one font from every other control: links keep their own.
BOOL CALLBACK GiveFont(HWND child, LPARAM parameter)
{
    // A longer class name is cut to 15 characters, which is harmless here because it still cannot
    // equal the short link class name.
    wchar_t className[16] {};
    ::GetClassNameW(child, className, 16);
    if (::_wcsicmp(className, WC_LINK) != 0)
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(reinterpret_cast<FontPass*>(parameter)->font), TRUE);
    return TRUE;
}

} // namespace

IMPLEMENT_DYNAMIC(BaseDialog, CDialog)

BEGIN_MESSAGE_MAP(BaseDialog, CDialog)
    ON_WM_SIZE()
    ON_WM_CLOSE()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_EXITSIZEMOVE, &BaseDialog::OnExitSizeMove)
END_MESSAGE_MAP()

BaseDialog::BaseDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent)
{
    // The resolution is read by the first dialog constructed and kept, so the scaling functions
    // return values unscaled until then.
    if (g_dpiX == 0 && g_dpiY == 0) {
        HDC screen = ::GetDC(nullptr);
        g_dpiX = ::GetDeviceCaps(screen, LOGPIXELSX);
        g_dpiY = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
    }
}

BaseDialog::~BaseDialog()
{
    // OnDestroy normally has destroyed the grip already, which leaves its handle null; this covers
    // a grip that still has its window.
    if (m_sizeGrip.m_hWnd)
        m_sizeGrip.DestroyWindow();
}

void BaseDialog::PreSubclassWindow()
{
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE,
        static_cast<LONG_PTR>(GetStyle() | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | 0x40));
    CDialog::PreSubclassWindow();
}

// The order matters: the font must exist before the heights are measured, the heights before
// SetupAnchors, and the anchors must record their margins at the template's size before
// RestoreWindowSize may change it. The final RepositionControls then fits the controls to whatever
// size resulted.
BOOL BaseDialog::OnInitDialog()
{
    const BOOL result = CDialog::OnInitDialog();
    // From here on OnSize lays out the controls; size messages that arrive during creation find no
    // anchors and are ignored.
    if (result)
        m_initialised = TRUE;

    if (g_dpiY > USER_DEFAULT_SCREEN_DPI) {
        // The template's font as the system scaled it gives the height; face,
        // weight and quality stay the menu font's.
        LOGFONTW templateFont {};
        HFONT current = GetFontHandle();
        if (current && ::GetObjectW(current, sizeof(templateFont), &templateFont)) {
            m_dialogFont.Description().lfHeight = templateFont.lfHeight;
            m_dialogFont.Recreate();
        }
    }
    if (!m_dialogFont.Handle())
        m_dialogFont.Recreate();
    // The dialog needs its own message, since GiveFontToDescendants reaches only the windows below
    // it.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_dialogFont.Handle()), FALSE);

    MeasureStandardHeights();
    GiveFontToDescendants();

    SetupAnchors();
    InitControls();
    RestoreWindowSize();
    RepositionControls(nullptr);

    // Only a resizable dialog gets a grip. It is created after the first layout, so its rectangle
    // comes from the client area as it now stands, and its anchor then holds it in the bottom
    // right corner.
    if (GetStyle() & WS_THICKFRAME) {
        CRect client;
        GetClientRect(&client);
        const int width = ::GetSystemMetrics(SM_CXVSCROLL);
        const int height = ::GetSystemMetrics(SM_CYHSCROLL);
        const CRect grip(client.right - width, client.bottom - height, client.right, client.bottom);
        if (m_sizeGrip.Create(L"SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP, grip, this, kSizeGripId)) {
            m_sizeGrip.SetWindowPos(nullptr, 0, 0, 0, 0,
                SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
            AddAnchor(kSizeGripId, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom, nullptr);
            // AddAnchor appends exactly one entry on every path, so the last one is the grip's.
            RecaptureAnchor(m_anchors.back());
        }
    }
    OnLayoutChanged();
    return result;
}

void BaseDialog::MeasureStandardHeights()
{
    if (g_editHeight == 0) {
        HDC screen = ::GetDC(nullptr);
        HGDIOBJ old = ::SelectObject(screen, m_dialogFont.Handle());
        TEXTMETRICW metrics {};
        ::GetTextMetricsW(screen, &metrics);
        ::SelectObject(screen, old);
        ::ReleaseDC(nullptr, screen);
        // Text height plus six border widths: a 16 pixel font with 1 pixel borders gives 22. The
        // dialog unit fallback below serves only when this comes out as 0.
        g_editHeight = metrics.tmHeight + 6 * ::GetSystemMetrics(SM_CYBORDER);
        if (g_editHeight == 0) {
            CRect units(0, 0, 12, 12);
            MapDialogRect(&units);
            g_editHeight = units.Height();
        }
    }
    if (g_comboHeight == 0) {
        // Twelve vertical dialog units are one and a half times the dialog's base character
        // height, as a vertical unit is an eighth of it.
        CRect units(0, 0, 12, 12);
        MapDialogRect(&units);
        g_comboHeight = units.Height();
    }
}

void BaseDialog::GiveFontToDescendants()
{
    // EnumChildWindows walks depth first: a child, its descendants, then the
    // next sibling.
    FontPass pass {m_dialogFont.Handle()};
    ::EnumChildWindows(m_hWnd, &GiveFont, reinterpret_cast<LPARAM>(&pass));
}

// Returns 0 until a first dialog has been through OnInitDialog; the combo height behaves the same
// way.
int BaseDialog::StandardEditHeight()
{
    return g_editHeight;
}

int BaseDialog::StandardComboHeight()
{
    return g_comboHeight;
}

CRect BaseDialog::ControlRect(HWND control) const
{
    CRect rect;
    ::GetWindowRect(control, &rect);
    ScreenToClient(&rect);
    return rect;
}

// Records how a control keeps its place. Without given margins, its present distances to the
// client edges are taken, so the call must come while the dialog has the size the layout was
// designed for.
void BaseDialog::AddAnchor(UINT controlId, UINT mode, const RECT* margins)
{
    LayoutAnchor anchor;
    anchor.controlId = controlId;
    anchor.mode = mode;
    anchor.flags = 0;
    HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(controlId));
    if (!control) {
        // The entry is kept for a control that does not exist yet. RepositionControls looks
        // controls up by id on each pass, so one created later is found; RecaptureAnchor can then
        // fill in its margins.
        m_anchors.push_back(anchor);
        return;
    }
    wchar_t className[257] {};
    ::GetClassNameW(control, className, 257);
    CRect rect = ControlRect(control);
    const int height = rect.Height();
    // Comparing only the first eight characters also accepts class names that extend this one,
    // such as ComboBoxEx32. The combo box is moved but not resized.
    if (::wcsncmp(className, L"ComboBox", 8) == 0) {
        rect.OffsetRect(0, -(height - g_comboHeight) / 2);
        ::SetWindowPos(control, nullptr, rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (::wcscmp(className, L"Edit") == 0 && !(::GetWindowLongPtrW(control, GWL_STYLE) & ES_MULTILINE)) {
        // Centres the standard height on the template's: a 30 pixel field with a standard of 22
        // moves down 4 and shrinks to 22. Multi-line edits keep their template height.
        rect.OffsetRect(0, (height - g_editHeight) / 2);
        rect.bottom = rect.top + g_editHeight;
        ::SetWindowPos(control, nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
            SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Read again because the control may just have been moved or resized.
    rect = ControlRect(control);
    if (margins) {
        anchor.marginLeft = margins->left;
        anchor.marginTop = margins->top;
        anchor.marginRight = margins->right;
        anchor.marginBottom = margins->bottom;
    } else {
        CRect client;
        GetClientRect(&client);
        anchor.marginLeft = rect.left;
        anchor.marginTop = rect.top;
        // In a client area 300 wide, a control whose right edge is at 280 gets a right margin of
        // 20.
        anchor.marginRight = client.right - rect.right;
        anchor.marginBottom = client.bottom - rect.bottom;
    }
    anchor.width = rect.right - rect.left + 1;
    anchor.height = rect.bottom - rect.top + 1;
    m_anchors.push_back(anchor);
}

// Takes the control's present place as the new reference, for use after it was moved by other
// means. Mode and flags stay, and a missing control leaves the anchor unchanged.
void BaseDialog::RecaptureAnchor(LayoutAnchor& anchor)
{
    HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(anchor.controlId));
    if (!control)
        return;
    const CRect rect = ControlRect(control);
    CRect client;
    GetClientRect(&client);
    anchor.marginLeft = rect.left;
    anchor.marginTop = rect.top;
    anchor.marginRight = client.right - rect.right;
    anchor.marginBottom = client.bottom - rect.bottom;
    anchor.width = rect.right - rect.left + 1;
    anchor.height = rect.bottom - rect.top + 1;
}

void BaseDialog::SuspendAnchors()
{
    // Marks only the anchors present now; RepositionControls passes over them until the flag is
    // cleared, while anchors added later are placed as usual.
    for (LayoutAnchor& anchor : m_anchors)
        anchor.flags |= LayoutAnchor::kSkip;
}

LayoutAnchor* BaseDialog::FindAnchor(UINT controlId)
{
    // The pointer leads to the stored entry, so changes made through it count at the next layout.
    // For a repeated id the first entry added is returned.
    for (LayoutAnchor& anchor : m_anchors)
        if (anchor.controlId == controlId)
            return &anchor;
    return nullptr;
}

// Places each anchored control within the given area, or within the client area when it is null.
// The moves are collected and carried out together at the end, so the controls do not shift one by
// one.
void BaseDialog::RepositionControls(const RECT* area)
{
    CRect layout;
    if (area)
        layout = *area;
    else
        GetClientRect(&layout);
    HDWP batch = ::BeginDeferWindowPos(static_cast<int>(m_anchors.size()));

    for (LayoutAnchor& anchor : m_anchors) {
        if (anchor.flags & LayoutAnchor::kSkip)
            continue;
        HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(anchor.controlId));
        if (!control)
            continue;
        const CRect current = ControlRect(control);
        // Starting from the present rectangle means that a refused placement, or a custom one that
        // does nothing, leaves the control where it is.
        CRect result = current;
        bool place = true;

        if (anchor.flags & LayoutAnchor::kAskPrePlace) {
            RECT margins {anchor.marginLeft, anchor.marginTop, anchor.marginRight, anchor.marginBottom};
            const BOOL go = PrePlaceAnchor(control, &anchor, &margins);
            // The hook's changes to the margins are stored even when it refuses the placement, and
            // they apply to later passes too.
            anchor.marginLeft = margins.left;
            anchor.marginTop = margins.top;
            anchor.marginRight = margins.right;
            anchor.marginBottom = margins.bottom;
            place = go != FALSE;
        }
        // Custom placement needs the mode to equal this value exactly; the other modes are tested
        // as combinable bits.
        if (place && anchor.mode == LayoutAnchor::kCustom) {
            PlaceAnchorCustom(control, &anchor, &result);
        } else if (place) {
            const UINT mode = anchor.mode;
            PlaceAxis(mode, LayoutAnchor::kCentreHorizontally, LayoutAnchor::kKeepLeft, LayoutAnchor::kKeepRight,
                      layout.left, layout.right, anchor.marginLeft, anchor.marginRight, anchor.width, current.Width(),
                      result.left, result.right);
            PlaceAxis(mode, LayoutAnchor::kCentreVertically, LayoutAnchor::kKeepTop, LayoutAnchor::kKeepBottom,
                      layout.top, layout.bottom, anchor.marginTop, anchor.marginBottom, anchor.height, current.Height(),
                      result.top, result.bottom);
        }
        // This hook also runs after a refused placement and has the last word on the rectangle.
        if (anchor.flags & LayoutAnchor::kAskPostPlace)
            PostPlaceAnchor(control, &anchor, &result);
        // DeferWindowPos may return a different handle, so the result must replace the old one. On
        // failure it returns null, and then no move of this pass is carried out, though the hooks
        // still run for the remaining anchors.
        if (batch)
            batch = ::DeferWindowPos(batch, control, nullptr, result.left, result.top, result.Width(),
                result.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }
    if (batch)
        ::EndDeferWindowPos(batch);
}

// Reaches nested descendants as well as direct children; the dialog window itself keeps its state.
void BaseDialog::EnableChildren(BOOL enable)
{
    ::EnumChildWindows(m_hWnd, &EnableOneChild, enable);
}

CString BaseDialog::GetErrorText(DWORD result)
{
    CString text;
    // An id of 0 stands for a result without a text of its own, and the caller gets an empty
    // string.
    if (const UINT id = GetErrorTextId(result))
        text.LoadString(id);
    return text;
}

UINT BaseDialog::GetErrorTextId(DWORD result)
{
    switch (result) {
    case kErrorBadName:
        return IDS_WRONG_FILENAME;
    case kErrorNameTooLong:
        return IDS_FILENAME_TOO_LONG;
    default:
        return 0;
    }
}

void BaseDialog::PlaceAnchorCustom(HWND, LayoutAnchor*, RECT*) {}

BOOL BaseDialog::PrePlaceAnchor(HWND, LayoutAnchor*, RECT*)
{
    return TRUE;
}

void BaseDialog::PostPlaceAnchor(HWND, LayoutAnchor*, RECT*) {}

void BaseDialog::CanClose(BOOL, BOOL* allow)
{
    *allow = TRUE;
}

void BaseDialog::OnApply(BOOL*) {}

void BaseDialog::OnDiscard(BOOL*) {}

void BaseDialog::OnOK()
{
    // A value the user must correct keeps the dialog open on that field;
    // nothing is checked or applied on half-read values.
    if (!UpdateData(TRUE))
        return;
    BOOL allow = TRUE;
    CanClose(TRUE, &allow);
    if (!allow)
        return;
    BOOL keepOpen = FALSE;
    // OnApply may set the flag to keep the dialog open. The values are written back to the
    // controls either way, so corrections it made to them become visible.
    OnApply(&keepOpen);
    UpdateData(FALSE);
    if (!keepOpen)
        EndDialog(IDOK);
}

// The fields are not read here, so an invalid entry cannot prevent cancelling; only CanClose or
// OnDiscard can.
void BaseDialog::OnCancel()
{
    BOOL allow = TRUE;
    CanClose(FALSE, &allow);
    if (!allow)
        return;
    BOOL keepOpen = FALSE;
    OnDiscard(&keepOpen);
    if (!keepOpen)
        CDialog::OnCancel();
}

void BaseDialog::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    if (!m_initialised)
        return;
    // The controls are placed before the two hooks run, so the hooks see the new layout.
    RepositionControls(nullptr);
    OnResized();
    OnLayoutChanged();
}

void BaseDialog::OnClose()
{
    // This hook runs before the default handling turns the close into a Cancel command, so it is
    // called even if OnCancel then keeps the dialog open.
    OnDialogClose();
    CDialog::OnClose();
}

BOOL BaseDialog::OnEraseBkgnd(CDC* dc)
{
    if (m_eraseBackground)
        return CDialog::OnEraseBkgnd(dc);
    // Reports the background as erased without painting it, so the old pixels stay until something
    // draws over them.
    return TRUE;
}

void BaseDialog::OnDestroy()
{
    if (m_sizeGrip.m_hWnd)
        m_sizeGrip.DestroyWindow();
    CDialog::OnDestroy();
    OnDialogDestroy();
    // The window handle is still valid while WM_DESTROY is handled, so the hook and the saving can
    // still use the window.
    SaveWindowSize();
}

LRESULT BaseDialog::OnExitSizeMove(WPARAM, LPARAM)
{
    if ((GetStyle() & WS_DLGFRAME) && ::GetSystemMetrics(SM_CMONITORS) > 1) {
        // The top-level frame: the outermost frame window among the owners.
        CFrameWnd* frame = nullptr;
        // The loop goes on after a match, so the last frame found, the outermost, wins. The
        // permanent lookup yields only windows that already have a framework object.
        for (HWND window = ::GetParent(m_hWnd); window; window = ::GetParent(window))
            if (CWnd* object = CWnd::FromHandlePermanent(window); object && object->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
                frame = static_cast<CFrameWnd*>(object);
        if (frame && frame->m_hWnd && ::IsWindow(frame->m_hWnd))
            frame->SendMessage(WM_DIALOG_MOVED_NOTICE, reinterpret_cast<WPARAM>(this), 0);
    }
    return Default();
}

// Resizes the window with growing speed while its top left corner stays put. The call returns only
// when the final size is set, and each step that changes the size runs OnSize. A hidden window or
// a duration of 0 or less goes straight to the final size.
void BaseDialog::AnimateResize(int width, int height, float seconds)
{
    m_animating = TRUE;
    CRect window;
    GetWindowRect(&window);
    const int startWidth = window.Width();
    const int startHeight = window.Height();
    if (IsWindowVisible() && seconds > 0.0f) {
        const double deltaWidth = width - startWidth;
        const double deltaHeight = height - startHeight;
        const double squared = static_cast<double>(seconds) * seconds;
        // Size grows with the square of time. From 200 to 300 with 0.5 seconds the rate is 800:
        // the width is 250 after 0.25 seconds and meets 300 after about 0.35.
        const double rateWidth = 2.0 * deltaWidth / squared;
        const double rateHeight = 2.0 * deltaHeight / squared;
        const auto reached = [](int value, int target, double delta) {
            // The comparison follows the direction of change; with no change, the axis counts as
            // reached at once.
            return delta > 0 ? value >= target : value <= target;
        };
        const DWORD start = ::GetTickCount();
        int currentWidth = startWidth;
        int currentHeight = startHeight;
        for (;;) {
            const double t = (::GetTickCount() - start) / 1000.0;
            currentWidth = reached(currentWidth, width, deltaWidth)
                ? width
                : static_cast<int>(startWidth + rateWidth * t * t);
            currentHeight = reached(currentHeight, height, deltaHeight)
                ? height
                : static_cast<int>(startHeight + rateHeight * t * t);
            if (reached(currentWidth, width, deltaWidth) && reached(currentHeight, height, deltaHeight))
                break;
            MoveWindow(window.left, window.top, currentWidth, currentHeight, TRUE);
            UpdateWindow();
        }
    }
    // Sets the exact target, since the loop ends without drawing its last step.
    MoveWindow(window.left, window.top, width, height, TRUE);
    m_animating = FALSE;
}

// Only computes the rectangle and does not move the window. Without a window it is empty, and
// without monitor data it is the present rectangle.
CRect BaseDialog::GetRectCenteredOnWorkArea() const
{
    if (!m_hWnd)
        return CRect();
    CRect window;
    GetWindowRect(&window);
    HMONITOR monitor = ::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info {};
    info.cbSize = sizeof(info);
    if (!monitor || !::GetMonitorInfoW(monitor, &info))
        return window;
    const CRect& work = info.rcWork;
    // Adding both edges keeps this right on any monitor: a work area from 1920 to 3840 and a width
    // of 400 give 2680.
    const int left = (work.left + work.right - window.Width()) / 2;
    const int top = (work.top + work.bottom - window.Height()) / 2;
    return CRect(left, top, left + window.Width(), top + window.Height());
}

// Walks the direct children from the last in window order back to the first, and returns the first
// one that is visible, enabled and a tab stop, or null. FromHandle may give a temporary object, so
// the pointer must not be stored.
CWnd* BaseDialog::FindLastTabStop() const
{
    HWND first = ::GetWindow(m_hWnd, GW_CHILD);
    if (!first)
        return nullptr;
    for (HWND child = ::GetWindow(first, GW_HWNDLAST); child; child = ::GetWindow(child, GW_HWNDPREV)) {
        const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
        if ((style & WS_TABSTOP) && ::IsWindowVisible(child) && ::IsWindowEnabled(child))
            return CWnd::FromHandle(child);
        if (child == first)
            break;
    }
    return nullptr;
}

int ShowErrorMessage(CWnd* owner, UINT stringId)
{
    CString text;
    text.LoadString(stringId);
    CString caption;
    caption.LoadString(IDS_APP_TITLE);
    return ::MessageBoxW(owner ? owner->m_hWnd : nullptr, text.GetString(), caption.GetString(), MB_ICONERROR);
}

int ScaleXForDpi(int value)
{
    return ScaleForDpi(value, g_dpiX);
}

int ScaleYForDpi(int value)
{
    return ScaleForDpi(value, g_dpiY);
}

void ScaleSizeForDpi(SIZE& size)
{
    size.cx = ScaleXForDpi(size.cx);
    size.cy = ScaleYForDpi(size.cy);
}

void RegisterControlClass(const wchar_t* className, HCURSOR cursor, HBRUSH background)
{
    HINSTANCE module = AfxGetResourceHandle();
    WNDCLASSW windowClass {};
    // A class already registered is left as it is, so the cursor and brush of a later call for the
    // same name have no effect.
    if (::GetClassInfoW(module, className, &windowClass))
        return;
    windowClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    // The framework subclasses each window as it is created.
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = module;
    windowClass.hCursor = cursor ? cursor : ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour used as a class brush must be given as its index plus one.
    windowClass.hbrBackground
        = background ? background : reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = className;
    if (!AfxRegisterClass(&windowClass))
        AfxThrowResourceException();
}

BaseControl::BaseControl(const wchar_t* className)
{
    // The class must exist before a window of it can be created. A failed registration throws, and
    // the control is then not constructed.
    RegisterControlClass(className);
}
