/*
 * Unpacks an archive that starts at a given offset inside the running program's file into one
 * folder and sums the run up as a single SfxOutcome. Run shows the file to the engine through a
 * slice stream, reads the headers once for the item count, then extracts the full index list. The
 * engine calls back into FrontEnd, which picks target paths, answers password requests, moves
 * existing files aside and records results in the job's lists and counters. Once the extractor
 * returns, Run settles the files still set aside and turns the recorded flags into the outcome.
 * RemoveExtracted works from the lists the last Run left.
 */
#include "sfx/SfxExtraction.h"

#include "kestrix/engine/ArchiveExtractor.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/KobArchive.h"
#include "kestrix/frontend/ItemNameChecks.h"
#include "platform/ProtectedFolder.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace Sfx {

using namespace NKestrix;

namespace {

// The part of a file from an offset on, seen as a stream of its own: the
// archive behind the self-extractor's program.
class CArchiveSliceStream : public TUnknown<SevenZip::IInStream> {
public:
    // The file's position is left alone, so a Read before the first Seek starts where the file
    // stands, not at the offset.
    CArchiveSliceStream(SevenZip::IInStream* file, std::uint64_t offset) : file_(file), offset_(offset) {}

    HRESULT STDMETHODCALLTYPE Read(void* data, std::uint32_t size, std::uint32_t* processed) override
    {
        return file_->Read(data, size, processed);
    }

    // Slice positions are file positions less the offset. With a file of 1000 bytes and an offset
    // of 300 the slice has 700 bytes; SeekEnd with -100 gives target 600, and the file moves to
    // 900.
    HRESULT STDMETHODCALLTYPE Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) override
    {
        // Kept because finding the end below moves the file; the relative origin and the refused
        // seeks need the old position.
        std::uint64_t current = 0;
        HRESULT result = file_->Seek(0, SevenZip::SeekCurrent, &current);
        if (FAILED(result))
            return result;
        std::uint64_t end = 0;
        result = file_->Seek(0, SevenZip::SeekEnd, &end);
        if (FAILED(result))
            return result;
        // A file that ends before the offset counts as an empty slice; the unsigned difference
        // would otherwise wrap to a huge size.
        const std::int64_t size = std::int64_t(end > offset_ ? end - offset_ : 0);
        std::int64_t base = 0;
        switch (origin) {
        case SevenZip::SeekSet:
            break;
        case SevenZip::SeekCurrent:
            base = std::int64_t(current > offset_ ? current - offset_ : 0);
            break;
        case SevenZip::SeekEnd:
            base = size;
            break;
        default:
            file_->Seek(std::int64_t(current), SevenZip::SeekSet, nullptr);
            return E_INVALIDARG;
        }
        const std::int64_t target = base + offset;
        // A negative target would land in the program's own bytes before the archive. The position
        // is put back, so a refused seek changes nothing.
        if (target < 0) {
            file_->Seek(std::int64_t(current), SevenZip::SeekSet, nullptr);
            return HRESULT_FROM_WIN32(ERROR_NEGATIVE_SEEK);
        }
        result = file_->Seek(std::int64_t(offset_) + target, SevenZip::SeekSet, nullptr);
        if (FAILED(result))
            return result;
        if (position)
            *position = std::uint64_t(target);
        return S_OK;
    }

private:
    TComPtr<SevenZip::IInStream> file_;
    std::uint64_t offset_;
};

// Takes ownership of the string and frees it; null gives an empty string. The stored length is
// used, so embedded null characters survive.
std::wstring TakeBstr(BSTR text)
{
    std::wstring value = text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
    ::SysFreeString(text);
    return value;
}

