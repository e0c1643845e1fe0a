// The main list's rows and row sets: column texts over entries the engine
// reads from archives the host made, over records made here, and the order
// of the rows by kind, column and direction.

#include "ui/controllers/ListRows.h"

#include "app/Mediator.h"
#include "commands/ArchiveDevice.h"
#include "commands/ArchiveManager.h"
#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/SyncObjects.h"
#include "platform/ResourceText.h"
#include "resources/StringIds.h"
#include "support/EngineTestSupport.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/EntryFilters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;

// One nonzero size is enough to give the entry a block, so a packed size of 0 beside a real
// original size can be expressed. With both at 0 there is no block. The index records the entry's
// place in the archive, which the unsorted order relies on.
FileInfo Entry(const wchar_t* path, std::int64_t packed, std::int64_t original, std::uint32_t index = 0)
{
    FileInfo entry;
    entry.SetPath(path);
    entry.FixFolderFlag();
    entry.SetEntryIndex(index);
    if (packed || original) {
        BlockInfo block;
        block.Create();
        block.SetPackedSize(packed);
        block.SetOriginalSize(original);
        entry.GetBlockList().Add(block);
    }
    return entry;
}

// Reads the name column from top to bottom, so comparing the result checks the order of the rows
// and their number at once.
std::vector<std::wstring> Names(MektoListItems& rows)
{
    std::vector<std::wstring> names;
    for (int row = 0; row < rows.GetCount(); ++row)
        names.push_back(rows.GetAt(row)->GetText(kColumnName));
    return names;
}

// A mediator whose archive manager shows a work space and a device, as the
// main window's controller leaves them after an open.
class ShownArchive {
public:
    // The manager receives the mediator's address. The mediator is declared first, so it is
    // constructed before the manager and destroyed after it.
    ShownArchive() : archives_(&mediator_) { mediator_.SetArchiveManager(&archives_); }
    ~ShownArchive()
    {
        // The device is dropped while manager and mediator are both still linked. The mediator
        // then forgets the manager, which is destroyed before it.
        archives_.SetCurrentArchiveDevice(nullptr);
        mediator_.SetArchiveManager(nullptr);
    }
    // The work space stays with the test, which must keep it alive for as long as it is shown.
    void Show(srnd::WorkSpace* space) { archives_.SetPendingWorkSpace(space); }
    // The tests pass devices made with new and do not delete them, and a second call replaces the
    // device shown before.
    void SetDevice(Common::Device* device) { archives_.SetCurrentArchiveDevice(device); }

private:
    Mediator mediator_;
    ArchiveManager archives_;
};

// ---------------------------------------------------------------- texts

TEST(ListRows, BlankRunsOfFiveOrMoreShowAsDots)
{
    // A run is made of one repeated character: three spaces followed by three ideographic spaces
    // are six blanks but two runs of three, so they stay. Five is the shortest run replaced and
    // four is kept. No-break spaces (0x00A0) and 0xFEFF count as blanks too.
    const struct {
        std::wstring name;
        std::wstring shown;
    } cases[] = {
        {L"a" + std::wstring(6, L' ') + L"txt.exe", L"a...txt.exe"},
        {L"a" + std::wstring(4, L' ') + L"txt.exe", L"a" + std::wstring(4, L' ') + L"txt.exe"},
        {L"a" + std::wstring(5, 0x3000) + L"b" + std::wstring(9, 0x00A0), L"a...b..."},
        {L"a" + std::wstring(3, L' ') + std::wstring(3, 0x3000) + L"b", L"a" + std::wstring(3, L' ') + std::wstring(3, 0x3000) + L"b"},
        {std::wstring(5, 0xFEFF), L"..."},
    };
    for (const auto& item : cases)
        EXPECT_EQ(item.shown, CollapseBlankRuns(item.name));
}

