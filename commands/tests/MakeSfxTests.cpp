// The self-extracting archive builder: the output is exactly stub, block and
// archive; the block follows its layout; a failed, refused or cancelled build
// leaves neither a temporary file nor a target; the progress sink sees every
// chunk of the copy.

#include "commands/MakeSfx.h"

#include "platform/tests/ScratchFolder.h"
#include "support/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using CommandTest::NamesIn;

namespace {

using Bytes = std::string;

// Fills the bytes from a linear congruential generator, so the same size and seed give the same
// content again. A test can therefore write Pattern(300, 3) to disk and later compare the output
// with a second call. The unsigned arithmetic wraps without undefined behaviour.
Bytes Pattern(std::size_t size, std::uint32_t seed)
{
    Bytes bytes(size, '\0');
    for (char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat after a short
        // period, and chunks that look alike would hide a swap.
        byte = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// Writes the lowest byte first and drops whatever lies above the width: Le(11, 4) gives 0B 00 00
// 00. The width must not exceed 4, since a shift by 32 or more is undefined.
Bytes Le(std::uint32_t value, int width)
{
    Bytes out;
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// Type and length take two bytes each, and the value follows without a terminator. Field(3, "abc")
// is 03 00 03 00 61 62 63, seven bytes.
Bytes Field(std::uint16_t type, const Bytes& value)
{
    return Le(type, 2) + Le(static_cast<std::uint32_t>(value.size()), 2) + value;
}

// Builds the expected block independently of MakeSfx, with the fields in the order given. The
// length counts the field count, the fields and the four closing zeros, but neither the marker nor
// itself. One five-byte field gives 2 + 5 + 4 = 11, in a block of 19 bytes.
Bytes Block(const std::vector<Bytes>& fields)
{
    Bytes joined;
    for (const Bytes& field : fields)
        joined += field;
    return Le(0x245B90F2, 4) + Le(static_cast<std::uint32_t>(2 + joined.size() + 4), 4) +
           Le(static_cast<std::uint32_t>(fields.size()), 2) + joined + Le(0, 4);
}

Bytes AsBytes(const std::vector<std::uint8_t>& block)
{
    return Bytes(block.begin(), block.end());
}

// Keeps begin and end in one list and the progress values in two others, so a test can check each
// sequence, but not how begin and end interleave with the reports.
class RecordingSink : public SfxIntf {
public:
    void BeginSfxProgress() override { calls.push_back(L"begin"); }
    void ReportSfxProgress(std::uint64_t done, std::uint64_t total) override
    {
        reports.push_back(done);
        totals.push_back(total);
    }
    // The counter goes up before the second condition is tested, so queries are counted even when
    // no cancel is planned. With cancelAtQuery at 2 the first query answers no, the second and
    // later ones yes.
    bool IsSfxCancelled() override { return ++cancelQueries >= cancelAtQuery && cancelAtQuery > 0; }
    void EndSfxProgress() override { calls.push_back(L"end"); }
    void SetSfxCancelled(bool) override {}

    std::vector<std::wstring> calls;
    std::vector<std::uint64_t> reports;
    std::vector<std::uint64_t> totals;
    int cancelQueries = 0;
    int cancelAtQuery = 0;   // 0: never
};

class MakeSfxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::CreateDirectoryW(programFolder_.c_str(), nullptr);
        ::CreateDirectoryW(work_.c_str(), nullptr);
        stubPath_ = scratch_.WriteFile(L"program\\KOBSFX.sfx", stub_);
    }

    std::wstring WriteArchive(const Bytes& bytes) { return scratch_.WriteFile(L"work\\a.kob", bytes); }

    // Must stay the first field: the paths below are initialised from it, in declaration order.
    MektoTest::ScratchFolder scratch_;
    const std::wstring programFolder_ = scratch_ / L"program";
    // Ends in a backslash, unlike programFolder_, so that file names can be appended directly and
    // the temporary path can be compared with it as a prefix.
    const std::wstring work_ = scratch_ / L"work\\";
    const std::wstring target_ = work_ + L"a.exe";
    // Three chunks of the copy loop, the last one short.
    const Bytes stub_ = Pattern(2 * 65536 + 1000, 7);
    std::wstring stubPath_;
};

TEST(MakeSfxBlock, FieldsAreWrittenInTypeOrderWithTheirUtf8Lengths)
{
    // Four syllables of three bytes and one space make 13 bytes from 5 characters, so a length
    // counted in characters would not match.
    const Bytes korean = "\xED\x95\x9C\xEA\xB8\x80 \xEC\x84\xA4\xEC\xB9\x98";   // 한글 설치
    struct Case {
        std::wstring title, folder, runAfter;
        bool autoExtract, deleteAfterRun;
        Bytes expected;
    };
    // The first row expects no bytes at all, not a block with zero fields. A flag that is off or
    // an empty text adds no field, as the rows with a single field show.
    const Case cases[] = {
        {L"", L"", L"", false, false, Bytes()},
        {L"", L"", L"", true, false, Block({Field(1, "\x01")})},
        {L"abc", L"", L"", false, false, Block({Field(3, "abc")})},
        {L"\uD55C\uAE00 \uC124\uCE58", L"", L"", false, false, Block({Field(3, korean)})},
        {L"T", L"C:\\Out", L"setup.exe /q", true, true,
         Block({Field(1, "\x01"), Field(2, "\x01"), Field(3, "T"), Field(4, "C:\\Out"), Field(5, "setup.exe /q")})},
    };
    for (const Case& c : cases) {
        // Starts as false, so the check below proves that the call has set it.
        bool fits = false;
        EXPECT_EQ(AsBytes(MakeSfx::BuildInfoBlock(c.title, c.folder, c.runAfter, c.autoExtract, c.deleteAfterRun,
                                                  &fits)),
                  c.expected);
        EXPECT_TRUE(fits);
    }
    // Literal sizes, independent of the Block helper: 14 bytes of framing and 4 of field header,
    // plus 1 byte for the flag or 3 for the title.
    EXPECT_EQ(MakeSfx::BuildInfoBlock(L"", L"", L"", true, false).size(), 19u);
    EXPECT_EQ(MakeSfx::BuildInfoBlock(L"abc", L"", L"", false, false).size(), 21u);
    EXPECT_EQ(Block({Field(1, "\x01")}).substr(4, 4), Le(11, 4));

    // 65535 bytes still fit a field's length; one more would wrap it.
    bool fits = false;
    EXPECT_EQ(MakeSfx::BuildInfoBlock(std::wstring(0xFFFF, L'x'), L"", L"", false, false, &fits).size(),
              14u + 4u + 0xFFFFu);
    EXPECT_TRUE(fits);
    // 0x5556 is 21846 characters of three bytes each, 65538 bytes in UTF-8. The limit thus applies
    // to the encoded bytes, not to the characters, of which there are far fewer than 65535.
    EXPECT_TRUE(MakeSfx::BuildInfoBlock(L"", std::wstring(0x5556, L'\uD55C'), L"", false, false, &fits).empty());
    EXPECT_FALSE(fits);
}

TEST(MakeSfxBlock, TheStubIsNamedByTheStringTable)
{
    EXPECT_EQ(MakeSfx::StubFileName(), L"KOBSFX.sfx");
}

TEST_F(MakeSfxTest, TheOutputIsStubBlockAndArchiveAndTheSinkSeesEveryChunk)
{
    // 70000 bytes: one full chunk and a short one of 4464.
    const Bytes archive = Pattern(65536 + 4464, 9);
    const std::wstring archivePath = WriteArchive(archive);
    RecordingSink sink;
    MakeSfx builder(&sink);
    // The program folder is given without its backslash.
    ASSERT_EQ(builder.Setup(archivePath, target_, L"\uD55C\uAE00", L"", L"run.exe", true, false, programFolder_), 1u);
    // The total leaves the block out: 132072 + 70000 = 202072 bytes. It is already known after
    // Setup.
    EXPECT_EQ(builder.GetTotal(), stub_.size() + archive.size());
    // The temporary output lies beside the archive.
    EXPECT_EQ(builder.GetTemporaryPath().rfind(work_, 0), 0u);
    ASSERT_EQ(builder.Run(), 1u);
    EXPECT_TRUE(builder.GetFailedPath().empty());

    // The block comes from the builder's own function and is then compared with the hand-made one,
    // so the file comparison below rests on both.
    const Bytes block = AsBytes(MakeSfx::BuildInfoBlock(L"\uD55C\uAE00", L"", L"run.exe", true, false));
    EXPECT_EQ(block, Block({Field(1, "\x01"), Field(3, "\xED\x95\x9C\xEA\xB8\x80"), Field(5, "run.exe")}));
    EXPECT_TRUE(MektoTest::ScratchFolder::ReadFile(target_) == stub_ + block + archive);
    EXPECT_EQ(NamesIn(work_), (std::vector<std::wstring>{L"a.exe", L"a.kob"}));

    EXPECT_EQ(sink.calls, (std::vector<std::wstring>{L"begin", L"end"}));
    const std::uint64_t stubSize = stub_.size();
    // The values add up over both inputs: 65536, 131072, 132072, 197608, 202072. The stub's short
    // chunk is reported by itself, not filled up from the archive, and the block adds no report.
    EXPECT_EQ(sink.reports, (std::vector<std::uint64_t>{65536, 131072, stubSize, stubSize + 65536,
                                                        stubSize + archive.size()}));
    for (std::uint64_t total : sink.totals)
        EXPECT_EQ(total, stub_.size() + archive.size());
}

TEST_F(MakeSfxTest, WithoutOptionsThereIsNoBlockAndAnEmptyArchiveGivesStubAndBlock)
{
    const std::wstring archivePath = WriteArchive(Pattern(300, 3));
    {
        MakeSfx builder;
        // Here the program folder ends in a backslash; Setup has to accept both forms.
        ASSERT_EQ(builder.Setup(archivePath, target_, L"", L"", L"", false, false, programFolder_ + L"\\"), 1u);
        ASSERT_EQ(builder.Run(), 1u);
    }
    EXPECT_TRUE(MektoTest::ScratchFolder::ReadFile(target_) == stub_ + Pattern(300, 3));

    WriteArchive(Bytes());
    {
        MakeSfx builder;
        ASSERT_EQ(builder.Setup(archivePath, target_, L"abc", L"", L"", false, false, programFolder_), 1u);
        ASSERT_EQ(builder.Run(), 1u);
    }
    // The target still held the longer output of the first run, so a file that was overwritten but
    // not shortened would fail here.
    EXPECT_TRUE(MektoTest::ScratchFolder::ReadFile(target_) == stub_ + Block({Field(3, "abc")}));
    EXPECT_EQ(NamesIn(work_), (std::vector<std::wstring>{L"a.exe", L"a.kob"}));
}

TEST_F(MakeSfxTest, AFileThatCannotBeOpenedIsNamedAndNothingIsLeft)
{
    const std::wstring archivePath = WriteArchive(Pattern(1000, 5));
    const std::wstring elsewhere = scratch_ / L"elsewhere";
    ::CreateDirectoryW(elsewhere.c_str(), nullptr);
    {
        MakeSfx builder;
        // Success is an odd result, so testing the lowest bit asks only whether Setup failed, not
        // with which code.
        EXPECT_NE(builder.Setup(archivePath, target_, L"", L"", L"", true, false, elsewhere) & 1u, 1u);
        EXPECT_EQ(builder.GetFailedPath(), elsewhere + L"\\KOBSFX.sfx");
        // Checked while the builder still exists: the failed Setup itself has to leave no
        // temporary file, without help from the destructor.
        EXPECT_EQ(NamesIn(work_), std::vector<std::wstring>{L"a.kob"});
        // Run after a failed Setup is refused with a code of its own.
        EXPECT_EQ(builder.Run(), 0x1000000u);
    }
    {
        MakeSfx builder;
        const std::wstring missing = work_ + L"missing.kob";
        EXPECT_NE(builder.Setup(missing, target_, L"", L"", L"", true, false, programFolder_) & 1u, 1u);
        EXPECT_EQ(builder.GetFailedPath(), missing);
    }
    EXPECT_EQ(NamesIn(work_), std::vector<std::wstring>{L"a.kob"});
}

TEST_F(MakeSfxTest, ARefusedRequestMakesNothing)
{
    const std::wstring archivePath = WriteArchive(Pattern(1000, 5));
    {
        // A run-after task too long for its field.
        MakeSfx builder;
        // 0x10000 characters of one byte are one more than a two-byte length can hold.
        EXPECT_EQ(builder.Setup(archivePath, target_, L"", L"", std::wstring(0x10000, L'a'), false, false,
                                programFolder_),
                  512u);
        EXPECT_TRUE(builder.GetTemporaryPath().empty());
    }
    EXPECT_EQ(NamesIn(work_), std::vector<std::wstring>{L"a.kob"});
    {
        // No temporary name can be made where the archive is said to lie.
        MakeSfx builder;
        EXPECT_EQ(builder.Setup(scratch_ / L"gone\\a.kob", target_, L"", L"", L"", true, false, programFolder_),
                  0x1000700u);
        EXPECT_TRUE(builder.GetTemporaryPath().empty());
    }
    EXPECT_EQ(NamesIn(work_), std::vector<std::wstring>{L"a.kob"});
    {
        // Set up, then given up without a run.
        MakeSfx builder;
        ASSERT_EQ(builder.Setup(archivePath, target_, L"", L"", L"", true, false, programFolder_), 1u);
        // The second name is the temporary file: Setup already creates it on disk, so a builder
        // that is dropped without a run must remove it in its destructor.
        EXPECT_EQ(NamesIn(work_).size(), 2u);
    }
    EXPECT_EQ(NamesIn(work_), std::vector<std::wstring>{L"a.kob"});
}

TEST_F(MakeSfxTest, ACancelDuringTheStubCopyLeavesNoOutput)
{
    const std::wstring archivePath = WriteArchive(Pattern(70000, 5));
    RecordingSink sink;
    sink.cancelAtQuery = 2;
    MakeSfx builder(&sink);
    ASSERT_EQ(builder.Setup(archivePath, target_, L"abc", L"", L"", true, false, programFolder_), 1u);
    // The first query lets one chunk of 65536 bytes through, the second stops the copy inside the
    // stub. The end call still has to follow the begin call.
    EXPECT_EQ(builder.Run(), 3840u);
    EXPECT_EQ(sink.reports, std::vector<std::uint64_t>{65536});
    EXPECT_EQ(sink.calls, (std::vector<std::wstring>{L"begin", L"end"}));
    // The builder is still alive here, so it is Run that has removed the temporary file.
    EXPECT_EQ(NamesIn(work_), std::vector<std::wstring>{L"a.kob"});
}

} // namespace
