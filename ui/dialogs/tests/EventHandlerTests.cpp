// The engine-event handlers of the main-window mode and of the shell-command
// mode, and their archive devices, with the mode controllers of the process
// on a test UI thread: the controllers record every worker message they
// answer, and answer the prompts either through their real dialogs (driven
// and photographed by a driver thread) or from a script the test gives.
// Archives come from Debian's zip and 7z (make-event-handler-archives.py).

#include "ui/controllers/ContextArchiveDevice.h"
#include "ui/controllers/ContextEventHandler.h"
#include "ui/controllers/ContextManager.h"
#include "ui/controllers/GuiArchiveDevice.h"
#include "ui/controllers/GuiEventHandler.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/ModeCommands.h"

#include "DialogTestSupport.h"

#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/ScratchFolder.h"
#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/ObCheckListManager.h"
#include "app/OptionTable.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "commands/CmdExtractBase.h"
#include "commands/CmdOpenBase.h"
#include "commands/CmdTestBase.h"
#include "commands/LogManager.h"
#include "commands/OutputCommandBase.h"
#include "common/FormatCollection.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "engine/tests/plugin/ScriptedFormat.h"
#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/InterfaceLanguage.h"
#include "resources/DialogIds.h"
#include "resources/EventHandlerIds.h"
#include "resources/StringIds.h"
#include "support/CommandTestSupport.h"
#include "support/RedirectedRegistry.h"
#include "support/ServiceRecord.h"
#include "commands/OverwritePrompt.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/dialogs/SimpleProgressDlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace MektoTest;
using Base::ResultWord;
namespace Result = Base::Result;

// Expected from a job whose typed passwords were all refused; ResultCodeText turns it into
// "Password doesn't match.".
constexpr ResultWord kWrongPassword = 0x2000100;
// OnError's answer after the user clicks Retry in the file-in-use box: the engine is to try the
// same file again.
constexpr ResultWord kRetry = 0x64000101;
// ConfirmOverwrite's answer when the prompt was cancelled but the stop question that followed was
// answered with 1, so the engine puts the same question once more.
constexpr ResultWord kAskAgain = 0x64000201;
// Serves in both directions: a script gives it as the overwrite prompt's rename answer, and
// ConfirmOverwrite is expected to hand the same word on to the engine.
constexpr ResultWord kNewName = 0x64000001;

using DialogTest::Pump;

using DialogTest::RunWhilePumping;

// The clock that handlers read once a test calls SetTickSource(&TestTick). It moves only when a
// test changes it, so the spacing between progress events is exact however slow the machine is. A
// test must set it before its first event, because the value left by an earlier test stays.
DWORD g_testTick = 0;
DWORD WINAPI TestTick()
{
    return g_testTick;
}

// One worker message as the controller received it.
struct Heard {
    // The one field without a default; HandleWorkerMessage fills it at once. The others start at
    // zero or empty, so a message that has no case of its own there is recorded by its number
    // alone.
    UINT message;
    std::uint64_t first = 0;    // kind, size, or the record's done count
    std::uint64_t second = 0;   // the record's total
    std::wstring text;          // an entry name
};

// Scripted answers; a prompt without a script shows its real dialog.
struct Script {
    // Read by position, not used up: the prompt's place in passwordRetries picks the entry, and a
    // prompt past the end gets the empty string. With {a, b, c} a fourth prompt would receive "".
    std::vector<std::wstring> passwords;        // typed at each password prompt
    // Taken from the front, one per question. Once the list is empty the answer is Cancelled, so a
    // script that is too short stops the job instead of keeping it going.
    std::vector<std::uint32_t> stopAnswers;     // the processing window's stop question
    // Taken from the front, one per prompt; an empty list answers 1, which overwrites.
    std::vector<std::uint32_t> overwriteAnswers;
    // Taken from the front, one per question; an empty list answers 1, which the handler turns
    // into neither yes, all nor cancel.
    std::vector<std::int32_t> fourWayAnswers;
    // Runs inside HandleWorkerMessage, before the entry is stored and before the real controller
    // sees the message. A test can use it to act at an exact point of the job, such as asking for
    // a cancel when a certain name arrives, or to hold the window busy.
    std::function<void(Heard&)> onHeard;
    // The four switches are off by default, so a test that forgets one gets the real dialog, which
    // then needs a driver thread to answer it.
    bool scriptPasswords = false;
    bool scriptStop = false;
    bool scriptOverwrite = false;
    bool scriptFourWay = false;
    // Filled by the recorder, not by the test: the retry flag of each scripted password prompt in
    // turn. Its length also selects the next password, so clearing it makes the script begin again
    // at the first one.
    std::vector<std::int32_t> passwordRetries;
};

// Sits between the mediator and the real mode controller. Messages are noted and then passed on,
// so the windows behave as they do in the program, while a scripted prompt is answered here
// without reaching the real controller.
template <class Mode>
class Recording : public Mode {
public:
    std::vector<Heard> heard;
    Script script;
    std::mutex lock;

    // For messages that carry a pointer, the values are copied out of the record during the call.
    // The checks run much later, when the sender's record may no longer exist, so a stored pointer
    // would not do.
    LRESULT HandleWorkerMessage(UINT message, WPARAM first, LPARAM second) override
    {
        Heard entry;
        entry.message = message;
        switch (message) {
        case WorkerMessage::ShowSimpleProgress:
            entry.first = first;
            break;
        case WorkerMessage::TotalSize:
            // The 64-bit size comes split, the high half in the first parameter and the low half
            // in the second. For 0x123456789 these are 1 and 0x23456789. The cast to 32 unsigned
            // bits keeps a low half with its top bit set from spreading ones into the high half.
            entry.first = (static_cast<std::uint64_t>(first) << 32) | static_cast<std::uint32_t>(second);
            break;
        case WorkerMessage::ByteProgress:
        case WorkerMessage::ItemProgress:
        case WorkerMessage::OverallProgress:
            entry.first = reinterpret_cast<ProgressRecord*>(first)->done;
            entry.second = reinterpret_cast<ProgressRecord*>(first)->total;
            break;
        case WorkerMessage::CurrentItemName:
            entry.text = reinterpret_cast<const wchar_t*>(first);
            break;
        case WorkerMessage::VolumeChanged:
            entry.text = reinterpret_cast<VolumeChange*>(first)->shownName;
            entry.first = reinterpret_cast<VolumeChange*>(first)->size;
            break;
        case WorkerMessage::JobResult:
            // A job result is stored with the job type in first and the result word in second, so
            // a test that wants the outcome has to read second.
            entry.first = static_cast<std::uint32_t>(reinterpret_cast<JobResultRecord*>(first)->jobType);
            entry.second = reinterpret_cast<JobResultRecord*>(first)->result;
            break;
        default:
            break;
        }
        // Only the hundred numbers from WM_APP on are recorded. ProcessingModal and ProgressTitle
        // are left out of the record because the tests compare whole message sequences, but like
        // the rest they still reach the controller below.
        if (message >= WM_APP && message < WM_APP + 100 && message != WorkerMessage::ProcessingModal &&
            message != WorkerMessage::ProgressTitle) {
            // The hook gets the entry by reference before it is stored, so anything it does,
            // including a long wait, comes before the entry appears in heard and before the window
            // reacts.
            if (script.onHeard)
                script.onHeard(entry);
            heard.push_back(entry);
        }
        return Mode::HandleWorkerMessage(message, first, second);
    }
    void PromptPassword(PasswordPrompt& prompt) override
    {
        if (!script.scriptPasswords)
            return Mode::PromptPassword(prompt);
        // Pushed before the index is computed, so the first prompt has size 1 and index 0.
        script.passwordRetries.push_back(prompt.retry);
        const std::size_t n = script.passwordRetries.size() - 1;
        *prompt.output = n < script.passwords.size() ? script.passwords[n] : L"";
        // The worker that asked waits for this event, the one AnswerWatchdog sets when no answer
        // comes. The password must be written before it is set, since the worker goes on and reads
        // it straight away.
        Mediator::GetInstance()->GetPromptAnsweredEvent().Set(true);
    }
    void QueryProcessingDialog(std::uint32_t& answer) override
    {
        if (!script.scriptStop)
            return Mode::QueryProcessingDialog(answer);
        // The script's next answer is read here and removed just below; with nothing scripted the
        // question counts as a request to stop.
        answer = script.stopAnswers.empty() ? Result::Cancelled : script.stopAnswers.front();
        if (!script.stopAnswers.empty())
            script.stopAnswers.erase(script.stopAnswers.begin());
    }
    void PromptOverwrite(OverwritePrompt& prompt) override
    {
        if (!script.scriptOverwrite)
            return Mode::PromptOverwrite(prompt);
        // Field by field: commands/CmdWinModifyBase.h declares another
        // struct of this name, so the struct's own copy may not be ours.
        lastOverwrite.existingPath = prompt.existingPath;
        lastOverwrite.existingSize = prompt.existingSize;
        lastOverwrite.incomingTime = prompt.incomingTime;
        lastOverwrite.incomingSize = prompt.incomingSize;
        lastOverwrite.action = prompt.action;
        lastOverwrite.overwriteType = prompt.overwriteType;
        lastOverwrite.newName = prompt.newName;
        lastOverwrite.owner = prompt.owner;
        // Without a scripted answer the file is overwritten. The fields above are saved first, so
        // a test can check what the prompt would have shown whichever answer it gives.
        prompt.answer = script.overwriteAnswers.empty() ? 1 : script.overwriteAnswers.front();
        if (!script.overwriteAnswers.empty())
            script.overwriteAnswers.erase(script.overwriteAnswers.begin());
    }
    void PromptFourWay(FourWayPrompt& prompt) override
    {
        if (!script.scriptFourWay)
            return Mode::PromptFourWay(prompt);
        // The kind tells which of the two four-way questions was asked, as the scripted answer
        // looks the same for both.
        fourWayKinds.push_back(prompt.kind);
        prompt.answer = script.fourWayAnswers.empty() ? 1 : script.fourWayAnswers.front();
        if (!script.fourWayAnswers.empty())
            script.fourWayAnswers.erase(script.fourWayAnswers.begin());
    }
    std::vector<UINT> Numbers() const
    {
        std::vector<UINT> numbers;
        for (const Heard& entry : heard)
            numbers.push_back(entry.message);
        return numbers;
    }
    // Returns copies in the order of arrival, so the result stays valid after heard is cleared or
    // grows.
    std::vector<Heard> Of(UINT message) const
    {
        std::vector<Heard> found;
        for (const Heard& entry : heard)
            if (entry.message == message)
                found.push_back(entry);
        return found;
    }
    // Holds only the latest scripted overwrite prompt; a further one replaces the values, so a
    // test must check them before it asks again.
    struct {
        std::wstring existingPath;
        std::uint64_t existingSize = 0;
        std::int64_t incomingTime = 0;
        std::uint64_t incomingSize = 0;
        int action = 0;
        int overwriteType = 0;
        std::wstring newName;
        HWND owner = nullptr;
    } lastOverwrite;
    std::vector<std::int32_t> fourWayKinds;
};

// Commands over the command layer's bases with a handler of the test's choice.
struct OpenCommand : CmdOpenBase {
    // Carries the archive device of the mode under test, so the open reads through the same device
    // class as the program does.
    OpenCommand(ArchiveDevice* device, ArchiveEventHandlerIntf* handler) : CmdOpenBase(device) { SetHandler(handler); }
};
// Runs the command layer's real test job, unlike BareCommand, which has no archive work of its
// own.
struct TestCommandOf : CmdTestBase {
    explicit TestCommandOf(ArchiveEventHandlerIntf* handler) { SetHandler(handler); }
};
struct ExtractCommand : CmdExtractBase {
    explicit ExtractCommand(ArchiveEventHandlerIntf* handler) { SetHandler(handler); }
    // Has to be called before the start of the extraction. It stands for a password that came with
    // the archive, so the handler's first prompt is already a retry.
    void GivePassword(const std::wstring& password) { SetCurrentPassword(password); }
};
// Gives the handlers a command to work on when a test calls them directly. A test that needs a job
// on a worker thread puts its body into execute and dispatches the command.
struct BareCommand : CommandTest::TestCommand {
    explicit BareCommand(ArchiveEventHandlerIntf* handler) { UseHandler(handler); }
    // Clears the write flag, after which the shell handler's entry lines are expected with
    // listable 0 instead of 1.
    void WritesNothing() { SetWriteFlag(0); }
};

// A file that is missing, cannot be opened or holds nothing gives the same empty vector. A test
// that compares two files must therefore make sure first that the expected one is not empty, or
// two missing files would look equal.
std::vector<char> ReadFile(const std::wstring& path)
{
    std::vector<char> bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER size {};
    ::GetFileSizeEx(file, &size);
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    // Skipped for an empty file, whose vector has no buffer to read into. The leading colons
    // choose the Win32 function instead of this helper of the same name.
    if (!bytes.empty())
        ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    ::CloseHandle(file);
    return bytes;
}

// Replaces a file that is already there. The bytes of the string are written as they are, with no
// terminator or byte order mark, so the file's size is the string's length; "mine" gives four
// bytes.
void WriteFile(const std::wstring& path, const std::string& text)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

// Also true for a folder, as only the presence of the name is asked.
bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Opens the file for its attributes alone, so the content and size stay as they were.
void SetWriteTime(const std::wstring& path, std::int64_t secondsSince1970)
{
    HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ULARGE_INTEGER ticks;
    // FILETIME counts steps of 100 nanoseconds from 1601: ten million to the second, plus the
    // distance from 1601 to 1970. For 1700000000 seconds that is 17000000000000000 +
    // 116444736000000000 = 133444736000000000.
    ticks.QuadPart = static_cast<std::uint64_t>(secondsSince1970) * 10000000ull + 116444736000000000ull;
    FILETIME time {ticks.LowPart, ticks.HighPart};
    ::SetFileTime(file, nullptr, nullptr, &time);
    ::CloseHandle(file);
}

