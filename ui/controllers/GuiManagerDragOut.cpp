// Entries dragged out of the main window: the drop target needs real files,
// so the dragged rows or folder are extracted quietly into a work folder that
// lives until the archive is closed, and the data source gets their paths.

#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"

#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "platform/FileNames.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/ListRows.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/toolkit/DragDrop.h"

#include <commctrl.h>

namespace GUI {

namespace {

// Turns dragged rows or a tree folder into paths of real files. ExtractForDragOut makes the work
// folder, lets GetDragOutFolder choose the place below it, extracts, and has CollectDraggedPaths
// build the paths for the data source. Those paths are worked out again from the rows, not
// reported by the extraction, so both steps must use the same base folder and the same namesOnly
// value. The work folder is registered as temporary whatever the outcome.
constexpr Base::ResultWord kArchiveGone = 0x1000200;

// Stops at one character, so a lone backslash stays; "W\docs\\" becomes "W\docs".
std::wstring WithoutTrailingBackslash(std::wstring path)
{
    while (path.size() > 1 && path.back() == L'\\')
        path.pop_back();
    return path;
}

bool Exists(const std::wstring& path)
{
    return !path.empty() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// The path and the returned entry index are separate answers. A folder without an entry of its own
// returns -1 and still fills path, so a caller that wants the path must test it for being empty
// and not rely on the index.
int GetRowPathForDrag(bool namesOnly, MektoListItem* row, std::wstring& path)
{
    if (!row)
        return -1;
    if (row->GetKind() == MektoListItem::kFolder) {
        BaseNameSpace* node = static_cast<NameSpaceListItem*>(row)->GetNode();
        if (!node)
            return -1;
        path = namesOnly ? node->GetName() : node->GetPath();
        // Only a node of kind 1 may be cast to ArchiveNameSpace; other nodes get an empty entry,
        // which leads to -1.
        const Common::Helper::FileInfo entry =
            node->GetKind() == 1 ? static_cast<ArchiveNameSpace*>(node)->GetEntry() : Common::Helper::FileInfo();
        return entry.IsEmpty() ? -1 : static_cast<int>(entry.GetEntryIndex());
    }
    if (row->GetKind() == MektoListItem::kEntry) {
        const Common::Helper::FileInfo& entry = static_cast<FileInfoListItem*>(row)->GetEntry();
        const wchar_t* text = entry.IsEmpty() ? nullptr : entry.GetPath();
        path = text ? text : L"";
        if (namesOnly) {
            // With namesOnly, "docs\a.txt" becomes "a.txt", matching an extraction without
            // folders.
            const std::size_t slash = path.rfind(L'\\');
            if (slash != std::wstring::npos)
                path = path.substr(slash + 1);
        }
        return entry.IsEmpty() ? -1 : static_cast<int>(entry.GetEntryIndex());
    }
    return -1;
}

// A whole archive dragged from the tree gets a subfolder, so that the drop yields one folder and
// not loose files. With work folder "W\" and "photos.kob" the result is "W\photos\"; only the last
// extension goes, so "a.vol1.kob" gives "a.vol1".
std::wstring Manager::GetDragOutFolder(const DragOutRequest& request, const std::wstring& workFolder)
{
    if (request.sourceKind != DragOutRequest::kFolderTree || !request.wholeArchive)
        return workFolder;
    std::wstring name;
    if (request.node)
        name = request.node->GetDisplayName();
    if (name.empty() && viewHandler_)
        name = viewHandler_->GetArchiveFileName();
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    std::wstring folder = workFolder;
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    folder += name;
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

// A tree drag yields a single path, added without a look at the disk. List rows are checked one by
// one, and those with no file on disk are left out.
void Manager::CollectDraggedPaths(const std::wstring& base, std::vector<std::wstring>& paths,
                                  const DragOutRequest& request, bool namesOnly)
{
    if (request.sourceKind == DragOutRequest::kFolderTree) {
        if (request.wholeArchive)
            paths.push_back(WithoutTrailingBackslash(base));
        else if (request.node)
            paths.push_back(WithoutTrailingBackslash(base + request.node->GetPath()));
        return;
    }
    MektoListItems* rows = viewHandler_ ? viewHandler_->GetProvider().GetItems() : nullptr;
    for (int index : request.rows) {
        std::wstring inside;
        // An index outside the list gives no row, which leaves inside empty and the item skipped.
        MektoListItem* row = rows && index >= 0 && index < rows->GetCount() ? rows->GetAt(index) : nullptr;
        if (row)
            GetRowPathForDrag(namesOnly, row, inside);
        SanitizeFileName(inside);
        const std::wstring path = WithoutTrailingBackslash(base + inside);
        // The test for an empty name matters: base by itself exists, so a row without a path would
        // otherwise hand over the whole work folder.
        if (!inside.empty() && Exists(path))
            paths.push_back(path);
    }
}

Base::ResultWord Manager::ExtractForDragOut(const DragOutRequest& request)
{
    BeginCommand(true);
    CreateProgressDialogs();
    PushCommandKind(kCommandExtractDragged);
    Mediator* mediator = Mediator::GetInstance();
    Base::ResultWord made = Base::Result::NotInitialised;
    std::wstring work = mediator ? mediator->MakeWorkFolder(&made) : std::wstring();
    if (!work.empty() && work.back() != L'\\')
        work += L'\\';
    const std::wstring base = GetDragOutFolder(request, work);

    const bool namesOnly = viewHandler_ && viewHandler_->GetView() != 0;
    ExtractRequest extract;
    extract.namesOnly = namesOnly ? 1 : 0;
    extract.quiet = 1;
    ExtractItems items;
    if (request.wholeArchive) {
        extract.targetFolder = base.c_str();
        extract.offerSafeFolder = 1;
    } else {
        extract.targetFolder = work.c_str();
        if (request.sourceKind == DragOutRequest::kMainList && GetMainList()) {
            const auto listed = static_cast<std::size_t>(::SendMessageW(GetMainList(), LVM_GETITEMCOUNT, 0, 0));
            // Dragging each listed row counts like dragging the whole archive: 12 of 12 rows set
            // the flag, 11 of 12 do not.
            extract.offerSafeFolder = request.rows.size() == listed ? 1 : 0;
        }
    }
    if (request.sourceKind == DragOutRequest::kFolderTree) {
        items.kind = ExtractItems::kFolderNode;
        items.node = request.node;
    } else {
        items.kind = ExtractItems::kRows;
        items.indices = request.rows;
    }

    ArchiveManager* archives = Archives();
    const std::wstring archivePath = archives ? archives->GetCurrentArchivePath() : std::wstring();
    // Remains the result when the archive file is no longer on disk. A work folder that could not
    // be made takes precedence with its own error.
    Base::ResultWord result = kArchiveGone;
    if (work.empty())
        result = made;
    else if (Exists(archivePath))
        result = ExtractEntriesCore(extract, items);
    if (Base::IsSuccess(result)) {
        std::vector<std::wstring> paths;
        CollectDraggedPaths(base, paths, request, namesOnly);
        if (request.dataSource)
            request.dataSource->CacheFileDrop(paths);
    }
    // Done after a failed extraction too, so partly extracted files are registered for removal as
    // well.
    AddTemporaryFolder(work);
    PopCommandKind(kCommandExtractDragged);
    if (Base::IsSuccess(result)) {
        EndCommand(result, false);
    } else {
        AddActivityEntry(result, std::wstring());
        EndCommand(result, true);
    }
    return result;
}

} // namespace GUI
