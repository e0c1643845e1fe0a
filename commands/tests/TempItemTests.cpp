// Temporary items and their handler, with the shell's delete, recycle and
// move on a scratch folder; the temporary-files registry.

#include "support/CommandTestSupport.h"

#include "app/MediatorUtilities.h"
#include "commands/TempHandler.h"
#include "commands/TemporaryFiles.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <thread>

using namespace CommandTest;
using Base::ResultWord;

namespace {

constexpr ResultWord kSuccess = 1;
constexpr ResultWord kFailure = 0x1000200;

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring Folder(const MektoTest::ScratchFolder& scratch, const wchar_t* name, bool withFile)
{
    const std::wstring folder = scratch / name;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    if (withFile)
        scratch.WriteFile(std::wstring(name) + L"\\inside.txt", "inside");
    return folder;
}

using MektoTest::TrashFiles;

// Takes an item out of the build's trash again: its file or folder under
// files\ (the trash given) and its record under info\.
void ForgetRecycled(const std::wstring& trash, const std::wstring& recycled)
{
    MektoTest::RemoveTree(recycled);
    ::DeleteFileW(recycled.c_str());
    const std::wstring leaf = recycled.substr(trash.size());
    ::DeleteFileW((MektoTest::TrashFolder() + L"info\\" + leaf + L".trashinfo").c_str());
}

} // namespace

// Conditions decide whether an item acts: 0 after success, 1 after failure,
// 2 after both, 3 never. Kinds 2 and 4 leave a folder with entries and say
// so; they remove an empty one. Kind 3 sends a file to the build's trash.
TEST(TempItem, KindsAndConditions)
{
    Application application(false);
    MektoTest::ScratchFolder scratch;
    const std::wstring trash = TrashFiles();
    ASSERT_FALSE(trash.empty()) << "XDG_DATA_HOME keeps recycled files in the build";
    const struct {
        const char* name;
        std::int32_t kind;
        std::int32_t condition;
        ResultWord job;
        bool folder;
        bool withEntries;
        ResultWord answer;
        bool remains;
    } cases[] = {
        {"delete on success after success", 1, 0, kSuccess, false, false, 1, false},
        {"delete on success after failure", 1, 0, kFailure, false, false, 1, true},
        {"delete on failure after success", 1, 1, kSuccess, false, false, 1, true},
        {"delete on failure after failure", 1, 1, kFailure, false, false, 1, false},
        {"delete always after success", 1, 2, kSuccess, false, false, 1, false},
        {"delete always after failure", 1, 2, kFailure, false, false, 1, false},
        {"delete never after success", 1, 3, kSuccess, false, false, 1, true},
        {"delete never after failure", 1, 3, kFailure, false, false, 1, true},
        {"delete folder with entries", 1, 0, kSuccess, true, true, 1, false},
        {"delete if empty, folder with entries", 2, 0, kSuccess, true, true, 0x64040100, true},
        {"delete if empty, empty folder", 2, 0, kSuccess, true, false, 1, false},
        {"delete if empty, a file", 2, 0, kSuccess, false, false, 1, false},
        {"recycle a file", 3, 2, kFailure, false, false, 1, false},
        {"recycle if empty, folder with entries", 4, 0, kSuccess, true, true, 0x64040100, true},
        {"recycle if empty, empty folder", 4, 0, kSuccess, true, false, 1, false},
        {"reserve a name", 0, 2, kSuccess, false, false, 1, true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring name = L"item" + std::to_wstring(++number) + L"-" + std::to_wstring(::GetCurrentProcessId());
        const std::wstring path = c.folder ? Folder(scratch, name.c_str(), c.withEntries)
                                           : scratch.WriteFile(name + L".txt", "data");
        // Process ids come round again under Wine: an item an earlier run
        // recycled under this name and never took out (a killed run) would
        // make the trash file this one under another name.
        const std::wstring recycled = trash + (c.folder ? name : name + L".txt");
        ForgetRecycled(trash, recycled);
        TempItem item(path, c.kind, c.condition);
        EXPECT_EQ(item.Apply(c.job), c.answer);
        EXPECT_EQ(Exists(path), c.remains);
        if ((c.kind == 3 || c.kind == 4) && !c.remains) {
            EXPECT_TRUE(Exists(recycled)) << "not in the build's trash";
            ForgetRecycled(trash, recycled);
        }
    }
}

// Kind 5: after success the temporary file replaces the target; after
// failure it goes and the target is untouched. Nothing but the job's own file
// goes: not a file that lay at the temporary name before, and never anything
// for an empty temporary name.
TEST(TempItem, PlacingOnTheTarget)
{
    Application application(false);
    MektoTest::ScratchFolder scratch;
    {
        const std::wstring target = scratch.WriteFile(L"kept.zip", "the user's archive");
        TempItem item(scratch / L"job.tmp", target);
        scratch.WriteFile(L"job.tmp", "half written");
        EXPECT_EQ(item.Apply(kFailure), 1u);
        EXPECT_FALSE(Exists(scratch / L"job.tmp"));
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(target), "the user's archive");
    }
    {
        const std::wstring target = scratch.WriteFile(L"replaced.zip", "old");
        TempItem item(scratch / L"new.tmp", target);
        scratch.WriteFile(L"new.tmp", "new archive");
        EXPECT_EQ(item.Apply(kSuccess), 1u);
        EXPECT_FALSE(Exists(scratch / L"new.tmp"));
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(target), "new archive");
    }
    {
        const std::wstring before = scratch.WriteFile(L"before.tmp", "not the job's");
        TempItem item(before, scratch / L"other.zip");
        EXPECT_EQ(item.Apply(kFailure), 1u);
        EXPECT_TRUE(Exists(before));
        const std::wstring folder = Folder(scratch, L"existing", true);
        TempItem onFolder(folder, scratch / L"other.zip");
        EXPECT_EQ(onFolder.Apply(kFailure), 1u);
        EXPECT_TRUE(Exists(folder + L"\\inside.txt"));
        TempItem empty(L"", scratch / L"other.zip");
        EXPECT_EQ(empty.Apply(kFailure), 1u);
        EXPECT_FALSE(Base::IsSuccess(empty.Apply(kSuccess)));
        EXPECT_TRUE(Exists(before));
    }
}

