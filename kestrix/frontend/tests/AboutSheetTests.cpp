// The about sheet with and without the product's uninstall record, its file
// list, and the buttons an information sheet keeps.

#include "kestrix/frontend/AboutSheet.h"

#include "platform/tests/DialogDriver.h"
#include "platform/tests/DialogTestSetup.h"
#include "kestrix/frontend/ApplicationText.h"
#include "resources/kestrix/DialogIds.h"

#include <gtest/gtest.h>

#include <commctrl.h>

namespace {

using namespace MektoTest;

// Namespace-scope objects of one file are constructed in the order written, so the application
// object exists before the environment, and both exist before a test opens a sheet.
CDialogTestApp theApp;
DialogEnvironment environment;

constexpr wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mekto_is1";

// The child dialog of the sheet that holds the control.
HWND FindPageWith(HWND sheet, int id)
{
    // Only two levels are searched: the sheet's direct children, and the controls directly on each
    // of them. A property sheet creates a page when it is first shown, so a null result can just
    // mean "not yet", which is why the callers poll.
    for (HWND child = ::GetWindow(sheet, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::GetDlgItem(child, id))
            return child;
    return nullptr;
}

// A copy of what the sheet shows, taken while it is open because its windows are gone once DoModal
// returns. The two flags start as true so that a view that was never read fails the EXPECT_FALSE
// checks.
struct SheetView {
    std::wstring product, location, version, publisher, updated, closeText;
    bool okVisible = true;
    bool applyPresent = true;
};

SheetView ReadGeneralPage(HWND sheet)
{
    SheetView view;
    HWND page = nullptr;
    // The lambda stores the page it finds as well as testing it, so once the wait succeeds the
    // page is ready for the reads below.
    WaitUntil([&] { return (page = FindPageWith(sheet, IDC_KX_PRODUCT)) != nullptr; });
    view.product = ItemText(page, IDC_KX_PRODUCT);
    view.location = ItemText(page, IDC_KX_NAME);
    view.version = ItemText(page, IDC_KX_VERSION);
    view.publisher = ItemText(page, IDC_KX_COMPANY);
    view.updated = ItemText(page, IDC_KX_UPDATED);
    view.okVisible = ::IsWindowVisible(::GetDlgItem(sheet, IDOK)) != FALSE;
    const HWND apply = ::GetDlgItem(sheet, 0x3021);
    // False both when the sheet has no such button and when the button is there but hidden.
    view.applyPresent = apply && ::IsWindowVisible(apply);
    view.closeText = ItemText(sheet, IDCANCEL);
    return view;
}

// Escape as the user presses it, in the window that has the keyboard.
void PressEscape(HWND sheet)
{
    // GetGUIThreadInfo fails unless cbSize is set. It is asked about the thread that owns the
    // sheet, since GetFocus knows only the focus of the calling thread.
    GUITHREADINFO info {};
    info.cbSize = sizeof(info);
    ::GetGUIThreadInfo(::GetWindowThreadProcessId(sheet, nullptr), &info);
    // With no focus window the sheet itself gets the key. The key is posted, not sent, because a
    // dialog's message loop turns Escape into IDCANCEL only for messages it takes from the queue.
    const HWND target = info.hwndFocus ? info.hwndFocus : sheet;
    ::PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    ::PostMessageW(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
}

// The record is deleted first because it lies in the machine hive, where an earlier run or test
// could have left one that would fill the page.
TEST(AboutSheet, WithoutAnUninstallRecordTheGeneralPageIsEmptyAndOnlyCloseRemains)
{
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKey);
    CAboutSheet sheet;
    SheetView view;
    // The second lambda works on the window while DoModal is still running in the first, so it has
    // to end by closing the sheet. The result of DoModal comes back through RunDriven.
    const INT_PTR result = RunDriven(L"About", [&] { return sheet.DoModal(); }, [&](HWND window) {
        view = ReadGeneralPage(window);
        Hold();
        PressEscape(window);
    });
    EXPECT_EQ(IDCANCEL, result);
    // The product name has to appear even without a record; the other four texts stay empty.
    EXPECT_EQ(L"Mekto", view.product);
    EXPECT_EQ(L"", view.location);
    EXPECT_EQ(L"", view.version);
    EXPECT_EQ(L"", view.publisher);
    EXPECT_EQ(L"", view.updated);
    EXPECT_FALSE(view.okVisible);
    EXPECT_FALSE(view.applyPresent);
    EXPECT_EQ(L"Close", view.closeText);
}

TEST(AboutSheet, TheUninstallRecordFillsTheGeneralPage)
{
    HKEY key = nullptr;
    // RegCreateKeyExW also opens a key that already exists. Without write access the test stops
    // here, as the page would have nothing to show.
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                               nullptr, &key, nullptr));
    const auto set = [key](const wchar_t* name, const std::wstring& text) {
        ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    };
    set(L"InstallLocation", L"C:\\Program Files\\Quorbel\\Mekto\\");
    set(L"DisplayVersion", L"7.31.0.2");
    set(L"Publisher", L"Quorbel Inc.");
    ::RegCloseKey(key);

