#pragma once
// The mode controller of the main-window modes. It builds and owns the main
// frame and the view handler, keeps the recent-archive list, the runner
// threads of extract-and-run with their folders, the pending re-store of
// edited files and the entry kinds of the open archive, and carries out
// every archive operation the main window offers.

#include "app/MRUList.h"
#include "commands/WritePasswordCallback.h"
#include "common/FileInfo.h"
#include "platform/SelectionKinds.h"
#include "ui/controllers/CompressRequests.h"
#include "ui/controllers/DropTask.h"
#include "ui/controllers/EditRecords.h"
#include "ui/controllers/ExtractRequests.h"
#include "ui/controllers/ListRows.h"
#include "ui/controllers/ModeCommands.h"
#include "ui/controllers/ModeManager.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class ArchiveNameSpace;
class CDialog;
class BaseNameSpace;
class Executer;
class ImageCache;
struct ExecuteRequest;
class MektoMain;
class MektoTreeCtrl;
class MektoMainListCtrl;
class MektoListItem;
class TemporaryFiles;
struct MediaSelectionSummary;

// Filled by an open that failed for another reason than a cancel: whether the
// format had been recognised, and then its index in the format collection.
struct OpenFailureInfo {
    std::int32_t recognised = 0;
    std::int32_t format = -1;
};

namespace GUI {

class ViewHandler;

class Manager : public ModeManager {
public:
    // The registry key of the recent-archive list, below HKEY_CURRENT_USER.
    static constexpr const wchar_t* kRecentKey = L"Software\\Quorbel\\Mekto\\MRUOpen";
    // Messages of the controller to the main frame and its windows.
    static constexpr UINT kRefreshMessage = WM_APP + 11;          // 32779
    static constexpr UINT kArchiveOpenedMessage = WM_APP + 14;    // 32782
    static constexpr UINT kCompressPathsMessage = WM_APP + 54;    // 32822
    static constexpr UINT kOpenArgumentMessage = WM_APP + 55;     // 32823
    // How opening the archive named on the command line ended (1 until it
    // was tried): the process's exit code tells it when the window closes.
    Base::ResultWord startArgumentResult = 1;
    static constexpr UINT kModifierKeysMessage = WM_APP + 64;     // 32832
    // The frame's notice that the plug-ins are loaded, while Run waits.
    static constexpr UINT kPluginsReadyMessage = WM_APP + 400;
    // To the frame from the worker: rows of the archive being opened wait to be shown.
    static constexpr UINT kLoadingRowsMessage = WM_APP + 401;
    // The most rows shown while an archive is read: enough for the window's
    // first screens, cheap to copy however long the archive.
    static constexpr std::uint32_t kMostLoadingRows = 2000;
    // Results of the open.
    static constexpr Base::ResultWord kFileEmpty = 0x2001000;
    static constexpr Base::ResultWord kFormatNotSupported = 0x2000E00;
    static constexpr Base::ResultWord kUpgradeNeeded = 0x2000F00;
    static constexpr Base::ResultWord kNoArchiveOpen = 0x1000000;

    // Remembers the passwords typed for entries run from the archive, so
    // that their edited copies are stored back with the same password.
    class PasswordHandler : public WritePasswordCallback {
    public:
        Base::ResultWord GetPassword(ArcCmdBase* command, const wchar_t** password) override;
        void SetPassword(std::int32_t entry, const wchar_t* text);
        // The same lookup by entry index, for the callers that hold no command.
        const wchar_t* Find(std::int32_t entry) const;
        std::size_t GetTextCount() const { return texts_.size(); }

    private:
        std::map<std::int32_t, const wchar_t*> byEntry_;
        std::set<std::wstring> texts_;
    };

