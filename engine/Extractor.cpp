/*
 * Extracts or tests the marked entries of an archive, moving data from the input volume through
 * the converter to the output device and reporting outcomes through the event origin. Prepare must
 * come before Run, which goes through Open, ExtractAll and Close. For an entry with data,
 * BeginEntry seeks, checks the password and creates the output, ExtractEntry pumps the blocks and
 * EndEntry checks the trailer; folders and empty entries take CreateOnly. The steps share entry,
 * decryptor, outputHandle and outputOpen, so their order matters. A failed entry does not stop the
 * walk unless EndsJob or the run state says so.
 */
#include "engine/Extractor.h"

#include "common/Device.h"
#include "engine/EventIntfOrigin.h"
#include "engine/DataConverter.h"
#include "engine/JobHelpers.h"

#include <cwchar>
#include <new>

namespace srnd {

using Common::Helper::BlockInfoList;
using Common::Helper::FileInfo;
using Common::Helper::FormatInfo;

namespace {

// Ends the whole job rather than the entry.
bool EndsJob(ResultWord result)
{
    // Other failures, such as IntegrityFailed, cost only their own entry, and ExtractAll goes on
    // with the next one.
    return result == Result::Stopped || result == Base::Result::AccessDenied || result == Base::Result::DiskFull;
}

}  // namespace

ResultWord DiscardOutputItem(const Common::DeviceHelper& device, std::uint32_t handle)
{
    // Uses the same reserved device call that ExtractEntry makes to state the size, here with the
    // discard word in both places. The handle must still be open, so this comes before Close.
    return device.CallReserved(handle, kDiscardItemWord, kDiscardItemWord);
}

// --- Extractor ----------------------------------------------------------------------

Extractor::~Extractor() = default;

ResultWord Extractor::Run()
{
    if (!prepared)
        return Result::NotPrepared;
    ResultWord result = Open();
    if (IsSuccess(result)) {
        result = ExtractAll();
        if (IsSuccess(result))
            return Close();
    }
    return result;
}

ResultWord Extractor::Prepare(const ExtractJob& record)
{
    Reset();
    // Checked after Reset, so a refused record leaves the extractor empty and unprepared.
    // inputItem and inputHandle are the caller's own variables: a volume change is written back
    // through them.
    if (!record.markedCount || record.format.GetInstance() == 0 || record.archive.IsEmpty() || !record.inputDevice ||
        !record.outputDevice || !record.inputItem || !record.inputHandle)
        return Result::MissingArgument;
    job = record;
    // A refusal by OnPrepare does not show in this method's answer; it leaves prepared at 0, and
    // Run then answers NotPrepared.
    prepared = IsSuccess(OnPrepare()) ? 1 : 0;
    return Result::Success;
}

ResultWord Extractor::Reset()
{
    job = ExtractJob{};
    decryptor.reset();
    blockNumber = 0;
    entryIndex = 0;
    createIndex = 0;
    outputHandle = 0;
    outputOpen = false;
    prepared = 0;
    OnReset();
    return Result::Success;
}

bool Extractor::IsNativeFormat() const
{
    return job.format.GetFormatInfo().GetInt(FormatInfo::kKind, 0) == 0;
}

std::uint32_t Extractor::ItemKind(const FileInfo& record)
{
    // The extract mark wins: an entry marked for both extraction and test is reported as kind 2,
    // one marked only for test as kind 6.
    return (record.GetMarks() & FileInfo::kMarkExtract) ? 2u : 6u;
}

ResultWord Extractor::CreateDecryptor()
{
    if (!prepared)
        return Result::NotPrepared;
    return MakeDecryptor(static_cast<std::uint32_t>(entry.GetCryptType()), decryptor);
}

// Serves two moments of an entry. With kVerifyPassword it asks for passwords until one fits,
// before any data is read; otherwise it checks the authentication trailer once the data has passed
// through the decryptor. CreateDecryptor has to run first, or an encrypted entry ends with
// NotPrepared.
ResultWord Extractor::VerifyCrypt(std::uint32_t mode)
{
    if (!prepared)
        return Result::NotPrepared;
    const auto cryptType = static_cast<std::uint32_t>(entry.GetCryptType());
    if (cryptType == Common::kCryptNone)
        return Result::Success;
    const bool traditional = cryptType == Common::kCryptKeyBaseXor;
    if (!traditional && !IsAesCrypt(cryptType) && !IsLeaCrypt(cryptType))
        return Result::CryptTypeUnsupported;
    if (!decryptor)
        return Result::NotPrepared;
    if (mode != kVerifyPassword && !traditional)
        return decryptor->VerifyTrailer(entry.GetCryptTrailer(), entry.GetCryptTrailerLength()) ? Result::Success
                                                                                                 : Result::IntegrityFailed;
    // The key-based XOR type has no trailer to check here, so the second call passes it.
    if (mode != kVerifyPassword)
        return Result::Success;

    const std::uint8_t* header = entry.GetCryptHeader();
    // The XOR type always hands over 12 header bytes, whatever length the entry states; the test
    // below makes sure the stated length reaches the minimum for the type.
    const std::uint32_t headerLength = traditional ? 12u : entry.GetCryptHeaderLength();
    if (!header || entry.GetCryptHeaderLength() < MinimumCryptHeaderLength(cryptType))
        return Result::HeaderDamaged;
    // There is no limit on tries. The loop ends on a match, a failing answer or an empty text, and
    // the attempt number, starting at 1, lets the receiver tell a first question from a repeat.
    for (std::uint32_t attempt = 1;; ++attempt) {
        const wchar_t* text = nullptr;
        const ResultWord answer = RequestText(attempt, static_cast<std::uint32_t>(entryIndex), &text);
        if (!IsSuccess(answer))
            return answer;
        // Also reached when there is no event origin, because RequestText then answers success
        // with a null text.
        if (!text || !*text)
            return Result::MissingArgument;
        decryptor->InitWithPassword(text, static_cast<std::uint32_t>(std::wcslen(text)), entry.GetCheckValue(),
                                    header, headerLength, traditional ? entry.GetCheckSource() : 0);
        if (decryptor->PasswordMatched(traditional ? entry.GetCheckWord() : 0))
            return Result::Success;
    }
}

ResultWord Extractor::CreateOutput(std::uint32_t index)
{
    if (!prepared)
        return Result::NotPrepared;
    createIndex = static_cast<std::int32_t>(index);
    return CreateItem(entry.GetPath(), 0, index);
}

ResultWord Extractor::CreateItem(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t item)
{
    // Repeats the creation for as long as the file is in use and the receiver answers
    // RetryAfterError; any other answer ends the loop.
    for (;;) {
        const std::uint32_t key = item;
        const ResultWord created = job.outputDevice->Create(name, folderFlag, &outputHandle, &key);
        // A skip has its success bit set but leaves nothing to write or close, so it must not
        // count as an open item.
        outputOpen = IsSuccess(created) && created != Result::SkippedByCaller;
        if (created != Base::Result::SharingViolation) {
            inUseReported = false;
            return created;
        }
        const ResultWord answer = RaiseItemResult(item, created);
        // Tells the callers that this failure has already been shown, so they do not raise it a
        // second time. A later try that ends differently clears the flag, and its failure is then
        // reported as usual.
        inUseReported = true;
        if (answer == Result::RetryAfterError)
            continue;
        return answer == Result::Stopped ? Result::Stopped : created;
    }
}

ResultWord Extractor::StopRequested() const
{
    if (!job.origin)
        return 0;
    const std::int32_t state = job.origin->GetRunState();
    // Run state 1 means carry on and becomes 0 here, so any non-zero answer is the code the job
    // has to end with: a state of 0xF00 comes back as Stopped.
    return state == 1 ? 0 : static_cast<ResultWord>(state);
}

ResultWord Extractor::ApplyEntryInfo(std::uint32_t listPosition)
{
    // Replaces the current entry as well as stamping the item. The output must still be open, so
    // this goes between creation and CloseOutputItem.
    entry = entries.GetAt(listPosition);
    Common::DeviceItemInfo info = EntryItemInfo(entry);
    return job.outputDevice->SetItemInfo(outputHandle, &info);
}

ResultWord Extractor::CloseOutputItem(bool failed)
{
    // Makes the call harmless after a skip, a failed creation or an earlier close, which is why
    // the error paths can call it without checking.
    if (!outputOpen)
        return Result::Success;
    if (failed)
        DiscardOutputItem(*job.outputDevice, outputHandle);
    // Cleared before the close, so a close that fails is not tried again on the same handle.
    outputOpen = false;
    return job.outputDevice->Close(outputHandle);
}

ResultWord Extractor::RaiseItemBegin(std::uint32_t item, std::uint32_t kind)
{
    itemBegun = 1;
    return job.origin ? job.origin->RaiseItemBegin(item, kind) : Result::Success;
}

ResultWord Extractor::RaiseItemEnd(std::uint32_t item, std::uint32_t kind, ResultWord result)
{
    if (!itemBegun || !job.origin)
        return Result::Success;
    return job.origin->RaiseItemEnd(item, kind, result);
}

ResultWord Extractor::RaiseItemResult(std::uint32_t item, ResultWord result)
{
    return job.origin ? job.origin->RaiseError(item, 2, result, 0, 0) : Result::Success;
}

ResultWord Extractor::RaiseProgress(std::uint32_t kind, std::uint64_t done, std::uint64_t total)
{
    // Keeps a damaged entry from reporting more than its whole: 120 done of 100 goes out as 100 of
    // 100.
    if (done > total)
        done = total;
    return job.origin ? job.origin->RaiseProgress(kind, done, total) : Result::Success;
}

ResultWord Extractor::RequestText(std::uint32_t attempt, std::uint32_t item, const wchar_t** text)
{
    *text = nullptr;
    return job.origin ? job.origin->RequestText(0, attempt, item, text) : Result::Success;
}

// --- NormalExtractor ----------------------------------------------------------------

NormalExtractor::~NormalExtractor() = default;

ResultWord NormalExtractor::Open()
{
    const std::int64_t total = job.archive.GetProgressTotal();
    // Kind 0 announces the total of the whole job, kind 1 the progress of a single entry. A
    // negative total is sent as 0.
    const ResultWord raised = RaiseProgress(0, 0, total > 0 ? static_cast<std::uint64_t>(total) : 0);
    if (!IsSuccess(raised))
        return raised;
    return job.inputDevice->Open(*job.inputItem, Common::DeviceOpenRead, job.inputHandle);
}

ResultWord NormalExtractor::Close()
{
    return job.inputDevice->Close(*job.inputHandle);
}

// Handles entries without data: creates the item, stamps it and closes it, with no converter or
// decryptor involved. A skipped entry also raises ok, since its result has the success bit set.
ResultWord NormalExtractor::CreateOnly(std::uint32_t i, std::uint32_t kind, std::uint32_t& ok)
{
    RaiseItemBegin(static_cast<std::uint32_t>(entryIndex), kind);
    ResultWord r = CreateItem(entry.GetPath(), entry.IsFolder() ? 1u : 0u, static_cast<std::uint32_t>(entryIndex));
    RaiseItemEnd(static_cast<std::uint32_t>(entryIndex), kind, r);
    if (!IsSuccess(r)) {
        CloseOutputItem(true);
        if (!inUseReported)
            RaiseItemResult(static_cast<std::uint32_t>(entryIndex), r);
    } else {
        if (r != Result::SkippedByCaller) {
            // Remembered by list position for StampFolders, which applies the info again once the
            // files inside are written.
            if (entry.IsFolder())
                folders_.push_back(i);
            const ResultWord applied = ApplyEntryInfo(i);
            if (!IsSuccess(applied)) {
                RaiseItemResult(static_cast<std::uint32_t>(entryIndex), applied);
                r = applied;
            }
        }
        const ResultWord closed = CloseOutputItem(false);
        // An earlier failure is kept; the close result counts only when everything before it went
        // well.
        if (IsSuccess(r) && !IsSuccess(closed)) {
            RaiseItemResult(static_cast<std::uint32_t>(entryIndex), closed);
            r = closed;
        }
        if (IsSuccess(r))
            ++ok;
    }
    RaiseProgress(1, 0, 0);
    return r;
}

// Reopens each folder created in this run and stamps it again, since creating files inside a
// folder can change its times. It runs after the last entry for that reason. A folder that cannot
// be reopened is passed over and does not change the job's result.
void NormalExtractor::StampFolders()
{
    for (const std::uint32_t i : folders_) {
        entry = entries.GetAt(i);
        const auto* table = reinterpret_cast<const Common::DeviceCallbackTable*>(entry.GetDeviceTable());
        if (table)
            job.outputDevice->SetTable(*table);
        const std::uint32_t item = entry.GetEntryIndex();
        if (!IsSuccess(job.outputDevice->Create(entry.GetPath(), 1, &outputHandle, &item)))
            continue;
        outputOpen = true;
        ApplyEntryInfo(i);
        CloseOutputItem(false);
    }
    folders_.clear();
}

ResultWord NormalExtractor::ExtractAll()
{
    entries = job.archive.GetFileList();
    folders_.clear();
    std::uint32_t ok = 0;
    ResultWord firstFailure = 0;
    const std::uint32_t count = entries.GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        entry = entries.GetAt(i);
        // Two numbers name the entry: listPosition_ finds it in entries, while entryIndex is the
        // number given to events, the plug-in and the output device.
        listPosition_ = i;
        entrySize = static_cast<std::uint64_t>(entry.GetOriginalSize());
        const std::uint32_t marks = entry.GetMarks();
        if (!(marks & (FileInfo::kMarkExtract | FileInfo::kMarkTest)))
            continue;
        const std::uint32_t kind = ItemKind(entry);
        inUseReported = false;
        const std::uint32_t plugInIndex = entry.GetEntryIndex();
        // An index of 0xFFFFFFFF means the plug-in gave none, and the list position stands in: the
        // entry at position 3 is then reported as item 3.
        entryIndex = static_cast<std::int32_t>(plugInIndex == 0xFFFFFFFFu ? i : plugInIndex);
        const auto* table = reinterpret_cast<const Common::DeviceCallbackTable*>(entry.GetDeviceTable());
        if (table)
            job.outputDevice->SetTable(*table);

        ResultWord r;
        // Either size is enough: an original size of 0 with 500 packed bytes still goes through
        // ExtractEntry.
        const bool holdsData = entry.GetOriginalSize() != 0 || entry.GetPackedSize() != 0;
        if (entry.IsFolder() && entry.GetOriginalSize() != 0) {
            // A folder entry that states data has a damaged header: making an
            // empty folder of it would drop the data and call that success.
            RaiseItemBegin(static_cast<std::uint32_t>(entryIndex), kind);
            r = Result::HeaderDamaged;
            RaiseItemEnd(static_cast<std::uint32_t>(entryIndex), kind, r);
            RaiseItemResult(static_cast<std::uint32_t>(entryIndex), r);
            RaiseProgress(1, 0, 0);
        } else if (entry.IsFolder() || !holdsData) {
            r = CreateOnly(i, kind, ok);
            if (!IsSuccess(r) && EndsJob(r)) {
                entry.SetUInt(FileInfo::kMarks, 0);
                Close();
                return r;
            }
        } else {
            r = ExtractEntry();
            RaiseItemEnd(static_cast<std::uint32_t>(entryIndex), kind, r);
            if (EndsJob(r)) {
                // Frees the decryptor on the way out, as BeginEntry and EndEntry do on their own
                // paths.
                decryptor.reset();
                Close();
                entry.SetUInt(FileInfo::kMarks, 0);
                return r;
            }
            if (IsSuccess(r)) {
                ++ok;
                RaiseItemResult(static_cast<std::uint32_t>(entryIndex), Result::Success);
            } else {
                decryptor.reset();
                if (!inUseReported)
                    RaiseItemResult(static_cast<std::uint32_t>(entryIndex), r);
            }
        }
        if (!IsSuccess(r) && firstFailure == 0)
            firstFailure = r;
        // Removes only the two job marks and keeps the others, using the value read before the
        // entry was processed.
        entry.SetUInt(FileInfo::kMarks, marks & ~(FileInfo::kMarkExtract | FileInfo::kMarkTest));
        // A volume the user would not give, for one: what follows cannot be
        // read either, and the job ends with the code it was stopped with.
        if (const ResultWord stop = StopRequested()) {
            Close();
            return stop;
        }
    }
    StampFolders();
    Close();
    // A job with a failed entry never answers plain success.
    if (firstFailure != 0)
        return firstFailure;
    // Reached with no failure. Zero here means that no entry carried an extract or test mark.
    return ok > 0 ? Result::Success : Result::NothingExtracted;
}

