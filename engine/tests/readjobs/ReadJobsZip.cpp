// Opening, listing, testing and extracting real ZIP archives through the work
// space with the program's Zip plug-in and coders. The archives and the trees
// Debian's unzip extracts from them are made on the host before these run.

#include "readjobs/ReadJobsSupport.h"

#include "engine/EventIntfOrigin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace ReadJobs;
using srnd::ResultWord;

constexpr ResultWord kIntegrityFailed = 0x2000000;
constexpr ResultWord kGivenUp = 0x2000100;
constexpr ResultWord kStopped = 0xF00;
constexpr ResultWord kOpenedWithNotice = 0x2000003;
constexpr ResultWord kHeaderDamaged = 0x2000200;

// Counts the items created under each name, so a test can see that nothing
// was written twice.
class CountingDevice : public srnd::FolderOutputDevice {
public:
    using FolderOutputDevice::FolderOutputDevice;
    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) override
    {
        ++creates[name ? name : L""];
        return FolderOutputDevice::Create(name, folderFlag, handle, item);
    }
    std::map<std::wstring, int> creates;
};

std::wstring Destination(const std::wstring& test)
{
    return FreshFolder(OutputRoot() + test);
}

std::vector<std::wstring> Files(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    for (const auto& [path, node] : ReadTree(folder)) {
        if (!node.folder)
            files.push_back(path);
    }
    return files;
}

void ExpectProgressInBounds(const Session& session)
{
    for (const auto& [done, total] : session.Progress(srnd::kProgressEntry))
        EXPECT_LE(done, total);
}

struct ZipCase {
    const wchar_t* archive;
    std::vector<std::wstring> volumes;
    const wchar_t* password;
};

class ZipArchiveTable : public ::testing::TestWithParam<ZipCase> {};

// List, test and extract; the tree equals unzip's, file times and the
// read-only attribute included.
TEST_P(ZipArchiveTable, ExtractsWhatUnzipExtracts)
{
    const ZipCase& c = GetParam();
    Session session;
    for (int i = 0; i < 40 && c.password; ++i)
        session.log.passwords.push_back(c.password);
    std::vector<std::wstring> volumes;
    for (const auto& volume : c.volumes)
        volumes.push_back(Fixtures() + volume);
    ASSERT_EQ(session.Open(Fixtures() + c.archive, volumes), 1u);
    EXPECT_FALSE(session.Names().empty());

    EXPECT_EQ(session.TestAll(), 1u);
    const std::wstring destination = Destination(std::wstring(L"table\\") + c.archive);
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), 1u);
    // Folders are stamped after their files are written, as unzip does;
    // folders that are no entries of their own get the time of extraction.
    const std::wstring name = c.archive;
    const bool folderEntries = name != L"utf8.zip" && name != L"zip64.zip" && name != L"split.zip";
    const auto differences = CompareTrees(Fixtures() + c.archive + L".ref", destination, folderEntries);
    for (const auto& line : differences)
        ADD_FAILURE() << std::string(line.begin(), line.end());
    ExpectProgressInBounds(session);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ZipArchiveTable,
    ::testing::Values(ZipCase{L"store.zip", {}, nullptr}, ZipCase{L"deflate.zip", {}, nullptr},
                      ZipCase{L"bzip2.zip", {}, nullptr}, ZipCase{L"lzma.zip", {}, nullptr},
                      ZipCase{L"comment.zip", {}, nullptr}, ZipCase{L"traditional.zip", {}, L"secret"},
                      ZipCase{L"aes128.zip", {}, L"secret"}, ZipCase{L"aes256.zip", {}, L"secret"},
                      ZipCase{L"utf8.zip", {}, nullptr}, ZipCase{L"zip64.zip", {}, nullptr},
                      ZipCase{L"split.zip", {L"split.z01", L"split.z02"}, nullptr}));

