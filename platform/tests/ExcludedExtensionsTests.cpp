/*
 * Runs IsExcludedExtension over a table of pattern lists and paths and compares each answer with
 * the one in the row.
 */
#include "platform/ExcludedExtensions.h"

#include <gtest/gtest.h>

namespace {

TEST(ExcludedExtensions, PatternsMatchWholeAndWithoutCase)
{
    struct Case {
        const wchar_t* list;
        const wchar_t* path;
        bool excluded;
    };
    // Semicolon, comma, bar, space and tab all part the patterns. A pattern needs its "*." to
    // match, so a plain "exe" excludes nothing, and "*." or "*.*" do not catch names with an empty
    // or absent extension.
    const Case cases[] = {
        {L"*.exe;*.bat", L"x.exe", true},
        {L"*.exe;*.bat", L"y.ex", false}, // a prefix of a pattern is no match
        {L"*.exe;*.bat", L"z", false},
        {L"*.exe;*.bat", L"a.txt", false},
        {L"*.exe;*.bat", L"run.BAT", true},
        {L"*.EXE", L"dir\\setup.exe", true},
        {L" *.scr , *.com | *.exe\t*.pif", L"a.pif", true},
        {L"*.scr,*.com|*.exe", L"a.com", true},
        {L"*.exex", L"x.exe", false},
        {L"*.exe", L"x.exe.txt", false},
        {L"*.exe", L"dir.exe\\noext", false}, // the folder's dot is not the name's
        {L"*.exe", L"dir/inner.exe", true},
        {L"*.;*.*", L"noext", false},
        {L"*.;*.*", L"trailing.", false},
        {L"", L"x.exe", false},
        {L"exe", L"x.exe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsExcludedExtension(c.list, c.path), c.excluded) << c.list << L" / " << c.path;
}

} // namespace
