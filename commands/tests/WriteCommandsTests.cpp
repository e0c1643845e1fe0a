// The commands that write archives, driven as a mode drives them: the test's
// thread is the UI thread, the archive manager's worker runs the jobs with
// the program's plug-ins, and a scripted handler answers. The archives the
// jobs write go to results\ of the host-made sources; check_write_results.py
// tests them with Debian's unzip and 7z and Python's zipfile afterwards.

#include "commands/CmdConvertBase.h"
#include "commands/CmdModifyBase.h"
#include "commands/CmdRepairBase.h"
#include "commands/CmdSfxBase.h"
#include "engine/WorkSpace.h"
#include "engine/tests/support/EngineTestSupport.h"
#include "platform/tests/ScratchFolder.h"
#include "writing/WriteCommandSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace CommandTest;
using Base::ResultWord;

namespace {

// The answers expected from starts that are refused: a preset index the format does not have, a
// crypt index past its last method, and a password for a format without crypt methods. The tests
// compare the whole word, so a start that refuses for another reason fails them too.
constexpr ResultWord kPresetOutOfRange = 0x6403E800;
constexpr ResultWord kCryptOutOfRange = 0x6403E900;
constexpr ResultWord kNoCryptMethods = 0x64040900;

std::wstring Results(const std::wstring& name)
{
    // The name is joined on as it is, so WriteResults() has to end in a backslash.
    return WriteResults() + name;
}

bool CopyInto(const std::wstring& from, const std::wstring& to)
{
    // FALSE lets the copy replace a file that is already there, so results left by an earlier run
    // do not fail the next one.
    return ::CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

// The index of the entry with that path in the work space, or -1.
std::int32_t EntryIndex(srnd::WorkSpace& space, const wchar_t* path)
{
    Common::Helper::FileInfoList entries = space.GetFileList();
    for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
        const Common::Helper::FileInfo entry = entries.GetAt(i);
        // The path is checked for null first because building a std::wstring from a null pointer
        // is undefined. The comparison is exact, case and separators included, and the first match
        // wins.
        if (!entry.IsEmpty() && entry.GetPath() && std::wstring(entry.GetPath()) == path)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Adds every file and folder below the folder as the tree-adding command does.
ResultWord AddTree(CmdModifyBase& command, const std::wstring& root)
{
    // Each item's name is appended to root to find it on disk, so root has to end in a backslash,
    // as L"tree\\" does in Compress.
    srnd::Testing::SourceTree tree(root);
    for (const auto& item : tree.items) {
        WIN32_FIND_DATAW found;
        // The path has no wildcard, so the search finds just that one item. It serves to fill the
        // find data that MakeEntrySource needs, and the handle can be closed at once.
        HANDLE search = ::FindFirstFileW((root + item.name).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return Base::Result::FileNotFound;
        ::FindClose(search);
        srnd::EntrySource record = CmdModifyBase::MakeEntrySource(found);
        // Find data carries the last path component alone. The name relative to root replaces it,
        // or an item in a subfolder would lose its folder in the archive.
        record.name = item.name.c_str();
        const ResultWord added = command.AddEntryRecord(record, root + item.name);
        // Anything but exactly 1 ends the walk and becomes the answer of the whole start, so a
        // test sees the word of the first item that failed.
        if (added != 1)
            return added;
    }
    return Base::Result::Success;
}

// Adds one file under a name of the caller's choice, which need not match the name on disk. The
// name tests use that to offer names of 258 and 259 characters for the same small file.
ResultWord AddFile(CmdModifyBase& command, const std::wstring& path, const std::wstring& name)
{
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return Base::Result::FileNotFound;
    ::FindClose(search);
    srnd::EntrySource record = CmdModifyBase::MakeEntrySource(found);
    record.name = name.c_str();
    return command.AddEntryRecord(record, path);
}

// Google Test makes a new fixture for each test, so every test starts with its own application,
// window and scratch folder, with no archive left open by the one before. What goes to Results()
// stays behind for the host's check, while the other outputs go into the scratch folder.
class WriteCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so without the host-made
        // sources a test stops here instead of failing later in a less obvious place.
        ASSERT_NE(::GetFileAttributesW((WriteSources() + L"base.zip").c_str()), INVALID_FILE_ATTRIBUTES);
        zip_ = FormatIndex(*app_.manager.GetEngine(), L"zip");
        kob_ = FormatIndex(*app_.manager.GetEngine(), L"kob");
        tar_ = FormatIndex(*app_.manager.GetEngine(), L"tar");
        gzip_ = FormatIndex(*app_.manager.GetEngine(), L"gzip");
        ASSERT_GE(zip_, 0);
        ASSERT_GE(kob_, 0);
    }

    // A compress of the source tree into `target`; the start's answer when
    // it refuses, else the job's.
    ResultWord Compress(CmdModifyBase::CompressRequest request, ScriptedHandler& handler)
    {
        // The command lives for this one call, so a caller judges the job by the returned word, by
        // what the handler recorded and by the files on disk. Tests that need the command itself
        // afterwards build a ModifyCommand and call RunWriteCommand directly.
        struct Command : CmdModifyBase {
            explicit Command(ArchiveEventHandlerIntf* h) { SetHandler(h); }
        } command(&handler);
        return RunWriteCommand(app_, command, [&](CmdModifyBase& c) {
            const ResultWord started = c.StartCompress(request);
            // Items are added to a compress that has started; a refused start skips the tree, and
            // its own word goes back unchanged.
            return Base::IsSuccess(started) ? AddTree(c, WriteSources() + L"tree\\") : started;
        });
    }

    // Fills in the target and format and leaves preset, password, crypt method and split size at
    // the request's defaults. A test then sets the fields it is about.
    CmdModifyBase::CompressRequest Request(const std::wstring& target, std::int32_t format) const
    {
        CmdModifyBase::CompressRequest request;
        request.targetPath = target;
        request.formatIndex = format;
        return request;
    }

    // The formats the jobs write and their coders.
    Application app_{PluginSet{{L"Zip", L"Kob", L"Tar", L"GZip", L"7z"}, {L"Deflate", L"BZ2", L"LZMA", L"Kerv"}}};
    UiWindow window_;
    MektoTest::ScratchFolder scratch_;
    std::int32_t zip_ = -1;
    std::int32_t kob_ = -1;
    std::int32_t tar_ = -1;
    std::int32_t gzip_ = -1;
};

// A modify command of the test's mode.
struct ModifyCommand : CmdModifyBase {
    // A null handler serves the tests that look at what a start or a direct call does; the tests
    // that run a job through RunWriteCommand pass a ScriptedHandler.
    explicit ModifyCommand(ArchiveEventHandlerIntf* handler) { SetHandler(handler); }
};
struct ConvertCommand : CmdConvertBase {
    explicit ConvertCommand(ArchiveEventHandlerIntf* handler) { SetHandler(handler); }
};
struct RepairCommand : CmdRepairBase {
    explicit RepairCommand(ArchiveEventHandlerIntf* handler) { SetHandler(handler); }
};
struct SfxCommand : CmdSfxBase {
    explicit SfxCommand(ArchiveEventHandlerIntf* handler) { SetHandler(handler); }
};

// Two sweeps over the same tree: first each preset without a password, then four crypt methods
// with one password and the preset left at its default. Each job has its own file name, so no
// output replaces another before the host checks them.
TEST_F(WriteCommandsTest, EveryZipPresetAndCryptTypeWritesTheTree)
{
    const Common::Helper::FormatInfo format = app_.manager.GetEngine()->GetFormats().GetFormatInfo(zip_);
    for (std::int32_t preset = 0; preset < static_cast<std::int32_t>(format.GetPresetCount()); ++preset) {
        ScriptedHandler handler(&window_);
        auto request = Request(Results(L"compress_p" + std::to_wstring(preset) + L"_c0.zip"), zip_);
        request.presetIndex = preset;
        EXPECT_EQ(Compress(request, handler), 1u) << preset;
    }
    for (std::int32_t crypt = 0; crypt < 4; ++crypt) {
        ScriptedHandler handler(&window_);
        // The request takes the method's index in the format's list, while the file name carries
        // the method's type. The two numbers need not agree, so the type is looked up here.
        const std::int32_t type = format.GetCryptInfo(static_cast<std::uint32_t>(crypt)).GetType();
        auto request = Request(Results(L"compress_pd_c" + std::to_wstring(type) + L".zip"), zip_);
        request.password = L"secret";
        request.cryptIndex = crypt;
        EXPECT_EQ(Compress(request, handler), 1u) << type;
    }
}

TEST_F(WriteCommandsTest, AStartRefusesPresetsAndMethodsTheFormatLacks)
{
    ModifyCommand command(nullptr);
    auto request = Request(scratch_ / L"a.zip", zip_);
    ASSERT_EQ(command.StartCompress(request), 1u);
    // -1 takes the format's default preset.
    EXPECT_EQ(command.GetMethodSettings().presetIndex,
              app_.manager.GetEngine()->GetFormats().GetFormatInfo(zip_).GetDefaultPreset());
    // The accepted compress is finished before the refusals start, because each of them is
    // followed by a check that the manager has no pending work space.
    command.Finish();

    struct Case {
        std::int32_t format;
        std::int32_t preset;
        const wchar_t* password;
        std::int32_t crypt;
        ResultWord expected;
    };
    const std::uint32_t methods = app_.manager.GetEngine()->GetFormats().GetFormatInfo(zip_).GetCryptInfoCount();
    // The crypt index equals the number of methods, which is the first invalid one: with 4
    // methods, 0 to 3 are accepted and 4 is refused. The tar row uses index 0, the lowest
    // possible, so that the refusal comes from the format having no methods at all and not from
    // the index.
    const Case cases[] = {
        {zip_, 99, L"", -1, kPresetOutOfRange},
        {zip_, -1, L"secret", static_cast<std::int32_t>(methods), kCryptOutOfRange},
        {tar_, -1, L"secret", 0, kNoCryptMethods},
    };
    for (const Case& c : cases) {
        ModifyCommand refused(nullptr);
        auto refusedRequest = Request(scratch_ / L"b.zip", c.format);
        refusedRequest.presetIndex = c.preset;
        refusedRequest.password = c.password;
        refusedRequest.cryptIndex = c.crypt;
        EXPECT_EQ(refused.StartCompress(refusedRequest), c.expected);
        // Beyond the right word, a refusal must leave nothing behind: the command does not count
        // as started and the manager holds no pending work space that could block the next start.
        EXPECT_FALSE(refused.IsStarted());
        EXPECT_EQ(app_.manager.GetPendingWorkSpace(), nullptr);
    }
}

TEST_F(WriteCommandsTest, AMissingFolderChainIsMadeAndGoesAgainWhenTheJobFails)
{
    const std::wstring top = scratch_ / L"new";
    ScriptedHandler handler(&window_);
    // The handler answers the job's progress with 3840, which ends the job, and the same word has
    // to come back as its result.
    handler.progressAnswer = 3840;
    EXPECT_EQ(Compress(Request(top + L"\\deeper\\a.zip", zip_), handler), 3840u);
    // Both folders of the chain, new and deeper, were made for the job. Looking for the top one is
    // enough, since deeper cannot exist without it; the empty listing below also rules out stray
    // temporary files.
    EXPECT_EQ(::GetFileAttributesW(top.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(NamesIn(scratch_.Path()), std::vector<std::wstring>{});

    ScriptedHandler succeeding(&window_);
    // The same path goes through once more with a handler that lets the job run, which shows that
    // the failed attempt left nothing in the way. The listing holds a.zip alone, so no temporary
    // file remains beside it.
    EXPECT_EQ(Compress(Request(top + L"\\deeper\\a.zip", zip_), succeeding), 1u);
    EXPECT_EQ(NamesIn(top + L"\\deeper\\"), std::vector<std::wstring>{L"a.zip"});
}

TEST_F(WriteCommandsTest, ExistingTargetVolumesAreAskedAboutUntilTheAnswerIsAll)
{
    const std::wstring target = scratch_ / L"s.kob";
    // The names the split job will want to use, in the order NamesIn lists them, because the whole
    // list is compared with it below. The target s.kob itself is not among them: a split KOB puts
    // .vol1 before the extension.
    const std::vector<std::wstring> volumes = {L"s.vol1.k01", L"s.vol1.k02", L"s.vol1.k03", L"s.vol1.kob"};
    for (const std::wstring& volume : volumes)
        scratch_.WriteFile(volume, "older");
    auto request = Request(target, kob_);
    request.presetIndex = 0;
    request.splitSize = 200000;

    // The answers the handler gives in turn, the word the job must end with, and how many
    // questions it may ask on the way.
    struct Case {
        std::vector<OverwriteAnswer> answers;
        ResultWord expected;
        std::size_t questions;
    };
    // The first two rows stop at the first question, with 4352 and 3840. In the last row, {1, 0,
    // 0} settles one volume and {0, 1, 0} the rest, so four existing files lead to two questions.
    // That row has to stay last, because it replaces the old files which the other rows expect to
    // find intact.
    const Case cases[] = {
        {{{0, 0, 0}}, 4352, 1},
        {{{0, 0, 1}}, 3840, 1},
        {{{1, 0, 0}, {0, 1, 0}}, 1, 2},
    };
    for (const Case& c : cases) {
        ScriptedHandler handler(&window_);
        handler.answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(Compress(request, handler), c.expected);
        EXPECT_EQ(handler.askedPaths.size(), c.questions);
        // A job that was turned down must leave all four older files in place, with no new names
        // beside them and the old bytes still in s.vol1.kob.
        if (c.expected != 1) {
            EXPECT_EQ(NamesIn(scratch_.Path()), volumes);
            EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(scratch_ / L"s.vol1.kob"), "older");
        }
    }
    // After the last row the file begins with KOBA instead of the older text, so the accepted job
    // did replace it.
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(scratch_ / L"s.vol1.kob").substr(0, 4), "KOBA");
}

TEST_F(WriteCommandsTest, ASplitKobIsNamedVol1AndReadsBackThroughItsVolumes)
{
    ScriptedHandler handler(&window_);
    // The target is given with an upper-case extension, yet the volumes are expected with
    // lower-case ones: a.vol1.kob and a.vol1.k01.
    auto request = Request(scratch_ / L"a.KOB", kob_);
    request.splitSize = 200000;
    ASSERT_EQ(Compress(request, handler), 1u);
    // Listed before the out folder is made in the same place, so the list holds nothing but
    // volumes.
    const std::vector<std::wstring> names = NamesIn(scratch_.Path());
    ASSERT_GE(names.size(), 2u);
    // The .kob volume comes last in name order because digits sort before letters: a.vol1.k01 is
    // ahead of a.vol1.kob. It is nevertheless the volume through which the set is opened below.
    EXPECT_EQ(names.back(), L"a.vol1.kob");
    EXPECT_EQ(names.front(), L"a.vol1.k01");
    const std::wstring extracted = scratch_ / L"out";
    ::CreateDirectoryW(extracted.c_str(), nullptr);
    ASSERT_EQ(ExtractArchive(*app_.manager.GetEngine(), scratch_ / L"a.vol1.kob", extracted), 1u);
    EXPECT_EQ(TreeOf(extracted), TreeOf(WriteSources() + L"tree"));
}

TEST_F(WriteCommandsTest, ASplitJobThatFitOneVolumeTakesThePlainNameUnlessItIsTaken)
{
    auto request = Request(scratch_ / L"a.kob", kob_);
    // Far more than the tree needs, so the job is a split one that ends up with a single volume.
    // It is then expected under the plain name a.kob, without .vol1.
    request.splitSize = 100000000;
    {
        ScriptedHandler handler(&window_);
        ASSERT_EQ(Compress(request, handler), 1u);
        EXPECT_EQ(NamesIn(scratch_.Path()), std::vector<std::wstring>{L"a.kob"});
    }
    // Both jobs share one archive manager, so the volume names it holds from the first are cleared
    // before the second starts.
    app_.manager.ClearVolumeNames();
    const std::wstring other = scratch_ / L"b\\";
    ::CreateDirectoryW(other.c_str(), nullptr);
    // With a.kob already in the folder, the single volume has to keep its name a.vol1.kob. The
    // file's text is compared afterwards to show that the job did not write over it.
    scratch_.WriteFile(L"b\\a.kob", "the user's own a.kob");
    request.targetPath = other + L"a.kob";
    ScriptedHandler handler(&window_);
    ASSERT_EQ(Compress(request, handler), 1u);
    EXPECT_EQ(NamesIn(other), (std::vector<std::wstring>{L"a.kob", L"a.vol1.kob"}));
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(other + L"a.kob"), "the user's own a.kob");
}

// Each modification of base.zip, on a copy in results\ that the host checks.
TEST_F(WriteCommandsTest, EveryModifyKindWritesTheArchiveItsCallerAskedFor)
{
    const std::wstring base = WriteSources() + L"base.zip";
    // Each row pairs the output's name with the steps that start the modification. RunWriteCommand
    // calls them, and the word they return decides whether the job goes on.
    struct Case {
        const wchar_t* name;
        std::function<ResultWord(ModifyCommand&)> start;
    };
    const Case cases[] = {
        {L"mod_add.zip",
         [](ModifyCommand& c) {
             const ResultWord started = c.StartAdd(-1, L"", -1, 0);
             return Base::IsSuccess(started) ? AddFile(c, WriteSources() + L"added.txt", L"added.txt") : started;
         }},
        {L"mod_delete.zip",
         [](ModifyCommand& c) {
             const ResultWord started = c.StartDelete();
             // The work space to change exists once the start has succeeded, so it is used on that
             // branch and a refusal is passed on as it is.
             return Base::IsSuccess(started)
                        ? c.GetWorkSpace()->MarkEntryForDelete(EntryIndex(*c.GetWorkSpace(), L"docs\\b.bin"))
                        : started;
         }},
        {L"mod_rename.zip",
         [](ModifyCommand& c) {
             const ResultWord started = c.StartRename();
             return Base::IsSuccess(started)
                        ? c.RenameOneEntry(EntryIndex(*c.GetWorkSpace(), L"readme.txt"), L"docs\\renamed.txt")
                        : started;
         }},
        {L"mod_password.zip",
         [](ModifyCommand& c) {
             const ResultWord started = c.StartSetPassword(L"secret");
             srnd::WorkSpace& space = *c.GetWorkSpace();
             // Starting with a password is not enough: each entry to be encrypted is marked on its
             // own. The last name is Korean, so the lookup and the rewritten archive are also
             // tried with a name outside ASCII.
             for (const wchar_t* path : {L"readme.txt", L"docs\\a.txt", L"docs\\b.bin", L"\uD55C\uAE00.txt"})
                 space.MarkEntryForEncryption(EntryIndex(space, path), 1);
             return started;
         }},
        {L"mod_update.zip",
         [](ModifyCommand& c) {
             const ResultWord started = c.StartUpdate();
             // AddName registers the file with the command's disk sources and returns its number.
             // ReplaceEntrySource takes that number together with the sources' callback table,
             // which is how the new bytes of docs\a.txt are found when the job reads them.
             const std::uint32_t item =
                 c.GetDiskSources().AddName(Base::PathString(WriteSources() + L"changed.txt"));
             return Base::IsSuccess(started)
                        ? c.GetWorkSpace()->ReplaceEntrySource(1, c.GetDiskSources().GetCallbackTable(),
                                                               EntryIndex(*c.GetWorkSpace(), L"docs\\a.txt"), item)
                        : started;
         }},
        {L"mod_entries.zip",
         [](ModifyCommand& c) {
             const ResultWord started = c.StartModifyEntries();
             srnd::WorkSpace& space = *c.GetWorkSpace();
             // Index 3 is AES-256; readme.txt also gets a comment.
             c.SetEntryProperties(EntryIndex(space, L"docs\\b.bin"), 3, L"secret", nullptr);
             // The two calls change different things in one job: the first passes a crypt method
             // and password but no comment, the second a comment but no method or password.
             c.SetEntryProperties(EntryIndex(space, L"readme.txt"), -1, nullptr, L"read me first");
             return started;
         }},
    };
    for (const Case& c : cases) {
        // Each kind of change works on its own fresh copy, so base.zip stays as it was for the
        // next row and the other tests. The copy has to be opened as the current archive because
        // these starts take no path: they modify the archive that is open.
        const std::wstring target = Results(c.name);
        ASSERT_TRUE(CopyInto(base, target));
        ASSERT_EQ(OpenAsCurrent(app_, target), 1u) << c.name;
        ScriptedHandler handler(&window_);
        handler.passwords = {L"secret"};
        ModifyCommand command(&handler);
        EXPECT_EQ(RunWriteCommand(app_, command, c.start), 1u) << c.name;
        command.Finish();
        // The modified copy is the open archive now.
        EXPECT_EQ(app_.manager.GetCurrentWorkSpace(), command.GetWorkSpace()) << c.name;
    }
}

// Size, last-write time and bytes of a file, to see that nothing changed it.
std::string FileState(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return {};
    // The eight raw bytes of the time come first, and the file's bytes follow. The length is
    // passed explicitly because the time can contain zero bytes. The size has no field of its own;
    // it shows in the length of the string.
    std::string state(reinterpret_cast<const char*>(&data.ftLastWriteTime), sizeof data.ftLastWriteTime);
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // Without access to the bytes the state is the time alone, and a file that is missing gives an
    // empty string. Callers compare two states and do not look inside them.
    if (file == INVALID_HANDLE_VALUE)
        return state;
    char buffer[4096];
    DWORD done = 0;
    // ReadFile reports the end of the file as success with zero bytes, so both the call's result
    // and the count end the loop.
    while (::ReadFile(file, buffer, sizeof buffer, &done, nullptr) && done)
        state.append(buffer, done);
    ::CloseHandle(file);
    return state;
}

TEST_F(WriteCommandsTest, AnArchiveThatCannotReplaceItsTargetFailsAndTheOpenOneStaysAsOnDisk)
{
    const std::wstring target = scratch_ / L"held.zip";
    ASSERT_TRUE(CopyInto(WriteSources() + L"base.zip", target));
    ASSERT_EQ(OpenAsCurrent(app_, target), 1u);
    srnd::WorkSpace* open = app_.manager.GetCurrentWorkSpace();
    // Taken before the job starts, to compare with the file after the command is finished.
    const std::string before = FileState(target);
    // Another program reads the archive and lets nobody write or delete it.
    HANDLE held = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // The handle stays open throughout the job. It shares reading, so the job can still read the
    // old archive and build the new one, and the failure comes when the new one has to take the
    // target's place.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    ScriptedHandler handler(&window_);
    ModifyCommand command(&handler);
    const ResultWord result = RunWriteCommand(app_, command, [](ModifyCommand& c) {
        const ResultWord started = c.StartAdd(-1, L"", -1, 0);
        return Base::IsSuccess(started) ? AddFile(c, WriteSources() + L"added.txt", L"added.txt") : started;
    });
    ::CloseHandle(held);
    EXPECT_FALSE(Base::IsSuccess(result)) << std::hex << result;
    // The handler heard the cause, not success.
    ASSERT_FALSE(handler.results.empty());
    // The word the caller gets and the last one reported to the handler must agree, or the user
    // would be told something else than what happened.
    EXPECT_EQ(handler.results.back().result, result) << std::hex << handler.results.back().result;
    std::vector<std::wstring> temporaries;
    // The temporary paths are collected while the command still has them, and looked for on disk
    // after Finish. Only items meant to be placed on the target count here.
    for (std::size_t i = 0; i < command.GetTempHandler().GetCount(); ++i) {
        const TempItem* item = command.GetTempHandler().GetItem(i);
        if (item->GetKind() == TempItem::kPlaceOnTarget)
            temporaries.push_back(item->GetTemporaryPath());
    }
    command.Finish();

    // The same work space as before is current and does not list added.txt, so the manager did not
    // switch to the archive that could not be placed.
    EXPECT_EQ(app_.manager.GetCurrentWorkSpace(), open);
    EXPECT_EQ(EntryIndex(*app_.manager.GetCurrentWorkSpace(), L"added.txt"), -1);
    // The states hold binary data, so they are compared inside EXPECT_TRUE; EXPECT_EQ would print
    // both of them on a failure.
    EXPECT_TRUE(FileState(target) == before);
    // Without at least one temporary path the loop below would check nothing and still pass.
    EXPECT_FALSE(temporaries.empty());
    for (const std::wstring& temporary : temporaries)
        EXPECT_EQ(::GetFileAttributesW(temporary.c_str()), INVALID_FILE_ATTRIBUTES) << temporary;
    EXPECT_EQ(NamesIn(scratch_.Path()), std::vector<std::wstring>{L"held.zip"});
}

// Another program writes the file: its last-write time moves on.
bool TouchFile(const std::wstring& path)
{
    // Asks for attribute access alone and shares reading, writing and deleting, so the file can be
    // touched while the archive is open elsewhere in the program.
    HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILETIME written {};
    bool touched = ::GetFileTime(file, nullptr, nullptr, &written) != 0;
    ULARGE_INTEGER later {};
    later.LowPart = written.dwLowDateTime;
    later.HighPart = written.dwHighDateTime;
    // File times count units of 100 ns, so 10 * 10,000,000 is ten seconds, well above the
    // two-second steps of a FAT volume. The sum is made on the 64-bit value so that a carry out of
    // the low half reaches the high one.
    later.QuadPart += 10ull * 10000000ull;
    written.dwLowDateTime = later.LowPart;
    written.dwHighDateTime = later.HighPart;
    // If the time could not be read, the value is just ten seconds after zero and is not written
    // to the file.
    touched = touched && ::SetFileTime(file, nullptr, nullptr, &written) != 0;
    ::CloseHandle(file);
    return touched;
}

TEST_F(WriteCommandsTest, AnArchiveAnotherProgramChangedDuringTheJobIsNotReplaced)
{
    const std::wstring target = scratch_ / L"shared.zip";
    ASSERT_TRUE(CopyInto(WriteSources() + L"base.zip", target));
    ASSERT_EQ(OpenAsCurrent(app_, target), 1u);
    srnd::WorkSpace* open = app_.manager.GetCurrentWorkSpace();

    ScriptedHandler handler(&window_);
    ModifyCommand command(&handler);
    std::string changed;
    const ResultWord result = RunWriteCommand(app_, command, [&](ModifyCommand& c) {
        const ResultWord started = c.StartAdd(-1, L"", -1, 0);
        const ResultWord added =
            Base::IsSuccess(started) ? AddFile(c, WriteSources() + L"added.txt", L"added.txt") : started;
        // The file is touched after the command has started and its entry is added, so the start
        // saw the old time and the replacement meets the new one. Its bytes stay the same; the
        // time alone has to be enough to stop the job.
        EXPECT_TRUE(TouchFile(target));
        // Recorded after the touch: it is the other program's version that must survive the job.
        changed = FileState(target);
        return added;
    });
    EXPECT_EQ(result, TempItem::kTargetChanged) << std::hex << result;
    command.Finish();
    EXPECT_EQ(app_.manager.GetCurrentWorkSpace(), open);
    EXPECT_TRUE(FileState(target) == changed);
    EXPECT_EQ(NamesIn(scratch_.Path()), std::vector<std::wstring>{L"shared.zip"});

    // Unchanged, the same job replaces it.
    ModifyCommand again(&handler);
    // The archive is not opened again in between. The new start meets the file with its moved
    // time, nothing changes it from then on, and the job may replace it.
    EXPECT_EQ(RunWriteCommand(app_, again, [](ModifyCommand& c) {
                  const ResultWord started = c.StartAdd(-1, L"", -1, 0);
                  return Base::IsSuccess(started) ? AddFile(c, WriteSources() + L"added.txt", L"added.txt") : started;
              }),
              1u);
    again.Finish();
    EXPECT_GE(EntryIndex(*app_.manager.GetCurrentWorkSpace(), L"added.txt"), 0);
}

TEST_F(WriteCommandsTest, NamesTheArchiveCannotHoldAreRefusedOrMarked)
{
    const std::wstring target = scratch_ / L"names.zip";
    ASSERT_TRUE(CopyInto(WriteSources() + L"base.zip", target));
    ASSERT_EQ(OpenAsCurrent(app_, target), 1u);
    ModifyCommand command(nullptr);
    ASSERT_EQ(command.StartRename(), 1u);
    // 0x10000 is 65,536 characters, one more than the 65,535 that ZIP's 16-bit name length can
    // express.
    const std::wstring tooLong(0x10000, L'n');
    EXPECT_EQ(command.RenameOneEntry(EntryIndex(*command.GetWorkSpace(), L"readme.txt"), tooLong.c_str()),
              0x2001400u);
    // The refused name is kept in full, so that the caller can show which one it was.
    EXPECT_EQ(command.GetClashName(), tooLong);
    command.Finish();

    ModifyCommand adding(nullptr);
    ASSERT_EQ(adding.StartAdd(-1, L"", -1, 0), 1u);
    // The limit for marking a name lies between these lengths: 258 characters leave HasLongNames
    // false and 259 make it true. Both are accepted with 1, since a long name is marked and not
    // refused. The folder added in between must not set the mark either.
    EXPECT_EQ(AddFile(adding, WriteSources() + L"added.txt", std::wstring(258, L'x')), 1u);
    // A folder of a virtual tree is added under its own name.
    ASSERT_EQ(adding.GetVirtualSources().AddFolder(Base::PathString(L"virtual"), 7), 1u);
    EXPECT_EQ(adding.AddVirtualItem(L"", 7), 1u);
    // A folder's entry may be listed with or without a trailing backslash, and either form is
    // accepted.
    EXPECT_TRUE(EntryIndex(*adding.GetWorkSpace(), L"virtual") >= 0 ||
                EntryIndex(*adding.GetWorkSpace(), L"virtual\\") >= 0);
    EXPECT_FALSE(adding.HasLongNames());
    EXPECT_EQ(AddFile(adding, WriteSources() + L"added.txt", std::wstring(259, L'y')), 1u);
    EXPECT_TRUE(adding.HasLongNames());
}

TEST_F(WriteCommandsTest, SwitchingTheFormatOfAPendingCompressRenamesAndClearsWhatItCannotHold)
{
    ModifyCommand command(nullptr);
    // The folder name has a dot of its own. The switch must exchange what follows the last dot of
    // the file name and leave my.archive alone.
    auto request = Request(scratch_ / L"my.archive\\a.zip", zip_);
    request.password = L"secret";
    request.cryptIndex = 3;
    request.splitSize = 1 << 20;
    ASSERT_EQ(command.StartCompress(request), 1u);
    // Shows that encryption and the 1 MiB volume size are really set, so that finding them cleared
    // after the switch to tar means something.
    EXPECT_NE(command.GetMethodSettings().cryptType, 0);
    EXPECT_EQ(command.GetArchiveOptions().volumeSize, 1u << 20);

    EXPECT_EQ(command.SwitchTargetFormat(tar_), 1u);
    EXPECT_EQ(command.GetText(), scratch_ / L"my.archive\\a.tar");
    EXPECT_EQ(command.GetArchiveOptions().volumeSize, 0u);
    EXPECT_EQ(command.GetMethodSettings().cryptType, 0);
    EXPECT_EQ(command.GetArchiveOptions().formatName, L"tar");

    // The extension is exchanged, not appended: a.tar becomes a.gz, not a.tar.gz. It also differs
    // from the format's name, which is gzip.
    EXPECT_EQ(command.SwitchTargetFormat(gzip_), 1u);
    EXPECT_EQ(command.GetText(), scratch_ / L"my.archive\\a.gz");
    EXPECT_EQ(command.SwitchTargetFormat(tar_), 1u);
    // After zip, tar, gzip and tar again, the name is back to the one the request began with, so
    // repeated switches add nothing to it.
    EXPECT_EQ(command.SwitchTargetFormat(zip_), 1u);
    EXPECT_EQ(command.GetText(), scratch_ / L"my.archive\\a.zip");
}

TEST_F(WriteCommandsTest, OnlyACompressSwitchesItsFormat)
{
    const std::wstring target = scratch_ / L"kept.zip";
    ASSERT_TRUE(CopyInto(WriteSources() + L"base.zip", target));
    ASSERT_EQ(OpenAsCurrent(app_, target), 1u);
    ModifyCommand command(nullptr);
    ASSERT_EQ(command.StartAdd(-1, L"", -1, 0), 1u);
    // An add writes into an archive that already has its format. The refused switch must also
    // leave the command's target name as it was.
    const std::wstring before = command.GetText();
    EXPECT_FALSE(Base::IsSuccess(command.SwitchTargetFormat(tar_)));
    EXPECT_EQ(command.GetText(), before);
}

TEST_F(WriteCommandsTest, ConvertKeepsOrDropsTheCommentAndSplitsIntoVolumes)
{
    ASSERT_EQ(OpenAsCurrent(app_, WriteSources() + L"base.zip"), 1u);
    // Converts whatever archive is open, so the caller opens the source first. The comment has
    // three cases: nullopt carries the source's comment over, an empty string drops it, and other
    // text would be passed on as the new one. Finish is called before the result is returned, so
    // the next conversion starts with nothing pending.
    auto convert = [&](const std::wstring& target, std::int32_t format, std::optional<std::wstring> comment,
                       std::uint64_t split = 0) {
        ScriptedHandler handler(&window_);
        ConvertCommand command(&handler);
        CmdConvertBase::Request request;
        request.targetPath = target;
        request.formatIndex = format;
        request.presetIndex = 2;
        request.comment = comment;
        request.splitSize = split;
        const ResultWord result =
            RunWriteCommand(app_, command, [&](CmdConvertBase& c) { return c.Start(request); });
        command.Finish();
        return result;
    };
    // ZIP to KOB and back: the comment travels along.
    ASSERT_EQ(convert(Results(L"conv.kob"), kob_, std::nullopt), 1u);
    ASSERT_EQ(OpenAsCurrent(app_, Results(L"conv.kob")), 1u);
    const wchar_t* kept = app_.manager.GetCurrentWorkSpace()->GetPrimaryArchive().GetComment();
    // rfind from position 0 tests whether the text begins with these words, so anything after them
    // does not matter. A missing comment is read as empty text and fails the check.
    EXPECT_EQ(std::wstring(kept ? kept : L"").rfind(L"Base comment", 0), 0u);
    ASSERT_EQ(convert(Results(L"conv_back.zip"), zip_, std::nullopt), 1u);
    ASSERT_EQ(convert(Results(L"conv_nocomment.zip"), zip_, std::wstring()), 1u);

    // 64 KiB volumes, of an archive that needs many.
    ASSERT_EQ(OpenAsCurrent(app_, WriteSources() + L"tree.zip"), 1u);
    ASSERT_EQ(convert(scratch_ / L"split.kob", kob_, std::nullopt, 65536), 1u);
    const std::vector<std::wstring> names = NamesIn(scratch_.Path());
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.back(), L"split.vol1.kob");
    // The first volume is full, none is larger than asked (also one in the
    // middle of a large entry), and the set reads back as the tree.
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(scratch_ / L"split.vol1.kob").size(), 65536u);
    // The limit is an upper one because the last volume holds just what is left over.
    for (const std::wstring& name : names)
        EXPECT_LE(MektoTest::ScratchFolder::ReadFile(scratch_ / name).size(), 65536u) << name;
    const std::wstring extracted = scratch_ / L"out";
    ::CreateDirectoryW(extracted.c_str(), nullptr);
    ASSERT_EQ(ExtractArchive(*app_.manager.GetEngine(), scratch_ / L"split.vol1.kob", extracted), 1u);
    EXPECT_EQ(TreeOf(extracted), TreeOf(WriteSources() + L"tree"));

    ConvertCommand refused(nullptr);
    CmdConvertBase::Request request;
    request.targetPath = scratch_ / L"refused.zip";
    request.formatIndex = zip_;
    request.password = L"secret";
    // One past the last valid method, as in the test of StartCompress: converting has to refuse
    // the same request with the same word.
    request.cryptIndex =
        static_cast<std::int32_t>(app_.manager.GetEngine()->GetFormats().GetFormatInfo(zip_).GetCryptInfoCount());
    EXPECT_EQ(refused.Start(request), kCryptOutOfRange);
    EXPECT_FALSE(refused.IsStarted());
}

