// The extraction of a self-extracting file's archive through Kestrix's KOB
// reader, with the prompts answered from a script: plain, AES- and
// LEA-encrypted archives give back their source tree byte for byte; a wrong
// password, a damaged archive and existing files end as a user expects; and
// no entry leaves the chosen folder.

#include "sfx/SfxExtraction.h"

#include "platform/tests/ScratchFolder.h"
#include "support/SfxFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <deque>

namespace {

using Sfx::SfxOutcome;
using Sfx::SfxPrompts;
using SfxTest::Bytes;

// Answers come from fields that a test fills beforehand, and the calls are recorded for later
// checks. The tests call Run directly and read the records after it has returned, so nothing is
// locked.
class ScriptedPrompts : public SfxPrompts {
public:
    bool AskPassword(const std::wstring& item, bool wrongBefore, std::wstring& password) override
    {
        asked.push_back(item);
        wrongFlags.push_back(wrongBefore);
        // Running out of passwords plays the user who cancels. The question is recorded before
        // this test, so the refused one counts in `asked` as well.
        if (passwords.empty())
            return false;
        password = passwords.front();
        passwords.pop_front();
        return true;
    }
    Overwrite AskOverwrite(const std::wstring& path) override
    {
        overwriteAsked.push_back(path);
        return overwrite;
    }
    void ShowItem(const std::wstring& item) override { items.push_back(item); }
    void ShowProgress(std::uint64_t done, std::uint64_t total) override
    {
        // Only the latest report is kept, which is enough to check where the progress ended.
        lastDone = done;
        lastTotal = total;
    }
    bool Cancelled() override { return false; }

    std::deque<std::wstring> passwords;
    // By default an existing file is kept, so a test that wants a replacement must ask for it.
    Overwrite overwrite = Overwrite::No;
    std::vector<std::wstring> asked;
    std::vector<bool> wrongFlags;
    std::vector<std::wstring> overwriteAsked;
    std::vector<std::wstring> items;
    std::uint64_t lastDone = 0;
    std::uint64_t lastTotal = 0;
};

class SfxExtractionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture is built anew for each test, so tests share neither the source tree nor
        // their output.
        source_ = scratch_ / L"source\\";
        SfxTest::MakeSourceTree(source_);
    }

    // A self-extracting file of the source tree; its path.
    std::wstring MakeSelfExtractor(const wchar_t* name, std::int32_t cryptType)
    {
        const Bytes archive = SfxTest::MakeKobArchive(source_, scratch_ / (std::wstring(name) + L".kob"), cryptType);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_FALSE(archive.empty());
        const std::wstring path = scratch_ / (std::wstring(name) + L".exe");
        Sfx::SfxOptions options;
        options.title = L"Test";
        EXPECT_TRUE(SfxTest::WriteSelfExtractor(path, options, archive));
        return path;
    }

    SfxOutcome Extract(const std::wstring& path, const std::wstring& folder, ScriptedPrompts& prompts,
                       std::vector<std::wstring>* files = nullptr)
    {
        // The offset is read back from the file itself, so each extraction also exercises the
        // layout reading. Pass `files` to get the list of written paths, as the extraction object
        // ends with this call.
        Sfx::SfxLayout layout;
        EXPECT_TRUE(Sfx::ReadSfxLayout(path.c_str(), layout));
        Sfx::SfxExtraction extraction(path, layout.archiveOffset, folder, prompts);
        const SfxOutcome outcome = extraction.Run();
        if (files)
            *files = extraction.ExtractedFiles();
        return outcome;
    }

    MektoTest::ScratchFolder scratch_;
    std::wstring source_;
};

