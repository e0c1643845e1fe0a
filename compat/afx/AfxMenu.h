/*
 * Declares a menu wrapper that either owns its handle or only views it, and an image list wrapper
 * that always owns. A CMenu starts empty, gains ownership through Attach, which loading and
 * creating also use, and keeps its submenu views in a deque that lives and dies with it.
 * CImageList follows the same attach and detach pattern without a view state, and forwards most
 * calls to the common controls library.
 */
#pragma once

// Menus and image lists. A CMenu owns the menu it loaded or created and
// destroys it; menus reached through GetSubMenu or FromHandle are views that
// never destroy anything.

#include "compat/afx/AfxGdi.h"

#include <commctrl.h>

#include <deque>

class CMenu {
public:
    CMenu() = default;
    virtual ~CMenu();
    // A copy would share the handle, and with it the ownership flag, so the menu could be
    // destroyed twice.
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    static CMenu* FromHandle(HMENU menu);  // temporary, freed in the idle pass

    BOOL LoadMenu(UINT id);
    BOOL LoadMenu(const wchar_t* name);
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }

    // Returns null for an item without a submenu. The pointer belongs to this object and must not
    // be deleted.
    CMenu* GetSubMenu(int position);
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;
    UINT GetMenuState(UINT item, UINT flags) const;
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    // By default item is a command id; pass TRUE to count by position from zero.
    BOOL GetMenuItemInfo(UINT item, MENUITEMINFOW* info, BOOL byPosition = FALSE) const;
    BOOL SetMenuItemInfo(UINT item, MENUITEMINFOW* info, BOOL byPosition = FALSE);

    // With MF_POPUP, idNewItem carries the submenu's handle and that submenu is then destroyed
    // along with this menu. A CMenu owning it has to Detach it, or it would be destroyed twice.
    BOOL AppendMenu(UINT flags, UINT_PTR idNewItem = 0, const wchar_t* text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idNewItem = 0, const wchar_t* text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idNewItem = 0, const wchar_t* text = nullptr);
    BOOL RemoveMenu(UINT position, UINT flags);
    BOOL DeleteMenu(UINT position, UINT flags);
    UINT EnableMenuItem(UINT item, UINT enable);
    UINT CheckMenuItem(UINT item, UINT check);
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags);
    BOOL SetDefaultItem(UINT item, BOOL byPosition = FALSE);
    BOOL SetMenuItemBitmaps(UINT position, UINT flags, const CBitmap* unchecked, const CBitmap* checked);

    // The chosen command's id with TPM_RETURNCMD, otherwise nonzero on success.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);
    BOOL TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, TPMPARAMS* params);

    HMENU m_hMenu = nullptr;

private:
    friend CMenu* AfxTemporaryMenu_(HMENU menu);
    // False for an empty object and for the views from GetSubMenu; Attach sets it.
    bool m_ownsMenu = false;
    // A deque keeps earlier views at their addresses as more are added, so returned pointers hold
    // until the views are cleared.
    std::deque<CMenu> m_subMenus;
};

// Owns one image list. Use Detach before handing the list to something that will destroy it
// itself.
class CImageList {
public:
    CImageList() = default;
    virtual ~CImageList() { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    BOOL Attach(HIMAGELIST list);
    HIMAGELIST Detach();
    BOOL DeleteImageList();
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    operator HIMAGELIST() const { return m_hImageList; }

    int GetImageCount() const { return m_hImageList ? ImageList_GetImageCount(m_hImageList) : 0; }
    // Images added by raising the count are undefined until Replace fills them.
    BOOL SetImageCount(UINT count) { return ImageList_SetImageCount(m_hImageList, count); }
    // The list copies the icon, so the caller still has to destroy its own.
    int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
    int Add(CBitmap* bitmap, CBitmap* mask);
    int Add(CBitmap* bitmap, COLORREF mask);
    // An index of -1 appends the icon instead of replacing one.
    int Replace(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
    // Later images move down by one: after removing 2, the former 3 is found at 2.
    BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
    BOOL RemoveAll() { return ImageList_RemoveAll(m_hImageList); }
    COLORREF SetBkColor(COLORREF color) { return ImageList_SetBkColor(m_hImageList, color); }
    // Creates a new icon, which the caller must release with DestroyIcon.
    HICON ExtractIcon(int index) { return ImageList_GetIcon(m_hImageList, index, ILD_NORMAL); }
    BOOL GetIconSize(int* cx, int* cy) const { return ImageList_GetIconSize(m_hImageList, cx, cy); }
    BOOL Draw(CDC* dc, int index, POINT point, UINT style);

    HIMAGELIST m_hImageList = nullptr;
};
