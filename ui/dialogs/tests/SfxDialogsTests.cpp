// The self-extractor dialog and the duplicate-file prompt, driven as a user
// would: every refused input with its message and the fields kept, the size
// limits of a KOB format with volume sizes and of the real KOB plug-in
// without any, the stub's overhead, the run-after timer, the wait for the
// plug-ins and the free names for a self-extractor's volumes.

#include "ui/dialogs/SfxDialogs.h"

#include "ArchiveToolTestSupport.h"

#include "app/OptionTable.h"
#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;
using DialogTest::PutText;
using DialogTest::Settings;
using ToolTest::AnswerMessageBox;
using ToolTest::Choose;

// Typed as 64 bits because the tests multiply it: 5 * kGiB is 5368709120, more than 32 bits hold.
constexpr std::int64_t kGiB = 1073741824;
// The stub's exact length in bytes. The expected minimum sizes and overheads below are computed
// from it, so the file that Stub writes must have this size.
constexpr std::uint32_t kStubSize = 1000;
// The option table's default unit, MB.
constexpr int kDefaultUnit = 2;

std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}


// A stub of known size in a folder of the test's own.
class Stub {
public:
    // The file is written before the folder is announced, so no dialog can look into the folder
    // while it is still empty. The folder setting is static and applies to all dialogs, so two
    // Stub objects must not overlap: the first to go would end the setting for both.
    Stub()
    {
        folder_.WriteFile(L"KOBSFX.sfx", std::string(kStubSize, 'S'));
        MakeSfxDlg::SetStubFolderForTesting(folder_.Path());
    }
    // The body runs before folder_ is destroyed, so the setting no longer points to the scratch
    // folder when that goes away.
    ~Stub() { MakeSfxDlg::SetStubFolderForTesting(L""); }

private:
    ScratchFolder folder_;
};

// Entry 17 is the last of the 18 presets and stands for a size of the user's own. A null text
// leaves the size field untouched, which is how the unchanged prompt is tested. The units count
// from 0: bytes, KB, MB, GB.
void Custom(HWND window, const wchar_t* text, int unit)
{
    Choose(window, IDC_SFX_PRESET, 17);
    if (text)
        PutText(window, IDC_SFX_CUSTOM, text);
    Choose(window, IDC_SFX_UNIT, unit);
}

// One refused input: enter fills the fields once the dialog is open, and message is the complete
// text the message box must show, in the language the test runs in.
struct Refusal {
    const wchar_t* what;
    std::function<void(HWND)> enter;
    std::wstring message;
    int answer; // the button that answers the message box
};