// A visible dialog or message box of this process other than the excluded ones.
HWND WaitForDialog(const std::vector<HWND>& exclude)
{
    // Waits for at most thirty seconds; the callers check for null, so a dialog that does not come
    // up fails the test instead of blocking the driver thread.
    return DialogTest::WaitForOtherDialog(exclude, 30000);
}

std::wstring WindowText(HWND window)
{
    // Text beyond 1023 characters is cut off, and a window without text gives an empty string.
    wchar_t text[1024] {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

// The text of a message box: its static with the message.
std::wstring MessageBoxText(HWND box)
{
    // The message of a Win32 message box is a static control with the identifier -1, which is
    // 0xFFFF as an unsigned 16-bit value.
    return WindowText(::GetDlgItem(box, 0xFFFF));
}

// The process's controllers with the managers they reach, as start-up makes
// them, on this thread; Mode is the controller under test.
template <class Mode>
class HandlerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The controllers are attached first, then the engine is started, then the progress
        // windows are made. The windows must exist before a test body runs, because many tests
        // take their handles to leave them out of the search for a new dialog.
        ASSERT_TRUE(DialogTest::AttachControllers(mediator_, settings_, log_, archives_, mode_, &scanList_, main_));
        archives_.Restart();
        ASSERT_NE(nullptr, archives_.GetEngine());
        mode_.CreateProgressDialogs();
    }
    // Runs before the members are destroyed, so the mediator lets go of the controller and the
    // main window while these still exist.
    void TearDown() override { DialogTest::DetachControllers(mediator_, mode_, main_); }

    // The archives the host made; skips a run without them.
    bool UseArchives()
    {
        // An unset or empty variable means that the host made no archives. The result is then
        // false, and the calling test skips itself or leaves out the part that needs them.
        const char* folder = std::getenv("MEKTO_EVENT_HANDLER_ARCHIVES");
        if (!folder || !*folder)
            return false;
        const std::string text(folder);
        // Widened character by character, which is right for a plain ASCII folder name.
        folder_.assign(text.begin(), text.end());
        // The tests build paths by appending a bare file name, so the folder has to end in a
        // backslash. The text is known not to be empty here, so back() is allowed.
        if (folder_.back() != L'\\')
            folder_ += L'\\';
        // The ZIP format is loaded only here. A test that does not call UseArchives has an engine
        // without it.
        CommandTest::LoadPlugins(*archives_.GetEngine(), CommandTest::ZipPlugins());
        return true;
    }

    // Opens the archive as the main window does, through the mode's device
    // and handler.
    template <class Device>
    ResultWord Open(const std::wstring& name, ArchiveEventHandlerIntf& handler)
    {
        return OpenAt<Device>(folder_ + name, handler);
    }
    template <class Device>
    ResultWord OpenAt(const std::wstring& path, ArchiveEventHandlerIntf& handler)
    {
        // Made with new because it has to outlive the open command: later commands read the
        // archive through it. It is handed to the archive manager below, and nothing in this file
        // deletes it.
        auto* device = new Device;
        device->SetArchivePath(path.c_str());
        archives_.SetCurrentArchivePath(path);
        // The handlers act by the kind on top of this stack; an error during an open, for example,
        // is judged by whether the format tolerates damage. A push needs its matching pop, or the
        // next job would be handled as an open.
        mode_.PushCommandKind(kCommandOpen);
        ResultWord result = 0;
        {
            // The block ends the command before the kind is popped and before the device becomes
            // the current one.
            OpenCommand open(device, &handler);
            result = CommandTest::RunCommand(archives_, open);
            open.Finish();
        }
        mode_.PopCommandKind(kCommandOpen);
        // Done whatever the result was, because an open that ended with a notice can still have a
        // list of entries that the tests want to read.
        archives_.SetCurrentArchiveDevice(device);
        return result;
    }

    // Start, every entry selected, dispatch and wait (serving the messages).
    ResultWord Extract(ExtractCommand& command, const std::wstring& target)
    {
        // When the start or the dispatch fails, its own word is returned at once; no job is
        // running then, so there is nothing to wait for.
        const ResultWord started = command.Start(false, target);
        if (!Base::IsSuccess(started))
            return started;
        // The list belongs to the work space the command got at its start. The indices 0 to count
        // - 1 are all selected, which includes the entries for folders.
        const std::uint32_t count = command.GetWorkSpace()->GetFileList().GetCount();
        for (std::uint32_t i = 0; i < count; ++i)
            command.AddItem(i);
        const ResultWord dispatched = archives_.Dispatch(&command);
        if (!Base::IsSuccess(dispatched))
            return dispatched;
        // This thread owns the windows and has to serve their messages while the worker runs. A
        // plain blocking wait would leave the worker's prompts unanswered and the job without an
        // end.
        WaitForJob(command);
        return command.GetResult();
    }

    // Waits for the job as the user at the screen would (the shared
    // support closes the task window left on a result).
    void WaitForJob(ArcCmdBase& command) { DialogTest::WaitForJob(mode_, command, &promptsDriven_); }

    // The lock covers the copying of the list only. The lines still belong to the log, so their
    // pointers should be read once the job has ended and before the collection is cleared.
    std::vector<ActivityLog*> LogLines()
    {
        ActivityCollection::ReadLock hold(log_.GetCollection());
        return log_.GetCollection().GetAll();
    }

    // Extracts the set zip -s spanned over span.z01, span.z02 and span.zip
    // with span.z02 moved to another folder. The driver photographs the
    // question for it and either names the file in its new place or cancels.
    // The extraction's result; its files land in `target`.
    template <class Device, class Handler>
    ResultWord ExtractSpannedSetWithAVolumeMoved(const std::wstring& target, bool choose, const std::wstring& shot,
                                                 std::wstring& asked)
    {
        // Two folders, so that the missing part really is absent from where the set expects it
        // while a copy exists elsewhere for the user to name.
        ScratchFolder set;
        ScratchFolder elsewhere;
        ::CopyFileW((folder_ + L"span.z01").c_str(), (set.Path() + L"span.z01").c_str(), FALSE);
        ::CopyFileW((folder_ + L"span.zip").c_str(), (set.Path() + L"span.zip").c_str(), FALSE);
        const std::wstring moved = elsewhere.Path() + L"span.z02";
        ::CopyFileW((folder_ + L"span.z02").c_str(), moved.c_str(), FALSE);
        Handler opener;
        // The open is expected to succeed although span.z02 is away, so that the question comes up
        // during the extraction. The driver thread does not exist yet, so returning here leaves
        // nothing to join, and 0 matches neither result the callers expect.
        if (OpenAt<Device>(set.Path() + L"span.zip", opener) != 1u) {
            ADD_FAILURE() << "the set does not open";
            return 0;
        }
        // Both handles are taken before the driver starts, so that its search passes over these
        // two windows and finds the question itself.
        const HWND task = mode_.GetProcessingDialog()->GetSafeHwnd();
        const HWND progress = mode_.GetSimpleProgressDialog()->GetSafeHwnd();
        // The question is shown on the test's own thread, which is busy serving it inside Extract.
        // The clicks therefore have to come from a second thread.
        std::thread driver([&] {
            const HWND dialog = DialogTest::WaitForOtherDialog({task, progress}, 30000);
            if (!dialog) {
                ADD_FAILURE() << "nobody asked for the volume";
                return;
            }
            // Read before the new path is typed over it: this is the name the device proposed.
            asked = ItemText(dialog, IDC_FND_PATH);
            DialogTest::Photograph(dialog, shot);
            if (choose) {
                DialogTest::PutText(dialog, IDC_FND_PATH, moved);
                Click(dialog, IDOK);
            } else {
                Click(dialog, IDCANCEL);
            }
        });
        // Forgets the messages of the open, so the callers count only those of the extraction.
        mode_.heard.clear();
        // Tells WaitForJob that the driver deals with the dialogs. It must be set before the job
        // can ask and taken back afterwards, so that the shared support handles the windows of
        // later jobs again.
        promptsDriven_ = true;
        mode_.PushCommandKind(kCommandExtract);
        Handler handler;
        ExtractCommand extract(&handler);
        const ResultWord result = Extract(extract, target);
        mode_.PopCommandKind(kCommandExtract);
        promptsDriven_ = false;
        // Joined before asked is used below, because the driver thread writes it.
        driver.join();
        extract.Finish();
        // Keeps only what follows the last backslash, as the folder is a new scratch folder in
        // each run. If there is no backslash, npos + 1 wraps round to 0 and the whole text stays.
        asked = asked.empty() ? asked : asked.substr(asked.find_last_of(L'\\') + 1);
        return result;
    }

    // Members are built in this order and destroyed in reverse. The registry is redirected before
    // the settings are built and stays so until they are gone, so a test does not touch the user's
    // own options.
    RegistryTest::RedirectedRegistry registry_ {L"EventHandlerTests"};
    ServiceRecord statistics_ {L"sts"};
    // Must stand before settings_ and archives_, which are built with its address.
    Mediator mediator_;
    EnvironmentManager settings_ {&mediator_};
    LogManager log_;
    ArchiveManager archives_ {&mediator_};
    ObCheckListManager scanList_;
    // The real controller with the recorder on top. The tests reach its windows, batch totals and
    // script through this one object.
    Recording<Mode> mode_;
    CWnd main_;
    std::wstring folder_;
    // The test's driver answers the job's prompts itself.
    std::atomic<bool> promptsDriven_ {false};
};

using GuiHandlerTest = HandlerFixture<GUI::Manager>;
using ContextHandlerTest = HandlerFixture<Context::Manager>;
// The tests that show real dialogs run alone on the screen.
using GuiHandlerScreenshot = HandlerFixture<GUI::Manager>;
using ContextHandlerScreenshot = HandlerFixture<Context::Manager>;

// --- job start and end ---------------------------------------------------------------------

TEST_F(GuiHandlerTest, JobStartsBringUpTheirWindowAndTheRestoredArchiveCountsAsItsScan)
{
    // The job type, the messages expected at the start, the kind carried by the simple window's
    // message, the kind of the log's header line, and the messages expected at the end. A job of
    // type 9 is logged with kind 8, the same as a scan of type 8.
    struct Row {
        std::uint32_t jobType;
        std::vector<UINT> atStart;
        std::uint64_t simpleKind;
        std::int32_t headerKind;
        std::vector<UINT> atEnd;
    };
    // Without a worker thread no processing window is asked for.
    const Row rows[] = {
        {1, {WorkerMessage::ShowSimpleProgress}, 0, 1, {WorkerMessage::CloseSimpleProgress}},
        {8, {WorkerMessage::ShowSimpleProgress}, 1, 8, {WorkerMessage::CloseSimpleProgress}},
        {9, {}, 0, 8, {WorkerMessage::FinishProgressPage}},   // its result still fills the gauges
        {3, {}, 0, 3, {WorkerMessage::FinishProgressPage}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.jobType);
        GUI::EventHandler handler;
        BareCommand command(&handler);
        mode_.heard.clear();
        log_.GetCollection().Clear();
        srnd::PhaseBeginRecord begin {row.jobType};
        EXPECT_EQ(1u, handler.OnJobState(&command, &begin));
        EXPECT_EQ(row.atStart, mode_.Numbers());
        // Jobs of type 9 and 3 send nothing at their start here, so there may be no first message
        // to look at.
        if (!row.atStart.empty()) {
            EXPECT_EQ(row.simpleKind, mode_.heard[0].first);
        }
        const auto lines = LogLines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(row.headerKind, lines[0]->kind);
        // Marks the header line, the one that stands for the whole command and not for an entry.
        // It begins with result 1 and does not count as a problem.
        EXPECT_EQ(1, lines[0]->wholeCommand);
        EXPECT_EQ(1u, lines[0]->result);
        EXPECT_EQ(0, log_.GetCollection().GetProblemCount());

        mode_.heard.clear();
        srnd::PhaseEndRecord end {row.jobType, 1};
        // The end of a job comes in two calls, and their messages are compared as one list;
        // together they are expected to send exactly one.
        handler.OnJobResultBegin(&command, &end);
        handler.OnJobResult(&command, &end);
        EXPECT_EQ(row.atEnd, mode_.Numbers());
    }
}

TEST_F(GuiHandlerTest, BatchTotalsLeaveOutTheFirstStageOfATwoStageJobThatSucceeded)
{
    struct Row {
        std::uint32_t jobType;
        std::uint32_t stages;
        ResultWord result;
        bool counted;
    };
    // With stage flags 1, jobs of type 2, 3 and 7 that end with 1 are left out; with flags 2,
    // those of type 4, 5 and 9. The same type 3 is counted once its result is 0x2000000, or when
    // the flags are 2, so type, flags and result decide together.
    const Row rows[] = {
        {3, 0, 1, true},     {3, 1, 1, false},    {3, 1, 0x2000000, true}, {3, 2, 1, true},
        {7, 1, 1, false},    {2, 1, 1, false},    {4, 2, 1, false},        {5, 2, 1, false},
        {9, 2, 1, false},    {4, 1, 1, true},     {6, 2, 3840, true},      {1, 3, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.jobType << " stages " << row.stages << " result " << row.result);
        GUI::EventHandler handler;
        BareCommand command(&handler);
        // The test does not clear the totals between rows, yet expects totals of its own for each.
        // With the batch index at 0 the start of the job has to begin them anew.
        mode_.batchIndex = 0;
        mode_.multiStageFlags = row.stages;
        srnd::PhaseBeginRecord begin {row.jobType};
        handler.OnJobState(&command, &begin);
        // Entries 0 and 1 succeed and entry 2 fails, so a job that counts adds 2 to the successes
        // and 1 to the failures, and one that does not leaves both at 0.
        for (std::uint32_t entry = 0; entry < 3; ++entry) {
            srnd::ItemBeginRecord itemBegin {entry, 2};
            handler.OnItemBegin(&command, &itemBegin);
            srnd::ItemEndRecord itemEnd {entry, 2, entry == 2 ? 0x2000000u : 1u};
            handler.OnItemEnd(&command, &itemEnd);
        }
        srnd::PhaseEndRecord end {row.jobType, row.result};
        handler.OnJobResult(&command, &end);
        EXPECT_EQ(row.counted ? 2u : 0u, mode_.batchSucceeded);
        EXPECT_EQ(row.counted ? 1u : 0u, mode_.batchFailed);
    }
    mode_.multiStageFlags = 0;
}

