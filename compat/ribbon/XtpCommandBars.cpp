/*
 * Runs the command bars of a frame: loading controls from menus, keeping their state current,
 * opening popups and sending commands. A popup bar has no window: ShowPopup fills it, lets the
 * frame change it, refreshes its controls, turns them into a Win32 menu through MenuBuilder and
 * runs the item chosen. State and commands both go through the site, the frame that
 * CXTPCommandBars was given, so that must be set before bars are added. CXTPCommandBars owns its
 * bars and saves their state by position in its list. The rest is shared support: the paint
 * manager with its fonts, tool-tip settings, resource libraries and window class registration.
 */
#include "compat/ribbon/XtpCommandBars.h"
#include "compat/ribbon/XtpRibbonBar.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CXTPCommandBar, CControlBar)
IMPLEMENT_DYNCREATE(CXTPPopupBar, CXTPCommandBar)
IMPLEMENT_DYNCREATE(CXTPCommandBars, CCmdTarget)

namespace {

bool IsMenuOnlyPopup(const CXTPControl* control)
{
    // A popup whose face only opens it runs no command of its own, so a
    // missing handler does not grey it.
    return control->GetType() == xtpControlPopup || control->GetType() == xtpControlButtonPopup;
}

// A menu item's text: the control's caption, with its one-letter key tip as
// the access key, so that the letter shown over the item picks it once the
// menu is open ("Comment" with C reads "&Comment"; a caption without the
// letter gets it after it, "설명(&C)"). A caption with an access key of its
// own keeps it.
CString MenuItemText(const CXTPControl* control)
{
    // Only a tip of one letter can become an access key; a longer or empty tip leaves the caption
    // as it is.
    const CString& caption = control->GetCaption();
    const CString& tip = control->GetKeyboardTip();
    if (tip.GetLength() != 1 || caption.Find(L'&') >= 0)
        return caption;
    // The search ignores case by comparing lowered copies, but the mark goes into the original
    // caption, so its capitals stay. "Copy" with the tip "O" is found at index 1 and becomes
    // "C&opy".
    CString lower = caption;
    lower.MakeLower();
    CString letter = tip;
    letter.MakeLower();
    const int at = lower.Find(letter[0]);
    if (at >= 0) {
        CString text = caption;
        text.Insert(at, L'&');
        return text;
    }
    return caption + L"(&" + tip + L")";
}

// Builds a menu from a popup bar's controls; the bitmaps it makes for icons
// live until the menu is gone.
class MenuBuilder {
public:
    MenuBuilder(CXTPImageManager* images, CSize iconSize) : m_images(images), m_iconSize(iconSize) {}
    ~MenuBuilder()
    {
        // A menu does not own the bitmaps set through hbmpItem, so destroying it leaves them to be
        // deleted here.
        for (HBITMAP bitmap : m_bitmaps)
            ::DeleteObject(bitmap);
    }
    // A copy would delete the same bitmaps a second time.
    MenuBuilder(const MenuBuilder&) = delete;
    MenuBuilder& operator=(const MenuBuilder&) = delete;

