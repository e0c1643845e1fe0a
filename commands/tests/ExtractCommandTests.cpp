// The open, test and extract commands against the real engine with the ZIP
// and TAR plug-ins, on archives Debian's zip, tar and split and Python's
// zipfile made; trees are compared with the ones Debian's unzip extracted.

#include "support/CommandTestSupport.h"

#include "ScratchFolder.h"
#include "commands/ArchiveDevice.h"
#include "commands/CmdExtractBase.h"
#include "commands/CmdOpenBase.h"
#include "commands/CmdTestBase.h"
#include "engine/WorkSpace.h"
#include "readjobs/ReadJobsSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace CommandTest;
using Base::ResultWord;

namespace {

constexpr ResultWord kAskAgain = 0x64000201;
constexpr ResultWord kNewName = 0x64000001;

PluginSet ZipAndTar()
{
    PluginSet plugins = ZipPlugins();
    plugins.formats.push_back(L"Tar");
    return plugins;
}

// A handler whose overwrite answers the test scripts (then 1), and that
// keeps the result of each phase.
class ScriptedHandler : public RecordingHandler {
public:
    std::vector<ResultWord> overwriteAnswers;
    std::vector<std::wstring> askedAbout;
    std::vector<srnd::PhaseEndRecord> results;

    ResultWord ConfirmOverwrite(ArcCmdBase*, std::uint32_t, const wchar_t* existing) override
    {
        askedAbout.push_back(existing);
        const std::size_t n = askedAbout.size() - 1;
        return n < overwriteAnswers.size() ? overwriteAnswers[n] : 1;
    }
    ResultWord OnJobResult(ArcCmdBase* command, srnd::PhaseEndRecord* record) override
    {
        if (record)
            results.push_back(*record);
        return RecordingHandler::OnJobResult(command, record);
    }
};

struct OpenCommand : CmdOpenBase {
    OpenCommand(ArchiveDevice* device, ArchiveEventHandlerIntf* handler) : CmdOpenBase(device) { SetHandler(handler); }
};
struct TestCommandOf : CmdTestBase {
    explicit TestCommandOf(ArchiveEventHandlerIntf* handler) { SetHandler(handler); }
};
struct ExtractCommand : CmdExtractBase {
    explicit ExtractCommand(ArchiveEventHandlerIntf* handler) { SetHandler(handler); }
};

// Opens the archive as the main window does: its device and path become the
// manager's current archive.
ResultWord OpenArchive(ArchiveManager& manager, const std::wstring& path, ArchiveEventHandlerIntf& handler,
                       ArchiveDevice** opened = nullptr)
{
    auto* device = new ArchiveDevice;
    device->SetArchivePath(path.c_str());
    manager.SetCurrentArchivePath(path);
    OpenCommand open(device, &handler);
    const ResultWord result = RunCommand(manager, open);
    open.Finish();
    manager.SetCurrentArchiveDevice(device);
    if (opened)
        *opened = device;
    return result;
}

// Start, every entry (or those named) selected, dispatch and wait.
ResultWord Extract(ArchiveManager& manager, ExtractCommand& command, const std::wstring& target, bool namesOnly,
                   const std::vector<std::wstring>& only = {})
{
    const ResultWord started = command.Start(namesOnly, target);
    if (!Base::IsSuccess(started))
        return started;
    Common::Helper::FileInfoList entries = command.GetWorkSpace()->GetFileList();
    for (std::uint32_t i = 0; i < entries.GetCount(); ++i) {
        const std::wstring path = entries.GetAt(i).GetPath();
        if (only.empty() || std::find(only.begin(), only.end(), path) != only.end())
            command.AddItem(i);
    }
    const ResultWord dispatched = manager.Dispatch(&command);
    if (!Base::IsSuccess(dispatched))
        return dispatched;
    command.GetWorker()->WaitWhileBusy();
    return command.GetResult();
}

std::wstring WithoutBackslash(const std::wstring& path)
{
    return path.empty() || path.back() != L'\\' ? path : path.substr(0, path.size() - 1);
}

std::vector<std::wstring> Differences(const std::wstring& reference, const std::wstring& folder)
{
    return ReadJobs::CompareTrees(Fixtures() + reference, WithoutBackslash(folder));
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Names of the files and folders in a folder (no recursion).
std::vector<std::wstring> Listing(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A ZIP of Debian's zip opened on the worker and extracted into a folder
// given with and without a trailing backslash is unzip's tree, times and
// attributes included; names only puts every file in the base folder; the
// test command tests the same archive. An archive without entries ends the
// test's start with 0x2001200.
TEST(ExtractCommand, OpenExtractAndTestATree)
{
    Application application(ZipAndTar());
    ArchiveManager& manager = application.manager;
    ScriptedHandler handler;
    ASSERT_EQ(OpenArchive(manager, Fixtures() + L"tree.zip", handler), 1u);
    ASSERT_GT(manager.GetCurrentWorkSpace()->GetFileList().GetCount(), 5u);

    for (const bool trailing : {true, false}) {
        MektoTest::ScratchFolder folder;
        const std::wstring target = trailing ? folder / L"out\\" : folder / L"out";
        ExtractCommand extract(&handler);
        EXPECT_EQ(Extract(manager, extract, target, false), 1u);
        EXPECT_EQ(extract.GetOutputDevice().GetBaseFolder(), folder / L"out\\");
        EXPECT_EQ(Differences(L"tree.ref", folder / L"out"), std::vector<std::wstring>()) << trailing;
        extract.Finish();
        EXPECT_EQ(manager.GetPendingWorkSpace(), nullptr) << "the extraction's work space is discarded";
    }
    EXPECT_TRUE(handler.askedAbout.empty());

    MektoTest::ScratchFolder flat;
    {
        ExtractCommand extract(&handler);
        EXPECT_EQ(Extract(manager, extract, flat.Path(), true), 1u);
    }
    EXPECT_EQ(Listing(flat.Path()), (std::vector<std::wstring> {L"a.txt", L"locked.txt", L"numbers.txt",
                                                                 L"random.bin", L"readme.txt", L"ünïcödé.txt",
                                                                 L"日本語.txt"}));
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(flat / L"a.txt"), "a text in docs\n");

    TestCommandOf test(&handler);
    ASSERT_EQ(test.Start(), 1u);
    EXPECT_EQ(test.SelectAllItems(), 1u);
    ASSERT_EQ(manager.Dispatch(&test), 1u);
    test.GetWorker()->WaitWhileBusy();
    EXPECT_EQ(test.GetResult(), 1u);
    test.Finish();

    ASSERT_EQ(OpenArchive(manager, Fixtures() + L"empty.zip", handler), 1u);
    TestCommandOf empty(&handler);
    EXPECT_EQ(empty.Start(), 0x2001200u);
    EXPECT_EQ(empty.GetWorker(), nullptr);
    ExtractCommand nothing(&handler);
    MektoTest::ScratchFolder unused;
    EXPECT_EQ(nothing.Start(false, unused.Path()), 0x2001200u);
}

// The overwrite answers: ask again twice then overwrite; a new name past
// the numbered names present; skip goes on; cancel ends the job; an existing
// folder of the name asks nothing.
TEST(ExtractCommand, OverwriteAnswers)
{
    Application application(ZipAndTar());
    ArchiveManager& manager = application.manager;
    ScriptedHandler opener;
    ASSERT_EQ(OpenArchive(manager, Fixtures() + L"tree.zip", opener), 1u);
    const std::string readme = MektoTest::ScratchFolder::ReadFile(Fixtures() + L"tree.ref\\readme.txt");
    const std::vector<std::wstring> two {L"readme.txt", L"docs\\a.txt"};

    {
        MektoTest::ScratchFolder folder;
        folder.WriteFile(L"readme.txt", "old");
        ScriptedHandler handler;
        handler.overwriteAnswers = {kAskAgain, kAskAgain, 1};
        ExtractCommand extract(&handler);
        EXPECT_EQ(Extract(manager, extract, folder.Path(), false, two), 1u);
        EXPECT_EQ(handler.askedAbout, std::vector<std::wstring>(3, folder / L"readme.txt"));
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"readme.txt"), readme);
    }
    {
        MektoTest::ScratchFolder folder;
        folder.WriteFile(L"readme.txt", "old");
        folder.WriteFile(L"readme (2).txt", "older");
        ScriptedHandler handler;
        handler.overwriteAnswers = {kNewName};
        ExtractCommand extract(&handler);
        EXPECT_EQ(Extract(manager, extract, folder.Path(), false, {L"readme.txt"}), 1u);
        EXPECT_EQ(extract.GetNewNameFlag(), 1);
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"readme (3).txt"), readme);
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"readme.txt"), "old");
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"readme (2).txt"), "older");
        Common::Helper::FileInfoList entries = extract.GetWorkSpace()->GetFileList();
        const auto index = entries.FindByPath(L"readme.txt");
        ASSERT_GE(index, 0);
        const wchar_t* output = entries.GetAt(static_cast<std::uint32_t>(index)).GetOutputName(0);
        EXPECT_EQ(std::wstring(output ? output : L"(none)"), L"readme (3).txt");
    }
    {
        MektoTest::ScratchFolder folder;
        folder.WriteFile(L"readme.txt", "old");
        ScriptedHandler handler;
        handler.overwriteAnswers = {257};
        ExtractCommand extract(&handler);
        Extract(manager, extract, folder.Path(), false, two);
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"readme.txt"), "old");
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"docs\\a.txt"), "a text in docs\n");
    }
    {
        MektoTest::ScratchFolder folder;
        folder.WriteFile(L"readme.txt", "old");
        ScriptedHandler handler;
        handler.overwriteAnswers = {3840};
        ExtractCommand extract(&handler);
        EXPECT_EQ(Extract(manager, extract, folder.Path(), false, two), 3840u);
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"readme.txt"), "old");
    }
    {
        MektoTest::ScratchFolder folder;
        ::CreateDirectoryW((folder / L"readme.txt").c_str(), nullptr);
        ScriptedHandler handler;
        ExtractCommand extract(&handler);
        EXPECT_FALSE(Base::IsSuccess(Extract(manager, extract, folder.Path(), false, two)));
        EXPECT_TRUE(handler.askedAbout.empty());
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"docs\\a.txt"), "a text in docs\n");
    }
}

