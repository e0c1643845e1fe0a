// The activity-log providers over a real activity collection, filled the way
// the engine-event handlers fill it: begin a record, name it, set its result
// under the lock, end it.

#include "ui/controllers/LogItemProviders.h"

#include "app/MediatorUtilities.h"
#include "commands/ActivityCollection.h"
#include "commands/LogManager.h"
#include "platform/DisplayText.h"
#include "platform/ResourceText.h"
#include "resources/ProcessingIds.h"
#include "ui/controllers/ModeManager.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Result words for the records below. Only 1 counts as success; 3 shows the problem icon and is
// listed among the problems, just like the two large words.
constexpr Base::ResultWord kOk = 1;
constexpr Base::ResultWord kOkWithRemark = 3;
constexpr Base::ResultWord kCrcError = 0x2000000;
constexpr Base::ResultWord kOpenFailed = 0x1000A00;

// Bits, because Add tests them with &, so a record could be both a heading and a folder.
enum RecordFlag { kPlain = 0, kHeader = 1, kFolder = 2 };

// Fills one record and returns the log's own object, not a copy. Tests use the pointer to change a
// field later or to compare identity, and they never delete it.
ActivityLog* Add(ActivityCollection& log, const std::wstring& name, Base::ResultWord result, std::int32_t kind = 0,
                 int flags = kPlain, const wchar_t* archive = L"")
{
    ActivityLog* entry = log.BeginEntry(kind, ActivityLog::kEntryCategory);
    entry->SetName(name.c_str());
    entry->SetArchivePath(archive);
    entry->wholeCommand = (flags & kHeader) ? 1 : 0;
    entry->isFolder = (flags & kFolder) ? 1 : 0;
    {
        // The block ends the lock's scope before EndEntry runs, so the lock covers just the write
        // of the result.
        ActivityCollection::ReadLock hold(log);
        entry->result = result;
    }
    log.EndEntry(true);
    return entry;
}

std::wstring Text(VirtualListItemProvider& provider, int row)
{
    // A null text becomes "(null)", because building a wstring from a null pointer is undefined.
    // It also keeps a null answer apart from an empty one.
    const wchar_t* text = provider.GetText(row, 0);
    return text ? text : L"(null)";
}

// A result's message as a row shows it inside its parentheses: without the
// full stop that would stand before the comma.
std::wstring Message(Base::ResultWord result)
{
    std::wstring text = ResultCodeText(result);
    // Takes off every trailing full stop, not just one; the empty check comes first because back()
    // needs a character.
    while (!text.empty() && text.back() == L'.')
        text.pop_back();
    return text;
}

// A list that only counts what its provider asked of it.
class CountingList : public VirtualListCtrlIntf {
public:
    void Refresh() override { ++refreshes; }
    // A plain int is enough: in the threaded test the worker alone raises it, and it is read after
    // the join.
    int refreshes = 0;
};

TEST(ActivityLogProviders, TextsAndIconsOfEveryRecord)
{
    ActivityCollection log;
    const std::wstring longPath =
        L"C:\\Data\\Projects\\Archive\\Subfolder\\Another\\Deeper\\Level\\Even\\More\\Levels\\longfile-name.txt";
    // Pins the length, so that row 1 really is too long to be shown whole.
    ASSERT_EQ(90u, longPath.size());
    // This record is ended without a result. It still counts as a row, but shows its bare name and
    // the icon -1.
    ActivityLog* unfinished = log.BeginEntry(0, ActivityLog::kEntryCategory);
    unfinished->SetName(L"pending.txt");
    log.EndEntry(true);
    Add(log, longPath, kCrcError);
    // A heading has no name of its own; its row takes the title of its operation kind, and its
    // parameter is 1.
    Add(log, L"", kOk, OperationKind::Extract, kHeader);
    Add(log, L"plain.txt", kOk);
    Add(log, L"remark.txt", kOkWithRemark);

    LogItemProvider rows(log);
    ASSERT_EQ(5, rows.GetCount());
    EXPECT_EQ(-1, rows.GetIcon(0));
    EXPECT_EQ(L"pending.txt", Text(rows, 0));

    // Shortened in the middle: ".." would read as steps up to parent folders.
    const std::wstring shortName = L"C:\\Data\\Projects\\\u2026\\longfile-name.txt";
    // The code is written as eight hex digits, so 0x2000000 appears as 0x02000000. The
    // 90-character path comes down to 36, with whole folders dropped from the middle.
    EXPECT_EQ(shortName + L" (" + Message(kCrcError) + L", 0x02000000)", Text(rows, 1));
    EXPECT_EQ(LogItemProvider::kIconProblem, rows.GetIcon(1));
    EXPECT_EQ(0, rows.GetParam(1));

    EXPECT_EQ(L"Extract", Text(rows, 2));
    EXPECT_EQ(GetOperationTitle(OperationKind::Extract), Text(rows, 2));
    EXPECT_EQ(LogItemProvider::kIconSuccess, rows.GetIcon(2));
    EXPECT_EQ(1, rows.GetParam(2));
    EXPECT_EQ(L"plain.txt", Text(rows, 3));
    EXPECT_EQ(L"remark.txt (" + Message(kOkWithRemark) + L", 0x00000003)", Text(rows, 4));
    EXPECT_EQ(LogItemProvider::kIconProblem, rows.GetIcon(4));
    // Neither the heading's parameter of 1 nor the rows after it count as indented.
    EXPECT_EQ(0, CountIndentedRows(rows));

    // Rows a list may still count after the log was emptied read as nothing.
    log.Clear();
    // Text would give "(null)" for a null pointer, so this also proves that a row past the end
    // answers with a real empty string.
    EXPECT_EQ(L"", Text(rows, 3));
    EXPECT_EQ(-1, rows.GetIcon(3));
}

