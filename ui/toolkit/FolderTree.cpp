/*
 * Extends the tree control with flicker-free painting, an expansion state that outlives a rebuild
 * of the items, and OLE drag and drop in both directions. Dragging out starts from the tree's own
 * begin-drag notification and goes ahead only if the work space has entries; the parent window is
 * called while the drop completes. Files dropped in are merely announced to the parent by a posted
 * message. SaveExpandState has to run before the items are rebuilt and RestoreExpandState after
 * it.
 */
#include "ui/toolkit/FolderTree.h"

#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "engine/WorkSpace.h"
#include "ui/toolkit/MemDC.h"
#include "ui/toolkit/ThemeService.h"
#include "ui/toolkit/VirtualList.h"

BEGIN_MESSAGE_MAP(MektoTreeCtrl, CTreeCtrl)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_NOTIFY_REFLECT(TVN_BEGINDRAGW, &MektoTreeCtrl::OnBeginDragNotify)
END_MESSAGE_MAP()

MektoTreeCtrl::MektoTreeCtrl() : m_themeService(ThemeService::Acquire())
{
    // OLE's releases never reach these parts: they live with the tree.
    DropSource::AddRef();
    DropTarget::AddRef();
}

MektoTreeCtrl::~MektoTreeCtrl()
{
    // Balances the Acquire of the constructor, if that gave a service.
    if (m_themeService)
        ThemeService::Release();
}

// Covers a window attached to the object, as OnCreate covers one the object creates. Both can run
// for the same window, so the shared setup must bear being repeated.
void MektoTreeCtrl::PreSubclassWindow()
{
    CTreeCtrl::PreSubclassWindow();
    SetUpAttachedWindow();
}

int MektoTreeCtrl::OnCreate(LPCREATESTRUCTW cs)
{
    if (CTreeCtrl::OnCreate(cs) == -1)
        return -1;
    SetUpAttachedWindow();
    return 0;
}

