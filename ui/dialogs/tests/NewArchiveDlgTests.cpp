// The new-archive dialog driven as a user would, over the program's ZIP and
// TAR plug-ins and a KOB described to the configurable test plug-in (solid
// presets that the real KOB plug-in lacks): the proposed names, the wait for
// the plug-ins, the coupling of name, format, type and language, the solid,
// split and password rules with every question answered, the save-as
// chooser in Wine's save dialog, the settings toggle with its stored size,
// a second showing of the same object and the resources in both languages.

#include "ui/dialogs/NewArchiveDlg.h"

#include "ArchiveToolTestSupport.h"

#include "app/OptionTable.h"
#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogTemplates.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/DialogIds.h"
#include "resources/NewArchiveIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ModeManager.h"
#include "ui/dialogs/ArchiveToolSupport.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NewArchiveTestSupport.h"

namespace {

using namespace NewArchiveTest;
// ---------------------------------------------------------------------------

TEST(NewArchiveDlg, ProposesAFreeNameAndListsZipAndKobFirst)
{
    Scene scene(L"NewArchiveNames");
    ScratchFolder folder;
    const std::wstring existing = folder.WriteFile(L"x.zip", "zip");
    // The first two free default names in the prefix's Documents folder; the
    // first is then taken by a file of this test.
    std::vector<std::wstring> free;
    // The loop ends as soon as two free names are found. The limit of 100 keeps the counter within
    // the two digits of %02d. If fewer than two names are free, the assertion below stops the test
    // before free[0] and free[1] are read.
    for (int counter = 1; free.size() < 2 && counter < 100; ++counter) {
        wchar_t name[MAX_PATH] {};
        // The format puts no separator between folder and name, so DocumentsFolder has to end with
        // its own backslash.
        swprintf(name, MAX_PATH, L"%ls%ls_%02d.zip", DocumentsFolder().c_str(), Text(IDS_NO_NAME).c_str(), counter);
        if (::GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES)
            free.push_back(name);
    }
    ASSERT_EQ(2u, free.size());
    // Each case gives the path set before the dialog opens and the name that the edit field must
    // then show. An existing x.zip becomes "x (2).zip", because the dialog proposes a free name
    // beside it.
    struct Case {
        const wchar_t* what;
        std::wstring given;
        bool takeFirstFree;
        std::wstring proposed;
    } cases[] = {
        {L"empty", L"", false, free[0]},
        {L"empty with the first default name taken", L"", true, free[1]},
        {L"an existing archive", existing, false, folder / L"x (2).zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // CREATE_NEW never overwrites a file, and closing the handle at once leaves an empty file
        // behind. That is enough to make the first default name count as taken, so the dialog must
        // move on to free[1].
        if (c.takeFirstFree)
            ::CloseHandle(::CreateFileW(free[0].c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        NewArchiveDlg dialog(nullptr);
        dialog.archivePath = c.given.c_str();
        // DoModal blocks until the dialog ends, so the checks run in the second function, which
        // receives the window. That function has to close the dialog itself, here with Cancel, or
        // the call would not come back.
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            EXPECT_EQ(Text(IDS_NEW_ARCHIVE), TextOf(window));
            EXPECT_EQ(c.proposed, ItemText(window, IDC_NA_NAME));
            const std::vector<std::wstring> formats = Entries(window, IDC_NA_FORMAT);
            ASSERT_EQ(3u, formats.size());
            EXPECT_EQ(L"ZIP", formats[0]);
            EXPECT_EQ(L"KOB", formats[1]);
            EXPECT_EQ(L"TAR", formats[2]);
            EXPECT_EQ(L"ZIP", SelectedText(window, IDC_NA_FORMAT));
            Click(window, IDCANCEL);
        });
        // The file has to go again, because the TAR check after the loop expects the name built
        // from free[0].
        if (c.takeFirstFree)
            ::DeleteFileW(free[0].c_str());
    }
    // Option 143 chooses the format shown first, and with it the extension.
    scene.TheSettings().Manager().SetString(Option::LastCompressFormat, L"tar");
    NewArchiveDlg dialog(nullptr);
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        EXPECT_EQ(L"TAR", SelectedText(window, IDC_NA_FORMAT));
        // Cutting the last three characters removes "zip" and leaves the dot, so a name ending in
        // "_01.zip" is compared as "_01.tar".
        EXPECT_EQ(free[0].substr(0, free[0].size() - 3) + L"tar", ItemText(window, IDC_NA_NAME));
        Click(window, IDCANCEL);
    });
}

// The same message is reached by two routes. With the plug-ins already loaded it takes the place
// of the dialog; otherwise the dialog opens disabled and the message comes up over it once the
// loading has ended without a format.
TEST(NewArchiveDlg, WithoutAnyFormatTheMessageEndsTheDialogCancelled)
{
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "formats known at the start" : "formats known with message 1034");
        Scene scene(L"NewArchiveNoFormats", nullptr, loaded);
        NewArchiveDlg dialog(nullptr);
        std::wstring message;
        const std::wstring title = DialogTest::AppTitle();
        // The title decides which window the driver receives. With the application title it is the
        // message box itself, whose text is read directly; with nullptr it is the dialog, and the
        // box has to be awaited over it.
        const INT_PTR result = RunDriven(loaded ? title.c_str() : nullptr,
            [&] { return dialog.DoModal(); }, [&](HWND window) {
                if (!loaded) {
                    EXPECT_FALSE(::IsWindowEnabled(window));
                    // The loading is only requested here and goes on while the driver runs. This
                    // order matters, because the message answered next appears as a result of it.
                    LoadPluginsLater(window);
                    message = AnswerMessageBox(window, IDOK);
                    return;
                }
                message = MessageTextOf(window);
                ::PostMessageW(window, WM_COMMAND, IDOK, 0);
            });
        // The message box was left with OK in both rounds, yet DoModal must report IDCANCEL, so a
        // caller does not go on to create an archive.
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_EQ(Text(IDS_RESULT_NO_FORMATS), message);
    }
}