TEST_F(GuiHandlerTest, AFailedJobIsLoggedWithTheArchiveOrTheVolumeItWrote)
{
    // The archive that is read and the volume that is written get different names, so the text of
    // the log line shows which of the two the handler took.
    archives_.SetCurrentArchivePath(L"C:\\in\\read.zip");
    archives_.SetVolumeName(-1, L"C:\\out\\written.zip");
    struct Row {
        std::uint32_t jobType;
        ResultWord result;
        const wchar_t* text;   // null: no line
    };
    // The written volume is named only for job 4 with 0x1000400; the same job with 0x1000200 names
    // the archive it read. The results 0x4000100 and 1 leave no line at all.
    const Row rows[] = {
        {3, 0x2000000, L"C:\\in\\read.zip"},   {7, 0x2000300, L"C:\\in\\read.zip"},
        {4, 0x1000400, L"C:\\out\\written.zip"}, {4, 0x1000200, L"C:\\in\\read.zip"},
        {5, 0x2001200, L"C:\\in\\read.zip"},   {3, 0x4000100, nullptr},
        {3, 1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.jobType << " " << row.result);
        GUI::EventHandler handler;
        BareCommand command(&handler);
        log_.GetCollection().Clear();
        srnd::PhaseEndRecord end {row.jobType, row.result};
        // OnJobState is not called here, so there is no header line and the failure is the only
        // line a row can leave.
        handler.OnJobResult(&command, &end);
        const auto lines = LogLines();
        if (!row.text) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(std::wstring(row.text), lines[0]->GetText());
        EXPECT_EQ(row.result, lines[0]->result);
        EXPECT_EQ(static_cast<std::int32_t>(row.jobType), lines[0]->category);
        // LogLines has released its own lock by now, so the list of problems needs one again while
        // it is read.
        ActivityCollection::ReadLock hold(log_.GetCollection());
        EXPECT_EQ(1u, log_.GetCollection().GetProblems().size());
    }
}

// --- progress ------------------------------------------------------------------------------

TEST_F(GuiHandlerTest, ProgressIsPostedEveryFifteenMillisecondsFromTheRecordPostedLast)
{
    struct Row {
        DWORD spacing;
        std::vector<std::uint64_t> posted;   // done counts of the records that arrive
    };
    // Eleven events of one entry: done 0, 10, ... 100 of 100.
    const Row rows[] = {
        {10, {0, 20, 40, 60, 80, 100}},
        {20, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {1, {0, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.spacing);
        GUI::EventHandler handler;
        handler.SetTickSource(&TestTick);
        BareCommand command(&handler);
        mode_.heard.clear();
        g_testTick = 5000;
        for (std::uint32_t done = 0; done <= 100; done += 10) {
            srnd::ProgressRecord progress {srnd::kProgressEntry, 0, 100, 0, done, 0};
            EXPECT_EQ(1u, handler.OnProgress(&command, &progress));
            // The clock moves after the event, so the first one falls at 5000 and the others
            // follow at the row's spacing.
            g_testTick += row.spacing;
        }
        // The reports are queued for the window and reach the recorder only when this thread
        // serves its messages.
        Pump();
        std::vector<std::uint64_t> posted;
        for (const Heard& entry : mode_.Of(WorkerMessage::ItemProgress))
            posted.push_back(entry.first);
        EXPECT_EQ(row.posted, posted);
    }
}

TEST_F(GuiHandlerTest, ProgressKindsGoToTheirMessagesAndTotalSizesAreNeverDropped)
{
    GUI::EventHandler handler;
    handler.SetTickSource(&TestTick);
    BareCommand command(&handler);
    // The clock stands still for the whole test. If total sizes were held back like the progress
    // of an entry, only the first of the three would arrive.
    g_testTick = 100;
    // Needs more than 32 bits, so a half that is lost or swapped on the way changes the value seen
    // at the end.
    const std::uint64_t big = 0x123456789ull;
    for (std::uint32_t kind : {0u, 0u, 0u, 1u, 2u, 3u, 7u}) {
        // The record has the total as a low and a high half, followed by the done count in the
        // same form. Here the halves of the total are 0x23456789 and 1.
        srnd::ProgressRecord progress {kind, 0, static_cast<std::uint32_t>(big), static_cast<std::uint32_t>(big >> 32),
                                       0, 0};
        handler.OnProgress(&command, &progress);
    }
    Pump();
    EXPECT_EQ((std::vector<UINT> {WorkerMessage::TotalSize, WorkerMessage::TotalSize, WorkerMessage::TotalSize,
                                  WorkerMessage::ItemProgress, WorkerMessage::ByteProgress,
                                  WorkerMessage::OverallProgress, WorkerMessage::OverallProgress}),
              mode_.Numbers());
    EXPECT_EQ(big, mode_.heard[0].first);
    // The fifth message is the one for byte progress, which carries the total in its second value.
    EXPECT_EQ(big, mode_.heard[4].second);
}

TEST_F(GuiHandlerTest, AWorkersNamesAndProgressComeInItsOrderWithOneWakeUpForTheBatch)
{
    GUI::EventHandler handler;
    handler.SetTickSource(&TestTick);
    BareCommand command(&handler);
    // With the clock standing still, the start and the end of an entry must still come through.
    // They are the reports the test expects to see, 0 and 100 for both names.
    g_testTick = 100;
    mode_.heard.clear();
    // Two entries of a job, each announced and then at its start and end;
    // the window takes nothing meanwhile.
    std::thread worker([&] {
        for (const wchar_t* name : {L"a.txt", L"b.txt"}) {
            mediator_.AnnounceItemName(name, nullptr);
            for (const std::uint32_t done : {0u, 100u}) {
                srnd::ProgressRecord progress {srnd::kProgressEntry, 0, 100, 0, done, 0};
                handler.OnProgress(&command, &progress);
            }
        }
        srnd::ProgressRecord total {srnd::kProgressSevenZip, 0, 200, 0, 200, 0};
        handler.OnProgress(&command, &total);
    });
    // The worker is done before this thread takes a single message, so all names and reports wait
    // together when the counting starts.
    worker.join();
    int messages = 0;
    MSG message;
    // Takes and dispatches the messages of the mediator's window one by one. Dispatching matters:
    // it makes the window empty the whole batch, so a second wake-up would show as a count of 2.
    while (::PeekMessageW(&message, mediator_.GetMessageWindow(), 0, 0, PM_REMOVE)) {
        ++messages;
        ::DispatchMessageW(&message);
    }
    EXPECT_EQ(1, messages) << "one wake-up brings the names and the progress";
    Pump();
    // Names and progress are written into one list of texts, because the order between the two
    // kinds is what counts.
    std::vector<std::wstring> seen;
    for (const Heard& entry : mode_.heard) {
        if (entry.message == WorkerMessage::CurrentItemName)
            seen.push_back(entry.text);
        else if (entry.message == WorkerMessage::ItemProgress)
            seen.push_back(L"entry " + std::to_wstring(entry.first));
        else if (entry.message == WorkerMessage::OverallProgress)
            seen.push_back(L"total " + std::to_wstring(entry.first));
    }
    EXPECT_EQ((std::vector<std::wstring> {L"a.txt", L"entry 0", L"entry 100", L"b.txt", L"entry 0", L"entry 100",
                                          L"total 200"}),
              seen);
}

TEST_F(GuiHandlerTest, AWorkerThatKeepsQueuingPostsNoWakeUpWhileTheWindowsFrameTimerTakesTheQueue)
{
    const HWND window = mediator_.GetMessageWindow();
    const UINT wake = Mediator::kItemNamesQueuedMessage;
    // The wake-ups waiting in the queue; the frame timer's ticks are given
    // below by hand, so that nothing here waits for its period.
    const auto wakeUps = [&] {
        // Removes the wake-ups without dispatching them, so the queued names stay where they are.
        // The test hands the window its wake-up itself with SendMessage when it wants them taken.
        int count = 0;
        MSG message;
        while (::PeekMessageW(&message, window, wake, wake, PM_REMOVE))
            ++count;
        return count;
    };
    // Announces the names on another thread, as a worker does, and joins it, so that they are all
    // queued when the call returns.
    const auto queue = [&](std::initializer_list<const wchar_t*> names) {
        std::thread worker([&] {
            for (const wchar_t* name : names)
                mediator_.AnnounceItemName(name, nullptr);
        });
        worker.join();
    };
    // SendMessage calls the window procedure directly and returns when the tick has been dealt
    // with, so the check that follows sees its effect.
    const auto tick = [&] { ::SendMessageW(window, WM_TIMER, Mediator::kItemFrameTimer, 0); };
    mode_.heard.clear();

    queue({L"a.txt"});
    EXPECT_EQ(1, wakeUps()) << "the first name of a quiet queue wakes the window";
    ::SendMessageW(window, wake, 0, 0);
    queue({L"b.txt", L"c.txt"});
    EXPECT_EQ(0, wakeUps()) << "behind a wake-up taken the frame timer runs";
    // This tick takes b.txt and c.txt. As it found something, the timer goes on and d.txt needs no
    // wake-up either.
    tick();
    EXPECT_EQ(0, wakeUps());
    queue({L"d.txt"});
    EXPECT_EQ(0, wakeUps()) << "a frame that took names keeps the timer";
    // Two ticks are needed: the first takes d.txt, the second finds the queue empty and stops the
    // timer. Only then does e.txt have to wake the window again.
    tick();
    tick();
    queue({L"e.txt"});
    EXPECT_EQ(1, wakeUps()) << "a frame with nothing queued stops the timer, and the next name wakes the window";
    ::SendMessageW(window, wake, 0, 0);

    std::vector<std::wstring> seen;
    for (const Heard& entry : mode_.heard)
        if (entry.message == WorkerMessage::CurrentItemName)
            seen.push_back(entry.text);
    // The names came partly through wake-ups and partly through ticks, and must still arrive once
    // each and in the order they were queued.
    EXPECT_EQ((std::vector<std::wstring> {L"a.txt", L"b.txt", L"c.txt", L"d.txt", L"e.txt"}), seen);
    Pump();
}

TEST_F(GuiHandlerTest, TheSimpleProgressWindowsCancelStopsAScanAndNothingElse)
{
    GUI::EventHandler handler;
    BareCommand command(&handler);
    mode_.GetSimpleProgressDialog()->SetCancelled(true);
    // The cancel of the simple window is looked at only for progress of the archive kind. The
    // entry report that follows, with the same numbers and the flag still set, gets 1.
    srnd::ProgressRecord scan {srnd::kProgressArchive, 0, 100, 0, 50, 0};
    EXPECT_EQ(Result::Cancelled, handler.OnProgress(&command, &scan));
    srnd::ProgressRecord entry {srnd::kProgressEntry, 0, 100, 0, 50, 0};
    EXPECT_EQ(1u, handler.OnProgress(&command, &entry));
    mode_.GetSimpleProgressDialog()->SetCancelled(false);
    Pump();
}

TEST_F(GuiHandlerScreenshot, PauseInTheProcessingWindowHoldsTheJobAtItsNextProgressEvent)
{
    GUI::EventHandler handler;
    BareCommand command(&handler);
    // Counted on the worker thread and read by the driver, hence atomic.
    std::atomic<int> reported {0};
    // The body of the job runs on the worker thread. It sends up to 300 reports about a
    // millisecond apart and counts one only after OnProgress has returned, so a call held by the
    // pause leaves the counter where it is.
    command.execute = [&](CommandTest::TestCommand& self, srnd::WorkSpace&) -> ResultWord {
        srnd::PhaseBeginRecord begin {srnd::kPhaseTest};
        self.OnJobState(&begin);
        for (std::uint32_t i = 0; i < 300; ++i) {
            srnd::ProgressRecord progress {srnd::kProgressEntry, 0, 1000, 0, i, 0};
            if (self.OnProgress(&progress) == Result::Cancelled)
                return Result::Cancelled;
            ++reported;
            ::Sleep(1);
        }
        srnd::PhaseEndRecord end {srnd::kPhaseTest, 1};
        self.OnJobResult(&end);
        return 1;
    };
    int whilePaused = -1;
    int laterWhilePaused = -2;
    bool resumed = false;
    std::thread driver([&] {
        // Waits until the job is well under way, so that Pause is not clicked before the
        // processing window works for this job.
        WaitUntil([&] { return reported.load() >= 20; });
        const HWND processing = mode_.GetProcessingDialog()->GetSafeHwnd();
        Click(processing, IDOK);   // Pause
        // The click takes effect at the job's next report, so the driver waits until the counter
        // has not moved for 50 ms. A running job would have sent many reports in that time.
        WaitUntil([&] {
            const int seen = reported.load();
            ::Sleep(50);
            return reported.load() == seen;
        });
        whilePaused = reported.load();
        DialogTest::Photograph(processing, L"handler-paused");
        ::Sleep(100);
        // Read a second time after another 100 ms, to tell a job that is held from one that is
        // merely slow.
        laterWhilePaused = reported.load();
        Click(processing, IDOK);   // Resume
        // All 300 reports have to arrive after the second click on the same button, so none of
        // them is lost through the pause.
        resumed = WaitUntil([&] { return reported.load() == 300; });
    });
    ASSERT_TRUE(Base::IsSuccess(command.Start()));
    ASSERT_TRUE(Base::IsSuccess(archives_.Dispatch(&command)));
    WaitForJob(command);
    driver.join();
    EXPECT_LT(whilePaused, 300);
    // At most the report under way when Pause came gets through.
    EXPECT_LE(laterWhilePaused - whilePaused, 1) << "the counter stands still while paused";
    EXPECT_LT(laterWhilePaused, 300);
    EXPECT_TRUE(resumed);
    EXPECT_EQ(1u, command.GetResult());
    EXPECT_TRUE(mode_.GetProcessingDialog()->IsFinished());
    EXPECT_TRUE(command.GetWorker()->GetPauseGate().IsSet()) << "the window lets the worker go when the task ends";
}

// --- overwriting ------------------------------------------------------------------------------

TEST_F(GuiHandlerTest, ConfirmOverwriteFollowsTheStoredChoiceWhenItAppliesToAll)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    GUI::EventHandler opener;
    ASSERT_EQ(1u, Open<GUIArchiveDevice>(L"tree.zip", opener));
    ScratchFolder target;
    const std::wstring existing = target.Path() + L"readme.txt";
    // Its four bytes are checked further down as the size shown for the existing file.
    WriteFile(existing, "mine");

    GUI::EventHandler handler;
    BareCommand command(&handler);
    // The command has to be started to have a work space, from which the size and time of the
    // entry are read.
    ASSERT_TRUE(Base::IsSuccess(command.Start()));
    Common::Helper::FileInfoList entries = command.GetWorkSpace()->GetFileList();
    std::uint32_t readme = 0;
    for (std::uint32_t i = 0; i < entries.GetCount(); ++i)
        if (std::wstring(entries.GetAt(i).GetPath()) == L"docs\\readme.txt" ||
            std::wstring(entries.GetAt(i).GetPath()) == L"docs/readme.txt")
            readme = i;
    // The existing file is dated an hour before or after this time, so which of the two is newer
    // is never in doubt.
    const std::int64_t entryTime = entries.GetAt(readme).GetWriteTime();

    struct Row {
        std::int32_t action;
        std::int32_t rule;
        bool existingNewer;
        ResultWord expected;
    };
    // Action 0 answers 257 and action 2 asks for a new name, whatever the times are. Action 1
    // looks at the rule: rule 1 overwrites only a file older than the entry, rule 2 only a newer
    // one, and rules 0 and 5 overwrite either way.
    const Row rows[] = {
        {0, 1, true, 257},  {0, 2, false, 257}, {2, 1, true, kNewName}, {2, 0, false, kNewName},
        {1, 1, true, 257},  {1, 1, false, 1},   {1, 2, true, 1},        {1, 2, false, 257},
        {1, 0, true, 1},    {1, 5, false, 1},
    };
    settings_.GetStorage().SetBool(Option::ReplaceDialogAll, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "action " << row.action << " rule " << row.rule << " newer "
                                        << row.existingNewer);
        settings_.GetStorage().SetInt(Option::ReplaceDialogDoType, row.action);
        settings_.GetStorage().SetInt(Option::ReplaceDialogOverwriteType, row.rule);
        srnd::PhaseBeginRecord begin {3};
        handler.OnJobState(&command, &begin);   // takes apply-to-all from the settings
        SetWriteTime(existing, entryTime + (row.existingNewer ? 3600 : -3600));
        mode_.heard.clear();
        EXPECT_EQ(row.expected, handler.ConfirmOverwrite(&command, readme, existing.c_str()));
        EXPECT_TRUE(mode_.Of(WorkerMessage::Overwrite).empty()) << "no prompt";
    }

    // Without apply-to-all the prompt asks with the stored choice; its cancel
    // followed by "go on" asks again, and the answer's apply-to-all stays.
    settings_.GetStorage().SetBool(Option::ReplaceDialogAll, 0);
    settings_.GetStorage().SetInt(Option::ReplaceDialogDoType, 1);
    settings_.GetStorage().SetInt(Option::ReplaceDialogOverwriteType, 2);
    srnd::PhaseBeginRecord begin {3};
    handler.OnJobState(&command, &begin);
    mode_.script.scriptOverwrite = true;
    mode_.script.scriptStop = true;
    // Both prompts are cancelled, and the stop question decides. Its first answer, 1, makes the
    // first call return kAskAgain; its second, Cancelled, makes the next call stop the job.
    mode_.script.overwriteAnswers = {Result::Cancelled, Result::Cancelled};
    mode_.script.stopAnswers = {1, Result::Cancelled};
    EXPECT_EQ(kAskAgain, handler.ConfirmOverwrite(&command, readme, existing.c_str()));
    // A reference to the recorder's last prompt, so the checks have to stand before the second
    // call, which writes over it.
    const auto& asked = mode_.lastOverwrite;
    EXPECT_EQ(existing, asked.existingPath);
    EXPECT_EQ(4u, asked.existingSize);
    EXPECT_EQ(entryTime, asked.incomingTime);
    EXPECT_EQ(999u, asked.incomingSize);
    EXPECT_EQ(1, asked.action);
    EXPECT_EQ(2, asked.overwriteType);
    // The name offered for renaming: readme.txt is taken in this folder, so the number goes in
    // front of the extension.
    EXPECT_EQ(target.Path() + L"readme (2).txt", asked.newName);
    EXPECT_EQ(mode_.GetProcessingDialog()->GetSafeHwnd(), asked.owner);
    EXPECT_EQ(Result::Cancelled, handler.ConfirmOverwrite(&command, readme, existing.c_str()));

    // The rename answer goes back to the engine as it is. The stop question has no scripted
    // answers left and would cancel the job if it were asked.
    mode_.script.overwriteAnswers = {kNewName};
    mode_.script.onHeard = [](Heard&) {};
    EXPECT_EQ(kNewName, handler.ConfirmOverwrite(&command, readme, existing.c_str()));

    // A reserved device name and a file that went away.
    EXPECT_EQ(Result::SystemError, handler.ConfirmOverwrite(&command, readme, (target.Path() + L"CON").c_str()));
    // The prompt compares the entry with a file on disk, so a path with no file behind it is an
    // error and not a reason to overwrite.
    EXPECT_EQ(Result::FileNotFound, handler.ConfirmOverwrite(&command, readme, (target.Path() + L"gone.txt").c_str()));
    command.Finish();
}

