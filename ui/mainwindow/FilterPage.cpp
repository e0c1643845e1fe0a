/*
 * Sorts the files of the open archive into groups by first character, size, date or extension, and
 * filters the view down to the selected group. SetFilterKind counts the entries and InsertGroups
 * fills the list, each row pointing at a record that sorter_ owns. Selecting a row sends a
 * notification that WindowProc hands to ApplyGroup, which builds the filter from the row's label.
 * Size and date labels are turned back into values through two maps. appliedRow_ must be reset
 * before the list is refilled, or its first row may be taken for already applied.
 */
#include "ui/mainwindow/FilterPage.h"

#include "commands/ArchiveManager.h"
#include "common/FileInfo.h"
#include "engine/WorkSpace.h"
#include "platform/DisplayText.h"
#include "platform/FileTime.h"
#include "platform/PathParts.h"
#include "platform/ResourceText.h"
#include "resources/LeftPagesIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/EntryFilters.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"
#include "ui/controllers/ViewHandler.h"

#include <algorithm>
#include <cwctype>
#include <limits>
#include <memory>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
// In client pixels. In a shorter window PlaceAnchorCustom still places the option panes as if the
// page were this high.
constexpr int kMinimumLayoutHeight = 300;

GUI::ViewHandler* Views()
{
    GUI::Manager* controller = GUI::GetController();
    return controller ? controller->GetViewHandler() : nullptr;
}

// The open archive's entries; an empty list when nothing is open.
Common::Helper::FileInfoList OpenEntries()
{
    ArchiveManager* archives = GUI::Archives();
    srnd::WorkSpace* space = archives ? archives->GetCurrentWorkSpace() : nullptr;
    if (!space || !space->IsOpened())
        return Common::Helper::FileInfoList();
    return space->GetFileList();
}

bool ArchiveIsOpen()
{
    ArchiveManager* archives = GUI::Archives();
    srnd::WorkSpace* space = archives ? archives->GetCurrentWorkSpace() : nullptr;
    return space && space->IsOpened();
}

// The result points into the given path and lives no longer than it. "docs\a.txt" gives "a.txt"; a
// path ending in a backslash gives an empty name, as does null.
const wchar_t* NamePart(const wchar_t* path)
{
    if (!path)
        return L"";
    const wchar_t* slash = std::wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

// The start of the local year (mode 0), month (1) or day (2) that holds the
// time, as seconds; false when the time has no such date (before 1900).
bool PeriodStart(std::int64_t time, std::uint32_t mode, std::int64_t& start)
{
    // Goes to local time, drops the finer fields and comes back to UTC. With mode 1, local
    // 2024-03-15 10:30 becomes 2024-03-01 00:00, so the files of one month share one start value.
    const FILETIME utcTime = Base::SecondsToFileTime(time);
    SYSTEMTIME utc {};
    SYSTEMTIME local {};
    if (!::FileTimeToSystemTime(&utcTime, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return false;
    if (local.wYear < 1900)
        return false;
    SYSTEMTIME first {};
    first.wYear = local.wYear;
    first.wMonth = mode >= 1 ? local.wMonth : 1;
    first.wDay = mode >= 2 ? local.wDay : 1;
    SYSTEMTIME firstUtc {};
    FILETIME firstTime {};
    // Converting the truncated date back applies the daylight saving rule of that first day, not
    // that of the file's own date.
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &first, &firstUtc) ||
        !::SystemTimeToFileTime(&firstUtc, &firstTime))
        return false;
    start = Base::FileTimeToSeconds(firstTime);
    return true;
}

// The start must be a value that PeriodStart produced, since the results of the conversions are
// not looked at. For local 2024-01-01 the modes 0, 1 and 2 give "2024", "2024-01" and
// "2024-01-01".
std::wstring PeriodLabel(std::int64_t start, std::uint32_t mode)
{
    const FILETIME utcTime = Base::SecondsToFileTime(start);
    SYSTEMTIME utc {};
    SYSTEMTIME local {};
    ::FileTimeToSystemTime(&utcTime, &utc);
    ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    wchar_t text[32] {};
    if (mode == 0)
        swprintf(text, 32, L"%04u", local.wYear);
    else if (mode == 1)
        swprintf(text, 32, L"%04u-%02u", local.wYear, local.wMonth);
    else
        swprintf(text, 32, L"%04u-%02u-%02u", local.wYear, local.wMonth, local.wDay);
    return text;
}

std::wstring LowerCase(std::wstring text)
{
    if (!text.empty())
        ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Tab on the window's last tab stop hands the focus on to the main window.
bool PassesTabOn(BaseDialog& page, MSG* msg)
{
    // Shift+Tab is left to the normal dialog navigation, and so is Tab on a control that is not
    // the last stop.
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_TAB || (::GetKeyState(VK_SHIFT) & 0x8000))
        return false;
    CWnd* last = page.FindLastTabStop();
    if (!last || last->m_hWnd != msg->hwnd)
        return false;
    ::SendMessageW(::GetAncestor(page.m_hWnd, GA_ROOT), FilterPage::kFocusMessage, 1, 0);
    // True makes the caller swallow the key; otherwise dialog navigation would move the focus a
    // second time.
    return true;
}

HBRUSH WhiteBrush()
{
    return static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
}

// The pages and their option panes paint their controls on white.
bool PaintsOnWhite(UINT message, WPARAM wParam, LRESULT& brush)
{
    if (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLORBTN && message != WM_CTLCOLORDLG)
        return false;
    ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    brush = reinterpret_cast<LRESULT>(WhiteBrush());
    return true;
}

// An option pane's choice changed: the page forgets the filter it applied
// and groups the entries again by the same kind.
void RegroupAfterOptionChange(FilterPage& page)
{
    if (page.m_hWnd) {
        // SetFilterKind does not reset appliedRow_. Without this message, a page with row 0
        // applied would skip row 0 of the new groups and leave the view unfiltered.
        page.SendMessage(FilterPage::kForgetAppliedMessage, 0, 0);
        page.SetFilterKind(page.GetFilterKind());
    }
}

} // namespace

