#pragma once
// The task window: one modeless window that every archive command running on
// the worker thread shows while it works and after it ends. It imitates a
// modal dialog over the main window while the UI thread keeps pumping
// messages, pauses and resumes the worker through its run gate (message 32810
// from the mode manager around its prompts, and the Pause button), asks
// before a cancel, writes the extraction history, carries a batch of archives
// from one to the next, and at the end either closes by itself or shows the
// result: a header picture by task kind and result, and one of the result
// pages (Open Folder and Close replace Pause and Cancel).

#include "ui/controllers/LogItemProviders.h"
#include "ui/toolkit/DialogLists.h"
#include "ui/toolkit/GaugeControls.h"
#include "ui/toolkit/ImageControls.h"
#include "ui/toolkit/ImitateModalDialog.h"
#include "ui/toolkit/LinkStatic.h"
#include "ui/toolkit/PanelControls.h"

#include "platform/ResultWords.h"
#include "platform/SyncObjects.h"

#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ArchiveWorker;
struct JobResultRecord;

// What the result pages are shown with: the task's outermost command kind,
// its result, the entries of its archives and the log's two counters.
struct ProcessingResultContext {
    std::int32_t outermostKind = 0;
    Base::ResultWord result = 0;
    std::int32_t entryTotal = 0;
    std::int32_t succeeded = 0;
    std::int32_t failed = 0;
};

// The white header of the window: one picture per task kind and result.
class ProcessingTopPage : public BaseDialog {
public:
    ProcessingTopPage();

    // Posted to the page to load and draw the picture of its kind.
    static constexpr UINT kShowHeaderMessage = WM_USER + 10;

    // Loads the picture of the kind (the wider one beside the banner); kind 0
    // and kinds above 18 keep the picture there is.
    void ShowHeaderImage();
    // The PNG resource of a header kind, 0 for none.
    static UINT HeaderPicture(int kind, bool banner);

    int headerKind = 0;
    bool banner = false;
    // The resource last drawn (0 before the first).
    UINT ShownPicture() const { return m_shownPicture; }

protected:
    void CanClose(BOOL byOk, BOOL* allow) override;
    afx_msg LRESULT OnShowHeader(WPARAM, LPARAM);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();

    std::shared_ptr<Gdiplus::Bitmap> m_image;
    COLORREF m_background = RGB(255, 255, 255);
    UINT m_shownPicture = 0;

    DECLARE_MESSAGE_MAP()
};

// The page shown while a task runs: two gauges (or one, for engines that
// report only the whole task), their percentages, the time and the current
// file's name, and the process priority.
class ProcessingMidProgressPage : public BaseDialog {
public:
    ProcessingMidProgressPage();

    // Resets the counters and starts the refresh; E = 1 shows the estimate.
    void Begin(int estimate);
    void Stop();
    void Pause();
    void Resume();
    // A part of the task (a size, or the next volume's); 1.
    int AddTotal(std::uint64_t amount);
    // Progress of the current file; 1.
    int SetFileProgress(std::uint64_t done, std::uint64_t total);
    // Progress of the whole task, for engines without per-file progress:
    // done 0 switches the page to its single gauge; 768 while it shows two.
    Base::ResultWord SetTotalProgress(std::uint64_t done, std::uint64_t total);
    // The engine finalises the job: "Completing Task..." with a bouncing gauge.
    void Finish();
    // Selects the priority entry and gives the process its class.
    void SetPriority(int index);
    void SetFileName(const std::wstring& name) { m_fileName = name; }
    void Refresh();
    void UpdateTimeText();

    int TotalPercent() const { return m_totalPercent; }
    int FilePercent() const { return m_filePercent; }
    DWORD StartTick() const { return m_startTick; }
    MektoSkinGauge& TotalGauge() { return m_totalGauge; }
    MektoSkinGauge& FileGauge() { return m_fileGauge; }
    bool IsSingleGauge() const { return m_singleGauge; }

    // The clock of the page's times; tests give it another (null goes back).
    using TickSource = DWORD(WINAPI*)();
    static void SetTickSource(TickSource source);
    static DWORD Now();