// A target folder that is a file starts nothing; a deleted archive answers
// 0x1000200, reported as the extraction phase's result.
TEST(ExtractCommand, TargetIsAFileOrTheArchiveIsGone)
{
    Application application(ZipAndTar());
    ArchiveManager& manager = application.manager;
    MektoTest::ScratchFolder folder;
    const std::wstring copy = folder / L"copy.zip";
    ASSERT_TRUE(::CopyFileW((Fixtures() + L"tree.zip").c_str(), copy.c_str(), FALSE));
    ScriptedHandler handler;
    ASSERT_EQ(OpenArchive(manager, copy, handler), 1u);

    const std::wstring file = folder.WriteFile(L"plain file", "x");
    {
        ExtractCommand extract(&handler);
        EXPECT_EQ(extract.Start(false, file), 0x1000E00u);
        EXPECT_FALSE(extract.IsStarted());
        EXPECT_EQ(extract.Start(false, file + L"\\"), 0x1000E00u);
    }
    ASSERT_TRUE(::DeleteFileW(copy.c_str()));
    handler.results.clear();
    ExtractCommand extract(&handler);
    EXPECT_EQ(extract.Start(false, folder / L"out"), 0x1000200u);
    EXPECT_EQ(extract.GetResult(), 0x1000200u);
    EXPECT_FALSE(extract.IsStarted());
    ASSERT_EQ(handler.results.size(), 1u);
    EXPECT_EQ(handler.results[0].phase, 3u);
    EXPECT_EQ(handler.results[0].result, 0x1000200u);
}

