// Entry marks and queries: what each mark records, the name-clash set,
// name lengths in the bytes of a code page, and watched entries.

#include "engine/EntryDevice.h"
#include "engine/WorkSpace.h"
#include "support/EngineTestSupport.h"
#include "support/TestWorkSpace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using Common::Helper::FormatInfo;
using srnd::Testing::EventLog;
using srnd::Testing::MemoryDevice;
using srnd::Testing::TestWorkSpace;

// The tests drive a work space by hand, with no format plug-in behind it: the fixture fills in the
// file list, the archive totals and the format's capability word, then calls the mark, add, rename
// and query methods. Results are checked in the answer word, in the mark bits and fields of the
// entries, and in the totals and change flags of the work space. An in-memory device supplies the
// table that entries are bound to, and a log collects the raised events. The setup order matters,
// since the work space refuses most of these calls until it counts as opened.
constexpr std::uint32_t kAllCapabilities = FormatInfo::kCanDelete | FormatInfo::kCanRename |
                                           FormatInfo::kHasEntryComments | FormatInfo::kHasArchiveComment |
                                           FormatInfo::kCanEncrypt | FormatInfo::kCanAdd;

// An opened, listed archive with the given entries (name, original size).
class MarksTest : public ::testing::Test {
protected:
    // Builds the listing that a plug-in would otherwise have read. A failed ASSERT in here leaves
    // only this helper, not the test that called it. Passing 0 for the capabilities gives an
    // archive whose format permits no changes.
    void Open(std::vector<std::pair<const wchar_t*, std::int64_t>> entries, std::uint32_t capabilities = kAllCapabilities)
    {
        ASSERT_EQ(space_.BeginSession(), 1u);
        log_.Attach(space_);
        space_.Facts().SetUInt(FormatInfo::kCapabilities, capabilities);
        // The list is held by value but works as a handle: adding to it here is what later makes
        // the entries visible through the work space.
        Common::Helper::FileInfoList list = space_.GetFileList();
        std::int64_t total = 0;
        for (const auto& [name, size] : entries) {
            FileInfo entry;
            entry.SetPath(name);
            BlockInfo block;
            block.SetOriginalSize(size);
            block.SetPackedSize(size / 2);
            entry.GetBlockList().Add(block);
            list.Add(entry);
            total += size;
        }
        // Later progress totals build on this sum. With one entry of 100 bytes replaced by one of
        // 1 byte, the total is expected to end at 1.
        space_.GetPrimaryArchive().SetTotalOriginalSize(total);
        space_.SetOpenMode(srnd::kOpenExisting);
        space_.SetOpened(1);
        space_.SetListed(true);
        // This has to come last, because the call answers 0x1000000 while no archive is opened.
        ASSERT_EQ(space_.ClearEntryMarks(), 1u);
    }

    // The returned FileInfo shares its data with the listed entry, so a setter called on it
    // changes the archive's entry. The encryption test relies on this when it sets a check value
    // through Entry(0).
    FileInfo Entry(std::uint32_t index) { return space_.GetFileList().GetAt(index); }
    std::uint32_t Count() { return space_.GetFileList().GetCount(); }

    TestWorkSpace space_;
    EventLog log_;
    MemoryDevice source_;
};

// Goes through three stages: nothing opened, opened but not listed, and opened and listed with no
// capabilities. The answer tells them apart: 0xE00 or 0x1000000 for a missing state, 0x2000E00 for
// a change the format does not offer.
TEST_F(MarksTest, MarksNeedAnOpenedOrListedArchive)
{
    ASSERT_EQ(space_.BeginSession(), 1u);
    EXPECT_EQ(space_.MarkEntryForTest(0), 0xE00u);
    EXPECT_EQ(space_.MarkEntryForExtract(&source_.Table(), 0), 0xE00u);
    EXPECT_EQ(space_.BeginExtraction(), 0xE00u);
    EXPECT_EQ(space_.AddEntry(&source_.Table(), srnd::EntrySource{}), 0x1000000u);
    EXPECT_EQ(space_.ClearEntryMarks(), 0x1000000u);
    // The opened flag alone is not enough for a delete or a rename, as neither an open mode nor a
    // listing is set yet.
    space_.SetOpened(1);
    EXPECT_EQ(space_.MarkEntryForDelete(0), 0x1000000u);
    EXPECT_EQ(space_.RenameEntry(L"x", 0), 0x1000000u);

    Open({{L"a.txt", 10}}, 0);
    EXPECT_EQ(space_.MarkEntryForDelete(0), 0x2000E00u);
    EXPECT_EQ(space_.RenameEntry(L"b.txt", 0), 0x2000E00u);
    EXPECT_EQ(space_.SetEntryComment(0, L"c"), 0x2000E00u);
    EXPECT_EQ(space_.SetArchiveComment(L"c"), 0x2000E00u);
    EXPECT_EQ(space_.MarkEntryForEncryption(0, 2), 0x2000E00u);
    EXPECT_EQ(Entry(0).GetMarks(), 0u);
}