// The convert command's volumes are never larger than asked, into ZIP and KOB
// with each of their presets, the sources (deflated, stored, a solid 7z) and
// the sizes (64 KiB, an odd one) taking turns; and each set extracts to the
// tree.
TEST_F(WriteCommandsTest, SplitConversionsWriteNoVolumeLargerThanAsked)
{
    const wchar_t* const sources[] = {L"tree.zip", L"tree-stored.zip", L"tree.7z"};
    // The counter runs on from ZIP to KOB instead of starting again, so the sources and sizes
    // continue their turns across both formats.
    int run = 0;
    for (const std::int32_t format : {zip_, kob_}) {
        const std::int32_t presets = static_cast<std::int32_t>(
            app_.manager.GetEngine()->GetFormats().GetFormatInfo(format).GetPresetCount());
        for (std::int32_t preset = 0; preset < presets; ++preset, ++run) {
            // The source changes with each run and the size after every three. Run 4, for example,
            // takes source 4 % 3 = 1, tree-stored.zip, and size 100003, because 4 / 3 = 1 is odd;
            // run 6 is back at tree.zip with 65536.
            const wchar_t* source = sources[run % 3];
            const std::uint64_t size = run / 3 % 2 ? 100003 : 65536;
            SCOPED_TRACE(std::string(source, source + wcslen(source)) + (format == zip_ ? " zip" : " kob") +
                         " preset " + std::to_string(preset) + " " + std::to_string(size));
            ASSERT_EQ(OpenAsCurrent(app_, WriteSources() + source), 1u);
            // Every run gets a folder of its own, so the listing below holds the volumes of that
            // one set. They are extracted to a folder beside it, not inside it.
            const std::wstring folder = scratch_ / (L"run" + std::to_wstring(run));
            ::CreateDirectoryW(folder.c_str(), nullptr);
            const std::wstring target = folder + (format == zip_ ? L"\\split.zip" : L"\\split.kob");
            ScriptedHandler handler(&window_);
            ConvertCommand command(&handler);
            CmdConvertBase::Request request;
            request.targetPath = target;
            request.formatIndex = format;
            request.presetIndex = preset;
            request.splitSize = size;
            const ResultWord result =
                RunWriteCommand(app_, command, [&](CmdConvertBase& c) { return c.Start(request); });
            command.Finish();
            ASSERT_EQ(result, 1u);
            const std::vector<std::wstring> names = NamesIn(folder + L"\\");
            // At least two volumes, or the size limit would not have been put to the test.
            ASSERT_GE(names.size(), 2u);
            for (const std::wstring& name : names)
                EXPECT_LE(MektoTest::ScratchFolder::ReadFile(folder + L"\\" + name).size(), size)
                    << std::string(name.begin(), name.end());
            const std::wstring extracted = folder + L"-out";
            ::CreateDirectoryW(extracted.c_str(), nullptr);
            // A ZIP set is opened by the name that was asked for, a KOB set by the name with .vol1
            // in it.
            const std::wstring first = format == zip_ ? target : folder + L"\\split.vol1.kob";
            ASSERT_EQ(ExtractArchive(*app_.manager.GetEngine(), first, extracted), 1u);
            EXPECT_EQ(TreeOf(extracted), TreeOf(WriteSources() + L"tree"));
        }
    }
}

