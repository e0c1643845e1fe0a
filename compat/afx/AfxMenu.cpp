/*
 * Implements menu and image list wrappers over the Win32 calls. Loaded and created menus pass
 * through CMenu::Attach, which marks them as owned, while GetSubMenu hands out unowned views
 * cached inside the parent. Calls that remove items, destroy the menu or detach it drop those
 * views first, so a submenu pointer must be fetched again afterwards. CImageList has no such
 * views: it owns whatever list it holds and destroys it before taking another.
 */
#include "compat/afx/AfxWin.h"

CMenu::~CMenu()
{
    if (m_ownsMenu)
        DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU menu)
{
    return AfxTemporaryMenu_(menu);
}

BOOL CMenu::LoadMenu(UINT id)
{
    return LoadMenu(MAKEINTRESOURCEW(id));
}

// Looks in the resource module first, then in the instance module if that is a different one. When
// neither has the menu, the one held before is kept.
BOOL CMenu::LoadMenu(const wchar_t* name)
{
    HMENU menu = ::LoadMenuW(AfxGetResourceHandle(), name);
    if (!menu && AfxGetResourceHandle() != AfxGetInstanceHandle())
        menu = ::LoadMenuW(AfxGetInstanceHandle(), name);
    return Attach(menu);
}

BOOL CMenu::CreateMenu()
{
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu()
{
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::DestroyMenu()
{
    // Destroying a menu also destroys its submenus, so the cached views would be left with dead
    // handles.
    m_subMenus.clear();
    if (!m_hMenu)
        return FALSE;
    // A view reports TRUE and merely forgets its handle; the real menu stays with its owner.
    const BOOL destroyed = m_ownsMenu ? ::DestroyMenu(m_hMenu) : TRUE;
    m_hMenu = nullptr;
    m_ownsMenu = false;
    return destroyed;
}

BOOL CMenu::Attach(HMENU menu)
{
    if (!menu)
        return FALSE;
    // Only an owned menu is destroyed; a handle that was just viewed is simply replaced. From here
    // on this object must destroy the new one.
    if (m_ownsMenu)
        DestroyMenu();
    m_hMenu = menu;
    m_ownsMenu = true;
    return TRUE;
}

// The caller takes over the menu and the duty to destroy it. Pointers from GetSubMenu end here.
HMENU CMenu::Detach()
{
    m_subMenus.clear();
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    m_ownsMenu = false;
    return menu;
}

CMenu* CMenu::GetSubMenu(int position)
{
    HMENU sub = ::GetSubMenu(m_hMenu, position);
    if (!sub)
        return nullptr;
    // Matching by handle rather than position returns the same view for repeated calls, even after
    // items have shifted.
    for (auto& view : m_subMenus) {
        if (view.m_hMenu == sub)
            return &view;
    }
    // The view belongs to this menu: it lives as long as the menu and never destroys.
    CMenu& view = m_subMenus.emplace_back();
    view.m_hMenu = sub;
    return &view;
}

UINT CMenu::GetMenuItemCount() const
{
    const int count = ::GetMenuItemCount(m_hMenu);
    // Win32 reports failure as -1, which would become 4294967295 as a UINT, so loops over the
    // items get 0 instead.
    return count < 0 ? 0 : static_cast<UINT>(count);
}

UINT CMenu::GetMenuItemID(int position) const
{
    // Gives 0xFFFFFFFF for an item that opens a submenu, because such an item has no command id.
    return ::GetMenuItemID(m_hMenu, position);
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const
{
    return ::GetMenuState(m_hMenu, item, flags);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const
{
    // With no buffer the call only measures, not counting the terminator: "Open" gives 4, so 5
    // characters are requested below.
    const int length = ::GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
    if (length <= 0) {
        text.Empty();
        return 0;
    }
    ::GetMenuStringW(m_hMenu, item, text.GetBuffer(length + 1), length + 1, flags);
    // Ends the direct write access begun by GetBuffer, and must come before the length is read.
    text.ReleaseBuffer();
    return text.GetLength();
}

BOOL CMenu::GetMenuItemInfo(UINT item, MENUITEMINFOW* info, BOOL byPosition) const
{
    return ::GetMenuItemInfoW(m_hMenu, item, byPosition, info);
}

BOOL CMenu::SetMenuItemInfo(UINT item, MENUITEMINFOW* info, BOOL byPosition)
{
    return ::SetMenuItemInfoW(m_hMenu, item, byPosition, info);
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idNewItem, const wchar_t* text)
{
    return ::AppendMenuW(m_hMenu, flags, idNewItem, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idNewItem, const wchar_t* text)
{
    return ::InsertMenuW(m_hMenu, position, flags, idNewItem, text);
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idNewItem, const wchar_t* text)
{
    return ::ModifyMenuW(m_hMenu, position, flags, idNewItem, text);
}

// Takes the item out but leaves a submenu it opened alive, whereas DeleteMenu destroys that
// submenu too. The views go in both cases, even if the item had no submenu.
BOOL CMenu::RemoveMenu(UINT position, UINT flags)
{
    m_subMenus.clear();
    return ::RemoveMenu(m_hMenu, position, flags);
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags)
{
    m_subMenus.clear();
    return ::DeleteMenu(m_hMenu, position, flags);
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable)
{
    // The result is the previous state; a missing item gives -1, seen here as 0xFFFFFFFF.
    return static_cast<UINT>(::EnableMenuItem(m_hMenu, item, enable));
}

UINT CMenu::CheckMenuItem(UINT item, UINT check)
{
    return ::CheckMenuItem(m_hMenu, item, check);
}

// Marks one item and clears the others from first to last; flags tell whether the three numbers
// are ids or positions.
BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags)
{
    return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
}

BOOL CMenu::SetDefaultItem(UINT item, BOOL byPosition)
{
    return ::SetMenuDefaultItem(m_hMenu, item, byPosition);
}

// The menu does not take over the bitmaps, so they must outlive their use in it. Null for both
// restores the default check mark.
BOOL CMenu::SetMenuItemBitmaps(UINT position, UINT flags, const CBitmap* unchecked, const CBitmap* checked)
{
    return ::SetMenuItemBitmaps(m_hMenu, position, flags,
        unchecked ? static_cast<HBITMAP>(unchecked->m_hObject) : nullptr,
        checked ? static_cast<HBITMAP>(checked->m_hObject) : nullptr);
}

// The held menu must be a popup, so for a loaded menu bar call this on the result of GetSubMenu.
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect)
{
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
}

BOOL CMenu::TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, TPMPARAMS* params)
{
    return ::TrackPopupMenuEx(m_hMenu, flags, x, y, owner ? owner->m_hWnd : nullptr, params);
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
    // The old list goes first, so a failed creation leaves the object empty.
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
}

// The number of images follows from the bitmap's width: a strip 96 pixels wide with cx 16 gives 6.
// Only the resource module is searched, without the second lookup that LoadMenu makes.
BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask)
{
    DeleteImageList();
    m_hImageList = ImageList_LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(bitmapId), cx, grow, mask,
        IMAGE_BITMAP, LR_CREATEDIBSECTION);
    return m_hImageList != nullptr;
}

BOOL CImageList::Attach(HIMAGELIST list)
{
    if (!list)
        return FALSE;
    DeleteImageList();
    m_hImageList = list;
    return TRUE;
}

HIMAGELIST CImageList::Detach()
{
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    return list;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList)
        return FALSE;
    const BOOL destroyed = ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return destroyed;
}

// Returns the index of the first new image, or -1 on failure. The pixels are copied, so both
// bitmaps remain the caller's.
int CImageList::Add(CBitmap* bitmap, CBitmap* mask)
{
    return ImageList_Add(m_hImageList, bitmap ? static_cast<HBITMAP>(bitmap->m_hObject) : nullptr,
        mask ? static_cast<HBITMAP>(mask->m_hObject) : nullptr);
}

// Pixels of the mask colour become transparent, so no separate mask bitmap is needed.
int CImageList::Add(CBitmap* bitmap, COLORREF mask)
{
    return ImageList_AddMasked(m_hImageList, bitmap ? static_cast<HBITMAP>(bitmap->m_hObject) : nullptr, mask);
}

BOOL CImageList::Draw(CDC* dc, int index, POINT point, UINT style)
{
    return ImageList_Draw(m_hImageList, index, dc ? dc->m_hDC : nullptr, point.x, point.y, style);
}