// All cases run in one dialog, one after the other, so a refusal that closed it or left it
// unusable would also break the cases that follow.
TEST(MakeSfxDlg, EachRefusedInputKeepsTheDialogOpenWithEveryFieldAsTyped)
{
    Settings settings(L"SfxRefusals");
    ToolTest::Formats formats(ToolTest::LimitedKob());
    // Without this the dialog would open disabled and with empty preset and unit lists, waiting
    // for the plug-ins.
    ToolTest::MarkPluginsLoaded();
    Stub stub;
    ScratchFolder folder;
    const std::wstring archive = folder.WriteFile(L"arc.kob", "archive");
    const std::wstring existing = folder.WriteFile(L"exists.exe", "old");
    const std::wstring fresh = folder / L"new.exe";
    // Cuts the last character, the trailing separator, so that the path names the folder itself as
    // a file name would.
    const std::wstring folderPath = folder.Path().substr(0, folder.Path().size() - 1);
    // Adding 1023 before the division rounds up to whole KB: 65536 + 1000 = 66536 bytes are a
    // little under 65 KB, and the message must say 65. No information block is counted, since the
    // cases leave the title, folder and run fields without content when a size is tested.
    const std::wstring minimum = FormatMessageArgs(Text(IDS_SPLIT_MINIMUM).c_str(), (65536 + kStubSize + 1023) / 1024);
    const std::wstring maximum = FormatMessageArgs(Text(IDS_SPLIT_MAXIMUM).c_str(), 4);
    // Captures both paths by value, because several of them are temporaries that are gone by the
    // time the driver calls the returned function.
    auto names = [](const std::wstring& a, const std::wstring& t) {
        return [a, t](HWND window) {
            PutText(window, IDC_SFX_ARCHIVE, a);
            PutText(window, IDC_SFX_TARGET, t);
        };
    };
    // 99999999999 GB is about 1.07e20 bytes, beyond a 64-bit integer, and must be refused like a
    // missing size instead of wrapping to some value that passes. 1 KB lies below the stub plus
    // the smallest volume, 5 GB above the limit of 4. The last case answers No, as the question
    // about overwriting is the one box whose other answer would let the dialog go on.
    const Refusal cases[] = {
        {L"no archive", names(L"", fresh), Text(IDS_NAME_REQUIRED), IDOK},
        {L"no destination", names(archive, L""), Text(IDS_NAME_REQUIRED), IDOK},
        {L"missing archive", names(folder / L"missing.kob", fresh), Text(IDS_FILE_NOT_FOUND), IDOK},
        {L"folder as destination", names(archive, folderPath), Text(IDS_ENTER_CORRECT_PATH), IDOK},
        {L"drive root", names(archive, L"C:\\"), Text(IDS_ENTER_CORRECT_PATH), IDOK},
        {L"bar in the name", names(archive, L"C:\\a|b.exe"), Text(IDS_ENTER_CORRECT_PATH), IDOK},
        {L"%destdir% in the folder",
            [&](HWND window) {
                // Valid names come first, so that the folder text is the one thing left to refuse.
                names(archive, fresh)(window);
                PutText(window, IDC_SFX_FOLDER, L"%destdir%\\setup");
            },
            Text(IDS_DESTDIR_ONLY_IN_RUN), IDOK},
        {L"the untouched prompt", [&](HWND window) { names(archive, fresh)(window); Custom(window, nullptr, 2); },
            Text(IDS_SPLIT_SIZE_REQUIRED), IDOK},
        {L"0", [&](HWND window) { names(archive, fresh)(window); Custom(window, L"0", 2); },
            Text(IDS_SPLIT_SIZE_REQUIRED), IDOK},
        {L"99999999999 GB", [&](HWND window) { names(archive, fresh)(window); Custom(window, L"99999999999", 3); },
            Text(IDS_SPLIT_SIZE_REQUIRED), IDOK},
        {L"1 KB", [&](HWND window) { names(archive, fresh)(window); Custom(window, L"1", 1); }, minimum, IDOK},
        {L"5 GB", [&](HWND window) { names(archive, fresh)(window); Custom(window, L"5", 3); }, maximum, IDOK},
        {L"device name", names(archive, folder / L"CON"), Text(IDS_RESULT_INVALID_FILE), IDOK},
        {L"existing destination, No", names(archive, existing),
            FormatMessageArgs(Text(IDS_ASK_OVERWRITE_EXISTING).c_str(), existing.c_str()), IDNO},
    };
    MakeSfxDlg dialog;
    const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        for (const Refusal& c : cases) {
            SCOPED_TRACE(c.what);
            Choose(window, IDC_SFX_CUSTOM, 0); // back to "Don't Span"
            // Removes the folder text of the %destdir% case, which would otherwise have the later
            // cases refused for the wrong reason.
            PutText(window, IDC_SFX_FOLDER, L"");
            c.enter(window);
            // Taken after the input and before OK, so the comparison below shows whether the
            // refusal itself changed a field.
            const std::wstring typed[] = {ItemText(window, IDC_SFX_ARCHIVE), ItemText(window, IDC_SFX_TARGET),
                ItemText(window, IDC_SFX_FOLDER), ItemText(window, IDC_SFX_CUSTOM)};
            Click(window, IDOK);
            EXPECT_EQ(c.message, AnswerMessageBox(window, c.answer));
            EXPECT_TRUE(::IsWindow(window));
            EXPECT_EQ(typed[0], ItemText(window, IDC_SFX_ARCHIVE));
            EXPECT_EQ(typed[1], ItemText(window, IDC_SFX_TARGET));
            EXPECT_EQ(typed[2], ItemText(window, IDC_SFX_FOLDER));
            EXPECT_EQ(typed[3], ItemText(window, IDC_SFX_CUSTOM));
        }
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, result);
    // GB was chosen above, but only a successful OK stores the unit.
    EXPECT_EQ(kDefaultUnit, settings.Manager().GetInt(Option::DefaultSplitSizeType));
}