    // The open command: classifies the entries into the controller's entry
    // kinds as the scan lists them.
    class ManagerCmdOpen : public CmdOpen {
    public:
        explicit ManagerCmdOpen(Manager* controller, ArchiveDevice* device = nullptr)
            : CmdOpen(device), controller_(controller)
        {
        }
        ~ManagerCmdOpen() override;
        Base::ResultWord OnJobState(srnd::PhaseBeginRecord* record) override;
        Base::ResultWord OnJobResult(srnd::PhaseEndRecord* record) override;
        Base::ResultWord OnProgress(srnd::ProgressRecord* record) override;

    private:
        void Classify();
        // Hands the window the rows of the top folder listed since the last
        // report, up to kMostLoadingRows in all.
        void CollectLoadingRows();

        Manager* controller_;
        std::uint32_t classified_ = 0;
        std::uint32_t looked_ = 0;
        std::uint32_t loadingRows_ = 0;
        std::set<std::wstring> loadingFolders_;
        Common::Helper::FileInfoList entries_;
    };

    // An extraction whose typed passwords are remembered per entry.
    class ExeCmdExtract : public CmdExtract {
    public:
        explicit ExeCmdExtract(Manager* controller) : controller_(controller) {}
        ~ExeCmdExtract() override;
        Base::ResultWord RequestPassword(const wchar_t* current, std::wstring& password,
                                         std::uint32_t attempt) override;

    protected:
        Manager* controller_;
    };

    // The extraction of a temporary-archive run: every file it writes is
    // recorded, files already in the folder are kept, and the extracted media
    // are summarised when the job ends.
    class AutoRunCmdExtract : public ExeCmdExtract {
    public:
        AutoRunCmdExtract(Manager* controller, const std::wstring& folder, ArchiveNameSpace* node,
                          MediaSelectionSummary* summary, const std::shared_ptr<TemporaryFiles>& files);
        ~AutoRunCmdExtract() override;
        Base::ResultWord OnJobResult(srnd::PhaseEndRecord* record) override;
        Base::ResultWord OnItemEnd(srnd::ItemEndRecord* record) override;
        Base::ResultWord ConfirmOverwrite(std::uint32_t entry, const wchar_t* existingPath) override;
        Base::ResultWord SummarizeFolder(BaseNameSpace* node, MediaSelectionSummary* summary);
        Base::ResultWord SummarizeListedRows(MediaSelectionSummary* summary);

    private:
        bool Stopped();

        std::shared_ptr<TemporaryFiles> files_;
        MediaSelectionSummary* summary_;
        std::wstring folder_;
        ArchiveNameSpace* node_;
    };

    // The re-store job of edited files; its password is set for one run.
    class UpdateCommand : public CmdModify {
    public:
        using ArcCmdBase::SetCurrentPassword;
    };

    Manager();
    ~Manager() override;

    // ---- the mode manager's operations
    void BeginCommand(bool clearLog) override;
    Base::ResultWord EndCommand(Base::ResultWord result, bool forceLog) override;
    void SetTitle(const std::wstring& path) override;
    Base::ResultWord Run(int startMode) override;
    Base::ResultWord CreateUI() override;
    void DestroyUI() override;
    Base::ResultWord Initialize() override;
    void ShowOptions(int page) override;
    Base::ResultWord TestArchive(const std::wstring& path) override;
    void OnCommandKindChanged(CommandKind kind) override;
    void OnModifierKeyChanged() override;
    void OnExecuterFinished(void* runner) override;
    void OpenOutputFolder() override;
    // Records the start mode the mediator decided.
    Base::ResultWord Start() override;

    // The start mode at Start; 0 before.
    int GetStartedMode() const { return startedMode_; }

