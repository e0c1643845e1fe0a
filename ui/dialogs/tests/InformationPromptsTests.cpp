// The default-program prompts and the antivirus notice driven as a user
// would: Continue that becomes Close, the usage events and the recorded
// Default Programs start, Esc with the box ticked, the Yes/No questions and
// their box, the list of formats, and the notice's buttons and links with
// and without its picture.

#include "ui/dialogs/AntiVirusDlg.h"
#include "ui/dialogs/FileAssociationDialogs.h"

#include "DialogTestSupport.h"

#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;
using DialogTest::PressKey;
using DialogTest::Settings;

// Reduces the record to its usage events: lines with the prefix lose it, other lines are skipped
// and the order is kept. "VySTS_ExecuteAction|Qvt106_007" becomes "Qvt106_007".
std::vector<std::string> Events(const ServiceRecord& record)
{
    std::vector<std::string> events;
    for (const std::string& line : record.Lines()) {
        const std::string prefix = "VySTS_ExecuteAction|";
        // Searching backwards from position 0 can match only at the very start, so a line with the
        // prefix further along is not taken.
        if (line.rfind(prefix, 0) == 0)
            events.push_back(line.substr(prefix.size()));
    }
    return events;
}

TEST(FileAssocHelpDlg, ContinueOpensDefaultProgramsThenCloses)
{
    Settings settings(L"AssocHelp");
    ServiceRecord record(L"assoc-help");
    // The list of starts is shared between tests, so it is emptied first; otherwise the count of
    // one below would include earlier starts.
    DialogTest::Launcher().starts.clear();
    FileAssocHelpDlg prompt;
    EXPECT_EQ(IDOK, RunDriven(nullptr, [&] { return prompt.DoModal(); }, [&](HWND window) {
        // Checked before any press: if the button already read Close, the caption check after the
        // press would prove nothing.
        EXPECT_NE(Base::LoadResourceText(IDS_CLOSE), ControlText(window, IDOK));
        EXPECT_TRUE(DialogTest::CommandReturnsWithoutMessage(window, IDOK));
        EXPECT_TRUE(::IsWindowVisible(window)) << "the first press never closes";
        EXPECT_EQ(Base::LoadResourceText(IDS_CLOSE), ControlText(window, IDOK));
        // Whole vectors are compared, so an extra, repeated or reordered event fails as well as a
        // missing one.
        EXPECT_EQ((std::vector<std::string> {"Qvt106_007", "Qvt106_002"}), Events(record));
        // Stops the callback before starts[0] is read from an empty list.
        ASSERT_EQ(1u, DialogTest::Launcher().starts.size());
        const ProgramStart& start = DialogTest::Launcher().starts[0];
        // Only the end of the path is looked for, since the directory in front of it depends on
        // the machine.
        EXPECT_NE(std::wstring::npos, start.file.find(L"\\control.exe")) << start.file;
        EXPECT_EQ(L"/name Microsoft.DefaultPrograms /page pageDefaultProgram", start.parameters);
        // The same button pressed a second time now ends the dialog, which gives the IDOK expected
        // from DoModal.
        Click(window, IDOK);
    }));
    // Read again after the dialog has gone: the third event belongs to the closing press and was
    // not there after the first one.
    EXPECT_EQ((std::vector<std::string> {"Qvt106_007", "Qvt106_002", "Qvt107_001"}), Events(record));
    EXPECT_FALSE(prompt.dontAsk);
}

TEST(FileAssocHelpDlg, EscWithTheBoxTickedReportsIt)
{
    Settings settings(L"AssocHelpEsc");
    ServiceRecord record(L"assoc-esc");
    FileAssocHelpDlg prompt;
    EXPECT_EQ(IDCANCEL, RunDriven(nullptr, [&] { return prompt.DoModal(); }, [&](HWND window) {
        // Ticked before Esc, since the point is that leaving by cancel still carries the box's
        // state into dontAsk.
        ClickButton(window, IDC_FAS_DONT_ASK);
        PressKey(window, VK_ESCAPE);
    }));
    EXPECT_TRUE(prompt.dontAsk);
    // The single event also shows that Esc does not record the two events of a Continue press.
    EXPECT_EQ((std::vector<std::string> {"Qvt106_008"}), Events(record));
}

