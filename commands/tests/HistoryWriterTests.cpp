// The extraction-history writer against a database made from the installer's
// schema, read back straight through SQLite.

#include "commands/HistoryWriter.h"
#include "HistoryTestDatabase.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using MektoTest::QueryRows;
using MektoTest::Rows;
using MektoTest::ScratchFolder;
using MektoTest::Utf8;

namespace {

// Hangul "한글" composed (form C) and as conjoining jamo (form D).
const std::wstring kHangulNfc = L"\xD55C\xAE00.zip";
// The two syllables decompose into three jamo each, so D55C is AC00 + (18 * 21 + 0) * 28 + 4, with
// 18, 0 and 4 the offsets of 1112, 1161 and 11AB. The dot after the last escape matters: a hex
// escape runs on as long as hex digits follow.
const std::wstring kHangulNfd = L"\x1112\x1161\x11AB\x1100\x1173\x11AF.zip";

// googletest builds a new fixture object for each test, so every case starts on an empty database
// and its first archive gets key 1. The expected key literals below rest on that.
class HistoryWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database has to exist before Open, which does not create a missing one. A failed
        // assertion in SetUp keeps the test body from running.
        database_ = MektoTest::CreateHistoryDatabase(folder_);
        ASSERT_TRUE(writer_.Open(database_));
    }

    // Puts a real file on disk and answers its path. BeginArchive takes size and write time from
    // the file itself, so a made-up path would be refused.
    std::wstring Archive(const std::wstring& name, std::string_view bytes = "archive bytes")
    {
        return folder_.WriteFile(name, bytes);
    }

    // Reads through a second, read-only connection, so it sees committed rows alone. Rows the
    // writer still holds back for an open archive do not show up here.
    Rows Query(const std::string& sql) const { return QueryRows(database_, sql); }

    // Members are destroyed in reverse order of declaration, so writer_ goes before the folder
    // that holds its database file. Keep the folder first.
    ScratchFolder folder_;
    std::wstring database_;
    HistoryWriter writer_;
};

TEST(HistoryKey, ChecksumCoversPathSizeAndWriteTime)
{
    // zlib.crc32(b"C:\\a\\b.zip?12340123456789ABCDEF") on the host.
    FILETIME written = {0x89ABCDEF, 0x01234567};
    // FILETIME lists its low half first, while the hashed text has the high half first: path, "?",
    // size 1234 in decimal, then 01234567 and 89ABCDEF as 16 hex digits with the leading zero
    // kept.
    EXPECT_EQ(0x33379AD6u, ComputeFileKeyCrc(L"C:\\a\\b.zip", 1234, written));
}

