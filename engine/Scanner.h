#pragma once

// Reading the directory of a native archive: the format's step script says in
// which order its headers come, every numbered step asks the plug-in to read
// one header, and the plug-in appends one entry record per entry header. The
// scanner notices each new entry, keeps the scan position for progress, and
// reports errors.
//
// What a format plug-in answers to Format_Native_ReadHeader (instance, step,
// entry), where entry is the number of entries taken so far:
//   1          the header of this step was read; the walk goes on;
//   0x2000501  an entry header was read and its record appended to the list;
//   0x301      the innermost loop ends (no further header of this kind);
//   0x2000301  an entry header was read and the innermost loop ends;
//   any answer without bit 0 ends the scan and is reported as an
//   archive-level error of the current volume.
// An entry is taken when the loop closes after the pass that appended it, so
// a typical directory is the script "[01]": read one entry header per pass,
// answer 0x301 when none is left. Leaving with 0x2000301 ends the loop before
// its entry is taken.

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