    // ---- opening and closing
    Base::ResultWord OpenArchive(const std::wstring& path, OpenFailureInfo* info);
    // The info, when given, tells why an open that failed did.
    Base::ResultWord OpenRecentArchive(std::size_t index, OpenFailureInfo* info = nullptr);
    Base::ResultWord ReopenWithCodePage();
    Base::ResultWord OpenArchiveFile(const std::wstring& path, OpenFailureInfo* info, std::uint32_t openMode);
    Base::ResultWord OpenArchiveCore(const std::wstring& path, OpenFailureInfo* info, std::uint32_t openMode);
    Base::ResultWord OpenInnerTar(const std::wstring& outerPath, OpenFailureInfo* info);
    Base::ResultWord CloseArchive();
    Base::ResultWord DeleteArchiveFile();
    // Every entry of the open archive extracted into the folder, without dialogs.
    Base::ResultWord ExtractAllCore(const std::wstring& targetFolder);
    // Whether the work space shown reports an open archive.
    bool IsArchiveOpen() const;

    // ---- runners and temporaries
    void ReleaseTemporaries();
    void StopExecuters();
    std::size_t RemoveExecuter(Executer* runner);
    // Hands a started runner to the controller, which deletes it.
    void AddExecuter(Executer* runner) { runners_.push_back(runner); }
    std::size_t GetExecuterCount() const { return runners_.size(); }
    // Whether files of the open archive were extracted to run them.
    bool HasTemporaryArchive() const { return temporaryArchive_ != nullptr; }
    UpdateCommand& GetUpdateCommand() { return updateCommand_; }
    const std::map<std::int32_t, std::wstring>& GetChangedEntries() const { return changedEntries_; }
    bool HasChangedFiles() const { return changedFiles_; }
    PasswordHandler* GetPasswordHandler() const { return passwordHandler_; }
    void SetPasswordHandler(PasswordHandler* handler) { passwordHandler_ = handler; }
    // The frame owned by the controller; null before CreateUI and after its
    // window went.
    MektoMain* GetMainFrame() const { return frame_; }
    // The frame's notices: the plug-ins are loaded, or its window is going.
    void WakeRunWait();
    void OnFrameDestroyed();
    ViewHandler* GetViewHandler() const { return viewHandler_; }
    MRUList& GetRecentList() { return recentList_; }

    // ---- the entry kinds of the open archive
    SelectionKindFlags& GetEntryKinds() { return entryKinds_; }
    static constexpr std::uint16_t kEntryImage = SelectionKindFlags::kItemViewableImage;
    std::uint16_t GetEntryFlags(int entry) const;
    void SetEntryFlags(std::vector<std::uint16_t> flags) { entryKinds_.itemFlags = std::move(flags); }
    bool AreThumbnailsAllowed() const { return thumbnailsAllowed_; }
    // The image-preview switch: the main list's preview tip, cache hints and key checks.
    BOOL IsImagePreviewEnabled() const { return imagePreview_; }
    void SetImagePreviewEnabled(BOOL enabled) { imagePreview_ = enabled; }

    // ---- rows of the main list
    // The archive entry a row shows (-1 for none) and the row showing an
    // entry (-1 for none), over the view handler's rows; a listing set by a
    // caller without a view handler stands in for them.
    int GetRowEntryIndex(int row) const;
    int FindListIndexByEntryId(int entry) const;
    void SetListingEntries(std::vector<int> rowEntries) { rowEntries_ = std::move(rowEntries); }
    // The entry record of a row, sharing it; an empty record for a row
    // beyond the row set.
    Common::Helper::FileInfo GetRowFileInfo(int row) const;
    void SetRowRecords(std::vector<Common::Helper::FileInfo> rows) { rowRecords_ = std::move(rows); }
    // Appends the entry index of every entry at or below the folder node.
    void CollectFolderEntries(BaseNameSpace* node, std::vector<std::int32_t>& entries);

    // The main list whose selection the commands act on.
    void SetMainList(HWND list) { mainList_ = list; }
    HWND GetMainList() const;
    int GetSelectedCountExceptParent() const;
    int GetFirstSelectedRow() const;

