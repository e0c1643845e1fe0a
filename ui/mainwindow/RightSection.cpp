/*
 * Runs the panel with the archive's entry list and turns clicks, keys, drops and label edits into
 * calls to ThePanelController. WindowProc takes the messages and passes list notifications to
 * OnListNotify, while PreTranslateMessage sees keys first and sends Enter and Backspace back as a
 * made-up double click, so they share the mouse's path through OpenSelectedEntry. InitControls
 * builds the columns from the registry, and OnDialogDestroy writes them back while the list window
 * still exists. renameOrigin_ carries the old name from the start of a label edit to its end. The
 * preview notice borrows its height from the list and gives it back when hidden.
 */
#include "ui/mainwindow/RightSection.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "commands/ArchiveManager.h"
#include "platform/DisplayText.h"
#include "platform/MessageFormatter.h"
#include "platform/RegistryHelper.h"
#include "platform/ResourceText.h"
#include "resources/DialogIds.h"
#include "resources/MainPanelsIds.h"
#include "resources/MainWindowIds.h"
#include "resources/NewArchiveIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/BaseNameSpace.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/mainwindow/MektoMain.h"
#include "ui/mainwindow/PanelController.h"
#include "ui/toolkit/DragDrop.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The heading is taken from here in any case, format and width just when the registry has no
// column record of the right size.
struct ColumnDefault {
    UINT heading;
    int format;
    int width; // pixels at 96 DPI
};

// The place in this table is the column's number in the stored widths, the stored order and the
// option switches. Moving a line would give saved values to the wrong column.
constexpr ColumnDefault kColumns[RightSection::kColumnCount] = {{IDS_COLUMN_FILENAME, LVCFMT_LEFT, 220},
    {IDS_COLUMN_PACKED_SIZE, LVCFMT_RIGHT, 90}, {IDS_COLUMN_ORIGINAL_SIZE, LVCFMT_RIGHT, 90},
    {IDS_COLUMN_RATIO, LVCFMT_RIGHT, 60}, {IDS_COLUMN_FILE_TYPE, LVCFMT_LEFT, 120},
    {IDS_COLUMN_MODIFIED, LVCFMT_LEFT, 150}, {IDS_COLUMN_VOLUME, LVCFMT_LEFT, 150},
    {IDS_COLUMN_LOCATION, LVCFMT_LEFT, 200}, {IDS_COLUMN_METHOD, LVCFMT_LEFT, 70},
    {IDS_COLUMN_ATTRIBUTES, LVCFMT_LEFT, 70}, {IDS_COLUMN_CRC, LVCFMT_LEFT, 70},
    {IDS_COLUMN_COMMENT, LVCFMT_LEFT, 160}};

// Windows accepts none of these in a file name. PreTranslateMessage swallows them while they are
// typed into the label editor; OnEndLabelEdit catches those that arrive otherwise, such as by
// pasting.
constexpr wchar_t kRefusedCharacters[] = L"\\/?:|*<>\"";

// Listed with the dot, because OpenSelectedEntry cuts the extension from the last dot on, the dot
// included.
const wchar_t* const kDocumentExtensions[] = {
    L".hwp", L".hwpx", L".doc", L".docx", L".xls", L".xlsx", L".ppt", L".pptx"};

// Text of nothing but blanks gives an empty string. The parent row is recognised through this, so
// " .. " counts as \"..\" too.
std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::wstring WindowText(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length + 1);
    // GetWindowTextLengthW may answer more than the text really has, so the string is cut at its
    // first null character.
    text.resize(wcslen(text.c_str()));
    return text;
}

bool HasRefusedCharacter(const std::wstring& text)
{
    return text.find_first_of(kRefusedCharacters) != std::wstring::npos;
}

