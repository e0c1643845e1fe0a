// The overwrite prompt driven as a user would: the answer for every choice
// and time order, the choices kept as the next prompt's presets, cancel, the
// compression title, and long names cut so that what matters stays visible.

#include "ui/dialogs/ReplaceDlg.h"

#include "DialogTestSupport.h"

#include "app/OptionTable.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace MektoTest;
using DialogTest::Settings;

constexpr std::int64_t kTime = 1767225600; // 2026-01-01 00:00:00 UTC

// The baseline record for the tests. Both times are equal, so a time rule takes effect only once a
// test shifts one of them. The action, overwrite type, apply-to-all flag and answer are not set
// here and keep the record's own initial values.
OverwritePrompt ExtractionPrompt()
{
    OverwritePrompt prompt;
    prompt.existingPath = L"C:\\out\\report.txt";
    prompt.existingTime = kTime;
    prompt.existingSize = 1536;
    prompt.incomingName = L"docs\\report.txt";
    prompt.incomingTime = kTime;
    prompt.incomingSize = 2048;
    prompt.newName = L"C:\\out\\report (2).txt";
    prompt.forExtraction = TRUE;
    return prompt;
}

// The dialog works on the caller's record through a pointer, so presets go in and the answer comes
// back in the same object, which must outlive the modal loop. The driver has to end the dialog
// itself, by OK or cancel, and the result is the code DoModal returned.
INT_PTR RunPrompt(OverwritePrompt& prompt, const std::function<void(HWND)>& driver)
{
    ReplaceDlg dialog(nullptr);
    dialog.prompt = &prompt;
    return RunDriven(nullptr, [&] { return dialog.DoModal(); }, driver);
}

// First checks AnswerFor alone over all 27 combinations of action, type and time order, then sends
// five of them through a real dialog to prove that the record's presets and times reach the same
// decision.
TEST(ReplaceDlg, AnswerForEveryActionTypeAndTimeOrder)
{
    struct Row {
        int action;
        int overwriteType;
        std::uint32_t equal;    // the existing item as old as the incoming one
        std::uint32_t earlier;  // the existing item one second older
        std::uint32_t later;    // the existing item one second newer
    };
    constexpr std::uint32_t skip = OverwriteAnswer::Skip;
    constexpr std::uint32_t overwrite = OverwriteAnswer::Overwrite;
    constexpr std::uint32_t rename = OverwriteAnswer::Rename;
    // Only action 1 looks at the type and the times. Equal times overwrite under both time rules,
    // so types 1 and 2 skip in just one column each: with type 1 an existing item at kTime + 1 is
    // newer than the incoming one and stays.
    const Row rows[] = {
        {0, 0, skip, skip, skip},
        {0, 1, skip, skip, skip},
        {0, 2, skip, skip, skip},
        {1, 0, overwrite, overwrite, overwrite},
        {1, 1, overwrite, overwrite, skip}, // only when the incoming item is newer
        {1, 2, overwrite, skip, overwrite}, // only when the incoming item is older
        {2, 0, rename, rename, rename},
        {2, 1, rename, rename, rename},
        {2, 2, rename, rename, rename},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "action " << row.action << ", type " << row.overwriteType);
        EXPECT_EQ(row.equal, ReplaceDlg::AnswerFor(row.action, row.overwriteType, kTime, kTime));
        // The existing item's time is the third argument and the incoming one's the fourth.
        // Swapping them would exchange the results of types 1 and 2 for unequal times.
        EXPECT_EQ(row.earlier, ReplaceDlg::AnswerFor(row.action, row.overwriteType, kTime - 1, kTime));
        EXPECT_EQ(row.later, ReplaceDlg::AnswerFor(row.action, row.overwriteType, kTime + 1, kTime));
    }

    // The prompt answers so from its record's presets and times, and keeps
    // the choice as the next preset.
    struct Run {
        int action;
        int overwriteType;
        std::int64_t offset;
        std::uint32_t answer;
    };
    // The third value shifts the existing item's time. With type 1 an offset of 1 makes the
    // existing item newer, hence skip; with type 2 an offset of -1 makes it older, hence skip as
    // well.
    const Run runs[] = {{1, 1, 1, skip}, {1, 1, 0, overwrite}, {1, 2, -1, skip}, {2, 0, 0, rename}, {0, 2, 0, skip}};
    Settings settings(L"ReplaceAnswers");
    for (const Run& run : runs) {
        SCOPED_TRACE(testing::Message() << "action " << run.action << ", type " << run.overwriteType
                                        << ", existing time " << run.offset);
        OverwritePrompt prompt = ExtractionPrompt();
        prompt.existingTime = kTime + run.offset;
        prompt.action = run.action;
        prompt.overwriteType = run.overwriteType;
        // The driver touches nothing but OK, so the answer can come only from the presets and
        // times put into the record above.
        EXPECT_EQ(IDOK, RunPrompt(prompt, [](HWND window) { Click(window, IDOK); }));
        EXPECT_EQ(run.answer, prompt.answer);
        EXPECT_EQ(run.action, settings.Manager().GetInt(Option::ReplaceDialogDoType));
        EXPECT_EQ(run.overwriteType, settings.Manager().GetInt(Option::ReplaceDialogOverwriteType));
    }
}