// Brings the entry to the point where data can flow. The order is fixed: the seek may fill in the
// cipher header, the decryptor needs that header, and the output is created only after the
// password has matched, so a wrong password leaves no file behind.
ResultWord NormalExtractor::BeginEntry()
{
    RaiseProgress(1, 0, entrySize);
    ResultWord r = RaiseItemBegin(static_cast<std::uint32_t>(entryIndex), ItemKind(entry));
    // Only formats of kind 0 with a data locator other than -1 are asked to seek.
    if (IsSuccess(r) && IsNativeFormat() && entry.GetDataLocator() != -1)
        r = job.format.GetFormatLinker()->SeekRealDataOffset(job.format.GetInstance(),
                                                              static_cast<std::uint32_t>(entryIndex));
    if (!IsSuccess(r))
        return r;
    // The plug-in may have filled the cipher header and trailer just now.
    entry = entries.GetAt(listPosition_);
    blockNumber = 0;
    r = CreateDecryptor();
    if (IsSuccess(r))
        r = VerifyCrypt(kVerifyPassword);
    if (!IsSuccess(r)) {
        // Without the right key (or a cipher we have) the bytes would be
        // ciphertext: the entry ends here and nothing is written.
        RaiseProgress(1, entrySize, entrySize);
        // From here on a failure leaves no decryptor behind for the next entry.
        decryptor.reset();
        return r;
    }
    r = CreateOutput(static_cast<std::uint32_t>(entryIndex));
    if (IsSuccess(r) && r != Result::SkippedByCaller)
        return r;
    // A skipped entry is shown as complete, so the progress display does not stay at its start.
    if (r == Result::SkippedByCaller)
        RaiseProgress(1, entrySize, entrySize);
    CloseOutputItem(!IsSuccess(r));
    decryptor.reset();
    return r;
}

