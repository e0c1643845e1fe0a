// The frame's message map: every ribbon control, menu item and accelerator
// of the main window arrives here as a WM_COMMAND with its command id, and
// the frame's idle pass asks the same map for each command's state.

#include "ui/mainwindow/MektoMain.h"

#include "resources/MainCommandIds.h"

BEGIN_MESSAGE_MAP(MektoMain, CXTPFrameWnd)
    // ---- Archive and file commands ----
    ON_COMMAND(ID_NEW_ARCHIVE, &MektoMain::OnNewArchive)
    ON_COMMAND(ID_ADD_FILES, &MektoMain::OnAddFiles)
    ON_COMMAND(513, &MektoMain::OnAddFiles)
    ON_COMMAND(ID_OPEN_ARCHIVE, &MektoMain::OnOpenArchive)
    ON_COMMAND_RANGE(MektoMain::kFirstRecentCommand, MektoMain::kLastRecentCommand, &MektoMain::OnRecentArchive)
    ON_COMMAND_RANGE(MektoMain::kFirstRibbonRecentCommand, MektoMain::kLastRibbonRecentCommand,
                     &MektoMain::OnRecentArchive)
    ON_COMMAND(ID_CLOSE_ARCHIVE, &MektoMain::OnCloseArchive)
    ON_COMMAND(ID_SAVE_AS, &MektoMain::OnSaveAs)
    ON_COMMAND(ID_SET_PASSWORD, &MektoMain::OnSetPassword)
    ON_COMMAND(ID_ARCHIVE_COMMENT, &MektoMain::OnArchiveComment)
    ON_COMMAND(ID_FILE_COMMENT, &MektoMain::OnEntryComment)
    ON_COMMAND(30002, &MektoMain::OnRunSelected)
    ON_COMMAND(562, &MektoMain::OnRunSelected)
    ON_COMMAND(ID_TEMP_RUN_RUN, &MektoMain::OnRunSelected)
    ON_COMMAND(30003, &MektoMain::OnRunWith)
    ON_COMMAND(ID_TEMP_RUN_WITH, &MektoMain::OnRunWith)
    ON_COMMAND(ID_TEMP_RUN, &MektoMain::OnRunTemporary)
    ON_COMMAND(565, &MektoMain::OnRunTemporary)
    ON_COMMAND(ID_TEMP_RUN_SETUP, &MektoMain::OnRunSetup)
    ON_COMMAND(ID_MOUNT, &MektoMain::OnMount)
    ON_COMMAND(ID_SPLIT_ARCHIVE, &MektoMain::OnSplitArchive)
    ON_COMMAND(ID_MERGE_ARCHIVES, &MektoMain::OnMergeArchives)
    ON_COMMAND(ID_MAKE_EXE, &MektoMain::OnMakeSelfExtractor)
    ON_COMMAND(ID_VIRUS_SCAN, &MektoMain::OnVirusCheckArchive)
    ON_COMMAND(33030, &MektoMain::OnVirusCheckSelection)
    ON_COMMAND(ID_TEST_ARCHIVE, &MektoMain::OnTestArchive)
    ON_COMMAND(ID_RESTORE_ARCHIVE, &MektoMain::OnRestoreArchive)
    ON_COMMAND(ID_FIND_ARCHIVE, &MektoMain::OnFindLocation)
    ON_COMMAND(ID_MAIL_TO, &MektoMain::OnMailArchive)
    ON_COMMAND(ID_PROPERTIES, &MektoMain::OnProperties)
    ON_COMMAND(ID_UPDATE, &MektoMain::OnUpdateProgram)
    ON_COMMAND(637, &MektoMain::OnUpdateProgram)
    ON_COMMAND(ID_CLEAR_RECENT, &MektoMain::OnClearRecent)
    ON_COMMAND(ID_EXIT, &MektoMain::OnExit)
    ON_COMMAND(ID_PREFERENCES, &MektoMain::OnPreferences)
    ON_COMMAND(ID_DELETE_FILES, &MektoMain::OnDeleteEntries)
    ON_COMMAND(514, &MektoMain::OnDeleteEntries)
    ON_COMMAND(30107, &MektoMain::OnRenameEntry)
    ON_COMMAND(ID_SELECT_ALL, &MektoMain::OnSelectAll)
    ON_COMMAND(ID_INVERT_SELECTION, &MektoMain::OnInvertSelection)

    // ---- end of archive and file commands ----


    // ---- View, help and other commands ----

    // ---- end of view, help and other commands ----


    // ---- Extract commands ----

    // ---- end of extract commands ----


    // ---- Command states ----

    // ---- end of command states ----
END_MESSAGE_MAP()
