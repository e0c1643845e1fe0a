// When each of the frame's commands is enabled, marked or shown. The
// toolkit asks at idle time and before a menu or accelerator command is
// routed, so every answer is cheap and changes nothing but the state; the
// one probe that writes (whether a folder needs administrator rights) is
// asked once per folder while the same archive stays open.

#include "ui/mainwindow/MektoMain.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "commands/ArchiveManager.h"
#include "engine/WorkSpace.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"
#include "ui/controllers/LanguageContainer.h"
#include "ui/controllers/ModeBackgroundJobs.h"

#include <commctrl.h>

namespace {

// The command ids run in step with the list: the id minus this base is the index of the recent
// entry.
constexpr UINT kFirstRecent = 30500;
// The id of the first column command. The ids that follow run parallel to the options starting at
// Option::ShowColumnPackedSize, so one offset serves both.
constexpr UINT kFirstSort = 588;
// This and the next two are the code page commands that only a zip archive can use.
constexpr UINT kCodePageAutomatic = 30201;
constexpr UINT kCodePageUtf8 = 30203;
constexpr UINT kCodePageMac = 30205;

// Capability bits of the format that the edit commands need.
constexpr std::uint32_t kCanSetPassword = 8;
constexpr std::uint32_t kCanAdd = 16;
constexpr std::uint32_t kCanDelete = 32;
constexpr std::uint32_t kCanRename = 64;
constexpr std::uint32_t kCanCommentEntry = 128;
constexpr std::uint32_t kCanCommentArchive = 256;

srnd::WorkSpace* Space()
{
    return GUI::ShownSpace();
}

bool IsOpen()
{
    srnd::WorkSpace* space = Space();
    return space && space->IsOpened();
}

// While set, PluginsLoaded answers no whatever the mediator says, so the loading state can be
// tested.
bool g_pluginsLoadingForTesting = false;

bool PluginsLoaded()
{
    if (g_pluginsLoadingForTesting)
        return false;
    const Mediator* mediator = Mediator::GetInstance();
    return mediator && mediator->ArePluginsLoaded();
}

// Asks the controller whether the open archive permits the change named by the capability bit.
// Without a controller nothing can be modified.
bool CanModify(std::uint32_t capability)
{
    GUI::Manager* controller = GUI::GetController();
    return controller && controller->CanModifyArchive(capability);
}

bool OptionOn(int option)
{
    const EnvironmentManager* settings = GUI::Settings();
    return settings && settings->GetBool(option);
}

std::wstring ArchivePath()
{
    ArchiveManager* archives = GUI::Archives();
    return archives ? archives->GetCurrentArchivePath() : std::wstring();
}

// Follows the same rule as the extract commands, so the default folder judged here is the one they
// will use.
std::wstring ShownPath()
{
    ArchiveManager* archives = GUI::Archives();
    if (!archives)
        return {};
    if (archives->GetSecondPathFlag() && !archives->GetSecondPath().empty())
        return archives->GetSecondPath();
    return archives->GetCurrentArchivePath();
}

// Empty when nothing is open or the format has no name, so comparing it with "zip" then simply
// fails.
std::wstring FormatName()
{
    srnd::WorkSpace* space = Space();
    const wchar_t* name = space && space->IsOpened() ? space->GetFormatInfo().GetName() : nullptr;
    return name ? name : L"";
}

// The sort column a sort command gives the list: its place among the shown
// columns (the name column is 0); for a hidden column, the place after all
// shown ones.
int SortColumnOf(UINT id)
{
    const int first = static_cast<int>(Option::ShowColumnPackedSize);
    // The offset is computed unsigned, so id must not be below kFirstSort.
    const int own = first + static_cast<int>(id - kFirstSort);
    // For a shown column the count stops just before it; for a hidden one it covers all eleven
    // options. Take id 590, which is first + 2: if it and both columns before it are shown, the
    // result is 1 + 2 = 3. If it is hidden and four others are shown, the result is 1 + 4 = 5.
    const int last = OptionOn(own) ? own - 1 : first + 10;
    int column = 1;
    for (int option = first; option <= last; ++option)
        column += OptionOn(option) ? 1 : 0;
    return column;
}

bool PaneShown(DynamicSplitter& splitter, std::size_t index)
{
    // The order matters: the window and the number of panes are checked before the pane is read,
    // so a splitter that is not built yet counts as hidden.
    return splitter.m_hWnd && splitter.Panes().size() > index && splitter.Panes()[index].visible;
}

} // namespace

// ---- the state handlers ---------------------------------------------------------------

void MektoMain::OnUpdateAlways(CCmdUI* state)
{
    state->Enable(TRUE);
}

// Sets nothing itself, so the toolkit's own handling decides how the command appears.
void MektoMain::OnUpdateUnchanged(CCmdUI*)
{
}

void MektoMain::OnUpdateNeedsPlugins(CCmdUI* state)
{
    state->Enable(PluginsLoaded());
}

void MektoMain::SetPluginsLoadingForTesting(bool loading)
{
    g_pluginsLoadingForTesting = loading;
}

