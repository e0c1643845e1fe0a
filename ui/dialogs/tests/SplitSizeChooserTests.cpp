// The split-size presets and the chooser over the self-extractor and split
// dialogs' three controls, driven as a user would: separators, "Customize"
// and its prompt, the unit list, and what a typed size becomes in bytes.
// Also the archive-tool templates and texts in both languages.

#include "ui/dialogs/SfxDialogs.h"
#include "ui/dialogs/SplitMergeDialogs.h"
#include "ui/dialogs/SplitSizeChooser.h"

#include "ArchiveToolTestSupport.h"

#include "app/OptionTable.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogTemplates.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

namespace {

using namespace MektoTest;
using DialogTest::PutText;
using DialogTest::Settings;
using ToolTest::Choose;
using ToolTest::Selection;

const LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
const LANGID kKorean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);

// The table is built once and shared by reference, so two calls must return the same address. The
// vectors run in parallel: one row index selects both the size and the caption.
TEST(SplitSizePresets, OneTableOfRowsSeparatorsAndUnitsBuiltOnce)
{
    const SplitSizePresets& table = GetSplitSizePresets();
    EXPECT_EQ(1, SplitSizePresetBuildCount());
    EXPECT_EQ(&table, &GetSplitSizePresets());
    EXPECT_EQ(1, SplitSizePresetBuildCount()) << "the second call loads nothing again";

    // Fatal, because the loop below indexes up to row 17.
    ASSERT_EQ(18u, table.sizes.size());
    ASSERT_EQ(18u, table.captionIds.size());
    // Separators are rows of the table themselves, so they take part in the row numbers used by
    // the dialogs and the tests.
    EXPECT_EQ((std::vector<int> {5, 11, 16}), table.separatorRows);
    // Mail and cloud sizes count in powers of 1024: 4294967296 is 4 x 1024 x 1024 x 1024, while
    // the 2 GB row stops one byte short of 2147483648. The DVD row is a decimal size. A size of 0
    // belongs to Don't Span, to separators and to Customize alike, so the row, not the size, must
    // decide which is meant.
    const struct {
        int row;
        std::uint64_t size;
        UINT caption;
    } rows[] = {{0, 0, IDS_SPLIT_DONT_SPAN}, {3, 2147483647, IDS_SPLIT_LARGE_MAIL_2GB},
        {4, 4294967296, IDS_SPLIT_LARGE_MAIL_4GB}, {9, 4294967296, IDS_SPLIT_CLOUD_FREE},
        {10, 10737418240, IDS_SPLIT_CLOUD_PAID}, {12, 1457664, IDS_SPLIT_FDD}, {14, 734003200, IDS_SPLIT_CD700},
        {15, 4700000000, IDS_SPLIT_DVD}, {16, 0, IDS_SPLIT_SEPARATOR}, {17, 0, IDS_SPLIT_CUSTOMIZE}};
    for (const auto& r : rows) {
        EXPECT_EQ(r.size, table.sizes[r.row]) << r.row;
        EXPECT_EQ(r.caption, table.captionIds[r.row]) << r.row;
    }
    // The position is the unit number used by the chooser: 0 for bytes, 1 for KB, 2 for MB, 3 for
    // GB.
    EXPECT_EQ((std::vector<std::wstring> {L"Bytes", L"KB", L"MB", L"GB"}), table.unitNames);
}

// Fills a table of its own, so the shared one keeps its texts. The language is put back before the
// check, because it is global and later tests load texts through it.
TEST(SplitSizePresets, UnitNamesFollowTheStringTablesLanguage)
{
    const LANGID before = Base::GetResourceLanguage();
    Base::SetResourceLanguage(kKorean);
    SplitSizePresets korean;
    BuildSplitSizePresets(korean);
    Base::SetResourceLanguage(before);
    EXPECT_EQ((std::vector<std::wstring> {L"바이트", L"KB", L"MB", L"GB"}), korean.unitNames);
}