TEST(ZipNames, CodePageNameIsReadInTheOemCodePage)
{
    Session session;
    session.space->SetCodePage(437);
    ASSERT_EQ(session.Open(Fixtures() + L"codepage.zip"), 1u);
    const std::wstring destination = Destination(L"codepage");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), 1u);
    Bytes bytes;
    ASSERT_TRUE(ReadFile(destination + L"\\caf\u00e9.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "code page name\n");
}

// Names a Unix tool stored as UTF-8 without saying so: the automatic code page
// reads them as UTF-8, a code page the user picked reads them as it says.
TEST(ZipNames, UnflaggedUtf8NamesFollowTheCodePageChoice)
{
    const std::vector<std::wstring> utf8Names = {L"Cr\u00e8me.txt", L"\ud55c\uae00.txt"};
    auto inCodePage = [](const std::string& bytes, UINT codePage) {
        std::wstring text(bytes.size(), L'\0');
        const int length = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), text.data(),
                                               int(text.size()));
        text.resize(std::size_t(std::max(length, 0)));
        return text;
    };
    struct Case {
        const char* name;
        const wchar_t* archive;
        std::uint32_t codePage; // 0: the work space's automatic choice
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {"automatic", L"utf8-unflagged.zip", 0, utf8Names},
        {"OEM chosen", L"utf8-unflagged.zip", 437,
         {inCodePage("Cr\xC3\xA8me.txt", 437), inCodePage("\xED\x95\x9C\xEA\xB8\x80.txt", 437)}},
        {"949 chosen", L"cp949.zip", 949, {L"\ud55c\uae00.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        if (c.codePage)
            session.space->SetCodePage(c.codePage);
        ASSERT_EQ(session.Open(Fixtures() + c.archive), 1u);
        std::vector<std::wstring> names = session.Names();
        std::sort(names.begin(), names.end());
        std::vector<std::wstring> expected = c.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        const std::wstring destination = Destination(std::wstring(L"names\\") + std::wstring(c.name, c.name + 3));
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), 1u);
        std::vector<std::wstring> files = Files(destination);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, expected);
    }
}

// The one-pass road gives the tree the list-then-extract road gives.
TEST(ZipOnePass, ScanAndExtractGivesTheSameTree)
{
    for (const ZipCase& c : {ZipCase{L"deflate.zip", {}, nullptr}, ZipCase{L"aes256.zip", {}, L"secret"},
                             ZipCase{L"split.zip", {L"split.z01", L"split.z02"}, nullptr}}) {
        SCOPED_TRACE(std::string(c.archive, c.archive + std::wcslen(c.archive)));
        Session session;
        for (int i = 0; i < 40 && c.password; ++i)
            session.log.passwords.push_back(c.password);
        session.archive.AddName(Base::PathString(Fixtures() + c.archive));
        for (const auto& volume : c.volumes)
            session.archive.AddName(Base::PathString(Fixtures() + volume));
        ASSERT_EQ(session.space->OpenFromDevice(*session.archive.GetCallbackTable()), 1u);
        const std::wstring destination = Destination(std::wstring(L"onepass\\") + c.archive);
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.space->ScanAndExtract(*output.GetCallbackTable()), 1u);
        const auto differences = CompareTrees(Fixtures() + c.archive + L".ref", destination);
        for (const auto& line : differences)
            ADD_FAILURE() << std::string(line.begin(), line.end());
        ExpectProgressInBounds(session);
    }
}

TEST(ZipOnePass, ScanAndTestPassesAGoodArchive)
{
    Session session;
    session.archive.AddName(Base::PathString(Fixtures() + L"bzip2.zip"));
    ASSERT_EQ(session.space->OpenFromDevice(*session.archive.GetCallbackTable()), 1u);
    EXPECT_EQ(session.space->ScanAndTest(), 1u);
    EXPECT_TRUE(session.ItemEnds(kIntegrityFailed).empty());
}

