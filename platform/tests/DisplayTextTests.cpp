/*
 * Pins down how sizes, size ranges, times, paths and file names are turned into text, parsed back
 * and ordered. Most tests walk a table of inputs with expected results; where the result depends
 * on the system's time zone or path shortening, the expected text is built at run time. The
 * string-table language is shared state: a test either selects one through a scoped object or
 * relies on the default that earlier tests left in place. The tests on the user's interface
 * language check first that an announced Korean run really is Korean, then skip languages they
 * have no texts for. The last test compares every triple of a name list, since a sort needs a
 * consistent order.
 */
#include "platform/DisplayText.h"
#include "platform/ResourceText.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <windows.h>

namespace {

constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr LANGID kKorean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);

// Selects a string-table language for one test and restores the default.
class ResourceLanguage {
public:
    explicit ResourceLanguage(LANGID language) { Base::SetResourceLanguage(language); }
    // Goes back to the default, 0, not to the language selected before, so an object nested in
    // another would end the outer selection too.
    ~ResourceLanguage() { Base::SetResourceLanguage(0); }
};

TEST(DisplayText, GroupsThousands)
{
    // The negative case has six digits so that a sign counted as a digit would show up as
    // "-,123,456".
    const std::pair<int64_t, const wchar_t*> cases[] = {
        {0, L"0"},
        {999, L"999"},
        {1000, L"1,000"},
        {1234567, L"1,234,567"},
        {-123456, L"-123,456"},
        {INT64_MAX, L"9,223,372,036,854,775,807"},
    };
    for (const auto& [value, expected] : cases) {
        // The old content must be replaced, not appended to.
        std::wstring text = L"stale";
        FormatThousands(text, value);
        EXPECT_EQ(text, expected) << value;
    }
}

TEST(DisplayText, ParsesTypedSizes)
{
    // A unit needs its B: "5K" is 5 bytes, while "2kB" is 2048. 9999999999GB is about 1.07e19
    // bytes, which fits an unsigned 64-bit number but is beyond INT64_MAX and would turn negative
    // when signed. 2^64 + 1 would wrap to 1, so the digits themselves have to be checked for
    // overflow as well as the product.
    const std::pair<const wchar_t*, int64_t> cases[] = {
        {L"1.5GB", 15LL * 1073741824}, // the filter drops the dot
        {L"10 mb", 10485760},
        {L"2kB", 2048},
        {L"500B", 500},
        {L"5K", 5},
        {L"  42 ", 42},
        {L"", 0},
        {L"abc", 0},
        {L"9999999999GB", INT64_MAX}, // too large to hold: the largest size, never negative
        {L"99999999999999999999KB", INT64_MAX},
        {L"18446744073709551617", INT64_MAX}, // 2^64 + 1 bytes
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseSizeText(text), expected) << text;
    // Space, comma and the stray x go, but the case of the unit stays as typed.
    EXPECT_EQ(FilterSizeText(L" 1,5 Gb x"), L"15Gb");
}

TEST(DisplayText, SizeRangeLabelsComeFromTheStringTable)
{
    struct Case {
        const wchar_t* range;
        const wchar_t* english;
        const wchar_t* korean;
    };
    // A dash in front leaves only an upper bound and one at the end only a lower bound. English
    // shows the bare size for both, while Korean adds a word that tells them apart. A size with no
    // dash is labelled as an upper bound, like "-100KB".
    const Case cases[] = {
        {L"-100KB", L"100KB", L"100KB\uBBF8\uB9CC"},
        {L"1GB-", L"1GB", L"1GB\uC774\uC0C1"},
        {L"100MB-1GB", L"100MB ~ 1GB", L"100MB\uC774\uC0C1 ~ 1GB\uBBF8\uB9CC"},
        {L"500KB", L"500KB", L"500KB\uBBF8\uB9CC"},
    };
    for (const Case& c : cases) {
        {
            ResourceLanguage english(kEnglish);
            EXPECT_EQ(FormatSizeRangeText(c.range), c.english) << c.range;
        }
        {
            ResourceLanguage korean(kKorean);
            EXPECT_EQ(FormatSizeRangeText(c.range), c.korean) << c.range;
        }
    }
}

