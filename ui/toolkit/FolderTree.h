#pragma once

// The folder tree of the main window's left section: flicker-free painting,
// the explorer look, the expanded folders kept across a rebuild, lookups by
// item text, folders dragged out to File Explorer through a placeholder file
// and files dropped on a folder item.

#include "ui/toolkit/DragDrop.h"

#include "compat/afx/Afx.h"

#include <set>
#include <string>

class ThemeService;

class MektoTreeCtrl : public CTreeCtrl, public DropSource, public DropTarget {
public:
    MektoTreeCtrl();
    ~MektoTreeCtrl() override;

    virtual LRESULT OnBeginDrag(NMTREEVIEWW* item);
    virtual void OnDragFinished(DWORD) {}

    void SaveExpandState();
    void RestoreExpandState();
    HTREEITEM FindItemByText(HTREEITEM parent, const wchar_t* text, BOOL recursive);
    int GetChildCount(HTREEITEM item);
    BOOL DeleteChildren(HTREEITEM item);

    // The text of the item RestoreExpandState selects; its users set it.
    std::wstring m_savedSelection;
    // While non-zero the tree paints nothing: its users change it with
    // interlocked operations around long rebuilds.
    volatile LONG m_paintSuspension = 0;
    HTREEITEM GetDraggedItem() const { return m_draggedItem; }

    BOOL FillData(DataSource* data) override;
    BOOL InitDragImage(IDragSourceHelper* helper, DataSource* data) override;
    void OnDropping(DataSource* data) override;

    HWND GetDropWindow() override { return m_hWnd; }
    void OnDragEnter(IDataObject* data, DWORD keyState, int x, int y, DWORD* effect, HRESULT* result) override;
    void OnDragOver(DWORD keyState, int x, int y, DWORD* effect, HRESULT* result) override;
    void OnDragLeave(HRESULT* result) override;
    void OnDrop(IDataObject* data, DWORD keyState, int x, int y, DWORD* effect, HRESULT* result) override;

    // Whether the archive manager's work space (the pending one while a
    // command starts) has entries to drag.
    BOOL HasEntriesToDrag();

protected:
    void PreSubclassWindow() override;
    afx_msg int OnCreate(LPCREATESTRUCTW cs);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnBeginDragNotify(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    void SetUpAttachedWindow();
    template <class Visit>
    void Walk(HTREEITEM item, Visit& visit);

    std::set<std::wstring> m_expandedTexts;
    BOOL m_stateSaved = FALSE;
    ThemeService* m_themeService;
    HTREEITEM m_draggedItem = nullptr;
    BOOL m_registered = FALSE;
};
