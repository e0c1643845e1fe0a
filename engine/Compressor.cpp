/*
 * Writes the entries of a job into an archive, one entry and one block at a time, through steps
 * that are called from outside. Begin loads the entry list; EnterLoop opens an entry's source and
 * sets up its ciphers; StepZero codes or copies the current block; LeaveGroup moves to the next
 * block; LeaveLoop reports the entry and moves to the next one; End sums up the job. The steps
 * share jobCursor, the two ciphers and the progress counters. entryStatus holds the failure of an
 * entry that is left out, so later steps can pass over it while the job goes on.
 */
#include "engine/Compressor.h"

#include "common/Device.h"
#include "common/DeviceHelper.h"
#include "common/FormatLinker.h"
#include "engine/DataConverter.h"
#include "engine/EntryDevice.h"
#include "engine/JobHelpers.h"
#include "engine/FromNormalDataConverter.h"
#include "engine/ToNoConvDataConverter.h"
#include "engine/ToNormalDataConverter.h"

#include <memory>
#include <new>
#include <vector>

namespace srnd {

using Common::Helper::BlockInfo;
using Common::Helper::BlockInfoList;
using Common::Helper::FileInfo;
using Common::Helper::FormatInfo;

namespace {

// Size of one read, 128 KB, when ComputeSourceChecksum goes through a source.
constexpr std::uint32_t kChecksumPiece = 0x20000;

// EnterLoop and StepZero both decide by this test. If they differed, StepZero could read from a
// source that EnterLoop never opened.
bool IsFolderOrEmpty(const FileInfo& entry)
{
    return (entry.GetAttributes() & FileInfo::kFolderAttribute) != 0 || entry.GetOriginalSize() == 0;
}

}  // namespace

// --- Compressor ------------------------------------------------------------------

ResultWord Compressor::End()
{
    CloseOutput();
    return Result::Success;
}

void Compressor::CloseOutput()
{
    // The flag makes a second call harmless, and it is set before the device is called, so the
    // handle is closed once at most until a reset.
    if (outputClosed || !job.outputDevice || !job.outputHandle)
        return;
    outputClosed = true;
    job.outputDevice->Close(*job.outputHandle);
}

void Compressor::CloseInput()
{
    // Failure paths, LeaveLoop, End and the destructor may all call this for the same entry; only
    // the first call after a successful open reaches the device.
    if (!inputOpen || !job.inputDevice || !job.inputHandle)
        return;
    inputOpen = false;
    job.inputDevice->Close(*job.inputHandle);
}

ResultWord Compressor::StopRequested() const
{
    if (!job.origin)
        return Result::Success;
    // The run state is itself a result word. A failing one is passed on unchanged, while the
    // successful ones are folded into a plain Success, so that callers don't take them for a
    // converter status.
    const auto state = static_cast<ResultWord>(job.origin->GetRunState());
    return IsSuccess(state) ? Result::Success : state;
}

ResultWord Compressor::WriteAll(const std::uint8_t* data, std::uint32_t length)
{
    // An empty chunk succeeds even without an output device, because there is nothing to write.
    if (length == 0)
        return Result::Success;
    if (!job.outputDevice || !job.outputHandle)
        return Result::NotPrepared;
    std::uint32_t done = 0;
    const ResultWord written = job.outputDevice->Write(*job.outputHandle, data, length, &done);
    if (!IsSuccess(written))
        return written;
    // A device may report success and still take fewer bytes; that counts as a failure here, as
    // the rest is not retried.
    return done == length ? Result::Success : Result::WriteShort;
}

// Example: 250 bytes arrive while the open volume has 100 free and each new one 120. The first
// pass writes 100 and opens a volume, the second writes 120 and opens another, and the third finds
// room for the remaining 30 and returns.
ResultWord Compressor::WriteChunk(const std::uint8_t* data, std::uint32_t length, bool volumeEnds)
{
    if (!volumeEnds)
        return WriteAll(data, length);
    Common::Format::LinkerIntf* linker = job.jobFormat.GetFormatLinker();
    if (!linker)
        return Result::NotPrepared;
    const Common::InstanceHandle instance = job.jobFormat.GetInstance();
    // The chunk ends the volume open now; what does not fit goes on in as
    // many new volumes as it needs, none written past its size. A coder may
    // hand over a whole entry's output at once.
    bool newVolume = false;
    for (;;) {
        Common::Format::WriteSpaceAnswer space{};
        const ResultWord asked = linker->GetAvailWriteSpaceInfo(instance, &space);
        if (!IsSuccess(asked))
            return asked;
        // The first pass can't leave here even when the chunk fits exactly: the volume was
        // declared full, so the next one has to be opened. A chunk of 100 with 100 free writes
        // everything, opens a volume and returns with 0 bytes left.
        if (newVolume && space.freeBytes >= length)
            return WriteAll(data, length);
        // Only the first pass can get here, since a new volume with 4 GB or more free has room for
        // any 32-bit length. So much room contradicts a volume that is said to end, and the cast
        // below would cut the number.
        if (space.freeBytes >> 32)
            return Result::WriteShort;
        const std::uint32_t free = static_cast<std::uint32_t>(space.freeBytes) < length
                                       ? static_cast<std::uint32_t>(space.freeBytes)
                                       : length;
        // A volume that takes nothing would be followed by others like it.
        if (newVolume && free == 0)
            return Result::WriteShort;
        const ResultWord result = WriteAll(data, free);
        if (!IsSuccess(result))
            return result;
        data += free;
        length -= free;
        const std::uint32_t volume = (job.outputItem ? *job.outputItem : 0) + 1;
        if (job.outputItem)
            *job.outputItem = volume;
        const ResultWord opened = linker->RequestNewDisk(instance, volume);
        if (!IsSuccess(opened))
            return opened;
        newVolume = true;
    }
}

ResultWord Compressor::WriteStoredChunk(ResultWord status, const std::uint8_t* data, std::uint32_t length)
{
    // WriteChunk has already changed the volume by the time the status goes back, so the volume
    // part is taken out of it: DirectPath needs to know only whether the block goes on or is done.
    const bool volumeEnds = status == ConverterStatus::VolumeFull || status == ConverterStatus::BlockDoneVolumeFull;
    const ResultWord written = WriteChunk(data, length, volumeEnds);
    if (!IsSuccess(written))
        return written;
    if (status == ConverterStatus::BlockDoneVolumeFull)
        return ConverterStatus::BlockDone;
    if (status == ConverterStatus::VolumeFull)
        return ConverterStatus::Chunk;
    return status;
}

ResultWord Compressor::UnlockStoredEntry(const FileInfo& entry, std::uint32_t index)
{
    const auto type = static_cast<std::uint32_t>(entry.GetCryptType());
    // The decryptor has to exist before the password can be checked against the header and check
    // value stored with the entry.
    ResultWord result = CreateDecryptor(type);
    if (IsSuccess(result))
        result = VerifyCrypt(index, type, kVerifyPassword, entry.GetCryptHeader(), entry.GetCryptHeaderLength(),
                             entry.GetCheckValue(), entry.GetCheckWord(), entry.GetCheckSource());
    return result;
}

ResultWord Compressor::EncryptUnderNewPassword(FileInfo& entry, std::uint32_t checkValue)
{
    const wchar_t* password = nullptr;
    const ResultWord asked = RequestText(kTextNewPassword, 0, jobCursor.index, &password);
    if (!IsSuccess(asked))
        return asked;
    const ResultWord made = CreateEncryptor(entry, password, checkValue);
    if (!IsSuccess(made))
        return made;
    // Creation can succeed without leaving an encryptor. Going on would mark the entry as
    // encrypted while no cipher is there to code its data.
    if (!encryptor)
        return Result::MissingArgument;
    entry.MarkCheckSourceCrc();
    return Result::Success;
}

ResultWord Compressor::StoreEncryptorTrailer(FileInfo& entry)
{
    if (!encryptor)
        return Result::MissingArgument;
    std::uint8_t trailer[64] = {};
    std::uint8_t length = 0;
    // The first call passes no buffer and only learns the length; the second one fills the buffer.
    // Lengths up to 63 are accepted, 64 and more are refused before anything is copied.
    encryptor->GetTrailer(nullptr, length);
    if (length >= sizeof(trailer))
        return Result::CryptTypeUnsupported;
    encryptor->GetTrailer(trailer, length);
    return entry.SetCryptTrailer(trailer, length);
}

ResultWord Compressor::FilterEntryResult(ResultWord result, std::uint32_t entryCount, std::uint32_t kind)
{
    // The end of the loop is a signal for the script and not the failure of an entry, so no item
    // end is raised for it. The index test keeps a failure after the last entry from being
    // reported for an entry that does not exist.
    if (result == Result::LoopEnds)
        script.LeaveLoop();
    else if (!IsSuccess(result) && jobCursor.index < entryCount)
        RaiseItemEnd(jobCursor.index, result, kind);
    return result;
}

// --- NormalCompressor -------------------------------------------------------------

NormalCompressor::~NormalCompressor()
{
    CloseInput();
}

ResultWord NormalCompressor::OnPrepare()
{
    return Result::Success;
}

void NormalCompressor::OnReset()
{
    entryCount_ = 0;
    total_ = done_ = sourceOffset_ = 0;
    // Negative means that no volume is known; OpenEntrySource then starts at item 0.
    firstBlockVolume_ = -1;
    skippedCount_ = 0;
    entryStatus = Result::Success;
    writtenCount = 0;
    inputOpen = false;
    outputClosed = false;
}

bool NormalCompressor::SourceIsNative() const
{
    // Asks for an open source instance with a linker as well as the native kind, because
    // PrepareCryptors hands the format to SeekEntryData on the strength of this answer.
    return job.sourceFormat.GetInstance() && job.sourceFormat.GetFormatLinker() &&
           job.sourceFormat.GetFormatInfo().GetKind() == FormatInfo::kRankNative;
}

std::uint32_t NormalCompressor::EntryKind(std::uint32_t marks) const
{
    return (marks & FileInfo::kMarkUpdate) ? kItemWriteNew : kItemCarryOver;
}

ResultWord NormalCompressor::Begin()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    jobCursor.entries = job.jobArchive.GetFileList();
    // The count is fixed here for the whole run. Without Begin it stays 0 after a reset, and
    // EnterLoop ends the loop at once.
    entryCount_ = jobCursor.entries.GetCount();
    jobCursor.index = 0;
    jobCursor.first = 0;
    return RaiseProgress(kProgressJobTotal, 0, static_cast<std::uint64_t>(job.jobArchive.GetProgressTotal()));
}

