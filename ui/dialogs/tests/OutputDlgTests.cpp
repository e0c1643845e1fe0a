// The task-result dialog over a log of five entries: every entry is a row
// with its mark, failed ones with their result, an entry added while it is
// open appears, the size is kept between runs while the place stays the
// template's, the maximised flags are stored, a stored placement of the wrong
// length is ignored, the smallest size, the Close box, and the listener that
// goes with the window.

#include "ui/dialogs/OutputDlg.h"

#include "DialogTestSupport.h"

#include "commands/ActivityCollection.h"
#include "commands/LogManager.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/InterfaceLanguage.h"
#include "resources/DialogIds.h"
#include "ui/controllers/LogItemProviders.h"
#include "ui/controllers/ModeManager.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

using namespace MektoTest;
using DialogTest::Settings;

constexpr Base::ResultWord kOk = 1;
constexpr Base::ResultWord kOkWithWarning = 3;
constexpr Base::ResultWord kCrcError = 0x2000000;
constexpr Base::ResultWord kOpenFailed = 0x1000A00;

const wchar_t* Caption()
{
    return KoreanInterfaceRun() ? L"작업 결과" : L"Task Result";
}

// A log the way the engine-event handlers fill it; the mediator shows it.
class TestLog {
public:
    TestLog()
    {
        Mediator::GetInstance()->SetLogManager(&manager);
        Add(L"notes.txt", kOk);
        Add(L"photo.jpg", kCrcError);
        Add(L"report.doc", kOkWithWarning);
        Add(L"broken.zip", kOpenFailed);
        Add(L"readme.md", kOk);
    }
    ~TestLog() { Mediator::GetInstance()->SetLogManager(nullptr); }

    void Add(const wchar_t* name, Base::ResultWord result)
    {
        ActivityCollection& log = manager.GetCollection();
        ActivityLog* entry = log.BeginEntry(0, ActivityLog::kEntryCategory);
        entry->SetName(name);
        {
            ActivityCollection::ReadLock hold(log);
            entry->result = result;
        }
        log.EndEntry(true);
    }

    LogManager manager;
};

std::wstring RowText(HWND list, int row)
{
    wchar_t text[512] {};
    ListView_GetItemText(list, row, 0, text, 512);
    return text;
}