TEST(SplitSizeChooser, ATypedSizeIsAWholeNumberOfBytesOrRefused)
{
    // The number is multiplied by 1024 once for each unit step and then cut to whole bytes: 1.5 in
    // MB is 1.5 x 1048576 = 1572864, and 1.9 bytes become 1. The last two rows stand on either
    // side of the limit: 8589934591 GB is 2^63 - 2^30 and still fits, while one GB more is exactly
    // 2^63 and gives -1.
    const struct {
        const wchar_t* text;
        int unit;
        std::int64_t bytes;
    } cases[] = {
        {L"1.5", 2, 1572864},
        {L"700", 2, 734003200},
        {L"1", 1, 1024},
        {L"3", 3, 3221225472},
        {L"12", 7, 12}, // an unknown unit counts bytes
        {L"1.9", 0, 1},
        // No size greater than 0: the prompt, nothing, zero, less than a byte.
        {L"Enter size to split.", 2, -1},
        {L"", 0, -1},
        {L"0", 3, -1},
        {L"0.4", 0, -1},
        // Negative, endless or past 63 bits.
        {L"-5", 1, -1},
        {L"1e400", 0, -1},
        {L"99999999999", 3, -1},
        {L"8589934591", 3, 9223372035781033984},
        {L"8589934592", 3, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, SplitSizeChooser::SizeFromText(c.text, c.unit)) << c.text << " unit " << c.unit;
}

// No option is stored while it lives: the mediator has no settings.
class WithoutSettings {
public:
    // Remembers the current manager and takes it away from the mediator. Declare it after
    // Settings: locals are destroyed in reverse order, so the manager is put back before Settings
    // goes.
    WithoutSettings() : saved_(Mediator::GetInstance()->GetEnvironmentManager())
    {
        Mediator::GetInstance()->SetEnvironmentManager(nullptr);
    }
    ~WithoutSettings() { Mediator::GetInstance()->SetEnvironmentManager(saved_); }

private:
    // Borrowed: it is handed back to the mediator and not deleted here.
    EnvironmentManager* saved_;
};

// The self-extractor and split dialogs have different control ids for the same three controls;
// this lets one routine drive both.
struct ChooserIds {
    int preset;
    int custom;
    int unit;
};

// A missing control also counts as not visible. The result depends on the parents too, so it is
// meaningful only while the dialog itself is on screen.
bool Visible(HWND dialog, int id)
{
    return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE;
}

bool Enabled(HWND dialog, int id)
{
    return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE;
}

// The chooser's rules, the same in each dialog that has one.
void DriveChooser(HWND window, const ChooserIds& ids)
{
    // Expects a newly opened dialog, with row 0 selected and the custom box hidden. The steps
    // build on one another, and at the end the chooser is in custom mode showing its prompt, so
    // callers can type a size straight away.
    const std::wstring prompt = Base::LoadResourceText(IDS_SPLIT_ENTER_SIZE);
    EXPECT_EQ(18, static_cast<int>(::SendDlgItemMessageW(window, ids.preset, CB_GETCOUNT, 0, 0)));
    const auto row = [&](int index) {
        // CB_GETLBTEXT is not told how large the buffer is, so every caption has to stay below 128
        // characters.
        wchar_t text[128] {};
        ::SendDlgItemMessageW(window, ids.preset, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
        return std::wstring(text);
    };
    EXPECT_EQ(L"Standard Attachment (5MB)", row(6));
    EXPECT_EQ(L"Community Board (50MB)", row(8));
    for (int index = 0; index < 18; ++index)
        EXPECT_EQ(std::wstring::npos, row(index).find(L"://")) << "row " << index << ": " << row(index);
    // The custom box carries the same 18 rows, so a row number means the same in either list.
    EXPECT_EQ(18, static_cast<int>(::SendDlgItemMessageW(window, ids.custom, CB_GETCOUNT, 0, 0)));
    EXPECT_EQ(0, Selection(window, ids.preset));
    EXPECT_EQ(L"Bytes", ToolTest::SelectedText(window, ids.unit)) << "without settings the unit is Bytes";
    EXPECT_FALSE(Visible(window, ids.custom));
    EXPECT_FALSE(Enabled(window, ids.unit));

    // A separator goes back to the row accepted last.
    Choose(window, ids.preset, 14);
    // Row 11 is a separator and cannot stay selected, so the selection falls back to row 14,
    // chosen just before.
    Choose(window, ids.preset, 11);
    EXPECT_EQ(14, Selection(window, ids.preset));
    EXPECT_TRUE(Visible(window, ids.preset));

    // The two boxes take turns: exactly one of them is visible, and the unit list is enabled only
    // together with the custom box.
    Choose(window, ids.preset, 17);
    EXPECT_TRUE(Visible(window, ids.custom));
    EXPECT_FALSE(Visible(window, ids.preset));
    EXPECT_TRUE(Enabled(window, ids.unit));
    EXPECT_EQ(prompt, ItemText(window, ids.custom));

    // "Customize" again from the custom box's own list brings the prompt back.
    PutText(window, ids.custom, L"12");
    // The 12 typed above makes the reset visible; without it the prompt would still be there from
    // the step before.
    Choose(window, ids.custom, 17);
    EXPECT_EQ(prompt, ItemText(window, ids.custom));
    EXPECT_TRUE(Visible(window, ids.custom));

    // "CD (700MB)" from the custom list returns to the presets.
    Choose(window, ids.custom, 14);
    EXPECT_TRUE(Visible(window, ids.preset));
    EXPECT_FALSE(Visible(window, ids.custom));
    EXPECT_FALSE(Enabled(window, ids.unit));
    // The row picked in the custom list must be carried over to the preset list, or the dialog
    // would show one size and use another.
    EXPECT_EQ(14, Selection(window, ids.preset));

    // After "Customize" a separator re-enters custom mode with the prompt.
    Choose(window, ids.preset, 17);
    PutText(window, ids.custom, L"12");
    // The row accepted last is now 17, so the separator falls back to Customize. That counts as
    // choosing it anew, and the typed 12 gives way to the prompt.
    Choose(window, ids.preset, 5);
    EXPECT_TRUE(Visible(window, ids.custom));
    EXPECT_TRUE(Enabled(window, ids.unit));
    EXPECT_EQ(prompt, ItemText(window, ids.custom));
}

// The dialog is cancelled, so the size is worked out from its controls while they still exist and
// kept in a variable that outlives the modal call.
TEST(SplitSizeChooser, TheSelfExtractorDialogsControlsFollowTheRules)
{
    Settings settings(L"ChooserSfx");
    WithoutSettings unset;
    ToolTest::Formats formats(std::vector<std::wstring> {L"Kob"});
    ToolTest::MarkPluginsLoaded();
    MakeSfxDlg dialog(L"C:\\a\\x.kob");
    std::int64_t size = 0;
    const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        DriveChooser(window, {IDC_SFX_PRESET, IDC_SFX_CUSTOM, IDC_SFX_UNIT});
        PutText(window, IDC_SFX_CUSTOM, L"1.5");
        Choose(window, IDC_SFX_UNIT, 2);
        size = SplitSizeChooser::SizeFromText(ItemText(window, IDC_SFX_CUSTOM).c_str(), Selection(window, IDC_SFX_UNIT));
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ(1572864, size);
}

// Does the same with OK, so here 1.5 MB has to pass through the dialog's own code and arrive as
// 1572864 in splitSize, with unit index 2 beside it.
TEST(SplitSizeChooser, TheSplitDialogsControlsFollowTheRulesAndGiveTheTypedSize)
{
    Settings settings(L"ChooserSplit");
    WithoutSettings unset;
    ToolTest::Formats formats(std::vector<std::wstring> {L"Kob"});
    ScratchFolder folder;
    formats.Manager().SetCurrentArchivePath(folder / L"x.zip");
    SplitArchiveDlg dialog;
    const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        DriveChooser(window, {IDC_SPL_PRESET, IDC_SPL_CUSTOM, IDC_SPL_UNIT});
        PutText(window, IDC_SPL_CUSTOM, L"1.5");
        Choose(window, IDC_SPL_UNIT, 2);
        Click(window, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(1572864, dialog.splitSize);
    EXPECT_EQ(2, dialog.unitIndex);
}

TEST(SplitSizeChooser, TheUnitListStartsOnTheStoredUnit)
{
    Settings settings(L"ChooserStoredUnit");
    ToolTest::Formats formats(std::vector<std::wstring> {L"Kob"});
    ToolTest::MarkPluginsLoaded();
    // Nothing stored yet: the option's own default, MB, the unit a typed
    // split size is most often meant in.
    const struct {
        // A stored value of -1 means that nothing is written. That row has to stay first, because
        // all rows share one settings object and a value stored by one would still be there for
        // the next.
        int stored;
        const wchar_t* unit;
    } cases[] = {{-1, L"MB"}, {0, L"Bytes"}, {3, L"GB"}};
    for (const auto& c : cases) {
        if (c.stored >= 0)
            settings.Manager().GetStorage().SetInt(Option::DefaultSplitSizeType, c.stored);
        MakeSfxDlg dialog(L"C:\\a\\x.kob");
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            EXPECT_EQ(c.unit, ToolTest::SelectedText(window, IDC_SFX_UNIT));
            Click(window, IDCANCEL);
        });
    }
}

TEST(ArchiveToolTemplates, TheSameControlsInEnglishAndKoreanAndEveryTextInBothTables)
{
    // Compares the control ids of each template in both languages. The first list must not be
    // empty, since two empty lists would also be equal.
    for (const UINT id : {IDD_MAKE_SFX, IDD_SFX_REPLACE, IDD_SPLIT_ARCHIVE, IDD_COMBINE_ARCHIVE, IDD_REPAIR,
             IDD_MULTIPLE_REPAIR}) {
        SCOPED_TRACE(id);
        const std::vector<DWORD> english = ControlIds(id, kEnglish);
        ASSERT_FALSE(english.empty());
        EXPECT_EQ(english, ControlIds(id, kKorean));
    }
    const UINT ids[] = {IDS_SPLIT_DONT_SPAN, IDS_SPLIT_FDD, IDS_SPLIT_CD650, IDS_SPLIT_CD700, IDS_SPLIT_DVD,
        IDS_SPLIT_SEPARATOR, IDS_SPLIT_WEB_MAIL, IDS_SPLIT_WEB_MAIL_LARGE, IDS_SPLIT_LARGE_MAIL_2GB,
        IDS_SPLIT_LARGE_MAIL_4GB, IDS_SPLIT_CUSTOMIZE, IDS_SPLIT_ATTACHMENT, IDS_SPLIT_COMMUNITY, IDS_SPLIT_BLOG,
        IDS_SPLIT_CLOUD_FREE, IDS_SPLIT_CLOUD_PAID, IDS_SPLIT_UNITS, IDS_SPLIT_ENTER_SIZE, IDS_SPLIT_SIZE_REQUIRED,
        IDS_SPLIT_MAXIMUM, IDS_SPLIT_MINIMUM, IDS_NAME_REQUIRED, IDS_FILE_NOT_FOUND, IDS_ENTER_CORRECT_PATH,
        IDS_DESTDIR_ONLY_IN_RUN, IDS_ASK_OVERWRITE_EXISTING, IDS_SAVE_AS, IDS_FILTER_EXECUTE_FILE, IDS_SFX_HELP_PAGE,
        IDS_SFX_STUB_NAME, IDS_RESULT_INVALID_FILE, IDS_RESULT_FILE_EXISTS, IDS_WRONG_FILENAME,
        IDS_ENTER_ARCHIVE_NAME, IDS_FILENAME_TOO_LONG, IDS_FILTER_FILE, IDS_NO_NAME, IDS_PRESET_OPTIMIZED,
        IDS_PRESET_FAST, IDS_PRESET_FASTER, IDS_PRESET_RATIO_FIRST, IDS_PRESET_MAXIMUM, IDS_PRESET_STORE,
        IDS_PRESET_NORMAL, IDS_PRESET_SPEED_FIRST, IDS_PRESET_LZMA, IDS_PRESET_NORMAL_COMPRESSION,
        IDS_RESULT_INVALID_LOCATION, IDS_FILTER_RESTORABLE, IDS_FILTER_ALL_FILES, IDS_RESTORE_OFFER_KOB,
        IDS_CANNOT_FIND_FILE, IDS_REPAIR_COLUMN_FILENAME, IDS_COLUMN_FORMAT};
    // The language is global, so the one in force is kept and put back after the loop. Within the
    // loop each text is loaded under both languages, and the message names the id and the language
    // of an empty one.
    const LANGID before = Base::GetResourceLanguage();
    for (const LANGID language : {kEnglish, kKorean}) {
        Base::SetResourceLanguage(language);
        for (const UINT id : ids)
            EXPECT_FALSE(Base::LoadResourceText(id).empty()) << "string " << id << ", language " << language;
    }
    Base::SetResourceLanguage(before);
    EXPECT_EQ(L"LZMA", Base::LoadResourceText(IDS_PRESET_LZMA));
    EXPECT_NE(std::wstring::npos, Base::LoadResourceText(IDS_SFX_HELP_PAGE).find(L".invalid/"));
}

} // namespace
