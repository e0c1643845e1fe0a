/*
 * Holds the state of command bar items, runs them and keeps them in collections that own them.
 * Changes travel upwards: a setter reports to the parent bar through OnControlChanged, with FALSE
 * when a repaint is enough and TRUE when the layout must be redone, and execution goes to the
 * bar's ExecuteControl. Without a parent these reports are dropped, so a control can be set up
 * before it is added. Popups own a nested bar, which is how collections form a tree.
 */
#include "compat/ribbon/XtpCommandBars.h"
#include "compat/ribbon/XtpRibbonBar.h"

IMPLEMENT_DYNCREATE(CXTPControl, CCmdTarget)
IMPLEMENT_DYNCREATE(CXTPControlButton, CXTPControl)
IMPLEMENT_DYNCREATE(CXTPControlCheckBox, CXTPControl)
IMPLEMENT_DYNCREATE(CXTPControlRadioButton, CXTPControl)
IMPLEMENT_DYNCREATE(CXTPControlPopup, CXTPControl)

void CXTPControl::SetID(int id)
{
    // The ID is stored even when no string is found; in that case the existing texts stay as they
    // were.
    m_nID = id;
    CString text;
    if (id <= 0 || id > 0xFFFF || !text.LoadString(static_cast<UINT>(id)))
        return;
    // The resource string is split at line feeds into description, tooltip, caption and key tip.
    // "Save the file\nSave" gives that description, with "Save" as both tooltip and caption. A
    // lone "Save" becomes the caption only, since the description is cleared again at the end.
    std::vector<CString> fields;
    int start = 0;
    for (;;) {
        const int end = text.Find(L'\n', start);
        fields.push_back(end < 0 ? text.Mid(start) : text.Mid(start, end - start));
        if (end < 0)
            break;
        start = end + 1;
    }
    m_strDescription = fields[0];
    m_strTooltip = fields.size() > 1 ? fields[1] : CString();
    // Without a caption field the last field is the item's only text.
    m_strCaption = fields.size() > 2 ? fields[2] : fields.back();
    m_strKeyTip = fields.size() > 3 ? fields[3] : CString();
    if (fields.size() == 1)
        m_strDescription.Empty();
}

void CXTPControl::SetEnabled(BOOL enabled)
{
    // Any nonzero value becomes TRUE first, so that passing 5 to an enabled control compares equal
    // and causes no repaint.
    enabled = enabled ? TRUE : FALSE;
    if (m_bEnabled == enabled)
        return;
    m_bEnabled = enabled;
    Redraw();
}

void CXTPControl::SetChecked(BOOL checked)
{
    checked = checked ? TRUE : FALSE;
    if (m_bChecked == checked)
        return;
    m_bChecked = checked;
    Redraw();
}

void CXTPControl::SetVisible(BOOL visible)
{
    visible = visible ? TRUE : FALSE;
    if (m_bVisible == visible)
        return;
    m_bVisible = visible;
    Relayout();
}

void CXTPControl::Redraw()
{
    if (m_pParent)
        m_pParent->OnControlChanged(this, FALSE);
}

void CXTPControl::Relayout()
{
    if (m_pParent)
        m_pParent->OnControlChanged(this, TRUE);
}

void CXTPControl::OnExecute()
{
    if (m_pParent)
        m_pParent->ExecuteControl(this);
}

CXTPControl* CXTPControl::FromUI(CCmdUI* state)
{
    // Yields null for a null state or a CCmdUI that was not made for one of these controls, so
    // callers must check the result.
    auto* own = dynamic_cast<CXTPControlCmdUI*>(state);
    return own ? own->m_pControl : nullptr;
}

void CXTPControlCmdUI::Enable(BOOL on)
{
    // MFC reads this flag after routing an update to learn whether a handler decided the enabled
    // state; if it stayed unset, MFC could disable the item itself.
    m_bEnableChanged = TRUE;
    if (m_pControl)
        m_pControl->SetEnabled(on);
}

void CXTPControlCmdUI::SetCheck(int check)
{
    // Every nonzero check value, including 2 for indeterminate, ends up as plain checked.
    if (m_pControl)
        m_pControl->SetChecked(check != 0);
}

void CXTPControlCmdUI::SetRadio(BOOL on)
{
    SetCheck(on ? 1 : 0);
}

void CXTPControlCmdUI::SetText(const wchar_t* text)
{
    // A null text compares as empty. Updates repeat often, so an unchanged caption is not set
    // again.
    if (m_pControl && m_pControl->GetCaption() != (text ? text : L""))
        m_pControl->SetCaption(text);
}

// ---------------------------------------------------------------- popups

CXTPControlPopup::CXTPControlPopup()
{
    m_controlType = xtpControlPopup;
}

CXTPControlPopup::~CXTPControlPopup() = default;

// The new popup has no owner until it is passed to CXTPControls::Add.
CXTPControlPopup* CXTPControlPopup::CreateControlPopup(XTPControlType type)
{
    auto* popup = new CXTPControlPopup;
    popup->m_controlType = type;
    return popup;
}