TEST_F(WriteCommandsTest, RepairKeepsEveryEntryButTheDamagedOne)
{
    // With -1 the repaired archive keeps the source's format, and with kob_ it is written in
    // another one. The ZIP goes to the results for the host to test, the KOB is read back below.
    for (std::int32_t format : {-1, kob_}) {
        ScriptedHandler handler(&window_);
        RepairCommand command(&handler);
        command.SetTargetFormatIndex(format);
        const std::wstring target = format == -1 ? Results(L"repair_same.zip") : scratch_ / L"repaired.kob";
        EXPECT_EQ(RunWriteCommand(app_, command,
                                  [&](CmdRepairBase& c) {
                                      return c.Start(WriteSources() + L"damaged.zip", target, L"zip");
                                  }),
                  1u);
        command.Finish();
        EXPECT_NE(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    const std::wstring extracted = scratch_ / L"out";
    ::CreateDirectoryW(extracted.c_str(), nullptr);
    ExtractArchive(*app_.manager.GetEngine(), scratch_ / L"repaired.kob", extracted);
    const auto tree = TreeOf(extracted);
    const auto source = TreeOf(WriteSources() + L"damagedsrc");
    // The two undamaged entries have to come back with their original contents. Nothing is asked
    // of the damaged one.
    for (const wchar_t* kept : {L"a.txt", L"c.txt"}) {
        const auto found = std::find_if(tree.begin(), tree.end(), [&](const auto& e) { return e.first == kept; });
        const auto original =
            std::find_if(source.begin(), source.end(), [&](const auto& e) { return e.first == kept; });
        ASSERT_NE(found, tree.end()) << kept;
        EXPECT_TRUE(found->second == original->second) << kept;
    }
}

// A name KOB cannot hold: 40,000 bytes of another code page fit ZIP's name
// field, but as UTF-8 they are more than KOB's 65,535 bytes. A repair into
// KOB leaves that entry out and keeps the others.
TEST_F(WriteCommandsTest, ARepairLeavesOutNamesTheTargetCannotHold)
{
    ScriptedHandler handler(&window_);
    RepairCommand command(&handler);
    command.SetTargetFormatIndex(kob_);
    const std::wstring target = scratch_ / L"long.kob";
    EXPECT_EQ(RunWriteCommand(app_, command,
                              [&](CmdRepairBase& c) {
                                  return c.Start(WriteSources() + L"longname.zip", target, L"zip");
                              }),
              1u);
    command.Finish();
    ASSERT_NE(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
    const std::wstring extracted = scratch_ / L"out";
    ::CreateDirectoryW(extracted.c_str(), nullptr);
    ASSERT_EQ(ExtractArchive(*app_.manager.GetEngine(), target, extracted), 1u);
    std::vector<std::wstring> names;
    for (const auto& entry : TreeOf(extracted))
        names.push_back(entry.first);
    // The whole list is compared, so the long name must not appear in a shortened form either.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt", L"c.txt"}));
}

TEST_F(WriteCommandsTest, RepairRefusesTargetsItCouldNotPlaceBeforeTouchingAnything)
{
    {
        RepairCommand command(nullptr);
        // The folder's name ends in a blank, which Windows strips from path components, so such a
        // folder cannot be made under that name. Start itself refuses, before there is a work
        // space or anything pending.
        EXPECT_EQ(command.Start(WriteSources() + L"damaged.zip", scratch_ / L"blank \\x.zip", L"zip"), 0x1000700u);
        EXPECT_EQ(command.GetWorkSpace(), nullptr);
        EXPECT_EQ(app_.manager.GetPendingWorkSpace(), nullptr);
    }
    // A target whose folder is a file of the user's, so no temporary name
    // can be made there, with that folder as the current one: the repair
    // leaves all of it alone.
    const std::wstring folder = scratch_ / L"user\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    scratch_.WriteFile(L"user\\keep.txt", "the user's file");
    scratch_.WriteFile(L"user\\not a folder", "another file of the user's");
    // The current directory belongs to the whole process, so it is saved here and put back at the
    // end. While it is the user's folder, a temporary file made under a relative path would land
    // there and show up in the listing below.
    wchar_t previous[MAX_PATH + 1] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ::SetCurrentDirectoryW(folder.c_str());
    ScriptedHandler handler(&window_);
    RepairCommand command(&handler);
    EXPECT_EQ(RunWriteCommand(app_, command,
                              [&](CmdRepairBase& c) {
                                  return c.Start(WriteSources() + L"damaged.zip", folder + L"not a folder\\r.zip",
                                                 L"zip");
                              }),
              0x1000700u);
    // Finished before the old directory is restored, so that the command's clean-up is also tried
    // with the user's folder as the current one.
    command.Finish();
    ::SetCurrentDirectoryW(previous);
    EXPECT_EQ(NamesIn(folder), (std::vector<std::wstring>{L"keep.txt", L"not a folder"}));
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder + L"keep.txt"), "the user's file");
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder + L"not a folder"), "another file of the user's");
}

