#pragma once

// The overwrite question a job asks when an item it writes exists already
// (an extracted file, or an entry the add command stores again): filled on
// the worker thread, answered on the UI thread by the overwrite prompt, and
// read back by the worker. One record for every sender, since the mode
// manager answers them all through the same message.

#include <windows.h>

#include <cstdint>
#include <string>

// Answers of the overwrite question.
namespace OverwriteAnswer {
inline constexpr std::uint32_t Skip = 257;
inline constexpr std::uint32_t Overwrite = 1;
inline constexpr std::uint32_t Rename = 0x64000001;
inline constexpr std::uint32_t Cancelled = 3840;
} // namespace OverwriteAnswer

struct OverwritePrompt {
    std::wstring existingPath;
    std::int64_t existingTime = 0; // seconds since 1970-01-01 UTC
    std::uint64_t existingSize = 0;
    std::wstring incomingName;
    std::int64_t incomingTime = 0;
    std::uint64_t incomingSize = 0;
    int action = 0;        // 0 skip, 1 overwrite, 2 rename
    int overwriteType = 0; // 0 always, 1 when the incoming item is newer, 2 when it is older
    BOOL applyToAll = FALSE;
    std::wstring newName;  // the full path renaming would use
    HWND owner = nullptr;
    BOOL forExtraction = FALSE;
    std::uint32_t answer = OverwriteAnswer::Cancelled;
};
