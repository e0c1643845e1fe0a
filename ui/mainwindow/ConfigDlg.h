#pragma once

// The options dialog: a list of six pages on the left, the chosen page on
// the right, and a working copy of every setting that is applied only when
// the user presses OK. While it is open it listens for another Mekto
// process's change of the settings and reloads; closed with OK it tells the
// other processes to do the same.

#include "app/EnvironmentStorage.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/ImageControls.h"
#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/PanelControls.h"
#include "ui/toolkit/ReportList.h"

#include <array>
#include <memory>

class BaseConfigPage;
class EventNotifier;

class ConfigDlg : public BaseDialog {
public:
    static constexpr int kPageCount = 6;
    // The association page the running Windows gets.
    enum AssociationVariant { ClassicPage = 0, ExtUiPage = 1, Win10Page = 2, Win10Rs3Page = 3 };
    // Close states.
    static constexpr int kClosedWithOk = 1;
    static constexpr int kNotClosedWithOk = 2;

    ConfigDlg();
    ConfigDlg(int startPage, CWnd* owner);
    ~ConfigDlg() override;

    void ResetPage();
    void ResetAll();
    virtual void OnPageChanged(int oldIndex, int newIndex) { (void)oldIndex, (void)newIndex; }

    int GetVariant() const { return m_variant; }
    int GetCloseState() const { return m_closeState; }
    int CurrentPage() const { return m_pageArea.CurrentPage(); }
    BaseConfigPage* Page(int index) const { return m_pages[static_cast<std::size_t>(index)]; }
    EnvironmentStorage& WorkingCopy() { return m_workingCopy; }
    CBrush* WhiteBrush();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void SetupAnchors() override;
    void CanClose(BOOL byOk, BOOL* allow) override;
    void OnDialogDestroy() override;
    void OnDialogClose() override;

    // Writes the working copy into the registry and the live settings; 0 when
    // applying the file associations failed.
    virtual int ApplyWorkingCopy(bool applyAssociations);

    afx_msg void OnPageListChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnResetPage();
    afx_msg void OnResetAll();
    afx_msg LRESULT OnSettingsChangedElsewhere(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

    void CreatePages();
    void DestroyPages();
    void StopNotifier();
    // Yes or No to the string, with the question icon.
    bool AskYesNo(UINT stringId);

    CImageList m_images;
    CButton m_okButton;
    DropMenuButton m_resetButton;
    ColorBoxLabel m_title;
    MektoListCtrl m_pageList;
    PanelWnd m_pageArea;
    std::array<BaseConfigPage*, kPageCount> m_pages {};
    int m_closeState = kNotClosedWithOk;
    EnvironmentStorage m_workingCopy;
    int m_startPage = 0;
    std::unique_ptr<EventNotifier> m_notifier;
    CBrush m_whiteBrush;
    int m_variant = ClassicPage;
    BOOL m_destroying = FALSE;

    DECLARE_MESSAGE_MAP()
};