// A test mark binds the entry to the work space's own discard table, an extract mark to the table
// the caller passes in. The entry's binding is separate from its mark and is taken back by
// ReleaseEntryDevices.
TEST_F(MarksTest, TestAndExtractMarksBindTheEntryToItsDevice)
{
    Open({{L"a.txt", 100}, {L"b.txt", 50}});
    ASSERT_EQ(space_.BeginTest(), 1u);
    ASSERT_EQ(space_.MarkEntryForTest(1), 1u);
    EXPECT_EQ(Entry(1).GetMarks(), FileInfo::kMarkTest);  // native format
    EXPECT_EQ(srnd::ReadEntryDevice(Entry(1)), &space_.GetDiscardTable());
    EXPECT_EQ(space_.GetMarkedCount(), 1u);
    EXPECT_EQ(space_.GetPrimaryArchive().GetProgressTotal(), 50);  // original sizes, as id 3 is set

    // Starting an extraction drops the marks of the test before it, so entry 1 is back to no marks
    // and the count to 0.
    ASSERT_EQ(space_.BeginExtraction(), 1u);
    EXPECT_EQ(Entry(1).GetMarks(), 0u);
    EXPECT_EQ(space_.GetMarkedCount(), 0u);
    ASSERT_EQ(space_.MarkEntryForExtract(&source_.Table(), 0), 1u);
    EXPECT_EQ(Entry(0).GetMarks(), FileInfo::kMarkExtract);
    EXPECT_EQ(srnd::ReadEntryDevice(Entry(0)), &source_.Table());
    EXPECT_EQ(space_.GetOutputTable().user, source_.Table().user);
    EXPECT_EQ(space_.GetChangeFlags() & 0x60u, 0x60u);
    // Only indexes 0 and 1 exist, so index 7 is out of range and gets its own answer.
    EXPECT_EQ(space_.MarkEntryForExtract(&source_.Table(), 7), 0x600u);

    space_.ReleaseEntryDevices();
    EXPECT_EQ(srnd::ReadEntryDevice(Entry(0)), nullptr);
    EXPECT_EQ(srnd::ReadEntryDevice(Entry(1)), nullptr);
}

// With nothing to work on, each phase ends inside its Begin call, and that call already returns
// the closing word.
TEST_F(MarksTest, EmptyArchiveEndsTestAndExtractionPhases)
{
    Open({});
    EXPECT_EQ(space_.BeginTest(), 0x2001200u);
    EXPECT_EQ(space_.BeginExtraction(), 0x2001200u);
    std::vector<std::vector<std::uint32_t>> words;
    for (const auto& event : log_.Events())
        words.push_back(event.words);
    // Phase 7 belongs to BeginTest and phase 3 to BeginExtraction. Each start is followed by an
    // end carrying the same word the call returned, so a listener that saw a phase begin also sees
    // it finish.
    EXPECT_EQ(words, (std::vector<std::vector<std::uint32_t>>{{7}, {7, 0x2001200}, {3}, {3, 0x2001200}}));
}

