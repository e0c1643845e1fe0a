#pragma once
// The main-window mode as Mekto.exe starts it, for the test programs that
// drive the controller over archives the host made: the mediator with its
// settings over a redirected registry, the archive manager with the plug-ins
// of the program folder, and the mode started with nothing open. Also a
// record of the messages posted to this thread's windows.

#include "ui/controllers/GuiManager.h"

#include "DialogTestSupport.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "support/CommandTestSupport.h"
#include "support/RedirectedRegistry.h"
#include "ui/mainwindow/MektoMain.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace MainWindowTest {

inline std::wstring ProgramFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\bin";
}

inline void Pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Serves this thread's messages until the condition holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 60000)
{
    const DWORD start = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - start > timeoutMs)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
    }
    return true;
}

// The messages of the chosen numbers taken from this thread's queue while
// the record lives, in the order they were taken.
class PostedMessages {
public:
    struct Entry {
        HWND window;
        UINT message;
        WPARAM wParam;
    };

    explicit PostedMessages(std::vector<UINT> numbers) : numbers_(std::move(numbers))
    {
        current_ = this;
        hook_ = ::SetWindowsHookExW(WH_GETMESSAGE, &PostedMessages::Hook, nullptr, ::GetCurrentThreadId());
    }
    ~PostedMessages()
    {
        ::UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    PostedMessages(const PostedMessages&) = delete;
    PostedMessages& operator=(const PostedMessages&) = delete;

    const std::vector<Entry>& Entries() const { return entries_; }
    std::size_t Count(UINT message) const
    {
        return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                      [&](const Entry& entry) { return entry.message == message; }));
    }
    std::size_t Count(UINT message, WPARAM wParam) const
    {
        return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return entry.message == message && entry.wParam == wParam;
        }));
    }
    void Clear() { entries_.clear(); }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM removal, LPARAM data)
    {
        if (code == HC_ACTION && removal == PM_REMOVE && current_) {
            const MSG* message = reinterpret_cast<const MSG*>(data);
            const auto& numbers = current_->numbers_;
            if (std::find(numbers.begin(), numbers.end(), message->message) != numbers.end())
                current_->entries_.push_back({message->hwnd, message->message, message->wParam});
        }
        return ::CallNextHookEx(nullptr, code, removal, data);
    }

    static inline PostedMessages* current_ = nullptr;
    std::vector<UINT> numbers_;
    std::vector<Entry> entries_;
    HHOOK hook_ = nullptr;
};

class MainWindowHost : public ::testing::Test {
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
        mediator_.SetProgramFolder(ProgramFolder());
        mediator_.SetCrashReporter(&reporter_);
    }

    void TearDown() override
    {
        ::SetEvent(CommandTest::CountingCrashReporter::gate);
        mediator_.Shutdown();
        mediator_.SetCrashReporter(nullptr);
        MSG message;
        while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    // The mode started with the plug-ins loaded and nothing opened.
    GUI::Manager* StartLoaded()
    {
        mediator_.SetStartModeForTesting(StartMode::OpenWindow);
        if (!Base::IsSuccess(mediator_.StartGuiMode(std::wstring())))
            return nullptr;
        auto* controller = dynamic_cast<GUI::Manager*>(mediator_.GetModeManager());
        if (!controller)
            return nullptr;
        controller->Launch(StartMode::OpenWindow);
        Pump();
        return controller;
    }

    static HWND Frame(GUI::Manager& controller) { return controller.GetMainFrame()->m_hWnd; }

    static std::vector<std::wstring> ListTexts(GUI::Manager& controller)
    {
        std::vector<std::wstring> texts;
        HWND list = controller.GetMainList();
        const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            wchar_t text[260] {};
            LVITEMW item {};
            item.pszText = text;
            item.cchTextMax = 260;
            ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
            texts.push_back(text);
        }
        return texts;
    }

    // The list row showing the name; -1 when none does.
    static int RowOf(GUI::Manager& controller, const std::wstring& name)
    {
        const std::vector<std::wstring> texts = ListTexts(controller);
        const auto found = std::find(texts.begin(), texts.end(), name);
        return found == texts.end() ? -1 : static_cast<int>(found - texts.begin());
    }

    RegistryTest::RedirectedRegistry registry_ {L"main-window-host"};
    CommandTest::CountingCrashReporter reporter_;
    Mediator mediator_;
    EnvironmentManager* settings_ = nullptr;
    ArchiveManager* archives_ = nullptr;
};

} // namespace MainWindowTest