    // --- the browsing controls (the frame's, or a caller's when it has none)
    MektoTreeCtrl* GetFolderTree() const;
    void SetFolderTree(MektoTreeCtrl* tree) { folderTree_ = tree; }
    MektoMainListCtrl* GetMainListCtrl() const;
    void SetMainListCtrl(MektoMainListCtrl* list) { mainListCtrl_ = list; }

    // The program that answers "which program?" after a run that could not
    // start; tests replace the dialog (null goes back to it).
    using ProgramChooser = bool (*)(std::wstring& program, HWND parent);
    void SetProgramChooserForTesting(ProgramChooser chooser) { programChooser_ = chooser; }
    // Tests stand in a temporary-archive record (files of the open archive
    // run from a temporary folder) without running anything.
    void SetTemporaryArchiveForTesting(std::shared_ptr<TemporaryFiles> record) { temporaryArchive_ = std::move(record); }

    // ---- compressing and adding files
    // A whole command: the archive is written, then opened in the window.
    Base::ResultWord CreateArchive(const CompressRequest& request);
    // The compress job itself; a gzip or bzip2 target goes through CompressThroughTar.
    Base::ResultWord CompressFiles(const CompressRequest& request);
    // A tar of the sources in a work folder of its own, then the tar compressed into the target.
    Base::ResultWord CompressThroughTar(const CompressRequest& request);
    // A whole command: the files are added, then the archive is reopened at the same folder.
    Base::ResultWord AddFilesToArchive(const AddRequest& request);
    // The add job itself.
    Base::ResultWord AddFiles(const AddRequest& request);
    // The folder inside the archive where added files go (AddRequest::TargetMode).
    std::wstring GetDropTargetFolder(std::int32_t targetMode);

    // ---- converting, splitting and combining
    // A whole command: the open archive written into a new file, then opened.
    // An empty password is none; a null comment keeps none.
    Base::ResultWord ConvertArchive(const std::wstring& target, std::int32_t format, std::int32_t preset,
                                    const wchar_t* password, std::int32_t cryptMethod, std::uint64_t splitSize,
                                    const wchar_t* comment, bool deleteSource, bool passwordSupplied);
    // The open archive written into itself with another password.
    Base::ResultWord ConvertOpenArchive(const wchar_t* password, std::int32_t cryptMethod);
    // The open archive written into itself with another password and comment.
    Base::ResultWord RewriteArchive(std::int32_t cryptMethod, const wchar_t* password, const wchar_t* comment);
    // The open archive written as a new archive in the named format.
    Base::ResultWord SaveArchiveAs(const std::wstring& formatName, const std::wstring& target);
    // The conversion job itself.
    Base::ResultWord ConvertCore(const std::wstring& target, std::int32_t format, std::int32_t preset,
                                 const wchar_t* password, std::int32_t cryptMethod, std::uint64_t splitSize,
                                 const wchar_t* comment, bool passwordSupplied);
    // A tar of the open archive in a work folder of its own, then compressed into the gzip or bzip2 target.
    Base::ResultWord ConvertThroughTar(const std::wstring& target, std::int32_t format, const wchar_t* comment);

private:
    // The re-store question before temporaries go while edits wait: the
    // edits of running programs, of the shared temporary archive's files and
    // of ended runners not yet stored. Each edit is asked about once. True
    // when edits were stored into the archive.
    bool OfferPendingEdits();
    // Stores the changed entries back into the open archive; the job's result.
    Base::ResultWord StoreChangedEntries();
    // The extracted files that programs may still change: those of running
    // runners and those of the shared temporary archive.
    std::vector<std::shared_ptr<TemporaryFiles>> WatchedFileSets() const;
    void StartRunner(const ExecuteRequest& request);
    void SendRefresh();
    void SetCommentText(const std::wstring& text);
    std::wstring GetOpenArchivePath() const;

