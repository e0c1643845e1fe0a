#pragma once

// The start-up prompts that ask whether Mekto should become the default
// program for archives: a picture prompt leading to the system's Default
// Programs page, and two Yes/No questions. Each reports its "Don't ask me
// again" box.

#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/ImageControls.h"
#include "ui/toolkit/PictureEx.h"

#include <string>
#include <vector>

// What the three prompts share: the program's icon and the check box.
class FileAssociationPrompt : public BaseDialog {
public:
    BOOL dontAsk = FALSE;

protected:
    explicit FileAssociationPrompt(UINT templateId);
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    // Cancel reads the box as OK does.
    void OnDiscard(BOOL* keepOpen) override;
};

class FileAssocHelpDlg : public FileAssociationPrompt {
public:
    FileAssocHelpDlg();

    MektoImageButton& Button() { return m_button; }
    CPictureEx& Picture() { return m_picture; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void OnApply(BOOL* keepOpen) override;
    void OnDiscard(BOOL* keepOpen) override;

    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

    FontEx m_titleFont;
    CFont m_buttonFont;
    MektoImageButton m_button;
    CPictureEx m_picture;
    CBrush m_white;

    DECLARE_MESSAGE_MAP()
};

class FileAssociationDlg : public FileAssociationPrompt {
public:
    FileAssociationDlg();
};

class FileAssociationDlgEx : public FileAssociationPrompt {
public:
    FileAssociationDlgEx();

    // The extensions joined with ", " in list order.
    void SetExtensions(const std::vector<std::wstring>& list);

    CString extensions;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;

private:
    // Makes the list's box tall enough for every line of it, moving what lies
    // below and growing the dialog by as much.
    void FitExtensionList();
};
