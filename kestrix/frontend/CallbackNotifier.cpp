#include "kestrix/frontend/CallbackNotifier.h"

#include <algorithm>
#include <cwctype>
#include <new>

#include "kestrix/engine/ExtractCallback.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/ConflictDialog.h"
#include "kestrix/frontend/FileUtilities.h"
#include "kestrix/frontend/ItemNameChecks.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/ProgramInstance.h"
#include "kestrix/frontend/SafeFolder.h"
#include "kestrix/frontend/TargetClaims.h"
#include "platform/ExcludedExtensions.h"
#include "platform/PathParts.h"
#include "platform/ProtectedFolder.h"
#include "platform/TextFunctions.h"

using namespace NKestrix;

namespace {

constexpr HRESULT kCancelledResult = KX_E_CANCELLED;
constexpr std::uint64_t kReportInterval = 100; // milliseconds

// A split set is read as one stream: the joined archive.
const GUID kSplitHandler = SevenZip::HandlerClassId(0xEA);

HRESULT LastWin32Failure()
{
    const DWORD error = ::GetLastError();
    return HRESULT_FROM_WIN32(error ? error : ERROR_GEN_FAILURE);
}

HRESULT ToBstr(const std::wstring& text, BSTR* out)
{
    *out = ::SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

std::wstring TakeBstr(BSTR text)
{
    std::wstring result = text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
    ::SysFreeString(text);
    return result;
}

// Moves nothing that is not a file; deletes the tree below `folder` and the folder.
void DeleteTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                DeleteTree(path);
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_DIRECTORY);
    ::RemoveDirectoryW(folder.c_str());
}

std::mutex g_tempFolderLock;
std::wstring g_tempFolder;

bool ReadFileTime(const std::wstring& path, FILETIME& time)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const BOOL ok = ::GetFileTime(file, nullptr, nullptr, &time);
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(ok ? ERROR_SUCCESS : error);
    return ok != FALSE;
}