ResultWord NormalCompressor::EnterLoop()
{
    // Cleared for each entry, since a failure left over from the previous one would make the later
    // steps pass over this one.
    entryStatus = Result::Success;
    sourceOffset_ = 0;
    if (!IsPrepared())
        return Result::NotPrepared;
    const std::uint32_t index = jobCursor.index;
    if (index >= entryCount_)
        return Result::LoopEnds;
    FileInfo entry = jobCursor.entries.GetAt(index);
    jobCursor.entry = entry;
    const std::uint32_t marks = entry.GetMarks();
    // Without an origin there is nobody to report the item to, and the entry is written all the
    // same.
    if (job.origin) {
        const ResultWord begun = RaiseItemBegin(index, EntryKind(marks));
        if (!IsSuccess(begun))
            return begun;
    }
    const auto size = static_cast<std::uint64_t>(entry.GetOriginalSize());
    const ResultWord progress = RaiseProgress(kProgressEntry, 0, size);
    if (!IsSuccess(progress))
        return progress;
    done_ = 0;
    total_ = size;

    // Folders and empty entries carry no data: only their headers are written.
    if (IsFolderOrEmpty(entry))
        return Result::Success;

    firstBlockVolume_ = entry.GetFirstBlockVolume();
    jobCursor.first = 0;
    const ResultWord opened = OpenEntrySource(entry, marks);
    // Two outcomes end the step here: a real failure, which goes back as such, and an entry that
    // is left out, for which opened is Success and entryStatus holds the reason. Neither needs
    // ciphers.
    if (!IsSuccess(opened) || entryStatus != Result::Success)
        return opened;
    const ResultWord prepared = PrepareCryptors(entry, marks);
    // A half-prepared entry must not leave its source open or its ciphers in place.
    if (!IsSuccess(prepared)) {
        CloseInput();
        encryptor.reset();
        decryptor.reset();
    }
    return prepared;
}

