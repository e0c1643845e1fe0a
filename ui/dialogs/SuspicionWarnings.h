#pragma once

// The two warnings before or during an extraction of a dangerous-looking
// archive: a suspicious file in the archive (go on, stop, or extract into
// the safe folder) and a file of a suspicious format met while extracting.

#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/LabelControls.h"

// The result of the safe-folder button of the suspicious-file warning.
constexpr int kExtractToSafeFolder = 4065;

class CSuspicionWarningDlg : public BaseDialog {
public:
    CSuspicionWarningDlg();

    // Keeps the previous name when the text is empty.
    void SetFileName(const CString& name);

    CString fileName;
    // An optional first line above the name.
    CString reason;
    BOOL shieldOnSafeFolder = FALSE;
    BOOL offerSafeFolder = FALSE;
    BOOL useSafeFolderLink = TRUE;

    BOOL OnInitDialog() override;

protected:
    // Whether the system shows shields: not elevated and with UAC on. A seam
    // for tests, since Wine's processes always run elevated.
    virtual BOOL ShieldsApply() const;

    afx_msg void OnYes();
    afx_msg void OnNo();
    afx_msg void OnSafeFolder();
    afx_msg void OnReportLink(NMHDR* header, LRESULT* result);
    afx_msg void OnLearnMoreLink(NMHDR* header, LRESULT* result);

    CFont m_boldFont;
    CBitmap m_picture;
    BevelLine m_bevel;

    DECLARE_MESSAGE_MAP()
};

class WarningDlg : public BaseDialog {
public:
    WarningDlg();

    void SetFileName(const CString& name);

    CString fileName;

    BOOL OnInitDialog() override;

protected:
    void InitControls() override;
    void OnDialogDestroy() override;
    afx_msg void OnExtract();
    afx_msg void OnStop();
    afx_msg void OnLearnMoreLink(NMHDR* header, LRESULT* result);

    CFont m_boldFont;
    CFont m_linkFont;
    BevelLine m_bevel;

    DECLARE_MESSAGE_MAP()
};
