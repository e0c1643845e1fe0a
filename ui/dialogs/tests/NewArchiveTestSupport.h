#pragma once
// What the new-archive dialog's test programs share: the solid KOB of the
// configurable test plug-in, a scene of settings, mode controller and
// engine, and the small steps that drive the dialog's lists and boxes.

#include "ui/dialogs/NewArchiveDlg.h"

#include "ArchiveToolTestSupport.h"

#include "app/OptionTable.h"
#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/DialogIds.h"
#include "resources/NewArchiveIds.h"
#include "resources/StringIds.h"
#include "support/ServiceRecord.h"
#include "ui/controllers/ModeManager.h"
#include "ui/dialogs/ArchiveToolSupport.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NewArchiveTest {

using namespace MektoTest;
using Common::Helper::FormatInfo;
using DialogTest::PutText;
using DialogTest::Settings;
using ToolTest::AnswerMessageBox;
using ToolTest::Entries;
using ToolTest::SelectedText;
using ToolTest::Selection;

inline std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

// KOB as a format with solid compression: Store (no solid), Normal and
// Priority on Compress Ratio (solid permitted, the second the solid preset)
// and Fast (permitted but refused).
inline const ConfigurablePreset kKobPresets[] = {
    {L"store", 0, 0, 0, 0},
    {L"lzma", 5, 1, 2, 0},
    {L"lzma", 9, 1, 6, 0},
    {L"lzma", 1, 1, 3, 1},
};
constexpr int kKobDefault = 1;
constexpr int kKobSolid = 2;

inline ConfigurableFormatSettings SolidKob()
{
    ConfigurableFormatSettings kob;
    kob.name = L"kob";
    kob.shortName = L"KOB";
    kob.extensions = L"kob;";
    kob.capabilities = 0x1 | 0x2 | 0x4 | 0x8;
    kob.presets = kKobPresets;
    kob.presetCount = 4;
    kob.defaultPreset = kKobDefault;
    kob.solidPreset = kKobSolid;
    kob.cryptTypes = (1u << 1) | (1u << 3); // ZIP 2.0 and AES-256
    return kob;
}

// Settings, a mode controller and an engine with ZIP, TAR and (unless left
// out) the solid KOB; the plug-ins count as loaded unless asked otherwise.
class Scene {
public:
    explicit Scene(const wchar_t* purpose, bool withKob = true, bool loaded = true) : settings_(purpose)
    {
        settings_.TheMediator().SetModeManager(&modes_);
        if (withKob)
            formats_ = std::make_unique<ToolTest::Formats>(std::vector<std::wstring> {L"Zip", L"Tar"},
                std::vector<ConfigurableFormatSettings> {SolidKob()});
        else
            formats_ = std::make_unique<ToolTest::Formats>(std::vector<std::wstring> {L"Zip", L"Tar"});
        if (loaded)
            ToolTest::MarkPluginsLoaded();
    }
    // The named plug-ins of the program and formats of the configurable one.
    Scene(const wchar_t* purpose, const std::vector<std::wstring>& plugins,
        const std::vector<ConfigurableFormatSettings>& configured)
        : settings_(purpose)
    {
        settings_.TheMediator().SetModeManager(&modes_);
        formats_ = std::make_unique<ToolTest::Formats>(plugins, configured);
        ToolTest::MarkPluginsLoaded();
    }
    // An engine without any format.
    Scene(const wchar_t* purpose, std::nullptr_t, bool loaded) : settings_(purpose)
    {
        settings_.TheMediator().SetModeManager(&modes_);
        formats_ = std::make_unique<ToolTest::Formats>(std::vector<std::wstring> {});
        if (loaded)
            ToolTest::MarkPluginsLoaded();
    }
    ~Scene() { settings_.TheMediator().SetModeManager(nullptr); }

    Settings& TheSettings() { return settings_; }
    ModeManager& Modes() { return modes_; }
    ArchiveManager& Archives() { return formats_->Manager(); }
    FormatInfo Format(const wchar_t* name) { return ArchiveTools::FindFormatByName(name); }

    void StoreSize(DWORD width, DWORD height)
    {
        Base::RegistryHelper key(settings_.Manager().GetStateKey());
        ASSERT_TRUE(key.Open(L"Windows\\NewArchive", true));
        ::RegSetValueExW(key.GetCurrentKey(), L"Width", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&width), 4);
        ::RegSetValueExW(key.GetCurrentKey(), L"Height", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&height), 4);
    }
    SIZE StoredSize()
    {
        Base::RegistryHelper key(settings_.Manager().GetStateKey());
        key.Open(L"Windows\\NewArchive", true);
        return {key.ReadInt(L"Width", -1), key.ReadInt(L"Height", -1)};
    }

private:
    Settings settings_;
    ModeManager modes_;
    std::unique_ptr<ToolTest::Formats> formats_;
};

// What the plug-in loader does when it is done: the flag set, then the
// waiting dialog told with its message (after the flag, so that the dialog
// never reads the engine while the flag is being set).
inline void LoadPluginsLater(HWND window)
{
    Mediator::GetInstance()->UnregisterPluginWaiter(window);
    ToolTest::MarkPluginsLoaded();
    ::PostMessageW(window, NewArchiveDlg::kPluginsLoadedMessage, 0, 0);
}

