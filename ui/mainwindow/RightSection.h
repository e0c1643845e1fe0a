#pragma once
// The file-list panel of the main frame: the owner-data list of the current
// folder or filter view, its column layout kept under the state key, the
// keyboard and mouse actions on rows, the context menu, the hand-over of
// drag and drop to the controller and the notice that image previews are
// available.

#include "compat/afx/Afx.h"
#include "platform/ResultWords.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/GaugeControls.h"
#include "ui/toolkit/MainList.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class RightSection : public BaseDialog {
public:
    static constexpr int kColumnCount = 12;
    // "View\RightSection" below HKEY_CURRENT_USER.
    static constexpr const wchar_t* kColumnsKey = L"Software\\Quorbel\\Mekto\\State\\View\\RightSection";
    static constexpr UINT kFocusMessage = WM_APP + 45;      // 32813
    static constexpr UINT kSelectFirstMessage = WM_APP + 46; // 32814
    static constexpr UINT kRefreshMessage = WM_APP + 11;    // 32779
    static constexpr UINT kSelectNameMessage = WM_USER + 0x100;
    static constexpr UINT_PTR kNoticeTimer = 1;
    static constexpr UINT kNoticeMilliseconds = 30000;

    RightSection();
    ~RightSection() override;
    BOOL Create(CWnd* parent);
    MektoMainListCtrl& GetList() { return list_; }

    // Appends the indices of the list's selected rows in list order: 0
    // without a vector, else 1.
    static int GetSelectedListItems(std::vector<int>* rows, HWND list);
    // Selects every row; the row count.
    int SelectAll();
    // Toggles every row's selection; the row count.
    int InvertSelection();
    // Asks and deletes the selected rows, or the archive itself when they
    // are all it holds.
    Base::ResultWord DeleteSelection(CWnd* owner);
    // Starts the label edit on the first selected row: 512 without one, else 1.
    Base::ResultWord BeginRename();
    // Opens the first selected row in the run mode: 512 without one.
    Base::ResultWord OpenSelectedEntry(int mode);
    // The run mode of double-click, Enter and the frame's Execute File.
    static int DefaultRunMode();
    int ShowProperties();
    // The first row whose name, less one trailing "*", is the text in any
    // letter case; -1 when none is.
    int FindRowByName(const std::wstring& name);

    void CreatePreviewNotice();
    void ShowPreviewNotice();
    void HidePreviewNotice();
    NotificationCtrl* GetPreviewNotice() const { return notice_.get(); }

    // The context menu as it would show now (its first submenu is shown);
    // the caller destroys it.
    HMENU BuildContextMenu();

    // The order of all twelve columns as the header shows them and as
    // "Orders" stores them (hidden ones keep their places).
    const std::vector<int>& GetColumnOrder() const { return columnOrder_; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void SetupAnchors() override;
    void InitControls() override;
    void OnDialogDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void SetupColumns();
    void SaveColumns();
    // The header order for the shown columns, from the full column order.
    void ApplyColumnOrder();
    // The full column order with the header's current order of the shown columns.
    void CaptureColumnOrder();
    LRESULT OnListNotify(NMHDR* header);
    LRESULT OnBeginLabelEdit(NMLVDISPINFOW* info);
    void OnEndLabelEdit(NMLVDISPINFOW* info);
    // Selects the label editor's text from its start to the end given.
    void SelectNameInEditor(int end);
    void ShowContextMenu(CPoint point);
    void OnDraggedOut(LPARAM dataSource);
    void PaintBottomRow();
    bool IsFileRow(int row);
    bool IsEncryptedRow(int row);
    std::wstring RowText(int row);
    bool CoversWholeArchive(const std::vector<int>& selected);
    void PlaceListAbove(int bottom);

    MektoMainListCtrl list_;
    std::unique_ptr<NotificationCtrl> notice_;
    std::pair<std::wstring, std::wstring> renameOrigin_;
    std::vector<int> columnOrder_;
};
