/*
 * Walks the archive entries behind a list row or tree node, handing each to a function pointer
 * with an opaque context, and builds the blank request for an extract-and-run. The row walk passes
 * folder rows on to the node walk.
 */
#include "ui/controllers/ModeRecords.h"

#include "commands/TemporaryFiles.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/EntryFilters.h"
#include "ui/controllers/ListRows.h"

using Base::ResultWord;

ResultWord VisitNodeEntries(BaseNameSpace* node, std::uintptr_t context, EntryVisitor visitor)
{
    // A null node and a node of another type both end up null here.
    auto* archiveNode = dynamic_cast<ArchiveNameSpace*>(node);
    if (!archiveNode || !visitor)
        return Base::Result::BadArgument;
    if (!archiveNode->IsFolder())
        return visitor(context, archiveNode->GetEntry());
    const Common::Helper::FileInfoList& entries = archiveNode->GetEntryList();
    if (entries.IsEmpty())
        return Base::Result::Success;
    const std::wstring folder = archiveNode->GetPathBelowRoot();
    const ParentFilter below(folder.c_str());
    ResultWord result = Base::Result::Success;
    // Counted once, so the visitor must not shrink the list.
    const std::uint32_t count = entries.GetCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        // This local copy dies with the iteration; a visitor must copy what it keeps.
        const Common::Helper::FileInfo entry = entries.GetAt(index);
        if (entry.IsEmpty() || !below.Match(entry))
            continue;
        // Visitor results 1, 1, 0 stop at the third match and return 0.
        result = visitor(context, entry);
        if (!Base::IsSuccess(result))
            break;
    }
    return result;
}

ResultWord VisitRowEntries(MektoListItem* row, std::uintptr_t context, EntryVisitor visitor)
{
    if (!row)
        return Base::Result::WrongKind;
    switch (row->GetKind()) {
    case MektoListItem::kFolder:
        // The cast is unchecked and relies on the kind matching the row's class.
        return VisitNodeEntries(static_cast<NameSpaceListItem*>(row)->GetNode(), context, visitor);
    case MektoListItem::kEntry:
        return visitor ? visitor(context, static_cast<FileInfoListItem*>(row)->GetEntry()) : Base::Result::BadArgument;
    default:
        return Base::Result::WrongKind;
    }
}

ExecuteRequest MakeExecuteRequest()
{
    ExecuteRequest request;
    // Copies of the request share these two objects.
    request.temporaryFiles = std::make_shared<TemporaryFiles>();
    request.entryIds = std::make_shared<std::vector<std::int32_t>>();
    request.firstOption = 1;
    request.secondOption = 0;
    return request;
}
