#pragma once
// The mode controller of the shell-command mode: one command from a request
// section below Context. The request is read once and its section deleted in
// Initialize; Run runs its one command word, lets the base class report the
// outcome and posts the quit message. A hidden frame on the monitor where the
// menu was used owns the dialogs.

#include "ui/controllers/ModeManager.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ContextArchiveDevice;
class DummyFrame;
class NewArchiveDlg;
struct CompressRequest;
struct SfxBuildRequest;
namespace Common::Helper {
class FormatInfo;
}

class Mediator;

namespace Context {

class Manager : public ModeManager {
public:
    Manager();
    ~Manager() override;

    // The request section's id, given before Start.
    void SetSectionName(const std::wstring& name) { sectionName_ = name; }
    const std::wstring& GetSectionName() const { return sectionName_; }
    // The digest the command line gave with the section ("/digest="); empty
    // when none.
    void SetRequestDigest(const std::wstring& digest) { requestDigest_ = digest; }
    const std::wstring& GetRequestDigest() const { return requestDigest_; }

    // Records the start mode the mediator decided, then the base start.
    Base::ResultWord Start() override;

    void SetTitle(const std::wstring& path) override;
    Base::ResultWord Run(int startMode) override;
    Base::ResultWord CreateUI() override;
    void DestroyUI() override;
    Base::ResultWord Initialize() override;
    // The options dialog, modal, opened at the page (0 to 5).
    void ShowOptions(int page) override;
    Base::ResultWord TestArchive(const std::wstring& path) override;
    void OpenOutputFolder() override;

    // 1 when the source path names something, else why not: "Cannot find the
    // file." for a path that is not there, "Access Denied" only when the
    // system says so.
    static Base::ResultWord SourceReachable(const std::wstring& path);

    // The process's exit codes, as Kestrix gives them: the command was done,
    // an archive or an entry failed, the user stopped it, the request was
    // refused or could not be read.
    static constexpr int kExitDone = 0;
    static constexpr int kExitFailed = 1;
    static constexpr int kExitStopped = 2;
    static constexpr int kExitRefused = 3;
    // The exit code of a run that ended with the result.
    int ExitCodeOf(Base::ResultWord result, bool nothingRan) const;

    // Reads the request section (it is not deleted here): 1, or 512 when the
    // request is missing, incomplete, refused or names no known word.
    Base::ResultWord ReadRequest();
    // 0 when the progress dialogs cannot be created, else 1.
    int BeginTask(int taskKind);
    // 1 to go on with the item, 0 when the batch was stopped.
    int ContinueWithItem(std::size_t index, bool previousSucceeded);

    // The extraction words.
    Base::ResultWord ExtractArchives(bool each, bool dialog, bool smart, bool protect);
    Base::ResultWord ExtractOneArchive(const std::wstring& source, bool createNamedFolder, bool deleteSources,
                                       bool smart, bool protect);
    Base::ResultWord OpenArchiveForCommand(const std::wstring& path, std::wstring* topFolder, bool protect);
    Base::ResultWord OpenSourceArchive(const std::wstring& path, std::wstring* topFolder);
    Base::ResultWord OpenInnerTar(const std::wstring& path, std::wstring* topFolder, bool protect);
    Base::ResultWord ExtractToFolder(const std::wstring& source, bool createNamedFolder, bool deleteSources,
                                     bool writeFlag, bool protect);
    Base::ResultWord ConvertProtectedFolders();

    // What the request held.
    CommandKind GetCommandKind() const { return commandKind_; }
    const std::vector<std::wstring>& GetSources() const { return sources_; }
    const std::wstring& GetBaseDirectory() const { return baseDirectory_; }
    DummyFrame* GetFrame() const { return frame_; }
    int GetStartedMode() const { return startedMode_; }
    bool IsExclusionNoticeShown() const { return exclusionNoticeShown_; }

    // Where the operations reach the system, for the tests: Wine's processes
    // always hold a full token and keep no access lists, and a test records
    // the programs it would start. An empty function goes back to the system.
    struct Seams {
        // Whether writing into the folder needs administrator rights.
        std::function<bool(const std::wstring& folder)> needsElevation;
        // Starts the program (verb, file, parameters); true when it started.
        std::function<bool(const std::wstring& verb, const std::wstring& file, const std::wstring& parameters)>
            startProgram;
        // The protected root at or above the path; false when none.
        std::function<bool(const std::wstring& path, std::wstring& root)> findProtectedRoot;
        // Whether the folder holds a non-inherited protecting entry.
        std::function<bool(const std::wstring& folder)> isProtected;
        // Protects and unprotects a folder.
        std::function<bool(const std::wstring& folder)> protect;
        std::function<bool(const std::wstring& folder)> unprotect;
        // Opens a folder in the shell.
        std::function<void(const std::wstring& folder)> openFolder;
    };
    static Seams& SeamsForTesting();

private:
    // Writes a new request for an elevated instance and starts it with the
    // request's digest; true when it started. A refused start deletes the
    // section it wrote.
    bool HandOffElevated(const std::wstring& word, const std::wstring& baseDirectory,
                         const std::vector<std::wstring>& sources);
    void PlaceFrame(bool hasPoint, std::int64_t point);
    void RecreateOutputLogOverProcessing();

