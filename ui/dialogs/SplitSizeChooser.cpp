/*
 * Holds the table of volume sizes shared by the whole process and runs the three controls through
 * which a dialog offers it. Fill must come first: it remembers the dialog, copies the table and
 * starts in preset mode. The two selection handlers then switch between the preset list and the
 * custom box, and ComputeSize reads the result. There is no separate mode flag; an enabled unit
 * list is what means custom mode. A row number means the same in the table, both lists and the
 * usage events, so these must change together.
 */
#include "ui/dialogs/SplitSizeChooser.h"

#include "app/OptionTable.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/toolkit/EditControls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

struct PresetRow {
    std::uint32_t captionId;
    std::uint64_t size;
};

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kGiB = 1073741824;

// Positions count: the last row is taken as the customize row and must stay equal to
// kCustomizeRow, and RecordUsageEvents refers to rows by number. A size of 0 stands for no split,
// a separator or the typed size. The FDD row comes to 1457664 bytes.
constexpr PresetRow kPresetRows[] = {
    {IDS_SPLIT_DONT_SPAN, 0},
    {IDS_SPLIT_WEB_MAIL, 10 * kMiB},
    {IDS_SPLIT_WEB_MAIL_LARGE, 25 * kMiB},
    {IDS_SPLIT_LARGE_MAIL_2GB, 2147483647},
    {IDS_SPLIT_LARGE_MAIL_4GB, 4 * kGiB},
    {IDS_SPLIT_SEPARATOR, 0},
    {IDS_SPLIT_ATTACHMENT, 5 * kMiB},
    {IDS_SPLIT_BLOG, 10 * kMiB},
    {IDS_SPLIT_COMMUNITY, 50 * kMiB},
    {IDS_SPLIT_CLOUD_FREE, 4 * kGiB},
    {IDS_SPLIT_CLOUD_PAID, 10 * kGiB},
    {IDS_SPLIT_SEPARATOR, 0},
    {IDS_SPLIT_FDD, 2847 * 512},
    {IDS_SPLIT_CD650, 650 * kMiB},
    {IDS_SPLIT_CD700, 700 * kMiB},
    {IDS_SPLIT_DVD, 4700000000},
    {IDS_SPLIT_SEPARATOR, 0},
    {IDS_SPLIT_CUSTOMIZE, 0},
};

std::unique_ptr<SplitSizePresets> g_presets;
int g_buildCount = 0;

void FreeAtExit()
{
    FreeSplitSizePresets();
}

std::int64_t UnitMultiplier(int unitIndex)
{
    switch (unitIndex) {
    case 1: return 1024;
    case 2: return 1048576;
    case 3: return 1073741824;
    // Index 0 and anything unknown, such as -1 for no selection, count in bytes.
    default: return 1;
    }
}

} // namespace

void BuildSplitSizePresets(SplitSizePresets& presets)
{
    // Emptied first, so that building into a used table does not double its rows.
    presets.unitNames.clear();
    presets.sizes.clear();
    presets.separatorRows.clear();
    presets.captionIds.clear();
    const std::wstring units = DialogSupport::LoadText(IDS_SPLIT_UNITS);
    size_t start = 0;
    // "B,KB,MB" has 7 characters: commas at 1 and 4 give "B" and "KB", then find fails, min turns
    // the result into 7 and gives "MB", and start becomes 8, which ends the loop. An empty piece
    // ends the list early, so an empty text gives no units.
    while (start <= units.size()) {
        const size_t comma = std::min(units.find(L',', start), units.size());
        if (comma == start)
            break;
        presets.unitNames.push_back(units.substr(start, comma - start));
        start = comma + 1;
    }
    for (size_t row = 0; row < sizeof(kPresetRows) / sizeof(kPresetRows[0]); ++row) {
        presets.sizes.push_back(kPresetRows[row].size);
        presets.captionIds.push_back(kPresetRows[row].captionId);
        if (kPresetRows[row].captionId == IDS_SPLIT_SEPARATOR)
            presets.separatorRows.push_back(static_cast<int>(row));
    }
    ++g_buildCount;
}

const SplitSizePresets& GetSplitSizePresets()
{
    // Unit names are stored as text, so they keep the language of the build until the table is
    // freed and built again.
    if (!g_presets) {
        g_presets = std::make_unique<SplitSizePresets>();
        BuildSplitSizePresets(*g_presets);
        std::atexit(FreeAtExit);
    }
    return *g_presets;
}