// The counterpart of the refusals: no spanning passes although the format has volume limits, and
// the 5 GB refused above pass with the real plug-in, which sets no such maximum.
TEST(MakeSfxDlg, SplitSizesThatPassTheLimits)
{
    ScratchFolder folder;
    const std::wstring archive = folder.WriteFile(L"arc.kob", "archive");
    Stub stub;
    const struct {
        const wchar_t* what;
        bool realKob;
        const wchar_t* custom; // null: "Don't Span"
        std::int64_t size;
    } cases[] = {
        {L"Don't Span with volume limits", false, nullptr, 0},
        {L"5 GB with the real KOB plug-in", true, L"5", 5 * kGiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings(L"SfxPasses");
        // The two kinds of format set come from different constructor arguments, and the chosen
        // one must live until the dialog has closed, hence the pointer held for the whole
        // iteration.
        std::unique_ptr<ToolTest::Formats> formats = c.realKob
            ? std::make_unique<ToolTest::Formats>(std::vector<std::wstring> {L"Kob"})
            : std::make_unique<ToolTest::Formats>(ToolTest::LimitedKob());
        ToolTest::MarkPluginsLoaded();
        MakeSfxDlg dialog(archive);
        const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            // An archive given to the constructor cannot be changed in the dialog, and the
            // destination is proposed beside it with the extension replaced: arc.kob gives
            // arc.exe.
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(window, IDC_SFX_ARCHIVE))) << "a fixed archive";
            EXPECT_EQ(folder / L"arc.exe", ItemText(window, IDC_SFX_TARGET));
            PutText(window, IDC_SFX_TITLE, L"Setup");
            if (c.custom)
                Custom(window, c.custom, 3);
            Click(window, IDOK);
        });
        EXPECT_EQ(IDOK, result);
        EXPECT_EQ(c.size, dialog.splitSize);
        EXPECT_EQ(folder / L"arc.exe", dialog.GetTargetPath());
        EXPECT_EQ(L"Setup", dialog.GetTitle());
        // OK stores the unit chosen with a custom size, here 3 for GB. Without spanning the option
        // still reads as its default.
        EXPECT_EQ(c.custom ? 3 : kDefaultUnit, settings.Manager().GetInt(Option::DefaultSplitSizeType));
    }
}

// The program and its information block stand in front of the first volume
// in one file, so with the real KOB plug-in the size must hold them and the
// plug-in's smallest volume: one byte less is refused with the minimum
// rounded up to whole KB, that size itself passes.
TEST(MakeSfxDlg, TheRealPluginsSmallestVolumeComesOnTopOfTheProgram)
{
    ScratchFolder folder;
    const std::wstring archive = folder.WriteFile(L"arc.kob", "archive");
    Stub stub;
    // "Setup" as the title adds an information block of 23 bytes.
    const std::uint64_t least = kStubSize + 23 + 65536;
    const std::wstring minimum = FormatMessageArgs(Text(IDS_SPLIT_MINIMUM).c_str(), int((least + 1023) / 1024));
    // The two sizes on either side of the limit. An overhead computed one byte too large or too
    // small would fail one of them.
    for (const std::uint64_t size : {least - 1, least}) {
        SCOPED_TRACE(size);
        Settings settings(L"SfxRealMinimum");
        ToolTest::Formats formats(std::vector<std::wstring> {L"Kob"});
        ToolTest::MarkPluginsLoaded();
        MakeSfxDlg dialog(archive);
        std::wstring refusal;
        const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            PutText(window, IDC_SFX_TITLE, L"Setup");
            // Unit 0 takes the number as bytes, the one unit in which a limit that is no multiple
            // of 1024 can be typed exactly.
            Custom(window, std::to_wstring(size).c_str(), 0);
            Click(window, IDOK);
            // Only the refused size brings up a message box and leaves the dialog open, so only
            // then is there a box to answer and a dialog to cancel. The accepted size has already
            // closed it with OK.
            if (size < least) {
                refusal = AnswerMessageBox(window, IDOK);
                Click(window, IDCANCEL);
            }
        });
        if (size < least) {
            EXPECT_EQ(IDCANCEL, result);
            EXPECT_EQ(minimum, refusal);
        } else {
            EXPECT_EQ(IDOK, result);
            EXPECT_EQ(std::int64_t(size), dialog.splitSize);
        }
    }
}

