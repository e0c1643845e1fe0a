// The main frame's archive and file commands, sent as WM_COMMAND to the
// frame of the main-window mode started as Mekto.exe starts it. Dialogs are
// answered from a driver thread in the order they come; the archives the
// commands write are read back with Debian's unzip, 7z and tar and Python's
// zipfile. The usage events and the update library are the recording
// stand-ins, the mount stack a scripted one, program starts a recorder;
// the entry commands also arrive as the accelerator keys, and what they run
// is the stub program, which records how it was started.

#include "MainWindowHost.h"
#include "StubEditorEvents.h"

#include "app/HandOvers.h"
#include "app/MountCallsIntf.h"
#include "app/OptionTable.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "plugin/ConfigurableFormat.h"
#include "platform/FileNames.h"
#include "platform/tests/BenchmarkSupport.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/DialogIds.h"
#include "resources/EditRepairIds.h"
#include "resources/MainCommandIds.h"
#include "resources/MainFrameIds.h"
#include "resources/NewArchiveIds.h"
#include "resources/OptionIds.h"
#include "support/ServiceRecord.h"
#include "ui/controllers/GuiManagerShared.h"
#include "ui/controllers/LanguageContainer.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/dialogs/SimpleProgressDlg.h"
#include "ui/mainwindow/MektoApp.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <thread>

namespace {

using namespace MainWindowTest;
using MektoTest::ScratchFolder;

std::wstring Fixture(const std::wstring& name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-frame-commands\\" + name;
}

// Expected messages are loaded from the string resources rather than spelled out, so a comparison
// with what the driver saw does not depend on the interface language of the run.
std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

// The frame's message boxes and dialogs as the driver met them: a box by its
// message, the result log as "<log>", any other dialog by its caption.
std::wstring Describe(HWND dialog, HWND log)
{
    // A message box gives its text label the id 0xFFFF, so finding that control is what marks the
    // dialog as a box. This test comes first, ahead of the log and the captions.
    if (HWND label = ::GetDlgItem(dialog, 0xFFFF))
        return MektoTest::TextOf(label);
    // The log handle is null while the controller has no output dialog. The dialog is a real
    // window here, so a null log matches nothing and the caption is used.
    if (dialog == log)
        return L"<log>";
    return MektoTest::TextOf(dialog);
}

// The argument is taken by value and changed in place, so the caller's string keeps its case. It
// serves searches in program paths, whose case can differ between systems.
std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(::towlower(c)); });
    return text;
}

// The whole text must match, not a part of it: a box that merely quotes the expected message does
// not count.
bool Contains(const std::vector<std::wstring>& seen, const std::wstring& text)
{
    return std::find(seen.begin(), seen.end(), text) != seen.end();
}

// Answers the classic file dialog with the path and OK.
void ChooseFile(HWND dialog, const std::wstring& path)
{
    // The path goes both into the file name box and into item 1152, without checking which of them
    // the dialog has: setting the text of a control that does not exist simply fails. OK is posted
    // rather than sent, so the driver thread does not wait inside the dialog's own handling of it.
    constexpr int kFileNameBox = 1148;
    HWND box = ::GetDlgItem(dialog, kFileNameBox);
    // A dialog without the numbered control is searched by window class. FindWindowExW looks at
    // direct children only, so the combo box must sit directly on the dialog.
    if (!box)
        box = ::FindWindowExW(dialog, nullptr, L"ComboBoxEx32", nullptr);
    ::SetWindowTextW(box, path.c_str());
    ::SetDlgItemTextW(dialog, 1152, path.c_str());
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
}

// The mount stack as a script: what each step answers, and the calls made.
class ScriptedMount : public MountCallsIntf {
public:
    // Constructing the object puts it in place of the mount calls and destroying it takes it out
    // again. It must therefore live as long as the commands that use it, and only one may exist at
    // a time, since a second would replace the first and either destructor would clear the
    // registration.
    ScriptedMount() { SetMountCalls(this); }
    ~ScriptedMount() override { SetMountCalls(nullptr); }

    // Zero means the driver is ready. Another value makes EnsureMountDriver fail and is also the
    // error it reports, so one field scripts both answers.
    DWORD driverError = 0;
    int mountedCount = 0;
    // Only Mount and OpenDriveInExplorer add a line, in the order they are called. The queries
    // leave no trace, so an empty list means that nothing was mounted or opened, not that the
    // stack was never asked.
    std::vector<std::wstring> calls;

    BOOL EnsureMountService() override { return TRUE; }
    BOOL EnsureMountDriver(DWORD& error) override
    {
        // The error is written on success too, so the caller finds 0 there and not whatever its
        // variable held before.
        error = driverError;
        return driverError == 0;
    }
    int Mount(const std::wstring& imagePath) override
    {
        calls.push_back(L"mount " + imagePath);
        // A fixed drive index, so an Explorer window opened for it would be recorded as "open 7".
        // The mount test compares the full list of calls and would notice that extra line.
        return 7;
    }
    int FindMountedDrive(const std::wstring&) override { return 0; }
    int CountMountedDrives() override { return mountedCount; }
    void OpenDriveInExplorer(int driveIndex) override { calls.push_back(L"open " + std::to_wstring(driveIndex)); }
};

// A Save As target, the host's reader of the result (none: the frame opens
// it; none and no event: ZIP, listed by unzip) and the usage event.
struct SaveAsCase {
    // The name decides the format through its extension. SaveAs cuts the extension off at
    // character 6, so a name that has an event must start with a six-character stem such as
    // "saved.".
    const wchar_t* name;
    // A command line to which Host appends the quoted path, for example "tar -tzf". It is looked
    // at only when the case also has an event.
    std::string reader;
    std::string event;
};

// The window belongs to the test's thread, and a command that opens a modal dialog does not return
// to it until the dialog is closed. Driven therefore answers dialogs from a second thread while
// the test's thread is inside the command. The steps run on that second thread; what they store in
// a test's variables is read after Driven has joined it.
class FrameCommands : public MainWindowHost {
protected:
    using Step = std::function<void(HWND)>;

    // The order matters: the recording library is loaded before the main window starts, the frame
    // can only be asked for once the controller exists, and the record is cleared last. Without
    // the clearing, events of the start-up would be counted in tests that compare the exact list.
    void SetUp() override
    {
        MainWindowHost::SetUp();
        ASSERT_EQ(1, mediator_.GetVySTS().Load((MektoTest::RecordingServicesFolder() + L"VySTS.dll").c_str()));
        controller_ = StartLoaded();
        ASSERT_NE(nullptr, controller_);
        frame_ = Frame(*controller_);
        statistics_.Clear();
    }

    void TearDown() override
    {
        // The paths are set through a static function and outlive the fixture, so they are emptied
        // here. Otherwise a later test's new-archive or add command would start with this test's
        // files.
        MektoMain::SetNewArchivePathsForTesting({});
        MainWindowHost::TearDown();
    }

    // A copy of the fixture in the scratch folder, opened.
    std::wstring Open(const wchar_t* fixture, const wchar_t* name = nullptr)
    {
        // A name of its own lets one test open the same fixture several times without the copies
        // meeting. With the same name the earlier copy is overwritten, so changes made to it are
        // gone.
        const std::wstring copy = scratch_ / (name ? name : fixture);
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns the path. A failed copy is reported here and the test goes on.
        EXPECT_TRUE(::CopyFileW(Fixture(fixture).c_str(), copy.c_str(), FALSE));
        EXPECT_EQ(1u, controller_->OpenArchive(copy, nullptr));
        Pump();
        return copy;
    }

    // Sends the command while the steps answer the dialogs it opens, one
    // step a dialog in turn; a dialog after the last step is cancelled (a
    // box without Cancel answered No, or OK). Answers what the driver met.
    std::vector<std::wstring> Driven(UINT command, std::vector<Step> steps = {})
    {
        // SendMessageW comes back only when the frame has handled the command, including the modal
        // dialogs it ran. That is what lets Driven take the return as the end of the command.
        return DrivenBy([&] { ::SendMessageW(frame_, WM_COMMAND, command, 0); }, std::move(steps));
    }