// A stored path of 300 characters, which unzip, 7z and tar extract: its
// folders and file are made through the path's long form, with the stored
// bytes, beside an entry of a short path.
TEST(ZipLongPaths, APathBeyondMaxPathIsExtracted)
{
    Session session;
    ASSERT_EQ(session.Open(Fixtures() + L"longpath.zip"), 1u);
    const std::wstring destination = Destination(L"longpath");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), 1u);
    std::wstring stored;
    for (int i = 0; i < 5; ++i)
        stored += L"f" + std::to_wstring(i) + L"x" + std::wstring(47, L'x') + L"\\";
    stored += std::wstring(41, L'n') + L".txt";
    ASSERT_EQ(stored.size(), 300u);
    ASSERT_EQ(destination[1], L':');
    Bytes bytes;
    ASSERT_TRUE(ReadFile(L"\\\\?\\" + destination + L"\\" + stored, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "beyond MAX_PATH\n");
    ASSERT_TRUE(ReadFile(destination + L"\\short.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "short\n");
}

// A wrong answer, then the right one: every file is created once, and the
// tree is right.
TEST(ZipPasswords, WrongThenRightWritesEachFileOnce)
{
    // A wrong password that fails the header check of every entry: one in
    // 256 would pass it and then fail the entry's data instead.
    Bytes wrong;
    ASSERT_TRUE(ReadFile(Fixtures() + L"traditional.zip.wrong", wrong));
    Session session;
    session.log.passwords = {std::wstring(wrong.begin(), wrong.end()), L"secret"};
    for (int i = 0; i < 40; ++i)
        session.log.passwords.push_back(L"secret");
    ASSERT_EQ(session.Open(Fixtures() + L"traditional.zip"), 1u);
    const std::wstring destination = Destination(L"password-retry");
    CountingDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), 1u);
    // (Folders are opened again at the end to be stamped.)
    for (const auto& [name, count] : output.creates) {
        if (!name.empty() && name.back() != L'\\') {
            EXPECT_EQ(count, 1) << std::string(name.begin(), name.end());
        }
    }
    for (const auto& line : CompareTrees(Fixtures() + L"traditional.zip.ref", destination))
        ADD_FAILURE() << std::string(line.begin(), line.end());
}

// A cancel at the prompt ends the job with its word and leaves no file; a
// prompt that gives up fails each encrypted entry and leaves none of them.
TEST(ZipPasswords, CancelAndGiveUpLeaveNoFile)
{
    {
        Session session;
        session.log.refuseAttempt = {{1, kStopped}};
        ASSERT_EQ(session.Open(Fixtures() + L"aes256.zip"), 1u);
        const std::wstring destination = Destination(L"password-cancel");
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), kStopped);
        EXPECT_TRUE(Files(destination).empty());
    }
    {
        Session session;
        session.log.passwords = {L"no", L"nope"};
        session.log.refuseAttempt = {{3, kGivenUp}};
        ASSERT_EQ(session.Open(Fixtures() + L"traditional.zip"), 1u);
        const std::wstring destination = Destination(L"password-give-up");
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), kGivenUp);
        // Only the entry without data, which carries no cipher, is there.
        EXPECT_EQ(Files(destination), (std::vector<std::wstring>{L"empty.txt"}));
        EXPECT_FALSE(session.ItemEnds(kGivenUp).empty());
    }
}

// One byte changed in one entry: that entry fails and leaves nothing, a file
// the user had at its path stays as it was, the others are extracted, and the
// job answers the failure.
TEST(ZipDamage, OneDamagedEntryFailsAloneAndKeepsTheUsersFile)
{
    Bytes archive;
    ASSERT_TRUE(ReadFile(Fixtures() + L"deflate.zip", archive));
    const std::string name = "data/random.bin";
    const auto at = std::search(archive.begin(), archive.end(), name.begin(), name.end());
    ASSERT_NE(at, archive.end());
    const std::size_t header = static_cast<std::size_t>(at - archive.begin()) - 30;
    const std::size_t extra = archive[header + 28] | (archive[header + 29] << 8);
    archive[header + 30 + name.size() + extra + 20000] ^= 0x40;
    const std::wstring damaged = FreshFolder(OutputRoot() + L"damaged-archive") + L"\\damaged.zip";
    ASSERT_TRUE(WriteFile(damaged, archive));

    for (const bool onePass : {false, true}) {
        SCOPED_TRACE(onePass ? "one pass" : "list, then extract");
        Session session;
        const std::wstring destination = Destination(onePass ? L"damaged-one-pass" : L"damaged");
        ::CreateDirectoryW((destination + L"\\data").c_str(), nullptr);
        const Bytes precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
        ASSERT_TRUE(WriteFile(destination + L"\\data\\random.bin", precious));
        srnd::FolderOutputDevice output(destination);
        if (onePass) {
            session.archive.AddName(Base::PathString(damaged));
            ASSERT_EQ(session.space->OpenFromDevice(*session.archive.GetCallbackTable()), 1u);
            EXPECT_EQ(session.space->ScanAndExtract(*output.GetCallbackTable()), kIntegrityFailed);
        } else {
            ASSERT_EQ(session.Open(damaged), 1u);
            EXPECT_EQ(session.ExtractAll(output), kIntegrityFailed);
        }
        Bytes kept;
        ASSERT_TRUE(ReadFile(destination + L"\\data\\random.bin", kept));
        EXPECT_EQ(kept, precious);
        const auto differences = CompareTrees(Fixtures() + L"deflate.zip.ref", destination);
        // Only the kept file differs from unzip's tree (in bytes and time).
        ASSERT_FALSE(differences.empty());
        for (const auto& line : differences)
            EXPECT_TRUE(line == L"content data\\random.bin" || line.rfind(L"time data\\random.bin ", 0) == 0)
                << std::string(line.begin(), line.end());
        const auto failedItems = session.ItemEnds(kIntegrityFailed);
        ASSERT_EQ(failedItems.size(), 1u);
        EXPECT_EQ(session.Names()[failedItems[0]], L"data\\random.bin");
    }
}