// ---------------------------------------------------------------- FilterPageSort

FilterPageSort::~FilterPageSort()
{
    Clear();
}

// Keeps a heap copy, so the returned pointer stays valid while groups_ grows. InsertGroups stores
// it in the list row.
FilterGroup* FilterPageSort::Add(const FilterGroup& group)
{
    groups_.push_back(new FilterGroup(group));
    return groups_.back();
}

// Frees the records that rows may point to; InsertGroups and DeleteGroups therefore empty the list
// before calling it.
void FilterPageSort::Clear()
{
    for (FilterGroup* group : groups_)
        delete group;
    groups_.clear();
}

// Column 0 compares by what the group stands for, other columns by count. Dates and sizes use
// their values rather than their labels, whose text order need not be the real order.
int FilterPageSort::Compare(const FilterGroup* first, const FilterGroup* second) const
{
    if (!first || !second)
        return 0;
    int result = 0;
    if (column_ != 0) {
        result = static_cast<int>(first->count) - static_cast<int>(second->count);
    } else {
        switch (first->kind) {
        case FilterGroup::kCharacter:
            result = static_cast<int>(first->character) - static_cast<int>(second->character);
            break;
        case FilterGroup::kText: {
            // The longer length makes the comparison cover both strings whole; with the shorter
            // one "doc" and "docx" would come out equal. Case is ignored.
            const std::size_t length = std::max(first->text.size(), second->text.size());
            result = _wcsnicmp(first->text.c_str(), second->text.c_str(), length);
            break;
        }
        case FilterGroup::kDate:
            // Compared rather than subtracted, as a 64-bit difference may not fit into an int.
            result = first->periodStart < second->periodStart ? -1 : first->periodStart > second->periodStart ? 1 : 0;
            break;
        case FilterGroup::kSize:
            result = first->sizeRow - second->sizeRow;
            break;
        default:
            break;
        }
    }
    return ascending_ ? result : -result;
}

void FilterPageSort::SortByColumn(int column)
{
    if (column < 0)
        return;
    if (column_ < 0 || column != column_) {
        column_ = column;
        ascending_ = true;
    } else {
        ascending_ = !ascending_;
    }
    list_.m_ascending = ascending_ ? TRUE : FALSE;
    list_.SetSortColumn(column_);
    SortRows();
    list_.Invalidate();
}

