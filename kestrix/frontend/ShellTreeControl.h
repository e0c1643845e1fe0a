#pragma once
// The folder tree of the extract-to dialog: a child window hosting the
// system's namespace tree control with the Desktop as its root and only
// folders that lead to the file system below it. It reports every selection to
// its parent as a file-system path, and makes a new folder under the selected
// one and starts renaming it in place.
#include "compat/afx/Afx.h"
#include "kestrix/engine/Unknown.h"

#include <shobjidl.h>

#include <memory>

// Posted to the parent when the selection changes: wParam 0, lParam a heap
// CString* with the selected folder's file-system path (empty for virtual
// folders); the parent deletes it.
inline constexpr UINT WM_KX_TREE_SELECTION = WM_USER + 56;
// Posted to the control once the tree shows a folder the control created:
// lParam a heap _NEW_ITEM_POST_INFO*, freed by the control.
inline constexpr UINT WM_KX_TREE_RENAME_NEW_ITEM = WM_USER + 57;

inline constexpr wchar_t kShellTreeClassName[] = L"MektoShellTreeCtrl2";

// What IFileOperationProgressSink::PostNewItem reported.
struct _NEW_ITEM_POST_INFO {
    _NEW_ITEM_POST_INFO() = default;
    _NEW_ITEM_POST_INFO(const _NEW_ITEM_POST_INFO&) = delete;
    _NEW_ITEM_POST_INFO& operator=(const _NEW_ITEM_POST_INFO&) = delete;
    ~_NEW_ITEM_POST_INFO();

    DWORD flags = 0;
    IShellItem* destinationFolder = nullptr;
    CString newName;
    CString templateName;
    DWORD fileAttributes = 0;
    HRESULT result = S_OK;
    IShellItem* newItem = nullptr;
};

namespace NKestrix {
template <>
struct InterfaceTraits<INameSpaceTreeControlEvents> {
    static constexpr const GUID& Id() { return IID_INameSpaceTreeControlEvents; }
    using Parent = IUnknown;
};
template <>
struct InterfaceTraits<IFileOperationProgressSink> {
    static constexpr const GUID& Id() { return IID_IFileOperationProgressSink; }
    using Parent = IUnknown;
};
template <>
struct InterfaceTraits<IShellItemFilter> {
    static constexpr const GUID& Id() { return IID_IShellItemFilter; }
    using Parent = IUnknown;
};
} // namespace NKestrix

class CMektoShellTreeCtrl2;

// The tree's events, its item filter and the watcher of the new-folder operation.
class CMektoShellTreeControlCallback
    : public NKestrix::TUnknown<INameSpaceTreeControlEvents, IFileOperationProgressSink, IShellItemFilter> {
public:
    explicit CMektoShellTreeControlCallback(CMektoShellTreeCtrl2* control) : control_(control) {}

    // INameSpaceTreeControlEvents
    HRESULT STDMETHODCALLTYPE OnItemClick(IShellItem*, NSTCEHITTEST, NSTCECLICKTYPE) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnPropertyItemCommit(IShellItem*) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnItemStateChanging(IShellItem*, NSTCITEMSTATE, NSTCITEMSTATE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnItemStateChanged(IShellItem*, NSTCITEMSTATE, NSTCITEMSTATE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChanged(IShellItemArray* selection) override;
    HRESULT STDMETHODCALLTYPE OnKeyboardInput(UINT, WPARAM, LPARAM) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnBeforeExpand(IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnAfterExpand(IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnBeginLabelEdit(IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnEndLabelEdit(IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnGetToolTip(IShellItem*, LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnBeforeItemDelete(IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnItemAdded(IShellItem* item, BOOL isRoot) override;
    HRESULT STDMETHODCALLTYPE OnItemDeleted(IShellItem*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnBeforeContextMenu(IShellItem*, REFIID, void** object) override;
    HRESULT STDMETHODCALLTYPE OnAfterContextMenu(IShellItem*, IContextMenu*, REFIID, void** object) override;
    HRESULT STDMETHODCALLTYPE OnBeforeStateImageChange(IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnGetDefaultIconIndex(IShellItem*, int*, int*) override { return E_NOTIMPL; }

    // IFileOperationProgressSink
    HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostNewItem(DWORD flags, IShellItem* destination, LPCWSTR newName, LPCWSTR templateName,
                                          DWORD attributes, HRESULT result, IShellItem* newItem) override;
    HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

    // IShellItemFilter: only items that lead to the file system are shown.
    HRESULT STDMETHODCALLTYPE IncludeItem(IShellItem* item) override;
    HRESULT STDMETHODCALLTYPE GetEnumFlagsForItem(IShellItem*, SHCONTF*) override { return S_OK; }

    bool HasPendingNewItem() const { return pending_ != nullptr; }

private:
    CMektoShellTreeCtrl2* control_;
    std::unique_ptr<_NEW_ITEM_POST_INFO> pending_;
};

class CMektoShellTreeCtrl2 : public CWnd {
public:
    CMektoShellTreeCtrl2() = default;
    ~CMektoShellTreeCtrl2() override;

    // Creates the namespace tree inside this window with the Desktop as its
    // only root; the result of the last step that failed, or of adding the root.
    HRESULT Initialize();
    // Makes "New Folder" (or the name the shell chooses when that is taken)
    // under the selected folder; the tree renames it in place once it shows it.
    HRESULT CreateNewFolder();

    INameSpaceTreeControl2* GetTreeControl() const { return tree_; }
    CMektoShellTreeControlCallback* GetCallback() const { return callback_; }
    HWND GetHostWindow() const { return host_; }
    HWND GetTreeView() const { return treeView_; }

    // Registers the window class the dialog template names, unless it is.
    static BOOL RegisterWindowClass();

protected:
    afx_msg void OnDestroy();
    afx_msg void OnSetFocus(CWnd* oldWindow);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnSelectionMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRenameNewItem(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    INameSpaceTreeControl2* tree_ = nullptr;
    CMektoShellTreeControlCallback* callback_ = nullptr;
    IFileOperationProgressSink* sink_ = nullptr;
    HWND host_ = nullptr;
    HWND treeView_ = nullptr;
    DWORD cookie_ = static_cast<DWORD>(-1);
};