std::uint64_t TimeValue(const FILETIME& time)
{
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

std::wstring MakeSingleStreamItemName(const std::wstring& archivePath)
{
    const std::size_t slash = archivePath.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? archivePath : archivePath.substr(slash + 1);
    const std::wstring base = FileBaseNameOf(name);
    std::wstring extension = GetExtension(name.c_str());
    Base::MakeLower(extension);
    if (extension == L".tgz" || extension == L".tbz" || extension == L".tbz2" || extension == L".txz" ||
        extension == L".tlz" || extension == L".tzst" || extension == L".taz")
        return base + L".tar";
    return base;
}

const std::wstring& GetProcessTempFolder()
{
    std::lock_guard<std::mutex> guard(g_tempFolderLock);
    if (g_tempFolder.empty()) {
        wchar_t path[MAX_PATH + 1] = {};
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
        if (length > 0 && length <= MAX_PATH) {
            // A folder of this process's own below the shared one, so that two
            // running instances never meet each other's intermediate files.
            std::wstring folder = std::wstring(path) + L"Kestrix\\" + std::to_wstring(::GetCurrentProcessId());
            CreateDirectoryRecursive(folder.c_str());
            g_tempFolder = std::move(folder);
        }
    }
    return g_tempFolder;
}

void DeleteProcessTempFolder()
{
    std::lock_guard<std::mutex> guard(g_tempFolderLock);
    if (g_tempFolder.empty())
        return;
    DeleteTree(g_tempFolder);
    // The shared parent goes too when nothing else is left in it.
    const std::size_t slash = g_tempFolder.find_last_of(L'\\');
    if (slash != std::wstring::npos)
        ::RemoveDirectoryW(g_tempFolder.substr(0, slash).c_str());
    g_tempFolder.clear();
}

CCallbackNotifier::CCallbackNotifier(HWND window)
    : window_(window), progress_(std::make_shared<ProgressMap>())
{
    runGate_ = reinterpret_cast<HANDLE>(::SendMessageW(window_, WM_KX_GET_RUN_GATE, 0, 0));
    cancelEvent_ = reinterpret_cast<HANDLE>(::SendMessageW(window_, WM_KX_GET_CANCEL_EVENT, 0, 0));
    signals_ = reinterpret_cast<const KestrixJobSignals*>(::SendMessageW(window_, WM_KX_GET_JOB_SIGNALS, 0, 0));
    ConfigGetString(L"ExceptExtractExtensions", excludedExtensions_);
}

CCallbackNotifier::~CCallbackNotifier()
{
    SettleAllSetAsideFiles();
}

bool CCallbackNotifier::IsCancelled() const
{
    if (signals_ && !signals_->cancelled.load(std::memory_order_acquire))
        return false;
    return cancelEvent_ && ::WaitForSingleObject(cancelEvent_, 0) == WAIT_OBJECT_0;
}

bool CCallbackNotifier::IsSingleStreamFormat() const
{
    return NKestrix::IsSingleStreamFormat(format_) || (format_ && format_->classId == kSplitHandler);
}

// ---- ISetTargetInfo ----

HRESULT CCallbackNotifier::SetTarget(BOOL createFolder, BOOL protection, const wchar_t* targetFolder)
{
    if (IsCancelled())
        return kCancelledResult;
    createFolder_ = createFolder;
    protection_ = protection;
    targetFolder_ = targetFolder ? targetFolder : L"";
    while (targetFolder_.size() > 3 && targetFolder_.back() == L'\\')
        targetFolder_.pop_back();
    if (protection_)
        safeFolderPrefix_ = LoadKestrixString(IDS_KX_SAFE_FOLDER_PREFIX);
    ::SendMessageW(window_, WM_KX_SET_TARGET, (createFolder ? 1 : 0) + (protection ? 2 : 0),
                   reinterpret_cast<LPARAM>(targetFolder_.c_str()));
    return S_OK;
}

HRESULT CCallbackNotifier::SetUseTempFolder(BOOL useTempFolder)
{
    if (IsCancelled())
        return kCancelledResult;
    useTempFolder_ = useTempFolder;
    outputFolder_ = GetProcessTempFolder();
    return S_OK;
}

// ---- IArchiveInfo ----

HRESULT CCallbackNotifier::SetArchiveCount(std::uint32_t count)
{
    if (IsCancelled())
        return kCancelledResult;
    ::SendMessageW(window_, WM_KX_ARCHIVE_COUNT, count, 0);
    return S_OK;
}

HRESULT CCallbackNotifier::BeginArchive(std::uint32_t index, const wchar_t* archivePath)
{
    if (IsCancelled())
        return kCancelledResult;
    archivePath_ = archivePath ? archivePath : L"";
    {
        // The prompt limit holds within one archive: the next one is asked
        // again before its entries fail.
        std::lock_guard<std::mutex> guard(passwordLock_);
        promptCounts_.clear();
    }
    ::SendMessageW(window_, WM_KX_BEGIN_ARCHIVE, index, reinterpret_cast<LPARAM>(archivePath_.c_str()));
    return S_OK;
}

HRESULT CCallbackNotifier::SetArchiveFormat(const CFormatInfo* format)
{
    if (IsCancelled())
        return kCancelledResult;
    format_ = format;
    return S_OK;
}

HRESULT CCallbackNotifier::PrepareSafeFolder(const std::wstring& base)
{
    const std::wstring first = targetFolder_ + L"\\" + safeFolderPrefix_ + base;
    std::wstring folder = first;
    for (int number = 2; ::GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES; ++number)
        folder = first + L" (" + std::to_wstring(number) + L")";
    // A folder that cannot be made, or cannot be protected where the volume
    // keeps access lists, fails the archive: the engine would otherwise make a
    // plain folder of that name and write into it.
    if (!CreateDirectoryRecursive(folder.c_str()))
        return LastWin32Failure();
    bool inherited = false;
    const bool denied = IsExecuteDeniedFolder(folder, &inherited);
    if (!denied || inherited) {
        if (DenyExecuteOnFolder(folder)) {
            const std::wstring program = GetKestrixProgramPaths().programFile;
            const std::wstring tip = L"@" + program + L",-" + std::to_wstring(IDS_KX_SAFE_FOLDER_TIP);
            WriteSafeFolderIni(folder, tip, program);
        } else if (VolumeSupportsAcls(folder)) {
            const HRESULT failure = LastWin32Failure();
            ::RemoveDirectoryW(folder.c_str());
            return failure;
        }
    }
    outputFolder_ = folder;
    safeFolderMade_ = TRUE;
    return S_OK;
}

HRESULT CCallbackNotifier::PrepareArchive(SevenZip::IInArchive* archive)
{
    if (IsCancelled())
        return kCancelledResult;
    std::uint32_t itemCount = 0;
    if (!archive || archive->GetNumberOfItems(&itemCount) != S_OK)
        itemCount = 0;

    if (useTempFolder_) {
        ::SendMessageW(window_, WM_KX_OUTPUT_FOLDER, 0, reinterpret_cast<LPARAM>(outputFolder_.c_str()));
        return S_OK;
    }

    std::wstring extension;
    const int finding = archive ? FindSuspiciousItem(archive, itemCount, extension) : kNoFinding;
    std::wstring base;
    if (!GetFileBaseName(archivePath_, base))
        base = FileBaseNameOf(archivePath_.substr(archivePath_.find_last_of(L'\\') + 1));
    safeFolderMade_ = FALSE;

    if (protection_) {
        const HRESULT made = PrepareSafeFolder(base);
        if (made != S_OK)
            return made;
    } else {
        if (finding != kNoFinding) {
            FlushItemResults();
            const LRESULT reply = ::SendMessageW(window_, WM_KX_SUSPICIOUS_ITEM, finding,
                                                 reinterpret_cast<LPARAM>(extension.c_str()));
            if (reply == kSuspicionReplySkip)
                return S_FALSE;
            if (reply == kSuspicionReplySafeFolder)
                return KX_E_RELAUNCH_PROTECTED;
        }
        outputFolder_ = createFolder_ ? targetFolder_ + L"\\" + base : targetFolder_;
    }
    ::SendMessageW(window_, WM_KX_OUTPUT_FOLDER, 0, reinterpret_cast<LPARAM>(outputFolder_.c_str()));

    if (!safeFolderMade_ && !excludedExtensions_.empty() && archive) {
        for (std::uint32_t index = 0; index < itemCount; ++index) {
            PROPVARIANT value;
            ::PropVariantInit(&value);
            std::wstring path;
            if (archive->GetProperty(index, SevenZip::kpidPath, &value) == S_OK && value.vt == VT_BSTR && value.bstrVal)
                path.assign(value.bstrVal, ::SysStringLen(value.bstrVal));
            ::PropVariantClear(&value);
            SanitizeItemPath(path);
            if (IsExcludedExtension(excludedExtensions_, path)) {
                ::SendMessageW(window_, WM_KX_EXCLUDED_ITEMS, 0, 0);
                break;
            }
        }
    }
    return S_OK;
}

BOOL CCallbackNotifier::ShouldDeleteArchive()
{
    return tempFiles_.count(archivePath_) != 0;
}

// ---- IExtractProgress ----

HRESULT CCallbackNotifier::SetTotal(std::uint64_t total)
{
    if (IsCancelled())
        return kCancelledResult;
    std::lock_guard<std::mutex> guard(progressLock_);
    progress_->emplace(::GetCurrentThreadId(), std::make_pair(std::uint64_t(0), total));
    return S_OK;
}

HRESULT CCallbackNotifier::SetCompleted(const std::uint64_t* completed)
{
    if (IsCancelled())
        return kCancelledResult;
    auto* record = new (std::nothrow) KestrixProgressRecord{completed ? *completed : 0, GetTotal()};
    if (record)
        ::SendMessageW(window_, WM_KX_PROGRESS, 0, reinterpret_cast<LPARAM>(record));
    return S_OK;
}

HRESULT CCallbackNotifier::ResetProgress()
{
    {
        std::lock_guard<std::mutex> guard(progressLock_);
        progress_ = std::make_shared<ProgressMap>();
    }
    ::SendMessageW(window_, WM_KX_RESET_PROGRESS, 0, 0);
    return S_OK;
}

std::uint64_t CCallbackNotifier::GetTotal()
{
    std::lock_guard<std::mutex> guard(progressLock_);
    std::uint64_t sum = 0;
    for (const auto& entry : *progress_)
        sum += entry.second.second;
    return sum;
}

std::uint64_t CCallbackNotifier::GetCompleted()
{
    std::lock_guard<std::mutex> guard(progressLock_);
    std::uint64_t sum = 0;
    for (const auto& entry : *progress_)
        sum += entry.second.first;
    return sum;
}

HRESULT CCallbackNotifier::AddCompleted(std::uint64_t growth)
{
    // The window's flags tell a running job without a call into the system.
    const bool running = signals_ && !signals_->cancelled.load(std::memory_order_acquire) &&
                         !signals_->paused.load(std::memory_order_acquire);
    if (running) {
        // Nothing to wait for.
    } else if (runGate_ && cancelEvent_) {
        // One wait for both: every report of every item passes here, and
        // each wait is a call into the system. A cancel ends a pause too.
        const HANDLE events[] = {cancelEvent_, runGate_};
        if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0)
            return kCancelledResult;
    } else {
        if (runGate_)
            ::WaitForSingleObject(runGate_, INFINITE);
        if (IsCancelled())
            return kCancelledResult;
    }
    bool report = false;
    {
        std::lock_guard<std::mutex> guard(progressLock_);
        (*progress_)[::GetCurrentThreadId()].first += growth;
        const std::uint64_t now = ::GetTickCount64();
        if (now - progressTick_ > kReportInterval) {
            progressTick_ = now;
            report = true;
        }
    }
    if (!report)
        return S_OK;
    FlushItemText();
    FlushItemResults();
    const std::uint64_t completed = GetCompleted();
    return SetCompleted(&completed);
}