bool IsShiftDown()
{
    // The high bit tells that the key is down; the low bit is just the toggle state.
    return (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

// Null while there is no controller or it has no view handler, so callers test it before use.
GUI::ViewHandler* Views()
{
    GUI::Manager* controller = GUI::GetController();
    return controller ? controller->GetViewHandler() : nullptr;
}

MektoListItem* RowItem(int row)
{
    GUI::ViewHandler* views = Views();
    return views ? views->GetProvider().GetItem(row) : nullptr;
}

// The main window that the panels' focus and menu messages go to.
HWND MainWindowOf(HWND panel)
{
    HWND root = panel ? ::GetAncestor(panel, GA_ROOT) : nullptr;
    return root ? root : panel;
}

int QuestionBox(HWND owner, UINT textId)
{
    // A missing or destroyed owner is replaced by the main window, so the question still blocks
    // the program's window; without that one too, the box has no owner.
    if (!owner || !::IsWindow(owner)) {
        CWnd* main = AfxGetMainWnd();
        owner = main ? main->m_hWnd : nullptr;
    }
    return ::MessageBoxW(owner, Base::LoadResourceText(textId).c_str(), Base::LoadResourceText(IDS_NA_CONFIRM).c_str(),
        MB_ICONQUESTION | MB_YESNO);
}

// Whether the folder of the tree item holds exactly one child, folders and
// files counted; the files are loaded for the count when they were not.
bool HoldsOneChild(BaseNameSpace* node)
{
    if (!node)
        return false;
    node->Load(BaseNameSpace::kFolders, false);
    const bool filesLoaded = node->AreFilesLoaded();
    if (!filesLoaded)
        node->Load(BaseNameSpace::kFiles, false);
    const std::uint32_t count = node->CountChildren(BaseNameSpace::kAllKinds);
    // Files loaded just for the count are taken out again, so the node's file state is as before.
    // The folders loaded above stay.
    if (!filesLoaded)
        node->RemoveChildren(BaseNameSpace::kFiles, false);
    return count == 1;
}

} // namespace

RightSection::RightSection() : BaseDialog(IDD_RIGHT_SECTION, nullptr)
{
    // Until SetupColumns runs, each column stands at its own number. The vector must stay a
    // permutation of the column numbers, since CaptureColumnOrder and SaveColumns rely on its
    // length and content.
    columnOrder_.resize(kColumnCount);
    for (int column = 0; column < kColumnCount; ++column)
        columnOrder_[static_cast<size_t>(column)] = column;
}

RightSection::~RightSection() = default;

BOOL RightSection::Create(CWnd* parent)
{
    return CDialog::Create(IDD_RIGHT_SECTION, parent);
}

BOOL RightSection::OnInitDialog()
{
    // Subclassed first, so that list_ has its window by the time the base class's OnInitDialog
    // runs.
    list_.SubclassDlgItem(IDC_RS_LIST, this);
    return BaseDialog::OnInitDialog();
}

void RightSection::SetupAnchors()
{
    // The bottom margin of 1 keeps free the pixel row in which PaintBottomRow draws its line.
    const RECT margins {0, 0, 0, 1};
    AddAnchor(IDC_RS_LIST,
        LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepTop | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom,
        &margins);
}

void RightSection::InitControls()
{
    const EnvironmentManager* settings = GUI::Settings();
    // LVS_EX_HEADERDRAGDROP lets the user drag columns to other places, which CaptureColumnOrder
    // later reads back.
    DWORD styles = LVS_EX_DOUBLEBUFFER | LVS_EX_HEADERDRAGDROP;
    if (settings && settings->GetBool(Option::UseFullRowSelect))
        styles |= LVS_EX_FULLROWSELECT;
    list_.SetExtendedStyle(styles);
    // The columns come first, as the stored sort index refers to one of them. Without settings the
    // list keeps its present sort column and view mode.
    SetupColumns();
    if (settings) {
        list_.SetSortColumn(settings->GetInt(Option::ListViewSortIndex));
        list_.SetViewMode(settings->GetInt(Option::ListViewStyle1200));
    }
    list_.AttachImageLists();
}

void RightSection::OnDialogDestroy()
{
    // Saved while the list still has its window; SaveColumns writes nothing without one.
    SaveColumns();
    if (notice_ && notice_->m_hWnd)
        notice_->DestroyWindow();
}

// ---- columns ---------------------------------------------------------------------

void RightSection::SetupColumns()
{
    // Two numbers for each column: the alignment at index * 2 and the width behind it. Column 3
    // uses places 6 and 7.
    std::int32_t stored[kColumnCount * 2] {};
    std::int32_t order[kColumnCount] {};
    bool haveColumns = false;
    bool haveOrder = false;
    Base::RegistryHelper key;
    if (key.Open(kColumnsKey, true)) {
        DWORD type = 0;
        DWORD size = 0;
        // The size must match exactly. A record written for another number of columns is ignored
        // as a whole, not read in part.
        haveColumns = key.QueryValueInfo(L"Columns", type, size) && size == sizeof(stored) &&
            key.ReadValue(L"Columns", stored, sizeof(stored));
        haveOrder = key.QueryValueInfo(L"Orders", type, size) && size == sizeof(order) &&
            key.ReadValue(L"Orders", order, sizeof(order));
    }
    if (haveOrder) {
        // The order is accepted if each number is in range and occurs once; with kColumnCount
        // entries that makes it complete. A second 4, for instance, discards the whole record, and
        // the columns get their natural order.
        bool seen[kColumnCount] {};
        for (const std::int32_t column : order) {
            if (column < 0 || column >= kColumnCount || seen[column]) {
                haveOrder = false;
                break;
            }
            seen[column] = true;
        }
    }
    for (int position = 0; position < kColumnCount; ++position)
        columnOrder_[static_cast<size_t>(position)] = haveOrder ? order[position] : position;

    const EnvironmentManager* settings = GUI::Settings();
    // AddColumn comes before the column's visible flag is set, so the list's updates are held back
    // until the flags are right.
    list_.SuspendColumnUpdates();
    list_.m_columns.clear();
    for (int index = 0; index < kColumnCount; ++index) {
        const ColumnDefault& column = kColumns[index];
        int format = column.format;
        // The defaults are meant for 96 DPI and are scaled. A stored width replaces them unscaled,
        // as SaveColumns took it from the header in real pixels.
        int width = ScaleXForDpi(column.width);
        if (haveColumns) {
            format = stored[index * 2] == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
            width = stored[index * 2 + 1];
        }
        list_.AddColumn(-1, Base::LoadResourceText(column.heading).c_str(), format, width);
        // Column 0, the name, has no switch and is shown in any case. The others start at
        // FirstColumnSwitch, so column 3 reads FirstColumnSwitch + 2. Without settings they are
        // shown as well.
        list_.m_columns.back().visible =
            index == 0 || !settings || settings->GetBool(Option::FirstColumnSwitch + static_cast<std::uint32_t>(index) - 1);
    }
    list_.ResumeColumnUpdates();
    // Last, because it needs m_headerMap to find the header of a shown column.
    ApplyColumnOrder();
}

// m_headerMap gives the column number for each header, with hidden columns left out, while the
// list view wants header numbers. For the order 0, 3, 1, 2 with column 1 hidden and the map 0, 2,
// 3, the headers become 0, 2, 1.
void RightSection::ApplyColumnOrder()
{
    if (!list_.m_hWnd)
        return;
    std::vector<int> headerOrder;
    for (const int column : columnOrder_) {
        const auto found = std::find(list_.m_headerMap.begin(), list_.m_headerMap.end(), column);
        if (found != list_.m_headerMap.end())
            headerOrder.push_back(static_cast<int>(found - list_.m_headerMap.begin()));
    }
    if (!headerOrder.empty())
        ListView_SetColumnOrderArray(list_.m_hWnd, static_cast<int>(headerOrder.size()), headerOrder.data());
}

void RightSection::CaptureColumnOrder()
{
    const int shown = list_.m_hWnd ? list_.HeaderCount() : 0;
    // When the header and m_headerMap differ in count, header numbers cannot be turned into
    // columns, and the former order is kept.
    if (shown <= 0 || shown != static_cast<int>(list_.m_headerMap.size()))
        return;
    std::vector<int> headerOrder(static_cast<size_t>(shown), 0);
    if (!ListView_GetColumnOrderArray(list_.m_hWnd, shown, headerOrder.data()))
        return;
    // The shown columns take the header's order in the places the shown
    // columns hold; hidden columns keep theirs.
    size_t next = 0;
    // With the order 0, 3, 1, 2, column 1 hidden and the map 0, 2, 3, a header order of 0, 1, 2
    // gives 0, 2, 1, 3: the hidden column 1 stays in the third place.
    for (int& column : columnOrder_) {
        if (std::find(list_.m_headerMap.begin(), list_.m_headerMap.end(), column) == list_.m_headerMap.end())
            continue;
        const int header = headerOrder[next++];
        if (header >= 0 && header < shown)
            column = list_.m_headerMap[static_cast<size_t>(header)];
    }
}

void RightSection::SaveColumns()
{
    // Without the full set of columns nothing is written, so a panel closed before SetupColumns
    // leaves the stored record alone.
    if (!list_.m_hWnd || list_.m_columns.size() != static_cast<size_t>(kColumnCount))
        return;
    // The header keeps the widths in every view; the list answers 0 outside
    // the details view.
    HWND header = ListView_GetHeader(list_.m_hWnd);
    for (size_t position = 0; header && position < list_.m_headerMap.size(); ++position) {
        HDITEMW item {};
        item.mask = HDI_WIDTH;
        // The header position leads through m_headerMap to the column number. Hidden columns have
        // no header and keep the width they had.
        if (Header_GetItem(header, static_cast<int>(position), &item))
            list_.m_columns[static_cast<size_t>(list_.m_headerMap[position])].width = item.cxy;
    }
    // Brings columnOrder_ up to date with the user's dragging before it is written below.
    CaptureColumnOrder();
    Base::RegistryHelper key;
    if (!key.Open(kColumnsKey, true))
        return;
    std::int32_t stored[kColumnCount * 2] {};
    for (int index = 0; index < kColumnCount; ++index) {
        const ListColumn& column = list_.m_columns[static_cast<size_t>(index)];
        // The counterpart of the reading in SetupColumns, where 1 means right-aligned and anything
        // else left-aligned. Other format bits are masked out and not kept.
        stored[index * 2] = (column.format & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT ? 1 : 0;
        stored[index * 2 + 1] = column.width;
    }
    key.WriteBinary(L"Columns", stored, sizeof(stored));
    std::int32_t order[kColumnCount] {};
    std::copy(columnOrder_.begin(), columnOrder_.end(), order);
    key.WriteBinary(L"Orders", order, sizeof(order));
}

// ---- rows --------------------------------------------------------------------------

int RightSection::GetSelectedListItems(std::vector<int>* rows, HWND list)
{
    // The result tells whether rows was given, not how many rows were found: a missing list window
    // also answers 1, with nothing added. Rows are appended in ascending order to what the vector
    // already holds.
    if (!rows)
        return 0;
    if (!list || !::IsWindow(list))
        return 1;
    for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(list, row, LVNI_SELECTED))
        rows->push_back(row);
    return 1;
}

int RightSection::SelectAll()
{
    if (!list_.m_hWnd)
        return 0;
    // Item -1 addresses the whole list in one call. The \"..\" row is selected as well, which is
    // why DeleteSelection and OnDraggedOut leave it out afterwards.
    ListView_SetItemState(list_.m_hWnd, -1, LVIS_SELECTED, LVIS_SELECTED);
    return list_.GetItemCount();
}

int RightSection::InvertSelection()
{
    if (!list_.m_hWnd)
        return 0;
    const int count = list_.GetItemCount();
    for (int row = 0; row < count; ++row) {
        const UINT selected = ListView_GetItemState(list_.m_hWnd, row, LVIS_SELECTED) & LVIS_SELECTED;
        ListView_SetItemState(list_.m_hWnd, row, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
    }
    // The number of rows gone through, not of those now selected.
    return count;
}

std::wstring RightSection::RowText(int row)
{
    // Longer text is cut at 1023 characters, which also limits what FindRowByName can compare.
    wchar_t text[1024] {};
    ListView_GetItemText(list_.m_hWnd, row, 0, text, 1024);
    return text;
}

bool RightSection::IsFileRow(int row)
{
    MektoListItem* item = RowItem(row);
    if (!item)
        return false;
    // An item of kind kFolder wraps a tree node that may itself be a file, so there the node
    // decides. The kind must be checked before the cast, because just such an item is a
    // NameSpaceListItem.
    if (item->GetKind() == MektoListItem::kEntry)
        return true;
    if (item->GetKind() != MektoListItem::kFolder)
        return false;
    BaseNameSpace* node = static_cast<NameSpaceListItem*>(item)->GetNode();
    return node && !node->IsFolder();
}

bool RightSection::IsEncryptedRow(int row)
{
    GUI::Manager* controller = GUI::GetController();
    // IsFileRow stands before GetRowFileInfo, so file details are asked for file rows alone.
    return controller && IsFileRow(row) && controller->GetRowFileInfo(row).GetCryptType() != 0;
}

int RightSection::FindRowByName(const std::wstring& name)
{
    if (!list_.m_hWnd)
        return -1;
    const int count = list_.GetItemCount();
    for (int row = 0; row < count; ++row) {
        std::wstring text = RowText(row);
        // Encrypted rows show a '*' behind the name. One is left out of the comparison, so the
        // name \"report.txt\" finds the row \"report.txt*\".
        if (!text.empty() && text.back() == L'*')
            text.pop_back();
        if (GUI::SameText(text, name))
            return row;
    }
    return -1;
}

int RightSection::DefaultRunMode()
{
    const EnvironmentManager* settings = GUI::Settings();
    // A program setting of nothing but blanks counts as none.
    const bool hasProgram = settings && !Trimmed(settings->GetString(Option::DefaultProgram)).empty();
    return hasProgram ? PanelController::kRunRegisteredOrDefault : PanelController::kRunRegistered;
}

Base::ResultWord RightSection::OpenSelectedEntry(int mode)
{
    const int row = list_.m_hWnd ? list_.GetNextItem(-1, LVNI_SELECTED) : -1;
    GUI::ViewHandler* views = Views();
    // The row is also checked against the provider's count, in case list and provider are out of
    // step; without a usable row the answer is 512.
    if (row < 0 || !views || row >= views->GetProvider().GetCount())
        return 512;
    EnvironmentManager* settings = GUI::Settings();
    GUI::Manager* controller = GUI::GetController();
    if (settings && controller && !settings->GetBool(Option::DisableExecuteNotification) && IsFileRow(row)) {
        const Common::Helper::FileInfo entry = controller->GetRowFileInfo(row);
        // An entry without a path is judged by its row text. That temporary string lives to the
        // end of the statement, long enough for path to copy it.
        const std::wstring path = entry.GetPath() ? entry.GetPath() : RowText(row).c_str();
        // The part behind the last separator, so that a dot in a folder name is not taken for the
        // extension: \"v1.2\\plan.docx\" gives \"plan.docx\" and then \".docx\".
        const std::wstring name = path.substr(path.find_last_of(L"\\/") == std::wstring::npos
                ? 0 : path.find_last_of(L"\\/") + 1);
        const size_t dot = name.rfind(L'.');
        const std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
        const bool document = std::any_of(std::begin(kDocumentExtensions), std::end(kDocumentExtensions),
            [&](const wchar_t* listed) { return GUI::SameText(extension, listed); });
        // The notice just informs. The entry is run however the dialog is closed, and the tick
        // merely stops later notices.
        if (document) {
            CExecuteNotifyDlg notice;
            notice.DoModal();
            if (notice.dontShow)
                settings->GetStorage().SetBool(Option::DisableExecuteNotification, 1);
        }
    }
    return ThePanelController().RunEntries(row, mode);
}

int RightSection::ShowProperties()
{
    PanelController& controller = ThePanelController();
    const int row = list_.m_hWnd ? list_.GetNextItem(-1, LVNI_SELECTED) : -1;
    // Entry properties need exactly one selected file row and the focus in the list. Two selected
    // rows, a folder or the focus in the tree lead to the archive's properties.
    if (row >= 0 && list_.GetSelectedCount() == 1 && ::GetFocus() == list_.m_hWnd && IsFileRow(row))
        controller.ShowEntryProperties(row);
    else
        controller.ShowArchiveProperties();
    return 1;
}

Base::ResultWord RightSection::BeginRename()
{
    const int row = list_.m_hWnd ? list_.GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0)
        return 512;
    // A list view starts a label edit only while it has the focus.
    list_.SetFocus();
    ListView_EditLabel(list_.m_hWnd, row);
    return 1;
}

// ---- deleting ----------------------------------------------------------------------

bool RightSection::CoversWholeArchive(const std::vector<int>& selected)
{
    GUI::ViewHandler* views = Views();
    GUI::Manager* controller = GUI::GetController();
    if (!views || !controller || selected.empty())
        return false;
    // First condition: the selection takes in each row shown, the parent row not counted.
    if (static_cast<int>(selected.size()) != list_.GetItemCountExceptParent())
        return false;
    const std::uint32_t view = views->GetView();
    // In views 1 and 2 the tree says nothing about the rows, so their number is compared with the
    // root's whole entry list.
    if (view == 1 || view == 2)
        return views->GetRoot().GetEntryList().GetCount() == selected.size();
    MektoTreeCtrl* tree = controller->GetFolderTree();
    if (!tree || !tree->m_hWnd)
        return false;
    const HTREEITEM root = tree->GetRootItem();
    // Climbs from the shown folder to the root; at each step the parent must hold this one child
    // and nothing else. With root, a and b nested, selecting everything in b covers the archive if
    // a holds just b and the root just a. The tree's own child count is tested first, as
    // HoldsOneChild may have to load files.
    for (HTREEITEM item = tree->GetSelectedItem(); item && item != root;) {
        const HTREEITEM parent = tree->GetParentItem(item);
        if (!parent || tree->GetChildCount(parent) != 1 ||
            !HoldsOneChild(reinterpret_cast<BaseNameSpace*>(tree->GetItemData(parent))))
            return false;
        item = parent;
    }
    // With no folder selected the loop does not run, and this keeps the answer at false. With the
    // root selected the loop is skipped too, and the answer is true.
    return tree->GetSelectedItem() != nullptr;
}

Base::ResultWord RightSection::DeleteSelection(CWnd* owner)
{
    GUI::Manager* controller = GUI::GetController();
    // Done before the selection is read, so the rows collected below are those present after the
    // page change.
    if (controller && controller->GetMainFrame())
        controller->GetMainFrame()->GetLeftSection().EnsureFolderPage();
    HWND boxOwner = owner && owner->m_hWnd ? owner->m_hWnd : m_hWnd;

    std::vector<int> selected;
    GetSelectedListItems(&selected, list_.m_hWnd);
    // The parent row is no entry and must not reach the controller.
    std::vector<int> entries;
    for (const int row : selected)
        if (Trimmed(RowText(row)) != L"..")
            entries.push_back(row);

    PanelController& panelController = ThePanelController();
    // Asked with the entries rather than the raw selection, so a selected \"..\" does not spoil
    // the comparison. Emptying the archive becomes deleting its file, with a question of its own.
    if (CoversWholeArchive(entries)) {
        if (QuestionBox(boxOwner, IDS_RS_ASK_DELETE_ARCHIVE) != IDYES)
            return 1;
        return panelController.DeleteArchiveFile();
    }
    // Nothing selected, or just the parent row: ends without a question. The answer 1 is the same
    // as after a No.
    if (selected.empty() || (selected.size() == 1 && entries.empty()))
        return 1;
    if (QuestionBox(boxOwner, IDS_NA_ASK_DELETE) != IDYES)
        return 1;
    if (entries.empty())
        return 1;
    return panelController.DeleteSelectedEntries(entries);
}

// ---- renaming ----------------------------------------------------------------------

LRESULT RightSection::OnBeginLabelEdit(NMLVDISPINFOW* info)
{
    // Cleared first, so that a refused edit leaves no name of an earlier row behind.
    renameOrigin_ = {};
    HWND edit = ListView_GetEditControl(list_.m_hWnd);
    const std::wstring text = Trimmed(edit ? WindowText(edit) : RowText(info->item.iItem));
    // A result other than 0 makes the list view cancel the edit; the parent row cannot be renamed.
    if (text.empty() || text == L"..")
        return 1;
    renameOrigin_.first = text;
    const int row = info->item.iItem;
    // The '*' is a mark and not part of the name. It is removed from both the remembered name and
    // the editor, so that an unchanged name still compares equal in OnEndLabelEdit.
    if (IsEncryptedRow(row) && text.back() == L'*') {
        renameOrigin_.first.pop_back();
        if (edit)
            ::SetWindowTextW(edit, renameOrigin_.first.c_str());
    }
    MektoListItem* item = RowItem(row);
    if (edit && item && item->GetKind() == MektoListItem::kFolder && IsFileRow(row)) {
        const size_t dot = renameOrigin_.first.rfind(L'.');
        // Just the name before the extension is selected: \"photo.jpg\" has its dot at 5, so
        // characters 0 to 4. With the dot at 0, as in \".profile\", the selection is left alone.
        if (dot != std::wstring::npos && dot > 0) {
            SelectNameInEditor(static_cast<int>(dot));
            // Some list views select the whole text once the edit starts:
            // the name is selected again after that.
            PostMessage(kSelectNameMessage, static_cast<WPARAM>(dot), 0);
        }
    }
    return 0;
}

void RightSection::OnEndLabelEdit(NMLVDISPINFOW* info)
{
    // The list view passes null when the edit was cancelled.
    if (!info->item.pszText)
        return;
    if (!ThePanelController().CanModifyArchive(PanelController::kCanRename))
        return;
    const std::wstring text = Trimmed(info->item.pszText);
    if (text.empty())
        return;
    const int row = info->item.iItem;
    // Catches \".\" and \"..\", which Windows reserves for folders, along with longer runs of
    // dots.
    const bool onlyDots = text.find_first_not_of(L'.') == std::wstring::npos;
    if (onlyDots || HasRefusedCharacter(text) || (text == L"*" && IsEncryptedRow(row))) {
        ::MessageBoxW(m_hWnd, Base::LoadResourceText(IDS_WRONG_FILENAME).c_str(),
            Base::LoadResourceText(IDS_APP_TITLE).c_str(), MB_ICONERROR);
        // Posted, so that the new edit starts after the present one has ended.
        list_.PostMessage(LVM_EDITLABELW, static_cast<WPARAM>(row), 0);
        return;
    }
    const int holder = FindRowByName(text);
    // Finding the row itself is no clash; that happens when the name was left as it was.
    if (holder >= 0 && holder != row) {
        const std::wstring message = FormatMessageArgs(Base::LoadResourceText(IDS_NA_NAME_EXISTS).c_str(),
            text.c_str());
        ::MessageBoxW(m_hWnd, message.c_str(), Base::LoadResourceText(IDS_APP_TITLE).c_str(), MB_ICONERROR);
        return;
    }
    if (::GetCapture() == list_.m_hWnd)
        ::ReleaseCapture();
    // An unchanged name, compared without its '*', costs no change to the archive.
    if (text != renameOrigin_.first)
        ThePanelController().RenameEntry(row, text);
}

void RightSection::SelectNameInEditor(int end)
{
    // The editor may be gone by the time kSelectNameMessage arrives; nothing happens then.
    HWND edit = list_.m_hWnd ? ListView_GetEditControl(list_.m_hWnd) : nullptr;
    if (!edit)
        return;
    ::SendMessageW(edit, EM_SETSEL, 0, end);
    ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

// ---- context menu ------------------------------------------------------------------

HMENU RightSection::BuildContextMenu()
{
    // The returned menu belongs to the caller, which destroys it. The entries are in its first
    // submenu; without that the menu is destroyed here.
    HMENU menu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_LIST_MENU));
    HMENU items = menu ? ::GetSubMenu(menu, 0) : nullptr;
    if (!items) {
        if (menu)
            ::DestroyMenu(menu);
        return nullptr;
    }
    ArchiveManager* archives = GUI::Archives();
    if (ThePanelController().IsArchiveOpen() && archives) {
        std::wstring path = archives->GetCurrentArchivePath();
        const size_t dot = path.rfind(L'.');
        const size_t slash = path.rfind(L'\\');
        // A dot counts just behind the last backslash: \"C:\\data\\photos.zip\" becomes
        // \"C:\\data\\photos\", while \"C:\\v1.2\\photos\" stays whole. The backslash added next
        // marks it as a folder. With an archive open, the entry at position 4 is changed before
        // entries 1 and 0 go, since deleting moves up those behind.
        if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
            path.erase(dot);
        path += L'\\';
        CompactPath(path, 40);
        const std::wstring text =
            FormatMessageArgs(Base::LoadResourceText(IDS_RS_EXTRACT_TO).c_str(), path.c_str());
        ::ModifyMenuW(items, 4, MF_BYPOSITION | MF_STRING, ID_LIST_EXTRACT_NAMED, text.c_str());
        ::DeleteMenu(items, 1, MF_BYPOSITION);
        ::DeleteMenu(items, 0, MF_BYPOSITION);
    } else {
        // Without an archive just the first two entries remain. Position 2 is deleted again and
        // again, as the next entry moves into it.
        while (::GetMenuItemCount(items) > 2)
            ::DeleteMenu(items, 2, MF_BYPOSITION);
    }
    return menu;
}

