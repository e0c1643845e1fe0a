// The restore dialogs driven as a user would: the restored archive's name
// and both format lists following the picked file and the typed target, the
// refused inputs with their messages, the offer to write KOB when a split
// damaged archive is larger than the output format allows, and the check
// list of damaged archives.

#include "ui/dialogs/RepairDialogs.h"

#include "ArchiveToolTestSupport.h"

#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <commctrl.h>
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
using ToolTest::SelectedText;

std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

int EntryOf(HWND window, int listId, const wchar_t* text)
{
    const std::vector<std::wstring> entries = Entries(window, listId);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == text)
            return static_cast<int>(i);
    }
    ADD_FAILURE() << "no entry " << text;
    return 0;
}

TEST(RepairDlg, TheRestoredNameAndBothListsFollowTheFileAndTheTypedTarget)
{
    Settings settings(L"RepairNames");
    ToolTest::Formats formats(std::vector<std::wstring> {L"Zip", L"Kob", L"Tar"});
    ScratchFolder folder;
    const std::wstring bad = folder.WriteFile(L"bad.zip", "damaged");
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "taken" : "free");
        if (taken)
            folder.WriteFile(L"bad.repair.zip", "x");
        RepairDlg dialog;
        const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            Click(window, IDC_RPR_BROWSE_SOURCE);
            ToolTest::AnswerFileDialog(window, bad);
            EXPECT_EQ(bad, ItemText(window, IDC_RPR_SOURCE));
            EXPECT_EQ(folder / (taken ? L"bad.repair (2).zip" : L"bad.repair.zip"), ItemText(window, IDC_RPR_TARGET));
            EXPECT_EQ(L"ZIP", SelectedText(window, IDC_RPR_RESTORE_TYPE));
            EXPECT_EQ(L"ZIP", SelectedText(window, IDC_RPR_COMPRESS_TYPE));
            if (taken) {
                Click(window, IDCANCEL);
                return;
            }
            Choose(window, IDC_RPR_COMPRESS_TYPE, EntryOf(window, IDC_RPR_COMPRESS_TYPE, L"TAR"));
            EXPECT_EQ(folder / L"bad.repair.tar", ItemText(window, IDC_RPR_TARGET));
            PutText(window, IDC_RPR_TARGET, L"C:\\e\\new.zip");
            EXPECT_EQ(L"ZIP", SelectedText(window, IDC_RPR_COMPRESS_TYPE)) << "the typed extension's format";
            Choose(window, IDC_RPR_COMPRESS_TYPE, EntryOf(window, IDC_RPR_COMPRESS_TYPE, L"TAR"));
            EXPECT_EQ(L"C:\\e\\new.tar", ItemText(window, IDC_RPR_TARGET));
            PutText(window, IDC_RPR_TARGET, folder / L"typed.zip");
            PutText(window, IDC_RPR_TARGET, folder / L"typed.tar");
            EXPECT_EQ(L"TAR", SelectedText(window, IDC_RPR_COMPRESS_TYPE));
            Click(window, IDOK);
        });
        if (taken)
            continue;
        ASSERT_EQ(IDOK, result);
        EXPECT_EQ(bad, std::wstring(dialog.sourcePath.GetString()));
        EXPECT_EQ(folder / L"typed.tar", std::wstring(dialog.targetPath.GetString()));
        EXPECT_EQ(L"ZIP", std::wstring(dialog.restoredTypeName.GetString()));
        EXPECT_EQ(L"tar", std::wstring(dialog.compressTypeName.GetString()));
        EXPECT_EQ(formats.IndexOf(L"tar"), dialog.outputFormatIndex);
    }
}

struct Refusal {
    const wchar_t* what;
    std::wstring source;
    std::wstring target;
    std::wstring message; // empty: accepted
    int answer;
};