    // The same with the command given some other way (an accelerator key).
    std::vector<std::wstring> DrivenBy(const std::function<void()>& send, std::vector<Step> steps = {})
    {
        // The flag is the one variable both threads use at the same time, hence atomic. The list
        // of dialogs is filled by the driver alone and read only after the join.
        std::atomic<bool> done {false};
        std::vector<std::wstring> seen;
        std::thread driver([&] {
            std::size_t next = 0;
            // The flag is looked at between dialogs, not during one: a dialog already being
            // answered is finished before the thread ends.
            while (!done.load()) {
                // Both windows are asked for again in each round, because a command can create and
                // close them while the loop runs.
                ProcessingDlg* task = controller_->GetProcessingDialog();
                SimpleProgressDlg* progress = controller_->GetSimpleProgressDialog();
                const HWND taskWindow = task ? task->GetSafeHwnd() : nullptr;
                // A processing window that has finished but is still visible is closed here,
                // without using up a step or appearing in the answer. The IsFinished check keeps
                // the driver from cancelling a job that is still working.
                if (taskWindow && ::IsWindowVisible(taskWindow) && task->IsFinished())
                    ::PostMessageW(taskWindow, WM_COMMAND, IDCANCEL, 0);
                // The processing and progress windows are handed over so that they are not taken
                // for questions. Were one of them picked, it would use up the step meant for the
                // next real dialog.
                const HWND dialog =
                    DialogTest::FindOtherDialog({taskWindow, progress ? progress->GetSafeHwnd() : nullptr});
                // A window with the progress control is waited out in the same way: it ends with
                // its work and asks nothing. The short sleep keeps the loop from spinning while no
                // dialog is up.
                if (!dialog || ::GetDlgItem(dialog, IDC_MWD_PROGRESS)) {
                    ::Sleep(20);
                    continue;
                }
                const HWND log = controller_->GetOutputDialog() ? controller_->GetOutputDialog()->m_hWnd : nullptr;
                // The description is taken before the step runs, since the step may close the
                // dialog and its texts would be gone.
                seen.push_back(Describe(dialog, log));
                if (next < steps.size()) {
                    // The index moves on before the step is called, so each step is used once. If
                    // the same dialog opens a second time, it gets the next step, which is how the
                    // new-archive test tells the first showing from the second.
                    steps[next++](dialog);
                } else {
                    // The first button that exists wins, in the order Cancel, No, OK. A Yes/No box
                    // has no Cancel and gets No, so an offer that a test did not expect is
                    // declined.
                    const int button = ::GetDlgItem(dialog, IDCANCEL) ? IDCANCEL
                        : ::GetDlgItem(dialog, IDNO)                   ? IDNO
                                                                       : IDOK;
                    ::PostMessageW(dialog, WM_COMMAND, button, 0);
                }
                // The next round must not start while this dialog is still up, or it would be
                // listed twice and take a second step. Hidden counts as gone, as a dialog may be
                // hidden and kept. After 20 seconds a cancel is posted to get the command moving,
                // with 10 more seconds to take effect.
                if (!MektoTest::WaitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, 20000))
                    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                MektoTest::WaitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, 10000);
            }
        });
        // Pump runs before the flag is set, because messages the command left in the queue can
        // open dialogs too. With the driver already stopped, nobody would answer those and the
        // test would hang.
        send();
        Pump();
        done = true;
        driver.join();
        return seen;
    }

    // The usage events recorded so far ("Qvt80_002") that begin with the
    // prefix: the dialogs record events of their own.
    std::vector<std::string> Events(const std::string& start = "Qvt80_") const
    {
        // Events stay in the order they were recorded and repeats are kept, so tests can compare
        // the exact list or its length. The default prefix "Qvt80_" covers one group; "Qvt80_00"
        // narrows it so that "Qvt80_002" is kept and "Qvt80_015" is not.
        std::vector<std::string> events;
        const std::string prefix = "VySTS_ExecuteAction|";
        for (const std::string& line : statistics_.Lines()) {
            if (line.rfind(prefix, 0) != 0)
                continue;
            // The event is the text between the first bar and the second:
            // "VySTS_ExecuteAction|Qvt80_002|..." gives "Qvt80_002". With no second bar, find
            // answers npos, the length stays huge and substr takes the rest of the line.
            const std::string event = line.substr(prefix.size(), line.find('|', prefix.size()) - prefix.size());
            if (event.rfind(start, 0) == 0)
                events.push_back(event);
        }
        return events;
    }

    // Events treats its argument as a prefix, so the exact comparison is still needed: a longer
    // name with the same beginning would pass the filter but is not the event. Repeats are not
    // told apart; tests that care count the list instead.
    bool Recorded(const std::string& event) const
    {
        const std::vector<std::string> events = Events(event);
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    // Several entry commands are dropped unless the list has the focus, so tests call this before
    // sending them. Pumping lets the frame handle the messages the focus change leaves in the
    // queue.
    void FocusList()
    {
        ::SetFocus(List());
        Pump();
    }

    HWND List() const { return controller_->GetMainList(); }

    void Select(std::initializer_list<int> rows)
    {
        // Row -1 addresses all rows, so the old selection and focus are removed first and the
        // result depends only on the rows given. As a list has one focused row, the last row given
        // ends up with it. An empty list of rows just clears the selection.
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (int row : rows)
            ListView_SetItemState(List(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        Pump();
    }

    std::int32_t FormatIndex(const wchar_t* name) { return archives_->GetEngine()->GetFormats().FindByName(name); }

    // The path becomes the last argument, in single quotes, so it may hold spaces but no
    // apostrophe. The command may already carry options and arguments: "unzip -l" becomes "unzip
    // -l '<path>'".
    std::string Host(const std::string& command, const std::wstring& path)
    {
        return HostRun(command + " '" + UnixPath(path) + "'");
    }

    void SaveAs(const SaveAsCase& item, bool photograph);

    // As a member it exists before SetUp loads the recording library. It gathers events for the
    // whole test unless cleared, so a count after two commands covers both.
    MektoTest::ServiceRecord statistics_ {L"frame-commands-sts"};
    // A reference to a launcher that lives outside the fixture. Its list of starts can hold
    // entries from before, so tests clear it right before the command they check.
    MektoTest::RecordingLauncher& launcher_ = DialogTest::Launcher();
    ScratchFolder scratch_;
    // Null until SetUp has started the window. The fixture only uses the pointer and never deletes
    // it.
    GUI::Manager* controller_ = nullptr;
    HWND frame_ = nullptr;
};

// The cases whose dialogs are photographed, once more in Korean.
using FrameCommandsScreenshot = FrameCommands;

// ---- new archive, open, recent, close --------------------------------------------

TEST_F(FrameCommandsScreenshot, NewArchiveWithANameTooLongForTheFormatAsksAgainAndACancelCreatesNothing)
{
    // A format that allows names of 16 characters, the last compress format.
    ConfigurablePreset store;
    ConfigurableFormatSettings limited;
    limited.name = L"sht";
    limited.shortName = L"sht";
    limited.extensions = L"sht;";
    limited.capabilities = Common::Helper::FormatInfo::kCanCreate;
    // The source file's name, "a-rather-long-name.txt", has 22 characters and so exceeds the 16
    // allowed. The limit is what leads to the warning box and back to the dialog.
    limited.maxNameLength = 16;
    // The settings hold only a pointer to the preset, so the preset has to stay alive as long as
    // they are used. Here it is declared before them in the same test.
    limited.presets = &store;
    limited.presetCount = 1;
    // The format must be known to the engine before the dialog opens, because the last compress
    // format set below names it.
    ASSERT_TRUE(Base::IsSuccess(CommandTest::LoadConfigurableFormats(archives_->GetEngine()->GetFormats(), {limited})));
    settings_->GetStorage().SetString(Option::LastCompressFormat, L"sht");
    const std::wstring target = scratch_ / L"long.sht";
    MektoTest::ScratchFolder sources;
    // The source lies in a scratch folder of its own, apart from the target. That allows the check
    // at the end that ticking delete-originals did not remove it.
    MektoMain::SetNewArchivePathsForTesting({sources.WriteFile(L"a-rather-long-name.txt", "one\n")});
    int deleteFirst = -1;
    int deleteAgain = -1;
    const std::vector<std::wstring> seen = Driven(ID_NEW_ARCHIVE, {
        [&](HWND dialog) {
            // The file list may be filled after the dialog has appeared. Waiting for the first row
            // keeps OK from being pressed on an empty list.
            MektoTest::WaitUntil([&] { return ::SendDlgItemMessageW(dialog, IDC_NA_LIST, LVM_GETITEMCOUNT, 0, 0) >= 1; },
                                 20000);
            DialogTest::Photograph(dialog, L"frame-new-archive");
            DialogTest::PutText(dialog, IDC_NA_NAME, target);
            MektoTest::ClickButton(dialog, IDC_NA_DELETE_ORIGINALS);
            // The state is read back after the click instead of being assumed, and -1 remains if
            // the step never ran. The expected 1 therefore proves both that the step ran and that
            // the box was ticked.
            deleteFirst = MektoTest::IsChecked(dialog, IDC_NA_DELETE_ORIGINALS) ? 1 : 0;
            MektoTest::Click(dialog, IDOK);
        },
        [&](HWND box) { ::PostMessageW(box, WM_COMMAND, IDOK, 0); },      // the job's log
        [&](HWND box) {
            DialogTest::Photograph(box, L"frame-name-limit-warning");
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        },
        [&](HWND dialog) {
            deleteAgain = MektoTest::IsChecked(dialog, IDC_NA_DELETE_ORIGINALS) ? 1 : 0;
            MektoTest::Click(dialog, IDCANCEL);
        },
    });
    // Four dialogs in this order: the new-archive dialog, the job's log, the warning about the
    // name, and the new-archive dialog again. The count is asserted because the next check reads
    // seen[3].
    ASSERT_EQ(4u, seen.size()) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0], seen[3]) << "the new-archive dialog again";
    EXPECT_EQ(1, deleteFirst);
    EXPECT_EQ(deleteFirst, deleteAgain) << "the delete-originals choice kept";
    EXPECT_FALSE(Exists(target));
    EXPECT_TRUE(Exists(sources / L"a-rather-long-name.txt")) << "nothing was deleted";
    // One event, although the dialog was shown twice: returning to it after the warning does not
    // count as a new command.
    EXPECT_EQ((std::vector<std::string> {"Qvt80_002"}), Events("Qvt80_00"));
}