TEST_F(GuiHandlerTest, FourWayAnswersBecomeTheQuestionsWords)
{
    GUI::EventHandler handler;
    BareCommand command(&handler);
    mode_.script.scriptFourWay = true;
    struct Row {
        std::int32_t answer;
        int yes, all, cancel;
    };
    // Answer 0 means yes, 1 no, 2 yes to all and 3 cancel. Only answer 2 sets all, and it sets yes
    // along with it.
    const Row rows[] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {2, 1, 1, 0}, {3, 0, 0, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        for (bool shortened : {false, true}) {
            mode_.script.fourWayAnswers = {row.answer};
            OverwriteFileQuestion question;
            question.path = L"C:\\out\\x.zip";
            // The odd starting value shows that the handler writes both words for every answer,
            // including those that leave them 0.
            question.yes = 7;
            question.all = 7;
            EXPECT_EQ(1u, shortened ? handler.AskShortenedName(&command, &question)
                                    : handler.AskOverwriteFile(&command, &question));
            EXPECT_EQ(row.yes, question.yes);
            EXPECT_EQ(row.all, question.all);
            EXPECT_EQ(row.cancel, question.cancel);
        }
    }
    // Each of the four rows asks to overwrite first, which is kind 3, and then about the shortened
    // name, kind 2.
    EXPECT_EQ((std::vector<std::int32_t> {3, 2, 3, 2, 3, 2, 3, 2}), mode_.fourWayKinds);
}

// --- passwords --------------------------------------------------------------------------------

TEST_F(GuiHandlerTest, PasswordsAreAskedThreeTimesOrFourWhenTheArchiveCameWithOne)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    GUI::EventHandler opener;
    // The archive opens without a password; only the extraction of its entry needs one.
    ASSERT_EQ(1u, Open<GUIArchiveDevice>(L"aes.zip", opener));
    mode_.script.scriptPasswords = true;
    mode_.script.scriptStop = true;
    mode_.PushCommandKind(kCommandExtract);

    struct Row {
        const char* name;
        std::wstring given;
        std::vector<std::wstring> typed;
        std::vector<std::uint32_t> stopAnswers;
        ResultWord expected;
        std::vector<std::int32_t> retries;   // one per prompt shown
    };
    // With no password given, the first prompt is no retry and three attempts are allowed. A wrong
    // one that came with the archive uses up an attempt of its own, so the first prompt already
    // says retry and the third typed password is the fourth attempt. The last row shows one prompt
    // only, so its second password is not used.
    const Row rows[] = {
        {"three wrong", L"", {L"a", L"b", L"c"}, {}, kWrongPassword, {0, 1, 1}},
        {"right at the third", L"", {L"a", L"b", L"opensesame"}, {}, 1, {0, 1, 1}},
        {"given and wrong", L"wrong", {L"a", L"b", L"c"}, {}, kWrongPassword, {1, 1, 1}},
        {"given, right at the fourth attempt", L"wrong", {L"a", L"b", L"opensesame"}, {}, 1, {1, 1, 1}},
        {"cancel, then stop", L"", {L""}, {Result::Cancelled}, Result::Cancelled, {0}},
        // "Go on" hands the engine the empty password, which it refuses.
        {"cancel, then go on", L"", {L"", L"opensesame"}, {1}, Result::BadArgument, {0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so a secret.txt written by one row cannot be mistaken for the
        // result of the next.
        ScratchFolder target;
        mode_.script.passwords = row.typed;
        // Also sets the password script back to its first entry.
        mode_.script.passwordRetries.clear();
        mode_.script.stopAnswers = row.stopAnswers;
        GUI::EventHandler handler;
        ExtractCommand extract(&handler);
        extract.GivePassword(row.given);
        const ResultWord result = Extract(extract, target.Path());
        EXPECT_EQ(row.expected, result);
        EXPECT_EQ(row.retries, mode_.script.passwordRetries);
        if (result == 1) {
            const std::vector<char> text = ReadFile(target.Path() + L"secret.txt");
            EXPECT_EQ(1024u, text.size());
        } else {
            EXPECT_FALSE(Exists(target.Path() + L"secret.txt"));
        }
        if (result == kWrongPassword) {
            EXPECT_EQ(L"Password doesn't match.", ResultCodeText(result));
            // A password that was refused to the end is not kept for the next job.
            EXPECT_TRUE(mode_.lastPassword.empty());
        }
    }
    mode_.PopCommandKind(kCommandExtract);
}

// Stands in for the answer no one gives when the wait it guards has not ended
// within a generous time, so that a wait without an end fails the test
// instead of hanging it.
class AnswerWatchdog {
public:
    explicit AnswerWatchdog(Mediator& mediator)
        : done_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), thread_([this, &mediator] {
              if (::WaitForSingleObject(done_, 60000) == WAIT_TIMEOUT) {
                  fired_ = true;
                  mediator.GetPromptAnsweredEvent().Set(true);
              }
          })
    {
    }
    // Setting the event ends the thread's wait at once, so a test that goes well does not lose the
    // minute. The thread is joined before the handle it waits on is closed.
    ~AnswerWatchdog()
    {
        ::SetEvent(done_);
        thread_.join();
        ::CloseHandle(done_);
    }
    bool Fired() const { return fired_.load(); }

private:
    HANDLE done_;
    std::atomic<bool> fired_ {false};
    // Has to stay the last member. Members are initialised in the order they are declared, and the
    // thread uses done_ and fired_ as soon as it starts.
    std::thread thread_;
};

// A job whose question is still queued for the window when its command goes,
// or when the workers stop, ends stopped at once: nothing waits for an answer
// no one can give, and the question, reaching the window afterwards, is not
// asked into a record that is gone.
TEST_F(GuiHandlerTest, AQuestionStillQueuedWhenTheJobIsStoppedEndsItAndIsNeverAsked)
{
    mode_.script.scriptPasswords = true;
    mode_.script.passwords = {L"late"};
    mode_.script.scriptStop = true;
    const struct {
        const char* name;
        bool stopWorkers;
    } rows[] = {{"the command goes", false}, {"the workers stop", true}};
    // In the first row destroying the command is what stops the job. In the second the workers are
    // stopped while the command still exists, and it is destroyed afterwards.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        mode_.script.passwordRetries.clear();
        mode_.script.stopAnswers.clear();
        // A known starting text, so that an answer written too late would be seen.
        std::wstring typed = L"untouched";
        std::atomic<ResultWord> answered {0};
        GUI::EventHandler handler;
        // Held by a pointer so that the test can destroy the command in the middle of its job. The
        // text and the answer it captures by reference are declared before it and outlive it.
        auto command = std::make_unique<BareCommand>(&handler);
        // The question is asked from the worker thread, as in a real job, and its answer becomes
        // the result of the job.
        command->execute = [&](CommandTest::TestCommand& self, srnd::WorkSpace&) {
            answered = handler.OnPasswordRequest(&self, L"", typed, 1);
            return answered.load();
        };
        ASSERT_TRUE(Base::IsSuccess(command->Start()));
        ASSERT_EQ(1u, archives_.Dispatch(command.get()));
        // The question is posted; this thread serves no posted message
        // until the job is stopped.
        ASSERT_TRUE(WaitUntil([&] { return mediator_.GetOpenPromptCount() > 0; }, 30000));
        {
            // Lives only while the job is being stopped. Fired is read before the block ends,
            // because the destructor would end the watch.
            AnswerWatchdog watchdog(mediator_);
            if (row.stopWorkers)
                archives_.StopWorkers();
            command.reset();
            EXPECT_FALSE(watchdog.Fired()) << "the stop waited for the question's answer";
        }
        EXPECT_EQ(Result::Cancelled, answered.load());
        // Only now does the window receive the question that was queued. It must drop it: the
        // scripted prompt would have noted a retry and typed "late".
        Pump();
        EXPECT_TRUE(mode_.script.passwordRetries.empty()) << "a question withdrawn was asked";
        EXPECT_NE(L"late", typed);
        EXPECT_EQ(0, mediator_.GetOpenPromptCount());
        // The next row and the end of the fixture find the workers running again.
        if (row.stopWorkers)
            archives_.StartWorkers();
    }
}

