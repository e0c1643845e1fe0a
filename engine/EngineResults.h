#pragma once

// Result words of the engine. Bit 0 set is success; the general and Windows
// words come from platform/ResultWords.h, the engine's own live here.

#include "platform/ResultWords.h"

#include <cstdint>

namespace srnd {

using Base::ResultWord;
using Base::IsSuccess;

namespace Result {

inline constexpr ResultWord Success = 1;
inline constexpr ResultWord SkippedByCaller = 257;          // a Notice answer asked to skip the entry
inline constexpr ResultWord MissingArgument = 0x200;        // no instance, name, script text or password
inline constexpr ResultWord NotAllowedInMode = 0x300;       // not in this open or write mode
inline constexpr ResultWord LoopEnds = 0x301;               // step answer: the innermost loop ends
inline constexpr ResultWord DeviceFunctionMissing = 0x400;
inline constexpr ResultWord WatchedEntryFound = 0x401;      // success bit set
inline constexpr ResultWord EntryMissing = 0x600;
inline constexpr ResultWord NoFormat = 0xD00;
inline constexpr ResultWord NotPrepared = 0xE00;            // also: no engine, no archive open
inline constexpr ResultWord Stopped = 0xF00;                // stopped by the user
inline constexpr ResultWord NoArchiveOpened = 0x1000000;
inline constexpr ResultWord NameExists = 0x1000300;
inline constexpr ResultWord WriteShort = 0x1000900;
inline constexpr ResultWord ReadFailedWhileOpening = 0x1000A00;
inline constexpr ResultWord IntegrityFailed = 0x2000000;    // CRC or authentication trailer
inline constexpr ResultWord DataContinues = 0x2000001;      // on the next volume
inline constexpr ResultWord SkippedHeaders = 0x2000003;     // success with a warning
inline constexpr ResultWord HeaderDamaged = 0x2000200;
inline constexpr ResultWord EntryReadLoopEnds = 0x2000301;
inline constexpr ResultWord MustRestore = 0x2000401;        // success bit set
inline constexpr ResultWord EntryRead = 0x2000501;
inline constexpr ResultWord CryptTypeUnsupported = 0x2000600;
inline constexpr ResultWord NewerVersion = 0x2000601;       // recognised, success bit set
inline constexpr ResultWord NewerVersionToo = 0x2000701;    // recognised, success bit set
inline constexpr ResultWord NothingToRestore = 0x2000B00;
inline constexpr ResultWord SolidNotRestorable = 0x2000C00;
inline constexpr ResultWord NextVolumeMissing = 0x2000D00;
inline constexpr ResultWord FormatNotSupported = 0x2000E00;
inline constexpr ResultWord RecognisedNeedsNewer = 0x2000F00;
inline constexpr ResultWord RetrySmallerWindow = 0x2001100;
inline constexpr ResultWord ArchiveEmpty = 0x2001200;
inline constexpr ResultWord NameTooLongForFormat = 0x2001400;
// A step script that cannot be walked: no step at all, or brackets that do
// not pair up. Shown as "Includes unknown header file."
inline constexpr ResultWord StepScriptInvalid = 0x2001500;
inline constexpr ResultWord ScanFoundNothing = 0x4000100;
// The caller's answer to an Error event: try the failed operation again.
inline constexpr ResultWord RetryAfterError = 0x64000101;

}  // namespace Result

// Success with a warning: bits 0 and 1 both set.
constexpr bool IsWarning(ResultWord word) noexcept { return (word & 3u) == 3u; }

}  // namespace srnd