// An entry that fails replaces nothing and leaves nothing: damaged data over
// a file answered "overwrite", the same under a new name, and a password
// given up.
TEST(ExtractCommand, FailedEntriesLeaveTheUsersFiles)
{
    Application application(ZipAndTar());
    ArchiveManager& manager = application.manager;
    const struct {
        const char* name;
        const wchar_t* archive;
        ResultWord answer;
        std::vector<std::wstring> passwords;
    } cases[] = {
        {"damaged, overwrite", L"damaged.zip", 1, {}},
        {"damaged, new name", L"damaged.zip", kNewName, {}},
        {"password given up", L"secret.zip", 1, {L"wrong", L"still wrong"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHandler handler;
        ASSERT_EQ(OpenArchive(manager, Fixtures() + c.archive, handler), 1u);
        MektoTest::ScratchFolder folder;
        folder.WriteFile(L"a.txt", "the user's a.txt");
        folder.WriteFile(L"a (2).txt", "the user's a (2).txt");
        handler.overwriteAnswers = {c.answer};
        handler.passwords = c.passwords;
        ExtractCommand extract(&handler);
        EXPECT_FALSE(Base::IsSuccess(Extract(manager, extract, folder.Path(), false, {L"a.txt"})));
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"a.txt"), "the user's a.txt");
        EXPECT_EQ(Listing(folder.Path()), (std::vector<std::wstring> {L"a (2).txt", L"a.txt"}));
    }
}

// Names that try to leave the destination, name a drive, a share, a stream
// or a device: in both path modes everything lands inside the destination.
TEST(ExtractCommand, HostileNamesStayInTheDestination)
{
    Application application(ZipAndTar());
    ArchiveManager& manager = application.manager;
    ScriptedHandler handler;
    ASSERT_EQ(OpenArchive(manager, Fixtures() + L"hostile.zip", handler), 1u);
    for (const bool namesOnly : {false, true}) {
        MektoTest::ScratchFolder folder;
        const std::wstring target = folder / L"inner\\dest";
        ExtractCommand extract(&handler);
        Extract(manager, extract, target, namesOnly);
        EXPECT_EQ(Listing(folder.Path()), std::vector<std::wstring> {L"inner"}) << namesOnly;
        EXPECT_EQ(Listing(folder / L"inner\\"), std::vector<std::wstring> {L"dest"}) << namesOnly;
        EXPECT_TRUE(Exists(target + L"\\good.txt")) << namesOnly;
        EXPECT_FALSE(Exists(target + L"\\x8")) << "the name became a stream";
        for (const wchar_t* outside : {L"C:\\x4.txt", L"C:\\x7.txt", L"C:\\x3.txt"})
            EXPECT_FALSE(Exists(outside)) << namesOnly;
        WIN32_FIND_STREAM_DATA stream;
        HANDLE streams = ::FindFirstStreamW((target + L"\\good.txt").c_str(), FindStreamInfoStandard, &stream, 0);
        if (streams != INVALID_HANDLE_VALUE) {
            int count = 1;
            while (::FindNextStreamW(streams, &stream))
                ++count;
            ::FindClose(streams);
            EXPECT_EQ(count, 1);
        }
    }
}