TEST(NewArchiveDlg, WaitsDisabledForThePluginsThenFillsItsLists)
{
    // The last argument leaves the plug-ins unloaded, which is what makes the dialog open in its
    // waiting state.
    Scene scene(L"NewArchiveWait", true, false);
    NewArchiveDlg dialog(nullptr);
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        EXPECT_TRUE(dialog.IsWaitingForPlugins());
        EXPECT_FALSE(::IsWindowEnabled(window));
        // The lists depend on the formats, so they must be empty rather than half filled while the
        // dialog waits. The name field is empty for the same reason, as its extension comes from
        // the format.
        for (const int list : {IDC_NA_FORMAT, IDC_NA_TYPE, IDC_NA_LANGUAGE, IDC_NA_SPLIT_PRESET})
            EXPECT_EQ(0u, Entries(window, list).size()) << list;
        EXPECT_EQ(L"", ItemText(window, IDC_NA_NAME));
        // A result of TRUE means that the dialog has set the cursor itself and stops further
        // processing. The low word carries the hit-test code and the high word the mouse message,
        // as Windows sends them.
        EXPECT_EQ(TRUE, ::SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                            MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
        LoadPluginsLater(window);
        // The end of the waiting state has to be polled for, since the request above returns
        // before the lists are filled. The checks below would otherwise run against empty lists.
        EXPECT_TRUE(WaitUntil([&] { return !dialog.IsWaitingForPlugins(); }, 10000));
        EXPECT_TRUE(::IsWindowEnabled(window));
        EXPECT_EQ(3u, Entries(window, IDC_NA_FORMAT).size());
        EXPECT_EQ(TypeCaptions(scene.Format(L"zip")), Entries(window, IDC_NA_TYPE));
        EXPECT_EQ(Text(IDS_CODEPAGE_UNICODE), SelectedText(window, IDC_NA_LANGUAGE));
        EXPECT_EQ(Text(IDS_NEW_ARCHIVE), TextOf(window));
        EXPECT_NE(std::wstring::npos, ItemText(window, IDC_NA_NAME).find(Text(IDS_NO_NAME) + L"_"));
        // A combo box without a selection reports -1, which makes the sum 0 and fails the check.
        // Row 0 gives 1 and passes, so this asks for any selected row at all.
        EXPECT_LT(0, Selection(window, IDC_NA_SPLIT_PRESET) + 1);
        Click(window, IDCANCEL);
    });
}

TEST(NewArchiveDlg, NameFormatTypeAndLanguageFollowEachOther)
{
    Scene scene(L"NewArchiveCoupling");
    ScratchFolder folder;
    const std::wstring unicode = Text(IDS_CODEPAGE_UNICODE);
    // The steps run in order in one dialog, and each starts from the name and format that the one
    // before has left. Moving or removing a step therefore changes what the later ones must
    // expect.
    struct Step {
        const wchar_t* what;
        std::function<void(HWND)> act;
        // This is the full path expected after the act, not the text to be typed.
        std::wstring name;
        const wchar_t* format;
        const wchar_t* formatName; // of the engine's format, for its presets
        // True when the language list offers the Unicode entry. That entry must then be selected
        // and the list disabled, because there is nothing left to choose.
        bool unicodeNames;
    };
    const Step steps[] = {
        {L"start", [](HWND) {}, folder / L"a.zip", L"ZIP", L"zip", true},
        {L"ZIP to KOB", [](HWND w) { ChooseFormat(w, L"KOB"); }, folder / L"a.kob", L"KOB", L"kob", true},
        {L"back to ZIP", [](HWND w) { ChooseFormat(w, L"ZIP"); }, folder / L"a.zip", L"ZIP", L"zip", true},
        {L"ZIP to KOB with a.kob taken",
            [&](HWND w) {
                // The file is created only at this step, so the earlier change to KOB could still
                // use a.kob. Now the dialog has to propose "a (2).kob", and the next step checks
                // that going back gives a.zip and not "a (2).zip".
                folder.WriteFile(L"a.kob", "kob");
                ChooseFormat(w, L"KOB");
            },
            folder / L"a (2).kob", L"KOB", L"kob", true},
        {L"back to ZIP starts from the name it came from", [](HWND w) { ChooseFormat(w, L"ZIP"); },
            folder / L"a.zip", L"ZIP", L"zip", true},
        {L"typing a .tar name", [&](HWND w) { PutText(w, IDC_NA_NAME, folder / L"a.tar"); }, folder / L"a.tar",
            L"TAR", L"tar", false},
        {L"typing a .jar name", [&](HWND w) { PutText(w, IDC_NA_NAME, folder / L"b.JAR"); }, folder / L"b.JAR",
            L"ZIP", L"zip", true},
        {L"typing a .kob name", [&](HWND w) { PutText(w, IDC_NA_NAME, folder / L"c.kob"); }, folder / L"c.kob",
            L"KOB", L"kob", true},
    };
    NewArchiveDlg dialog(nullptr);
    dialog.archivePath = (folder / L"a.zip").c_str();
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.act(window);
            EXPECT_EQ(step.name, ItemText(window, IDC_NA_NAME));
            EXPECT_EQ(step.format, SelectedText(window, IDC_NA_FORMAT));
            // The expected captions and default row are taken from the loaded format itself, so
            // the test follows the plug-in's presets instead of repeating them.
            const FormatInfo format = scene.Format(step.formatName);
            const std::vector<std::wstring> types = TypeCaptions(format);
            EXPECT_EQ(types, Entries(window, IDC_NA_TYPE));
            // A change of format replaces the type list, so an old row number would point at an
            // unrelated preset. The selection must be the default of the new format.
            EXPECT_EQ(format.GetDefaultPreset(), Selection(window, IDC_NA_TYPE));
            const std::vector<std::wstring> languages = Entries(window, IDC_NA_LANGUAGE);
            const bool listed = std::find(languages.begin(), languages.end(), unicode) != languages.end();
            EXPECT_EQ(step.unicodeNames, listed);
            EXPECT_EQ(step.unicodeNames, SelectedText(window, IDC_NA_LANGUAGE) == unicode);
            // The language can be chosen only for a format without Unicode names, here TAR. For
            // ZIP and KOB the field is locked on its one sensible value.
            EXPECT_EQ(!step.unicodeNames, Enabled(window, IDC_NA_LANGUAGE));
            EXPECT_FALSE(languages.empty());
            // The multi-core note speaks of zip alone.
            EXPECT_EQ(std::wstring(step.formatName) == L"zip",
                      ::IsWindowVisible(::GetDlgItem(window, IDC_NA_NOTE)) != FALSE);
        }
        // The last step leaves KOB selected and the note hidden, so the colour is asked of a
        // control that is not on display at this point.
        EXPECT_EQ(NewArchiveDlg::kNoteColor, DialogTest::StaticTextColour(window, IDC_NA_NOTE));
        Click(window, IDCANCEL);
    });
}