ResultWord NormalCompressor::OpenEntrySource(FileInfo& entry, std::uint32_t marks)
{
    const std::uint32_t index = jobCursor.index;
    const bool newData = (marks & FileInfo::kMarkUpdate) != 0;
    Common::DeviceCallbackTable table = job.inputTable;
    // Carried-over data start in the volume that holds the entry's first block; -1 becomes volume
    // 0. For new data both table and item are replaced by the entry's own source.
    std::uint32_t item = firstBlockVolume_ < 0 ? 0 : static_cast<std::uint32_t>(firstBlockVolume_);
    if (newData) {
        const Common::DeviceCallbackTable* bound = ReadEntryDevice(entry);
        if (!bound) {
            entryStatus = Result::MissingArgument;
        } else {
            table = *bound;
            item = entry.GetSourceItem();
        }
    }
    if (!job.inputDevice || !job.inputHandle)
        return Result::NotPrepared;

    // An entry without a device starts with its failure already set, skips the open and falls into
    // the branch below that leaves it out.
    ResultWord result = entryStatus;
    if (entryStatus == Result::Success) {
        job.inputDevice->SetTable(table);
        if (job.inputItem)
            *job.inputItem = item;
        result = job.inputDevice->Open(item, Common::DeviceOpenRead, job.inputHandle);
        // A source another program holds open: ask until the user gives up.
        while (result == Base::Result::SharingViolation) {
            // Three kinds of answer: a stop ends the whole job; a refusal or a skip breaks out
            // with the sharing violation still in result, so the entry is left out; any other
            // success tries the open again.
            const ResultWord answer =
                RaiseError(Base::Result::SharingViolation, index, newData ? kErrorEntry : kErrorArchive);
            if (answer == Result::Stopped)
                return answer;
            if (!IsSuccess(answer) || answer == Result::SkippedByCaller)
                break;
            result = job.inputDevice->Open(item, Common::DeviceOpenRead, job.inputHandle);
        }
    }
    // Success goes back although the source could not be opened. The failure lives on in
    // entryStatus, which keeps StepZero and Step idle and which LeaveLoop reports as the item's
    // result.
    if (!IsSuccess(result)) {
        // The entry is left out; the job goes on with the others.
        entryStatus = result;
        job.jobArchive.AddSkip(index);
        ++skippedCount_;
        return Result::Success;
    }
    entryStatus = Result::Success;
    inputOpen = true;
    return Result::Success;
}