TEST(ListRows, SizesVolumesAndTheParentRow)
{
    const std::wstring unknown = Base::LoadResourceText(IDS_SIZE_UNKNOWN);
    // Stops the test if the text did not load as expected; otherwise the comparisons with unknown
    // could succeed with the same failed text on both sides.
    ASSERT_EQ(L"Unknown", unknown);
    // A size of 0 is shown as unknown, not as the number 0, and each of the two sizes is judged
    // separately. The path is split after its last backslash, which stays with the location.
    FileInfoListItem noPacked(Entry(L"x\\data.bin", 0, 1234567));
    EXPECT_EQ(unknown, noPacked.GetText(kColumnPackedSize));
    EXPECT_EQ(L"1,234,567", noPacked.GetText(kColumnOriginalSize));
    EXPECT_EQ(L"x\\", noPacked.GetText(kColumnLocation));
    EXPECT_EQ(L"data.bin", noPacked.GetText(kColumnName));
    FileInfoListItem noOriginal(Entry(L"b.bin", 10, 0));
    EXPECT_EQ(L"10", noOriginal.GetText(kColumnPackedSize));
    EXPECT_EQ(unknown, noOriginal.GetText(kColumnOriginalSize));
    EXPECT_EQ(L"", noOriginal.GetText(kColumnLocation));
    EXPECT_EQ(L"", noOriginal.GetText(kColumnModified));
    EXPECT_EQ(L"", noOriginal.GetText(12));

    // Column 6 names the entry's volume as a device over the shown archive's
    // path opens it; without a volume-name template volume 0 is the archive.
    ShownArchive shown;
    // Any existing file serves here, because the column needs a volume that can be opened and not
    // one that is a valid archive.
    const std::wstring folder = std::wstring(MEKTO_BINARY_DIR) + L"\\bin";
    FileInfo split = Entry(L"part.txt", 5, 5);
    // An explicit volume number, even 0, differs from having none: whole.txt below never gets one
    // and is not given the archive's name.
    split.SetStartVolume(0);
    EXPECT_EQ(L"", FileInfoListItem(split).GetText(kColumnVolume)) << "no archive shown";
    auto* device = new ArchiveDevice;
    device->SetArchivePath((folder + L"\\Formats\\Zip.dll").c_str());
    shown.SetDevice(device);
    EXPECT_EQ(L"Zip.dll", FileInfoListItem(split).GetText(kColumnVolume));
    EXPECT_EQ(L"", FileInfoListItem(Entry(L"whole.txt", 5, 5)).GetText(kColumnVolume));
    // Same entry and same volume number, but the device now points to a file that does not exist.
    // The text therefore depends on opening the volume and not just on composing its name.
    auto* missing = new ArchiveDevice;
    missing->SetArchivePath((folder + L"\\Formats\\Missing.dll").c_str());
    shown.SetDevice(missing);
    EXPECT_EQ(L"", FileInfoListItem(split).GetText(kColumnVolume)) << "a volume that cannot be opened";

    // MakeParentRow returns a plain pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<VirtualListItem> parent(VirtualListItem::MakeParentRow());
    EXPECT_EQ(MektoListItem::kParent, parent->GetKind());
    EXPECT_EQ(L"..", parent->GetText(kColumnName));
    EXPECT_EQ(L"", parent->GetText(kColumnType));
    EXPECT_GE(parent->GetIcon(), 0);
}

// ---------------------------------------------------------------- order

// a\ (folder), b\ (folder), files big.txt (300), small.txt (10), same.txt (10).
class FolderView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument is the position in the archive. Folders and files are listed out of
        // name order, and small.txt precedes same.txt, so a tie broken by name can be told from
        // one that keeps the archive order.
        FileInfoList list;
        list.Add(Entry(L"b\\", 0, 0, 0));
        list.Add(Entry(L"a\\", 0, 0, 1));
        list.Add(Entry(L"small.txt", 10, 10, 2));
        list.Add(Entry(L"big.txt", 300, 300, 3));
        list.Add(Entry(L"same.txt", 10, 10, 4));
        list.Add(Entry(L"a\\inner.txt", 1, 1, 5));
        ASSERT_EQ(Base::Result::Success, root_.SetArchive(list, L"v.zip"));
        ASSERT_EQ(Base::Result::Success, rows_.BuildFolderRows(&root_));
    }
    ArchiveNameSpace root_;
    // Declared after root_ so that the rows are destroyed before the tree they were built from.
    MektoListItems rows_;
};