// ---- ISetItemText ----

HRESULT CCallbackNotifier::SetItemText(const wchar_t* text)
{
    if (IsCancelled())
        return kCancelledResult;
    const std::uint64_t now = ::GetTickCount64();
    std::lock_guard<std::mutex> guard(itemTextLock_);
    if (now - itemTextTick_ <= kReportInterval) {
        // Shown with the next progress report: a large file that follows a
        // run of small ones is named while it is written.
        pendingItemText_ = text ? text : L"";
        itemTextPending_ = true;
        return S_OK;
    }
    itemTextPending_ = false;
    PostItemText(text ? text : L"");
    itemTextTick_ = now;
    return S_OK;
}

void CCallbackNotifier::PostItemText(const std::wstring& source)
{
    auto* copy = new (std::nothrow) wchar_t[source.size() + 1];
    if (!copy)
        return;
    std::copy(source.begin(), source.end(), copy);
    copy[source.size()] = L'\0';
    if (!::PostMessageW(window_, WM_KX_ITEM_TEXT, 0, reinterpret_cast<LPARAM>(copy)))
        delete[] copy;
}

void CCallbackNotifier::FlushItemText()
{
    std::lock_guard<std::mutex> guard(itemTextLock_);
    if (!itemTextPending_)
        return;
    itemTextPending_ = false;
    PostItemText(pendingItemText_);
    itemTextTick_ = ::GetTickCount64();
}