    static constexpr UINT_PTR kRefreshTimer = 0;
    static constexpr UINT_PTR kBounceTimer = 1;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void CanClose(BOOL byOk, BOOL* allow) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPriorityChanged();
    void PostPercent(bool paused);
    void UpdateTotalLabel();
    void Layout();

    MektoSkinGauge m_totalGauge {MektoSkinGauge::DelayedRepaint{}};
    MektoSkinGauge m_fileGauge {MektoSkinGauge::DelayedRepaint{}};
    FontEx m_boldFont;
    std::uint64_t m_part = 0;        // A
    std::uint64_t m_summed = 0;      // S
    std::uint64_t m_done = 0;        // D
    std::uint64_t m_fileTotal = 0;   // F
    std::uint64_t m_fileDone = 0;    // f
    std::uint64_t m_fileCounted = 0; // f0
    int m_totalPercent = 0;
    int m_filePercent = 0;
    DWORD m_startTick = 0;
    DWORD m_pauseTick = 0;
    int m_estimate = 0;
    bool m_bounceUp = true;
    int m_bouncePosition = 0;
    bool m_singleGauge = false;
    int m_laidOutSingle = -1;
    std::wstring m_fileName;

    DECLARE_MESSAGE_MAP()
};

// Page 0: the created archive files, with e-mail, copy and test buttons.
class ProcessingMidCompressPage : public BaseDialog {
public:
    ProcessingMidCompressPage();

    void Show(const ProcessingResultContext& context);
    // Puts the created files on the clipboard as a file drop with the copy
    // (1) or move (2) effect; FALSE when the clipboard refused.
    BOOL CopyFilesToClipboard(bool move);
    // The volumes, then the self-extractor's files.
    static std::vector<std::wstring> CreatedFiles();
    BOOL PreTranslateMessage(MSG* message) override;
    bool IsCopied() const { return m_copied; }
    HWND TipWindow() const { return m_tip.m_hWnd; }
    static constexpr UINT_PTR kTipTimer = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void CanClose(BOOL byOk, BOOL* allow) override;
    afx_msg void OnMail();
    afx_msg void OnCopy();
    afx_msg void OnTest();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnNeedText(UINT id, NMHDR* header, LRESULT* result);
    afx_msg void OnTipShow(UINT id, NMHDR* header, LRESULT* result);

    MektoImageButton m_mail;
    MektoImageButton m_copy;
    MektoImageButton m_test;
    CToolTipCtrl m_tip;
    FontEx m_boldFont;
    std::vector<std::wstring> m_mailFiles;
    bool m_copied = false;
    wchar_t m_copiedText[260] {};
    wchar_t m_hintText[260] {};

    DECLARE_MESSAGE_MAP()
};

// Page 3: the entries of a compress-type task that failed.
class ProcessingMidCompressFailPage : public BaseDialog {
public:
    ProcessingMidCompressFailPage();
    ~ProcessingMidCompressFailPage() override;

    void Show(const ProcessingResultContext& context);
    void Hide();
    OutputVirtualListCtrl& List() { return m_list; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void CanClose(BOOL byOk, BOOL* allow) override;
    void OnDialogDestroy() override;

    OutputVirtualListCtrl m_list;
    std::unique_ptr<ErrorLogProvider> m_provider;
    CImageList m_images;
    FontEx m_boldFont;
};

// A list of the extract result page's tabs.
class ProcessingMidExtractTab : public BaseDialog {
public:
    ProcessingMidExtractTab();
    OutputVirtualListCtrl& List() { return m_list; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void CanClose(BOOL byOk, BOOL* allow) override;
    // The list fills the tab page whatever size the tab control gives it.
    void SetupAnchors() override;

    OutputVirtualListCtrl m_list;
};

// Tab 0: the files the extraction wrote; a double-click opens one.
class ProcessingMidExtractExecute : public ProcessingMidExtractTab {
public:
    // The shell's open of a file; tests record it instead (null goes back).
    using ShellOpen = std::function<void(HWND owner, const std::wstring& path)>;
    static void SetShellOpen(ShellOpen open);

