#pragma once

// Small prompts: the path of a missing file or volume, the choice when an
// archive needs a newer program, and the program that opens a file for once.

#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/ImageControls.h"
#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/LinkStatic.h"

class FindArchiveDlg : public BaseDialog {
public:
    explicit FindArchiveDlg(const CString& expectedPath);

    // In: the expected path; out: the path the user chose.
    CString path;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnApply(BOOL* keepOpen) override;
    afx_msg void OnBrowse();

    BevelLine m_bevel;

    DECLARE_MESSAGE_MAP()
};

class VersionUpdateDlg : public BaseDialog {
public:
    explicit VersionUpdateDlg(BOOL canContinueWithoutUpdate);

    BOOL canContinue;
    // 0 cancelled, 1 upgrade, 2 continue.
    int choice = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void OnApply(BOOL* keepOpen) override;
    afx_msg void OnShowDetails();
    afx_msg void OnContinue();

    MektoLinkStatic m_detailsLink {FALSE, TRUE};

    DECLARE_MESSAGE_MAP()
};

class UserSelectionPrg : public BaseDialog {
public:
    UserSelectionPrg(const CString& currentProgramPath, CWnd* owner);

    CString GetProgramPath() const { return programPath; }

    CString programPath;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnApply(BOOL* keepOpen) override;
    afx_msg void OnBrowse();
    void SelectEdit();

    CString m_shownName;
    MektoImageButton m_browseButton;

    DECLARE_MESSAGE_MAP()
};
