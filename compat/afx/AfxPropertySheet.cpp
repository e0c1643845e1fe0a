/*
 * Wraps the common controls' property sheet so that the sheet and its pages act as framework
 * window objects. The sheet holds plain pointers to its pages; DoModal and Create turn them into
 * page handles through BuildHeader, then call PropertySheetW with a creation hook set, so that the
 * sheet's window binds to the object. The control makes the page windows itself, and PageDlgProc
 * binds each through the pointer kept in m_psp.lParam. From then on OnNotify turns the sheet's
 * notifications into virtual calls and records in m_sheetResult how the sheet closes. Pages must
 * outlive their use by the sheet, which never deletes them.
 */
#include "compat/afx/AfxPropertySheet.h"

#include "compat/afx/AfxState.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId, nullptr)
{
    m_psp.dwSize = sizeof(m_psp);
    m_psp.dwFlags = PSP_DEFAULT;
    m_psp.pszTemplate = MAKEINTRESOURCEW(templateId);
    m_psp.pfnDlgProc = &CPropertyPage::PageDlgProc;
    // The object's address travels through the control and comes back in PageDlgProc, so a page
    // must stay at the same address.
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
    if (captionId) {
        m_caption.LoadString(captionId);
        m_psp.dwFlags |= PSP_USETITLE;
        // This is a pointer into m_caption, so m_caption must not change while the control may
        // still read the title.
        m_psp.pszTitle = m_caption;
    }
}

INT_PTR CALLBACK CPropertyPage::PageDlgProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    // The sheet made this page's window: bind it, then let the page set itself up.
    auto* page = reinterpret_cast<CPropertyPage*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
    if (!page || !AfxBindAndSubclass_(page, window))
        return TRUE;
    // An exception must not unwind through the dialog manager. TRUE lets the system set the
    // default focus.
    try {
        return page->OnInitDialog();
    } catch (...) {
        return TRUE;
    }
}

BOOL CPropertyPage::OnSetActive()
{
    // The first activation follows OnInitDialog, which already loaded the controls.
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

// Accepts by default. A derived page can save its data in OnOK, or override this to refuse with
// FALSE.
BOOL CPropertyPage::OnApply()
{
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset()
{
    OnCancel();
}

BOOL CPropertyPage::OnQueryCancel()
{
    return TRUE;
}

void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

void CPropertyPage::SetModified(BOOL changed)
{
    // Without a window there is no parent either, so the call then has no effect.
    HWND sheet = ::GetParent(m_hWnd);
    if (sheet)
        ::SendMessageW(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CPropertyPage::CancelToClose()
{
    if (HWND sheet = ::GetParent(m_hWnd))
        ::SendMessageW(sheet, PSM_CANCELTOCLOSE, 0, 0);
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Notification codes are negative numbers in an unsigned field and count downwards, so
    // PSN_FIRST is the upper bound and PSN_LAST the lower.
    if (header->hwndFrom != ::GetParent(m_hWnd) || header->code > PSN_FIRST || header->code < PSN_LAST)
        return CDialog::OnNotify(wParam, lParam, result);
    // The answers differ in sense: activation is refused with -1, while PSN_KILLACTIVE and
    // PSN_QUERYCANCEL are refused with TRUE, the reverse of what the handlers return.
    switch (header->code) {
    case PSN_SETACTIVE:
        *result = OnSetActive() ? 0 : -1;
        break;
    case PSN_KILLACTIVE:
        *result = OnKillActive() ? FALSE : TRUE;
        break;
    case PSN_APPLY: {
        const bool applied = OnApply() != FALSE;
        *result = applied ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        // lParam set: the OK button, which closes the sheet when every page agrees.
        if (applied && m_pSheet && reinterpret_cast<const PSHNOTIFY*>(lParam)->lParam)
            m_pSheet->m_sheetResult = IDOK;
        break;
    }
    // One page may have accepted OK and set IDOK before another refused it, so cancelling has to
    // put IDCANCEL back.
    case PSN_RESET:
        OnReset();
        if (m_pSheet)
            m_pSheet->m_sheetResult = IDCANCEL;
        *result = 0;
        break;
    case PSN_QUERYCANCEL:
        *result = OnQueryCancel() ? FALSE : TRUE;
        break;
    default:
        return CDialog::OnNotify(wParam, lParam, result);
    }
    // The sheet may read the answer either way.
    ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, *result);
    return TRUE;
}

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) : m_pParentWnd(parent)
{
    m_caption.LoadString(captionId);
    m_psh.dwSize = sizeof(m_psh);
    m_psh.nStartPage = selectPage;
}

CPropertySheet::CPropertySheet(const wchar_t* caption, CWnd* parent, UINT selectPage)
    : m_caption(caption), m_pParentWnd(parent)
{
    m_psh.dwSize = sizeof(m_psh);
    m_psh.nStartPage = selectPage;
}

// Before the sheet has a window the page only waits in m_pages for BuildHeader; afterwards it is
// also sent to the running control.
void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (!page)
        return;
    page->m_pSheet = this;
    m_pages.push_back(page);
    if (!m_hWnd)
        return;
    page->m_psp.hInstance = AfxGetResourceHandle();
    if (HPROPSHEETPAGE handle = ::CreatePropertySheetPageW(&page->m_psp))
        ::SendMessageW(m_hWnd, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(handle));
}

void CPropertySheet::RemovePage(CPropertyPage* page)
{
    // An unknown page gives index -1, which the other overload ignores.
    RemovePage(GetPageIndex(page));
}

void CPropertySheet::RemovePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return;
    // The control is told while the index still means the same page in both lists.
    if (m_hWnd)
        ::SendMessageW(m_hWnd, PSM_REMOVEPAGE, static_cast<WPARAM>(index), 0);
    m_pages[static_cast<size_t>(index)]->m_pSheet = nullptr;
    m_pages.erase(m_pages.begin() + index);
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const
{
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] == page)
            return static_cast<int>(i);
    }
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    return GetPage(GetActiveIndex());
}