// A file at its place that another program holds without sharing: the caller
// is asked (an entry-level Error with 0x1000600, once per attempt); "retry"
// creates it again, any other answer fails that entry alone, a stop answer
// ends the job.
TEST(ZipInUse, AHeldFileIsAskedAboutAndCreatedAgainOnRetry)
{
    constexpr ResultWord kInUse = 0x1000600;
    constexpr ResultWord kRetry = 0x64000101;
    struct Row {
        const wchar_t* name;
        std::vector<ResultWord> answers;   // to each question, in turn
        ResultWord result;
        bool written;
    };
    const Row rows[] = {
        {L"retried", {kRetry, kRetry}, 1, true},   // released before the second retry
        {L"declined", {3072}, kInUse, false},
        {L"stopped", {kStopped}, kStopped, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name, row.name + std::wcslen(row.name)));
        Session session;
        ASSERT_EQ(session.Open(Fixtures() + L"deflate.zip"), 1u);
        const std::wstring destination = Destination(std::wstring(L"in-use-") + row.name);
        ::CreateDirectoryW((destination + L"\\data").c_str(), nullptr);
        const std::wstring held = destination + L"\\data\\random.bin";
        const Bytes mine = {'m', 'i', 'n', 'e'};
        ASSERT_TRUE(WriteFile(held, mine));
        HANDLE holder = ::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        std::size_t asked = 0;
        session.log.answer = [&](std::uint32_t code, void* record) -> ResultWord {
            if (code != srnd::kEventError || static_cast<srnd::ErrorRecord*>(record)->result != kInUse)
                return 1;
            const ResultWord answer = asked < row.answers.size() ? row.answers[asked] : 3072;
            if (++asked == row.answers.size() && holder) {
                ::CloseHandle(holder);
                holder = nullptr;
            }
            return answer;
        };
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), row.result);
        if (holder)
            ::CloseHandle(holder);
        EXPECT_EQ(asked, row.answers.size());
        Bytes now;
        ASSERT_TRUE(ReadFile(held, now));
        Bytes reference;
        ASSERT_TRUE(ReadFile(Fixtures() + L"deflate.zip.ref\\data\\random.bin", reference));
        EXPECT_EQ(now == reference, row.written);
        if (!row.written) {
            EXPECT_EQ(now, mine);
        }
        // The entry's failure is reported by the questions alone, never again.
        std::size_t reported = 0;
        for (const auto& [item, words] : session.ItemResults())
            reported += static_cast<std::size_t>(std::count(words.begin(), words.end(), kInUse));
        EXPECT_EQ(reported, row.answers.size());
        if (row.result == kInUse) {
            // The other entries were extracted all the same.
            const auto differences = CompareTrees(Fixtures() + L"deflate.zip.ref", destination);
            for (const auto& line : differences)
                EXPECT_TRUE(line.find(L"data\\random.bin") != std::wstring::npos)
                    << std::string(line.begin(), line.end());
        }
    }
}

