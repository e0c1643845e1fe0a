/*
 * Runs dialog boxes built from resource templates and moves data between their controls and member
 * variables. DoModal and CreateIndirect hook window creation so that the object is attached before
 * WM_INITDIALOG arrives, which OnWndMsg turns into OnInitDialog. That calls UpdateData(FALSE) to
 * fill the controls, and OnOK calls UpdateData(TRUE) to read them back. UpdateData passes a
 * CDataExchange to DoDataExchange, whose DDX_ and DDV_ calls share the last control id through it,
 * so a check has to follow the exchange of its own field. A refused value throws
 * CDataExchange::Failure, which UpdateData turns into FALSE.
 */
#include "compat/afx/AfxDialog.h"

#include "compat/afx/AfxState.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cwchar>

IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEW(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent)
{
}

// Only the pointer is stored and DoModal reads it later, so a name passed as text has to stay
// alive until then.
CDialog::CDialog(const wchar_t* templateName, CWnd* parent)
    : m_lpszTemplateName(templateName), m_pParentWnd(parent)
{
}

const DLGTEMPLATE* CDialog::LoadTemplate(const wchar_t* name, HINSTANCE* module) const
{
    if (!name)
        return nullptr;
    // The resource module is searched first, so its template wins over one with the same name in
    // the program module. *module is written only on success and tells the caller where the
    // template was found.
    for (HINSTANCE candidate : { AfxGetResourceHandle(), AfxGetInstanceHandle() }) {
        HRSRC resource = ::FindResourceW(candidate, name, MAKEINTRESOURCEW(5) /* RT_DIALOG */);
        if (!resource)
            continue;
        HGLOBAL loaded = ::LoadResource(candidate, resource);
        // The locked memory belongs to the module and is not freed here; the pointer stays usable
        // as long as that module is loaded.
        if (const auto* found = loaded ? static_cast<const DLGTEMPLATE*>(::LockResource(loaded)) : nullptr) {
            *module = candidate;
            return found;
        }
    }
    return nullptr;
}