TEST(DisplayText, StringTableHoldsTheFilterRanges)
{
    for (LANGID language : {kEnglish, kKorean}) {
        // Lives for one pass of the loop, so the default is back before the next language is
        // selected.
        ResourceLanguage selected(language);
        // The number of ranges is itself a string in the table, and the ranges have consecutive
        // ids: with 6 of them the last is FIRST + 5. Adding a range means changing the count
        // string in both languages.
        const int count = _wtoi(Base::LoadResourceText(IDS_SIZE_RANGE_COUNT).c_str());
        ASSERT_EQ(count, 6);
        EXPECT_EQ(Base::LoadResourceText(IDS_SIZE_RANGE_FIRST), L"-100KB");
        EXPECT_EQ(Base::LoadResourceText(IDS_SIZE_RANGE_FIRST + count - 1), L"1GB-");
    }
    ResourceLanguage korean(kKorean);
    EXPECT_EQ(Base::LoadResourceText(IDS_APP_TITLE), L"\uBA55\uD1A0");
    // An id without a string gives an empty text.
    EXPECT_EQ(Base::LoadResourceText(12345), L"");
}

// The byte-size texts and the default string table follow the user's
// interface language; ctest runs these cases once more under a Korean one.
bool UserLanguageIs(WORD primary)
{
    // Only the primary language is compared, so US English (0x0409) and British English (0x0809)
    // both count as English.
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == primary;
}

// The Korean run says so, so that a locale Wine ignored cannot pass as English.
void ExpectAnnouncedLanguage()
{
    wchar_t announced[8] = {};
    if (GetEnvironmentVariableW(L"MEKTO_TEST_INTERFACE_LANGUAGE", announced, 8) && std::wstring(announced) == L"ko") {
        // A fatal assertion only leaves the function it is in, so callers wrap this one in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(UserLanguageIs(LANG_KOREAN)) << GetUserDefaultUILanguage();
    }
}

TEST(DisplayText, ByteSizesInTheUsersLanguage)
{
    struct Case {
        uint64_t size;
        const wchar_t* english;
        const wchar_t* korean;
    };
    // Two decimals are cut off, not rounded: 1340 / 1024 is 1.3086 and shows as 1.30, and 2400016
    // / 1048576 is 2.2888 and shows as 2.28. Only the word for plain bytes differs between the
    // languages.
    const Case cases[] = {
        {532, L"532 bytes", L"532 \uBC14\uC774\uD2B8"},
        {1340, L"1.30 KB", L"1.30 KB"},
        {2400016, L"2.28 MB", L"2.28 MB"},
        {2400000000ull, L"2.23 GB", L"2.23 GB"},
    };
    // Comes before the skip: a run announced as Korean but started in some third language must
    // fail, not be skipped.
    ASSERT_NO_FATAL_FAILURE(ExpectAnnouncedLanguage());
    if (!UserLanguageIs(LANG_ENGLISH) && !UserLanguageIs(LANG_KOREAN))
        GTEST_SKIP() << "interface language " << GetUserDefaultUILanguage();
    for (const Case& c : cases) {
        std::wstring text;
        EXPECT_TRUE(FormatByteSize(text, c.size));
        EXPECT_EQ(text, UserLanguageIs(LANG_KOREAN) ? c.korean : c.english) << c.size;
    }
}

TEST(DisplayText, StringTableFollowsTheUsersLanguage)
{
    ASSERT_NO_FATAL_FAILURE(ExpectAnnouncedLanguage());
    if (!UserLanguageIs(LANG_ENGLISH) && !UserLanguageIs(LANG_KOREAN))
        GTEST_SKIP() << "interface language " << GetUserDefaultUILanguage();
    const bool korean = UserLanguageIs(LANG_KOREAN);
    // No language is selected here on purpose; the lookup has to follow the interface language by
    // itself.
    EXPECT_EQ(Base::LoadResourceText(IDS_APP_TITLE), korean ? L"\uBA55\uD1A0" : L"Mekto");
    EXPECT_EQ(FormatSizeRangeText(L"1MB-10MB"), korean ? L"1MB\uC774\uC0C1 ~ 10MB\uBBF8\uB9CC" : L"1MB ~ 10MB");
}