    // Declared in the order they are made.
    MRUList recentList_ {MRUList::OpenList};
    ViewHandler* viewHandler_ = nullptr;
    MektoMain* frame_ = nullptr;
    std::vector<Executer*> runners_;
    std::vector<std::wstring> foldersToDelete_;
    UpdateCommand updateCommand_;
    bool changedFiles_ = false;
    std::map<std::int32_t, std::wstring> changedEntries_;
    SelectionKindFlags entryKinds_;
    std::shared_ptr<ImageCache> thumbnailCache_;
    std::shared_ptr<TemporaryFiles> temporaryArchive_;
    std::wstring temporaryArchivePath_;
    bool thumbnailsAllowed_ = false;
    PasswordHandler* passwordHandler_ = nullptr;

    int startedMode_ = 0;
    BOOL imagePreview_ = FALSE;
    bool offering_ = false;
    // A reopen of the same archive after edits were stored while programs of
    // the temporary archive still run: their files and runners stay.
    bool keepTemporaries_ = false;
    std::vector<int> rowEntries_;
    std::vector<Common::Helper::FileInfo> rowRecords_;
    HWND mainList_ = nullptr;
    MektoTreeCtrl* folderTree_ = nullptr;
    MektoMainListCtrl* mainListCtrl_ = nullptr;
    ProgramChooser programChooser_ = nullptr;
    HANDLE runWake_ = nullptr;

public:
    // ---- thumbnails of the image entries
    // Queues the thumbnail of the row's entry when it is an image, creating
    // and starting the cache on the first request after an open; 0 when
    // nothing was queued, the start's failure when the cache could not start.
    Base::ResultWord RequestThumbnail(int row);
    // The stored picture of the row's image entry; empty without a cache, for
    // a row without an image entry, or while none is stored.
    std::shared_ptr<Gdiplus::Image> GetThumbnail(int row) const;
    bool IsImageEntry(int row) const;
    // A result is stored for the row's entry (possibly an empty one).
    bool HasCachedImage(int row) const;
    // The PNG copy of the entry's picture; empty without a cache.
    std::wstring GetThumbnailPath(int entry) const;
    // Stops the cache, deletes its folder and switches thumbnails off until
    // the next open.
    void ReleaseThumbnails();
    ImageCache* GetThumbnailCache() const { return thumbnailCache_.get(); }
    // A picture and its copy's path for a list test without an archive,
    // answered while no cache runs.
    void SetThumbnail(int entry, std::shared_ptr<Gdiplus::Image> image, const std::wstring& path);

private:
    struct StandInThumbnail {
        std::shared_ptr<Gdiplus::Image> image;
        std::wstring path;
    };
    std::map<int, StandInThumbnail> standInThumbnails_;

public:
    // ---- editing the open archive's entries (rows are main-list rows)
    using ModeManager::SetArchivePassword;
    Base::ResultWord RenameEntry(int row, const std::wstring& newName);
    Base::ResultWord RenameCore(int row, const std::wstring& newName);
    Base::ResultWord DeleteSelectedEntries(const std::vector<int>& rows);
    Base::ResultWord DeleteEntriesCore(const std::vector<int>& rows);
    Base::ResultWord SetArchivePassword(const std::vector<int>& rows, const std::wstring& password,
                                        std::int32_t cryptIndex);
    Base::ResultWord SetPasswordCore(const std::vector<int>& rows, std::int32_t cryptIndex,
                                     const std::wstring& password);
    // Entry -1 is the archive's own comment.
    Base::ResultWord SetArchiveComment(const std::wstring& comment, std::int32_t entry);
    Base::ResultWord SetCommentCore(const std::wstring& comment, std::int32_t entry);
    Base::ResultWord ApplyEntryProperties(std::int32_t entry, const PropertyChange& change);
    Base::ResultWord ApplyEntryPropertiesCore(std::int32_t entry, const PropertyChange& change);
    Base::ResultWord ShowArchiveProperties();
    Base::ResultWord ShowEntryProperties(int row);
    // Runs a properties dialog in place of its DoModal; tests drive it (null
    // goes back to DoModal).
    using DialogRunner = INT_PTR (*)(CDialog& dialog);
    void SetDialogRunnerForTesting(DialogRunner runner) { dialogRunner_ = runner; }