ResultWord NormalCompressor::PrepareCryptors(FileInfo& entry, std::uint32_t marks)
{
    const std::uint32_t index = jobCursor.index;
    const bool newData = (marks & FileInfo::kMarkUpdate) != 0;
    // Data that are carried over from a native archive have to be read from where the entry is
    // stored. New data come from their own source and need no seek.
    if (!newData && entry.GetDataLocator() >= 0 && SourceIsNative()) {
        const ResultWord sought = SeekEntryData(job.sourceFormat, index);
        if (!IsSuccess(sought))
            return sought;
    }

    if (!newData && (marks & FileInfo::kMarkEncrypt)) {
        const std::int32_t oldType = entry.GetCryptType();
        if (oldType != Common::kCryptNone) {
            // This must run before the crypt type is overwritten below, because the decryptor is
            // chosen by the type the entry was stored with.
            const ResultWord result = UnlockStoredEntry(entry, index);
            if (!IsSuccess(result))
                return result;
        }
        oldCrc_ = entry.GetCrc();
        // The traditional cipher's check byte comes from the CRC, which must
        // be known before the data go out. An AES entry that keeps no CRC
        // (AE-2) cannot give it: such an entry is refused rather than
        // written with a check byte that turns the right password away.
        const bool crcUnknown = IsAesCrypt(oldType) && oldCrc_ == 0;
        if (entry.GetNewCryptType() == Common::kCryptKeyBaseXor && crcUnknown)
            return Result::CryptTypeUnsupported;
        entry.SetNewCheckValue(oldCrc_);
        entry.SetPreviousCryptType(oldType);
        entry.SetCryptType(entry.GetNewCryptType());
        // With no new type the encryption is being removed: the decryptor stays, and no new
        // password is asked for.
        if (entry.GetCryptType() != Common::kCryptNone)
            return EncryptUnderNewPassword(entry, oldCrc_);
        return Result::Success;
    }

    if (newData && entry.GetCryptType() != Common::kCryptNone) {
        entry.SetPreviousCryptType(entry.GetCryptType());
        std::uint32_t checkValue = 0;
        if (entry.GetCryptType() == Common::kCryptKeyBaseXor) {
            // The check bytes of the traditional cipher need the CRC before the data go out.
            ResultWord status = Result::Success;
            // Costs one extra pass over the source, through a device and handle of its own, so the
            // input already opened for coding keeps its position. Other ciphers skip the pass and
            // get a check value of 0.
            checkValue = ComputeSourceChecksum(job.inputDevice->GetTable(), entry.GetSourceItem(), &status);
            if (!IsSuccess(status))
                return status;
        }
        return EncryptUnderNewPassword(entry, checkValue);
    }
    return Result::Success;
}

