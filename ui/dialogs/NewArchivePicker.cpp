/*
 * Passes two check boxes between the stored options and a file-and-folder picker. Options that are
 * on tick their boxes once the dialog is ready; when the selection is collected, the boxes are
 * read back into the public fields and into the in-memory options.
 */
#include "ui/dialogs/NewArchivePicker.h"

#include "app/OptionTable.h"
#include "resources/DialogIds.h"
#include "ui/dialogs/DialogSupport.h"

void MektoFileFolderDialog::OnInitDone()
{
    // The boxes sit on the frame once the base has placed them.
    const HWND frame = GetFrame();
    if (DialogSupport::GetBoolOption(Option::OpenDialogIncSubFolders, FALSE))
        ::SendDlgItemMessageW(frame, IDC_PICKER_SUBFOLDERS, BM_SETCHECK, BST_CHECKED, 0);
    if (DialogSupport::GetBoolOption(Option::OpenDialogIncFullPath, FALSE))
        ::SendDlgItemMessageW(frame, IDC_PICKER_UPPER_PATHS, BM_SETCHECK, BST_CHECKED, 0);
}

void MektoFileFolderDialog::OnSelectionCollected(BOOL*)
{
    const HWND frame = GetFrame();
    // A box that is missing from the frame answers 0, which equals BST_UNCHECKED, so its field
    // becomes FALSE.
    includeSubFolders =
        ::SendDlgItemMessageW(frame, IDC_PICKER_SUBFOLDERS, BM_GETCHECK, 0, 0) == BST_CHECKED ? TRUE : FALSE;
    includeUpperPaths =
        ::SendDlgItemMessageW(frame, IDC_PICKER_UPPER_PATHS, BM_GETCHECK, 0, 0) == BST_CHECKED ? TRUE : FALSE;
    DialogSupport::SetBoolOptionInMemory(Option::OpenDialogIncFullPath, includeUpperPaths);
    DialogSupport::SetBoolOptionInMemory(Option::OpenDialogIncSubFolders, includeSubFolders);
}