// One key everywhere: the stored path, case-folded.
TEST_F(MarksTest, NameClashesUseTheStoredPathIgnoringCase)
{
    Open({{L"readme.txt", 10}, {L"a.txt", 10}, {L"docs\\b.txt", 10}, {L"docs\\", 0}});
    struct RenameCase {
        const wchar_t* name;
        std::uint32_t entry;
        Base::ResultWord answer;
    };
    // The rows run in order on one archive and build on each other. Entry 1 becomes A.TXT, then
    // c.txt, and only because it has left that name can the last row give A.txt to entry 0. Moving
    // a row changes the expected answers.
    const RenameCase cases[] = {
        {L"README.txt", 1, 0x1000300},   // beside an existing readme.txt
        {L"docs/B.TXT", 1, 0x1000300},   // the separator SetPath turns into '\'
        {L"\\docs\\b.txt", 1, 0x1000300},
        {L"DOCS\\", 1, 0x1000300},        // a file cannot take the name of a folder
        {L"docs\\b.txt\\", 1, 0x1000300},  // nor a folder that of a file
        {L"A.TXT", 1, 1},                // its own name in another case
        {L"c.txt", 1, 1},
        {L"A.txt", 0, 1},                // the old name is free again
    };
    for (const RenameCase& c : cases) {
        // The text is copied, so the check after a refusal compares with the old path and not with
        // a buffer the call may have changed.
        const std::wstring before = Entry(c.entry).GetPath();
        EXPECT_EQ(space_.RenameEntry(c.name, c.entry), c.answer) << c.name;
        if (c.answer != 1) {
            EXPECT_EQ(Entry(c.entry).GetPath(), before) << c.name;
        }
    }
    EXPECT_STREQ(Entry(0).GetPath(), L"A.txt");
    EXPECT_STREQ(Entry(1).GetPath(), L"c.txt");
    EXPECT_EQ(Entry(1).GetMarks(), FileInfo::kMarkRename);

    // A deleted name can be added again; a name in use cannot without replace.
    srnd::EntrySource source;
    source.name = L"DOCS\\b.txt";
    source.size = 5;
    EXPECT_EQ(space_.AddEntry(&source_.Table(), source), 0x1000300u);
    ASSERT_EQ(space_.MarkEntryForDelete(2), 1u);
    EXPECT_EQ(space_.AddEntry(&source_.Table(), source), 1u);
    // The entry marked for deletion stays in the list beside its successor: four entries plus the
    // added one make five. Only its name is given up.
    EXPECT_EQ(Count(), 5u);
    EXPECT_EQ(space_.GetChangeFlags() & 3u, 3u);

    // Replacing an existing entry marks it deleted and adds the new one.
    source.name = L"C.TXT";
    source.replaceExisting = 1;
    // C.TXT clashes with c.txt, the name entry 1 now holds. That entry also carries a rename mark
    // from the table above, so the next check masks out the delete bit instead of comparing the
    // whole value.
    EXPECT_EQ(space_.AddEntry(&source_.Table(), source), 1u);
    EXPECT_EQ(Entry(1).GetMarks() & FileInfo::kMarkDelete, FileInfo::kMarkDelete);
    EXPECT_EQ(Count(), 6u);
}

// In a new archive there is no stored entry to mark as deleted, so replacing drops the earlier
// addition altogether. One entry at index 0 remains, and the progress total is 20, not 10 + 20.
TEST_F(MarksTest, NewArchiveRefusesTwoEntriesOfOneName)
{
    ASSERT_EQ(space_.BeginSession(), 1u);
    space_.SetOpenMode(srnd::kOpenNewArchive);
    space_.SetOpened(1);
    srnd::EntrySource source;
    source.name = L"dir\\same.txt";
    source.size = 10;
    ASSERT_EQ(space_.AddEntry(&source_.Table(), source), 1u);
    source.name = L"DIR\\Same.txt";
    EXPECT_EQ(space_.AddEntry(&source_.Table(), source), 0x1000300u);
    source.replaceExisting = 1;
    source.size = 20;
    EXPECT_EQ(space_.AddEntry(&source_.Table(), source), 1u);
    ASSERT_EQ(Count(), 1u);
    EXPECT_STREQ(Entry(0).GetPath(), L"DIR\\Same.txt");
    EXPECT_EQ(Entry(0).GetEntryIndex(), 0u);
    EXPECT_EQ(space_.GetPrimaryArchive().GetProgressTotal(), 20);
}