// Windows passes the item data of two rows, which are the record pointers set in InsertGroups, and
// the sorter that SortRows gave as the message's wParam.
int CALLBACK FilterPageSort::CompareRows(LPARAM first, LPARAM second, LPARAM sorter)
{
    auto* self = reinterpret_cast<FilterPageSort*>(sorter);
    return self->Compare(reinterpret_cast<const FilterGroup*>(first), reinterpret_cast<const FilterGroup*>(second));
}

// Uses the column and direction already set, so SetFilterKind can call it after a refill to keep
// the order the user chose.
void FilterPageSort::SortRows()
{
    if (list_.m_hWnd)
        list_.SendMessage(LVM_SORTITEMS, reinterpret_cast<WPARAM>(this),
                          reinterpret_cast<LPARAM>(&FilterPageSort::CompareRows));
}

// ---------------------------------------------------------------- option pages

FilterFileNameOptDlg::FilterFileNameOptDlg(FilterPage& owner) : BaseDialog(IDD_FILTER_NAME_OPTIONS, nullptr), owner_(owner)
{
}

BOOL FilterFileNameOptDlg::Create(CWnd* parent)
{
    return CDialog::Create(IDD_FILTER_NAME_OPTIONS, parent);
}

void FilterFileNameOptDlg::DoDataExchange(CDataExchange* exchange)
{
    DDX_Check(exchange, IDC_FLTN_NUMBER, ignoreNumbers_);
    DDX_Check(exchange, IDC_FLTN_SYMBOL, ignoreSymbols_);
}

void FilterFileNameOptDlg::SetupAnchors()
{
    using A = LayoutAnchor;
    AddAnchor(IDC_FLTN_GROUP, A::kKeepLeft | A::kKeepTop | A::kKeepRight | A::kKeepBottom);
    AddAnchor(IDC_FLTN_NUMBER, A::kKeepLeft | A::kKeepTop | A::kKeepRight);
    AddAnchor(IDC_FLTN_SYMBOL, A::kKeepLeft | A::kKeepRight | A::kKeepBottom);
}

BOOL FilterFileNameOptDlg::PreTranslateMessage(MSG* msg)
{
    return PassesTabOn(*this, msg) ? TRUE : BaseDialog::PreTranslateMessage(msg);
}

LRESULT FilterFileNameOptDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && (LOWORD(wParam) == IDC_FLTN_NUMBER || LOWORD(wParam) == IDC_FLTN_SYMBOL)) {
        // FillCharGroups reads the two flags, not the check boxes, so they have to be fetched
        // before the regrouping.
        UpdateData(TRUE);
        RegroupAfterOptionChange(owner_);
        return 0;
    }
    LRESULT brush = 0;
    if (PaintsOnWhite(message, wParam, brush))
        return brush;
    return BaseDialog::WindowProc(message, wParam, lParam);
}

FilterDateOptDlg::FilterDateOptDlg(FilterPage& owner) : BaseDialog(IDD_FILTER_DATE_OPTIONS, nullptr), owner_(owner) {}

BOOL FilterDateOptDlg::Create(CWnd* parent)
{
    return CDialog::Create(IDD_FILTER_DATE_OPTIONS, parent);
}

void FilterDateOptDlg::SetupAnchors()
{
    using A = LayoutAnchor;
    AddAnchor(IDC_FLTD_GROUP, A::kKeepLeft | A::kKeepTop | A::kKeepRight | A::kKeepBottom);
    for (UINT id : {IDC_FLTD_YEAR, IDC_FLTD_MONTH, IDC_FLTD_DAY})
        AddAnchor(id, A::kKeepLeft | A::kKeepTop | A::kKeepRight);
}

void FilterDateOptDlg::InitControls()
{
    // The range runs from IDC_FLTD_DAY to IDC_FLTD_YEAR, so the three identifiers must be
    // consecutive with the month between them. Year is the starting choice.
    CheckRadioButton(IDC_FLTD_DAY, IDC_FLTD_YEAR, IDC_FLTD_YEAR);
}

// PeriodStart, PeriodLabel and ModifiedDateFilter are given this number. Before the window exists
// it is 0, the year, which matches the choice InitControls makes.
std::uint32_t FilterDateOptDlg::GetGroupingMode() const
{
    if (!m_hWnd)
        return 0;
    const int checked = GetCheckedRadioButton(IDC_FLTD_DAY, IDC_FLTD_YEAR);
    return checked == IDC_FLTD_DAY ? 2u : checked == IDC_FLTD_MONTH ? 1u : 0u;
}

