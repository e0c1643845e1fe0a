#pragma once

// The about box: a tab control with the program's picture, version and home
// page on one page and the licence text on the other, the whole box sized
// to the picture.

#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/EditControls.h"
#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/PanelControls.h"

#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <string>

class AboutImageDlg : public BaseDialog {
public:
    AboutImageDlg();

    // 439 x 272 pixels at 96 DPI, scaled to the screen's horizontal DPI.
    static SIZE GetPageSize();

    std::shared_ptr<Gdiplus::Image> picture;
    // The about box the page closes on a click into the picture.
    CWnd* owner = nullptr;
    // The splash picture of the program folder.
    std::wstring picturePath;
    // The program whose file version the page shows.
    std::wstring programPath;

    void CanClose(BOOL byOk, BOOL* allow) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;

    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLinkClicked();
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

    TransparentLabel m_labels[5];

    DECLARE_MESSAGE_MAP()
};

class AboutLicenceDlg : public BaseDialog {
public:
    AboutLicenceDlg();

    // "License.txt" of the program folder.
    std::wstring licencePath;

    void CanClose(BOOL byOk, BOOL* allow) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void SetupAnchors() override;

    MektoCommentEdit m_text;

    DECLARE_MESSAGE_MAP()
};

class AboutDlg : public BaseDialog {
public:
    AboutDlg();

    AboutImageDlg imagePage;
    AboutLicenceDlg licencePage;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void RestoreWindowSize() override;
    void OnDialogDestroy() override;

    MektoTabCtrl m_tabs;
    PanelWnd m_pages;

    DECLARE_MESSAGE_MAP()
};
