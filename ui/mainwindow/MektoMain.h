#pragma once
// The top-level window of the main-window mode, made and kept by the
// main-window controller: the left navigation section, the file list on the
// right and the comment section below. The frame presents; every command it
// receives becomes a call of the controller.

#include "compat/afx/Afx.h"
#include "ui/mainwindow/BottomSection.h"
#include "ui/mainwindow/LeftSection.h"
#include "ui/mainwindow/RightSection.h"

class MektoMain : public CFrameWnd {
public:
    MektoMain() = default;
    ~MektoMain() override = default;

    // The stored placement, or a centred 800 x 630 window when none is stored.
    void RestoreWindowPlacement();
    // Brings the frame to the front even when another process owns the foreground.
    void BringToForeground();
    // Options 1, 3 and 4: which sections show and the list's full-row selection.
    void ApplyViewOptions();
    // Shows the left column (nonzero) or the comment section and stores its option.
    void ShowSection(BOOL left);
    // The archive was opened (32782); nothing more to do yet.
    void OnArchiveOpened() {}

    LeftSection& GetLeftSection() { return leftSection_; }
    RightSection& GetRightSection() { return rightSection_; }
    BottomSection& GetBottomSection() { return bottomSection_; }

    // While set, the frame keeps the cursor it has (the wait cursor).
    bool IsBusy() const { return busy_; }
    void SetBusy(bool busy) { busy_ = busy; }

    // Called by the creator once the window is made: from then on the frame
    // deletes itself with its window. A frame whose creation failed is left
    // to its creator, whether or not a window was begun.
    void MarkCreated() { created_ = true; }

    // The placement's registry key below HKEY_CURRENT_USER and its value.
    static constexpr const wchar_t* kPlacementKey = L"Software\\Quorbel\\Mekto\\State\\Windows\\Main";

protected:
    BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context) override;
    void OnUpdateFrameTitle(BOOL) override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    void LayoutSections();

    LeftSection leftSection_;
    RightSection rightSection_;
    BottomSection bottomSection_;
    WINDOWPLACEMENT placement_ {};
    bool busy_ = false;
    bool created_ = false;
    bool showLeft_ = true;
    bool showBottom_ = true;
};
