/*
 * Checks the path value class, the two guards that rewrite entry names, the wildcard matcher and
 * the byte buffer, mostly from tables. A path object holds a path and a scratch text: the copying
 * forms put their answer into the scratch and leave the path alone, the in-place forms replace the
 * path and leave the scratch empty. The guards change the text they are given and return how many
 * replacements they made. The buffer either points at the caller's bytes or owns its own, as the
 * mode passed to Assign decides.
 */
#include "platform/MemoryContainer.h"
#include "platform/PathString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace Base;

// One path with its six derived parts, used for the copying and the in-place form alike, so the
// two cannot drift apart unnoticed.
struct PartsCase {
    const wchar_t* path;
    const wchar_t* withoutBackslash;
    const wchar_t* withBackslash;
    const wchar_t* extension;
    const wchar_t* directory;
    const wchar_t* title;
    const wchar_t* fileName;
};

const PartsCase kParts[] = {
    // path                  without           with               ext          directory      title        file name
    {L"C:\\dir\\name.txt",   L"C:\\dir\\name.txt", L"C:\\dir\\name.txt\\", L".txt", L"C:\\dir\\", L"name", L"name.txt"},
    {L"name.txt",            L"name.txt",      L"name.txt\\",      L".txt",      L"\\",          L"name",     L"name.txt"},
    {L"name",                L"name",          L"name\\",          L"",          L"\\",          L"name",     L"name"},
    {L"C:\\dir\\.profile",   L"C:\\dir\\.profile", L"C:\\dir\\.profile\\", L".profile", L"C:\\dir\\", L".profile", L".profile"},
    {L".profile",            L".profile",      L".profile\\",      L".profile",  L"\\",          L".profile", L".profile"},
    {L"archive.tar.gz",      L"archive.tar.gz", L"archive.tar.gz\\", L".gz",      L"\\",          L"archive.tar", L"archive.tar.gz"},
    {L"C:\\a.b\\file",       L"C:\\a.b\\file", L"C:\\a.b\\file\\", L"",          L"C:\\a.b\\",   L"file",     L"file"},
    {L"C:\\dir\\sub\\",      L"C:\\dir\\sub",  L"C:\\dir\\sub\\",  L"",          L"C:\\dir\\sub\\", L"",      L"sub"},
    {L"sub\\",               L"sub",           L"sub\\",           L"",          L"sub\\",       L"",         L"sub\\"},
    {L"",                    L"",              L"",                L"",          L"\\",          L"",         L""},
};

TEST(PathString, DerivedPartsInBothForms)
{
    for (const PartsCase& c : kParts) {
        SCOPED_TRACE(testing::Message() << "path \"" << std::string(c.path, c.path + std::wcslen(c.path)) << '"');
        PathString value(c.path);
        EXPECT_EQ(value.GetWithoutBackslash(), c.withoutBackslash);
        EXPECT_EQ(value.GetWithBackslash(), c.withBackslash);
        EXPECT_EQ(value.GetExtension(), c.extension);
        EXPECT_EQ(value.GetDirectory(), c.directory);
        EXPECT_EQ(value.GetTitle(), c.title);
        EXPECT_EQ(value.GetFileName(), c.fileName);
        // GetFileName ran last, so the scratch holds its answer and not that of an earlier getter.
        EXPECT_EQ(value.Scratch(), c.fileName) << "copying forms write the scratch";
        EXPECT_EQ(value.Get(), c.path) << "copying forms leave the path";

        const std::pair<void (PathString::*)(), const wchar_t*> inPlace[] = {
            {&PathString::StripBackslash, c.withoutBackslash}, {&PathString::AppendBackslash, c.withBackslash},
            {&PathString::ToExtension, c.extension},           {&PathString::ToDirectory, c.directory},
            {&PathString::ToTitle, c.title},                   {&PathString::ToFileName, c.fileName},
        };
        for (const auto& [operation, expected] : inPlace) {
            PathString changed(c.path);
            // Puts the title into the scratch first, so that for a path with a title the empty
            // scratch afterwards is the operation's own doing and not just the starting state.
            changed.GetTitle();
            (changed.*operation)();
            EXPECT_EQ(changed.Get(), expected);
            EXPECT_TRUE(changed.Scratch().empty());
        }
    }
}

