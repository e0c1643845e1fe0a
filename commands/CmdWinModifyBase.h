#pragma once
// The modify command as the Windows front-end drives it: adds whole disk
// folders and whole branches of the browsing tree to a compress or add job,
// asks the user what to do when an entry of the same name exists, asks
// before storing names longer than the system allows, counts what it added,
// and records every stored source when the sources are moved into the
// archive. The adding may run on a background thread behind a wait dialog,
// so its question travels to the UI thread through the mediator's window.

#include "commands/AddSourceNode.h"
#include "commands/CmdModifyBase.h"
#include "commands/OverwritePrompt.h"

#include <windows.h>

#include <cstdint>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

// The cancel query the adding asks before each item.
class AddProgressSink {
public:
    virtual ~AddProgressSink() = default;
    // Non-zero when the user cancelled.
    virtual int QueryCancel() = 0;
};

class CmdWinModifyBase : public CmdModifyBase {
public:
    // What a recorded source is, passed with its path to the mode controller.
    enum SourceKind : std::int32_t {
        kSourceFile = 0,
        kSourceFolder = 1,
    };

    // The second parameter of the existing-entry question's 32793, telling
    // its record from the virtual tree adder's.
    static constexpr LPARAM kOverwritePromptTag = 1;

    CmdWinModifyBase();
    ~CmdWinModifyBase() override;

    void GetWorkSpaceNeeds(int& own, int& copyCurrent) override;
    // Asks the long-name question first.
    Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    void OnEntryAdded(const std::wstring& sourcePath) override;
    virtual Base::ResultWord AddNameSpaceNode(const std::wstring& baseFolder, AddSourceNode* node);
    virtual Base::ResultWord AddPaths(const std::wstring& baseFolder, const std::vector<std::wstring>& paths);

    Base::ResultWord AddFolderTree(const std::wstring& baseFolder, const std::wstring& folder);
    Base::ResultWord AddDiskItem(const std::wstring& baseFolder, const std::wstring& path,
                                 const WIN32_FIND_DATAW& found);
    Base::ResultWord AddNameSpaceFile(const std::wstring& baseFolder, AddSourceNode* node);
    std::wstring MakeUniqueEntryName(const std::wstring& entryName);

    void SetProgressSink(AddProgressSink* sink) { progressSink_ = sink; }
    // The stop event of the thread the adding runs on, or null: a question
    // to the UI thread stops waiting when it is set.
    void SetStopEvent(HANDLE event) { stopEvent_ = event; }
    // The window the questions are owned by (the main window).
    void SetOwnerWindow(HWND window) { ownerWindow_ = window; }
    const OverwritePrompt& GetOverwritePrompt() const { return overwritePrompt_; }
    std::uint64_t GetBytesAdded() const { return bytesAdded_; }
    std::int32_t GetEntriesAdded() const { return entriesAdded_; }

protected:
    // The adding's cancel query: the progress sink's answer.
    bool IsCancelled();

private:
    // A folder walk remembers the folders it entered by identity, so that a
    // junction or link back into the tree is not walked once per level.
    struct FolderId {
        DWORD volume;
        DWORD indexHigh;
        DWORD indexLow;
        bool operator<(const FolderId& other) const
        {
            return std::tie(volume, indexHigh, indexLow) < std::tie(other.volume, other.indexHigh, other.indexLow);
        }
    };

    // `complete` turns false when anything below the folder was not stored.
    Base::ResultWord WalkFolder(const std::wstring& baseFolder, const std::wstring& folder, bool& complete);
    Base::ResultWord WalkNameSpaceNode(const std::wstring& baseFolder, AddSourceNode* node, bool& complete);
    // Sends the question to the UI thread and waits for its answer.
    void AskOverwrite();

    AddProgressSink* progressSink_ = nullptr;
    OverwritePrompt overwritePrompt_;
    std::uint64_t bytesAdded_ = 0;
    std::int32_t entriesAdded_ = 0;
    std::int32_t lastStatisticsWord_ = kSourceFile;
    HWND ownerWindow_ = nullptr;
    HANDLE stopEvent_ = nullptr;
    std::set<FolderId> walkedFolders_;
    // Set while a folder of the browsing tree is stored as an entry of its
    // own: it is recorded after its children, once they all went in.
    bool holdRecords_ = false;
};
