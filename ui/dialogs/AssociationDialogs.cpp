/*
 * Answers the start-up association questions by running a modal dialog for each and copying its
 * result and its dontAsk flag into an Answer.
 */
#include "ui/dialogs/AssociationDialogs.h"

#include "ui/dialogs/FileAssociationDialogs.h"

AssociationPrompts::Answer AssociationDialogs::AskAssociateDefaults()
{
    FileAssociationDlg dialog;
    Answer answer;
    answer.pressed = dialog.DoModal();
    answer.dontAsk = dialog.dontAsk != FALSE;
    return answer;
}

AssociationPrompts::Answer AssociationDialogs::AskAboutUnassociated(const std::vector<std::wstring>& extensions)
{
    FileAssociationDlgEx dialog;
    // The list must be in place before DoModal, which returns once the dialog has closed.
    dialog.SetExtensions(extensions);
    Answer answer;
    answer.pressed = dialog.DoModal();
    answer.dontAsk = dialog.dontAsk != FALSE;
    return answer;
}

AssociationPrompts::Answer AssociationDialogs::ShowAssociationHelp()
{
    FileAssocHelpDlg dialog;
    Answer answer;
    answer.pressed = dialog.DoModal();
    answer.dontAsk = dialog.dontAsk != FALSE;
    return answer;
}
