#pragma once
// Runs the shell command that mounts a disk image as a virtual drive. The
// window never shows: it is a hidden tool window whose timer runs the mount
// steps inside a modal loop, so that they run on the UI thread with messages
// flowing, and then it closes itself.

#include "ui/toolkit/BaseDialog.h"

class MountProgressDlg : public BaseDialog {
public:
    MountProgressDlg();

    // IDOK in every case: the outcome is told by the mount stack or a message.
    INT_PTR DoModal() override;

    // The image to mount, set by the caller.
    CString imagePath;

    // The most drives the mount stack connects at once.
    static constexpr int kMostMountedDrives = 10;

protected:
    BOOL OnInitDialog() override;
    void RunMountSteps();

    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnWindowPosChanging(WINDOWPOS* position);

    static constexpr UINT_PTR kMountTimer = 0;

    DECLARE_MESSAGE_MAP()
};
