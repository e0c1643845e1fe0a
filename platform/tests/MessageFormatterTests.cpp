/*
 * Checks the filling of numbered placeholders such as {1d} in message templates. FormatMessageArgs
 * turns its arguments into text entries first, while SubstituteMessageArgs, which the second case
 * calls directly, takes entries that are ready. A number that fits no entry makes the whole result
 * empty instead of leaving a gap.
 */
#include "platform/MessageFormatter.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

// A placeholder's place in the text decides which argument it reads, and its last letter decides
// how: s or S as text, another letter as a number. Its number then picks the entry shown. With 5,
// 2, 40, the text "{2d} file out of {1d}" reads 5 and 2 as entries 1 and 2 and shows 2 first. So a
// translation may swap placeholders of one kind, but texts and numbers must stay in argument
// order, or an argument is read as the wrong type.
TEST(MessageFormatterTest, Table)
{
    struct Case {
        const char* name;
        // A callable, because each row passes its own count and types of arguments.
        std::function<std::wstring()> format;
        std::wstring expected;
    };
    const Case cases[] = {
        {"numbers in order", [] { return FormatMessageArgs(L"Total {1d} ({2d} success / {3d} failed)", 10, 8, 2); },
         L"Total 10 (8 success / 2 failed)"},
        // A translation may reorder placeholders of one kind.
        {"numbers reordered", [] { return FormatMessageArgs(L"Progress of {2d} file out of {1d} ({3d}%)", 5, 2, 40); },
         L"Progress of 2 file out of 5 (40%)"},
        {"numbers in order, same arguments",
         [] { return FormatMessageArgs(L"Progress of {1d} file out of {2d} ({3d}%)", 5, 2, 40); },
         L"Progress of 5 file out of 2 (40%)"},
        {"text", [] { return FormatMessageArgs(L"Failed to open file - {1s}", L"C:\\a b\\x.zip"); },
         L"Failed to open file - C:\\a b\\x.zip"},
        {"texts reordered", [] { return FormatMessageArgs(L"{2S} then {1s}", L"first", L"second"); },
         L"second then first"},
        {"mixed kinds in argument order", [] { return FormatMessageArgs(L"{1s}: {2d} of {3d}", L"x.zip", 3, 7); },
         L"x.zip: 3 of 7"},
        {"no placeholders, digits kept", [] { return FormatMessageArgs(L"Windows 10"); }, L"Windows 10"},
        {"empty", [] { return FormatMessageArgs(L""); }, L""},
        // Both placeholders read an argument, both show entry 1.
        {"repeated number", [] { return FormatMessageArgs(L"{1s}{1s}", L"A", L"B"); }, L"AA"},
        {"number zero", [] { return FormatMessageArgs(L"a {0d} b", 1); }, L""},
        {"no digits", [] { return FormatMessageArgs(L"a {s} b", L"x"); }, L""},
        {"beyond the entries", [] { return FormatMessageArgs(L"{1s} and {3s}", L"A", L"B"); }, L""},
        {"huge number", [] { return FormatMessageArgs(L"{99999999999999999999d}", 1); }, L""},
        {"any other letter is a number", [] { return FormatMessageArgs(L"{1x}", 255); }, L"255"},
        {"negative number", [] { return FormatMessageArgs(L"{1d}", -5); }, L"-5"},
        {"extreme numbers", [] { return FormatMessageArgs(L"{1d} {2d}", INT_MIN, INT_MAX); },
         L"-2147483648 2147483647"},
        // Digits only: an empty entry that takes no argument.
        {"placeholder without kind", [] { return FormatMessageArgs(L"[{1}]{2d}", 4); }, L"[]4"},
        {"last letter decides", [] { return FormatMessageArgs(L"{1sd}", 6); }, L"6"},
        {"text may be empty", [] { return FormatMessageArgs(L"<{1s}>", L""); }, L"<>"},
        {"null text shows empty", [] { return FormatMessageArgs(L"<{1s}>", static_cast<const wchar_t*>(nullptr)); },
         L"<>"},
        {"unclosed placeholder drops its characters", [] { return FormatMessageArgs(L"{1d} {2", 1); }, L"1 "},
        {"null template", [] { return FormatMessageArgs(nullptr); }, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format(), c.expected) << c.name;
}

TEST(MessageFormatterTest, OneEntryPerClosingBrace)
{
    const std::vector<std::wstring> entries{L"one", L"two"};
    // The entries are ready here, so the placeholders need no kind letter.
    EXPECT_EQ(SubstituteMessageArgs(L"{2}-{1}", entries), L"two-one");
    // A stray "}" outside a placeholder reuses the digits of the last one.
    EXPECT_EQ(SubstituteMessageArgs(L"{2}}", entries), L"twotwo");
    // No digits came before this brace, so there is no entry to look up, and the "a" in front of
    // it is dropped as well.
    EXPECT_EQ(SubstituteMessageArgs(L"a}", entries), L"");
}

} // namespace