// An output that cannot take its target's place makes the job a failure for
// the items after it; it goes when the target still holds the old file, and
// stays, named, when it is the only copy left.
TEST(TempHandler, AnOutputThatCannotBePlacedFailsWhatFollows)
{
    Application application(false);
    MektoTest::ScratchFolder scratch;
    {
        const std::wstring target = scratch.WriteFile(L"held.zip", "the user's archive");
        TempHandler handler;
        ASSERT_EQ(handler.Add(new TempItem(scratch / L"out.tmp", target)), 1);
        scratch.WriteFile(L"out.tmp", "new archive");
        const std::wstring source = scratch.WriteFile(L"moved.txt", "source");
        ASSERT_EQ(handler.Add(new TempItem(source, TempItem::kDelete, TempItem::kOnSuccess)), 1);
        HANDLE held = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        handler.ApplyAll(kSuccess);
        ::CloseHandle(held);
        ASSERT_EQ(handler.GetFailures().size(), 1u);
        EXPECT_EQ(handler.GetFailures()[0].second, 0u);
        EXPECT_EQ(handler.GetPlacingFailure(), handler.GetFailures()[0].first);
        EXPECT_FALSE(Base::IsSuccess(handler.GetPlacingFailure()));
        EXPECT_TRUE(Exists(source));
        EXPECT_FALSE(Exists(scratch / L"out.tmp"));
        EXPECT_EQ(handler.GetKeptOutput(), L"");
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(target), "the user's archive");
    }
    {
        // The target's folder is a file: nothing can be placed there.
        const std::wstring file = scratch.WriteFile(L"plain", "x");
        TempHandler handler;
        ASSERT_EQ(handler.Add(new TempItem(scratch / L"only.tmp", file + L"\\new.zip")), 1);
        scratch.WriteFile(L"only.tmp", "new archive");
        handler.ApplyAll(kSuccess);
        EXPECT_FALSE(Base::IsSuccess(handler.GetPlacingFailure()));
        EXPECT_EQ(handler.GetKeptOutput(), scratch / L"only.tmp");
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(scratch / L"only.tmp"), "new archive");
    }
}