void MektoMain::OnUpdateRecent(CCmdUI* state)
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller)
        return;
    const std::vector<std::wstring>& entries = controller->GetRecentList().GetEntries();
    // An id below the base wraps round to a huge unsigned value, so the range check below catches
    // it as well.
    const std::size_t index = state->m_nID - kFirstRecent;
    // A command without an entry behind it keeps the state it had.
    if (index >= entries.size())
        return;
    // The disk is asked each time, so an entry whose file has been deleted, or whose path is now a
    // folder, turns grey without the list being changed.
    const DWORD attributes = ::GetFileAttributesW(entries[index].c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        state->Enable(FALSE);
    else
        state->Enable(PluginsLoaded());
}

void MektoMain::OnUpdateNeedsOpen(CCmdUI* state)
{
    state->Enable(IsOpen());
}

void MektoMain::OnUpdateNeedsEntries(CCmdUI* state)
{
    state->Enable(IsOpen() && HasArchiveEntries());
}

// Tells whether the extraction could be handed to an elevated instance, which takes whole archives
// only. A list without rows gives false, and so does a missing list, although IsWholeSelection
// answers true for that.
bool MektoMain::IsElevationSafe()
{
    HWND list = rightSection_.GetList().m_hWnd;
    const int rows = list ? static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
    return IsOpen() && rows != 0 && IsWholeSelection();
}

void MektoMain::OnUpdateExtractHere(CCmdUI* state)
{
    const std::wstring archive = ArchivePath();
    const std::size_t slash = archive.rfind(L'\\');
    // Built exactly as the extract command builds its target, so both share one cached answer in
    // NeedsRightsFor.
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : archive.substr(0, slash + 1);
    // A folder that needs rights blocks only a partial selection: with 3 of 10 rows selected the
    // command is grey, with none or all 10 it is enabled. With nothing open the rights are not
    // asked at all.
    state->Enable(!IsOpen() ? FALSE : !NeedsRightsFor(folder) || IsElevationSafe());
}

void MektoMain::OnUpdateExtractDefault(CCmdUI* state)
{
    const EnvironmentManager* settings = GUI::Settings();
    if (!IsOpen() || !settings) {
        state->Enable(FALSE);
        return;
    }
    const std::wstring folder = settings->GetStorage().GetDefaultExtractFolder(ShownPath());
    if (NeedsRightsFor(folder) && !IsElevationSafe()) {
        state->Enable(FALSE);
        return;
    }
    state->Enable(HasArchiveEntries());
}

void MektoMain::OnUpdateExtractSafeFolder(CCmdUI* state)
{
    // Rights play no part here. The test is reused because this command also takes the archive as
    // a whole and needs at least one row.
    state->Enable(IsElevationSafe());
}

void MektoMain::OnUpdateRun(CCmdUI* state)
{
    // The focus is required so that a row still marked in the list is not run while the user works
    // in another pane.
    state->Enable(IsOpen() && HasListFocus() && rightSection_.GetList().GetSelectedCountExceptParent() == 1);
}

void MektoMain::OnUpdateSetup(CCmdUI* state)
{
    GUI::Manager* controller = GUI::GetController();
    state->Enable(controller && (controller->GetEntryKinds().summary & SelectionKindFlags::kHasInstaller) != 0);
}

void MektoMain::OnUpdateAdd(CCmdUI* state)
{
    state->Enable(IsOpen() && CanModify(kCanAdd));
}

void MektoMain::OnUpdateDelete(CCmdUI* state)
{
    // Needs the focus as well as a selection; rename below does without the focus but wants
    // exactly one row.
    state->Enable(IsOpen() && CanModify(kCanDelete) && HasListFocus() &&
                  rightSection_.GetList().GetSelectedCountExceptParent() != 0);
}

void MektoMain::OnUpdateRename(CCmdUI* state)
{
    state->Enable(IsOpen() && rightSection_.GetList().GetSelectedCountExceptParent() == 1 && CanModify(kCanRename));
}

void MektoMain::OnUpdateInvertSelection(CCmdUI* state)
{
    state->Enable(IsOpen() && rightSection_.GetList().GetSelectedCountExceptParent() != 0);
}

void MektoMain::OnUpdateSetPassword(CCmdUI* state)
{
    state->Enable(IsOpen() && CanModify(kCanSetPassword) && HasArchiveEntries());
}

void MektoMain::OnUpdateArchiveComment(CCmdUI* state)
{
    state->Enable(IsOpen() && CanModify(kCanCommentArchive) && HasArchiveEntries());
}

void MektoMain::OnUpdateEntryComment(CCmdUI* state)
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller || !IsOpen() || rightSection_.GetList().GetSelectedCountExceptParent() != 1) {
        state->Enable(FALSE);
        return;
    }
    // The ".." row and folder rows have no comment of their own.
    const int row = ListView_GetNextItem(rightSection_.GetList().m_hWnd, -1, LVNI_SELECTED);
    // The row number and its entry index are checked before the file information is read, so no
    // information is requested for a row without an entry.
    const bool fileRow = row >= 0 && controller->GetRowEntryIndex(row) >= 0 &&
        !controller->GetRowFileInfo(row).IsFolder();
    state->Enable(fileRow && CanModify(kCanCommentEntry));
}

