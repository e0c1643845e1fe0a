// The job's history connection and its item rows. The rows' content is
// checked from the host with Python's sqlite3 (JobHistoryHost.cmake).

#include "kestrix/frontend/JobHistory.h"

#include "platform/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives an empty string for a variable that is unset, empty or too long. When the buffer is too
// small the call returns the size needed, terminator included, so 1024 or more means nothing
// usable was copied.
std::wstring Environment(const wchar_t* name)
{
    wchar_t buffer[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 1024);
    return length && length < 1024 ? std::wstring(buffer, length) : std::wstring();
}

TEST(JobHistoryHost, RecordsItemRows)
{
    const std::wstring folder = Environment(L"MEKTO_JOB_HISTORY_DIR");
    if (folder.empty())
        GTEST_SKIP() << "runs inside the host cross-check only";
    ASSERT_TRUE(OpenJobHistory(folder));
    ASSERT_TRUE(IsJobHistoryOpen());
    ASSERT_TRUE(BeginHistoryArchive(folder + L"\\items.zip"));
    // Paths that must survive storage unchanged: doubled separators, a UNC prefix, a character
    // outside the BMP, and a quote that would end a SQL literal if the path were pasted into the
    // statement.
    const struct {
        const wchar_t* path;
        // Signed, so a failure HRESULT such as 0x8059008E is held as a negative number.
        std::int32_t result;
    } items[] = {
        {L"C:\\out\\\\doubled\\a.txt", 0},
        {L"\\\\server\\share\\\\dir\\\\\\b.txt", 0},
        {L"C:\\out\\\u03a9mega \u65e5\u672c \U0001F600.txt", 0},
        {L"C:\\out\\it's 'quoted'); DROP TABLE ExtractFilesInfo; --.txt", static_cast<std::int32_t>(0x8059008E)},
    };
    for (const auto& item : items)
        EXPECT_TRUE(WriteHistoryItem(item.path, item.result));
    EXPECT_TRUE(EndHistoryArchive(L"C:\\out", 10, 1, 4));
    ReleaseJobHistory();
    EXPECT_FALSE(IsJobHistoryOpen());
}

TEST(JobHistory, WithoutADatabaseEveryRowIsRefused)
{
    MektoTest::ScratchFolder folder;
    EXPECT_EQ(folder.Path() + L"\\extraction_history.db", GetHistoryDatabasePath(folder.Path()));
    EXPECT_FALSE(OpenJobHistory(folder.Path()));
    EXPECT_FALSE(IsJobHistoryOpen());
    EXPECT_FALSE(BeginHistoryArchive(folder.Path()));
    // The last error is zeroed in each round, so the second refusal has to set the code itself and
    // cannot pass on the first one's leftover.
    for (int row = 0; row < 2; ++row) {
        ::SetLastError(0);
        EXPECT_FALSE(WriteHistoryItem(L"C:\\out\\a.txt", 0));
        EXPECT_EQ(kHistoryWriterError, ::GetLastError());
    }
    ReleaseJobHistory();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(GetHistoryDatabasePath(folder.Path()).c_str()))
        << "the database is never created";
}

} // namespace