// ---- ICryptoGetTextPasswordOfItem ----

HRESULT CCallbackNotifier::CryptoGetTextPassword(BSTR* password)
{
    return CryptoGetTextPasswordOfItem(L"", password);
}

HRESULT CCallbackNotifier::CryptoGetTextPasswordOfItem(const wchar_t* itemName, BSTR* password)
{
    if (!password)
        return E_POINTER;
    *password = nullptr;
    if (IsCancelled())
        return kCancelledResult;
    const std::wstring name = itemName ? itemName : L"";
    HRESULT result = S_OK;
    std::lock_guard<std::mutex> guard(passwordLock_);
    if (!havePassword_ || passwordWrong_) {
        auto count = promptCounts_.find(name);
        if (count != promptCounts_.end() && count->second >= 3) {
            result = KX_E_WRONG_PASSWORD;
        } else {
            FlushItemResults();
            const LRESULT reply = ::SendMessageW(window_, WM_KX_ASK_PASSWORD, passwordWrong_ ? 1 : 0,
                                                 reinterpret_cast<LPARAM>(name.c_str()));
            if (reply) {
                auto* text = reinterpret_cast<wchar_t*>(reply);
                password_ = text;
                delete[] text;
                havePassword_ = TRUE;
                ++passwordEntry_;
                if (count == promptCounts_.end())
                    promptCounts_[name] = 1;
                else
                    ++count->second;
            } else {
                havePassword_ = FALSE;
                password_.clear();
            }
        }
    }
    passwordWrong_ = FALSE;
    if (havePassword_) {
        passwordEntryOfThread_[::GetCurrentThreadId()] = passwordEntry_;
        const HRESULT copied = ToBstr(password_, password);
        return FAILED(copied) ? copied : result;
    }
    return IsCancelled() ? kCancelledResult : E_FAIL;
}