TEST(ReplaceDlg, ChoicesInTheControlsBecomeTheNextPresetsAndCancelAnswers3840)
{
    Settings settings(L"ReplaceChoices");
    OverwritePrompt prompt = ExtractionPrompt();
    // The incoming item is a minute newer, so type 1 must overwrite where type 2 would skip. The
    // answer checked below therefore tells these two list entries apart.
    prompt.incomingTime = kTime + 60;
    RunPrompt(prompt, [](HWND window) {
        // Skip is the starting choice of an untouched record, so the action 1 found afterwards
        // must come from the click on the next line.
        EXPECT_TRUE(IsChecked(window, IDC_RPL_SKIP));
        ClickButton(window, IDC_RPL_OVERWRITE);
        // CB_SETCURSEL sends the parent no CBN_SELCHANGE, so the dialog has to read the selection
        // from the list itself for index 1 to arrive in overwriteType.
        const HWND list = ::GetDlgItem(window, IDC_RPL_OVERWRITE_TYPE);
        EXPECT_EQ(3, ::SendMessageW(list, CB_GETCOUNT, 0, 0));
        ::SendMessageW(list, CB_SETCURSEL, 1, 0);
        Click(window, IDOK);
    });
    EXPECT_EQ(1, prompt.action);
    EXPECT_EQ(1, prompt.overwriteType);
    EXPECT_FALSE(prompt.applyToAll);
    EXPECT_EQ(OverwriteAnswer::Overwrite, prompt.answer);
    EXPECT_EQ(1, settings.Manager().GetInt(Option::ReplaceDialogDoType));
    EXPECT_EQ(1, settings.Manager().GetInt(Option::ReplaceDialogOverwriteType));
    // The option manager already answers 1 here while the settings store has no entry under that
    // name.
    EXPECT_EQ(L"<missing>", settings.Stored(L"ReplaceDialogDoType")) << "kept in memory only";

    OverwritePrompt next = ExtractionPrompt();
    // Cleared beforehand, so the cancelled answer found at the end must have been written by the
    // dialog.
    next.answer = 0;
    next.action = 2;
    next.applyToAll = TRUE;
    // The presets must show in the controls before anything is clicked. The cancel is then posted
    // as a bare WM_COMMAND, so no button is involved and the driver returns before the dialog
    // handles it.
    EXPECT_EQ(IDCANCEL, RunPrompt(next, [](HWND window) {
        EXPECT_TRUE(IsChecked(window, IDC_RPL_RENAME));
        EXPECT_TRUE(IsChecked(window, IDC_RPL_APPLY_TO_ALL));
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }));
    EXPECT_EQ(OverwriteAnswer::Cancelled, next.answer);
}

TEST(ReplaceDlg, CompressionTitleAndLongNamesKeepWhatMatters)
{
    Settings settings(L"ReplaceNames");
    OverwritePrompt prompt = ExtractionPrompt();
    prompt.forExtraction = FALSE;
    // 196 letters and 5 characters of extension make 201, and 208 with the folder in front, which
    // stays below MAX_PATH while being far too wide for the link.
    const std::wstring longName = std::wstring(196, L'n') + L".docx";
    prompt.existingPath = L"C:\\out\\" + longName;
    RunPrompt(prompt, [&](HWND window) {
        EXPECT_EQ(Base::LoadResourceText(IDS_FILE_TO_BE_COMPRESSED), ControlText(window, IDC_RPL_INCOMING_TITLE));
        const std::wstring link = ControlText(window, IDC_RPL_FILE_LINK);
        // The bounds leave the exact cut open, since it may depend on the font and the control's
        // width. The link must be shorter than the name, still say something, and end in the whole
        // extension.
        EXPECT_LT(link.size(), longName.size());
        EXPECT_GT(link.size(), 10u);
        EXPECT_EQ(L".docx", link.substr(link.size() - 5));
        // The new name is still the short one from ExtractionPrompt, so it appears uncut and
        // without its folder.
        EXPECT_EQ(L"&Rename to \"report (2).txt\"", ControlText(window, IDC_RPL_RENAME));
        EXPECT_EQ(L"C:\\out\\", ControlText(window, IDC_RPL_FOLDER));
        EXPECT_FALSE(ControlText(window, IDC_RPL_EXISTING_DATE).empty());
        Click(window, IDCANCEL);
    });

    // A new name too long for the radio keeps its start, the end of its title
    // and the extension.
    prompt.newName = L"C:\\out\\" + std::wstring(150, L'r') + L" (2).docx";
    // Uncut, the radio's text would have 172 characters: 12 before the name, 159 of the name and
    // the closing quote. Finding that quote right after the extension shows that the cut was made
    // further to the front.
    RunPrompt(prompt, [&](HWND window) {
        const std::wstring radio = ControlText(window, IDC_RPL_RENAME);
        EXPECT_LT(radio.size(), 150u);
        EXPECT_NE(std::wstring::npos, radio.find(L"rrr (2).docx\"")) << radio;
        Click(window, IDCANCEL);
    });
}