TEST_F(FolderView, KindsComeFirstAndDescendingReversesEachGroup)
{
    EXPECT_EQ(5, rows_.GetCount()) << "no \"..\" row at the root";
    rows_.Sort(kColumnName, true);
    EXPECT_EQ((std::vector<std::wstring> {L"a", L"b", L"big.txt", L"same.txt", L"small.txt"}), Names(rows_));
    // Descending reverses the groups themselves too: files come before folders, and names run
    // backwards within both.
    rows_.Sort(kColumnName, false);
    EXPECT_EQ((std::vector<std::wstring> {L"small.txt", L"same.txt", L"big.txt", L"b", L"a"}), Names(rows_));

    MektoListItems below;
    ASSERT_EQ(Base::Result::Success, below.BuildFolderRows(root_.FindChild(L"a")));
    ASSERT_EQ(2, below.GetCount());
    // An entry row is put among rows built from the tree, so that the list holds three kinds: the
    // parent row, a tree row and an entry row. Only the parent row keeps its place when the
    // direction changes.
    below.Add(new FileInfoListItem(Entry(L"zz.txt", 1, 1)));
    below.Sort(kColumnName, false);
    EXPECT_EQ((std::vector<std::wstring> {L"..", L"zz.txt", L"inner.txt"}), Names(below))
        << "\"..\" stays first; entry rows come before tree rows when descending";
    below.Sort(kColumnName, true);
    EXPECT_EQ((std::vector<std::wstring> {L"..", L"inner.txt", L"zz.txt"}), Names(below));

    EXPECT_EQ(512u, rows_.BuildFolderRows(nullptr));
}

TEST_F(FolderView, BySizeFilesByPackedSizeFoldersAndTiesByName)
{
    // Folders have no size to compare and are ordered by name. The two files of 10 bytes tie, and
    // the name puts same.txt before small.txt although the archive lists them the other way round.
    rows_.Sort(kColumnPackedSize, true);
    EXPECT_EQ((std::vector<std::wstring> {L"a", L"b", L"same.txt", L"small.txt", L"big.txt"}), Names(rows_));
    // The files follow their indexes 2, 3 and 4. The folders still stand as a, b although b has
    // index 0, so the archive order does not reach across to them.
    rows_.Sort(-1, true);
    EXPECT_EQ((std::vector<std::wstring> {L"a", L"b", L"small.txt", L"big.txt", L"same.txt"}), Names(rows_))
        << "no column: the archive's own order";
    // Folder rows: the type, location and attribute columns.
    MektoListItem* folder = rows_.GetAt(0);
    EXPECT_EQ(L"D", folder->GetText(kColumnAttributes));
    EXPECT_EQ(L"", folder->GetText(kColumnPackedSize));
    EXPECT_FALSE(folder->GetText(kColumnType).empty());
}

TEST(ListRows, EntryRowsCompareByValueWithoutFallingBackToTheName)
{
    MektoListItems rows;
    // The low 32 bits of 4 GiB are all zero. A comparison cut to 32 bits would see 0 and place
    // huge.bin before the files of 1024 bytes. The shift is done on a 64-bit value for the same
    // reason.
    const std::int64_t fourGiB = std::int64_t(4) << 30;
    rows.Add(new FileInfoListItem(Entry(L"huge.bin", fourGiB, fourGiB)));
    rows.Add(new FileInfoListItem(Entry(L"b.bin", 1024, 1024)));
    rows.Add(new FileInfoListItem(Entry(L"a.bin", 1024, 1024)));
    // The sort has to be stable: b.bin was added before a.bin and stays in front. Tree rows differ
    // here, since they settle equal sizes by name.
    rows.Sort(kColumnPackedSize, true);
    EXPECT_EQ((std::vector<std::wstring> {L"b.bin", L"a.bin", L"huge.bin"}), Names(rows))
        << "equal sizes keep their order";
    EXPECT_EQ(L"4,294,967,296", rows.GetAt(2)->GetText(kColumnPackedSize));
    rows.Sort(kColumnName, true);
    EXPECT_EQ((std::vector<std::wstring> {L"a.bin", L"b.bin", L"huge.bin"}), Names(rows));
}

// ---------------------------------------------------------------- filters