    // The device of the archive opened last; the archive manager owns it.
    ContextArchiveDevice* archiveDevice_ = nullptr;
    std::vector<std::wstring> sources_;
    std::wstring baseDirectory_;
    std::wstring sectionName_;
    std::uint32_t eachIndex_ = 0;
    CommandKind commandKind_ = kCommandNone;
    DummyFrame* frame_ = nullptr;
    bool exclusionNoticeShown_ = false;
    // The extract-to chooser's named-folder box, for the elevated hand-off.
    bool namedFolderChosen_ = false;

    std::wstring requestDigest_;
    int startedMode_ = 0;
    // What ReadRequest found beside the kind: the point the menu was used at.
    bool hasMousePosition_ = false;
    std::int64_t mousePosition_ = 0;
    // Set when the request was refused before its word was looked at.
    bool requestRefused_ = false;

    // ---- Compression, mail and add words ----
public:
    Base::ResultWord CompressWithDialog();
    Base::ResultWord CompressToArchive();
    Base::ResultWord CompressEach();
    Base::ResultWord MailFiles();
    Base::ResultWord CompressAndMail();
    Base::ResultWord AddToArchive();
    // The request for an archive path in the default format.
    void MakeDefaultCompressRequest(const std::wstring& archivePath, CompressRequest& request);
    Base::ResultWord RunCompress(CompressRequest& request);
    // The compress job; the overhead is what a self-extractor adds (0 for a
    // plain archive), the self-extractor request the build that follows.
    Base::ResultWord CompressFiles(CompressRequest& request, std::uint64_t overhead, SfxBuildRequest* sfx);
    Base::ResultWord CompressThroughTar(CompressRequest& request);
    Base::ResultWord AddFilesToArchive(const std::vector<std::wstring>& paths);

    // Where the compression words reach what a test replaces: the dialog
    // shown modally (an empty function shows it), and the number of
    // processors (0: the system's).
    struct CompressSeams {
        std::function<INT_PTR(NewArchiveDlg& dialog)> showDialog;
        std::uint32_t processors = 0;
    };
    static CompressSeams& CompressSeamsForTesting();

    // ---- Test, repair, mount and self-extractor words ----
public:
    // "test": every source through one open-and-test job, or through its
    // inner tar.
    Base::ResultWord TestArchives();
    Base::ResultWord TestOneArchive(const std::wstring& path);
    Base::ResultWord OpenAndTestArchive(const std::wstring& path);
    // "repair": every "path" or "path|format index" into a new ".repair"
    // file beside it; always 1, the outcome is in the activity log.
    Base::ResultWord RepairArchives();
    Base::ResultWord RepairOneArchive(const std::wstring& path, std::int32_t formatIndex);
    // "mountimage": the first source as a disk image; always 1.
    Base::ResultWord MountImage();
    // "makesfx": the self-extractor dialog over the sources, then a build
    // straight from a KOB archive (mode 0), from a converted archive (1) or
    // from the sources compressed first (2).
    Base::ResultWord MakeSelfExtractor();
    Base::ResultWord RunSelfExtractorDialog();
    Base::ResultWord PrepareSelfExtractorSource(const std::wstring& archivePath, bool splitRequested,
                                                bool encryptionRequested, std::uint32_t& mode);

private:
    Base::ResultWord BuildSelfExtractorFromFiles(SfxBuildRequest& request, std::int32_t kobFormat,
                                                 const Common::Helper::FormatInfo& kobInfo);
};

// The shell-command controller of the process, for the engine-event
// handlers; null while none exists.
Manager* GetController();

// The command kind of a command word (compared without regard to case) for
// the number of sources read; kCommandNone for any other word.
CommandKind KindOfCommandWord(const std::wstring& word, std::size_t sourceCount);

// Where the frame goes for a monitor's work area: left at the middle of the
// area, the area's top and height, width 0.
RECT FrameRectForWorkArea(const RECT& workArea);
// The point of a MousePosition value: x the high half, y the low, signed.
POINT PointOfMousePosition(std::int64_t value);

// Handles this thread's messages until the mediator's plug-ins are loaded or
// the program is asked to quit (the quit is posted again for the loop that
// ends the process). False when it ended on a quit.
bool PumpUntilPluginsLoaded(const Mediator& mediator);

} // namespace Context
