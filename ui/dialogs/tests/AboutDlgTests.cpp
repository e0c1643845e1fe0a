// The about box driven as a user would: its size from the picture page at 96
// and 144 DPI, the version of the program file (this test program carries
// 5.3.1.6), the licence text in its encodings, the labels without a picture,
// the click that closes the box and the one near the edge that does not,
// the home-page link and the tabs.

#include "ui/dialogs/AboutDialogs.h"

#include "DialogTestSupport.h"

#include "platform/ResourceText.h"
#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/ScratchFolder.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <uxtheme.h>

#include <string>

namespace {

using namespace MektoTest;
using DialogTest::Settings;

struct DescendantSearch {
    int id;
    HWND found;
};

BOOL CALLBACK MatchDescendant(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<DescendantSearch*>(param);
    if (::GetDlgCtrlID(window) != search->id)
        return TRUE;
    search->found = window;
    return FALSE;
}

// A control anywhere below the window (the pages sit inside the page host).
HWND Descendant(HWND root, int id)
{
    DescendantSearch search {id, nullptr};
    ::EnumChildWindows(root, MatchDescendant, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

SIZE ClientSize(HWND window)
{
    RECT rect {};
    ::GetClientRect(window, &rect);
    return {rect.right, rect.bottom};
}

// The control's top-left corner in its parent's client area.
POINT PlaceInParent(HWND control)
{
    RECT rect {};
    ::GetWindowRect(control, &rect);
    POINT corner {rect.left, rect.top};
    ::ScreenToClient(::GetParent(control), &corner);
    return corner;
}

std::wstring ThisProgram()
{
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

void UseProductData(AboutDlg& about)
{
    about.imagePage.picturePath = ProgramFolder() + L"splash.png";
    about.imagePage.programPath = ThisProgram();
    about.licencePage.licencePath = ProgramFolder() + L"License.txt";
}

void CheckSizesAt(int dpi)
{
    AboutDlg about;
    UseProductData(about);
    RunDriven(nullptr, [&] { return about.DoModal(); }, [&](HWND window) {
        const SIZE page = AboutImageDlg::GetPageSize();
        EXPECT_EQ(::MulDiv(439, dpi, 96), page.cx);
        EXPECT_EQ(::MulDiv(272, dpi, 96), page.cy);
        const HWND version = Descendant(window, IDC_ABT_VERSION);
        ASSERT_NE(nullptr, version);
        const HWND picturePage = ::GetParent(version);
        const SIZE shown = ClientSize(picturePage);
        EXPECT_EQ(page.cx, shown.cx);
        EXPECT_EQ(page.cy, shown.cy);
        const POINT at = PlaceInParent(version);
        EXPECT_EQ(::MulDiv(360, dpi, 96), at.x);
        EXPECT_EQ(::MulDiv(25, dpi, 96), at.y);
        const POINT link = PlaceInParent(Descendant(window, IDC_ABT_LINK));
        EXPECT_EQ(::MulDiv(38, dpi, 96), link.x);
        EXPECT_EQ(::MulDiv(206, dpi, 96), link.y);
        // The box is the tab control with 7 pixels on every side.
        const HWND tabs = ::GetDlgItem(window, IDC_ABT_TABS);
        EXPECT_EQ(7, PlaceInParent(tabs).x);
        EXPECT_EQ(7, PlaceInParent(tabs).y);
        const SIZE tabSize = ClientSize(tabs);
        const SIZE box = ClientSize(window);
        // A themed frame draws its own edge: the box is that much smaller.
        const bool themed = ::IsAppThemed() && ::IsThemeActive();
        EXPECT_EQ(tabSize.cx + 14 - (themed ? ::GetSystemMetrics(SM_CXDLGFRAME) : 0), box.cx);
        EXPECT_EQ(tabSize.cy + 14 - (themed ? ::GetSystemMetrics(SM_CYDLGFRAME) : 0), box.cy);
        EXPECT_GE(tabSize.cx, page.cx);
        EXPECT_GE(tabSize.cy, page.cy);
        DialogTest::Photograph(window, L"AboutDlg-" + std::to_wstring(dpi) + L"dpi");
        Click(window, IDCANCEL);
    });
}

// Run by AboutDlgDpi in a child process started at the DPI.
TEST(AboutDlgDpiChild, PictureSizedBoxAndPlacedLabels)
{
    const int dpi = ChildDpi();
    if (dpi == 0)
        GTEST_SKIP() << "runs in the child process of AboutDlgDpi";
    // No redirected registry: GDI+ finds its PNG decoder through the real
    // classes root, and the picture shows in the photograph.
    CheckSizesAt(dpi);
}

TEST(AboutDlgDpi, At96And144DotsPerInch)
{
    EXPECT_EQ(0u, RunSelfAtDpi(96, L"AboutDlgDpiChild.*"));
    EXPECT_EQ(0u, RunSelfAtDpi(144, L"AboutDlgDpiChild.*"));
}

TEST(AboutDlg, VersionOfTheProgramFileAndLabelsWithoutPicture)
{
    // No redirected registry here: GDI+ finds its PNG decoder through the
    // real classes root.
    struct Case {
        const wchar_t* what;
        std::wstring program;
        std::wstring picture;
        const wchar_t* version;
    };
    const Case cases[] = {
        {L"this program", ThisProgram(), ProgramFolder() + L"splash.png", L"5.3.1.6"},
        {L"a file without version", ProgramFolder() + L"License.txt", ProgramFolder() + L"splash.png", L"0.0.0.0"},
        {L"no picture", ThisProgram(), ProgramFolder() + L"missing-splash.png", L"5.3.1.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AboutDlg about;
        UseProductData(about);
        about.imagePage.programPath = c.program;
        about.imagePage.picturePath = c.picture;
        RunDriven(nullptr, [&] { return about.DoModal(); }, [&](HWND window) {
            EXPECT_EQ(Base::LoadResourceText(IDS_APP_TITLE), WindowText(window));
            EXPECT_EQ(c.version, WindowText(Descendant(window, IDC_ABT_VERSION)));
            const HWND link = Descendant(window, IDC_ABT_LINK);
            EXPECT_TRUE(::IsWindowVisible(link));
            EXPECT_FALSE(WindowText(link).empty());
            EXPECT_EQ(L"", WindowText(Descendant(window, IDC_ABT_LABEL_1)));
            Click(window, IDCANCEL);
        });
        EXPECT_EQ(c.picture.find(L"missing") == std::wstring::npos, about.imagePage.picture != nullptr);
    }
}

TEST(AboutDlg, LicenceTextInItsEncodings)
{
    Settings settings(L"AboutLicence");
    ScratchFolder folder;
    struct Case {
        const wchar_t* name;
        std::string bytes;
        std::wstring shown;
    };
    const Case cases[] = {
        {L"utf16.txt", std::string("\xFF\xFEL\0i\0c\0e\0n\0c\0e\0 \0\xAC\x00", 20), L"\uFEFFLicence \u00AC"},
        {L"ansi.txt", "Licence caf\xE9", L"Licence caf\u00E9"},
        // An odd byte at the end is no character.
        {L"odd.txt", std::string("\xFF\xFE" "A\0B\0C", 7), L"\uFEFFAB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AboutDlg about;
        UseProductData(about);
        about.licencePage.licencePath = folder.WriteFile(c.name, c.bytes);
        RunDriven(nullptr, [&] { return about.DoModal(); }, [&](HWND window) {
            EXPECT_EQ(c.shown, WindowText(Descendant(window, IDC_ABT_LICENCE)));
            Click(window, IDCANCEL);
        });
    }
}

TEST(AboutDlg, ClicksTheLinkAndTheTabs)
{
    Settings settings(L"AboutClicks");
    AboutDlg about;
    UseProductData(about);
    DialogTest::Launcher().starts.clear();
    EXPECT_EQ(IDCANCEL, RunDriven(nullptr, [&] { return about.DoModal(); }, [&](HWND window) {
        const HWND picturePage = ::GetParent(Descendant(window, IDC_ABT_VERSION));
        const HWND licencePage = ::GetParent(Descendant(window, IDC_ABT_LICENCE));
        EXPECT_TRUE(::IsWindowVisible(picturePage));
        EXPECT_FALSE(::IsWindowVisible(licencePage));

        const HWND tabs = ::GetDlgItem(window, IDC_ABT_TABS);
        EXPECT_EQ(2, TabCtrl_GetItemCount(tabs));
        const auto select = [&](int index) {
            ::SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
            NMHDR header {tabs, IDC_ABT_TABS, static_cast<UINT>(TCN_SELCHANGE)};
            ::SendMessageW(window, WM_NOTIFY, IDC_ABT_TABS, reinterpret_cast<LPARAM>(&header));
        };
        select(1);
        EXPECT_TRUE(::IsWindowVisible(licencePage));
        EXPECT_FALSE(::IsWindowVisible(picturePage));
        select(0);
        EXPECT_TRUE(::IsWindowVisible(picturePage));

        Click(picturePage, IDC_ABT_LINK);
        EXPECT_TRUE(WaitUntil([] { return !DialogTest::Launcher().starts.empty(); }, 10000));

        // Within 10 pixels of the edge nothing happens; further in the box closes.
        for (const POINT edge : {POINT {5, 5}, POINT {ClientSize(picturePage).cx - 4, 100}}) {
            ::SendMessageW(picturePage, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(edge.x, edge.y));
            ::SendMessageW(picturePage, WM_LBUTTONUP, 0, MAKELPARAM(edge.x, edge.y));
        }
        ::Sleep(100);
        EXPECT_TRUE(::IsWindowVisible(window));
        ::SendMessageW(picturePage, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
        ::SendMessageW(picturePage, WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
    }));
    ASSERT_EQ(1u, DialogTest::Launcher().starts.size());
    EXPECT_EQ(Base::LoadResourceText(IDS_HOME_PAGE), DialogTest::Launcher().starts[0].file);
}

// ctest runs the screenshots once more under a Korean interface language.
TEST(AboutDlgScreenshot, BothPagesInTheUsersLanguage)
{
    // Without the redirected registry, as above: the splash picture shows.
    AboutDlg about;
    UseProductData(about);
    RunDriven(nullptr, [&] { return about.DoModal(); }, [&](HWND window) {
        EXPECT_NE(nullptr, about.imagePage.picture) << "the photograph shows the splash picture";
        DialogTest::Photograph(window, L"AboutDlg");
        const HWND tabs = ::GetDlgItem(window, IDC_ABT_TABS);
        ::SendMessageW(tabs, TCM_SETCURSEL, 1, 0);
        NMHDR header {tabs, IDC_ABT_TABS, static_cast<UINT>(TCN_SELCHANGE)};
        ::SendMessageW(window, WM_NOTIFY, IDC_ABT_TABS, reinterpret_cast<LPARAM>(&header));
        DialogTest::Photograph(window, L"AboutDlg-Copyrights");
        Click(window, IDCANCEL);
    });
}

} // namespace