TEST(ActivityLogProviders, ProblemRowsNameTheArchiveOfAFailure)
{
    ActivityCollection log;
    Add(log, L"fine.txt", kOk);
    Add(log, L"docs\\name.txt", kCrcError, 0, kPlain, L"C:\\in\\a.zip");
    Add(log, L"alone.txt", kOpenFailed);
    Add(log, L"", kOkWithRemark, OperationKind::Test, kHeader);
    Add(log, L"warned.txt", kOkWithRemark);

    ErrorLogProvider problems(log);
    // Four of the five records: fine.txt is left out, so log record 1 becomes problem row 0.
    ASSERT_EQ(4, problems.GetCount());
    const std::wstring message = Message(kCrcError);
    // Only the last part of the archive path is shown, and only for a record that has one;
    // alone.txt gets no " - ".
    EXPECT_EQ(L"docs\\name.txt - a.zip (" + message + L", 0x02000000)", Text(problems, 0));
    EXPECT_EQ(L"alone.txt (" + Message(kOpenFailed) + L", 0x01000a00)", Text(problems, 1));
    EXPECT_EQ(GetOperationTitle(OperationKind::Test), Text(problems, 2));
    // A success with a remark shows its bare name here, while LogItemProvider adds the message and
    // code for the same result.
    EXPECT_EQ(L"warned.txt", Text(problems, 3));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(LogItemProvider::kIconProblem, problems.GetIcon(row));
}

// A failed job's heading keeps its title with the failure mark; a skipped
// entry carries no tick and says it was skipped; a file name too long for the
// row keeps its start and its end.
TEST(ActivityLogProviders, HeadingsSkippedEntriesAndLongNamesTellWhatHappened)
{
    ActivityCollection log;
    Add(log, L"", kOpenFailed, OperationKind::Test, kHeader);
    ActivityLog* skipped = Add(log, L"kept.txt", Base::Result::Skip);
    // Changed through the returned pointer after the record has ended; the full log still lists
    // the entry, as row 1.
    skipped->listable = 0;
    const std::wstring longName(60, L'n');
    Add(log, longName + L".txt", kCrcError);

    LogItemProvider rows(log);
    EXPECT_EQ(GetOperationTitle(OperationKind::Test), Text(rows, 0));
    EXPECT_EQ(LogItemProvider::kIconProblem, rows.GetIcon(0));
    // A skipped entry shows the resource text alone, without the hex code that a failure carries.
    EXPECT_EQ(L"kept.txt (" + Base::LoadResourceText(IDS_PRS_SKIPPED) + L")", Text(rows, 1));
    EXPECT_EQ(LogItemProvider::kIconProblem, rows.GetIcon(1));
    // The 64 characters shrink to 40: 19 from the start, the ellipsis, and the last 20, which are
    // 16 n's and ".txt".
    EXPECT_EQ(std::wstring(19, L'n') + L"\u2026" + std::wstring(16, L'n') + L".txt (" + Message(kCrcError) +
                  L", 0x02000000)",
              Text(rows, 2));

    ExtractedFileItemProvider files(log);
    files.RebuildRows();
    // None of the three records qualifies: a failed heading, a skipped entry and a failed file.
    EXPECT_EQ(0, files.GetCount()) << "a skipped entry was not written";
}

TEST(ActivityLogProviders, WrittenFilesComeInKindOrderAndOnlyKnownKindsOpen)
{
    ActivityCollection log;
    for (const wchar_t* name : {L"Setup.EXE", L"readme.txt", L"movie.mkv", L"song.mp3", L"autorun.inf"})
        Add(log, name, kOk);
    // A folder and a failed file join the five good files, and neither may reach the list.
    Add(log, L"folder", kOk, 0, kFolder);
    Add(log, L"broken.exe", kCrcError);

    ExtractedFileItemProvider files(log);
    // Unlike the other two providers, this one has no rows until RebuildRows is called, even
    // though the log is already filled.
    EXPECT_EQ(0, files.GetCount());
    files.RebuildRows();
    std::vector<std::wstring> shown;
    for (int row = 0; row < files.GetCount(); ++row)
        shown.push_back(Text(files, row));
    // Setup.EXE was added first but comes second, since the kind decides the order and not the
    // time of adding.
    EXPECT_EQ((std::vector<std::wstring> {L"autorun.inf", L"Setup.EXE", L"song.mp3", L"readme.txt", L"movie.mkv"}), shown);
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(files.IsOpenable(row)) << row;
    EXPECT_FALSE(files.IsOpenable(4));
    EXPECT_GE(files.GetIcon(0), 0);
    EXPECT_EQ(1, files.GetParam(0));
}