TEST(MakeSfxDlg, TheOverheadIsTheStubAndItsInformationBlock)
{
    // With nothing set there is no block at all. Otherwise it takes 14 bytes, 5 for each of the
    // two flags, and for each text its UTF-8 length plus 4: "Setup" gives 14 + 5 + 4 = 23, both
    // flags give 24. The Korean title has 2 characters but 6 bytes, which a count of characters
    // would get wrong.
    const struct {
        const wchar_t* title;
        const wchar_t* folder;
        const wchar_t* run;
        BOOL autoExtract;
        BOOL deleteAfterRun;
        std::uint32_t added;
    } cases[] = {
        {L"", L"", L"", FALSE, FALSE, 0},
        {L"Setup", L"", L"", FALSE, FALSE, 23},
        {L"", L"", L"", TRUE, FALSE, 19},
        {L"", L"", L"", TRUE, TRUE, 24},
        {L"", L"", L"", FALSE, TRUE, 19},
        {L"설치", L"C:\\x\\", L"run.exe", FALSE, FALSE, 14 + (6 + 4) + (5 + 4) + (7 + 4)},
    };
    Stub stub;
    for (const auto& c : cases) {
        // No window is opened: the overhead is computed from the members alone, so they are set
        // directly.
        MakeSfxDlg dialog;
        dialog.title = c.title;
        dialog.defaultFolder = c.folder;
        dialog.runAfterCommand = c.run;
        dialog.autoExtract = c.autoExtract;
        dialog.deleteAfterRun = c.deleteAfterRun;
        EXPECT_EQ(kStubSize + c.added, dialog.GetSfxOverhead()) << c.title << c.autoExtract << c.deleteAfterRun;
    }
    ScratchFolder empty;
    // Points the setting at a folder without a stub. The Stub object above is destroyed last and
    // still ends the setting.
    MakeSfxDlg::SetStubFolderForTesting(empty.Path());
    MakeSfxDlg dialog;
    dialog.title = L"Setup";
    // The result is 0 and not 23: with no stub to put it behind, the information block does not
    // count either.
    EXPECT_EQ(0u, dialog.GetSfxOverhead()) << "without the stub";
}