void RightSection::ShowContextMenu(CPoint point)
{
    // The chosen command goes to the main window, not to this panel. TrackPopupMenu returns once
    // the menu is closed, so it can be destroyed right after.
    HMENU menu = BuildContextMenu();
    if (!menu)
        return;
    ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_LEFTBUTTON, point.x, point.y, 0, MainWindowOf(m_hWnd), nullptr);
    ::DestroyMenu(menu);
}

// ---- preview notice ----------------------------------------------------------------

void RightSection::CreatePreviewNotice()
{
    if (!m_hWnd)
        return;
    if (!notice_)
        notice_ = std::make_unique<NotificationCtrl>();
    // The object and its window are made once; later calls end here. The window starts hidden, as
    // WS_VISIBLE is not among its styles.
    if (notice_->m_hWnd)
        return;
    const wchar_t* noticeClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
        ::LoadCursorW(nullptr, IDC_ARROW), nullptr);
    CRect client;
    GetClientRect(&client);
    // lfHeight is negative when it gives the character height, hence abs. A font of -12 makes the
    // notice 30 pixels high.
    const int height = std::abs(notice_->m_titleFont.Description().lfHeight) * 5 / 2;
    // Ends above the bottom line: a client height of 400 and a notice of 30 give 369 to 399.
    const CRect area(0, client.bottom - 1 - height, client.right, client.bottom - 1);
    if (!notice_->CreateEx(0, noticeClass, L"", WS_CHILD, area, this, IDC_RS_PREVIEW_NOTICE))
        return;
    const RECT margins {0, area.top, 0, 1};
    AddAnchor(IDC_RS_PREVIEW_NOTICE, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom,
        &margins);
}