void MektoTreeCtrl::SetUpAttachedWindow()
{
    ModifyStyle(0, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    if (ThemeService::CanDrawThemed())
        ListCells::ApplyExplorerTheme(m_hWnd);
    // A second registration of the same window would fail and overwrite the flag with FALSE, and
    // OnDestroy would then leave the drop target registered.
    if (!m_registered)
        m_registered = SUCCEEDED(::RegisterDragDrop(m_hWnd, static_cast<IDropTarget*>(this)));
}

void MektoTreeCtrl::OnDestroy()
{
    // Revoked while the window handle is still valid, before the base class handles the message.
    if (m_registered)
        ::RevokeDragDrop(m_hWnd);
    m_registered = FALSE;
    CTreeCtrl::OnDestroy();
}

BOOL MektoTreeCtrl::OnEraseBkgnd(CDC*)
{
    // Claims the background as erased; OnPaint erases into the memory DC instead, which avoids
    // flicker.
    return TRUE;
}

void MektoTreeCtrl::OnPaint()
{
    // Created before the suspension test, because its constructor validates the update region;
    // without it Windows would keep sending WM_PAINT. Whoever ends the suspension has to
    // invalidate the window to see it drawn.
    CPaintDC paint(this);
    if (m_paintSuspension != 0)
        return;
    MemDC memory(&paint, this);
    const WPARAM dc = reinterpret_cast<WPARAM>(memory.m_hDC);
    // The control draws into the DC given in wParam, first its background and then its items.
    DefWindowProc(WM_ERASEBKGND, dc, 0);
    DefWindowProc(WM_PAINT, dc, 0);
}

// ---------------------------------------------------------------- items

template <class Visit>
void MektoTreeCtrl::Walk(HTREEITEM item, Visit& visit)
{
    // Visits a parent before its children. The next sibling is read after the visit, so a visitor
    // must not delete the item it is given.
    for (; item; item = GetNextSiblingItem(item)) {
        visit(item);
        Walk(GetChildItem(item), visit);
    }
}

// Records texts rather than item handles, since handles become invalid when the items are deleted.
// The root is recorded on its own and the walk starts at its children, as a walk from the root
// would take in the root's siblings too.
void MektoTreeCtrl::SaveExpandState()
{
    m_expandedTexts.clear();
    const HTREEITEM root = GetRootItem();
    auto record = [this](HTREEITEM item) {
        if (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED)
            m_expandedTexts.insert(std::wstring(GetItemText(item).GetString()));
    };
    if (root) {
        record(root);
        Walk(GetChildItem(root), record);
    }
    m_stateSaved = TRUE;
}

void MektoTreeCtrl::RestoreExpandState()
{
    // Without a saved state the tree is left alone; otherwise the empty set would collapse
    // everything.
    if (!m_stateSaved)
        return;
    const HTREEITEM root = GetRootItem();
    auto restore = [this](HTREEITEM item) {
        const std::wstring text = GetItemText(item).GetString();
        const auto found = m_expandedTexts.find(text);
        // An entry is used up by the first item that matches. With "docs" saved, an item "docs" is
        // expanded and "img", which was not saved, is collapsed.
        if (found != m_expandedTexts.end()) {
            Expand(item, TVE_EXPAND);
            m_expandedTexts.erase(found);
        } else {
            Expand(item, TVE_COLLAPSE);
        }
        if (!m_savedSelection.empty() && text == m_savedSelection) {
            SelectItem(item);
            m_savedSelection.clear();
        }
    };
    if (root) {
        restore(root);
        Walk(GetChildItem(root), restore);
    }
    m_stateSaved = FALSE;
    m_expandedTexts.clear();
    m_savedSelection.clear();
}

// Compares whole texts, case included, and goes depth first: a match below an earlier child is
// returned before a later direct child is looked at.
HTREEITEM MektoTreeCtrl::FindItemByText(HTREEITEM parent, const wchar_t* text, BOOL recursive)
{
    if (!text)
        return nullptr;
    for (HTREEITEM child = GetChildItem(parent); child; child = GetNextSiblingItem(child)) {
        if (GetItemText(child) == text)
            return child;
        if (recursive) {
            if (HTREEITEM found = FindItemByText(child, text, TRUE))
                return found;
        }
    }
    return nullptr;
}

int MektoTreeCtrl::GetChildCount(HTREEITEM item)
{
    int count = 0;
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        ++count;
    return count;
}

BOOL MektoTreeCtrl::DeleteChildren(HTREEITEM item)
{
    for (HTREEITEM child = GetChildItem(item); child;) {
        // Read before the deletion, which makes the child's handle invalid.
        const HTREEITEM next = GetNextSiblingItem(child);
        DeleteItem(child);
        child = next;
    }
    return TRUE;
}

// ---------------------------------------------------------------- drag out

BOOL MektoTreeCtrl::HasEntriesToDrag()
{
    Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* manager = mediator ? mediator->GetArchiveManager() : nullptr;
    if (!manager)
        return FALSE;
    // A pending work space takes precedence over the current one.
    srnd::WorkSpace* space = manager->GetPendingWorkSpace() ? manager->GetPendingWorkSpace()
                                                            : manager->GetCurrentWorkSpace();
    return space && space->GetFileList().GetCount() > 0;
}

void MektoTreeCtrl::OnBeginDragNotify(NMHDR* header, LRESULT* result)
{
    *result = OnBeginDrag(reinterpret_cast<NMTREEVIEWW*>(header));
}

LRESULT MektoTreeCtrl::OnBeginDrag(NMTREEVIEWW* item)
{
    if (!HasEntriesToDrag())
        return 0;
    // Set before DoDragDrop, which returns only when the drag is over; OnDropping runs within that
    // call.
    m_draggedItem = item->itemNew.hItem;
    const DWORD effect = DoDragDrop();
    // No effect means that the drag was cancelled or refused, so nothing is finished.
    if (effect)
        OnDragFinished(effect);
    return 0;
}

BOOL MektoTreeCtrl::FillData(DataSource* data)
{
    // A stand-in name that makes File Explorer take the drag; the owner puts
    // the extracted folder in its place while the drop completes.
    data->CacheFileDrop({L"Pemru.mekto"});
    return TRUE;
}

BOOL MektoTreeCtrl::InitDragImage(IDragSourceHelper* helper, DataSource* data)
{
    POINT cursor {};
    ::GetCursorPos(&cursor);
    return SUCCEEDED(helper->InitializeFromWindow(m_hWnd, &cursor, data->GetDataObject()));
}

// The message is sent, not posted, so the parent is done with the data object before this returns.
// The dragged item stays set until then.
void MektoTreeCtrl::OnDropping(DataSource* data)
{
    ::ReleaseCapture();
    ::SendMessageW(::GetParent(m_hWnd), WM_DRAG_DROPPING, 0, reinterpret_cast<LPARAM>(data));
    m_draggedItem = nullptr;
}

// ---------------------------------------------------------------- drop target

void MektoTreeCtrl::OnDragEnter(IDataObject*, DWORD, int, int, DWORD* effect, HRESULT* result)
{
    *effect = DropSource::IsDragInProgress() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
    *result = S_OK;
}

void MektoTreeCtrl::OnDragOver(DWORD, int x, int y, DWORD* effect, HRESULT* result)
{
    *result = S_OK;
    // A drag that started in this program is refused, so the tree cannot drop onto itself.
    if (DropSource::IsDragInProgress()) {
        *effect = DROPEFFECT_NONE;
        return;
    }
    *effect = DROPEFFECT_COPY;
    TVHITTESTINFO hit {};
    // OLE passes screen coordinates, while the hit test expects client ones.
    hit.pt = {x, y};
    ScreenToClient(&hit.pt);
    auto item = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // Only the icon, label and state icon count as a hit; the indent and the space beside the
    // label give no item, which clears the highlight below.
    if (!(hit.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)))
        item = nullptr;
    // Wine keeps the old item's mark when the highlight moves to no item.
    if (HTREEITEM old = GetNextItem(nullptr, TVGN_DROPHILITE); old && old != item)
        SetItemState(old, 0, TVIS_DROPHILITED);
    SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item));
}

void MektoTreeCtrl::OnDragLeave(HRESULT* result)
{
    if (HTREEITEM old = GetNextItem(nullptr, TVGN_DROPHILITE))
        SetItemState(old, 0, TVIS_DROPHILITED);
    SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, 0);
    *result = S_OK;
}

// Posted, so the drop call returns to the drag's source before the parent acts. The data object is
// not passed along.
void MektoTreeCtrl::OnDrop(IDataObject*, DWORD, int, int, DWORD*, HRESULT* result)
{
    ::PostMessageW(::GetParent(m_hWnd), WM_FILES_DROPPED, 1, 0);
    *result = S_OK;
}
