#pragma once
// The extraction job of the extraction window: every archive of the request,
// one after the other, on one worker thread. For each archive the worker finds
// the format, takes gzip and bzip2 archives around a .tar in two stages (the
// .tar goes through this process's temporary folder and is extracted as the
// next archive), runs the engine's extractor pool, reports the archive's state
// and deletes the archive when asked. When the user asks for a safe folder in
// the middle of the job, the rest of the job goes to an elevated instance.
//
// The worker reaches the window only through the document's callbacks; it
// posts WM_KX_JOB_FINISHED to the starting thread when the job is over.
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kestrix/engine/ExtractorPool.h"
#include "kestrix/frontend/CommandLineOptions.h"

class IUnknownDocument;

// Thread message posted to the thread that started the job, once the worker is done.
inline constexpr UINT WM_KX_JOB_FINISHED = WM_USER + 3;

// The worker runs.
inline constexpr HRESULT KX_S_JOB_STARTED = HRESULT_FROM_WIN32(ERROR_IO_PENDING);

// A look-up's code for a file a reader knew and refused (damaged, the
// password of its headers wrong, or its question cancelled): no file of an
// unknown format, but an archive whose failure the job shows.
bool IsArchiveRefusal(HRESULT code);

class CExtractJobManager {
public:
    // Hands the rest of a job to an elevated instance extracting into safe
    // folders; by default RelaunchElevated.
    using RelaunchHandler = std::function<HRESULT(const ExtractJobOptions&, const std::vector<std::wstring>&)>;

    static CExtractJobManager& GetInstance();
    ~CExtractJobManager();

    // Starts the job on the UI thread with the callbacks of `document` (the
    // active document of the main frame when null); `files` is emptied.
    // KX_S_JOB_STARTED while the worker runs, KX_E_CPU_ENVIRONMENT when no
    // thread may be used, or the failure to start the worker.
    HRESULT StartExtraction(std::vector<std::wstring>& files, const ExtractJobOptions& options,
                            IUnknownDocument* document = nullptr);
    // Waits for the worker and lets it go; never call it on the worker.
    void WaitForJob();
    ExtractJobOptions GetOptions();
    // The pool of the current or last job; its state word tells the job's state.
    std::shared_ptr<NKestrix::CArchiveExtractorPool> GetPool();

    // What the extraction of the archive reported last returned; S_OK before
    // the first. The window names it for an archive that failed without an item.
    HRESULT GetLastArchiveResult();
    // Files of the last started job that were dropped for having no known format.
    std::size_t GetDroppedFileCount();
    // Archives of the last job that it stopped before (a cancel ended it
    // earlier); the job's own intermediate files do not count.
    std::size_t GetUnreachedArchiveCount();

    void SetRelaunchHandler(RelaunchHandler handler);
    // The list the last hand-over got (empty when there was none).
    std::vector<std::wstring> GetLastHandOver();

private:
    struct WorkerParameters;

    CExtractJobManager() = default;
    static unsigned __stdcall WorkerThreadProc(void* parameters);
    void RunJob(WorkerParameters& parameters);

    std::mutex lock_;
    std::shared_ptr<NKestrix::CArchiveExtractorPool> pool_;
    HANDLE worker_ = nullptr;
    ExtractJobOptions options_;
    RelaunchHandler relaunch_;
    std::vector<std::wstring> lastHandOver_;
    HRESULT lastArchiveResult_ = S_OK;
    std::size_t droppedFiles_ = 0;
    std::size_t unreachedArchives_ = 0;
};
