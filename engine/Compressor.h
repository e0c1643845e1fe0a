#pragma once

// The jobs that write a native-format archive: the format plug-in writes every
// header when the step script asks for it, the compressor produces the entry
// data between the headers through the data converters and splits the output
// where the format says a volume is full.
//
// NormalCompressor writes entry by entry and block by block: new data read
// from each entry's own source item, entries of the open archive copied as
// stored (never decoded) or, when they are to be encrypted anew, decoded and
// coded again.

#include "common/DeviceCallbackTable.h"
#include "common/FileInfo.h"
#include "engine/Sequencer.h"

#include <cstdint>

namespace srnd {

class DataConverter;

namespace Result {
// Success with a warning: the archive was written without the entries whose
// source could not be read (their item-end events say which).
inline constexpr ResultWord SourcesSkipped = 0x2000003;
// Nothing written at all.
inline constexpr ResultWord NothingWritten = 0x4000100;
}  // namespace Result

class Compressor : public Sequencer {
public:
    Compressor() = default;

    // Closes the output handle; 1.
    ResultWord End() override;

    std::uint32_t GetWrittenCount() const { return writtenCount; }

protected:
    void CloseOutput();
    void CloseInput();
    // The job's run state when the user stopped it, else 1.
    ResultWord StopRequested() const;
    // Writes the chunk; when it reaches the end of the current volume, exactly
    // the free bytes the format reports go first, then the next volume is
    // asked for and the rest follows.
    ResultWord WriteChunk(const std::uint8_t* data, std::uint32_t length, bool volumeEnds);
    ResultWord WriteAll(const std::uint8_t* data, std::uint32_t length);
    // Writes a chunk a stored-data reader gave, over two volumes when the
    // reader says it fills the current one. Answers the reader's word as it
    // would stand had no volume ended, or the write's failure.
    ResultWord WriteStoredChunk(ResultWord status, const std::uint8_t* data, std::uint32_t length);

    // The decryptor for a stored entry, unlocked by the password loop.
    ResultWord UnlockStoredEntry(const Common::Helper::FileInfo& entry, std::uint32_t index);
    // Asks for the new password of the current entry and makes its
    // encryptor. A missing or refused password leaves no encryptor: the
    // entry is never written plain under a crypt type.
    ResultWord EncryptUnderNewPassword(Common::Helper::FileInfo& entry, std::uint32_t checkValue);
    // Stores the encryptor's authentication code in the entry.
    ResultWord StoreEncryptorTrailer(Common::Helper::FileInfo& entry);
    // LoopEnds leaves the entry loop; a failure ends the current entry's
    // item, while there is one, under `kind`.
    ResultWord FilterEntryResult(ResultWord result, std::uint32_t entryCount, std::uint32_t kind);

    ResultWord entryStatus = Result::Success;
    std::uint32_t writtenCount = 0;
    // Handles are the devices' own numbers, 0 among them: whether one is
    // open is kept here.
    bool inputOpen = false;
    bool outputClosed = false;
};

class NormalCompressor : public Compressor {
public:
    NormalCompressor() = default;
    ~NormalCompressor() override;

    ResultWord OnPrepare() override;
    void OnReset() override;
    ResultWord Begin() override;
    ResultWord EnterLoop() override;
    ResultWord LeaveLoop() override;
    ResultWord EnterGroup() override;
    ResultWord LeaveGroup() override;
    ResultWord StepZero() override;
    ResultWord Step(std::int32_t code) override;
    ResultWord FilterResult(ResultWord result) override;
    // 1 when every entry was written, SourcesSkipped when some could not be
    // read, NothingWritten when none was written.
    ResultWord End() override;

    std::uint32_t GetSkippedCount() const { return skippedCount_; }

    // The checksum of a whole source item in the archive's checksum type (0
    // for a type without one). status receives the open's failure or the
    // user's stop when the pass did not complete.
    std::uint32_t ComputeSourceChecksum(const Common::DeviceCallbackTable& table, std::uint32_t item,
                                        ResultWord* status);

private:
    std::uint32_t EntryKind(std::uint32_t marks) const;
    ResultWord OpenEntrySource(Common::Helper::FileInfo& entry, std::uint32_t marks);
    ResultWord PrepareCryptors(Common::Helper::FileInfo& entry, std::uint32_t marks);
    ResultWord DirectPath(std::uint32_t marks);
    ResultWord ReencodePath(Common::Helper::FileInfo& entry);
    ResultWord FinishBlock(Common::Helper::FileInfo& entry, std::uint32_t marks);
    bool SourceIsNative() const;

    std::uint32_t entryCount_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t sourceOffset_ = 0;
    std::int32_t firstBlockVolume_ = -1;
    std::uint32_t skippedCount_ = 0;
    std::uint32_t oldCrc_ = 0;
};

}  // namespace srnd
