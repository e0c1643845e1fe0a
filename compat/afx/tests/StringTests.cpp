/*
 * Runs CString, its conversions and the rectangle, size and point classes against expected
 * results. Formatting and editing cases are a table of small functions that a loop calls and
 * compares, while search cases are computed as their table is built. The remaining tests walk
 * through calls whose order matters, such as tokenizing and direct buffer access. Two table cases
 * load strings from the program's resources, so the test program must be linked with its string
 * table.
 */
#include "compat/afx/AfxWin.h"

#include "WindowTestIds.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each case builds its string when the loop calls make, so the work is done beside the check that
// names it. A null expected text means that just the length is compared.
struct StringCase {
    const char* name;
    std::function<CString()> make;
    const wchar_t* expected;
};

// Passes variable arguments on to FormatV. Nothing checks them against the format: in the wide
// format %s needs wide text and %S narrow text, and a mismatch is undefined behaviour.
CString Formatted(const wchar_t* format, ...)
{
    CString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    return text;
}

// Lets an editing method that changes the string in place be used as an expression: it edits a
// local copy of start and returns that.
template <class Edit>
CString Edited(const wchar_t* start, Edit edit)
{
    CString text(start);
    edit(text);
    return text;
}

TEST(StringTest, FormattingAndEditingMatchTheTable)
{
    // Several rows pin down limits: Mid(-2, 2) on "abc" starts at 0 and gives "ab", Right(-1)
    // gives nothing, and Left(10) gives the whole text. In the numbers row, %08.3f rounds 3.14159
    // to 3.142 and pads it with zeros to eight characters, "0003.142".
    const StringCase cases[] = {
        { "wide %s", [] { return Formatted(L"[%s]", L"wide"); }, L"[wide]" },
        { "narrow %S", [] { return Formatted(L"[%S]", "narrow"); }, L"[narrow]" },
        { "numbers", [] { return Formatted(L"%d|%5u|%-4x|%08.3f", -7, 42u, 255u, 3.14159); },
            L"-7|   42|ff  |0003.142" },
        { "64-bit", [] { return Formatted(L"%I64d %llu", -5000000000LL, 18446744073709551615ULL); },
            L"-5000000000 18446744073709551615" },
        { "long output grows the buffer", [] { return Formatted(L"%s%s", CString(L'x', 300).GetString(), L"!"); },
            nullptr },
        { "append format", [] { CString s(L"a"); s.AppendFormat(L"-%d", 2); return s; }, L"a-2" },
        { "message inserts", [] { CString s; s.FormatMessage(L"%2 before %1", L"one", L"two"); return s; },
            L"two before one" },
        { "trim both", [] { return Edited(L" \t text \r\n", [](CString& s) { s.Trim(); }); }, L"text" },
        { "trim chars", [] { return Edited(L"xxaxbxx", [](CString& s) { s.Trim(L"x"); }); }, L"axb" },
        { "trim left char", [] { return Edited(L"00120", [](CString& s) { s.TrimLeft(L'0'); }); }, L"120" },
        { "trim right set", [] { return Edited(L"path\\\\/", [](CString& s) { s.TrimRight(L"\\/"); }); }, L"path" },
        { "lower", [] { return Edited(L"MiXeD Ünïcode", [](CString& s) { s.MakeLower(); }); }, L"mixed ünïcode" },
        { "upper", [] { return Edited(L"abc.txt", [](CString& s) { s.MakeUpper(); }); }, L"ABC.TXT" },
        { "reverse", [] { return Edited(L"abc", [](CString& s) { s.MakeReverse(); }); }, L"cba" },
        { "mid", [] { return CString(L"archive.tar.gz").Mid(8); }, L"tar.gz" },
        { "mid count", [] { return CString(L"archive.tar.gz").Mid(8, 3); }, L"tar" },
        { "mid past end", [] { return CString(L"abc").Mid(5, 2); }, L"" },
        { "mid negative", [] { return CString(L"abc").Mid(-2, 2); }, L"ab" },
        { "left too long", [] { return CString(L"abc").Left(10); }, L"abc" },
        { "right", [] { return CString(L"archive.zip").Right(3); }, L"zip" },
        { "right negative", [] { return CString(L"abc").Right(-1); }, L"" },
        { "replace text", [] { return Edited(L"a.b.c", [](CString& s) { s.Replace(L".", L"::"); }); }, L"a::b::c" },
        { "replace grows safely", [] { return Edited(L"aa", [](CString& s) { s.Replace(L"a", L"aa"); }); }, L"aaaa" },
        { "remove", [] { return Edited(L"a-b-c", [](CString& s) { s.Remove(L'-'); }); }, L"abc" },
        { "insert and delete", [] { return Edited(L"ac", [](CString& s) { s.Insert(1, L'b'); s.Delete(0); }); },
            L"bc" },
        { "span including", [] { return CString(L"123abc").SpanIncluding(L"0123456789"); }, L"123" },
        { "span excluding", [] { return CString(L"name;rest").SpanExcluding(L";,"); }, L"name" },
        { "narrow input", [] { return CString("ascii"); }, L"ascii" },
        { "resource id", [] { return CString(MAKEINTRESOURCEW(IDS_GREETING)); }, L"Hello from the string table" },
        { "format from table", [] { CString s; s.Format(IDS_NUMBER_FORMAT, 3, L"box"); return s; },
            L"3 items in box" },
    };
    for (const auto& c : cases) {
        const CString result = c.make();
        // The long-output row has no expected text. Its 300 letters and the exclamation mark must
        // give a length of 301.
        if (c.expected)
            EXPECT_STREQ(c.expected, result.GetString()) << c.name;
        else
            EXPECT_EQ(301, result.GetLength()) << c.name;
    }
}