    // The path the row's file was written to, or empty when the row has no
    // file or its name leads out of the folder it was extracted to.
    std::wstring RowPath(int row);
    void OpenRow(int row);

    // Lets the page reach a row's log record.
    class Provider : public ExtractedFileItemProvider {
    public:
        using ExtractedFileItemProvider::ExtractedFileItemProvider;
        ActivityLog* EntryAt(int row) const { return RowEntry(row); }
    };
    std::unique_ptr<Provider> provider;

protected:
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

// Tabs 1 and 2: every entry, or the failed ones.
class ProcessingMidExtractResult : public ProcessingMidExtractTab {
public:
    std::unique_ptr<LogItemProvider> provider;
};

// The extract page's tabs: a change of tab is counted.
class ProcessingResultTabs : public MektoTabCtrl {
public:
    void OnTabSelected(int index) override;
};

// Page 1: the result of an extraction or test, in three tabs, and the
// virus-check link.
class ProcessingMidExtractPage : public BaseDialog {
public:
    ProcessingMidExtractPage();
    ~ProcessingMidExtractPage() override;

    void Show(const ProcessingResultContext& context);
    void Hide();

    MektoTabCtrl& Tabs() { return m_tabs; }
    ProcessingMidExtractExecute& FilesTab() { return m_files; }
    ProcessingMidExtractResult& BreakdownTab() { return m_breakdown; }
    ProcessingMidExtractResult& ErrorsTab() { return m_errors; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void CanClose(BOOL byOk, BOOL* allow) override;
    void OnDialogDestroy() override;
    afx_msg void OnVirusCheck();

    ProcessingResultTabs m_tabs;
    PanelWnd m_panel;
    MektoLinkStatic m_link {FALSE, TRUE};
    ProcessingMidExtractExecute m_files;
    ProcessingMidExtractResult m_breakdown;
    ProcessingMidExtractResult m_errors;
    CImageList m_images;
    FontEx m_boldFont;
    bool m_listening = false;

    DECLARE_MESSAGE_MAP()
};

class ProcessingDlg : public ImitateModalDialog {
public:
    explicit ProcessingDlg(CWnd* owner);
    ~ProcessingDlg() override;

    // Middle pages, in the order the middle panel holds them.
    enum MiddlePage { kCompressPage = 0, kExtractPage = 1, kProgressPage = 2, kFailurePage = 3 };
    // What the middle panel shows after the end.
    enum ResultPage { kNoResult = 0, kCompressResult = 1, kExtractResult = 2, kFailureResult = 3 };

    // Shows the window before the engine runs (the shell-command mode).
    void BeginTaskAs(int headerKind);
    // Shows the window for the starting task (the first archive of a batch
    // resets it); the mode manager then gives it the worker.
    void BeginTask();
    // The job's result: the next archive of a batch, or the end of the task.
    void EndTask(const JobResultRecord& record);
    // 3840 to stop, 1 to go on.
    virtual Base::ResultWord ConfirmCancel();
    // The entry the worker began: shown, and its file added to the
    // extraction history once it ended well. The second form gets the
    // entry's activity record as FindEntryRecord found it when the entry
    // began; the first looks for it now.
    void SetCurrentFile(const std::wstring& name);
    void SetCurrentFile(const std::wstring& name, const ActivityLog* record);
    // The activity record of the entry that began last under this name: the
    // one being written, else the last one begun with that name. The caller
    // holds the collection's read lock.
    static const ActivityLog* FindEntryRecord(ActivityCollection& log, const std::wstring& name);
    // 1 closes the worker's run gate, 0 opens it again.
    void SetPaused(bool on);
    // Serves messages until the window was closed; the wait's answer.
    int WaitUntilClosed();
    // Hides the window after a task.
    void Close(Base::ResultWord result);