    // Calls itself for submenus. Each submenu is attached to its parent item, so destroying the
    // outermost menu frees the whole tree, while the bitmaps of all levels gather in m_bitmaps.
    // The caller destroys the returned menu.
    HMENU Build(CXTPCommandBar* bar)
    {
        HMENU menu = ::CreatePopupMenu();
        // Icons sit where check marks go, so every column measures alike;
        // icons larger than small ones get a column of their own before the
        // text (the shared column would let them run into it).
        if (m_iconSize.cx <= CXTPCommandBars::ScaleForDpi(16)) {
            MENUINFO info {};
            info.cbSize = sizeof(info);
            info.fMask = MIM_STYLE;
            info.dwStyle = MNS_CHECKORBMP;
            ::SetMenuInfo(menu, &info);
        }
        // A column break stays pending here until an item is there to carry it, since Win32 marks
        // the break on the first item of the new column.
        bool columnBreak = false;
        for (int index = 0; index < bar->GetControlCount(); ++index) {
            CXTPControl* control = bar->GetControl(index);
            if (!control->IsVisible())
                continue;
            // The visibility test comes first, so a hidden control starts no column. A control
            // without a caption still passes its break on to the next item.
            if (control->GetFlags() & xtpFlagWrapRow)
                columnBreak = true;
            // This one control expands into several items. It is handled before the caption test
            // because its caption is only an optional heading.
            if (control->IsKindOf(RUNTIME_CLASS(CXTPRibbonControlSystemRecentFileList))) {
                AddRecentFiles(menu, control, columnBreak);
                continue;
            }
            if (control->GetCaption().IsEmpty())
                continue;  // hidden by its frame
            const bool bottomRow = control->IsKindOf(RUNTIME_CLASS(CXTPRibbonControlSystemPopupBarButton));
            // No separator goes at the top of the menu or at the start of a column, where it would
            // divide nothing; the column break draws a line of its own.
            if ((control->GetBeginGroup() || bottomRow) && ::GetMenuItemCount(menu) > 0 && !columnBreak)
                ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            MENUITEMINFOW item {};
            item.cbSize = sizeof(item);
            item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
            item.fType = MFT_STRING | (columnBreak ? MFT_MENUBARBREAK : 0);
            columnBreak = false;
            item.wID = static_cast<UINT>(control->GetID());
            const CString text = MenuItemText(control);
            // The cast is needed because the structure also serves for reading. InsertMenuItemW
            // copies the text, so the string has to live only until that call.
            item.dwTypeData = const_cast<wchar_t*>(text.GetString());
            if (!control->GetEnabled())
                item.fState |= MFS_GRAYED;
            if (control->GetChecked())
                item.fState |= MFS_CHECKED;
            if (control->GetType() == xtpControlRadioButton)
                item.fType |= MFT_RADIOCHECK;
            auto* popup = DYNAMIC_DOWNCAST(CXTPControlPopup, control);
            // A popup without items stays an ordinary item that returns its own id when picked,
            // instead of opening an empty submenu.
            if (popup && popup->GetCommandBar()->GetControlCount() > 0) {
                item.fMask |= MIIM_SUBMENU;
                item.hSubMenu = Build(popup->GetCommandBar());
            }
            if (control->GetStyle() != xtpButtonCaption && m_images) {
                // GetIconId falls back to the control's own id, so a control needs an icon id only
                // when its picture is filed under another number.
                if (CXTPImageManagerIcon* icon = m_images->GetImage(static_cast<UINT>(control->GetIconId()), m_iconSize.cx)) {
                    if (HBITMAP bitmap = icon->CreateScaledBitmap(m_iconSize, !control->GetEnabled(), ::GetSysColor(COLOR_MENU))) {
                        m_bitmaps.push_back(bitmap);
                        item.fMask |= MIIM_BITMAP;
                        item.hbmpItem = bitmap;
                    }
                }
            }
            ::InsertMenuItemW(menu, static_cast<UINT>(::GetMenuItemCount(menu)), TRUE, &item);
        }
        return menu;
    }

private:
    // Adds an optional heading and then the files. The pending column break is taken over from
    // Build and goes to the first line added, heading or file.
    void AddRecentFiles(HMENU menu, CXTPControl* heading, bool& columnBreak)
    {
        UINT breakFlag = columnBreak ? MF_MENUBARBREAK : 0;
        columnBreak = false;
        // The heading is disabled, so it cannot be picked and its id never comes back from the
        // menu.
        if (!heading->GetCaption().IsEmpty()) {
            ::AppendMenuW(menu, MF_STRING | MF_DISABLED | breakFlag, static_cast<UINT_PTR>(heading->GetID()),
                heading->GetCaption());
            breakFlag = 0;
        }
        CWinApp* app = AfxGetApp();
        CRecentFileList* list = app ? app->m_pRecentFileList : nullptr;
        // The limit matches the ids from ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE16, the range
        // ShowPopup recognises; a longer list would run into other ids.
        const int count = list ? std::min(list->GetCount(), 16) : 0;
        for (int index = 0; index < count; ++index) {
            CString display;
            // A skipped entry leaves a gap in the numbers, because number and id both follow the
            // position in the list and the frame's handler finds the file by that id.
            if (!list->GetDisplayName(display, index, nullptr, 0))
                continue;
            CString text;
            // Only the numbers 1 to 9 get an access key, being single digits: index 8 gives "&9
            // name", index 9 gives "10 name".
            text.Format(index < 9 ? L"&%d %s" : L"%d %s", index + 1, display.GetString());
            // The icon column shifts every item's text but widens only the
            // columns of items with icons: trailing room keeps a file name
            // whole.
            if (m_iconSize.cx > CXTPCommandBars::ScaleForDpi(16))
                text += CString(L' ', m_iconSize.cx / 2);
            ::AppendMenuW(menu, MF_STRING | breakFlag, ID_FILE_MRU_FILE1 + static_cast<UINT>(index), text);
            breakFlag = 0;
        }
    }