inline std::vector<std::string> Events(const ServiceRecord& record)
{
    std::vector<std::string> events;
    for (const std::string& line : record.Lines()) {
        const std::string prefix = "VySTS_ExecuteAction|";
        if (line.rfind(prefix, 0) == 0)
            events.push_back(line.substr(prefix.size()));
    }
    return events;
}

// The Type captions of a format's presets and the one of its preset `row`.
inline std::vector<std::wstring> TypeCaptions(const FormatInfo& format)
{
    std::vector<std::wstring> captions;
    for (std::uint32_t i = 0; i < format.GetPresetCount(); ++i) {
        CString caption;
        GetPresetKindName(format.GetPreset(i).GetNumber(), caption);
        captions.push_back(caption.GetString());
    }
    return captions;
}

inline int RowOf(HWND window, int listId, const std::wstring& text)
{
    const std::vector<std::wstring> entries = Entries(window, listId);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

// Chooses a list's entry and lets the dialog handle the notice on its own
// time, so that a question it asks can be answered here.
inline void ChooseLater(HWND window, int listId, int row)
{
    const HWND list = ::GetDlgItem(window, listId);
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(listId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

inline void ChooseFormatLater(HWND window, const wchar_t* text)
{
    ChooseLater(window, IDC_NA_FORMAT, RowOf(window, IDC_NA_FORMAT, text));
}

inline void ChooseFormat(HWND window, const wchar_t* text)
{
    ToolTest::Choose(window, IDC_NA_FORMAT, RowOf(window, IDC_NA_FORMAT, text));
}

// Ticks Solid Compression; the click is handled later.
inline void TickSolidLater(HWND window)
{
    ::SendDlgItemMessageW(window, IDC_NA_SOLID, BM_SETCHECK, BST_CHECKED, 0);
    Click(window, IDC_NA_SOLID);
}

// Ticks it where no question follows; false when one did.
inline bool TickSolid(HWND window)
{
    ::SendDlgItemMessageW(window, IDC_NA_SOLID, BM_SETCHECK, BST_CHECKED, 0);
    return DialogTest::CommandReturnsWithoutMessage(window, IDC_NA_SOLID);
}

inline bool Enabled(HWND window, int id)
{
    return ::IsWindowEnabled(::GetDlgItem(window, id)) != FALSE;
}

inline bool Visible(HWND window, int id)
{
    return ::IsWindowVisible(::GetDlgItem(window, id)) != FALSE;
}

inline SIZE WindowSize(HWND window)
{
    RECT rect {};
    ::GetWindowRect(window, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

inline POINT MinimumTrackSize(HWND window)
{
    MINMAXINFO info {};
    ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info.ptMinTrackSize;
}

inline std::wstring DocumentsFolder()
{
    wchar_t folder[MAX_PATH] {};
    ::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, folder);
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

inline std::wstring MissingKobMessage(Scene& scene)
{
    std::wstring folder = scene.TheSettings().TheMediator().GetProgramFolder();
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return FormatMessageArgs(Text(IDS_CANNOT_FIND_FILE).c_str(), (folder + L"Format\\KOB.dll").c_str());
}

// Waits until the file list shows that many rows.
inline bool WaitForRows(HWND window, int rows)
{
    const HWND list = ::GetDlgItem(window, IDC_NA_LIST);
    return WaitUntil([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == rows; }, 20000);
}

// The text of a row's cell in the file list.
inline std::wstring RowText(HWND window, int row, int column = 0)
{
    wchar_t text[MAX_PATH * 2] {};
    LVITEMW item {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = MAX_PATH * 2;
    ::SendDlgItemMessageW(window, IDC_NA_LIST, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// The texts of column 0, row by row.
inline std::vector<std::wstring> RowTexts(HWND window)
{
    std::vector<std::wstring> rows;
    const int count = static_cast<int>(::SendDlgItemMessageW(window, IDC_NA_LIST, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        rows.push_back(RowText(window, row));
    return rows;
}

// Waits for the rows; when they do not come, tells what shows instead and
// cancels the dialog (and a box over it), so that the test goes on.
inline bool ReadyWithRows(HWND window, int rows)
{
    if (WaitForRows(window, rows))
        return true;
    std::wstring shown;
    for (const std::wstring& row : RowTexts(window))
        shown += L"[" + row + L"]";
    if (const HWND box = DialogTest::FindOtherDialog({window})) {
        shown += L" under a box: " + MessageTextOf(box);
        ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    }
    ADD_FAILURE() << "expected " << rows << " rows, the list shows " << testing::PrintToString(shown);
    ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return false;
}

// A file of that size, extended without writing its bytes.
inline std::wstring MakeSizedFile(const ScratchFolder& folder, const std::wstring& name, std::uint64_t size)
{
    const std::wstring path = folder / name;
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER end {};
    end.QuadPart = static_cast<LONGLONG>(size);
    ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    ::SetEndOfFile(file);
    ::CloseHandle(file);
    return path;
}

} // namespace NewArchiveTest