INT_PTR CDialog::DoModal()
{
    HINSTANCE module = nullptr;
    const DLGTEMPLATE* dialogTemplate = LoadTemplate(m_lpszTemplateName, &module);
    // An object serves one window at a time, so a live m_hWnd ends the call before the owner is
    // touched.
    if (!dialogTemplate || m_hWnd)
        return -1;

    HWND owner = nullptr;
    CWnd::GetSafeOwner(m_pParentWnd, &owner);
    // An owner that was already disabled, for instance by an outer modal dialog, must still be
    // disabled when this one ends, so its state is remembered.
    const bool reenableOwner = owner && ::IsWindowEnabled(owner);
    if (reenableOwner)
        ::EnableWindow(owner, FALSE);

    m_bInDoModal = TRUE;
    // The pending flag and the result are reset before the window is created, because OnInitDialog
    // runs inside CreateDialogIndirectParamW and may already call EndDialog. A later reset would
    // lose that result.
    m_bEndPending = FALSE;
    m_nModalResult = -1;
    AfxHookWindowCreate_(this);
    HWND window = ::CreateDialogIndirectParamW(module, dialogTemplate, owner, &CDialog::AfxDlgProc_,
        reinterpret_cast<LPARAM>(this));
    // The hook comes off straight after creation, whatever came of it, so that no later window is
    // bound to this dialog. If it did not catch the window, SubclassWindow attaches it instead.
    const bool bound = AfxUnhookWindowCreate_();
    if (window && !bound)
        SubclassWindow(window);

    INT_PTR result = -1;
    // The handles differ when the window could not be attached or was destroyed during creation;
    // then no loop runs and the result stays -1.
    if (window && m_hWnd == window) {
        if (m_bEndPending) {
            result = m_nModalResult;  // ended during OnInitDialog
        } else {
            ShowWindow(SW_SHOWNORMAL);
            result = RunModalLoop();
            // EndDialog stores its result before it stops the loop, so a stored value takes
            // precedence over a bare -1 from the loop.
            if (result == -1 && m_nModalResult != -1)
                result = m_nModalResult;
        }
        // Hidden before the owner is enabled, so activation goes straight back to it.
        if (m_hWnd)
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    // Has to come before DestroyWindow. Windows activates another window when the active one goes,
    // and it passes over a disabled owner, which could bring a different program to the front.
    if (reenableOwner)
        ::EnableWindow(owner, TRUE);
    if (owner && m_hWnd && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(owner);
    DestroyWindow();
    m_bInDoModal = FALSE;
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    m_nIDHelp = templateId;
    // Goes through the virtual text overload, so a class that overrides only that one also sees
    // creation by number.
    return Create(MAKEINTRESOURCEW(templateId), parent);
}

BOOL CDialog::Create(const wchar_t* templateName, CWnd* parent)
{
    m_lpszTemplateName = templateName;
    m_pParentWnd = parent;
    HINSTANCE module = nullptr;
    const DLGTEMPLATE* dialogTemplate = LoadTemplate(templateName, &module);
    return dialogTemplate && CreateIndirect(dialogTemplate, parent, module);
}

BOOL CDialog::CreateIndirect(const DLGTEMPLATE* dialogTemplate, CWnd* parent, HINSTANCE module)
{
    if (!dialogTemplate || m_hWnd)
        return FALSE;
    HWND owner = parent ? parent->m_hWnd : nullptr;
    if (!owner && !(dialogTemplate->style & WS_CHILD)) {
        CWnd* main = AfxGetMainWnd();
        owner = main ? main->m_hWnd : nullptr;
    }
    m_bEndPending = FALSE;
    AfxHookWindowCreate_(this);
    HWND window = ::CreateDialogIndirectParamW(module ? module : AfxGetResourceHandle(), dialogTemplate, owner,
        &CDialog::AfxDlgProc_, reinterpret_cast<LPARAM>(this));
    const bool bound = AfxUnhookWindowCreate_();
    if (!window)
        return FALSE;
    // Without its object the window would never reach the message map, so it is destroyed and the
    // caller gets FALSE with no window left over.
    if (!bound && !SubclassWindow(window)) {
        ::DestroyWindow(window);
        return FALSE;
    }
    return TRUE;
}

INT_PTR CALLBACK CDialog::AfxDlgProc_(HWND, UINT, WPARAM, LPARAM)
{
    // Everything, WM_INITDIALOG included, reaches the object through the
    // window procedure before the dialog manager calls this.
    return FALSE;
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_INITDIALOG) {
        // The default handling runs first, then OnInitDialog. Its return value becomes the message
        // result: TRUE lets Windows put the focus on the first control, FALSE keeps the focus the
        // override has set.
        Default();
        *result = OnInitDialog();
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

BOOL CDialog::OnInitDialog()
{
    // The load pass is also where DDX_Control attaches member controls, so an override that uses
    // them has to call this base version first.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // On a refused value the dialog stays open, and the exchange has already moved the focus to
    // the field concerned.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

// Ends the dialog in one of three ways. Inside the modal loop, the loop is told to stop. During
// OnInitDialog of a modal dialog no loop runs yet, so m_bEndPending makes DoModal return the
// stored result without showing the window. A modeless dialog keeps its window, which its user
// still has to destroy.
void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    if (m_bModalLoop) {
        EndModalLoop(result);
        return;
    }
    m_bEndPending = TRUE;
    // A modeless dialog is hidden, as the dialog manager does.
    if (!m_bInDoModal && m_hWnd)
        ShowWindow(SW_HIDE);
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (!m_hWnd || !msg->hwnd || (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)))
        return FALSE;
    // Accelerators come before IsDialogMessageW, which would otherwise use up keys such as Enter,
    // Escape and the arrows for moving around the dialog.
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccel
        && ::TranslateAcceleratorW(m_hWnd, m_hAccel, msg))
        return TRUE;
    if ((msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)
        || (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST))
        return ::IsDialogMessageW(m_hWnd, msg);
    return FALSE;
}

BOOL CDialog::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (CWnd::OnCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    // Commands the dialog does not handle go to the thread (the application).
    const UINT plainCode = static_cast<UINT>(code);
    // Control notifications such as EN_CHANGE carry other codes and stop here, so the thread sees
    // only plain commands and their UI updates. Ids of 0 or from 0xF000 up are not passed on
    // either.
    if ((plainCode != CN_COMMAND && plainCode != CN_UPDATE_COMMAND_UI) || id == 0 || id >= 0xF000)
        return FALSE;
    CWinThread* thread = AfxGetThread();
    return thread && thread->OnCmdMsg(id, code, extra, handlerInfo);
}

// WM_NEXTDLGCTL is used instead of SetFocus because the dialog manager then also updates the
// default button and selects the text of an edit box.
void CDialog::GotoDlgCtrl(CWnd* control)
{
    if (control && control->m_hWnd)
        ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), TRUE);
}

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
    ON_WM_CTLCOLOR()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CDialogEx::SetBackgroundColor(COLORREF color, BOOL repaint)
{
    // The old brush goes before a new one is made, and CLR_NONE leaves none at all; OnCtlColor
    // therefore tests m_backgroundColor before it returns the brush.
    m_backgroundBrush.DeleteObject();
    m_backgroundColor = color;
    if (color != CLR_NONE)
        m_backgroundBrush.CreateSolidBrush(color);
    if (repaint && m_hWnd)
        Invalidate();
}

