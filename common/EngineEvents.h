#pragma once

// The engine's events as they cross the plug-in interface: the codes and
// records a job raises to the command layer, which a format plug-in raises
// too through the open block's relay, and the codes the engine sends to the
// plug-in. Their layouts are part of the interface (32-bit words; pointer
// fields are pointer-sized). They keep the engine's namespace, since the
// engine is what raises them.

#include "platform/ResultWords.h"

#include <cstddef>
#include <cstdint>

namespace srnd {

using Base::ResultWord;

// Caller events (engine to command layer).
enum EventCode : std::uint32_t {
    kEventPhaseBegin = 0,
    kEventPhaseEnd = 1,
    kEventItemBegin = 2,
    kEventItemEnd = 3,
    kEventTextRequest = 4,
    kEventError = 5,
    kEventProgress = 6,
    kEventVolumeNaming = 7,
    kEventVolumeChanged = 8,
    kEventNotice = 13,
};

// Format events (engine to plug-in).
enum FormatEventCode : std::uint32_t {
    kFormatEventDataPieceRequest = 100,  // record: a DataPieceRequest
    kFormatEventStopped = 101,           // no record
    kFormatEventRunState = 102,          // record: the new run state word
};

// The phase word of PhaseBegin and PhaseEnd.
enum Phase : std::uint32_t {
    kPhaseOpen = 1,
    kPhaseScanExtract = 2,
    kPhaseExtract = 3,
    kPhaseWriteNew = 4,        // also the begin of a repair
    kPhaseConvert = 5,
    kPhaseModify = 6,          // also the end of a repair
    kPhaseTest = 7,
    kPhaseRestore = 8,
    kPhaseRepairEmpty = 9,
};

// The kind word of ItemBegin and ItemEnd.
enum ItemKind : std::uint32_t {
    kItemExtract = 2,
    kItemWriteNew = 3,
    kItemConvert = 4,
    kItemCarryOver = 5,  // repair, or an entry copied unchanged into a new archive
    kItemTest = 6,
};

// The kind word of Progress.
enum ProgressKind : std::uint32_t {
    kProgressJobTotal = 0,
    kProgressEntry = 1,
    kProgressArchive = 2,
    kProgressSevenZip = 3,
};

// Error levels.
enum ErrorLevel : std::uint32_t {
    kErrorArchive = 1,  // item is the current volume
    kErrorEntry = 2,    // item is the entry number
};

// TextRequest kinds: 0 asks for the password of an encrypted entry, any other
// value for the password of new entries.
inline constexpr std::uint32_t kTextEntryPassword = 0;
inline constexpr std::uint32_t kTextNewPassword = 1;

struct PhaseBeginRecord {
    std::uint32_t phase;
};

struct PhaseEndRecord {
    std::uint32_t phase;
    ResultWord result;
};

struct ItemBeginRecord {
    std::uint32_t item;
    std::uint32_t kind;
};

struct ItemEndRecord {
    std::uint32_t item;
    std::uint32_t kind;
    ResultWord result;
};

// The receiver stores the address of its text in `text`; the engine uses the
// text before it raises its next event.
struct TextRequestRecord {
    std::uint32_t item;
    std::uint32_t kind;
    std::uint32_t attempt;  // 1, 2, 3 ... for the same entry
    const wchar_t* text;
};

struct ErrorRecord {
    std::uint32_t item;
    std::uint32_t level;
    ResultWord result;
    std::uint32_t unused;
    std::uint32_t extra1;
    std::uint32_t extra2;
};

// 64-bit counts cross as two words, low first.
struct ProgressRecord {
    std::uint32_t kind;
    std::uint32_t unused;
    std::uint32_t totalLow;
    std::uint32_t totalHigh;
    std::uint32_t doneLow;
    std::uint32_t doneHigh;

    std::uint64_t Total() const { return (std::uint64_t(totalHigh) << 32) | totalLow; }
    std::uint64_t Done() const { return (std::uint64_t(doneHigh) << 32) | doneLow; }
};

struct VolumeNamingRecord {
    void* deviceUser;           // the user word of the archive device's table
    const wchar_t* nameTemplate;  // the format's volume-name template, "" when none
    std::uint32_t detecting;    // 1 while formats are tried, 0 when one was chosen
};

struct VolumeChangedRecord {
    std::uint32_t volume;
    std::uint32_t words[3];
};

// From the scanners: the entry's path and a word holding 1; the receiver
// stores 0 there to have the entry skipped.
struct NoticeRecord {
    const wchar_t* path;
    std::uint32_t* proceed;
};

static_assert(sizeof(ErrorRecord) == 24);
static_assert(sizeof(ProgressRecord) == 24);
static_assert(offsetof(TextRequestRecord, text) == 12 || sizeof(void*) == 8);
#if !defined(_WIN64)
static_assert(sizeof(TextRequestRecord) == 16);
static_assert(sizeof(VolumeNamingRecord) == 12);
static_assert(sizeof(NoticeRecord) == 8);
#endif

}  // namespace srnd