// Unlike the other dialog tests this one does not mark the plug-ins as loaded, so the dialog opens
// in its waiting state.
TEST(MakeSfxDlg, TheRunAfterTimerAndTheWaitForThePlugins)
{
    Settings settings(L"SfxWait");
    ToolTest::Formats formats(std::vector<std::wstring> {L"Kob"});
    MakeSfxDlg dialog(L"C:\\a\\x.kob");
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        EXPECT_FALSE(::IsWindowEnabled(window)) << "disabled until the plug-ins are loaded";
        // The lists stay empty while waiting and are filled when the loaded message arrives.
        EXPECT_EQ(0, ::SendDlgItemMessageW(window, IDC_SFX_PRESET, CB_GETCOUNT, 0, 0));
        EXPECT_EQ(0, ::SendDlgItemMessageW(window, IDC_SFX_UNIT, CB_GETCOUNT, 0, 0));
        EXPECT_TRUE(dialog.waitingForPlugins);
        ::SendMessageW(window, MakeSfxDlg::kPluginsLoadedMessage, 0, 0);
        // The message was sent, not posted, so its handling is complete and the new state can be
        // checked at once.
        EXPECT_TRUE(::IsWindowEnabled(window));
        EXPECT_FALSE(dialog.waitingForPlugins);
        // 18 presets, from "Don't Span" at 0 to the custom size at 17. Tests that choose entries
        // by index depend on this order.
        EXPECT_EQ(18, ::SendDlgItemMessageW(window, IDC_SFX_PRESET, CB_GETCOUNT, 0, 0));
        EXPECT_EQ(4, ::SendDlgItemMessageW(window, IDC_SFX_UNIT, CB_GETCOUNT, 0, 0));

        const HWND deleteBox = ::GetDlgItem(window, IDC_SFX_DELETE_AFTER_RUN);
        EXPECT_FALSE(::IsWindowEnabled(deleteBox));
        // Typing alone does not switch the delete box; the timer's handler compares the text. The
        // test sends WM_TIMER itself so as not to wait for a real tick, once with a command and
        // once with the field emptied.
        PutText(window, IDC_SFX_RUN_AFTER, L"setup.exe");
        ::SendMessageW(window, WM_TIMER, MakeSfxDlg::kRunAfterTimer, 0);
        EXPECT_TRUE(::IsWindowEnabled(deleteBox));
        PutText(window, IDC_SFX_RUN_AFTER, L"");
        ::SendMessageW(window, WM_TIMER, MakeSfxDlg::kRunAfterTimer, 0);
        EXPECT_FALSE(::IsWindowEnabled(deleteBox));
        Click(window, IDCANCEL);
    });
}

TEST(UniqueSfxBaseName, ANumberIsTakenOnlyWhenEveryVolumeNameUnderItIsFree)
{
    // Volume 1 ends in .exe and the later ones in .kob. In the second row arc.vol1.exe is free,
    // but arc.vol2.kob is taken and two volumes are needed, so "arc" as a whole is passed over. In
    // the third row "arc", "arc (2)" and "arc (3)" each have one name taken, which leads to "arc
    // (4)".
    const struct {
        std::vector<const wchar_t*> existing;
        int fileCount;
        const wchar_t* expected;
    } cases[] = {
        {{L"arc.vol1.exe", L"arc (2).vol1.exe"}, 1, L"arc (3)"},
        {{L"arc.vol2.kob"}, 2, L"arc (2)"},
        {{L"arc.vol1.exe", L"arc (2).vol2.kob", L"arc (3).vol1.exe"}, 2, L"arc (4)"},
        {{}, 3, L"arc"},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        for (const wchar_t* name : c.existing)
            folder.WriteFile(name, "x");
        // The function gets the first volume's full name and returns the base without the
        // ".vol1.exe" part.
        EXPECT_EQ(c.expected, UniqueSfxBaseName(folder.Path(), c.fileCount, L"arc.vol1.exe")) << c.expected;
    }
}

