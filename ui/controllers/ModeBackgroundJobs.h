#pragma once
// The mode manager's work beside the UI thread: the plug-in loader thread,
// the self-extractor build thread, the source eraser, the virus scan after an
// extraction and the jobs handed to a second instance through a Context
// request section. The operations themselves are ModeManager members; what
// they share with their tests is here.

#include "platform/ResultWords.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The second instance could not be started.
inline constexpr Base::ResultWord kInstanceNotStarted = 0x64040500;

// Option 123 names a scanner that exists, or is empty while the maker's
// antivirus is installed.
bool IsVirusScannerReady();

// The "MousePosition" value of a request section: only with more than one
// monitor, the cursor's y in the low 32 bits and its x in the high ones.
std::optional<std::uint64_t> MousePositionValue(int monitorCount, POINT cursor);

// The name a split self-extractor's volume takes: the folder (with its
// backslash), the base name, then the volume's own two extensions
// ("...\x.vol2.kob" gives ".vol2.kob"); an extension counts only when its
// dot follows the last backslash.
std::wstring FinalVolumeName(const std::wstring& folder, const std::wstring& baseName, const std::wstring& volume);

// The path with ".vol1" put before its extension.
std::wstring FirstVolumeTarget(const std::wstring& target);