TEST_F(WriteCommandsTest, TheSelfExtractorSourceIsTheOpenWorkSpaceOrAnotherFile)
{
    const std::wstring open = scratch_ / L"open.zip";
    ASSERT_TRUE(CopyInto(WriteSources() + L"base.zip", open));
    ASSERT_EQ(OpenAsCurrent(app_, open), 1u);
    srnd::WorkSpace* current = app_.manager.GetCurrentWorkSpace();
    // The same archive twice: once by the path that is open, and once as a file that the manager
    // does not have open.
    for (const std::wstring& source : {open, WriteSources() + L"base.zip"}) {
        ScriptedHandler handler(&window_);
        SfxCommand command(&handler);
        CmdSfxBase::Request request;
        request.sourcePath = source;
        request.targetPath = scratch_ / (source == open ? L"from_open.kob" : L"from_file.kob");
        request.formatIndex = kob_;
        request.presetIndex = 2;
        EXPECT_EQ(RunWriteCommand(app_, command, [&](CmdSfxBase& c) { return c.Start(request); }), 1u);
        const bool other = source != open;
        EXPECT_EQ(command.IsOtherSource(), other);
        // Only another file is opened: the open one is read through its copied work space.
        EXPECT_EQ(command.GetSourceDevice().GetVolumeNames().empty(), !other);
        command.Finish();
        // Either way the user's open archive must still be the current one after the job, not the
        // source and not the new archive.
        EXPECT_EQ(app_.manager.GetCurrentWorkSpace(), current);
        const std::wstring extracted = scratch_ / L"out";
        ::CreateDirectoryW(extracted.c_str(), nullptr);
        ASSERT_EQ(ExtractArchive(*app_.manager.GetEngine(), request.targetPath, extracted), 1u);
        EXPECT_EQ(TreeOf(extracted), TreeOf(WriteSources() + L"base"));
    }
}