TEST(NewArchiveDlg, AddFilesModeFixesNameFormatAndSettings)
{
    Scene scene(L"NewArchiveAddFiles");
    ScratchFolder folder;
    const struct {
        const wchar_t* format;
        const wchar_t* row;
        // Whether the password button is enabled. It is for ZIP but not for TAR, because offering
        // a switch to KOB makes no sense when the format of the open archive is fixed.
        bool password;
    } cases[] = {
        {L"zip", L"ZIP", true},
        {L"tar", L"TAR", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // The file exists under the very name given to the dialog. When creating an archive this
        // would lead to "open (2).zip"; here the name must come through unchanged.
        const std::wstring archive = folder.WriteFile(std::wstring(L"open.") + c.format, "archive");
        // The format name as first argument puts the dialog into its mode for adding to an open
        // archive, which the caption below confirms.
        NewArchiveDlg dialog(c.format, nullptr);
        dialog.archivePath = archive.c_str();
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            EXPECT_EQ(Text(IDS_ADD_FILES), TextOf(window));
            EXPECT_EQ(archive, ItemText(window, IDC_NA_NAME)) << "the open archive keeps its name";
            EXPECT_EQ(c.row, SelectedText(window, IDC_NA_FORMAT));
            // These controls describe the archive as a whole, and that is already settled. The
            // type and the deletion of the originals concern the files being added, so they stay
            // usable.
            for (const int id : {IDC_NA_NAME, IDC_NA_SAVE_AS, IDC_NA_FORMAT, IDC_NA_LANGUAGE, IDC_NA_SPLIT_PRESET,
                     IDC_NA_SPLIT_UNIT, IDC_NA_SOLID})
                EXPECT_FALSE(Enabled(window, id)) << id;
            EXPECT_TRUE(Enabled(window, IDC_NA_TYPE));
            EXPECT_TRUE(Enabled(window, IDC_NA_DELETE_ORIGINALS));
            EXPECT_EQ(c.password, Enabled(window, IDC_NA_PASSWORD));
            Click(window, IDCANCEL);
        });
    }
}

// The solid, split and type rules, each scenario in a dialog of its own.
struct RuleScenario {
    const wchar_t* what;
    // False leaves KOB out of the scene, so that each offer to switch to it has to fail.
    bool withKob;
    // A bare file name that is placed in the scenario's scratch folder. Its extension selects the
    // format the dialog starts with.
    const wchar_t* name;
    // Set on the dialog before it is shown; an empty text means no password.
    const wchar_t* password;
    // Runs while the dialog is open and must not close it, as the loop below presses Cancel
    // afterwards.
    std::function<void(HWND, Scene&)> drive;
    // Runs after the dialog has closed and checks the values left in the object. It may be empty
    // when the scenario has nothing to check there.
    std::function<void(const NewArchiveDlg&)> after;
};