// The animation's first frame, the whole drawing, is on the screen as soon as
// the prompt shows, not only once the animation thread gets to it; the
// button's bitmaps leave no trace of their key colour.
TEST(FileAssocHelpDlg, TheAnimationAndTheButtonAreDrawn)
{
    // No Settings object here, unlike the tests above: it redirects the registry, and the
    // animation needs the system's image decoders, which are not found that way.
    FileAssocHelpDlg prompt;
    RunDriven(nullptr, [&] { return prompt.DoModal(); }, [&](HWND window) {
        CPictureEx& picture = prompt.Picture();
        ASSERT_GE(picture.Frames().size(), 2u);
        const SIZE size = picture.PictureSize();
        EXPECT_EQ(576, size.cx);
        EXPECT_EQ(309, size.cy);
        HWND control = ::GetDlgItem(window, IDC_FAS_PICTURE);
        ::UpdateWindow(window);
        HDC screen = ::GetDC(control);
        const COLORREF background = RGB(255, 255, 255);
        int drawn = 0;
        int total = 0;
        // Every fourth pixel in both directions is enough for a drawing this size: 144 columns by
        // 78 rows give 11232 samples, of which more than 5616 must differ from white.
        for (int y = 0; y < size.cy; y += 4)
            for (int x = 0; x < size.cx; x += 4, ++total)
                if (::GetPixel(screen, x, y) != background)
                    ++drawn;
        ::ReleaseDC(control, screen);
        EXPECT_GT(drawn, total / 2) << "of " << total;
        // The Continue button's corners, outside its rounded shape, show the
        // dialog's white: no pixel there is magenta or tinted by it.
        HWND button = ::GetDlgItem(window, IDOK);
        RECT area {};
        ::GetClientRect(button, &area);
        HDC buttonDC = ::GetDC(button);
        int tinted = 0;
        // Every pixel is read this time, because a leftover of the key colour may be only a thin
        // edge that sampling would miss.
        for (int y = 0; y < area.bottom; ++y)
            for (int x = 0; x < area.right; ++x) {
                const COLORREF colour = ::GetPixel(buttonDC, x, y);
                // Magenta means red and blue both well above green. RGB(255, 128, 255), half
                // blended with white, counts because 255 > 188; white does not because 255 > 315
                // is false. The sums are ints, so they do not wrap at 255.
                if (GetRValue(colour) > GetGValue(colour) + 60 && GetBValue(colour) > GetGValue(colour) + 60)
                    ++tinted;
            }
        ::ReleaseDC(button, buttonDC);
        EXPECT_EQ(0, tinted);
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
}

TEST(FileAssociationDlg, YesAndNoReportTheBox)
{
    struct Case {
        const wchar_t* what;
        bool tick;
        int button;
    };
    // No is tried with and without the tick, so a dialog that ignores the box on No, or sets the
    // flag on every No, fails one of the two.
    for (const Case& c : {Case {L"yes", true, IDOK}, Case {L"no", true, IDCANCEL}, Case {L"no, unticked", false, IDCANCEL}}) {
        SCOPED_TRACE(c.what);
        // A new dialog for each case, so a tick from the case before cannot carry over.
        FileAssociationDlg question;
        EXPECT_EQ(c.button, RunDriven(nullptr, [&] { return question.DoModal(); }, [&](HWND window) {
            if (c.tick)
                ClickButton(window, IDC_FAS_DONT_ASK);
            Click(window, c.button);
        }));
        EXPECT_EQ(c.tick ? TRUE : FALSE, question.dontAsk);
    }
}

TEST(FileAssociationDlgEx, ListsTheFormatsInOneLine)
{
    FileAssociationDlgEx question;
    // Set before DoModal, so the text is ready when the window appears. The given order is kept,
    // not sorted.
    question.SetExtensions({L"zip", L"kob", L"tar"});
    EXPECT_EQ(std::wstring(L"zip, kob, tar"), question.extensions.GetString());
    EXPECT_EQ(IDCANCEL, RunDriven(nullptr, [&] { return question.DoModal(); }, [](HWND window) {
        EXPECT_EQ(L"zip, kob, tar", ControlText(window, IDC_FAS_EXTENSIONS));
        ClickButton(window, IDC_FAS_DONT_ASK);
        Click(window, IDCANCEL);
    }));
    EXPECT_TRUE(question.dontAsk);
    // Each call replaces the list instead of adding to it: after three formats an empty list gives
    // an empty text, and a single format has no comma.
    question.SetExtensions({});
    EXPECT_EQ(std::wstring(L""), question.extensions.GetString());
    question.SetExtensions({L"7z"});
    EXPECT_EQ(std::wstring(L"7z"), question.extensions.GetString());
}

// Every format the program offers to associate by default.
const std::vector<std::wstring> kDefaultSetExtensions {L"mkt", L"arc", L"arj", L"b64", L"bh", L"bhx", L"bz", L"bz2",
    L"cab", L"ear", L"kob", L"enc", L"gz", L"ha", L"hqx", L"ice", L"jar", L"lha", L"lzh", L"mim", L"pak", L"rar", L"tar",
    L"tbz", L"tbz2", L"tgz", L"uue", L"uu", L"war", L"xxe", L"z", L"zip", L"zoo", L"7z", L"xz", L"apk"};

TEST(FileAssociationDlgEx, ALongListGrowsTheDialogInsteadOfBeingCut)
{
    // Ties the list to the number in the message below; a format added or removed means changing
    // both.
    ASSERT_EQ(36u, kDefaultSetExtensions.size());
    FileAssociationDlgEx question;
    question.SetExtensions(kDefaultSetExtensions);
    EXPECT_EQ(IDCANCEL, RunDriven(nullptr, [&] { return question.DoModal(); }, [](HWND window) {
        const HWND list = ::GetDlgItem(window, IDC_FAS_EXTENSIONS);
        RECT box {};
        ::GetClientRect(list, &box);
        // The lines the static control breaks its text into, in its own font.
        HDC dc = ::GetDC(list);
        // A fresh DC holds the system font, which would break the lines elsewhere than the control
        // does. The old font is put back before the DC is released.
        const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0)));
        const std::wstring text = ControlText(window, IDC_FAS_EXTENSIONS);
        // The width is fixed to the control's and the height starts at zero; DT_CALCRECT draws
        // nothing and only moves the bottom down to fit the wrapped text.
        RECT needed {0, 0, box.right, 0};
        ::DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
        TEXTMETRICW metrics {};
        ::GetTextMetricsW(dc, &metrics);
        ::SelectObject(dc, previous);
        ::ReleaseDC(list, dc);
        // Guards the test itself: if the text fitted on one line, the next check would pass
        // without the dialog having grown.
        EXPECT_GE(needed.bottom, 3 * metrics.tmHeight) << "36 formats take several lines";
        EXPECT_GE(box.bottom, needed.bottom) << "every line of the list shows";

        // Nothing below the list overlaps it or falls out of the dialog.
        RECT listPlace {};
        ::GetWindowRect(list, &listPlace);
        // Moved to screen coordinates to match GetWindowRect; the RECT is passed as its two corner
        // points, hence the count of 2.
        RECT client {};
        ::GetClientRect(window, &client);
        ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
        for (int id : {IDC_FAS_DONT_ASK, IDOK, IDCANCEL}) {
            RECT place {};
            ::GetWindowRect(::GetDlgItem(window, id), &place);
            // Equality is allowed because a rectangle's bottom edge is exclusive: a control
            // starting right there touches the list without overlapping it.
            EXPECT_GE(place.top, listPlace.bottom) << id;
            EXPECT_LE(place.bottom, client.bottom) << id;
        }
        Click(window, IDCANCEL);
    }));
}

