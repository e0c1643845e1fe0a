#pragma once
// The panes of the browse window: the folder tree on the left, the list of
// the selected folder's items on the right, and the template's placeholder
// view. Tree and list stay in step through messages the main frame passes
// on; folders travel as CZipItemFolder pointers in lParam.
#include "compat/afx/Afx.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kestrix/engine/ItemTree.h"
#include "platform/ShellThumbnails.h"

class CArchiveDoc;

// Messages among the frame and its panes.
inline constexpr UINT WM_KX_BROWSE_IGNORED_1 = WM_USER + 21;
inline constexpr UINT WM_KX_BROWSE_IGNORED_2 = WM_USER + 22;
inline constexpr UINT WM_KX_TREE_SELECT_FOLDER = WM_USER + 23; // to the tree: select lParam's folder
inline constexpr UINT WM_KX_FOLDER_CHOSEN_IN_TREE = WM_USER + 24; // to the frame: the user chose lParam's folder
inline constexpr UINT WM_KX_ACTIVATE_LIST = WM_USER + 25;       // to the frame
inline constexpr UINT WM_KX_LIST_SHOW_FOLDER = WM_USER + 26;    // to the list: show lParam's folder
inline constexpr UINT WM_KX_LIST_SET_PREVIEW = WM_USER + 27;    // to the list: wParam turns preview on or off
inline constexpr UINT WM_KX_LIST_GET_PREVIEW = WM_USER + 28;    // to the list: answers the preview flag
inline constexpr UINT WM_KX_FOLDER_SHOWN_IN_LIST = WM_USER + 29; // to the frame: the list moved to lParam's folder
inline constexpr UINT WM_KX_ACTIVATE_TREE = WM_USER + 30;       // to the frame

// The list's columns.
inline constexpr int kColumnIdCount = 17;
inline constexpr std::uint16_t kColumnType = 7;

// Column list as stored: a 16-bit count, then that many 16-bit ids.
std::vector<std::uint16_t> DefaultColumnList();
// The ids of a stored value; false when it is too short for its count or
// holds an id above 16, and the default is then to be used.
bool ParseColumnList(const std::vector<std::uint8_t>& data, std::vector<std::uint16_t>& columns);
std::vector<std::uint8_t> SerializeColumnList(const std::vector<std::uint16_t>& columns);
// The stored list of the profile; a missing or unusable one is replaced by
// the default, which is written back.
std::vector<std::uint16_t> LoadColumnList();

// Header text, alignment (LVCFMT_*) and width of a column id.
std::wstring ColumnHeader(std::uint16_t id);
int ColumnAlignment(std::uint16_t id);
int ColumnWidth(std::uint16_t id);
// The text of a column for an item; `column` 0 always shows the name.
std::wstring ColumnText(const NKestrix::CZipItem& item, std::uint16_t id, int column);
// Packed size x 100 / unpacked size, truncated; 0 for an empty item.
unsigned CompressionRate(std::uint64_t packed, std::uint64_t unpacked);

// The extension of a name from its last dot, with the dot ("" without one).
std::wstring NameExtension(const std::wstring& name);
// The folder holding the preview's pseudo files, "%AppData%\Kestrix".
const std::wstring& GetPreviewFolder();
// Makes sure the empty pseudo file "temp" + extension exists in the preview
// folder and gives its path; false for an extension that is not plain.
bool MakePreviewFile(const std::wstring& extension, std::wstring& path);

class CDummyView : public CView {
    DECLARE_DYNCREATE(CDummyView)
public:
    CDummyView() = default;
};

class CFileListView : public CListView {
    DECLARE_DYNCREATE(CFileListView)
public:
    static constexpr int kMinimumPreviewSize = 32;
    static constexpr int kMaximumPreviewSize = 256;
    static constexpr int kPreviewStep = 16;

    CFileListView() = default;

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView*, LPARAM, CObject*) override {}

    // Fills the list with a folder's items, subfolders first, selecting the
    // row whose name is `select`.
    void ShowFolder(NKestrix::CZipItemFolder* folder, const std::wstring& select = std::wstring());
    NKestrix::CZipItemFolder* GetCurrentFolder() const { return folder_; }
    const std::vector<std::uint16_t>& GetColumns() const { return columns_; }
    bool IsPreviewOn() const { return preview_ != 0; }
    int GetPreviewSize() const { return previewSize_; }
    CArchiveDoc* GetArchiveDocument() const;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTW cs);
    afx_msg void OnDestroy();
    afx_msg void OnItemActivate(NMHDR* header, LRESULT* result);
    afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnNothing() {}
    afx_msg void OnGoUp();
    afx_msg void OnSwitchPane();
    afx_msg LRESULT OnShowFolderMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetPreview(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetPreview(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void InsertColumns();
    void RecreatePreviewImages();
    void UpdateIconSpacing();
    void DrawPreview(NMLVCUSTOMDRAW* draw);

    std::vector<std::uint16_t> columns_;
    NKestrix::CZipItemFolder* folder_ = nullptr;
    std::int32_t preview_ = 0;
    std::int32_t previewSize_ = kMinimumPreviewSize;
    CImageList previewImages_;
};

class CFolderTreeView : public CTreeView {
    DECLARE_DYNCREATE(CFolderTreeView)
public:
    CFolderTreeView() = default;

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView*, LPARAM, CObject*) override {}

    // Selects the folder's item, or the nearest of its ancestors that has one.
    void SelectFolder(const NKestrix::CZipItemFolder* folder);
    // The item of a folder path, or none while that level was never shown.
    HTREEITEM FindItem(const std::wstring& path) const;
    CArchiveDoc* GetArchiveDocument() const;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTW cs);
    afx_msg void OnItemExpanding(NMHDR* header, LRESULT* result);
    afx_msg void OnSelectionChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnSwitchPane();
    afx_msg LRESULT OnSelectFolderMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    HTREEITEM InsertFolder(NKestrix::CZipItemFolder* folder, HTREEITEM parent, HTREEITEM after, int image, UINT state);
    void InsertSubfolders(HTREEITEM item);

    std::shared_ptr<std::map<std::wstring, HTREEITEM>> items_ = std::make_shared<std::map<std::wstring, HTREEITEM>>();
};
