#pragma once

// The conversion jobs: every entry of the open archive is decoded, and coded
// (and encrypted) again for the target archive, one target block at a time,
// while the target format's step script writes the headers around the data.
// NormalConverter stops at the first failure; RepairConverter, used for an
// archive opened for restoring, drops an entry that fails and cuts the target
// back to where that entry began, so nothing of it stays.

#include "common/EventDevice.h"
#include "engine/Compressor.h"
#include "engine/FromExternalDataConverter.h"
#include "engine/FromNormalDataConverter.h"
#include "engine/FromSolidDataConverter.h"

#include <cstdint>
#include <memory>

namespace srnd {

class Converter : public Compressor {
public:
    Converter() = default;

protected:
    // Moves the data of the current target block: reads the source entry as
    // plain bytes, cuts the stream at the block's original size, codes it for
    // the target and writes it over the target volumes. 1 when the block is
    // complete; 0x2000000 when the source entry ended first.
    ResultWord TransferFromNormal();
    ResultWord TransferFromSolid();
    // The same for an external source, whose plug-in extracts into the
    // event device on a thread of its own, entry after entry.
    ResultWord TransferFromExternal();
    ResultWord OpenSolidBlock(std::uint32_t blockNumber, std::uint64_t carried, std::uint32_t handle);

    // Both entry lists from their first entry, no reader open; false when
    // the job has no entry or the source lists fewer than the target.
    bool TakeUpEntryLists();
    // A solid source is read from its first solid block on.
    void OpenFirstSolidBlock();
    // Raises the item begin of the current entry and takes up the source
    // and target entries at their first block, with no cipher yet.
    ResultWord TakeUpEntry();

    ConverterJob ReaderJob();
    ConverterJob WriterJob();
    bool SourceIsSolid() const { return job.sourceArchive.IsSolid() != 0; }
    bool SourceIsExternal() const;
    // The entry's crypt header and trailer as the target will hold them.
    void PrepareTargetCrypt(Common::Helper::FileInfo& target);
    ResultWord UnlockSource(const Common::Helper::FileInfo& source, std::uint32_t position);
    ResultWord EncryptTarget(Common::Helper::FileInfo& target, const Common::Helper::FileInfo& source);
    ResultWord StoreTargetTrailer(Common::Helper::FileInfo& target);
    // The source entry's stored checksum and the one the target's writer
    // computed differ where they can be compared.
    bool ChecksumDiffers(const Common::Helper::FileInfo& source, const Common::Helper::FileInfo& target) const;

    std::uint32_t entryCount = 0;
    std::uint64_t entrySize = 0;
    std::uint64_t done = 0;
    FromNormalDataConverter normalReader;
    FromSolidDataConverter solidReader;
    std::uint64_t carry = 0;
    std::uint64_t sourceOffset = 0;
    bool readerOpen = false;
    // An external source: the device its plug-in writes into, and whether
    // the plug-in has begun the current entry (its create came).
    FromExternalDataConverter externalReader;
    std::unique_ptr<Common::EventDevice> eventDevice;
    bool externalEntryBegun = false;

    // Takes the plug-in's calls up to the close of the current entry: a
    // folder's or an empty entry's create and close, or the close after the
    // last data. Bytes beyond the entry's size fail it; so does a failure the
    // plug-in reported for the entry meanwhile.
    ResultWord FinishExternalEntry();

private:
    enum class Source { Normal, Solid, External };
    // The shared read-cut-code-write loop for the three kinds of source.
    ResultWord Transfer(Source kind);
    void SwitchInputVolume();
};

class NormalConverter : public Converter {
public:
    NormalConverter() = default;

    ResultWord Begin() override;
    ResultWord EnterLoop() override;
    ResultWord LeaveLoop() override;
    ResultWord EnterGroup() override;
    ResultWord LeaveGroup() override;
    ResultWord StepZero() override;
    ResultWord Step(std::int32_t code) override;
    ResultWord FilterResult(ResultWord result) override;
    // Closes the target; with an external source, first stops the event
    // device and answers the plug-in's result.
    ResultWord End() override;

private:
    bool externalStarted = false;
};

// A solid target is not converted into: every operation answers 256.
class SolidConverter : public Sequencer {
public:
    static constexpr ResultWord kNotHandled = 256;
    ResultWord Begin() override { return kNotHandled; }
    ResultWord EnterLoop() override { return kNotHandled; }
    ResultWord LeaveLoop() override { return kNotHandled; }
    ResultWord EnterGroup() override { return kNotHandled; }
    ResultWord LeaveGroup() override { return kNotHandled; }
    ResultWord StepZero() override { return kNotHandled; }
    ResultWord Step(std::int32_t) override { return kNotHandled; }
    ResultWord FilterResult(ResultWord) override { return kNotHandled; }
    ResultWord End() override;
};

// The reasons an entry is dropped are all damaged data to the user.
namespace Result {
inline constexpr ResultWord SourceEndedEarly = IntegrityFailed;
inline constexpr ResultWord EntryDamaged = IntegrityFailed;
inline constexpr ResultWord NoCodedBytes = IntegrityFailed;
// An entry the caller left out before the job began (never the word of a
// name too long for the format).
inline constexpr ResultWord LeftOut = SkippedByCaller;
inline constexpr ResultWord NothingSalvaged = NothingToRestore;
}  // namespace Result

class RepairConverter : public Converter {
public:
    RepairConverter() = default;

    ResultWord Begin() override;
    ResultWord EnterLoop() override;
    ResultWord LeaveLoop() override;
    ResultWord EnterGroup() override;
    ResultWord LeaveGroup() override;
    ResultWord StepZero() override;
    ResultWord Step(std::int32_t code) override;
    ResultWord FilterResult(ResultWord result) override;
    // 1 when at least one entry was written whole, else 0x2000B00.
    ResultWord End() override;

    std::uint32_t GetSalvagedCount() const { return salvaged; }

private:
    bool Skipped() const { return job.jobArchive.IsSkipped(jobCursor.index) != 0; }

    bool entryOk = false;
    std::uint32_t salvaged = 0;
    bool hasSavedPosition = false;
    std::uint64_t savedPosition = 0;
    ResultWord entryResult = Result::Success;
};

}  // namespace srnd
