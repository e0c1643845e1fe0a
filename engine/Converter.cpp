/*
 * Rewrites the entries of one archive as entries of a second, decoding the source data and coding
 * it again into target blocks whose sizes need not match the source's. A step script drives the
 * hooks: the job begins, the entry hooks pick a source and a target record and set up decryption
 * and encryption, one transfer fills one target block, and the end hook closes what is open. Data
 * comes from a block reader, a solid reader or an external plug-in on its own thread, and one pull
 * loop serves all three. Two cursors move in step, and their positions outlive single calls, so
 * the hooks depend on that order. The plain job returns a damaged entry's failure, while the
 * salvaging job skips the entry and goes on.
 */
#include "engine/Converter.h"

#include "common/Device.h"
#include "common/DeviceHelper.h"
#include "common/DeviceItemInfo.h"
#include "common/FormatLinker.h"
#include "engine/EventIntfOrigin.h"
#include "engine/JobHelpers.h"
#include "engine/Repairer.h"
#include "engine/ToNormalDataConverter.h"

#include <new>

namespace srnd {

using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;

namespace {

// Such an entry has no data to transfer: the hooks drop its crypt type, clear its block list and
// leave the block loop after one pass.
bool FolderOrEmpty(const FileInfo& entry)
{
    return entry.IsFolder() || entry.GetOriginalSize() == 0;
}

}  // namespace

// ---------------------------------------------------------------- transfer

ConverterJob Converter::ReaderJob()
{
    // The decryptor is lent as a bare pointer and TakeUpEntry destroys it at the next entry, so a
    // reader has to be prepared again from a fresh job before it reads another entry.
    ConverterJob reader;
    reader.archive = job.sourceArchive;
    reader.format = job.sourceFormat;
    reader.input = job.inputDevice;
    reader.decryptor = decryptor.get();
    reader.coders = job.coders;
    reader.events = job.origin;
    return reader;
}

ConverterJob Converter::WriterJob()
{
    // The encryptor is lent in the same way and stays null for an entry written plain. No input
    // device is set, since the writer gets its bytes from Transfer.
    ConverterJob writer;
    writer.archive = job.jobArchive;
    writer.format = job.jobFormat;
    writer.encryptor = encryptor.get();
    writer.coders = job.coders;
    return writer;
}

void Converter::SwitchInputVolume()
{
    // Goes by the cursor's current block, so sourceCursor.block must be set to the block about to
    // be read before this is called.
    SwitchToVolume(job, sourceCursor.block.GetVolume());
}

ResultWord Converter::OpenSolidBlock(std::uint32_t blockNumber, std::uint64_t carried, std::uint32_t handle)
{
    // No decryptor is put into this job, unlike the one ReaderJob makes.
    ConverterJob reader;
    reader.archive = job.sourceArchive;
    reader.format = job.sourceFormat;
    reader.input = job.inputDevice;
    reader.coders = job.coders;
    // The cursor's block follows the solid block being opened. blockNumber counts through the
    // whole source archive, not within an entry.
    sourceCursor.block = sourceCursor.blocks.GetAt(blockNumber);
    return solidReader.PrepareBlock(reader, carried, blockNumber, handle);
}

bool Converter::TakeUpEntryLists()
{
    // Must run before the first solid block is opened and before any entry is taken up, because it
    // puts both cursors back to the start and clears the carried remainder.
    sourceCursor.entries = job.sourceArchive.GetFileList();
    jobCursor.entries = job.jobArchive.GetFileList();
    entryCount = jobCursor.entries.GetCount();
    sourceCursor.ResetCounters();
    jobCursor.ResetCounters();
    readerOpen = false;
    carry = 0;
    // Both indices advance together, so every target entry needs a source entry at the same
    // position: with 5 target entries and 4 in the source the answer is false. Surplus source
    // entries are allowed. An empty target list is refused too.
    return entryCount != 0 && sourceCursor.entries.GetCount() >= entryCount;
}

void Converter::OpenFirstSolidBlock()
{
    // For a source that is not solid the blocks belong to the single entries, and Transfer fetches
    // their list itself.
    if (!SourceIsSolid())
        return;
    sourceCursor.blocks = job.sourceArchive.GetBlockList();
    // carry is still 0 here, as TakeUpEntryLists has just cleared it: nothing precedes the first
    // block.
    OpenSolidBlock(0, carry, *job.inputHandle);
}

ResultWord Converter::TakeUpEntry()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    const std::uint32_t index = jobCursor.index;
    // The begin event comes before any state changes, so when it fails the previous entry's
    // records and cryptors are still in place.
    const ResultWord r = RaiseItemBegin(index, kItemConvert);
    if (!IsSuccess(r))
        return r;
    // Both cryptors belong to a single entry. Clearing them here also lets later code take a null
    // decryptor to mean that this source entry was not unlocked.
    encryptor.reset();
    decryptor.reset();
    sourceCursor.entry = sourceCursor.entries.GetAt(sourceCursor.index);
    jobCursor.entry = jobCursor.entries.GetAt(index);
    jobCursor.blocks = jobCursor.entry.GetBlockList();
    entrySize = static_cast<std::uint64_t>(jobCursor.entry.GetOriginalSize());
    // done and sourceOffset run over the whole entry, across all its target blocks, so they are
    // cleared here and not in Transfer.
    done = 0;
    sourceOffset = 0;
    jobCursor.first = 0;
    // In a solid source this counter is the number of the open solid block, which goes on from
    // entry to entry; clearing it would send the next read back to block 0.
    if (!SourceIsSolid())
        sourceCursor.first = 0;
    readerOpen = false;
    return r;
}