TEST(RepairDlg, EachRefusedInputKeepsTheDialogOpen)
{
    Settings settings(L"RepairRefusals");
    ToolTest::Formats formats(std::vector<std::wstring> {L"Zip"});
    ScratchFolder folder;
    const std::wstring bad = folder.WriteFile(L"bad.zip", "damaged");
    const std::wstring existing = folder.WriteFile(L"taken.zip", "x");
    const std::wstring folderPath = folder.Path().substr(0, folder.Path().size() - 1);
    const Refusal cases[] = {
        {L"no folder", L"bad.zip", folder / L"out.zip", Text(IDS_WRONG_FILENAME), IDOK},
        {L"source of 260", ToolTest::PathOfLength(folder.Path(), 260, L".zip"), folder / L"out.zip",
            Text(IDS_FILENAME_TOO_LONG), IDOK},
        {L"missing source", folder / L"missing.zip", folder / L"out.zip", Text(IDS_RESULT_INVALID_LOCATION), IDOK},
        {L"folder as source", folderPath, folder / L"out.zip", Text(IDS_RESULT_INVALID_LOCATION), IDOK},
        {L"existing target, No", bad, existing,
            FormatMessageArgs(Text(IDS_ASK_OVERWRITE_EXISTING).c_str(), existing.c_str()), IDNO},
        {L"target of 260", bad, ToolTest::PathOfLength(folder.Path(), 260, L".zip"), L"", IDOK},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        RepairDlg dialog;
        const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            PutText(window, IDC_RPR_SOURCE, c.source);
            PutText(window, IDC_RPR_TARGET, c.target);
            Click(window, IDOK);
            if (c.message.empty())
                return;
            EXPECT_EQ(c.message, AnswerMessageBox(window, c.answer));
            EXPECT_TRUE(::IsWindow(window));
            EXPECT_EQ(c.source, ItemText(window, IDC_RPR_SOURCE));
            EXPECT_EQ(c.target, ItemText(window, IDC_RPR_TARGET));
            Click(window, IDCANCEL);
        });
        EXPECT_EQ(c.message.empty() ? IDOK : IDCANCEL, result);
    }
}

// A creatable format that takes archives of 1 MiB at most.
ConfigurableFormatSettings SmallFormat()
{
    ConfigurableFormatSettings small;
    small.name = L"small";
    small.shortName = L"SMALL";
    small.extensions = L"small;";
    small.capabilities = 0x1;
    small.maxArchiveSize = 1048576;
    return small;
}

TEST(RepairDlg, ASplitArchiveLargerThanTheOutputFormatAllowsIsOfferedAsKob)
{
    ScratchFolder folder;
    // Two volumes of 600 KB: each fits, together they do not.
    const std::wstring bad = folder.WriteFile(L"bad.zip", std::string(600 * 1024, 'a'));
    folder.WriteFile(L"bad.z01", std::string(600 * 1024, 'b'));
    const std::wstring programFolder = [] {
        Settings settings(L"RepairProgramFolder");
        return Mediator::GetInstance()->GetProgramFolder();
    }();
    const struct {
        const wchar_t* what;
        bool withKob;
        int answer;
        std::wstring followUp; // the message after the answer, empty for none
    } cases[] = {
        {L"No stays", true, IDNO, L""},
        {L"Yes takes KOB", true, IDYES, L""},
        {L"Yes without a KOB plug-in", false, IDYES,
            FormatMessageArgs(Text(IDS_CANNOT_FIND_FILE).c_str(),
                ((programFolder.empty() || programFolder.back() == L'\\' ? programFolder : programFolder + L"\\") +
                    L"Format\\KOB.dll").c_str())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings(L"RepairKobOffer");
        ToolTest::Formats formats(c.withKob ? std::vector<std::wstring> {L"Zip", L"Kob"} : std::vector<std::wstring> {L"Zip"},
            {SmallFormat()});
        RepairDlg dialog;
        const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            PutText(window, IDC_RPR_SOURCE, bad);
            PutText(window, IDC_RPR_TARGET, folder / L"out.small");
            EXPECT_EQ(L"SMALL", SelectedText(window, IDC_RPR_COMPRESS_TYPE));
            Click(window, IDOK);
            EXPECT_EQ(Text(IDS_RESTORE_OFFER_KOB), AnswerMessageBox(window, c.answer));
            if (!c.followUp.empty()) {
                EXPECT_EQ(c.followUp, AnswerMessageBox(window, IDOK));
            }
            if (c.answer == IDYES && c.followUp.empty())
                return;
            EXPECT_TRUE(::IsWindow(window));
            EXPECT_EQ(folder / L"out.small", ItemText(window, IDC_RPR_TARGET));
            Click(window, IDCANCEL);
        });
        if (c.answer == IDYES && c.followUp.empty()) {
            EXPECT_EQ(IDOK, result);
            EXPECT_EQ(formats.IndexOf(L"kob"), dialog.outputFormatIndex);
            EXPECT_EQ(folder / L"out.kob", std::wstring(dialog.targetPath.GetString()));
            EXPECT_EQ(L"small", std::wstring(dialog.compressTypeName.GetString()));
        } else {
            EXPECT_EQ(IDCANCEL, result);
        }
    }
}