TEST_F(FrameCommandsScreenshot, AddPutsTheFilesIntoTheOpenArchiveAndACancelAddsNothing)
{
    const std::wstring archive = Open(L"ten.zip");
    MektoMain::SetNewArchivePathsForTesting({Fixture(L"add\\added-one.txt"), Fixture(L"add\\added-two.txt")});
    // The top of the path list names the archive folder the files go into.
    GUI::ViewHandler* view = controller_->GetViewHandler();
    // The target folder's name is taken before the dialog opens, to be compared with what the
    // dialog shows as the first entry of its path list.
    BaseNameSpace* target = view ? view->GetSelectedFolderNode() : nullptr;
    ASSERT_NE(nullptr, target);
    const std::wstring targetName = target->GetName();
    std::wstring rootCaption;
    Driven(ID_ADD_FILES, {[&](HWND dialog) {
        MektoTest::WaitUntil([&] { return ::SendDlgItemMessageW(dialog, IDC_NA_LIST, LVM_GETITEMCOUNT, 0, 0) >= 2; },
                             20000);
        // The combo box copies its text into this buffer while the driver waits in
        // SendDlgItemMessageW. The pointer is usable because both threads belong to the same
        // process. The buffer starts zeroed, so if nothing is copied the caption is empty and the
        // comparison below fails.
        wchar_t text[MAX_PATH] {};
        COMBOBOXEXITEMW item {};
        item.mask = CBEIF_TEXT;
        item.iItem = 0;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        ::SendDlgItemMessageW(dialog, IDC_NA_PATH_COMBO, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        rootCaption = text;
        MektoTest::Click(dialog, IDCANCEL);
    }});
    // The archive's root has no name of its own: it shows as the tree shows it.
    EXPECT_EQ(targetName.empty() ? target->GetDisplayName() : targetName, rootCaption);
    EXPECT_NE(L"Root", rootCaption);
    EXPECT_EQ(std::string::npos, Host("unzip -l", archive).find("added-one.txt"));
    // The add event is recorded even though the dialog was cancelled. The open command behaves
    // differently: there a cancel records nothing.
    EXPECT_EQ((std::vector<std::string> {"Qvt80_004"}), Events("Qvt80_00"));

    const std::vector<std::wstring> seen = Driven(ID_ADD_FILES, {[&](HWND dialog) {
        MektoTest::WaitUntil([&] { return ::SendDlgItemMessageW(dialog, IDC_NA_LIST, LVM_GETITEMCOUNT, 0, 0) >= 2; },
                             20000);
        DialogTest::Photograph(dialog, L"frame-add-files");
        MektoTest::Click(dialog, IDOK);
    }});
    const std::string listed = Host("unzip -l", archive);
    for (const char* name : {"added-one.txt", "added-two.txt", "file9.txt"})
        EXPECT_NE(std::string::npos, listed.find(name)) << name << listed << ::testing::PrintToString(seen);
    // The ten files of the fixture and the two added ones, counted in the list and not only in the
    // file on disk.
    EXPECT_EQ(12u, ListTexts(*controller_).size()) << "the archive is shown again";
}

TEST_F(FrameCommands, ClearRecentEmptiesTheListAndDeleteWithoutListFocusDeletesNothing)
{
    const std::wstring archive = Open(L"ten.zip");
    // Opening the archive has put it into the recent list. This is asserted because clearing a
    // list that is already empty would prove nothing.
    ASSERT_FALSE(controller_->GetRecentList().GetEntries().empty());
    Driven(ID_CLEAR_RECENT);
    EXPECT_TRUE(controller_->GetRecentList().GetEntries().empty());

    // Without the list's focus the command's state is disabled, so the frame
    // does not run it: nothing is deleted and nothing recorded.
    ::SetFocus(frame_);
    // A row is selected although the focus is on the frame, so the missing focus is the only
    // reason left for the command to be dropped.
    Select({0});
    Driven(ID_DELETE_FILES);
    EXPECT_NE(std::string::npos, Host("unzip -l", archive).find("file0.txt"));
    // This check is needed beside the look into the archive: Driven would cancel a confirmation
    // box, and the file would then survive even if the command had run.
    EXPECT_TRUE(Events("Qvt80_00").empty());
}

TEST_F(FrameCommandsScreenshot, OpenClosesTheOpenArchiveFirstAndACancelRecordsNothing)
{
    const std::wstring first = Open(L"ten.zip");
    std::vector<std::wstring> seen = Driven(ID_OPEN_ARCHIVE, {[&](HWND dialog) {
        DialogTest::Photograph(dialog, L"frame-open-archive");
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }});
    EXPECT_EQ(1u, seen.size());
    EXPECT_EQ(first, archives_->GetCurrentArchivePath()) << "a cancel leaves the archive open";
    EXPECT_TRUE(Events("Qvt80_00").empty());

    const std::wstring second = scratch_ / L"seven.7z";
    ASSERT_TRUE(::CopyFileW(Fixture(L"seven.7z").c_str(), second.c_str(), FALSE));
    Driven(ID_OPEN_ARCHIVE, {[&](HWND dialog) { ChooseFile(dialog, second); }});
    EXPECT_EQ(second, archives_->GetCurrentArchivePath());
    EXPECT_EQ(10u, ListTexts(*controller_).size());
    ASSERT_FALSE(controller_->GetRecentList().GetEntries().empty());
    EXPECT_EQ(second, controller_->GetRecentList().GetEntries().front());
    // Two open commands and one event: only the one that went through with a file is recorded.
    EXPECT_EQ((std::vector<std::string> {"Qvt80_003"}), Events("Qvt80_00"));

    // A file that does not open still closes what was open.
    const std::wstring damaged = scratch_ / L"damaged.zip";
    ASSERT_TRUE(::CopyFileW(Fixture(L"damaged.zip").c_str(), damaged.c_str(), FALSE));
    // One step names the file, and any dialog after it, such as a message about the damage, is
    // cancelled by the driver. The list of dialogs is printed only if the check fails.
    seen = Driven(ID_OPEN_ARCHIVE, {[&](HWND dialog) { ChooseFile(dialog, damaged); }});
    EXPECT_FALSE(controller_->IsArchiveOpen()) << ::testing::PrintToString(seen);
}

TEST_F(FrameCommands, ADamagedZipFromTheRecentListIsOfferedForRepairAndClosedWhenDeclined)
{
    const std::wstring damaged = scratch_ / L"damaged.zip";
    ASSERT_TRUE(::CopyFileW(Fixture(L"damaged.zip").c_str(), damaged.c_str(), FALSE));
    const std::wstring ten = scratch_ / L"ten.zip";
    ASSERT_TRUE(::CopyFileW(Fixture(L"ten.zip").c_str(), ten.c_str(), FALSE));
    controller_->GetRecentList().Add(ten);
    // An added entry goes to the front, so the order is damaged.zip at 0 and ten.zip at 1.
    // Swapping the two calls would make the command below open the other file.
    controller_->GetRecentList().Add(damaged);
    // The ribbon's list and the menu's share the order: index 1 is ten.zip.
    Driven(MektoMain::kFirstRibbonRecentCommand + 1);
    EXPECT_EQ(ten, archives_->GetCurrentArchivePath());
    EXPECT_TRUE(::IsWindowEnabled(frame_));

    // The open put ten.zip first again.
    const auto& entries = controller_->GetRecentList().GetEntries();
    // The position is searched for because opening ten.zip has changed the order. The menu command
    // is the first recent command plus this position, so a fixed number would pick the wrong file
    // as soon as the order shifts.
    const auto at = std::find(entries.begin(), entries.end(), damaged);
    ASSERT_NE(entries.end(), at);
    const std::vector<std::wstring> seen =
        Driven(MektoMain::kFirstRecentCommand + static_cast<UINT>(at - entries.begin()));
    // No steps are given, so the driver declines the repair offer itself. The checks that follow
    // cover what must hold after that: no open archive, and a frame that is enabled and no longer
    // busy.
    EXPECT_TRUE(Contains(seen, Text(IDS_RESTORE_OFFER))) << ::testing::PrintToString(seen);
    EXPECT_FALSE(controller_->IsArchiveOpen());
    EXPECT_TRUE(::IsWindowEnabled(frame_)) << "the frame is usable again";
    EXPECT_FALSE(controller_->GetMainFrame()->IsBusy());
}

// Close by its menu command and by its accelerator, Ctrl+F4.
TEST_F(FrameCommands, CloseResetsTheCodePageToAutomatic)
{
    // An application object made for this test, used to turn a key message into a command through
    // the real accelerator table. It only borrows the frame, which belongs to the controller.
    MektoApp app;
    app.m_pMainWnd = controller_->GetMainFrame();
    app.SetAcceleratorTable(::LoadAcceleratorsW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAIN_ACCELERATORS)));
    const std::function<void()> closes[] = {
        [&] { Driven(ID_CLOSE_ARCHIVE); },
        [&] {
            BYTE keys[256] {};
            // The high bit marks a key as held down. Accelerators take Ctrl from the thread's
            // keyboard state and not from the message, so the state is set before the message is
            // translated and cleared after it. Otherwise Ctrl would still count as down for later
            // keys.
            keys[VK_CONTROL] = 0x80;
            ::SetKeyboardState(keys);
            // The message is handed straight to the translation and never goes through the queue.
            // No driver thread runs during it, so the close must not open a dialog here.
            MSG press {frame_, WM_KEYDOWN, VK_F4, 1, 0, {}};
            EXPECT_TRUE(app.PreTranslateMessage(&press));
            keys[VK_CONTROL] = 0;
            ::SetKeyboardState(keys);
        },
    };
    for (const auto& close : closes) {
        Open(L"ten.zip");
        // Both code page settings are moved away from automatic before each way of closing.
        // Without this the second round would find the values the first had reset and pass even if
        // the key did nothing.
        controller_->GetLanguages().SetChosenCodePage(949);
        controller_->SetEntryCodePageFlag(ModeManager::kCodePageOther);
        close();
        EXPECT_FALSE(controller_->IsArchiveOpen());
        EXPECT_EQ(LanguageContainer::kAutomatic, controller_->GetLanguages().GetChosenCodePage());
        EXPECT_EQ(static_cast<std::uint32_t>(ModeManager::kCodePageAutomatic), controller_->GetEntryCodePageFlag());
    }
    // The frame is taken out of the application object before that object is destroyed, because
    // the frame lives on with the controller.
    app.m_pMainWnd = nullptr;
}

// ---- save as ---------------------------------------------------------------------

