// The information block behind the self-extractor's image: a table of blocks
// read as the table says, each placed against an inaccessible page so that a
// read past the file's end would fault; and the layout of a self-extracting
// file put together from the built stub.

#include "formats/SfxInfoBlock.h"

#include "platform/tests/ScratchFolder.h"
#include "support/SfxFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

namespace {

using Sfx::SfxOptions;
using SfxTest::Bytes;

// A block written field by field, the size computed unless given.
Bytes Block(const std::vector<std::pair<std::uint16_t, std::string>>& fields, std::int64_t size = -1,
            std::int64_t count = -1)
{
    std::uint32_t computed = 2 + 4;
    for (const auto& field : fields)
        computed += 4 + std::uint32_t(field.second.size());
    Bytes block;
    SfxTest::PutLe(block, Sfx::kInfoBlockMagic, 4);
    SfxTest::PutLe(block, size < 0 ? computed : std::uint32_t(size), 4);
    SfxTest::PutLe(block, count < 0 ? std::uint32_t(fields.size()) : std::uint32_t(count), 2);
    for (const auto& [type, value] : fields) {
        SfxTest::PutLe(block, type, 2);
        SfxTest::PutLe(block, std::uint32_t(value.size()), 2);
        block.insert(block.end(), value.begin(), value.end());
    }
    SfxTest::PutLe(block, 0, 4);
    return block;
}

// The bytes at the very end of a readable page, an inaccessible page after.
class GuardedBytes {
public:
    explicit GuardedBytes(const Bytes& bytes)
    {
        SYSTEM_INFO system;
        ::GetSystemInfo(&system);
        const std::size_t page = system.dwPageSize;
        pages_ = (bytes.size() + page - 1) / page + 1;
        base_ = static_cast<std::uint8_t*>(::VirtualAlloc(nullptr, pages_ * page, MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        ::VirtualProtect(base_ + (pages_ - 1) * page, page, PAGE_NOACCESS, &old);
        data_ = base_ + (pages_ - 1) * page - bytes.size();
        if (!bytes.empty())
            std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { ::VirtualFree(base_, 0, MEM_RELEASE); }
    const std::uint8_t* Data() const { return data_; }

private:
    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t pages_ = 0;
};

struct BlockCase {
    const char* name;
    Bytes bytes;
    std::size_t length; // 0: no block
    SfxOptions expected;
};

SfxOptions Options(bool autoExtract, bool deleteAfterRun, const wchar_t* title, const wchar_t* folder,
                   const wchar_t* task)
{
    SfxOptions options;
    options.autoExtract = autoExtract;
    options.deleteAfterRun = deleteAfterRun;
    options.title = title;
    options.defaultFolder = folder;
    options.runAfter = task;
    return options;
}

std::vector<BlockCase> Cases()
{
    const std::string korean = "\xEC\x84\xA4\xEC\xB9\x98"; // 설치
    const Bytes all = Block({{1, "\x01"}, {2, "\x01"}, {3, korean}, {4, "C:\\Apps"}, {5, "setup.exe"}});
    Bytes cutShort = all;
    cutShort.resize(all.size() - 1);
    Bytes fieldPastBlock = Block({{3, "Setup"}});
    fieldPastBlock[12] = 40; // the title's length runs past the block's end
    Bytes unclosed = Block({{1, "\x01"}});
    unclosed[unclosed.size() - 1] = 7;
    return {
        {"NoBlockAtAll", Bytes{'K', 'O', 'B', 'A', 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, {}},
        {"NothingBehindTheImage", {}, 0, {}},
        {"AutoExtractAlone", Block({{1, "\x01"}}), 19, Options(true, false, L"", L"", L"")},
        {"DeleteAfterRunAlone", Block({{2, "\x01"}}), 19, Options(false, true, L"", L"", L"")},
        {"TitleAlone", Block({{3, "Abc"}}), 21, Options(false, false, L"Abc", L"", L"")},
        {"DefaultFolderAlone", Block({{4, "%TEMP%\\x"}}), 26, Options(false, false, L"", L"%TEMP%\\x", L"")},
        {"RunAfterAlone", Block({{5, "run.exe"}}), 25, Options(false, false, L"", L"", L"run.exe")},
        {"AllFive", all, all.size(), Options(true, true, L"\uC124\uCE58", L"C:\\Apps", L"setup.exe")},
        {"FieldLengthPastTheBlock", fieldPastBlock, 0, {}},
        {"SizeFieldPastTheFile", Block({{3, "Abc"}}, 200), 0, {}},
        {"SizeFieldOfFourGigabytes", Block({{3, "Abc"}}, 0xFFFFFFFF), 0, {}},
        {"BlockCutShort", cutShort, 0, {}},
        {"SixFields", Block({{1, "\x01"}, {2, "\x01"}, {3, "a"}, {4, "b"}, {5, "c"}, {3, "d"}}), 0, {}},
        {"NoFields", Block({}), 0, {}},
        {"UnknownType", Block({{6, "x"}}), 0, {}},
        {"TypeTwice", Block({{3, "a"}, {3, "b"}}), 0, {}},
        {"FlagOfTwoBytes", Block({{1, "\x01\x01"}}), 0, {}},
        {"CountBelowTheFields", Block({{3, "a"}, {4, "b"}}, -1, 1), 0, {}},
        {"CountAboveTheFields", Block({{3, "a"}}, -1, 2), 0, {}},
        {"ClosingWordNotZero", unclosed, 0, {}},
    };
}

TEST(SfxInfoBlock, BlocksFromTheTableAreReadAsTheTableSaysWithoutReadingPastTheirBytes)
{
    for (const BlockCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // The block is followed by the archive in a real file; here by nothing.
        GuardedBytes guarded(c.bytes);
        SfxOptions options;
        options.title = L"left over";
        EXPECT_EQ(Sfx::ParseInfoBlock(guarded.Data(), c.bytes.size(), options), c.length);
        EXPECT_EQ(options.autoExtract, c.expected.autoExtract);
        EXPECT_EQ(options.deleteAfterRun, c.expected.deleteAfterRun);
        EXPECT_EQ(options.title, c.expected.title);
        EXPECT_EQ(options.defaultFolder, c.expected.defaultFolder);
        EXPECT_EQ(options.runAfter, c.expected.runAfter);
    }
}

TEST(SfxInfoBlock, TheTestBlocksAreTheBuildersLayout)
{
    // Only a title of three letters: 21 bytes, size 13, count 1, type 3, length 3.
    SfxOptions title;
    title.title = L"Abc";
    EXPECT_EQ(SfxTest::InfoBlock(title), Block({{3, "Abc"}}));
    EXPECT_EQ(SfxTest::InfoBlock(title).size(), 21u);
    EXPECT_TRUE(SfxTest::InfoBlock(SfxOptions()).empty());
}

class SfxLayoutTest : public ::testing::Test {
protected:
    MektoTest::ScratchFolder scratch_;
    Bytes stub_ = SfxTest::ReadBytes(SfxTest::StubPath());
};

TEST_F(SfxLayoutTest, TheStubsFileEndsWhereItsImageEnds)
{
    ASSERT_FALSE(stub_.empty());
    Sfx::SfxLayout layout;
    ASSERT_TRUE(Sfx::ReadSfxLayout(SfxTest::StubPath().c_str(), layout));
    EXPECT_EQ(layout.imageEnd, stub_.size());
    EXPECT_EQ(layout.fileSize, stub_.size());
    EXPECT_FALSE(layout.hasBlock);
}

TEST_F(SfxLayoutTest, TheArchiveStartsBehindTheBlockOrBehindTheImageWithout)
{
    const Bytes archive = {'K', 'O', 'B', 'A', 2, 0, 1, 2, 3, 4, 0, 0, 0, 0};
    SfxOptions options;
    options.autoExtract = true;
    options.title = L"\uC124\uCE58";
    options.runAfter = L"setup.exe";
    const std::wstring with = scratch_ / L"with.exe";
    ASSERT_TRUE(SfxTest::WriteSelfExtractor(with, options, archive));
    Sfx::SfxLayout layout;
    ASSERT_TRUE(Sfx::ReadSfxLayout(with.c_str(), layout));
    EXPECT_TRUE(layout.hasBlock);
    EXPECT_EQ(layout.archiveOffset, stub_.size() + SfxTest::InfoBlock(options).size());
    EXPECT_EQ(layout.fileSize, layout.archiveOffset + archive.size());
    EXPECT_TRUE(layout.options.autoExtract);
    EXPECT_EQ(layout.options.title, options.title);
    EXPECT_EQ(layout.options.runAfter, L"setup.exe");

    const std::wstring without = scratch_ / L"without.exe";
    ASSERT_TRUE(SfxTest::WriteSelfExtractor(without, SfxOptions(), archive));
    ASSERT_TRUE(Sfx::ReadSfxLayout(without.c_str(), layout));
    EXPECT_FALSE(layout.hasBlock);
    EXPECT_EQ(layout.archiveOffset, stub_.size());

    // A block whose size runs past the file is no block; nothing is taken from it.
    Bytes cut = SfxTest::ReadBytes(with);
    cut.resize(stub_.size() + 20);
    const std::wstring truncated = scratch_ / L"truncated.exe";
    ASSERT_TRUE(SfxTest::WriteBytes(truncated, cut));
    ASSERT_TRUE(Sfx::ReadSfxLayout(truncated.c_str(), layout));
    EXPECT_FALSE(layout.hasBlock);
    EXPECT_EQ(layout.archiveOffset, stub_.size());
    EXPECT_TRUE(layout.options.title.empty());
}

TEST_F(SfxLayoutTest, AFileThatIsNoProgramHasNoLayout)
{
    const std::wstring text = scratch_.WriteFile(L"plain.txt", "not a program at all");
    Sfx::SfxLayout layout;
    EXPECT_FALSE(Sfx::ReadSfxLayout(text.c_str(), layout));
    EXPECT_FALSE(Sfx::ReadSfxLayout((scratch_ / L"missing.exe").c_str(), layout));
}

} // namespace
