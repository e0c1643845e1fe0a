#pragma once

// Reading the directory of a native archive: the format's step script says in
// which order its headers come, every numbered step asks the plug-in to read
// one header, and the plug-in appends one entry record per entry header. The
// scanner notices each new entry, keeps the scan position for progress, and
// reports errors.

#include "engine/Sequencer.h"

#include <cstdint>

namespace srnd {

class Scanner : public Sequencer {
public:
    Scanner() = default;

    // 0xf00 after a user stop; 1 with entries; with none, the origin's
    // failure or 0x4000100.
    ResultWord GetStatus() override;
    ResultWord OnPrepare() override;
    ResultWord Begin() override;
    // Takes the entry the plug-in appended in this pass of the loop.
    ResultWord LeaveLoop() override;
    ResultWord EnterGroup() override;
    ResultWord LeaveGroup() override;
    // Format_Native_ReadHeader (instance, code, the number of the entry being read).
    ResultWord Step(std::int32_t code) override;
    // 0x301 and 0x2000301 leave the innermost loop; a failure is reported as an
    // archive-level error and stops the walk.
    ResultWord FilterResult(ResultWord result) override;
    ResultWord End() override;

    std::uint64_t GetTotal() const { return total; }
    std::uint64_t GetPosition() const { return position; }
    std::uint32_t GetEntriesTaken() const { return jobCursor.index; }

protected:
    std::uint64_t total = 0;     // size of the archive's current volume
    std::uint64_t position = 0;  // the largest block position seen
    std::uint64_t reserved1 = 0;
    std::uint64_t reserved2 = 0;
    std::uint32_t progressKind = kProgressArchive;
};

}  // namespace srnd
