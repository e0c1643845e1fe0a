// Restoring, repairing and testing archives and making self-extractors from
// the main window, over copies of archives the host made; outputs are read
// back with unzip and 7z on the host.

#include "MainWindowHost.h"

#include "app/OptionTable.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "resources/EditRepairIds.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/dialogs/SfxDialogs.h"

namespace {

using namespace MainWindowTest;
using Base::ResultWord;

class RepairTestSfx : public Host {
protected:
    std::int32_t FormatIndex(const wchar_t* name)
    {
        return archives_->GetEngine()->GetFormats().FindByName(name);
    }
    bool CanRestore(const wchar_t* name)
    {
        return archives_->GetEngine()->GetFormats().GetFormatInfo(FormatIndex(name)).HasCapability(0x200);
    }
};

using RepairTestSfxScreenshot = RepairTestSfx;

TEST_F(RepairTestSfxScreenshot, RepairTable)
{
    const std::wstring damaged = scratch_ / L"a.zip";
    ASSERT_TRUE(::CopyFileW(EditFixture(L"crc.zip").c_str(), damaged.c_str(), FALSE));
    const std::int32_t zip = FormatIndex(L"zip");
    ASSERT_GE(zip, 0);
    const bool asks = CanRestore(L"zip");
    {
        BoxAnswerer yes(IDYES, controller_, L"repair-restore-question");
        EXPECT_EQ(1u, controller_->RepairArchive(damaged, 1, zip)) << ::testing::PrintToString(yes.Texts())
                                                                   << ::testing::PrintToString(yes.Captions());
        EXPECT_EQ(scratch_ / L"a.repair.zip", archives_->GetCurrentArchivePath()) << "the repaired file is open";
        EXPECT_EQ(1u, controller_->RepairArchive(damaged, 1, zip));
        EXPECT_EQ(scratch_ / L"a (2).repair.zip", archives_->GetCurrentArchivePath());
        if (asks) {
            ASSERT_FALSE(yes.Captions().empty());
            EXPECT_EQ(Base::LoadResourceText(IDS_TITLE_RESTORE), yes.Captions().front());
            EXPECT_EQ(Base::LoadResourceText(IDS_RESTORE_OFFER), yes.Texts().front());
        }
    }
    const std::string tested = HostRun("unzip -t '" + UnixPath(scratch_ / L"a.repair.zip") + "'");
    EXPECT_NE(std::string::npos, tested.find("one.txt ")) << tested;
    EXPECT_NE(std::string::npos, tested.find("three.txt ")) << tested;
    EXPECT_EQ(std::string::npos, tested.find("At least one error")) << tested;

    if (asks) {
        BoxAnswerer no(IDNO, controller_);
        EXPECT_EQ(3840u, controller_->RepairArchive(damaged, 1, zip));
    }
    EXPECT_EQ(1u, controller_->RepairArchive(damaged, 0, zip)) << "not recognised";
    EXPECT_EQ(1u, controller_->RepairArchive(damaged, 1, -1));
    BoxAnswerer yes(IDYES, controller_);
    EXPECT_EQ(0x1000200u, controller_->RepairArchive(scratch_ / L"gone.zip", 1, zip));
    EXPECT_FALSE(Exists(scratch_ / L"gone.repair.zip"));
}

TEST_F(RepairTestSfx, TestsInsideACommandBracket)
{
    BoxAnswerer closer(IDOK, controller_);
    struct Case {
        const wchar_t* fixture;
        bool clean;
    };
    for (const Case& item : {Case {L"clean.zip", true}, Case {L"crc.zip", false}}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(item.fixture)));
        OpenCopy(item.fixture);
        const size_t shown = closer.Texts().size();
        controller_->BeginCommand(true);
        const ResultWord result = controller_->TestArchive(std::wstring());
        controller_->EndCommand(result, false);
        EXPECT_EQ(item.clean, Base::IsSuccess(result)) << std::hex << result;
        // The clean archive says so in a box; the damaged one shows the log.
        ASSERT_TRUE(MektoTest::WaitUntil([&] { return closer.Texts().size() > shown; }, 10000));
        EXPECT_EQ(item.clean ? Base::LoadResourceText(IDS_NO_ERRORS_IN_ARCHIVE) : std::wstring(L"<log>"),
                  closer.Texts().back());
    }

    // Rows: two files test two entries; the ".." row alone tests none.
    OpenCopy(L"clean.zip", L"rows.zip");
    controller_->BeginCommand(true);
    EXPECT_EQ(1u, controller_->TestArchive(std::vector<int> {Row(L"one.txt"), Row(L"three.txt")}));
    controller_->EndCommand(1, false);

    // The archive went meanwhile: nothing runs and the log says why.
    const std::wstring gone = OpenCopy(L"clean.zip", L"gone.zip");
    ASSERT_TRUE(::DeleteFileW(gone.c_str()));
    controller_->BeginCommand(true);
    EXPECT_EQ(0u, controller_->TestArchive(std::wstring()));
    controller_->EndCommand(0x1000200, false);
    EXPECT_EQ(L"Cannot find the file.", ResultCodeText(0x1000200));
}