// --- every prompt in its real dialog ----------------------------------------------------------

// The questions a job asks, each shown in its real dialog, photographed and
// answered as the user would; the answer comes back to the engine as its word.
TEST_F(GuiHandlerScreenshot, EveryPromptShowsItsDialogAndTheAnswerReachesTheEngine)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    GUI::EventHandler opener;
    ASSERT_EQ(1u, Open<GUIArchiveDevice>(L"tree.zip", opener));
    ScratchFolder target;
    const std::wstring existing = target.Path() + L"readme.txt";
    WriteFile(existing, "mine");
    SetWriteTime(existing, 1700000000);

    GUI::EventHandler handler;
    BareCommand command(&handler);
    ASSERT_TRUE(Base::IsSuccess(command.Start()));
    const Common::Helper::FileInfoList entries = command.GetWorkSpace()->GetFileList();
    // Starts at the count, which is no valid index, so the check below fails if the entry is not
    // in the archive instead of quietly using entry 0.
    std::uint32_t readme = entries.GetCount();
    for (std::uint32_t i = 0; i < entries.GetCount(); ++i)
        if (std::wstring(entries.GetAt(i).GetPath()) == L"docs\\readme.txt")
            readme = i;
    ASSERT_LT(readme, entries.GetCount());
    // Apply-to-all is switched off so that ConfirmOverwrite has to ask. The job start below reads
    // the setting, so the order matters.
    settings_.GetStorage().SetBool(Option::ReplaceDialogAll, 0);
    settings_.GetStorage().SetInt(Option::ReplaceDialogDoType, 0);
    srnd::PhaseBeginRecord begin {3};
    handler.OnJobState(&command, &begin);
    const HWND processing = mode_.GetProcessingDialog()->GetSafeHwnd();
    const HWND simple = mode_.GetSimpleProgressDialog()->GetSafeHwnd();

    // Runs the operation on a worker thread while the driver answers the
    // dialogs it raises, in turn.
    struct Step {
        const wchar_t* shot;
        std::function<void(HWND)> answer;
    };
    // Three threads take part: the operation blocks on a worker, this thread serves the dialogs,
    // and the driver looks for them and clicks. The steps must be listed in the order the dialogs
    // appear.
    const auto run = [&](const std::function<ResultWord()>& operation, const std::vector<Step>& steps) {
        ResultWord result = 0;
        std::thread driver([&] {
            // The dialog just answered is left out of the next search, so that a window still
            // closing is not taken for the next question.
            HWND previous = nullptr;
            for (const Step& step : steps) {
                const HWND dialog = DialogTest::WaitForOtherDialog({processing, simple, previous}, 30000);
                if (!dialog) {
                    ADD_FAILURE() << "no dialog for " << testing::PrintToString(std::wstring(step.shot));
                    return;
                }
                DialogTest::Photograph(dialog, step.shot);
                step.answer(dialog);
                // Waits for the dialog to go before the next step begins; after ten seconds it
                // goes on regardless.
                WaitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, 10000);
                previous = dialog;
            }
        });
        RunWhilePumping([&] { result = operation(); });
        driver.join();
        return result;
    };

    // The password prompt: what is typed is the password tried.
    std::wstring typed;
    EXPECT_EQ(1u, run([&] { return handler.OnPasswordRequest(&command, L"", typed, 1); },
                      {{L"handler-password-prompt", [](HWND dialog) {
                            DialogTest::PutText(dialog, IDC_QPW_PASSWORD, L"opensesame");
                            Click(dialog, IDOK);
                        }}}));
    EXPECT_EQ(L"opensesame", typed);
    // The controller keeps the accepted text as the last password.
    EXPECT_EQ(L"opensesame", mode_.lastPassword);

    // A later attempt says the last one was wrong; its Cancel brings the
    // processing window's stop question, whose Yes stops the job.
    std::wstring again;
    // The last argument is the number of the attempt; 2 makes the prompt speak of a wrong
    // password. Two dialogs follow one another here, so two steps are given.
    EXPECT_EQ(Result::Cancelled, run([&] { return handler.OnPasswordRequest(&command, L"", again, 2); },
                                     {{L"handler-password-retry", [](HWND dialog) { Click(dialog, IDCANCEL); }},
                                      {L"handler-stop-question", [](HWND box) { Click(box, IDYES); }}}));
    EXPECT_TRUE(again.empty());

    // The overwrite prompt shows both files; Overwrite answers 1.
    EXPECT_EQ(1u, run([&] { return handler.ConfirmOverwrite(&command, readme, existing.c_str()); },
                      {{L"handler-overwrite-prompt", [](HWND dialog) {
                            ClickButton(dialog, IDC_RPL_OVERWRITE);
                            Click(dialog, IDOK);
                        }}}));

    // The two four-way questions.
    OverwriteFileQuestion question;
    // Kept in a variable of its own because the question holds only a pointer to the characters.
    const std::wstring archive = target.Path() + L"backup.zip";
    question.path = archive.c_str();
    EXPECT_EQ(1u, run([&] { return handler.AskOverwriteFile(&command, &question); },
                      {{L"handler-overwrite-file", [](HWND box) { Click(box, IDC_FWB_ALL); }}}));
    EXPECT_EQ(1, question.yes);
    EXPECT_EQ(1, question.all);
    OverwriteFileQuestion shortened;
    const std::wstring longName = target.Path() + std::wstring(120, L'n') + L".zip";
    shortened.path = longName.c_str();
    // Starts at 1, so that the 0 found afterwards must have been written by the handler for the No
    // answer.
    shortened.yes = 1;
    EXPECT_EQ(1u, run([&] { return handler.AskShortenedName(&command, &shortened); },
                      {{L"handler-shortened-name", [](HWND box) { Click(box, IDC_FWB_NO); }}}));
    EXPECT_EQ(0, shortened.yes);
    EXPECT_EQ(0, shortened.cancel);

    // The version an archive needs.
    VersionPrompt version;
    version.value = 1;   // the job may go on without an update
    EXPECT_EQ(1u, run([&] { return handler.OnVersionRequired(&command, &version); },
                      {{L"handler-version-required", [](HWND dialog) { Click(dialog, IDCANCEL); }}}));
    EXPECT_EQ(VersionPrompt::kCancel, version.answer);
    // Every question has been withdrawn from the mediator's count once it was answered; one left
    // over would look like a job that is still asking.
    EXPECT_EQ(0, mediator_.GetOpenPromptCount());
    command.Finish();
}

// --- a whole extraction --------------------------------------------------------------------

TEST_F(GuiHandlerTest, ExtractingATreeSendsTheMessagesInOrderAndLogsEveryEntry)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    GUI::EventHandler opener;
    ASSERT_EQ(1u, Open<GUIArchiveDevice>(L"tree.zip", opener));
    EXPECT_EQ((std::vector<UINT> {WorkerMessage::ShowSimpleProgress, WorkerMessage::CloseSimpleProgress}),
              [&] {
                  // Only the two window messages are compared. The open can also send progress in
                  // between, and how much depends on its speed.
                  std::vector<UINT> windows;
                  for (UINT number : mode_.Numbers())
                      if (number == WorkerMessage::ShowSimpleProgress || number == WorkerMessage::CloseSimpleProgress)
                          windows.push_back(number);
                  return windows;
              }());

    // The host compares this folder with unzip's extraction afterwards.
    const std::wstring target = folder_ + L"wine-tree\\";
    // Empty, also when the test runs again over the same archives: files of
    // an earlier run would make the extraction ask about each of them.
    MektoTest::RemoveTree(folder_ + L"wine-tree");
    ::CreateDirectoryW(target.c_str(), nullptr);
    // The folder against which the top-level files and folders for the scan list are worked out.
    mode_.currentTargetFolder = target;
    mode_.heard.clear();
    log_.GetCollection().Clear();
    mode_.PushCommandKind(kCommandExtract);
    GUI::EventHandler handler;
    ExtractCommand extract(&handler);
    // The worker waits at its pause gate once the result is shown.
    int gateAtResult = -1;
    // Runs on the window's thread while the result message is being delivered, so it sees the gate
    // at that very moment. The value stays -1 if no result comes, which fails the check as well.
    mode_.script.onHeard = [&](Heard& entry) {
        if (entry.message == WorkerMessage::JobResult && extract.GetWorker())
            gateAtResult = extract.GetWorker()->GetPauseGate().IsSet() ? 1 : 0;
    };
    ASSERT_EQ(1u, Extract(extract, target));
    // The hook refers to local variables of this test and is removed before anything else can call
    // it.
    mode_.script.onHeard = nullptr;
    mode_.PopCommandKind(kCommandExtract);
    EXPECT_EQ(0, gateAtResult) << "the pause event is reset before the result goes to the window";

    std::vector<UINT> order;
    std::vector<std::wstring> names;
    for (const Heard& entry : mode_.heard) {
        // Progress messages are left out, as their number depends on how fast the job runs; the
        // four kinds kept here must come in one fixed order.
        if (entry.message == WorkerMessage::ShowProcessing || entry.message == WorkerMessage::CurrentItemName ||
            entry.message == WorkerMessage::FinishProgressPage || entry.message == WorkerMessage::JobResult)
            order.push_back(entry.message);
        if (entry.message == WorkerMessage::CurrentItemName)
            names.push_back(entry.text);
    }
    const Common::Helper::FileInfoList entries = archives_.GetCurrentWorkSpace()->GetFileList();
    // One message for the processing window, a name for each entry, the end of the progress page,
    // and the result last.
    std::vector<UINT> expected {WorkerMessage::ShowProcessing};
    for (std::uint32_t i = 0; i < entries.GetCount(); ++i)
        expected.push_back(WorkerMessage::CurrentItemName);
    expected.push_back(WorkerMessage::FinishProgressPage);
    expected.push_back(WorkerMessage::JobResult);
    EXPECT_EQ(expected, order);
    std::vector<std::wstring> entryNames;
    for (std::uint32_t i = 0; i < entries.GetCount(); ++i)
        entryNames.push_back(entries.GetAt(i).GetPath());
    EXPECT_EQ(entryNames, names);
    EXPECT_TRUE(mode_.GetProcessingDialog()->IsFinished());

    // The header line, then one per entry with its number and folder flag.
    const auto lines = LogLines();
    // One header line and one line per entry, folders included.
    ASSERT_EQ(entries.GetCount() + 1, lines.size());
    EXPECT_EQ(1, lines[0]->wholeCommand);
    EXPECT_EQ(3, lines[0]->kind);
    EXPECT_EQ(1u, lines[0]->result);
    for (std::uint32_t i = 0; i < entries.GetCount(); ++i) {
        SCOPED_TRACE(entryNames[i]);
        const ActivityLog& line = *lines[i + 1];
        EXPECT_EQ(kCommandExtract, line.kind);
        EXPECT_EQ(static_cast<std::int32_t>(i), line.entryIndex);
        EXPECT_EQ(0, line.archiveIndex);
        // The lowest bit of the attributes is the folder flag, and the log line carries it as 0 or
        // 1.
        EXPECT_EQ(static_cast<std::int32_t>(entries.GetAt(i).GetAttributes() & 1u), line.isFolder);
        EXPECT_TRUE(ActivityLog::IsPlainSuccess(line.result));
    }
    // What the job made below the target went to the antivirus hand-over's list.
    EXPECT_EQ((std::vector<std::wstring> {target + L"big.bin", target + L"docs"}), scanList_.GetScanList());
}

// The worker does not wait for the window at every entry: while the window is
// still busy with the name of the first small entry after big.bin, the
// worker begins the following entries, and the window gets every name once,
// in order, before the job's end.
TEST_F(GuiHandlerTest, TheWorkerGoesOnWhileTheWindowIsBusyWithAnEntryName)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    GUI::EventHandler opener;
    ASSERT_EQ(1u, Open<GUIArchiveDevice>(L"tree.zip", opener));
    const Common::Helper::FileInfoList entries = archives_.GetCurrentWorkSpace()->GetFileList();
    const std::size_t count = entries.GetCount();
    // There must be entries after the one at which the window is held, or nothing would show that
    // the worker went on.
    ASSERT_GE(count, 3u);
    ScratchFolder target;
    mode_.heard.clear();
    log_.GetCollection().Clear();
    bool waited = false;
    std::size_t linesSeen = 0;
    // Blocks the window's thread on purpose, once, at the first name that is not big.bin. It polls
    // the log for up to twenty seconds, 2000 rounds of 10 ms, while the worker is expected to
    // reach the last entry by itself.
    mode_.script.onHeard = [&](Heard& entry) {
        if (waited || entry.message != WorkerMessage::CurrentItemName || entry.text == L"big.bin")
            return;
        waited = true;
        // The header line and one per entry begun: the last entry's line
        // shows the worker got there without this window.
        for (int round = 0; round < 2000; ++round) {
            linesSeen = LogLines().size();
            if (linesSeen == count + 1)
                break;
            ::Sleep(10);
        }
    };
    mode_.PushCommandKind(kCommandExtract);
    GUI::EventHandler handler;
    ExtractCommand extract(&handler);
    EXPECT_EQ(1u, Extract(extract, target.Path()));
    mode_.PopCommandKind(kCommandExtract);
    mode_.script.onHeard = nullptr;
    EXPECT_TRUE(waited);
    // A worker that waited for the window would have logged only the header and the entries begun
    // so far, and the polling would have run out.
    EXPECT_EQ(count + 1, linesSeen) << "the worker waited for the window at an entry";

    std::vector<std::wstring> names;
    std::size_t lastName = 0;
    std::size_t jobEnd = 0;
    for (std::size_t i = 0; i < mode_.heard.size(); ++i) {
        if (mode_.heard[i].message == WorkerMessage::CurrentItemName) {
            names.push_back(mode_.heard[i].text);
            lastName = i;
        }
        // Takes the first such message only; a later one would let a name that came after the end
        // of the job go unnoticed.
        if (mode_.heard[i].message == WorkerMessage::FinishProgressPage && !jobEnd)
            jobEnd = i;
    }
    std::vector<std::wstring> entryNames;
    for (std::uint32_t i = 0; i < count; ++i)
        entryNames.push_back(entries.GetAt(i).GetPath());
    EXPECT_EQ(entryNames, names);
    EXPECT_LT(lastName, jobEnd);
}

