// The auto-run prompt of a temporary archive: its size and button places at
// 96 and 144 DPI, a choice made by mouse that answers the entry's kind and
// its usage event (kinds 1 to 6 only), Esc, and an archive name too long for
// the header that is shortened before its extension.

#include "ui/dialogs/AutoRunDlg.h"

#include "DialogTestSupport.h"

#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/ScratchFolder.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;

constexpr wchar_t kArchive[] = L"C:\\downloads\\Photo Tools.zip";

// An extracted archive: a setup program, a read-me and the folder.
struct ExtractedArchive {
    ScratchFolder folder;
    // The entry of secondKind comes first in the list, so the mouse test can reach it through
    // button 0. The other two both point at setup.exe and differ in kind and in the third field.
    std::vector<AutoRunEntry> Entries(int secondKind) const
    {
        AutoRunEntry openFolder {AutoRunEntry::kOpenFolder, (folder / L"setup.exe").c_str(), L""};
        AutoRunEntry second {secondKind, (folder / L"readme.txt").c_str(), L""};
        AutoRunEntry program {AutoRunEntry::kOpenWithFirst, (folder / L"setup.exe").c_str(), L"C:\\windows\\notepad.exe"};
        return {second, openFolder, program};
    }
    ExtractedArchive()
    {
        folder.WriteFile(L"setup.exe", "MZ");
        folder.WriteFile(L"readme.txt", "Read me first.");
    }
};

// Keeps the lines that start with the prefix and returns the rest of each, in order; rfind from
// position 0 can match only at the start. "VySTS_ExecuteAction|Qvt95_003" gives "Qvt95_003", and
// no such line gives an empty list.
std::vector<std::string> Events(const ServiceRecord& record)
{
    std::vector<std::string> events;
    const std::string prefix = "VySTS_ExecuteAction|";
    for (const std::string& line : record.Lines())
        if (line.rfind(prefix, 0) == 0)
            events.push_back(line.substr(prefix.size()));
    return events;
}

// The window's size and the buttons' tops in its client area, at the DPI.
void CheckLayout(HWND window, const AutoRunDlg& dialog, int dpi)
{
    RECT outer {};
    ::GetWindowRect(window, &outer);
    // MulDiv rounds to the nearest whole pixel. At 96 DPI the sizes stand as written; at 144 the
    // window must be 549 by 405.
    EXPECT_EQ(::MulDiv(366, dpi, 96), outer.right - outer.left);
    EXPECT_EQ(::MulDiv(270, dpi, 96), outer.bottom - outer.top);
    ASSERT_EQ(3u, dialog.Buttons().size());
    RECT client {};
    ::GetClientRect(window, &client);
    // Counts in 96-DPI pixels and is scaled at each use: 85, 135 and 185 become 128, 203 and 278
    // at 144 DPI.
    int top = 85;
    for (const auto& button : dialog.Buttons()) {
        RECT place {};
        ::GetWindowRect(button->m_hWnd, &place);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
        EXPECT_EQ(::MulDiv(top, dpi, 96), place.top);
        EXPECT_EQ(::MulDiv(26, dpi, 96), place.left);
        // client.right is already in real pixels, so only the margin is scaled.
        EXPECT_EQ(client.right - ::MulDiv(26, dpi, 96), place.right);
        EXPECT_TRUE(::IsWindowVisible(button->m_hWnd));
        top += 50;
    }
}

// A click as the mouse gives it: down and up inside the button.
void ClickByMouse(HWND button)
{
    ::PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    ::PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
}

TEST(AutoRunDlg, AChoiceByMouseAnswersItsKindAndOnlyKindsOneToSixAreCounted)
{
    struct Case {
        int kind;
        std::vector<std::string> events;
    };
    // Kind 9 lies outside the counted range: the dialog must still answer it, but leave no event.
    const Case cases[] = {
        {AutoRunEntry::kOpenFile, {"Qvt95_003"}},
        {AutoRunEntry::kOpenFileToo, {"Qvt95_007"}},
        {9, {}},
    };
    DialogTest::Settings settings(L"AutoRun");
    ExtractedArchive archive;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The comparison at the end is exact, so each case gets its own record; an event carried
        // over would fail it.
        ServiceRecord record(L"auto-run");
        AutoRunDlg dialog(nullptr, kArchive);
        dialog.entries = archive.Entries(c.kind);
        EXPECT_EQ(IDOK, RunDriven(L"Mekto", [&] { return dialog.DoModal(); }, [&](HWND window) {
            // The fixed 96 means that this test expects its process to run at 96 DPI.
            CheckLayout(window, dialog, 96);
            ClickByMouse(dialog.Buttons()[0]->m_hWnd);
        }));
        EXPECT_EQ(c.kind, dialog.chosenKind);
        EXPECT_EQ(c.events, Events(record));
    }
}

