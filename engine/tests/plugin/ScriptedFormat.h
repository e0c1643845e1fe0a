#pragma once

// The scripted test format: a native format plug-in whose step script and
// whose answer to every header step the test sets. Built into the test
// folder's plug-in directory only, never into the program's Formats folder.

#include "platform/ResultWords.h"

#include <cstdint>

namespace srnd::Testing {

// What one Format_Native_ReadHeader call does, in call order.
struct ScriptedStep {
    Base::ResultWord answer = 1;
    const wchar_t* entryPath = nullptr;  // appended to the entry list when set
    std::int64_t position = 0;           // position of the appended entry's one block
    std::int64_t size = 0;
    std::uint32_t relayItem = 0;         // relay ItemBegin and ItemEnd (kind 2, result 1) for the new entry
    Base::ResultWord entryError = 0;     // relayed as an entry-level Error before the item end when set
    std::uint32_t waitForStop = 0;       // signal the blocked event, wait for a stop, answer 0xF00
};

// The format is named "Scripted"; CheckHeader answers `checkAnswer`.
using ScriptedConfigure = void(__cdecl*)(const wchar_t* script, const ScriptedStep* steps, std::uint32_t count,
                                         Base::ResultWord checkAnswer);
// Copies the format events received (code, first word of the record or -1)
// and answers how many there were.
using ScriptedSinkLog = std::uint32_t(__cdecl*)(std::uint32_t* codes, std::int32_t* values, std::uint32_t room);
// From the next open on (until the next configuration), the open marks the
// archive as read in part, as a plug-in does that skipped damaged headers.
using ScriptedMarkDamaged = void(__cdecl*)(std::uint32_t damaged);
// A manual-reset event set when a step starts waiting for a stop.
using ScriptedBlockedEvent = void*(__cdecl*)();

}  // namespace srnd::Testing
