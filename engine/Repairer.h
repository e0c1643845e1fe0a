#pragma once

// The repair job: rebuilds a damaged archive as a new archive of the same
// format. The stored bytes of every entry are copied as they are (still
// coded, still encrypted) while the same bytes are decoded to check them; an
// entry that cannot be read whole or does not match its checksum goes on the
// job archive's skip list and everything already written for it (its headers
// and partial data) is cut away, so the new archive holds no orphan bytes.

#include "engine/Compressor.h"
#include "engine/FromNormalDataConverter.h"

#include <cstdint>

namespace srnd {

// Reads and decodes every stored block of a source entry without writing
// anything and judges it: every stored byte read, the checksum (not for AES
// entries, which may keep none) and, with a decryptor, the authentication
// code. The repair jobs run it before the entry's first header is written,
// so a damaged entry leaves nothing in the target. Answers 1, the stop word,
// or the reason the entry fails.
ResultWord CheckStoredEntry(Sequencer& job, const JobRecord& record, Common::DeCryptor* decryptor,
                            std::uint32_t index);

class Repairer : public Compressor {
public:
    Repairer() = default;

    ResultWord OnPrepare() override { return Result::Success; }
    void OnReset() override;
    ResultWord Begin() override;
    ResultWord EnterLoop() override;
    ResultWord LeaveLoop() override;
    ResultWord EnterGroup() override;
    ResultWord LeaveGroup() override;
    ResultWord StepZero() override;
    ResultWord Step(std::int32_t code) override;
    ResultWord FilterResult(ResultWord result) override;
    // 1 when at least one entry was copied whole, else NothingToRestore.
    ResultWord End() override;

    std::uint32_t GetSalvagedCount() const { return salvaged; }

private:
    bool Skipped() const { return job.jobArchive.IsSkipped(jobCursor.index) != 0; }
    bool FolderOrEmpty() const;
    // Copies one stored block as it is.
    ResultWord CopyBlock(std::uint32_t blockIndex);
    void Drop(ResultWord reason);

    std::uint32_t entryCount = 0;
    std::uint64_t entrySize = 0;
    std::uint64_t done = 0;
    std::uint64_t savedPosition = 0;
    bool hasSavedPosition = false;
    std::uint32_t salvaged = 0;
    bool entryOk = false;
    bool unlocked = false;
    ResultWord entryResult = Result::Success;
};

}  // namespace srnd
