#pragma once

// The conversion jobs: every entry of the open archive is decoded, and coded
// (and encrypted) again for the target archive, one target block at a time,
// while the target format's step script writes the headers around the data.
// NormalConverter stops at the first failure; RepairConverter, used for an
// archive opened for restoring, drops an entry that fails and cuts the target
// back to where that entry began, so nothing of it stays.

#include "engine/Compressor.h"
#include "engine/FromNormalDataConverter.h"
#include "engine/FromSolidDataConverter.h"

#include <cstdint>

namespace srnd {

class Converter : public Compressor {
public:
    Converter() = default;

protected:
    // Moves the data of the current target block: reads the source entry as
    // plain bytes, cuts the stream at the block's original size, codes it for
    // the target and writes it over the target volumes. 1 when the block is
    // complete; 0x3000100 when the source entry ended first.
    ResultWord TransferFromNormal();
    ResultWord TransferFromSolid();
    ResultWord OpenSolidBlock(std::uint32_t blockNumber, std::uint64_t carried, std::uint32_t handle);

    ConverterJob ReaderJob();
    ConverterJob WriterJob();
    bool SourceIsSolid() const { return job.sourceArchive.IsSolid() != 0; }
    // The entry's crypt header and trailer as the target will hold them.
    void PrepareTargetCrypt(Common::Helper::FileInfo& target);
    ResultWord UnlockSource(const Common::Helper::FileInfo& source, std::uint32_t position);
    ResultWord EncryptTarget(Common::Helper::FileInfo& target, const Common::Helper::FileInfo& source);
    ResultWord StoreTargetTrailer(Common::Helper::FileInfo& target);

    std::uint32_t entryCount = 0;
    std::uint64_t entrySize = 0;
    std::uint64_t done = 0;
    FromNormalDataConverter normalReader;
    FromSolidDataConverter solidReader;
    std::uint64_t carry = 0;
    std::uint64_t sourceOffset = 0;
    bool readerOpen = false;

private:
    // The shared read-cut-code-write loop; solid tells which reader runs.
    ResultWord Transfer(bool solid);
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
    ResultWord End() override;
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

namespace Result {
inline constexpr ResultWord SourceEndedEarly = 0x3000100;
inline constexpr ResultWord EntryDamaged = 0x2000300;
inline constexpr ResultWord NoCodedBytes = 0x4000000;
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