int RowIcon(HWND list, int row)
{
    LVITEMW item {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    ListView_GetItem(list, &item);
    return item.iImage;
}

RECT WindowRect(HWND window)
{
    RECT rect {};
    ::GetWindowRect(window, &rect);
    return rect;
}

// Opens the dialog, lets the driver work it and closes it with the Close box.
INT_PTR Show(const std::function<void(HWND)>& driver)
{
    OutputDlg dialog(nullptr);
    return RunDriven(Caption(), [&] { return dialog.DoModal(); }, [&](HWND window) {
        driver(window);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    });
}

std::vector<BYTE> StoredPlacement()
{
    std::vector<BYTE> bytes(128);
    DWORD size = static_cast<DWORD>(bytes.size());
    if (::RegGetValueW(HKEY_CURRENT_USER, OutputDlg::kPlacementKey, OutputDlg::kPlacementValue, RRF_RT_REG_BINARY,
            nullptr, bytes.data(), &size) != ERROR_SUCCESS)
        return {};
    bytes.resize(size);
    return bytes;
}

TEST(OutputDlg, EveryEntryIsARowAndAnEntryAddedMeanwhileAppears)
{
    Settings settings(L"OutputRows");
    TestLog log;
    EXPECT_EQ(IDOK, Show([&](HWND window) {
        const HWND list = ::GetDlgItem(window, IDC_OUT_LIST);
        ASSERT_EQ(5, ListView_GetItemCount(list));
        EXPECT_EQ(1u, log.manager.GetListenerCount());
        // A success with a warning is listed with its result like a failure.
        const std::vector<std::wstring> plain = {L"notes.txt", L"", L"", L"", L"readme.md"};
        for (int row = 0; row < 5; ++row) {
            SCOPED_TRACE(row);
            const std::wstring text = RowText(list, row);
            if (!plain[row].empty()) {
                EXPECT_EQ(plain[row], text);
            }
            EXPECT_EQ(row == 0 || row == 4 ? LogItemProvider::kIconSuccess : LogItemProvider::kIconProblem,
                      RowIcon(list, row));
        }
        EXPECT_EQ(0u, RowText(list, 1).find(L"photo.jpg (")) << RowText(list, 1);
        EXPECT_NE(std::wstring::npos, RowText(list, 1).find(L", 0x02000000)")) << RowText(list, 1);
        EXPECT_EQ(0u, RowText(list, 2).find(L"report.doc (")) << RowText(list, 2);
        EXPECT_EQ(0u, RowText(list, 3).find(L"broken.zip (")) << RowText(list, 3);
        EXPECT_NE(std::wstring::npos, RowText(list, 3).find(L", 0x01000a00)")) << RowText(list, 3);

        // A writer adds a record and tells the log's views, on its own thread.
        log.Add(L"late.txt", kOk);
        log.manager.NotifyListeners();
        EXPECT_TRUE(WaitUntil([&] { return ListView_GetItemCount(list) == 6; }, 10000));
        EXPECT_EQ(L"late.txt", RowText(list, 5));
        EXPECT_TRUE(WaitForFocus(window, ::GetDlgItem(window, IDOK)));
    }));
    EXPECT_EQ(0u, log.manager.GetListenerCount()) << "the provider is still a listener";
}

TEST(OutputDlg, TheSizeIsKeptTheTemplatePlacesTheWindowAndMaximisedIsStored)
{
    Settings settings(L"OutputSize");
    TestLog log;
    RECT first {};
    Show([&](HWND window) {
        first = WindowRect(window);
        ::SetWindowPos(window, nullptr, 0, 0, first.right - first.left + 120, first.bottom - first.top + 80,
                       SWP_NOMOVE | SWP_NOZORDER);
    });
    ASSERT_EQ(44u, StoredPlacement().size());
    Show([&](HWND window) {
        const RECT again = WindowRect(window);
        EXPECT_EQ(first.right - first.left + 120, again.right - again.left);
        EXPECT_EQ(first.bottom - first.top + 80, again.bottom - again.top);
        EXPECT_EQ(first.left, again.left) << "the place is the template's, not the stored one";
        EXPECT_EQ(first.top, again.top);
        ::SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        EXPECT_TRUE(::IsZoomed(window));
    });
    const std::vector<BYTE> stored = StoredPlacement();
    ASSERT_EQ(44u, stored.size());
    WINDOWPLACEMENT placement {};
    memcpy(&placement, stored.data(), sizeof(placement));
    EXPECT_EQ(static_cast<UINT>(WPF_SETMINPOSITION | WPF_RESTORETOMAXIMIZED),
              placement.flags & (WPF_SETMINPOSITION | WPF_RESTORETOMAXIMIZED));
    EXPECT_EQ(first.right - first.left + 120, placement.rcNormalPosition.right - placement.rcNormalPosition.left);
    Show([&](HWND window) {
        EXPECT_FALSE(::IsZoomed(window)) << "the dialog itself reads only the normal size";
        const RECT again = WindowRect(window);
        EXPECT_EQ(first.right - first.left + 120, again.right - again.left);
    });

    // Forty bytes are not a placement: the template's size stays.
    const std::vector<BYTE> shortRecord(stored.begin(), stored.begin() + 40);
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetKeyValueW(HKEY_CURRENT_USER, OutputDlg::kPlacementKey, OutputDlg::kPlacementValue,
                                               REG_BINARY, shortRecord.data(), 40));
    Show([&](HWND window) {
        const RECT again = WindowRect(window);
        EXPECT_EQ(first.right - first.left, again.right - again.left);
        EXPECT_EQ(first.bottom - first.top, again.bottom - again.top);
    });
}

// A long row (a refused request's reason) is whole: the window grows to it,
// and the column is as wide as the row.
TEST(OutputDlgScreenshot, ALongRowIsShownWhole)
{
    Settings settings(L"OutputLongRow");
    TestLog log;
    log.Add(L"20261217163917730", kRequestRefused);
    Show([&](HWND window) {
        const HWND list = ::GetDlgItem(window, IDC_OUT_LIST);
        ASSERT_TRUE(WaitUntil([&] { return ListView_GetItemCount(list) == 6; }, 10000));
        const std::wstring row = RowText(list, 5);
        ASSERT_NE(std::wstring::npos, row.find(L"0x64041000)")) << row;
        const int textWidth = ListView_GetStringWidth(list, row.c_str()) + ::GetSystemMetrics(SM_CXSMICON);
        RECT client {};
        ::GetClientRect(list, &client);
        EXPECT_GT(ListView_GetColumnWidth(list, 0), textWidth);
        EXPECT_GE(client.right - client.left, ListView_GetColumnWidth(list, 0)) << "the row needs no scrolling";
        DialogTest::Photograph(window, L"OutputDlg-long-row");
    });
}

TEST(OutputDlg, TheWindowCannotBeMadeSmallerThan400By180)
{
    Settings settings(L"OutputSmallest");
    TestLog log;
    Show([&](HWND window) {
        MINMAXINFO info {};
        info.ptMaxTrackSize = {2000, 2000};
        ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(400, info.ptMinTrackSize.x);
        EXPECT_EQ(180, info.ptMinTrackSize.y);
    });
}

TEST(OutputDlgScreenshot, FiveEntriesInTheUsersLanguage)
{
    Settings settings(L"OutputShot");
    TestLog log;
    Show([&](HWND window) {
        EXPECT_TRUE(WaitUntil([&] { return ListView_GetItemCount(::GetDlgItem(window, IDC_OUT_LIST)) == 5; }, 10000));
        DialogTest::Photograph(window, L"OutputDlg");
    });
}

} // namespace