TEST_F(GuiHandlerTest, CancelInsideAnEntryRemovesOnlyTheFileThisJobWrote)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    GUI::EventHandler opener;
    ASSERT_EQ(1u, Open<GUIArchiveDevice>(L"tree.zip", opener));
    ScratchFolder target;
    // Has the same name as the entry, so the prompt comes up and the job writes its own copy next
    // to it.
    const std::wstring mine = target.Path() + L"big.bin";
    WriteFile(mine, "the user's own big.bin");

    // The overwrite prompt is answered "Rename", and the processing window's
    // cancel comes while the renamed entry is half written.
    mode_.script.scriptOverwrite = true;
    mode_.script.overwriteAnswers = {kNewName};
    settings_.GetStorage().SetBool(Option::ReplaceDialogAll, 0);
    // Sets the flag that a click on Cancel sets, at the moment the entry is announced. The worker
    // sees it at one of its next reports, while big.bin is still being written.
    mode_.script.onHeard = [this](Heard& entry) {
        if (entry.message == WorkerMessage::CurrentItemName && entry.text == L"big.bin")
            mode_.GetProcessingDialog()->cancelRequested = true;
    };
    mode_.PushCommandKind(kCommandExtract);
    GUI::EventHandler handler;
    ExtractCommand extract(&handler);
    EXPECT_EQ(Result::Cancelled, Extract(extract, target.Path()));
    mode_.PopCommandKind(kCommandExtract);
    mode_.script.onHeard = nullptr;

    EXPECT_FALSE(Exists(target.Path() + L"big (2).bin"));
    // The user's file must survive with its content unchanged: removing by the name of the entry
    // instead of the renamed path would delete it.
    const std::vector<char> kept = ReadFile(mine);
    EXPECT_EQ(std::string("the user's own big.bin"), std::string(kept.begin(), kept.end()));
    // The file registered for removal is the renamed one the job wrote.
    ASSERT_EQ(1u, extract.GetTempHandler().GetCount());
    EXPECT_EQ(target.Path() + L"big (2).bin", extract.GetTempHandler().GetItem(0)->GetPath());
}

TEST_F(GuiHandlerTest, CancelInsideAnEntryWhoseFolderNameWasMadeSafeRemovesTheSafeFile)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    GUI::EventHandler opener;
    ASSERT_EQ(1u, Open<GUIArchiveDevice>(L"badname.zip", opener));
    ScratchFolder target;
    // Searches for the file name only, since the entry's path has in front of it the folder whose
    // name has to be changed.
    mode_.script.onHeard = [this](Heard& entry) {
        if (entry.message == WorkerMessage::CurrentItemName && entry.text.find(L"big.bin") != std::wstring::npos)
            mode_.GetProcessingDialog()->cancelRequested = true;
    };
    mode_.PushCommandKind(kCommandExtract);
    // The main window's extract command, which retries "a|b" as "a_b".
    GUI::CmdExtract extract;
    // This command brings its own handler and its own way of making names safe, so the fixture's
    // Extract, which takes the plain command, cannot be used.
    ResultWord result = extract.StartWithStatistics(false, target.Path());
    if (Base::IsSuccess(result)) {
        // Only the first entry is extracted, and the cancel falls into it.
        extract.AddItem(0);
        result = archives_.Dispatch(&extract);
        if (Base::IsSuccess(result)) {
            WaitForJob(extract);
            result = extract.GetResult();
        }
    }
    mode_.PopCommandKind(kCommandExtract);
    mode_.script.onHeard = nullptr;
    EXPECT_EQ(Result::Cancelled, result);
    ASSERT_EQ(1u, extract.GetTempHandler().GetCount());
    // The path registered for removal must be the one really written, with a_b. The name from the
    // archive leads to no file on disk and the half-written one would stay.
    EXPECT_EQ(target.Path() + L"a_b\\big.bin", extract.GetTempHandler().GetItem(0)->GetPath());
    extract.Finish();
    EXPECT_FALSE(Exists(target.Path() + L"a_b\\big.bin"));
}

// --- errors -------------------------------------------------------------------------------------

TEST_F(GuiHandlerTest, AnOpenStopsOnErrorsUnlessTheFormatToleratesDamage)
{
    GUI::EventHandler handler;
    BareCommand command(&handler);
    ASSERT_TRUE(Base::IsSuccess(command.Start()));
    mode_.PushCommandKind(kCommandOpen);
    srnd::ErrorRecord error {0, 1, 0x2000200, 0, 0, 0};
    // An empty work space has no format that tolerates anything.
    EXPECT_EQ(Result::Cancelled, handler.OnError(&command, &error));
    // This one word lets the open go on even without a format that tolerates damage.
    srnd::ErrorRecord notReady {0, 1, 0x2000F00, 0, 0, 0};
    EXPECT_EQ(1u, handler.OnError(&command, &notReady));
    mode_.PopCommandKind(kCommandOpen);
    command.Finish();

    // Returns instead of skipping, because the checks above need no archives and have already run.
    if (!UseArchives())
        return;
    GUI::EventHandler opener;
    ASSERT_EQ(1u, Open<GUIArchiveDevice>(L"crc.zip", opener));
    BareCommand onZip(&handler);
    ASSERT_TRUE(Base::IsSuccess(onZip.Start()));
    mode_.PushCommandKind(kCommandOpen);
    // The same record as before, now with a ZIP work space: the answer turns from Cancelled to 1
    // through the format alone.
    EXPECT_EQ(1u, handler.OnError(&onZip, &error)) << "ZIP restores damaged archives";
    mode_.PopCommandKind(kCommandOpen);
    onZip.Finish();
}

// A handler that notes each error the engine raised and what it answered.
template <class Handler>
struct ErrorNoting : Handler {
    std::vector<std::pair<ResultWord, ResultWord>> errors;   // the error's word, the answer
    ResultWord OnError(ArcCmdBase* command, srnd::ErrorRecord* record) override
    {
        // The real handler decides and its answer goes back unchanged, so the open behaves as it
        // does without the noting.
        const ResultWord answer = Handler::OnError(command, record);
        errors.push_back({record ? record->result : 0u, answer});
        return answer;
    }
};

// A whole open of a damaged ZIP the host made: the engine reports the damage
// while opening, the handler lets the open go on because ZIP tolerates
// damage, and the open ends with a notice, lists the entries it could read
// and raises no box.
TEST_F(GuiHandlerTest, OpeningADamagedZipGoesOnWithWhatCouldBeRead)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    ErrorNoting<GUI::EventHandler> opener;
    const ResultWord opened = Open<GUIArchiveDevice>(L"damaged.zip", opener);
    // Neither 1 nor a failure that leaves nothing to show: the entries below are read although the
    // word is not the plain success.
    EXPECT_EQ(0x2000003u, opened) << "the open ends with its notice";
    const Common::Helper::FileInfoList entries = archives_.GetCurrentWorkSpace()->GetFileList();
    ASSERT_FALSE(entries.IsEmpty());
    EXPECT_EQ(1u, entries.GetCount()) << "the record after the broken one is lost";
    // Exactly one error is reported, and it is answered with 1, which lets the open go on.
    const std::vector<std::pair<ResultWord, ResultWord>> reported {{0x2000200, 1}};
    EXPECT_EQ(reported, opener.errors) << "the damage is reported, and ZIP tolerates it";
    // A null result means that no dialog or box is open besides the two progress windows.
    EXPECT_EQ(nullptr, DialogTest::FindOtherDialog({mode_.GetProcessingDialog()->GetSafeHwnd(),
                                                    mode_.GetSimpleProgressDialog()->GetSafeHwnd()}));
}

// The same damage in a format that does not tolerate it: the test format
// "Scripted" (built for the tests only) reads an archive in part, and the
// handler stops the open with 3840.
TEST_F(GuiHandlerTest, OpeningADamagedArchiveStopsWhenItsFormatDoesNotTolerateDamage)
{
    const std::wstring plugin = std::wstring(MEKTO_BINARY_DIR) + L"\\testplugins\\engine\\Scripted.dll";
    // Windows keeps one copy of a library per process. The module loaded here is therefore the one
    // the engine loads below, and what the test sets through its functions reaches the engine's
    // format.
    const HMODULE module = ::LoadLibraryW(plugin.c_str());
    ASSERT_NE(nullptr, module);
    const auto configure = reinterpret_cast<srnd::Testing::ScriptedConfigure>(
        reinterpret_cast<void*>(::GetProcAddress(module, "Scripted_Configure")));
    const auto markDamaged = reinterpret_cast<srnd::Testing::ScriptedMarkDamaged>(
        reinterpret_cast<void*>(::GetProcAddress(module, "Scripted_MarkDamaged")));
    ASSERT_TRUE(configure && markDamaged);
    ASSERT_EQ(1u, archives_.GetEngine()->GetFormats().LoadModule(plugin.c_str()));
    ScratchFolder folder;
    const std::wstring path = folder.Path() + L"broken.scr";
    WriteFile(path, std::string(1000, 'x'));

    struct Row {
        std::uint32_t damaged;
        ResultWord opened;
        std::vector<std::pair<ResultWord, ResultWord>> errors;
    };
    // The two rows differ only in the damage mark. With it the open stops and the one error is
    // answered with Cancelled; without it the open ends with 1 and no error is raised, so the
    // script alone does not cause the stop.
    const Row rows[] = {{1, Result::Cancelled, {{0x2000200, Result::Cancelled}}}, {0, 1, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.damaged);
        srnd::Testing::ScriptedStep steps[1];
        steps[0].answer = 0x2000501;
        steps[0].entryPath = L"a.txt";
        // Called again for each row before the open, as the format reads from this script while
        // the archive is being opened.
        configure(L"[01]", steps, 1, 1);
        markDamaged(row.damaged);
        ErrorNoting<GUI::EventHandler> opener;
        EXPECT_EQ(row.opened, OpenAt<GUIArchiveDevice>(path, opener));
        EXPECT_EQ(row.errors, opener.errors);
    }
    EXPECT_EQ(nullptr, DialogTest::FindOtherDialog({mode_.GetProcessingDialog()->GetSafeHwnd(),
                                                    mode_.GetSimpleProgressDialog()->GetSafeHwnd()}));
    ::FreeLibrary(module);
}

TEST_F(GuiHandlerTest, EntryErrorsAndArchiveWarningsReachTheLog)
{
    GUI::EventHandler handler;
    BareCommand command(&handler);
    // The kind is test here, so an error does not go through the rule for opens.
    mode_.PushCommandKind(kCommandTest);
    srnd::ItemBeginRecord begin {0, 6};
    handler.OnItemBegin(&command, &begin);
    srnd::ItemEndRecord end {0, 6, 1};
    handler.OnItemEnd(&command, &end);
    srnd::ErrorRecord failed {0, 2, 0x2000000, 0, 0, 0};
    handler.OnError(&command, &failed);
    srnd::ErrorRecord warning {0, 1, 0x203, 0, 0, 0};
    handler.OnError(&command, &warning);
    srnd::ErrorRecord plain {0, 1, 0x201, 0, 0, 0};
    handler.OnError(&command, &plain);
    mode_.PopCommandKind(kCommandTest);
    const auto lines = LogLines();
    // Of the calls above only two leave a line: the failure 0x2000000 and the warning 0x203. The
    // warning 0x201 is not logged, nor does the entry that ended well add a line to these two.
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(0x2000000u, lines[0]->result);
    EXPECT_EQ(0x203u, lines[1]->result);
    EXPECT_EQ(2, log_.GetCollection().GetProblemCount());
}

TEST_F(GuiHandlerScreenshot, AFileInUseAsksToRetryInTheMainWindowAndStopsTheShellJob)
{
    ScratchFolder folder;
    const std::wstring held = folder.Path() + L"held.txt";
    WriteFile(held, "x");
    // Without an entry record the box names the archive the job works on.
    archives_.SetCurrentArchivePath(held);
    GUI::EventHandler handler;
    BareCommand command(&handler);
    ASSERT_TRUE(Base::IsSuccess(command.Start()));

    // The same error is raised twice: Retry must give kRetry, and Cancel 3072.
    for (int answer : {IDRETRY, IDCANCEL}) {
        ResultWord result = 0;
        std::wstring text;
        std::thread driver([&] {
            const HWND box = WaitForDialog({mode_.GetProcessingDialog()->GetSafeHwnd()});
            ASSERT_NE(nullptr, box);
            // Read before the click, as the box is gone afterwards.
            text = MessageBoxText(box);
            if (answer == IDRETRY)
                DialogTest::Photograph(box, L"handler-file-in-use");
            Click(box, answer);
        });
        // The handler waits for the box on another thread while this one shows it.
        RunWhilePumping([&] {
            srnd::ErrorRecord error {0, 2, Result::SharingViolation, 0, 0, 0};
            result = handler.OnError(&command, &error);
        });
        driver.join();
        EXPECT_EQ(answer == IDRETRY ? kRetry : 3072u, result);
        // Only the first four characters of the message are compared, because the box puts the
        // file's name into the text.
        EXPECT_NE(std::wstring::npos, text.find(Base::LoadResourceText(IDS_FILE_IN_USE_RETRY).substr(0, 4)));
        EXPECT_NE(std::wstring::npos, text.find(L"held.txt")) << "the box names the file";
    }
    command.Finish();
}