bool Converter::SourceIsExternal() const
{
    return job.sourceFormat.GetKind() == Common::Helper::FormatInfo::kRankExternal;
}

ResultWord Converter::TransferFromNormal()
{
    return Transfer(Source::Normal);
}

ResultWord Converter::TransferFromSolid()
{
    return Transfer(Source::Solid);
}

ResultWord Converter::TransferFromExternal()
{
    // The event device exists only once Begin has made it for an external source; without it there
    // are no plug-in calls to take.
    return eventDevice ? Transfer(Source::External) : Result::NotPrepared;
}

// Fills exactly one target block, the one at jobCursor.first, from as many source blocks as that
// takes. For a normal source the reader may stay open between calls, with readerOpen set, when a
// source block is larger than the target block.
ResultWord Converter::Transfer(Source kind)
{
    if (!job.inputHandle || !job.outputHandle)
        return Result::NotPrepared;
    const bool normal = kind == Source::Normal;
    const std::uint32_t position = sourceCursor.index;
    const std::uint32_t target = jobCursor.index;
    jobCursor.block = jobCursor.blocks.GetAt(jobCursor.first);
    auto expected = static_cast<std::uint64_t>(jobCursor.block.GetOriginalSize());
    const bool lastTargetBlock = jobCursor.first + 1 >= jobCursor.blocks.GetCount();

    // The solid reader has been prepared by OpenSolidBlock; the other two are prepared below, the
    // normal one only when no source block is open.
    DataConverter& reader = kind == Source::Solid      ? static_cast<DataConverter&>(solidReader)
                            : kind == Source::External ? static_cast<DataConverter&>(externalReader)
                                                       : normalReader;
    if (normal && !readerOpen) {
        sourceCursor.blocks = sourceCursor.entry.GetBlockList();
        // The target still has a block to fill but the source entry has no block left to give.
        if (sourceCursor.first >= sourceCursor.blocks.GetCount())
            return Result::SourceEndedEarly;
        sourceCursor.block = sourceCursor.blocks.GetAt(sourceCursor.first);
        const ResultWord prepared = normalReader.Prepare(ReaderJob());
        if (!IsSuccess(prepared))
            return prepared;
    } else if (kind == Source::External) {
        const ResultWord prepared = externalReader.Prepare(ReaderJob(), eventDevice.get());
        if (!IsSuccess(prepared))
            return prepared;
    }
    if (!reader.IsReady())
        return Result::NotPrepared;

    // A new writer serves each target block, while sourceOffset is handed in by address and so
    // carries the position in the entry from one writer to the next.
    ToNormalDataConverter writer;
    ResultWord result = writer.Prepare(WriterJob(), &sourceOffset);
    if (!IsSuccess(result))
        return result;

    if (normal) {
        if (!readerOpen) {
            SwitchInputVolume();
            result = normalReader.BeginRead(*job.inputHandle, position, sourceCursor.first);
            // For a normal source this counter names the next block to open, so it moves on as
            // soon as a block is begun, even if beginning failed. For a solid source it names the
            // block being read and moves only when that block is done.
            ++sourceCursor.first;
            if (!IsSuccess(result))
                return result;
            readerOpen = true;
        }
    } else {
        result = reader.BeginRead(*job.inputHandle, position, sourceCursor.first);
        if (!IsSuccess(result))
            return result;
    }
    result = writer.BeginConvert(target, jobCursor.first);
    // The reader was begun first and has to be closed again, and readerOpen cleared, or the next
    // call would take the block for one still being read.
    if (!IsSuccess(result)) {
        reader.EndEntry();
        if (normal)
            readerOpen = false;
        return result;
    }

    // The failure path once both ends are begun: closes reader and writer and passes the failure
    // on unchanged, so that no later call resumes a half-read block.
    auto fail = [&](ResultWord failure) {
        if (reader.IsReady())
            reader.EndEntry();
        if (normal)
            readerOpen = false;
        writer.EndEntry();
        return failure;
    };

    // Input goes to the writer in runs no longer than its output buffer, or 65536 bytes when it
    // reports none. With that limit a chunk of 150000 bytes goes in as 65536, 65536 and 18928.
    const std::uint32_t runLimit = writer.GetBufferBlock().outBufferSize ? writer.GetBufferBlock().outBufferSize
                                                                          : 0x10000;
    std::uint64_t writtenTotal = 0;
    bool cut = false;
    ResultWord r = Result::Success;
    ResultWord w = Result::Success;
    for (;;) {
        // Asked once per chunk read, so a stop by the user takes effect in the middle of a large
        // block too.
        const ResultWord stop = StopRequested();
        if (!IsSuccess(stop))
            return fail(stop);
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        std::uint32_t consumed = 0;
        std::uint32_t readCount = 0;
        r = reader.Read(*job.inputHandle, &data, &length, &consumed, &readCount);
        // An external plug-in that closed its last entry or stopped before
        // this one was complete gave too little.
        if (kind == Source::External && (r == ConverterStatus::InvalidClose || r == ConverterStatus::NotReady))
            return fail(Result::SourceEndedEarly);
        if (!IsSuccess(r))
            return fail(r);
        // The entry goes on in the next solid block. The remainder is fetched before the reader is
        // prepared anew, because the new block is opened with it; then the same entry is begun
        // again at the new block number. The chunk just read is still written below.
        if (kind == Source::Solid && r == ConverterStatus::SolidBlockDone) {
            ++sourceCursor.first;
            carry = solidReader.GetSavedRemainder();
            ResultWord opened = OpenSolidBlock(sourceCursor.first, carry, *job.inputHandle);
            if (IsSuccess(opened)) {
                solidReader.EndEntry();
                opened = solidReader.BeginRead(*job.inputHandle, position, sourceCursor.first);
            }
            if (!IsSuccess(opened))
                return fail(opened);
        }
        if (kind == Source::External) {
            // The plug-in's entries must come in the order of the list: the
            // close that ends the previous entry may come first, a close of
            // this entry before its data is complete means it ended early.
            if (const Common::EventDevice::CreateRequest* create = eventDevice->GetCreateRequest()) {
                if (externalEntryBegun || create->item != position)
                    return fail(Result::IntegrityFailed);
                externalEntryBegun = true;
            } else if (r == ConverterStatus::BlockDone && externalEntryBegun) {
                return fail(Result::SourceEndedEarly);
            } else if (length && !externalEntryBegun) {
                return fail(Result::IntegrityFailed);
            }
            // The checks above have dealt with the plug-in's word. Cleared, it cannot be taken for
            // a full input volume by the next test.
            r = Result::Success;
        }
        // The chunk in hand is still written after the volume change. The finished volume is
        // closed before the next one is asked for.
        if (r == ConverterStatus::VolumeFull) {
            job.inputDevice->Close(*job.inputHandle);
            const ResultWord asked = RequestNextInputVolume(job);
            if (!IsSuccess(asked))
                return fail(asked);
        }

        // Cut at the end of the target block: the rest waits for the next one.
        std::uint32_t n = length;
        // expected is what the target block still lacks. With 100 bytes lacking and a chunk of
        // 160, n becomes 100, the other 60 go back to the reader as pending and expected drops to
        // 0.
        if (n <= expected) {
            expected -= n;
        } else {
            const auto keep = static_cast<std::uint32_t>(expected);
            reader.SetPending(data + keep, n - keep);
            n = keep;
            expected = 0;
            cut = true;
        }
        done += n;
        // The event for a complete entry is left to LeaveLoop, which reports the full size.
        if (done != entrySize) {
            const ResultWord progress = RaiseProgress(kProgressEntry, done, entrySize);
            if (!IsSuccess(progress))
                return fail(progress);
        }

        // A block whose data is all in hand still needs the writer's last call.
        std::uint32_t offset = 0;
        // Forces one pass even with n at 0, as when the block was filled by an earlier chunk and
        // the writer has not yet answered ConvertDone, or when the block's size is zero.
        bool last = expected == 0;
        while ((offset < n || last) && w != ConverterStatus::ConvertDone) {
            const std::uint32_t run = n - offset < runLimit ? n - offset : runLimit;
            // The same run is handed in again for as long as the writer answers ConvertPending,
            // and the output of each call is written before the next call is made.
            do {
                const std::uint8_t* out = nullptr;
                std::uint32_t outLength = 0;
                std::uint32_t taken = 0;
                w = writer.Convert(data + offset, run, &out, &outLength, &taken);
                if (!IsSuccess(w))
                    return fail(w);
                const bool volumeEnds = TakeVolumeFull(w);
                const ResultWord written = WriteChunk(out, outLength, volumeEnds);
                if (!IsSuccess(written))
                    return fail(written);
                writtenTotal += outLength;
            } while (w == ConverterStatus::ConvertPending);
            offset += run;
            if (offset >= n)
                last = false;
        }
        // The one successful way out of the read loop: the writer, not the reader, decides when
        // the target block is complete.
        if (w == ConverterStatus::ConvertDone)
            break;

        // The source block is used up but the target block is not. A target block of 300 bytes
        // over source blocks of 100 passes here twice, after the first and the second; the third
        // completes the target.
        if (normal && r == ConverterStatus::BlockDone) {
            if (sourceCursor.first >= sourceCursor.blocks.GetCount())
                return fail(Result::SourceEndedEarly);
            sourceCursor.block = sourceCursor.blocks.GetAt(sourceCursor.first);
            normalReader.EndEntry();
            // The block was set just above, and its volume must be current before reading from it
            // begins.
            SwitchInputVolume();
            const ResultWord begun = normalReader.BeginRead(*job.inputHandle, position, sourceCursor.first);
            if (!IsSuccess(begun))
                return fail(begun);
            ++sourceCursor.first;
            readerOpen = true;
        }
    }

    if (normal) {
        // The reader is closed when its block is done or the whole entry has been read. Otherwise
        // it stays open, and the next call goes on in the same source block without preparing or
        // beginning it again.
        if (r == ConverterStatus::BlockDone ||
            (IsSuccess(r) && done == static_cast<std::uint64_t>(sourceCursor.entry.GetOriginalSize()))) {
            readerOpen = false;
            normalReader.EndEntry();
        }
    } else if (kind == Source::External && lastTargetBlock) {
        // Bytes beyond the entry's size: the plug-in's entry is not the one listed.
        if (cut)
            return fail(Result::IntegrityFailed);
        // Just the last target block waits for the plug-in's close, since one plug-in entry may
        // fill several target blocks.
        externalReader.EndEntry();
        const ResultWord finished = FinishExternalEntry();
        if (!IsSuccess(finished)) {
            writer.EndEntry();
            return finished;
        }
    } else {
        reader.EndEntry();
    }
    writer.EndEntry();
    BlockInfo block = jobCursor.block;
    // Packed size and checksum are known only after the last byte has been coded, so they are
    // recorded here; a header that is to carry them has to be written after this call.
    block.SetPackedSize(static_cast<std::int64_t>(writtenTotal));
    block.SetChecksum(writer.GetChecksum());
    return Result::Success;
}