// Where a row's check box or its text is, in list coordinates.
POINT CheckBoxPoint(HWND list, int row)
{
    RECT bounds {LVIR_BOUNDS, 0, 0, 0};
    ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
    for (LONG x = bounds.left; x < bounds.right; ++x) {
        LVHITTESTINFO hit {};
        hit.pt = {x, (bounds.top + bounds.bottom) / 2};
        ::SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.flags & LVHT_ONITEMSTATEICON)
            return hit.pt;
    }
    ADD_FAILURE() << "no check box in row " << row;
    return {bounds.left, bounds.top};
}

POINT TextPoint(HWND list, int row)
{
    RECT label {LVIR_LABEL, 0, 0, 0};
    ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&label));
    return {label.left + 20, (label.top + label.bottom) / 2};
}

std::wstring ItemText(HWND list, int row, int column)
{
    wchar_t text[MAX_PATH] {};
    LVITEMW item {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

void ClickAt(HWND list, POINT point)
{
    const LPARAM where = MAKELPARAM(point.x, point.y);
    ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, where);
    ::SendMessageW(list, WM_LBUTTONUP, 0, where);
}

TEST(MultipleRepairDlg, SpaceAndTheCheckBoxToggleARowAndTheTextDoesNot)
{
    Settings settings(L"MultipleRepair");
    std::vector<RepairCandidate> candidates {{L"C:\\d\\one.zip", 0, 1}, {L"C:\\d\\two.zip", 0, 1},
        {L"C:\\d\\three.zip", 0, 0}};
    MultipleRepairDlg dialog(nullptr, candidates);
    std::vector<bool> shown;
    auto RowChecked = [&](HWND, int row) { return dialog.IsRowChecked(row) != FALSE; };
    const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        const HWND list = ::GetDlgItem(window, IDC_MRP_LIST);
        EXPECT_EQ(3, ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        // Space on the marked row.
        ::SendMessageW(list, LVM_SETSELECTIONMARK, 0, 1);
        NMLVKEYDOWN key {};
        key.hdr = {list, static_cast<UINT_PTR>(IDC_MRP_LIST), LVN_KEYDOWN};
        key.wVKey = VK_SPACE;
        ::SendMessageW(window, WM_NOTIFY, IDC_MRP_LIST, reinterpret_cast<LPARAM>(&key));
        EXPECT_FALSE(RowChecked(list, 1));
        // A click on the text leaves the tick, one on the box turns it.
        ClickAt(list, TextPoint(list, 2));
        EXPECT_FALSE(RowChecked(list, 2));
        ClickAt(list, CheckBoxPoint(list, 2));
        EXPECT_TRUE(RowChecked(list, 2));
        ClickAt(list, CheckBoxPoint(list, 0));
        EXPECT_FALSE(RowChecked(list, 0));
        for (int row = 0; row < 3; ++row)
            shown.push_back(RowChecked(list, row));
        Click(window, IDOK);
    });
    ASSERT_EQ(IDOK, result);
    ASSERT_EQ(3u, dialog.candidates.size());
    EXPECT_EQ((std::vector<bool> {false, false, true}), shown);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(shown[static_cast<size_t>(row)] ? 1 : 0, dialog.candidates[static_cast<size_t>(row)].flag) << row;
    EXPECT_EQ(L"C:\\d\\three.zip", dialog.candidates[2].path);
}