// The helpers ending in Later are used where a question can follow, because the driver must be
// free to answer the message box while the command is still being handled. The direct ones, Choose
// and TickSolid, stand where no question is expected.
TEST(NewArchiveDlg, SolidSplitAndTypeRulesAskBeforeTheyChangeAnything)
{
    const std::wstring noSpan = Text(IDS_SPLIT_DONT_SPAN);
    const RuleScenario scenarios[] = {
        {L"Solid on ZIP, Yes: a KOB name without split or password, with the solid preset", true, L"s.zip",
            L"secret",
            [](HWND w, Scene&) {
                // A split size is chosen and a password given, so that the switch to KOB has
                // something to remove. Without them, the checks for row 0 and an empty password
                // would prove nothing.
                ToolTest::Choose(w, IDC_NA_SPLIT_PRESET, 3);
                TickSolidLater(w);
                EXPECT_EQ(Text(IDS_SOLID_ONLY_KOB), AnswerMessageBox(w, IDYES));
                // The leading backslash makes the match start at the beginning of the file name.
                EXPECT_NE(std::wstring::npos, ItemText(w, IDC_NA_NAME).find(L"\\s.kob"));
                EXPECT_EQ(L"KOB", SelectedText(w, IDC_NA_FORMAT));
                EXPECT_EQ(kKobSolid, Selection(w, IDC_NA_TYPE));
                EXPECT_EQ(0, Selection(w, IDC_NA_SPLIT_PRESET));
                EXPECT_TRUE(Visible(w, IDC_NA_SPLIT_PRESET));
                EXPECT_FALSE(Enabled(w, IDC_NA_SPLIT_UNIT));
                EXPECT_TRUE(IsChecked(w, IDC_NA_SOLID));
                EXPECT_FALSE(Enabled(w, IDC_NA_LANGUAGE));
            },
            [](const NewArchiveDlg& d) {
                // The dialog was left with Cancel, so these values show that the answer Yes
                // changes the object at once. The "secret" of the scenario must be gone and the
                // index back at -1.
                EXPECT_TRUE(d.password.IsEmpty());
                EXPECT_EQ(-1, d.cryptIndex);
                EXPECT_EQ(0, d.GetSplitRow());
            }},
        {L"Solid on ZIP, No", true, L"n.zip", L"",
            [](HWND w, Scene&) {
                TickSolidLater(w);
                EXPECT_EQ(Text(IDS_SOLID_ONLY_KOB), AnswerMessageBox(w, IDNO));
                // The tick is already set when the question comes up, so No has to take it back.
                EXPECT_FALSE(IsChecked(w, IDC_NA_SOLID));
                EXPECT_EQ(L"ZIP", SelectedText(w, IDC_NA_FORMAT));
            },
            nullptr},
        {L"Solid on KOB with a password, No", true, L"p.kob", L"secret",
            [](HWND w, Scene&) {
                // The default KOB preset is chosen first, so the question that follows is due to
                // the password and not to the type. The next scenario ticks Solid on the same
                // preset without a password and is asked nothing.
                ToolTest::Choose(w, IDC_NA_TYPE, kKobDefault);
                TickSolidLater(w);
                EXPECT_EQ(Text(IDS_SOLID_KOB_CONFLICT), AnswerMessageBox(w, IDNO));
                EXPECT_FALSE(IsChecked(w, IDC_NA_SOLID));
            },
            [](const NewArchiveDlg& d) { EXPECT_EQ(CString(L"secret"), d.password); }},
        {L"a split size while solid, No, then Yes", true, L"c.kob", L"",
            [&](HWND w, Scene&) {
                ToolTest::Choose(w, IDC_NA_TYPE, kKobDefault);
                EXPECT_TRUE(TickSolid(w)) << "Normal without split or password is no conflict";
                EXPECT_TRUE(IsChecked(w, IDC_NA_SOLID));
                ChooseLater(w, IDC_NA_SPLIT_PRESET, 3);
                EXPECT_EQ(Text(IDS_SOLID_NO_SPLIT), AnswerMessageBox(w, IDNO));
                // The new row is already selected when the question appears, so No has to restore
                // the old one. The custom field must go back as well, or the two split fields
                // would disagree.
                EXPECT_EQ(noSpan, SelectedText(w, IDC_NA_SPLIT_PRESET));
                EXPECT_EQ(noSpan, SelectedText(w, IDC_NA_SPLIT_CUSTOM));
                EXPECT_FALSE(Visible(w, IDC_NA_SPLIT_CUSTOM));
                EXPECT_TRUE(IsChecked(w, IDC_NA_SOLID));
                // The same choice can be made again because No has put the selection back to the
                // first row, so this is a real change once more.
                ChooseLater(w, IDC_NA_SPLIT_PRESET, 3);
                EXPECT_EQ(Text(IDS_SOLID_NO_SPLIT), AnswerMessageBox(w, IDYES));
                EXPECT_EQ(3, Selection(w, IDC_NA_SPLIT_PRESET));
                EXPECT_FALSE(IsChecked(w, IDC_NA_SOLID));
            },
            [](const NewArchiveDlg& d) { EXPECT_EQ(3, d.GetSplitRow()); }},
        {L"a type that is no solid type, No, then Yes", true, L"t.kob", L"",
            [](HWND w, Scene&) {
                ToolTest::Choose(w, IDC_NA_TYPE, kKobDefault);
                EXPECT_TRUE(TickSolid(w));
                // Preset 0 does not allow solid archives, so the dialog asks before it takes the
                // new type. After No both the old type and the tick must stand.
                ChooseLater(w, IDC_NA_TYPE, 0);
                EXPECT_EQ(Text(IDS_SOLID_TYPE_ONLY), AnswerMessageBox(w, IDNO));
                EXPECT_EQ(kKobDefault, Selection(w, IDC_NA_TYPE));
                EXPECT_TRUE(IsChecked(w, IDC_NA_SOLID));
                ChooseLater(w, IDC_NA_TYPE, 3); // permitted, but refused
                EXPECT_EQ(Text(IDS_SOLID_TYPE_ONLY), AnswerMessageBox(w, IDYES));
                EXPECT_EQ(3, Selection(w, IDC_NA_TYPE));
                EXPECT_FALSE(IsChecked(w, IDC_NA_SOLID));
            },
            nullptr},
        {L"another format while solid, No keeps KOB, Yes leaves solid", true, L"f.kob", L"",
            [](HWND w, Scene&) {
                ToolTest::Choose(w, IDC_NA_TYPE, kKobDefault);
                EXPECT_TRUE(TickSolid(w));
                // The question has to come before the format takes effect. No brings KOB back with
                // Solid still ticked, while Yes completes the change, clears the tick and turns
                // f.kob into f.zip.
                ChooseFormatLater(w, L"ZIP");
                EXPECT_EQ(Text(IDS_ONLY_KOB_SOLID), AnswerMessageBox(w, IDNO));
                EXPECT_EQ(L"KOB", SelectedText(w, IDC_NA_FORMAT));
                EXPECT_TRUE(IsChecked(w, IDC_NA_SOLID));
                ChooseFormatLater(w, L"ZIP");
                EXPECT_EQ(Text(IDS_ONLY_KOB_SOLID), AnswerMessageBox(w, IDYES));
                EXPECT_EQ(L"ZIP", SelectedText(w, IDC_NA_FORMAT));
                EXPECT_FALSE(IsChecked(w, IDC_NA_SOLID));
                EXPECT_NE(std::wstring::npos, ItemText(w, IDC_NA_NAME).find(L"\\f.zip"));
            },
            nullptr},
        {L"no KOB: every offer to switch names the missing plug-in", false, L"m.zip", L"",
            [](HWND w, Scene& scene) {
                // Kept for comparison, because a switch that fails for lack of the plug-in must
                // not leave a changed name behind.
                const std::wstring name = ItemText(w, IDC_NA_NAME);
                TickSolidLater(w);
                // Two boxes come one after the other: the offer itself and, after Yes, the message
                // that the plug-in is missing. Both have to be answered, or the dialog stays
                // blocked by the second.
                EXPECT_EQ(Text(IDS_SOLID_ONLY_KOB), AnswerMessageBox(w, IDYES));
                EXPECT_EQ(MissingKobMessage(scene), AnswerMessageBox(w, IDOK));
                EXPECT_EQ(name, ItemText(w, IDC_NA_NAME));
                EXPECT_EQ(L"ZIP", SelectedText(w, IDC_NA_FORMAT));
                ChooseLater(w, IDC_NA_TYPE, 0);
                // Whether the question comes depends on the ZIP plug-in's first preset. If that
                // preset has the buffer mode, no box appears, and waiting for one would fail the
                // test.
                if (!scene.Format(L"zip").GetPreset(0).GetBufferMode()) {
                    EXPECT_EQ(Text(IDS_SOLID_TYPE_ONLY), AnswerMessageBox(w, IDYES));
                    EXPECT_EQ(MissingKobMessage(scene), AnswerMessageBox(w, IDOK));
                }
                EXPECT_TRUE(IsChecked(w, IDC_NA_SOLID)) << "without KOB solid stays";
                // Three characters are exchanged, so m.zip becomes m.tar. TAR has no encryption of
                // its own, which brings up the offer of KOB when the password button is pressed.
                PutText(w, IDC_NA_NAME, name.substr(0, name.size() - 3) + L"tar");
                // One click leads to two separate questions, first about encryption and then about
                // Solid, which is still ticked. Each Yes runs into the missing plug-in, and the
                // order of the four answers must match the order of the boxes.
                Click(w, IDC_NA_PASSWORD);
                EXPECT_EQ(Text(IDS_ENCRYPT_NEEDS_KOB), AnswerMessageBox(w, IDYES));
                EXPECT_EQ(MissingKobMessage(scene), AnswerMessageBox(w, IDOK));
                EXPECT_EQ(Text(IDS_SOLID_NO_PASSWORD), AnswerMessageBox(w, IDYES));
                EXPECT_EQ(MissingKobMessage(scene), AnswerMessageBox(w, IDOK));
                // The password dialog still opens.
                const HWND password = DialogTest::WaitForMessageBoxOver(w);
                // A failed assertion leaves just this function, so the loop below still gets to
                // press Cancel in the dialog.
                ASSERT_NE(nullptr, password);
                // The wait above accepts whatever window opens over the dialog. Finding the
                // password field shows that it is the password dialog and not one more message.
                EXPECT_NE(nullptr, ::GetDlgItem(password, IDC_CPW_PASSWORD));
                ::PostMessageW(password, WM_COMMAND, IDCANCEL, 0);
                // The main dialog is of use again only after the password dialog has gone, so the
                // driver waits before it goes on.
                WaitUntil([&] { return !::IsWindow(password); }, 10000);
                EXPECT_EQ(L"TAR", SelectedText(w, IDC_NA_FORMAT));
            },
            nullptr},
    };
    for (const RuleScenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        // Scene, folder and dialog are made anew for each scenario, so that a size, a password or
        // a format remembered from one cannot decide the outcome of the next.
        Scene scene(L"NewArchiveRules", s.withKob);
        ScratchFolder folder;
        NewArchiveDlg dialog(nullptr);
        dialog.archivePath = (folder / s.name).c_str();
        dialog.password = s.password;
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            s.drive(window, scene);
            Click(window, IDCANCEL);
        });
        // Several scenarios pass nullptr here, and calling an empty std::function would throw.
        if (s.after)
            s.after(dialog);
    }
}

