/*
 * Walks an entry list and hands out the entries that a rule accepts, with one Match for each rule.
 * FindFirst stores the list, rewinds the cursor and goes on into FindNext, which runs from the
 * cursor until Match says yes. The cursor lives in the filter, so FindFirst has to come before
 * FindNext and one filter serves one walk at a time. Match leaves the cursor alone and can be
 * asked about a single entry without a walk.
 */
#include "ui/controllers/EntryFilters.h"

#include "platform/FileTime.h"
#include "platform/PathParts.h"
#include "platform/PathString.h"

#include <windows.h>

#include <cwchar>

using Base::ResultWord;
using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;
namespace Result = Base::Result;

namespace {

const wchar_t* PathOf(const FileInfo& entry)
{
    const wchar_t* path = entry.GetPath();
    return path ? path : L"";
}

// The text after the last '\'.
const wchar_t* NamePart(const wchar_t* path)
{
    const wchar_t* slash = std::wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

struct LocalDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The calendar date in the user's zone, with the daylight-saving rule of
// that date; year 0 when the time cannot be converted.
LocalDate ToLocalDate(std::int64_t seconds)
{
    LocalDate date;
    const FILETIME utcTime = Base::SecondsToFileTime(seconds);
    SYSTEMTIME utc {};
    SYSTEMTIME local {};
    // A null zone means the one set on this machine. On failure the date stays 0/0/0, so two times
    // that both fail compare as the same day.
    if (!::FileTimeToSystemTime(&utcTime, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return date;
    date.year = local.wYear;
    date.month = local.wMonth;
    date.day = local.wDay;
    return date;
}

std::uint64_t OriginalSizeOf(const FileInfo& entry)
{
    return static_cast<std::uint64_t>(entry.GetOriginalSize());
}

} // namespace

ResultWord Filter::FindFirst(const FileInfoList& entries, FileInfo* entry)
{
    entries_ = entries;
    if (entries_.IsEmpty() || entries_.GetCount() == 0) {
        entries_ = FileInfoList();
        return kNoMoreEntries;
    }
    cursor_ = 0;
    return FindNext(entry);
}

ResultWord Filter::FindNext(FileInfo* entry)
{
    if (entries_.IsEmpty())
        return kNoMoreEntries;
    const std::uint32_t count = entries_.GetCount();
    while (cursor_ < count) {
        // The cursor moves on before the test, so the next call resumes behind a match. With
        // matches at 2 and 5 the first call leaves it at 3, the second at 6.
        FileInfo candidate = entries_.GetAt(cursor_++);
        if (Match(candidate)) {
            // A null entry only asks whether another match exists; the cursor still passes it.
            if (entry)
                *entry = candidate;
            return Result::Success;
        }
    }
    return kNoMoreEntries;
}

ExtensionFilter::ExtensionFilter(const wchar_t* text) : extension_(GetExtension(text)) {}

bool ExtensionFilter::Match(const FileInfo& entry) const
{
    if (entry.IsFolder())
        return false;
    // Only the name is looked at, so the dot of a folder, as in "v1.2\readme", does not count.
    const std::wstring extension = GetExtension(NamePart(PathOf(entry)));
    return _wcsicmp(extension.c_str(), extension_.c_str()) == 0;
}

FileSizeFilter::FileSizeFilter(const FileSizeBounds& bounds) : lower_(bounds.lower), upper_(bounds.upper) {}

bool FileSizeFilter::Match(const FileInfo& entry) const
{
    if (entry.IsFolder())
        return false;
    const std::uint64_t size = OriginalSizeOf(entry);
    // With bounds 100 and 200, a size of 100 passes and 200 does not; equal bounds match nothing.
    return lower_ <= size && size < upper_;
}

FirstCharFilter::FirstCharFilter(wchar_t character) : character_(character) {}

bool FirstCharFilter::Match(const FileInfo& entry) const
{
    if (entry.IsFolder())
        return false;
    const wchar_t* name = NamePart(PathOf(entry));
    return *name != 0 && *name == character_;
}

ModifiedDateFilter::ModifiedDateFilter(std::int64_t time, std::uint32_t mode) : time_(time), mode_(mode) {}

bool ModifiedDateFilter::Match(const FileInfo& entry) const
{
    if (entry.IsFolder())
        return false;
    const LocalDate wanted = ToLocalDate(time_);
    const LocalDate modified = ToLocalDate(entry.GetWriteTime());
    if (wanted.year != modified.year)
        return false;
    // The modes build on each other: mode 2 compares year, month and day, mode 1 stops after the
    // month.
    if (mode_ >= kSameMonth && wanted.month != modified.month)
        return false;
    return mode_ < kSameDay || wanted.day == modified.day;
}

NullFilter::NullFilter() = default;

bool NullFilter::Match(const FileInfo& entry) const
{
    return !entry.IsFolder();
}

ParentFilter::ParentFilter(const wchar_t* folder)
{
    folder_.Split(folder);
}

bool ParentFilter::Match(const FileInfo& entry) const
{
    // A folder text without components stands for the root and takes in everything.
    if (folder_.GetComponentCount() == 0)
        return true;
    PathTokenizer path;
    path.Split(PathOf(entry));
    return folder_.IsPrefixOf(path);
}

PathFilter::PathFilter(const wchar_t* prefix) : prefix_(prefix ? prefix : L"") {}

bool PathFilter::Match(const FileInfo& entry) const
{
    const wchar_t* path = PathOf(entry);
    const size_t length = std::wcslen(path);
    if (length < prefix_.size() || _wcsnicmp(path, prefix_.c_str(), prefix_.size()) != 0)
        return false;
    const wchar_t* rest = path + prefix_.size();
    const wchar_t* slash = std::wcschr(rest, L'\\');
    // After the prefix "docs\", "a.txt" and "sub\" pass, while "sub\b.txt" has text behind its '\'
    // and lies deeper.
    return !slash || slash[1] == 0;
}

SearchFilter::SearchFilter(const SearchFilterOptions& options)
    : options_(options),
      pattern_(options.flags & SearchFilterOptions::kIgnoreCase ? NameText::Lower(options.pattern) : options.pattern),
      wildcard_(options.pattern.find_first_of(L"*?") != std::wstring::npos)
{
}

bool SearchFilter::Match(const FileInfo& entry) const
{
    if (entry.IsFolder())
        return false;
    std::wstring name = NamePart(PathOf(entry));
    if (options_.flags & SearchFilterOptions::kIgnoreCase)
        name = NameText::Lower(name);
    // The pattern was lowered once in the constructor and the name just now, so both sides are
    // folded alike. Plain text may stand anywhere in the name, and empty text is found in every
    // name.
    if (wildcard_) {
        if (!Base::MatchFileSpec(pattern_.c_str(), name.c_str()))
            return false;
    } else if (name.find(pattern_) == std::wstring::npos) {
        return false;
    }
    if ((options_.flags & SearchFilterOptions::kCheckSize) && options_.sizeRange &&
        !options_.sizeRange->Contains(OriginalSizeOf(entry)))
        return false;
    if ((options_.flags & SearchFilterOptions::kCheckDate) && options_.dateRange) {
        const std::int64_t modified = entry.GetWriteTime();
        const SearchDateRange& range = *options_.dateRange;
        // Both date limits are exclusive: from 100 to 200 lets 101 to 199 pass.
        if (range.useTo && !(modified < range.to))
            return false;
        if (range.useFrom && !(modified > range.from))
            return false;
    }
    return true;
}
