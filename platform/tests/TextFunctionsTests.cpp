/*
 * Runs the text helpers of Base on fixed inputs and compares the results with literal values:
 * narrow to wide text and back, composition to form C, case, trimming, formatting, saved
 * percentages and splitting. Larger groups of cases sit in local tables that a loop walks, so a
 * new case is one more row. Two expectations depend on the machine and are worked out at run time:
 * what the ANSI code page makes of a byte, and whether decomposed text gets composed. The tests
 * share no state and can run in any order.
 */
#include "platform/TextFunctions.h"
#include "platform/UnicodeNormalizer.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Looks only among the modules already loaded into this process and takes no reference, so a
// library that is merely installed gives false. Both entry points must be found as well.
bool NormalizationLibraryPresent()
{
    HMODULE module = ::GetModuleHandleW(L"Normaliz.dll");
    return module && ::GetProcAddress(module, "NormalizeString") && ::GetProcAddress(module, "IsNormalizedString");
}

// Lets Windows decode the bytes, so the expected text follows the machine's ANSI code page; byte
// E9 is U+00E9 under code page 1252 and another character under others. The buffer holds 15
// characters and the terminator, enough for the single bytes passed here.
std::wstring AnsiDecoded(const char* bytes)
{
    wchar_t buffer[16] = {};
    ::MultiByteToWideChar(CP_ACP, 0, bytes, -1, buffer, 16);
    return buffer;
}

TEST(ToWideStringTest, TriesUtf8ThenAnsiThenNormalises)
{
    // Picks the expected text of the two decomposed rows: composed when the library is loaded,
    // otherwise the decoded characters unchanged.
    const bool nfc = NormalizationLibraryPresent();
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring expected;
    };
    const Case cases[] = {
        {"ascii", "Windows 10", L"Windows 10"},
        {"utf-8 e acute", "\xC3\xA9", L"\u00E9"},
        {"utf-8 with a byte-order mark", "\xEF\xBB\xBF" "a\xC3\xA9", L"a\u00E9"},
        {"utf-8 Hangul syllable", "\xED\x95\x9C", L"\uD55C"},
        {"supplementary plane", "\xF0\x9F\x98\x80", L"\U0001F600"},
        {"invalid utf-8 falls back to ANSI", "\xE9", AnsiDecoded("\xE9")},
        {"truncated sequence falls back to ANSI", "a\xC3", L"a" + AnsiDecoded("\xC3")},
        {"decomposed Latin", "e\xCC\x81", nfc ? L"\u00E9" : L"e\u0301"},
        // U+1112 U+1161 U+11AB compose to U+D55C.
        {"decomposed Hangul", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", nfc ? L"\uD55C" : L"\u1112\u1161\u11AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row goes through both ways of giving the length: -1 for text that ends in a zero,
        // and a byte count without it. Both must give the same string, with no terminator left in
        // it.
        std::wstring zeroTerminated;
        EXPECT_EQ(Base::ToWideString(zeroTerminated, c.bytes.c_str(), -1), Base::Result::Success);
        EXPECT_EQ(zeroTerminated, c.expected);
        std::wstring counted;
        EXPECT_EQ(Base::ToWideString(counted, c.bytes.data(), static_cast<int>(c.bytes.size())), Base::Result::Success);
        EXPECT_EQ(counted, c.expected);
    }

    // Starts with old text to show that an empty input clears the output.
    std::wstring out = L"old";
    EXPECT_EQ(Base::ToWideString(out, "", 0), Base::Result::Success);
    EXPECT_EQ(out, L"");
    // Only the counted bytes are read.
    EXPECT_EQ(Base::ToWideString(out, "abcdef", 3), Base::Result::Success);
    EXPECT_EQ(out, L"abc");
}

TEST(NormalisationTest, ReportsAndProducesFormC)
{
    // Every supported Windows, and Wine, ships the library; the program loads
    // it during static initialisation.
    ASSERT_TRUE(NormalizationLibraryPresent());
    EXPECT_TRUE(Base::IsNfc(L"\u00E9\uD55C"));
    EXPECT_FALSE(Base::IsNfc(L"e\u0301"));
    EXPECT_FALSE(Base::IsNfc(L"\u1112\u1161\u11AB"));

    std::wstring out;
    // The input has nine UTF-16 units and the composed text six: e with its accent becomes one,
    // and three jamo become one syllable.
    EXPECT_GT(Base::NormalizeNfc(L"Cafe\u0301 \u1112\u1161\u11AB", out), 0);
    EXPECT_EQ(out, L"Caf\u00E9 \uD55C");
}

TEST(NarrowConversionTest, AnsiUtf8AndSizes)
{
    std::string ansi;
    EXPECT_EQ(Base::ToAnsiString(ansi, L"abc", 3), Base::Result::Success);
    EXPECT_EQ(ansi, "abc");
    // With -1 the terminator is converted too and stays in the result.
    EXPECT_EQ(Base::ToAnsiString(ansi, L"abc", -1), Base::Result::Success);
    // The explicit length 4 keeps the zero in the expected string; built from the literal alone it
    // would stop at "abc".
    EXPECT_EQ(ansi, std::string("abc\0", 4));
    EXPECT_EQ(Base::ToAnsiString(ansi, L"", 0), Base::Result::Success);
    EXPECT_EQ(ansi, "");
    // A null source with a count other than zero is refused with an error code.
    EXPECT_EQ(Base::ToAnsiString(ansi, nullptr, 3), Base::Result::BadArgument);

    std::string utf8 = "old";
    Base::ToUtf8String(L"a\u00E9\uD55C\U0001F600", utf8);
    EXPECT_EQ(utf8, "a\xC3\xA9\xED\x95\x9C\xF0\x9F\x98\x80");
    // The source is five units long with a zero in third place. Conversion ends at that zero, so
    // "cd" is dropped.
    Base::ToUtf8String(std::wstring(L"ab\0cd", 5), utf8);
    EXPECT_EQ(utf8, "ab");
    Base::ToUtf8String(L"", utf8);
    EXPECT_EQ(utf8, "");

    // U+00E9 takes two bytes in UTF-8 and U+D55C three. With -1 the terminator adds one, giving 6;
    // with a count of 2 the result is 5.
    EXPECT_EQ(Base::GetNarrowLength(CP_UTF8, L"\u00E9\uD55C", -1), 6);
    EXPECT_EQ(Base::GetNarrowLength(CP_UTF8, L"\u00E9\uD55C", 2), 5);
}