TEST_F(RepairTestSfx, RestoreIntoGzipLeavesOnlyTheOutput)
{
    BoxAnswerer closer(IDOK, controller_);
    const std::wstring output = scratch_ / L"data.tar.gz";
    const ResultWord result =
        controller_->RestoreArchive(L"zip", EditFixture(L"crc.zip"), output, FormatIndex(L"gzip"));
    ASSERT_TRUE(Base::IsSuccess(result)) << std::hex << result;
    const std::string listed = HostRun("7z l '" + UnixPath(output) + "'");
    EXPECT_NE(std::string::npos, listed.find("data.tar")) << listed;
    EXPECT_EQ(std::string::npos, listed.find("data.tar.tar")) << listed;
    EXPECT_EQ(0u, controller_->multiStageFlags);
    // Only the output is left in the folder.
    WIN32_FIND_DATAW found {};
    HANDLE search = ::FindFirstFileW((scratch_ / L"*").c_str(), &found);
    std::vector<std::wstring> names;
    do {
        if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L".."))
            names.push_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    EXPECT_EQ((std::vector<std::wstring> {L"data.tar.gz"}), names);
}

// The self-extractor dialog as the user fills it: shown, photographed,
// cancelled, then given the target.
std::wstring g_sfxTarget;
bool g_sfxOk = true;

INT_PTR RunSfxAsTheUser(CDialog& dialog)
{
    std::thread user([] {
        HWND shown = nullptr;
        MektoTest::WaitUntil([&] { return (shown = DialogTest::FindOtherDialog({})) != nullptr; }, 30000);
        if (!shown)
            return;
        DialogTest::Photograph(shown, L"repair-make-sfx");
        ::PostMessageW(shown, WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal();
    user.join();
    auto& sfx = static_cast<MakeSfxDlg&>(dialog);
    sfx.targetPath = g_sfxTarget.c_str();
    return g_sfxOk ? IDOK : IDCANCEL;
}

TEST_F(RepairTestSfxScreenshot, SelfExtractorStopsAndModes)
{
    BoxAnswerer closer(IDOK, controller_);
    controller_->SetDialogRunnerForTesting(&RunSfxAsTheUser);
    OpenCopy(L"clean.zip");
    EXPECT_EQ(1u, controller_->GetSfxBuildMode(false, false)) << "a ZIP is converted first";
    OpenCopy(L"solid.7z");
    EXPECT_EQ(1u, controller_->GetSfxBuildMode(false, false));

    // A KOB of stored entries is built directly unless a split or a password asks otherwise.
    const std::wstring kob = scratch_ / L"plain.kob";
    ASSERT_EQ(1u, controller_->RestoreArchive(L"zip", EditFixture(L"clean.zip"), kob, FormatIndex(L"KOB")));
    ASSERT_EQ(1u, controller_->OpenArchive(kob, nullptr));
    EXPECT_EQ(0u, controller_->GetSfxBuildMode(false, false));
    EXPECT_EQ(1u, controller_->GetSfxBuildMode(false, true));
    EXPECT_EQ(1u, controller_->GetSfxBuildMode(true, false));

    // A target below a new folder ending in a blank.
    g_sfxTarget = scratch_ / L"new \\x.exe";
    EXPECT_EQ(0x1000700u, controller_->MakeSelfExtractor());
    EXPECT_EQ(0u, controller_->sfxBuildMode);

    // No temporary name can be made: nothing is written anywhere.
    OpenCopy(L"clean.zip");
    settings_->SetInt(Option::CompressionTempPathType, 2);
    settings_->SetString(Option::CompressionTempPath, scratch_ / L"missing");
    g_sfxTarget = scratch_ / L"x.exe";
    EXPECT_EQ(0x1000700u, controller_->MakeSelfExtractor());
    EXPECT_FALSE(Exists(scratch_ / L"x.exe"));
    WIN32_FIND_DATAW found {};
    for (const std::wstring& folder : {scratch_.Path(), std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\"}) {
        HANDLE search = ::FindFirstFileW((folder + L"*.kob").c_str(), &found);
        const bool any = search != INVALID_HANDLE_VALUE &&
            std::wstring(found.cFileName) != L"plain.kob";
        if (search != INVALID_HANDLE_VALUE)
            ::FindClose(search);
        EXPECT_FALSE(any) << ::testing::PrintToString(folder);
    }
    settings_->SetInt(Option::CompressionTempPathType, 0);

    // Cancel makes nothing.
    g_sfxOk = false;
    EXPECT_EQ(1u, controller_->MakeSelfExtractor());
    g_sfxOk = true;
}

} // namespace