TEST(DisplayText, TimestampsInLocalTime)
{
    // Zero stands for no time and gives an empty text, not a date in 1970.
    EXPECT_EQ(FormatTimestamp(0), L"");

    // 2023-11-14 22:13:20 UTC, turned into local time by the system's own
    // time-zone conversion rather than the C library's.
    const int64_t seconds = 1700000000;
    ULARGE_INTEGER ticks;
    // FILETIME counts 100 ns steps from 1601. The sum moves the start from 1970 to 1601,
    // 11644473600 seconds earlier, and the factor turns seconds into steps: 13344473600 * 10^7.
    ticks.QuadPart = (static_cast<uint64_t>(seconds) + 11644473600ull) * 10000000ull;
    FILETIME utc{ticks.LowPart, ticks.HighPart};
    SYSTEMTIME utcTime{};
    SYSTEMTIME local{};
    ASSERT_TRUE(FileTimeToSystemTime(&utc, &utcTime));
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &local));
    // Midnight and noon both read 12, and 22 becomes 10; in a UTC zone the whole text is
    // "2023-11-14 PM 10:13:20".
    const int hour12 = local.wHour % 12 == 0 ? 12 : local.wHour % 12;
    wchar_t expected[64];
    swprintf(expected, 64, L"%04u-%02u-%02u %ls %02d:%02u:%02u", local.wYear, local.wMonth, local.wDay,
        local.wHour < 12 ? L"AM" : L"PM", hour12, local.wMinute, local.wSecond);
    EXPECT_EQ(FormatTimestamp(seconds), expected);
}

TEST(DisplayText, CompactPathKeepsDriveFirstFolderAndFileName)
{
    std::wstring path = L"C:\\Program Files\\Very Long Folder Name\\sub\\file.txt";
    CompactPath(path, 40);
    // Wine's PathCompactPathExW already cuts a 13-character name at 14
    // characters with the terminator, Windows keeps it: allow either.
    EXPECT_TRUE(path == L"C:\\Program Files\\..\\..\\file.txt" || path == L"C:\\Program Fi...\\..\\..\\file.txt")
        << path;

    // Folders between the first and the last part become ".." even when the path already fits, as
    // in C:\a\b\c\. A trailing backslash makes the last folder the last part. A network path loses
    // its leading backslashes, and the server takes the place of the first folder.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\Program\\Very Long Folder Name\\sub\\file.txt", L"C:\\Program\\..\\..\\file.txt"},
        {L"C:\\", L"C:\\"},
        {L"C:\\a\\b\\c\\", L"C:\\a\\..\\c\\"},
        {L"\\\\server\\share\\a\\b.txt", L"server\\..\\..\\b.txt"},
        {L"a\\b", L"a\\b"},
        {L"file.txt", L"file.txt"},
        {L"", L""},
    };
    for (const auto& [input, expected] : cases) {
        path = input;
        // The path is changed in place and also returned, so it is set anew for each case.
        EXPECT_EQ(CompactPath(path, 40), expected) << input;
    }
}

TEST(DisplayText, CompactPathShortensWhatDoesNotFit)
{
    // A first folder longer than 13 characters is cut with an ellipsis.
    std::wstring path = L"C:\\A Rather Long First Folder\\x\\file.txt";
    CompactPath(path, 40);
    EXPECT_EQ(path.rfind(L"C:\\", 0), 0u) << path;
    // The search starts at 3 to pass the drive's own backslash, which makes firstEnd - 3 the
    // length of the shortened folder.
    const size_t firstEnd = path.find(L'\\', 3);
    // Must stop the test, as substr with npos further down would throw.
    ASSERT_NE(firstEnd, std::wstring::npos);
    EXPECT_LE(firstEnd - 3, 13u) << path;
    EXPECT_NE(path.find(L"...", 3), std::wstring::npos) << path;
    EXPECT_EQ(path.substr(firstEnd), L"\\..\\file.txt");

    // The file title shrinks, the extension stays.
    path = L"C:\\x\\a very long file name indeed here.txt";
    CompactPath(path, 20);
    EXPECT_EQ(path.rfind(L"C:\\x\\", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), L".txt") << path;
    EXPECT_LT(path.size(), std::wstring(L"C:\\x\\a very long file name indeed here.txt").size());

    // Less than six characters left for the last part: the whole path is cut.
    const std::wstring whole = L"C:\\Program Files\\Very Long Folder Name\\sub\\file.txt";
    path = whole;
    CompactPath(path, 20);
    std::wstring expected;
    // The shortened front, "C:\Program Files\..\..\", is already 23 characters against a limit of
    // 20. The expected text is made from the untouched original, not from a path with its folders
    // already replaced.
    ASSERT_TRUE(CompactPathToChars(20, expected, whole.c_str()));
    EXPECT_EQ(path, expected);
    // The limit includes the terminator, so at most 19 characters remain.
    EXPECT_LT(path.size(), 20u);
}