    // ---- repair, test and self-extractor
    Base::ResultWord RestoreArchive(const std::wstring& sourceFormatName, const std::wstring& damagedPath,
                                    const std::wstring& outputPath, std::int32_t outputFormat);
    Base::ResultWord RepairCore(const std::wstring& sourcePath, const std::wstring& targetPath,
                                const std::wstring& sourceFormatName, std::int32_t targetFormat);
    Base::ResultWord RepairArchive(const std::wstring& path, std::int32_t recognised, std::int32_t format);
    Base::ResultWord TestArchive(const std::vector<int>& rows);
    Base::ResultWord MakeSelfExtractor();
    std::uint32_t GetSfxBuildMode(bool splitRequested, bool encryptionRequested);

    // ---- disk files dropped onto the folder tree (target mode 1) or the
    // main list (target mode 2)
    // Opens the dropped archive, makes a new archive of the paths or adds
    // them to the open archive, asking when more than one of these applies;
    // 1 when nothing was done.
    Base::ResultWord HandleDroppedFiles(const std::vector<std::wstring>& paths, std::int32_t targetMode);
    // True after reporting the first path another program holds.
    bool CheckDroppedAccess(const std::vector<std::wstring>& paths);
    // The tasks the drop allows and the one proposed (0 open, 1 new archive,
    // 2 add, -1 none).
    int ClassifyDrop(const std::vector<std::wstring>& paths, DropOptions& options);
    // The task the user chose (-1 cancelled); the only possible one without asking.
    int ChooseDropTask(const DropOptions& options, int proposed, DropTaskChoice& choice);
    Base::ResultWord CompressDroppedFiles(const std::vector<std::wstring>& paths);
    Base::ResultWord AddDroppedToOpenArchive(const std::vector<std::wstring>& paths, const DropTaskChoice& choice,
                                             std::int32_t targetMode);
    // A whole command: the paths are added, then the archive is reopened at the same folder.
    Base::ResultWord AddDroppedPaths(const std::vector<std::wstring>& paths, const AddRequest& record);
    // The add job itself (the record's sources are not read).
    Base::ResultWord AddDroppedPathsCore(const std::vector<std::wstring>& paths, const AddRequest& record);
    void ClearDropHighlight();

private:
    // Reopens the archive and selects the folder that was selected before;
    // the reopen's result.
    Base::ResultWord ReopenAtSameFolder();
    INT_PTR RunDialog(CDialog& dialog);
    DialogRunner dialogRunner_ = nullptr;

public:
    // ---- extracting the open archive's entries
    // Whole commands of the frame: every entry, or the entries of the rows.
    Base::ResultWord ExtractAll(const std::wstring& targetFolder, bool deleteArchive, bool openFolder);
    Base::ResultWord ExtractEntries(const std::vector<int>& rows, const std::wstring& targetFolder, bool deleteArchive,
                                    bool openFolder);
    // The extraction cores every extracting operation reuses.
    Base::ResultWord ExtractAllCore(const ExtractRequest& request);
    Base::ResultWord ExtractAllWith(const ExtractRequest& request, CmdExtract& command);
    Base::ResultWord ExtractEntriesCore(const ExtractRequest& request, const ExtractItems& items);
    Base::ResultWord ExtractEntriesWith(const ExtractRequest& request, CmdExtract& command,
                                        std::map<std::int32_t, std::wstring>* renamed, const ExtractItems& items);
    // Choosing the entries: every entry, or those of the items; the second
    // answers how many indices it put into `chosen`.
    Base::ResultWord AddAllEntries(CmdExtract& command);
    std::size_t AddSelectedEntries(CmdExtract& command, std::vector<std::int32_t>& chosen, const ExtractItems& items);
    // Marks one entry after the exclusion list and the suspicious-file
    // warning: 1 (marked or left out), 1025 (the safe folder took over),
    // 3840 (refused), or the failure that stops the extraction.
    Base::ResultWord AddEntryChecked(CmdExtract& command, std::uint32_t entry, const std::wstring& path);
    std::size_t CollectRenamedEntries(std::map<std::int32_t, std::wstring>& renamed, CmdExtract& command,
                                      const std::vector<std::int32_t>& entries);
    // The archive's files to the Recycle Bin; the number that failed.
    std::size_t DeleteArchiveAfterExtract(CmdExtract& command);
    // Hands the archive to an elevated instance that extracts it into the
    // safe folder: 1 when it started, 3840 when the elevation was refused,
    // else 0x64040500 (the request section is then gone).
    Base::ResultWord ExtractToSafeFolder(const std::wstring& archivePath);
    // The virus-check commands: the rows (every entry without rows)
    // extracted into a work folder that the scanner is given.
    Base::ResultWord ScanForViruses(const std::vector<int>& rows);
    // ---- running entries out of the archive
    // Opens the row's entry on a runner (run mode 1 its registered program,
    // 2 the chosen program, 3 the default program); the ".." row and folder
    // rows change the folder instead.
    Base::ResultWord RunEntries(int row, int runMode);
    // The whole archive in the shared temporary folder, then the auto-run choices.
    Base::ResultWord OpenTemporaryArchive();
    // The whole archive in a work folder, then its installer, waited for.
    Base::ResultWord RunSetup();
    // ---- entries dragged out of the window
    // Extracts the dragged rows or folder into a work folder kept until the
    // archive is closed and hands their paths to the drag's data source.
    Base::ResultWord ExtractForDragOut(const DragOutRequest& request);
    // The extraction target: the work folder, or for the tree's root item a
    // folder in it named after the archive without its extension.
    std::wstring GetDragOutFolder(const DragOutRequest& request, const std::wstring& workFolder);
    // The paths the drop gets: only files and folders that were written.
    void CollectDraggedPaths(const std::wstring& base, std::vector<std::wstring>& paths,
                             const DragOutRequest& request, bool namesOnly);
    // The program the safe-folder hand-over starts; empty for this program.
    void SetSafeFolderProgramForTesting(const std::wstring& program) { safeFolderProgram_ = program; }