ResultWord NormalCompressor::StepZero()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    FileInfo entry = jobCursor.entry;
    // In these cases EnterLoop opened no source or prepared no ciphers, so there is no block to
    // code.
    if (entry.IsEmpty() || IsFolderOrEmpty(entry) || entryStatus != Result::Success)
        return Result::Success;
    jobCursor.blocks = entry.GetBlockList();
    if (jobCursor.first >= jobCursor.blocks.GetCount())
        return Result::Success;
    jobCursor.block = jobCursor.blocks.GetAt(jobCursor.first);
    const std::uint32_t marks = entry.GetMarks();
    // Only stored data that change their encryption have to be decoded and coded again. An entry
    // with both marks has new data and goes the direct way, where the encryptor works in the same
    // pass.
    const ResultWord coded =
        (marks & FileInfo::kMarkUpdate) || !(marks & FileInfo::kMarkEncrypt) ? DirectPath(marks)
                                                                               : ReencodePath(entry);
    if (!IsSuccess(coded))
        return coded;
    // The trailer covers the whole entry, so it is dealt with only at the last block: with 3
    // blocks, when jobCursor.first is 2.
    if (jobCursor.first + 1 == jobCursor.blocks.GetCount())
        return FinishBlock(entry, marks);
    return Result::Success;
}

ResultWord NormalCompressor::FinishBlock(FileInfo& entry, std::uint32_t marks)
{
    const bool reencrypted = !(marks & FileInfo::kMarkUpdate) && (marks & FileInfo::kMarkEncrypt);
    // The old code can be checked only now that the decryptor has seen all the stored data. Any
    // failure of the check comes out as IntegrityFailed.
    if (reencrypted && HasCryptTrailer(entry.GetPreviousCryptType()) && decryptor) {
        // The old authentication code still stands in id 32 until it is replaced below.
        const ResultWord verified = VerifyEntryTrailer(*this, jobCursor.index, entry.GetPreviousCryptType(), entry);
        if (!IsSuccess(verified))
            return Result::IntegrityFailed;
    }
    // An entry that is merely copied keeps the trailer it has; only data coded in this run get one
    // from the current encryptor.
    if (HasCryptTrailer(entry.GetCryptType()) && (marks & (FileInfo::kMarkUpdate | FileInfo::kMarkEncrypt))) {
        const ResultWord stored = StoreEncryptorTrailer(entry);
        if (!IsSuccess(stored))
            return stored;
    }
    return Result::Success;
}

