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
    ON_COMMAND(30004, &MektoMain::OnExtractDialogCommand)
    ON_COMMAND(551, &MektoMain::OnExtractDialogCommand)
    ON_COMMAND(552, &MektoMain::OnExtractDialogCommand)
    ON_COMMAND(33010, &MektoMain::OnExtractDialogFromList)
    ON_COMMAND(30005, &MektoMain::ExtractArchiveFolder)
    ON_COMMAND(30006, &MektoMain::ExtractArchiveNamedFolder)
    ON_COMMAND(30007, &MektoMain::ExtractToDefaultFolder)
    ON_COMMAND(553, &MektoMain::ExtractToDefaultFolder)
    ON_COMMAND(527, &MektoMain::OnExtractDesktop)
    ON_COMMAND(528, &MektoMain::OnExtractDownloads)
    ON_COMMAND(529, &MektoMain::OnExtractSourceFolder)
    ON_COMMAND(40366, &MektoMain::OnExtractSafeFolder)
    // ---- end of extract commands ----


    // ---- Command states ----
    ON_UPDATE_COMMAND_UI(30301, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(30303, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(30306, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(30408, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(637, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(30600, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(30903, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(30400, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(30401, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(30403, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(30404, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(30405, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(30406, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(30407, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(536, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(586, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(606, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(616, &MektoMain::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(512, &MektoMain::OnUpdateUnchanged)
    ON_UPDATE_COMMAND_UI(30307, &MektoMain::OnUpdateNeedsPlugins)
    ON_UPDATE_COMMAND_UI(30009, &MektoMain::OnUpdateNeedsPlugins)
    ON_UPDATE_COMMAND_UI(30302, &MektoMain::OnUpdateNeedsOpen)
    ON_UPDATE_COMMAND_UI(30304, &MektoMain::OnUpdateNeedsOpen)
    ON_UPDATE_COMMAND_UI(30904, &MektoMain::OnUpdateNeedsOpen)
    ON_UPDATE_COMMAND_UI(30905, &MektoMain::OnUpdateNeedsOpen)
    ON_UPDATE_COMMAND_UI(33042, &MektoMain::OnUpdateNeedsOpen)
    ON_UPDATE_COMMAND_UI(30309, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(30011, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(30012, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(30014, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(30108, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(556, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(527, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(528, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(529, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(30004, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(33010, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(551, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(552, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(33037, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(565, &MektoMain::OnUpdateNeedsEntries)
    ON_UPDATE_COMMAND_UI(30005, &MektoMain::OnUpdateExtractHere)
    ON_UPDATE_COMMAND_UI(30006, &MektoMain::OnUpdateExtractHere)
    ON_UPDATE_COMMAND_UI(30007, &MektoMain::OnUpdateExtractDefault)
    ON_UPDATE_COMMAND_UI(553, &MektoMain::OnUpdateExtractDefault)
    ON_UPDATE_COMMAND_UI(40366, &MektoMain::OnUpdateExtractSafeFolder)
    ON_UPDATE_COMMAND_UI(30002, &MektoMain::OnUpdateRun)
    ON_UPDATE_COMMAND_UI(30003, &MektoMain::OnUpdateRun)
    ON_UPDATE_COMMAND_UI(562, &MektoMain::OnUpdateRun)
    ON_UPDATE_COMMAND_UI(563, &MektoMain::OnUpdateRun)
    ON_UPDATE_COMMAND_UI(564, &MektoMain::OnUpdateRun)
    ON_UPDATE_COMMAND_UI(566, &MektoMain::OnUpdateSetup)
    ON_UPDATE_COMMAND_UI(30100, &MektoMain::OnUpdateAdd)
    ON_UPDATE_COMMAND_UI(513, &MektoMain::OnUpdateAdd)
    ON_UPDATE_COMMAND_UI(30103, &MektoMain::OnUpdateDelete)
    ON_UPDATE_COMMAND_UI(514, &MektoMain::OnUpdateDelete)
    ON_UPDATE_COMMAND_UI(30107, &MektoMain::OnUpdateRename)
    ON_UPDATE_COMMAND_UI(30105, &MektoMain::OnUpdateInvertSelection)
    ON_UPDATE_COMMAND_UI(541, &MektoMain::OnUpdateSetPassword)
    ON_UPDATE_COMMAND_UI(546, &MektoMain::OnUpdateArchiveComment)
    ON_UPDATE_COMMAND_UI(547, &MektoMain::OnUpdateEntryComment)
    ON_UPDATE_COMMAND_UI(557, &MektoMain::OnUpdateMerge)
    ON_UPDATE_COMMAND_UI(30010, &MektoMain::OnUpdateVirusCheck)
    ON_UPDATE_COMMAND_UI(33030, &MektoMain::OnUpdateVirusCheck)
    ON_UPDATE_COMMAND_UI(33038, &MektoMain::OnUpdateMount)
    ON_UPDATE_COMMAND_UI(521, &MektoMain::OnUpdateViewStyle)
    ON_UPDATE_COMMAND_UI(522, &MektoMain::OnUpdateViewStyle)
    ON_UPDATE_COMMAND_UI(523, &MektoMain::OnUpdateViewStyle)
    ON_UPDATE_COMMAND_UI(587, &MektoMain::OnUpdateSortByName)
    ON_UPDATE_COMMAND_UI(599, &MektoMain::OnUpdateArchiveOrder)
    ON_UPDATE_COMMAND_UI(30907, &MektoMain::OnUpdateLeftColumn)
    ON_UPDATE_COMMAND_UI(30908, &MektoMain::OnUpdateStatusBar)
    ON_UPDATE_COMMAND_UI(30906, &MektoMain::OnUpdateCommentSection)
    ON_UPDATE_COMMAND_UI(450, &MektoMain::OnUpdateRibbonCollapse)
    ON_UPDATE_COMMAND_UI(451, &MektoMain::OnUpdateRibbonExpand)
    ON_UPDATE_COMMAND_UI_RANGE(30500, 30508, &MektoMain::OnUpdateRecent)
    ON_UPDATE_COMMAND_UI_RANGE(588, 598, &MektoMain::OnUpdateSortByColumn)
    ON_UPDATE_COMMAND_UI_RANGE(30201, 30239, &MektoMain::OnUpdateCodePage)
    // ---- end of command states ----
END_MESSAGE_MAP()
