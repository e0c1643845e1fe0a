#pragma once
// The rules that name a new archive after the selection.

#include <windows.h>
#include <shobjidl.h>

#include <string>

namespace Vorlick {

// From the option DefaultArchiveFormat: 0 "zip", 1 "kob", 2 "mkt", 3 "lzh",
// anything else "zip"; an unreadable option counts as 0.
std::wstring GetDefaultExtension() noexcept;
// The option LastCompressFormat as it stands; "zip" when it cannot be read.
std::wstring GetLastUsedExtension() noexcept;
// One plain folder: "<folder>.<ext>"; one other item: beside it, named after
// it; several items: in their common folder, named after that folder. Empty
// when the selection gives no such path.
std::wstring MakeArchivePath(IShellItemArray* items, const std::wstring& extension);
// MakeArchivePath made unique with "(n)", or unchanged when that fails.
std::wstring MakeUniqueTargetPath(IShellItemArray* items, const std::wstring& extension);
// "<name>.<extension>" in at most limit - 1 characters, the name shortened by
// the shell's path compaction when the extension leaves room for it.
std::wstring CompactArchiveName(const std::wstring& name, int limit, const std::wstring& extension);

} // namespace Vorlick
