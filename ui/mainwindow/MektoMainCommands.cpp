// The frame's message map: every ribbon control, menu item and accelerator
// of the main window arrives here as a WM_COMMAND with its command id, and
// the frame's idle pass asks the same map for each command's state.

#include "ui/mainwindow/MektoMain.h"

BEGIN_MESSAGE_MAP(MektoMain, CXTPFrameWnd)
    // ---- Archive and file commands ----

    // ---- end of archive and file commands ----


    // ---- View, help and other commands ----
    // (The id headers hold only macros.)
#include "resources/MainCommandIds.h"
#include "resources/MainFrameIds.h"
#include "resources/MenuIds.h"
    ON_COMMAND_RANGE(ID_VIEW_ICON, ID_VIEW_DETAIL, &MektoMain::OnViewStyle)
    ON_COMMAND(ID_SORT_NAME, &MektoMain::OnSortByName)
    ON_COMMAND_RANGE(ID_SORT_PACKED_SIZE, ID_SORT_PACKED_SIZE + 10, &MektoMain::OnSortByColumn)
    ON_COMMAND(ID_SORT_ORIGINAL, &MektoMain::OnSortArchiveOrder)
    ON_COMMAND(ID_REFRESH, &MektoMain::OnRefreshView)
    ON_COMMAND(ID_VIEW_LEFT_EXPLORER, &MektoMain::OnToggleLeftColumn)
    ON_COMMAND(ID_VIEW_STATUSBAR, &MektoMain::OnToggleStatusBar)
    ON_COMMAND(ID_VIEW_ARCHIVE_COMMENT, &MektoMain::OnToggleCommentSection)
    ON_COMMAND_RANGE(ID_ENCODING_AUTO, ID_ENCODING_FIRST + 33, &MektoMain::OnCodePage)
    ON_COMMAND(ID_RECENT_RESULTS, &MektoMain::OnRecentResults)
    ON_COMMAND(ID_RIBBON_COLLAPSE, &MektoMain::OnRibbonFold)
    ON_COMMAND(ID_RIBBON_EXPAND, &MektoMain::OnRibbonFold)
    ON_COMMAND(ID_HELP_CONTENTS, &MektoMain::OnHelpContents)
    ON_COMMAND(ID_README, &MektoMain::OnReadMe)
    ON_COMMAND_RANGE(ID_HELP_FAQ, ID_HELP_FAQ, &MektoMain::OnWebPage)
    ON_COMMAND_RANGE(ID_HELP_CONTACT, ID_HELP_CONTACT, &MektoMain::OnWebPage)
    ON_COMMAND_RANGE(ID_HOMEPAGE_SORVENT, ID_HOMEPAGE_SORVENT, &MektoMain::OnWebPage)
    ON_COMMAND_RANGE(ID_HOMEPAGE_QUORBEL, ID_HOMEPAGE_QUORBEL, &MektoMain::OnWebPage)
    ON_COMMAND(ID_ABOUT, &MektoMain::OnAbout)
    ON_COMMAND(ID_HISTORY, &MektoMain::OnHistory)
    ON_COMMAND(ID_SEARCH, &MektoMain::OnSearchCommand)

    // ---- end of view, help and other commands ----


    // ---- Extract commands ----

    // ---- end of extract commands ----


    // ---- Command states ----

    // ---- end of command states ----
END_MESSAGE_MAP()