TEST(NewArchiveDlg, PasswordButtonOffersKobAndReturnsTheNewPassword)
{
    const struct {
        const wchar_t* what;
        // True starts with w.kob and Solid ticked, false with w.tar. Both routes must end with
        // w.kob, KOB selected and Solid off.
        bool solidFirst;
    } cases[] = {
        {L"TAR: switch to KOB, the remembered password preset", false},
        {L"KOB with solid: solid given up first", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(L"NewArchivePassword");
        // The password has to be remembered before the button is pressed, since the password
        // dialog is expected to open with it filled in.
        scene.Modes().SetArchivePassword(L"remembered", 0);
        ScratchFolder folder;
        NewArchiveDlg dialog(nullptr);
        dialog.archivePath = (folder / (c.solidFirst ? L"w.kob" : L"w.tar")).c_str();
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            if (c.solidFirst) {
                ToolTest::Choose(window, IDC_NA_TYPE, kKobDefault);
                EXPECT_TRUE(TickSolid(window));
            }
            Click(window, IDC_NA_PASSWORD);
            // Each route is asked one question: the KOB archive about giving up Solid, the TAR
            // archive about changing the format.
            if (c.solidFirst) {
                EXPECT_EQ(Text(IDS_SOLID_NO_PASSWORD), AnswerMessageBox(window, IDYES));
            } else {
                EXPECT_EQ(L"TAR", SelectedText(window, IDC_NA_FORMAT));
                EXPECT_EQ(Text(IDS_ENCRYPT_NEEDS_KOB), AnswerMessageBox(window, IDYES));
            }
            const HWND password = DialogTest::WaitForMessageBoxOver(window);
            ASSERT_NE(nullptr, password);
            EXPECT_EQ(L"remembered", ItemText(password, IDC_CPW_PASSWORD));
            // These checks run while the password dialog is still open. They show that the switch
            // to KOB and the removal of Solid are finished before a password is asked for.
            EXPECT_EQ(folder / L"w.kob", ItemText(window, IDC_NA_NAME));
            EXPECT_EQ(L"KOB", SelectedText(window, IDC_NA_FORMAT));
            EXPECT_FALSE(IsChecked(window, IDC_NA_SOLID));
            // Both fields are filled with the same text, because the second one confirms the
            // first.
            PutText(password, IDC_CPW_PASSWORD, L"fresh");
            PutText(password, IDC_CPW_CONFIRM, L"fresh");
            Click(password, IDOK);
            EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(password); }, 10000));
            Click(window, IDCANCEL);
        });
        // The password dialog was accepted but the main dialog cancelled. The new password must be
        // in the object all the same, so it is taken over when the password dialog closes.
        EXPECT_EQ(CString(L"fresh"), dialog.password);
        EXPECT_EQ(0, dialog.cryptIndex);
        EXPECT_FALSE(dialog.solid);
    }
}