TEST(AntiVirusDlg, CloseEscAndConnect)
{
    Settings settings(L"AntiVirus");
    // Paired by index with the results below. Close and Connect both end with IDOK, so
    // connectRequested alone tells them apart.
    const std::function<void(HWND)> presses[] = {[](HWND w) { Click(w, IDOK); },
        [](HWND w) { PressKey(w, VK_ESCAPE); }, [](HWND w) { Click(w, IDC_AVN_CONNECT); }};
    const INT_PTR results[] = {IDOK, IDCANCEL, IDOK};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        AntiVirusDlg notice;
        EXPECT_EQ(results[i], RunDriven(nullptr, [&] { return notice.DoModal(); }, presses[i]));
        EXPECT_EQ(i == 2 ? TRUE : FALSE, notice.connectRequested);
        // The picture's bytes can still be read after the dialog has closed, whichever way it was
        // closed.
        EXPECT_FALSE(notice.Image().Bytes().empty());
    }
}

TEST(AntiVirusDlg, TextsLinksAndAMissingPicture)
{
    Settings settings(L"AntiVirusLinks");
    DialogTest::Launcher().starts.clear();
    AntiVirusDlg notice;
    // A module without the picture's resource.
    notice.imageModule = ::GetModuleHandleW(L"kernel32.dll");
    EXPECT_EQ(IDCANCEL, RunDriven(nullptr, [&] { return notice.DoModal(); }, [](HWND window) {
        EXPECT_EQ(Base::LoadResourceText(IDS_ANTIVIRUS_ABOUT), ControlText(window, IDC_AVN_ABOUT_TEXT));
        EXPECT_EQ(Base::LoadResourceText(IDS_ANTIVIRUS_CONNECT), ControlText(window, IDC_AVN_CONNECT_TEXT));
        // The picture's place is hidden when there is nothing to show in it.
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(window, IDC_AVN_ICON_PLACE)));
        Click(window, IDC_AVN_INSTALL);
        Click(window, IDC_AVN_LICENSE);
        // The links leave the notice open, and their starts may be recorded later than the clicks,
        // so the test waits up to ten seconds for both.
        EXPECT_TRUE(WaitUntil([] { return DialogTest::Launcher().starts.size() == 2; }, 10000));
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        // By now the whole notice has been repainted at once without a picture, so that way of
        // painting is covered too.
        Click(window, IDCANCEL);
    }));
    EXPECT_TRUE(notice.Image().Bytes().empty());
    ASSERT_EQ(2u, DialogTest::Launcher().starts.size());
    // The starts come in the order of the clicks: the install page first, then the licence page.
    EXPECT_EQ(Base::LoadResourceText(IDS_ANTIVIRUS_INSTALL_PAGE), DialogTest::Launcher().starts[0].file);
    EXPECT_EQ(Base::LoadResourceText(IDS_ANTIVIRUS_LICENSE_PAGE), DialogTest::Launcher().starts[1].file);
}