BOOL FilterDateOptDlg::PreTranslateMessage(MSG* msg)
{
    return PassesTabOn(*this, msg) ? TRUE : BaseDialog::PreTranslateMessage(msg);
}

LRESULT FilterDateOptDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (message == WM_COMMAND && (id == IDC_FLTD_DAY || id == IDC_FLTD_MONTH || id == IDC_FLTD_YEAR)) {
        RegroupAfterOptionChange(owner_);
        return 0;
    }
    LRESULT brush = 0;
    if (PaintsOnWhite(message, wParam, brush))
        return brush;
    return BaseDialog::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- FilterPage

FilterPage::FilterPage()
    : BaseDialog(IDD_FILTER_PAGE, nullptr), dateOptions_(*this), nameOptions_(*this), sorter_(groups_)
{
}

BOOL FilterPage::Create(CWnd* parent)
{
    return CDialog::Create(IDD_FILTER_PAGE, parent);
}

BOOL FilterPage::OnInitDialog()
{
    kindCombo_.SubclassDlgItem(IDC_FLT_KIND, this);
    groups_.SubclassDlgItem(IDC_FLT_GROUPS, this);
    subPages_.SubclassDlgItem(IDC_FLT_SUBPAGE, this);
    bevel_.SubclassDlgItem(IDC_FLT_BEVEL, this);
    title_.SubclassDlgItem(IDC_FLT_TITLE, this);
    return BaseDialog::OnInitDialog();
}

// Takes "from-to" in which either side may be missing: "-X" starts at 0 and "X-" ends at the
// largest 64-bit value. Text without a dash gives a default SizeRange.
FilterPage::SizeRange FilterPage::ParseSizeRange(const std::wstring& text)
{
    SizeRange range;
    const std::size_t dash = text.find(L'-');
    if (dash == std::wstring::npos)
        return range;
    const std::wstring lower = text.substr(0, dash);
    const std::wstring upper = text.substr(dash + 1);
    range.from = lower.empty() ? 0 : static_cast<std::uint64_t>(ParseSizeText(lower.c_str()));
    range.to = upper.empty() ? std::numeric_limits<std::uint64_t>::max()
                             : static_cast<std::uint64_t>(ParseSizeText(upper.c_str()));
    return range;
}