struct GuardCase {
    const wchar_t* input;
    const wchar_t* output;
    std::size_t replaced;
};

TEST(EntryPathGuards, ReplaceUnsafeNameChars)
{
    // In C:/x/y the colon becomes an underscore and both slashes become backslashes, which makes
    // 3. The right-to-left override U+202E is replaced as well, since it can make a name display
    // with another ending than it has.
    const GuardCase cases[] = {
        {L"a:b/c", L"a_b\\c", 2},
        {L"C:/x/y", L"C_\\x\\y", 3},
        {L"evil\u202Etxt.exe", L"evil_txt.exe", 1},
        {L"plain\\name.txt", L"plain\\name.txt", 0},
    };
    for (const GuardCase& c : cases) {
        std::wstring text = c.input;
        EXPECT_EQ(ReplaceUnsafeNameChars(text), c.replaced);
        EXPECT_EQ(text, c.output);
    }
}

TEST(EntryPathGuards, NeutralizeParentRefsLeavesNoParentReference)
{
    // The count is of dot pairs: ..\..\x loses four dots and counts 2. Of three dots before a
    // separator the last two go, while dots inside a name such as a..b stay, as does a final
    // component of three dots.
    const GuardCase cases[] = {
        {L"..\\..\\x", L"__\\__\\x", 2},
        {L"a..\\b", L"a__\\b", 1},
        {L"...\\", L".__\\", 1},
        {L"a\\..", L"a\\__", 1},            // a parent reference at the end
        {L"..", L"__", 1},
        {L".. \\x", L"__ \\x", 1},          // blanks that a later trim removes
        {L"a\\ ..\\x", L"a\\ __\\x", 1},
        {L"a\\  ..  ", L"a\\  __  ", 1},
        {L"../x", L"__/x", 1},             // '/' separates too
        {L"a\\b\\..\\..\\..\\c", L"a\\b\\__\\__\\__\\c", 3},
        {L"a..b\\c.d\\...", L"a..b\\c.d\\...", 0},
        {L"x\\.\\y", L"x\\.\\y", 0},
        {L"", L"", 0},
    };
    for (const GuardCase& c : cases) {
        std::wstring text = c.input;
        EXPECT_EQ(NeutralizeParentRefs(text), c.replaced) << std::string(c.input, c.input + std::wcslen(c.input));
        EXPECT_EQ(text, c.output);
    }
}

