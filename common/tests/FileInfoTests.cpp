/*
 * Checks how an archive entry record cleans the path it is given, what it answers for values that
 * were not set, how it totals its data blocks, and how a list shares or copies its entries. A path
 * goes in through SetPath and comes back from GetPath in its stored form, which is what the folder
 * flag and the list search rely on. FileInfo acts as a handle on a record: adding an entry to a
 * list or fetching it with GetAt leaves both handles on one record, while GetAtCopy gives a
 * separate one. The path cases call GetFullPathNameW, so the tests need Windows.
 */
#include "common/FileInfo.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

using namespace Common::Helper;
using Common::Variant::Property;
using Common::Variant::PropertyValue;

namespace {

struct PathCase {
    const wchar_t* given;
    const wchar_t* stored;
};

// Makes names printable in failure messages: any character from 0x80 up becomes '?', so a name
// with U+202E in it shows one '?' at that place.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

BlockInfo MakeBlock(int64_t packed, int64_t original, uint32_t checksum, int32_t volume)
{
    BlockInfo block;
    block.SetPackedSize(packed);
    block.SetOriginalSize(original);
    block.SetChecksum(checksum);
    block.SetVolume(volume);
    return block;
}

}  // namespace

TEST(FileInfoSetPath, NormalisesSeparatorsBlanksAndUnsafeCharacters)
{
    const PathCase cases[] = {
        {L"", L""},
        {L"\\/\\", L""},
        {L"\\\\/a\\b", L"a\\b"},
        {L"a/b/c.txt", L"a\\b\\c.txt"},
        {L"a:b", L"a_b"},
        {L"evil\u202Etxt.exe", L"evil_txt.exe"},
        {L"pipe|name.txt", L"pipe_name.txt"},
        {L"q\"uote\\<a>*?.txt", L"q_uote\\_a___.txt"},
        {L"tab\tbell\a.txt", L"tab_bell_.txt"},
        {L"dir/", L"dir\\"},
        {L"a\\\\b", L"a\\b"},
        {L" lead\\  mid name .txt", L" lead\\mid name .txt"},
        {L"a  \\  b", L"a\\b"},
        {L"keep  inner  spaces", L"keep  inner  spaces"},
        {L"..\\x", L"__\\x"},
        {L"../x", L"__\\x"},
        {L"a..\\b", L"a..\\b"},
        {L"console.txt", L"console.txt"},
        {L".hidden\\.x", L".hidden\\.x"},
    };
    for (const PathCase& c : cases) {
        FileInfo entry;
        EXPECT_EQ(entry.SetPath(c.given), 1u);
        // EXPECT_STREQ tells null from empty, so an empty path must be stored as an empty string,
        // unlike the null returned by an entry whose path was never set.
        EXPECT_STREQ(entry.GetPath(), c.stored) << Narrow(c.given);
    }
}

// The check that spares building a safe copy agrees with the rules: a path
// is called safe exactly when making it safe gives it back unchanged.
TEST(FileInfoSetPath, APathIsCalledSafeExactlyWhenTheRulesLeaveItAlone)
{
    // Both outcomes occur in the list: "a..\b" passes through unchanged and "a\.." does not, so a
    // check that always gave the same answer would fail.
    const wchar_t* const paths[] = {
        L"", L"a", L"a\\b.txt", L"dir\\", L"a\\\\b", L"\\", L"\\a", L"a\\\\", L"a/b", L" a", L"a ", L" a \\b",
        L"a \\b", L"a\\ b", L"a\\ ", L"keep  inner  spaces", L" lead\\mid name .txt", L"..", L"...", L". .",
        L"a\\..", L"x\\.. ", L"a..\\b", L".hidden\\.x", L"CON", L"con.txt", L"console.txt", L"x\\NUL.txt",
        L"COM\u00B9", L"com10", L"d\\LPT9\\x", L"aux .tar.gz", L"a:b", L"tab\tname", L"evil\u202Etxt.exe",
        L"\u00E4\u00F6\\\u4E2D\u6587.txt", L"_CON\\__\\x",
    };
    for (const wchar_t* path : paths) {
        const bool unchanged = Common::Helper::MakeSafeEntryPath(path) == path;
        EXPECT_EQ(Common::Helper::IsSafeEntryPath(path), unchanged) << Narrow(path);
    }
    // Null counts as safe. It is checked outside the loop because Narrow would build a
    // std::wstring from it, which is not allowed for a null pointer.
    EXPECT_TRUE(Common::Helper::IsSafeEntryPath(nullptr));
}