// Adds four items with the same settings and checks that size and the folder attribute decide
// which of the settings are applied.
TEST_F(MarksTest, AddedEntriesTakeTheirSettings)
{
    Open({});
    srnd::MethodSettings settings;
    settings.method = L"Deflate";
    // The values 3, 4, 5 and 9 all differ, so one that ended up in the wrong field would show in
    // the checks on entry 0.
    settings.p3 = 3;
    settings.p4 = 4;
    settings.p5 = 5;
    settings.level = 9;
    settings.cryptType = 4;
    struct AddCase {
        const wchar_t* name;
        std::uint32_t attributes;
        std::uint64_t size;
        const wchar_t* method;
        std::uint32_t blocks;
    };
    const AddCase cases[] = {
        {L"big.bin", 0, 1000, L"Deflate", 1},
        {L"one.bin", 0, 1, L"Store", 1},   // one byte is stored whatever the settings say
        {L"empty.bin", 0, 0, L"Store", 0},
        {L"folder", FileInfo::kFolderAttribute, 4096, L"Store", 0},  // a folder never gets a block
    };
    std::uint32_t index = 0;
    for (const AddCase& c : cases) {
        srnd::EntrySource source;
        // Starting at 40 keeps the item number apart from the entry index, so a mix-up of the two
        // cannot pass unnoticed.
        source.itemIndex = 40 + index;
        source.settings = &settings;
        source.name = c.name;
        source.attributes = c.attributes;
        source.size = c.size;
        source.lastWriteTime = 1700000000;
        source.comment = L"note";
        ASSERT_EQ(space_.AddEntry(&source_.Table(), source), 1u) << c.name;
        FileInfo entry = Entry(index);
        EXPECT_STREQ(entry.GetMethodName(), c.method) << c.name;
        EXPECT_EQ(entry.GetBlockList().GetCount(), c.blocks) << c.name;
        EXPECT_EQ(entry.GetMarks(), FileInfo::kMarkUpdate);
        EXPECT_EQ(entry.GetEntryIndex(), index);
        EXPECT_EQ(entry.GetSourceItem(), 40 + index);
        EXPECT_EQ(entry.GetWriteTime(), 1700000000);
        EXPECT_EQ(entry.GetCommentLength(), 4u);
        EXPECT_EQ(srnd::ReadEntryDevice(entry), &source_.Table());
        ++index;
    }
    const FileInfo big = Entry(0);
    EXPECT_EQ(big.GetCoderParam0(), 3);
    EXPECT_EQ(big.GetCoderParam1(), 4);
    EXPECT_EQ(big.GetBufferMode(), 5);
    EXPECT_EQ(big.GetCoderParam2(), 9);
    EXPECT_EQ(big.GetCryptType(), 4);
    EXPECT_EQ(big.GetOriginalSize(), 1000);
    // The stored entry does not take over the level 9 from the settings.
    EXPECT_EQ(Entry(1).GetCoderParam2(), 0);
    // 1000 + 1 + 0: the folder's 4096 bytes are not counted.
    EXPECT_EQ(space_.GetPrimaryArchive().GetProgressTotal(), 1001);
}

// Replacing the source of entry 0 reads attributes, size and time from the device's facts, so
// these are filled in before the call. The new size of 1 byte also switches the method to Store,
// the same rule AddEntry follows.
TEST_F(MarksTest, RefreshedSourceTakesTheItemsFacts)
{
    Open({{L"a.txt", 100}});
    source_.facts.attributes = 0x20;
    source_.facts.size = 1;
    source_.facts.lastWriteTime = 1234;
    ASSERT_EQ(space_.ReplaceEntrySource(1, &source_.Table(), 0, 3), 1u);
    const FileInfo entry = Entry(0);
    EXPECT_EQ(entry.GetSourceItem(), 3u);
    EXPECT_EQ(entry.GetWriteTime(), 1234);
    EXPECT_EQ(entry.GetAttributes(), 0x20u);
    EXPECT_EQ(entry.GetOriginalSize(), 1);
    EXPECT_STREQ(entry.GetMethodName(), L"Store");
    EXPECT_EQ(space_.GetPrimaryArchive().GetProgressTotal(), 1);  // 100 + 1 - 100

    // In a solid archive the same call is refused with 0x300.
    space_.GetPrimaryArchive().SetSolid(1);
    EXPECT_EQ(space_.ReplaceEntrySource(1, &source_.Table(), 0, 3), 0x300u);
}