// Save As of ten.zip into the target: the chosen format written and
// remembered in memory only (option 143 reaches the registry only at exit).
// Each case is a test of its own; the first photographs the dialog.
void FrameCommands::SaveAs(const SaveAsCase& item, bool photograph)
{
    // The registry value is noted first and compared at the end, so the test works with whatever
    // value is there, or with none.
    const std::wstring stored = RegistryTest::GetText(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\Config",
                                                      L"LastCompressFormat");
    // The source's name includes the target's, so the two cannot collide: for "plain" the source
    // is source-plain.zip and the result plain.zip, both in the same folder.
    Open(L"ten.zip", (std::wstring(L"source-") + item.name + L".zip").c_str());
    statistics_.Clear();
    const std::wstring target = scratch_ / item.name;
    Driven(ID_SAVE_AS, {[&](HWND dialog) {
        if (photograph)
            DialogTest::Photograph(dialog, L"frame-save-as");
        ChooseFile(dialog, target);
    }});
    // No event means a name without an extension. The program then appends one itself, so the file
    // to look for is plain.zip and not plain.
    if (item.event.empty()) {
        EXPECT_TRUE(Exists(target + L".zip"));
        EXPECT_NE(std::string::npos, Host("unzip -l", target + L".zip").find("file9.txt"));
    } else {
        ASSERT_TRUE(Exists(target));
        EXPECT_EQ((std::vector<std::string> {item.event}), Events("Qvt80_01"));
        if (item.reader.empty()) {
            // KOB is the program's own format: it is read back by opening it.
            ASSERT_EQ(1u, controller_->OpenArchive(target, nullptr));
            EXPECT_EQ(10u, ListTexts(*controller_).size());
        } else {
            // The two readers see different layers of a TGZ. tar unpacks the gzip layer and lists
            // file9.txt, while 7z shows just the one file inside that layer, saved.tar. Both must
            // agree for the file to count as a proper TGZ.
            for (const std::string& reader : {item.reader, std::string("7z l")}) {
                const std::string listed = Host(reader, target);
                EXPECT_NE(std::string::npos, listed.find(reader == "7z l" ? "saved.tar" : "file9.txt")) << listed;
            }
        }
        // Six characters are skipped, the length of "saved.", so "saved.kob" gives "kob" and
        // "saved.tgz" gives "tgz". The option holds the format without a dot.
        const std::wstring extension = std::wstring(item.name).substr(6);
        EXPECT_EQ(extension, settings_->GetStorage().GetString(Option::LastCompressFormat));
    }
    EXPECT_EQ(stored, RegistryTest::GetText(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\Config",
                                            L"LastCompressFormat"))
        << "option 143 reaches the registry only at exit";
}

// Without an extension the chosen file type names the format: the filter of
// option 143, ZIP.
TEST_F(FrameCommandsScreenshot, SaveAsWritesTheChosenFormatAndRemembersItInMemoryOnly)
{
    SaveAs({L"plain", "", ""}, true);
}

TEST_F(FrameCommands, SaveAsWritesAKobAndRemembersItInMemoryOnly)
{
    // With an empty reader SaveAs opens the result in the frame again and expects the ten rows of
    // ten.zip, since no outside tool is asked about this format.
    SaveAs({L"saved.kob", "", "Qvt80_015"}, false);
}

TEST_F(FrameCommands, SaveAsWritesATgzAndRemembersItInMemoryOnly)
{
    SaveAs({L"saved.tgz", "tar -tzf", "Qvt80_019"}, false);
}

TEST_F(FrameCommandsScreenshot, ConvertingALoneBzipStreamIsRefused)
{
    Open(L"lone.bz2");
    for (UINT command : {ID_SAVE_AS, ID_SPLIT_ARCHIVE, ID_MAKE_EXE}) {
        std::vector<std::wstring> seen = Driven(command, {[&](HWND box) {
            if (command == ID_SAVE_AS)
                DialogTest::Photograph(box, L"frame-bzip-not-supported");
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        }});
        // The list must hold exactly this one message. A file, split or self-extractor dialog
        // opened after the refusal would add an entry and fail the comparison. The same archive
        // stays open for all three commands.
        EXPECT_EQ((std::vector<std::wstring> {Text(IDS_CONVERT_BZIP_NOT_SUPPORTED)}), seen) << command;
    }
}

// ---- comments and passwords ------------------------------------------------------

TEST_F(FrameCommandsScreenshot, TheArchiveCommentIsWrittenAndShown)
{
    // The dialog shows the comment the archive has under its name.
    Open(L"ten.zip");
    std::wstring heading;
    std::wstring shown;
    Driven(ID_ARCHIVE_COMMENT, {[&](HWND dialog) {
        heading = MektoTest::ItemText(dialog, IDC_CMT_HEADING);
        shown = MektoTest::ItemText(dialog, IDC_CMT_TEXT);
        MektoTest::Click(dialog, IDCANCEL);
    }});
    EXPECT_EQ(L"ten.zip", heading);
    // The fixture ten.zip carries this comment already, so this first half shows reading. The
    // second half, on big.zip, shows writing.
    EXPECT_EQ(L"the first comment", shown);

    // A comment given to an archive without one is written and shown. No
    // code page of either interface holds the Korean word and the Thai letter
    // together: the comment is stored as UTF-8, counted in the bytes it takes
    // there, and read back the same way.
    const std::wstring text = L"Hello comment 한국어 \u0E01";
    // The same text in UTF-8, byte for byte: three bytes for each of the three Korean letters and
    // three for the Thai one. Comparing bytes catches a comment that was stored in a code page.
    const std::string stored = "Hello comment \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xE0\xB8\x81";
    const std::wstring archive = Open(L"big.zip");
    std::wstring counter;
    const std::vector<std::wstring> seen = Driven(ID_ARCHIVE_COMMENT, {[&](HWND dialog) {
        DialogTest::PutText(dialog, IDC_CMT_TEXT, text);
        DialogTest::Photograph(dialog, L"frame-archive-comment");
        MektoTest::Click(dialog, IDOK);
    }});
    const std::string comment = Host("unzip -z", archive);
    EXPECT_NE(std::string::npos, comment.find(stored)) << comment << ::testing::PrintToString(seen);
    EXPECT_TRUE(::IsWindowVisible(controller_->GetMainFrame()->GetBottomSection().m_hWnd));
    EXPECT_EQ(text, controller_->GetMainFrame()->GetBottomSection().GetShownComment());

    // Opened again, the pane and the dialog show what unzip shows.
    ASSERT_EQ(1u, controller_->OpenArchive(archive, nullptr));
    Pump();
    EXPECT_EQ(text, controller_->GetMainFrame()->GetBottomSection().GetShownComment());
    counter.clear();
    Driven(ID_ARCHIVE_COMMENT, {[&](HWND dialog) {
        shown = MektoTest::ItemText(dialog, IDC_CMT_TEXT);
        counter = MektoTest::ItemText(dialog, IDC_CMT_COUNTER);
        MektoTest::Click(dialog, IDCANCEL);
    }});
    EXPECT_EQ(text, shown);
    // The counter starts with the bytes used: 14 for "Hello comment " with its space, 9 for the
    // three Korean letters, 1 for the space and 3 for the Thai letter make 27. Counted in
    // characters it would be 19.
    EXPECT_EQ(0u, counter.find(L"27 / ")) << ::testing::PrintToString(counter);
}

TEST_F(FrameCommandsScreenshot, APasswordGoesToTheScopeChosen)
{
    struct Case {
        int scopeButton;
        // One character a file, in the order file0, file1, file2. Only file1.txt is selected, so
        // "010" means that the selection alone was encrypted and "111" that all three were.
        std::string flags;   // the encrypted flag of file0 ... file2
        // Whether the program keeps the password for later additions. Only the files-to-add scope
        // does so, and that scope leaves the existing entries unencrypted.
        bool remembered;
    };
    const Case cases[] = {
        {IDC_SPW_ALL_FILES, "111", false},
        {IDC_SPW_SELECTED_FILES, "010", false},
        {IDC_SPW_FILES_TO_ADD, "000", true},
    };
    bool photographed = false;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.scopeButton);
        const std::wstring archive = Open(L"ten.zip", (L"scope" + std::to_wstring(item.scopeButton) + L".zip").c_str());
        // The password is cleared for each case, so what is found at the end comes from this case
        // alone.
        controller_->ModeManager::SetArchivePassword(L"", 0);
        FocusList();
        Select({RowOf(*controller_, L"file1.txt")});
        Driven(ID_SET_PASSWORD, {[&](HWND dialog) {
            DialogTest::PutText(dialog, IDC_SPW_PASSWORD, L"frame81");
            DialogTest::PutText(dialog, IDC_SPW_CONFIRM, L"frame81");
            MektoTest::ClickButton(dialog, item.scopeButton);
            if (!photographed) {
                photographed = true;
                DialogTest::Photograph(dialog, L"frame-set-password");
            }
            MektoTest::Click(dialog, IDOK);
        }});
        const std::string listed = ZipEntries(archive);
        std::string flags;
        for (const char* name : {"file0.txt|", "file1.txt|", "file2.txt|"}) {
            const std::size_t at = listed.find(name);
            // An entry is listed as its name, a bar and then the flag, so the character right
            // after "file1.txt|" is the one wanted. A missing entry gives '?', which keeps the
            // string at three characters and shows which file is absent.
            flags += at == std::string::npos ? '?' : listed[at + strlen(name)];
        }
        EXPECT_EQ(item.flags, flags) << listed;
        EXPECT_EQ(item.remembered, controller_->GetArchivePassword() == L"frame81");
    }
}

// ---- split, merge, test, restore -------------------------------------------------