// The caller owns the new string and has to free it.
HRESULT ToBstr(const std::wstring& text, BSTR* out)
{
    *out = ::SysAllocStringLen(text.c_str(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// True for folders as well as files. A path whose attributes can't be read counts as missing.
bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes the keys of asides_, so that two spellings of a path that differ only in case find the
// same entry.
std::wstring Lower(std::wstring text)
{
    if (!text.empty())
        ::CharLowerBuffW(text.data(), DWORD(text.size()));
    return text;
}

// Null when no listed format has the handler's class id; Run then fails before it opens anything.
const CFormatInfo* KobFormat()
{
    for (const auto& [index, format] : GetMektoFormatList())
        if (format.classId == NArchive::NKob::CLSID_KobHandler)
            return &format;
    return nullptr;
}

// A wrong password is kept apart because it has an outcome of its own; every other result but
// success counts as damage.
bool IsDamage(std::int32_t operationResult)
{
    return operationResult != SevenZip::kResultOk && operationResult != SevenZip::kResultWrongPassword;
}

} // namespace

// Returns an absolute path without trailing separators, or an empty string when there is none.
// NoteNewFolders compares path lengths with this folder's, so its form matters.
std::wstring FullFolderPath(const std::wstring& folder)
{
    std::wstring trimmed = folder;
    // Three characters are a drive root such as "C:\". Without its backslash, "C:" would mean the
    // current folder of that drive.
    while (trimmed.size() > 3 && (trimmed.back() == L'\\' || trimmed.back() == L'/'))
        trimmed.pop_back();
    if (trimmed.empty())
        return {};
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD length = ::GetFullPathNameW(trimmed.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    // For a buffer that is too small the call returns the size it needs, so a length this large
    // means no usable path was written.
    if (length == 0 || length >= buffer.size())
        return {};
    std::wstring full(buffer.data(), length);
    // Short input passes the first loop untouched: "a\" has two characters and may come back as
    // "C:\Work\a\", which loses its backslash here.
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    return full;
}

// The seven callbacks of the extraction job over the self-extractor's prompts.
class SfxExtraction::FrontEnd
    : public TUnknown<IExtractProgress, ICryptoGetTextPasswordOfItem, IGetItemInfo, ISetItemText, ISetExtractResult> {
public:
    // The job is only referenced, so it has to outlive the extraction that uses this object.
    explicit FrontEnd(SfxExtraction& job) : job_(job) {}

    // IExtractProgress
    HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t total) override
    {
        total_ = total;
        job_.prompts_.ShowProgress(completed_, total_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t* completed) override
    {
        if (completed)
            completed_ = *completed;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ResetProgress() override
    {
        completed_ = 0;
        return S_OK;
    }
    std::uint64_t STDMETHODCALLTYPE GetTotal() override { return total_; }
    std::uint64_t STDMETHODCALLTYPE GetCompleted() override { return completed_; }
    HRESULT STDMETHODCALLTYPE AddCompleted(std::uint64_t growth) override
    {
        // Growth is added to the count, whereas SetCompleted replaces it.
        completed_ += growth;
        job_.prompts_.ShowProgress(completed_, total_);
        // Carries the user's cancel to the engine while an item is still in progress, not just
        // when the next path is requested.
        return Stopped() ? kCancelled : S_OK;
    }

    // ICryptoGetTextPasswordOfItem
    HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override
    {
        return CryptoGetTextPasswordOfItem(L"", password);
    }
    // Asks once and reuses the answer for later items until SetPasswordWrong drops it. An empty
    // answer counts as a cancel.
    HRESULT STDMETHODCALLTYPE CryptoGetTextPasswordOfItem(const wchar_t* name, BSTR* password) override
    {
        if (!password)
            return E_POINTER;
        *password = nullptr;
        // Held while the prompt is open: a second thread waits and then gets the first one's
        // answer instead of opening another prompt.
        std::lock_guard<std::mutex> guard(lock_);
        if (password_.empty()) {
            std::wstring answer;
            if (!job_.prompts_.AskPassword(name ? name : L"", wrongBefore_, answer) || answer.empty()) {
                ForgetPassword(answer);
                cancelled_ = true;
                return kCancelled;
            }
            password_ = std::move(answer);
        }
        return ToBstr(password_, password);
    }
    // The next request prompts again and tells the prompt that an earlier password failed.
    // wrongBefore_ stays set for the rest of the run.
    HRESULT STDMETHODCALLTYPE SetPasswordWrong() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        ForgetPassword(password_);
        wrongBefore_ = true;
        return S_OK;
    }

    // IGetItemInfo
    HRESULT STDMETHODCALLTYPE GetItemPath(IFileItem* item, BSTR* path) override
    {
        if (!path)
            return E_POINTER;
        *path = nullptr;
        return item ? item->GetPath(path) : E_INVALIDARG;
    }
    // S_OK comes with a path, S_FALSE means the user keeps the existing file, and a failure code
    // refuses the item or stops the job.
    HRESULT STDMETHODCALLTYPE GetNewFilePath(IFileItem* item, BSTR* out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!item)
            return E_INVALIDARG;
        if (Stopped())
            return kCancelled;
        BSTR text = nullptr;
        const HRESULT got = item->GetPath(&text);
        // Taken before the result is checked, so the string is freed on failure too.
        const std::wstring itemPath = TakeBstr(text);
        if (FAILED(got))
            return got;
        std::wstring target;
        // An item without an acceptable target stops here, before any folder is noted or any
        // existing file moved.
        if (!ResolveItemTarget(job_.folder_, itemPath, target))
            return kUnsafeTargetPath;
        bool isFolder = false;
        item->IsDir(&isFolder);
        // Has to happen before the engine creates the folders; afterwards new ones can't be told
        // from old ones.
        NoteNewFolders(target, isFolder);
        if (!isFolder && IsFile(target)) {
            if (!overwriteAll_) {
                switch (job_.prompts_.AskOverwrite(target)) {
                case SfxPrompts::Overwrite::YesToAll:
                    // Holds for the rest of this run, since each Run makes a new FrontEnd.
                    overwriteAll_ = true;
                    break;
                case SfxPrompts::Overwrite::Yes:
                    break;
                case SfxPrompts::Overwrite::No:
                    return S_FALSE;
                case SfxPrompts::Overwrite::Cancel:
                    cancelled_ = true;
                    return kCancelled;
                }
            }
            const HRESULT aside = SetAside(target);
            if (aside != S_OK)
                return aside;
        }
        return ToBstr(target, out);
    }
    HRESULT STDMETHODCALLTYPE GetItemSize(IFileItem* item, std::uint64_t* size) override
    {
        if (!size)
            return E_POINTER;
        return item ? item->GetSize(size) : E_INVALIDARG;
    }

    // ISetItemText
    HRESULT STDMETHODCALLTYPE SetItemText(const wchar_t* text) override
    {
        job_.prompts_.ShowItem(text ? text : L"");
        return S_OK;
    }

    // ISetExtractResult
    HRESULT STDMETHODCALLTYPE OnItemResult(IExtractResult* result) override
    {
        if (!result)
            return E_INVALIDARG;
        const std::shared_ptr<_EXTRACT_RESULT_INFO> record = result->GetResultInfo();
        if (!record)
            return S_OK;
        // Null for a record that is not about a single item; such a record adds no path to the
        // lists.
        const auto* current = dynamic_cast<const _EXTRACT_CURRENT_ITEM*>(record.get());
        if (!record->Failed()) {
            // A failed item's file may still be held open here; its old file
            // comes back once the job let go of everything.
            if (current)
                SettleAside(current->targetPath, false);
            // Folders are left out because NoteNewFolders has already listed those that were
            // missing.
            if (current && !current->isDirectory)
                job_.files_.push_back(current->targetPath);
            return S_OK;
        }
        // A cancel is not an item failure, so it raises no count and sets no error.
        if (record->result == kCancelled)
            return S_OK;
        ++job_.failed_;
        if (IsDamage(record->operationResult))
            damaged_ = true;
        else if (record->operationResult == SevenZip::kResultWrongPassword)
            wrongPassword_ = true;
        // Only the first failure's code is kept. An item that failed by its operation result
        // alone, with a succeeding HRESULT, is stored as E_FAIL.
        if (job_.firstError_ == S_OK)
            job_.firstError_ = FAILED(record->result) ? record->result : E_FAIL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnArchiveResult(std::int32_t) override { return S_OK; }

    // Every file still set aside had no whole replacement: it comes back.
    void SettleAll()
    {
        // A copy, because SettleAside erases from asides_ while the loop runs.
        const auto left = asides_;
        for (const auto& [key, aside] : left)
            SettleAside(aside.first, true);
    }

    bool Stopped() { return cancelled_ || job_.prompts_.Cancelled(); }
    bool cancelled() const { return cancelled_; }
    bool damaged() const { return damaged_; }
    // A user who closes the prompt after a wrong attempt ends with a wrong password, not a plain
    // cancel.
    bool wrongPassword() const { return wrongPassword_ || (cancelled_ && wrongBefore_); }

private:
    // Private, so code outside the class can neither delete the object directly nor place it on
    // the stack.
    ~FrontEnd() override { ForgetPassword(password_); }

    // Walks up from the target to the first existing folder, then notes the missing ones with
    // parents first. For folder C:\Out and target C:\Out\a\b\f.txt it finds C:\Out\a\b and
    // C:\Out\a, and appends them in reverse.
    void NoteNewFolders(const std::wstring& target, bool isFolder)
    {
        std::vector<std::wstring> missing;
        std::wstring path = isFolder ? target : target.substr(0, target.find_last_of(L'\\'));
        while (path.size() > job_.folder_.size() && !Exists(path)) {
            missing.push_back(path);
            path = path.substr(0, path.find_last_of(L'\\'));
        }
        for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
            if (std::find(job_.folders_.begin(), job_.folders_.end(), *folder) == job_.folders_.end())
                job_.folders_.push_back(*folder);
    }

    // The existing file moves beside itself until its replacement is whole.
    HRESULT SetAside(const std::wstring& target)
    {
        // Tries up to 999 names: in process 1234, a.txt first becomes a.txt.1234-1.replaced. The
        // process id keeps two running extractors apart.
        for (unsigned n = 1; n < 1000; ++n) {
            const std::wstring aside = target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(n) + L".replaced";
            if (Exists(aside))
                continue;
            ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
            // Without flags the move never replaces a file, so a name taken since the check gives
            // an error instead of a loss.
            if (!::MoveFileExW(target.c_str(), aside.c_str(), 0))
                return HRESULT_FROM_WIN32(::GetLastError());
            asides_[Lower(target)] = {target, aside};
            return S_OK;
        }
        return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    }

    // Deletes the old file after a success or moves it back after a failure. A target that
    // replaced nothing has no entry and is left alone.
    void SettleAside(const std::wstring& target, bool failed)
    {
        const auto found = asides_.find(Lower(target));
        if (found == asides_.end())
            return;
        // Copied first, because the erase makes the iterator invalid.
        const std::wstring aside = found->second.second;
        asides_.erase(found);
        if (failed) {
            // A partly written replacement has to go first; the move back doesn't overwrite.
            if (IsFile(target)) {
                ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(target.c_str());
            }
            ::MoveFileExW(aside.c_str(), target.c_str(), 0);
        } else {
            ::DeleteFileW(aside.c_str());
        }
    }

    SfxExtraction& job_;
    // Held by the password callbacks while they use password_ and wrongBefore_.
    std::mutex lock_;
    std::wstring password_;
    bool wrongBefore_ = false;
    bool cancelled_ = false;
    bool overwriteAll_ = false;
    bool damaged_ = false;
    bool wrongPassword_ = false;
    std::uint64_t total_ = 0;
    std::uint64_t completed_ = 0;
    // Lower-cased target -> (target, where the old file waits).
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> asides_;
};

SfxExtraction::SfxExtraction(std::wstring selfPath, std::uint64_t archiveOffset, std::wstring folder,
                             SfxPrompts& prompts)
    : selfPath_(std::move(selfPath)), archiveOffset_(archiveOffset), folder_(FullFolderPath(folder)),
      prompts_(prompts)
{
}

// Results of an earlier run are cleared first. The final checks are ordered: a cancel outranks
// damage, damage a wrong password, and that any other failure.
SfxOutcome SfxExtraction::Run()
{
    files_.clear();
    folders_.clear();
    failed_ = 0;
    firstError_ = S_OK;
    const CFormatInfo* format = KobFormat();
    if (folder_.empty() || !format) {
        firstError_ = E_INVALIDARG;
        return SfxOutcome::Failed;
    }

    auto file = MakeObject<CInFileStream>();
    if (!file->Open(selfPath_.c_str())) {
        firstError_ = HRESULT_FROM_WIN32(::GetLastError());
        return SfxOutcome::Failed;
    }
    auto archiveStream = MakeObject<CArchiveSliceStream>(file.Get(), archiveOffset_);

    // The item count, from a reading of the archive's headers.
    std::uint32_t count = 0;
    {
        // The volumes of a split set lie beside the program, which holds the first.
        auto volumes = MakeObject<COpenCallback>();
        volumes->SetArchivePath(selfPath_.c_str());
        auto reader = MakeObject<NArchive::NKob::CInArchive>();
        const HRESULT opened = reader->Open(archiveStream.Get(), nullptr, volumes.Get());
        if (opened != S_OK || reader->GetNumberOfItems(&count) != S_OK) {
            // An open that ends in a success code other than S_OK, or a failed count, has no error
            // of its own and is stored as kBadFormat.
            firstError_ = FAILED(opened) ? opened : kBadFormat;
            return SfxOutcome::Damaged;
        }
        reader->Close();
    }

    if (!Exists(folder_)) {
        // Lists the missing levels before they are created, each parent put in front of its child:
        // for C:\A\B the list becomes C:\A, C:\A\B. The walk stops at the drive root.
        for (std::wstring path = folder_; path.size() > 3 && !Exists(path);
             path = path.substr(0, path.find_last_of(L'\\')))
            folders_.insert(folders_.begin(), path);
        if (!CreateDirectoryRecursive(folder_.c_str())) {
            firstError_ = HRESULT_FROM_WIN32(::GetLastError());
            folders_.clear();
            return SfxOutcome::NoFolder;
        }
    }
    auto indices = std::make_shared<ItemIndexList>(count);
    for (std::uint32_t i = 0; i < count; ++i)
        (*indices)[i] = i;
    CArchiveExtractRequest request(selfPath_, indices, 0, 0);
    request.format = format;
    request.destinationFolder = folder_;
    // Gives the engine the slice, in which the archive starts at position 0, while selfPath_ still
    // names the whole program.
    request.archiveStream = archiveStream.Get();

    auto frontEnd = MakeObject<FrontEnd>(*this);
    CArchiveExtractor extractor(CExtractCallbackSet::FromObject(static_cast<IGetItemInfo*>(frontEnd.Get())));
    const HRESULT result = extractor.Extract(request);
    // Comes before every return below, so a cancelled or failed run also brings back the old
    // files.
    frontEnd->SettleAll();

    if (result == kCancelled || frontEnd->cancelled() || prompts_.Cancelled())
        return frontEnd->wrongPassword() ? SfxOutcome::WrongPassword : SfxOutcome::Cancelled;
    if (FAILED(result) && firstError_ == S_OK)
        firstError_ = result;
    // A failure without any failed item concerns the archive as a whole and is reported as damage.
    if (frontEnd->damaged() || (FAILED(result) && failed_ == 0))
        return SfxOutcome::Damaged;
    if (frontEnd->wrongPassword())
        return SfxOutcome::WrongPassword;
    return failed_ ? SfxOutcome::Failed : SfxOutcome::Extracted;
}

// Files go first, since RemoveDirectoryW removes only empty folders. Errors are ignored, so a file
// that can't be deleted stays, and its folders with it.
void SfxExtraction::RemoveExtracted() const
{
    for (const std::wstring& path : files_) {
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(path.c_str());
    }
    // Children were noted after their parents; a folder that holds anything
    // else stays.
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder)
        ::RemoveDirectoryW(folder->c_str());
}

} // namespace Sfx
