#pragma once
// Result words: the 32-bit outcome that nearly every operation of the program
// returns. Bit 0 set means success; 0x1000xxx words carry a Windows error class
// (see Win32ErrorToResult); 0x2000xxx words are the engine's own.

#include <cstdint>

namespace Base {

using ResultWord = std::uint32_t;

constexpr bool IsSuccess(ResultWord word) noexcept { return (word & 1u) != 0; }

namespace Result {

// General words.
inline constexpr ResultWord Success = 1;
inline constexpr ResultWord NotHandled = 256;          // use the default
inline constexpr ResultWord Skip = 257;                // take the default
inline constexpr ResultWord BadArgument = 512;         // also: a format library failed to load
inline constexpr ResultWord NotAllowed = 768;          // not allowed in this mode, or on a read-only stream
inline constexpr ResultWord SuccessUsedUp = 769;       // success, and the current input or item is used up
inline constexpr ResultWord FunctionMissing = 1024;    // a device table or object lacks the function called
inline constexpr ResultWord WrongKind = 1280;          // a stream of another kind
inline constexpr ResultWord CoderLoadFailed = 1280;    // the same word, as the coder collections use it
inline constexpr ResultWord CopyFromNothing = 1536;
inline constexpr ResultWord NoCoder = 1792;            // an in-process linker made no coder
inline constexpr ResultWord OutOfMemory = 2048;
inline constexpr ResultWord AllWorkersBusy = 2560;
inline constexpr ResultWord NoValue = 3328;            // no value under an id, or no format of that name
inline constexpr ResultWord NotInitialised = 3584;
inline constexpr ResultWord Cancelled = 3840;

// Windows error classes.
inline constexpr ResultWord NoOpenFile = 0x1000000;
inline constexpr ResultWord SystemError = 0x1000100;   // any Windows error without a class of its own
inline constexpr ResultWord FileNotFound = 0x1000200;
inline constexpr ResultWord AlreadyExists = 0x1000300;
inline constexpr ResultWord DiskFull = 0x1000400;
inline constexpr ResultWord AccessDenied = 0x1000500;
inline constexpr ResultWord SharingViolation = 0x1000600;
inline constexpr ResultWord PathNotFound = 0x1000700;
inline constexpr ResultWord NameTooLong = 0x1000800;
inline constexpr ResultWord WriteFailure = 0x1000900;
inline constexpr ResultWord ReadFailure = 0x1000A00;
inline constexpr ResultWord SeekFailure = ReadFailure; // the same word, for a seek that cannot be made
inline constexpr ResultWord EndOfData = 0x1000C00;
inline constexpr ResultWord DeviceNotReady = 0x1000F00;

// Engine words shared outside the engine.
inline constexpr ResultWord NeedsNewerVersion = 0x2000601;
inline constexpr ResultWord NeedsNewerVersionToo = 0x2000701;
inline constexpr ResultWord NotAFile = 0x2000E00;
inline constexpr ResultWord NameClash = 0x2001400;

} // namespace Result
} // namespace Base
