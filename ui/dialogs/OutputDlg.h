#pragma once
// The task result list: every entry of the activity log, shown modally by the
// mode manager at the end of a command whose failures no result page listed.
// The list follows the log while the dialog is open; the window's size is
// kept in the registry between runs.

#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/DialogLists.h"

#include <memory>

class LogItemProvider;
class LogManager;

class OutputDlg : public BaseDialog {
public:
    explicit OutputDlg(CWnd* owner);
    ~OutputDlg() override;

    // Over the main window when it is on screen; IDOK.
    INT_PTR DoModal() override;

    OutputVirtualListCtrl& List() { return m_list; }
    LogItemProvider* Provider() const { return m_provider.get(); }

    // Below the State key; value "Placement", a WINDOWPLACEMENT record.
    static constexpr wchar_t kPlacementKey[] = L"Software\\Quorbel\\Mekto\\State\\Windows\\Output";
    static constexpr wchar_t kPlacementValue[] = L"Placement";

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void InitControls() override;
    void SetupAnchors() override;
    void OnDiscard(BOOL* keepOpen) override;
    void RestoreWindowSize() override;
    void SaveWindowSize() override;

    afx_msg void OnDestroy();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    // Widens the window, as far as the screen allows, so that the longest
    // row shows whole; it stays centred where it was.
    void FitWidthToRows();

    OutputVirtualListCtrl m_list;
    std::unique_ptr<LogItemProvider> m_provider;
    CImageList m_images;
    LogManager* m_listenedLog = nullptr;

    DECLARE_MESSAGE_MAP()
};
