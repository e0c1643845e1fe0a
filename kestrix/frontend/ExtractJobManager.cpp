#include "kestrix/frontend/ExtractJobManager.h"

#include <process.h>

#include <algorithm>
#include <map>

#include "compat/afx/Afx.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/ExtractDoc.h"
#include "kestrix/frontend/FileUtilities.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "kestrix/frontend/ProgramInstance.h"
#include "kestrix/frontend/SafeFolder.h"
#include "kestrix/frontend/ServiceLibraries.h"

using namespace NKestrix;

namespace {

constexpr HRESULT kArchiveNotExtracted = 1;
constexpr HRESULT kRelaunchProtected = static_cast<HRESULT>(0xA0530096);

const GUID kSplitHandler = SevenZip::HandlerClassId(0xEA);

bool EqualsNoCase(const std::wstring& a, const wchar_t* b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

bool ExtensionOfName(const std::wstring& name, std::wstring& extension)
{
    const std::size_t slash = name.find_last_of(L"\\/");
    const std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return false;
    extension = name.substr(dot);
    return true;
}

void RecordUsage(const std::wstring& path)
{
    CVySTSLibrary& statistics = CVySTSLibrary::GetInstance();
    statistics.ExecuteAction(L"Qvt1109_003");
    std::wstring extension;
    if (GetFileExtension(path, extension, true) && !extension.empty()) {
        extension.erase(0, extension.find_first_not_of(L'.'));
        if (!extension.empty())
            statistics.RecordExtensionEvent(extension);
    }
}

void RecordSize(const std::wstring& path)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file, &size))
        CVySTSLibrary::GetInstance().RecordSizeEvent(static_cast<std::uint64_t>(size.QuadPart));
    ::CloseHandle(file);
}

bool SmartTarGzEnabled()
{
    DWORD value = 1;
    if (!ConfigGetDword(L"SmartTarGz", value))
        return true;
    return value != 0;
}

// The window's cancel: the progress callback refuses every report once the job
// was cancelled (and waits while it is paused).
bool JobCancelled(const CExtractCallbackSet& callbacks)
{
    return !callbacks.progress || callbacks.progress->AddCompleted(0) == KX_E_CANCELLED;
}

} // namespace

bool IsArchiveRefusal(HRESULT code)
{
    return IsArchiveDamage(code) || code == kArchiveWrongPassword || code == kCancelled;
}

struct CExtractJobManager::WorkerParameters {
    std::vector<std::wstring> files;
    CExtractCallbackSet callbacks;
    DWORD bufferSize = 0;
    DWORD minimumAvailablePages = 0;
    CExtractJobManager* manager = nullptr;
    DWORD starterThread = 0;
    std::shared_ptr<CArchiveExtractorPool> pool;
    // What the start found for each archive: its format and the look-up's code.
    std::map<std::wstring, std::pair<const CFormatInfo*, HRESULT>> lookups;
    // The first archive as the document opened it, or null.
    TComPtr<SevenZip::IInArchive> openedArchive;
};

CExtractJobManager& CExtractJobManager::GetInstance()
{
    static CExtractJobManager instance;
    return instance;
}

CExtractJobManager::~CExtractJobManager()
{
    if (worker_)
        ::CloseHandle(worker_);
}

ExtractJobOptions CExtractJobManager::GetOptions()
{
    std::lock_guard<std::mutex> guard(lock_);
    return options_;
}

std::shared_ptr<CArchiveExtractorPool> CExtractJobManager::GetPool()
{
    std::lock_guard<std::mutex> guard(lock_);
    return pool_;
}

void CExtractJobManager::SetRelaunchHandler(RelaunchHandler handler)
{
    std::lock_guard<std::mutex> guard(lock_);
    relaunch_ = std::move(handler);
}

std::vector<std::wstring> CExtractJobManager::GetLastHandOver()
{
    std::lock_guard<std::mutex> guard(lock_);
    return lastHandOver_;
}