TEST(NewArchiveDlg, SaveAsChooserInWinesSaveDialog)
{
    Scene scene(L"NewArchiveSaveAs");
    // The record is set up before the dialog opens, so that the events of both uses of the chooser
    // fall into it.
    ServiceRecord record(L"new-archive-save-as");
    ScratchFolder folder;
    NewArchiveDlg dialog(nullptr);
    dialog.archivePath = (folder / L"start.zip").c_str();
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        // An empty name opens as "No name" with the format's file type.
        PutText(window, IDC_NA_NAME, L"");
        Click(window, IDC_NA_SAVE_AS);
        HWND chooser = nullptr;
        // The window is assigned inside the condition, so the handle is set once the wait
        // succeeds. The assertion keeps a null handle from reaching the calls below.
        ASSERT_TRUE(WaitUntil([&] { return (chooser = DialogTest::WaitForMessageBoxOver(window)) != nullptr; }));
        // The name is polled for, because the chooser's window can exist before its fields are
        // filled. Control 1148 holds the file name, and 1136 below is the list of file types.
        EXPECT_TRUE(WaitUntil([&] { return ItemText(chooser, 1148) == Text(IDS_NO_NAME); }, 10000))
            << ItemText(chooser, 1148);
        EXPECT_EQ(0, static_cast<int>(::SendDlgItemMessageW(chooser, 1136, CB_GETCURSEL, 0, 0)));
        ::PostMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
        // The second click must not come while the first chooser is still open over the dialog.
        WaitUntil([&] { return !::IsWindow(chooser); }, 20000);
        WaitUntil([&] { return !Events(record).empty(); }, 10000);
        EXPECT_EQ((std::vector<std::string> {"Qvt80_013"}), Events(record)) << "recorded on Cancel too";
        // Cancel must leave no trace in the dialog: the name is not marked as confirmed, and the
        // proposed "No name" is not copied into the empty field.
        EXPECT_FALSE(dialog.IsNameConfirmedBySaveDialog());
        EXPECT_EQ(L"", ItemText(window, IDC_NA_NAME));
        // The chosen path becomes the name and chooses its format.
        Click(window, IDC_NA_SAVE_AS);
        ToolTest::AnswerFileDialog(window, folder / L"chosen.tar");
        EXPECT_TRUE(WaitUntil([&] { return ItemText(window, IDC_NA_NAME) == folder / L"chosen.tar"; }, 10000))
            << ItemText(window, IDC_NA_NAME);
        EXPECT_EQ(L"TAR", SelectedText(window, IDC_NA_FORMAT));
        EXPECT_TRUE(dialog.IsNameConfirmedBySaveDialog());
        // The result of the wait is not checked, because the comparison below fails with the full
        // list of events if the second one never came.
        WaitUntil([&] { return Events(record).size() >= 2; }, 10000);
        EXPECT_EQ((std::vector<std::string> {"Qvt80_013", "Qvt80_013"}), Events(record));
        Click(window, IDCANCEL);
    });
    // The path is in the object although the dialog was cancelled, so it is kept up to date during
    // the showing and not just on OK.
    EXPECT_EQ(folder / L"chosen.tar", std::wstring(dialog.archivePath.GetString()));
}

TEST(NewArchiveDlg, SettingsToggleStoredSizeAndASecondShowing)
{
    Scene scene(L"NewArchiveToggle");
    ServiceRecord record(L"new-archive-toggle");
    ScratchFolder folder;
    NewArchiveDlg dialog(nullptr);
    dialog.archivePath = (folder / L"t.zip").c_str();
    // Measured in the first showing and kept outside it, because the later showings calculate
    // their expected heights from it.
    int block = 0;
    int comboToList = 0;
    SIZE collapsed {};
    SIZE expandedSize {};
    // First showing: collapsed (option 140 not stored), 550 x 440.
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        block = dialog.GetSettingsBlockHeight();
        comboToList = dialog.GetComboToListDistance();
        EXPECT_GT(block, 0);
        collapsed = WindowSize(window);
        EXPECT_EQ(NewArchiveDlg::kMinimumWidth, collapsed.cx);
        EXPECT_EQ(NewArchiveDlg::kMinimumHeight, collapsed.cy);
        EXPECT_EQ(L"+", ItemText(window, IDC_NA_TOGGLE));
        EXPECT_FALSE(Visible(window, IDC_NA_TYPE));
        const POINT small = MinimumTrackSize(window);
        EXPECT_EQ(NewArchiveDlg::kMinimumWidth, small.x);
        EXPECT_EQ(NewArchiveDlg::kMinimumHeight, small.y);
        EXPECT_TRUE(DialogTest::CommandReturnsWithoutMessage(window, IDC_NA_TOGGLE));
        EXPECT_EQ(L"-", ItemText(window, IDC_NA_TOGGLE));
        expandedSize = WindowSize(window);
        // The window grows by the height of the settings rows alone. With rows of 100 pixels, 440
        // would become 540 and return to 440 on the next click.
        EXPECT_EQ(collapsed.cy + block, expandedSize.cy);
        for (const int id : {IDC_NA_OTHERS_LABEL, IDC_NA_TYPE_LABEL, IDC_NA_TYPE, IDC_NA_SOLID,
                 IDC_NA_DELETE_ORIGINALS, IDC_NA_LANGUAGE_LABEL, IDC_NA_LANGUAGE})
            EXPECT_TRUE(Visible(window, id)) << id;
        const POINT large = MinimumTrackSize(window);
        // The expanded minimum also counts the distance from the combo to the list, so it can
        // exceed the height just reached by the toggle. With 100 for the rows and 20 for the
        // distance, the window is 540 high but its minimum is 560.
        EXPECT_EQ(NewArchiveDlg::kMinimumHeight + block + comboToList, large.y);
        EXPECT_TRUE(DialogTest::CommandReturnsWithoutMessage(window, IDC_NA_TOGGLE));
        EXPECT_EQ(collapsed.cy, WindowSize(window).cy);
        EXPECT_FALSE(Visible(window, IDC_NA_LANGUAGE));
        // This third toggle leaves the rows open, so the dialog closes expanded. The stored option
        // and size checked below depend on that.
        EXPECT_TRUE(DialogTest::CommandReturnsWithoutMessage(window, IDC_NA_TOGGLE));
        Click(window, IDCANCEL);
    });
    // The whole showing leaves exactly one event, although the toggle was used three times.
    EXPECT_EQ((std::vector<std::string> {"Qvt80_040"}), Events(record));
    // State and size are stored although the dialog ended with Cancel, so they belong to closing
    // the window and not to accepting it.
    EXPECT_EQ(L"1", scene.TheSettings().Stored(L"NewArchiveDialogExpanded"));
    EXPECT_EQ(expandedSize.cx, scene.StoredSize().cx);
    EXPECT_EQ(expandedSize.cy, scene.StoredSize().cy);

    // A second showing of the same object, as after a name clash: the stored
    // size and the expanded rows again; collapsed and closed there, a third
    // showing starts collapsed at the collapsed size.
    int expectedHeight = expandedSize.cy;
    for (const bool expanded : {true, false}) {
        SCOPED_TRACE(expanded ? "second showing" : "third showing");
        // The object keeps its state after closing, so it has to be reset before DoModal is called
        // on it again.
        dialog.ResetForShowing();
        dialog.initialPaths.clear();
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            // No smaller than the minimum of the expanded rows, which counts
            // the path combo's height too.
            EXPECT_EQ(std::max<int>(expectedHeight, MinimumTrackSize(window).y), WindowSize(window).cy);
            EXPECT_EQ(expanded ? L"-" : L"+", ItemText(window, IDC_NA_TOGGLE));
            EXPECT_EQ(expanded, Visible(window, IDC_NA_TYPE));
            // Three entries again show that the lists are filled afresh. If the old entries were
            // kept, there would be six.
            EXPECT_EQ(3u, Entries(window, IDC_NA_FORMAT).size());
            EXPECT_EQ(folder / L"t.zip", ItemText(window, IDC_NA_NAME));
            if (expanded) {
                // The height is read here and not taken from the first showing, because the window
                // may have been raised to the expanded minimum. With the figures 560 and 100,
                // collapsing gives 460, and the third showing must use that rather than 440.
                const int before = WindowSize(window).cy;
                EXPECT_TRUE(DialogTest::CommandReturnsWithoutMessage(window, IDC_NA_TOGGLE));
                expectedHeight = WindowSize(window).cy;
                EXPECT_EQ(before - block, expectedHeight);
            }
            Click(window, IDCANCEL);
        });
    }
    EXPECT_EQ(L"0", scene.TheSettings().Stored(L"NewArchiveDialogExpanded"));
    // The third showing changed nothing, so the stored height must still be the one reached by
    // collapsing in the second.
    EXPECT_EQ(expectedHeight, scene.StoredSize().cy);

    // A size stored on a larger screen is limited to the work area.
    scene.StoreSize(30000, 30000);
    RECT work {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    dialog.ResetForShowing();
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        RECT rect {};
        ::GetWindowRect(window, &rect);
        // All four edges are compared, because limiting the size alone would not help if the
        // window stood partly outside the work area.
        EXPECT_GE(rect.left, work.left);
        EXPECT_GE(rect.top, work.top);
        EXPECT_LE(rect.right, work.right);
        EXPECT_LE(rect.bottom, work.bottom);
        Click(window, IDCANCEL);
    });
}