void CCallbackNotifier::AdoptPassword(const std::wstring& password)
{
    std::lock_guard<std::mutex> guard(passwordLock_);
    password_ = password;
    havePassword_ = TRUE;
    passwordWrong_ = FALSE;
    ++passwordEntry_;
}

HRESULT CCallbackNotifier::SetPasswordWrong()
{
    if (IsCancelled())
        return kCancelledResult;
    std::lock_guard<std::mutex> guard(passwordLock_);
    // An attempt with a password the user has replaced since says nothing
    // about the new one: the retry gets the new one without a question.
    const auto given = passwordEntryOfThread_.find(::GetCurrentThreadId());
    if (given == passwordEntryOfThread_.end() || given->second == passwordEntry_)
        passwordWrong_ = TRUE;
    return S_OK;
}

// ---- IGetItemInfo ----

HRESULT CCallbackNotifier::GetItemPath(IFileItem* item, BSTR* path)
{
    if (!path)
        return E_POINTER;
    *path = nullptr;
    if (IsCancelled())
        return kCancelledResult;
    const HRESULT got = ReadItemPath(item, path);
    if (got != S_OK || !*path)
        return got;
    // The path shown in the rows and the history: the built-in readers give
    // it as stored (a tar's "x/deep/", "/" as separator), the library's
    // readers in Windows form ("x\deep"); every row reads the same either way.
    std::wstring shown = TakeBstr(*path);
    *path = nullptr;
    std::replace(shown.begin(), shown.end(), L'/', L'\\');
    if (shown.size() > 1 && shown.back() == L'\\')
        shown.pop_back();
    return ToBstr(shown, path);
}

HRESULT CCallbackNotifier::ReadItemPath(IFileItem* item, BSTR* path)
{
    if (IsSingleStreamFormat())
        return ToBstr(MakeSingleStreamItemName(archivePath_), path);
    if (!item)
        return E_INVALIDARG;
    return item->GetPath(path);
}

HRESULT CCallbackNotifier::SetAsideExistingFile(const std::wstring& path)
{
    // Called under the conflict lock. The old file waits beside the new one
    // under a hidden name until the item's result is known.
    const std::wstring key = CTargetClaims::Key(path);
    ResultRecord writer;
    if (auto found = writtenBy_.find(key); found != writtenBy_.end()) {
        writer = found->second;
        writtenBy_.erase(found);
    }
    auto earlier = setAside_.find(key);
    if (earlier != setAside_.end()) {
        // The file in the way is an earlier item's output: the one set aside
        // first stays aside, so that a failure still brings it back, and
        // the earlier item has lost its file whatever happens next.
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!::DeleteFileW(path.c_str())) {
            if (writer)
                writtenBy_[key] = writer;
            return LastWin32Failure();
        }
        if (writer)
            replacedItems_.push_back(writer);
        earlier->second.failed = true;
        earlier->second.target = path;
        return S_OK;
    }
    std::wstring aside;
    do {
        aside = path + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++setAsideCounter_) +
                L".kxold";
    } while (::GetFileAttributesW(aside.c_str()) != INVALID_FILE_ATTRIBUTES);
    if (!::MoveFileExW(path.c_str(), aside.c_str(), 0)) {
        if (writer)
            writtenBy_[key] = writer;
        return LastWin32Failure();
    }
    setAside_[key] = SetAsideFile{aside, true, path, writer};
    return S_OK;
}

