#pragma once

// The file list of the main window: the owner-data list over the rows of the
// current folder, with thumbnails in large-icon view, a picture tip over
// image entries while Ctrl and Alt are held, drag out through a placeholder
// file that the owner replaces with the extracted entries, and drops from
// outside onto folder rows.

#include "ui/toolkit/VirtualList.h"

#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <set>
#include <string>

class MektoToolTipCtrl;

// Posted to the main window on every change of the list's items.
constexpr UINT WM_MAIN_LIST_CHANGED = WM_APP + 34;
// Posted to the main window with a row that became selected (or -1), or whose
// thumbnail became ready while it was the last selected row.
constexpr UINT WM_MAIN_LIST_SHOW_ROW = WM_APP + 66;
// Sent by the thumbnail cache with the entry whose thumbnail is ready.
constexpr UINT WM_THUMBNAIL_READY = WM_APP + 63;
// Sent by the main window when Ctrl or Alt may have changed.
constexpr UINT WM_MODIFIER_KEYS_CHANGED = WM_APP + 64;
// Shows the picture tip for the row in wParam.
constexpr UINT WM_SHOW_IMAGE_TIP = WM_USER + 1;

class MektoMainListCtrl : public MektoVirtualListCtrl {
public:
    static constexpr int kMinThumbnailSize = 32;
    static constexpr int kMaxThumbnailSize = 256;
    static constexpr int kThumbnailStep = 16;

    MektoMainListCtrl();
    ~MektoMainListCtrl() override;

    void SetSortColumn(int column) override;
    void SetViewMode(int mode) override;
    void AttachImageLists() override;
    void OnGetDispInfo(LVITEMW* item) override;
    LRESULT OnBeginDrag(NMLISTVIEW* item) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* info) const override;

    BOOL IsImageRow(int row);
    std::shared_ptr<Gdiplus::Image> GetRowThumbnail(int row);
    void ShowImageTip(int row);
    void HideImageTip();
    BOOL CheckPreviewKeys();
    // The shell's thumbnail of a path, from the process-wide map; a failure
    // is asked again next time.
    virtual Gdiplus::Bitmap* GetShellThumbnail(int size, HDC dc, const std::wstring& path);

    // The placeholder whose shell thumbnail stands in for a row that has no
    // picture of its own: the "empty" folder for folder rows, else "temp"
    // with the row name's extension when that is a plain one. Made when
    // missing, always inside the application-data folder; empty on failure.
    static std::wstring MakePlaceholderPath(const std::wstring& rowText, BOOL folderRow);
    // "%AppData%\Quorbel\Mekto", expanded.
    static std::wstring PlaceholderFolder();

    // Redraw suspension for the main window's long updates: WM_SETREDRAW
    // FALSE on the first suspension, TRUE when the last one ends.
    void SuspendRedraw();
    void ResumeRedraw();
    volatile LONG m_redrawSuspension = 0;

    int GetThumbnailSize() const { return m_thumbnailSize; }
    BOOL m_thumbnailsEnabled = TRUE;
    MektoToolTipCtrl* GetPreviewTip() const { return m_previewTip; }
    int GetTipRow() const { return m_tipRow; }

    // Drag out and drop target.
    BOOL FillData(DataSource* data) override;
    BOOL InitDragImage(IDragSourceHelper* helper, DataSource* data) override;
    void OnDropping(DataSource* data) override;
    void OnDragEnter(IDataObject* data, DWORD keyState, int x, int y, DWORD* effect, HRESULT* result) override;
    void OnDragOver(DWORD keyState, int x, int y, DWORD* effect, HRESULT* result) override;
    void OnDragLeave(HRESULT* result) override;
    void OnDrop(IDataObject* data, DWORD keyState, int x, int y, DWORD* effect, HRESULT* result) override;

protected:
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result);
    afx_msg void OnMainItemChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnEndScroll(NMHDR* header, LRESULT* result);
    afx_msg void OnCacheHint(NMHDR* header, LRESULT* result);
    afx_msg void OnDeleteAllItems(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnShowImageTipMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnThumbnailReady(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnModifierKeysChanged(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    void DrawThumbnail(NMLVCUSTOMDRAW* draw);
    // The row's file-type icon where no picture stands for it, placed like a
    // thumbnail.
    void DrawRowIcon(HDC dc, const RECT& item, int iconIndex);
    HIMAGELIST RowIconList(int* edge) const;
    void RequestVisibleThumbnails();
    void RecreateLargeImageList();
    BOOL IsTipVisible() const;
    HWND MainWindow() const;
    BOOL IsFolderTargetRow(int row);

    int m_tipRow = -1;
    int m_lastSelectedRow = -1;
    MektoToolTipCtrl* m_previewTip = nullptr;
    BOOL m_tracking = FALSE;
    BOOL m_visibleRequested = FALSE;
    BOOL m_previewEventSent = FALSE;
    BOOL m_previewKeysDown = FALSE;
    int m_thumbnailSize = 96;
    CImageList m_largeImages;
    std::set<int> m_readyEntries;
};

// Deletes every bitmap of the process-wide thumbnail map; the application's
// exit step calls it once.
void FreeThumbnailCache();
