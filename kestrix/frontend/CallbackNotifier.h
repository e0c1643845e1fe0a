#pragma once
// The one object through which an extraction job of the extraction window
// talks to the user interface. The job's worker and the engine's extraction
// threads call its seven callback interfaces; it keeps the job's shared state
// (target, current archive, progress per thread, the password, the overwrite
// decision) and carries every event to the window as a message. Questions are
// sent and block the asking thread until the window answers; progress and item
// texts are reported at most once per 100 ms.
//
// Messages, all to the window handle given at construction (S sent, P posted):
//   WM_KX_SET_TARGET        S  wParam bit 0 create folder, bit 1 protection; lParam target folder text
//   WM_KX_ARCHIVE_COUNT     S  wParam archive count
//   WM_KX_BEGIN_ARCHIVE     S  wParam archive index; lParam archive path
//   WM_KX_SUSPICIOUS_ITEM   S  wParam finding 1-3; lParam extension with its dot;
//                              reply 7 skips the archive, 12 asks for a safe folder
//   WM_KX_OUTPUT_FOLDER     S  lParam output folder of the archive
//   WM_KX_EXCLUDED_ITEMS    S  the archive holds items of an excluded extension (once per archive)
//   WM_KX_RESET_PROGRESS    S
//   WM_KX_GET_RUN_GATE      S  reply: manual-reset event, signalled while the job may run
//   WM_KX_GET_CANCEL_EVENT  S  reply: manual-reset event, signalled once the job is cancelled
//   WM_KX_GET_JOB_SIGNALS   S  reply: the window's KestrixJobSignals, or 0 when it keeps none
//   WM_KX_PROGRESS          S  lParam new KestrixProgressRecord, freed by the window with delete
//   WM_KX_ITEM_TEXT         P  lParam new wchar_t[] text, freed by the window with delete[]
//   WM_KX_ASK_PASSWORD      S  wParam 1 when the previous password was wrong; lParam item name;
//                              reply: new wchar_t[] password (freed here with delete[]) or 0 when cancelled
//   WM_KX_ASK_OVERWRITE     S  lParam CConflictRecord; reply 0 goes on with the policy the
//                              window wrote into the record, anything else is the item's result
//   WM_KX_ITEM_RESULT       P  wParam 0: lParam IExtractResult holding one reference, released by the window;
//                              wParam kItemResultBatch: lParam new std::shared_ptr<CItemResultBatch>, deleted
//                              by the window, whose Take gives the results gathered since (each holding one
//                              reference, released by the window);
//                              wParam kItemResultAmends: lParam IExtractResult holding one reference, which
//                              replaces the result given before for the same item (its file was replaced
//                              by a later one)
//   WM_KX_ARCHIVE_RESULT    S  wParam archive state (2-7)
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/engine/ExtractInterfaces.h"
#include "kestrix/frontend/TargetClaims.h"

enum : UINT {
    WM_KX_SET_TARGET = WM_USER + 4,
    WM_KX_ARCHIVE_COUNT = WM_USER + 5,
    WM_KX_BEGIN_ARCHIVE = WM_USER + 6,
    WM_KX_SUSPICIOUS_ITEM = WM_USER + 7,
    WM_KX_OUTPUT_FOLDER = WM_USER + 8,
    WM_KX_EXCLUDED_ITEMS = WM_USER + 9,
    WM_KX_RESET_PROGRESS = WM_USER + 10,
    WM_KX_GET_RUN_GATE = WM_USER + 11,
    WM_KX_GET_CANCEL_EVENT = WM_USER + 12,
    WM_KX_PROGRESS = WM_USER + 13,
    WM_KX_ITEM_TEXT = WM_USER + 14,
    WM_KX_ASK_PASSWORD = WM_USER + 15,
    WM_KX_ASK_OVERWRITE = WM_USER + 16,
    WM_KX_ITEM_RESULT = WM_USER + 18,
    WM_KX_ARCHIVE_RESULT = WM_USER + 19,
    WM_KX_GET_JOB_SIGNALS = WM_USER + 20,
};

// The run gate and the cancel event as flags that cost nothing to read. Every
// report of every item looks at them, and a wait on an event, even one that
// returns at once, is a call into the system. A window that keeps them sets
// a flag before it signals the cancel event or closes the gate, and clears it
// after it resets the event or opens the gate; the events stay what a worker
// waits on. A notifier whose window keeps none asks the events every time.
struct KestrixJobSignals {
    std::atomic<bool> cancelled {false};
    std::atomic<bool> paused {false};
};

