#pragma once
// What the archive-tool dialog tests share: an archive manager registered
// with the test's mediator whose engine holds either format plug-ins of the
// program folder or formats described to the configurable test plug-in, and
// the answer of a message box read and given.

#include "DialogTestSupport.h"

#include "commands/ArchiveManager.h"
#include "engine/Dezodora.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/HarnessHelpers.h"
#include "plugin/ConfigurableFormat.h"
#include "support/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ToolTest {

// Create after DialogTest::Settings, whose mediator it registers with.
class Formats {
public:
    // The named plug-ins of the program's Formats folder (L"Zip" is Zip.dll).
    explicit Formats(const std::vector<std::wstring>& plugins)
    {
        Start();
        for (const std::wstring& plugin : plugins) {
            const std::wstring path = MektoTest::ProgramFolder() + L"Formats\\" + plugin + L".dll";
            EXPECT_TRUE(Base::IsSuccess(manager_.GetEngine()->GetFormats().LoadModule(path.c_str()))) << plugin;
        }
    }
    // Formats described to the configurable test plug-in.
    explicit Formats(const std::vector<ConfigurableFormatSettings>& formats)
    {
        Start();
        EXPECT_TRUE(Base::IsSuccess(CommandTest::LoadConfigurableFormats(manager_.GetEngine()->GetFormats(), formats)));
    }
    // Program plug-ins and configured formats in one engine.
    Formats(const std::vector<std::wstring>& plugins, const std::vector<ConfigurableFormatSettings>& formats)
        : Formats(plugins)
    {
        EXPECT_TRUE(Base::IsSuccess(CommandTest::LoadConfigurableFormats(manager_.GetEngine()->GetFormats(), formats)));
    }
    ~Formats()
    {
        Mediator::GetInstance()->SetArchiveManager(nullptr);
        manager_.Shutdown();
    }
    Formats(const Formats&) = delete;
    Formats& operator=(const Formats&) = delete;

    ArchiveManager& Manager() { return manager_; }
    std::int32_t IndexOf(const wchar_t* name) { return manager_.GetEngine()->GetFormats().FindByName(name); }

private:
    void Start()
    {
        Mediator::GetInstance()->SetArchiveManager(&manager_);
        manager_.Restart();
        ASSERT_NE(nullptr, manager_.GetEngine());
    }
    ArchiveManager manager_ {Mediator::GetInstance()};
};

// KOB as a format that takes volumes from 64 KB to 4 GB.
inline std::vector<ConfigurableFormatSettings> LimitedKob()
{
    ConfigurableFormatSettings kob;
    kob.name = L"kob";
    kob.shortName = L"KOB";
    kob.extensions = L"kob;";
    kob.capabilities = 0x1 | 0x2 | 0x8;
    kob.minVolumeSize = 65536;
    kob.maxVolumeSize = 4LL * 1073741824;
    return {kob};
}

// Sets the mediator's plug-ins-loaded flag without loading the program's
// plug-ins into the test's engine.
inline void MarkPluginsLoaded()
{
    Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* archives = mediator->GetArchiveManager();
    mediator->SetArchiveManager(nullptr);
    mediator->OnPluginsLoaded();
    mediator->SetArchiveManager(archives);
}

// Waits for the message box over the dialog, answers it with the button and
// returns its message.
inline std::wstring AnswerMessageBox(HWND dialog, int button)
{
    const HWND box = DialogTest::WaitForMessageBoxOver(dialog);
    if (!box)
        return L"<no message box>";
    const std::wstring text = MektoTest::MessageTextOf(box);
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(box, button)));
    MektoTest::WaitUntil([&] { return !::IsWindow(box); }, 10000);
    return text;
}

// Chooses a drop-down list's entry as the user would, with its notice.
inline void Choose(HWND dialog, int listId, int index)
{
    const HWND list = ::GetDlgItem(dialog, listId);
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(listId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

inline int Selection(HWND dialog, int listId)
{
    return static_cast<int>(::SendDlgItemMessageW(dialog, listId, CB_GETCURSEL, 0, 0));
}

inline std::wstring SelectedText(HWND dialog, int listId)
{
    const int item = Selection(dialog, listId);
    if (item < 0)
        return L"";
    wchar_t text[256] {};
    ::SendDlgItemMessageW(dialog, listId, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
    return text;
}

inline std::vector<std::wstring> Entries(HWND dialog, int listId)
{
    std::vector<std::wstring> entries;
    const int count = static_cast<int>(::SendDlgItemMessageW(dialog, listId, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] {};
        ::SendDlgItemMessageW(dialog, listId, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

// The classic file dialog the dialog opened: the name typed into it and OK.
inline void AnswerFileDialog(HWND dialog, const std::wstring& path)
{
    HWND frame = nullptr;
    MektoTest::WaitUntil([&] { return (frame = DialogTest::WaitForMessageBoxOver(dialog)) != nullptr; }, 20000);
    ASSERT_NE(nullptr, frame);
    constexpr int kFileNameBox = 1148;
    ::SetWindowTextW(::GetDlgItem(frame, kFileNameBox), path.c_str());
    ::PostMessageW(frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(frame, IDOK)));
    MektoTest::WaitUntil([&] { return !::IsWindow(frame); }, 20000);
}

// A full path of exactly `length` characters in the folder (ending in a
// backslash), made of folders of 50 characters and a file with the extension.
inline std::wstring PathOfLength(const std::wstring& folder, size_t length, const std::wstring& extension)
{
    std::wstring path = folder;
    while (path.size() + 51 + 10 + extension.size() <= length)
        path += std::wstring(50, L'd') + L"\\";
    path += std::wstring(length - path.size() - extension.size(), L'f');
    return path + extension;
}

} // namespace ToolTest