TEST(DisplayText, CompactionRefusesCountsBeyondItsBuffer)
{
    std::wstring path = L"C:\\a\\b.txt";
    EXPECT_EQ(CompactPath(path, 0), L"C:\\a\\b.txt");
    EXPECT_EQ(CompactPath(path, MAX_PATH + 1), L"C:\\a\\b.txt");

    std::wstring text = L"untouched";
    EXPECT_FALSE(CompactPathToChars(0, text, L"C:\\a"));
    EXPECT_FALSE(CompactPathToChars(MAX_PATH + 1, text, L"C:\\a"));
    EXPECT_FALSE(CompactPathToChars(10, text, nullptr));
    // One check covers all three refusals: none of them may touch the output.
    EXPECT_EQ(text, L"untouched");

    // A source longer than MAX_PATH is fine: only the output is bounded.
    const std::wstring longPath = L"C:\\" + std::wstring(400, L'x') + L"\\name.txt";
    // The source has 3 + 400 + 9 = 412 characters, against a MAX_PATH of 260.
    ASSERT_TRUE(CompactPathToChars(40, text, longPath.c_str()));
    EXPECT_LT(text.size(), 40u);
}

TEST(DisplayText, FitsPathsToPixelWidths)
{
    TEXTMETRICW metrics{};
    metrics.tmAveCharWidth = 5;
    metrics.tmMaxCharWidth = 11;
    EXPECT_EQ(AverageCharWidth(metrics, L"ab"), 5);
    // ASCII letters count with the average width and others with the maximum: (5 + 11) / 2 = 8.
    EXPECT_EQ(AverageCharWidth(metrics, L"a\uD55C"), 8);
    EXPECT_EQ(AverageCharWidth(metrics, L""), 0);
    EXPECT_EQ(AverageCharWidth(metrics, nullptr), 0);

    const HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));

    std::wstring text;
    EXPECT_TRUE(FitPathToDc(dc, L"C:\\a\\b.txt", text, 2000));
    EXPECT_EQ(text, L"C:\\a\\b.txt");
    EXPECT_FALSE(FitPathToDc(dc, L"C:\\a\\b.txt", text, 0));
    // The output text comes before the path here, the other way round from FitPathToDc.
    EXPECT_FALSE(FitPathToWindow(nullptr, text, L"C:\\a"));

    const RECT wide{0, 0, 2000, 20};
    EXPECT_EQ(FitFileNameToWidth(dc, L"C:\\dir\\report.txt", wide), L"report.txt");
    const RECT none{0, 0, 0, 20};
    // The dots and the extension are the least that is returned, even when they do not fit the
    // width.
    EXPECT_EQ(FitFileNameToWidth(dc, L"C:\\dir\\report.txt", none), L"...txt");
    SIZE extent{};
    GetTextExtentPoint32W(dc, L"rep.txt", 7, &extent);
    // Room for seven characters of a ten-character name, measured in the font in use, so that the
    // stem must lose letters whatever the font's size.
    const RECT narrow{0, 0, extent.cx, 20};
    const std::wstring fitted = FitFileNameToWidth(dc, L"C:\\dir\\report.txt", narrow);
    EXPECT_EQ(fitted.substr(fitted.size() - 6), L"...txt") << fitted;
    EXPECT_LT(fitted.size(), std::wstring(L"report...txt").size()) << fitted;

    // The device context's own font goes back in before the context is deleted.
    SelectObject(dc, oldFont);
    DeleteDC(dc);
}