CXTPCommandBar* CXTPControlPopup::GetCommandBar()
{
    // The nested bar is made on first request. Before the popup has a parent, the bar gets no
    // command bars object; CXTPControls::Add supplies it later.
    if (!m_pCommandBar) {
        m_pCommandBar.reset(CXTPPopupBar::CreatePopupBar(m_pParent ? m_pParent->GetCommandBars() : nullptr));
        m_pCommandBar->m_pOwnerControl = this;
    }
    return m_pCommandBar.get();
}

void CXTPControlPopup::SetCommandBar(CMenu* menu)
{
    // Replaces the contents but keeps the bar object. A null menu leaves the bar empty.
    CXTPCommandBar* bar = GetCommandBar();
    bar->GetControls()->RemoveAll();
    if (menu)
        bar->LoadMenu(menu);
}

void CXTPControlPopup::SetCommandBar(CXTPCommandBar* bar)
{
    // Passing the bar already held must stop here, because resetting the owner to the same pointer
    // would delete it. Any other bar becomes owned by the popup, and the previous one is
    // destroyed.
    if (!bar || bar == m_pCommandBar.get())
        return;
    m_pCommandBar.reset(bar);
    m_pCommandBar->m_pOwnerControl = this;
    if (!m_pCommandBar->m_pCommandBars && m_pParent)
        m_pCommandBar->m_pCommandBars = m_pParent->GetCommandBars();
}

void CXTPControlPopup::OnExecute()
{
    // A split button's face runs its own command; the other popups only open.
    if (m_controlType == xtpControlSplitButtonPopup)
        CXTPControl::OnExecute();
}

// ---------------------------------------------------------------- collections

CXTPControls::~CXTPControls() = default;

CXTPControl* CXTPControls::Add(XTPControlType type, int id, const wchar_t* parameter, int before, BOOL temporary)
{
    CXTPControl* control = nullptr;
    switch (type) {
    case xtpControlButton:
        control = new CXTPControlButton;
        break;
    case xtpControlPopup:
    case xtpControlButtonPopup:
    case xtpControlSplitButtonPopup:
        control = CXTPControlPopup::CreateControlPopup(type);
        break;
    case xtpControlCheckBox:
        control = new CXTPControlCheckBox;
        break;
    case xtpControlRadioButton:
        control = new CXTPControlRadioButton;
        break;
    default:
        return nullptr;
    }
    return Add(control, id, parameter, before, temporary);
}

// Takes ownership of the control. A negative position, or one at or past the end, appends: with
// three controls, 1 inserts before the second and 3 goes last.
CXTPControl* CXTPControls::Add(CXTPControl* control, int id, const wchar_t* parameter, int before, BOOL temporary)
{
    if (!control)
        return nullptr;
    (void)parameter;
    control->m_pParent = m_pParent;
    control->m_pControls = this;
    control->m_pRibbonGroup = m_pGroup;
    control->m_bTemporary = temporary;
    // An ID of 0 keeps the ID and texts the control already has.
    if (id != 0)
        control->SetID(id);
    auto position = before < 0 || before >= GetCount() ? m_controls.end() : m_controls.begin() + before;
    m_controls.insert(position, std::unique_ptr<CXTPControl>(control));
    // A bar attached before the popup had a parent could not know its command bars object, so it
    // is handed over here.
    if (CXTPControlPopup* popup = DYNAMIC_DOWNCAST(CXTPControlPopup, control); popup && popup->m_pCommandBar)
        popup->m_pCommandBar->m_pCommandBars = m_pParent ? m_pParent->GetCommandBars() : nullptr;
    control->Relayout();
    return control;
}

void CXTPControls::Remove(CXTPControl* control)
{
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it) {
        if (it->get() != control)
            continue;
        // Moved out first so that the control outlives the notification: the parent lays out
        // without it, and it is destroyed on return.
        std::unique_ptr<CXTPControl> removed = std::move(*it);
        m_controls.erase(it);
        if (m_pParent)
            m_pParent->OnControlChanged(nullptr, TRUE);
        return;
    }
}

void CXTPControls::RemoveAll()
{
    m_controls.clear();
    if (m_pParent)
        m_pParent->OnControlChanged(nullptr, TRUE);
}

CXTPControl* CXTPControls::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_controls[static_cast<size_t>(index)].get() : nullptr;
}

CXTPControl* CXTPControls::FindControl(XTPControlType type, int id, BOOL visible, BOOL recursive) const
{
    for (const auto& control : m_controls) {
        // A hidden popup is skipped together with everything inside it.
        if (visible && !control->IsVisible())
            continue;
        // xtpControlError serves as the wildcard that matches any type.
        if (control->GetID() == id && (type == xtpControlError || control->GetType() == type))
            return control.get();
        if (!recursive)
            continue;
        auto* popup = DYNAMIC_DOWNCAST(CXTPControlPopup, control.get());
        // Reads the member rather than calling GetCommandBar, so that a search does not create
        // empty bars.
        if (popup && popup->m_pCommandBar) {
            if (CXTPControl* found = popup->m_pCommandBar->GetControls()->FindControl(type, id, visible, TRUE))
                return found;
        }
    }
    return nullptr;
}

void CXTPControls::SetParent(CXTPCommandBar* parent)
{
    m_pParent = parent;
    for (const auto& control : m_controls)
        control->m_pParent = parent;
}