// Split pieces of a ZIP and of a TAR open and extract through the joined
// device as one archive; a set zip -s wrote opens and extracts through the
// command with the ZIP format's volume names.
TEST(ExtractCommand, JoinedPiecesAndVolumeSets)
{
    Application application(ZipAndTar());
    ArchiveManager& manager = application.manager;
    ScriptedHandler handler;
    for (const wchar_t* archive : {L"joined.zip.001", L"volumes.zip"}) {
        ArchiveDevice* device = nullptr;
        ASSERT_EQ(OpenArchive(manager, Fixtures() + archive, handler, &device), 1u);
        // A joined set is recognised again at each open of its one item.
        EXPECT_EQ(device->GetFirstOpen(), device->IsJoined() ? 1u : 0u);
        MektoTest::ScratchFolder folder;
        ExtractCommand extract(&handler);
        EXPECT_EQ(Extract(manager, extract, folder.Path(), false), 1u);
        EXPECT_EQ(Differences(L"tree.ref", folder.Path()), std::vector<std::wstring>()) << archive;
        EXPECT_GE(device->GetVolumeNames().size(), 3u);
        // Both are sets of volumes, which Merge is offered for.
        ASSERT_NE(manager.GetCurrentWorkSpace(), nullptr);
        EXPECT_EQ(manager.GetCurrentWorkSpace()->GetArchiveInfo().IsSplit(), 1u) << archive;
    }
    // The pieces that exist, without the name probed after the last one.
    std::set<std::wstring> pieces;
    for (int n = 1; Exists(Fixtures() + L"joined.zip.00" + std::to_wstring(n)); ++n)
        pieces.insert(Fixtures() + L"joined.zip.00" + std::to_wstring(n));
    ASSERT_GE(pieces.size(), 3u);
    ArchiveDevice* joined = nullptr;
    ASSERT_EQ(OpenArchive(manager, Fixtures() + L"joined.zip.001", handler, &joined), 1u);
    EXPECT_EQ(joined->GetExistingVolumeNames(), pieces);

    ASSERT_EQ(OpenArchive(manager, Fixtures() + L"joined.tar.001", handler), 1u);
    MektoTest::ScratchFolder folder;
    ExtractCommand extract(&handler);
    EXPECT_EQ(Extract(manager, extract, folder.Path(), false), 1u);
    for (const wchar_t* name : {L"readme.txt", L"docs\\a.txt", L"docs\\deep\\numbers.txt"})
        EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / name),
                  MektoTest::ScratchFolder::ReadFile(Fixtures() + L"tree.ref\\" + name));
}

// Format detection that announces two templates, one for a format tried and
// one for the format chosen: the command keeps the second, and the device
// names volumes by it with its first-open flag at 0.
TEST(ExtractCommand, OpenKeepsTheLastAnnouncedTemplate)
{
    Application application(false);
    ArchiveDevice device;
    device.SetArchivePath(L"C:\\a\\set.zip");
    ScriptedHandler handler;
    OpenCommand open(&device, &handler);
    srnd::VolumeNamingRecord tried {nullptr, L"<FN1>.<N3,2>", 1};
    srnd::VolumeNamingRecord chosen {nullptr, L"<FN1>.z<N2,1>", 0};
    EXPECT_EQ(open.OnEngineEvent(nullptr, srnd::kEventVolumeNaming, &tried), 1u);
    EXPECT_EQ(device.GetFirstOpen(), 1u);
    EXPECT_EQ(open.OnEngineEvent(nullptr, srnd::kEventVolumeNaming, &chosen), 1u);
    EXPECT_EQ(open.GetVolumeNameTemplate(), L"<FN1>.z<N2,1>");
    EXPECT_EQ(device.GetFirstOpen(), 0u);
    EXPECT_EQ(std::wstring(device.GetItemPathString(2)), L"C:\\a\\set.z02");
    EXPECT_TRUE(handler.Types().empty()) << "the handler is not asked";
}
