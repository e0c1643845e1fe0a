// Disk files dropped onto the main window, handed to the controller as the
// pages hand them on 32772 (target mode 2: the main list), over files the host
// made (make_drop_fixtures.py). The chooser and the new-archive dialog are
// answered by a driver thread as the user would.

#include "MainWindowHost.h"

#include "app/OptionTable.h"
#include "commands/LogManager.h"
#include "engine/Dezodora.h"
#include "plugin/ConfigurableFormat.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/DropTaskIds.h"
#include "resources/EditRepairIds.h"
#include "resources/NewArchiveIds.h"
#include "ui/controllers/DropTask.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/dialogs/SimpleProgressDlg.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using namespace MainWindowTest;
using MektoTest::ScratchFolder;

std::wstring Fixture(const std::wstring& name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-drops\\" + name;
}

// Folders count as well as files. A path whose attributes cannot be read for some other reason
// counts as absent.
bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What a host command printed; Wine runs host programs through Z:\bin\sh.
std::string HostOutput(const std::string& command)
{
    // Wine's own kernel32 exports wine_get_unix_file_name and Windows does not, so the pointer may
    // be null and the result is then an empty string.
    auto unixPath = [](const std::wstring& path) {
        using UnixName = char*(CDECL*)(const wchar_t*);
        auto name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        // The name comes back in a buffer from the process heap that belongs to the caller, hence
        // the copy into a std::string and the HeapFree.
        char* unix = name ? name(path.c_str()) : nullptr;
        const std::string text = unix ? unix : "";
        if (unix)
            ::HeapFree(::GetProcessHeap(), 0, unix);
        return text;
    };
    ScratchFolder scratch;
    const std::wstring output = scratch / L"printed.txt";
    // The output goes to a ".part" file that is renamed only after the command has ended, so once
    // printed.txt exists its text is whole. Error output lands in the same file, and mv runs even
    // when the command fails, so a failing tool shows up as unexpected text instead of a missing
    // file.
    const std::string full = command + " > '" + unixPath(output) + ".part' 2>&1; mv '" + unixPath(output) +
        ".part' '" + unixPath(output) + "'";
    // The characters are widened one by one, so the command has to be plain ASCII. It also sits
    // between double quotes here, which is why the callers use only single quotes inside it.
    std::wstring line = L"Z:\\bin\\sh -c \"" + std::wstring(full.begin(), full.end()) + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    // CreateProcessW may write into its command line, so it gets the string's own writable buffer
    // and not a constant.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return "<not started>";
    ::WaitForSingleObject(process.hProcess, 20000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // The appearance of the renamed file, not the end of the process, tells that the text can be
    // read. Both waits are bounded at 20 seconds.
    MektoTest::WaitUntil([&] { return Exists(output); }, 20000);
    return ScratchFolder::ReadFile(output);
}

// The same conversion as inside HostOutput, for the tests that put a path into a command. They set
// the result between single quotes, so the path must not contain one.
std::string Unix(const std::wstring& path)
{
    using UnixName = char*(CDECL*)(const wchar_t*);
    auto name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unix = name ? name(path.c_str()) : nullptr;
    const std::string text = unix ? unix : "";
    if (unix)
        ::HeapFree(::GetProcessHeap(), 0, unix);
    return text;
}

// Each test starts with a loaded controller. DropDriven runs a drop that may show dialogs and
// leaves what came after the scripted answer in dialogsAfter_; a test that expects only message
// boxes calls HandleDroppedFiles itself with a BoxAnswerer.
class Drops : public MainWindowHost {
protected:
    void SetUp() override
    {
        MainWindowHost::SetUp();
        controller_ = StartLoaded();
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests use
        // controller_ without checking it again.
        ASSERT_NE(nullptr, controller_);
    }

    // Runs the drop on this thread while `user` answers its dialogs on
    // another; the task window is closed when it shows the result.
    Base::ResultWord DropDriven(const std::vector<std::wstring>& paths, const std::function<void(HWND)>& user)
    {
        std::atomic<bool> done {false};
        std::thread driver([&] {
            // Splits the dialogs in two: the first one found goes to `user`, and those after it
            // are recorded and cancelled here. Both variables are local to the driver, so a second
            // drop in the same test starts afresh.
            bool answered = false;
            HWND lastAfter = nullptr;
            while (!done.load()) {
                // Both dialogs are looked up again in each round, because either may not exist yet
                // or may have gone since the last one.
                ProcessingDlg* task = controller_->GetProcessingDialog();
                SimpleProgressDlg* progress = controller_->GetSimpleProgressDialog();
                const HWND taskWindow = task ? task->GetSafeHwnd() : nullptr;
                // Only a finished task is closed, so a running one is never cancelled by the
                // driver. The message is posted, not sent, so that this thread does not wait for
                // the window's thread.
                if (taskWindow && ::IsWindowVisible(taskWindow) && task->IsFinished())
                    ::PostMessageW(taskWindow, WM_COMMAND, IDCANCEL, 0);
                const HWND progressWindow = progress ? progress->GetSafeHwnd() : nullptr;
                // The task and progress windows are left out of the search, or one of them could
                // be taken for the dialog that `user` has to answer.
                const HWND dialog = DialogTest::FindOtherDialog({taskWindow, progressWindow});
                if (dialog && !answered && user) {
                    // The flag is never lowered during a drop, so `user` runs at most once even if
                    // its dialog is still on screen in the next round.
                    answered = true;
                    user(dialog);
                } else if (dialog && answered &&
                           (::GetDlgItem(dialog, 0xFFFF) || ::GetDlgItem(dialog, IDC_NA_NAME) ||
                            (controller_->GetOutputDialog() && dialog == controller_->GetOutputDialog()->m_hWnd))) {
                    // A message box or the new-archive dialog after the
                    // scripted answer (the wait dialog of an add is left
                    // to end by itself).
                    if (dialog == lastAfter) {
                        ::Sleep(20);
                        // This window has been recorded and told to close already. Without the
                        // check, one that is slow to vanish would be listed twice. The jump goes
                        // back to the test of `done`, so the driver can still end here.
                        continue;
                    }
                    lastAfter = dialog;
                    // The hook runs on the driver thread before the cancel is posted, so it can
                    // still read the controls of the open dialog.
                    if (::GetDlgItem(dialog, IDC_NA_NAME) && onDialogAgain_)
                        onDialogAgain_(dialog);
                    // The line stays empty for the new-archive dialog, and its window text is
                    // recorded instead. A message box gives the text of its static control, whose
                    // id is 0xFFFF, and the output dialog is noted as "<log>".
                    wchar_t line[512] {};
                    if (::GetDlgItem(dialog, 0xFFFF))
                        ::GetDlgItemTextW(dialog, 0xFFFF, line, 512);
                    else if (!::GetDlgItem(dialog, IDC_NA_NAME))
                        wcscpy(line, L"<log>");
                    dialogsAfter_.push_back(line[0] ? std::wstring(line) : MektoTest::TextOf(dialog));
                    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                    ::Sleep(200);
                }
                ::Sleep(20);
            }
        });
        const Base::ResultWord result = controller_->HandleDroppedFiles(paths, 2);
        // Raised only when the drop has returned, as dialogs can come up until then. The driver
        // uses locals of this method by reference, so it must be joined before they go out of
        // scope.
        done = true;
        driver.join();
        return result;
    }

    GUI::Manager* controller_ = nullptr;
    // Filled by the driver thread and read by the test only after DropDriven has joined it, so no
    // lock is needed. Nothing clears it, so a second drop in the same test appends to it.
    std::vector<std::wstring> dialogsAfter_;
    // Sees the new-archive dialog shown again before it is cancelled.
    std::function<void(HWND)> onDialogAgain_;
};

// The names the new-archive dialog's file list shows, once it shows `count`.
std::vector<std::wstring> SourceRows(HWND dialog, int count)
{
    // If the rows do not come within 20 seconds the function goes on with what is there, and the
    // caller's comparison of names shows the gap.
    MektoTest::WaitUntil([&] { return ::SendDlgItemMessageW(dialog, IDC_NA_LIST, LVM_GETITEMCOUNT, 0, 0) >= count; },
                         20000);
    // Whatever an adder run twice would add comes with the same timer.
    ::Sleep(300);
    std::vector<std::wstring> rows;
    const HWND list = ::GetDlgItem(dialog, IDC_NA_LIST);
    // The count is read again after the pause and is not limited to `count`: two sources entered
    // twice would give four rows here and fail the comparison.
    const int shown = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < shown; ++row) {
        wchar_t text[260] {};
        // The zeroed item asks for subitem 0, the first column. The list belongs to this same
        // process, so it can write straight into `text`.
        LVITEMW item {};
        item.pszText = text;
        item.cchTextMax = 260;
        ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        rows.push_back(text);
    }
    // Sorted so that the tests compare which names are shown, not the order in which they were
    // added.
    std::sort(rows.begin(), rows.end());
    return rows;
}

