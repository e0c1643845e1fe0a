// The split and merge dialogs driven as a user would: the proposed names,
// the KOB presets by kind, the volume limits of a KOB format with volume
// sizes, every refused name with its message, the format and extension
// following each other in the merge dialog, and what the members hold
// after OK.

#include "ui/dialogs/SplitMergeDialogs.h"

#include "ArchiveToolTestSupport.h"
#include "ui/dialogs/ArchiveToolSupport.h"

#include "app/EnvironmentManager.h"
#include "app/OptionTable.h"
#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace MektoTest;
using DialogTest::PutText;
using DialogTest::Settings;
using ToolTest::AnswerMessageBox;
using ToolTest::Choose;
using ToolTest::Entries;
using ToolTest::Selection;
using ToolTest::SelectedText;


// Loads expected texts from the same resources in the current interface language, so the
// comparisons are not tied to English.
std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}


// Kinds 0 to 9 have a text. The rows for 10 and -1 lie just outside that range on either side, and
// their text id 0 stands for an empty result.
TEST(GetPresetKindName, EveryKindHasItsTextAndOthersNone)
{
    const struct {
        int kind;
        UINT text;
    } cases[] = {{0, IDS_PRESET_STORE}, {1, IDS_PRESET_MAXIMUM}, {2, IDS_PRESET_NORMAL}, {3, IDS_PRESET_FAST},
        {4, IDS_PRESET_FASTER}, {5, IDS_PRESET_OPTIMIZED}, {6, IDS_PRESET_RATIO_FIRST}, {7, IDS_PRESET_SPEED_FIRST},
        {8, IDS_PRESET_LZMA}, {9, IDS_PRESET_NORMAL_COMPRESSION}, {10, 0}, {-1, 0}};
    for (const auto& c : cases) {
        // Starts with old content, so an unknown kind passes only if the function clears the
        // string instead of leaving it alone.
        CString text = L"left over";
        GetPresetKindName(c.kind, text);
        EXPECT_EQ(c.text ? Text(c.text) : L"", std::wstring(text.GetString())) << c.kind;
    }
}

// Opens the dialog twice for the current archive x.zip. In the free folder the proposal is x.kob;
// in the second round x.kob exists and the proposal becomes x (2).kob. OK is accepted without any
// overwrite question both times.
TEST(SplitArchiveDlg, ProposesAFreeKobNameAndListsTheKobPresets)
{
    Settings settings(L"SplitProposal");
    ToolTest::Formats formats(std::vector<std::wstring> {L"Kob"});
    ScratchFolder folder;
    formats.Manager().SetCurrentArchivePath(folder / L"x.zip");
    for (const bool taken : {false, true}) {
        if (taken)
            folder.WriteFile(L"x.kob", "x");
        SplitArchiveDlg dialog;
        const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            EXPECT_EQ(folder / (taken ? L"x (2).kob" : L"x.kob"), ItemText(window, IDC_SPL_NAME));
            // The list has its own order, which is not the numeric order of the preset kinds.
            // presetIndex is a position in this list: entry 2 is the optimized preset and entry 6
            // is LZMA.
            const std::vector<std::wstring> kinds {Text(IDS_PRESET_STORE), Text(IDS_PRESET_MAXIMUM),
                Text(IDS_PRESET_OPTIMIZED), Text(IDS_PRESET_NORMAL_COMPRESSION), Text(IDS_PRESET_SPEED_FIRST),
                Text(IDS_PRESET_RATIO_FIRST), L"LZMA"};
            EXPECT_EQ(kinds, Entries(window, IDC_SPL_TYPE));
            EXPECT_EQ(2, Selection(window, IDC_SPL_TYPE)) << "the format's default preset";
            Choose(window, IDC_SPL_TYPE, 6);
            // Row 15 is the DVD size, 4700000000 bytes. That no longer fits in 32 bits, so it also
            // shows that the size reaches the member whole.
            Choose(window, IDC_SPL_PRESET, 15);
            ClickButton(window, IDC_SPL_DELETE_SOURCE);
            Click(window, IDOK);
        });
        // The members are read only after a confirmed OK, so any other result ends the test here.
        ASSERT_EQ(IDOK, result);
        EXPECT_EQ(folder / (taken ? L"x (2).kob" : L"x.kob"), std::wstring(dialog.archiveName.GetString()));
        EXPECT_EQ(6, dialog.presetIndex);
        EXPECT_EQ(4700000000, dialog.splitSize) << "the real KOB plug-in sets no maximum";
        EXPECT_TRUE(dialog.deleteSource);
        EXPECT_EQ(-1, dialog.encryptionIndex);
    }
}