// Runs one block through a single converter: new data are coded and, if asked for, encrypted;
// unmarked data are copied as they are stored.
ResultWord NormalCompressor::DirectPath(std::uint32_t marks)
{
    ConverterJob converterJob;
    converterJob.archive = job.jobArchive;
    converterJob.format = job.jobFormat;
    converterJob.input = job.inputDevice;
    converterJob.encryptor = encryptor.get();
    converterJob.decryptor = decryptor.get();
    converterJob.coders = job.coders;

    std::unique_ptr<DataConverter> converter;
    ResultWord result = Result::Success;
    if (marks & (FileInfo::kMarkUpdate | FileInfo::kMarkEncrypt)) {
        auto* coding = new (std::nothrow) ToNormalDataConverter;
        converter.reset(coding);
        // The offset lives in this class because every block gets a fresh converter, while the
        // position in the source has to last for the whole entry. EnterLoop sets it back to 0.
        if (coding)
            result = coding->Prepare(converterJob, &sourceOffset_);
    } else {
        converter.reset(new (std::nothrow) ToNoConvDataConverter);
        if (converter)
            result = converter->Prepare(converterJob);
    }
    if (!converter)
        return Base::Result::OutOfMemory;
    // Coded data under a crypt type always goes through an encryptor.
    if ((marks & (FileInfo::kMarkUpdate | FileInfo::kMarkEncrypt)) && jobCursor.entry.GetCryptType() != 0 &&
        !encryptor)
        result = Result::MissingArgument;
    const std::uint32_t index = jobCursor.index;
    const std::uint32_t handle = *job.inputHandle;
    if (IsSuccess(result))
        result = converter->BeginRead(handle, index, jobCursor.first);
    if (!IsSuccess(result)) {
        CloseInput();
        return result;
    }

    std::uint64_t packed = 0;
    for (;;) {
        // Each stage below runs only if the one before succeeded, so a stop, a failed read, a
        // failed write and a refused progress report all reach the same cleanup.
        ResultWord status = StopRequested();
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        std::uint32_t consumed = 0;
        std::uint32_t readCount = 0;
        if (IsSuccess(status))
            status = converter->Read(handle, &data, &length, &consumed, &readCount);
        if (IsSuccess(status))
            status = WriteStoredChunk(status, data, length);
        if (IsSuccess(status)) {
            // Two different counts: packed grows by the bytes written and becomes the block's
            // size, done_ grows by the source bytes used up and feeds the progress.
            packed += length;
            done_ += consumed;
            // The final 100 percent is not reported here, as LeaveLoop raises it once for each
            // entry.
            if (done_ < total_) {
                const ResultWord progress = RaiseProgress(kProgressEntry, done_, total_);
                if (!IsSuccess(progress))
                    status = progress;
            }
        }
        if (!IsSuccess(status)) {
            CloseInput();
                converter->EndEntry();
            return status;
        }
        if (status == ConverterStatus::Chunk)
            continue;
        BlockInfo block = jobCursor.block;
        block.SetPackedSize(static_cast<std::int64_t>(packed));
        // The size and checksum are known only after the last chunk, and the checksum is fetched
        // before the converter ends the entry.
        block.SetChecksum(converter->GetChecksum());
        converter->EndEntry();
        return Result::LoopEnds;
    }
}