TEST_F(WriteCommandsTest, APasswordSourceAnswersForNewEntriesUntilTheCommandIsFinished)
{
    // Declared before the command, so it outlives it. The text it hands out is a string literal,
    // so the pointer stays valid after the call returns.
    struct Source : WritePasswordCallback {
        ResultWord GetPassword(ArcCmdBase*, const wchar_t** password) override
        {
            *password = L"chosen";
            return 1;
        }
    } source;
    ModifyCommand command(nullptr);
    auto request = Request(scratch_ / L"p.zip", zip_);
    request.password = L"default";
    request.cryptIndex = 0;
    ASSERT_EQ(command.StartCompress(request), 1u);
    // The test plays the engine: it fills in a request for a new password and hands it to the
    // command, which answers through the record's text field.
    srnd::TextRequestRecord asked{0, srnd::kTextNewPassword, 1, nullptr};
    ASSERT_EQ(command.OnEngineEvent(nullptr, srnd::kEventTextRequest, &asked), 1u);
    EXPECT_STREQ(asked.text, L"default");
    command.SetWritePasswordSource(&source);
    // The same record is asked again: once a source is set, its answer goes before the password
    // given in the request.
    ASSERT_EQ(command.OnEngineEvent(nullptr, srnd::kEventTextRequest, &asked), 1u);
    EXPECT_STREQ(asked.text, L"chosen");
    command.Finish();
    // Finish lets go of both the source and the request's password, so there is nothing left to
    // answer with and the word is 257 instead of 1.
    EXPECT_EQ(command.GetWritePassword(&asked.text), 257u);
}