// Takes the plug-in's calls until it closes the current entry. It also serves entries without
// data, for which Transfer never ran: their create is accepted here. A write is tolerated only
// when it carries no bytes, and a second create or one for another item is an integrity failure.
ResultWord Converter::FinishExternalEntry()
{
    if (!eventDevice)
        return Result::NotPrepared;
    const std::uint32_t position = sourceCursor.index;
    constexpr std::uint32_t kMask = Common::EventDevice::RequestCreate | Common::EventDevice::RequestClose |
                                    Common::EventDevice::RequestWrite;
    for (;;) {
        const ResultWord stop = StopRequested();
        if (!IsSuccess(stop))
            return stop;
        const std::uint32_t request = eventDevice->NextRequest(kMask);
        if (request == Common::EventDevice::RequestCreate) {
            const Common::EventDevice::CreateRequest* create = eventDevice->GetCreateRequest();
            if (externalEntryBegun || create->item != position)
                return Result::IntegrityFailed;
            externalEntryBegun = true;
        } else if (request == Common::EventDevice::RequestWrite) {
            Common::EventDevice::WriteRequest* write = eventDevice->GetWriteRequest();
            if (write->count)
                return Result::IntegrityFailed;
        } else if (request == Common::EventDevice::RequestClose) {
            const Common::EventDevice::CloseRequest* close = eventDevice->GetCloseRequest();
            // This handle value stands for no entry's close; the plug-in has nothing more to give.
            if (close->handle == 0xFFFFFFFFu)
                return Result::SourceEndedEarly;
            // A close that comes before this entry's create belongs to the entry before it and is
            // passed over.
            if (externalEntryBegun)
                break;
        } else {
            // The plug-in stopped before the entry was complete.
            return Result::SourceEndedEarly;
        }
    }
    // The next entry starts without a create seen, which is what lets its own create through.
    externalEntryBegun = false;
    // A failure the plug-in reported for this entry, before it closed it.
    if (job.origin) {
        const EventStatus& last = job.origin->GetLastStatus();
        if (last.item == position && (last.kind == kItemExtract || last.kind == kItemTest) &&
            !IsSuccess(last.status))
            return last.status;
    }
    return Result::Success;
}

