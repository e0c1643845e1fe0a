/*
 * Gives the common controls typed methods that fill the native structures and send the messages,
 * and adds tool tips to any window. Text getters retry with larger buffers, and text setters turn
 * null into an empty string. Owner drawing comes back from the parent through OnChildNotify to the
 * control's DrawItem. For tool tips, FilterToolTipMessage asks OnToolHitTest what lies under the
 * mouse and keeps one tool registered at a time, sharing m_toolTips, m_lastTool and m_lastToolHit
 * with EnableToolTips.
 */
#include "compat/afx/AfxControls.h"

#include <climits>

// A width or subItem of -1 means not given: its mask bit stays clear, so the control uses its own
// default.
int CListCtrl::InsertColumn(int column, const wchar_t* heading, int format, int width, int subItem)
{
    LVCOLUMNW info {};
    info.mask = LVCF_TEXT | LVCF_FMT;
    info.fmt = format;
    info.pszText = const_cast<wchar_t*>(heading ? heading : L"");
    if (width != -1) {
        info.mask |= LVCF_WIDTH;
        info.cx = width;
    }
    if (subItem != -1) {
        info.mask |= LVCF_SUBITEM;
        info.iSubItem = subItem;
    }
    return InsertColumn(column, &info);
}

int CListCtrl::InsertItem(int index, const wchar_t* text, int image)
{
    LVITEMW item {};
    item.mask = LVIF_TEXT | (image != -1 ? LVIF_IMAGE : 0);
    item.iItem = index;
    item.pszText = const_cast<wchar_t*>(text ? text : L"");
    item.iImage = image;
    return InsertItem(&item);
}

// A copy that fills the buffer may have been cut, so it is read again at four times the size. A
// text of 300 characters returns 255 at size 256 and is then read whole at 1024. Past 1048576 the
// cut text is returned.
CString CListCtrl::GetItemText(int index, int subItem) const
{
    // The control copies at most the buffer's length: grow until it fits.
    CString text;
    for (int size = 256; size <= (1 << 20); size *= 4) {
        LVITEMW item {};
        item.iSubItem = subItem;
        item.cchTextMax = size;
        item.pszText = text.GetBuffer(size);
        const int length = static_cast<int>(SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(index),
            reinterpret_cast<LPARAM>(&item)));
        text.ReleaseBuffer(length);
        if (length < size - 1)
            break;
    }
    return text;
}