bool FilterPage::IsSymbolCharacter(wchar_t c)
{
    // Digits lie inside the first range below (0x30 to 0x39 in 0x21 to 0x40) and have to be taken
    // out first. "_" (0x5F) is a symbol; a space, a letter and anything outside ASCII is not.
    if (c >= L'0' && c <= L'9')
        return false;
    return (c >= 0x21 && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

void FilterPage::SetupAnchors()
{
    using A = LayoutAnchor;
    AddAnchor(IDC_FLT_BEVEL, A::kKeepLeft | A::kKeepTop | A::kKeepRight);
    AddAnchor(IDC_FLT_TITLE, A::kKeepLeft | A::kKeepTop | A::kKeepRight);
    AddAnchor(IDC_FLT_KIND, A::kKeepLeft | A::kKeepTop | A::kKeepRight);
    AddAnchor(IDC_FLT_GROUPS, A::kCustom);
    AddAnchor(IDC_FLT_SUBPAGE, A::kCustom);
    // The measures of the template, before any layout pass.
    CRect client;
    GetClientRect(&client);
    CRect list;
    groups_.GetWindowRect(&list);
    ScreenToClient(&list);
    CRect pages;
    subPages_.GetWindowRect(&pages);
    ScreenToClient(&pages);
    // PlaceAnchorCustom computes from these margins. Measuring them once keeps later passes from
    // building on positions that an earlier pass has already moved.
    listLeft_ = list.left;
    listRightMargin_ = client.right - list.right;
    listToPagesGap_ = pages.top - list.bottom;
    pagesBottomMargin_ = client.bottom - pages.bottom;
    pagesHeight_ = pages.Height();
}

// With a client height of 400, panes 80 high and a margin and gap of 5 each, the list ends at 310
// and the panes fill 315 to 395. With no pane shown the list reaches 395. At a client height of
// 250 the pane case counts as 300, which puts the panes at 215 to 295.
void FilterPage::PlaceAnchorCustom(HWND control, LayoutAnchor* anchor, RECT* rect)
{
    CRect client;
    GetClientRect(&client);
    const int height = std::max<int>(client.Height(), kMinimumLayoutHeight);
    rect->left = listLeft_;
    rect->right = client.right - listRightMargin_;
    const int kindIndex = kindCombo_.m_hWnd ? kindCombo_.GetCurSel() : -1;
    const bool optionShown = kindIndex == kKindName || kindIndex == kKindDate;
    if (anchor->controlId == IDC_FLT_GROUPS) {
        CRect list;
        ::GetWindowRect(control, &list);
        ScreenToClient(&list);
        rect->top = list.top;
        rect->bottom = optionShown ? height - pagesHeight_ - pagesBottomMargin_ - listToPagesGap_
                                   : client.Height() - pagesBottomMargin_;
    } else {
        rect->bottom = height - pagesBottomMargin_;
        rect->top = rect->bottom - pagesHeight_;
    }
}

void FilterPage::LayOut()
{
    CRect client;
    GetClientRect(&client);
    RepositionControls(&client);
}

void FilterPage::InitControls()
{
    white_.CreateSolidBrush(kWhite);
    bevel_.m_lineColor = RGB(130, 136, 144);
    bevel_.m_backgroundColor = kWhite;
    bevel_.m_themed = TRUE;
    title_.m_backgroundColor = ::GetSysColor(COLOR_BTNHIGHLIGHT);

    kindCombo_.ResetContent();
    // The combo index is later handed to SetFilterKind as the kind, so the texts must follow the
    // order of the kKind values.
    for (int kind = 0; kind < 5; ++kind)
        kindCombo_.InsertString(kind, Base::LoadResourceText(IDS_FLT_KIND_FIRST + kind).c_str());

    // The count is itself a resource text. _wtoi gives 0 when it holds no number, and a zero or
    // negative count leaves sizeRanges_ empty.
    const int rangeCount = _wtoi(Base::LoadResourceText(IDS_SIZE_RANGE_COUNT).c_str());
    sizeRanges_.resize(static_cast<std::size_t>(std::max(rangeCount, 0)));
    for (int index = 0; index < rangeCount; ++index)
        sizeRanges_[index] = ParseSizeRange(Base::LoadResourceText(IDS_SIZE_RANGE_FIRST + index));

    nameOptions_.Create(&subPages_);
    dateOptions_.Create(&subPages_);
    // The order matters: SetFilterKind and the focus message take page 0 as the name options and
    // page 1 as the date options.
    subPages_.AddPage(&nameOptions_);
    subPages_.AddPage(&dateOptions_);
    subPages_.ShowPage(0);

    groups_.SetExtendedStyle(groups_.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    kindCombo_.SetCurSel(0);
    groups_.ShowWindow(SW_HIDE);
    subPages_.ShowWindow(SW_HIDE);
    ApplyNullFilter();
    kind_ = kKindAll;
    archiveWasOpen_ = ArchiveIsOpen();
    SelectFirstRow();
    groups_.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    LayOut();
}

void FilterPage::OnDialogDestroy()
{
    if (nameOptions_.m_hWnd)
        nameOptions_.DestroyWindow();
    if (dateOptions_.m_hWnd)
        dateOptions_.DestroyWindow();
    sorter_.Clear();
}

void FilterPage::ApplyNullFilter()
{
    GUI::ViewHandler* views = Views();
    if (!views)
        return;
    // The page's filter calls all use the number 1; clearing comes first so that the new filter
    // replaces the old one instead of joining it.
    views->ClearFilters(1);
    views->AddFilter(1, new NullFilter());
    views->Refresh(true);
}

// Selecting the row makes the list send LVN_ITEMCHANGED, so this also applies the first group
// through WindowProc and ApplyGroup. An empty list sends nothing.
void FilterPage::SelectFirstRow()
{
    groups_.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void FilterPage::SetupGroupColumns(int kind)
{
    static const UINT kHeadings[5][2] = {{0, 0},
        {IDS_FLT_NAME_COLUMN, IDS_FLT_NAME_COUNT},
        {IDS_FLT_SIZE_COLUMN, IDS_FLT_SIZE_COUNT},
        {IDS_FLT_DATE_COLUMN, IDS_FLT_DATE_COUNT},
        {IDS_FLT_FORMAT_COLUMN, IDS_FLT_FORMAT_COUNT}};
    groups_.DeleteAllItems();
    groups_.SetRedraw(FALSE);
    while (groups_.DeleteColumn(0)) {
    }
    groups_.InsertColumn(0, Base::LoadResourceText(kHeadings[kind][0]).c_str(), LVCFMT_LEFT, 120);
    groups_.InsertColumn(1, Base::LoadResourceText(kHeadings[kind][1]).c_str(), LVCFMT_RIGHT, 20);
    groups_.SetRedraw(TRUE);
}

// Kinds outside the range, and calls before the window exists, are ignored. Otherwise the list is
// refilled even if the kind is the one already set, which is how a changed option takes effect.
void FilterPage::SetFilterKind(int kind)
{
    if (kind < 0 || kind > kKindFormat || !m_hWnd)
        return;
    if (kind == kKindAll) {
        groups_.ShowWindow(SW_HIDE);
        subPages_.ShowWindow(SW_HIDE);
        ApplyNullFilter();
    } else {
        SetupGroupColumns(kind);
        groups_.ShowWindow(SW_SHOW);
        groups_.UpdateWindow();
        if (GUI::ViewHandler* views = Views()) {
            // The old group's filter goes before the refill. If the archive yields no groups, no
            // row gets selected and the view stays unfiltered.
            views->ClearFilters(1);
            views->Refresh(true);
        }
        switch (kind) {
        case kKindName:
            subPages_.ShowPage(0);
            subPages_.ShowWindow(SW_SHOW);
            FillCharGroups();
            break;
        case kKindSize:
            subPages_.ShowWindow(SW_HIDE);
            FillSizeGroups();
            break;
        case kKindDate:
            subPages_.ShowPage(1);
            subPages_.ShowWindow(SW_SHOW);
            FillDateGroups();
            break;
        default:
            subPages_.ShowWindow(SW_HIDE);
            FillExtensionGroups();
            break;
        }
        sorter_.SortRows();
    }
    // Must come before SelectFirstRow, whose notification runs ApplyGroup at once, and that
    // chooses the filter by kind_. For kKindAll it returns without touching the null filter, even
    // if the hidden list still has rows.
    kind_ = kind;
    SelectFirstRow();
    // On the last column this flag widens the column to the rest of the list.
    groups_.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    LayOut();
}

void FilterPage::DeleteGroups()
{
    if (groups_.m_hWnd)
        groups_.DeleteAllItems();
    sorter_.Clear();
    appliedRow_ = -1;
}

// Stores copies of the groups, so the caller's vector may go afterwards. It also clears both label
// maps, which is why FillSizeGroups and FillDateGroups fill theirs after the call.
void FilterPage::InsertGroups(const std::vector<FilterGroup>& groups)
{
    groups_.SetRedraw(FALSE);
    groups_.DeleteAllItems();
    sizeLabels_.clear();
    dateLabels_.clear();
    sorter_.Clear();
    int row = 0;
    for (const FilterGroup& group : groups) {
        FilterGroup* record = sorter_.Add(group);
        groups_.InsertItem(row, record->text.c_str());
        std::wstring count;
        FormatThousands(count, record->count);
        groups_.SetItemText(row, 1, count.c_str());
        groups_.SetItemData(row, reinterpret_cast<DWORD_PTR>(record));
        ++row;
    }
    groups_.SetRedraw(TRUE);
    groups_.Invalidate();
}

// Groups are keyed by the exact character code, so "A" and "a" are counted apart. Folders are left
// out, as in the other fills.
void FilterPage::FillCharGroups()
{
    const BOOL numbers = nameOptions_.IgnoresNumbers();
    const BOOL symbols = nameOptions_.IgnoresSymbols();
    std::map<wchar_t, std::uint32_t> counts;
    const Common::Helper::FileInfoList entries = OpenEntries();
    for (std::uint32_t index = 0; index < entries.GetCount(); ++index) {
        const Common::Helper::FileInfo entry = entries.GetAt(index);
        if (entry.IsFolder())
            continue;
        const wchar_t first = NamePart(entry.GetPath())[0];
        // A path that ends in a backslash has no name. It is counted under code 0 with an empty
        // label, which ApplyGroup turns back into 0; either option leaves it out.
        if (first == 0 && (numbers || symbols))
            continue;
        if (numbers && first >= L'0' && first <= L'9')
            continue;
        if (symbols && IsSymbolCharacter(first))
            continue;
        ++counts[first];
    }
    std::vector<FilterGroup> groups;
    for (const auto& [character, count] : counts) {
        FilterGroup group;
        group.kind = FilterGroup::kCharacter;
        group.character = character;
        group.text = character ? std::wstring(1, character) : std::wstring();
        group.count = count;
        groups.push_back(group);
    }
    InsertGroups(groups);
}

void FilterPage::FillSizeGroups()
{
    std::vector<std::uint32_t> counts(sizeRanges_.size(), 0);
    const Common::Helper::FileInfoList entries = OpenEntries();
    for (std::uint32_t index = 0; index < entries.GetCount(); ++index) {
        const Common::Helper::FileInfo entry = entries.GetAt(index);
        if (entry.IsFolder())
            continue;
        const auto size = static_cast<std::uint64_t>(entry.GetOriginalSize());
        for (std::size_t range = 0; range < sizeRanges_.size(); ++range) {
            // The upper bound is not part of the range: a size equal to it falls into a range that
            // starts there.
            if (sizeRanges_[range].from <= size && size < sizeRanges_[range].to) {
                ++counts[range];
                break;
            }
        }
    }
    std::vector<FilterGroup> groups;
    std::vector<std::pair<std::wstring, SizeRange>> labels;
    for (std::size_t range = 0; range < sizeRanges_.size(); ++range) {
        // Empty ranges get no row. sizeRow counts the rows made so far, so if only ranges 0 and 3
        // hold files they get 0 and 1.
        if (counts[range] == 0)
            continue;
        FilterGroup group;
        group.kind = FilterGroup::kSize;
        group.text = FormatSizeRangeText(Base::LoadResourceText(IDS_SIZE_RANGE_FIRST + static_cast<UINT>(range)).c_str());
        group.sizeRow = static_cast<std::int32_t>(groups.size());
        group.count = counts[range];
        groups.push_back(group);
        labels.emplace_back(group.text, sizeRanges_[range]);
    }
    InsertGroups(groups);
    for (const auto& [label, range] : labels)
        sizeLabels_[label] = range;
}

void FilterPage::FillDateGroups()
{
    const std::uint32_t mode = dateOptions_.GetGroupingMode();
    std::map<std::int64_t, std::uint32_t> counts;
    const Common::Helper::FileInfoList entries = OpenEntries();
    for (std::uint32_t index = 0; index < entries.GetCount(); ++index) {
        const Common::Helper::FileInfo entry = entries.GetAt(index);
        if (entry.IsFolder())
            continue;
        const std::int64_t time = entry.GetWriteTime();
        std::int64_t start = 0;
        // A time of 0, or one that cannot be converted, puts the file in no group. In mode 1,
        // files of 2024-03-02 and 2024-03-20 share one start, giving "2024-03" with a count of 2.
        if (time == 0 || !PeriodStart(time, mode, start))
            continue;
        ++counts[start];
    }
    std::vector<FilterGroup> groups;
    for (const auto& [start, count] : counts) {
        FilterGroup group;
        group.kind = FilterGroup::kDate;
        group.periodStart = start;
        group.text = PeriodLabel(start, mode);
        group.count = count;
        groups.push_back(group);
    }
    InsertGroups(groups);
    for (const FilterGroup& group : groups)
        dateLabels_[group.text] = group.periodStart;
}

void FilterPage::FillExtensionGroups()
{
    const std::wstring none = Base::LoadResourceText(IDS_NO_FORMAT_GROUP);
    std::map<std::wstring, std::uint32_t> counts;
    const Common::Helper::FileInfoList entries = OpenEntries();
    for (std::uint32_t index = 0; index < entries.GetCount(); ++index) {
        const Common::Helper::FileInfo entry = entries.GetAt(index);
        if (entry.IsFolder())
            continue;
        // Lowering the case puts "A.TXT" and "b.txt" into one group. Files with no extension are
        // counted under a resource text, and ApplyGroup passes that label to ExtensionFilter like
        // the others.
        const std::wstring extension = LowerCase(GetExtension(NamePart(entry.GetPath())));
        ++counts[extension.empty() ? none : extension];
    }
    std::vector<FilterGroup> groups;
    for (const auto& [text, count] : counts) {
        FilterGroup group;
        group.kind = FilterGroup::kText;
        group.text = text;
        group.count = count;
        groups.push_back(group);
    }
    InsertGroups(groups);
}

void FilterPage::ApplyGroup(int row)
{
    // The row losing the selection reports a change too; it is normally the applied one and stops
    // here, as do repeated notices for the same row.
    if (row < 0 || row == appliedRow_)
        return;
    appliedRow_ = row;
    const std::wstring text = groups_.GetItemText(row, 0).GetString();
    std::unique_ptr<Filter> filter;
    switch (kind_) {
    case kKindName:
        filter = std::make_unique<FirstCharFilter>(text.empty() ? L'\0' : text[0]);
        break;
    case kKindSize: {
        const auto found = sizeLabels_.find(text);
        if (found == sizeLabels_.end())
            return;
        filter = std::make_unique<FileSizeFilter>(FileSizeBounds {found->second.from, found->second.to});
        break;
    }
    case kKindDate: {
        const auto found = dateLabels_.find(text);
        if (found == dateLabels_.end())
            return;
        filter = std::make_unique<ModifiedDateFilter>(found->second, dateOptions_.GetGroupingMode());
        break;
    }
    case kKindFormat:
        filter = std::make_unique<ExtensionFilter>(text.c_str());
        break;
    default:
        return;
    }
    GUI::ViewHandler* views = Views();
    if (!views)
        return;
    views->ClearFilters(1);
    // On success the view handler has taken the filter over, so it is released; on failure the
    // unique_ptr deletes it.
    if (Base::IsSuccess(views->AddFilter(1, filter.get())))
        filter.release();
    views->Refresh(true);
}

BOOL FilterPage::PreTranslateMessage(MSG* msg)
{
    return PassesTabOn(*this, msg) ? TRUE : BaseDialog::PreTranslateMessage(msg);
}

LRESULT FilterPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_FLT_KIND && HIWORD(wParam) == CBN_SELCHANGE) {
            appliedRow_ = -1;
            const int selected = kindCombo_.GetCurSel();
            if (selected != CB_ERR)
                SetFilterKind(selected);
            return 0;
        }
        break;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_FLT_GROUPS && header->code == LVN_ITEMCHANGED) {
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // SetItemText changes rows as well; testing LVIF_STATE keeps the filling of the list
            // from applying filters. An index of -1 stands for all the rows and is skipped.
            if ((change->uChanged & LVIF_STATE) && change->iItem >= 0)
                ApplyGroup(change->iItem);
            return 0;
        }
        if (groups_.m_hWnd && header->hwndFrom == ListView_GetHeader(groups_.m_hWnd) &&
            (header->code == HDN_ITEMCLICKW || header->code == HDN_ITEMCLICKA)) {
            sorter_.SortByColumn(reinterpret_cast<const NMHEADERW*>(lParam)->iItem);
            return 0;
        }
        break;
    }
    case kForgetAppliedMessage:
        appliedRow_ = -1;
        return 0;
    case kRefreshMessage: {
        // The groups of a closed archive go; those of a newly opened one
        // wait until a kind is chosen or an option changes.
        const bool open = ArchiveIsOpen();
        // Groups go only on the change from open to closed. The message then runs on to the base
        // class like an unhandled one.
        if (archiveWasOpen_ && !open)
            DeleteGroups();
        archiveWasOpen_ = open;
        break;
    }
    case kFocusMessage:
        // The way back from PassesTabOn, which sends 1 to the root window: with 0 the focus enters
        // at the last stop, in the option pane if one is shown, else on the page itself.
        if (wParam == 0) {
            BaseDialog* page = this;
            if (subPages_.IsWindowVisible())
                page = subPages_.CurrentPage() == 1 ? static_cast<BaseDialog*>(&dateOptions_)
                                                    : static_cast<BaseDialog*>(&nameOptions_);
            if (CWnd* last = page->FindLastTabStop())
                last->SetFocus();
        }
        return 0;
    default:
        break;
    }
    LRESULT brush = 0;
    if (PaintsOnWhite(message, wParam, brush))
        return brush;
    return BaseDialog::WindowProc(message, wParam, lParam);
}