TEST_F(SfxExtractionTest, PlainAesAndLeaArchivesGiveBackTheirTreeByteForByte)
{
    struct Case {
        const wchar_t* name;
        std::int32_t cryptType;
    };
    for (const Case& c : {Case{L"plain", SfxTest::kNoCrypt}, Case{L"aes", SfxTest::kAes256},
                          Case{L"lea", SfxTest::kLea128}}) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        const std::wstring self = MakeSelfExtractor(c.name, c.cryptType);
        // None of the last three levels exists yet, so the run has to create the whole chain of
        // folders.
        const std::wstring out = scratch_ / (std::wstring(L"out-") + c.name + L"\\new\\folder");
        ScriptedPrompts prompts;
        // The password is offered in the plain case too; the count below then shows that it was
        // not asked for, rather than that none was available.
        prompts.passwords = {L"secret"};
        std::vector<std::wstring> files;
        EXPECT_EQ(Extract(self, out, prompts, &files), SfxOutcome::Extracted);
        EXPECT_EQ(SfxTest::TreeContents(out), SfxTest::TreeContents(source_));
        // One question for the whole archive, and only when it is encrypted.
        EXPECT_EQ(prompts.asked.size(), c.cryptType == SfxTest::kNoCrypt ? 0u : 1u);
        EXPECT_EQ(files.size(), 5u);
        // Equal values alone would also hold if no progress had been reported, as both start at 0;
        // the next check rules that out.
        EXPECT_EQ(prompts.lastDone, prompts.lastTotal);
        EXPECT_NE(prompts.lastTotal, 0u);
    }
}

TEST_F(SfxExtractionTest, AWrongPasswordIsSaidAndLeavesNoFileOfTheEntry)
{
    const std::wstring self = MakeSelfExtractor(L"aes", SfxTest::kAes256);
    const std::wstring out = scratch_ / L"out";
    ScriptedPrompts prompts;
    // Two wrong answers and then an empty queue make three questions: the first without the wrong
    // flag, the other two with it. The cancel at the third ends the run as WrongPassword, not as
    // Cancelled.
    prompts.passwords = {L"wrong", L"also wrong"};
    EXPECT_EQ(Extract(self, out, prompts), SfxOutcome::WrongPassword);
    // Fatal on a mismatch, because the lines below index the vector.
    ASSERT_EQ(prompts.wrongFlags.size(), 3u);
    EXPECT_FALSE(prompts.wrongFlags[0]);
    EXPECT_TRUE(prompts.wrongFlags[1]);
    EXPECT_TRUE(prompts.wrongFlags[2]);
    // Folders are listed with a trailing backslash, so a path that ends otherwise is a file.
    // Folders may remain after the failure, files may not.
    for (const auto& [path, bytes] : SfxTest::TreeContents(out))
        EXPECT_EQ(path.back(), L'\\') << "a file was written: " << std::string(path.begin(), path.end());

    // The right password after a wrong one extracts everything.
    const std::wstring again = scratch_ / L"again";
    ScriptedPrompts second;
    // The second question must accept the right password for the same entry, without a restart of
    // the extraction.
    second.passwords = {L"wrong", L"secret"};
    EXPECT_EQ(Extract(self, again, second), SfxOutcome::Extracted);
    EXPECT_EQ(SfxTest::TreeContents(again), SfxTest::TreeContents(source_));
}

TEST_F(SfxExtractionTest, ADamagedArchiveEndsDamagedWithNoPartialFile)
{
    const std::wstring self = MakeSelfExtractor(L"plain", SfxTest::kNoCrypt);
    // The damage is done to a copy in memory and written under another name, while the offset
    // comes from the intact file.
    Bytes bytes = SfxTest::ReadBytes(self);
    Sfx::SfxLayout layout;
    ASSERT_TRUE(Sfx::ReadSfxLayout(self.c_str(), layout));
    // Bytes in the middle of the compressed readme, the first and largest entry.
    for (std::size_t at = std::size_t(layout.archiveOffset) + 2000; at < layout.archiveOffset + 2100; ++at)
        bytes[at] ^= 0x5A;
    const std::wstring damaged = scratch_ / L"damaged.exe";
    ASSERT_TRUE(SfxTest::WriteBytes(damaged, bytes));
    const std::wstring out = scratch_ / L"out";
    ScriptedPrompts prompts;
    EXPECT_EQ(Extract(damaged, out, prompts), SfxOutcome::Damaged);
    // The outcome alone is not enough: the entry that failed must not remain on disk either.
    EXPECT_EQ(::GetFileAttributesW((out + L"\\readme.txt").c_str()), INVALID_FILE_ATTRIBUTES);

    // An archive cut short is no archive.
    bytes.resize(std::size_t(layout.archiveOffset) + 30);
    ASSERT_TRUE(SfxTest::WriteBytes(damaged, bytes));
    // Only 30 bytes of archive are left here, and a different output folder keeps this run apart
    // from the first.
    EXPECT_EQ(Extract(damaged, scratch_ / L"out-cut", prompts), SfxOutcome::Damaged);
}

