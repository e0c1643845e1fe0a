/*
 * Checks how volume names are made from a source file name, a template and a volume number. The
 * formatter is given the source and the template, and FormatName then builds the name for a
 * number; the source supplies the folder, the base name and, where it has one, the number to count
 * on from. Names registered for a number take precedence over the template. With a malformed
 * template the source name comes back unchanged, so CanFormat is what tells a usable setup from
 * that fallback.
 */
#include "common/FileNameFormatter.h"

#include <gtest/gtest.h>

#include <string>

using Common::FileNameFormatter;

namespace {

// The number is the argument of FormatName, a distance from the source volume, not the number
// printed in the name.
struct NameCase {
    const wchar_t* source;
    const wchar_t* nameTemplate;
    uint32_t number;
    const wchar_t* expected;
};

// Accepts null and gives an empty string for it; characters from 0x80 up become '?'.
std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

// Takes a half-open range and uses a new formatter for each case, so nothing learned from one
// source name carries over to the next.
void ExpectNames(const NameCase* begin, const NameCase* end)
{
    for (const NameCase* c = begin; c != end; ++c) {
        FileNameFormatter formatter;
        formatter.SetSourceName(c->source);
        formatter.SetTemplate(c->nameTemplate);
        EXPECT_STREQ(formatter.FormatName(c->number), c->expected)
            << Narrow(c->source) << " " << Narrow(c->nameTemplate) << " #" << c->number;
    }
}

}  // namespace

TEST(FileNameFormatter, NumberedVolumesAdoptTheSourcesNumber)
{
    // The printed number is the source's number plus the argument: data.005 with 1 gives 006. A
    // source without a number counts from one below the start, so data.zip with 12 gives 2 - 1 +
    // 12 = 13. The width is a minimum and a longer one is taken from the source, as part07 leading
    // to part08 under N1 shows.
    const NameCase cases[] = {
        // backup.001: width 3 and number 1 come from the source; 1 is below the start 2.
        {L"C:\\arc\\backup.001", L"<FN1>.<N3,2>", 0, L"C:\\arc\\backup.001"},
        {L"C:\\arc\\backup.001", L"<FN1>.<N3,2>", 1, L"C:\\arc\\backup.002"},
        {L"C:\\arc\\backup.001", L"<FN1>.<N3,2>", 2, L"C:\\arc\\backup.003"},
        {L"C:\\arc\\data.zip", L"<FN1>.<N3,2>", 1, L"C:\\arc\\data.002"},
        {L"C:\\arc\\data.zip", L"<FN1>.<N3,2>", 12, L"C:\\arc\\data.013"},
        {L"C:\\arc\\data.005", L"<FN1>.<N3,2>", 1, L"C:\\arc\\data.006"},
        {L"C:\\arc\\data.1000", L"<FN1>.<N3,2>", 1, L"C:\\arc\\data.1001"},
        // Without a folder the last dot is not after a '\', so the extension stays in the base name.
        {L"backup.001", L"<FN1>.<N3,2>", 1, L"backup.001.002"},
        // A counting letter: r00 ... r99, then s00.
        {L"C:\\arc\\big.rar", L"<FN1>.<rN2,0>", 1, L"C:\\arc\\big.r00"},
        {L"C:\\arc\\big.rar", L"<FN1>.<rN2,0>", 100, L"C:\\arc\\big.r99"},
        {L"C:\\arc\\big.rar", L"<FN1>.<rN2,0>", 101, L"C:\\arc\\big.s00"},
        // <FN2> drops two extensions and reads the number between the literals.
        {L"C:\\arc\\set.part1.rar", L"<FN2>.part<N1,1>.rar", 1, L"C:\\arc\\set.part2.rar"},
        {L"C:\\arc\\set.part1.rar", L"<FN2>.part<N1,1>.rar", 9, L"C:\\arc\\set.part10.rar"},
        {L"C:\\arc\\set.part07.rar", L"<FN2>.part<N1,1>.rar", 1, L"C:\\arc\\set.part08.rar"},
        // A template without a number group: the missing literal is empty.
        {L"C:\\arc\\data.zip", L"<FN1>.bak", 1, L"C:\\arc\\data.bak0"},
    };
    ExpectNames(std::begin(cases), std::end(cases));
}