BOOL CListCtrl::SetItemText(int index, int subItem, const wchar_t* text)
{
    LVITEMW item {};
    item.iSubItem = subItem;
    item.pszText = const_cast<wchar_t*>(text ? text : L"");
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask)
{
    LVITEMW item {};
    item.state = state;
    item.stateMask = mask;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data)
{
    LVITEMW item {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    item.lParam = static_cast<LPARAM>(data);
    return SetItem(&item);
}

// Returns 0 on failure too, so a stored 0 cannot be told from a missing item.
DWORD_PTR CListCtrl::GetItemData(int index) const
{
    LVITEMW item {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

int CListCtrl::HitTest(POINT point, UINT* flags) const
{
    LVHITTESTINFO info {};
    info.pt = point;
    const int index = HitTest(&info);
    if (flags)
        *flags = info.flags;
    return index;
}

HTREEITEM CTreeCtrl::InsertItem(const wchar_t* text, HTREEITEM parent, HTREEITEM after)
{
    TVINSERTSTRUCTW insert {};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<wchar_t*>(text ? text : L"");
    return InsertItem(&insert);
}

HTREEITEM CTreeCtrl::InsertItem(const wchar_t* text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after)
{
    TVINSERTSTRUCTW insert {};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<wchar_t*>(text ? text : L"");
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    return InsertItem(&insert);
}

// Works like the list's getter, but the control reports success and not a length, so ReleaseBuffer
// finds the end from the terminator. A failed read gives an empty string.
CString CTreeCtrl::GetItemText(HTREEITEM item) const
{
    CString text;
    for (int size = 256; size <= (1 << 20); size *= 4) {
        TVITEMW info {};
        info.mask = TVIF_TEXT;
        info.hItem = item;
        info.cchTextMax = size;
        info.pszText = text.GetBuffer(size);
        if (!GetItem(&info)) {
            text.ReleaseBuffer(0);
            break;
        }
        text.ReleaseBuffer();
        if (text.GetLength() < size - 1)
            break;
    }
    return text;
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const wchar_t* text)
{
    TVITEMW info {};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = const_cast<wchar_t*>(text ? text : L"");
    return SetItem(&info);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const
{
    TVITEMW info {};
    info.mask = TVIF_PARAM;
    info.hItem = item;
    return GetItem(&info) ? static_cast<DWORD_PTR>(info.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data)
{
    TVITEMW info {};
    info.mask = TVIF_PARAM;
    info.hItem = item;
    info.lParam = static_cast<LPARAM>(data);
    return SetItem(&info);
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage)
{
    TVITEMW info {};
    info.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    info.hItem = item;
    info.iImage = image;
    info.iSelectedImage = selectedImage;
    return SetItem(&info);
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask)
{
    TVITEMW info {};
    info.mask = TVIF_STATE;
    info.hItem = item;
    info.state = state;
    info.stateMask = mask;
    return SetItem(&info);
}

namespace {

// WM_DRAWITEM reaches an owner-drawn static or button through its parent;
// the control's DrawItem answers it.
template <class Control>
BOOL DrawItemFromParent(Control& control, UINT message, LPARAM lParam, LRESULT* result)
{
    if (message != WM_DRAWITEM)
        return FALSE;
    // The message counts as answered from here on, so the base class's OnChildNotify is not called
    // for it.
    control.DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result)
        *result = TRUE;
    return TRUE;
}

} // namespace

// The default draws nothing, yet WM_DRAWITEM is still reported as handled; an owner-drawn control
// shows its content through its own version.
void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return DrawItemFromParent(*this, message, lParam, result) || CWnd::OnChildNotify(message, wParam, lParam, result);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return DrawItemFromParent(*this, message, lParam, result) || CWnd::OnChildNotify(message, wParam, lParam, result);
}

LONG CTabCtrl::InsertItem(int index, const wchar_t* text, int image)
{
    TCITEMW item {};
    item.mask = TCIF_TEXT | (image != -1 ? TCIF_IMAGE : 0);
    item.pszText = const_cast<wchar_t*>(text ? text : L"");
    item.iImage = image;
    return static_cast<LONG>(SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style)
{
    return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | style, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent ? parent->m_hWnd : nullptr, nullptr);
}

namespace {

// Builds the key, window plus id, by which the control knows a tool. Adding, deleting and updating
// all use it, so they agree on the same tool. Without an id the whole window is the tool, and
// TTF_SUBCLASS lets the tip watch its mouse messages itself.
TTTOOLINFOW ToolInfo(HWND tip, CWnd* window, UINT_PTR toolId)
{
    TTTOOLINFOW info {};
    info.cbSize = sizeof(info);
    info.hwnd = window ? window->m_hWnd : ::GetParent(tip);
    info.uId = toolId;
    if (!toolId && window) {
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.uId = reinterpret_cast<UINT_PTR>(window->m_hWnd);
    }
    return info;
}

} // namespace

// A given rectangle wins; otherwise a tool with an id covers the window's client area. A
// whole-window tool needs no rectangle.
BOOL CToolTipCtrl::AddTool(CWnd* window, const wchar_t* text, const RECT* rect, UINT_PTR toolId)
{
    TTTOOLINFOW info = ToolInfo(m_hWnd, window, toolId);
    info.lpszText = const_cast<wchar_t*>(text ? text : L"");
    if (rect)
        info.rect = *rect;
    else if (window && toolId)
        window->GetClientRect(&info.rect);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR toolId)
{
    TTTOOLINFOW info = ToolInfo(m_hWnd, window, toolId);
    SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(const wchar_t* text, CWnd* window, UINT_PTR toolId)
{
    TTTOOLINFOW info = ToolInfo(m_hWnd, window, toolId);
    info.lpszText = const_cast<wchar_t*>(text ? text : L"");
    SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

// A null bound leaves its flag out, so the zeroed entry in the array is not taken as a date.
BOOL CDateTimeCtrl::SetRange(const SYSTEMTIME* minTime, const SYSTEMTIME* maxTime)
{
    SYSTEMTIME range[2] {};
    DWORD flags = 0;
    if (minTime) {
        range[0] = *minTime;
        flags |= GDTR_MIN;
    }
    if (maxTime) {
        range[1] = *maxTime;
        flags |= GDTR_MAX;
    }
    return static_cast<BOOL>(SendMessage(DTM_SETRANGE, flags, reinterpret_cast<LPARAM>(range)));
}

// The caller's string is written only on success and keeps its old value otherwise.
BOOL CLinkCtrl::GetItemUrl(int index, CString& url) const
{
    LITEM item {};
    item.mask = LIF_ITEMINDEX | LIF_URL;
    item.iLink = index;
    if (!GetItem(&item))
        return FALSE;
    url = item.szUrl;
    return TRUE;
}

BOOL CLinkCtrl::GetItemID(int index, CString& id) const
{
    LITEM item {};
    item.mask = LIF_ITEMINDEX | LIF_ITEMID;
    item.iLink = index;
    if (!GetItem(&item))
        return FALSE;
    id = item.szID;
    return TRUE;
}

// The result of the single load is kept, so after a failure later calls return FALSE without
// trying again.
BOOL AfxInitRichEdit2()
{
    // Loaded once for the life of the process, like the system's own classes.
    static const HMODULE library = ::LoadLibraryW(L"riched20.dll");
    return library != nullptr;
}

CString CRichEditCtrl::GetSelText() const
{
    CHARRANGE range {};
    SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    // A selection from 5 to 12 gives 7 characters, and the buffer below gets one more for the
    // terminator. An empty selection gives 0.
    const long length = range.cpMax > range.cpMin ? range.cpMax - range.cpMin : 0;
    CString text;
    const LRESULT copied = SendMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(text.GetBuffer(static_cast<int>(length) + 1)));
    text.ReleaseBuffer(static_cast<int>(copied));
    return text;
}

// Switching off also removes the registered tool. Resetting m_lastToolHit to -1 makes the next hit
// count as new, so the tool is added again when tips return.
BOOL CWnd::EnableToolTips(BOOL enable)
{
    m_toolTipsEnabled = enable;
    if (!enable && m_toolTips && m_toolTips->m_hWnd) {
        m_toolTips->SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&m_lastTool));
        m_lastToolHit = -1;
    }
    return TRUE;
}

// Returning -1 means no tool at this point. A class with tips overrides this, fills the structure
// and returns a different number for each tool.
INT_PTR CWnd::OnToolHitTest(CPoint, TOOLINFOW*) const
{
    return -1;
}

// Takes mouse messages for this window or its children and creates the tip control on first need.
// The registered tool is replaced only when the hit number changes, so moving within one tool does
// not restart its tip.
void CWnd::FilterToolTipMessage(MSG* msg)
{
    const UINT message = msg->message;
    const bool mouse = message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP
        || message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_MBUTTONDOWN
        || message == WM_MBUTTONUP || message == WM_NCMOUSEMOVE;
    if (!mouse || !m_hWnd || (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)))
        return;
    // The control goes with its window (an owned pop-up dies with its owner).
    if (m_toolTips && !m_toolTips->IsWindow()) {
        // The native window is already gone, so just the wrapper is left to free. The tool went
        // with it, hence the reset hit number.
        delete m_toolTips;
        m_toolTips = nullptr;
        m_lastToolHit = -1;
    }
    if (!m_toolTips) {
        m_toolTips = new CToolTipCtrl;
        if (!m_toolTips->Create(this, TTS_ALWAYSTIP)) {
            delete m_toolTips;
            m_toolTips = nullptr;
            return;
        }
        // Setting a maximum width lets the tip show line breaks; a value this large keeps it from
        // wrapping text itself.
        m_toolTips->SendMessage(TTM_SETMAXTIPWIDTH, 0, SHRT_MAX);
    }

    CPoint point = msg->pt;
    // The message carries screen coordinates, while OnToolHitTest expects client ones.
    ScreenToClient(&point);
    TOOLINFOW info {};
    info.cbSize = sizeof(info);
    const INT_PTR hit = OnToolHitTest(point, &info);
    if (hit != m_lastToolHit) {
        // The old tool is deleted through the saved copy, because info already describes the new
        // one.
        if (m_lastToolHit != -1)
            m_toolTips->SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&m_lastTool));
        m_lastToolHit = hit;
        if (hit != -1) {
            // A hit test may leave the window out, and this one then stands in as the tool's
            // owner.
            if (!info.hwnd)
                info.hwnd = m_hWnd;
            m_toolTips->SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
            m_lastTool = info;
            // The saved copy serves only to delete the tool later, which needs its window and id.
            // Dropping the text pointer avoids keeping one that may no longer be valid.
            m_lastTool.lpszText = nullptr;
        }
    }
    // Relayed even when the tool is unchanged, since the control times showing and hiding by these
    // messages.
    if (hit != -1)
        m_toolTips->SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
}