// Esc must end in IDCANCEL with chosenKind at 0, which lies outside the counted kinds, and with no
// event recorded.
TEST(AutoRunDlg, EscChoosesNothing)
{
    DialogTest::Settings settings(L"AutoRunEsc");
    ServiceRecord record(L"auto-run-esc");
    ExtractedArchive archive;
    AutoRunDlg dialog(nullptr, kArchive);
    dialog.entries = archive.Entries(AutoRunEntry::kOpenFile);
    EXPECT_EQ(IDCANCEL, RunDriven(L"Mekto", [&] { return dialog.DoModal(); }, [&](HWND window) {
        DialogTest::PressKey(window, VK_ESCAPE);
    }));
    EXPECT_EQ(0, dialog.chosenKind);
    EXPECT_TRUE(Events(record).empty());
}

TEST(AutoRunDlg, ALongArchiveNameIsShortenedBeforeItsExtension)
{
    const std::wstring name = L"Quarterly photographs of the northern region, final v2.1.zip";
    ASSERT_EQ(60u, name.size());
    AutoRunDlg dialog(nullptr, (L"C:\\downloads\\" + name).c_str());
    dialog.entries = ExtractedArchive().Entries(AutoRunEntry::kOpenFile);
    RunDriven(L"Mekto", [&] { return dialog.DoModal(); }, [&](HWND window) {
        const HWND label = ::GetDlgItem(window, IDC_ARN_NAME);
        const std::wstring shown = ControlText(window, IDC_ARN_NAME);
        EXPECT_NE(name, shown);
        EXPECT_NE(std::wstring::npos, shown.find(L"..")) << shown;
        // The last five characters must be ".zip" with a dot before it, so the cut lies before the
        // extension and not at the end of the name.
        EXPECT_EQ(L"..zip", shown.substr(shown.size() - 5)) << shown;
        EXPECT_EQ(0u, shown.find(L"Quarterly")) << shown;
        // A fresh device context holds the system font, so the label's own font is selected for
        // the measurement and the earlier one put back before the context is released.
        const HDC dc = ::GetDC(label);
        const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
        SIZE extent {};
        ::GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &extent);
        ::SelectObject(dc, previous);
        ::ReleaseDC(label, dc);
        EXPECT_LE(extent.cx, 270) << shown;
        Click(window, IDCANCEL);
    });
}

// Run by AutoRunDlgDpi in a child process started at the DPI.
TEST(AutoRunDlgDpiChild, SizeAndButtonPlaces)
{
    const int dpi = ChildDpi();
    // In an ordinary run ChildDpi gives 0 and the test stops here; GTEST_SKIP returns from the
    // body, so no dialog opens.
    if (dpi == 0)
        GTEST_SKIP() << "runs in the child process of AutoRunDlgDpi";
    ExtractedArchive archive;
    AutoRunDlg dialog(nullptr, kArchive);
    dialog.entries = archive.Entries(AutoRunEntry::kOpenFile);
    RunDriven(L"Mekto", [&] { return dialog.DoModal(); }, [&](HWND window) {
        CheckLayout(window, dialog, dpi);
        Click(window, IDCANCEL);
    });
}

TEST(AutoRunDlgDpi, At96And144DotsPerInch)
{
    // The filter picks only the child test, and anything but zero from its run fails this one.
    EXPECT_EQ(0u, RunSelfAtDpi(96, L"AutoRunDlgDpiChild.*"));
    EXPECT_EQ(0u, RunSelfAtDpi(144, L"AutoRunDlgDpiChild.*"));
}

TEST(AutoRunDlgScreenshot, ThreeChoicesInTheUsersLanguage)
{
    ExtractedArchive archive;
    AutoRunDlg dialog(nullptr, kArchive);
    dialog.entries = archive.Entries(AutoRunEntry::kOpenFile);
    RunDriven(L"Mekto", [&] { return dialog.DoModal(); }, [&](HWND window) {
        // Nothing is compared here; the picture is taken before the click, because cancelling
        // takes the window away.
        DialogTest::Photograph(window, L"AutoRunDlg");
        Click(window, IDCANCEL);
    });
}

} // namespace
