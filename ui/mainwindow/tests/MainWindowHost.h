#pragma once
// The main-window mode as Mekto.exe starts it, for the test programs that
// drive the controller over archives the host made: the mediator with its
// settings over a redirected registry, the archive manager with the plug-ins
// of the program folder, and the mode started with nothing open (class
// MainWindowHost, and class Host with the mode started in SetUp). Also a
// record of the messages posted to this thread's windows, a watcher that
// answers message boxes, and Debian's tools run on the host.

#include "ui/controllers/GuiManager.h"
#include "ui/controllers/ViewHandler.h"

#include "DialogTestSupport.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/ScratchFolder.h"
#include "platform/tests/WindowTexts.h"
#include "resources/StringIds.h"
#include "support/CommandTestSupport.h"
#include "support/RedirectedRegistry.h"
#include "ui/dialogs/OutputDlg.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/dialogs/SimpleProgressDlg.h"
#include "ui/mainwindow/MektoMain.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <wincodec.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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
//
// The component also keeps, for the life of the process, a description of
// every decoder, encoder and converter it has looked at, with the class key
// it read it from held open; it reads the container format from that key
// each time it picks a codec. Described from one test's redirected keys, the
// codecs would be unusable once that test deletes them: every later test of
// the program would decode nothing. So the first host of the program has the
// component describe all its parts from the prefix's own keys, which stay.
class ImagingClasses {
public:
    ImagingClasses()
    {
        ::RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &real_);
        static const bool described = DescribeAll();
        (void)described;
    }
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
            L"{05af94d8-7174-4cd2-be4a-4124b80ee4b8}",   // metadata readers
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
    static bool DescribeAll()
    {
        CLSID factoryClass {};
        if (FAILED(::CLSIDFromString(L"{cacaf262-9370-4615-a13b-9f5539da4c0a}", &factoryClass)))
            return false;
        // COM is started for the program's main thread by the dialog test set-up.
        IWICImagingFactory* factory = nullptr;
        if (FAILED(::CoCreateInstance(factoryClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                                      reinterpret_cast<void**>(&factory))))
            return false;
        const DWORD kinds = WICDecoder | WICEncoder | WICPixelFormatConverter | WICMetadataReader | WICMetadataWriter |
            WICPixelFormat;
        IEnumUnknown* parts = nullptr;
        if (SUCCEEDED(factory->CreateComponentEnumerator(kinds, WICComponentEnumerateDefault, &parts))) {
            IUnknown* part = nullptr;
            while (parts->Next(1, &part, nullptr) == S_OK)
                part->Release();
            parts->Release();
        }
        factory->Release();
        return true;
    }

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

inline std::wstring EditFixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-edit\\" + name;
}


inline bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The host's name of a file of any Wine drive.
inline std::string UnixPath(const std::wstring& path)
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

// Runs a shell command line on the host and answers what it printed.
inline std::string HostRun(const std::string& command)
{
    MektoTest::ScratchFolder scratch;
    const std::wstring output = scratch / L"printed.txt";
    const std::string line8 = "(" + command + ") > '" + UnixPath(output) + ".part' 2>&1; mv '" + UnixPath(output) +
        ".part' '" + UnixPath(output) + "'";
    std::wstring line = L"Z:\\bin\\sh -c \"";
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, line8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, line8.c_str(), -1, wide.data(), size);
    wide.resize(wcslen(wide.c_str()));
    for (wchar_t c : wide) {
        if (c == L'"' || c == L'\\' || c == L'$' || c == L'`')
            line += L'\\';
        line += c;
    }
    line += L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return "<not started>";
    ::WaitForSingleObject(process.hProcess, 20000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Wine may report a host program ended before its file is there.
    MektoTest::WaitUntil([&] { return Exists(output); }, 20000);
    return MektoTest::ScratchFolder::ReadFile(output);
}