TEST(FileNameFormatter, RenumberingCountsOnFromTheDigitsAfterThePrefix)
{
    // Only the digits after the prefix change and the rest of the source name stays: part01 plus
    // 99 gives part100. The last match of the prefix counts, so the folder named part is left
    // alone, and missing digits count as 0. A source without the prefix gives an empty name,
    // except for number 0, which returns the source itself.
    const NameCase cases[] = {
        {L"C:\\arc\\set.part1.rar", L"part<R>", 1, L"C:\\arc\\set.part2.rar"},
        {L"C:\\arc\\set.part1.rar", L"part<R>", 9, L"C:\\arc\\set.part10.rar"},
        {L"C:\\arc\\set.part01.rar", L"part<R>", 98, L"C:\\arc\\set.part99.rar"},
        {L"C:\\arc\\set.part01.rar", L"part<R>", 99, L"C:\\arc\\set.part100.rar"},
        {L"C:\\arc\\part\\x.part.rar", L"part<R>trailing text is ignored", 3, L"C:\\arc\\part\\x.part3.rar"},
        {L"C:\\arc\\set.rar", L"part<R>", 1, L""},
        {L"C:\\arc\\set.rar", L"part<R>", 0, L"C:\\arc\\set.rar"},
    };
    ExpectNames(std::begin(cases), std::end(cases));
}

TEST(FileNameFormatter, MalformedNumberGroupFallsBackToTheSourceName)
{
    // In turn: no start value, a start that is not a digit, a start of two digits, no closing
    // bracket, a letter after the width, and an empty group.
    const wchar_t* templates[] = {
        L"<FN1>.<N3>", L"<FN1>.<N3,x>", L"<FN1>.<N3,23>", L"<FN1>.<N3,2", L"<FN1>.<N3a,2>", L"<FN1>.<>",
    };
    for (const wchar_t* nameTemplate : templates) {
        FileNameFormatter formatter;
        formatter.SetSourceName(L"C:\\arc\\data.001");
        formatter.SetTemplate(nameTemplate);
        EXPECT_EQ(formatter.IsValid(), 0u) << Narrow(nameTemplate);
        EXPECT_EQ(formatter.CanFormat(), 0u);
        EXPECT_STREQ(formatter.FormatName(1), L"C:\\arc\\data.001") << Narrow(nameTemplate);
        // The fallback ignores the number, so a caller that skips CanFormat would get the same
        // name for volumes 1 and 7.
        EXPECT_STREQ(formatter.FormatName(7), L"C:\\arc\\data.001") << Narrow(nameTemplate);
    }

    // The template is well formed here, but without a source there is nothing to build on; the
    // result is an empty string, not null.
    FileNameFormatter withoutSource;
    withoutSource.SetTemplate(L"<FN1>.<N3,2>");
    EXPECT_EQ(withoutSource.CanFormat(), 0u);
    EXPECT_STREQ(withoutSource.FormatName(1), L"");
}

TEST(FileNameFormatter, RegisteredNamesWinOverTheTemplate)
{
    FileNameFormatter formatter;
    formatter.SetSourceName(L"C:\\arc\\backup.001");
    formatter.SetTemplate(L"<FN1>.<N3,2>");
    EXPECT_STREQ(formatter.FormatName(3), L"C:\\arc\\backup.004");
    formatter.RegisterName(4, L"D:\\moved\\volume five");
    // Number 0 can be replaced too, although it otherwise stands for the source itself.
    formatter.RegisterName(0, L"D:\\moved\\first");
    EXPECT_STREQ(formatter.FormatName(4), L"D:\\moved\\volume five");
    EXPECT_STREQ(formatter.FormatName(0), L"D:\\moved\\first");
    // A registered name affects its own number only: 5 is still counted from the source, 1 + 5 =
    // 6.
    EXPECT_STREQ(formatter.FormatName(5), L"C:\\arc\\backup.006");
    EXPECT_STREQ(formatter.GetSourceName(), L"C:\\arc\\backup.001");
    // Ten to the power of the number width, here three digits.
    EXPECT_EQ(formatter.PowerOfTen(), 1000u);
}