TEST_F(FrameCommandsScreenshot, SplitIntoKobVolumesAndMergeBack)
{
    const std::wstring big = Open(L"big.zip");
    Driven(ID_MERGE_ARCHIVES);
    EXPECT_TRUE(Events("Qvt1087_020").empty()) << "one volume: no dialog, nothing recorded";

    std::vector<std::wstring> seen = Driven(ID_SPLIT_ARCHIVE, {[&](HWND dialog) {
        DialogTest::PutText(dialog, IDC_SPL_NAME, scratch_ / L"pieces.kob");
        const HWND preset = ::GetDlgItem(dialog, IDC_SPL_PRESET);
        // The last row of the presets stands for a size of one's own. Selecting a row by message
        // does not notify the dialog as a user's click does, so CBN_SELCHANGE is sent by hand;
        // otherwise the dialog would not learn of the choice. The unit below is handled the same
        // way, with row 1 for KB.
        const int last = static_cast<int>(::SendMessageW(preset, CB_GETCOUNT, 0, 0)) - 1;
        ::SendMessageW(preset, CB_SETCURSEL, static_cast<WPARAM>(last), 0);
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SPL_PRESET, CBN_SELCHANGE), reinterpret_cast<LPARAM>(preset));
        DialogTest::PutText(dialog, IDC_SPL_CUSTOM, L"64");
        const HWND unit = ::GetDlgItem(dialog, IDC_SPL_UNIT);
        ::SendMessageW(unit, CB_SETCURSEL, 1, 0);
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SPL_UNIT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(unit));
        DialogTest::Photograph(dialog, L"frame-split-archive");
        MektoTest::Click(dialog, IDOK);
    }});
    EXPECT_TRUE(Recorded("Qvt1087_019")) << ::testing::PrintToString(seen);
    // The volumes, the first named after the format's volume template.
    const std::wstring pieces = scratch_ / L"pieces.vol1.kob";
    ASSERT_TRUE(Exists(pieces)) << ::testing::PrintToString(MektoTest::NamesMatching(scratch_ / L"*"));
    EXPECT_TRUE(Exists(scratch_ / L"pieces.vol1.k02"));
    // The split leaves the new set open, and the merge that follows depends on it, since it works
    // on the volumes of the open archive.
    EXPECT_EQ(pieces, archives_->GetCurrentArchivePath()) << "the split archive is open";

    const std::wstring merged = scratch_ / L"merged.zip";
    seen = Driven(ID_MERGE_ARCHIVES, {[&](HWND dialog) {
        DialogTest::PutText(dialog, IDC_CMB_NAME, merged);
        DialogTest::Photograph(dialog, L"frame-merge-archives");
        MektoTest::Click(dialog, IDOK);
    }});
    EXPECT_TRUE(Recorded("Qvt1087_020")) << ::testing::PrintToString(seen);
    ASSERT_TRUE(Exists(merged)) << ::testing::PrintToString(seen);
    const std::string tested = Host("unzip -t", merged);
    EXPECT_NE(std::string::npos, tested.find("No errors detected")) << tested;
    // The merge wrote a ZIP, and its format has become the last compress format. An archive can
    // thus change the default of the next new-archive dialog without that dialog having been used.
    EXPECT_TRUE(GUI::SameText(settings_->GetStorage().GetString(Option::LastCompressFormat), L"zip"))
        << settings_->GetStorage().GetString(Option::LastCompressFormat);
    (void)big;
}

// Chooses the volume size in a dialog's size chooser as the user does: a
// preset row, or the last row ("customize") with a typed number and a unit.
void ChooseVolumeSize(HWND dialog, int presetId, int customId, int unitId, int presetRow, const wchar_t* typed,
                      int unit)
{
    const HWND preset = ::GetDlgItem(dialog, presetId);
    // A typed number takes precedence: the last row is chosen and presetRow is ignored. Without
    // one, presetRow is used as it is. The notifications are sent by hand, since a selection made
    // by message does not raise them.
    const int row = typed ? static_cast<int>(::SendMessageW(preset, CB_GETCOUNT, 0, 0)) - 1 : presetRow;
    ::SendMessageW(preset, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(presetId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(preset));
    // A preset is complete in itself. The number and unit fields belong to the customize row alone
    // and are left untouched.
    if (!typed)
        return;
    DialogTest::PutText(dialog, customId, typed);
    const HWND units = ::GetDlgItem(dialog, unitId);
    ::SendMessageW(units, CB_SETCURSEL, static_cast<WPARAM>(unit), 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(unitId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(units));
}

// Every volume the split writes from several MiB of random and of plain
// text is at most the size chosen in the dialog, whichever way the size was
// given, and the set opens with every entry.
TEST_F(FrameCommands, SplitVolumesAreNeverLargerThanTheSizeChosenInTheDialog)
{
    struct Case {
        const char* what;
        int type;                // the compression row; -1: the default one
        int presetRow;           // when nothing is typed
        const wchar_t* typed;
        int unit;                // 0 bytes, 1 KB, 2 MB
        // The limit in bytes that the dialog's input stands for: 64 KB is 64 * 1024 = 65536,
        // 0.0625 MB is 0.0625 * 1048576 = 65536, 100 KB is 102400, and the floppy preset is 2847 *
        // 512 = 1457664.
        std::uint64_t size;
    };
    const Case cases[] = {
        {"64 KB typed", -1, 0, L"64", 1, 65536},
        {"65536 bytes typed, stored", 0, 0, L"65536", 0, 65536},
        {"0.0625 MB typed, LZMA", 6, 0, L"0.0625", 2, 65536},
        {"100 KB typed", -1, 0, L"100", 1, 102400},
        {"the floppy preset", -1, 12, nullptr, 0, 2847 * 512},
    };
    int index = 0;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // Each case gets its own stem, such as pieces1 and pieces2. The search for pieces1.vol1.*
        // then finds the volumes of that case and none left by another.
        const std::wstring name = L"pieces" + std::to_wstring(++index);
        Open(L"mixed.zip", (name + L".zip").c_str());
        const std::vector<std::wstring> seen = Driven(ID_SPLIT_ARCHIVE, {[&](HWND dialog) {
            DialogTest::PutText(dialog, IDC_SPL_NAME, scratch_ / (name + L".kob"));
            // With -1 the type box is not touched, so the case runs with the compression the
            // dialog proposes.
            if (item.type >= 0) {
                const HWND type = ::GetDlgItem(dialog, IDC_SPL_TYPE);
                ::SendMessageW(type, CB_SETCURSEL, static_cast<WPARAM>(item.type), 0);
                ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SPL_TYPE, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(type));
            }
            ChooseVolumeSize(dialog, IDC_SPL_PRESET, IDC_SPL_CUSTOM, IDC_SPL_UNIT, item.presetRow, item.typed,
                             item.unit);
            MektoTest::Click(dialog, IDOK);
        }});
        const std::vector<std::wstring> volumes = MektoTest::NamesMatching(scratch_ / (name + L".vol1.*"));
        // At least two volumes are demanded, because a single file below the limit would satisfy
        // the size check without any splitting. The other checks rely on a real set, so the test
        // stops here if there is none.
        ASSERT_GE(volumes.size(), 2u) << ::testing::PrintToString(seen);
        for (const std::wstring& volume : volumes)
            EXPECT_LE(GetFileSizeOf((scratch_ / volume).c_str()), item.size) << ::testing::PrintToString(volume);
        EXPECT_EQ(scratch_ / (name + L".vol1.kob"), archives_->GetCurrentArchivePath()) << "the split set is open";
        srnd::WorkSpace* space = archives_->GetCurrentWorkSpace();
        ASSERT_NE(nullptr, space);
        // The number of entries comes from the work space opened on the first volume, so reading
        // it shows that the set was put together again with nothing lost.
        EXPECT_EQ(16u, space->GetFileList().GetCount());
    }
}

