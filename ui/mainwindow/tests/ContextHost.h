#pragma once
// The shell-command mode's test host, shared by its test programs: requests
// written as the shell extension writes them, the controller with its output
// log recorded, and a host that starts and runs a request to its end with the
// plug-ins of the program folder, the usage events going to the recording
// stand-in and the program starts and opened folders recorded.

#include "MainWindowHost.h"

#include "app/HandOvers.h"
#include "app/OptionTable.h"
#include "commands/ActivityCollection.h"
#include "commands/LogManager.h"
#include "platform/RequestDigest.h"
#include "platform/TextFunctions.h"
#include "support/ServiceRecord.h"
#include "ui/controllers/ContextManager.h"
#include "vorlick/Request.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace ContextTest {

using namespace MainWindowTest;
using MektoTest::ScratchFolder;
using MektoTest::ServiceRecord;

inline std::wstring Fixture(const std::wstring& name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-context\\" + name;
}

inline std::wstring SectionPath(const std::wstring& name)
{
    return std::wstring(kContextKey) + L"\\" + name;
}

inline bool SectionExists(const std::wstring& name)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, SectionPath(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

inline void WriteValue(const std::wstring& section, const Base::RequestValue& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, nullptr, 0,
                                               KEY_SET_VALUE, nullptr, &key, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, Base::WriteRequestValue(key, value));
    ::RegCloseKey(key);
}

// A section as the shell extension writes it (texts without terminator).
inline std::wstring WriteShellRequest(const std::wstring& command, const std::wstring& base,
                               const std::vector<std::wstring>& sources, const std::vector<std::wstring>& tags = {},
                               std::wstring* digest = nullptr)
{
    std::wstring name = Vorlick::MakeSectionName();
    EXPECT_TRUE(Vorlick::WriteContextSection(name, command, base, sources, tags, digest));
    return name;
}

// The relative paths below a folder: "name/" for folders, "name=text" for files.
inline std::vector<std::wstring> TreeOf(const std::wstring& folder)
{
    std::vector<std::wstring> lines;
    std::function<void(const std::wstring&, const std::wstring&)> walk = [&](const std::wstring& path,
                                                                            const std::wstring& prefix) {
        WIN32_FIND_DATAW found {};
        HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                lines.push_back(prefix + name + L"/");
                walk(path + L"\\" + name, prefix + name + L"/");
            } else {
                const std::string bytes = ScratchFolder::ReadFile(path + L"\\" + name);
                lines.push_back(prefix + name + L"=" + std::wstring(bytes.begin(), bytes.end()));
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    };
    walk(folder, L"");
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every path below the folder without the files' texts.
inline std::vector<std::wstring> AllNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    for (const std::wstring& line : TreeOf(folder))
        names.push_back(line.substr(0, std::min(line.find(L'='), line.size())));
    return names;
}

// The names directly in the folder.
inline std::vector<std::wstring> Names(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    for (const std::wstring& name : AllNames(folder)) {
        const std::size_t slash = name.find(L'/');
        if (slash == std::wstring::npos || slash == name.size() - 1)
            names.push_back(name);
    }
    return names;
}

inline void WriteText(const std::wstring& path, const std::string& text)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

// A visible dialog of this process holding a control of the id.
inline HWND WaitForDialogWith(int id)
{
    HWND found = nullptr;
    MektoTest::WaitUntil([&] {
        struct Search {
            int id;
            HWND found;
        } search {id, nullptr};
        ::EnumWindows([](HWND window, LPARAM param) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) && ::GetDlgItem(window, s->id)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        }, reinterpret_cast<LPARAM>(&search));
        found = search.found;
        return found != nullptr;
    }, 30000);
    return found;
}

struct LogLine {
    Base::ResultWord result;
    std::wstring text;
};

// The controller with its output log recorded instead of shown.
class RecordingContext : public Context::Manager {
public:
    INT_PTR ShowOutputLog() override
    {
        ++logsShown;
        // A test that photographs the log lets it show.
        if (showLog)
            return Context::Manager::ShowOutputLog();
        return IDOK;
    }
    std::vector<LogLine> Lines() const
    {
        std::vector<LogLine> lines;
        Mediator* mediator = Mediator::GetInstance();
        if (!mediator || !mediator->GetLogManager())
            return lines;
        ActivityCollection& collection = mediator->GetLogManager()->GetCollection();
        ActivityCollection::ReadLock hold(collection);
        for (const ActivityLog* entry : collection.GetAll())
            lines.push_back({entry->result, entry->GetText()});
        return lines;
    }
    bool HasLine(Base::ResultWord result, const std::wstring& text) const
    {
        for (const LogLine& line : Lines())
            if (line.result == result && line.text == text)
                return true;
        return false;
    }
    int logsShown = 0;
    bool showLog = false;
};

