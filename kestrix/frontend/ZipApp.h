#pragma once
// Kestrix's application object. It checks the program folder's libraries,
// reads the request (command line or the request section it names), opens the
// extraction window over the request's first archive (or the browse window
// without --extract), asks for a destination when the request has none, starts
// the extraction job and hands the window its result once the worker is done.
// It owns what outlives a window: the product mutex, the history connection
// of a job and the start and stop of the service libraries; at exit only this
// process's own temporary folder is deleted.
#include "compat/afx/Afx.h"

#include <string>
#include <vector>

#include "kestrix/frontend/CommandLineOptions.h"

// The application's thread messages.
inline constexpr UINT WM_KX_APP_START_JOB = WM_USER + 1;
// The job went to an elevated instance (the running one closes).
inline constexpr HRESULT KX_E_HANDED_OVER = static_cast<HRESULT>(0x80270252);

// Kestrix's exit codes, so that a script that starts it can tell how the
// extraction went.
inline constexpr int kKestrixExitSucceeded = 0;    // every item extracted, or nothing to do
inline constexpr int kKestrixExitFailed = 1;       // an archive or an item failed, or an archive is not there
inline constexpr int kKestrixExitCancelled = 2;    // the user stopped the job, or cancelled a question it asked
inline constexpr int kKestrixExitNotStarted = 3;   // the request or the program folder was refused

// The exit code of a job that ended with the given job result (the
// extraction window's kJobAllSucceeded ... kJobNothingExtracted), given how
// many request files were dropped for having no known format.
int ExitCodeOfJobResult(int jobResult, std::size_t droppedFiles);

// The deepest folder holding every file, without a trailing backslash (a
// drive root keeps its own), folder names compared whole and without regard to
// case; the first file's folder when they share none (files on two drives).
// Empty when the first file has no folder.
std::wstring FindCommonArchiveFolder(const std::vector<std::wstring>& files);

// The text shown for a missing library of the program folder: the system's
// text of error 14003 with the path, or a text of the program's own naming the
// file where the system has none.
std::wstring MakeMissingLibraryText(const std::wstring& path);

// With the product's debug switch on (a value "debug" under the product key),
// writes to the debugger output when a step of the start-up ended, in ms
// since the process was created: how the start-up is measured.
void TraceStartupStep(const wchar_t* step);

class CZipApp : public CWinAppEx {
public:
    CZipApp();
    ~CZipApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    // The job's posted results and item texts change no command's state: they
    // do not start the framework's idle pass, which walks every window.
    BOOL IsIdleMessage(MSG* msg) override;

    // Handlers of the thread messages WM_KX_APP_START_JOB and WM_KX_JOB_FINISHED.
    void OnStartJob(WPARAM wParam, LPARAM lParam);
    void OnJobFinished(WPARAM wParam = 0, LPARAM lParam = 0);

    // Decides the destination and starts the job: KX_S_JOB_STARTED while the
    // worker runs, KX_E_HANDED_OVER after an elevated hand-over, else the failure.
    HRESULT StartExtractJob(const CommandLineOptions& request);
    // The extract-to dialog over the options, starting at the archives' common
    // folder; HRESULT_FROM_WIN32(ERROR_CANCELLED) when the user cancels.
    HRESULT ChooseExtractFolder(ExtractJobOptions& options, const std::vector<std::wstring>& files);
    // Shows the message of a request that could not be read; TRUE when it showed one.
    BOOL ReportCommandLineError(DWORD error);

    const CommandLineOptions& GetRequest() const { return request_; }
    // The extraction window's outcome of the job, given when the window goes.
    void SetJobResult(int jobResult) { jobResult_ = jobResult; }
    // The request's archives were looked up before the window and none could
    // be opened (after its message): the program ends as a job that failed,
    // also when the archive is not there, and as a cancelled one when the
    // user cancelled a question it asked.
    void SetOpenFailure(HRESULT result);

    afx_msg void OnAppAbout();
    afx_msg void OnExtractCommand() {}
    afx_msg void OnUpdateFileCommand(CCmdUI* state);
    afx_msg void OnUpdateExtract(CCmdUI* state);

private:
    // Closes the archive the extraction document opened when no job took it.
    void ReleaseDocumentArchive();
    void ShowMessage(const std::wstring& text, UINT icon);
    bool CheckLibraries();

    ULONG_PTR gdiplusToken_ = 0;
    HANDLE mutex_ = nullptr;
    std::wstring applicationDataFolder_;
    CommandLineOptions request_;
    // The file arguments of the command line, for the message of a request
    // whose parse failed (and so holds no files).
    std::vector<std::wstring> fileArguments_;
    HHOOK messageFilter_ = nullptr;
    // Until start-up succeeds the program ends with kKestrixExitNotStarted.
    int exitCode_ = kKestrixExitNotStarted;
    int jobResult_ = 0;

    DECLARE_MESSAGE_MAP()
};