// Whatever an archive names, the entry resolves to a place inside the folder
// it is extracted to. Windows itself (GetFullPathNameW) is the judge.
TEST(FileInfoSetPath, HostileNamesStayInsideTheTargetFolder)
{
    // One underscore replaces each dot, so "x\..." ends as "x\___", and a blank after the dots
    // does not hide them. Device names get a leading underscore with or without an extension. A
    // first component made only of a blank disappears with its separator: " \x" becomes "x".
    const PathCase cases[] = {
        {L"..\\x", L"__\\x"},
        {L".. \\x", L"__\\x"},
        {L"a\\..", L"a\\__"},
        {L"a\\.. \\..\\x", L"a\\__\\__\\x"},
        {L"a\\..\\..\\..\\x", L"a\\__\\__\\__\\x"},
        {L"x\\.. ", L"x\\__ "},
        {L"x\\...", L"x\\___"},
        {L" ..\\x", L" __\\x"},
        {L" \\x", L"x"},
        {L"C:\\x", L"C_\\x"},
        {L"C:x", L"C_x"},
        {L"\\\\srv\\s\\x", L"srv\\s\\x"},
        {L"//srv/s/x", L"srv\\s\\x"},
        {L"\\\\?\\C:\\x", L"_\\C_\\x"},
        {L"file:stream", L"file_stream"},
        {L"CON", L"_CON"},
        {L"x\\NUL.txt", L"x\\_NUL.txt"},
        {L"aux .tar.gz", L"_aux .tar.gz"},
        {L"d\\com1", L"d\\_com1"},
        {L"LPT9\\x", L"_LPT9\\x"},
    };
    // The closing separator matters for the prefix comparison below: without it, a sibling such as
    // C:\target2 would count as inside.
    const std::wstring target = L"C:\\target\\";
    for (const PathCase& c : cases) {
        FileInfo entry;
        entry.SetPath(c.given);
        const std::wstring stored = entry.GetPath();
        EXPECT_EQ(stored, c.stored) << Narrow(c.given);

        const std::wstring joined = target + stored;
        // GetFullPathNameW works on the text alone, so the target folder need not exist. It
        // returns the length without the terminator when the result fits the buffer, and 0 on
        // failure.
        wchar_t full[MAX_PATH * 2] = {};
        const DWORD length = GetFullPathNameW(joined.c_str(), MAX_PATH * 2, full, nullptr);
        ASSERT_GT(length, 0u) << Narrow(c.given);
        const std::wstring resolved(full, length);
        EXPECT_EQ(resolved.compare(0, target.size(), target), 0)
            << Narrow(c.given) << " resolves to " << Narrow(resolved);
        // Strictly longer, so that a name which resolves to the target folder itself also fails.
        EXPECT_GT(resolved.size(), target.size()) << Narrow(c.given);
    }
}

TEST(FileInfoRecord, CreatedEntryHasItsListsButAConvertedRecordKeepsWhatItHas)
{
    FileInfo entry;
    EXPECT_TRUE(entry.GetBlockList().GetRaw() != nullptr);
    EXPECT_FALSE(entry.GetCoderOptions().IsEmpty());
    EXPECT_EQ(entry.GetCellCount(), 43u);

    // A record built by hand with one value. FromProperty wraps this same record and adds nothing
    // to it, so the lists a new FileInfo creates are absent here.
    Property plain;
    plain.SetInt(FileInfo::kAttributes, 0x20);
    FileInfo view = FileInfo::FromProperty(plain);
    EXPECT_EQ(view.GetRaw(), plain.GetRaw());
    EXPECT_EQ(view.GetAttributes(), 0x20u);
    EXPECT_TRUE(view.GetCoderOptions().IsEmpty());
    // Reading a list that the record lacks gives an empty list that can still be queried.
    EXPECT_EQ(view.GetBlockList().GetCount(), 0u);
    EXPECT_TRUE(view.GetBlockList().IsEmpty());
}