    CXTPImageManager* m_images;
    CSize m_iconSize;
    std::vector<HBITMAP> m_bitmaps;
};

} // namespace

// ---------------------------------------------------------------- command bar

CXTPCommandBar::CXTPCommandBar() : m_pControls(std::make_unique<CXTPControls>(this)) {}

CXTPCommandBar::~CXTPCommandBar()
{
    // Controls may call back into the bar while they go.
    m_pControls->SetParent(nullptr);
    m_pControls.reset();
}

CXTPControl* CXTPCommandBar::FindControl(XTPControlType type, int id, BOOL visible, BOOL recursive)
{
    return m_pControls->FindControl(type, id, visible, recursive);
}

void CXTPCommandBar::SetVisible(BOOL visible)
{
    // The argument is reduced to TRUE or FALSE before comparing, so any nonzero value counts as
    // visible. Asking for the present state does nothing, which saves a layout pass and a message
    // to the frame.
    if (!m_hWnd || IsVisible() == (visible ? TRUE : FALSE))
        return;
    ShowWindow(visible ? SW_SHOWNOACTIVATE : SW_HIDE);
    OnBarChanged(TRUE);
}

BOOL CXTPCommandBar::IsVisible() const
{
    // Reads the bar's own style bit, not IsWindowVisible, which also needs visible parents. A bar
    // that is switched on thus counts as visible while its frame is hidden, and SaveBarState
    // records it so.
    return m_hWnd && (GetStyle() & WS_VISIBLE) != 0;
}

CFrameWnd* CXTPCommandBar::GetSite() const
{
    // Popup bars have no window and can find the frame only through m_pCommandBars. The parent
    // frame serves a bar with a window but no command bars behind it.
    if (m_pCommandBars && m_pCommandBars->GetSite())
        return m_pCommandBars->GetSite();
    return m_hWnd ? GetParentFrame() : nullptr;
}

CXTPImageManager* CXTPCommandBar::GetImageManager() const
{
    return m_pCommandBars ? m_pCommandBars->GetImageManager() : nullptr;
}

BOOL CXTPCommandBar::CreateBar(CXTPCommandBars* commandBars, XTPBarPosition position)
{
    // Only the ribbon draws as a docked bar here.
    (void)commandBars;
    (void)position;
    // Refusing here makes CXTPCommandBars::Add delete the bar and return null, so a bar class that
    // is to be docked must override this.
    return FALSE;
}