// Decodes a stored block with one converter and feeds the plain data to another, which codes it
// under the new encryption. The reader uses the old cipher and the writer the new one; neither is
// dropped before LeaveLoop, as FinishBlock still needs them.
ResultWord NormalCompressor::ReencodePath(FileInfo& entry)
{
    ConverterJob readJob;
    readJob.archive = job.jobArchive;
    // The stored data are read through the instance that has the open archive.
    readJob.format = job.sourceFormat.GetInstance() ? job.sourceFormat : job.jobFormat;
    readJob.input = job.inputDevice;
    readJob.decryptor = decryptor.get();
    readJob.coders = job.coders;
    ConverterJob writeJob;
    writeJob.archive = job.jobArchive;
    writeJob.format = job.jobFormat;
    writeJob.encryptor = encryptor.get();
    writeJob.coders = job.coders;

    FromNormalDataConverter reader;
    ToNormalDataConverter writer;
    const std::uint32_t index = jobCursor.index;
    const std::uint32_t blockIndex = jobCursor.first;
    ResultWord result = reader.Prepare(readJob);
    if (IsSuccess(result))
        result = writer.Prepare(writeJob, &sourceOffset_);
    // The reader decrypts by the entry's crypt type, the writer encrypts by
    // it: while encryption is being removed, the reader sees the old type.
    const std::int32_t newType = entry.GetCryptType();
    const std::int32_t oldType = entry.GetPreviousCryptType();
    const bool removing = newType == Common::kCryptNone && oldType != Common::kCryptNone;
    // Both converters look at the same entry record, so the type is switched to the old one just
    // around the reader's calls and back directly afterwards. When one cipher replaces another, or
    // none is involved, these two do nothing.
    auto asRead = [&] {
        if (removing)
            entry.SetCryptType(oldType);
    };
    auto asWritten = [&] {
        if (removing)
            entry.SetCryptType(newType);
    };
    asRead();
    if (IsSuccess(result))
        result = reader.BeginRead(*job.inputHandle, index, blockIndex);
    asWritten();
    if (IsSuccess(result))
        result = writer.BeginConvert(index, blockIndex);
    if (!IsSuccess(result)) {
        CloseInput();
        return result;
    }

    // Input is cut to the size of the writer's output buffer, or 64 KB if it names none. With that
    // fallback, 150000 bytes go in as 65536, 65536 and 18928.
    const std::uint32_t pieceLimit =
        writer.GetBufferBlock().outBufferSize ? writer.GetBufferBlock().outBufferSize : 0x10000;
    std::uint64_t packed = 0;
    ResultWord last = Result::Success;
    // Shared exit for failures inside the loop. The entry gets its new crypt type back first, so
    // the record does not keep the reader's view.
    auto fail = [&](ResultWord failure) {
        asWritten();
        reader.EndEntry();
        writer.EndEntry();
        CloseInput();
        return failure;
    };
    for (;;) {
        const ResultWord stop = StopRequested();
        if (!IsSuccess(stop))
            return fail(stop);
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        std::uint32_t consumed = 0;
        std::uint32_t readCount = 0;
        asRead();
        ResultWord status = reader.Read(*job.inputHandle, &data, &length, &consumed, &readCount);
        asWritten();
        if (!IsSuccess(status))
            return fail(status);
        // Counts decoded bytes, because total_ is the original size of the entry and not its
        // stored size.
        done_ += length;
        if (done_ < total_) {
            const ResultWord progress = RaiseProgress(kProgressEntry, done_, total_);
            if (!IsSuccess(progress))
                return fail(progress);
        }
        std::uint32_t offset = 0;
        while (offset < length && last != ConverterStatus::ConvertDone) {
            const std::uint32_t piece = length - offset < pieceLimit ? length - offset : pieceLimit;
            // While the writer reports pending output, it is called again with the same piece;
            // offset moves on only when that output has been drained. The amount in taken plays no
            // part.
            do {
                const std::uint8_t* out = nullptr;
                std::uint32_t outLength = 0;
                std::uint32_t taken = 0;
                last = writer.Convert(data + offset, piece, &out, &outLength, &taken);
                if (!IsSuccess(last))
                    return fail(last);
                const bool volumeEnds = TakeVolumeFull(last);
                const ResultWord written = WriteChunk(out, outLength, volumeEnds);
                if (!IsSuccess(written))
                    return fail(written);
                packed += outLength;
            } while (last == ConverterStatus::ConvertPending);
            offset += piece;
        }

        // The writer decides when the block is complete, whatever the reader's last status was.
        // The checksum recorded is that of the writer, since the stored bytes have changed.
        if (last == ConverterStatus::ConvertDone) {
            BlockInfo block = jobCursor.block;
            block.SetPackedSize(static_cast<std::int64_t>(packed));
            block.SetChecksum(writer.GetChecksum());
            reader.EndEntry();
            writer.EndEntry();
            return Result::Success;
        }
        if (status == ConverterStatus::VolumeFull) {
            // The stored data go on in the next volume of the open archive.
            CloseInput();
            const ResultWord opened = RequestNextInputVolume(job);
            if (!IsSuccess(opened))
                return fail(opened);
        } else if (status == ConverterStatus::BlockDone) {
            // The stored block ended before the new one was complete.
            return fail(Result::IntegrityFailed);
        }
    }
}

ResultWord NormalCompressor::Step(std::int32_t code)
{
    if (!IsPrepared())
        return Result::NotPrepared;
    // An entry that is left out gets no header either, or the archive would name an entry without
    // data.
    if (entryStatus != Result::Success)
        return Result::Success;
    return WriteStepHeader(job, code, jobCursor.index);
}

ResultWord NormalCompressor::EnterGroup()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    // LeaveGroup advances through this list, so it has to belong to the current entry.
    if (entryStatus == Result::Success && !jobCursor.entry.IsEmpty())
        jobCursor.blocks = jobCursor.entry.GetBlockList();
    return Result::Success;
}

ResultWord NormalCompressor::LeaveGroup()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    // An entry that is left out has no blocks to visit, so the block loop ends at once.
    if (entryStatus != Result::Success)
        return Result::LoopEnds;
    return NextBlock(jobCursor);
}