TEST_F(WriteCommandsTest, WithoutANewPasswordTheSelfExtractorWritesWithTheSourcesPassword)
{
    ScriptedHandler handler(&window_);
    handler.passwords = {L"secret"};
    SfxCommand command(&handler);
    CmdSfxBase::Request request;
    request.sourcePath = WriteSources() + L"encrypted.zip";
    request.targetPath = scratch_ / L"keep.kob";
    request.formatIndex = kob_;
    request.presetIndex = 2;
    ASSERT_EQ(command.Start(request), 1u);
    // The request carries no password, and from that the command concludes that the source's own
    // is to be used for writing.
    EXPECT_TRUE(command.KeepsPassword());
    // The password for reading has to be asked for first, because the answer to it is what the
    // command writes with. The handler holds a single password, and this request uses it.
    srnd::TextRequestRecord read{0, srnd::kTextEntryPassword, 1, nullptr};
    ASSERT_EQ(command.OnEngineEvent(nullptr, srnd::kEventTextRequest, &read), 1u);
    // Each repeated request for the new password gets the remembered text, whatever its attempt
    // number.
    for (std::uint32_t attempt = 1; attempt <= 3; ++attempt) {
        srnd::TextRequestRecord write{0, srnd::kTextNewPassword, attempt, nullptr};
        ASSERT_EQ(command.OnEngineEvent(nullptr, srnd::kEventTextRequest, &write), 1u);
        EXPECT_STREQ(write.text, L"secret");
    }
    command.Finish();
}

} // namespace