void CCallbackNotifier::NoteItemOutcome(const std::wstring& target, const std::shared_ptr<_EXTRACT_RESULT_INFO>& record)
{
    const bool itemFailed = record->Failed();
    const std::wstring key = CTargetClaims::Key(target);
    std::lock_guard<std::mutex> guard(conflictLock_);
    claims_.Finish(target);
    if (!itemFailed && !record->isDirectory && record->askExtractMode != NAskMode::kSkip)
        writtenBy_[key] = record;
    auto found = setAside_.find(key);
    if (found != setAside_.end())
        found->second.failed = itemFailed; // the last attempt of the item counts
}

void CCallbackNotifier::ReportReplacedItem(const ResultRecord& record)
{
    // A copy: the window may still be reading the item's first result.
    std::shared_ptr<_EXTRACT_RESULT_INFO> changed;
    if (const auto* item = dynamic_cast<const _EXTRACT_CURRENT_ITEM*>(record.get()))
        changed = std::make_shared<_EXTRACT_CURRENT_ITEM>(*item);
    else
        changed = std::make_shared<_EXTRACT_RESULT_INFO>(*record);
    changed->result = KX_E_REPLACED_BY_NAME_CLASH;
    auto wrapper = MakeObject<CExtractResult>(changed);
    IExtractResult* posted = wrapper.Detach();
    // The item's own result goes first: it may still wait in the batch.
    FlushItemResults();
    if (!::PostMessageW(window_, WM_KX_ITEM_RESULT, kItemResultAmends, reinterpret_cast<LPARAM>(posted)))
        posted->Release();
}

void CCallbackNotifier::FinishThreadTargets()
{
    std::lock_guard<std::mutex> guard(conflictLock_);
    claims_.FinishThread(::GetCurrentThreadId());
}