int CPropertySheet::GetActiveIndex() const
{
    if (!m_hWnd)
        return static_cast<int>(m_psh.nStartPage);
    HWND tab = GetTabControl();
    return tab ? static_cast<int>(::SendMessageW(tab, TCM_GETCURSEL, 0, 0)) : -1;
}

BOOL CPropertySheet::SetActivePage(int index)
{
    if (!m_hWnd) {
        // Not checked here: -1 for an unknown page becomes a huge unsigned value, which
        // BuildHeader replaces with 0.
        m_psh.nStartPage = static_cast<UINT>(index);
        return TRUE;
    }
    return static_cast<BOOL>(::SendMessageW(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(index), 0));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page)
{
    return SetActivePage(GetPageIndex(page));
}

void CPropertySheet::SetTitle(const wchar_t* title, UINT style)
{
    // Copied first, so that the control gets a pointer into m_caption and not into the caller's
    // string.
    m_caption = title;
    m_psh.dwFlags = (m_psh.dwFlags & ~PSH_PROPTITLE) | (style & PSH_PROPTITLE);
    if (m_hWnd)
        ::SendMessageW(m_hWnd, PSM_SETTITLEW, style, reinterpret_cast<LPARAM>(m_caption.GetString()));
}

HWND CPropertySheet::GetTabControl() const
{
    return m_hWnd ? reinterpret_cast<HWND>(::SendMessageW(m_hWnd, PSM_GETTABCONTROL, 0, 0)) : nullptr;
}

BOOL CPropertySheet::PressButton(int button)
{
    return m_hWnd && ::SendMessageW(m_hWnd, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0) != 0;
}

// Fills m_psh for one run. The phpage field points into the vector, so the caller must keep it
// alive and unchanged until PropertySheetW returns. A page whose handle cannot be made is left
// out, which shows as a smaller count than m_pages.
void CPropertySheet::BuildHeader(std::vector<HPROPSHEETPAGE>& handles)
{
    for (CPropertyPage* page : m_pages) {
        page->m_pSheet = this;
        // A sheet shown again makes new page windows, and OnInitDialog loads their controls anew.
        page->m_bFirstSetActive = TRUE;
        if (!page->m_psp.hInstance)
            page->m_psp.hInstance = AfxGetResourceHandle();
        if (HPROPSHEETPAGE handle = ::CreatePropertySheetPageW(&page->m_psp))
            handles.push_back(handle);
    }
    m_psh.dwSize = sizeof(m_psh);
    // The header passes page handles; with PSH_PROPSHEETPAGE set the control would read the same
    // field as an array of page structures.
    m_psh.dwFlags &= ~(PSH_PROPSHEETPAGE | PSH_USECALLBACK);
    if (!m_psh.hInstance)
        m_psh.hInstance = AfxGetResourceHandle();
    m_psh.pszCaption = m_caption;
    m_psh.nPages = static_cast<UINT>(handles.size());
    m_psh.phpage = handles.data();
    if (m_psh.nStartPage >= m_psh.nPages)
        m_psh.nStartPage = 0;
}

INT_PTR CPropertySheet::DoModal()
{
    if (m_hWnd || m_pages.empty())
        return -1;
    std::vector<HPROPSHEETPAGE> handles;
    BuildHeader(handles);
    // No sheet has taken the handles over yet, so they must be destroyed here.
    if (handles.size() != m_pages.size()) {
        for (HPROPSHEETPAGE handle : handles)
            ::DestroyPropertySheetPage(handle);
        return -1;
    }
    CWnd::GetSafeOwner(m_pParentWnd, &m_psh.hwndParent);
    m_psh.dwFlags &= ~PSH_MODELESS;
    m_sheetResult = IDCANCEL;

    // The sheet's own window is the first this thread makes from here.
    AfxHookWindowCreate_(this);
    const INT_PTR result = ::PropertySheetW(&m_psh);
    AfxUnhookWindowCreate_();
    // Only failure is read from the return value; OK or Cancel comes from m_sheetResult, which the
    // pages' notifications set.
    if (result < 0)
        return -1;
    return m_sheetResult;
}

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle)
{
    if (m_hWnd || m_pages.empty())
        return FALSE;
    std::vector<HPROPSHEETPAGE> handles;
    BuildHeader(handles);
    m_psh.hwndParent = parent ? parent->m_hWnd : nullptr;
    m_psh.dwFlags |= PSH_MODELESS;
    (void)style;
    (void)exStyle;
    AfxHookWindowCreate_(this);
    const INT_PTR window = ::PropertySheetW(&m_psh);
    AfxUnhookWindowCreate_();
    // A modeless call returns the window handle or -1. m_hWnd is tested too, since the hook may
    // have failed to bind the window.
    return window > 0 && m_hWnd;
}

BOOL CPropertySheet::OnInitDialog()
{
    return TRUE;
}

BOOL CPropertySheet::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_INITDIALOG) {
        // The control sets the sheet up first, then the program adds its part.
        *result = Default();
        OnInitDialog();
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg)
{
    // Messages for windows outside the sheet are left alone; the rest go to the control, which
    // handles dialog keys such as Tab.
    if (!m_hWnd || !msg->hwnd || (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)))
        return FALSE;
    return static_cast<BOOL>(::SendMessageW(m_hWnd, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg)));
}