using DropScreenshot = Drops;

// Uses plain TEST and no main window, as both functions are called here with nothing but paths and
// a format name.
TEST(DropNames, ArchiveNamesAndProposedTargets)
{
    // The extension decides, whatever its case, and "x.tar.gz" counts through its last part. A
    // trailing backslash makes "C:\a.zip\" a folder path, which is no archive name.
    const struct {
        const wchar_t* path;
        bool archive;
    } names[] = {
        {L"C:\\a\\b.zip", true}, {L"C:\\a\\B.ZIP", true}, {L"C:\\a\\setup.exe", true}, {L"C:\\a\\Setup.EXE", true},
        {L"C:\\a\\x.tar.gz", true}, {L"C:\\a\\notes.txt", false}, {L"C:\\a\\plain", false},
        {L"C:\\a\\dot.", false}, {L"C:\\a.zip\\", false},
    };
    for (const auto& name : names)
        EXPECT_EQ(name.archive, IsDroppableArchiveName(name.path)) << ::testing::PrintToString(std::wstring(name.path));

    ScratchFolder scratch;
    const std::wstring file = scratch.WriteFile(L"photo.jpg", "x");
    const std::wstring folder = scratch / L"album";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring inside = scratch.WriteFile(L"album\\a.txt", "a");
    const std::wstring inside2 = scratch.WriteFile(L"album\\b.txt", "b");
    const struct {
        std::vector<std::wstring> paths;
        const wchar_t* format;
        std::wstring proposed;
    } cases[] = {
        {{file}, L"ZIP", scratch / L"photo.zip"},
        {{folder}, L"7Z", scratch / L"album.7z"},
        {{folder + L"\\"}, L"", scratch / L"album.zip"},
        {{L"D:\\"}, L"zip", L"D.zip"},
        {{inside, inside2}, L"KOB", folder + L"\\album.kob"},
        {{L"C:\\one.txt", L"C:\\two.txt"}, L"ZIP", L"C:\\quenlarb.zip"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(item.proposed, ProposeDroppedArchiveName(item.paths, item.format));
}

TEST_F(Drops, WhatADropCanMean)
{
    ScratchFolder scratch;
    const std::wstring open = scratch / L"open.zip";
    ASSERT_TRUE(::CopyFileW(Fixture(L"open.zip").c_str(), open.c_str(), FALSE));
    const std::wstring one = Fixture(L"files\\one.txt");
    const std::wstring two = Fixture(L"files\\two.txt");
    // `proposed` is the return value of ClassifyDrop: 0 for opening, 1 for a new archive, 2 for
    // adding and -1 when nothing can be done. The three flags are the choices it allows, which may
    // be more than the one it proposes.
    struct Case {
        const wchar_t* what;
        bool withOpenArchive;
        std::vector<std::wstring> paths;
        int proposed;
        bool open, newArchive, add;
    };
    // tool.exe and setup.exe both have an extension that passes as an archive name, yet only
    // setup.exe may be opened, so the name alone does not settle it. Adding takes an open archive,
    // and that archive cannot be added to itself.
    const Case cases[] = {
        {L"nothing dropped", false, {}, -1, false, false, false},
        {L"one archive, nothing open", false, {Fixture(L"open.zip")}, 0, true, false, false},
        {L"a self-extractor, nothing open", false, {Fixture(L"setup.exe")}, 0, true, false, false},
        {L"another program, nothing open", false, {Fixture(L"tool.exe")}, 1, false, true, false},
        {L"two files, nothing open", false, {one, two}, 1, false, true, false},
        {L"two files, an archive open", true, {one, two}, 2, false, true, true},
        {L"the open archive itself", true, {open}, 0, true, true, false},
        {L"another archive, an archive open", true, {Fixture(L"setup.exe")}, 0, true, true, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(item.what)));
        // Each case sets up its own state, open or closed, so the rows do not depend on their
        // order.
        if (item.withOpenArchive)
            ASSERT_EQ(1u, controller_->OpenArchive(open, nullptr));
        else
            controller_->CloseArchive();
        // Made anew for each case, so that a flag set by an earlier row cannot pass for an answer
        // to this one.
        DropOptions options;
        EXPECT_EQ(item.proposed, controller_->ClassifyDrop(item.paths, options));
        EXPECT_EQ(item.open, options.open);
        EXPECT_EQ(item.newArchive, options.newArchive);
        EXPECT_EQ(item.add, options.add);
    }
}

TEST_F(Drops, OneArchiveWithNothingOpenOpensWithoutAsking)
{
    std::vector<HWND> seen;
    // No dialog is expected. Should one come, it is noted and cancelled, so the test fails on the
    // check below instead of waiting for an answer.
    const Base::ResultWord result = DropDriven({Fixture(L"setup.exe")}, [&](HWND dialog) {
        seen.push_back(dialog);
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(1u, result);
    EXPECT_TRUE(seen.empty()) << "no dialog";
    // The path and the listed names together show that the self-extractor was really opened, not
    // just that the call returned 1.
    EXPECT_EQ(Fixture(L"setup.exe"), archives_->GetCurrentArchivePath());
    EXPECT_EQ((std::vector<std::wstring> {L"a.txt", L"b.txt", L"c.txt"}), ListTexts(*controller_));
}

// Runs on the same fixture through the alias, but googletest lists it under the suite name
// DropScreenshot.
TEST_F(DropScreenshot, TheOpenArchiveDroppedOnItselfIsNotOfferedForAdding)
{
    ScratchFolder scratch;
    const std::wstring open = scratch / L"open.zip";
    ASSERT_TRUE(::CopyFileW(Fixture(L"open.zip").c_str(), open.c_str(), FALSE));
    ASSERT_EQ(1u, controller_->OpenArchive(open, nullptr));
    // Both flags start with the opposite of what is expected, so the test also fails if the
    // chooser never appears and the callback does not run.
    bool addEnabled = true;
    bool openChecked = false;
    std::wstring caption;
    const Base::ResultWord result = DropDriven({open}, [&](HWND dialog) {
        // Everything is read and photographed before the click, because the controls are gone once
        // the dialog closes.
        caption = MektoTest::TextOf(dialog);
        addEnabled = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_DT_ADD)) != FALSE;
        openChecked = MektoTest::IsChecked(dialog, IDC_DT_OPEN);
        DialogTest::Photograph(dialog, L"drop-task-chooser");
        MektoTest::Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(1u, result) << "a cancelled chooser does nothing";
    EXPECT_FALSE(caption.empty());
    EXPECT_FALSE(addEnabled);
    EXPECT_TRUE(openChecked);
    EXPECT_EQ(open, archives_->GetCurrentArchivePath());
}

TEST_F(Drops, FilesAddedWithAPasswordFromTheChooserAreEncrypted)
{
    ScratchFolder scratch;
    // The add writes into the archive, so it works on a copy and the shared fixture keeps its
    // single entry.
    const std::wstring open = scratch / L"open.zip";
    ASSERT_TRUE(::CopyFileW(Fixture(L"open.zip").c_str(), open.c_str(), FALSE));
    ASSERT_EQ(1u, controller_->OpenArchive(open, nullptr));
    bool addPreselected = false;
    const Base::ResultWord result =
        DropDriven({Fixture(L"files\\one.txt"), Fixture(L"files\\two.txt")}, [&](HWND dialog) {
            addPreselected = MektoTest::IsChecked(dialog, IDC_DT_ADD);
            MektoTest::ClickButton(dialog, IDC_DT_USE_PASSWORD);
            DialogTest::PutText(dialog, IDC_DT_PASSWORD, L"drop9");
            MektoTest::Click(dialog, IDOK);
        });
    EXPECT_TRUE(addPreselected);
    ASSERT_TRUE(Base::IsSuccess(result)) << std::hex << result;
    EXPECT_TRUE(dialogsAfter_.empty()) << ::testing::PrintToString(dialogsAfter_);
    // A trailing star stands for an encrypted entry. notes.txt was in the archive before the drop
    // and stays without one, so the password applies only to the files added.
    EXPECT_EQ((std::vector<std::wstring> {L"notes.txt", L"one.txt*", L"two.txt*"}), ListTexts(*controller_))
        << "the list marks encrypted entries";
    // Python's zipfile reads the flags; unzip reads the texts with the password.
    const std::string flags = HostOutput("python3 -c 'import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                         "print(*[i.filename+str(i.flag_bits & 1) for i in z.infolist()])' '" +
                                         Unix(open) + "'");
    // Each name is followed by bit 0 of the entry's flags, which ZIP uses for encryption:
    // "one.txt1" is encrypted and "notes.txt0" is not. The entries come in directory order, so the
    // old one is first.
    EXPECT_EQ("notes.txt0 one.txt1 two.txt1\n", flags);
    // HostOutput mixes in error output, so a warning from unzip or a wrong password would also
    // break this comparison.
    EXPECT_EQ(ScratchFolder::ReadFile(Fixture(L"files\\one.txt")),
              HostOutput("unzip -p -P drop9 '" + Unix(open) + "' one.txt"));
}

TEST_F(Drops, WithNothingOpenTheNewArchiveDialogComesAtOnceAndItsAnswerDecides)
{
    ScratchFolder scratch;
    // Both sources lie in the folder "trip", so the proposed archive is trip.zip inside that same
    // folder.
    const std::wstring folder = scratch / L"trip";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::vector<std::wstring> paths = {scratch.WriteFile(L"trip\\one.txt", "one\n"),
                                             scratch.WriteFile(L"trip\\two.txt", "two\n")};
    // Read before the first drop, to show at the end that neither the cancel nor the finished
    // archive changed the stored value.
    const std::wstring before = RegistryTest::GetText(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\Config",
                                                      L"LastCompressFormat");

    // Cancel: nothing is made and the log keeps the cancel.
    std::wstring proposed;
    Base::ResultWord result = DropDriven(paths, [&](HWND dialog) {
        // The driver can find the dialog before its name field is filled, so the name is waited
        // for before it is read.
        MektoTest::WaitUntil([&] { return !MektoTest::ItemText(dialog, IDC_NA_NAME).empty(); }, 10000);
        proposed = MektoTest::ItemText(dialog, IDC_NA_NAME);
        MektoTest::Click(dialog, IDCANCEL);
    });
    // 3840 is the result of a cancelled drop. The log entry checked below has to carry the same
    // number, with the path of the archive that was not made.
    EXPECT_EQ(3840u, result);
    EXPECT_EQ(folder + L"\\trip.zip", proposed);
    EXPECT_FALSE(Exists(folder + L"\\trip.zip"));
    LogManager* log = mediator_.GetLogManager();
    ASSERT_NE(nullptr, log);
    {
        ActivityCollection& collection = log->GetCollection();
        // The entry is reached through a pointer into the collection, so the read lock is held
        // while it is used. The block ends the lock before the next drop runs.
        ActivityCollection::ReadLock hold(collection);
        ASSERT_NE(nullptr, collection.GetLastEntry());
        EXPECT_EQ(3840u, collection.GetLastEntry()->result);
        EXPECT_EQ(folder + L"\\trip.zip", collection.GetLastEntry()->GetText());
    }

    // OK: the archive is made and opened; the format and thread count are
    // remembered in memory only.
    result = DropDriven(paths, [&](HWND dialog) {
        // The list is filled by a timer after the dialog opens, so OK is pressed only when both
        // sources are in it.
        MektoTest::WaitUntil([&] { return ::SendDlgItemMessageW(dialog, IDC_NA_LIST, LVM_GETITEMCOUNT, 0, 0) >= 2; },
                             20000);
        MektoTest::Click(dialog, IDOK);
    });
    ASSERT_TRUE(Base::IsSuccess(result)) << std::hex << result;
    EXPECT_EQ(folder + L"\\trip.zip", archives_->GetCurrentArchivePath());
    // The names are sorted in Python, so the check does not depend on the order in which the files
    // were packed.
    EXPECT_EQ("one.txt two.txt\n",
              HostOutput("python3 -c 'import zipfile,sys; print(*sorted(zipfile.ZipFile(sys.argv[1]).namelist()))' '" +
                         Unix(folder + L"\\trip.zip") + "'"));
    EXPECT_EQ(L"zip", settings_->GetStorage().GetLastCompressFormat()) << "kept as the extension it names";
    EXPECT_TRUE(settings_->GetStorage().IsSet(Option::LastThreadCount));
    EXPECT_EQ(before, RegistryTest::GetText(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\Config",
                                            L"LastCompressFormat"))
        << "not written to the registry";
}

TEST_F(Drops, ADamagedArchiveDroppedAloneIsOfferedForRestoring)
{
    // One ZIP with no header left to rebuild its directory from (a ZIP
    // whose local headers are whole opens: the open rebuilds it). Its end
    // record says it is no split set, so nothing asks for other volumes.
    struct Case {
        int answer;
        Base::ResultWord result;
    };
    // Yes runs the restore, which finds no entry either.
    for (const Case& item : {Case {IDNO, 3840}, Case {IDYES, 0x2000B00}}) {
        SCOPED_TRACE(item.answer == IDYES ? "yes" : "no");
        // The second round must start as the first did, with no archive open.
        controller_->CloseArchive();
        ScratchFolder scratch;
        const std::wstring damaged = scratch / L"damaged.zip";
        ASSERT_TRUE(::CopyFileW(Fixture(L"damaged.zip").c_str(), damaged.c_str(), FALSE));
        std::vector<std::wstring> texts;
        Base::ResultWord result = 0;
        {
            BoxAnswerer user(item.answer, controller_, item.answer == IDYES ? L"drop-restore-offer" : nullptr);
            result = controller_->HandleDroppedFiles({damaged}, 2);
            // The texts are copied out while the answerer still exists; the block ends it before
            // the results are checked.
            texts = user.Texts();
        }
        EXPECT_EQ(item.result, result) << std::hex << result;
        // The open's failure is logged first, then the offer comes.
        EXPECT_EQ(1, std::count(texts.begin(), texts.end(), Base::LoadResourceText(IDS_RESTORE_OFFER)))
            << ::testing::PrintToString(texts);
        // Neither answer may leave a repaired file behind, and the damaged archive itself has to
        // stay the same byte for byte.
        EXPECT_FALSE(Exists(scratch / L"damaged.repair.zip"));
        EXPECT_EQ(ScratchFolder::ReadFile(Fixture(L"damaged.zip")), ScratchFolder::ReadFile(damaged));
    }
}

TEST_F(Drops, ACutArchiveDroppedAloneIsOfferedForRestoringNotTakenForASplitSet)
{
    // Its end record is gone too: it is still one damaged archive, and no
    // "cut.z01" is asked for before the offer comes.
    controller_->CloseArchive();
    ScratchFolder scratch;
    const std::wstring cut = scratch / L"cut.zip";
    ASSERT_TRUE(::CopyFileW(Fixture(L"cut.zip").c_str(), cut.c_str(), FALSE));
    std::vector<std::wstring> texts;
    Base::ResultWord result = 0;
    {
        // Answers No to the boxes that come up, so no restore is run and the drop ends with 3840,
        // the same result as a cancel.
        BoxAnswerer user(IDNO, controller_);
        result = controller_->HandleDroppedFiles({cut}, 2);
        texts = user.Texts();
    }
    EXPECT_EQ(3840u, result) << std::hex << result;
    EXPECT_EQ(1, std::count(texts.begin(), texts.end(), Base::LoadResourceText(IDS_RESTORE_OFFER)))
        << ::testing::PrintToString(texts);
    // The texts of all the boxes are searched, not just the offer, since a request for the volume
    // could come in any of them.
    for (const std::wstring& text : texts)
        EXPECT_EQ(std::wstring::npos, text.find(L"cut.z01")) << ::testing::PrintToString(texts);
    EXPECT_EQ(ScratchFolder::ReadFile(Fixture(L"cut.zip")), ScratchFolder::ReadFile(cut));
}

TEST_F(Drops, ANameTooLongForTheFormatIsWarnedOfAndTheDialogComesAgainWithTheSameSources)
{
    // A format that allows names of 16 characters, chosen as the last
    // compress format so that the dialog comes with it.
    ConfigurablePreset store;
    // The settings keep a pointer to `store`, which is a local of the test and so stays valid
    // until after the drop.
    ConfigurableFormatSettings limited;
    limited.name = L"sht";
    limited.extensions = L"sht;";
    limited.capabilities = Common::Helper::FormatInfo::kCanCreate;
    // "a-rather-long-name.txt" has 22 characters and goes over the limit of 16, while "b.txt" with
    // 5 fits. One name that is too long is enough to bring the warning.
    limited.maxNameLength = 16;
    limited.presets = &store;
    limited.presetCount = 1;
    ASSERT_TRUE(Base::IsSuccess(CommandTest::LoadConfigurableFormats(archives_->GetEngine()->GetFormats(), {limited})));
    settings_->GetStorage().SetString(Option::LastCompressFormat, L"sht");
    ScratchFolder scratch;
    const std::wstring folder = scratch / L"long";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::vector<std::wstring> paths = {scratch.WriteFile(L"long\\a-rather-long-name.txt", "one\n"),
                                             scratch.WriteFile(L"long\\b.txt", "two\n")};
    std::wstring caption;
    std::vector<std::wstring> first;
    std::vector<std::wstring> again;
    // Set before the drop starts, because the driver thread reads it while the drop is running. It
    // sees the second dialog, and `user` only the first.
    onDialogAgain_ = [&](HWND dialog) { again = SourceRows(dialog, 2); };
    const Base::ResultWord result = DropDriven(paths, [&](HWND dialog) {
        // Waits until both sources are listed, so OK is not pressed on a half-filled dialog and
        // `first` is complete for the later comparison.
        first = SourceRows(dialog, 2);
        caption = MektoTest::TextOf(dialog);
        MektoTest::Click(dialog, IDOK);
    });
    EXPECT_EQ(3840u, result) << "the dialog shown again was cancelled";
    // The job's log, the warning, then the dialog again.
    ASSERT_EQ(3u, dialogsAfter_.size()) << ::testing::PrintToString(dialogsAfter_);
    EXPECT_EQ(L"<log>", dialogsAfter_[0]);
    // For the new-archive dialog the driver records the window text, so an equal caption shows
    // that the same dialog came back.
    EXPECT_EQ(caption, dialogsAfter_[2]) << "the new-archive dialog again";
    EXPECT_EQ((std::vector<std::wstring> {L"a-rather-long-name.txt", L"b.txt"}), first);
    EXPECT_EQ(first, again) << "the same sources, once each";
    // The failed attempt must not leave an archive behind, not even one holding only b.txt, whose
    // name would have fitted.
    EXPECT_FALSE(Exists(folder + L"\\long.sht"));
}

} // namespace