ResultWord NormalExtractor::EndEntry()
{
    ResultWord r = RaiseProgress(1, entrySize, entrySize);
    const std::int32_t cryptType = entry.GetCryptType();
    // Types 2 to 7 carry a trailer that can be verified only after the last block. A failing
    // answer to the progress event skips the check and becomes the result.
    if (IsSuccess(r) && cryptType >= 2 && cryptType <= 7)
        r = VerifyCrypt(kVerifyTrailer);
    decryptor.reset();
    return r;
}

ResultWord NormalExtractor::ExtractEntry()
{
    ResultWord r = BeginEntry();
    if (!IsSuccess(r) || r == Result::SkippedByCaller)
        return r;

    ConverterJob converterJob;
    converterJob.archive = job.archive;
    converterJob.format.Assign(job.format);
    converterJob.input = job.inputDevice;
    // Borrowed, not handed over: the converter has to finish its entry before EndEntry destroys
    // the decryptor.
    converterJob.decryptor = decryptor.get();
    converterJob.coders = job.coders;
    converterJob.events = job.origin;
    FromNormalDataConverter& converter = converter_;
    r = converter.Prepare(converterJob);
    // Ends the entry on a failure: nothing of it stays.
    auto fail = [&](ResultWord failure) {
        // Prepare may have failed, in which case there is no converter entry to end. The order
        // matters otherwise, since the converter still uses the decryptor that EndEntry frees. The
        // results of the closing steps are dropped and the first failure is returned.
        if (converter.IsReady())
            converter.EndEntry();
        CloseOutputItem(true);
        EndEntry();
        return failure;
    };
    if (!IsSuccess(r))
        return fail(r);

    blocks = entry.GetBlockList();
    const std::uint32_t n = blocks.GetCount();
    const std::uint64_t original = static_cast<std::uint64_t>(entry.GetOriginalSize());
    // Progress is measured in output bytes when the original size is known and in packed input
    // bytes when it is not. With original 0 and packed 500, size is 500 and done grows by what
    // Read consumed.
    const std::uint64_t size = original != 0 ? original : static_cast<std::uint64_t>(entry.GetPackedSize());
    std::uint64_t done = 0;
    blockNumber = 0;

    const std::int32_t firstVolume = entry.GetFirstBlockVolume();
    // The previous entry may have left another volume open, so the input moves to the one that
    // holds this entry's first block.
    if (size != 0 && firstVolume >= 0 && *job.inputItem != static_cast<std::uint32_t>(firstVolume)) {
        job.inputDevice->Close(*job.inputHandle);
        *job.inputItem = static_cast<std::uint32_t>(firstVolume);
        r = job.inputDevice->Open(*job.inputItem, Common::DeviceOpenRead, job.inputHandle);
        if (!IsSuccess(r))
            return fail(r);
    }
    // Tells the device the expected size as low and high word. This is optional for the device: an
    // answer of not handled or function missing is accepted.
    r = job.outputDevice->CallReserved(outputHandle, static_cast<std::uint32_t>(size),
                                       static_cast<std::uint32_t>(size >> 32));
    if (!IsSuccess(r) && r != kDeviceNotHandled && r != Base::Result::FunctionMissing)
        return fail(r);
    // Drops such a tolerated answer, and gives the result a start value for an entry with no
    // blocks. If that entry states 100 original bytes, done stays 0 and the check after the loop
    // makes it IntegrityFailed.
    r = Result::Success;

    const bool compareChecksums = job.archive.GetVerifyChecksums() != 0;
    const std::int32_t cryptType = entry.GetCryptType();
    while (blockNumber < n) {
        block = blocks.GetAt(blockNumber);
        r = converter.BeginRead(*job.inputHandle, listPosition_, blockNumber);
        if (!IsSuccess(r))
            return fail(r);
        // Reads until the converter answers something other than Chunk; a successful other status
        // ends the block.
        while (r == ConverterStatus::Chunk) {
            const std::uint8_t* data = nullptr;
            std::uint32_t length = 0;
            std::uint32_t consumed = 0;
            r = converter.Read(*job.inputHandle, &data, &length, &consumed, nullptr);
            if (!IsSuccess(r))
                return fail(r);
            // The block goes on in the next volume. The item number is raised first, the plug-in
            // is asked to open that volume, and the status is set back to Chunk so the loop
            // continues. Bytes delivered by the same Read are still written below.
            if (r == ConverterStatus::VolumeFull) {
                *job.inputItem += 1;
                const ResultWord opened =
                    job.format.GetFormatLinker()->RequestOpenDisk(job.format.GetInstance(), *job.inputItem);
                if (!IsSuccess(opened))
                    return fail(opened);
                r = ConverterStatus::Chunk;
            }
            if (length != 0) {
                std::uint32_t written = 0;
                const ResultWord w = job.outputDevice->Write(outputHandle, data, length, &written);
                if (!IsSuccess(w))
                    return fail(w);
                // A device can answer success and still take fewer bytes; going on would leave a
                // gap in the output.
                if (written != length)
                    return fail(Result::WriteShort);
                done += original != 0 ? written : consumed;
            } else if (original == 0) {
                done += consumed;
            }
            // The final report is left to EndEntry, so completion is not announced from here.
            if (done != size) {
                const ResultWord progress = RaiseProgress(1, done, size);
                if (!IsSuccess(progress))
                    return fail(progress);
            }
        }
        converter.EndEntry();
        ++blockNumber;
        // The checksum is read after the converter's EndEntry and compared block by block. Types 2
        // to 4 are left out and rely on the trailer check in EndEntry, while types 5 to 7 get
        // both.
        if (compareChecksums && (cryptType < 2 || cryptType > 4) && block.GetChecksum() != converter.GetChecksum()) {
            RaiseItemResult(static_cast<std::uint32_t>(entryIndex), Result::IntegrityFailed);
            r = Result::IntegrityFailed;
            break;
        }
    }
    // More or fewer bytes than the entry claims is damage too.
    if (IsSuccess(r) && original != 0 && done != original)
        r = Result::IntegrityFailed;

    // Called on failure too, because it frees the decryptor; its own result counts only if the
    // data was good.
    const ResultWord ended = EndEntry();
    if (IsSuccess(r))
        r = ended;
    if (IsSuccess(r)) {
        ApplyEntryInfo(listPosition_);
        // A file that could not be put in its place is not extracted.
        const ResultWord closed = CloseOutputItem(false);
        if (!IsSuccess(closed))
            r = closed;
    } else {
        // Discards what was written, so an entry that fails its checks does not stay as a finished
        // file.
        CloseOutputItem(true);
    }
    return r;
}

}  // namespace srnd