// One input that OK must refuse: how to enter it, the message expected, and the button that
// dismisses that message.
struct Refusal {
    const wchar_t* what;
    std::function<void(HWND)> enter;
    std::wstring message;
    // IDOK for a plain notice. The overwrite question is answered with IDNO, because Yes would
    // accept the name and let the dialog close.
    int answer;
};

// Builds the name cases shared by the split and merge dialogs. The file named by existing must
// already be on disk, or the overwrite question never comes. The order matters too: the merge test
// replaces the case at index 2.
std::vector<Refusal> NameRefusals(int nameId, const ScratchFolder& folder, const std::wstring& existing)
{
    // The control id and the text are captured by value because the returned functions are run
    // after this call has ended.
    auto name = [nameId](const std::wstring& text) { return [nameId, text](HWND window) { PutText(window, nameId, text); }; };
    return {
        {L"empty", name(L""), Text(IDS_ENTER_ARCHIVE_NAME), IDOK},
        {L"no folder", name(L"x.kob"), Text(IDS_WRONG_FILENAME), IDOK},
        {L"260 characters", name(ToolTest::PathOfLength(folder.Path(), 260, L".kob")), Text(IDS_FILENAME_TOO_LONG), IDOK},
        {L"device name", name(folder / L"AUX"), Text(IDS_RESULT_INVALID_FILE), IDOK},
        {L"existing, No", name(existing), FormatMessageArgs(Text(IDS_ASK_OVERWRITE_EXISTING).c_str(), existing.c_str()),
            IDNO},
    };
}

// Runs all cases against one open dialog, so each refusal must leave it ready for the next input.
// Every case enters whatever it depends on itself, since the values of the case before are still
// in the controls.
void DriveRefusals(HWND window, int nameId, const std::vector<Refusal>& cases)
{
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        c.enter(window);
        // Read before OK is pressed, to show afterwards that the refusal did not change or clear
        // the name.
        const std::wstring typed = ItemText(window, nameId);
        Click(window, IDOK);
        EXPECT_EQ(c.message, AnswerMessageBox(window, c.answer));
        EXPECT_TRUE(::IsWindow(window));
        EXPECT_EQ(typed, ItemText(window, nameId));
    }
}