// ctest runs the screenshots once more under a Korean interface language.
TEST(InformationPromptsScreenshot, EachPromptInTheUsersLanguage)
{
    const auto shoot = [](const wchar_t* name) {
        // The name is captured by value because the returned callback outlives this call. Its
        // cancel is posted, not sent, so the callback returns before the dialog handles it.
        return [name](HWND window) {
            DialogTest::Photograph(window, name);
            ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        };
    };
    // Before the redirected registry: under it the system's image decoders
    // are not found, and the animation would not load.
    FileAssocHelpDlg help;
    RunDriven(nullptr, [&] { return help.DoModal(); }, shoot(L"FileAssocHelpDlg"));
    Settings settings(L"PromptShots");
    FileAssociationDlg question;
    RunDriven(nullptr, [&] { return question.DoModal(); }, shoot(L"FileAssociationDlg"));
    FileAssociationDlgEx formats;
    // The full list is used so that the picture shows the dialog at its grown height.
    formats.SetExtensions(kDefaultSetExtensions);
    RunDriven(nullptr, [&] { return formats.DoModal(); }, shoot(L"FileAssociationDlgEx"));
    AntiVirusDlg notice;
    RunDriven(nullptr, [&] { return notice.DoModal(); }, shoot(L"AntiVirusDlg"));
}

} // namespace
