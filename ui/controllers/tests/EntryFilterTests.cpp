// Entry filters: one table of entries per rule, and the walk over a list.

#include "ui/controllers/EntryFilters.h"

#include "platform/FileTime.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;

// A size of 0 adds no block, so such an entry has an empty block list rather than a block of size
// 0. FixFolderFlag comes after SetPath because the path decides the flag: the tables below mark a
// folder only by a closing backslash.
FileInfo Entry(const wchar_t* path, std::uint64_t size = 0, std::int64_t time = 0)
{
    FileInfo entry;
    entry.SetPath(path);
    entry.FixFolderFlag();
    entry.SetWriteTime(time);
    if (size) {
        BlockInfo block;
        block.SetOriginalSize(static_cast<std::int64_t>(size));
        entry.GetBlockList().Add(block);
    }
    return entry;
}

// Holds its entry by value, so a table can be written as a braced temporary inside the call to
// ExpectMatches.
struct MatchCase {
    FileInfo entry;
    bool matched;
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide those after it. The text in what
// and the entry's path identify the failing row, since every failure is reported from this same
// line.
void ExpectMatches(const Filter& filter, const std::vector<MatchCase>& cases, const char* what)
{
    for (const MatchCase& c : cases)
        EXPECT_EQ(filter.Match(c.entry), c.matched) << what << ": " << c.entry.GetPath();
}

TEST(EntryFilters, Extension)
{
    // Case is ignored and just the last extension counts: a.txt.bak has .bak. A name without a dot
    // has no extension even if it spells the same letters, and a folder is refused although its
    // name ends in .txt.
    ExpectMatches(ExtensionFilter(L".TXT"),
                  {{Entry(L"a.txt"), true},
                   {Entry(L"docs\\b.Txt"), true},
                   {Entry(L"a.txt.bak"), false},
                   {Entry(L"txt"), false},
                   {Entry(L"x.txt\\"), false}},  // a directory
                  ".TXT");
    // A pattern without a dot looks for files that have no extension. The dot in docs.d belongs to
    // the folder part and must not be taken for the start of one.
    ExpectMatches(ExtensionFilter(L"README"),
                  {{Entry(L"docs.d\\README"), true}, {Entry(L"a.txt"), false}}, "no extension");
}

TEST(EntryFilters, SizeAndFirstCharacter)
{
    // The lower bound is included and the upper one is not: with {100, 200} the sizes 100 and 199
    // pass, while 200 and 99 fail.
    ExpectMatches(FileSizeFilter({100, 200}),
                  {{Entry(L"a", 100), true},
                   {Entry(L"b", 199), true},
                   {Entry(L"c", 200), false},
                   {Entry(L"d", 99), false}},
                  "size");
    // The character is compared with the start of the last path component, so b\apple.txt passes
    // for 'a'. Case counts here, unlike in the extension filter, and folders are refused.
    ExpectMatches(FirstCharFilter(L'a'),
                  {{Entry(L"apple.txt"), true},
                   {Entry(L"Apple.txt"), false},
                   {Entry(L"b\\apple.txt"), true},
                   {Entry(L"apples\\"), false}},
                  "first character");
    ExpectMatches(NullFilter(), {{Entry(L"a"), true}, {Entry(L"b\\"), false}}, "null");
}

TEST(EntryFilters, ParentAndPath)
{
    // Takes the folder itself and what lies below it at either depth tried here. The comparison is
    // case-sensitive and ends at a component boundary; a plain prefix test would let docsx\a.txt
    // through.
    ExpectMatches(ParentFilter(L"docs"),
                  {{Entry(L"docs\\"), true},
                   {Entry(L"docs\\a.txt"), true},
                   {Entry(L"docs\\sub\\b.txt"), true},
                   {Entry(L"Docs\\a.txt"), false},
                   {Entry(L"docsx\\a.txt"), false}},
                  "parent docs");
    ExpectMatches(ParentFilter(L""), {{Entry(L"x\\"), true}, {Entry(L"y"), true}}, "parent root");
    ExpectMatches(PathFilter(L"docs\\"),
                  {{Entry(L"docs\\a.txt"), true},
                   {Entry(L"DOCS\\c.txt"), true},
                   {Entry(L"docs\\sub\\"), true},
                   {Entry(L"docs\\sub\\b.txt"), false},
                   {Entry(L"doc"), false}},
                  "path docs");
    ExpectMatches(PathFilter(L""),
                  {{Entry(L"top.txt"), true}, {Entry(L"docs\\"), true}, {Entry(L"docs\\a.txt"), false}}, "path root");
}

TEST(EntryFilters, Search)
{
    // Without kIgnoreCase the pattern is case-sensitive, so a.TXT fails against *.txt. A folder
    // named a.txt fails as well.
    SearchFilterOptions wildcard;
    wildcard.pattern = L"*.txt";
    ExpectMatches(SearchFilter(wildcard),
                  {{Entry(L"dir\\a.txt"), true}, {Entry(L"a.TXT"), false}, {Entry(L"a.txt\\"), false}}, "*.txt");

    // A pattern without wildcards is searched for as a part of the name. The folder part is not
    // searched: rep\x.doc fails because x.doc does not contain rep.
    SearchFilterOptions part;
    part.pattern = L"rep";
    ExpectMatches(SearchFilter(part),
                  {{Entry(L"report.doc"), true}, {Entry(L"REPORT.doc"), false}, {Entry(L"rep\\x.doc"), false}},
                  "substring");
    part.pattern = L"REP";
    part.flags = SearchFilterOptions::kIgnoreCase;
    ExpectMatches(SearchFilter(part), {{Entry(L"report.doc"), true}, {Entry(L"Report.doc"), true}}, "ignore case");
    SearchFilterOptions everything;
    ExpectMatches(SearchFilter(everything), {{Entry(L"any"), true}}, "empty pattern");

    // The options carry a pointer to the range, so the range must live at least until the filter
    // has been built from them. The bounds work as in FileSizeFilter: 10 and 19 pass, 20 and 9 do
    // not.
    const SearchSizeRange sizes {10, 20};
    SearchFilterOptions sized;
    sized.flags = SearchFilterOptions::kCheckSize;
    sized.sizeRange = &sizes;
    ExpectMatches(SearchFilter(sized),
                  {{Entry(L"a", 10), true}, {Entry(L"b", 19), true}, {Entry(L"c", 20), false}, {Entry(L"d", 9), false}},
                  "size range");

    // Each bound is a switch followed by a value. Both values are left out of the range, unlike
    // the lower size bound: 1001 and 1999 pass, 1000 and 2000 fail.
    const SearchDateRange dates {1, 1000, 1, 2000};
    SearchFilterOptions dated;
    dated.flags = SearchFilterOptions::kCheckDate;
    dated.dateRange = &dates;
    ExpectMatches(SearchFilter(dated),
                  {{Entry(L"a", 0, 1000), false},
                   {Entry(L"b", 0, 1001), true},
                   {Entry(L"c", 0, 1999), true},
                   {Entry(L"d", 0, 2000), false}},
                  "date range, both bounds exclusive");
    // The second switch is 0, so there is no upper bound. Were its value of 0 applied, 5000 would
    // be refused.
    const SearchDateRange fromOnly {1, 1000, 0, 0};
    dated.dateRange = &fromOnly;
    ExpectMatches(SearchFilter(dated), {{Entry(L"e", 0, 5000), true}, {Entry(L"f", 0, 999), false}}, "from only");
}

// Seconds of a local wall-clock time in the zone the test runs in.
std::int64_t LocalTime(WORD year, WORD month, WORD day, WORD hour, WORD minute)
{
    // Zeroing the structure sets seconds and milliseconds to 0, so the result falls exactly on the
    // given minute.
    SYSTEMTIME local {};
    local.wYear = year;
    local.wMonth = month;
    local.wDay = day;
    local.wHour = hour;
    local.wMinute = minute;
    SYSTEMTIME utc {};
    // A null zone means the zone currently set for the process or system, which is what lets the
    // same test run under different zones.
    EXPECT_TRUE(::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
    FILETIME time {};
    ::SystemTimeToFileTime(&utc, &time);
    return Base::FileTimeToSeconds(time);
}

// Runs once more under a zone west of Greenwich (see the area's cmake file):
// there 23:30 on the last day of January is already February in UTC.
TEST(EntryFilters, ModifiedDateUsesTheLocalCalendar)
{
    // The times sit close to the edges of a month, where local and UTC dates part. In a zone five
    // hours west, 31 January 23:30 is 1 February 04:30 in UTC, so a comparison of UTC months would
    // put it with the February entry.
    const std::int64_t lateJanuary = LocalTime(2024, 1, 31, 23, 30);
    const std::int64_t earlyJanuary = LocalTime(2024, 1, 1, 0, 10);
    const std::int64_t february = LocalTime(2024, 2, 1, 0, 30);
    const std::int64_t otherYear = LocalTime(2023, 1, 31, 23, 30);
    // The other-year entry shares month, day and hour with the matching one, which shows that the
    // same month also requires the same year. The folder carries a matching time and is still
    // refused.
    ExpectMatches(ModifiedDateFilter(earlyJanuary, ModifiedDateFilter::kSameMonth),
                  {{Entry(L"a", 0, lateJanuary), true}, {Entry(L"b", 0, february), false},
                   {Entry(L"c", 0, otherYear), false}, {Entry(L"d\\", 0, lateJanuary), false}},
                  "month");
    ExpectMatches(ModifiedDateFilter(february, ModifiedDateFilter::kSameYear),
                  {{Entry(L"a", 0, lateJanuary), true}, {Entry(L"c", 0, otherYear), false}}, "year");
    // The reference is 22:30 on 31 January. The February entry is just two hours later but on
    // another calendar day, so a test by distance in time would wrongly accept it.
    ExpectMatches(ModifiedDateFilter(lateJanuary - 3600, ModifiedDateFilter::kSameDay),
                  {{Entry(L"a", 0, lateJanuary), true}, {Entry(L"b", 0, february), false}}, "day");
}

TEST(EntryFilters, WalkVisitsEachEntryOnceInListOrder)
{
    // The matches are spread out, first, fourth and last, so the walk has to step over a folder
    // and a .log file to reach them all.
    FileInfoList list;
    for (const wchar_t* path : {L"b.txt", L"dir\\", L"a.log", L"c.txt", L"dir\\d.txt"})
        list.Add(Entry(path));
    // The filter keeps the position of the walk between FindFirst and FindNext, so one filter
    // object follows one walk at a time.
    ExtensionFilter filter(L".txt");
    std::vector<std::wstring> seen;
    FileInfo entry;
    for (Base::ResultWord r = filter.FindFirst(list, &entry); Base::IsSuccess(r); r = filter.FindNext(&entry))
        seen.push_back(entry.GetPath());
    EXPECT_EQ(seen, std::vector<std::wstring>({L"b.txt", L"c.txt", L"dir\\d.txt"}));
    // Asking again after the end gives the same answer; the walk neither restarts nor repeats the
    // last match.
    EXPECT_EQ(filter.FindNext(&entry), Filter::kNoMoreEntries);

    // A walk that finds nothing must leave the caller's entry as it was, and FindNext must stay
    // callable after a FindFirst that failed.
    FileInfoList empty;
    FileInfo untouched;
    NullFilter none;
    EXPECT_EQ(none.FindFirst(empty, &untouched), Filter::kNoMoreEntries);
    EXPECT_TRUE(untouched.IsEmpty());
    EXPECT_EQ(none.FindNext(&untouched), Filter::kNoMoreEntries);
    EXPECT_TRUE(untouched.IsEmpty());
}

} // namespace