// A file header whose length disagrees with the entry's blocks (0 over data,
// or one byte short) is damage, never an empty or cut file reported extracted.
TEST_F(SfxExtractionTest, AnEntryLengthThatDisagreesWithItsBlocksEndsDamaged)
{
    const std::wstring self = MakeSelfExtractor(L"plain", SfxTest::kNoCrypt);
    const Bytes intact = SfxTest::ReadBytes(self);
    const std::string name = "docs/deep/er/note.txt";
    // Finds the entry by the bytes of its stored name, so the test depends on that name being in
    // the archive as plain text.
    const auto at = std::search(intact.begin(), intact.end(), name.begin(), name.end());
    ASSERT_NE(at, intact.end());
    // The name extra comes first after the file header's 16 bytes.
    const std::size_t header = std::size_t(at - intact.begin()) - 7 - 16;
    // Checks the bytes at the computed place first, so a change of the layout fails here instead
    // of altering some unrelated byte.
    ASSERT_EQ(Bytes(intact.begin() + header, intact.begin() + header + 4), (Bytes{0xE3, 0x90, 0x85, 0x0A}));
    // The note holds the four bytes "note", so 3 is one byte short and 0 claims an empty file over
    // existing data.
    for (const std::uint8_t length : {0, 3}) {
        SCOPED_TRACE(length);
        Bytes bytes = intact;
        bytes[header + 8] = length;
        const std::wstring damaged = scratch_ / L"length.exe";
        ASSERT_TRUE(SfxTest::WriteBytes(damaged, bytes));
        // Each length gets its own folder, so the second case cannot meet anything the first one
        // left.
        const std::wstring out = scratch_ / (L"out-length-" + std::to_wstring(length));
        ScriptedPrompts prompts;
        EXPECT_EQ(Extract(damaged, out, prompts), SfxOutcome::Damaged);
        EXPECT_EQ(::GetFileAttributesW((out + L"\\docs\\deep\\er\\note.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(SfxExtractionTest, AnExistingFileIsKeptUnlessTheUserSaysReplace)
{
    const std::wstring self = MakeSelfExtractor(L"plain", SfxTest::kNoCrypt);
    const std::wstring out = scratch_ / L"out";
    ::CreateDirectoryW(out.c_str(), nullptr);
    const std::wstring existing = out + L"\\readme.txt";
    ASSERT_TRUE(SfxTest::WriteBytes(existing, Bytes{'m', 'i', 'n', 'e'}));

    ScriptedPrompts no;
    no.overwrite = SfxPrompts::Overwrite::No;
    // Keeping a file at the user's wish is no failure: the run still ends as Extracted, and the
    // other entries are written, as the note below shows.
    EXPECT_EQ(Extract(self, out, no), SfxOutcome::Extracted);
    ASSERT_EQ(no.overwriteAsked.size(), 1u);
    EXPECT_EQ(no.overwriteAsked[0], existing);
    EXPECT_EQ(SfxTest::ReadBytes(existing), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(SfxTest::ReadBytes(out + L"\\docs\\deep\\er\\note.txt"), (Bytes{'n', 'o', 't', 'e'}));

    ScriptedPrompts cancel;
    cancel.overwrite = SfxPrompts::Overwrite::Cancel;
    // Cancel at the same question ends the run with a different outcome from No, yet the file is
    // just as untouched.
    EXPECT_EQ(Extract(self, out, cancel), SfxOutcome::Cancelled);
    EXPECT_EQ(SfxTest::ReadBytes(existing), (Bytes{'m', 'i', 'n', 'e'}));

    ScriptedPrompts yes;
    yes.overwrite = SfxPrompts::Overwrite::YesToAll;
    EXPECT_EQ(Extract(self, out, yes), SfxOutcome::Extracted);
    // After the first run all the files of the tree exist, so without the remembered answer there
    // would be a question for each of them.
    EXPECT_EQ(yes.overwriteAsked.size(), 1u) << "asked once for all";
    EXPECT_EQ(SfxTest::TreeContents(out), SfxTest::TreeContents(source_));
}

TEST_F(SfxExtractionTest, AReplacedFileComesBackWhenItsReplacementFails)
{
    const std::wstring self = MakeSelfExtractor(L"aes", SfxTest::kAes256);
    const std::wstring out = scratch_ / L"out";
    ::CreateDirectoryW(out.c_str(), nullptr);
    const std::wstring existing = out + L"\\readme.txt";
    ASSERT_TRUE(SfxTest::WriteBytes(existing, Bytes{'m', 'i', 'n', 'e'}));
    ScriptedPrompts prompts;
    prompts.overwrite = SfxPrompts::Overwrite::Yes;
    // The replacement is agreed to first and the password then fails, with no second one to try.
    // The entry thus fails after the user has already said yes to losing the old file.
    prompts.passwords = {L"wrong"};
    EXPECT_EQ(Extract(self, out, prompts), SfxOutcome::WrongPassword);
    EXPECT_EQ(SfxTest::ReadBytes(existing), (Bytes{'m', 'i', 'n', 'e'}));
    const auto left = SfxTest::TreeContents(out);
    // Counts the files and leaves out the folders. The single one expected is the original readme,
    // so neither a partial replacement nor a second copy may remain.
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const auto& entry) { return entry.first.back() != L'\\'; }),
              1)
        << "nothing set aside is left behind";
}

TEST_F(SfxExtractionTest, RemovingWhatWasExtractedLeavesWhatWasThere)
{
    const std::wstring self = MakeSelfExtractor(L"plain", SfxTest::kNoCrypt);
    const std::wstring out = scratch_ / L"out";
    ::CreateDirectoryW(out.c_str(), nullptr);
    ::CreateDirectoryW((out + L"\\docs").c_str(), nullptr);
    // Both the folder and this file exist before the run, so neither is in its lists of written
    // files and created folders.
    ASSERT_TRUE(SfxTest::WriteBytes(out + L"\\docs\\mine.txt", Bytes{'m'}));
    Sfx::SfxLayout layout;
    ASSERT_TRUE(Sfx::ReadSfxLayout(self.c_str(), layout));
    ScriptedPrompts prompts;
    // Built here instead of through the helper, because removal needs the object that remembers
    // what it wrote.
    Sfx::SfxExtraction extraction(self, layout.archiveOffset, out, prompts);
    ASSERT_EQ(extraction.Run(), SfxOutcome::Extracted);
    extraction.RemoveExtracted();
    const auto left = SfxTest::TreeContents(out);
    // Paths are relative to the destination, which is therefore not listed itself. What remains is
    // the earlier folder and its file, while the entries extracted beside that file are gone.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].first, L"docs\\");
    EXPECT_EQ(left[1].first, L"docs\\mine.txt");

    // A destination the extraction created goes with it.
    const std::wstring fresh = scratch_ / L"fresh\\deeper";
    Sfx::SfxExtraction second(self, layout.archiveOffset, fresh, prompts);
    ASSERT_EQ(second.Run(), SfxOutcome::Extracted);
    second.RemoveExtracted();
    // Checking the upper folder covers both levels, since it can be removed only after "deeper"
    // inside it has gone.
    EXPECT_EQ(::GetFileAttributesW((scratch_ / L"fresh").c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