TEST(NewArchiveDlg, HelpOpensItsPage)
{
    Scene scene(L"NewArchiveHelp");
    // The launcher is shared by the tests, so earlier entries are cleared. Otherwise a page opened
    // before could satisfy the check at the end.
    DialogTest::Launcher().starts.clear();
    NewArchiveDlg dialog(nullptr);
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        EXPECT_TRUE(DialogTest::CommandReturnsWithoutMessage(window, IDC_NA_HELP));
        Click(window, IDCANCEL);
    });
    EXPECT_NE(std::wstring::npos, DialogTest::LaunchedSoFar().find(L"?event="));
}

TEST(NewArchiveDlgScreenshot, AddFilesMode)
{
    Scene scene(L"NewArchiveShotAdd");
    ScratchFolder folder;
    const std::wstring archive = folder.WriteFile(L"open.zip", "zip");
    NewArchiveDlg dialog(L"zip", nullptr);
    dialog.archivePath = archive.c_str();
    // The option is read when the dialog opens, so it is set before DoModal. The picture then
    // shows the locked settings rows as well.
    scene.TheSettings().Manager().SetBool(Option::NewArchiveDialogExpanded, 1);
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        DialogTest::Photograph(window, L"NewArchiveDlg-add-files");
        Click(window, IDCANCEL);
    });
}

TEST(NewArchiveDlgScreenshot, Collapsed)
{
    Scene scene(L"NewArchiveShotCollapsed");
    ScratchFolder folder;
    NewArchiveDlg dialog(nullptr);
    dialog.archivePath = (folder / L"collapsed.zip").c_str();
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        DialogTest::Photograph(window, L"NewArchiveDlg-collapsed");
        Click(window, IDCANCEL);
    });
}

TEST(NewArchiveDlgScreenshot, WaitingAndExpanded)
{
    // Starting without the plug-ins gives both pictures in one run: the disabled dialog with empty
    // lists first, then the same window once it is filled.
    Scene scene(L"NewArchiveShotWait", true, false);
    scene.TheSettings().Manager().SetBool(Option::NewArchiveDialogExpanded, 1);
    NewArchiveDlg dialog(nullptr);
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        DialogTest::Photograph(window, L"NewArchiveDlg-waiting");
        LoadPluginsLater(window);
        // The second picture has to wait for the enabled window, or it would show the waiting
        // state again.
        EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(window) != FALSE; }, 10000));
        DialogTest::Photograph(window, L"NewArchiveDlg-expanded");
        Click(window, IDCANCEL);
    });
}

// Run by NewArchiveDlgDpi in a child process started at the DPI.
TEST(NewArchiveDlgDpiChild, MinimumSizeAndPicture)
{
    // ChildDpi gives 0 in an ordinary run. The test is then skipped, because the expected sizes
    // have no DPI to be scaled by.
    const int dpi = ChildDpi();
    if (dpi == 0)
        GTEST_SKIP() << "runs in the child process of NewArchiveDlgDpi";
    Scene scene(L"NewArchiveDpi");
    NewArchiveDlg dialog(nullptr);
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        // Collapsed: the rows hidden, the minimum is the scaled 550 x 440.
        const POINT minimum = MinimumTrackSize(window);
        // The constants are sizes at 96 DPI. At 144 DPI the width is 550 * 144 / 96 = 825 and the
        // height 440 * 144 / 96 = 660.
        EXPECT_EQ(::MulDiv(NewArchiveDlg::kMinimumWidth, dpi, 96), minimum.x);
        EXPECT_EQ(::MulDiv(NewArchiveDlg::kMinimumHeight, dpi, 96), minimum.y);
        EXPECT_GE(WindowSize(window).cy, minimum.y);
        DialogTest::Photograph(window, L"NewArchiveDlg-" + std::to_wstring(dpi) + L"dpi");
        Click(window, IDCANCEL);
    });
}