// Uses a KOB format with volume limits, so that sizes can be refused as well as names. The size
// cases follow the name cases, and the last one leaves the dialog in custom-size mode, which the
// steps after the loop start from.
TEST(SplitArchiveDlg, EachRefusedInputKeepsTheDialogOpen)
{
    Settings settings(L"SplitRefusals");
    ToolTest::Formats formats(ToolTest::LimitedKob());
    ScratchFolder folder;
    formats.Manager().SetCurrentArchivePath(folder / L"x.zip");
    const std::wstring existing = folder.WriteFile(L"taken.kob", "x");
    std::vector<Refusal> cases = NameRefusals(IDC_SPL_NAME, folder, existing);
    auto size = [&](const wchar_t* text, int unit) {
        // The text pointer and the unit are copied, because they are parameters of a call that has
        // returned by the time the case runs. The folder can be held by reference since it
        // outlives the list.
        return [&folder, text, unit](HWND window) {
            // A valid, unused name comes first, so the size is the only thing left to refuse. Row
            // 17, Customize, must be picked before the text, because it brings up the box for a
            // typed size.
            PutText(window, IDC_SPL_NAME, folder / L"new.kob");
            Choose(window, IDC_SPL_PRESET, 17);
            PutText(window, IDC_SPL_CUSTOM, text);
            Choose(window, IDC_SPL_UNIT, unit);
        };
    };
    // Unit 0 counts bytes, so this is 1 byte against the minimum of 64 named in the message.
    cases.push_back({L"1 byte", size(L"1", 0), FormatMessageArgs(Text(IDS_SPLIT_MINIMUM).c_str(), 64), IDOK});
    cases.push_back({L"5 GB", size(L"5", 3), FormatMessageArgs(Text(IDS_SPLIT_MAXIMUM).c_str(), 4), IDOK});
    // Customize is picked but nothing is typed, so the box holds its prompt text. That must be
    // reported as a missing size, not as one below the minimum.
    cases.push_back({L"the prompt", [&](HWND window) {
                         PutText(window, IDC_SPL_NAME, folder / L"new.kob");
                         Choose(window, IDC_SPL_PRESET, 17);
                     },
        Text(IDS_SPLIT_SIZE_REQUIRED), IDOK});
    SplitArchiveDlg dialog;
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        DriveRefusals(window, IDC_SPL_NAME, cases);
        // A name typed after the save dialog chose another is asked about.
        Click(window, IDC_SPL_BROWSE);
        ToolTest::AnswerFileDialog(window, folder / L"chosen.kob");
        EXPECT_EQ(folder / L"chosen.kob", ItemText(window, IDC_SPL_NAME));
        // The last size case left the custom box in place of the presets, so the first row is
        // chosen from the custom box's own list.
        Choose(window, IDC_SPL_CUSTOM, 0);
        PutText(window, IDC_SPL_NAME, existing);
        Click(window, IDOK);
        EXPECT_EQ(FormatMessageArgs(Text(IDS_ASK_OVERWRITE_EXISTING).c_str(), existing.c_str()),
            AnswerMessageBox(window, IDNO));
        // "Don't Span" writes one file.
        Click(window, IDOK);
        EXPECT_EQ(FormatMessageArgs(Text(IDS_ASK_OVERWRITE_EXISTING).c_str(), existing.c_str()),
            AnswerMessageBox(window, IDYES));
    });
    // The name typed after browsing wins over the chosen one, and a split size of 0 stands for a
    // single unsplit file.
    EXPECT_EQ(existing, std::wstring(dialog.archiveName.GetString()));
    EXPECT_EQ(0, dialog.splitSize);
}

// Follows the link between format and name in both directions. Choosing a format rewrites only the
// extension, and typing a known extension selects its format. The password box follows too:
// enabled for ZIP, disabled for TAR.
TEST(CombineArchiveDlg, TheFormatAndTheNamesExtensionFollowEachOther)
{
    Settings settings(L"MergeFormats");
    ToolTest::Formats formats(std::vector<std::wstring> {L"Zip", L"Kob", L"Tar"});
    ScratchFolder folder;
    formats.Manager().SetCurrentArchivePath(folder / L"set.kob");
    CombineArchiveDlg dialog;
    const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        EXPECT_EQ(L"ZIP", SelectedText(window, IDC_CMB_FORMAT)) << "option 143 empty";
        EXPECT_EQ(folder / L"set.zip", ItemText(window, IDC_CMB_NAME));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(window, IDC_CMB_PASSWORD)));
        const std::vector<std::wstring> entries = Entries(window, IDC_CMB_FORMAT);
        // A missing entry would give the list size, not an error, so the next line checks the
        // index before it is used to choose.
        const int tar = static_cast<int>(std::find(entries.begin(), entries.end(), L"TAR") - entries.begin());
        ASSERT_LT(tar, static_cast<int>(entries.size()));
        Choose(window, IDC_CMB_FORMAT, tar);
        EXPECT_EQ(folder / L"set.tar", ItemText(window, IDC_CMB_NAME));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(window, IDC_CMB_PASSWORD))) << "TAR has no encryption";
        // A typed name keeps its base when the format changes.
        PutText(window, IDC_CMB_NAME, folder / L"whole.zip");
        // TAR was selected a moment ago; typing whole.zip alone must bring ZIP back.
        EXPECT_EQ(L"ZIP", SelectedText(window, IDC_CMB_FORMAT));
        PutText(window, IDC_CMB_NAME, folder / L"whole.tar");
        EXPECT_EQ(L"TAR", SelectedText(window, IDC_CMB_FORMAT));
        Choose(window, IDC_CMB_FORMAT, 0);
        EXPECT_EQ(folder / L"whole.zip", ItemText(window, IDC_CMB_NAME));
        // The extension is matched without regard to case, so .TAR selects TAR just as .tar does.
        PutText(window, IDC_CMB_NAME, folder / L"whole.TAR");
        EXPECT_EQ(L"TAR", SelectedText(window, IDC_CMB_FORMAT));
        // The name already ends in the chosen format's extension, so it is left as typed.
        // Rewriting it would turn whole.TAR into whole.tar.
        Choose(window, IDC_CMB_FORMAT, tar);
        EXPECT_EQ(folder / L"whole.TAR", ItemText(window, IDC_CMB_NAME)) << "the extension it has already";
        ClickButton(window, IDC_CMB_DELETE_SPLIT);
        Click(window, IDOK);
    });
    ASSERT_EQ(IDOK, result);
    EXPECT_EQ(folder / L"whole.TAR", std::wstring(dialog.mergedName.GetString()));
    // formatIndex is compared with the position in the formats' own table, not with the entry's
    // position in the dialog's list.
    EXPECT_EQ(formats.IndexOf(L"tar"), dialog.formatIndex);
    EXPECT_EQ(L"TAR", std::wstring(dialog.formatName.GetString()));
    EXPECT_EQ(0, dialog.presetIndex);
    EXPECT_TRUE(dialog.deleteSplitFiles);
    EXPECT_TRUE(dialog.password.IsEmpty());
    EXPECT_EQ(-1, dialog.encryptionIndex);
}

