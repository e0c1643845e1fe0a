/*
 * Walks the archive's list and hands each marked entry to DecodeThrough, which decodes forward
 * from position and drops what lies before the wanted entry. DecodeThrough makes the output
 * through OpenOutput, WriteChunk and FinishOutput, and calls OpenBlock when a block ends inside an
 * entry. The methods share position, blockNumber, carry and writeCurrent, so entries have to be
 * asked for in list order. An entry's own result is kept apart from the state of the stream, and
 * this decides whether ExtractAll can go on after a failure.
 */
#include "engine/SolidExtractor.h"

#include "common/Device.h"
#include "engine/DataConverter.h"

namespace srnd {

using Common::Helper::FileInfo;

SolidExtractor::~SolidExtractor() = default;

ResultWord SolidExtractor::Open()
{
    const std::int64_t total = job.archive.GetProgressTotal();
    RaiseProgress(0, 0, total > 0 ? static_cast<std::uint64_t>(total) : 0);
    return Result::Success;
}

// The decoder is kept only when block b continues the stream and the reader is ready. Block 0, a
// block that starts a new stream and a number past the list all go to PrepareBlock.
ResultWord SolidExtractor::OpenBlock(std::uint32_t b, std::uint64_t carryBytes, std::uint32_t handle)
{
    ConverterJob converterJob;
    converterJob.archive = job.archive;
    converterJob.format.Assign(job.format);
    converterJob.input = job.inputDevice;
    converterJob.coders = job.coders;
    Common::Helper::ArchiveInfo archive = job.archive;
    blocks = archive.GetBlockList();
    if (b < blocks.GetCount())
        block = blocks.GetAt(b);
    // A block that continues the stream of the one before it feeds the same decoder.
    if (b > 0 && b < blocks.GetCount() && block.ContinuesStream() && reader.IsReady())
        return reader.ContinueBlock(carryBytes, b, handle);
    return reader.PrepareBlock(converterJob, carryBytes, b, handle);
}

ResultWord SolidExtractor::ExtractAll()
{
    if (!prepared)
        return Result::NotPrepared;
    carry = 0;
    entries = job.archive.GetFileList();
    Common::Helper::ArchiveInfo archive = job.archive;
    blocks = archive.GetBlockList();
    const std::uint32_t n = entries.GetCount();
    if (blocks.GetCount() == 0)
        return ExtractWithoutBlocks();

    ResultWord r = job.inputDevice->Open(*job.inputItem, Common::DeviceOpenRead, job.inputHandle);
    if (!IsSuccess(r))
        return r;
    r = OpenBlock(blockNumber, carry, *job.inputHandle);
    if (!IsSuccess(r)) {
        job.inputDevice->Close(*job.inputHandle);
        return r;
    }
    std::uint32_t ok = 0;
    ResultWord firstFailure = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        entry = entries.GetAt(i);
        // The bytes of an unmarked entry are passed later, if at all: with entries 0 to 4 and only
        // 3 marked, DecodeThrough(3) passes 0, 1 and 2, writes 3, and entry 4 is never decoded.
        if (!(entry.GetMarks() & (FileInfo::kMarkExtract | FileInfo::kMarkTest)))
            continue;
        const std::uint32_t kind = ItemKind(entry);
        RaiseItemBegin(i, kind);
        const std::uint64_t size = static_cast<std::uint64_t>(entry.GetOriginalSize());
        r = RaiseProgress(1, 0, size);
        if (IsSuccess(r))
            r = DecodeThrough(i);
        // A broken stream sets position to 0, which can never equal i + 1.
        if (!IsSuccess(r) && position == i + 1) {
            // This entry failed, the stream is intact: the job goes on.
            RaiseItemEnd(i, kind, r);
            RaiseItemResult(i, r);
            if (firstFailure == 0)
                firstFailure = r;
            continue;
        }
        if (!IsSuccess(r)) {
            RaiseItemEnd(i, kind, r);
            job.inputDevice->Close(*job.inputHandle);
            RaiseItemResult(i, r);
            return r;
        }
        RaiseItemResult(i, Result::Success);
        r = Result::Success;
        entry = entries.GetAt(i);
        if (!entry.IsFolder() && size != 0)
            r = RaiseProgress(1, size, size);
        RaiseItemEnd(i, kind, r);
        if (!IsSuccess(r)) {
            job.inputDevice->Close(*job.inputHandle);
            return r;
        }
        ++ok;
    }
    job.inputDevice->Close(*job.inputHandle);
    // Single failures did not stop the loop; the first of them becomes the job's result even if
    // other entries were written.
    if (firstFailure != 0)
        return firstFailure;
    return ok > 0 ? Result::Success : Result::NothingExtracted;
}