TEST(HistoryTexts, FoldersAndFilePathsAsStored)
{
    const struct {
        const wchar_t* given;
        const wchar_t* folder;
        const wchar_t* file;
    } cases[] = {
        {L"C:\\out\\", L"C:\\out", L"C:\\out\\"},
        {L"C:\\out\\\\", L"C:\\out", L"C:\\out\\"},
        {L"C:\\", L"C:\\", L"C:\\"},
        {L"C:", L"C:", L"C:"},
        {L"D:\\a\\\\b\\\\\\\\c.txt", L"D:\\a\\\\b\\\\\\\\c.txt", L"D:\\a\\b\\c.txt"},
        {L"\\\\server\\share\\\\x.txt", L"\\\\server\\share\\\\x.txt", L"\\\\server\\share\\x.txt"},
        {L"\\\\\\server\\x", L"\\\\\\server\\x", L"\\\\server\\x"},
        {L"\\\\?\\C:\\deep\\\\x", L"\\\\?\\C:\\deep\\\\x", L"\\\\?\\C:\\deep\\x"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(item.folder, HistoryFolderText(item.given)) << Utf8(item.given);
        EXPECT_EQ(item.file, HistoryFilePathText(item.given)) << Utf8(item.given);
    }
}

TEST_F(HistoryWriterTest, TwoArchivesGetTheirOwnKeysItemsAndSummaries)
{
    // The contents are 5 and 10 bytes long, which are the ArchiveSize values expected further
    // down.
    const std::wstring first = Archive(L"first.zip", "12345");
    const std::wstring second = Archive(L"second.zip", "1234567890");

    ASSERT_TRUE(writer_.BeginArchive(first));
    EXPECT_EQ(1, writer_.GetCurrentKey());
    EXPECT_TRUE(writer_.WriteItem(L"C:\\out\\\\a.txt", 0));
    // The column holds a signed number: 0x80004005 is 2147500037 unsigned, and minus 2^32 that
    // gives the -2147467259 read back below.
    EXPECT_TRUE(writer_.WriteItem(L"C:\\out\\b.txt", static_cast<std::int32_t>(0x80004005)));
    // The three numbers land in ExtractionInfo in this order, after the destination, whose
    // trailing backslash is dropped on the way. The last one is ExtractedCount.
    ASSERT_TRUE(writer_.EndArchive(L"C:\\out\\", 300, 25, 2));

    ASSERT_TRUE(writer_.BeginArchive(second));
    EXPECT_EQ(2, writer_.GetCurrentKey());
    EXPECT_TRUE(writer_.WriteItem(L"C:\\", 0));
    ASSERT_TRUE(writer_.EndArchive(L"C:\\", 10, 7, 1));

    std::string folder = Utf8(folder_.Path());
    // The scratch path ends in a backslash and ArchiveDirectory is stored without one.
    folder.pop_back();
    EXPECT_EQ((Rows{{"1", folder, "first.zip", "5"}, {"2", folder, "second.zip", "10"}}),
              Query("SELECT ArchiveIndex, ArchiveDirectory, ArchiveName, ArchiveSize FROM ArchiveInfo"));
    // SELECT * also pins the number and order of the schema's columns; a column added to the table
    // would break this comparison.
    EXPECT_EQ((Rows{{"1", "C:\\out", "300", "25", "2"}, {"2", "C:\\", "10", "7", "1"}}),
              Query("SELECT * FROM ExtractionInfo ORDER BY ArchiveIndex"));
    EXPECT_EQ((Rows{{"1", "C:\\out\\a.txt", "0"}, {"1", "C:\\out\\b.txt", "-2147467259"}, {"2", "C:\\", "0"}}),
              Query("SELECT * FROM ExtractFilesInfo ORDER BY rowid"));

    // The stored checksum is the key of the file as it is now, never negative.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(::GetFileAttributesExW(second.c_str(), GetFileExInfoStandard, &data));
    // Recomputed from the file's present size and write time, so the file must stay untouched
    // between BeginArchive and this check. The unsigned result is compared as text, which a value
    // stored as signed 32-bit would fail whenever its top bit is set.
    EXPECT_EQ(std::to_string(ComputeFileKeyCrc(second, 10, data.ftLastWriteTime)),
              Query("SELECT ArchiveCRC FROM ArchiveInfo WHERE ArchiveIndex = 2")[0][0]);
    // Length is what gets checked, 4 + 5 * 2 digits and 5 separators. A missing date reads as
    // "NULL", 4 characters, and fails too.
    const Rows dates = Query("SELECT CreatedDate, ModifiedDate FROM ArchiveInfo");
    for (const auto& row : dates)
        for (const auto& date : row)
            EXPECT_EQ(19u, date.size()) << date;  // "YYYY-MM-DD hh:mm:ss"
}

// An item whose file a later item of the same name replaced keeps one row,
// its first success row amended; the replacing item's row stays a success.
// Two replacements of one path amend its successes in the order written.
TEST_F(HistoryWriterTest, AnAmendedItemKeepsOneRowThatSaysWhatBecameOfIt)
{
    // Has its top bit set, so as a signed value it is -1605173089; the expected text further down
    // is made from the same signed constant.
    constexpr std::int32_t kReplaced = static_cast<std::int32_t>(0xA053009F);
    ASSERT_TRUE(writer_.BeginArchive(Archive(L"clash.zip")));
    // The five items make rows 1 to 5: a failure, a success, another path, and two more successes.
    // Their order decides which rows the amendments below reach.
    EXPECT_TRUE(writer_.WriteItem(L"C:\\out\\a.txt", static_cast<std::int32_t>(0x80004005)));
    EXPECT_TRUE(writer_.WriteItem(L"C:\\out\\a.txt", 0));
    EXPECT_TRUE(writer_.WriteItem(L"C:\\out\\b.txt", 0));
    EXPECT_TRUE(writer_.WriteItem(L"C:\\out\\a.txt", 0));
    EXPECT_TRUE(writer_.WriteItem(L"C:\\out\\a.txt", 0));
    // Reaches row 2: row 1 has the same path but is no success. The doubled backslash shows that
    // the path is cleaned up before it is matched, just as when it was written.
    EXPECT_TRUE(writer_.AmendItem(L"C:\\out\\\\a.txt", kReplaced));
    // Row 2 is no longer a success, so the same call now moves on to row 4. Row 3 is passed over
    // for its path, and row 5 stays 0.
    EXPECT_TRUE(writer_.AmendItem(L"C:\\out\\a.txt", kReplaced));
    // A path without a success row has nothing to amend.
    EXPECT_FALSE(writer_.AmendItem(L"C:\\out\\c.txt", kReplaced));
    ASSERT_TRUE(writer_.EndArchive(L"C:\\out", 30, 1, 2));
    const std::string replaced = std::to_string(kReplaced);
    EXPECT_EQ((Rows{{"C:\\out\\a.txt", "-2147467259"},
                    {"C:\\out\\a.txt", replaced},
                    {"C:\\out\\b.txt", "0"},
                    {"C:\\out\\a.txt", replaced},
                    {"C:\\out\\a.txt", "0"}}),
              Query("SELECT ExtractedFilePath, ExtractedResult FROM ExtractFilesInfo ORDER BY rowid"));

    // Nothing is amended outside an archive's rows.
    EXPECT_FALSE(writer_.AmendItem(L"C:\\out\\a.txt", kReplaced));
}

TEST_F(HistoryWriterTest, NamesAreStoredInBothFormsAndAsGiven)
{
    // Each case gives a name and its two expected normal forms. Names with nothing to compose or
    // decompose are the same in all three. The emoji is a surrogate pair that has to come out as
    // one character, U+1F4E6, and not as two halves.
    const struct {
        std::wstring name;
        std::wstring nfc;
        std::wstring nfd;
    } cases[] = {
        {kHangulNfc, kHangulNfc, kHangulNfd},
        {kHangulNfd, kHangulNfc, kHangulNfd},
        {L"it's 100%_ done.zip", L"it's 100%_ done.zip", L"it's 100%_ done.zip"},
        {L"'); DROP TABLE ArchiveInfo; --.zip", L"'); DROP TABLE ArchiveInfo; --.zip",
         L"'); DROP TABLE ArchiveInfo; --.zip"},
        {L"emoji \xD83D\xDCE6.zip", L"emoji \xD83D\xDCE6.zip", L"emoji \xD83D\xDCE6.zip"},
    };
    // Counts in step with the writer's keys, so it serves both as the name of the case's own
    // folder and as the ArchiveIndex to query. A case that did not record an archive would put the
    // two out of step.
    std::int64_t key = 0;
    for (const auto& item : cases) {
        const std::wstring folder = folder_ / std::to_wstring(++key);
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring path = folder + L"\\" + item.name;
        ASSERT_TRUE(writer_.BeginArchive(folder_.WriteFile(std::to_wstring(key) + L"\\" + item.name, "x")))
            << Utf8(item.name);
        // Windows keeps double quotes out of file names, but an item name may hold them.
        ASSERT_TRUE(writer_.WriteItem(L"C:\\out\\\"" + item.name, 0));
        ASSERT_TRUE(writer_.EndArchive(L"C:\\out", 1, 1, 1));
        const std::string where = " WHERE ArchiveIndex = " + std::to_string(key);
        // ArchiveName keeps the form the file had on disk, so the second case reads back as jamo
        // here while its NFCName is composed.
        EXPECT_EQ((Rows{{Utf8(item.name)}}), Query("SELECT ArchiveName FROM ArchiveInfo" + where));
        EXPECT_EQ((Rows{{Utf8(item.nfc), Utf8(item.nfd)}}),
                  Query("SELECT NFCName, NFDName FROM ArchiveNameInfo" + where))
            << Utf8(item.name);
        EXPECT_EQ((Rows{{Utf8(L"C:\\out\\\"" + item.name)}}),
                  Query("SELECT ExtractedFilePath FROM ExtractFilesInfo" + where));
    }
    // That the table can still be counted, with all five archives in it, shows that the name
    // holding SQL text was stored as data and not run.
    EXPECT_EQ((Rows{{"5"}}), Query("SELECT count(*) FROM ArchiveInfo"));
}

// Archive records and file rows have different lifetimes: BeginArchive commits the record at once,
// while file rows reach the database for good with EndArchive.
TEST_F(HistoryWriterTest, UnfinishedArchiveLeavesNoFileRows)
{
    ASSERT_TRUE(writer_.BeginArchive(Archive(L"cut.zip")));
    ASSERT_TRUE(writer_.WriteItem(L"C:\\out\\a.txt", 0));
    // A new archive begins without the first one's end, as after a crash of
    // the job; then the program goes without ending the second one either.
    ASSERT_TRUE(writer_.BeginArchive(Archive(L"next.zip")));
    ASSERT_TRUE(writer_.WriteItem(L"C:\\out\\b.txt", 0));
    // Closing drops the open archive's rows instead of committing them.
    writer_.Close();

    EXPECT_EQ((Rows{{"0"}}), Query("SELECT count(*) FROM ExtractFilesInfo"));
    // The archive records themselves were written before their files.
    EXPECT_EQ((Rows{{"1", "NULL"}, {"2", "NULL"}}),
              Query("SELECT ArchiveIndex, ExtractedDestination FROM ExtractionInfo ORDER BY ArchiveIndex"));

    // A fresh connection carries on with the next key.
    ASSERT_TRUE(writer_.Open(database_));
    ASSERT_TRUE(writer_.BeginArchive(Archive(L"third.zip")));
    // Keys 1 and 2 stay taken by the unfinished archives, whose records are still there, so
    // numbering does not start over or fill a gap.
    EXPECT_EQ(3, writer_.GetCurrentKey());
    ASSERT_TRUE(writer_.WriteItem(L"C:\\out\\c.txt", 0));
    ASSERT_TRUE(writer_.EndArchive(L"C:\\out", 1, 1, 1));
    EXPECT_EQ((Rows{{"3", "C:\\out\\c.txt"}}), Query("SELECT ArchiveIndex, ExtractedFilePath FROM ExtractFilesInfo"));
}

TEST_F(HistoryWriterTest, FailedArchiveRecordStopsTheWritingUntilReopened)
{
    // The trigger is added over another connection and makes one of the inserts behind
    // BeginArchive fail, so the test can see whether the rest of the record is rolled back with
    // it.
    ASSERT_EQ(SQLITE_OK, MektoTest::RunSql(database_, "CREATE TRIGGER refuse BEFORE INSERT ON ExtractionInfo "
                                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    ::SetLastError(0);
    EXPECT_FALSE(writer_.BeginArchive(Archive(L"a.zip")));
    // The last error was cleared beforehand, so this value must come from the failed call and not
    // from an earlier one.
    EXPECT_EQ(kHistoryWriterError, ::GetLastError());
    EXPECT_FALSE(writer_.WriteItem(L"C:\\out\\a.txt", 0));
    EXPECT_EQ(kHistoryWriterError, ::GetLastError());
    EXPECT_FALSE(writer_.EndArchive(L"C:\\out", 1, 1, 1));
    // The whole record went: no archive row is left without its summary.
    EXPECT_EQ((Rows{{"0", "0", "0"}}), Query("SELECT (SELECT count(*) FROM ArchiveInfo), (SELECT count(*) FROM "
                                             "ArchiveNameInfo), (SELECT count(*) FROM ExtractFilesInfo)"));

    ASSERT_EQ(SQLITE_OK, MektoTest::RunSql(database_, "DROP TRIGGER refuse"));
    // The cause is gone, yet the writer still refuses: such a failure sticks until Open is called
    // again. A busy database, tested further down, does not have this effect.
    EXPECT_FALSE(writer_.BeginArchive(Archive(L"b.zip")));
    ASSERT_TRUE(writer_.Open(database_));
    EXPECT_TRUE(writer_.BeginArchive(Archive(L"b.zip")));
}

TEST_F(HistoryWriterTest, ArchivePathThatIsNoFileWritesNothing)
{
    // Here the caller gets the Windows error for the path, not kHistoryWriterError. A missing file
    // and a missing parent folder are told apart, and an existing folder counts as access denied.
    const struct {
        std::wstring path;
        DWORD error;
    } cases[] = {
        {folder_ / L"missing.zip", ERROR_FILE_NOT_FOUND},
        {folder_.Path(), ERROR_ACCESS_DENIED},
        {folder_ / L"no-folder\\x.zip", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& item : cases) {
        ::SetLastError(0);
        EXPECT_FALSE(writer_.BeginArchive(item.path)) << Utf8(item.path);
        EXPECT_EQ(item.error, ::GetLastError()) << Utf8(item.path);
    }
    // The path is checked before anything is inserted, so no key is used up either.
    EXPECT_EQ((Rows{{"0"}}), Query("SELECT count(*) FROM ArchiveInfo"));
    // The connection is still good for the next archive.
    EXPECT_TRUE(writer_.BeginArchive(Archive(L"real.zip")));
}

// SQLite's own open is lazy and does not look at the file's contents. For Open to refuse the 4096
// bytes of "x" at the end of this test, it has to make SQLite read the file.
TEST(HistoryWriterOpen, MissingDatabaseIsNotCreatedAndLaterCallsFail)
{
    ScratchFolder folder;
    const std::wstring path = folder / L"extraction_history.db";
    HistoryWriter writer;
    EXPECT_FALSE(writer.Open(path));
    // Opening with SQLite's create flag would leave an empty file behind; the path must still be
    // absent.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(path.c_str()));
    ::SetLastError(0);
    // The archive is a real file, so the refusal comes from the lacking connection and not from
    // the path.
    EXPECT_FALSE(writer.BeginArchive(folder.WriteFile(L"a.zip", "x")));
    EXPECT_EQ(kHistoryWriterError, ::GetLastError());

    // A file that is no database fails at the open, not at the first archive.
    EXPECT_FALSE(writer.Open(folder.WriteFile(L"not-a-db.db", std::string(4096, 'x'))));
}

TEST_F(HistoryWriterTest, ProcessWriterKeepsOneConnection)
{
    // The free functions take no writer: they share one behind the scenes, so they must be called
    // in the order open, begin, items, end, close. The fixture's writer_ is open on the same file
    // meanwhile but idle.
    ASSERT_TRUE(OpenHistoryDb(database_));
    ASSERT_TRUE(BeginHistoryArchive(Archive(L"a.zip")));
    ASSERT_TRUE(WriteHistoryItem(L"C:\\x\\\\y", 5));
    ASSERT_TRUE(EndHistoryArchive(L"C:\\x\\", 1, 2, 3));
    CloseHistoryDb();
    ::SetLastError(0);
    EXPECT_FALSE(BeginHistoryArchive(Archive(L"b.zip")));
    EXPECT_EQ(kHistoryWriterError, ::GetLastError());
    EXPECT_EQ((Rows{{"1", "C:\\x\\y", "5"}}), Query("SELECT * FROM ExtractFilesInfo"));
}

// Mekto and Kestrix record at once: each holds its archive open while the
// other begins, writes and ends its own.
TEST_F(HistoryWriterTest, InterleavedWritersKeepRowsOnTheirOwnArchives)
{
    HistoryWriter other;
    ASSERT_TRUE(other.Open(database_));
    // SQLite lets one connection write at a time. With waits this short, a writer that kept the
    // write lock between BeginArchive and EndArchive would make the other one's calls fail instead
    // of merely slowing them down.
    writer_.SetBusyTimeout(100);
    other.SetBusyTimeout(100);

    ASSERT_TRUE(writer_.BeginArchive(Archive(L"mekto.zip")));
    ASSERT_TRUE(other.BeginArchive(Archive(L"kestrix.zip")));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(writer_.WriteItem(L"C:\\m\\" + std::to_wstring(i), 0));
        ASSERT_TRUE(other.WriteItem(L"C:\\k\\" + std::to_wstring(i), 0));
    }
    // Ended in the opposite order to their beginning, so the second archive's rows can come first
    // in the file. The queries below therefore sort by ArchiveIndex.
    ASSERT_TRUE(other.EndArchive(L"C:\\k", 3, 1, 3));
    ASSERT_TRUE(writer_.EndArchive(L"C:\\m", 3, 1, 3));

    EXPECT_EQ((Rows{{"1", "mekto.zip"}, {"2", "kestrix.zip"}}), Query("SELECT ArchiveIndex, ArchiveName FROM ArchiveInfo"));
    EXPECT_EQ((Rows{{"1", "C:\\m\\0"}, {"1", "C:\\m\\1"}, {"1", "C:\\m\\2"},
                    {"2", "C:\\k\\0"}, {"2", "C:\\k\\1"}, {"2", "C:\\k\\2"}}),
              Query("SELECT ArchiveIndex, ExtractedFilePath FROM ExtractFilesInfo ORDER BY ArchiveIndex, rowid"));
    EXPECT_EQ((Rows{{"1", "C:\\m"}, {"2", "C:\\k"}}),
              Query("SELECT ArchiveIndex, ExtractedDestination FROM ExtractionInfo ORDER BY ArchiveIndex"));
}

TEST_F(HistoryWriterTest, BusyDatabaseIsReportedAndTheNextArchiveRecorded)
{
    writer_.SetBusyTimeout(50);
    sqlite3* holder = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(Utf8(database_).c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr));
    // An exclusive transaction keeps other connections from writing until its COMMIT, so the
    // writer runs into its 50 ms timeout.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));

    ::SetLastError(0);
    EXPECT_FALSE(writer_.BeginArchive(Archive(L"a.zip")));
    EXPECT_EQ(kHistoryWriterError, ::GetLastError());
    EXPECT_EQ(SQLITE_BUSY, writer_.GetLastDatabaseResult());

    // Busy at the end: the archive's rows are reported lost, not dropped quietly.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr));
    // Works without a new Open, since being busy does not put the writer out of use.
    ASSERT_TRUE(writer_.BeginArchive(Archive(L"b.zip")));
    ASSERT_TRUE(writer_.WriteItem(L"C:\\out\\b.txt", 0));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
    // The archive's record was committed by BeginArchive before the lock was taken; what fails
    // here is the storing of its file rows and summary.
    EXPECT_FALSE(writer_.EndArchive(L"C:\\out", 1, 1, 1));
    EXPECT_EQ(SQLITE_BUSY, writer_.GetLastDatabaseResult());
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close_v2(holder);

    ASSERT_TRUE(writer_.BeginArchive(Archive(L"c.zip")));
    ASSERT_TRUE(writer_.WriteItem(L"C:\\out\\c.txt", 0));
    ASSERT_TRUE(writer_.EndArchive(L"C:\\out", 1, 1, 1));
    // The join starts from file rows, so b.zip, recorded but without any, is absent. Its lost rows
    // must not turn up under c.zip either.
    EXPECT_EQ((Rows{{"c.zip", "C:\\out\\c.txt"}}),
              Query("SELECT ArchiveName, ExtractedFilePath FROM ExtractFilesInfo JOIN ArchiveInfo USING (ArchiveIndex)"));
}

TEST_F(HistoryWriterTest, WritersOnTwoThreadsKeepEveryRowOnItsArchive)
{
    constexpr int kArchives = 12;
    // The last query of this test has the same number written out as ExtractedCount = 4, so change
    // both together.
    constexpr int kItems = 4;
    // Both threads count into this, hence the atomic. The threads record no assertions themselves;
    // the main thread checks the sum after joining them.
    std::atomic<int> failures{0};
    // Each thread opens a writer of its own; a writer's current key and open archive are state
    // that two threads must not share. What is captured by reference is only read, apart from the
    // counter.
    auto record = [&](const wchar_t* tag) {
        HistoryWriter writer;
        if (!writer.Open(database_)) {
            ++failures;
            return;
        }
        for (int archive = 0; archive < kArchives; ++archive) {
            const std::wstring name = std::wstring(tag) + std::to_wstring(archive) + L".zip";
            if (!writer.BeginArchive(folder_ / name)) {
                ++failures;
                continue;
            }
            // Results of WriteItem are not looked at here, because a lost row shows in the total
            // below.
            for (int item = 0; item < kItems; ++item)
                writer.WriteItem(L"C:\\out\\" + name + L"\\" + std::to_wstring(item), 0);
            if (!writer.EndArchive(L"C:\\out", kItems, 1, kItems))
                ++failures;
        }
    };
    // The files have to be there before the threads start, as BeginArchive refuses a missing one.
    for (int archive = 0; archive < kArchives; ++archive) {
        Archive(L"m" + std::to_wstring(archive) + L".zip");
        Archive(L"k" + std::to_wstring(archive) + L".zip");
    }
    std::thread mekto(record, L"m");
    std::thread kestrix(record, L"k");
    mekto.join();
    kestrix.join();
    EXPECT_EQ(0, failures.load());

    // 2 threads * 12 archives * 4 items = 96 rows. The next query builds a pattern such as
    // C:\out\m0.zip\% for each row; LIKE has no escape character by default, so the backslashes
    // stand for themselves.
    EXPECT_EQ((Rows{{std::to_string(2 * kArchives * kItems)}}), Query("SELECT count(*) FROM ExtractFilesInfo"));
    // Every file row names the archive it hangs on.
    EXPECT_EQ((Rows{{"0"}}), Query("SELECT count(*) FROM ExtractFilesInfo f JOIN ArchiveInfo a USING "
                                   "(ArchiveIndex) WHERE f.ExtractedFilePath NOT LIKE 'C:\\out\\' || "
                                   "a.ArchiveName || '\\%'"));
    EXPECT_EQ((Rows{{std::to_string(2 * kArchives)}}),
              Query("SELECT count(*) FROM ExtractionInfo e JOIN ArchiveInfo a USING (ArchiveIndex) "
                    "WHERE e.ExtractedCount = 4"));
}

TEST(SqliteWrapper, StatementResultsAndColumnRange)
{
    ScratchFolder folder;
    const std::wstring path = MektoTest::CreateHistoryDatabase(folder);
    sqliteDatabase database;
    ASSERT_TRUE(database.Open(Utf8(path)));

    // Execute is for statements that give no rows: one that does is reported as misuse, while SQL
    // that cannot be prepared gives SQLITE_ERROR.
    EXPECT_FALSE(database.Execute("SELECT 1"));
    EXPECT_EQ(SQLITE_MISUSE, database.GetLastResult());
    EXPECT_FALSE(database.Execute("INSERT INTO Missing VALUES (1)"));
    EXPECT_EQ(SQLITE_ERROR, database.GetLastResult());
    // The values are bound to the question marks, so the quote in a'b needs no doubling.
    EXPECT_TRUE(database.Execute("INSERT INTO ExtractFilesInfo VALUES (?, ?, ?)", {std::int64_t{7}, "a'b", std::int64_t{-1}}));

    // A result comes back already standing on its first row, so columns are read before any Next.
    // With a single row, the first Next answers false.
    auto rows = database.Query("SELECT ArchiveIndex, ExtractedFilePath FROM ExtractFilesInfo");
    ASSERT_TRUE(rows);
    EXPECT_EQ(7, rows->GetInt64(0));
    EXPECT_EQ("a'b", rows->GetText(1));
    // Two columns were selected, so 1 is the highest index; the wrapper throws where SQLite itself
    // would leave the result undefined.
    EXPECT_THROW(rows->GetInt64(2), std::runtime_error);
    EXPECT_FALSE(rows->Next());

    // An empty result looks like a failed query, both being false. GetLastResult tells them apart:
    // SQLITE_OK means there were simply no rows.
    EXPECT_FALSE(database.Query("SELECT * FROM ExtractFilesInfo WHERE ArchiveIndex = 8"));
    EXPECT_EQ(SQLITE_OK, database.GetLastResult());
}

} // namespace

namespace {

// Run by ctest between the host's make and check steps (HistoryHostCheck.cmake),
// which hand over the folder; skipped when run on its own.
TEST(HistoryHost, RecordsTheHostsArchives)
{
    wchar_t folder[MAX_PATH] = {};
    // Zero means the variable is not set, which is the normal case outside the cross-check.
    if (!::GetEnvironmentVariableW(L"MEKTO_HISTORY_HOST_DIR", folder, MAX_PATH))
        GTEST_SKIP() << "runs inside the host cross-check only";
    HistoryWriter writer;
    ASSERT_TRUE(writer.Open(std::wstring(folder) + L"\\extraction_history.db"));

    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    // FindFirstFileW already fills in the first entry, so the loop takes the name before asking
    // for the next one.
    Base::UniqueFindHandle search(::FindFirstFileW((std::wstring(folder) + L"\\archives\\*.zip").c_str(), &entry));
    ASSERT_TRUE(search);
    do
        names.push_back(entry.cFileName);
    while (::FindNextFileW(search.get(), &entry));
    ASSERT_EQ(3u, names.size());

    for (const std::wstring& name : names) {
        // The doubled backslash before the name is deliberate input: Windows still finds the file,
        // and the stored directory and name have to cope with it.
        ASSERT_TRUE(writer.BeginArchive(std::wstring(folder) + L"\\archives\\\\" + name)) << Utf8(name);
        const std::int64_t key = writer.GetCurrentKey();
        const std::wstring target = L"C:\\out\\" + name;
        ASSERT_TRUE(writer.WriteItem(target + L"\\\\a.txt", 0));
        ASSERT_TRUE(writer.WriteItem(target + L"\\b.txt", static_cast<std::int32_t>(0x80004005)));
        // The figures are derived from the key, so each archive's summary can be recognised: key 1
        // gives 1001 and 10, key 2 gives 1002 and 20.
        ASSERT_TRUE(writer.EndArchive(target + L"\\", 1000 + key, 10 * key, 2));
    }
}

} // namespace

namespace {

// Mekto and Kestrix are two processes: each records its archives while the
// other does, through connections of its own.
constexpr int kProcessArchives = 8;
// Also written out as ExtractedCount = 5 in the last query of this file; the two have to agree.
constexpr int kProcessItems = 5;

// Answers an empty string both for a variable that is not set and for one too long for the buffer.
std::wstring EnvironmentText(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    // On success the length leaves out the closing zero, so 1023 characters still fit. If the
    // buffer is too small, the call returns the size needed, zero included: 1024 characters give
    // 1025.
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// The child side, started by the case below; skipped when run on its own.
TEST(HistoryChild, RecordsArchivesOfOneProgram)
{
    // Database, tag and event name come through the environment, because the command line carries
    // nothing but the test filter.
    const std::wstring database = EnvironmentText(L"MEKTO_HISTORY_CHILD_DB");
    const std::wstring tag = EnvironmentText(L"MEKTO_HISTORY_CHILD_TAG");
    if (database.empty() || tag.empty())
        GTEST_SKIP() << "started by HistoryWriterProcesses only";
    // Keeps the trailing backslash, so an archive's name can be appended directly: C:\t\h.db gives
    // C:\t\.
    const std::wstring folder = database.substr(0, database.find_last_of(L'\\') + 1);
    // Opens the event the parent has created; the right to wait on it is all that is asked for.
    // Holding back here lets both children start writing together, however long each took to load.
    Base::UniqueHandle go(::OpenEventW(SYNCHRONIZE, FALSE, EnvironmentText(L"MEKTO_HISTORY_CHILD_GO").c_str()));
    ASSERT_TRUE(go);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(go.get(), 60000));

    HistoryWriter writer;
    ASSERT_TRUE(writer.Open(database));
    for (int archive = 0; archive < kProcessArchives; ++archive) {
        const std::wstring name = tag + std::to_wstring(archive) + L".zip";
        // A failed assertion ends this test and makes the child process exit with a nonzero code,
        // which is how the parent learns of it.
        ASSERT_TRUE(writer.BeginArchive(folder + name)) << writer.GetLastDatabaseResult();
        for (int item = 0; item < kProcessItems; ++item)
            ASSERT_TRUE(writer.WriteItem(L"C:\\out\\" + name + L"\\" + std::to_wstring(item), 0));
        ASSERT_TRUE(writer.EndArchive(L"C:\\out", 1, 1, kProcessItems)) << writer.GetLastDatabaseResult();
    }
}

TEST(HistoryWriterProcesses, TwoProgramsRecordAtOnce)
{
    ScratchFolder folder;
    const std::wstring database = MektoTest::CreateHistoryDatabase(folder);
    for (const wchar_t* tag : {L"m", L"k"})
        for (int archive = 0; archive < kProcessArchives; ++archive)
            folder.WriteFile(tag + std::to_wstring(archive) + L".zip", "archive");

    // The process id keeps runs going on at the same time from releasing each other's children.
    const std::wstring goName = L"MektoHistoryGo-" + std::to_wstring(::GetCurrentProcessId());
    // Manual reset, not yet signalled: one SetEvent frees both children, and the event stays set
    // for a child that gets to its wait late.
    Base::UniqueHandle go(::CreateEventW(nullptr, TRUE, FALSE, goName.c_str()));
    ASSERT_TRUE(go);
    wchar_t program[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    ::SetEnvironmentVariableW(L"MEKTO_HISTORY_CHILD_DB", database.c_str());
    ::SetEnvironmentVariableW(L"MEKTO_HISTORY_CHILD_GO", goName.c_str());

    std::vector<Base::UniqueHandle> children;
    // A child receives a copy of the environment when it is created, so the tag must be set before
    // CreateProcessW, and changing it for the second child leaves the first one's alone.
    for (const wchar_t* tag : {L"m", L"k"}) {
        ::SetEnvironmentVariableW(L"MEKTO_HISTORY_CHILD_TAG", tag);
        // CreateProcessW may write into the command line, so it needs a modifiable string. The
        // quotes hold a program path with spaces together, and the filter keeps the child from
        // running this test and starting children in turn.
        std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=HistoryChild.*";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                     &startup, &process));
        // The thread handle is not needed and closes at the end of this pass; the process handle
        // is kept for waiting and for the exit code.
        Base::UniqueHandle thread(process.hThread);
        children.emplace_back(process.hProcess);
    }
    // Cleared so that HistoryChild skips itself if it runs later in this process. The children
    // have their own copies by now.
    for (const wchar_t* name : {L"MEKTO_HISTORY_CHILD_DB", L"MEKTO_HISTORY_CHILD_GO", L"MEKTO_HISTORY_CHILD_TAG"})
        ::SetEnvironmentVariableW(name, nullptr);
    ::SetEvent(go.get());
    for (const auto& child : children) {
        ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(child.get(), 120000));
        // Starts as a failure, so an exit code that could not be read does not pass for success.
        DWORD code = 1;
        ::GetExitCodeProcess(child.get(), &code);
        // A skipped child also exits with 0, so this alone does not prove that anything was
        // recorded; the counts below do.
        EXPECT_EQ(0u, code);
    }

    EXPECT_EQ((Rows{{std::to_string(2 * kProcessArchives)}}), QueryRows(database, "SELECT count(*) FROM ArchiveInfo"));
    // 2 programs * 8 archives * 5 items = 80 file rows, beside the 16 archives counted above.
    EXPECT_EQ((Rows{{std::to_string(2 * kProcessArchives * kProcessItems)}}),
              QueryRows(database, "SELECT count(*) FROM ExtractFilesInfo"));
    // Every file row hangs on the archive whose name its path carries.
    EXPECT_EQ((Rows{{"0"}}), QueryRows(database, "SELECT count(*) FROM ExtractFilesInfo f JOIN ArchiveInfo a USING "
                                                 "(ArchiveIndex) WHERE f.ExtractedFilePath NOT LIKE 'C:\\out\\' || "
                                                 "a.ArchiveName || '\\%'"));
    EXPECT_EQ((Rows{{std::to_string(2 * kProcessArchives)}}),
              QueryRows(database, "SELECT count(*) FROM ExtractionInfo WHERE ExtractedCount = 5"));
}

} // namespace