ResultWord NormalCompressor::LeaveLoop()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    CloseInput();
    // The ciphers belong to one entry and are dropped below together with its counters; a
    // decryptor left over would make FinishBlock check the next entry's trailer with the wrong
    // one.
    total_ = done_ = sourceOffset_ = 0;
    encryptor.reset();
    decryptor.reset();
    const std::uint32_t index = jobCursor.index;
    FileInfo entry = jobCursor.entry;
    const auto size = static_cast<std::uint64_t>(entry.GetOriginalSize());
    // Completes the entry's progress even if it was left out or has no data; an empty entry
    // reports 0 of 0.
    const ResultWord progress = RaiseProgress(kProgressEntry, size, size);
    if (!IsSuccess(progress))
        return progress;
    // Raised before the cursor moves, so the index still names the entry that has just ended.
    RaiseItemEnd(index, entryStatus == Result::Success ? Result::Success : entryStatus, EntryKind(entry.GetMarks()));
    if (entryStatus == Result::Success)
        ++writtenCount;
    jobCursor.index = index + 1;
    jobCursor.first = 0;
    entryStatus = Result::Success;
    // With 3 entries, leaving index 2 moves the cursor to 3 and ends the loop.
    return jobCursor.index >= entryCount_ ? Result::LoopEnds : Result::Success;
}

ResultWord NormalCompressor::FilterResult(ResultWord result)
{
    if (result == Result::LoopEnds)
        script.LeaveLoop();
    // After the last entry the cursor equals entryCount_, so a later failure is returned without
    // being pinned to an entry.
    if (!IsSuccess(result) && jobCursor.index < entryCount_)
        RaiseItemEnd(jobCursor.index, result, EntryKind(jobCursor.entry.GetMarks()));
    return result;
}

ResultWord NormalCompressor::End()
{
    // Both sides are closed before the test below, so the handles are given back even when the job
    // is not prepared.
    CloseInput();
    Compressor::End();
    if (!IsPrepared())
        return Result::NotPrepared;
    // This outranks the skipped sources: if both of 2 entries were left out, the answer is
    // NothingWritten; if only one was, it is SourcesSkipped.
    if (writtenCount == 0)
        return Result::NothingWritten;
    return skippedCount_ ? Result::SourcesSkipped : Result::Success;
}

// Reads a whole source in advance for its checksum. The value counts only if status reports
// success: after a stop or a read failure, the checksum of the part read so far comes back.
std::uint32_t NormalCompressor::ComputeSourceChecksum(const Common::DeviceCallbackTable& table, std::uint32_t item,
                                                      ResultWord* status)
{
    if (status)
        *status = Result::Success;
    Common::DeviceHelper device(table);
    std::uint32_t handle = 0;
    const ResultWord opened = device.Open(item, Common::DeviceOpenRead, &handle);
    if (!IsSuccess(opened)) {
        if (status)
            *status = opened;
        return 0;
    }
    const std::int32_t kind = job.jobArchive.GetChecksumKind();
    // For an archive that uses none of these three kinds the result is 0, with status still a
    // success.
    if (kind != kChecksumSum && kind != kChecksumCrc16 && kind != kChecksumCrc32) {
        device.Close(handle);
        return 0;
    }
    const Common::DeviceItemInfo facts = device.QueryItemInfo(handle);
    // The size is taken once after opening and sets how much is read: 300000 bytes go through as
    // 131072, 131072 and 37856.
    std::uint64_t left = facts.size;
    std::vector<std::uint8_t> buffer(kChecksumPiece);
    std::uint32_t checksum = 0;
    while (left > 0) {
        const ResultWord stop = StopRequested();
        if (!IsSuccess(stop)) {
            if (status)
                *status = stop;
            break;
        }
        const auto want = static_cast<std::uint32_t>(left < kChecksumPiece ? left : kChecksumPiece);
        std::uint32_t got = 0;
        const ResultWord read = device.Read(handle, buffer.data(), want, &got);
        // A read that succeeds with 0 bytes means the source ended before its stated size. Without
        // this test the loop would never finish, as left would stay the same.
        if (!IsSuccess(read) || got == 0) {
            if (status)
                *status = IsSuccess(read) ? Base::Result::ReadFailure : read;
            break;
        }
        checksum = UpdateChecksum(kind, got, buffer.data(), checksum);
        left -= got;
    }
    // The loop's failures break out instead of returning, so that they pass through this close.
    device.Close(handle);
    return checksum;
}

}  // namespace srnd