// ---------------------------------------------------------------- crypt

void Converter::PrepareTargetCrypt(FileInfo& target)
{
    // The source's crypt records would describe bytes that are not written.
    target.RemoveValue(FileInfo::kCryptHeader);
    target.RemoveValue(FileInfo::kCryptTrailer);
}

ResultWord Converter::UnlockSource(const FileInfo& source, std::uint32_t position)
{
    // An entry stored plain needs no password, and the decryptor stays null as TakeUpEntry left
    // it.
    const std::int32_t type = source.GetCryptType();
    if (type == Common::kCryptNone)
        return Result::Success;
    return UnlockStoredEntry(source, position);
}

ResultWord Converter::EncryptTarget(FileInfo& target, const FileInfo& source)
{
    if (target.GetCryptType() == Common::kCryptNone)
        return Result::Success;
    const std::int32_t sourceType = source.GetCryptType();
    // The traditional cipher's check byte comes from the CRC, which an AES
    // entry that keeps none cannot give, nor an external source, whose data
    // is known only as it comes.
    if (target.GetCryptType() == Common::kCryptKeyBaseXor &&
        ((IsAesCrypt(sourceType) && source.GetCrc() == 0) || SourceIsExternal()))
        return Result::CryptTypeUnsupported;
    // A source under the traditional cipher already has a check value, which is used again; for
    // other sources the CRC serves.
    const std::uint32_t check =
        sourceType == Common::kCryptKeyBaseXor ? source.GetCheckValue() : source.GetCrc();
    return EncryptUnderNewPassword(target, check);
}

