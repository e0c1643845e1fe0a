#pragma once

// Asks what to do with files dropped on the main window: open them as an
// archive, make a new archive of them, or add them to the open archive,
// the last optionally with a password and an encryption method.

#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/EditControls.h"
#include "ui/toolkit/ImageControls.h"
#include "ui/toolkit/LabelControls.h"

class DropTaskDlg : public BaseDialog {
public:
    static constexpr COLORREF kHeadingColor = 0xFF0000;
    static constexpr int kMaxPasswordLength = 128;

    DropTaskDlg();

    // Open, new archive, add to the current archive.
    BOOL choiceEnabled[3] = {TRUE, TRUE, TRUE};
    // In: the preferred task (0, 1, 2 or -1); out: the chosen one, -1 after Cancel.
    int choice = -1;
    CString password;
    int methodIndex = -1;
    BOOL usePassword = FALSE;

    BOOL IsPasswordRowShown() const { return m_rowShown; }
    int GetPasswordRowHeight() const { return m_rowHeight; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void SetupAnchors() override;
    void InitControls() override;
    void CanClose(BOOL byOk, BOOL* allow) override;
    void OnApply(BOOL* keepOpen) override;

    afx_msg void OnOpenOrNewClicked();
    afx_msg void OnAddClicked();
    afx_msg void OnUsePasswordClicked();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

private:
    int CheckedTask();
    void UpdatePasswordControls();
    void ShowPasswordRow(BOOL show);
    void RefuseOk(UINT stringId, UINT icon, int argument);

    TitleGroup m_heading;
    PasswordInputEdit m_passwordEdit;
    BevelLine m_bevel;
    BOOL m_hasMethods = FALSE;
    int m_rowHeight = 0;
    BOOL m_rowShown = TRUE;

    DECLARE_MESSAGE_MAP()
};