    // ---- the scan of an open, as tests see it
    // Called on the worker thread at each progress report of an open's scan,
    // before the report is handled, with the number of entries listed so
    // far; a test presses the open's Cancel from it at a count it chooses.
    using ScanWatcher = std::function<void(std::uint32_t listed)>;
    void SetScanWatcherForTesting(ScanWatcher watcher) { scanWatcher_ = std::move(watcher); }

    // Shows the rows the worker queued while an archive is read (the frame's
    // kLoadingRowsMessage); nothing once that open has ended.
    void ShowLoadingRows();

private:
    // The exclusion note is shown at most once per extraction.
    bool exclusionNotePending_ = false;
    std::wstring exclusionList_;
    std::wstring safeFolderProgram_;
    ScanWatcher scanWatcher_;

    // Rows of the archive being opened, from the worker to the window.
    void QueueLoadingRows(std::vector<LoadingRow>& rows);
    void BeginLoadingRows();
    void EndLoadingRows();
    CRITICAL_SECTION loadingLock_;
    std::vector<LoadingRow> loadingQueue_;
    bool loadingPosted_ = false;
    HWND loadingWindow_ = nullptr; // set while an open may show rows
    bool showsLoading_ = false;    // UI thread only
};

// The entry index of a list row (-1 for none) and its path inside the
// archive, or its name alone; other rows leave the path as it was.
int GetRowPathForDrag(bool namesOnly, MektoListItem* row, std::wstring& path);

// The main-window controller of the process, for the frame, its sections
// and the engine-event handlers; null while none exists.
Manager* GetController();

} // namespace GUI