// Appends to the controls already there and does not clear them. Items that cannot be read or made
// are skipped, and the result is still TRUE; FALSE means only that there was no menu.
BOOL CXTPCommandBar::LoadMenu(CMenu* menu)
{
    if (!menu || !menu->m_hMenu)
        return FALSE;
    CFrameWnd* site = GetSite();
    const int count = static_cast<int>(menu->GetMenuItemCount());
    // Separators and column breaks are not controls here: they are remembered and become
    // properties of the next control made.
    bool beginGroup = false;
    bool columnBreak = false;
    for (int index = 0; index < count; ++index) {
        // Holds 255 characters and the terminator; longer item text is cut.
        wchar_t text[256] = {};
        MENUITEMINFOW item {};
        item.cbSize = sizeof(item);
        item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_STATE;
        item.dwTypeData = text;
        item.cch = static_cast<UINT>(std::size(text));
        if (!::GetMenuItemInfoW(menu->m_hMenu, static_cast<UINT>(index), TRUE, &item))
            continue;
        if (item.fType & (MFT_MENUBARBREAK | MFT_MENUBREAK))
            columnBreak = true;
        if (item.fType & MFT_SEPARATOR) {
            beginGroup = true;
            continue;
        }
        const XTPControlType type = item.hSubMenu ? xtpControlPopup
            : (item.fType & MFT_RADIOCHECK) ? xtpControlRadioButton : xtpControlButton;

        // The id and caption are read back after the message, so the frame can change them even
        // when it supplies no control. The type is not: a control made here has the type worked
        // out above.
        XTP_COMMANDBARS_CREATECONTROL request;
        request.nID = item.hSubMenu ? 0 : item.wID;
        request.controlType = type;
        request.strCaption = text;
        request.pMenu = menu;
        request.nIndex = index;
        request.pCommandBar = this;
        CXTPControl* control = nullptr;
        if (site && site->m_hWnd && site->SendMessage(XTPWM_CREATECONTROL, reinterpret_cast<WPARAM>(&request), 0)
            && request.pControl) {
            // The collection takes over the frame's control, so the frame must not delete it
            // afterwards.
            control = m_pControls->Add(request.pControl, static_cast<int>(request.nID));
        } else {
            control = m_pControls->Add(type, static_cast<int>(request.nID));
        }
        // The pending group and column marks are kept in this case and pass to the next item.
        if (!control)
            continue;
        // The menu's text wins over the string table's caption, unless the
        // frame gave the control a caption of its own.
        control->SetCaption(request.strCaption);
        // A new column already sets the control apart, so a separator before it is dropped.
        if (beginGroup && !columnBreak)
            control->SetBeginGroup(TRUE);
        if (columnBreak)
            control->SetFlags(control->GetFlags() | xtpFlagWrapRow);
        beginGroup = columnBreak = false;
        if (item.hSubMenu) {
            // The wrapper only borrows the submenu, which belongs to the parent menu. Without
            // Detach its destructor would destroy the submenu while the parent still uses it.
            CMenu sub;
            sub.Attach(item.hSubMenu);
            if (auto* popup = DYNAMIC_DOWNCAST(CXTPControlPopup, control))
                popup->GetCommandBar()->LoadMenu(&sub);
            sub.Detach();
        }
    }
    return TRUE;
}

void CXTPCommandBar::ExecuteControl(CXTPControl* control)
{
    CFrameWnd* site = GetSite();
    // A control without a positive id has no command to send.
    if (!control || !site || !site->m_hWnd || control->GetID() <= 0)
        return;
    // The state as the update handler sees it now, not as the last idle pass left it.
    RefreshControlState(control);
    if (!control->GetEnabled())
        return;
    // From a bar, like a tool-bar button: the frame asks the update handler
    // again before the command runs.
    HWND sender = m_hWnd;
    // Looks for the nearest bar with a window: this bar, the control's bar, then the bar holding
    // the popup control that owns this one. For an item on a popup bar the first two are
    // windowless, so the third is used. If none is found the sender is null, as for a menu
    // command.
    if (!sender && control->GetParent())
        sender = control->GetParent()->m_hWnd;
    if (!sender && m_pOwnerControl && m_pOwnerControl->GetParent())
        sender = m_pOwnerControl->GetParent()->m_hWnd;
    site->SendMessage(WM_COMMAND, MAKEWPARAM(control->GetID(), 0), reinterpret_cast<LPARAM>(sender));
}

void CXTPCommandBar::RefreshControlState(CXTPControl* control)
{
    CFrameWnd* site = GetSite();
    // With xtpFlagManualUpdate the state set by the program stands, and ExecuteControl goes by
    // that.
    if (!control || !site || control->GetID() <= 0 || (control->GetFlags() & xtpFlagManualUpdate))
        return;
    CXTPControlCmdUI state;
    state.m_nID = static_cast<UINT>(control->GetID());
    state.m_pControl = control;
    state.DoUpdate(site, !IsMenuOnlyPopup(control));
}

// Asks the target for the state of each control in the collection. One state object is reused, so
// id, index and control are set anew before each DoUpdate.
void CXTPCommandBar::UpdateControls(CXTPControls* controls, CWnd* target, BOOL disableIfNoHandler, BOOL recurse)
{
    CXTPControlCmdUI state;
    state.m_pOther = this;
    for (int index = 0; index < controls->GetCount(); ++index) {
        CXTPControl* control = controls->GetAt(index);
        // Done before the id test below, so that a popup without a command id still gets its items
        // refreshed.
        if (recurse) {
            if (auto* popup = DYNAMIC_DOWNCAST(CXTPControlPopup, control))
                UpdateControls(popup->GetCommandBar()->GetControls(), target, disableIfNoHandler, TRUE);
        }
        const int id = control->GetID();
        // Ids outside 1 to 0xEFFF keep their state, as do manually updated controls. The recent
        // file list is left out because its id only labels the heading.
        if (id <= 0 || id >= 0xF000 || (control->GetFlags() & xtpFlagManualUpdate)
            || control->IsKindOf(RUNTIME_CLASS(CXTPRibbonControlSystemRecentFileList)))
            continue;
        state.m_nID = static_cast<UINT>(id);
        state.m_nIndex = static_cast<UINT>(index);
        state.m_pControl = control;
        state.DoUpdate(target, disableIfNoHandler && !IsMenuOnlyPopup(control));
    }
}