// The new-archive dialog's ZIP volumes of a size typed in KB: none is larger,
// and Debian's 7z tests them as one set.
TEST_F(FrameCommands, NewZipVolumesAreNeverLargerThanTheSizeChosenAndTestWhole)
{
    MektoTest::ScratchFolder sources;
    // The fixed seed gives the same bytes in each run. Random data hardly shrinks, so it forces
    // many volumes whatever the compression does, while the text adds data that compresses well.
    std::mt19937 generator(77);
    std::string noise(1536 * 1024, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(generator() & 0xFF);
    std::string text;
    while (text.size() < 1024 * 1024)
        text += "volume " + std::to_string(generator() % 1000) + " of the set\n";
    MektoMain::SetNewArchivePathsForTesting({sources.WriteFile(L"noise.bin", noise), sources.WriteFile(L"text.txt", text)});
    // The dialog takes its format from this option, so it is set before the command and not chosen
    // in the dialog.
    settings_->GetStorage().SetString(Option::LastCompressFormat, L"zip");
    const std::wstring target = scratch_ / L"vols.zip";
    const std::vector<std::wstring> seen = Driven(ID_NEW_ARCHIVE, {[&](HWND dialog) {
        MektoTest::WaitUntil([&] { return ::SendDlgItemMessageW(dialog, IDC_NA_LIST, LVM_GETITEMCOUNT, 0, 0) >= 2; },
                             20000);
        DialogTest::PutText(dialog, IDC_NA_NAME, target);
        ChooseVolumeSize(dialog, IDC_NA_SPLIT_PRESET, IDC_NA_SPLIT_CUSTOM, IDC_NA_SPLIT_UNIT, 0, L"64", 1);
        MektoTest::Click(dialog, IDOK);
    }});
    const std::vector<std::wstring> volumes = MektoTest::NamesMatching(scratch_ / L"vols.*");
    // The random 1536 KB alone need about 1536 / 64 = 24 volumes, so ten is a cautious lower
    // bound. Far fewer would mean that the size was not applied, and the loop below would then
    // test little.
    ASSERT_GE(volumes.size(), 10u) << ::testing::PrintToString(seen) << ::testing::PrintToString(volumes);
    for (const std::wstring& volume : volumes)
        EXPECT_LE(GetFileSizeOf((scratch_ / volume).c_str()), 65536u) << ::testing::PrintToString(volume);
    const std::string tested = Host("7z t", target);
    EXPECT_NE(std::string::npos, tested.find("Everything is Ok")) << tested;
}

// A split self-extractor is the stub and its information block followed by
// the first volume in one file: that file as a whole, and every later
// volume, is at most the size chosen in its dialog. The program extracts the
// whole set by itself into its default folder, as Python's zipfile reads the
// archive it was made from.
TEST_F(FrameCommands, SelfExtractorVolumesAreNeverLargerThanTheSizeChosenInTheDialog)
{
    const std::wstring stub = std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\KOBSFX.sfx";
    const std::uint64_t stubSize = GetFileSizeOf(stub.c_str());
    ASSERT_NE(0u, stubSize);
    // The smallest size the dialog takes for a self-extractor holds the stub:
    // 300 KB more, typed in KB.
    const std::uint64_t kilobytes = stubSize / 1024 + 300;
    const std::uint64_t asked = kilobytes * 1024;
    Open(L"mixed.zip");
    const std::wstring target = scratch_ / L"setup.exe";
    const std::wstring folder = scratch_ / L"unpacked";
    const std::vector<std::wstring> seen = Driven(ID_MAKE_EXE, {[&](HWND dialog) {
        DialogTest::PutText(dialog, IDC_SFX_TARGET, target);
        DialogTest::PutText(dialog, IDC_SFX_FOLDER, folder);
        // A click toggles the box, so it is clicked only when it is not ticked yet. Automatic
        // extraction must be on, as nobody answers the program's window when it runs below.
        if (!MektoTest::IsChecked(dialog, IDC_SFX_AUTO_EXTRACT))
            MektoTest::ClickButton(dialog, IDC_SFX_AUTO_EXTRACT);
        // The temporary string behind the pointer lives until the call has returned, which is long
        // enough because ChooseVolumeSize does not keep it.
        ChooseVolumeSize(dialog, IDC_SFX_PRESET, IDC_SFX_CUSTOM, IDC_SFX_UNIT, 0,
                         std::to_wstring(kilobytes).c_str(), 1);
        MektoTest::Click(dialog, IDOK);
    }});
    // The program takes the first volume's name, the later volumes follow it.
    const std::wstring program = scratch_ / L"setup.vol1.exe";
    ASSERT_TRUE(Exists(program)) << ::testing::PrintToString(seen)
                                 << ::testing::PrintToString(MektoTest::NamesMatching(scratch_ / L"*"));
    // The program must be larger than the bare stub, which shows that something was attached to
    // it, and as a whole it must still keep to the limit.
    EXPECT_GT(GetFileSizeOf(program.c_str()), stubSize);
    EXPECT_LE(GetFileSizeOf(program.c_str()), asked);
    // The pattern matches the later volumes only, since the first one ends in .exe. Two matches
    // therefore mean a set of at least three files.
    const std::vector<std::wstring> volumes = MektoTest::NamesMatching(scratch_ / L"setup.vol1.k*");
    EXPECT_GE(volumes.size(), 2u) << ::testing::PrintToString(volumes);
    for (const std::wstring& volume : volumes)
        EXPECT_LE(GetFileSizeOf((scratch_ / volume).c_str()), asked) << ::testing::PrintToString(volume);

    const MektoTest::RunResult run = MektoTest::RunProcess(L"\"" + program + L"\"", scratch_ / L"run.log", 60);
    ASSERT_EQ(L"", MektoTest::ProblemOf(run, program));
    // Host appends mixed.zip as the last argument, so the script gets the unpacked folder as
    // argv[1] and the archive as argv[2]. Entries whose bytes differ are printed by name. A file
    // that was not unpacked makes open fail, and the expected line is then missing as well.
    EXPECT_EQ("16 entries the same\n",
              Host("python3 -c 'import os,sys,zipfile\n"
                   "z = zipfile.ZipFile(sys.argv[2])\n"
                   "bad = [n for n in z.namelist() if open(os.path.join(sys.argv[1], n), \"rb\").read() != z.read(n)]\n"
                   "print(bad or \"%d entries the same\" % len(z.namelist()))' '" +
                       UnixPath(folder) + "'",
                   Fixture(L"mixed.zip")));
}

TEST_F(FrameCommands, TestChecksTheArchiveOrTheSelectedRows)
{
    Open(L"ten.zip");
    std::vector<std::wstring> seen = Driven(ID_TEST_ARCHIVE);
    EXPECT_TRUE(Recorded("Qvt1087_023"));
    FocusList();
    Select({0, 1});
    seen = Driven(ID_TEST_ARCHIVE);
    // The record is not cleared between the two commands, so the count is two: one for the whole
    // archive and one for the selected rows.
    EXPECT_EQ(2u, Events("Qvt1087_023").size());
    EXPECT_TRUE(controller_->IsArchiveOpen());
}

TEST_F(FrameCommandsScreenshot, RestoreWritesTheOutputAndOpensIt)
{
    // Another archive is open before the restore, so finding the output as the current archive
    // afterwards proves that the command opened it.
    Open(L"ten.zip");
    const std::wstring damaged = scratch_ / L"damaged.zip";
    // Despite its name the source is an intact copy of ten.zip. That is why the output can be
    // expected to pass unzip's test without errors; the case is about the dialog, the file written
    // and the opening of it.
    ASSERT_TRUE(::CopyFileW(Fixture(L"ten.zip").c_str(), damaged.c_str(), FALSE));
    const std::wstring output = scratch_ / L"restored.zip";
    std::vector<std::wstring> seen = Driven(ID_RESTORE_ARCHIVE, {[&](HWND dialog) {
        DialogTest::PutText(dialog, IDC_RPR_SOURCE, damaged);
        DialogTest::PutText(dialog, IDC_RPR_TARGET, output);
        DialogTest::Photograph(dialog, L"frame-restore-archive");
        MektoTest::Click(dialog, IDOK);
    }});
    EXPECT_TRUE(Recorded("Qvt1087_024"));
    ASSERT_TRUE(Exists(output)) << ::testing::PrintToString(seen);
    EXPECT_EQ(output, archives_->GetCurrentArchivePath()) << "the output is opened";
    const std::string tested = Host("unzip -t", output);
    EXPECT_NE(std::string::npos, tested.find("No errors detected")) << tested;
}

// ---- other commands --------------------------------------------------------------

TEST_F(FrameCommandsScreenshot, MountWarnsOfTenDrivesAndOfADriverThatNeedsARestart)
{
    // The file is a ZIP under an .iso name. That is enough here, because the scripted stack only
    // notes the path and never reads the image.
    Open(L"ten.zip", L"disk.iso");
    ScriptedMount mount;
    mount.mountedCount = 10;
    std::vector<std::wstring> seen = Driven(ID_MOUNT, {[&](HWND box) {
        DialogTest::Photograph(box, L"frame-mount-ten-drives");
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }});
    EXPECT_EQ((std::vector<std::wstring> {Text(IDS_MOUNT_TOO_MANY_DRIVES)}), seen);
    EXPECT_TRUE(mount.calls.empty()) << "nothing mounted";
    EXPECT_TRUE(Recorded("Qvt95_008"));

    // Below the limit the command runs without a box and passes the open archive's path on. The
    // same count stays in force for the driver cases that follow, so the boxes there come from the
    // driver error alone.
    mount.mountedCount = 2;
    EXPECT_TRUE(Driven(ID_MOUNT).empty());
    EXPECT_EQ((std::vector<std::wstring> {L"mount " + archives_->GetCurrentArchivePath()}), mount.calls);

    mount.driverError = 1058;
    seen = Driven(ID_MOUNT, {[&](HWND box) {
        DialogTest::Photograph(box, L"frame-mount-after-restart");
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }});
    EXPECT_EQ((std::vector<std::wstring> {Text(IDS_MOUNT_AFTER_RESTART)}), seen);
    mount.driverError = 5;
    // The two driver errors are told apart: 1058 brings the message about a restart, 5 brings no
    // box at all.
    EXPECT_TRUE(Driven(ID_MOUNT).empty()) << "other driver failures show nothing";
}

TEST_F(FrameCommands, UpdateInitialisesTheUpdateLibraryAndCallsIt)
{
    MektoTest::ServiceRecord update(L"frame-commands-update");
    // The start-up initialised the program folder's library: the recording
    // copy takes its place.
    mediator_.GetUpdateLibrary().Exit();
    mediator_.GetUpdateLibrary().SetLibraryFolder(MektoTest::RecordingServicesFolder());
    Driven(ID_UPDATE);
    const std::vector<std::string> lines = update.Lines();
    // Lines are compared by their beginning, as a call can be recorded with more arguments after
    // the product name.
    auto has = [&](const std::string& call) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(call, 0) == 0; });
    };
    EXPECT_TRUE(has("VyUpdate_Init|Mekto")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has("VyUpdate_UpdateProduct|Mekto")) << ::testing::PrintToString(lines);
}

TEST_F(FrameCommands, FindLocationShowsTheArchiveSelectedInExplorer)
{
    const std::wstring archive = Open(L"ten.zip");
    launcher_.starts.clear();
    Driven(ID_FIND_ARCHIVE);
    ASSERT_EQ(1u, launcher_.starts.size());
    EXPECT_NE(std::wstring::npos, Lower(launcher_.starts[0].file).find(L"explorer")) << launcher_.starts[0].file;
    // The whole parameter text is compared, including the quotes around the path, which Explorer
    // needs when the path contains spaces or commas.
    EXPECT_EQ(L"/select, \"" + archive + L"\"", launcher_.starts[0].parameters);
    EXPECT_TRUE(Recorded("Qvt110_002"));
}