HBRUSH CDialogEx::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    // Only the dialog surface, static text and buttons take the colour; edit boxes and lists go to
    // the base class. SetBkColor makes the area behind text match the brush.
    if (m_backgroundColor != CLR_NONE && (kind == CTLCOLOR_DLG || kind == CTLCOLOR_STATIC || kind == CTLCOLOR_BTN)) {
        dc->SetBkColor(m_backgroundColor);
        return m_backgroundBrush;
    }
    return CDialog::OnCtlColor(dc, window, kind);
}

BOOL CDialogEx::OnEraseBkgnd(CDC* dc)
{
    if (m_backgroundColor == CLR_NONE)
        return CDialog::OnEraseBkgnd(dc);
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, m_backgroundColor);
    return TRUE;
}

// Data exchange.

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    // Members are written one by one as DoDataExchange goes along. When a field is refused, those
    // exchanged before it keep their new values; nothing is rolled back.
    try {
        DoDataExchange(&dx);
    } catch (const CDataExchange::Failure&) {
        return FALSE;
    }
    return TRUE;
}

HWND CDataExchange::PrepareCtrl(int id)
{
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    m_idLastControl = id;
    m_bEditLastControl = FALSE;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int id)
{
    HWND control = PrepareCtrl(id);
    // Has to follow PrepareCtrl, which clears the flag. Fail reads it to decide whether there is
    // text to select.
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail()
{
    if (m_bSaveAndValidate && m_idLastControl) {
        if (HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, m_idLastControl)) {
            ::SendMessageW(m_pDlgWnd->m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
            if (m_bEditLastControl)
                ::SendMessageW(control, EM_SETSEL, 0, -1);
        }
    }
    throw Failure {};
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // UpdateData may run many times, and a control attached by an earlier pass must not be
    // subclassed again.
    if (control.m_hWnd)
        return;
    HWND window = dx->PrepareCtrl(id);
    if (!window || !control.SubclassWindow(window))
        dx->Fail();
}

namespace {

CString ControlText(HWND control)
{
    CString text;
    const int length = ::GetWindowTextLengthW(control);
    ::GetWindowTextW(control, text.GetBuffer(length + 1), length + 1);
    // ReleaseBuffer measures the text anew, because GetWindowTextLengthW may report more
    // characters than are then copied.
    text.ReleaseBuffer();
    return text;
}

[[noreturn]] void FailWithMessage(CDataExchange* dx, const wchar_t* text)
{
    // The message comes first: the box takes the focus and gives it back on closing, so Fail has
    // to move it to the field afterwards.
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    dx->Fail();
}

// Whole-field parses: leading and trailing blanks are allowed, nothing else.
bool ParseSigned(const CString& text, long long minValue, long long maxValue, long long& value)
{
    CString trimmed(text);
    trimmed.Trim();
    if (trimmed.IsEmpty())
        return false;
    wchar_t* end = nullptr;
    // wcstoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const long long parsed = ::wcstoll(trimmed, &end, 10);
    // ERANGE is needed because an overflow is clamped to LLONG_MAX, which passes a long long
    // range. *end refuses leftovers: "12a" stops at the a, and "abc" consumes nothing. With a
    // short's limits, "32768" parses but exceeds 32767.
    if (errno == ERANGE || *end || parsed < minValue || parsed > maxValue)
        return false;
    value = parsed;
    return true;
}

bool ParseUnsigned(const CString& text, unsigned long long maxValue, unsigned long long& value)
{
    CString trimmed(text);
    trimmed.Trim();
    // wcstoull accepts a minus sign and wraps the number, so "-1" would come back as the largest
    // value; the sign is refused up front.
    if (trimmed.IsEmpty() || trimmed[0] == L'-')
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    const unsigned long long parsed = ::wcstoull(trimmed, &end, 10);
    if (errno == ERANGE || *end || parsed > maxValue)
        return false;
    value = parsed;
    return true;
}

bool ParseReal(const CString& text, double& value)
{
    CString trimmed(text);
    trimmed.Trim();
    if (trimmed.IsEmpty())
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    const double parsed = ::wcstod(trimmed, &end);
    // wcstod reads "inf" and "nan" as numbers, which isfinite turns away, and reports an overflow
    // such as "1e999" through ERANGE.
    if (errno == ERANGE || *end || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

template <class Integer>
void ExchangeSigned(CDataExchange* dx, int id, Integer& value, long long minValue, long long maxValue)
{
    HWND control = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        CString text;
        text.Format(L"%lld", static_cast<long long>(value));
        ::SetWindowTextW(control, text);
        return;
    }
    long long parsed = 0;
    if (!ParseSigned(ControlText(control), minValue, maxValue, parsed))
        FailWithMessage(dx, L"Please enter an integer.");
    // The callers pass the limits of Integer itself, so the cast cannot change the number. A
    // refused text never gets here, because FailWithMessage throws, and value keeps its old
    // content.
    value = static_cast<Integer>(parsed);
}

template <class Integer>
void ExchangeUnsigned(CDataExchange* dx, int id, Integer& value, unsigned long long maxValue)
{
    HWND control = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        CString text;
        text.Format(L"%llu", static_cast<unsigned long long>(value));
        ::SetWindowTextW(control, text);
        return;
    }
    unsigned long long parsed = 0;
    if (!ParseUnsigned(ControlText(control), maxValue, parsed))
        FailWithMessage(dx, L"Please enter a positive integer.");
    value = static_cast<Integer>(parsed);
}

template <class Real>
void ExchangeReal(CDataExchange* dx, int id, Real& value, int digits)
{
    HWND control = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        CString text;
        // digits hides conversion noise: a float 0.1 is about 0.10000000149 as a double, but seven
        // digits print it as 0.1.
        text.Format(L"%.*g", digits, static_cast<double>(value));
        ::SetWindowTextW(control, text);
        return;
    }
    double parsed = 0;
    if (!ParseReal(ControlText(control), parsed))
        FailWithMessage(dx, L"Please enter a number.");
    value = static_cast<Real>(parsed);
}

} // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = ControlText(control);
    else
        ::SetWindowTextW(control, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) { ExchangeSigned(dx, id, value, INT_MIN, INT_MAX); }