HRESULT CExtractJobManager::StartExtraction(std::vector<std::wstring>& files, const ExtractJobOptions& options,
                                            IUnknownDocument* document)
{
    CWnd* mainWindow = AfxGetMainWnd();
    if (!document) {
        auto* frame = dynamic_cast<CFrameWnd*>(mainWindow);
        document = frame ? dynamic_cast<IUnknownDocument*>(frame->GetActiveDocument()) : nullptr;
    }
    CExtractCallbackSet callbacks;
    LoadCallbackSetFromDocument(document, callbacks);

    IFrameVisibilityDoc* visibility = nullptr;
    if (document && document->QueryDocInterface(IID_IFrameVisibilityDoc, reinterpret_cast<void**>(&visibility)) == S_OK &&
        visibility && mainWindow && mainWindow->GetSafeHwnd())
        ::ShowWindow(mainWindow->GetSafeHwnd(), visibility->GetShowCommand(0));

    IProgressDoc* progress = nullptr;
    unsigned threads = 1;
    if (document && document->QueryDocInterface(IID_IProgressDoc, reinterpret_cast<void**>(&progress)) == S_OK &&
        progress)
        threads = progress->GetThreadCount();
    if (threads == 0)
        return KX_E_CPU_ENVIRONMENT;

    auto parameters = std::make_unique<WorkerParameters>();
    parameters->bufferSize = GetInternalBufferSize();
    parameters->minimumAvailablePages = GetMinimumAvailablePage();
    {
        std::lock_guard<std::mutex> guard(lock_);
        options_ = options;
        lastHandOver_.clear();
    }
    if (callbacks.targetInfo)
        callbacks.targetInfo->SetTarget(options.createFolder != 0, options.protection != 0, options.destination.c_str());

    // Each archive the user named is looked up once: trying the readers on
    // it costs milliseconds per archive, and may ask for a password. The
    // extraction window's document has looked the request's files up when
    // it opened, and its first archive is still open.
    auto* extractDocument = dynamic_cast<CExtractDoc*>(document);
    std::map<std::wstring, std::pair<const CFormatInfo*, HRESULT>> lookups;
    if (extractDocument)
        lookups = extractDocument->TakeFormatLookups();
    if (callbacks.archiveInfo) {
        // Files of no known format are dropped before the job, keeping the order.
        std::vector<std::wstring> known;
        for (std::wstring& file : files) {
            auto found = lookups.find(file);
            if (found == lookups.end()) {
                HRESULT code = S_OK;
                const CFormatInfo* format = FindArchiveFormat(file.c_str(), callbacks.passwords.Get(), &code);
                found = lookups.insert_or_assign(file, std::make_pair(format, code)).first;
            }
            const auto [format, code] = found->second;
            // A damaged archive of a known format stays: its failure is shown.
            if (format || IsArchiveRefusal(code))
                known.push_back(std::move(file));
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            droppedFiles_ = files.size() - known.size();
        }
        files = std::move(known);
        callbacks.archiveInfo->SetArchiveCount(static_cast<std::uint32_t>(files.size()));
    }

    auto pool = std::make_shared<CArchiveExtractorPool>(threads, callbacks);
    {
        std::lock_guard<std::mutex> guard(lock_);
        pool_ = pool;
    }
    parameters->files = std::move(files);
    if (extractDocument && !parameters->files.empty())
        parameters->openedArchive = extractDocument->TakeOpenedArchive(parameters->files.front());
    parameters->lookups = std::move(lookups);
    files.clear();
    parameters->callbacks = callbacks;
    parameters->manager = this;
    parameters->starterThread = ::GetCurrentThreadId();
    parameters->pool = pool;

    const std::uintptr_t thread =
        ::_beginthreadex(nullptr, 0, &CExtractJobManager::WorkerThreadProc, parameters.get(), 0, nullptr);
    if (!thread) {
        const DWORD error = ::GetLastError();
        return HRESULT_FROM_WIN32(error ? error : ERROR_NOT_ENOUGH_MEMORY);
    }
    parameters.release(); // the worker frees it
    std::lock_guard<std::mutex> guard(lock_);
    if (worker_)
        ::CloseHandle(worker_);
    worker_ = reinterpret_cast<HANDLE>(thread);
    return KX_S_JOB_STARTED;
}