struct StartRecord {
    std::wstring verb;
    std::wstring file;
    std::wstring parameters;
};

class ContextHost : public MainWindowHost {
protected:
    void SetUp() override
    {
        MainWindowHost::SetUp();
        // Wine's processes hold a full token: these requests come from a
        // start of the user's own rights unless a test gives a digest.
        Base::SetElevatedStartForTesting(false);
        // The usage events go to the recording stand-in; the plug-ins come
        // from the program folder.
        const std::wstring services = MektoTest::RecordingServicesFolder();
        mediator_.SetProgramFolder(services.substr(0, services.size() - 1));
        mediator_.GetVySTS();
        mediator_.SetProgramFolder(ProgramFolder());
        Context::Manager::Seams& seams = Context::Manager::SeamsForTesting();
        seams = {};
        seams.needsElevation = [](const std::wstring&) { return false; };
        seams.startProgram = [this](const std::wstring& verb, const std::wstring& file, const std::wstring& parameters) {
            starts_.push_back({verb, file, parameters});
            return startAnswer_;
        };
        seams.openFolder = [this](const std::wstring& folder) { opened_.push_back(folder); };
        settings_->GetStorage().SetBool(Option::WarnExeLnk, 0);
        settings_->GetStorage().SetBool(Option::SuspicionWarningDoubleExt, 0);
        settings_->GetStorage().SetBool(Option::SuspicionWarningPattern, 0);
        settings_->GetStorage().SetString(Option::ExceptExtractExtensions, L"");
        settings_->GetStorage().SetBool(Option::ScanVirusOnExtracting, 0);
    }

    void TearDown() override
    {
        Context::Manager::SeamsForTesting() = {};
        Base::SetElevatedStartForTesting(std::nullopt);
        MainWindowHost::TearDown();
    }

    // The mode started on the request as Mediator::StartContextMode starts it.
    RecordingContext* Start(const std::wstring& section, const std::wstring& digest = {})
    {
        // One controller at a time: the engine-event handlers reach the
        // process's current one.
        ModeManager* previous = mediator_.GetModeManager();
        mediator_.SetModeManager(nullptr);
        delete previous;
        auto* mode = new RecordingContext;
        mode->SetSectionName(section);
        mode->SetRequestDigest(digest);
        if (!mediator_.GetLogManager())
            mediator_.SetLogManager(new LogManager());
        if (!mediator_.GetMessageWindow())
            mediator_.CreateMessageWindow();
        mediator_.SetModeManager(mode);
        mediator_.SetStartModeForTesting(StartMode::ContextJob);
        mode->Start();
        return mode;
    }

    // Runs the request to its end with the plug-ins loaded, as MektoApp does.
    void Run(RecordingContext* mode)
    {
        mode->StartPluginLoader();
        PumpUntil([&] { return mediator_.ArePluginsLoaded(); });
        BoxAnswerer boxes(answer_, mode, shot_.empty() ? nullptr : shot_.c_str());
        mode->Launch(StartMode::ContextJob);
        boxTexts_ = boxes.Texts();
        MSG message;
        while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    RecordingContext* StartAndRun(const std::wstring& section, const std::wstring& digest = {})
    {
        RecordingContext* mode = Start(section, digest);
        Run(mode);
        return mode;
    }

    std::wstring Copy(const std::wstring& name)
    {
        const std::wstring copy = scratch_ / name;
        EXPECT_TRUE(::CopyFileW(Fixture(name).c_str(), copy.c_str(), FALSE)) << std::string(name.begin(), name.end());
        return copy;
    }

    std::vector<std::string> Events()
    {
        std::vector<std::string> events;
        const std::string prefix = "VySTS_ExecuteAction|";
        for (const std::string& line : statistics_.Lines())
            if (line.rfind(prefix, 0) == 0)
                events.push_back(line.substr(prefix.size(), line.find('|', prefix.size()) - prefix.size()));
        return events;
    }

    ServiceRecord statistics_ {L"context-sts"};
    ScratchFolder scratch_;
    std::vector<StartRecord> starts_;
    bool startAnswer_ = true;
    std::vector<std::wstring> opened_;
    int answer_ = IDOK;
    std::wstring shot_;
    std::vector<std::wstring> boxTexts_;
};

// The tests that photograph their dialogs run again under a Korean interface.
using ContextScreenshot = ContextHost;

} // namespace ContextTest
