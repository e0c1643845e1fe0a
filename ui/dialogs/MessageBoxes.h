#pragma once

// Small message boxes of Mekto's own: Yes / Yes to All / No, the
// four-answer box, a confirmation that can be turned off, and the notice
// shown when a document is run from an archive.

#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/LabelControls.h"

// The system icon for a message-box icon flag (MB_ICONHAND, MB_ICONQUESTION,
// MB_ICONEXCLAMATION, MB_ICONASTERISK); null for any other value.
HICON MessageBoxIcon(int iconKind);

class CancelMsgBox : public BaseDialog {
public:
    explicit CancelMsgBox(CWnd* owner);
    // Without owner, with the question icon.
    CancelMsgBox(const CString& text, const CString& detailText, const CString& captionText);

    // Keeps the text and shows it shortened.
    void SetMessage(const CString& text);
    void SetIcon(int flag);

    CString message;
    CString detail;
    CString caption;
    int iconKind = 0;
    // 0 Yes, 1 Yes to All, 2 No.
    int answer = 0;

    // How many characters of the message the box shows.
    static constexpr int kShownLength = 58;

protected:
    void InitControls() override;
    void ShowIcon();
    void Answer(int value);
    afx_msg void OnYes() { Answer(0); }
    afx_msg void OnYesToAll() { Answer(1); }
    afx_msg void OnNo() { Answer(2); }

    CString m_shownMessage;

    DECLARE_MESSAGE_MAP()
};

class FourWayMsgBox : public BaseDialog {
public:
    explicit FourWayMsgBox(CWnd* owner);

    CString message;
    CString caption;
    int iconKind = 0;
    // 0 Yes, 1 No, 2 All, 3 Cancel.
    int answer = 1;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    // Esc, the close box and the Cancel button.
    void OnCancel() override;
    void Answer(int value);
    afx_msg void OnYes() { Answer(0); }
    afx_msg void OnNo() { Answer(1); }
    afx_msg void OnAll() { Answer(2); }

    MultilineText m_text;

    DECLARE_MESSAGE_MAP()
};

class ConfirmDlg : public BaseDialog {
public:
    explicit ConfirmDlg(CWnd* owner);

    CString message;
    CString caption;
    BOOL dontShow = FALSE;
    // Offer Cancel beside OK.
    BOOL withCancel = FALSE;

    // The gap in pixels between OK and Cancel.
    static constexpr int kButtonGap = 10;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void OnCancel() override;
    afx_msg void OnClose();

    DECLARE_MESSAGE_MAP()
};

class CExecuteNotifyDlg : public BaseDialog {
public:
    CExecuteNotifyDlg();

    BOOL dontShow = FALSE;

protected:
    void InitControls() override;
    void OnOK() override;
    void OnCancel() override;
    BevelLine m_bevel;
};