// A split job that wrote one volume: ".vol1." goes from the name unless the
// archive is a program or the plain name is taken; the name lists follow.
TEST(TempItem, SingleVolumeNames)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    Common::Helper::ArchiveInfo& archive = manager.GetCurrentWorkSpace()->GetPrimaryArchive();
    archive.SetSplit(1);
    MektoTest::ScratchFolder scratch;
    const struct {
        const char* name;
        const wchar_t* target;
        std::uint32_t volumes;
        const wchar_t* existing;
        const wchar_t* placedAt;
        bool renamed;
    } cases[] = {
        {"one volume", L"a.vol1.KOB", 1, nullptr, L"a.kob", true},
        {"self-extracting", L"b.vol1.exe", 1, nullptr, L"b.vol1.exe", false},
        {"plain name taken", L"c.vol1.kob", 1, L"c.kob", L"c.vol1.kob", false},
        {"two volumes", L"d.vol1.kob", 2, nullptr, L"d.vol1.kob", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.ClearVolumeNames();
        archive.SetVolumeCount(c.volumes);
        const std::wstring target = scratch / c.target;
        manager.SetVolumeName(-1, target);
        if (c.existing)
            scratch.WriteFile(c.existing, "the user's archive");
        const std::wstring temporary = scratch / L"volume.tmp";
        TempItem item(temporary, target);
        scratch.WriteFile(L"volume.tmp", "volume");
        EXPECT_EQ(item.Apply(kSuccess), 1u);
        const std::wstring placed = scratch / c.placedAt;
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(placed), "volume");
        EXPECT_EQ(manager.GetVolumeNames(), std::vector<std::wstring>{placed});
        EXPECT_EQ(manager.GetPlacedVolumeNames(),
                  c.renamed ? std::vector<std::wstring>{} : std::vector<std::wstring>{placed});
        if (c.existing) {
            EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(scratch / c.existing), "the user's archive");
        }
    }
}

// All items act, in order; the failures name their items.
TEST(TempHandler, ApplyAllCollectsEveryFailure)
{
    Application application(false);
    MektoTest::ScratchFolder scratch;
    TempHandler handler;
    const std::wstring full = Folder(scratch, L"full", true);
    ASSERT_EQ(handler.Add(new TempItem(scratch.WriteFile(L"one.txt", "1"), 1, 0)), 1);
    ASSERT_EQ(handler.Add(new TempItem(full, 2, 0)), 1);
    ASSERT_EQ(handler.Add(new TempItem(scratch / L"missing.txt", 1, 0)), 1);
    ASSERT_EQ(handler.Add(new TempItem(scratch / L"reserved", 0, 0)), 1);
    ASSERT_EQ(handler.Add(new TempItem(scratch.WriteFile(L"five.txt", "5"), 1, 2)), 1);
    handler.ApplyAll(kSuccess);
    const auto& failures = handler.GetFailures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], (TempHandler::Failure{0x64040100, 1}));
    EXPECT_FALSE(Base::IsSuccess(failures[1].first));
    EXPECT_EQ(failures[1].second, 2u);
    EXPECT_FALSE(Exists(scratch / L"one.txt"));
    EXPECT_FALSE(Exists(scratch / L"five.txt"));
    EXPECT_TRUE(Exists(full));

    // Only the item for any result acts after a failure, on a file gone by
    // now: the list describes this application alone.
    handler.ApplyAll(kFailure);
    ASSERT_EQ(handler.GetFailures().size(), 1u);
    EXPECT_EQ(handler.GetFailures()[0].second, 4u);
    handler.Clear();
    EXPECT_EQ(handler.GetCount(), 0u);
}