TEST(MatchFileSpec, TableOfSpecsAndPaths)
{
    struct Case {
        const wchar_t* pattern;
        const wchar_t* path;
        bool matches;
    };
    // In ab*bc the two letters before the star and the two after it need four characters of their
    // own, so abc with three fails and abxbc with five passes.
    const Case cases[] = {
        {L"*.txt", L"C:\\dir\\a.txt", true},        // the star covers the folder
        {L"*.txt", L"a.TXT", false},                // case-sensitive
        {L"C:\\dir\\*", L"C:\\dir\\sub\\x", true},  // folder part is a prefix test
        {L"C:\\dir\\*.*", L"C:\\dir\\x", true},
        {L"C:\\dir\\*", L"C:\\other\\x", false},
        {L"C:\\dir\\*", L"name", false},            // a folder part needs a folder in the path
        {L"C:\\dir\\a?c", L"C:\\dir\\abc", true},
        {L"a*b*", L"ab", false},                    // two stars never match
        {L"a*b*", L"axbx", false},
        {L"ab?*", L"ab", false},
        {L"ab?*", L"abc", true},
        {L"ab*bc", L"abc", false},                  // head and tail may not overlap
        {L"ab*bc", L"abxbc", true},
        {L"*", L"anything at all", true},
        {L"*.*", L"no dot", true},
        {L"name", L"name", true},
        {L"name", L"names", false},
        {L"a.t?t", L"a.txt", true},
        {L"a.t?t", L"a", false},                    // a pattern with a dot needs one in the path
        {L"*.gz", L"archive.tar.gz", true},
        {L"*.tar", L"archive.tar.gz", false},
        {L"?.txt", L"ab.txt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchFileSpec(c.pattern, c.path), c.matches)
            << std::string(c.pattern, c.pattern + std::wcslen(c.pattern)) << " vs " << std::string(c.path, c.path + std::wcslen(c.path));
    }
    EXPECT_FALSE(MatchFileSpec(nullptr, L"x"));
    EXPECT_FALSE(MatchFileSpec(L"*", nullptr));
}

TEST(MemoryContainer, WrapsOrOwnsByMode)
{
    unsigned char caller[100];
    std::memset(caller, 0xAB, sizeof caller);

    MemoryContainer wrap;
    EXPECT_EQ(wrap.data, nullptr);
    // Wrapping stores the caller's pointer, so the caller's array has to outlive the use of the
    // container.
    ASSERT_EQ(wrap.Assign(caller, 100, MemoryContainer::WrapsCallerBytes), 1u);
    EXPECT_EQ(wrap.data, caller);
    EXPECT_EQ(wrap.cursor, caller);
    EXPECT_EQ(wrap.capacity, 100u);
    EXPECT_EQ(wrap.length, 100u);
    wrap.Release();
    EXPECT_EQ(wrap.data, nullptr);
    EXPECT_EQ(wrap.capacity, 0u);
    EXPECT_EQ(caller[99], 0xAB) << "wrapped bytes are the caller's";

    MemoryContainer copy;
    ASSERT_EQ(copy.Assign(caller, 100, MemoryContainer::OwnsCopy), 1u);
    EXPECT_NE(copy.data, caller);
    EXPECT_EQ(std::memcmp(copy.data, caller, 100), 0);
    copy.data[0] = 0;
    EXPECT_EQ(caller[0], 0xAB);

    MemoryContainer zeroed;
    // A null source gives zero bytes in both owning modes, and the mode reported is the one asked
    // for. The second round assigns over the buffer of the first.
    for (std::int32_t mode : {MemoryContainer::OwnsZeroed, MemoryContainer::OwnsCopy}) {
        ASSERT_EQ(zeroed.Assign(nullptr, 16, mode), 1u);
        EXPECT_EQ(zeroed.mode, mode);
        for (std::uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(zeroed.data[i], 0) << i;
    }

    // Copying out of its own buffer: the old buffer is freed only after the copy.
    copy.data[1] = 0x5A;
    // Shrinks the buffer from 100 bytes to 2 while reading from it; the 0 and 0x5A written above
    // have to arrive.
    copy.AllocateCopy(2, copy.data);
    EXPECT_EQ(copy.mode, MemoryContainer::OwnsCopy);
    EXPECT_EQ(copy.capacity, 2u);
    EXPECT_EQ(copy.data[0], 0);
    EXPECT_EQ(copy.data[1], 0x5A);

    // The same holds for an assignment from its own bytes (a converter moving
    // its unread tail to the front).
    unsigned char pattern[64];
    // Bytes 1 to 64 are all different, so a shifted or damaged copy shows: after dropping 8, the
    // remaining 56 begin with 9.
    for (unsigned i = 0; i < sizeof pattern; ++i)
        pattern[i] = static_cast<unsigned char>(i + 1);
    ASSERT_EQ(copy.Assign(pattern, 64, MemoryContainer::OwnsCopy), 1u);
    ASSERT_EQ(copy.Assign(copy.data + 8, 56, MemoryContainer::OwnsCopy), 1u);
    EXPECT_EQ(copy.capacity, 56u);
    EXPECT_EQ(std::memcmp(copy.data, pattern + 8, 56), 0);
}

} // namespace