// The link shows the existing item in Explorer, or the incoming entry's name
// when the item has gone meanwhile.
TEST(ReplaceDlg, FileLinkSelectsTheExistingItemOrElseTheIncomingName)
{
    // The running test program is a file sure to exist, so it stands for the existing item in the
    // first case.
    wchar_t self[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    struct Case {
        std::wstring existingPath;
        std::wstring selected;
    };
    const Case cases[] = {
        {self, self},
        {L"C:\\gone\\report.txt", L"docs\\report.txt"},
    };
    Settings settings(L"ReplaceLink");
    for (const Case& c : cases) {
        // The launcher's record outlives a case, so it is emptied here to make starts[0] belong to
        // the click below.
        DialogTest::Launcher().starts.clear();
        OverwritePrompt prompt = ExtractionPrompt();
        prompt.existingPath = c.existingPath;
        RunPrompt(prompt, [](HWND window) {
            Click(window, IDC_RPL_FILE_LINK);
            // The start may be recorded some time after the click, so the dialog is cancelled only
            // after it has appeared or ten seconds have passed.
            EXPECT_TRUE(WaitUntil([] { return !DialogTest::Launcher().starts.empty(); }, 10000));
            Click(window, IDCANCEL);
        });
        // An assertion rather than an expectation, because the next line reads the first element.
        ASSERT_EQ(1u, DialogTest::Launcher().starts.size());
        EXPECT_EQ(L"/select, \"" + c.selected + L"\"", DialogTest::Launcher().starts[0].parameters);
    }
}

// The name as the radio's text formats it, cut to what the radio shows.
TEST(ReplaceDlg, RenameTextCutsTheNameToTheAllowedLength)
{
    struct Case {
        std::wstring newName;
        int allowed;
        std::wstring name;
    };
    // An allowed length of 0 means no limit. With 12, the number and extension take 8 characters
    // and leave 4 for the start: "quar" + " (2)" + ".txt". A title without a bracketed number
    // keeps just its start, 6 + 4 = 10. With 5 there is no room for the extension to matter, and
    // the plain start is left. A path that ends in a folder gives an empty name.
    const Case cases[] = {
        {L"C:\\out\\report (2).txt", 0, L"report (2).txt"},
        {L"C:\\out\\report (2).txt", 40, L"report (2).txt"},
        {L"C:\\out\\quarterly report (2).txt", 12, L"quar (2).txt"},
        {L"C:\\out\\quarterlyreport2.txt", 10, L"quarte.txt"},
        {L"C:\\out\\quarterly report (2).txt", 5, L"quart"},
        {L"C:\\out\\", 10, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(L"&Rename to \"" + c.name + L"\"", ReplaceDlg::RenameText(c.newName, L".txt", c.allowed))
            << c.newName << " " << c.allowed;
}

TEST(ReplaceScreenshot, ThePromptInTheUsersLanguage)
{
    Settings settings(L"ReplaceShot");
    OverwritePrompt prompt = ExtractionPrompt();
    prompt.existingPath = L"C:\\Users\\pat\\Documents\\Quarterly reports\\2026\\summary of the year.xlsx";
    prompt.newName = L"C:\\Users\\pat\\Documents\\Quarterly reports\\2026\\summary of the year (2).xlsx";
    prompt.incomingName = L"2026\\summary of the year.xlsx";
    prompt.existingSize = 482304;
    prompt.incomingSize = 1572864;
    // 40 days and 15 hours after kTime, which is 15:00 UTC on 10 February 2026, so the two dates
    // in the picture differ clearly and the incoming item is the newer one.
    prompt.incomingTime = kTime + 86400 * 40 + 3600 * 15;
    prompt.action = 1;
    prompt.overwriteType = 1;
    RunPrompt(prompt, [](HWND window) {
        DialogTest::Photograph(window, L"ReplaceDlg");
        Click(window, IDCANCEL);
    });
}

} // namespace
