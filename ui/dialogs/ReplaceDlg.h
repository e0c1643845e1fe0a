#pragma once

// The overwrite prompt: what to do with an item whose name exists already at
// its destination, for one item or for all that follow.

#include "commands/OverwritePrompt.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/LinkStatic.h"

#include <string>

class ReplaceDlg : public BaseDialog {
public:
    explicit ReplaceDlg(CWnd* owner);
    ~ReplaceDlg() override;

    // The question; it outlives the dialog and receives the answer.
    OverwritePrompt* prompt = nullptr;

    // The rename radio's text for the new name, cut to the characters the
    // radio shows (`allowed`) keeping the end of the title and the extension.
    static std::wstring RenameText(const std::wstring& newName, const std::wstring& existingExtension, int allowed);
    // The file name cut to `visible` characters keeping its extension.
    static std::wstring FitFileName(const std::wstring& name, const std::wstring& extension, int visible);
    // The answer for the choices and the two times.
    static std::uint32_t AnswerFor(int action, int overwriteType, std::int64_t existingTime,
                                   std::int64_t incomingTime);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void OnApply(BOOL* keepOpen) override;
    void OnDiscard(BOOL* keepOpen) override;

    afx_msg void OnFileLinkClicked();

    // Characters the control shows of the text in its font; 0 when unknown.
    int VisibleCharacters(int controlId, const std::wstring& text);

    TitleGroup m_title;
    MektoLinkStatic m_fileLink {TRUE, FALSE};
    BevelLine m_bevel;
    MektoGroupBox m_groups[2];
    CFont m_boldFont;
    HICON m_icon = nullptr;
    int m_action = 0;
    int m_overwriteType = 0;
    BOOL m_applyToAll = FALSE;

    DECLARE_MESSAGE_MAP()
};