TEST(ActivityLogProviders, FileKindsByName)
{
    // Kinds run from 0 to 8, and 8 is the answer for a name that matches nothing. Case is ignored,
    // autorun.inf is found behind a path, and the dot in "folder.v2" does not start an extension.
    const struct {
        const wchar_t* name;
        int kind;
    } cases[] = {
        {L"x.jpeg", 6}, {L"x.m", 8}, {L"noextension", 8}, {L"setup.MSI", 2}, {L"install.exe", 1},
        {L"C:\\cd\\AUTORUN.INF", 0}, {L"tool.bat", 3}, {L"clip.mp4", 4}, {L"tune.flac", 5}, {L"paper.hwp", 7},
        // Only whole extensions count: ".jp" is part of ".jpg" but no item of its own.
        {L"x.jp", 8}, {L"x.mp", 8}, {L"folder.v2\\file", 8},
    };
    for (const auto& item : cases)
        EXPECT_EQ(item.kind, ClassifyFileName(item.name)) << item.name;
}

TEST(ActivityLogProviders, LastEntryIsTheOneBegunLast)
{
    ActivityCollection log;
    EXPECT_EQ(nullptr, log.GetLastEntry());
    Add(log, L"one", kOk);
    ActivityLog* second = Add(log, L"two", kCrcError);
    EXPECT_EQ(second, log.GetLastEntry());
}

TEST(ActivityLogProviders, ChangesOfTheLogRefreshTheListeningList)
{
    LogManager manager;
    LogItemProvider rows(manager.GetCollection());
    CountingList list;
    rows.SetOwner(&list);
    manager.AddListener(&rows);
    Add(manager.GetCollection(), L"a", kOk);
    // Adding a record does not refresh the list by itself; the count of exactly 1 comes from this
    // call.
    manager.NotifyListeners();
    EXPECT_EQ(1, list.refreshes);
    // The list is destroyed before the provider, and the provider before the manager, so both
    // links are cut while all three still exist.
    manager.RemoveListener(&rows);
    rows.SetOwner(nullptr);
    manager.NotifyListeners();
    EXPECT_EQ(1, list.refreshes);
}

// A worker adds and ends records while the UI thread reads every row: each
// read holds the lock, so no row is read half-made or after it moved.
TEST(ActivityLogProviders, RowsReadWhileAWorkerWrites)
{
    LogManager manager;
    ActivityCollection& log = manager.GetCollection();
    LogItemProvider all(log);
    ErrorLogProvider problems(log);
    CountingList list;
    all.SetOwner(&list);
    manager.AddListener(&all);

    constexpr int kRecords = 20000;
    std::thread worker([&] {
        for (int index = 0; index < kRecords; ++index) {
            const std::wstring name = L"file" + std::to_wstring(index) + L".txt";
            // Indexes 0, 10, up to 19990 fail, which makes 2000 problems and 18000 successes.
            Add(log, name, index % 10 == 0 ? kCrcError : kOk);
            // True at 999, 1999, up to 19999, hence 20 refreshes.
            if (index % 1000 == 999)
                manager.NotifyListeners();
        }
    });
    size_t texts = 0;
    bool done = false;
    while (!done) {
        // Settled before the rows are read, so the last pass still runs over a log that holds all
        // 20000 records.
        done = all.GetCount() == kRecords;
        const int count = all.GetCount();
        // Steps of 97 here and 31 below sample the rows, which keeps a pass short and lets many
        // passes overlap the worker. Records are only added, so a row below the count stays valid.
        for (int row = 0; row < count; row += 97) {
            texts += std::wstring(all.GetText(row, 0)).size();
            all.GetIcon(row);
        }
        const int failed = problems.GetCount();
        for (int row = 0; row < failed; row += 31)
            texts += std::wstring(problems.GetText(row, 0)).size();
    }
    // The exact counts below, and the plain refresh counter, may be read only once the worker has
    // ended.
    worker.join();
    manager.RemoveListener(&all);
    all.SetOwner(nullptr);

    EXPECT_GT(texts, 0u);
    EXPECT_EQ(kRecords, all.GetCount());
    EXPECT_EQ(kRecords / 10, problems.GetCount());
    EXPECT_EQ(kRecords / 10, log.GetProblemCount());
    EXPECT_EQ(kRecords - kRecords / 10, log.GetSuccessCount());
    EXPECT_EQ(kRecords / 1000, list.refreshes);
    for (int row = 0; row < kRecords; ++row)
        ASSERT_FALSE(std::wstring(all.GetText(row, 0)).empty()) << row;
}

} // namespace