TEST(SfxReplaceDlg, ATakenOrUnusableNameIsRefusedAndAFreeOneGivesTheFirstVolumesPath)
{
    Settings settings(L"SfxReplace");
    ScratchFolder folder;
    folder.WriteFile(L"arc.vol1.exe", "x");
    // Makes "other" a taken name, though the user types it without the volume suffix: the check
    // must be made on the file name that would result.
    folder.WriteFile(L"other.vol1.exe", "x");
    const struct {
        const wchar_t* typed;
        std::wstring message;
    } refusals[] = {
        {L"other", Text(IDS_RESULT_FILE_EXISTS)},
        {L"", Text(IDS_WRONG_FILENAME)},
        {L"a?b", Text(IDS_WRONG_FILENAME)},
    };
    SfxReplaceDlg dialog(folder / L"arc.vol1.exe", 1);
    const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        // The dialog opens with a free name already proposed, since arc.vol1.exe exists, and with
        // renaming chosen.
        EXPECT_EQ(L"arc (2)", ItemText(window, IDC_SRP_NAME));
        EXPECT_TRUE(IsChecked(window, IDC_SRP_RENAME));
        for (const auto& c : refusals) {
            SCOPED_TRACE(c.typed);
            PutText(window, IDC_SRP_NAME, c.typed);
            Click(window, IDOK);
            EXPECT_EQ(c.message, AnswerMessageBox(window, IDOK));
            // The refused text must stay in the field for the user to correct, the empty one
            // included.
            EXPECT_EQ(c.typed, ItemText(window, IDC_SRP_NAME));
        }
        PutText(window, IDC_SRP_NAME, L"fresh");
        Click(window, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    // Choice 0 is renaming. The target path then has the typed base with the first volume's suffix
    // added again.
    EXPECT_EQ(0, dialog.choice);
    EXPECT_EQ(folder / L"fresh.vol1.exe", dialog.GetTargetPath());
}

// The access keys of the window's controls, upper-cased, one per control
// that has one ("&&" is a plain ampersand).
std::vector<wchar_t> AccessKeys(HWND window)
{
    std::vector<wchar_t> keys;
    // Walks the direct children of the window; controls nested deeper are not visited.
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring text = TextOf(child);
        // Going on from at + 2 skips a double ampersand as a pair, so its second half is not
        // mistaken for a marker. In "A&&B&c" the pair at 1 is passed and the marker at 4 gives C.
        // An ampersand at the very end marks nothing and ends the loop.
        for (std::size_t at = text.find(L'&'); at != std::wstring::npos && at + 1 < text.size();
             at = text.find(L'&', at + 2)) {
            if (text[at + 1] != L'&') {
                // Upper-cased because access keys ignore case: "&s" and "&S" in two controls must
                // count as the same key.
                keys.push_back(static_cast<wchar_t>(std::towupper(text[at + 1])));
                break;
            }
        }
    }
    return keys;
}

TEST(SfxScreenshot, BothDialogsInTheUsersLanguage)
{
    Settings settings(L"SfxShots");
    ToolTest::Formats formats(std::vector<std::wstring> {L"Kob"});
    ToolTest::MarkPluginsLoaded();
    {
        // The archive need not exist, as the dialog is cancelled and never checks it on OK.
        MakeSfxDlg dialog(L"C:\\Users\\pat\\Documents\\holiday photos.kob");
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            PutText(window, IDC_SFX_TITLE, L"Holiday photos");
            PutText(window, IDC_SFX_RUN_AFTER, L"%DESTDIR%\\show.exe");
            ::SendMessageW(window, WM_TIMER, MakeSfxDlg::kRunAfterTimer, 0);
            Choose(window, IDC_SFX_PRESET, 14);
            // Each access key reaches one control, and the caption names the
            // program as the language does.
            std::vector<wchar_t> keys = AccessKeys(window);
            // Sorting brings equal keys together, so that adjacent_find reports a key used twice;
            // reaching the end means there is none.
            std::sort(keys.begin(), keys.end());
            EXPECT_EQ(keys.end(), std::adjacent_find(keys.begin(), keys.end()))
                << ::testing::PrintToString(std::wstring(keys.begin(), keys.end()));
            EXPECT_NE(std::wstring::npos, TextOf(window).find(Base::LoadResourceText(IDS_APP_TITLE)))
                << ::testing::PrintToString(TextOf(window));
            DialogTest::Photograph(window, L"MakeSfxDlg");
            Click(window, IDCANCEL);
        });
    }
    {
        ScratchFolder folder;
        // The first volume's name has to be taken for the prompt to propose a numbered one in the
        // picture.
        folder.WriteFile(L"holiday photos.vol1.exe", "x");
        SfxReplaceDlg dialog(folder / L"holiday photos.vol1.exe", 2);
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            DialogTest::Photograph(window, L"SfxReplaceDlg");
            Click(window, IDCANCEL);
        });
    }
}

} // namespace