TEST(FileInfoRecord, DefaultsOfAnEntryWithoutValues)
{
    const FileInfo entry;
    EXPECT_EQ(entry.GetPath(), nullptr);
    EXPECT_EQ(entry.GetDataLocator(), -1);
    EXPECT_EQ(entry.GetStartVolume(), -1);
    EXPECT_EQ(entry.GetEntryIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(entry.GetSourceItem(), 0xFFFFFFFFu);
    EXPECT_EQ(entry.GetCheckSource(), 1u);
    EXPECT_EQ(entry.GetNameEncoding(), 1);
    EXPECT_EQ(entry.GetCheckWord(), 0u);
    EXPECT_EQ(entry.GetPackedSize(), 0);
    EXPECT_EQ(entry.GetOriginalSize(), 0);
    EXPECT_EQ(entry.GetCrc(), 0u);
    EXPECT_EQ(entry.GetFirstBlockVolume(), -1);
    EXPECT_EQ(entry.GetCryptHeader(), nullptr);
    EXPECT_EQ(entry.GetCryptHeaderLength(), 0u);
    // The entry counts as empty even though its constructor has already made the block list and
    // the coder options.
    EXPECT_TRUE(entry.IsEmpty());
}

TEST(FileInfoRecord, FolderFlagIsFixedOnceFromATrailingSeparator)
{
    FileInfo folder;
    folder.SetPath(L"photos/2024/");
    folder.SetAttributes(0x20);
    // The answer tells whether the attributes changed: 0x20 gains bit 0 and becomes 0x21, and a
    // second call finds the bit set and returns 0.
    EXPECT_EQ(folder.FixFolderFlag(), 1u);
    EXPECT_EQ(folder.GetAttributes(), 0x21u);
    EXPECT_EQ(folder.FixFolderFlag(), 0u);

    FileInfo file;
    file.SetPath(L"photos/a.jpg");
    EXPECT_EQ(file.FixFolderFlag(), 0u);
    // An entry without a path has a null name, which FixFolderFlag must accept without touching
    // the attributes.
    FileInfo nameless;
    nameless.SetAttributes(0);
    EXPECT_EQ(nameless.FixFolderFlag(), 0u);
    EXPECT_EQ(nameless.GetAttributes(), 0u);
}

TEST(FileInfoRecord, BlockTotalsAndTheCrcOfSeveralBlocks)
{
    FileInfo single;
    // With one block the entry's CRC is that block's checksum as it stands; with several it is a
    // CRC-32 over the checksums, four bytes each, in list order.
    single.GetBlockList().Add(MakeBlock(10, 20, 0xCAFEBABE, 3));
    EXPECT_EQ(single.GetCrc(), 0xCAFEBABEu);
    EXPECT_EQ(single.GetFirstBlockVolume(), 3);

    // zlib.crc32(bytes([1, 0, 0, 0, 2, 0, 0, 0])) == 0x0381177C
    FileInfo two;
    two.GetBlockList().Add(MakeBlock(100, 400, 1, 0));
    // Sizes above 32 bits show that the sums are 64-bit: 0x100000000 + 100 is 0x100000064, and
    // 0x200000000 + 400 is 0x200000190.
    two.GetBlockList().Add(MakeBlock(0x100000000LL, 0x200000000LL, 2, 1));
    EXPECT_EQ(two.GetCrc(), 0x0381177Cu);
    EXPECT_EQ(two.GetPackedSize(), 0x100000064LL);
    EXPECT_EQ(two.GetOriginalSize(), 0x200000190LL);
    EXPECT_EQ(two.GetFirstBlockVolume(), 0);

    FileInfo three;
    three.GetBlockList().Add(MakeBlock(250, 1000, 0x12345678, 0));
    three.GetBlockList().Add(MakeBlock(0, 0, 0x89ABCDEF, 0));
    three.GetBlockList().Add(MakeBlock(0, 0, 0x76543210, 0));
    EXPECT_EQ(three.GetCrc(), 0x02E6BEC7u);  // zlib.crc32 of the twelve bytes, lowest first
    // 250 packed bytes out of 1000 save 75 percent. The two blocks of size 0 affect only the CRC,
    // and a folder reports 0 whatever its blocks hold.
    EXPECT_EQ(three.GetSavingPercent(), 75);
    three.SetAttributes(FileInfo::kFolderAttribute);
    EXPECT_EQ(three.GetSavingPercent(), 0);
}

TEST(FileInfoRecord, CryptHeaderKeepsOneExtraZeroByte)
{
    uint8_t header[12];
    for (uint8_t i = 0; i < 12; ++i)
        header[i] = static_cast<uint8_t>(0xA0 + i);
    FileInfo entry;
    EXPECT_EQ(entry.SetCryptHeader(header, sizeof(header)), 1u);
    // The stored value is one byte longer than the header, while GetCryptHeaderLength leaves that
    // byte out: 13 against 12.
    EXPECT_EQ(entry.GetSize(FileInfo::kCryptHeader), 13u);
    EXPECT_EQ(entry.GetCryptHeaderLength(), 12u);
    ASSERT_NE(entry.GetCryptHeader(), nullptr);
    EXPECT_EQ(std::memcmp(entry.GetCryptHeader(), header, 12), 0);
    EXPECT_EQ(entry.GetCryptHeader()[12], 0);

    entry.SetCryptTrailer(header, 10);
    EXPECT_EQ(entry.GetCryptTrailerLength(), 10u);
}

TEST(FileInfoRecord, OutputNameCommentAndCheckWord)
{
    FileInfo entry;
    entry.SetPath(L"docs\\readme.txt");
    // Argument 0 asks for the output name alone and gives null until one is set; 1 falls back to
    // the path.
    EXPECT_EQ(entry.GetOutputName(0), nullptr);
    EXPECT_STREQ(entry.GetOutputName(1), L"docs\\readme.txt");
    entry.SetOutputName(L"docs\\readme (2).txt");
    EXPECT_STREQ(entry.GetOutputName(0), L"docs\\readme (2).txt");

    entry.SetComment(L"\ud55c\uae00 note");
    EXPECT_STREQ(entry.GetComment(), L"\ud55c\uae00 note");
    // The length counts UTF-16 units without the terminator: two Korean syllables, a blank and
    // four letters make 7.
    EXPECT_EQ(entry.GetCommentLength(), 7u);

    entry.SetInt(FileInfo::kCheckWord, 0x7FFFABCD);
    // Only the low 16 bits of the stored integer come back.
    EXPECT_EQ(entry.GetCheckWord(), 0xABCDu);
    // The default is already 1, so it is cleared first to make the effect of MarkCheckSourceCrc
    // visible.
    entry.SetBool(FileInfo::kCheckSource, 0);
    entry.MarkCheckSourceCrc();
    EXPECT_EQ(entry.GetCheckSource(), 1u);
}

TEST(FileInfoList, FindByPathIgnoresCaseButNotSeparatorSpelling)
{
    FileInfoList list;
    const wchar_t* paths[] = {L"Dir\\File.TXT", L"\u00c4rger\\x", L"other"};
    for (const wchar_t* path : paths) {
        // A new entry is needed in each round, because Add shares the record: a reused one would
        // give all three list items the last path.
        FileInfo entry;
        entry.SetPath(path);
        entry.SetMarks(FileInfo::kMarkExtract | FileInfo::kMarkTest);
        list.Add(entry);
    }
    EXPECT_EQ(list.FindByPath(L"dir\\file.txt"), 0);
    // The stored path uses '\' and the search text is not normalised, so a caller must pass the
    // stored spelling.
    EXPECT_EQ(list.FindByPath(L"dir/file.txt"), -1);
    EXPECT_EQ(list.FindByPath(L"\u00e4rger\\X"), 1);
    EXPECT_EQ(list.FindByPath(L"othe"), -1);
    EXPECT_EQ(list.FindByPath(nullptr), -1);

    list.ClearMarks();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        EXPECT_EQ(list.GetAt(i).GetMarks(), 0u);
    // An index past the end gives an empty entry.
    EXPECT_TRUE(list.GetAt(3).IsEmpty());
}

TEST(FileInfoList, CopyOfAnEntryIsIndependentOfTheList)
{
    FileInfoList list;
    FileInfo entry;
    entry.SetPath(L"a.txt");
    entry.GetBlockList().Add(MakeBlock(1, 2, 3, 0));
    list.Add(entry);

    FileInfo copy = list.GetAtCopy(0);
    copy.SetPath(L"b.txt");
    // The copy goes down to the nested blocks: the copy's total becomes 99 while the list's entry
    // keeps 1.
    copy.GetBlockList().GetAt(0).SetPackedSize(99);
    EXPECT_STREQ(list.GetAt(0).GetPath(), L"a.txt");
    EXPECT_EQ(list.GetAt(0).GetPackedSize(), 1);
    EXPECT_EQ(copy.GetPackedSize(), 99);
    EXPECT_TRUE(list.GetAtCopy(1).IsEmpty());

    // GetAt hands out the list's own record, which is also the one behind the entry that was
    // added, so a new path set here shows up there.
    FileInfo shared = list.GetAt(0);
    shared.SetPath(L"c.txt");
    EXPECT_STREQ(entry.GetPath(), L"c.txt");
}