std::size_t CExtractJobManager::GetUnreachedArchiveCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return unreachedArchives_;
}

std::size_t CExtractJobManager::GetDroppedFileCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return droppedFiles_;
}

HRESULT CExtractJobManager::GetLastArchiveResult()
{
    std::lock_guard<std::mutex> guard(lock_);
    return lastArchiveResult_;
}

void CExtractJobManager::WaitForJob()
{
    HANDLE worker = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        worker = std::exchange(worker_, nullptr);
    }
    if (!worker)
        return;
    ::WaitForSingleObject(worker, INFINITE);
    ::CloseHandle(worker);
}

unsigned __stdcall CExtractJobManager::WorkerThreadProc(void* raw)
{
    std::unique_ptr<WorkerParameters> parameters(static_cast<WorkerParameters*>(raw));
    parameters->manager->RunJob(*parameters);
    return 0;
}

void CExtractJobManager::RunJob(WorkerParameters& parameters)
{
    const HRESULT comResult = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CExtractCallbackSet& callbacks = parameters.callbacks;
    std::vector<std::wstring>& files = parameters.files;
    auto& lookups = parameters.lookups;
    CArchiveExtractorPool& pool = *parameters.pool;
    const ExtractJobOptions options = GetOptions();
    // Intermediate .tar files of this job -> the archive they came from.
    std::map<std::wstring, std::wstring> intermediateSources;

    {
        std::lock_guard<std::mutex> guard(lock_);
        unreachedArchives_ = 0;
    }
    std::uint32_t archiveIndex = 0;
    for (std::size_t position = 0; position < files.size(); ++position) {
        const std::wstring path = files[position];
        RecordUsage(path);

        HRESULT lookup = S_OK;
        const CFormatInfo* format = nullptr;
        if (const auto known = lookups.find(path); known != lookups.end()) {
            format = known->second.first;
            lookup = known->second.second;
            // Written again by the job (a first stage's .tar of the same name)
            // is looked up afresh.
            lookups.erase(known);
        } else {
            format = FindArchiveFormat(path.c_str(), callbacks.passwords.Get(), &lookup);
        }
        if (callbacks.targetInfo)
            callbacks.targetInfo->SetUseTempFolder(FALSE);
        if (callbacks.archiveInfo) {
            callbacks.archiveInfo->BeginArchive(archiveIndex++, path.c_str());
            callbacks.archiveInfo->SetArchiveFormat(format);
        }

        bool skipped = format == nullptr;
        bool firstStage = false;
        // A split set's joined archive is an intermediate too, whatever the
        // setting: its contents are what the user asked for.
        const bool splitSet = format && format->classId == kSplitHandler;
        if (format && callbacks.itemInfo && callbacks.archiveInfo && callbacks.targetInfo &&
            (splitSet || (SmartTarGzEnabled() && IsSingleStreamFormat(format)))) {
            BSTR inner = nullptr;
            if (callbacks.itemInfo->GetItemPath(nullptr, &inner) != S_OK) {
                skipped = true;
            } else {
                const std::wstring name = inner ? std::wstring(inner, ::SysStringLen(inner)) : std::wstring();
                std::wstring extension;
                if (splitSet || (ExtensionOfName(name, extension) && EqualsNoCase(extension, L".tar"))) {
                    callbacks.targetInfo->SetUseTempFolder(TRUE);
                    BSTR target = nullptr;
                    if (callbacks.itemInfo->GetNewFilePath(nullptr, &target) == S_OK && target) {
                        const std::wstring tarPath(target, ::SysStringLen(target));
                        files.insert(files.begin() + static_cast<std::ptrdiff_t>(position) + 1, tarPath);
                        intermediateSources[tarPath] = path;
                        callbacks.archiveInfo->SetArchiveCount(static_cast<std::uint32_t>(files.size()));
                        firstStage = true;
                    } else {
                        skipped = true;
                    }
                    ::SysFreeString(target);
                }
            }
            ::SysFreeString(inner);
        }

        RecordSize(path);
        CArchiveExtractRequest request(path, nullptr, parameters.bufferSize, parameters.minimumAvailablePages);
        request.format = format;
        if (position == 0 && format)
            request.openedArchive = std::move(parameters.openedArchive);
        parameters.openedArchive.Reset();

        HRESULT result = kArchiveNotExtracted;
        if (!format && IsArchiveRefusal(lookup)) {
            // A reader knew the archive and refused it (damaged, or the
            // password of its headers wrong or not given): no other reader
            // gets it, and the archive fails with what was found.
            {
                std::lock_guard<std::mutex> guard(lock_);
                lastArchiveResult_ = lookup;
            }
            if (callbacks.results)
                callbacks.results->OnArchiveResult(kStateFailed);
            if (intermediateSources.count(path) != 0)
                ::DeleteFileW(path.c_str());
        } else if (!format && intermediateSources.count(path) != 0 && callbacks.results &&
            ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            // The first stage wrote something that is no archive: a split set
            // with a volume missing, a .gz whose .tar is cut short. The archive
            // the user named failed (a first stage that failed has said so).
            {
                std::lock_guard<std::mutex> guard(lock_);
                lastArchiveResult_ = KX_E_INVALID_ARCHIVE;
            }
            callbacks.results->OnArchiveResult(kStateFailed);
            ::DeleteFileW(path.c_str());
        }
        if (!skipped) {
            if (callbacks.progress)
                callbacks.progress->ResetProgress();
            result = pool.Extract(request);
            if (result == kRelaunchProtected) {
                std::vector<std::wstring> handOver;
                std::size_t next = position;
                if (callbacks.archiveInfo && callbacks.archiveInfo->ShouldDeleteArchive()) {
                    ::DeleteFileW(path.c_str());  // made by this job: nothing of the user's to keep
                    auto source = intermediateSources.find(path);
                    handOver.push_back(source != intermediateSources.end() ? source->second
                                                                            : (position ? files[position - 1] : path));
                    next = position + 1;
                } else {
                    handOver.push_back(path);
                    next = position + 1;
                }
                for (std::size_t later = next; later < files.size(); ++later) {
                    // An intermediate .tar of a later archive is made again by the new instance.
                    if (intermediateSources.count(files[later]) == 0)
                        handOver.push_back(files[later]);
                }
                ExtractJobOptions elevated = options;
                elevated.protection = 1;
                RelaunchHandler relaunch;
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    options_.protection = 1;
                    lastHandOver_ = handOver;
                    relaunch = relaunch_;
                }
                if (relaunch)
                    relaunch(elevated, handOver);
                else
                    RelaunchElevated(elevated, handOver);
                break;
            }
            const std::int32_t state = pool.state;
            {
                std::lock_guard<std::mutex> guard(lock_);
                lastArchiveResult_ = result;
            }
            if (callbacks.results)
                callbacks.results->OnArchiveResult(state);
            const bool intermediate = callbacks.archiveInfo && callbacks.archiveInfo->ShouldDeleteArchive();
            if (intermediate) {
                // The job made this file (an inner .tar, a split set joined):
                // it goes for good, not into the user's Recycle Bin.
                ::DeleteFileW(path.c_str());
                // The archive the .tar came from goes only once its .tar came out whole.
                auto source = intermediateSources.find(path);
                if (source != intermediateSources.end() && state == kStateAllExtracted && options.deleteArchive)
                    DeleteToRecycleBin(source->second);
            } else if (state == kStateAllExtracted && options.deleteArchive && !firstStage) {
                DeleteToRecycleBin(path);
            }
            // A cancelled job ends here. A question the user cancelled ends only
            // its archive, and an archive that failed does not stop the others.
            if ((result == KX_E_CANCELLED || state == kStateCancelled) && JobCancelled(callbacks)) {
                std::size_t unreached = 0;
                for (std::size_t later = position + 1; later < files.size(); ++later)
                    unreached += intermediateSources.count(files[later]) == 0 ? 1 : 0;
                std::lock_guard<std::mutex> guard(lock_);
                unreachedArchives_ = unreached;
                break;
            }
        }
    }

    ::PostThreadMessageW(parameters.starterThread, WM_KX_JOB_FINISHED, 0, 0);
    if (SUCCEEDED(comResult))
        ::CoUninitialize();
}