TEST_F(FrameCommandsScreenshot, RunWithProposesNotepadAndStoresTheChoiceBeforeTheEntryRuns)
{
    Open(L"ten.zip");
    // A program of blanks only must count as no program. The dialog is then expected to propose
    // notepad.exe instead of showing the blanks.
    settings_->SetString(Option::SpecifiedProgram, L"  ");
    FocusList();
    Select({RowOf(*controller_, L"file3.txt")});
    std::wstring proposed;
    Driven(30003, {[&](HWND dialog) {
        proposed = MektoTest::ItemText(dialog, IDC_USP_PROGRAM);
        DialogTest::Photograph(dialog, L"frame-run-with");
        DialogTest::PutText(dialog, IDC_USP_PROGRAM, L"C:\\tools\\viewer.exe");
        MektoTest::Click(dialog, IDOK);
    }});
    EXPECT_EQ(L"notepad.exe", proposed);
    // Read from the registry and not from the settings object: the choice has to be stored by the
    // time the command is over, unlike the last compress format, which is held in memory until
    // exit.
    EXPECT_EQ(L"C:\\tools\\viewer.exe",
              RegistryTest::GetText(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\Config", L"SpecifiedProgram"));
}

TEST_F(FrameCommandsScreenshot, PreferencesOpenTheOptionsAndExitClosesTheFrame)
{
    // A column switched in the options shows or goes at OK, not after a restart.
    Open(L"ten.zip");
    const HWND header = reinterpret_cast<HWND>(::SendMessageW(List(), LVM_GETHEADER, 0, 0));
    ASSERT_NE(nullptr, header);
    const int columnsBefore = static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    // The state before is noted, as the test toggles the column and does not assume that it starts
    // shown or hidden.
    const bool packedBefore = settings_->GetBool(Option::ShowColumnPackedSize) != 0;
    std::vector<std::wstring> seen = Driven(ID_PREFERENCES, {[&](HWND dialog) {
        DialogTest::Photograph(dialog, L"frame-preferences");
        HWND packed = nullptr;
        // The checkbox lies on a page inside the dialog, where GetDlgItem would not find it
        // because it looks at direct children only. EnumChildWindows visits the nested windows
        // too. It is repeated because the page may not exist yet when the dialog appears.
        MektoTest::WaitUntil([&] {
            ::EnumChildWindows(dialog, [](HWND child, LPARAM found) CALLBACK -> BOOL {
                if (::GetDlgCtrlID(child) != IDC_CFG1_PACKED)
                    return TRUE;
                *reinterpret_cast<HWND*>(found) = child;
                // Returning FALSE ends the search at the first match. The callback can capture
                // nothing, so the result travels through the pointer in its second parameter.
                return FALSE;
            }, reinterpret_cast<LPARAM>(&packed));
            return packed != nullptr;
        }, 10000);
        if (packed)
            ::SendMessageW(packed, BM_CLICK, 0, 0);
        // OK is pressed even if the checkbox was not found, so the dialog closes and the test
        // fails in the checks below instead of waiting for the driver's time limit.
        MektoTest::Click(dialog, IDOK);
    }});
    EXPECT_EQ(1u, seen.size()) << ::testing::PrintToString(seen);
    EXPECT_TRUE(Recorded("Qvt1090_002"));
    EXPECT_NE(packedBefore, settings_->GetBool(Option::ShowColumnPackedSize) != 0);
    // One column fewer if the column was shown before, one more if it was hidden. The header is
    // the same window as before, so the change took place without building the list anew.
    EXPECT_EQ(columnsBefore + (packedBefore ? -1 : 1),
              static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)));

    Driven(ID_EXIT);
    // The window may go only after the command has returned, so messages are pumped until it no
    // longer exists. This is the last thing the test does with the frame.
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(frame_); }, 20000));
}

// ---- entry commands and the rest of the table ------------------------------------

// The frame's accelerators as the application's message loop meets a key
// with its modifiers down: true when the key became a command.
bool Press(MektoApp& app, HWND frame, UINT key, std::initializer_list<int> modifiers = {})
{
    // Accelerators read Ctrl, Shift and Alt from the thread's keyboard state, so the modifiers are
    // marked there with the high bit before the message is built. At the end all keys are
    // released, or the next call would inherit them.
    BYTE keys[256] {};
    for (int modifier : modifiers)
        keys[modifier] = 0x80;
    ::SetKeyboardState(keys);
    // Keys with Alt down arrive as system keys with the context bit.
    const bool alt = keys[VK_MENU] != 0;
    // 0x20000001 is bit 29, which says that Alt is down, together with a repeat count of 1. With
    // the plain message and 1 alone, Alt+Enter would not arrive the way Windows sends it.
    MSG press {frame, static_cast<UINT>(alt ? WM_SYSKEYDOWN : WM_KEYDOWN), key, alt ? 0x20000001 : 1, 0, {}};
    const BOOL translated = app.PreTranslateMessage(&press);
    BYTE none[256] {};
    ::SetKeyboardState(none);
    return translated != FALSE;
}

std::wstring StubProgram()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-programs\\StubEditor.exe";
}

// Adds an application object with the frame's accelerator table, so a command can be given by its
// key as well as by its id. The stub program is steered by environment variables, which the tests
// set and TearDown removes.
class FrameEntryCommands : public FrameCommands {
protected:
    void SetUp() override
    {
        FrameCommands::SetUp();
        app_ = std::make_unique<MektoApp>();
        app_->m_pMainWnd = controller_->GetMainFrame();
        app_->SetAcceleratorTable(
            ::LoadAcceleratorsW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAIN_ACCELERATORS)));
    }
    // Environment variables belong to the whole process and are passed on to the programs it
    // starts, so they are removed even when a test did not set them. The frame is detached before
    // the application object goes, and the window itself is closed by the base class afterwards.
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", nullptr);
        ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", nullptr);
        if (app_)
            app_->m_pMainWnd = nullptr;
        app_.reset();
        FrameCommands::TearDown();
    }

    std::vector<std::wstring> DrivenByKey(UINT key, std::initializer_list<int> modifiers, std::vector<Step> steps = {})
    {
        bool translated = false;
        // The key is pressed on the test's thread while the driver answers, so the result can be
        // read as soon as DrivenBy returns. A key missing from the table fails the expectation,
        // which tells it apart from a command that ran without opening a dialog.
        std::vector<std::wstring> seen = DrivenBy([&] { translated = Press(*app_, frame_, key, modifiers); }, steps);
        EXPECT_TRUE(translated) << "key " << key;
        return seen;
    }

    // Each search starts after the row found last, beginning with -1 for the top, so the rows come
    // in ascending order. The expected lists are written in that order too.
    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        for (int row = ListView_GetNextItem(List(), -1, LVNI_SELECTED); row >= 0;
             row = ListView_GetNextItem(List(), row, LVNI_SELECTED))
            rows.push_back(row);
        return rows;
    }

    std::unique_ptr<MektoApp> app_;
};

using FrameEntryCommandsScreenshot = FrameEntryCommands;

TEST_F(FrameEntryCommandsScreenshot, TheEntryCommentGoesToTheFirstSelectedFile)
{
    const std::wstring archive = Open(L"ten.zip");
    FocusList();
    Select({RowOf(*controller_, L"file3.txt")});
    std::wstring heading;
    const std::vector<std::wstring> seen = Driven(ID_FILE_COMMENT, {[&](HWND dialog) {
        heading = MektoTest::ItemText(dialog, IDC_CMT_HEADING);
        DialogTest::PutText(dialog, IDC_CMT_TEXT, L"a note on file three");
        DialogTest::Photograph(dialog, L"frame-entry-comment");
        MektoTest::Click(dialog, IDOK);
    }});
    ASSERT_EQ(1u, seen.size()) << ::testing::PrintToString(seen);
    EXPECT_EQ(L"file3.txt", heading);
    const std::string entries = ZipEntries(archive);
    EXPECT_NE(std::string::npos, entries.find("file3.txt|0|a note on file three")) << entries;
    // The neighbouring entry is checked to have no comment still: its line ends right after the
    // second bar. Together with the line for file3.txt this shows that the text went to one entry
    // only.
    EXPECT_NE(std::string::npos, entries.find("file4.txt|0|\n")) << entries;

    // Two rows selected: the command's state drops it, no dialog.
    Select({0, 1});
    EXPECT_TRUE(Driven(ID_FILE_COMMENT).empty());
}

TEST_F(FrameEntryCommands, RunStartsTheSelectedFileWithTheAssociatedOrTheDefaultProgram)
{
    // The stub opens text files; started through the association it also
    // gets the word "associated", so the record shows which way it came.
    RegistryTest::SetString(HKEY_CLASSES_ROOT, L"MektoStub.File\\shell\\open\\command", nullptr,
                            L"\"" + StubProgram() + L"\" \"%1\" associated");
    RegistryTest::SetString(HKEY_CLASSES_ROOT, L".txt", nullptr, L"MektoStub.File");
    settings_->SetBool(Option::ExecuteDefPrgIfNotRegisteredPrg, 0);
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"keep");
    struct Case {
        UINT command;
        // Null stands for the stub's path, which is known only at run time. An empty string leaves
        // no default program, so the association has to do the work.
        const wchar_t* defaultProgram;
        bool associated;
    };
    const Case cases[] = {
        {30002, L"", true},
        {562, L"", true},
        {ID_TEMP_RUN_RUN, L"", true},
        {30002, nullptr, false},   // the stub as the default program
        {ID_TEMP_RUN_RUN, nullptr, false},
    };
    Open(L"ten.zip");
    int index = 0;
    for (const Case& item : cases) {
        SCOPED_TRACE(::testing::Message() << item.command << (item.associated ? " associated" : " default"));
        settings_->SetString(Option::DefaultProgram, item.defaultProgram ? item.defaultProgram : StubProgram());
        // Each case has a record file of its own, so its existence proves that this case started
        // the stub and not an earlier one.
        const std::wstring record = scratch_ / (L"run" + std::to_wstring(index++) + L".txt");
        ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record.c_str());
        FocusList();
        Select({RowOf(*controller_, L"file3.txt")});
        Driven(item.command);
        // Both conditions are needed: the record shows that the stub has started, and a count of
        // zero that the controller no longer follows a running program, so the next case begins
        // with nothing left over.
        ASSERT_TRUE(PumpUntil([&] { return Exists(record) && controller_->GetExecuterCount() == 0; }, 30000));
        const std::string started = MektoTest::ScratchFolder::ReadFile(record);
        EXPECT_NE(std::string::npos, started.find("\\file3.txt")) << started;
        // Both ways start the same program with the same file, so only the extra word tells them
        // apart. It stands in the registered command line and cannot appear when the stub is
        // started as the default program.
        EXPECT_EQ(item.associated, started.find("associated") != std::string::npos) << started;
    }

    // Without the list's focus nothing runs.
    const std::wstring record = scratch_ / L"unfocused.txt";
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record.c_str());
    ::SetFocus(frame_);
    Driven(30002);
    Pump();
    // The count is checked as well as the file: a program that was started but had not yet written
    // its record would show up here.
    EXPECT_EQ(0u, controller_->GetExecuterCount());
    EXPECT_FALSE(Exists(record));
}