bool Converter::ChecksumDiffers(const FileInfo& source, const FileInfo& target) const
{
    // Comparable only in the same kind, from one block each (the checksum of
    // several blocks is made of theirs), and not for AES entries, which may
    // keep none.
    const std::int32_t kind = job.sourceArchive.GetChecksumKind();
    // A false answer therefore means no difference found, not that the data match: a source entry
    // of one block written as three target blocks is never compared.
    if (kind == Common::Helper::ArchiveInfo::kChecksumNone || kind != job.jobArchive.GetChecksumKind() ||
        IsAesCrypt(source.GetCryptType()))
        return false;
    FileInfo sourceEntry = source;
    FileInfo targetEntry = target;
    if (sourceEntry.GetBlockList().GetCount() != 1 || targetEntry.GetBlockList().GetCount() != 1)
        return false;
    return source.GetCrc() != target.GetCrc();
}

ResultWord Converter::StoreTargetTrailer(FileInfo& target)
{
    // Only crypt types with a trailer have an authentication code to keep. It covers the coded
    // data, so this has to wait until the entry's last block is written.
    if (!HasCryptTrailer(target.GetCryptType()))
        return Result::Success;
    return StoreEncryptorTrailer(target);
}

// ---------------------------------------------------------------- NormalConverter

ResultWord NormalConverter::Begin()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    // Fails for an empty target list as well, so a job without entries ends here as not prepared.
    if (!TakeUpEntryLists())
        return Result::NotPrepared;
    const ResultWord r =
        RaiseProgress(kProgressJobTotal, 0, static_cast<std::uint64_t>(job.jobArchive.GetProgressTotal()));
    if (!IsSuccess(r))
        return r;
    externalEntryBegun = false;
    if (SourceIsExternal()) {
        // The plug-in extracts into the event device on its own thread while
        // the script runs; the transfers take its calls.
        Common::Format::LinkerIntf* linker = job.sourceFormat.GetFormatLinker();
        if (!linker)
            return Result::NotPrepared;
        // The plug-in's thread calls into this device, so it has to live until that thread has
        // ended; End sees to that order.
        eventDevice.reset(new (std::nothrow) Common::EventDevice);
        if (!eventDevice)
            return Base::Result::OutOfMemory;
        const ResultWord started =
            linker->AsyncExtract(job.sourceFormat.GetInstance(), eventDevice->GetCallbackTable());
        // Tells End whether there is a plug-in thread to wait for. When the start failed there is
        // none, but the device is still released there.
        externalStarted = IsSuccess(started);
        return started;
    }
    OpenFirstSolidBlock();
    return r;
}