// The header's box speaks for all rows: ticked only while every row is.
TEST(MultipleRepairDlg, TheHeaderBoxIsTickedOnlyWhileEveryRowIs)
{
    Settings settings(L"MultipleRepairHeader");
    std::vector<RepairCandidate> candidates {{L"C:\\d\\one.zip", 0, 1}, {L"C:\\d\\two.zip", 0, 0}};
    MultipleRepairDlg dialog(nullptr, candidates);
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        const HWND list = ::GetDlgItem(window, IDC_MRP_LIST);
        const HWND headerBox = ::GetDlgItem(ListView_GetHeader(list), CheckHeaderCtrl::kCheckBoxId);
        ASSERT_TRUE(headerBox);
        auto HeaderTicked = [&] { return ::SendMessageW(headerBox, BM_GETCHECK, 0, 0) == BST_CHECKED; };
        EXPECT_FALSE(HeaderTicked()) << "one row of two is clear";
        ClickAt(list, CheckBoxPoint(list, 1));
        EXPECT_TRUE(HeaderTicked()) << "every row is ticked";
        ClickAt(list, CheckBoxPoint(list, 0));
        EXPECT_FALSE(HeaderTicked());
        // The header's own box still ticks and clears every row.
        ::SendMessageW(ListView_GetHeader(list), WM_COMMAND, MAKEWPARAM(CheckHeaderCtrl::kCheckBoxId, BN_CLICKED),
                       reinterpret_cast<LPARAM>(headerBox));
        EXPECT_TRUE(HeaderTicked());
        EXPECT_TRUE(dialog.IsRowChecked(0) && dialog.IsRowChecked(1));
        Click(window, IDCANCEL);
    });
}

TEST(RepairScreenshot, BothDialogsInTheUsersLanguage)
{
    Settings settings(L"RepairShots");
    ToolTest::Formats formats(std::vector<std::wstring> {L"Zip", L"Kob", L"Tar"});
    {
        RepairDlg dialog;
        dialog.sourcePath = L"C:\\Users\\pat\\Downloads\\holiday photos.zip";
        dialog.targetPath = L"C:\\Users\\pat\\Downloads\\holiday photos.repair.zip";
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            DialogTest::Photograph(window, L"RepairDlg");
            Click(window, IDCANCEL);
        });
    }
    {
        std::vector<RepairCandidate> candidates {{L"C:\\Users\\pat\\Downloads\\holiday photos.zip", formats.IndexOf(L"zip"), 1},
            {L"C:\\Users\\pat\\Downloads\\reports 2026.kob", formats.IndexOf(L"kob"), 0}};
        MultipleRepairDlg dialog(nullptr, candidates);
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            // The format column names the format each archive was opened with.
            const HWND list = ::GetDlgItem(window, IDC_MRP_LIST);
            EXPECT_EQ(L"zip", ItemText(list, 0, 1));
            EXPECT_EQ(L"kob", ItemText(list, 1, 1));
            EXPECT_EQ(L"C:\\Users\\pat\\Downloads\\reports 2026.kob", ItemText(list, 1, 0));
            // The paths take the room the short format names leave, and the
            // format heading stays whole.
            const int nameWidth = ListView_GetColumnWidth(list, 0);
            const int formatWidth = ListView_GetColumnWidth(list, 1);
            RECT client {};
            ::GetClientRect(list, &client);
            EXPECT_GT(nameWidth, 2 * formatWidth);
            EXPECT_GE(formatWidth, ListView_GetStringWidth(list, Text(IDS_COLUMN_FORMAT).c_str()));
            EXPECT_LE(nameWidth + formatWidth, client.right);
            DialogTest::Photograph(window, L"MultipleRepairDlg");
            Click(window, IDCANCEL);
        });
    }
}

} // namespace