void FreeSplitSizePresets()
{
    // Ends the life of any reference from GetSplitSizePresets. Choosers already filled go on
    // working, since Fill copies the sizes and separator rows.
    g_presets.reset();
}

int SplitSizePresetBuildCount()
{
    return g_buildCount;
}

SplitSizeChooser::SplitSizeChooser(int presetListId, int customBoxId, int unitListId)
    : m_presetListId(presetListId), m_customBoxId(customBoxId), m_unitListId(unitListId)
{
}

CWnd* SplitSizeChooser::Control(int id) const
{
    return m_dialog ? m_dialog->GetDlgItem(id) : nullptr;
}

void SplitSizeChooser::Fill(CWnd* dialog)
{
    // Not owned: the dialog must outlive the use of the chooser. Until this is set, Control gives
    // null.
    m_dialog = dialog;
    CWnd* presetList = Control(m_presetListId);
    CWnd* customBox = Control(m_customBoxId);
    CWnd* unitList = Control(m_unitListId);
    // On a first call this leaves m_rowCount at 0, so IsFilled stays false.
    if (!presetList || !customBox || !unitList)
        return;
    presetList->SendMessage(CB_RESETCONTENT, 0, 0);
    customBox->SendMessage(CB_RESETCONTENT, 0, 0);
    unitList->SendMessage(CB_RESETCONTENT, 0, 0);
    m_sizes.clear();
    m_separatorRows.clear();
    m_lastAcceptedRow = 0;

    const SplitSizePresets& presets = GetSplitSizePresets();
    for (const std::wstring& unit : presets.unitNames)
        unitList->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unit.c_str()));
    unitIndex = DialogSupport::GetIntOption(Option::DefaultSplitSizeType, 0);
    unitList->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(unitIndex), 0);

    m_separatorRows = presets.separatorRows;
    m_sizes = presets.sizes;
    m_rowCount = static_cast<int>(presets.captionIds.size());
    // Both lists get the same captions in the same order, so a row can be passed from one to the
    // other.
    for (std::uint32_t captionId : presets.captionIds) {
        const std::wstring caption = DialogSupport::LoadText(captionId);
        presetList->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(caption.c_str()));
        customBox->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(caption.c_str()));
    }
    presetList->SendMessage(CB_SETCURSEL, 0, 0);
    customBox->SendMessage(CB_SETCURSEL, 0, 0);
    customBox->ShowWindow(SW_HIDE);
    // Disabling the unit list is what puts the chooser in preset mode.
    unitList->EnableWindow(FALSE);
    COMBOBOXINFO info {};
    // GetComboBoxInfo fails unless the size is set. It is called to reach the edit field inside
    // the combo box, which gets the decimal input handling.
    info.cbSize = sizeof(info);
    if (::GetComboBoxInfo(customBox->m_hWnd, &info) && info.hwndItem)
        SubclassDecimalEdit(info.hwndItem);
}

bool SplitSizeChooser::IsSeparator(int row) const
{
    return std::find(m_separatorRows.begin(), m_separatorRows.end(), row) != m_separatorRows.end();
}

bool SplitSizeChooser::IsCustomMode() const
{
    CWnd* unitList = Control(m_unitListId);
    return unitList && unitList->IsWindowEnabled();
}

void SplitSizeChooser::ShowPrompt()
{
    CWnd* customBox = Control(m_customBoxId);
    customBox->SetWindowText(DialogSupport::LoadText(IDS_SPLIT_ENTER_SIZE).c_str());
    // Selects the whole prompt, so the first key typed replaces it.
    customBox->SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

void SplitSizeChooser::EnterCustomMode()
{
    CWnd* customBox = Control(m_customBoxId);
    ShowPrompt();
    customBox->ShowWindow(SW_SHOW);
    // The focus moves before the preset list is hidden, so it does not stay on an invisible
    // control.
    customBox->SetFocus();
    Control(m_presetListId)->ShowWindow(SW_HIDE);
    Control(m_unitListId)->EnableWindow(TRUE);
}

void SplitSizeChooser::OnPresetSelected()
{
    CWnd* presetList = Control(m_presetListId);
    if (!presetList)
        return;
    const int row = static_cast<int>(presetList->SendMessage(CB_GETCURSEL, 0, 0));
    if (row < 0)
        return;
    if (!IsSeparator(row)) {
        if (row == m_rowCount - 1)
            EnterCustomMode();
        m_lastAcceptedRow = row;
        return;
    }
    // A separator cannot be chosen, so the last accepted row returns: with row 4 accepted, a click
    // on row 5 selects 4 again.
    if (m_lastAcceptedRow == m_rowCount - 1)
        EnterCustomMode();
    else
        presetList->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(m_lastAcceptedRow), 0);
}