ResultWord NormalConverter::EnterLoop()
{
    ResultWord r = TakeUpEntry();
    if (!IsSuccess(r))
        return r;

    FileInfo target = jobCursor.entry;
    const FileInfo source = sourceCursor.entry;
    const bool external = SourceIsExternal();
    PrepareTargetCrypt(target);
    // An entry without data has nothing to encrypt, so no password is asked for it.
    if (source.GetOriginalSize() == 0)
        target.SetCryptType(Common::kCryptNone);
    // Seeking to an entry's own data makes sense only where entries are stored apart: solid data
    // is read in sequence, and an external plug-in finds its data itself.
    if (source.GetDataLocator() >= 0 && !SourceIsSolid() && !external) {
        r = SeekEntryData(job.sourceFormat, sourceCursor.index);
        if (!IsSuccess(r))
            return r;
        target.MarkCheckSourceCrc();
    }
    r = RaiseProgress(kProgressEntry, 0, entrySize);
    if (!IsSuccess(r))
        return r;
    // Leaves before either password is asked for.
    if (FolderOrEmpty(target)) {
        target.SetCryptType(Common::kCryptNone);
        return r;
    }
    // An external plug-in decrypts its entries itself.
    if (!external) {
        r = UnlockSource(source, sourceCursor.index);
        if (!IsSuccess(r))
            return r;
    }
    return EncryptTarget(target, source);
}

ResultWord NormalConverter::StepZero()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    FileInfo target = jobCursor.entry;
    const bool external = SourceIsExternal();
    if (FolderOrEmpty(target)) {
        // With the list empty, no block remains for the group hooks to move on to.
        target.GetBlockList().Clear();
        // The plug-in's create and close of the entry are taken all the same.
        return external ? FinishExternalEntry() : Result::Success;
    }
    // The external test comes first, so a plug-in's source goes through the event device even if
    // it is solid.
    const ResultWord r = external ? TransferFromExternal()
                         : SourceIsSolid() ? TransferFromSolid()
                                           : TransferFromNormal();
    if (!IsSuccess(r))
        return r;
    // The checks below judge the entry as a whole and so wait for its last target block. With 3
    // blocks they run when first is 2.
    if (jobCursor.first + 1 == jobCursor.blocks.GetCount()) {
        const FileInfo source = sourceCursor.entry;
        // An external source has no decryptor here, as EnterLoop never unlocks it, so its trailer
        // is not checked.
        if (HasCryptTrailer(source.GetCryptType()) && decryptor) {
            const ResultWord verified = VerifyEntryTrailer(*this, sourceCursor.index, source.GetCryptType(), source);
            if (!IsSuccess(verified))
                return Result::IntegrityFailed;
        }
        // Data that decode but do not match their stored checksum are not
        // passed on as sound.
        if (!external && ChecksumDiffers(source, target))
            return Result::IntegrityFailed;
        // Comes last, so the new trailer is stored only for an entry that passed the checks above.
        const ResultWord stored = StoreTargetTrailer(target);
        if (!IsSuccess(stored))
            return stored;
    }
    return r;
}

ResultWord NormalConverter::Step(std::int32_t code)
{
    return WriteStepHeader(job, code, jobCursor.index);
}

ResultWord NormalConverter::EnterGroup()
{
    // Sets the block before the group's steps run. The guard covers entries without blocks, where
    // the cursor keeps the block it had.
    if (jobCursor.first < jobCursor.blocks.GetCount())
        jobCursor.block = jobCursor.blocks.GetAt(jobCursor.first);
    return Result::Success;
}

ResultWord NormalConverter::LeaveGroup()
{
    // An entry without data gets a single pass through the group, which is enough for its headers.
    if (FolderOrEmpty(jobCursor.entry))
        return Result::LoopEnds;
    return NextBlock(jobCursor);
}

ResultWord NormalConverter::LeaveLoop()
{
    // The closing event that Transfer holds back; for an entry without data it reads 0 of 0.
    const ResultWord r = RaiseProgress(kProgressEntry, entrySize, entrySize);
    if (!IsSuccess(r))
        return r;
    RaiseItemEnd(jobCursor.index, r, kItemConvert);
    ++writtenCount;
    // Both cursors must move together, since entries are paired by position alone.
    ++jobCursor.index;
    ++sourceCursor.index;
    return jobCursor.index >= entryCount ? Result::LoopEnds : r;
}

ResultWord NormalConverter::FilterResult(ResultWord result)
{
    return FilterEntryResult(result, entryCount, kItemConvert);
}