void DDX_Text(CDataExchange* dx, int id, long& value) { ExchangeSigned(dx, id, value, LONG_MIN, LONG_MAX); }
void DDX_Text(CDataExchange* dx, int id, short& value) { ExchangeSigned(dx, id, value, SHRT_MIN, SHRT_MAX); }
void DDX_Text(CDataExchange* dx, int id, LONGLONG& value) { ExchangeSigned(dx, id, value, LLONG_MIN, LLONG_MAX); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { ExchangeUnsigned(dx, id, value, UINT_MAX); }
void DDX_Text(CDataExchange* dx, int id, DWORD& value) { ExchangeUnsigned(dx, id, value, ULONG_MAX); }
// BYTE is treated as a number, not a character: "255" is stored, and "256" is refused against
// UCHAR_MAX rather than wrapped to 0.
void DDX_Text(CDataExchange* dx, int id, BYTE& value) { ExchangeUnsigned(dx, id, value, UCHAR_MAX); }
void DDX_Text(CDataExchange* dx, int id, ULONGLONG& value) { ExchangeUnsigned(dx, id, value, ULLONG_MAX); }
void DDX_Text(CDataExchange* dx, int id, double& value) { ExchangeReal(dx, id, value, 15); }
void DDX_Text(CDataExchange* dx, int id, float& value) { ExchangeReal(dx, id, value, 7); }

// value holds the BST_ state, so a three-state box can also give 2, BST_INDETERMINATE.
void DDX_Check(CDataExchange* dx, int id, int& value)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(control, BM_GETCHECK, 0, 0));
    else
        ::SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Radio(CDataExchange* dx, int id, int& value)
{
    HWND control = dx->PrepareCtrl(id);
    if (!control)
        dx->Fail();
    if (dx->m_bSaveAndValidate)
        value = -1;
    // The group runs from this button to the next control with WS_GROUP.
    int index = 0;
    for (HWND button = control; button; button = ::GetWindow(button, GW_HWNDNEXT)) {
        // The first button normally carries WS_GROUP itself, so it is exempt from the test that
        // ends the group.
        if (button != control && (::GetWindowLongPtrW(button, GWL_STYLE) & WS_GROUP))
            break;
        // Other controls inside the group are passed over without using up an index: for radio,
        // label, radio with the second radio checked, the result is 1. When loading, -1 matches no
        // index and clears the whole group.
        if (!(::SendMessageW(button, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            continue;
        if (dx->m_bSaveAndValidate) {
            if (::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = index;
        } else {
            ::SendMessageW(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

// CB_ERR is -1, so -1 means no selection when reading and clears the selection when writing.
void DDX_CBIndex(CDataExchange* dx, int id, int& value)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(control, CB_GETCURSEL, 0, 0));
    else
        ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

namespace {

void ExchangeComboString(CDataExchange* dx, int id, CString& value, UINT findMessage)
{
    HWND control = dx->PrepareCtrl(id);
    // The low two style bits hold the combo type. The types with an edit part may contain text
    // that matches no list item, so they are read from the window text instead of the list.
    const bool hasEdit = (::GetWindowLongPtrW(control, GWL_STYLE) & 3) != CBS_DROPDOWNLIST;
    if (dx->m_bSaveAndValidate) {
        if (hasEdit) {
            value = ControlText(control);
            return;
        }
        const LRESULT selected = ::SendMessageW(control, CB_GETCURSEL, 0, 0);
        if (selected == CB_ERR) {
            value.Empty();
            return;
        }
        const LRESULT length = ::SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
        ::SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(selected),
            reinterpret_cast<LPARAM>(value.GetBuffer(static_cast<int>(length) + 1)));
        value.ReleaseBuffer();
        return;
    }
    const LRESULT found = ::SendMessageW(control, findMessage, static_cast<WPARAM>(-1),
        reinterpret_cast<LPARAM>(value.GetString()));
    ::SendMessageW(control, CB_SETCURSEL, found == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(found), 0);
    // Has to follow CB_SETCURSEL, since selecting -1 empties the edit part. A drop-down list
    // cannot show a text outside its items and is left without a selection.
    if (found == CB_ERR && hasEdit)
        ::SetWindowTextW(control, value);
}

} // namespace

// CB_FINDSTRING compares beginnings and ignores case: "re" selects the first item that starts that
// way, such as "Red".
void DDX_CBString(CDataExchange* dx, int id, CString& value)
{
    ExchangeComboString(dx, id, value, CB_FINDSTRING);
}

void DDX_CBStringExact(CDataExchange* dx, int id, CString& value)
{
    ExchangeComboString(dx, id, value, CB_FINDSTRINGEXACT);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& value)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(control, LB_GETCURSEL, 0, 0));
    else
        ::SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

// Reading without a selection gives an empty string. Writing uses LB_SELECTSTRING, which also
// compares beginnings and leaves the current selection alone when nothing fits.
void DDX_LBString(CDataExchange* dx, int id, CString& value)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        const LRESULT selected = ::SendMessageW(control, LB_GETCURSEL, 0, 0);
        value.Empty();
        if (selected == LB_ERR)
            return;
        const LRESULT length = ::SendMessageW(control, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0);
        ::SendMessageW(control, LB_GETTEXT, static_cast<WPARAM>(selected),
            reinterpret_cast<LPARAM>(value.GetBuffer(static_cast<int>(length) + 1)));
        value.ReleaseBuffer();
        return;
    }
    ::SendMessageW(control, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
}

// A track bar holds its position within its range, so the range has to be set before the first
// load or a larger value is cut down.
void DDX_Slider(CDataExchange* dx, int id, int& value)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(control, TBM_GETPOS, 0, 0));
    else
        ::SendMessageW(control, TBM_SETPOS, TRUE, value);
}

// Has to follow the DDX_Text of its own field directly; with another edit exchange in between, the
// limit and the focus after a failure would go to the wrong control.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars)
{
    if (!dx->m_bSaveAndValidate) {
        // While loading, the edit box itself stops the user at the limit.
        if (dx->m_idLastControl && dx->m_bEditLastControl)
            ::SendDlgItemMessageW(dx->m_pDlgWnd->m_hWnd, dx->m_idLastControl, EM_LIMITTEXT,
                static_cast<WPARAM>(maxChars), 0);
        return;
    }
    if (value.GetLength() > maxChars) {
        CString text;
        text.Format(L"Please enter no more than %d characters.", maxChars);
        FailWithMessage(dx, text);
    }
}

namespace {

// Both limits are inclusive. format needs two placeholders that fit Number, because the limits
// pass through a variable argument list. With limits 1 and 10, a 12 gives "Please enter an integer
// between 1 and 10." The check runs on a value DDX_Text has already stored, so the member keeps
// the refused number.
template <class Number>
void CheckRange(CDataExchange* dx, Number value, Number minValue, Number maxValue, const wchar_t* format)
{
    if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue))
        return;
    CString text;
    text.Format(format, minValue, maxValue);
    FailWithMessage(dx, text);
}

} // namespace

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue)
{
    CheckRange(dx, value, minValue, maxValue, L"Please enter an integer between %d and %d.");
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue)
{
    CheckRange(dx, value, minValue, maxValue, L"Please enter an integer between %u and %u.");
}

void DDV_MinMaxLong(CDataExchange* dx, long value, long minValue, long maxValue)
{
    CheckRange(dx, value, minValue, maxValue, L"Please enter an integer between %ld and %ld.");
}

void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD minValue, DWORD maxValue)
{
    CheckRange(dx, value, minValue, maxValue, L"Please enter an integer between %lu and %lu.");
}

void DDV_MinMaxLongLong(CDataExchange* dx, LONGLONG value, LONGLONG minValue, LONGLONG maxValue)
{
    CheckRange(dx, value, minValue, maxValue, L"Please enter an integer between %lld and %lld.");
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minValue, double maxValue)
{
    CheckRange(dx, value, minValue, maxValue, L"Please enter a number between %g and %g.");
}
