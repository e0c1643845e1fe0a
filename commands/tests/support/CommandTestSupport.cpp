/*
 * Gives command tests an application, plug-ins, a UI window, a recording handler and a scripted
 * command, and drives a job with them. RunCommand starts the command, dispatches it, waits for its
 * worker and reads the result; on the way the job calls back into the test's steps and the
 * handler. Password prompts cross from the asking thread to the window's thread through a sent
 * message, so that thread must be serving messages. What several threads touch is kept under a
 * mutex or in atomics.
 */
#include "support/CommandTestSupport.h"

#include <utility>

namespace CommandTest {

std::wstring Fixtures()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\commands-fixtures\\";
}

void LoadProgramPlugins(srnd::Dezodora& engine)
{
    engine.GetFormats().LoadFolder((std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\Formats").c_str());
    engine.GetCoders().LoadFolder((std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\Coders").c_str());
}

Base::ResultWord LoadConfigurableFormats(Common::Format::Collection& collection,
                                         const std::vector<ConfigurableFormatSettings>& formats,
                                         Base::ResultWord startResult)
{
    // This reference keeps the module, and whatever the configure call left in it, in memory until
    // LoadModule has run; released earlier, the library could be unloaded and its settings lost.
    const std::wstring path = std::wstring(MEKTO_BINARY_DIR) + L"\\testplugins\\commands\\Configurable.dll";
    HMODULE library = ::LoadLibraryW(path.c_str());
    if (!library)
        return Base::Result::BadArgument;
    auto configure = reinterpret_cast<ConfigureFormatsExport>(
        reinterpret_cast<void*>(::GetProcAddress(library, "TestFormat_Configure")));
    // Stays the answer when the library has no TestFormat_Configure export, so a missing file and
    // a missing export look the same to the test.
    Base::ResultWord answer = Base::Result::BadArgument;
    if (configure) {
        configure(formats.data(), static_cast<std::uint32_t>(formats.size()), startResult);
        answer = collection.LoadModule(path.c_str());
    }
    ::FreeLibrary(library);
    return answer;
}

Application::Application(bool withProgramPlugins)
{
    mediator.SetArchiveManager(&manager);
    mediator.SetModeManager(&mode);
    manager.Restart();
    if (withProgramPlugins && manager.GetEngine())
        LoadProgramPlugins(*manager.GetEngine());
}

Application::~Application()
{
    // The members go after this body, the manager first and the mediator last, so the mediator
    // drops both pointers while their targets still exist.
    mediator.SetArchiveManager(nullptr);
    mediator.SetModeManager(nullptr);
}

std::atomic<int> CountingCrashReporter::registered{0};
std::atomic<int> CountingCrashReporter::unregistered{0};
HANDLE CountingCrashReporter::gate = nullptr;

CountingCrashReporter::CountingCrashReporter()
{
    // The hooks capture nothing and reach only static members, so the counts start again here for
    // each reporter. Two reporters alive at once would share them.
    registered = 0;
    unregistered = 0;
    // Manual-reset and set from the start: registering threads pass straight through until a test
    // resets the gate, and setting it again releases all the waiting ones together.
    gate = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    initialized_ = true;
    threadInitialize_ = []() -> int {
        // Counted before the wait, so a test that holds the gate can see that the thread has
        // arrived.
        ++registered;
        ::WaitForSingleObject(gate, INFINITE);
        return 0;
    };
    threadFinalize_ = []() -> int {
        ++unregistered;
        return 0;
    };
}

CountingCrashReporter::~CountingCrashReporter()
{
    ::SetEvent(gate);
    ::CloseHandle(gate);
    gate = nullptr;
}

namespace {

constexpr UINT kAskMessage = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"MektoCommandTestWindow";

} // namespace

UiWindow::UiWindow() : thread_(::GetCurrentThreadId())
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = &UiWindow::Procedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    // The class is not unregistered with the window. A second UiWindow in the process fails to
    // register it again, and CreateWindowExW then finds the first registration by name.
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassW(&windowClass);
    window_ = ::CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

UiWindow::~UiWindow()
{
    ::DestroyWindow(window_);
}

LRESULT UiWindow::Ask(const std::function<LRESULT()>& answer) const
{
    // SendMessageW returns only after the procedure has run, which is why a pointer to the
    // caller's function can travel in lParam. Called on the window's own thread, it runs the
    // procedure directly.
    return ::SendMessageW(window_, kAskMessage, 0, reinterpret_cast<LPARAM>(&answer));
}

std::vector<DWORD> UiWindow::AnsweringThreads() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return answeredOn_;
}

LRESULT CALLBACK UiWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kAskMessage) {
        // Read for questions only: the messages Windows sends during CreateWindowExW come before
        // the constructor has stored the pointer.
        auto* self = reinterpret_cast<UiWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        {
            // The lock ends before the answer runs, so an answer may itself call AnsweringThreads
            // or Ask without locking the mutex twice.
            std::lock_guard<std::mutex> guard(self->lock_);
            self->answeredOn_.push_back(::GetCurrentThreadId());
        }
        return (*reinterpret_cast<const std::function<LRESULT()>*>(lParam))();
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

std::vector<HandledEvent> RecordingHandler::Events() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

std::vector<std::uint32_t> RecordingHandler::Types() const
{
    std::vector<std::uint32_t> types;
    // Walks the copy Events makes under its own lock; taking the lock here as well would lock a
    // non-recursive mutex twice.
    for (const auto& event : Events()) {
        if (event.type != kJobResultBegin)
            types.push_back(event.type);
    }
    return types;
}

Base::ResultWord RecordingHandler::Record(std::uint32_t type)
{
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back({type, ::GetCurrentThreadId()});
    return Base::Result::Success;
}

Base::ResultWord RecordingHandler::OnJobResult(ArcCmdBase*, srnd::PhaseEndRecord*)
{
    return Record(1);
}

Base::ResultWord RecordingHandler::OnPasswordRequest(ArcCmdBase*, const wchar_t*, std::wstring& password,
                                                     std::uint32_t)
{
    // Recorded before the script is looked at, so a request that gets no password still shows
    // among the events.
    Record(4);
    std::wstring answer;
    {
        // Released before the window is asked. Otherwise a UI thread calling Events would wait for
        // this lock while this thread waits for the UI thread.
        std::lock_guard<std::mutex> guard(lock_);
        // With one password given, the first request receives it and Success, and the second gets
        // Skip with the password left unchanged.
        if (nextPassword_ >= passwords.size())
            return Base::Result::Skip;
        answer = passwords[nextPassword_++];
    }
    // The prompt is the UI thread's: the worker waits for its answer.
    if (window_)
        window_->Ask([&] {
            password = answer;
            return LRESULT(1);
        });
    else
        password = answer;
    return Base::Result::Success;
}

TestCommand::~TestCommand()
{
    // The steps are members of this class: the job ends before they go.
    WaitAndFinish();
}

Base::ResultWord TestCommand::Prepare(ArchiveManager*, TempHandler*, srnd::WorkSpace* space)
{
    return prepare ? prepare(*this, *space) : Base::Result::Success;
}

Base::ResultWord TestCommand::Execute(ArchiveManager*, TempHandler*, srnd::WorkSpace* space)
{
    // Counts the call before the step runs, so a failing or unset step counts too.
    ++executed;
    return execute ? execute(*this, *space) : Base::Result::Success;
}

Base::ResultWord TestCommand::GetWritePassword(const wchar_t** password)
{
    ++writePasswordCalls;
    // On Skip or a failure the caller's pointer stays untouched. Otherwise it points into
    // ownWritePassword, which must not change while the pointer is in use.
    if (writePasswordAnswer != Base::Result::Skip && Base::IsSuccess(writePasswordAnswer))
        *password = ownWritePassword.c_str();
    return writePasswordAnswer;
}

Base::ResultWord RunCommand(ArchiveManager& manager, ArcCmdBase& command)
{
    const Base::ResultWord started = command.Start();
    if (!Base::IsSuccess(started))
        return started;
    const Base::ResultWord dispatched = manager.Dispatch(&command);
    if (!Base::IsSuccess(dispatched))
        return dispatched;
    // A command that has a worker must finish there before its result means anything.
    if (ArchiveWorker* worker = command.GetWorker())
        worker->WaitWhileBusy();
    return command.GetResult();
}

} // namespace CommandTest