ResultWord NormalConverter::End()
{
    // A reader can still be open here when the walk ended in the middle of an entry.
    if (normalReader.IsReady())
        normalReader.EndEntry();
    ResultWord result = IsPrepared() ? Result::Success : Result::NotPrepared;
    if (eventDevice) {
        // Releases the plug-in's waiting call for good; its thread then ends
        // and its result is the job's when the walk itself succeeded.
        eventDevice->NextRequest(0);
        // The thread has to be released before it is waited for, or the wait would not end while
        // the plug-in sits in a call, and waited for before the device goes, or the plug-in would
        // call into freed memory.
        if (externalStarted) {
            Common::Format::LinkerIntf* linker = job.sourceFormat.GetFormatLinker();
            const ResultWord extracted =
                linker ? linker->EndAsyncExtract(job.sourceFormat.GetInstance()) : Result::NotPrepared;
            externalStarted = false;
            // An earlier failure is kept; the plug-in's result counts only when there was none.
            if (IsSuccess(result) && !IsSuccess(extracted))
                result = extracted;
        }
        eventDevice.reset();
    }
    CloseOutput();
    return result;
}

ResultWord SolidConverter::End()
{
    if (job.outputDevice && job.outputHandle)
        job.outputDevice->Close(*job.outputHandle);
    // Closes the output but reports no result of its own.
    return kNotHandled;
}

// ---------------------------------------------------------------- RepairConverter

ResultWord RepairConverter::Begin()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    salvaged = 0;
    if (!TakeUpEntryLists())
        return Result::NotPrepared;
    // An external plug-in extracts its archive whole or not at all: there is
    // nothing to salvage entry by entry.
    if (SourceIsExternal())
        return Result::FormatNotSupported;
    const ResultWord r =
        RaiseProgress(kProgressJobTotal, 0, static_cast<std::uint64_t>(job.jobArchive.GetProgressTotal()));
    if (!IsSuccess(r))
        return r;
    OpenFirstSolidBlock();
    return r;
}

ResultWord RepairConverter::EnterLoop()
{
    // LeaveLoop reads these three to decide on cutting back and on the event to raise, so they are
    // cleared before anything can fail.
    entryOk = false;
    hasSavedPosition = false;
    entryResult = Result::Success;
    const std::uint32_t index = jobCursor.index;
    ResultWord r = TakeUpEntry();
    if (!IsSuccess(r))
        return r;
    r = RaiseProgress(kProgressEntry, 0, entrySize);
    if (!IsSuccess(r))
        return r;
    // Marked as skipped before this job touched it. entryResult stays Success, by which LeaveLoop
    // tells an entry left out from one found damaged.
    if (Skipped())
        return Result::Success;
    FileInfo target = jobCursor.entry;
    const FileInfo source = sourceCursor.entry;
    // A folder holds no data: a record that says both is damaged, and which
    // half of it is true nothing tells.
    if (target.IsFolder() && entrySize != 0) {
        // The pattern for a bad entry in this job: mark the skip, keep the reason in entryResult
        // and answer Success, so that the loop goes on to the next entry.
        job.jobArchive.AddSkip(index);
        entryResult = Result::EntryDamaged;
        return Result::Success;
    }
    PrepareTargetCrypt(target);
    if (FolderOrEmpty(target)) {
        target.SetCryptType(Common::kCryptNone);
        return r;
    }
    // Every byte of the entry, its headers included, goes when it is dropped.
    hasSavedPosition = SaveOutputPosition(job, savedPosition);
    // An unencrypted entry is judged before its first header is written, so
    // a damaged one leaves nothing behind; an encrypted one is judged after
    // its data (its decryptor runs once) and cut back when it fails.
    if (source.GetDataLocator() >= 0) {
        const ResultWord sought = SeekEntryData(job.sourceFormat, sourceCursor.index);
        if (!IsSuccess(sought)) {
            job.jobArchive.AddSkip(index);
            entryResult = sought;
            return Result::Success;
        }
    }
    if (source.GetCryptType() == Common::kCryptNone) {
        const ResultWord checked = CheckStoredEntry(*this, job, nullptr, sourceCursor.index);
        // A stop by the user is no verdict on the entry; it ends the job instead of marking a
        // skip.
        if (checked == Result::Stopped)
            return checked;
        if (!IsSuccess(checked)) {
            job.jobArchive.AddSkip(index);
            entryResult = checked;
            return Result::Success;
        }
    }
    r = UnlockSource(source, sourceCursor.index);
    // Unlike a failed check, a failed unlock is returned as it is and not turned into a skip.
    if (!IsSuccess(r))
        return r;
    const ResultWord encrypted = EncryptTarget(target, source);
    if (encrypted == Result::Stopped)
        return encrypted;
    if (!IsSuccess(encrypted)) {
        // The entry cannot be written as asked: it is dropped, not written plain.
        job.jobArchive.AddSkip(index);
        entryResult = encrypted;
    }
    return Result::Success;
}

ResultWord RepairConverter::EnterGroup()
{
    // A skipped entry keeps the block the cursor had, since none of its blocks will be written.
    if (!Skipped() && jobCursor.first < jobCursor.blocks.GetCount())
        jobCursor.block = jobCursor.blocks.GetAt(jobCursor.first);
    return Result::Success;
}

