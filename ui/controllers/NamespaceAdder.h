#pragma once
// Adds to the virtual folder tree of the new-archive dialog on a thread of
// its own, behind the dialog's wait dialog: disk paths the user picked or
// dropped (operation 1), and nodes moved (2) or copied (3) inside the tree.
// When a name is taken in the target folder it asks the user through the
// mediator's window whether to replace, skip, keep both or merge; when an
// operation-1 job fails or is cancelled the tree is put back as it was.

#include "commands/ThreadBase.h"
#include "ui/controllers/VirtualNameSpace.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class BaseNameSpace;

struct NamespaceAdderRequest {
    enum Operation : std::int32_t {
        kAddPaths = 1,
        kMoveNodes = 2,
        kCopyNodes = 3,
    };

    std::int32_t operation = kAddPaths;
    JobReportWindow window;               // gets 32805 with the result
    FileFilterOptions* filter = nullptr;  // handed to new disk nodes; the adder's Stop deletes it
    BaseNameSpace* target = nullptr;      // the folder that receives the additions
    std::vector<std::wstring> paths;
    std::vector<BaseNameSpace*> nodes;
    std::int32_t includeSubfolders = 1;
    std::int32_t includeUpperPaths = 0;
    std::int32_t contentsOnly = 0;
    std::wstring* errorText = nullptr;    // gets the path that failed the job
};

// Sent with message 32793; the answer is written back into it.
struct FileConflictQuery {
    enum Decision : std::int32_t {
        kSkip = 0,
        kReplace = 1,
        kKeepBoth = 2,
    };
    enum TimeRule : std::int32_t {
        kAlways = 0,
        kWhenNewer = 1,
        kWhenOlder = 2,
    };

    std::wstring existingName;
    std::uint64_t existingTime = 0;    // FILETIME ticks
    std::uint64_t existingSize = 0;
    std::wstring newPath;
    std::uint64_t newTime = 0;
    std::uint64_t newSize = 0;
    std::int32_t decision = kSkip;
    std::int32_t timeRule = kAlways;
    std::int32_t applyToAll = 0;
    std::wstring suggestedName;
    HWND owner = nullptr;
    Base::ResultWord outcome = Base::Result::Cancelled;   // bit 0 set: go on
};

// Sent with message 32794.
struct FolderConflictQuery {
    enum Answer : std::int32_t {
        kMerge = 0,
        kSkip = 1,
        kMergeAll = 2,
        kCancel = 3,
    };
    std::int32_t answer = kSkip;
    std::wstring existingPath;   // below the root
};

class NamespaceAdder : public ThreadBase, public NameSpaceCancelSource {
public:
    // The second parameter of 32793 from the adder, telling its record from
    // the modify command's existing-entry question.
    static constexpr LPARAM kFileConflictTag = 0;

    // Every add operation asks again about folders it may not read.
    NamespaceAdder();
    ~NamespaceAdder() override;

    std::uint32_t Run() override;
    void SetRequest(const void* request) override;
    // Deletes the request's filter.
    void Stop() override;
    bool IsCancelRequested() override { return IsStopRequested(); }

    const NamespaceAdderRequest& GetRequest() const { return request_; }

private:
    struct NoCaseLess {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };

    Base::ResultWord AddPaths();
    Base::ResultWord MoveNodes();
    Base::ResultWord CopyNodes();
    // Adds a node to a folder, asking about a name that is taken; 257 when
    // the node itself was not added (skipped, merged or its contents taken).
    Base::ResultWord AddNode(BaseNameSpace* folder, VirtualNameSpace* node, bool contentsOnly);
    Base::ResultWord LoadAddedNode(VirtualNameSpace* node);
    // Adds a deep copy of a node to the target (operations 2 and 3); a copy
    // that was skipped or failed is discarded, and a failure names it.
    // `merged` tells a 257 of a merge from one of a skip.
    Base::ResultWord AddCopyOf(VirtualNameSpace* original, bool& merged);
    // The node's name, or "name (n).ext" with the first n from 2 that the
    // folder has no child of.
    static std::wstring MakeUniqueName(BaseNameSpace* folder, const std::wstring& name);
    // 0x1000700 with the failing path set when a path at or below the added
    // node is too long.
    Base::ResultWord CheckPathLengths(const BaseNameSpace* added);
    Base::ResultWord AskFile(FileConflictQuery& query);
    void AskFolder();
    VirtualNameSpace* NewDiskNode(BaseNameSpace* parent, const std::wstring& path, std::uint32_t virtualFolder);
    // Removes a node from the tree (when it was added) and deletes it.
    static void Discard(VirtualNameSpace* node);

    NamespaceAdderRequest request_;
    std::set<std::wstring, NoCaseLess> seenNames_;
    FileConflictQuery fileQuery_;
    FolderConflictQuery folderQuery_;
    std::wstring failingPath_;
    // Whether the last 257 of AddNode merged the node into a folder that was
    // there (a move then removes its source) or skipped it (the source stays).
    bool lastMerged_ = false;
};