// A temporary name: beside the target, registered for the job; none (and
// nothing registered, nothing left behind) where no name can be made or the
// target ends in a blank.
TEST(TempHandler, MakeTempPath)
{
    Application application(false);
    MektoTest::ScratchFolder scratch;
    TempHandler handler;
    const std::wstring name = handler.MakeTempPath(scratch / L"out.zip", 1, TempItem::kPlaceOnTarget);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.rfind(scratch.Path() + L"MKT", 0), 0u);
    EXPECT_FALSE(Exists(name)) << "the job creates the file itself";
    ASSERT_EQ(handler.GetCount(), 1u);
    EXPECT_EQ(handler.GetItem(0)->GetKind(), TempItem::kPlaceOnTarget);
    EXPECT_EQ(handler.GetItem(0)->GetTemporaryPath(), name);
    EXPECT_EQ(handler.GetItem(0)->GetPath(), scratch / L"out.zip");

    const std::wstring other = handler.MakeTempPath(scratch / L"x.zip", 1, TempItem::kDelete);
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(handler.GetItem(1)->GetPath(), other);
    EXPECT_EQ(handler.GetItem(1)->GetCondition(), TempItem::kOnSuccess);

    const std::wstring file = scratch.WriteFile(L"plain.txt", "a file");
    EXPECT_EQ(handler.MakeTempPath(scratch / L"missing\\out.zip", 1, TempItem::kPlaceOnTarget), L"");
    EXPECT_FALSE(Exists(scratch / L"missing"));
    EXPECT_EQ(handler.MakeTempPath(file + L"\\out.zip", 1, TempItem::kPlaceOnTarget), L"");
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(file), "a file");
    EXPECT_EQ(handler.MakeTempPath(scratch / L"blank.zip ", 1, TempItem::kPlaceOnTarget), L"");
    EXPECT_EQ(handler.MakeTempPath(L"no-folder.zip", 1, TempItem::kPlaceOnTarget), L"");
    EXPECT_EQ(handler.GetCount(), 2u);
    EXPECT_EQ(NamesIn(scratch.Path()), std::vector<std::wstring>{L"plain.txt"});

    // A folder marked read-only: whatever the system allows there, nothing
    // stays behind.
    const std::wstring locked = Folder(scratch, L"locked", false);
    ::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::wstring lockedName = handler.MakeTempPath(locked + L"\\out.zip", 1, TempItem::kPlaceOnTarget);
    EXPECT_TRUE(lockedName.empty() || !Exists(lockedName));
    EXPECT_TRUE(NamesIn(locked + L"\\").empty());
    ::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);

    TempItem refused(scratch / L"t.tmp", scratch / L"target.zip\t");
    EXPECT_EQ(handler.Add(&refused), 0);
    EXPECT_EQ(handler.Add(nullptr), 0);
}

// Without settings the options' place is the system's temporary folder.
TEST(TempHandler, TempFilePathWithoutSettingsUsesTheTemporaryFolder)
{
    wchar_t temporary[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    const std::wstring name = MakeTempFilePath(TempPlace::FromOptions, L"C:\\somewhere\\a.zip");
    EXPECT_EQ(name.rfind(std::wstring(temporary) + L"MKT", 0), 0u);
    EXPECT_FALSE(Exists(name));
    EXPECT_EQ(MakeTempFilePath(7, L"C:\\a.zip"), L"");
}

// The registry of extracted temporary files.
TEST(TemporaryFiles, AddFindAndReplace)
{
    TemporaryFiles files(L"C:\\work\\");
    EXPECT_EQ(files.GetBaseFolder(), L"C:\\work\\");
    EXPECT_EQ(files.Add(nullptr), 512u);
    auto unnamed = std::make_shared<TemporaryFileEntry>();
    EXPECT_EQ(files.Add(unnamed), 512u);
    auto first = std::make_shared<TemporaryFileEntry>();
    first->entryId = 4;
    first->path = L"C:\\work\\a.txt";
    auto second = std::make_shared<TemporaryFileEntry>();
    second->entryId = 4;
    second->path = L"C:\\work\\b.txt";
    EXPECT_EQ(files.Add(first), 1u);
    EXPECT_EQ(files.Find(4), first);
    EXPECT_EQ(files.Add(second), 1u);
    EXPECT_EQ(files.Find(4), second);
    EXPECT_EQ(files.Find(5), nullptr);
    EXPECT_EQ(files.GetCount(), 1u);
}

// A reader iterating under the lock sees a consistent map while another
// thread adds.
TEST(TemporaryFiles, IterationUnderTheLockIsConsistent)
{
    TemporaryFiles files;
    std::atomic<bool> done {false};
    std::thread writer([&] {
        for (std::int32_t id = 0; id < 2000; ++id) {
            auto entry = std::make_shared<TemporaryFileEntry>();
            entry->entryId = (id * 7919) % 2000;
            files.Add(entry);
        }
        done = true;
    });
    int rounds = 0;
    bool consistent = true;
    while (!done || rounds < 3) {
        TemporaryFilesIteration iteration(files);
        std::size_t seen = 0;
        std::int32_t last = -1;
        while (auto entry = iteration.Next()) {
            consistent = consistent && entry->entryId > last;
            last = entry->entryId;
            ++seen;
        }
        consistent = consistent && seen == files.GetCount();
        ++rounds;
    }
    writer.join();
    EXPECT_TRUE(consistent);
    EXPECT_EQ(files.GetCount(), 2000u);
}