ResultWord RepairConverter::StepZero()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    if (Skipped())
        return Result::Success;
    FileInfo target = jobCursor.entry;
    if (FolderOrEmpty(target)) {
        // Folders and empty entries count as salvaged, as they have no data that could be damaged.
        entryOk = true;
        target.GetBlockList().Clear();
        return Result::Success;
    }
    const ResultWord b = SourceIsSolid() ? TransferFromSolid() : TransferFromNormal();
    if (b == Result::Stopped)
        return b;
    // Kept for each block, so LeaveLoop can name the reason. After a failure the entry is skipped
    // and no further block overwrites it.
    entryResult = b;
    const bool lastBlock = jobCursor.first + 1 >= jobCursor.blocks.GetCount();
    // Before the last block a success settles nothing: entryOk stays false, and an entry broken
    // off halfway is still cut back.
    if (!IsSuccess(b) || !lastBlock) {
        if (!IsSuccess(b)) {
            // A failed block leaves the reader and the stream behind: the
            // entry is dropped now rather than judged on a broken stream.
            job.jobArchive.AddSkip(jobCursor.index);
            entryOk = false;
            readerOpen = false;
        }
        return Result::Success;
    }

    const FileInfo source = sourceCursor.entry;
    // The tests run in order and the first failure stands, since each later one asks whether
    // judged is still a success.
    ResultWord judged = StoreTargetTrailer(target);
    if (IsSuccess(judged) && HasCryptTrailer(source.GetCryptType()) && decryptor &&
        !IsSuccess(VerifyEntryTrailer(*this, sourceCursor.index, source.GetCryptType(), source)))
        judged = Result::EntryDamaged;
    if (IsSuccess(judged) && ChecksumDiffers(source, target))
        judged = Result::EntryDamaged;
    // The entry holds data, so a packed size of zero means that nothing was coded for it.
    if (IsSuccess(judged) && target.GetPackedSize() == 0)
        judged = Result::NoCodedBytes;
    if (!IsSuccess(judged)) {
        job.jobArchive.AddSkip(jobCursor.index);
        entryResult = judged;
        entryOk = false;
    } else {
        entryOk = true;
    }
    return Result::Success;
}

ResultWord RepairConverter::Step(std::int32_t code)
{
    // A dropped entry gets no further headers; those already written go when LeaveLoop cuts the
    // output back.
    if (Skipped())
        return Result::Success;
    return WriteStepHeader(job, code, jobCursor.index);
}

ResultWord RepairConverter::LeaveGroup()
{
    // A skip set by StepZero ends the group at once, so an entry whose second block of five fails
    // does not try the other three.
    if (FolderOrEmpty(jobCursor.entry) || Skipped())
        return Result::LoopEnds;
    return NextBlock(jobCursor);
}

ResultWord RepairConverter::LeaveLoop()
{
    // The saved position lies before the entry's headers, so the next entry is written where this
    // one began.
    if (!entryOk && hasSavedPosition)
        CutOutputBack(job, savedPosition);
    // A source block can be left open when the entry was given up partway; closed here, it cannot
    // run on into the next entry.
    if (normalReader.IsReady() && readerOpen)
        normalReader.EndEntry();
    readerOpen = false;
    const ResultWord r = RaiseProgress(kProgressEntry, entrySize, entrySize);
    if (!IsSuccess(r))
        return r;
    const std::uint32_t index = jobCursor.index;
    if (entryOk) {
        ++salvaged;
        RaiseItemEnd(index, r, kItemConvert);
    } else if (Skipped() && entryResult == Result::Success) {
        RaiseItemEnd(index, Result::LeftOut, kItemCarryOver);
    } else {
        RaiseItemEnd(index, IsSuccess(entryResult) ? Result::NoCodedBytes : entryResult, kItemCarryOver);
    }
    // Dropped entries move both cursors too, or all later pairs of source and target would be out
    // of step.
    ++jobCursor.index;
    ++sourceCursor.index;
    return jobCursor.index >= entryCount ? Result::LoopEnds : Result::Success;
}

ResultWord RepairConverter::FilterResult(ResultWord result)
{
    return FilterEntryResult(result, entryCount, kItemConvert);
}

ResultWord RepairConverter::End()
{
    if (normalReader.IsReady() && readerOpen)
        normalReader.EndEntry();
    CloseOutput();
    if (!IsPrepared())
        return Result::NotPrepared;
    // One salvaged entry is enough for success; with none the job reports that nothing was
    // salvaged.
    return salvaged ? Result::Success : Result::NothingSalvaged;
}

}  // namespace srnd
