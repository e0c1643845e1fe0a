#pragma once

// The picker of the new-archive dialog's Add Files button: files and folders
// picked together, with two boxes below the list that say whether a folder
// comes with its sub-folders and whether the picked items keep the folders
// above them. Both boxes are remembered for the next picker.

#include "ui/toolkit/FilePickers.h"

class MektoFileFolderDialog : public FileFolderDialog {
public:
    MektoFileFolderDialog(const wchar_t* filter, CWnd* parent) : FileFolderDialog(filter, parent) {}

    void OnInitDone() override;
    void OnSelectionCollected(BOOL* reserved) override;

    // The boxes' states when the selection was confirmed.
    BOOL includeSubFolders = FALSE;
    BOOL includeUpperPaths = FALSE;
};