namespace {

// The number of entries with data in the open archive, and how many of them
// are encrypted.
std::pair<std::uint32_t, std::uint32_t> EncryptedEntries(srnd::WorkSpace& space)
{
    std::pair<std::uint32_t, std::uint32_t> counts{0, 0};
    Common::Helper::FileInfoList entries = space.GetFileList();
    for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
        const Common::Helper::FileInfo entry = entries.GetAt(i);
        // Folders and empty files have no data to encrypt. Counting them would make the two
        // numbers differ even when every entry with data is encrypted.
        if (entry.IsEmpty() || entry.GetOriginalSize() == 0)
            continue;
        ++counts.first;
        if (entry.GetCryptType() != 0)
            ++counts.second;
    }
    return counts;
}

// The user's answer to every question for the source's password, one per
// encrypted entry.
std::vector<std::wstring> SourcePasswords()
{
    // A ScriptedHandler is made for each job, so each one is given a full list of its own.
    return std::vector<std::wstring>(8, L"secret");
}

} // namespace

// Without a new password, a self-extractor's archive and a conversion that
// keeps the password write the source's encrypted entries encrypted again,
// under the password the source was read with, never in the clear;
// check_write_results.py tests the ZIPs with 7z and that password.
TEST_F(WriteCommandsTest, WithoutANewPasswordEncryptedEntriesStayEncryptedUnderTheSourcesPassword)
{
    const std::wstring source = WriteSources() + L"encrypted.zip";
    ASSERT_EQ(OpenAsCurrent(app_, source), 1u);
    for (bool keep : {true, false}) {
        ScriptedHandler handler(&window_);
        handler.passwords = SourcePasswords();
        ConvertCommand command(&handler);
        CmdConvertBase::Request request;
        request.targetPath = Results(keep ? L"keep_conv.zip" : L"plain_conv.zip");
        request.formatIndex = zip_;
        request.presetIndex = 2;
        // The flag is the one difference between the two conversions. Their archives are left in
        // the results for the host to test; here the jobs just have to succeed.
        request.writeWithCurrentPassword = keep;
        ASSERT_EQ(RunWriteCommand(app_, command, [&](CmdConvertBase& c) { return c.Start(request); }), 1u);
        command.Finish();
    }

    struct Case {
        std::int32_t format;
        std::wstring target;
    };
    for (const Case& item : {Case{zip_, Results(L"keep_sfx.zip")}, Case{kob_, scratch_ / L"keep_sfx.kob"}}) {
        SCOPED_TRACE(item.target);
        ScriptedHandler handler(&window_);
        handler.passwords = SourcePasswords();
        SfxCommand command(&handler);
        CmdSfxBase::Request request;
        request.sourcePath = source;
        request.targetPath = item.target;
        request.formatIndex = item.format;
        request.presetIndex = 2;
        ASSERT_EQ(RunWriteCommand(app_, command, [&](CmdSfxBase& c) { return c.Start(request); }), 1u);
        command.Finish();
        // Opening the result makes it the current archive, so on the second turn the source is no
        // longer the open one and has to be read from its file.
        ASSERT_EQ(OpenAsCurrent(app_, item.target), 1u);
        const auto counts = EncryptedEntries(*app_.manager.GetCurrentWorkSpace());
        // With no entries counted, the comparison below would be 0 against 0 and prove nothing.
        EXPECT_GT(counts.first, 0u);
        EXPECT_EQ(counts.second, counts.first);
        const std::wstring extracted = scratch_ / L"out";
        ::CreateDirectoryW(extracted.c_str(), nullptr);
        // The password the source was read with has to open the new archive as well, and its
        // contents must equal the unpacked base folder.
        ASSERT_EQ(ExtractArchive(*app_.manager.GetEngine(), item.target, extracted, L"secret"), 1u);
        EXPECT_EQ(TreeOf(extracted), TreeOf(WriteSources() + L"base"));
    }

    // A target format that cannot encrypt refuses the job rather than write
    // the entries in the clear.
    ScriptedHandler handler(&window_);
    handler.passwords = SourcePasswords();
    SfxCommand command(&handler);
    CmdSfxBase::Request request;
    request.sourcePath = source;
    request.targetPath = scratch_ / L"keep_sfx.tar";
    request.formatIndex = tar_;
    EXPECT_EQ(RunWriteCommand(app_, command, [&](CmdSfxBase& c) { return c.Start(request); }), 0x2000600u);
    command.Finish();
    // The job is refused without leaving a tar at the target, not even an unfinished one.
    EXPECT_EQ(::GetFileAttributesW(request.targetPath.c_str()), INVALID_FILE_ATTRIBUTES);
}