// The files below the folder, relative, sorted, "/" between levels (names
// outside ASCII as "?").
inline void ListFilesBelow(const std::wstring& folder, const std::wstring& prefix, std::vector<std::string>& out)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListFilesBelow(folder + L"\\" + name, prefix + name + L"/", out);
        } else {
            std::string narrow;
            for (wchar_t c : prefix + name)
                narrow += static_cast<char>(c < 128 ? c : '?');
            out.push_back(narrow);
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

inline std::vector<std::string> FilesBelow(const std::wstring& folder)
{
    std::vector<std::string> files;
    ListFilesBelow(folder, L"", files);
    std::sort(files.begin(), files.end());
    return files;
}

// The names of the subkeys of a key below HKEY_CURRENT_USER.
inline std::vector<std::wstring> SubkeysOf(const wchar_t* key)
{
    std::vector<std::wstring> names;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (::RegEnumKeyExW(opened, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    ::RegCloseKey(opened);
    return names;
}

// Python's zipfile on the host: one line per entry, "name|encrypted|comment".
inline std::string ZipEntries(const std::wstring& archive)
{
    return HostRun("python3 -c 'import sys,zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
                   "print(\"%s|%d|%s\" % (i.filename, i.flag_bits & 1, i.comment.decode()))' '" +
                   UnixPath(archive) + "'");
}

// Answers every message box of this process (any caption) and the mode's
// output log on a thread of its own, keeping their texts; a task window at
// its end page is closed as the user closes it.
class BoxAnswerer {
public:
    // With a shot name the first box is photographed before it is answered.
    explicit BoxAnswerer(int answer, ModeManager* mode, const wchar_t* shot = nullptr)
        : answer_(answer), mode_(mode), shot_(shot ? shot : L""), closeGuard_(Guard(mode)),
          thread_([this] { Serve(); })
    {
    }
    // The boxes in turn get the answers in turn; the last answer stays.
    BoxAnswerer(std::vector<int> answers, ModeManager* mode, const wchar_t* shot = nullptr)
        : answer_(answers.empty() ? IDOK : answers.front()), answers_(std::move(answers)), mode_(mode),
          shot_(shot ? shot : L""), closeGuard_(Guard(mode)), thread_([this] { Serve(); })
    {
    }
    ~BoxAnswerer()
    {
        stop_ = true;
        thread_.join();
        if (closeGuard_) {
            ::UnhookWindowsHookEx(closeGuard_);
            guardedMode_ = nullptr;
        }
    }
    std::vector<std::wstring> Texts()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return texts_;
    }
    std::vector<std::wstring> Captions()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return captions_;
    }
    // Every text of each box answered (its own and its controls'), one per line.
    std::vector<std::wstring> Contents()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return contents_;
    }

    // The rows of every output log shown, one line per row with its
    // columns separated by " | ".
    std::vector<std::wstring> LogRows()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return logRows_;
    }

private:
    // A task window's end page is closed by a message that becomes the
    // Close click only if the task is still finished when its thread takes
    // it: the next job of a batch may have begun on the same window
    // meanwhile, and a click there would ask whether to stop it.
    static UINT CloseIfFinished()
    {
        static const UINT message = ::RegisterWindowMessageW(L"MektoTest.CloseIfFinished");
        return message;
    }

    static LRESULT CALLBACK GuardClose(int code, WPARAM removal, LPARAM param)
    {
        auto* message = reinterpret_cast<MSG*>(param);
        if (code == HC_ACTION && message->message == CloseIfFinished()) {
            ProcessingDlg* task = guardedMode_ ? guardedMode_->GetProcessingDialog() : nullptr;
            if (removal == PM_REMOVE && task && message->hwnd == task->m_hWnd && task->IsFinished()) {
                message->message = WM_COMMAND;
                message->wParam = IDCANCEL;
                message->lParam = 0;
            } else if (removal == PM_REMOVE) {
                message->message = WM_NULL;
            }
        }
        return ::CallNextHookEx(nullptr, code, removal, param);
    }

    // The guard serves the thread that runs the mode's windows (the one
    // that makes the answerer); one answerer at a time holds it.
    static HHOOK Guard(ModeManager* mode)
    {
        if (!mode || guardedMode_)
            return nullptr;
        const HHOOK hook = ::SetWindowsHookExW(WH_GETMESSAGE, &GuardClose, nullptr, ::GetCurrentThreadId());
        if (hook) {
            guardedMode_ = mode;
            guardThread_ = ::GetCurrentThreadId();
        }
        return hook;
    }

    void CloseFinished(HWND task)
    {
        if (closeGuard_ && ::GetWindowThreadProcessId(task, nullptr) == guardThread_)
            ::PostMessageW(task, CloseIfFinished(), 0, 0);
        else
            ::PostMessageW(task, WM_COMMAND, IDCANCEL, 0);
    }

    HWND Find()
    {
        // The task windows have unnamed labels too: they are no boxes.
        struct Search {
            HWND output;
            HWND task;
            HWND progress;
            HWND found;
        } search {mode_ && mode_->GetOutputDialog() ? mode_->GetOutputDialog()->m_hWnd : nullptr,
                  mode_ && mode_->GetProcessingDialog() ? mode_->GetProcessingDialog()->m_hWnd : nullptr,
                  mode_ && mode_->GetSimpleProgressDialog() ? mode_->GetSimpleProgressDialog()->m_hWnd : nullptr,
                  nullptr};
        ::EnumWindows(
            [](HWND window, LPARAM result) CALLBACK -> BOOL {
                auto* search = reinterpret_cast<Search*>(result);
                DWORD process = 0;
                ::GetWindowThreadProcessId(window, &process);
                wchar_t name[16] {};
                ::GetClassNameW(window, name, 16);
                if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) && wcscmp(name, L"#32770") == 0 &&
                    window != search->task && window != search->progress &&
                    (window == search->output || ::GetDlgItem(window, 0xFFFF))) {
                    search->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    void Serve()
    {
        while (!stop_) {
            if (mode_ && mode_->GetProcessingDialog()) {
                ProcessingDlg* task = mode_->GetProcessingDialog();
                if (task->m_hWnd && ::IsWindowVisible(task->m_hWnd) && task->IsFinished())
                    CloseFinished(task->m_hWnd);
            }
            HWND box = Find();
            if (!box) {
                ::Sleep(10);
                continue;
            }
            wchar_t caption[256] {};
            ::InternalGetWindowText(box, caption, 256);
            // A box's text is read whole, however long.
            std::wstring line = L"<log>";
            std::vector<std::wstring> rows;
            if (HWND label = ::GetDlgItem(box, 0xFFFF)) {
                line.assign(static_cast<size_t>(::GetWindowTextLengthW(label)) + 1, L'\0');
                line.resize(static_cast<size_t>(::GetWindowTextW(label, line.data(), static_cast<int>(line.size()))));
            } else {
                rows = ListRows(box);
            }
            if (!shot_.empty()) {
                DialogTest::Photograph(box, shot_);
                shot_.clear();
            }
            {
                std::lock_guard<std::mutex> hold(lock_);
                texts_.push_back(line);
                captions_.push_back(caption);
                contents_.push_back(MektoTest::AllTexts(box));
                logRows_.insert(logRows_.end(), rows.begin(), rows.end());
            }
            int answer = answer_;
            if (!answers_.empty()) {
                answer = answers_[std::min(answered_, answers_.size() - 1)];
                ++answered_;
            }
            // A close meant for a task window at its end page may reach the
            // next task while it runs; its stop question is declined.
            int button = ::GetDlgItem(box, answer) ? answer : ::GetDlgItem(box, IDOK) ? IDOK : IDCANCEL;
            if (Base::LoadResourceText(IDS_PROCESSING_ASK_STOP) == line)
                button = IDNO;
            ::PostMessageW(box, WM_COMMAND, button, 0);
            if (!MektoTest::WaitUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 3000))
                ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
            MektoTest::WaitUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 10000);
        }
    }

    // The texts of every row and column of the dialog's list view.
    static std::vector<std::wstring> ListRows(HWND dialog)
    {
        std::vector<std::wstring> rows;
        HWND list = ::FindWindowExW(dialog, nullptr, L"SysListView32", nullptr);
        if (!list)
            return rows;
        const HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
        const int columns = header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
        const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            std::wstring joined;
            for (int column = 0; column < std::max(1, columns); ++column) {
                wchar_t text[1024] {};
                LVITEMW item {};
                item.iSubItem = column;
                item.pszText = text;
                item.cchTextMax = 1024;
                ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
                joined += (column ? L" | " : L"") + std::wstring(text);
            }
            rows.push_back(joined);
        }
        return rows;
    }

    int answer_;
    std::vector<int> answers_;
    std::size_t answered_ = 0;
    ModeManager* mode_;
    std::wstring shot_;
    std::atomic<bool> stop_ {false};
    std::mutex lock_;
    std::vector<std::wstring> texts_;
    std::vector<std::wstring> captions_;
    std::vector<std::wstring> contents_;
    std::vector<std::wstring> logRows_;
    HHOOK closeGuard_ = nullptr;
    static inline ModeManager* guardedMode_ = nullptr;
    static inline DWORD guardThread_ = 0;
    std::thread thread_;
};