// Takes the same five refusals as the split dialog, then a name that exists, typed after browsing
// has chosen another one.
TEST(CombineArchiveDlg, EachRefusedNameKeepsTheDialogOpen)
{
    Settings settings(L"MergeRefusals");
    ToolTest::Formats formats(std::vector<std::wstring> {L"Zip"});
    ScratchFolder folder;
    formats.Manager().SetCurrentArchivePath(folder / L"set.kob");
    const std::wstring existing = folder.WriteFile(L"taken.zip", "x");
    // Index 2 is the case with 260 characters. Its input is replaced below by 260 letters without
    // a folder: a name wrong in two ways, for which the length message must win over the one about
    // its form.
    std::vector<Refusal> cases = NameRefusals(IDC_CMB_NAME, folder, existing);
    // Here the length is checked before the form of the name.
    cases[2].enter = [](HWND window) { PutText(window, IDC_CMB_NAME, std::wstring(260, L'n')); };
    CombineArchiveDlg dialog;
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        DriveRefusals(window, IDC_CMB_NAME, cases);
        Click(window, IDC_CMB_BROWSE);
        ToolTest::AnswerFileDialog(window, folder / L"chosen.zip");
        EXPECT_EQ(folder / L"chosen.zip", ItemText(window, IDC_CMB_NAME));
        PutText(window, IDC_CMB_NAME, existing);
        Click(window, IDOK);
        EXPECT_EQ(FormatMessageArgs(Text(IDS_ASK_OVERWRITE_EXISTING).c_str(), existing.c_str()),
            AnswerMessageBox(window, IDNO));
        // After the answer No the dialog is still open, so it has to be cancelled for the modal
        // call to return.
        Click(window, IDCANCEL);
    });
}

TEST(SplitMergeScreenshot, BothDialogsInTheUsersLanguage)
{
    Settings settings(L"SplitMergeShots");
    ToolTest::Formats formats(std::vector<std::wstring> {L"Zip", L"Kob", L"Tar"});
    // Only used to fill in the proposed names. Both dialogs are cancelled, so no archive is needed
    // at this path.
    formats.Manager().SetCurrentArchivePath(L"C:\\Users\\pat\\Documents\\holiday photos.zip");
    {
        SplitArchiveDlg dialog;
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            // Customize puts the size box in the picture with its unit list enabled, and unit 2
            // shows MB there.
            Choose(window, IDC_SPL_PRESET, 17);
            Choose(window, IDC_SPL_UNIT, 2);
            DialogTest::Photograph(window, L"SplitArchiveDlg");
            Click(window, IDCANCEL);
        });
    }
    {
        CombineArchiveDlg dialog;
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            DialogTest::Photograph(window, L"CombineArchiveDlg");
            Click(window, IDCANCEL);
        });
    }
}

} // namespace