TEST(NewArchiveDlgDpi, At144DotsPerInch)
{
    // A process keeps the DPI it was started with for this purpose, so the test program is run
    // again with a filter for the child test. An exit code of 0 means that the child had no
    // failure.
    EXPECT_EQ(0u, RunSelfAtDpi(144, L"NewArchiveDlgDpiChild.*"));
}

// The accelerators and the context menu's commands of a language.
std::vector<WORD> AcceleratorCommands(LANGID language)
{
    std::vector<WORD> commands;
    // The language is passed so that each version of the table can be read by itself, whatever
    // language the thread uses.
    HRSRC found = ::FindResourceExW(nullptr, RT_ACCELERATOR, MAKEINTRESOURCEW(IDR_NEW_ARCHIVE_ACCELERATORS),
        language);
    // A missing table gives an empty list instead of a crash, and the comparisons in the resource
    // test then fail with a clear difference.
    if (!found)
        return commands;
    // This is the layout of an entry in an accelerator resource, four words or 8 bytes. Without
    // the padding word the step would be 6 bytes, and from the second entry on the fields would be
    // read from the wrong place.
    struct Entry {
        WORD flags;
        WORD key;
        WORD command;
        WORD padding;
    };
    // The pointer leads into the loaded module's own resource data, so it is not freed and stays
    // valid for the loop.
    const auto* entries = static_cast<const Entry*>(::LockResource(::LoadResource(nullptr, found)));
    // The resource holds no count of its own, so it follows from the size: 72 bytes would be nine
    // entries.
    const DWORD count = ::SizeofResource(nullptr, found) / sizeof(Entry);
    for (DWORD i = 0; i < count; ++i)
        commands.push_back(entries[i].command);
    return commands;
}

std::vector<UINT> MenuCommands(LANGID language)
{
    std::vector<UINT> commands;
    HRSRC found = ::FindResourceExW(nullptr, RT_MENU, MAKEINTRESOURCEW(IDR_NEW_ARCHIVE_MENU), language);
    if (!found)
        return commands;
    // LoadMenuW has no parameter for a language. The template is therefore found by language first
    // and the menu built from its data.
    HMENU menu = ::LoadMenuIndirectW(::LockResource(::LoadResource(nullptr, found)));
    // A context menu is stored as the first popup of a menu bar, so the commands are one level
    // down. If the popup is missing, the loop does not run and the list stays empty.
    HMENU popup = ::GetSubMenu(menu, 0);
    for (int i = 0; popup && i < ::GetMenuItemCount(popup); ++i)
        commands.push_back(::GetMenuItemID(popup, i));
    ::DestroyMenu(menu);
    // Destroying the menu also destroys its popup, which does not matter here because the commands
    // were copied as plain numbers.
    return commands;
}

TEST(NewArchiveDlgResources, TemplateMenuAcceleratorsAndTextsInBothLanguages)
{
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const LANGID korean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);
    const std::vector<DWORD> controls = ControlIds(IDD_NEW_ARCHIVE, english);
    EXPECT_EQ(33u, controls.size());
    // The lists are compared as vectors, so both the set of controls and their order in the
    // template must agree. A control added in one language alone fails here.
    EXPECT_EQ(controls, ControlIds(IDD_NEW_ARCHIVE, korean));
    // The zeros are the separators, for which GetMenuItemID returns 0. They make the grouping part
    // of the comparison.
    const std::vector<UINT> menu {ID_NA_ADD, ID_NA_DELETE, ID_NA_RENAME, 0, ID_NA_NEW_FOLDER, 0, ID_NA_COPY,
        ID_NA_CUT, ID_NA_PASTE, 0, ID_NA_SELECT_ALL, ID_NA_INVERT_SELECTION};
    EXPECT_EQ(menu, MenuCommands(english));
    EXPECT_EQ(menu, MenuCommands(korean));
    EXPECT_EQ(9u, AcceleratorCommands(english).size());
    // The commands must appear in the same order in both tables. Keys and modifiers are not
    // compared, so they may differ between the languages.
    EXPECT_EQ(AcceleratorCommands(english), AcceleratorCommands(korean));
    for (const UINT picture : {IDB_NA_UP, IDB_NA_UP_DISABLED})
        EXPECT_NE(nullptr, ::FindResourceW(nullptr, MAKEINTRESOURCEW(picture), RT_BITMAP));
    // A text missing in one language would show up in the dialog as an empty caption or message,
    // so each identifier is loaded in both.
    const UINT ids[] = {IDS_NEW_ARCHIVE, IDS_ADD_FILES, IDS_SETTINGS_SHOW, IDS_SETTINGS_HIDE, IDS_ONLY_KOB_SOLID,
        IDS_SOLID_TYPE_ONLY, IDS_SOLID_NO_SPLIT, IDS_SOLID_KOB_CONFLICT, IDS_SOLID_ONLY_KOB, IDS_ENCRYPT_NEEDS_KOB,
        IDS_SOLID_NO_PASSWORD, IDS_NA_COLUMN_TYPE, IDS_NA_COLUMN_SIZE, IDS_NA_COLUMN_LOCATION,
        IDS_NEW_ARCHIVE_HELP_PAGE, IDS_NO_NAME, IDS_RESULT_NO_FORMATS, IDS_FORMAT_NAME_FIRST, IDS_CODEPAGE_UNICODE,
        IDS_CANNOT_FIND_FILE, IDS_REPAIR_COLUMN_FILENAME};
    for (const LANGID language : {english, korean}) {
        Base::SetResourceLanguage(language);
        for (const UINT id : ids)
            EXPECT_FALSE(Base::LoadResourceText(id).empty()) << "string " << id << ", language " << language;
    }
    // The loop ends with Korean selected. English is set again for the check of the help address
    // and so that this choice does not carry over into later tests.
    Base::SetResourceLanguage(english);
    EXPECT_NE(std::wstring::npos, Base::LoadResourceText(IDS_NEW_ARCHIVE_HELP_PAGE).find(L".invalid/"));
}

} // namespace
