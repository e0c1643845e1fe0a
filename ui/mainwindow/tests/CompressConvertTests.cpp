// Compressing, adding and converting through the main-window controller as
// Mekto.exe runs it: the mode is started with its frame, the plug-ins come
// from the program folder, and each operation is called on this UI thread
// while a stand-in user closes the task window and the dialogs it raises.
// Sources are trees made in scratch folders with nested and empty folders
// and UTF-8 names; what is written is checked with Debian's unzip, 7z and
// tar, and what is recycled lands in the build's own trash folder.

#include "ui/controllers/GuiManager.h"

#include "DialogTestSupport.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "commands/ArchiveManager.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/ResourceText.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/HostTools.h"
#include "platform/tests/ScratchFolder.h"
#include "plugin/ConfigurableFormat.h"
#include "resources/StringIds.h"
#include "support/CommandTestSupport.h"
#include "support/RedirectedRegistry.h"
#include "ui/controllers/InnerTar.h"
#include "ui/controllers/ListRows.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/controllers/VirtualNameSpace.h"
#include "ui/mainwindow/MektoMain.h"
#include "ui/mainwindow/RightSection.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;
using Base::ResultWord;

constexpr ResultWord kPresetOutOfRange = 0x6403E800;
constexpr ResultWord kCryptOutOfRange = 0x6403E900;
constexpr ResultWord kNoCryptMethods = 0x64040900;
constexpr ResultWord kSizeBeyondFormat = 0x64040400;
constexpr ResultWord kNoSpace = 0x1000400;
constexpr std::int32_t kZipAes256 = 3;

std::wstring WindowText(HWND window)
{
    wchar_t text[512] {};
    ::GetWindowTextW(window, text, 512);
    return text;
}