// A stop code left in the job's run state (a device's, when the user would
// not give a volume) ends the extraction after the current entry, with that
// code.
TEST(ZipInUse, AStopCodeLeftByADeviceEndsTheJobAfterTheEntry)
{
    constexpr ResultWord kFileNotFound = 0x1000200;
    Session session;
    ASSERT_EQ(session.Open(Fixtures() + L"deflate.zip"), 1u);
    ASSERT_GT(session.Names().size(), 2u);
    const std::wstring destination = Destination(L"stop-code");
    bool stopped = false;
    session.log.answer = [&](std::uint32_t code, void*) -> ResultWord {
        if (code == srnd::kEventItemEnd && !stopped) {
            stopped = true;
            session.space->SetStopCode(static_cast<std::int32_t>(kFileNotFound));
        }
        return 1;
    };
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), kFileNotFound);
    EXPECT_EQ(session.CountEvents(srnd::kEventItemEnd), 1u) << "no entry after the stop";
}

// Names that try to leave the destination: nothing lands outside it, and
// every entry is either inside it or reported as failed.
TEST(ZipHostile, NothingLeavesTheDestination)
{
    const std::wstring sandbox = FreshFolder(OutputRoot() + L"hostile");
    const std::wstring destination = FreshFolder(sandbox + L"\\dest");
    for (const bool onePass : {false, true}) {
        SCOPED_TRACE(onePass ? "one pass" : "list, then extract");
        RemoveTree(destination);
        FreshFolder(destination);
        Session session;
        srnd::FolderOutputDevice output(destination);
        ResultWord result = 0;
        if (onePass) {
            session.archive.AddName(Base::PathString(Fixtures() + L"hostile.zip"));
            ASSERT_EQ(session.space->OpenFromDevice(*session.archive.GetCallbackTable()), 1u);
            result = session.space->ScanAndExtract(*output.GetCallbackTable());
        } else {
            ASSERT_EQ(session.Open(Fixtures() + L"hostile.zip"), 1u);
            result = session.ExtractAll(output);
        }
        // Everything in the sandbox is inside the destination.
        for (const auto& [path, node] : ReadTree(sandbox))
            EXPECT_EQ(path.rfind(L"dest\\", 0), 0u) << std::string(path.begin(), path.end());
        for (const wchar_t* outside : {L"C:\\drive.txt", L"C:\\abs.txt", L"C:\\escape1.txt"})
            EXPECT_FALSE(Exists(outside));

        // Each entry is in the destination under its safe name, or failed.
        const auto names = session.Names();
        const auto results = session.ItemResults();
        const auto events = session.log.Events();
        std::uint32_t refused = 0;
        for (std::uint32_t i = 0; i < names.size(); ++i) {
            const bool there = Exists(destination + L"\\" + names[i]);
            bool failed = false;
            for (const auto& [item, words] : results) {
                if (item == i)
                    failed = std::any_of(words.begin(), words.end(), [](ResultWord w) { return !(w & 1); });
            }
            for (const auto& event : events) {
                if (event.code == srnd::kEventItemEnd && event.words[0] == i && !(event.words[2] & 1))
                    failed = true;
            }
            EXPECT_TRUE(there || failed) << std::string(names[i].begin(), names[i].end());
            refused += failed ? 1 : 0;
        }
        // The file and the folder of one name cannot both be there.
        EXPECT_GE(refused, 1u);
        EXPECT_FALSE(result & 1);
    }
}

// The one-pass road never passes the marking step where watched names are
// held back, so it checks each entry itself: a disguised program is not
// written while the gate is set, the other entries are.
TEST(ZipOnePass, WatchedEntryIsHeldBack)
{
    Session session;
    session.space->SetCheckDoubleExtensions(true);
    session.space->SetWatchGate(1);
    session.archive.AddName(Base::PathString(Fixtures() + L"watched.zip"));
    ASSERT_EQ(session.space->OpenFromDevice(*session.archive.GetCallbackTable()), 1u);
    const std::wstring destination = Destination(L"watched");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.space->ScanAndExtract(*output.GetCallbackTable()), 1u);
    EXPECT_EQ(Files(destination), (std::vector<std::wstring>{L"notes.txt"}));
    EXPECT_EQ(session.space->GetWatchFound(), 1u);
    EXPECT_EQ(session.space->GetWatchKind(), static_cast<std::uint32_t>(srnd::kWatchedDoubleExtension));
    EXPECT_EQ(session.ItemEnds(0x401).size(), 1u);
}