void CXTPCommandBar::OnUpdateCmdUI(CWnd* target, BOOL disableIfNoHandler)
{
    // The regular pass does not enter popups; ShowPopup refreshes their items, nested ones
    // included, just before they are seen.
    UpdateControls(m_pControls.get(), target, disableIfNoHandler, FALSE);
}

void CXTPCommandBar::ShowPopup(CXTPControlPopup* popup, const CRect& screenRect)
{
    CFrameWnd* site = GetSite();
    if (!popup || !site || !site->m_hWnd)
        return;
    CXTPCommandBar* bar = popup->GetCommandBar();
    // A popup given no items shows the menu resource of its own id.
    if (bar->GetControlCount() == 0 && popup->GetID() > 0) {
        // The resource menu is needed only while its items are turned into controls. These stay on
        // the bar, so the next opening finds it filled and does not load them again.
        CMenu menu;
        if (menu.LoadMenu(static_cast<UINT>(popup->GetID())) && menu.GetSubMenu(0))
            bar->LoadMenu(menu.GetSubMenu(0));
    }
    // The order matters: the frame may add or remove items in answer to this message, so states
    // are asked for afterwards and the menu is built last.
    site->SendMessage(XTPWM_INITCOMMANDSPOPUP, 0, reinterpret_cast<LPARAM>(bar));
    UpdateControls(bar->GetControls(), site, TRUE, TRUE);

    // The popup bar's own size comes first, then the szPopupIcons option, then the small size of
    // the command bars. Without command bars it is 16 by 16.
    CSize iconSize = bar->GetIconSize();
    if (iconSize.cx <= 0 || iconSize.cy <= 0)
        iconSize = m_pCommandBars ? m_pCommandBars->GetIconSize(FALSE) : CSize(16, 16);
    if (m_pCommandBars) {
        const CSize popupIcons = m_pCommandBars->GetCommandBarsOptions()->szPopupIcons;
        if (bar->GetIconSize().cx <= 0 && popupIcons.cx > 0)
            iconSize = popupIcons;
    }
    // The builder must outlive the menu, because it holds the bitmaps the menu shows. It goes at
    // the end of the function, after DestroyMenu.
    MenuBuilder builder(GetImageManager(), iconSize);
    HMENU menu = builder.Build(bar);
    if (::GetMenuItemCount(menu) == 0) {
        ::DestroyMenu(menu);
        return;
    }
    TPMPARAMS params {};
    params.cbSize = sizeof(params);
    // The menu opens at the lower left corner of this rectangle. Where there is no room below,
    // TPM_VERTICAL makes Windows move it up or down clear of the rectangle, so the control stays
    // uncovered.
    params.rcExclude = screenRect;
    HWND owner = m_hWnd ? m_hWnd : site->m_hWnd;
    // With TPM_RETURNCMD and TPM_NONOTIFY the owner gets no command message and the picked id is
    // returned instead, so the command can go through ExecuteControl. Zero means that nothing was
    // picked.
    const UINT chosen = static_cast<UINT>(::TrackPopupMenuEx(menu,
        TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL | TPM_LEFTBUTTON,
        screenRect.left, screenRect.bottom, owner, &params));
    ::DestroyMenu(menu);
    if (chosen == 0)
        return;
    // Items added by AddRecentFiles have no control behind them, so ExecuteControl could not run
    // them. A control that really has an id in this range takes the ordinary way below.
    if (chosen >= ID_FILE_MRU_FILE1 && chosen <= ID_FILE_MRU_FILE16 && !bar->FindControl(static_cast<int>(chosen))) {
        // A recent file: the frame's routing has its handler.
        site->SendMessage(WM_COMMAND, MAKEWPARAM(chosen, 0), reinterpret_cast<LPARAM>(owner == site->m_hWnd ? nullptr : owner));
        return;
    }
    // xtpControlError stands for any type, and the search is recursive because the id may come
    // from a submenu.
    if (CXTPControl* control = bar->FindControl(xtpControlError, static_cast<int>(chosen), TRUE, TRUE))
        ExecuteControl(control);
}