// A whole extraction whose target "mid.bin" another program holds open
// without sharing (overwriting is allowed without a question): the main
// window's box asks; Retry after the file was released writes it, Cancel
// leaves the user's file and fails only that entry. The shell's handler stops
// the job without a box.
TEST_F(GuiHandlerScreenshot, ATargetFileHeldOpenIsWrittenWhenRetriedAfterItsRelease)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    GUI::EventHandler opener;
    ASSERT_EQ(1u, Open<GUIArchiveDevice>(L"small.zip", opener));
    // Apply-to-all with action 1 and rule 0 makes ConfirmOverwrite answer 1 by itself, so the only
    // question left in this job is the one about the file in use.
    settings_.GetStorage().SetBool(Option::ReplaceDialogAll, 1);
    settings_.GetStorage().SetInt(Option::ReplaceDialogDoType, 1);
    settings_.GetStorage().SetInt(Option::ReplaceDialogOverwriteType, 0);
    const HWND task = mode_.GetProcessingDialog()->GetSafeHwnd();
    const HWND progress = mode_.GetSimpleProgressDialog()->GetSafeHwnd();
    const std::vector<char> original = ReadFile(folder_ + L"ref-span\\mid.bin");
    ASSERT_FALSE(original.empty());

    // The 0 stands for the shell run, in which no box is to appear and so no button is clicked.
    for (int answer : {IDRETRY, IDCANCEL, 0}) {
        SCOPED_TRACE(answer);
        const bool shell = answer == 0;
        ScratchFolder target;
        const std::wstring held = target.Path() + L"mid.bin";
        WriteFile(held, "the user's mid.bin");
        // A share mode of 0 refuses other opens of the file for as long as this handle exists,
        // which is what makes the extraction's write fail.
        HANDLE holder = ::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, holder);
        std::wstring text;
        std::thread driver;
        if (!shell) {
            driver = std::thread([&] {
                const HWND box = DialogTest::WaitForOtherDialog({task, progress}, 30000);
                if (!box) {
                    ADD_FAILURE() << "nobody asked about the file in use";
                    return;
                }
                text = MessageBoxText(box);
                if (answer == IDRETRY) {
                    DialogTest::Photograph(box, L"handler-file-in-use-retry");
                    ::CloseHandle(holder);   // the other program lets go
                    // Cleared so that the handle is not closed a second time below. The release
                    // comes before the click on Retry, so the second attempt finds the file free.
                    holder = nullptr;
                }
                Click(box, answer);
            });
        }
        mode_.heard.clear();
        // Only the runs with a driver leave the dialogs to it; in the shell run the shared support
        // keeps watch.
        promptsDriven_ = !shell;
        ResultWord result = 0;
        if (shell) {
            // The shell's handler is run inside the main-window fixture: the kind on the stack and
            // the handler class give the shell behaviour, not the controller.
            mode_.PushCommandKind(kShellExtract);
            Context::EventHandler handler;
            ExtractCommand extract(&handler);
            result = Extract(extract, target.Path());
            mode_.PopCommandKind(kShellExtract);
        } else {
            mode_.PushCommandKind(kCommandExtract);
            GUI::EventHandler handler;
            ExtractCommand extract(&handler);
            result = Extract(extract, target.Path());
            mode_.PopCommandKind(kCommandExtract);
        }
        promptsDriven_ = false;
        if (driver.joinable())
            driver.join();
        // After the join, so the driver no longer touches the handle. It has to be closed before
        // the file is read below, since the handle would keep the reader out too.
        if (holder)
            ::CloseHandle(holder);

        const std::vector<char> now = ReadFile(held);
        if (answer == IDRETRY) {
            EXPECT_EQ(1u, result);
            EXPECT_TRUE(original == now) << "written once released";
        } else {
            EXPECT_EQ(std::string("the user's mid.bin"), std::string(now.begin(), now.end()));
        }
        if (answer == IDCANCEL) {
            EXPECT_EQ(Result::SharingViolation, result) << "the entry failed, the job went on";
            // A later entry is there although mid.bin failed, so Cancel in this box gives up one
            // file and not the job.
            EXPECT_TRUE(Exists(target.Path() + L"docs\\readme.txt"));
        }
        if (!shell) {
            EXPECT_NE(std::wstring::npos, text.find(held)) << "the box names the file";
        } else {
            EXPECT_EQ(Result::Cancelled, result) << "the shell stops the job";
            EXPECT_TRUE(mode_.Of(WorkerMessage::ShowMessage).empty()) << "without a box";
        }
    }
}

// --- volumes -----------------------------------------------------------------------------------

TEST_F(GuiHandlerTest, VolumeChangesCarryTheNameAndSizeTheDeviceGives)
{
    ScratchFolder folder;
    auto* device = new GUIArchiveDevice;
    device->SetArchivePath((folder.Path() + L"set.zip").c_str());
    device->GetNameFormatter().SetTemplate(L"<FN1>.<N3,2>");
    archives_.SetCurrentArchiveDevice(device);
    // The device itself says where its second volume should be, so the file made here has exactly
    // the name the handler will ask for.
    const std::wstring second = device->GetItemPathString(1);
    WriteFile(second, std::string(1234, 'v'));
    srnd::WorkSpace* space = archives_.GetCurrentWorkSpace();
    ASSERT_NE(nullptr, space);
    // The work space reads its volumes through the device from now on.
    space->OpenFromDevice(*device->GetCallbackTable());

    GUI::EventHandler handler;
    BareCommand command(&handler);
    ASSERT_TRUE(Base::IsSuccess(command.Start()));
    // Names volume 1 and carries a size of 77 in its low half. The file on disk has 1234 bytes, so
    // the result shows that a size given by the engine is taken before the device's.
    srnd::VolumeChangedRecord given {1, {0, 77, 0}};
    handler.OnVolumeChanged(&command, &given);
    // With both halves at 0xFFFFFFFF the record has no size, and the handler gets the 1234 bytes
    // from the device.
    srnd::VolumeChangedRecord missing {1, {0, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    handler.OnVolumeChanged(&command, &missing);
    Pump();
    const auto changes = mode_.Of(WorkerMessage::VolumeChanged);
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(77u, changes[0].first);
    EXPECT_EQ(1234u, changes[1].first);
    EXPECT_EQ(second, changes[1].text);
    EXPECT_EQ(second, archives_.GetCurrentArchivePath()) << "the current archive follows the volume";
    command.Finish();
}

TEST_F(GuiHandlerScreenshot, AMissingVolumeIsAskedForAndTheFileChosenIsRead)
{
    ScratchFolder folder;
    const std::wstring moved = folder.Path() + L"elsewhere.z02";
    WriteFile(moved, "second volume");
    GUIArchiveDevice device;
    device.SetArchivePath((folder.Path() + L"set.zip").c_str());
    device.GetNameFormatter().SetTemplate(L"<FN1>.<N3,2>");
    // With 0 the device may ask for a volume it cannot find; with 1, as at the end of this test,
    // the open fails without a question.
    device.SetFirstOpen(0);

    // Chosen: read from its new place.
    std::wstring asked;
    // Types the path of a file whose name has nothing to do with the set, so the device has to
    // take the user's choice as it is.
    std::thread driver([&] {
        const HWND dialog = WaitForDialog({mode_.GetProcessingDialog()->GetSafeHwnd()});
        ASSERT_NE(nullptr, dialog);
        DialogTest::Photograph(dialog, L"handler-missing-volume");
        DialogTest::PutText(dialog, IDC_FND_PATH, moved);
        Click(dialog, IDOK);
    });
    ResultWord opened = 0;
    std::uint32_t handle = 0;
    // Runs on another thread because the device waits for the answer while this thread shows the
    // dialog.
    RunWhilePumping([&] { opened = device.Open(2, Common::DeviceOpenRead, &handle); });
    driver.join();
    ASSERT_TRUE(Base::IsSuccess(opened));
    char bytes[13] {};
    std::uint32_t read = 0;
    device.Read(handle, bytes, 13, &read);
    device.Close(handle);
    // Built with the count that was read, since the buffer has no terminator.
    EXPECT_EQ(std::string("second volume"), std::string(bytes, read));
    // The device remembers the chosen file as volume 2, so a later open of that volume need not
    // ask again.
    EXPECT_EQ(moved, std::wstring(device.GetItemPathString(2)));

    // Cancelled: the job stops with "Cannot find the file.".
    ContextArchiveDevice other;
    other.SetArchivePath((folder.Path() + L"set.zip").c_str());
    other.GetNameFormatter().SetTemplate(L"<FN1>.<N3,2>");
    other.SetFirstOpen(0);
    std::thread canceller([&] {
        const HWND dialog = WaitForDialog({mode_.GetProcessingDialog()->GetSafeHwnd()});
        ASSERT_NE(nullptr, dialog);
        Click(dialog, IDCANCEL);
    });
    RunWhilePumping([&] { opened = other.Open(3, Common::DeviceOpenRead, &handle); });
    canceller.join();
    EXPECT_EQ(Result::FileNotFound, opened);
    // The text is compared only when the interface is not Korean; the word is checked in both
    // cases.
    if (!KoreanInterfaceRun()) {
        EXPECT_EQ(L"Cannot find the file.", ResultCodeText(opened));
    }

    // While the format is still being recognised nothing is asked.
    other.SetFirstOpen(1);
    // Called directly on this thread, which serves no messages meanwhile. That works because no
    // question is raised.
    EXPECT_FALSE(Base::IsSuccess(other.Open(4, Common::DeviceOpenRead, &handle)));
    // Two questions in all, from the chosen and the cancelled volume; the third open has added
    // none.
    EXPECT_TRUE(mode_.Of(WorkerMessage::MissingVolume).size() == 2);
}

// The files of a finished extraction equal the set's, as 7z extracted it.
void ExpectSameAsReference(const std::wstring& reference, const std::wstring& target)
{
    // The names are appended as they stand, so both folders must end in a backslash.
    for (const wchar_t* name : {L"mid.bin", L"docs\\readme.txt"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        const std::vector<char> expected = ReadFile(reference + name);
        // Without this check a reference that is missing would compare equal to a target that is
        // missing too.
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(expected == ReadFile(target + name)) << "differs from 7z's";
    }
}

TEST_F(GuiHandlerScreenshot, AVolumeOfASpannedSetMovedAwayIsAskedForAndTheFileChosenCompletesTheExtraction)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    ScratchFolder target;
    std::wstring asked;
    EXPECT_EQ(1u, (ExtractSpannedSetWithAVolumeMoved<GUIArchiveDevice, GUI::EventHandler>(
                      target.Path(), true, L"handler-missing-span-volume", asked)));
    EXPECT_EQ(L"span.z02", asked) << "the prompt names the volume the set expects";
    ExpectSameAsReference(folder_ + L"ref-span\\", target.Path());
    // The question is asked once: the file chosen serves for the rest of the job.
    EXPECT_EQ(1u, mode_.Of(WorkerMessage::MissingVolume).size());

    // Whatever volume changes the engine reports carry the volume's name
    // and size, and the current archive follows them.
    const auto changes = mode_.Of(WorkerMessage::VolumeChanged);
    // Holds for as many reports as come, also for none; the last-volume check below is guarded for
    // the same reason.
    for (const Heard& change : changes) {
        SCOPED_TRACE(testing::PrintToString(change.text));
        EXPECT_EQ(ReadFile(change.text).size(), change.first);
    }
    if (!changes.empty()) {
        EXPECT_EQ(changes.back().text, archives_.GetCurrentArchivePath());
    }
}

TEST_F(GuiHandlerScreenshot, ACancelledVolumeQuestionFailsTheExtraction)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    ScratchFolder target;
    std::wstring asked;
    const ResultWord result = ExtractSpannedSetWithAVolumeMoved<GUIArchiveDevice, GUI::EventHandler>(
        target.Path(), false, L"handler-missing-span-volume-cancelled", asked);
    EXPECT_EQ(Result::FileNotFound, result) << "the engine stops with the device's answer";
    EXPECT_EQ(1u, mode_.Of(WorkerMessage::MissingVolume).size()) << "asked once";
    // Nothing after the entry that needed the volume was extracted, and the
    // job's result is what the processing window shows.
    EXPECT_FALSE(Exists(target.Path() + L"docs\\readme.txt"));
    const auto results = mode_.Of(WorkerMessage::JobResult);
    // Checked before the first element is read; a job that ended twice would show here as well.
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(Result::FileNotFound, results[0].second);
    // The entry that needed the volume is not left behind half written.
    EXPECT_NE(ReadFile(folder_ + L"ref-span\\mid.bin"), ReadFile(target.Path() + L"mid.bin"));
    if (!KoreanInterfaceRun()) {
        EXPECT_EQ(L"Cannot find the file.", ResultCodeText(Result::FileNotFound));
    }
}

// A ".001" set cut by a splitter is one file to the format: the device joins
// the pieces itself, so the format sees one archive and no volume is asked
// for; with a piece gone the joined file ends early and the open fails.
TEST_F(GuiHandlerTest, ANumberedSetCutBySplitIsJoinedByTheDeviceWhichAsksForNoPiece)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    GUI::EventHandler opener;
    ASSERT_EQ(1u, Open<GUIArchiveDevice>(L"cut.zip.001", opener));
    ScratchFolder target;
    mode_.heard.clear();
    mode_.PushCommandKind(kCommandExtract);
    {
        GUI::EventHandler handler;
        ExtractCommand extract(&handler);
        EXPECT_EQ(1u, Extract(extract, target.Path()));
    }
    mode_.PopCommandKind(kCommandExtract);
    ExpectSameAsReference(folder_ + L"ref-span\\", target.Path());

    // Each piece the extraction reached was reported with its name and size,
    // and the current archive follows the reports.
    Pump();
    const auto changes = mode_.Of(WorkerMessage::VolumeChanged);
    // A set, because the engine may come back to a piece and report it again; what matters is that
    // the three pieces were reached and nothing else.
    std::set<std::wstring> reached;
    for (const Heard& change : changes) {
        SCOPED_TRACE(testing::PrintToString(change.text));
        reached.insert(change.text);
        EXPECT_EQ(ReadFile(change.text).size(), change.first);
    }
    const std::set<std::wstring> pieces {folder_ + L"cut.zip.001", folder_ + L"cut.zip.002", folder_ + L"cut.zip.003"};
    EXPECT_EQ(pieces, reached);
    // Guards the access to the last report in the next line.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().text, archives_.GetCurrentArchivePath());

    // A new folder with the first and third piece only. The set breaks off after the first,
    // although a later piece is there.
    ScratchFolder set;
    ::CopyFileW((folder_ + L"cut.zip.001").c_str(), (set.Path() + L"cut.zip.001").c_str(), FALSE);
    ::CopyFileW((folder_ + L"cut.zip.003").c_str(), (set.Path() + L"cut.zip.003").c_str(), FALSE);
    mode_.heard.clear();
    GUI::EventHandler again;
    EXPECT_FALSE(Base::IsSuccess(OpenAt<GUIArchiveDevice>(set.Path() + L"cut.zip.001", again)));
    EXPECT_TRUE(mode_.Of(WorkerMessage::MissingVolume).empty());
    EXPECT_EQ(nullptr, DialogTest::FindOtherDialog({mode_.GetProcessingDialog()->GetSafeHwnd(),
                                                    mode_.GetSimpleProgressDialog()->GetSafeHwnd()}));
}