    CAboutSheet sheet;
    SheetView view;
    RunDriven(L"About", [&] { return sheet.DoModal(); }, [&](HWND window) {
        view = ReadGeneralPage(window);
        Hold();
        Click(window, IDCANCEL);
    });
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKey);
    EXPECT_EQ(L"C:\\Program Files\\Quorbel\\Mekto\\", view.location);
    EXPECT_EQ(L"7.31.0.2", view.version);
    EXPECT_EQ(L"Quorbel Inc.", view.publisher);
    // The record is already deleted at this point, yet the helper is expected to return the same
    // non-empty text that the page showed while the record existed.
    EXPECT_EQ(GetInstallDateText(), view.updated);
    EXPECT_FALSE(view.updated.empty());
}

// The row travels in the message's WPARAM and the column in iSubItem. The control copies at most
// 260 characters with the terminator, so a longer text arrives cut to 259.
std::wstring ListText(HWND list, int row, int column)
{
    wchar_t text[260] {};
    LVITEMW item {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 260;
    ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

TEST(AboutSheet, TheFilePageListsTheProgramAndItsLibrariesWithTheirVersions)
{
    CAboutSheet sheet;
    std::vector<std::wstring> expected;
    ListProgramFiles(expected);
    // Checked before expected[0] and expected[1] are used below.
    ASSERT_EQ(5u, expected.size());

    std::wstring count;
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    int columns = 0;
    RunDriven(L"About", [&] { return sheet.DoModal(); }, [&](HWND window) {
        ::SendMessageW(window, PSM_SETCURSEL, 1, 0);
        // The list's page is the second one, index 1, and need not exist until it is selected;
        // hence the switch first and the wait after it.
        HWND page = nullptr;
        WaitUntil([&] { return (page = FindPageWith(window, IDC_KX_FILE_LIST)) != nullptr; });
        // ASSERT leaves only this lambda, not the test. The rows then stay empty and the row count
        // check after the run stops the test before rows is indexed.
        ASSERT_NE(nullptr, page);
        count = ItemText(page, IDC_KX_FILE_COUNT);
        const HWND list = ::GetDlgItem(page, IDC_KX_FILE_LIST);
        columns = Header_GetItemCount(ListView_GetHeader(list));
        const int total = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < total; ++row)
            rows.emplace_back(ListText(list, row, 0), ListText(list, row, 1));
        Hold();
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(L"5", count);
    EXPECT_EQ(2, columns);
    ASSERT_EQ(5u, rows.size());
    // The name of the test program is taken from its path instead of being fixed here:
    // "C:\kx\a.exe" has its last backslash at 5, so the text from 6 on is "a.exe".
    const std::wstring program = expected[0].substr(expected[0].find_last_of(L'\\') + 1);
    EXPECT_EQ(program, rows[0].first);
    EXPECT_EQ(L"4.3.2.1", rows[0].second) << "the test program's own version resource";
    const wchar_t* libraries[] = {L"7za.dll", L"VyAd.dll", L"VySTS.dll", L"VyUpdate.dll"};
    // Row 0 is the program, so library i stands in row i + 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(libraries[i], rows[i + 1].first);
    // The version is read from the library itself, so replacing 7za.dll with another release does
    // not break the test.
    CString sevenZipVersion;
    ASSERT_TRUE(GetFileVersionText(expected[1], sevenZipVersion));
    EXPECT_EQ(std::wstring(sevenZipVersion), rows[1].second);
}

TEST(AboutSheet, AMissingLibraryIsListedWithoutVersion)
{
    CAboutSheet sheet;
    // The list is filled before the sheet opens, and the test relies on the page showing this
    // list, changed entry included, instead of building a new one.
    ListProgramFiles(sheet.m_file.m_files);
    sheet.m_file.m_files[1] += L".missing";
    std::wstring name, version;
    // Starts at 0 because I_IMAGENONE is negative: an image that was never read cannot pass the
    // check.
    int image = 0;
    RunDriven(L"About", [&] { return sheet.DoModal(); }, [&](HWND window) {
        ::SendMessageW(window, PSM_SETCURSEL, 1, 0);
        HWND page = nullptr;
        WaitUntil([&] { return (page = FindPageWith(window, IDC_KX_FILE_LIST)) != nullptr; });
        ASSERT_NE(nullptr, page);
        const HWND list = ::GetDlgItem(page, IDC_KX_FILE_LIST);
        name = ListText(list, 1, 0);
        version = ListText(list, 1, 1);
        LVITEMW item {};
        // LVM_GETITEM fills only the fields named in the mask, so iImage would stay 0 without
        // this.
        item.mask = LVIF_IMAGE;
        item.iItem = 1;
        ::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        image = item.iImage;
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(L"7za.dll.missing", name);
    EXPECT_EQ(L"", version);
    EXPECT_EQ(I_IMAGENONE, image);
}

} // namespace