TEST(StringTest, SearchMatchesTheTable)
{
    // The backslashes are at 6 and 10, the dots at 15 and 19, and "tar" starts at 16. The expected
    // values below follow from these positions.
    const CString text(L"folder\\sub\\file.tar.gz");
    struct SearchCase {
        const char* name;
        int result;
        int expected;
    } cases[] = {
        { "char", text.Find(L'\\'), 6 },
        { "char from start", text.Find(L'\\', 7), 10 },
        { "char start past end", text.Find(L'\\', 100), -1 },
        { "char negative start", text.Find(L'\\', -1), -1 },
        { "text", text.Find(L"tar"), 16 },
        { "text missing", text.Find(L"zip"), -1 },
        { "empty text at start", text.Find(L""), 0 },
        { "null text", text.Find(static_cast<const wchar_t*>(nullptr)), -1 },
        { "reverse", text.ReverseFind(L'.'), 19 },
        { "reverse missing", text.ReverseFind(L'?'), -1 },
        { "one of", text.FindOneOf(L"./"), 15 },
        { "one of none", text.FindOneOf(L""), -1 },
        { "compare equal", CString(L"abc").Compare(L"abc"), 0 },
        { "compare no case", CString(L"ABC").CompareNoCase(L"abc"), 0 },
        { "compare order", CString(L"abc").Compare(L"abd") < 0 ? -1 : 1, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.result) << c.name;
}

TEST(StringTest, TokenizeSkipsEmptyFieldsAndEnds)
{
    const CString text(L";a;;bc;");
    // Tokenize takes the position by reference and moves it past each token, so the same variable
    // must go through all the calls.
    int position = 0;
    EXPECT_STREQ(L"a", text.Tokenize(L";", position).GetString());
    EXPECT_STREQ(L"bc", text.Tokenize(L";", position).GetString());
    EXPECT_TRUE(text.Tokenize(L";", position).IsEmpty());
    // Leading, doubled and trailing separators yield no empty tokens. An empty result with
    // position -1 marks the end.
    EXPECT_EQ(-1, position);
}

TEST(StringTest, BufferAccessAndConversions)
{
    CString text;
    // Asks for room for at least 16 characters. Writing through the pointer doesn't update the
    // string's length, so ReleaseBuffer must follow before any other call: it finds the length
    // from the terminating null, here 7.
    wchar_t* buffer = text.GetBuffer(16);
    wcscpy(buffer, L"written");
    text.ReleaseBuffer();
    EXPECT_EQ(7, text.GetLength());

    const CString korean(L"\uD55C\uAE00.zip");
    // Each of the two Korean letters becomes three UTF-8 bytes, so the narrow string is 10 bytes
    // long with ".zip".
    const CStringA utf8(korean, CP_UTF8);
    EXPECT_STREQ("\xED\x95\x9C\xEA\xB8\x80.zip", utf8.GetString());
    // The CA2W temporary owns the converted text and lives until the end of the full expression,
    // so its pointer may be used here but not kept.
    EXPECT_STREQ(korean.GetString(), static_cast<const wchar_t*>(CA2W(utf8, CP_UTF8)));

    CString missing;
    // No string has this id, so loading fails and the text stays empty.
    EXPECT_FALSE(missing.LoadString(9999));
    EXPECT_TRUE(missing.IsEmpty());
}

TEST(GeometryTest, RectanglesNormaliseIntersectAndOffset)
{
    // Left exceeds right and top exceeds bottom. NormalizeRect swaps each pair, and the
    // calculations below rely on that.
    CRect rect(30, 40, 10, 20);
    rect.NormalizeRect();
    EXPECT_EQ(CRect(10, 20, 30, 40), rect);
    EXPECT_EQ(CSize(20, 20), rect.Size());
    EXPECT_EQ(CPoint(20, 30), rect.CenterPoint());

    CRect overlap;
    // The overlap takes the larger left and top (25, 35) and the smaller right and bottom (30,
    // 40).
    EXPECT_TRUE(overlap.IntersectRect(&rect, CRect(25, 35, 50, 50)));
    EXPECT_EQ(CRect(25, 35, 30, 40), overlap);
    EXPECT_FALSE(overlap.IntersectRect(&rect, CRect(100, 100, 110, 110)));
    EXPECT_TRUE(overlap.IsRectEmpty());

    // The shift gives (15, 15, 35, 35). Deflating then moves the left and right edges in by 1 and
    // the top and bottom edges by 2.
    rect.OffsetRect(CPoint(5, -5));
    rect.DeflateRect(1, 2);
    EXPECT_EQ(CRect(16, 17, 34, 33), rect);
    // The low word holds -3 as 0xFFFD and has to be read as a signed 16-bit value, or x would come
    // out as 65533. Mouse messages rely on this when the pointer is left of or above the client
    // area.
    EXPECT_EQ(CPoint(-3, 4), CPoint(static_cast<LPARAM>(MAKELONG(static_cast<WORD>(-3), 4))));
}

} // namespace