class Host : public ::testing::Test {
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
        Pump();
    }

    void TearDown() override
    {
        if (controller_)
            controller_->SetDialogRunnerForTesting(nullptr);
        ::SetEvent(CommandTest::CountingCrashReporter::gate);
        mediator_.Shutdown();
        mediator_.SetCrashReporter(nullptr);
        MSG message;
        while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    // A copy of the fixture in the test's scratch folder, opened.
    std::wstring OpenCopy(const wchar_t* fixture, const wchar_t* name = nullptr)
    {
        const std::wstring copy = scratch_ / (name ? name : fixture);
        EXPECT_TRUE(::CopyFileW(EditFixture(fixture).c_str(), copy.c_str(), FALSE));
        EXPECT_EQ(1u, controller_->OpenArchive(copy, nullptr));
        return copy;
    }

    HWND List() { return controller_->GetMainList(); }

    std::vector<std::wstring> ListTexts()
    {
        std::vector<std::wstring> texts;
        const int count = static_cast<int>(::SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row)
            texts.push_back(RowText(row));
        return texts;
    }

    std::wstring RowText(int row)
    {
        wchar_t text[260] {};
        LVITEMW item {};
        item.pszText = text;
        item.cchTextMax = 260;
        ::SendMessageW(List(), LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }

    // The row showing the text in the current folder, -1 when none.
    int Row(const std::wstring& text)
    {
        const std::vector<std::wstring> texts = ListTexts();
        for (size_t row = 0; row < texts.size(); ++row)
            if (texts[row] == text)
                return static_cast<int>(row);
        return -1;
    }

    // Shows the folder of the archive tree ("" the root).
    void ShowFolder(const std::wstring& path)
    {
        controller_->GetViewHandler()->SelectPath(path);
        Pump();
    }

    RegistryTest::RedirectedRegistry registry_ {L"main-window-edit"};
    CommandTest::CountingCrashReporter reporter_;
    Mediator mediator_;
    EnvironmentManager* settings_ = nullptr;
    ArchiveManager* archives_ = nullptr;
    GUI::Manager* controller_ = nullptr;
    MektoTest::ScratchFolder scratch_;
};

} // namespace MainWindowTest
