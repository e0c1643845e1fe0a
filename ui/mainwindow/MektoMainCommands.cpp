// The frame's message map: every ribbon control, menu item and accelerator
// of the main window arrives here as a WM_COMMAND with its command id, and
// the frame's idle pass asks the same map for each command's state.

#include "ui/mainwindow/MektoMain.h"

BEGIN_MESSAGE_MAP(MektoMain, CXTPFrameWnd)
    // ---- Archive and file commands ----

    // ---- end of archive and file commands ----


    // ---- View, help and other commands ----

    // ---- end of view, help and other commands ----


    // ---- Extract commands ----

    // ---- end of extract commands ----


    // ---- Command states ----

    // ---- end of command states ----
END_MESSAGE_MAP()