// Item results on their way to the window. The extraction threads add
// results; one message is posted for what gathers within a report interval,
// and the window takes everything gathered when that message arrives, so the
// window handles results in batches and no thread waits for it.
class CItemResultBatch {
public:
    ~CItemResultBatch();
    // Adds a result (with the reference the caller gave up); true when the
    // caller must now post the batch's message: none is waiting and the last
    // one went at least `interval` ms before `now`.
    bool Add(NKestrix::IExtractResult* result, std::uint64_t now, std::uint64_t interval);
    // True when results wait and no message for them does: the caller must
    // post one now.
    bool NeedsPost(std::uint64_t now);
    // Everything gathered; the next result needs a new message.
    std::vector<NKestrix::IExtractResult*> Take();

private:
    std::mutex lock_;
    std::vector<NKestrix::IExtractResult*> results_;
    bool posted_ = false;
    std::uint64_t lastPost_ = 0;
};
inline constexpr WPARAM kItemResultBatch = 1;
// wParam of a WM_KX_ITEM_RESULT that replaces an earlier result of its item.
inline constexpr WPARAM kItemResultAmends = 2;

// Replies of the window to WM_KX_SUSPICIOUS_ITEM.
inline constexpr LRESULT kSuspicionReplySkip = 7;
inline constexpr LRESULT kSuspicionReplySafeFolder = 12;

// The job must go to an elevated instance that extracts into a safe folder.
inline constexpr HRESULT KX_E_RELAUNCH_PROTECTED = static_cast<HRESULT>(0xA0530096);

// An item a cancel stopped before its file was settled, with the target it
// would have had. Its row tells what became of the item when a question
// ended only its archive; a job the user stopped lists only what it touched.
struct CPlannedItem : NKestrix::_EXTRACT_CURRENT_ITEM {};

struct KestrixProgressRecord {
    std::uint64_t completed;
    std::uint64_t total;
};
static_assert(sizeof(KestrixProgressRecord) == 16, "the window reads the record as two 64-bit numbers");

// Shared with the window while WM_KX_ASK_OVERWRITE is answered: the window
// reads the item and the existing file, and writes the policy and the
// apply-to-all flag back.
struct CConflictRecord {
    NKestrix::IFileItem* item = nullptr; // holds one reference while the question is open
    std::wstring existingPath;
    std::int32_t policy = 0;     // ConflictPolicy
    std::int32_t applyToAll = 0; // nonzero: no further question for the notifier's life
    // The n of the "name (n).ext" a rename takes, with the names other items
    // of the archive hold counted; -1 when the asker did not say.
    std::int32_t renameNumber = -1;
};

// The name of the single payload of a gzip, bzip2, xz, lzma, Z or zstd
// archive: the archive's base name, with ".tar" added for the short forms of
// the compressed tar names (".tgz", ".tbz", ".txz" ...).
std::wstring MakeSingleStreamItemName(const std::wstring& archivePath);

// This process's folder for intermediate files ("%TEMP%Kestrix\<process id>"),
// created on first use; empty when the temporary path cannot be read.
const std::wstring& GetProcessTempFolder();
// Deletes this process's temporary folder with everything in it; other
// processes' folders beside it stay.
void DeleteProcessTempFolder();

class CCallbackNotifier
    : public NKestrix::TUnknown<NKestrix::ISetTargetInfo, NKestrix::IArchiveInfo, NKestrix::IExtractProgress,
                                NKestrix::ISetItemText, NKestrix::ICryptoGetTextPasswordOfItem, NKestrix::IGetItemInfo,
                                NKestrix::ISetExtractResult> {
public:
    // Asks the window for its run gate and cancel event; the window must exist
    // and keeps owning both handles.
    explicit CCallbackNotifier(HWND window);

    HWND GetWindow() const { return window_; }

    // ISetTargetInfo
    HRESULT STDMETHODCALLTYPE SetTarget(BOOL createFolder, BOOL protection, const wchar_t* targetFolder) override;
    HRESULT STDMETHODCALLTYPE SetUseTempFolder(BOOL useTempFolder) override;

    // IArchiveInfo
    HRESULT STDMETHODCALLTYPE SetArchiveCount(std::uint32_t count) override;
    HRESULT STDMETHODCALLTYPE BeginArchive(std::uint32_t index, const wchar_t* archivePath) override;
    HRESULT STDMETHODCALLTYPE SetArchiveFormat(const NKestrix::CFormatInfo* format) override;
    HRESULT STDMETHODCALLTYPE PrepareArchive(SevenZip::IInArchive* archive) override;
    BOOL STDMETHODCALLTYPE ShouldDeleteArchive() override;

    // IExtractProgress
    HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t total) override;
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t* completed) override;
    HRESULT STDMETHODCALLTYPE ResetProgress() override;
    std::uint64_t STDMETHODCALLTYPE GetTotal() override;
    std::uint64_t STDMETHODCALLTYPE GetCompleted() override;
    HRESULT STDMETHODCALLTYPE AddCompleted(std::uint64_t growth) override;

    // ISetItemText
    HRESULT STDMETHODCALLTYPE SetItemText(const wchar_t* text) override;

    // ICryptoGetTextPasswordOfItem
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;
    HRESULT STDMETHODCALLTYPE CryptoGetTextPasswordOfItem(const wchar_t* itemName, BSTR* password) override;
    HRESULT STDMETHODCALLTYPE SetPasswordWrong() override;
    // A password the user already gave for this job (asked before the window
    // showed): the next request takes it without a question.
    void AdoptPassword(const std::wstring& password);

    // IGetItemInfo
    HRESULT STDMETHODCALLTYPE GetItemPath(NKestrix::IFileItem* item, BSTR* path) override;
    HRESULT STDMETHODCALLTYPE GetNewFilePath(NKestrix::IFileItem* item, BSTR* path) override;
    HRESULT STDMETHODCALLTYPE GetItemSize(NKestrix::IFileItem* item, std::uint64_t* size) override;

    // ISetExtractResult
    HRESULT STDMETHODCALLTYPE OnItemResult(NKestrix::IExtractResult* result) override;
    HRESULT STDMETHODCALLTYPE OnArchiveResult(std::int32_t state) override;

    // The output folder of the current archive.
    const std::wstring& GetOutputFolder() const { return outputFolder_; }