void CXTPCommandBar::OnControlChanged(CXTPControl*, BOOL layout)
{
    // A popup bar needs no repaint: its menu is built afresh from the controls at each opening.
    if (!m_hWnd)
        return;
    if (layout)
        OnBarChanged(TRUE);
    Invalidate(FALSE);
}

void CXTPCommandBar::OnBarChanged(BOOL layout)
{
    CFrameWnd* site = GetSite();
    if (!m_hWnd || !site || !site->m_hWnd)
        return;
    // The layout comes first, so the frame finds the bars in their new places when it handles the
    // message.
    if (layout)
        site->RecalcLayout();
    site->SendMessage(XTPWM_BARSTATECHANGED, reinterpret_cast<WPARAM>(this), 0);
}

void CXTPCommandBar::SaveState(CWinApp*, const wchar_t*, const CString&) {}

void CXTPCommandBar::LoadState(CWinApp*, const wchar_t*, const CString&) {}

// The link to the command bars gives the windowless bar its frame and images. The caller owns the
// result.
CXTPPopupBar* CXTPPopupBar::CreatePopupBar(CXTPCommandBars* commandBars)
{
    auto* bar = new CXTPPopupBar;
    bar->m_pCommandBars = commandBars;
    return bar;
}

// ---------------------------------------------------------------- command bars

CXTPCommandBars::CXTPCommandBars() = default;

CXTPCommandBars::~CXTPCommandBars()
{
    // Each window is destroyed while its bar object is still whole, so messages sent on the way
    // out reach the bar's own class. This runs before the image manager and options, which are
    // members, go.
    for (CXTPCommandBar* bar : m_bars) {
        if (bar->m_hWnd)
            bar->DestroyWindow();
        delete bar;
    }
}

CXTPCommandBar* CXTPCommandBars::Add(const wchar_t* title, XTPBarPosition position, const CRuntimeClass* barClass)
{
    if (!m_pFrame || !m_pFrame->m_hWnd)
        return nullptr;
    if (!barClass)
        barClass = RUNTIME_CLASS(CXTPCommandBar);
    CObject* object = barClass->CreateObject();
    // A class that is not a command bar is turned down, and the object already made from it is
    // deleted.
    auto* bar = object && object->IsKindOf(RUNTIME_CLASS(CXTPCommandBar)) ? static_cast<CXTPCommandBar*>(object) : nullptr;
    if (!bar) {
        delete object;
        return nullptr;
    }
    // Set before CreateBar, so that the bar can already reach its frame and images while its
    // window is made. The bar joins the list only once that has succeeded.
    bar->m_pCommandBars = this;
    bar->SetTitle(title);
    if (!bar->CreateBar(this, position)) {
        delete bar;
        return nullptr;
    }
    m_bars.push_back(bar);
    m_pFrame->RecalcLayout();
    return bar;
}

CXTPCommandBar* CXTPCommandBars::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_bars[static_cast<size_t>(index)] : nullptr;
}

CXTPControl* CXTPCommandBars::FindControl(XTPControlType type, int id, BOOL visible, BOOL recursive) const
{
    for (CXTPCommandBar* bar : m_bars) {
        if (CXTPControl* control = bar->FindControl(type, id, visible, recursive))
            return control;
    }
    return nullptr;
}

void CXTPCommandBars::SetTheme(XTPPaintTheme theme)
{
    // The theme holds for the whole process, but the refresh below reaches only the bars of this
    // frame.
    CXTPPaintManager::SetTheme(theme);
    RefreshMetrics();
}