// --- the shell-command mode ---------------------------------------------------------------------

TEST_F(ContextHandlerTest, AFileInUseStopsTheShellJobWithoutAsking)
{
    Context::EventHandler handler;
    BareCommand command(&handler);
    srnd::ErrorRecord error {0, 2, Result::SharingViolation, 0, 0, 0};
    EXPECT_EQ(Result::Cancelled, handler.OnError(&command, &error));
    // Stronger than the missing box: the handler sent the window no message of any kind.
    EXPECT_TRUE(mode_.heard.empty());
}

TEST_F(ContextHandlerTest, ANoticeWithNoWarningToShowGoesOnWithoutTheWindow)
{
    srnd::WorkSpace* space = archives_.GetCurrentWorkSpace();
    ASSERT_NE(nullptr, space);
    Context::EventHandler handler;
    BareCommand command(&handler);
    // The switch without a match, or a match without the switch: the
    // engine's answer stands, and the window neither shows nor pauses.
    const std::pair<std::uint32_t, std::uint32_t> states[] = {{0, 0}, {1, 0}, {0, 1}};
    for (const auto& [gate, found] : states) {
        SCOPED_TRACE(testing::Message() << "switch " << gate << ", match " << found);
        space->SetWatchGate(gate);
        space->SetWatchFound(found);
        mode_.heard.clear();
        // Starts at a value of no meaning, so an answer written by the handler would be noticed.
        std::uint32_t proceed = 7;
        // Run on another thread with this one serving messages, so that a warning raised by
        // mistake would show itself in the record instead of blocking the test.
        RunWhilePumping([&] { EXPECT_EQ(1u, handler.OnEngineNotice(&command, L"setup.pdf.exe", &proceed)); });
        EXPECT_EQ(7u, proceed);
        EXPECT_TRUE(mode_.heard.empty());
        EXPECT_EQ(0, mediator_.GetOpenPromptCount());
    }
    space->SetWatchGate(0);
    space->SetWatchFound(0);
}

TEST_F(ContextHandlerTest, OpenAndRestoreScansBothShowTheOpenWindowAndARestoredArchiveItsProcessing)
{
    Context::EventHandler handler;
    BareCommand command(&handler);
    // In the main-window mode the scan of type 8 shows the window with kind 1; here both types are
    // expected with kind 0.
    for (std::uint32_t type : {1u, 8u}) {
        mode_.heard.clear();
        srnd::PhaseBeginRecord begin {type};
        handler.OnJobState(&command, &begin);
        ASSERT_EQ(1u, mode_.heard.size());
        EXPECT_EQ(WorkerMessage::ShowSimpleProgress, mode_.heard[0].message);
        EXPECT_EQ(0u, mode_.heard[0].first);
    }
    log_.GetCollection().Clear();
    srnd::PhaseBeginRecord restored {9};
    handler.OnJobState(&command, &restored);
    // The handler must leave the caller's record as it was, and the header is logged with kind 9,
    // where the main-window mode logs 8.
    EXPECT_EQ(9u, restored.phase);
    EXPECT_EQ(9, LogLines()[0]->kind);
}

TEST_F(ContextHandlerTest, ShellEntryLinesCarryTheArchiveInABatchAndNoWrittenFlagForATest)
{
    archives_.SetCurrentArchivePath(L"C:\\in\\second.zip");
    struct Row {
        std::uint32_t batchSize;
        bool writes;
        const wchar_t* archive;
        std::int32_t listable;
    };
    // The archive's path is written into the lines only when the batch has more than one archive.
    // The last two rows have the same batch size and differ in the write flag, which alone decides
    // listable.
    const Row rows[] = {{2, true, L"C:\\in\\second.zip", 1}, {1, true, L"", 1}, {1, false, L"", 0}};
    for (const Row& row : rows) {
        log_.GetCollection().Clear();
        mode_.batchSize = row.batchSize;
        Context::EventHandler handler;
        BareCommand command(&handler);
        if (!row.writes)
            command.WritesNothing();
        mode_.PushCommandKind(kShellExtract);
        srnd::ItemBeginRecord begin {0, 2};
        handler.OnItemBegin(&command, &begin);
        srnd::ItemEndRecord end {0, 2, 1};
        handler.OnItemEnd(&command, &end);
        mode_.PopCommandKind(kShellExtract);
        const auto lines = LogLines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(0, lines[0]->kind) << "operation 0 in the shell mode";
        EXPECT_EQ(std::wstring(row.archive), lines[0]->GetArchivePath());
        EXPECT_EQ(row.listable, lines[0]->listable);
    }
    mode_.batchSize = 1;
}

TEST_F(ContextHandlerTest, ADamagedArchiveThatCanBeRestoredBecomesARepairCandidate)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    // Repair candidates are kept only in the shell-command mode's process.
    mediator_.SetStartModeForTesting(StartMode::ContextJob);
    Context::EventHandler opener;
    ASSERT_EQ(1u, Open<ContextArchiveDevice>(L"crc.zip", opener));
    // The index of the format in the engine's list, compared below with the one kept in the
    // candidate.
    const std::int32_t zip = archives_.GetEngine()->GetFormats().FindByName(L"zip");
    ASSERT_GE(zip, 0);

    // A real test job finds the checksum error.
    mode_.PushCommandKind(kShellTest);
    {
        // The block ends the command before the kind is popped, so the clean-up of the job still
        // runs as a test.
        Context::EventHandler handler;
        TestCommandOf test(&handler);
        ASSERT_TRUE(Base::IsSuccess(test.Start()));
        test.SelectAllItems();
        ASSERT_TRUE(Base::IsSuccess(archives_.Dispatch(&test)));
        WaitForJob(test);
        EXPECT_EQ(0x2000000u, test.GetResult());
        const auto lines = LogLines();
        // The header line and lines without an entry are passed over, as the flag is checked for
        // entries only.
        for (const ActivityLog* line : lines)
            if (!line->wholeCommand && line->entryIndex >= 0) {
                EXPECT_EQ(0, line->listable) << "a test writes nothing";
            }
    }
    mode_.PopCommandKind(kShellTest);
    // One candidate for the archive, with the path and format that a repair needs later.
    ASSERT_EQ(1u, mode_.repairCandidates.size());
    EXPECT_EQ(folder_ + L"crc.zip", mode_.repairCandidates[0].path);
    EXPECT_EQ(zip, mode_.repairCandidates[0].formatIndex);

    // The same error after writing a restored archive, or in a split one, adds none.
    mode_.repairCandidates.clear();
    Context::EventHandler handler;
    BareCommand command(&handler);
    ASSERT_TRUE(Base::IsSuccess(command.Start()));
    // Job type 9 with the same error word that made a candidate above, so only the type of the job
    // keeps it out.
    srnd::PhaseEndRecord restored {9, 0x2000000};
    handler.OnJobResult(&command, &restored);
    // Marks the open archive as split, so the second result, which has a type other than 9, is
    // kept out by that alone. The mark is taken back before the command ends.
    command.GetWorkSpace()->GetPrimaryArchive().SetSplit(1);
    srnd::PhaseEndRecord split {7, 0x2000000};
    handler.OnJobResult(&command, &split);
    EXPECT_TRUE(mode_.repairCandidates.empty());
    command.GetWorkSpace()->GetPrimaryArchive().SetSplit(0);
    command.Finish();
}

TEST_F(ContextHandlerTest, CancelInsideAnEntryRegistersItsFileForEveryShellExtraction)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    Context::EventHandler opener;
    ASSERT_EQ(1u, Open<ContextArchiveDevice>(L"tree.zip", opener));
    struct Row {
        CommandKind kind;
        bool registered;
    };
    // The command is the same extraction in the three rows and only the kind on the stack changes.
    // The two extract kinds register the broken file for removal, the test kind does not.
    const Row rows[] = {{kShellExtractSmart, true}, {kShellExtractEach, true}, {kShellTest, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        ScratchFolder target;
        mode_.script.onHeard = [this](Heard& entry) {
            if (entry.message == WorkerMessage::CurrentItemName && entry.text == L"big.bin")
                mode_.GetProcessingDialog()->cancelRequested = true;
        };
        mode_.PushCommandKind(row.kind);
        Context::EventHandler handler;
        ExtractCommand extract(&handler);
        EXPECT_EQ(Result::Cancelled, Extract(extract, target.Path()));
        mode_.PopCommandKind(row.kind);
        mode_.script.onHeard = nullptr;
        // The half-written file is gone in each row, also in the one where nothing was registered.
        EXPECT_FALSE(Exists(target.Path() + L"big.bin"));
        ASSERT_EQ(row.registered ? 1u : 0u, extract.GetTempHandler().GetCount());
        if (row.registered) {
            EXPECT_EQ(target.Path() + L"big.bin", extract.GetTempHandler().GetItem(0)->GetPath());
        }
    }
}

TEST_F(ContextHandlerScreenshot, TheShellDeviceAsksForAMovedVolumeAndFailsWhenCancelled)
{
    if (!UseArchives())
        GTEST_SKIP() << "runs with the archives the host makes";
    ScratchFolder target;
    std::wstring asked;
    EXPECT_EQ(1u, (ExtractSpannedSetWithAVolumeMoved<ContextArchiveDevice, Context::EventHandler>(
                      target.Path(), true, L"handler-shell-missing-volume", asked)));
    EXPECT_EQ(L"span.z02", asked);
    ExpectSameAsReference(folder_ + L"ref-span\\", target.Path());

    // A second, empty folder, as the files of the first extraction would hide what the cancelled
    // one failed to write.
    ScratchFolder stopped;
    EXPECT_EQ(Result::FileNotFound, (ExtractSpannedSetWithAVolumeMoved<ContextArchiveDevice, Context::EventHandler>(
                                        stopped.Path(), false, L"handler-shell-missing-volume-cancelled", asked)));
    // Also true when the file does not exist at all, since ReadFile then gives an empty vector;
    // only a complete mid.bin would fail it.
    EXPECT_NE(ReadFile(folder_ + L"ref-span\\mid.bin"), ReadFile(stopped.Path() + L"mid.bin"));
    EXPECT_FALSE(Exists(stopped.Path() + L"docs\\readme.txt"));
}

TEST_F(ContextHandlerScreenshot, AWatchedEntryShowsTheWarningAndOkGoesOn)
{
    srnd::WorkSpace* space = archives_.GetCurrentWorkSpace();
    ASSERT_NE(nullptr, space);
    // Both the switch and the match are set, the one combination that brings up the warning; with
    // only one of them the notice passes silently.
    space->SetWatchGate(1);
    space->SetWatchFound(1);
    Context::EventHandler handler;
    BareCommand command(&handler);
    // Starts at 0, so the 1 found at the end must come from the click on OK.
    std::uint32_t proceed = 0;
    std::thread driver([&] {
        const HWND dialog = WaitForDialog({mode_.GetProcessingDialog()->GetSafeHwnd()});
        ASSERT_NE(nullptr, dialog);
        DialogTest::Photograph(dialog, L"handler-watched-entry");
        Click(dialog, IDOK);
    });
    RunWhilePumping([&] { EXPECT_EQ(1u, handler.OnEngineNotice(&command, L"setup.pdf.exe", &proceed)); });
    driver.join();
    EXPECT_EQ(1u, proceed);
    EXPECT_EQ(0, mediator_.GetOpenPromptCount());
}

} // namespace