protected:
    ~CCallbackNotifier() override;

private:
    using ProgressMap = std::map<DWORD, std::pair<std::uint64_t, std::uint64_t>>;

    bool IsCancelled() const;
    bool IsSingleStreamFormat() const;
    void PostItemText(const std::wstring& text);
    void FlushItemText();
    // Posts the batch's message when results wait without one; done with each
    // progress report, before every question and at the archive's end.
    void FlushItemResults();
    void PostItemResults();
    HRESULT PrepareSafeFolder(const std::wstring& base);
    // Moves an existing file aside so that the new one can be written; it comes
    // back when the item fails and goes once the item succeeded.
    HRESULT SetAsideExistingFile(const std::wstring& path);
    // Decides where an item goes when its target is taken (by a file or by
    // another item of the archive) and claims the target; `full` may change.
    HRESULT SettleTarget(NKestrix::IFileItem* item, std::wstring& full);
    // GetItemPath without its check for a cancel, for callers that made it.
    HRESULT ReadItemPath(NKestrix::IFileItem* item, BSTR* path);
    void NoteItemOutcome(const std::wstring& target, const std::shared_ptr<NKestrix::_EXTRACT_RESULT_INFO>& record);
    // Tells the window that the item of `record` lost its file to a later
    // item of the same name.
    void ReportReplacedItem(const std::shared_ptr<const NKestrix::_EXTRACT_RESULT_INFO>& record);
    void FinishThreadTargets();
    void SettleAllSetAsideFiles();

    HWND window_;
    HANDLE runGate_ = nullptr;
    HANDLE cancelEvent_ = nullptr;
    const KestrixJobSignals* signals_ = nullptr;
    BOOL createFolder_ = FALSE;
    BOOL protection_ = FALSE;
    std::wstring targetFolder_;
    std::wstring safeFolderPrefix_;
    std::wstring archivePath_;
    const NKestrix::CFormatInfo* format_ = nullptr;
    BOOL useTempFolder_ = FALSE;
    std::set<std::wstring> tempFiles_;
    std::wstring outputFolder_;
    BOOL safeFolderMade_ = FALSE;

    std::mutex progressLock_;
    std::shared_ptr<ProgressMap> progress_;
    std::uint64_t progressTick_ = 0;
    std::uint64_t itemTextTick_ = 0;
    // The newest item name not yet shown, posted with the next progress
    // report, so that the display ends on the file being written.
    std::mutex itemTextLock_;
    std::wstring pendingItemText_;
    bool itemTextPending_ = false;
    std::shared_ptr<CItemResultBatch> itemResults_ = std::make_shared<CItemResultBatch>();

    BOOL havePassword_ = FALSE;
    BOOL passwordWrong_ = FALSE;
    std::mutex passwordLock_;
    std::wstring password_;
    std::map<std::wstring, std::int32_t> promptCounts_;
    // Counts the passwords the user entered. Each worker thread keeps the
    // count of the password it was given: its attempt proves only that one
    // wrong, never a newer one entered at another worker's prompt meanwhile.
    std::uint32_t passwordEntry_ = 0;
    std::map<DWORD, std::uint32_t> passwordEntryOfThread_;

    std::mutex conflictLock_;
    std::wstring excludedExtensions_;
    CConflictRecord conflict_;
    // Files set aside for an overwrite, by what Windows makes of the target
    // path: where the old file waits, whether the item failed (so far: until
    // its result says otherwise), and the target as the item wrote it.
    struct SetAsideFile {
        std::wstring path;
        bool failed = true;
        std::wstring target;
        // The item of the archive that wrote the file set aside, if one did:
        // its result changes once the file is gone for good.
        std::shared_ptr<const NKestrix::_EXTRACT_RESULT_INFO> writer;
    };
    using ResultRecord = std::shared_ptr<const NKestrix::_EXTRACT_RESULT_INFO>;
    // The item of the archive whose file is at a target, by target key.
    std::map<std::wstring, ResultRecord> writtenBy_;
    // Items whose files a later item of their name deleted.
    std::vector<ResultRecord> replacedItems_;
    CTargetClaims claims_;
    std::map<std::wstring, SetAsideFile> setAside_;
    std::uint32_t setAsideCounter_ = 0;
};