TEST_F(MarksTest, CommentsEncryptionAndDeletion)
{
    Open({{L"a.txt", 10}});
    Common::Helper::CryptInfo aes;
    aes.SetType(4);
    Common::Variant::PropertyArray methods;
    methods.Append(aes);
    // The format offers type 4 alone, which is why type 5 is refused below although the encryption
    // capability is set.
    space_.Facts().SetPropertyArray(FormatInfo::kCryptMethods, methods);

    EXPECT_EQ(space_.MarkEntryForEncryption(0, 5), 0x2000600u);
    // Set before the mark, because marking copies the current check value into the new one.
    Entry(0).SetCheckValue(0xBEEF);
    ASSERT_EQ(space_.MarkEntryForEncryption(0, 4), 1u);
    EXPECT_EQ(Entry(0).GetNewCryptType(), 4);
    EXPECT_EQ(Entry(0).GetNewCheckValue(), 0xBEEFu);
    ASSERT_EQ(space_.SetEntryComment(0, L"hello"), 1u);
    EXPECT_EQ(Entry(0).GetCommentLength(), 5u);
    ASSERT_EQ(space_.SetArchiveComment(L"whole"), 1u);
    EXPECT_STREQ(space_.GetPrimaryArchive().GetComment(), L"whole");
    ASSERT_EQ(space_.MarkEntryForDelete(0), 1u);
    // The marks add up: deleting the entry keeps the encryption and comment bits set before.
    EXPECT_EQ(Entry(0).GetMarks(), FileInfo::kMarkEncrypt | FileInfo::kMarkComment | FileInfo::kMarkDelete);
}

// Lengths count bytes of the code page: Hangul takes two bytes in 949 and
// three in UTF-8.
TEST_F(MarksTest, NameLengthsCountCodePageBytes)
{
    Open({{L"\uD55C\uAE00.txt", 1}, {L"abcdefgh.txt", 1}, {L"ab.txt", 1}});
    // The limit is inclusive, as the first name is exactly 8 bytes long in page 949 and is not
    // reported.
    space_.Facts().SetUInt(FormatInfo::kMaxNameLength, 8);
    std::vector<std::uint32_t> found;
    EXPECT_TRUE(space_.FindNamesTooLong(949, 1, found));
    EXPECT_EQ(found, (std::vector<std::uint32_t>{1}));  // 4 + 4 bytes fit, 12 do not
    found.clear();
    EXPECT_TRUE(space_.FindNamesTooLong(CP_UTF8, 1, found));
    EXPECT_EQ(found, (std::vector<std::uint32_t>{0, 1}));  // 6 + 4 bytes
    found.clear();
    EXPECT_FALSE(space_.FindNamesTooLong(949, 3, found));  // no target format: no limit

    space_.SetCodePage(949 | 0x80000000u);
    EXPECT_EQ(space_.RenameEntry(L"\uD55C\uAE00\uD55C.txt", 2), 0x2001400u);  // 10 bytes
    EXPECT_STREQ(Entry(2).GetPath(), L"ab.txt");
    // The refused name takes no room in the name set.
    space_.Facts().SetUInt(FormatInfo::kMaxNameLength, 100);
    srnd::EntrySource source;
    source.name = L"\uD55C\uAE00\uD55C.txt";
    EXPECT_EQ(space_.AddEntry(&source_.Table(), source), 1u);
    space_.Facts().SetUInt(FormatInfo::kMaxNameLength, 8);
    // Nine bytes, one more than the limit allows.
    source.name = L"abcdefghi";
    EXPECT_EQ(space_.AddEntry(&source_.Table(), source), 0x2001400u);
    // Formats that keep Unicode names are not limited by code-page bytes.
    space_.Facts().SetUInt(FormatInfo::kCapabilities, kAllCapabilities | FormatInfo::kUnicodeNames);
    EXPECT_EQ(space_.AddEntry(&source_.Table(), source), 1u);
    // but their own limit is in UTF-8, whatever page the names were read in.
    found.clear();
    // In UTF-8 the five names take 10, 12, 6, 13 and 9 bytes, so only ab.txt at index 2 stays
    // within 8.
    EXPECT_TRUE(space_.FindNamesTooLong(949, 1, found));
    EXPECT_EQ(found, (std::vector<std::uint32_t>{0, 1, 3, 4}));  // the first is 8 bytes in 949, 10 in UTF-8
}