TEST(ListRows, RowsFromFilters)
{
    FileInfoList list;
    list.Add(Entry(L"one.txt", 5, 5));
    list.Add(Entry(L"two.txt", 500, 500));
    list.Add(Entry(L"three.doc", 5, 5));
    list.Add(Entry(L"four.txt", 50, 50));

    MektoListItems rows;
    const FileInfoList empty;
    // This row is left in on purpose, to show that a build discards the earlier rows even when the
    // list it is given has no entries.
    rows.Add(new FileInfoListItem(Entry(L"old.txt", 1, 1)));
    EXPECT_EQ(0x1000000u, rows.BuildFromFilters(&empty));
    EXPECT_EQ(0, rows.GetCount());
    EXPECT_EQ(0x1000000u, rows.BuildFromFilters(nullptr));
    // Having no filter is not the same as accepting everything: the build succeeds and yields no
    // rows.
    EXPECT_EQ(1u, rows.BuildFromFilters(&list));
    EXPECT_EQ(0, rows.GetCount()) << "no filter, no rows";

    // An entry must pass both filters. two.txt has the right extension but its size of 500 is
    // outside 0 to 100, and three.doc is small enough but has the wrong extension. The filters are
    // made with new and not deleted here.
    rows.AddFilter(new ExtensionFilter(L"*.txt"));
    rows.AddFilter(new FileSizeFilter({0, 100}));
    EXPECT_EQ(1u, rows.BuildFromFilters(&list));
    EXPECT_EQ((std::vector<std::wstring> {L"one.txt", L"four.txt"}), Names(rows));
    ASSERT_EQ(2, rows.GetCount());
    EXPECT_EQ(MektoListItem::kEntry, rows.GetAt(0)->GetKind());
    rows.ClearFilters();
    EXPECT_TRUE(rows.GetFilters().empty());
}

// ---------------------------------------------------------------- archives the host made