void RightSection::PlaceListAbove(int bottom)
{
    if (!list_.m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    list_.MoveWindow(0, 0, client.Width(), std::max(0, bottom));
    // The anchor takes the new size as its base. Otherwise the next resize would work from the old
    // one and lay the list over the notice.
    if (LayoutAnchor* anchor = FindAnchor(IDC_RS_LIST))
        RecaptureAnchor(*anchor);
}

void RightSection::ShowPreviewNotice()
{
    CreatePreviewNotice();
    // A notice already visible is left alone, so repeated refreshes do not start its time again.
    if (!notice_ || !notice_->m_hWnd || notice_->IsWindowVisible())
        return;
    notice_->SetWindowText(Base::LoadResourceText(IDS_RS_PREVIEW_AVAILABLE).c_str());
    notice_->SetMessageText(Base::LoadResourceText(IDS_RS_PREVIEW_DETAILS).c_str());
    CRect area;
    notice_->GetWindowRect(&area);
    // GetWindowRect answers in screen coordinates, while PlaceListAbove expects the panel's own.
    ScreenToClient(&area);
    PlaceListAbove(area.top - 1);
    notice_->ShowWindow(SW_SHOW);
    SetTimer(kNoticeTimer, kNoticeMilliseconds, nullptr);
}

void RightSection::HidePreviewNotice()
{
    // Stopped before the checks, so no timer is left running even if the notice is already hidden.
    // The timer, the close button and a refresh all end up here.
    if (m_hWnd)
        KillTimer(kNoticeTimer);
    if (!notice_ || !notice_->m_hWnd || !notice_->IsWindowVisible())
        return;
    notice_->ShowWindow(SW_HIDE);
    CRect client;
    GetClientRect(&client);
    // The list gets its full height back, less the pixel of the bottom line.
    PlaceListAbove(client.bottom - 1);
}

// ---- messages ----------------------------------------------------------------------

void RightSection::OnDraggedOut(LPARAM dataSource)
{
    std::vector<int> selected;
    GetSelectedListItems(&selected, list_.m_hWnd);
    PanelDragOut request;
    for (const int row : selected)
        if (Trimmed(RowText(row)) != L"..")
            request.rows.push_back(row);
    // Dragging just the parent row asks for nothing.
    if (request.rows.empty())
        return;
    request.sourceKind = PanelDragOut::kFromList;
    request.dataSource = reinterpret_cast<DataSource*>(dataSource);
    request.wholeArchive = FALSE;
    ThePanelController().ExtractForDragOut(request);
}

void RightSection::PaintBottomRow()
{
    PAINTSTRUCT paint {};
    // BeginPaint also validates the window; without it WM_PAINT would come again and again.
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    CRect client;
    GetClientRect(&client);
    const RECT row {client.left, client.bottom - 1, client.right, client.bottom};
    HBRUSH line = ::CreateSolidBrush(RGB(204, 212, 221));
    ::FillRect(dc, &row, line);
    ::DeleteObject(line);
    ::EndPaint(m_hWnd, &paint);
}

LRESULT RightSection::OnListNotify(NMHDR* header)
{
    switch (header->code) {
    case NM_DBLCLK:
        // Reached by real double clicks and by those PreTranslateMessage makes up for Enter and
        // Backspace.
        OpenSelectedEntry(DefaultRunMode());
        return 1;
    case LVN_KEYDOWN: {
        const auto* key = reinterpret_cast<NMLVKEYDOWN*>(header);
        if (key->wVKey == VK_RETURN) {
            OpenSelectedEntry(DefaultRunMode());
        } else if (key->wVKey == VK_DELETE) {
            PanelController& controller = ThePanelController();
            // The key does nothing in an archive that cannot be changed, so the user is not asked
            // a question in vain.
            if (controller.IsArchiveOpen() && controller.CanModifyArchive(PanelController::kCanDelete))
                DeleteSelection(this);
        }
        return 0;
    }
    case LVN_BEGINLABELEDITW:
        return OnBeginLabelEdit(reinterpret_cast<NMLVDISPINFOW*>(header));
    case LVN_ENDLABELEDITW:
        OnEndLabelEdit(reinterpret_cast<NMLVDISPINFOW*>(header));
        return 0;
    default:
        // -1 means not handled and sends WindowProc on to the base class; no handled case may
        // return it.
        return -1;
    }
}

LRESULT RightSection::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->idFrom == IDC_RS_LIST && header->hwndFrom == list_.m_hWnd) {
            const LRESULT result = OnListNotify(header);
            if (result != -1)
                return result;
        } else if (header->idFrom == IDC_RS_PREVIEW_NOTICE) {
            if (header->code == NotificationCtrl::kCloseClicked)
                HidePreviewNotice();
            else if (header->code == NotificationCtrl::kMessageClicked)
                ThePanelController().OpenResource(IDS_RS_PREVIEW_ADDRESS);
            return 0;
        }
        break;
    }
    case WM_DRAG_DROPPING:
        OnDraggedOut(lParam);
        return 0;
    case WM_FILES_DROPPED:
        // The names come from the list, not from the message. Other values of wParam are taken
        // without action.
        if (wParam == 2)
            ThePanelController().HandleDroppedFiles(list_.DroppedNames(), 2);
        return 0;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == list_.m_hWnd) {
            // The GET_ macros keep the sign, as coordinates are negative on a screen left of or
            // above the main one.
            ShowContextMenu(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            return 0;
        }
        break;
    case WM_PAINT:
        PaintBottomRow();
        return 0;
    case kFocusMessage:
        list_.SetFocus();
        return 0;
    case kSelectNameMessage:
        SelectNameInEditor(static_cast<int>(wParam));
        return 0;
    case kSelectFirstMessage:
        if (list_.m_hWnd && list_.GetItemCount() > 0) {
            // Row -1 clears selection and focus throughout the list first, so that row 0 ends up
            // as the single selected one.
            ListView_SetItemState(list_.m_hWnd, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
            ListView_SetItemState(list_.m_hWnd, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        list_.SetFocus();
        return 0;
    case kRefreshMessage: {
        PanelController& controller = ThePanelController();
        // Judged anew at each refresh, so the notice goes away when the archive is closed or
        // thumbnails are no longer allowed.
        if (controller.IsArchiveOpen() && controller.AreThumbnailsAllowed())
            ShowPreviewNotice();
        else
            HidePreviewNotice();
        return 0;
    }
    case WM_TIMER:
        if (wParam == kNoticeTimer)
            HidePreviewNotice();
        break;
    default:
        break;
    }
    return BaseDialog::WindowProc(message, wParam, lParam);
}

BOOL RightSection::PreTranslateMessage(MSG* msg)
{
    // Messages for windows outside this panel go on untouched.
    if (!m_hWnd || !list_.m_hWnd || !msg->hwnd || (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)))
        return FALSE;
    HWND edit = ListView_GetEditControl(list_.m_hWnd);
    // TRUE swallows the character. The test for 0 is needed because wcschr also finds the string's
    // terminating null.
    if (msg->message == WM_CHAR && edit && msg->hwnd == edit)
        return wcschr(kRefusedCharacters, static_cast<wchar_t>(msg->wParam)) != nullptr && msg->wParam != 0;
    if (msg->message != WM_KEYDOWN)
        return FALSE;
    switch (msg->wParam) {
    case VK_TAB:
        // Tab in the label editor is left alone. From the list, the main window is told to move
        // the focus, with 0 when Shift is down and 1 otherwise.
        if (msg->hwnd != list_.m_hWnd)
            return FALSE;
        ::SendMessageW(MainWindowOf(m_hWnd), kFocusMessage, IsShiftDown() ? 0 : 1, 0);
        return TRUE;
    case VK_DELETE:
        ::IsDialogMessageW(m_hWnd, msg);
        // IsDialogMessageW has already dispatched the key, so TRUE keeps it from being handled a
        // second time.
        return TRUE;
    case VK_RETURN: {
        // Enter in the label editor must pass, since it ends the edit there.
        if (msg->hwnd != list_.m_hWnd || ::GetFocus() != list_.m_hWnd)
            return FALSE;
        NMITEMACTIVATE activate {};
        // Window and id must be those WindowProc checks for, or the made-up double click would not
        // reach OnListNotify. TRUE below keeps the key from the list, whose LVN_KEYDOWN would open
        // the entry again.
        activate.hdr = {list_.m_hWnd, IDC_RS_LIST, static_cast<UINT>(NM_DBLCLK)};
        activate.iItem = list_.GetNextItem(-1, LVNI_SELECTED);
        SendMessage(WM_NOTIFY, IDC_RS_LIST, reinterpret_cast<LPARAM>(&activate));
        return TRUE;
    }
    case VK_BACK: {
        // Backspace goes up a folder just when the first row is the parent row. During a label
        // edit it must go on deleting characters.
        if (msg->hwnd != list_.m_hWnd || edit || list_.GetItemCount() == 0 || Trimmed(RowText(0)) != L"..")
            return FALSE;
        // OpenSelectedEntry goes by the selection and not by iItem, so the parent row is made the
        // one selected row first.
        ListView_SetItemState(list_.m_hWnd, -1, 0, LVIS_SELECTED);
        ListView_SetItemState(list_.m_hWnd, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        NMITEMACTIVATE activate {};
        activate.hdr = {list_.m_hWnd, IDC_RS_LIST, static_cast<UINT>(NM_DBLCLK)};
        activate.iItem = 0;
        SendMessage(WM_NOTIFY, IDC_RS_LIST, reinterpret_cast<LPARAM>(&activate));
        return TRUE;
    }
    default:
        return FALSE;
    }
}