int Sign(int value)
{
    // Reduces a result to -1, 0 or 1, so that tests depend on its sign and not its size: 5 gives 1
    // - 0 = 1.
    return (value > 0) - (value < 0);
}

TEST(DisplayText, CompareFileNamesInNaturalOrder)
{
    // Each pair in its sorted order; the reverse must give the opposite sign.
    const std::pair<const wchar_t*, const wchar_t*> ordered[] = {
        {L"file2", L"file10"},
        {L"a2b", L"a10"},
        {L"x2", L"y1"},               // different text before the numbers
        {L"_x", L"-x"},               // at the start '-' follows other punctuation
        {L"\uAC00x", L"-x"},          // ... and non-ASCII letters
        {L"_a", L"1a"},               // digits follow punctuation
        {L"1a", L"-a"},               // ... but come before '-'
        {L"a1", L"ab"},               // inside a name digits come first
        {L"ab", L"a-b"},              // ... and '-' last
        {L"\uAC00", L"a"},            // Hangul before ASCII letters
        {L"abc", L"abcd"},
    };
    for (const auto& [first, second] : ordered) {
        EXPECT_LT(CompareFileNames(first, second), 0) << first << L" < " << second;
        EXPECT_GT(CompareFileNames(second, first), 0) << second << L" > " << first;
    }
    // Names that differ only in case compare equal, so a result of 0 does not mean identical
    // strings.
    EXPECT_EQ(CompareFileNames(L"ABC", L"abc"), 0);
    EXPECT_EQ(Sign(CompareFileNames(L"File10.txt", L"file9.TXT")), 1);
    // Only the first run of digits is returned, as text; the later 345 is ignored.
    EXPECT_EQ(ExtractFirstNumber(L"ab12c345"), L"12");
    EXPECT_EQ(ExtractFirstNumber(L"none"), L"");
}

TEST(DisplayText, CompareFileNamesIsAStrictWeakOrder)
{
    // Names that mix the rules: numbers against letters and symbols, Hangul
    // against ASCII letters and symbols, '-' at the start and inside, case
    // twins and numbers beyond 32 bits.
    const wchar_t* names[] = {
        L"x\uAC00", L"xb", L"x~", L"x{", L"x-", L"x_", L"x1", L"x10", L"x 2", L"x",
        L"\uAC00", L"\uAC00b", L"~a", L"{a", L"a", L"B", L"b", L"-a", L"-", L"_", L"1", L"10", L"2x", L" a",
        L"file2", L"file10", L"FILE10", L"file02", L"file10a", L"file-", L"file~", L"file\uAC00",
        L"a2b", L"a10", L"a1x", L"v99999999999", L"v100000000000", L"v4294967297", L"v1",
        L"\u00E9t\u00E9", L"\u3001x", L"\u00ABx",
    };
    const size_t count = std::size(names);
    // The work grows with the cube of the list: 42 names make 74088 triples.
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(CompareFileNames(names[i], names[i]), 0) << names[i];
        for (size_t j = 0; j < count; ++j) {
            const int ij = Sign(CompareFileNames(names[i], names[j]));
            // Swapping the names must flip the sign. This is also what lets the inner loop leave
            // out steps that go backwards, since the same names come up in the other order.
            ASSERT_EQ(ij, -Sign(CompareFileNames(names[j], names[i]))) << names[i] << L" / " << names[j];
            for (size_t k = 0; k < count; ++k) {
                const int jk = Sign(CompareFileNames(names[j], names[k]));
                if (ij > 0 || jk > 0)
                    continue;
                // Before-or-equivalent carries through: i before k when either
                // step was "before", equivalent when both were.
                const int expected = ij + jk < 0 ? -1 : 0;
                // Equivalent names must act alike towards all others: file10 and FILE10 give 0, so
                // whatever follows one must follow the other (0 + -1 gives -1).
                ASSERT_EQ(Sign(CompareFileNames(names[i], names[k])), expected)
                    << names[i] << L", " << names[j] << L", " << names[k];
            }
        }
    }
    // Numbers too long for 32 or 64 bits still sort by value.
    EXPECT_LT(CompareFileNames(L"v99999999999", L"v100000000000"), 0);
    EXPECT_LT(CompareFileNames(L"v4294967297", L"v99999999999"), 0);
}

} // namespace