// No solid block is opened here, so this loop serves folders and empty entries: an entry with data
// gets NotPrepared from DecodeThrough unless the reader is already ready. Unlike in ExtractAll,
// the first failure ends the loop.
ResultWord SolidExtractor::ExtractWithoutBlocks()
{
    std::uint32_t ok = 0;
    for (std::uint32_t i = 0, n = entries.GetCount(); i < n; ++i) {
        entry = entries.GetAt(i);
        if (!(entry.GetMarks() & (FileInfo::kMarkExtract | FileInfo::kMarkTest)))
            continue;
        const std::uint32_t kind = ItemKind(entry);
        RaiseItemBegin(i, kind);
        const std::uint64_t size = static_cast<std::uint64_t>(entry.GetOriginalSize());
        ResultWord r = RaiseProgress(1, 0, size);
        if (IsSuccess(r))
            r = DecodeThrough(i);
        if (!IsSuccess(r)) {
            RaiseItemEnd(i, kind, r);
            RaiseItemResult(i, r);
            return r;
        }
        RaiseItemResult(i, Result::Success);
        r = RaiseProgress(1, size, size);
        RaiseItemEnd(i, kind, r);
        if (!IsSuccess(r))
            return r;
        ++ok;
    }
    return ok > 0 ? Result::Success : Result::NothingExtracted;
}

// A failure comes in two kinds, told apart by position. At t + 1 only entry t failed and the next
// call can go on from there; at 0 the walk was broken off and the stream cannot be continued.
ResultWord SolidExtractor::DecodeThrough(std::uint32_t t)
{
    // The stream only runs forward, so an entry behind position can no longer be reached.
    if (position > t) {
        position = 0;
        return Result::NotPrepared;
    }
    ResultWord r = Result::Success;
    ResultWord targetResult = Result::Success;
    for (std::uint32_t p = position; p <= t; ++p) {
        writeCurrent = p == t ? 1u : 0u;
        entry = entries.GetAt(p);
        r = OpenOutput(p);
        if (r == Result::SkippedByCaller)
            writeCurrent = 0;
        if (entry.IsFolder() || entry.GetOriginalSize() == 0) {
            if (writeCurrent) {
                if (!IsSuccess(r)) {
                    targetResult = r;
                } else {
                    if (!entry.IsFolder())
                        ApplyEntryInfo(p);
                    CloseOutputItem(false);
                }
            }
            continue;
        }
        entrySize = static_cast<std::uint64_t>(entry.GetOriginalSize());
        written = 0;
        running_ = 0;
        ownBlocks_ = entry.GetBlockList();
        ownBlock_ = 0;
        ownBlockDone_ = 0;
        ownRunning_ = 0;
        ownBlockFailed_ = false;
        if (!IsSuccess(r)) {
            // The entry's bytes still have to be passed in the stream.
            targetResult = r;
            writeCurrent = 0;
        }
        r = reader.IsReady() ? reader.BeginRead(*job.inputHandle, p, blockNumber) : Result::NotPrepared;
        if (!IsSuccess(r)) {
            FinishOutput(true);
            break;
        }
        ResultWord w = Result::Success;
        while (r == ConverterStatus::Chunk || r == ConverterStatus::SolidBlockDone) {
            const std::uint8_t* data = nullptr;
            std::uint32_t length = 0;
            std::uint32_t consumed = 0;
            r = reader.IsReady() ? reader.Read(*job.inputHandle, &data, &length, &consumed, nullptr)
                                 : Result::NotPrepared;
            // The same entry goes on in the next block, so only the reader is set up again, while
            // written and the checksums stay. With 60 of 100 bytes written from block 0, the other
            // 40 come from block 1. Setting r to Chunk keeps the loop running.
            if (r == ConverterStatus::SolidBlockDone) {
                ++blockNumber;
                carry = reader.GetSavedRemainder();
                r = OpenBlock(blockNumber, carry, *job.inputHandle);
                if (IsSuccess(r)) {
                    reader.EndEntry();
                    r = reader.BeginRead(*job.inputHandle, p, blockNumber);
                }
                if (!IsSuccess(r))
                    break;
                r = ConverterStatus::Chunk;
                continue;
            }
            if (!IsSuccess(r))
                break;
            // Kept apart from r, which still holds the reader's status for the loop test. A
            // successful answer other than Chunk and SolidBlockDone ends the loop, but only after
            // its data has been written.
            w = WriteChunk(data, length);
            if (!IsSuccess(w))
                break;
        }
        if (!IsSuccess(w))
            r = w;
        if (IsSuccess(r) && reader.IsReady())
            reader.EndEntry();
        if (IsSuccess(r) && writeCurrent) {
            // What the entry's record promises is what was written.
            const Common::Helper::BlockInfoList own = entry.GetBlockList();
            const bool verify = job.archive.GetVerifyChecksums() != 0 && job.archive.GetChecksumKind() != 0;
            // One own block is compared over the whole entry; with several, CheckOwnBlocks has
            // already judged them. The length counts even when checksums are not verified: 90
            // bytes for an entry of 100 fail the whole walk, while 100 bytes with a wrong checksum
            // fail only the entry.
            const bool mismatch = own.GetCount() == 1 ? own.GetAt(0).GetChecksum() != running_ : ownBlockFailed_;
            if (written != entrySize) {
                r = Result::IntegrityFailed;
            } else if (verify && mismatch) {
                // The stream itself went on to the entry's end: only this
                // entry failed.
                RaiseItemResult(p, Result::IntegrityFailed);
                targetResult = Result::IntegrityFailed;
            }
        }
        const ResultWord finished = FinishOutput(!IsSuccess(r) || !IsSuccess(targetResult));
        if (IsSuccess(r) && IsSuccess(targetResult) && !IsSuccess(finished))
            targetResult = finished;
        if (!IsSuccess(r))
            break;
    }
    if (IsSuccess(r)) {
        // The stream stands at the next entry even when this one failed.
        position = t + 1;
        return IsSuccess(targetResult) ? r : targetResult;
    }
    position = 0;
    return r;
}