    void SetWorker(ArchiveWorker* worker) { m_worker = worker; }
    ArchiveWorker* GetWorker() const { return m_worker; }
    ProcessingMidProgressPage& GetProgressPage() { return m_progressPage; }
    ProcessingTopPage& GetHeaderPage() { return m_headerPage; }
    ProcessingMidCompressPage& GetCompressPage() { return m_compressPage; }
    ProcessingMidExtractPage& GetExtractPage() { return m_extractPage; }
    ProcessingMidCompressFailPage& GetFailurePage() { return m_failurePage; }
    PanelWnd& GetMiddlePanel() { return m_middlePanel; }
    bool IsPaused() const { return m_paused; }
    bool IsFinished() const { return m_finished; }
    int GetResultPage() const { return m_resultPage; }
    int GetHeaderKind() const { return m_headerKind; }
    int GetEntryTotal() const { return m_entryTotal; }
    HWND GetBannerHost() const { return m_bannerHost; }
    Base::WinEventImpl& GetIdleEvent() { return m_idle; }
    // While set, the window keeps the wait cursor.
    bool busy = false;
    // Set on the UI thread, read by the worker thread in every progress
    // callback.
    std::atomic<bool> cancelRequested{false};

    // The header kind the task kind shows while it runs.
    static int RunningHeaderKind(int currentKind, int outermostKind);
    // The repair of the damaged archives the task found, offered once.
    void OfferRepair();
    bool ShouldAutoClose() const;
    // Ctrl+X on the compress result and Escape, before the dialog's dispatch.
    BOOL PreTranslateMessage(MSG* message) override;

    static constexpr UINT kBannerTimer = 1;

protected:
    // Creates page n of the middle panel when it is first shown, and hands a
    // result page its context.
    class PanelCallback : public PanelWnd::EventCallback {
    public:
        explicit PanelCallback(ProcessingDlg& owner) : owner_(owner) {}
        BOOL CreatePage(int index, CWnd* page) override;
        void OnPageShown(int index) override;
        const ProcessingResultContext* context = nullptr;

    private:
        ProcessingDlg& owner_;
    };

    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void OnDialogDestroy() override;
    void SetupAnchors() override;
    void OnApply(BOOL* keepOpen) override;
    void OnDiscard(BOOL* keepOpen) override;
    BOOL PreCreateWindow(CREATESTRUCTW& create) override;
    afx_msg LRESULT OnSetPaused(WPARAM on, LPARAM);
    afx_msg void OnPauseButton();
    afx_msg void OnCancelButton();
    afx_msg void OnPreferencesButton();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnPaint();

    void ShowResultHeader(Base::ResultWord result);
    void ShowResultPage(Base::ResultWord result);
    void OfferArchiveTest();
    void CreateBannerArea();
    void PlaceForBanner();
    void SetHeaderKind(int kind);
    void ShowMiddlePage(int page);
    // The history row of the entry named last, once its record ended well.
    void WritePendingHistoryItem();

    bool m_paused = false;
    int m_resultPage = kNoResult;
    ArchiveWorker* m_worker = nullptr;
    PanelWnd m_headerPanel;
    PanelWnd m_middlePanel;
    PanelCallback m_callback {*this};
    ProcessingTopPage m_headerPage;
    ProcessingMidCompressPage m_compressPage;
    ProcessingMidExtractPage m_extractPage;
    ProcessingMidProgressPage m_progressPage;
    ProcessingMidCompressFailPage m_failurePage;
    HWND m_bannerHost = nullptr;
    int m_entryTotal = 0;
    bool m_finished = true;
    bool m_userPaused = false;
    DWORD m_startTick = 0;
    int m_headerKind = 0;
    Base::ResultWord m_lastResult = 1;
    Base::WinEventImpl m_idle;
    bool m_shownOnce = false;
    RECT m_labelRect {};
    std::shared_ptr<Gdiplus::Bitmap> m_labelImage;
    // The entry SetCurrentFile named last: its path and its log record.
    std::wstring m_pendingPath;
    std::wstring m_pendingName;
    const void* m_pendingRecord = nullptr;
    // The files written for the archive's history record and their bytes.
    std::int64_t m_historyCount = 0;
    std::int64_t m_historySize = 0;

    DECLARE_MESSAGE_MAP()
};
