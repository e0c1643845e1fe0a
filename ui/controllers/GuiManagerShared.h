#pragma once
// What the main-window controller's operations share: the archive manager,
// the work space the window shows, and a command run to its end.

#include "platform/ResultWords.h"

#include <cstdint>
#include <string>

class ArchiveManager;
class EnvironmentManager;
class ArcCmdBase;
namespace srnd {
class WorkSpace;
}

namespace GUI {

// The mediator's archive manager; null before start-up or after shutdown.
ArchiveManager* Archives();
// The mediator's settings; null before start-up or after shutdown.
EnvironmentManager* Settings();
// The work space the window shows: the pending one while it is set, else the current one.
srnd::WorkSpace* ShownSpace();
// Hands the started command to the worker and waits while it runs; the
// dispatch's failure, or the command's result.
Base::ResultWord DispatchAndWait(ArcCmdBase& command);
// The sum of the original sizes of the work space's entries.
std::uint64_t SumOriginalSizes(srnd::WorkSpace* space);
// Equal as the file system compares names: ordinal, case folded.
bool SameText(const std::wstring& a, const std::wstring& b);
// A lone bzip2 stream's format: the plug-in names it "bzip2", "bzip" is its
// older name.
bool IsBzipFormatName(const std::wstring& formatName);

} // namespace GUI
