#pragma once
// What the callers of the main-window controller's extraction hand it: the
// request every extraction core reads, and the request of a drag of entries
// out of the main window.

#include <cstdint>
#include <vector>

class ArchiveNameSpace;
class DataSource;

// Read only; the caller owns it and the text it points to.
struct ExtractRequest {
    const wchar_t* targetFolder = nullptr;
    // Entries written under their file names alone (the entry cores only).
    std::uint32_t namesOnly = 0;
    // Not recorded as the last output folder; no size events or size warning.
    std::uint32_t quiet = 0;
    // The archive's files go to the Recycle Bin after a successful extraction.
    std::uint32_t deleteArchive = 0;
    // Command kind 11 instead of 10, so the output folder may be opened afterwards.
    std::uint32_t openFolder = 0;
    // The work space's executable warning is off for this extraction
    // (the whole-archive core only).
    std::uint32_t noExecutableWarning = 0;
    // The suspicious-file warning may offer "Extract to Safe Folder".
    std::uint32_t offerSafeFolder = 0;
};

// A drag of rows of the main list or of a folder of the tree out of the window.
struct DragOutRequest {
    enum SourceKind : std::int32_t { kMainList = 1, kFolderTree = 2 };
    // Source kind 1: the dragged rows of the current view.
    std::vector<int> rows;
    // Source kind 2: the dragged folder node.
    ArchiveNameSpace* node = nullptr;
    std::int32_t sourceKind = kMainList;
    DataSource* dataSource = nullptr;
    // The tree's root item (the archive itself) was dragged.
    std::uint32_t wholeArchive = 0;
};

class BaseNameSpace;

// The entries an entry extraction takes.
struct ExtractItems {
    enum Kind : std::int32_t {
        kRows = 1,        // indices: rows of the current view
        kFolderNode = 2,  // node: every entry at or below the folder
        kEntries = 3,     // indices: entry indices of the archive
    };
    std::int32_t kind = kRows;
    std::vector<int> indices;
    BaseNameSpace* node = nullptr;
};

namespace GUI {

// The usage event an extraction of an archive file of that size sends.
struct SizeUsageEvent {
    int number;
    const char* code;
};
SizeUsageEvent PickSizeUsageEvent(std::uint64_t archiveSize);

} // namespace GUI
