#pragma once

// Checks of the item paths an archive carries, made before anything is
// written: SanitizeItemPath turns an item path into a relative path that stays
// inside the output folder, and FindSuspiciousItem looks for names that hide
// programs. No state; any thread may call them.

#include <cstdint>
#include <functional>
#include <string>

namespace SevenZip {
struct IInArchive;
}

// Cleans the path in place. The result is relative, has no empty, "." or ".."
// component (also none that Windows would trim to one), no drive, stream or
// device name and no characters Windows refuses in names, so joined to any
// output folder it names a place inside it.
void SanitizeItemPath(std::wstring& path);

// The output folder joined with a sanitised item path, made absolute, and true
// when it lies strictly inside the folder.
bool ResolveItemTarget(const std::wstring& outputFolder, const std::wstring& itemPath, std::wstring& target);

enum SuspiciousFinding : int {
    kNoFinding = 0,
    kWarningExtension = 1,
    kDisguisedDoubleExtension = 2,
    kAbnormalBlankPattern = 3,
};

// The item-path source of a scan: false when item `index` has no text path.
using ItemPathReader = std::function<bool(std::uint32_t index, std::wstring& path)>;

// Scans items in index order and answers the first finding; `extension` holds
// the last item's extension (lowercase, with its dot). The warning list and the
// two check flags come from the shared Config values.
int FindSuspiciousItem(SevenZip::IInArchive* archive, std::uint32_t itemCount, std::wstring& extension);
int FindSuspiciousItem(const ItemPathReader& readPath, std::uint32_t itemCount, std::wstring& extension);
// The same with the list ("|.bat|.scr|") and flags given.
int FindSuspiciousItem(const ItemPathReader& readPath, std::uint32_t itemCount, std::wstring& extension,
                       std::wstring warningList, unsigned flags);

bool HasDisguisedDoubleExtension(const std::wstring& path);
bool HasAbnormalBlankPattern(const std::wstring& path);
// Five copies of `blank` in a row.
bool ContainsBlankRun(const std::wstring& text, wchar_t blank);