void CXTPCommandBars::RedrawCommandBars()
{
    for (CXTPCommandBar* bar : m_bars) {
        if (bar->m_hWnd)
            bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

void CXTPCommandBars::RecalcFrameLayout()
{
    if (m_pFrame && m_pFrame->m_hWnd)
        m_pFrame->RecalcLayout();
}

void CXTPCommandBars::RefreshMetrics()
{
    // The fonts are renewed first, then each bar is told through WM_SETTINGCHANGE, and the frame
    // places the bars last, when they can measure with the new fonts.
    XTPPaintManager()->RefreshMetrics();
    for (CXTPCommandBar* bar : m_bars) {
        if (bar->m_hWnd)
            bar->SendMessage(WM_SETTINGCHANGE, 0, 0);
    }
    RecalcFrameLayout();
}

void CXTPCommandBars::SaveBarState(const wchar_t* profileName) const
{
    CWinApp* app = AfxGetApp();
    if (!app || !profileName || !*profileName)
        return;
    // Entries are named by position, such as "Bar0-Visible", not by title. The bars must therefore
    // be added in the same order in each run for the state to reach the right one.
    app->WriteProfileInt(profileName, L"BarCount", GetCount());
    for (int index = 0; index < GetCount(); ++index) {
        CXTPCommandBar* bar = m_bars[static_cast<size_t>(index)];
        CString prefix;
        prefix.Format(L"Bar%d-", index);
        app->WriteProfileInt(profileName, prefix + L"Visible", bar->IsVisible() ? 1 : 0);
        bar->SaveState(app, profileName, prefix);
    }
}

void CXTPCommandBars::LoadBarState(const wchar_t* profileName)
{
    CWinApp* app = AfxGetApp();
    if (!app || !profileName || !*profileName)
        return;
    // A state saved for another set of bars is not applied.
    const int saved = static_cast<int>(app->GetProfileInt(profileName, L"BarCount", -1));
    if (saved != GetCount())
        return;
    for (int index = 0; index < GetCount(); ++index) {
        CXTPCommandBar* bar = m_bars[static_cast<size_t>(index)];
        CString prefix;
        prefix.Format(L"Bar%d-", index);
        const int visible = static_cast<int>(app->GetProfileInt(profileName, prefix + L"Visible", -1));
        // A missing entry reads as -1 and leaves the bar as it is, as does any other value.
        if (visible == 0 || visible == 1)
            bar->SetVisible(visible);
        bar->LoadState(app, profileName, prefix);
    }
    // Needed even when no visibility changed, since LoadState may have altered a bar's size.
    RecalcFrameLayout();
}

CSize CXTPCommandBars::GetIconSize(BOOL large) const
{
    // Sizes set in the options are used as they are, in screen pixels; only the defaults are
    // scaled. At 144 DPI they become 24 and 48.
    const CSize wanted = large ? m_options.szLargeIcons : m_options.szIcons;
    if (wanted.cx > 0 && wanted.cy > 0)
        return wanted;
    const int size = ScaleForDpi(large ? 32 : 16);
    return CSize(size, size);
}

int CXTPCommandBars::GetScreenDpi()
{
    HDC screen = ::GetDC(nullptr);
    // Falls back to 96, at which ScaleForDpi returns its argument unchanged.
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

int CXTPCommandBars::ScaleForDpi(int value)
{
    // MulDiv rounds to the nearest pixel: at 120 DPI 16 gives 20, and 7 gives 9 (from 8.75).
    return MulDiv(value, GetScreenDpi(), 96);
}

// ---------------------------------------------------------------- paint settings

namespace {

// Gives access to the pointer without filling it, so XTPPaintManagerExists can look without
// creating a manager.
std::unique_ptr<CXTPPaintManager>& PaintManagerSlot()
{
    static std::unique_ptr<CXTPPaintManager> manager;
    return manager;
}

} // namespace

CXTPPaintManager::CXTPPaintManager()
{
    RefreshMetrics();
}

CXTPPaintManager::~CXTPPaintManager() = default;

void CXTPPaintManager::SetTheme(XTPPaintTheme theme)
{
    XTPPaintManager()->m_theme = theme;
}

void CXTPPaintManager::RefreshMetrics()
{
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof(metrics);
    // If the query fails, the stock GUI font takes the place of the message font, so both fonts
    // below still have a description to start from.
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(LOGFONTW), &metrics.lfMessageFont);
    }
    m_fontRegular.CreateFontIndirect(&metrics.lfMessageFont);
    // The same description serves both fonts, so the regular one has to be made before the weight
    // is changed.
    metrics.lfMessageFont.lfWeight = FW_BOLD;
    m_fontBold.CreateFontIndirect(&metrics.lfMessageFont);
}

CXTPPaintManager* XTPPaintManager()
{
    std::unique_ptr<CXTPPaintManager>& slot = PaintManagerSlot();
    if (!slot)
        slot = std::make_unique<CXTPPaintManager>();
    return slot.get();
}

BOOL XTPPaintManagerExists()
{
    // Turns true with the first call of XTPPaintManager, be it to set a theme or only to fetch a
    // font.
    return PaintManagerSlot() != nullptr;
}

void CXTPToolTipContext::SetFont(CFont* font)
{
    // Only the handle is kept, so the font must outlive its use here. After a null font Apply
    // sends no font, and a tip keeps the one it has.
    m_font = font ? font->GetSafeHandle() : nullptr;
}

void CXTPToolTipContext::SetDelayTime(DWORD which, int milliseconds)
{
    switch (which) {
    case TTDT_INITIAL: m_nInitialDelay = milliseconds; break;
    case TTDT_AUTOPOP: m_nAutoPop = milliseconds; break;
    case TTDT_RESHOW: m_nReshow = milliseconds; break;
    default: break;
    }
}

// Settings reach a tip only through this call, so later changes need another one.
void CXTPToolTipContext::Apply(HWND tip) const
{
    if (!tip)
        return;
    // Without a width set, 320 is used. Either value is scaled, so 320 becomes 480 at 144 DPI.
    // Setting a maximum width also lets the tip break its text into lines.
    const int width = m_nMaxTipWidth > 0 ? m_nMaxTipWidth : 320;
    ::SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, CXTPCommandBars::ScaleForDpi(width));
    RECT margin = m_rcMargin;
    ::SendMessageW(tip, TTM_SETMARGIN, 0, reinterpret_cast<LPARAM>(&margin));
    if (m_font)
        ::SendMessageW(tip, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    // The delays start at -1, which leaves the tip's own timing alone; zero counts as a setting
    // and is sent.
    if (m_nInitialDelay >= 0)
        ::SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(m_nInitialDelay, 0));
    if (m_nAutoPop >= 0)
        ::SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(m_nAutoPop, 0));
    if (m_nReshow >= 0)
        ::SendMessageW(tip, TTM_SETDELAYTIME, TTDT_RESHOW, MAKELPARAM(m_nReshow, 0));
    ::SendMessageW(tip, TTM_ACTIVATE, m_bShowToolTips, 0);
}