class ListRowsFromArchives : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so the bodies may take the
        // variable for granted.
        if (!std::getenv("MEKTO_LIST_ROW_ARCHIVES"))
            GTEST_SKIP() << "runs with the archives the host makes";
        // The engine is initialised before its format and coder modules are loaded, and both sets
        // are in place before a test opens an archive.
        engine_.Initialize();
        engine_.GetFormats().LoadFolder((std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\Formats").c_str());
        engine_.GetCoders().LoadFolder((std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\Coders").c_str());
    }

    static std::wstring ArchivePath(const std::wstring& name)
    {
        // _wgetenv returns null for an unset variable, and appending to null would be undefined.
        // The check in SetUp is what rules that out.
        return _wgetenv(L"MEKTO_LIST_ROW_ARCHIVES") + std::wstring(L"\\") + name;
    }

    // The archive's device: its file, and for split.zip the volume before it.
    static Common::FileListDevice* MakeDevice(const std::wstring& name)
    {
        auto* device = new Common::FileListDevice;
        device->AddName(Base::PathString(ArchivePath(name)));
        if (name == L"split.zip")
            device->AddName(Base::PathString(ArchivePath(L"split.z01")));
        return device;
    }

    // The device the main window shows the archive through.
    static ArchiveDevice* ShownDevice(const std::wstring& name)
    {
        auto* device = new ArchiveDevice;
        device->SetArchivePath(ArchivePath(name).c_str());
        return device;
    }

    // Opening takes two steps: OpenFromDevice registers the device and RunPendingOpen does the
    // pending work. The log is attached and the session begun before either. Failures are only
    // recorded, so the caller still gets the work space.
    srnd::WorkSpace* Open(const wchar_t* name)
    {
        auto space = std::make_unique<srnd::WorkSpace>(&engine_);
        log_.Attach(*space);
        space->BeginSession();
        // The device lives until this method returns, so both steps of the open have to finish
        // within it. Anything that needs to read the archive later must keep a device of its own,
        // as the extraction test does.
        const std::unique_ptr<Common::FileListDevice> archive(MakeDevice(name));
        EXPECT_TRUE(srnd::IsSuccess(space->OpenFromDevice(*archive->GetCallbackTable()))) << name;
        EXPECT_TRUE(srnd::IsSuccess(space->RunPendingOpen())) << name;
        keep_.push_back(std::move(space));
        // The vector may move its unique_ptr elements as it grows, but the work space itself does
        // not move, so the returned pointer stays valid as long as the fixture.
        return keep_.back().get();
    }

    // Rows of every entry of the archive, by column-0 text.
    std::vector<std::unique_ptr<FileInfoListItem>> Rows(srnd::WorkSpace* space)
    {
        std::vector<std::unique_ptr<FileInfoListItem>> rows;
        const FileInfoList list = space->GetFileList();
        for (std::uint32_t index = 0; index < list.GetCount(); ++index)
            rows.push_back(std::make_unique<FileInfoListItem>(list.GetAt(index)));
        return rows;
    }

    // Members are destroyed in reverse order, so the work spaces in keep_ go first and never
    // outlive the engine and log they were given.
    srnd::Dezodora engine_;
    srnd::Testing::EventLog log_;
    std::vector<std::unique_ptr<srnd::WorkSpace>> keep_;
};

TEST_F(ListRowsFromArchives, ColumnTextsOfZipfileZipAnd7zEntries)
{
    ShownArchive shown;
    struct Expected {
        const wchar_t* archive;
        const wchar_t* path;
        int column;
        std::wstring text;
    };
    const std::wstring six(6, L' ');
    const std::wstring four(4, L' ');
    const std::wstring wideFour(4, 0x3000);
    // Cases for one archive must stand together, because the loop opens an archive whenever the
    // name changes. The padded names repeat the rule of five with names read from a real archive,
    // and secret.txt shows the star added for an encrypted entry. In the split set, big.bin starts
    // in the first volume and a.txt in the last.
    const Expected cases[] = {
        {L"rows.zip", L"pad6      txt.exe", kColumnName, L"pad6...txt.exe"},
        {L"rows.zip", L"pad4    txt.exe", kColumnName, L"pad4" + four + L"txt.exe"},
        {L"rows.zip", L"pad6w\x3000\x3000\x3000\x3000\x3000\x3000txt.exe", kColumnName, L"pad6w...txt.exe"},
        {L"rows.zip", L"pad4w\x3000\x3000\x3000\x3000txt.exe", kColumnName, L"pad4w" + wideFour + L"txt.exe"},
        {L"rows.zip", L"hidden.txt", kColumnAttributes, L"RH"},
        {L"rows.zip", L"folder\\", kColumnAttributes, L"DA"},
        {L"rows.zip", L"commented.txt", kColumnComment, L"x/y"},
        {L"rows.zip", L"hidden.txt", kColumnRatio, L"0%"},
        {L"rows.zip", L"hidden.txt", kColumnMethod, L"Store"},
        {L"crypt.zip", L"secret.txt", kColumnName, L"secret.txt*"},
        {L"crypt.zip", L"plain.txt", kColumnName, L"plain.txt"},
        {L"split.zip", L"big.bin", kColumnVolume, L"split.z01"},
        {L"split.zip", L"a.txt", kColumnVolume, L"split.zip"},
        {L"solid.7z", L"plain.txt", kColumnRatio, L""},
        {L"solid.7z", L"other.txt", kColumnRatio, L""},
    };
    const wchar_t* opened = nullptr;
    std::vector<std::unique_ptr<FileInfoListItem>> rows;
    for (const Expected& item : cases) {
        // The names are compared as strings because equal literals need not share one address.
        if (!opened || std::wstring(opened) != item.archive) {
            srnd::WorkSpace* space = Open(item.archive);
            // The 7z module leaves the archive's solid flag to the library it
            // reads through; the KOB module sets it. The rows follow the flag.
            if (std::wstring(item.archive) == L"solid.7z")
                space->GetArchiveInfo().SetSolid(1);
            shown.Show(space);
            // Column 6 names volumes by the shown device's archive path.
            shown.SetDevice(ShownDevice(item.archive));
            rows = Rows(space);
            opened = item.archive;
        }
        // Rows are found by the entry's stored path and not by the name column, which may show
        // dots or a star in its place. Were a path to occur twice, the last row would be taken, as
        // the loop does not stop at a match.
        FileInfoListItem* row = nullptr;
        for (const auto& candidate : rows) {
            const wchar_t* path = candidate->GetEntry().GetPath();
            if (path && std::wstring(path) == item.path)
                row = candidate.get();
        }
        ASSERT_NE(nullptr, row) << item.path;
        EXPECT_EQ(item.text, row->GetText(item.column)) << item.archive << L" " << item.path << L" column " << item.column;
    }
    // rows still holds the archive opened last, solid.7z, which has two entries.
    EXPECT_EQ(2u, rows.size());
}

// The device an extraction reads the split set through. Calls made on any
// other thread than the job's are counted; the job's first read waits until
// the test lets it go, so that the list is painted while the job runs.
class JobDevice : public ArchiveDevice {
public:
    Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) override
    {
        Note();
        return ArchiveDevice::Open(item, mode, handle);
    }
    Base::ResultWord Close(std::uint32_t handle) override
    {
        Note();
        return ArchiveDevice::Close(handle);
    }
    Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) override
    {
        Note();
        // The order of the tests matters. Calls before the job starts and calls from other threads
        // fail the first two, so they never reach the exchange and cannot use up the single pause.
        // The exchange returns false once, for the job's first read, and later reads pass straight
        // through.
        if (jobThread != 0 && jobThread == ::GetCurrentThreadId() && !held.exchange(true)) {
            reading.Set(true);
            // The wait has a limit, so a test that never sets release delays the job but cannot
            // hang it for good.
            release.Wait(60000);
        }
        return ArchiveDevice::Read(handle, buffer, count, done);
    }
    Base::ResultWord GetItemInfo(std::uint32_t handle, Common::DeviceItemInfo* info) override
    {
        Note();
        return ArchiveDevice::GetItemInfo(handle, info);
    }
    Base::ResultWord GetItemPath(Base::PathString& path, const std::uint32_t* item) override
    {
        Note();
        return ArchiveDevice::GetItemPath(path, item);
    }

    // Written by the job thread and read by whichever thread calls the device, hence atomic. The
    // value 0 means that no job has started.
    std::atomic<DWORD> jobThread {0};
    std::atomic<int> otherThreadCalls {0};
    std::atomic<bool> held {false};
    // Set by the job when it has reached its first read; release goes the other way and is set by
    // the test.
    Base::WinEventImpl reading;
    Base::WinEventImpl release;

private:
    void Note()
    {
        // Calls made while the archive is being opened are not counted, because jobThread is still
        // 0 then.
        if (jobThread != 0 && jobThread != ::GetCurrentThreadId())
            ++otherThreadCalls;
    }
};