// One path with the checks to run on it. In flags, 2 turns on the double extension check and 4 the
// blank run check; kind is the value GetWatchKind must report after a hit.
struct WatchCase {
    const wchar_t* path;
    const wchar_t* watched;
    std::uint32_t flags;
    std::uint32_t kind;  // 0: no hit
};

TEST_F(MarksTest, WatchedEntries)
{
    const std::wstring ideographic(5, L'\u3000');
    const std::wstring fourBlanks(4, L'\u3000');
    const std::wstring nbsp(5, L'\u00A0');
    // A double extension hits only when the program extension comes last, and a comma separates as
    // well as a dot. A watched extension must match as a whole between the bars, so .ex does not
    // catch .exe, and an extension on a folder name does not count.
    const WatchCase cases[] = {
        {L"report.pdf.exe", L"", 2, 2},
        {L"docs\\report.pdf.exe", L"", 2, 2},
        {L"report,txt.scr", L"", 2, 2},
        {L"REPORT.PDF.EXE", L"", 2, 2},
        {L"report.exe", L"", 2, 0},
        {L"report.pdf.exe", L"", 0, 0},
        {L"report.exe.pdf", L"", 2, 0},
        {L"setup.EXE", L"|.EXE|", 0, 1},
        {L"setup.exe", L"|.ex|", 0, 0},
        {L"dir.exe\\readme", L"|.exe|", 0, 0},
    };
    for (const WatchCase& c : cases) {
        // Each row needs a list of its own. If an entry of an earlier row stayed behind,
        // report.exe would be answered with the hit of the rows before it.
        Open({{c.path, 1}});
        space_.SetWatchedExtensions(c.watched);
        space_.SetCheckDoubleExtensions((c.flags & 2) != 0);
        space_.SetCheckBlankRuns((c.flags & 4) != 0);
        const Base::ResultWord answer = space_.CheckWatchedEntries();
        EXPECT_EQ(answer, c.kind ? 0x401u : 1u) << c.path;
        if (c.kind) {
            EXPECT_EQ(space_.GetWatchKind(), c.kind) << c.path;
        }
        if (c.kind == 1) {
            EXPECT_EQ(space_.GetLastWatchedName(), L".EXE");  // the case of the path
        }
    }

    // Five wide or no-break blanks in a row are a hit, four are not.
    for (const auto& [name, hit] : {std::pair{L"a" + ideographic + L".txt", true},
                                    std::pair{L"a" + fourBlanks + L".txt", false},
                                    std::pair{L"a" + nbsp + L".txt", true}}) {
        Open({{name.c_str(), 1}});
        space_.SetCheckBlankRuns(true);
        EXPECT_EQ(space_.CheckWatchedEntries(), hit ? 0x401u : 1u);
        // A check without a hit reports kind 0, so the second name shows that the 4 from the first
        // one is not kept.
        EXPECT_EQ(space_.GetWatchKind(), hit ? 4u : 0u);
    }
}

// While the gate is set, the result of the last check is held as the verdict, and extraction
// returns it without marking the entry. Clearing the gate turns the verdict to 1, and the same
// entry can be marked without another check.
TEST_F(MarksTest, WatchGateHoldsExtractionUntilCleared)
{
    Open({{L"setup.exe", 10}});
    space_.SetWatchedExtensions(L"|.exe|");
    space_.SetWatchGate(1);
    EXPECT_EQ(space_.CheckWatchedEntries(), 0x401u);
    EXPECT_EQ(space_.GetWatchVerdict(), 0x401u);
    EXPECT_EQ(space_.MarkEntryForExtract(&source_.Table(), 0), 0x401u);
    EXPECT_EQ(Entry(0).GetMarks(), 0u);
    space_.SetWatchGate(0);
    EXPECT_EQ(space_.GetWatchVerdict(), 1u);
    EXPECT_EQ(space_.MarkEntryForExtract(&source_.Table(), 0), 1u);
}

}  // namespace