// Does nothing for an entry that is only passed. The crypt test stands before Create, so a refused
// entry gets no output item.
ResultWord SolidExtractor::OpenOutput(std::uint32_t p)
{
    if (!writeCurrent)
        return Result::Success;
    entry = entries.GetAt(p);
    entryIndex = static_cast<std::int32_t>(p);
    const auto* table = reinterpret_cast<const Common::DeviceCallbackTable*>(entry.GetDeviceTable());
    if (table)
        job.outputDevice->SetTable(*table);
    // The reader has no decryptor: an encrypted entry's bytes are ciphertext,
    // and are never written as its data.
    if (entry.GetCryptType() != 0)
        return Result::CryptTypeUnsupported;
    createIndex = static_cast<std::int32_t>(entry.GetEntryIndex());
    const std::uint32_t item = static_cast<std::uint32_t>(createIndex);
    const ResultWord created =
        job.outputDevice->Create(entry.GetPath(), entry.IsFolder() ? 1u : 0u, &outputHandle, &item);
    outputOpen = IsSuccess(created) && created != Result::SkippedByCaller;
    return created;
}

// The checksums take in a chunk only after the device accepted all of it, so running_ and written
// cover the same bytes. The full size is not raised as progress here; the entry loops do that
// after the checks.
ResultWord SolidExtractor::WriteChunk(const std::uint8_t* data, std::uint32_t length)
{
    if (!writeCurrent || length == 0)
        return Result::Success;
    std::uint32_t done = 0;
    const ResultWord w = job.outputDevice->Write(outputHandle, data, length, &done);
    if (!IsSuccess(w))
        return w;
    if (done != length)
        return Result::WriteShort;
    running_ = UpdateChecksum(job.archive.GetChecksumKind(), length, data, running_);
    CheckOwnBlocks(data, length);
    written += done;
    if (written != entrySize)
        return RaiseProgress(1, written, entrySize);
    return w;
}

// A chunk may cross own blocks. With blocks of 60 and 40 bytes and a chunk of 80, the first turn
// takes 60 and compares, the second takes 20 and returns, and the next 20 bytes finish the second
// block. Once set, ownBlockFailed_ stays set for the entry, even if later blocks match.
void SolidExtractor::CheckOwnBlocks(const std::uint8_t* data, std::uint32_t length)
{
    // One own block: its checksum covers the whole entry, compared at its end.
    if (ownBlocks_.GetCount() < 2)
        return;
    const std::int32_t kind = job.archive.GetChecksumKind();
    while (length > 0 && ownBlock_ < ownBlocks_.GetCount()) {
        const Common::Helper::BlockInfo own = ownBlocks_.GetAt(ownBlock_);
        const std::uint64_t size = static_cast<std::uint64_t>(own.GetOriginalSize());
        const std::uint64_t left = size > ownBlockDone_ ? size - ownBlockDone_ : 0;
        const std::uint32_t take = static_cast<std::uint32_t>(left < length ? left : length);
        ownRunning_ = UpdateChecksum(kind, take, data, ownRunning_);
        ownBlockDone_ += take;
        data += take;
        length -= take;
        if (ownBlockDone_ < size)
            return;
        if (own.GetChecksum() != ownRunning_)
            ownBlockFailed_ = true;
        ++ownBlock_;
        ownBlockDone_ = 0;
        ownRunning_ = 0;
    }
}

// The entry's info is applied, or a failed output discarded, before the handle is closed.
// outputOpen is cleared ahead of Close, so a second call does not close the handle again.
ResultWord SolidExtractor::FinishOutput(bool failed)
{
    if (!writeCurrent)
        return Result::Success;
    if (!failed && !entry.IsFolder())
        ApplyEntryInfo(static_cast<std::uint32_t>(entryIndex));
    if (!outputOpen)
        return Result::Success;
    if (failed)
        DiscardOutputItem(*job.outputDevice, outputHandle);
    outputOpen = false;
    return job.outputDevice->Close(outputHandle);
}

}  // namespace srnd
