#pragma once

// The notice shown when the virus check after extraction should run but no
// scanner is connected: it recommends Ombra and offers to connect another
// scanner in the options.

#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/EditControls.h"
#include "ui/toolkit/Icon32.h"
#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/LinkStatic.h"

class AntiVirusDlg : public BaseDialog {
public:
    AntiVirusDlg();

    // The user chose Connect: the caller opens the options' security page.
    BOOL connectRequested = FALSE;

    // The image drawn at the placeholder; empty when its resource is missing.
    const Icon32& Image() const { return m_image; }
    // The resource module the image is looked up in.
    HMODULE imageModule = nullptr;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;

    afx_msg void OnPaint();
    afx_msg void OnInstall();
    afx_msg void OnAboutLicense();
    afx_msg void OnConnect();

    TitleGroup m_title;
    MektoCommentEdit m_aboutText;
    MektoCommentEdit m_connectText;
    MektoLinkStatic m_licenseLink {FALSE, TRUE};
    BevelLine m_bevel;
    Icon32 m_image;
    CRect m_imagePlace;

    DECLARE_MESSAGE_MAP()
};