void MektoMain::OnUpdateMerge(CCmdUI* state)
{
    srnd::WorkSpace* space = Space();
    // IsOpen comes first because it also proves that the space is not null. A missing value reads
    // as 0 and disables the command.
    state->Enable(IsOpen() && space->GetArchiveInfo().GetInt(19, 0) != 0 && HasArchiveEntries());
}

void MektoMain::OnUpdateVirusCheck(CCmdUI* state)
{
    state->Enable(IsVirusScannerReady() && IsOpen() && HasArchiveEntries());
}

void MektoMain::OnUpdateMount(CCmdUI* state)
{
    state->Enable(IsOpen() && HasArchiveEntries() && IsMountableImage());
}

void MektoMain::OnUpdateViewStyle(CCmdUI* state)
{
    // Any id other than 521 and 522 is treated as the detail view.
    const bool marked = state->m_nID == 521 ? iconView_ : state->m_nID == 522 ? simpleListView_ : detailView_;
    state->SetCheck(marked ? 1 : 0);
}

void MektoMain::OnUpdateSortByName(CCmdUI* state)
{
    state->Enable(TRUE);
    // The name is column 0 and cannot be hidden by an option here, so the command stays enabled.
    state->SetRadio(rightSection_.GetList().GetSortColumn() == 0);
}

void MektoMain::OnUpdateSortByColumn(CCmdUI* state)
{
    const int option = static_cast<int>(Option::ShowColumnPackedSize) + static_cast<int>(state->m_nID - kFirstSort);
    state->Enable(OptionOn(option));
    // The list stores a place among the shown columns, not an option number, so the id has to be
    // converted before the two can be compared.
    state->SetRadio(rightSection_.GetList().GetSortColumn() == SortColumnOf(state->m_nID));
}

void MektoMain::OnUpdateArchiveOrder(CCmdUI* state)
{
    state->Enable(TRUE);
    // A sort column of -1 stands for the archive's own order.
    state->SetRadio(rightSection_.GetList().GetSortColumn() == -1);
}

void MektoMain::OnUpdateLeftColumn(CCmdUI* state)
{
    state->SetCheck(PaneShown(middleSplitter_, 0) ? 1 : 0);
}

void MektoMain::OnUpdateStatusBar(CCmdUI* state)
{
    state->SetCheck(statusBar_.m_hWnd && ::IsWindowVisible(statusBar_.m_hWnd) ? 1 : 0);
}

void MektoMain::OnUpdateCommentSection(CCmdUI* state)
{
    state->SetCheck(PaneShown(outerSplitter_, 1) ? 1 : 0);
}

// Handles the whole group of code page commands; each call sets one of them, and the marks
// together form a radio group.
void MektoMain::OnUpdateCodePage(CCmdUI* state)
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller)
        return;
    // With UTF-8 names there is nothing to choose: the whole group is grey and the mark sits on
    // the UTF-8 command. If the names are not UTF-8 and no archive with entries is open, the group
    // is grey without a mark.
    if (HasUtf8Names() || !IsOpen() || !HasArchiveEntries()) {
        state->Enable(FALSE);
        state->SetRadio(HasUtf8Names() && state->m_nID == kCodePageUtf8);
        return;
    }
    const bool zip = GUI::SameText(FormatName(), L"zip");
    const bool zipOnly = state->m_nID == kCodePageAutomatic || state->m_nID == kCodePageUtf8 ||
        state->m_nID == kCodePageMac;
    state->Enable(!zipOnly || zip);
    std::int32_t codePage = controller->GetLanguages().GetChosenCodePage();
    // Automatic is not offered outside zip, so its mark would sit on a disabled command. The
    // system code page is marked instead; the stored choice is not changed.
    if (!zip && codePage == LanguageContainer::kAutomatic)
        codePage = LanguageContainer::kSystem;
    const auto& commands = controller->GetLanguages().GetCommandReverseMap();
    // The map leads from a code page to its command id. A code page without a command leaves the
    // whole group unmarked.
    const auto found = commands.find(codePage);
    state->SetRadio(found != commands.end() && found->second == state->m_nID);
}

// 450 shows while the ribbon is minimised, 451 while it is expanded.
void MektoMain::OnUpdateRibbonCollapse(CCmdUI* state)
{
    // FromUI gives null when the state does not belong to a toolkit control, and then nothing is
    // done. Without a ribbon bar both this control and its counterpart below are hidden.
    if (CXTPControl* control = CXTPControl::FromUI(state))
        control->SetVisible(ribbonBar_ && ribbonBar_->IsRibbonMinimized());
}

void MektoMain::OnUpdateRibbonExpand(CCmdUI* state)
{
    if (CXTPControl* control = CXTPControl::FromUI(state))
        control->SetVisible(ribbonBar_ && !ribbonBar_->IsRibbonMinimized());
}