TEST_F(FrameEntryCommandsScreenshot, TemporaryRunOffersTheArchivesKindsAndSetupRunsItsInstaller)
{
    Open(L"setup.zip");
    bool photographed = false;
    // Two command ids lead to the same dialog. Each is expected to show it once and to record one
    // event, even though it is cancelled.
    for (UINT command : {static_cast<UINT>(ID_TEMP_RUN), 565u}) {
        const std::vector<std::wstring> seen = Driven(command, {[&](HWND dialog) {
            if (!photographed) {
                photographed = true;
                DialogTest::Photograph(dialog, L"frame-temporary-run");
            }
            ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }});
        EXPECT_EQ(1u, seen.size()) << command << ::testing::PrintToString(seen);
    }
    EXPECT_EQ(2u, Events("Qvt110_001").size());

    // The installer is the stub, let go at once.
    const std::wstring record = scratch_ / L"installer.txt";
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record.c_str());
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"install");
    // The event is created before the command and already set, with manual reset, so it stays set
    // for whoever opens it by name. The handle is kept until the command is over, because a named
    // event disappears with its last handle.
    HANDLE release = ::CreateEventW(nullptr, TRUE, TRUE, StubEditorEvents::Name(L"MektoStubInstallerRelease").c_str());
    ASSERT_NE(nullptr, release);
    ::SetEvent(release);
    Driven(ID_TEMP_RUN_SETUP);
    ::CloseHandle(release);
    // Checked without waiting, so the installer must have written its record by the time the
    // command returns.
    ASSERT_TRUE(Exists(record));
    const std::string folder = MektoTest::ScratchFolder::ReadFile(record);
    EXPECT_NE(std::string::npos, folder.find("_MKTMP")) << folder;

    // An archive without an installer: the state drops the command.
    ::DeleteFileW(record.c_str());
    Open(L"ten.zip");
    Driven(ID_TEMP_RUN_SETUP);
    EXPECT_FALSE(Exists(record));
}

TEST_F(FrameEntryCommands, VirusChecksGiveTheScannerTheArchiveOrTheSelection)
{
    // The test program's own path serves as the scanner, since it surely exists. It is never
    // started: the launcher only records the file and its parameters.
    wchar_t self[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    settings_->SetString(Option::VirusScanner, self);
    // The parameters consist of the placeholder alone, so the recorded text is the folder the
    // files were unpacked to and can be searched directly.
    settings_->SetString(Option::VirusScannerParam, L"%DESTDIR%");
    struct Case {
        UINT command;
        std::size_t files;
    };
    // The same two rows are selected in both cases. The first command must ignore the selection
    // and hand over all ten files, the second must hand over just those two.
    for (const Case& item : {Case {ID_VIRUS_SCAN, 10}, Case {33030, 2}}) {
        SCOPED_TRACE(item.command);
        Open(L"ten.zip");
        FocusList();
        Select({RowOf(*controller_, L"file1.txt"), RowOf(*controller_, L"file7.txt")});
        launcher_.starts.clear();
        Driven(item.command);
        ASSERT_EQ(1u, launcher_.starts.size());
        EXPECT_EQ(self, launcher_.starts[0].file);
        const std::wstring folder = launcher_.starts[0].parameters;
        const std::vector<std::string> files = FilesBelow(folder);
        EXPECT_EQ(item.files, files.size()) << ::testing::PrintToString(files);
        if (item.files == 2) {
            EXPECT_EQ((std::vector<std::string> {"file1.txt", "file7.txt"}), files);
        }
        // The archive is closed before the next round, which copies the fixture over the same file
        // again.
        controller_->CloseArchive();
    }
}

TEST_F(FrameEntryCommands, MailAttachesEveryVolumeOfTheOpenArchive)
{
    settings_->SetBool(Option::NoShowAttachMailMsg, 1);
    // The later volumes have to lie beside the first one before it is opened. The first itself,
    // split.zip.001, is copied by Open.
    for (const wchar_t* volume : {L"split.zip.002", L"split.zip.003", L"split.zip.004"})
        ASSERT_TRUE(::CopyFileW(Fixture(volume).c_str(), (scratch_ / volume).c_str(), FALSE));
    struct Case {
        const wchar_t* fixture;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {L"ten.zip", {L"ten.zip"}},
        {L"split.zip.001", {L"split.zip.001", L"split.zip.002", L"split.zip.003", L"split.zip.004"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(item.fixture)));
        Open(item.fixture);
        launcher_.starts.clear();
        Driven(ID_MAIL_TO);
        ASSERT_EQ(1u, launcher_.starts.size());
        const std::wstring& parameters = launcher_.starts[0].parameters;
        ASSERT_EQ(0u, parameters.rfind(L"/sendMail ", 0)) << ::testing::PrintToString(parameters);
        // "/sendMail " is ten characters long, so what follows is the name of the registry section
        // in which the list of attachments is left for the started program.
        const std::wstring section = std::wstring(kContextKey) + L"\\" + parameters.substr(10);
        std::vector<std::wstring> sources;
        // One value more than expected is read, so a surplus attachment is noticed: for the four
        // volumes the loop looks at Source0 to Source4. An absent value reads as "<missing>" and
        // is left out.
        for (std::size_t index = 0; index < item.names.size() + 1; ++index) {
            const std::wstring source =
                RegistryTest::GetText(HKEY_CURRENT_USER, section, (L"Source" + std::to_wstring(index)).c_str());
            if (source != L"<missing>")
                sources.push_back(source);
        }
        std::vector<std::wstring> expected;
        for (const std::wstring& name : item.names)
            expected.push_back(scratch_ / name);
        // The order is compared too, so the volumes must be listed from the first to the last.
        EXPECT_EQ(expected, sources);
        controller_->CloseArchive();
    }
}

TEST_F(FrameEntryCommandsScreenshot, PropertiesShowTheFileWithTheListsFocusElseTheArchive)
{
    Open(L"ten.zip");
    struct Case {
        bool listFocus;
        bool byKey;
        // The control that holds the name differs between the file's and the archive's dialog, so
        // reading the right name from it also shows which of the two was opened.
        int nameItem;
        std::wstring name;
        const wchar_t* shot;
    };
    const Case cases[] = {
        {true, false, IDC_PRE_FILE_NAME, L"file3.txt", L"frame-entry-properties"},
        {false, false, IDC_PRA_FILE_NAME, L"ten.zip", L"frame-archive-properties"},
        {true, true, IDC_PRE_FILE_NAME, L"file3.txt", nullptr},   // Alt+Enter
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(::testing::PrintToString(item.name) + (item.byKey ? " by key" : ""));
        FocusList();
        Select({RowOf(*controller_, L"file3.txt")});
        // file3.txt stays selected while the focus moves to the left pane. The archive's dialog is
        // expected then, so it is the focus that decides and not the selection.
        if (!item.listFocus)
            ::SetFocus(controller_->GetMainFrame()->GetLeftSection().m_hWnd);
        // The text remains if no dialog comes and the step never runs, which fails the comparison
        // with a readable value.
        std::wstring name = L"<none>";
        const Step step = [&](HWND dialog) {
            name = MektoTest::ItemText(dialog, item.nameItem);
            if (item.shot)
                DialogTest::Photograph(dialog, item.shot);
            MektoTest::Click(dialog, IDCANCEL);
        };
        if (item.byKey)
            DrivenByKey(VK_RETURN, {VK_MENU}, {step});
        else
            Driven(ID_PROPERTIES, {step});
        EXPECT_EQ(item.name, name);
    }
}

TEST_F(FrameEntryCommands, RenameStartsTheListsEditorOnTheSelectedRow)
{
    const std::wstring archive = Open(L"ten.zip");
    const std::function<void()> renames[] = {
        [&] { Driven(ID_RENAME); },
        [&] { DrivenByKey(VK_F2, {}); },
    };
    for (const auto& rename : renames) {
        FocusList();
        Select({RowOf(*controller_, L"file5.txt")});
        rename();
        // The list has an edit control only while a label is being edited, so a handle here proves
        // that the command started the editor.
        const HWND editor = ListView_GetEditControl(List());
        ASSERT_NE(nullptr, editor);
        EXPECT_EQ(L"file5.txt", MektoTest::TextOf(editor));
        // The edit is ended before the next round. Otherwise the editor opened by the command
        // would still be there and the key could do nothing without being noticed.
        ListView_CancelEditLabel(List());
        Pump();
        EXPECT_EQ(nullptr, ListView_GetEditControl(List()));
    }
    EXPECT_NE(std::string::npos, Host("unzip -l", archive).find("file5.txt")) << "a cancelled edit renames nothing";

    // Without the list's focus the state drops the command.
    ::SetFocus(frame_);
    Driven(ID_RENAME);
    EXPECT_EQ(nullptr, ListView_GetEditControl(List()));
}

TEST_F(FrameEntryCommands, SelectAllAndInvertTakeTheFocusToTheList)
{
    Open(L"ten.zip");
    struct Case {
        UINT command;
        UINT key;
        std::vector<int> selected;
    };
    // With rows 1 and 2 selected out of ten, inverting leaves 0 and 3 to 9, while select all gives
    // 0 to 9 whatever was selected. A key of 0 means that the case is sent as a command; the
    // others are pressed together with Ctrl.
    const Case cases[] = {
        {ID_INVERT_SELECTION, 0, {0, 3, 4, 5, 6, 7, 8, 9}},
        {ID_SELECT_ALL, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {ID_INVERT_SELECTION, 'I', {0, 3, 4, 5, 6, 7, 8, 9}},
        {ID_SELECT_ALL, 'A', {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(::testing::Message() << item.command << " key " << item.key);
        FocusList();
        // The starting selection is made anew for each case, since the command before has changed
        // it. The focus then goes to the left pane, so the last check can only hold if the command
        // itself brought it back to the list.
        Select({1, 2});
        ::SetFocus(controller_->GetMainFrame()->GetLeftSection().m_hWnd);
        Pump();
        if (item.key)
            DrivenByKey(item.key, {VK_CONTROL});
        else
            Driven(item.command);
        EXPECT_EQ(item.selected, SelectedRows());
        EXPECT_EQ(List(), ::GetFocus());
    }
}

} // namespace