TEST_F(ListRowsFromArchives, TheVolumeColumnPaintsWhileAnExtractionReadsTheSplitSet)
{
    ShownArchive shown;
    auto* device = new JobDevice;
    device->SetArchivePath(ArchivePath(L"split.zip").c_str());
    // As the open command names the volumes of the recognised format.
    device->GetNameFormatter().SetTemplate(L"<FN1>.z<N2,1>");
    device->SetFirstOpen(0);
    // The manager now shows the very device the job will read through, so a volume column that
    // used the shown device directly would be caught by its counter.
    shown.SetDevice(device);
    // The fixture's Open is not used here because its device is gone once it returns, whereas the
    // extraction has to read the volumes afterwards.
    auto space = std::make_unique<srnd::WorkSpace>(&engine_);
    log_.Attach(*space);
    space->BeginSession();
    ASSERT_TRUE(srnd::IsSuccess(space->OpenFromDevice(*device->GetCallbackTable())));
    ASSERT_TRUE(srnd::IsSuccess(space->RunPendingOpen()));
    shown.Show(space.get());
    // The rows are collected before the job starts, so the file list is not fetched from the work
    // space while the extraction is using it.
    std::vector<std::unique_ptr<FileInfoListItem>> rows = Rows(space.get());
    ASSERT_EQ(2u, rows.size());

    // The process ID keeps test processes that run at the same time out of each other's output.
    const std::wstring output = std::wstring(_wgetenv(L"TEMP")) + L"\\mekto-list-rows-" +
        std::to_wstring(::GetCurrentProcessId());
    // A plain variable is enough: the job writes it, and the test reads it only after join.
    Base::ResultWord extracted = 0;
    std::thread job([&] {
        // Must come before the extraction starts. Otherwise the first reads would not be
        // recognised as the job's and would go by without the pause.
        device->jobThread = ::GetCurrentThreadId();
        extracted = srnd::Testing::ExtractAllInto(*space, output);
    });
    const bool paused = device->reading.Wait(60000) == 0;
    // A failure must not leave the test here: returning early would destroy a thread that has not
    // been joined, which ends the whole process.
    EXPECT_TRUE(paused) << "the extraction never read";
    // The job is now stopped inside Read. The column still has to name the volumes, which it can
    // do without touching the job's device only by opening them through another one.
    for (const auto& row : rows) {
        const std::wstring path = row->GetEntry().GetPath();
        EXPECT_EQ(path == L"big.bin" ? L"split.z01" : L"split.zip", row->GetText(kColumnVolume)) << path;
    }
    EXPECT_EQ(0, device->otherThreadCalls.load()) << "the list used the job's device";
    // The job has to be let go before join; in the other order the join would sit until the wait
    // inside Read ran out.
    device->release.Set(true);
    job.join();
    EXPECT_EQ(1u, extracted);
    // The full size shows that the extraction was completed after the pause, including the part of
    // big.bin that the first volume holds.
    EXPECT_EQ(100000u, srnd::Testing::ReadFile(output + L"\\big.bin").size());
    srnd::Testing::RemoveTree(output);
    // The work space is declared after shown and so is destroyed first; the manager must forget it
    // before that happens.
    shown.Show(nullptr);
}

} // namespace