TEST(CaseAndTrimTest, Table)
{
    EXPECT_TRUE(Base::EqualsNoCase(L"Lzh", L"LZH"));
    EXPECT_FALSE(Base::EqualsNoCase(L"Lzh", L"Lzh "));
    EXPECT_TRUE(Base::EqualsNoCase(L"", L""));
    EXPECT_FALSE(Base::EqualsNoCase(L"a", L"b"));
    // Characters that differ only by bit 5 outside a-z are different characters.
    EXPECT_FALSE(Base::EqualsNoCase(L"@", L"`"));
    EXPECT_FALSE(Base::EqualsNoCase(L"[", L"{"));

    std::wstring lower = L"MiXeD.ZIP";
    EXPECT_EQ(Base::MakeLower(lower), L"mixed.zip");

    struct Case {
        std::wstring input, left, right, both;
    };
    const Case cases[] = {
        {L"   ", L"", L"", L""},
        {L"  a ", L"a ", L"  a", L"a"},
        {L"", L"", L"", L""},
        {L"\ta\t", L"\ta\t", L"\ta\t", L"\ta\t"},  // only U+0020 is a space
        {L"a b", L"a b", L"a b", L"a b"},
    };
    for (const Case& c : cases) {
        // Every trim gets a copy of its own, so one call's change cannot influence the next check.
        std::wstring left = c.input, right = c.input, both = c.input;
        EXPECT_EQ(Base::TrimLeft(left), c.left);
        EXPECT_EQ(Base::TrimRight(right), c.right);
        EXPECT_EQ(Base::Trim(both), c.both);
    }

    std::wstring path = L"a/b/c";
    EXPECT_EQ(Base::ReplaceChar(path, L'/', L'\\'), 2u);
    EXPECT_EQ(path, L"a\\b\\c");
}

TEST(FormatStringTest, WideConventionsAndTheLengthLimit)
{
    std::wstring out;
    // Here %s takes wide text and %S narrow text. The last value is 2 to the power 32, which would
    // print as 0 if it were cut to 32 bits.
    Base::FormatString(out, L"%s=%d %S %I64u", L"name", -7, "narrow", 0x100000000ULL);
    EXPECT_EQ(out, L"name=-7 narrow 4294967296");

    const std::wstring long3000(3000, L'x');
    Base::FormatString(out, L"%s", long3000.c_str());
    EXPECT_EQ(out, long3000.substr(0, 2047));

    // The longest text that still comes out whole; the 3000 characters above are cut to this same
    // 2047.
    const std::wstring exact(2047, L'y');
    Base::FormatString(out, L"%s", exact.c_str());
    EXPECT_EQ(out, exact);
}

TEST(SavedPercentTest, Table)
{
    // The result is the share saved, in whole percent. For 994 of 1000 the saving is 0.6, giving
    // 1; for 16 of 1000 it is 98.4, giving 98. An unpacked size of zero, or a packed size that is
    // not smaller, gives 0.
    struct Case {
        std::uint64_t packed, unpacked;
        int expected;
    };
    const Case cases[] = {
        {0, 1000, 99},   // shrinks to nothing, never 100
        {1000, 1000, 0}, {1200, 1000, 0}, {10, 0, 0},
        {995, 1000, 0},  // exactly one half rounds down
        {994, 1000, 1},  {5, 1000, 99},   {11, 1000, 99},  // 98.9 rounds up to 99
        {16, 1000, 98},  {500, 1000, 50},
        {1ULL << 39, 1ULL << 40, 50},  // beyond 32 bits
        {1, 0xFFFFFFFFFFFFFFFFULL, 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Base::SavedPercent(c.packed, c.unpacked), c.expected) << c.packed << " of " << c.unpacked;
}

TEST(StringTokenizerTest, SkipsEmptyPieces)
{
    struct Case {
        std::wstring text;
        std::vector<std::wstring> tokens;
    };
    const Case cases[] = {
        {L"tar|mkt||kob|", {L"tar", L"mkt", L"kob"}},
        {L"", {}},
        {L"z", {L"z"}},
        {L"|", {}},
        {L"||a", {L"a"}},
        {L" | ", {L" ", L" "}},
    };
    for (const Case& c : cases) {
        Base::StringTokenizer tokenizer(c.text);
        std::vector<std::wstring> tokens;
        // The tokenizer stands on its first token once constructed, so HasCurrent is asked before
        // the first Next. After the last token Current answers with an empty string.
        for (; tokenizer.HasCurrent(); tokenizer.Next())
            tokens.push_back(tokenizer.Current());
        EXPECT_EQ(tokens, c.tokens);
        EXPECT_EQ(tokenizer.Current(), L"");
    }
}

} // namespace