void CCallbackNotifier::SettleAllSetAsideFiles()
{
    // Called once the engine let go of every file of the archive: a failed
    // item's partial file is gone by now, so the old file can come back.
    std::map<std::wstring, SetAsideFile> left;
    std::vector<ResultRecord> replaced;
    {
        std::lock_guard<std::mutex> guard(conflictLock_);
        left.swap(setAside_);
        replaced.swap(replacedItems_);
        writtenBy_.clear();
        claims_.Clear();
    }
    for (const auto& [key, aside] : left) {
        const std::wstring& target = aside.target;
        const bool written = ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (aside.failed || !written) {
            if (written) {
                ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(target.c_str());
            }
            ::MoveFileExW(aside.path.c_str(), target.c_str(), 0);
        } else {
            ::SetFileAttributesW(aside.path.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(aside.path.c_str());
            if (aside.writer)
                replaced.push_back(aside.writer);
        }
    }
    // Posted after every result of the archive, so each replaces a row the
    // window already has.
    for (const ResultRecord& record : replaced)
        ReportReplacedItem(record);
}

HRESULT CCallbackNotifier::SettleTarget(IFileItem* item, std::wstring& full)
{
    // One decision at a time for all extractor threads of the archive: the
    // check for a file in the way and the claim of a free path go together,
    // so that two items Windows takes as one file never both find it free.
    //
    // The file system is asked before the lock is taken, so that the workers
    // do not wait for each other's look-ups: a path no item has claimed by the
    // time the lock is held was touched by no item of the archive since, and
    // a claimed one is looked at again below.
    const DWORD thread = ::GetCurrentThreadId();
    const DWORD attributes = ::GetFileAttributesW(full.c_str());
    std::unique_lock<std::mutex> guard(conflictLock_);
    claims_.FinishThread(thread);
    const bool claimed = claims_.IsClaimed(full);
    const bool onDisk = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!claimed && !onDisk) {
        claims_.Claim(full, thread);
        return S_OK;
    }
    if (claimed) {
        // Another item of this archive goes to this file. Its own writing
        // ends before this one looks at the file, so the question shows it
        // whole and an overwrite replaces it only once it is finished.
        if (!claims_.WaitWhileWritten(full, thread, guard, [this] { return IsCancelled(); }))
            return kCancelledResult;
        // The other item, or an earlier attempt of this one (a wrong
        // password), left no file: there is nothing to clash with.
        const DWORD now = ::GetFileAttributesW(full.c_str());
        if (now == INVALID_FILE_ATTRIBUTES || (now & FILE_ATTRIBUTE_DIRECTORY)) {
            claims_.Claim(full, thread);
            return S_OK;
        }
    }
    if (!conflict_.applyToAll) {
        item->AddRef();
        conflict_.item = item;
        conflict_.existingPath = full;
        FlushItemResults();
        // The question offers the name a rename will take: one another
        // worker holds while it writes is not on disk yet, but is not free.
        std::wstring offered;
        int number = -1;
        conflict_.renameNumber = claims_.MakeFreePath(full, offered, &number) ? number : -1;
        const LRESULT reply = ::SendMessageW(window_, WM_KX_ASK_OVERWRITE, 0, reinterpret_cast<LPARAM>(&conflict_));
        conflict_.item = nullptr;
        item->Release();
        if (reply != 0)
            return static_cast<HRESULT>(reply);
    }
    const bool present = ::GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES;
    int policy = conflict_.policy;
    if (policy == kConflictOverwriteWhenNewer || policy == kConflictOverwriteWhenOlder) {
        FILETIME existing{};
        if (!present) {
            // The other item left no file: nothing to compare, nothing to keep.
            policy = kConflictOverwrite;
        } else if (!ReadFileTime(full, existing)) {
            const DWORD error = ::GetLastError();
            if (error)
                return HRESULT_FROM_WIN32(error);
            policy = kConflictAsk; // nothing to compare: the path stays as it is
        } else {
            FILETIME itemTime{};
            const HRESULT timed = item->GetMTime(&itemTime);
            if (FAILED(timed))
                return timed;
            const std::uint64_t fileValue = TimeValue(existing);
            const std::uint64_t itemValue = TimeValue(itemTime);
            const bool overwrite = policy == kConflictOverwriteWhenNewer ? fileValue < itemValue
                                                                         : itemValue < fileValue;
            policy = overwrite ? kConflictOverwrite : kConflictSkip;
        }
    }
    if (policy == kConflictSkip) {
        // Skipping a file the user had is the user's choice; skipping an item
        // because another item of the archive took its file leaves that item
        // out, which its row must say.
        return claimed ? KX_E_SKIPPED_NAME_CLASH : S_FALSE;
    }
    if (policy == kConflictOverwrite) {
        if (present) {
            const HRESULT moved = SetAsideExistingFile(full);
            if (moved != S_OK)
                return moved;
        }
    } else if (policy == kConflictRename) {
        std::wstring unique;
        if (!claims_.MakeFreePath(full, unique))
            return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
        full = unique;
    }
    claims_.Claim(full, thread);
    return S_OK;
}

HRESULT CCallbackNotifier::GetNewFilePath(IFileItem* item, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsCancelled())
        return kCancelledResult;
    BSTR text = nullptr;
    const HRESULT got = ReadItemPath(item, &text);
    if (got != S_OK) {
        ::SysFreeString(text);
        return got;
    }
    std::wstring path = TakeBstr(text);
    SanitizeItemPath(path);
    if (path.empty())
        return kUnsafeTargetPath;

    if (!safeFolderMade_ && IsExcludedExtension(excludedExtensions_, path))
        return S_FALSE;

    std::wstring full = outputFolder_ + L"\\" + path;
    if (useTempFolder_)
        tempFiles_.insert(full);

    if (item) {
        const HRESULT decided = SettleTarget(item, full);
        if (decided != S_OK)
            return decided;
    } else if (const DWORD attributes = ::GetFileAttributesW(full.c_str());
               attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // Without an item there is nothing to ask the conflict question about.
        return E_INVALIDARG;
    }
    return ToBstr(full, out);
}

HRESULT CCallbackNotifier::GetItemSize(IFileItem* item, std::uint64_t* size)
{
    if (!size)
        return E_POINTER;
    *size = 0;
    if (IsCancelled())
        return kCancelledResult;
    if (IsSingleStreamFormat() || !item)
        return S_OK;
    item->GetSize(size);
    return S_OK;
}

// ---- ISetExtractResult ----