// A ZIP whose central directory is cut off is rebuilt from its local headers
// and extracts as before (the external attributes live only in the lost
// directory, so the read-only mark is gone).
TEST(ZipRestore, ArchiveWithoutDirectoryIsRestoredAndExtracted)
{
    Session session;
    session.archive.AddName(Base::PathString(Fixtures() + L"cut.zip"));
    ASSERT_EQ(session.space->PrepareRestore(*session.archive.GetCallbackTable(), L"Zip"), 1u);
    ASSERT_EQ(session.space->RunPendingOpen(), 1u);
    const std::wstring destination = Destination(L"restore");
    srnd::FolderOutputDevice output(destination);
    // What was restored comes out, and the job still says the archive was damaged.
    EXPECT_EQ(session.ExtractAll(output), kOpenedWithNotice);
    const auto differences = CompareTrees(Fixtures() + L"deflate.zip.ref", destination);
    for (const auto& line : differences)
        EXPECT_EQ(line, L"read-only locked.txt");
}

// A ZIP whose directory is cut off opens from its local headers, but open,
// test and extract all answer the warning word, never plain success.
TEST(ZipRestore, CutDirectoryAnswersTheWarningOnOpenTestAndExtract)
{
    Session session;
    ASSERT_EQ(session.Open(Fixtures() + L"cut.zip"), kOpenedWithNotice);
    EXPECT_FALSE(session.Names().empty());
    EXPECT_EQ(session.TestAll(), kOpenedWithNotice);
    const std::wstring destination = Destination(L"cut-open");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), kOpenedWithNotice);
    EXPECT_FALSE(Files(destination).empty());
}

// "a", "a.", "a " and "A" are one file to Windows: each entry keeps a file
// of its own, none replaces another.
TEST(ZipFolderDevice, NamesWindowsTakesAsOneAreNeverWrittenOverEachOther)
{
    Session session;
    ASSERT_EQ(session.Open(Fixtures() + L"clash.zip"), 1u);
    const std::wstring destination = Destination(L"clash");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), 1u);
    std::vector<std::string> contents;
    for (const std::wstring& file : Files(destination)) {
        Bytes bytes;
        ASSERT_TRUE(ReadFile(destination + L"\\" + file, bytes));
        contents.emplace_back(bytes.begin(), bytes.end());
        // Written as Windows keeps names, without trailing dots or blanks.
        EXPECT_NE(file.back(), L'.');
        EXPECT_NE(file.back(), L' ');
    }
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"blank", "dot", "plain", "upper"}));
}

// An entry's data is never dropped for a folder bit: a file whose attribute
// word has every bit set comes out as that file, and a folder entry that
// states data is reported damaged rather than made an empty folder.
TEST(ZipFolderBit, AnEntryWithDataIsAFileOrReportedDamaged)
{
    Session session;
    ASSERT_EQ(session.Open(Fixtures() + L"folderbit.zip"), 1u);
    EXPECT_EQ(session.Names(), (std::vector<std::wstring>{L"data.txt", L"dirdata\\", L"plain.txt"}));
    const std::wstring destination = Destination(L"folderbit");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), kHeaderDamaged);
    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += "data behind a damaged attribute word\n";
    Bytes bytes;
    ASSERT_TRUE(ReadFile(destination + L"\\data.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    EXPECT_TRUE(Exists(destination + L"\\plain.txt"));
    EXPECT_EQ(session.ItemEnds(kHeaderDamaged), (std::vector<std::uint32_t>{1}));
}

// Characters Windows cannot hold in a name become '_', as ':' does: every
// entry is written, under its safe name.
TEST(ZipNames, CharactersWindowsCannotHoldBecomeUnderscores)
{
    Session session;
    ASSERT_EQ(session.Open(Fixtures() + L"unsafe.zip"), 1u);
    const std::vector<std::wstring> safe = {L"pipe_name.txt", L"q_uote.txt", L"a_b_c.txt", L"star_.txt",
                                            L"what_.txt",     L"tab_name.txt", L"a_b.txt"};
    EXPECT_EQ(session.Names(), safe);
    const std::wstring destination = Destination(L"unsafe");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), 1u);
    std::vector<std::wstring> sorted = safe;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Files(destination), sorted);
}

}  // namespace