void SplitSizeChooser::OnCustomSelected()
{
    CWnd* customBox = Control(m_customBoxId);
    CWnd* presetList = Control(m_presetListId);
    if (!customBox || !presetList)
        return;
    const int row = static_cast<int>(customBox->SendMessage(CB_GETCURSEL, 0, 0));
    if (row < 0)
        return;
    if (IsSeparator(row)) {
        ShowPrompt();
        presetList->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(row), 0);
        return;
    }
    if (row == m_rowCount - 1) {
        ShowPrompt();
    } else {
        presetList->ShowWindow(SW_SHOW);
        customBox->ShowWindow(SW_HIDE);
        Control(m_unitListId)->EnableWindow(FALSE);
    }
    // The hidden or shown preset list follows the custom box, because ComputeSize and GetPresetRow
    // read the row from it. Row 13 picked here gives 650 MiB, 681574400 bytes.
    presetList->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    m_lastAcceptedRow = row;
}

std::int64_t SplitSizeChooser::SizeFromText(const wchar_t* text, int unitIndex)
{
    // _wtof reads the leading number and gives 0 for text without one. "1.5" with unit 2 makes
    // 1572864, while "0.5" with unit 0 is cut to 0 and refused below.
    const double number = text ? _wtof(text) : 0.0;
    const double bytes = std::trunc(number * static_cast<double>(UnitMultiplier(unitIndex)));
    // A typed size must be a real count of bytes: nothing, 0, a negative or
    // an endless number, or one past 63 bits would split nothing or wrap.
    if (!std::isfinite(bytes) || bytes < 1.0 || bytes >= 9223372036854775808.0)
        return -1;
    // Converted after the range check, since casting a double that does not fit is undefined.
    return static_cast<std::int64_t>(bytes);
}

void SplitSizeChooser::ComputeSize()
{
    CWnd* unitList = Control(m_unitListId);
    if (!unitList) {
        size = 0;
        return;
    }
    unitIndex = static_cast<int>(unitList->SendMessage(CB_GETCURSEL, 0, 0));
    if (!IsCustomMode()) {
        const int row = GetPresetRow();
        // No selection gives row -1 and thus size 0, which means no split.
        size = row >= 0 && row < static_cast<int>(m_sizes.size()) ? static_cast<std::int64_t>(m_sizes[row]) : 0;
        return;
    }
    CString text;
    Control(m_customBoxId)->GetWindowText(text);
    size = SizeFromText(text.GetString(), unitIndex);
}

int SplitSizeChooser::GetPresetRow() const
{
    CWnd* presetList = Control(m_presetListId);
    return presetList ? static_cast<int>(presetList->SendMessage(CB_GETCURSEL, 0, 0)) : -1;
}

void SplitSizeChooser::RecordUsageEvents() const
{
    struct RowEvent {
        int row;
        int number;
        const char* code;
    };
    static const RowEvent events[] = {{0, 32, "80"}, {1, 5, "110"}, {2, 6, "110"}, {3, 7, "110"},
        {4, 8, "110"}, {6, 9, "110"}, {7, 30, "80"}, {8, 10, "110"}, {9, 12, "110"}, {10, 13, "110"},
        {12, 22, "80"}, {13, 23, "80"}, {14, 24, "80"}, {15, 25, "80"}, {17, 31, "80"}};
    // Separator rows and a missing selection match no entry and record nothing.
    const int row = GetPresetRow();
    for (const RowEvent& event : events) {
        if (event.row == row)
            DialogSupport::RecordUsageEvent(event.number, event.code);
    }
    // A typed size records its unit as well: MB, index 2, adds event 35 to the row's own 31.
    if (row == kCustomizeRow && unitIndex >= 0 && unitIndex <= 3)
        DialogSupport::RecordUsageEvent(33 + unitIndex, "80");
}
