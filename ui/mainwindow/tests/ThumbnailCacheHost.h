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

// GDI+ under Wine decodes and encodes through the imaging component, whose
// classes are looked up in HKEY_CLASSES_ROOT. The redirected registry starts
// empty, so the component's categories and classes are copied from the
// prefix's own keys, opened before the redirection takes effect.
class ImagingClasses {
public:
    ImagingClasses() { ::RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &real_); }
    ~ImagingClasses()
    {
        if (real_)
            ::RegCloseKey(real_);
    }
    ImagingClasses(const ImagingClasses&) = delete;
    ImagingClasses& operator=(const ImagingClasses&) = delete;

    // Copies them into the redirected HKEY_CLASSES_ROOT.
    void CopyIntoRedirected() const
    {
        if (!real_)
            return;
        HKEY target = nullptr;
        if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) !=
            ERROR_SUCCESS)
            return;
        static const wchar_t* const kClasses[] = {
            L"{cacaf262-9370-4615-a13b-9f5539da4c0a}",   // imaging factory
            L"{317d06e8-5f24-433d-bdf7-79ce68d8abc2}",   // imaging factory 2
        };
        static const wchar_t* const kCategories[] = {
            L"{7ed96837-96f0-4812-b211-f13c24117ed3}",   // decoders
            L"{ac757296-3522-4e11-9862-c17be5a1767e}",   // encoders
            L"{7835eae8-bf14-49d1-93ce-533a407b2248}",   // format converters
            L"{2b46e70f-cda7-473e-89f6-dc9630a2390b}",   // pixel formats
            L"{05103ce3-53f0-4e0f-aac1-80de4d9a3ae0}",   // metadata readers
            L"{abe3b9a4-257d-4b97-bd1a-294af496222e}",   // metadata writers
        };
        for (const wchar_t* name : kClasses)
            CopyKey(name, target);
        for (const wchar_t* category : kCategories) {
            CopyKey(category, target);
            HKEY instances = nullptr;
            if (::RegOpenKeyExW(real_, (std::wstring(category) + L"\\Instance").c_str(), 0, KEY_READ, &instances) !=
                ERROR_SUCCESS)
                continue;
            wchar_t instance[64];
            for (DWORD index = 0;; ++index) {
                DWORD length = 64;
                if (::RegEnumKeyExW(instances, index, instance, &length, nullptr, nullptr, nullptr, nullptr) !=
                    ERROR_SUCCESS)
                    break;
                CopyKey(instance, target);
            }
            ::RegCloseKey(instances);
        }
        ::RegCloseKey(target);
    }

private:
    void CopyKey(const wchar_t* name, HKEY target) const
    {
        HKEY source = nullptr;
        if (::RegOpenKeyExW(real_, name, 0, KEY_READ, &source) != ERROR_SUCCESS)
            return;
        HKEY copy = nullptr;
        if (::RegCreateKeyExW(target, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &copy, nullptr) == ERROR_SUCCESS) {
            ::RegCopyTreeW(source, nullptr, copy);
            ::RegCloseKey(copy);
        }
        ::RegCloseKey(source);
    }

    HKEY real_ = nullptr;
};

class MainWindowHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        imaging_.CopyIntoRedirected();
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

    ImagingClasses imaging_;
    RegistryTest::RedirectedRegistry registry_ {L"main-window-host"};
    CommandTest::CountingCrashReporter reporter_;
    Mediator mediator_;
    EnvironmentManager* settings_ = nullptr;
    ArchiveManager* archives_ = nullptr;
};

} // namespace MainWindowTest
