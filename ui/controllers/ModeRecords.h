#pragma once
// Small helpers of the main-window controller made with its commands: the
// walks over the entries a list row or a tree folder stands for, and the
// records its operations start from.

#include "commands/Executer.h"
#include "common/FileInfo.h"
#include "platform/ResultWords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BaseNameSpace;
class MektoListItem;

// Called once per entry; a result without bit 0 ends the walk.
using EntryVisitor = Base::ResultWord (*)(std::uintptr_t context, const Common::Helper::FileInfo& entry);

// A file node gives its own entry; a folder node every entry of the archive's
// list below its path, in list order. The last result, 1 when nothing was
// visited.
Base::ResultWord VisitNodeEntries(BaseNameSpace* node, std::uintptr_t context, EntryVisitor visitor);
// A folder row walks its node, an entry row gives its entry; the ".." row
// answers 1280.
Base::ResultWord VisitRowEntries(MektoListItem* row, std::uintptr_t context, EntryVisitor visitor);

// The request an extract-and-run hands its executer, before its user fills
// it: fresh shared sets, no process, options 1 and 0.
ExecuteRequest MakeExecuteRequest();

// The file extract-and-run or a temporary archive put in a work folder.
struct TemporaryFileRecord {
    std::wstring path;
    std::int32_t entryIndex = -1;
    std::int32_t firstWord = 0;
    std::int32_t secondWord = -1;
};

// An inner archive opened from a temporary copy.
struct TemporaryArchiveRecord {
    std::wstring archivePath;
    std::wstring temporaryPath;
    std::wstring workFolder;
    std::wstring innerPath;
    std::shared_ptr<std::vector<TemporaryFileRecord>> files = std::make_shared<std::vector<TemporaryFileRecord>>();
    std::shared_ptr<std::vector<std::wstring>> changed = std::make_shared<std::vector<std::wstring>>();
    std::int32_t firstMarker = -1;
    std::int32_t secondMarker = -1;
};

// What the main window hands over for files dropped onto it.
struct DropRecord {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::wstring text;
};