// ---------------------------------------------------------------- libraries

BOOL CXTPModuleHandle::LoadLibrary(const wchar_t* path)
{
    // One library is held at a time. The old one goes first, so a failed load leaves the object
    // empty, and handles taken from the old library must no longer be used.
    FreeLibrary();
    if (!path || !*path)
        return FALSE;
    // Resources only: the library's code is never mapped to run.
    m_hModule = ::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // Second try as a plain data file, for when the load as an image resource fails.
    if (!m_hModule)
        m_hModule = ::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return m_hModule != nullptr;
}

BOOL CXTPModuleHandle::FreeLibrary()
{
    if (!m_hModule)
        return FALSE;
    // The global qualifier is needed: without it the method would call itself. The handle is
    // cleared even if the release fails, so the destructor does not try again.
    const BOOL freed = ::FreeLibrary(m_hModule);
    m_hModule = nullptr;
    return freed;
}

BOOL CXTPResourceImages::SetHandle(HMODULE module, const wchar_t* iniName)
{
    // The module is not owned: whoever loaded it must keep it loaded while this handle is in use.
    m_hModule = module;
    m_strIni = iniName ? iniName : L"";
    return module != nullptr;
}

CXTPResourceImages* XTPResourceImages()
{
    static CXTPResourceImages images;
    return &images;
}

CXTPResourceManager* XTPResourceManager()
{
    static CXTPResourceManager manager;
    return &manager;
}

BOOL CXTPDrawHelpers::RegisterWndClass(HINSTANCE instance, const wchar_t* className, UINT style, HICON icon,
    HBRUSH background)
{
    if (!className || !*className)
        return FALSE;
    WNDCLASSEXW existing {};
    existing.cbSize = sizeof(existing);
    // A class that is already registered is kept with its own style, icon and brush, and the
    // arguments given here are ignored.
    if (::GetClassInfoExW(instance, className, &existing))
        return TRUE;
    WNDCLASSEXW info {};
    info.cbSize = sizeof(info);
    info.style = style;
    info.lpfnWndProc = ::DefWindowProcW;
    info.hInstance = instance;
    info.hIcon = icon;
    info.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    info.hbrBackground = background;
    info.lpszClassName = className;
    return ::RegisterClassExW(&info) != 0;
}

CXTPDrawHelpers* XTPDrawHelpers()
{
    static CXTPDrawHelpers helpers;
    return &helpers;
}