// The reason as a log row gives it: the message without its own full stop,
// which would stand before the comma of "name (message, 0x…)".
std::wstring LoggedReason(Base::ResultWord result)
{
    std::wstring message = ResultCodeText(result);
    while (!message.empty() && (message.back() == L'.' || message.back() == L' '))
        message.pop_back();
    return message;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The work folders of this process's temporary folder.
std::vector<std::wstring> WorkFolders()
{
    wchar_t temporary[MAX_PATH + 1] {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    return MektoTest::NamesMatching(std::wstring(temporary) + L"_MKTMP*");
}

// A disk with ten bytes left, as the free-space check asks it.
BOOL WINAPI AlmostFullDisk(LPCWSTR, PULARGE_INTEGER available, PULARGE_INTEGER total, PULARGE_INTEGER free)
{
    if (available)
        available->QuadPart = 10;
    if (total)
        total->QuadPart = 1000;
    if (free)
        free->QuadPart = 10;
    return TRUE;
}

class CompressConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::SetEvent(CommandTest::CountingCrashReporter::gate);
        settings_ = new EnvironmentManager(&mediator_);
        settings_->Restart();
        mediator_.SetEnvironmentManager(settings_);
        archives_ = new ArchiveManager(&mediator_);
        mediator_.SetArchiveManager(archives_);
        Base::ResultWord initialised = 0;
        archives_->Initialize(initialised);
        ASSERT_TRUE(Base::IsSuccess(initialised));
        mediator_.SetProgramFolder(std::wstring(MEKTO_BINARY_DIR) + L"\\bin");
        mediator_.SetCrashReporter(&reporter_);
        mediator_.SetStartModeForTesting(StartMode::OpenWindow);
        ASSERT_TRUE(Base::IsSuccess(mediator_.StartGuiMode(std::wstring())));
        controller_ = dynamic_cast<GUI::Manager*>(mediator_.GetModeManager());
        ASSERT_NE(nullptr, controller_);
        controller_->Launch(StartMode::OpenWindow);
        DialogTest::Pump();
        // A gzip or bzip2 archive opens as itself: the tar inside it would
        // take a work folder of its own while it is shown.
        settings_->SetBool(Option::SmartTarGz, 0);
        user_ = std::make_unique<DialogTest::UserStandIn>(*controller_);
        MakeTree(scratch_ / L"src");
    }

    void TearDown() override
    {
        user_.reset();
        SetFreeSpaceQueryForTesting(nullptr);
        ::SetEvent(CommandTest::CountingCrashReporter::gate);
        mediator_.Shutdown();
        mediator_.SetCrashReporter(nullptr);
        MSG message;
        while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    // docs\a.txt, docs\sub\b.txt, docs\subway.txt, an empty folder, a
    // Korean folder with a Korean file, and top.txt.
    void MakeTree(const std::wstring& folder)
    {
        for (const wchar_t* sub : {L"", L"\\tree", L"\\tree\\docs", L"\\tree\\docs\\sub", L"\\tree\\empty",
                                   L"\\tree\\\uc0ac\uc9c4"})
            ::CreateDirectoryW((folder + sub).c_str(), nullptr);
        std::string text;
        for (int line = 0; line < 200; ++line)
            text += "line " + std::to_string(line) + " of a text to compress\n";
        const std::wstring base = folder.substr(scratch_.Path().size());
        scratch_.WriteFile(base + L"\\tree\\docs\\a.txt", text);
        scratch_.WriteFile(base + L"\\tree\\docs\\sub\\b.txt", "bee\n");
        scratch_.WriteFile(base + L"\\tree\\docs\\subway.txt", "train\n");
        scratch_.WriteFile(base + L"\\tree\\\uc0ac\uc9c4\\\uadf8\ub9bc.txt", "picture\n");
        scratch_.WriteFile(base + L"\\top.txt", "top\n");
    }

    // A source tree of the given disk paths, loaded down to its files.
    VirtualNameSpace& Sources(const std::vector<std::wstring>& paths)
    {
        sources_ = std::make_unique<VirtualNameSpace>();
        for (const std::wstring& path : paths) {
            auto* node = new VirtualNameSpace(sources_.get(), path, 0, nullptr);
            EXPECT_TRUE(Base::IsSuccess(BaseNameSpace::AddChild(node, sources_.get())));
            if (node->IsFolder()) {
                EXPECT_TRUE(Base::IsSuccess(node->Load(BaseNameSpace::kAllKinds, true)));
            }
        }
        return *sources_;
    }
    VirtualNameSpace& TreeSources() { return Sources({scratch_ / L"src\\tree", scratch_ / L"src\\top.txt"}); }

    CompressRequest Request(const std::wstring& target, const wchar_t* format)
    {
        CompressRequest request;
        request.targetPath = target;
        request.format = FormatIndex(format);
        request.sources = &TreeSources();
        return request;
    }
    std::int32_t FormatIndex(const wchar_t* name)
    {
        return archives_->GetEngine()->GetFormats().FindByName(name);
    }

    // The host's diff of the source tree against an extracted one.
    void ExpectSameTree(const std::wstring& extracted)
    {
        const HostRun diff = RunOnHost("diff -r " + HostPath(scratch_ / L"src") + " " + HostPath(extracted));
        EXPECT_EQ(0, diff.exitCode) << diff.output;
    }
    // The names a tar lists, sorted, with folders ending in '/'.
    static std::string SortedTreeNames()
    {
        return "top.txt\ntree/\ntree/docs/\ntree/docs/a.txt\ntree/docs/sub/\ntree/docs/sub/b.txt\n"
               "tree/docs/subway.txt\ntree/empty/\ntree/\xec\x82\xac\xec\xa7\x84/\n"
               "tree/\xec\x82\xac\xec\xa7\x84/\xea\xb7\xb8\xeb\xa6\xbc.txt\n";
    }
    std::wstring Title(const std::wstring& name) const
    {
        return name + L" - " + Base::LoadResourceText(IDS_APP_TITLE);
    }
    HWND Frame() const { return controller_->GetMainFrame()->m_hWnd; }
    // The entry paths of the open archive.
    std::vector<std::wstring> EntryNames() const
    {
        std::vector<std::wstring> names;
        srnd::WorkSpace* space = archives_->GetCurrentWorkSpace();
        const Common::Helper::FileInfoList entries = space->GetFileList();
        for (std::uint32_t index = 0; !entries.IsEmpty() && index < entries.GetCount(); ++index)
            names.push_back(entries.GetAt(index).GetPath() ? entries.GetAt(index).GetPath() : L"");
        std::sort(names.begin(), names.end());
        return names;
    }
    bool HasEntry(const std::wstring& name) const
    {
        const std::vector<std::wstring> names = EntryNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    std::wstring TrashFolder() const { return MektoTest::TrashFiles(); }
    // Takes what the test recycled out of the trash again.
    void ForgetRecycled(const std::wstring& name) const
    {
        const std::wstring trash = MektoTest::TrashFolder();
        ::DeleteFileW((trash + L"files\\" + name).c_str());
        ::RemoveDirectoryW((trash + L"files\\" + name).c_str());
        ::DeleteFileW((trash + L"info\\" + name + L".trashinfo").c_str());
    }

    RegistryTest::RedirectedRegistry registry_ {L"compress-convert-controller"};
    CommandTest::CountingCrashReporter reporter_;
    Mediator mediator_;
    EnvironmentManager* settings_ = nullptr;
    ArchiveManager* archives_ = nullptr;
    GUI::Manager* controller_ = nullptr;
    std::unique_ptr<DialogTest::UserStandIn> user_;
    std::unique_ptr<VirtualNameSpace> sources_;
    ScratchFolder scratch_;
};

using CompressConvertScreenshot = CompressConvert;

TEST(InnerTarName, DropsTheCompressionExtensionAndEndsInTar)
{
    const struct {
        const wchar_t* target;
        const wchar_t* tar;
    } cases[] = {
        {L"C:\\out\\x.tgz", L"x.tar"},         {L"C:\\out\\data.tar.gz", L"data.tar"},
        {L"a.b.gz", L"a.b.tar"},               {L"C:\\d.TAR.BZ2", L"d.TAR"},
        {L"my.photos.gz", L"my.photos.tar"},   {L"plain", L"plain.tar"},
        {L"C:\\x.y\\backup.dat", L"backup.dat.tar"}, {L"C:\\b.tbz2", L"b.tar"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(std::wstring(item.tar), InnerTarName(item.target)) << testing::PrintToString(std::wstring(item.target));
}

// What each request writes, checked by the host's tools, and the archive
// then open in the window under its name.
TEST_F(CompressConvert, CreateArchiveTable)
{
    const std::wstring out = scratch_ / L"out\\";
    ::CreateDirectoryW(out.c_str(), nullptr);
    struct Case {
        const wchar_t* name;
        const wchar_t* format;
        const char* check;     // run on the host with $A the archive and $X an empty folder
        const char* expected;  // text the check prints, when not empty
    };
    const std::vector<Case> cases = {
        {L"x.zip", L"zip", "unzip -tq $A && unzip -q $A -d $X", ""},
        {L"x.tar", L"tar", "tar tf $A | sort", ""},
        {L"x.tgz", L"gzip", "7z l $A | grep -c ' x.tar$' && mkdir -p $X && 7z x -so $A | tar x -C $X", "1\n"},
        {L"data.tar.gz", L"gzip", "7z l $A | grep -c ' data.tar$' && mkdir -p $X && 7z x -so $A | tar x -C $X", "1\n"},
        {L"a.b.gz", L"gzip", "7z l $A | grep -c ' a.b.tar$' && mkdir -p $X && 7z x -so $A | tar x -C $X", "1\n"},
        {L"d.tar.bz2", L"bzip2", "7z l $A | grep -c ' d.tar$' && mkdir -p $X && 7z x -so $A | tar x -C $X", "1\n"},
        {L"x.kob", L"kob", nullptr, ""},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(item.name)));
        const std::wstring target = out + item.name;
        const std::wstring extracted = scratch_ / (std::wstring(L"x-") + item.name);
        ASSERT_GE(FormatIndex(item.format), 0);
        EXPECT_EQ(1u, controller_->CreateArchive(Request(target, item.format)));
        EXPECT_EQ(Title(item.name), WindowText(Frame()));
        EXPECT_TRUE(controller_->IsArchiveOpen());
        if (!item.check) {
            // No host tool reads KOB: the reopened archive extracts to the tree.
            EXPECT_EQ(target, archives_->GetCurrentArchivePath());
            EXPECT_EQ(1u, controller_->ExtractAllCore(extracted + L"\\"));
            ExpectSameTree(extracted);
            continue;
        }
        std::string command = item.check;
        for (size_t at; (at = command.find("$A")) != std::string::npos;)
            command.replace(at, 2, HostPath(target));
        for (size_t at; (at = command.find("$X")) != std::string::npos;)
            command.replace(at, 2, HostPath(extracted));
        const HostRun run = RunOnHost(command);
        ASSERT_EQ(0, run.exitCode) << run.output;
        if (std::wstring(item.format) == L"tar") {
            EXPECT_EQ(SortedTreeNames(), run.output);
        } else {
            ExpectSameTree(extracted);
        }
        if (*item.expected) {
            EXPECT_EQ(item.expected, run.output);
        }
    }
    EXPECT_TRUE(WorkFolders().empty()) << "every work folder went";
}

TEST_F(CompressConvert, VolumesPasswordSolidAndMovedSources)
{
    const std::wstring out = scratch_ / L"out\\";
    ::CreateDirectoryW(out.c_str(), nullptr);
    // Volumes: data that does not shrink, in 64 KiB pieces.
    std::string noise(200 * 1024, '\0');
    std::uint32_t state = 12345;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    scratch_.WriteFile(L"src\\tree\\noise.bin", noise);
    {
        CompressRequest request = Request(out + L"split.kob", L"kob");
        request.splitSize = 64 * 1024;
        ASSERT_EQ(1u, controller_->CreateArchive(request));
        int volumes = 0;
        WIN32_FIND_DATAW found;
        HANDLE search = ::FindFirstFileW((out + L"split*").c_str(), &found);
        ASSERT_NE(INVALID_HANDLE_VALUE, search);
        do {
            ++volumes;
            EXPECT_LE(found.nFileSizeLow, 64u * 1024) << testing::PrintToString(std::wstring(found.cFileName));
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        EXPECT_GE(volumes, 4);
        EXPECT_TRUE(controller_->IsArchiveOpen()) << "the set reopens";
        const std::wstring extracted = scratch_ / L"x-split";
        EXPECT_EQ(1u, controller_->ExtractAllCore(extracted + L"\\"));
        ExpectSameTree(extracted);
    }
    ::DeleteFileW((scratch_ / L"src\\tree\\noise.bin").c_str());
    {
        CompressRequest request = Request(out + L"aes.zip", L"zip");
        request.password = L"Secret9";
        request.cryptMethod = kZipAes256;
        ASSERT_EQ(1u, controller_->CreateArchive(request));
        EXPECT_EQ(Title(L"aes.zip"), WindowText(Frame()));
        const HostRun right = RunOnHost("7z t -pSecret9 " + HostPath(out + L"aes.zip"));
        EXPECT_EQ(0, right.exitCode) << right.output;
        const HostRun listed = RunOnHost("7z l -slt " + HostPath(out + L"aes.zip") + " | grep -c 'AES-256'");
        EXPECT_EQ("5\n", listed.output) << "every file entry is encrypted";
        const HostRun wrong = RunOnHost("7z t -pwrong " + HostPath(out + L"aes.zip"));
        EXPECT_NE(0, wrong.exitCode);
    }
    {
        CompressRequest request = Request(out + L"solid.kob", L"kob");
        request.solid = 1;
        ASSERT_EQ(1u, controller_->CreateArchive(request));
        EXPECT_EQ(Title(L"solid.kob"), WindowText(Frame()));
        EXPECT_NE(0, archives_->GetCurrentWorkSpace()->GetArchiveInfo().GetInt(Common::Helper::ArchiveInfo::kSolid, 0));
    }
    {
        // The moved sources go to the Recycle Bin when the task window closes.
        const std::wstring unique = L"moved-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount());
        const std::wstring moved = scratch_ / (L"src\\" + unique);
        ::CreateDirectoryW(moved.c_str(), nullptr);
        scratch_.WriteFile(L"src\\" + unique + L"\\" + unique + L".txt", "one\n");
        CompressRequest request = Request(out + L"moved.zip", L"zip");
        request.sources = &Sources({moved});
        request.deleteOriginals = 1;
        ASSERT_EQ(1u, controller_->CreateArchive(request));
        EXPECT_EQ(Title(L"moved.zip"), WindowText(Frame()));
        EXPECT_FALSE(Exists(moved));
        EXPECT_TRUE(Exists(TrashFolder() + unique + L".txt")) << "recycled, not deleted";
        EXPECT_EQ(0, RunOnHost("unzip -tq " + HostPath(out + L"moved.zip")).exitCode);
        ForgetRecycled(unique + L".txt");
        ForgetRecycled(unique);
    }
}

TEST_F(CompressConvert, StartFailuresStartNothingAndNameTheTarget)
{
    const std::wstring out = scratch_ / L"out\\";
    struct Case {
        const wchar_t* name;
        const wchar_t* format;
        std::int32_t preset;
        const wchar_t* password;
        std::int32_t crypt;
        ResultWord result;
    };
    const Case cases[] = {
        {L"preset.zip", L"zip", 99, L"", 0, kPresetOutOfRange},
        {L"crypt.zip", L"zip", -1, L"pw", 40, kCryptOutOfRange},
        {L"password.tar", L"tar", -1, L"pw", 0, kNoCryptMethods},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(item.name)));
        CompressRequest request = Request(out + item.name, item.format);
        request.preset = item.preset;
        request.password = item.password;
        request.cryptMethod = item.crypt;
        EXPECT_EQ(item.result, controller_->CreateArchive(request));
        EXPECT_FALSE(Exists(out + item.name));
        ASSERT_TRUE(WaitUntil([&] { return !user_->Texts().empty(); }, 10000));
        // The log shortens the folder of a long path; the name stays.
        const std::wstring shown = user_->Texts().back();
        EXPECT_EQ(0u, shown.find(L"C:\\")) << testing::PrintToString(shown);
        EXPECT_NE(std::wstring::npos, shown.find(std::wstring(L"\\") + item.name + L" (" + LoggedReason(item.result)))
            << testing::PrintToString(shown);
    }

    // A name longer than a test format allows: the name is kept for the
    // warning, the sources stay, nothing is written.
    ConfigurablePreset store;
    ConfigurableFormatSettings limited;
    limited.name = L"short";
    limited.extensions = L"sht;";
    limited.capabilities = Common::Helper::FormatInfo::kCanCreate;
    limited.maxNameLength = 16;
    limited.presets = &store;
    limited.presetCount = 1;
    ASSERT_TRUE(Base::IsSuccess(CommandTest::LoadConfigurableFormats(archives_->GetEngine()->GetFormats(), {limited})));
    CompressRequest request = Request(out + L"names.sht", L"short");
    VirtualNameSpace& sources = *request.sources;
    const std::uint32_t leaves = sources.CountLeaves();
    EXPECT_EQ(Base::Result::NameClash, controller_->CreateArchive(request));
    EXPECT_EQ(L"tree\\docs\\sub\\b.txt", controller_->currentName);
    EXPECT_EQ(leaves, sources.CountLeaves()) << "the caller offers the same sources again";
    EXPECT_FALSE(Exists(out + L"names.sht"));
}

TEST_F(CompressConvert, TheTwoJobRoadLeavesOtherTarsAloneAndACancelReopensTheOldArchive)
{
    wchar_t temporary[MAX_PATH + 1] {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    const std::wstring theirs = std::wstring(temporary) + L"data.tar";
    const bool hadOne = Exists(theirs);
    const std::string kept = hadOne ? ScratchFolder::ReadFile(theirs) : "a tar the user keeps";
    if (!hadOne) {
        HANDLE file = ::CreateFileW(theirs.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        ::WriteFile(file, kept.data(), static_cast<DWORD>(kept.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    const std::wstring first = scratch_ / L"first.zip";
    ASSERT_EQ(1u, controller_->CreateArchive(Request(first, L"zip")));
    ASSERT_EQ(1u, controller_->CreateArchive(Request(scratch_ / L"data.tar.gz", L"gzip")));
    EXPECT_EQ(kept, ScratchFolder::ReadFile(theirs)) << "byte for byte as it was";
    EXPECT_TRUE(WorkFolders().empty());
    EXPECT_EQ(0u, controller_->multiStageFlags);
    if (!hadOne)
        ::DeleteFileW(theirs.c_str());

    // A stored name longer than the system allows makes the tar stage ask
    // before it writes; the user declines, and the archive open before
    // comes back.
    ASSERT_EQ(1u, controller_->OpenArchive(first, nullptr));
    // The folder is stored under a long name of the tree's own.
    ::CreateDirectoryW((scratch_ / L"deep").c_str(), nullptr);
    scratch_.WriteFile(L"deep\\long-name.txt", "deep\n");
    CompressRequest request = Request(scratch_ / L"declined.tgz", L"gzip");
    VirtualNameSpace& sources = Sources({});
    auto* named = new VirtualNameSpace(&sources, scratch_ / L"deep", std::wstring(250, L'n'), 0, nullptr);
    ASSERT_TRUE(Base::IsSuccess(BaseNameSpace::AddChild(named, &sources)));
    ASSERT_TRUE(Base::IsSuccess(named->Load(BaseNameSpace::kAllKinds, true)));
    request.sources = &sources;
    // The command's result is the reopen's.
    EXPECT_EQ(1u, controller_->CreateArchive(request));
    EXPECT_FALSE(Exists(scratch_ / L"declined.tgz"));
    ASSERT_FALSE(user_->Texts().empty());
    EXPECT_EQ(Base::LoadResourceText(IDS_LONG_NAME_QUESTION), user_->Texts().front());
    EXPECT_EQ(first, archives_->GetCurrentArchivePath());
    EXPECT_EQ(Title(L"first.zip"), WindowText(Frame()));
    EXPECT_TRUE(WorkFolders().empty());
    EXPECT_EQ(0u, controller_->multiStageFlags);
}

class AddToArchive : public CompressConvert {
protected:
    void SetUp() override
    {
        CompressConvert::SetUp();
        archive_ = scratch_ / L"base.zip";
        ASSERT_EQ(1u, controller_->CreateArchive(Request(archive_, L"zip")));
        scratch_.WriteFile(L"new.txt", "added\n");
    }
    ResultWord Add(std::int32_t mode, const std::wstring& name = L"new.txt")
    {
        AddRequest request;
        request.sources = &Sources({scratch_ / name});
        request.targetMode = mode;
        return controller_->AddFilesToArchive(request);
    }
    std::wstring SelectedFolder() const
    {
        BaseNameSpace* node = controller_->GetViewHandler()->GetSelectedFolderNode();
        return node ? node->GetPathBelowRoot() : L"<none>";
    }
    void DropHighlight(const wchar_t* rowText)
    {
        HWND list = controller_->GetMainList();
        const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            wchar_t text[260] {};
            LVITEMW item {};
            item.pszText = text;
            item.cchTextMax = 260;
            ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
            if (std::wstring(text) == rowText) {
                controller_->GetMainListCtrl()->SetDropHighlight(row);
                return;
            }
        }
        ADD_FAILURE() << "no row " << testing::PrintToString(std::wstring(rowText));
    }

    std::wstring archive_;
};

TEST_F(AddToArchive, FilesGoWhereTheTreeOrTheHighlightedRowPoints)
{
    GUI::ViewHandler* view = controller_->GetViewHandler();
    struct Case {
        const wchar_t* folder;      // selected in the tree
        std::int32_t mode;
        const wchar_t* highlighted; // row drop-highlighted, or null
        const wchar_t* entry;       // where new.txt lands
    };
    const Case cases[] = {
        {L"tree\\docs", AddRequest::kSelectedFolder, nullptr, L"tree\\docs\\new0.txt"},
        {L"tree", AddRequest::kDropHighlighted, L"docs", L"tree\\docs\\new1.txt"},
        {L"tree\\docs", AddRequest::kDropHighlighted, L"..", L"tree\\new2.txt"},
    };
    int number = 0;
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(item.folder)));
        ASSERT_TRUE(Base::IsSuccess(view->SelectPath(item.folder)));
        DialogTest::Pump();
        if (item.highlighted)
            DropHighlight(item.highlighted);
        const std::wstring name = L"new" + std::to_wstring(number++) + L".txt";
        scratch_.WriteFile(name, "added\n");
        ASSERT_EQ(1u, Add(item.mode, name));
        controller_->GetMainListCtrl()->SetDropHighlight(-1);
        EXPECT_TRUE(HasEntry(item.entry)) << testing::PrintToString(EntryNames());
        EXPECT_EQ(std::wstring(item.folder), SelectedFolder()) << "reopened at the same folder";
        EXPECT_EQ(archive_, archives_->GetCurrentArchivePath());
    }
    const HostRun tested = RunOnHost("unzip -tq " + HostPath(archive_));
    EXPECT_EQ(0, tested.exitCode) << tested.output;
}

TEST_F(AddToArchive, AnEncryptedAddWithoutPasswordUsesTheRememberedOne)
{
    controller_->SetArchivePassword(L"Remembered7", kZipAes256);
    AddRequest request;
    request.sources = &Sources({scratch_ / L"new.txt"});
    request.encrypt = 1;
    ASSERT_EQ(1u, controller_->AddFilesToArchive(request));
    const HostRun listed = RunOnHost("7z l -slt " + HostPath(archive_) + " | grep -A12 '^Path = new.txt' | grep Method");
    EXPECT_NE(std::string::npos, listed.output.find("AES-256")) << listed.output;
    const HostRun tested = RunOnHost("7z t -pRemembered7 " + HostPath(archive_));
    EXPECT_EQ(0, tested.exitCode) << tested.output;
}

TEST_F(AddToArchive, AnArchiveDeletedMeanwhileCannotBeFound)
{
    ASSERT_TRUE(::DeleteFileW(archive_.c_str()));
    EXPECT_EQ(Base::Result::FileNotFound, Add(AddRequest::kSelectedFolder));
    ASSERT_TRUE(WaitUntil([&] { return !user_->Texts().empty(); }, 10000));
    EXPECT_NE(std::wstring::npos, user_->Texts().back().find(L"(Cannot find the file, ")) << testing::PrintToString(user_->Texts());
}

TEST_F(CompressConvert, ConvertTable)
{
    const std::wstring out = scratch_ / L"out\\";
    ::CreateDirectoryW(out.c_str(), nullptr);
    const std::wstring source = scratch_ / L"source.zip";
    ASSERT_EQ(1u, controller_->CreateArchive(Request(source, L"zip")));

    // Saved as TAR.
    ASSERT_EQ(1u, controller_->SaveArchiveAs(L"tar", out + L"saved.tar"));
    EXPECT_EQ(Title(L"saved.tar"), WindowText(Frame()));
    const HostRun tar = RunOnHost("tar tf " + HostPath(out + L"saved.tar") + " | sort");
    EXPECT_EQ(SortedTreeNames(), tar.output);

    // To gzip: preset, password and volume size are not used; the tar inside
    // is named after the target.
    ASSERT_EQ(1u, controller_->OpenArchive(source, nullptr));
    ASSERT_EQ(1u, controller_->ConvertArchive(out + L"x.gz", FormatIndex(L"gzip"), 99, L"pw", 3, 1024, nullptr,
                                              false, false));
    const HostRun gzip = RunOnHost("7z l " + HostPath(out + L"x.gz") + " | grep -c ' x.tar$'");
    EXPECT_EQ("1\n", gzip.output);
    EXPECT_TRUE(WorkFolders().empty());

    // Split into KOB volumes of 64 KiB, the source going to the Recycle Bin.
    std::string noise(150 * 1024, '\0');
    std::uint32_t state = 99;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    scratch_.WriteFile(L"src\\noise.bin", noise);
    const std::wstring unique = L"splitme-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
        std::to_wstring(::GetTickCount()) + L".zip";
    const std::wstring big = scratch_ / unique;
    CompressRequest request = Request(big, L"zip");
    request.sources = &Sources({scratch_ / L"src\\tree", scratch_ / L"src\\noise.bin"});
    ASSERT_EQ(1u, controller_->CreateArchive(request));
    ASSERT_EQ(1u, controller_->ConvertArchive(out + L"piece.kob", FormatIndex(L"kob"), -1, L"", 0, 64 * 1024,
                                              nullptr, true, false));
    EXPECT_FALSE(Exists(big));
    EXPECT_TRUE(Exists(TrashFolder() + unique));
    ForgetRecycled(unique);
    EXPECT_TRUE(controller_->IsArchiveOpen());
    const std::wstring pieces = archives_->GetCurrentArchivePath();

    // Merged back into one ZIP, checked by unzip.
    ASSERT_EQ(1u, controller_->ConvertArchive(out + L"merged.zip", FormatIndex(L"zip"), -1, L"", 0, 0, nullptr,
                                              false, false));
    EXPECT_EQ(Title(L"merged.zip"), WindowText(Frame()));
    const HostRun merged = RunOnHost("unzip -tq " + HostPath(out + L"merged.zip"));
    EXPECT_EQ(0, merged.exitCode) << merged.output;
    (void)pieces;
}

TEST_F(CompressConvert, ConversionsThatCannotBeWrittenLeaveTheOldArchive)
{
    const std::wstring out = scratch_ / L"out\\";
    ::CreateDirectoryW(out.c_str(), nullptr);
    const std::wstring source = scratch_ / L"source.zip";
    ASSERT_EQ(1u, controller_->CreateArchive(Request(source, L"zip")));
    ConfigurablePreset store;
    ConfigurableFormatSettings names;
    names.name = L"short";
    names.extensions = L"sht;";
    names.capabilities = Common::Helper::FormatInfo::kCanCreate;
    names.maxNameLength = 16;
    names.presets = &store;
    names.presetCount = 1;
    names.opensForWriting = 1;
    ConfigurableFormatSettings small = names;
    small.name = L"small";
    small.extensions = L"sml;";
    small.maxNameLength = 0;
    small.maxArchiveSize = 100;
    ASSERT_TRUE(Base::IsSuccess(
        CommandTest::LoadConfigurableFormats(archives_->GetEngine()->GetFormats(), {names, small})));

    EXPECT_EQ(Base::Result::NameClash,
              controller_->ConvertArchive(out + L"x.sht", FormatIndex(L"short"), -1, L"", 0, 0, nullptr, false, false));
    EXPECT_EQ(L"tree\\docs\\sub\\b.txt", controller_->currentName);
    EXPECT_FALSE(Exists(out + L"x.sht"));
    EXPECT_EQ(source, archives_->GetCurrentArchivePath());

    EXPECT_EQ(kSizeBeyondFormat,
              controller_->ConvertArchive(out + L"x.sml", FormatIndex(L"small"), -1, L"", 0, 0, nullptr, false, false));
    EXPECT_FALSE(Exists(out + L"x.sml"));
    EXPECT_EQ(source, archives_->GetCurrentArchivePath());
    EXPECT_TRUE(controller_->IsArchiveOpen());

    SetFreeSpaceQueryForTesting(&AlmostFullDisk);
    EXPECT_EQ(kNoSpace, controller_->ConvertArchive(out + L"x.tgz", FormatIndex(L"gzip"), -1, L"", 0, 0, nullptr,
                                                    false, false));
    SetFreeSpaceQueryForTesting(nullptr);
    EXPECT_TRUE(WorkFolders().empty());
    EXPECT_EQ(0u, controller_->multiStageFlags);
    EXPECT_FALSE(Exists(out + L"x.tgz"));
    EXPECT_EQ(source, archives_->GetCurrentArchivePath());
}

// The files of a folder, sorted.
std::vector<std::wstring> FolderNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0)
            names.push_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// A conversion to .tar.gz or .tar.bz2 whose target is taken: the tar job has
// run when the compress job asks whether to replace the file, and the user
// cancels there. The file already there stays as it was, nothing else is
// left beside it or in a work folder, and the archive converted from is open
// again, untouched.
TEST_F(CompressConvert, AConversionCancelledBetweenItsTwoJobsLeavesNothingHalfWritten)
{
    const std::wstring out = scratch_ / L"out\\";
    ::CreateDirectoryW(out.c_str(), nullptr);
    const std::wstring source = scratch_ / L"source.zip";
    ASSERT_EQ(1u, controller_->CreateArchive(Request(source, L"zip")));
    const std::string sourceBytes = ScratchFolder::ReadFile(source);
    const std::string theirs = "a file the user keeps\n";
    for (const wchar_t* name : {L"kept.tar.gz", L"kept.tar.bz2"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        const std::wstring target = out + name;
        scratch_.WriteFile(std::wstring(L"out\\") + name, theirs);
        const std::wstring format = std::wstring(name).back() == L'z' ? L"gzip" : L"bzip2";
        const size_t asked = user_->Texts().size();
        // The command's result is the reopen's.
        EXPECT_EQ(1u, controller_->ConvertArchive(target, FormatIndex(format.c_str()), -1, L"", 0, 0, nullptr, false,
                                                  false));
        EXPECT_GT(user_->Texts().size(), asked) << "the replace question came";
        EXPECT_EQ(theirs, ScratchFolder::ReadFile(target)) << "byte for byte as it was";
        EXPECT_EQ(std::vector<std::wstring> {name}, FolderNames(out)) << "no tar and no part of the target beside it";
        EXPECT_TRUE(WorkFolders().empty());
        EXPECT_EQ(0u, controller_->multiStageFlags);
        EXPECT_EQ(source, archives_->GetCurrentArchivePath());
        EXPECT_EQ(Title(L"source.zip"), WindowText(Frame()));
        EXPECT_EQ(sourceBytes, ScratchFolder::ReadFile(source));
        ::DeleteFileW(target.c_str());
    }
}

// A KOB set is written as "set.vol1.k01", "set.vol1.k02" ... "set.vol1.kob".
// Splitting it again into "set.kob" would name the new first volume
// "set.vol1.kob", the set's own: the split is refused before anything is
// asked or written, the log names the target, every volume is byte for
// byte as it was (none recycled, though the split was to delete its source)
// and the set stays open.
TEST_F(CompressConvert, ASplitOntoTheSourcesOwnVolumesIsRefused)
{
    const std::wstring out = scratch_ / L"out\\";
    ::CreateDirectoryW(out.c_str(), nullptr);
    std::string noise(150 * 1024, '\0');
    std::uint32_t state = 7;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    scratch_.WriteFile(L"src\\noise.bin", noise);
    CompressRequest request = Request(out + L"set.kob", L"kob");
    request.sources = &Sources({scratch_ / L"src\\tree", scratch_ / L"src\\noise.bin"});
    request.splitSize = 64 * 1024;
    ASSERT_EQ(1u, controller_->CreateArchive(request));
    const std::vector<std::wstring> volumes = FolderNames(out);
    ASSERT_GE(volumes.size(), 3u);
    EXPECT_EQ(L"set.vol1.kob", volumes.back());
    std::vector<std::string> bytes;
    for (const std::wstring& volume : volumes)
        bytes.push_back(ScratchFolder::ReadFile(out + volume));
    const std::wstring opened = archives_->GetCurrentArchivePath();
    const size_t shown = user_->Texts().size();

    EXPECT_EQ(Base::Result::AlreadyExists, controller_->ConvertArchive(out + L"set.kob", FormatIndex(L"kob"), -1, L"",
                                                                       0, 64 * 1024, nullptr, true, false));
    ASSERT_TRUE(WaitUntil([&] { return user_->Texts().size() > shown; }, 10000));
    EXPECT_EQ(shown + 1, user_->Texts().size()) << "no question before the refusal";
    const std::wstring logged = user_->Texts().back();
    EXPECT_NE(std::wstring::npos,
              logged.find(L"\\set.kob (" + LoggedReason(Base::Result::AlreadyExists)))
        << testing::PrintToString(logged);
    EXPECT_EQ(volumes, FolderNames(out));
    for (size_t index = 0; index < volumes.size(); ++index) {
        EXPECT_EQ(bytes[index], ScratchFolder::ReadFile(out + volumes[index])) << testing::PrintToString(volumes[index]);
        EXPECT_FALSE(Exists(TrashFolder() + volumes[index]));
    }
    EXPECT_EQ(opened, archives_->GetCurrentArchivePath());
    EXPECT_TRUE(controller_->IsArchiveOpen());
    EXPECT_TRUE(WorkFolders().empty());
}

TEST_F(CompressConvertScreenshot, TheNewArchiveShowsInTheWindow)
{
    const std::wstring target = scratch_ / L"shown.zip";
    ASSERT_EQ(1u, controller_->CreateArchive(Request(target, L"zip")));
    ASSERT_TRUE(Base::IsSuccess(controller_->GetViewHandler()->SelectPath(L"tree")));
    DialogTest::Pump();
    std::vector<int> rows;
    EXPECT_EQ(0, RightSection::GetSelectedListItems(nullptr, controller_->GetMainList()));
    ListView_SetItemState(controller_->GetMainList(), 1, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(controller_->GetMainList(), 2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(1, RightSection::GetSelectedListItems(&rows, controller_->GetMainList()));
    EXPECT_EQ((std::vector<int> {1, 2}), rows);
    DialogTest::Photograph(Frame(), L"main-window-created-zip");
}

} // namespace
