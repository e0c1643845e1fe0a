#pragma once

// The password dialogs: a new password with its encryption method for an
// archive about to be written, a password for entries of an existing
// archive, and the question for the password of an encrypted entry while a
// job runs. All three share the option that masks what is typed.

#include "common/FormatInfo.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/EditControls.h"
#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/LinkStatic.h"

#include <cstdint>
#include <vector>

// The longest password the archive formats take.
constexpr int kMaxPasswordLength = 128;

// What the two entry dialogs share: the method list with its note, the
// dialog's growing to show the note, the masking of both boxes and the help
// link.
class PasswordEntryDialog : public BaseDialog {
public:
    CString password;
    // In: the method to preselect; out: the chosen one (an index into the list).
    int cryptIndex = 0;

    BOOL IsExpanded() const { return m_expanded; }
    BOOL IsMasked() const { return m_mask; }
    // The grey of the advice line under the boxes.
    static constexpr COLORREF kAdviceColor = RGB(90, 90, 90);

protected:
    struct ControlIds {
        UINT password;
        UINT confirm;
        UINT mask;
        UINT method;
        UINT help;
        UINT note;
        UINT bevel;
    };
    PasswordEntryDialog(UINT templateId, CWnd* owner, const ControlIds& ids);

    void SetupAnchors() override;
    void ExchangeControls(CDataExchange* dx);

    // Fills the method list from the format's encryption methods.
    void BuildMethodList(const Common::Helper::FormatInfo& format);
    // The note of the chosen method, and the dialog grown to show it for
    // every method but the first.
    void UpdateMethodNote();
    void MeasureNoteBand();
    void SetExpanded(BOOL expand);
    void ApplyMask();
    void PrepareNoteAndLink();
    // Empties both boxes and puts the caret in the first.
    void ClearBoxes(CString& confirmText);

    afx_msg void OnMaskClicked();
    afx_msg void OnMethodChanged();
    afx_msg void OnHelpClicked();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

    ControlIds m_ids;
    PasswordInputEdit m_passwordEdit;
    PasswordInputEdit m_confirmEdit;
    MektoCommentEdit m_note;
    MektoLinkStatic m_helpLink {FALSE, TRUE};
    TitleGroup m_titles[3];
    BevelLine m_bevel;
    BOOL m_mask = TRUE;
    wchar_t m_maskCharacter = 0;
    BOOL m_expanded = TRUE; // the templates show the note
    int m_noteBand = 0;
    std::vector<std::int32_t> m_methodCodes;

    DECLARE_MESSAGE_MAP()
};

class CreatePasswordDlg : public PasswordEntryDialog {
public:
    explicit CreatePasswordDlg(CWnd* owner);

    // The format whose encryption methods are offered (a shared record).
    Common::Helper::FormatInfo formatInfo;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void OnApply(BOOL* keepOpen) override;
    void OnDiscard(BOOL* keepOpen) override;

    CString m_confirm;

    DECLARE_MESSAGE_MAP()
};

class SetPasswordDlg : public PasswordEntryDialog {
public:
    // mode 0: the main window's command, 1: the entry property page, 2: the
    // archive property page.
    SetPasswordDlg(int selectedCount, int mode, CWnd* owner);

    // Shares the format's record, releasing the one held before.
    void SetFormatInfo(const Common::Helper::FormatInfo& format);

    CString confirm;
    // 0 all files, 1 the selected files, 2 the files added from now on.
    int scope = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void OnApply(BOOL* keepOpen) override;
    void OnDialogDestroy() override;

    int m_selectedCount;
    int m_mode;
    Common::Helper::FormatInfo m_format;

    DECLARE_MESSAGE_MAP()
};

class QueryPasswordDlg : public BaseDialog {
public:
    explicit QueryPasswordDlg(CWnd* owner);

    CString fileName;
    // The password given before was wrong.
    BOOL retry = FALSE;
    CString password;

    BOOL IsMasked() const { return m_mask; }
    static constexpr COLORREF kWrongPasswordColor = RGB(255, 0, 0);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void OnApply(BOOL* keepOpen) override;

    void ApplyMask();
    afx_msg void OnMaskClicked();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

    PasswordInputEdit m_passwordEdit;
    BevelLine m_bevel;
    BOOL m_mask = TRUE;
    wchar_t m_maskCharacter = 0;

    DECLARE_MESSAGE_MAP()
};