HRESULT CCallbackNotifier::OnItemResult(IExtractResult* result)
{
    if (!result)
        return E_POINTER;
    std::shared_ptr<_EXTRACT_RESULT_INFO> record = result->GetResultInfo();
    TComPtr<CExtractResult> planned;
    if (record && record->result == kCancelledResult && !record->itemPath.empty()) {
        // An item the cancel stopped before its target was settled: its row
        // and its history entry name the file it would have become.
        BSTR known = nullptr;
        const bool hasTarget = result->GetCurrentItemPath(&known) == S_OK && known;
        ::SysFreeString(known);
        std::wstring path = record->itemPath;
        SanitizeItemPath(path);
        if (!hasTarget && !path.empty() && !outputFolder_.empty()) {
            auto item = std::make_shared<CPlannedItem>();
            static_cast<_EXTRACT_RESULT_INFO&>(*item) = *record;
            item->targetPath = outputFolder_ + L"\\" + path;
            record = item;
            planned = MakeObject<CExtractResult>(record);
            result = planned.Get();
        }
    }
    result->AddRef();
    if (record) {
        switch (record->operationResult) {
        case 1: record->result = E_NOTIMPL; break;                   // unsupported method
        case 2:                                                      // data error
        case 3:                                                      // CRC error
            record->result = record->encryptedDataFailed ? KX_E_WRONG_PASSWORD_OR_DAMAGED : HRESULT(0x80070017);
            break;
        case 4: record->result = HRESULT(0x800401E3); break;         // unavailable
        case 5:                                                      // unexpected end
        case 6: record->result = HRESULT(0x80070026); break;         // data after the end
        case 7:                                                      // not an archive
        case 8: record->result = HRESULT(0x80073600); break;         // headers error
        case 9: record->result = KX_E_WRONG_PASSWORD; break;         // wrong password
        default: break;
        }
        // A planned target was never claimed, nor written.
        BSTR target = nullptr;
        if (!planned && result->GetCurrentItemPath(&target) == S_OK && target)
            NoteItemOutcome(TakeBstr(target), record);
        else
            ::SysFreeString(target);
    }
    // Items are reported on the thread that extracted them, once it is done
    // with them.
    FinishThreadTargets();
    if (itemResults_->Add(result, ::GetTickCount64(), kReportInterval))
        PostItemResults();
    return S_OK;
}

void CCallbackNotifier::FlushItemResults()
{
    if (itemResults_->NeedsPost(::GetTickCount64()))
        PostItemResults();
}

void CCallbackNotifier::PostItemResults()
{
    auto* holder = new (std::nothrow) std::shared_ptr<CItemResultBatch>(itemResults_);
    if (holder && ::PostMessageW(window_, WM_KX_ITEM_RESULT, kItemResultBatch, reinterpret_cast<LPARAM>(holder)))
        return;
    delete holder;
    // No window to take them: the results go, as a posted one would have.
    for (NKestrix::IExtractResult* result : itemResults_->Take())
        result->Release();
}

// ---- CItemResultBatch ----

CItemResultBatch::~CItemResultBatch()
{
    for (NKestrix::IExtractResult* result : results_)
        result->Release();
}

bool CItemResultBatch::Add(NKestrix::IExtractResult* result, std::uint64_t now, std::uint64_t interval)
{
    std::lock_guard<std::mutex> guard(lock_);
    results_.push_back(result);
    if (posted_ || now - lastPost_ < interval)
        return false;
    posted_ = true;
    lastPost_ = now;
    return true;
}

bool CItemResultBatch::NeedsPost(std::uint64_t now)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (posted_ || results_.empty())
        return false;
    posted_ = true;
    lastPost_ = now;
    return true;
}

std::vector<NKestrix::IExtractResult*> CItemResultBatch::Take()
{
    std::lock_guard<std::mutex> guard(lock_);
    posted_ = false;
    return std::exchange(results_, {});
}

HRESULT CCallbackNotifier::OnArchiveResult(std::int32_t state)
{
    // The archive's results reach the window before its end does.
    FlushItemResults();
    SettleAllSetAsideFiles();
    const std::uint64_t completed = GetCompleted();
    SetCompleted(&completed);
    ::SendMessageW(window_, WM_KX_ARCHIVE_RESULT, static_cast<WPARAM>(state), 0);
    return S_OK;
}
