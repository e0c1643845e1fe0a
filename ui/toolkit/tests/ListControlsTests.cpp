// The owner-data lists over test providers, driven by the notifications and
// messages Windows sends; the report list, the path combo and the name edit.

#include "ui/toolkit/PathControls.h"
#include "ui/toolkit/ReportList.h"
#include "ui/toolkit/VirtualList.h"

#include "platform/tests/DialogTestSetup.h"
#include "platform/tests/Screenshot.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace MektoTest;

// The tip picture test passes a mouse move through this object's PreTranslateMessage, so the
// application object has to exist before any test runs.
CDialogTestApp theApp;
DialogEnvironment environment;

// The build has to define MEKTO_BINARY_DIR as a wide string literal, since a narrow one does not
// convert to std::wstring.
std::wstring ShotFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\ui-shots";
}

// Rows of three columns, generated or given, counting what the list asks.
class TestProvider : public VirtualListItemProvider {
public:
    // Without names the provider reports this many rows and GetText makes up their text, so 200000
    // rows need no storage. Once there are names, their count replaces the number.
    explicit TestProvider(int generated = 0) : m_generated(generated) {}
    explicit TestProvider(std::vector<std::wstring> names) : m_names(std::move(names)) {}

    // Each Sort call is appended as column and direction. The rows themselves are never reordered,
    // so the tests check the calls and not an order of names.
    std::vector<std::pair<int, BOOL>> sorts;
    int textCalls = 0;
    int highestRowAsked = -1;
    // Latches to TRUE at the first text request that comes before any Sort call, and a later Sort
    // does not reset it.
    BOOL textAskedBeforeSort = FALSE;

    void Sort(int column, BOOL ascending) override { sorts.emplace_back(column, ascending); }
    const wchar_t* GetText(int row, int column) override
    {
        ++textCalls;
        if (sorts.empty())
            textAskedBeforeSort = TRUE;
        // Starts at -1, so row 0 already counts as a request. The maximum shows how far down the
        // list has looked.
        highestRowAsked = std::max(highestRowAsked, row);
        if (!m_names.empty())
            m_text = column == 0 ? m_names[static_cast<size_t>(row)] : L"column " + std::to_wstring(column);
        else
            m_text = L"row " + std::to_wstring(row) + L" column " + std::to_wstring(column);
        // The pointer leads into m_text, which the next GetText call overwrites. A caller that
        // needs two texts at once has to copy the first.
        return m_text.c_str();
    }
    int GetCount() override { return m_names.empty() ? m_generated : static_cast<int>(m_names.size()); }
    int GetIcon(int) override { return 0; }

private:
    int m_generated = 0;
    std::vector<std::wstring> m_names;
    std::wstring m_text;
};

// Overrides the notification hook to count its calls, which lets a test tell a real change of view
// mode from a request for the mode already set.
class CountingList : public MektoVirtualListCtrl {
public:
    int viewModeChanges = 0;
    void OnViewModeChanged() override { ++viewModeChanges; }
};

// A visible parent with an owner-data list in details view and three columns.
struct ShownList {
    // The parent is 20 pixels wider than the list, which leaves a margin of 10 on both sides. At
    // the default width the list spans 10 to 430 and is 300 pixels high, room for far fewer than
    // 100 rows.
    explicit ShownList(int width = 420)
    {
        parent.CreateEx(0, nullptr, L"lists", WS_POPUP | WS_VISIBLE, CRect(40, 40, 40 + width + 20, 360), nullptr, 0);
        created = list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
            CRect(10, 10, 10 + width, 310), &parent, 100);
        // Text widths, and with them the question whether a cell is cut off, depend on the font,
        // so the list gets a stock font and not whatever it would start with.
        list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        list.SuspendColumnUpdates();
        // The three widths add up to 370 pixels, so all columns fit into the default 420 without
        // scrolling sideways. Later tests rely on the 160 and the 90.
        list.AddColumn(-1, L"Name", LVCFMT_LEFT, 160);
        list.AddColumn(-1, L"Size", LVCFMT_RIGHT, 90);
        list.AddColumn(-1, L"Type", LVCFMT_LEFT, 120);
        list.ResumeColumnUpdates();
    }
    // Destroys the windows while both C++ objects are still whole, so their overridden handlers
    // can still run. The child goes before its parent.
    ~ShownList()
    {
        list.DestroyWindow();
        parent.DestroyWindow();
    }
    // A notification from the list's header, as Windows sends it to the list.
    LRESULT HeaderNotify(UINT code, int item, HDITEMW* hd = nullptr)
    {
        // The header is a child of the list, so its notifications go to the list and not to the
        // parent. Fields not set here stay zero, and hd may be null for codes that carry no item
        // data, such as a click.
        NMHEADERW header {};
        header.hdr.hwndFrom = list.GetHeaderCtrl();
        header.hdr.idFrom = 0;
        header.hdr.code = code;
        header.iItem = item;
        header.pitem = hd;
        return list.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }
    // A notification of the list, as Windows sends it to the parent.
    LRESULT ListNotify(NMHDR& header)
    {
        // The id matches the 100 given to Create. The parent is a plain CWnd without handlers of
        // its own, so the answer comes from the list through MFC's message reflection. The header
        // must be the first member of the full notification structure, because its address is sent
        // as the address of the whole.
        header.hwndFrom = list.m_hWnd;
        header.idFrom = 100;
        return parent.SendMessage(WM_NOTIFY, 100, reinterpret_cast<LPARAM>(&header));
    }
    // Reads the arrow back from the real header control, not from the list's own record. The
    // result is 0 for a column without an arrow, and also when the column does not exist, since
    // the format then stays zero.
    DWORD ArrowOf(int column)
    {
        HDITEMW item {};
        item.mask = HDI_FORMAT;
        ::SendMessageW(list.GetHeaderCtrl(), HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
        return static_cast<DWORD>(item.fmt & (HDF_SORTUP | HDF_SORTDOWN));
    }
    CWnd parent;
    CountingList list;
    BOOL created = FALSE;
};

TEST(VirtualListTest, AsksOnlyForShownRowsAndRefreshReturnsToTheTop)
{
    ShownList shown;
    ASSERT_TRUE(shown.created);
    TestProvider provider(200000);
    shown.list.SetProvider(&provider);
    // Paints at once instead of waiting for a message loop, so the provider has been asked for its
    // visible rows before the counters are checked.
    shown.list.UpdateWindow();
    EXPECT_EQ(200000, shown.list.GetItemCount());
    EXPECT_GT(provider.textCalls, 0);
    EXPECT_LT(provider.highestRowAsked, 100) << "rows far below the window were asked for";

    // Selection, focus and scroll position are all moved away from their starting state first, so
    // the checks after Refresh prove that it resets each of them.
    shown.list.SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    shown.list.EnsureVisible(150000, FALSE);
    EXPECT_GT(shown.list.GetTopIndex(), 1000);
    shown.list.Refresh();
    EXPECT_EQ(0, shown.list.GetTopIndex());
    EXPECT_EQ(0u, shown.list.GetSelectedCount());
    EXPECT_EQ(-1, shown.list.GetNextItem(-1, LVNI_FOCUSED));

    // Null keeps the old row count.
    shown.list.SetProvider(nullptr);
    // Detaching works on both sides: the provider forgets its owner, although the list goes on
    // showing its old row count.
    EXPECT_EQ(nullptr, provider.GetOwner());
    EXPECT_EQ(200000, shown.list.GetItemCount());
}

TEST(VirtualListTest, AProviderAttachedWhileASortColumnIsSetIsSortedBeforeItShows)
{
    ShownList shown;
    ASSERT_TRUE(shown.created);
    // The sort column is chosen while no provider is attached, so there is nothing to sort yet.
    // SetProvider has to make up for it before the first paint, or the rows would appear in
    // unsorted order.
    shown.list.SetSortColumn(1);
    TestProvider provider(50);
    shown.list.SetProvider(&provider);
    ASSERT_FALSE(provider.sorts.empty());
    EXPECT_EQ(std::make_pair(1, TRUE), provider.sorts[0]);
    shown.list.UpdateWindow();
    EXPECT_FALSE(provider.textAskedBeforeSort);
    // The cast yields the interface part of the list object, whose address can differ from that of
    // the list itself, so the comparison is made between pointers of the same type.
    EXPECT_EQ(static_cast<VirtualListCtrlIntf*>(&shown.list), provider.GetOwner());
}

TEST(VirtualListTest, HeaderClicksSortArrowsAndViewModes)
{
    ShownList shown;
    ASSERT_TRUE(shown.created);
    TestProvider provider(20);
    shown.list.SetProvider(&provider);

    struct Click {
        int column;
        int sortColumn;
        BOOL ascending;
    };
    // A click on the current sort column flips the direction, and a click on another column starts
    // ascending. Column 1 therefore runs TRUE, FALSE, TRUE, FALSE, and column 2 then begins with
    // TRUE although the last direction was FALSE.
    for (const Click& c : {Click {1, 1, TRUE}, Click {1, 1, FALSE}, Click {1, 1, TRUE}, Click {1, 1, FALSE},
             Click {2, 2, TRUE}}) {
        SCOPED_TRACE(c.column);
        shown.HeaderNotify(HDN_ITEMCLICKW, c.column);
        EXPECT_EQ(c.sortColumn, shown.list.GetSortColumn());
        EXPECT_EQ(c.ascending, shown.list.IsSortAscending());
        EXPECT_EQ(std::make_pair(c.sortColumn, c.ascending), provider.sorts.back());
        EXPECT_EQ(static_cast<DWORD>(c.ascending ? HDF_SORTUP : HDF_SORTDOWN), shown.ArrowOf(c.sortColumn));
        // Column 0 is never clicked, so an arrow there would mean that the list marks the wrong
        // header item.
        EXPECT_EQ(0u, shown.ArrowOf(0));
    }

    // Column 9 lies outside the three columns and turns sorting off. The list stores -1, tells the
    // provider so with another Sort call, and takes the arrow away from column 2.
    shown.list.SetSortColumn(9);
    EXPECT_EQ(-1, shown.list.GetSortColumn());
    EXPECT_EQ(std::make_pair(-1, TRUE), provider.sorts.back());
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(0u, shown.ArrowOf(column));

    // An unknown mode falls back to large icons. The list started in details view, so this counts
    // as one change.
    shown.list.SetViewMode(7);
    EXPECT_EQ(static_cast<DWORD>(LVS_ICON), shown.list.GetStyle() & LVS_TYPEMASK);
    EXPECT_EQ(kViewLargeIcons, shown.list.GetViewMode());
    EXPECT_EQ(1, shown.list.viewModeChanges);
    shown.list.SetViewMode(kViewLargeIcons);
    EXPECT_EQ(1, shown.list.viewModeChanges) << "the current mode changes nothing";
    for (const int mode : {kViewSmallIcons, kViewList, kViewDetails}) {
        shown.list.SetViewMode(mode);
        EXPECT_EQ(mode, shown.list.GetViewMode());
    }
}

TEST(VirtualListTest, ListViewColumnWidthsParentRowsAndTypeAhead)
{
    ShownList shown;
    ASSERT_TRUE(shown.created);
    TestProvider shortNames(std::vector<std::wstring> {L"a", L"bb", L"ccc"});
    shown.list.SetViewMode(kViewList);
    // Sets a width below the lower limit, so the 100 expected next has to come from SetProvider
    // and cannot be left over.
    shown.list.SetColumnWidth(0, 40);
    shown.list.SetProvider(&shortNames);
    // In list view the width follows the longest text, held between 100 and 500 pixels. Three
    // letters need less than 100 and get the lower limit; the 150 wide letters below need more
    // than 600 and get the upper one.
    EXPECT_EQ(100, shown.list.GetColumnWidth(0));

    TestProvider wide(std::vector<std::wstring> {L"a", std::wstring(150, L'W')});
    // Checks the premise with the list's own font: if the text were narrower than 500 pixels, the
    // upper limit would not be tested.
    ASSERT_GT(shown.list.SendMessage(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(std::wstring(150, L'W').c_str())), 600);
    shown.list.SetProvider(&wide);
    EXPECT_EQ(500, shown.list.GetColumnWidth(0));
    shown.list.SetViewMode(kViewDetails);

    TestProvider withParent(std::vector<std::wstring> {L"..", L"a", L"b"});
    shown.list.SetProvider(&withParent);
    // The row named \"..\" stands for the parent folder and is left out of both counts. Of three
    // rows two remain; selecting row 0 alone counts as 0, and rows 0 and 2 together count as 1.
    EXPECT_EQ(2, shown.list.GetItemCountExceptParent());
    shown.list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(0, shown.list.GetSelectedCountExceptParent());
    shown.list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(1, shown.list.GetSelectedCountExceptParent());

    TestProvider typed(std::vector<std::wstring> {L"Abc", L"x", L"abd"});
    shown.list.SetProvider(&typed);
    NMLVFINDITEMW find {};
    find.hdr.code = LVN_ODFINDITEMW;
    // The search starts at row 1, where \"x\" does not match, and finds \"abd\" at row 2. From row
    // 3, one past the end, it starts over at row 0 and finds \"Abc\", which also shows that case
    // is ignored.
    find.iStart = 1;
    find.lvfi.flags = LVFI_STRING | LVFI_PARTIAL;
    find.lvfi.psz = L"ab";
    EXPECT_EQ(2, shown.ListNotify(find.hdr));
    find.iStart = 3;
    EXPECT_EQ(0, shown.ListNotify(find.hdr)) << "a start beyond the rows begins at row 0";
    // Only text searches are answered. A search by item data gets -1, the list view's reply for
    // nothing found.
    find.lvfi.flags = LVFI_PARAM;
    EXPECT_EQ(-1, shown.ListNotify(find.hdr));
    // With no rows there is no row 0 to start over from, so the search has to end with -1 even
    // though iStart is still 3.
    TestProvider empty(0);
    shown.list.SetProvider(&empty);
    find.lvfi.flags = LVFI_STRING;
    EXPECT_EQ(-1, shown.ListNotify(find.hdr));
}

TEST(VirtualListTest, HiddenColumnsKeepProviderNumbersAndDividerDragsStoreTheirWidth)
{
    ShownList shown;
    ASSERT_TRUE(shown.created);
    TestProvider provider(5);
    shown.list.SetProvider(&provider);
    // Changing the record alone does not touch the header; ApplyColumns carries the change over to
    // it.
    shown.list.m_columns[0].visible = FALSE;
    shown.list.ApplyColumns();
    EXPECT_EQ(2, shown.list.HeaderCount());
    // The map leads from header position to provider column. With column 0 hidden, position 0
    // means column 1 and position 1 means column 2, so the text at position 1 of row 3 is \"row 3
    // column 2\".
    EXPECT_EQ((std::vector<int> {1, 2}), shown.list.m_headerMap);
    EXPECT_STREQ(L"row 3 column 2", shown.list.GetItemText(3, 1).GetString());
    int column = 0;
    shown.list.MapColumnToData(&column);
    EXPECT_EQ(1, column);
    // Position 5 is beyond the two entries of the map and becomes -1, so a caller has to check the
    // result before using it as an index.
    column = 5;
    shown.list.MapColumnToData(&column);
    EXPECT_EQ(-1, column);

    HDITEMW width {};
    width.mask = HDI_WIDTH;
    width.cxy = 123;
    // The header reports its own position 1, which the map turns into column 2. That column takes
    // the 123 pixels, while column 1 keeps its 90; storing by position would change the wrong one.
    shown.HeaderNotify(HDN_ENDTRACKW, 1, &width);
    EXPECT_EQ(123, shown.list.m_columns[2].width);
    EXPECT_EQ(90, shown.list.m_columns[1].width);
    shown.HeaderNotify(HDN_ENDTRACKW, 4, &width);
    EXPECT_EQ(160, shown.list.m_columns[0].width) << "a column outside the map changes nothing";
}

// The screen point at the middle of a cell's label.
CPoint CellCentre(CListCtrl& list, int row, int column, CRect* cell)
{
    // The message reads its input from the rectangle it fills: top carries the column and left the
    // part wanted. Asking for the label matters for column 0, whose full bounds would cover the
    // entire row. The cell comes back in client coordinates, the returned point in screen
    // coordinates.
    cell->top = column;
    cell->left = LVIR_LABEL;
    list.SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(cell));
    CPoint centre = cell->CenterPoint();
    list.ClientToScreen(&centre);
    return centre;
}

// Asks a list for the tip text of the cell under the cursor as the tool-tip
// control does; empty when it gives none.
std::wstring AskTipText(CListCtrl& list, HWND tip, UINT_PTR tool)
{
    // The structure starts zeroed, so lpszText stays null when the list does not answer, and that
    // becomes the empty string. The cursor has to be on the cell before the call, because the tool
    // id alone does not place it there.
    NMTTDISPINFOW request {};
    request.hdr.hwndFrom = tip;
    request.hdr.idFrom = tool;
    request.hdr.code = TTN_NEEDTEXTW;
    list.SendMessage(WM_NOTIFY, tool, reinterpret_cast<LPARAM>(&request));
    return request.lpszText ? request.lpszText : L"";
}

TEST(VirtualListTest, CutOffCellsGetTheirTextAsATipOnTheCellAndFocusMarksRowZero)
{
    ShownList shown;
    ASSERT_TRUE(shown.created);
    TestProvider provider(std::vector<std::wstring> {L"short", L"a name far too long for its narrow column.txt"});
    shown.list.SetProvider(&provider);
    // At 80 pixels the long name in row 1 is cut off, while column 1 keeps its 90 pixels, enough
    // for the text \"column 1\".
    shown.list.SetColumnWidth(0, 80);
    HWND tip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, shown.parent.m_hWnd, nullptr,
        nullptr, nullptr);

    CRect cell;
    const CPoint cutOff = CellCentre(shown.list, 1, 0, &cell);
    CPoint client = cutOff;
    shown.list.ScreenToClient(&client);
    TOOLINFOW info {};
    info.cbSize = sizeof(info);
    const INT_PTR tool = shown.list.OnToolHitTest(client, &info);
    // The tool id packs the cell as row times 1024 plus column, plus one. Row 1, column 0 gives
    // 1025. The added one keeps cell 0, 0 from getting id 0, which the list does not answer.
    EXPECT_EQ(((1 << 10) | 0) + 1, tool);
    EXPECT_EQ(cell, CRect(info.rect));
    // With this flag the tip passes mouse messages on to the list beneath it. Without it, a tip
    // lying on its own cell would take the pointer away from the list.
    EXPECT_TRUE(info.uFlags & TTF_TRANSPARENT);
    // The callback value makes the tool-tip control ask for the text with TTN_NEEDTEXT when it
    // needs it, the request that AskTipText imitates.
    EXPECT_EQ(LPSTR_TEXTCALLBACKW, info.lpszText);

    ::SetCursorPos(cutOff.x, cutOff.y);
    EXPECT_EQ(L"a name far too long for its narrow column.txt", AskTipText(shown.list, tip, static_cast<UINT_PTR>(tool)));
    EXPECT_EQ(L"", AskTipText(shown.list, tip, 0)) << "id 0 is not answered";
    // Returning TRUE for TTN_SHOW tells the tool-tip control that the handler has placed the
    // window itself. Otherwise the control would move the tip to its default position.
    NMHDR show {tip, static_cast<UINT_PTR>(tool), TTN_SHOW};
    EXPECT_EQ(TRUE, shown.list.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&show)));
    CRect placed;
    ::GetWindowRect(tip, &placed);
    // The cell is in client coordinates and the tip's window rectangle in screen coordinates, so
    // the cell is converted before the corners are compared.
    CRect screenCell = cell;
    shown.list.ClientToScreen(&screenCell);
    EXPECT_EQ(screenCell.TopLeft(), placed.TopLeft());
    EXPECT_TRUE(::GetWindowLongPtrW(tip, GWL_EXSTYLE) & WS_EX_TRANSPARENT);

    const CPoint fits = CellCentre(shown.list, 0, 1, &cell);
    ::SetCursorPos(fits.x, fits.y);
    // Row 0, column 1 has id 2. Its text fits, so a valid id alone is not enough to get a tip.
    EXPECT_EQ(L"", AskTipText(shown.list, tip, (0 << 10 | 1) + 1));
    ::DestroyWindow(tip);

    shown.list.SetViewMode(kViewList);
    EXPECT_EQ(-1, shown.list.OnToolHitTest(client, &info)) << "cell tips are for details view";
    shown.list.SetViewMode(kViewDetails);

    ::SetForegroundWindow(shown.parent.m_hWnd);
    shown.list.SetFocus();
    // Gaining the focus marks row 0 as focused when no row was, which gives the arrow keys a
    // starting point, but selects nothing.
    EXPECT_EQ(0, shown.list.GetNextItem(-1, LVNI_FOCUSED));
    EXPECT_EQ(0u, shown.list.GetSelectedCount());
}

TEST(VirtualListTest, DropHighlightMovesFromRowToRow)
{
    ShownList shown;
    ASSERT_TRUE(shown.created);
    TestProvider provider(10);
    shown.list.SetProvider(&provider);
    // An owner-data list view keeps no drop-highlight state to read back.
    shown.list.SetDropHighlight(2);
    EXPECT_EQ(2, shown.list.GetDropHighlight());
    shown.list.SetDropHighlight(4);
    EXPECT_EQ(4, shown.list.GetDropHighlight());
    // The value -1 takes the highlight away without setting another.
    shown.list.SetDropHighlight(-1);
    EXPECT_EQ(-1, shown.list.GetDropHighlight());
}

TEST(VirtualListTest, PicturesOfTheFourViewModesWithSortArrowsAndACellTip)
{
    ShownList shown(460);
    ASSERT_TRUE(shown.created);
    std::vector<std::wstring> names;
    for (int i = 0; i < 30; ++i)
        names.push_back(i == 1 ? L"quarterly-report-with-a-rather-long-name-for-the-board.xlsx"
                               : L"document " + std::to_wstring(i) + L".txt");
    TestProvider provider(names);
    // Holds a single image, which is enough because the provider returns icon 0 for each row. The
    // same list serves both sizes.
    CImageList images;
    images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    SHFILEINFOW file {};
    ::SHGetFileInfoW(L".txt", FILE_ATTRIBUTE_NORMAL, &file, sizeof(file), SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
    images.Add(file.hIcon);
    shown.list.SetImageList(&images, LVSIL_SMALL);
    shown.list.SetImageList(&images, LVSIL_NORMAL);
    shown.list.SetProvider(&provider);
    shown.list.SetSortColumn(0);
    shown.list.SetSortAscending(FALSE);
    const wchar_t* shots[] = {L"VirtualList-small-icons", L"VirtualList-large-icons", L"VirtualList-list", L"VirtualList-details"};
    // The index is both the view mode and the place in shots, so the two orders have to agree.
    // Details view comes last and stays set, as the cell tip below appears only in that view.
    for (int mode = 0; mode < 4; ++mode) {
        shown.list.SetViewMode(mode);
        shown.list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
        Screenshot(ShotFolder(), shots[mode], shown.parent.m_hWnd);
    }
    // The cell tip, through the framework's own tool-tip control.
    CRect cell;
    const CPoint cutOff = CellCentre(shown.list, 1, 0, &cell);
    ::SetCursorPos(cutOff.x, cutOff.y);
    // A mouse move made by hand for the framework's message filter, which creates the tip. pt
    // holds screen coordinates and lParam client coordinates, as in a message taken from the
    // queue.
    MSG move {};
    move.hwnd = shown.list.m_hWnd;
    move.message = WM_MOUSEMOVE;
    move.pt = cutOff;
    CPoint client = cutOff;
    shown.list.ScreenToClient(&client);
    move.lParam = MAKELPARAM(client.x, client.y);
    theApp.PreTranslateMessage(&move);
    CToolTipCtrl* tips = shown.list.GetToolTipCtrl();
    ASSERT_NE(nullptr, tips);
    EXPECT_EQ(1, tips->GetToolCount());
    // The tip shows itself once the pointer rests: pump until it is up.
    tips->SetDelayTime(TTDT_INITIAL, 1);
    tips->RelayEvent(&move);
    const DWORD start = ::GetTickCount();
    // The tip appears through a timer, so messages have to be dispatched while waiting. The
    // unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // milliseconds. After three seconds the picture is taken even without a tip.
    while (!tips->IsWindowVisible() && ::GetTickCount() - start < 3000) {
        MSG msg {};
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
        ::Sleep(10);
    }
    Screenshot(ShotFolder(), L"VirtualList-cell-tip", shown.parent.m_hWnd);
}

// ------------------------------------------------------------------ report list

TEST(ReportListTest, SortArrowsFocusAndCellTips)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"report", WS_POPUP | WS_VISIBLE, CRect(60, 60, 460, 300), nullptr, 0));
    MektoListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 400, 240), &parent, 7));
    // The test asks only for LVS_REPORT, so these extended styles have to come from the control
    // itself.
    EXPECT_EQ(static_cast<DWORD>(LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP),
        list.GetExtendedStyle() & (LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP));
    list.InsertColumn(0, L"Extension", LVCFMT_LEFT, 70);
    list.InsertColumn(1, L"Program", LVCFMT_LEFT, 200);
    list.InsertItem(0, L"zip");
    list.SetItemText(0, 1, L"Mekto");
    list.InsertItem(1, L"a-much-longer-extension");
    list.SetItemText(1, 1, L"Mekto");

    HWND header = list.GetHeaderCtrl();
    auto arrow = [&](int column) {
        HDITEMW item {};
        item.mask = HDI_FORMAT;
        ::SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
        return static_cast<DWORD>(item.fmt & (HDF_SORTUP | HDF_SORTDOWN));
    };
    list.SetSortColumn(1);
    EXPECT_EQ(static_cast<DWORD>(HDF_SORTUP), arrow(1));
    // Changes the flag behind the control's back. Setting the same column again returns early and
    // leaves the arrow up; only the move to column 0 picks up the new direction and shows the
    // arrow down.
    list.m_ascending = FALSE;
    list.SetSortColumn(1);
    EXPECT_EQ(static_cast<DWORD>(HDF_SORTUP), arrow(1)) << "the current column does nothing";
    list.SetSortColumn(0);
    EXPECT_EQ(static_cast<DWORD>(HDF_SORTDOWN), arrow(0));
    EXPECT_EQ(0u, arrow(1));
    list.SetSortColumn(5);
    EXPECT_EQ(-1, list.GetSortColumn());

    ::SetForegroundWindow(parent.m_hWnd);
    list.SetFocus();
    // Unlike the owner-data list, this one also selects row 0 when it gains the focus.
    EXPECT_EQ(static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED), list.GetItemState(0, LVIS_SELECTED | LVIS_FOCUSED));

    HWND tip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, parent.m_hWnd, nullptr, nullptr, nullptr);
    CRect cell;
    const CPoint cutOff = CellCentre(list, 1, 0, &cell);
    ::SetCursorPos(cutOff.x, cutOff.y);
    // The ids are built as in the owner-data list: row 1, column 0 gives 1025, and row 0, column 1
    // gives 2.
    EXPECT_EQ(L"a-much-longer-extension", AskTipText(list, tip, (1 << 10) + 1));
    const CPoint fits = CellCentre(list, 0, 1, &cell);
    ::SetCursorPos(fits.x, fits.y);
    EXPECT_EQ(L"", AskTipText(list, tip, 2));
    ::DestroyWindow(tip);
    list.DestroyWindow();
    parent.DestroyWindow();
}

// ------------------------------------------------------------------ path combo

class LevelProvider : public ExplorerComboProvider {
public:
    int GetLevelCount() override { return 3; }
    // The level is used as an index without a check and has to be 0 to 2. The table is static, so
    // the returned pointers stay valid after the call.
    const wchar_t* GetLevelText(int level) override
    {
        static const wchar_t* texts[] = {L"C:\\", L"Projects", L"Quarterly reports"};
        return texts[level];
    }
    int GetLevelIndent(int level) override { return level; }
    int GetLevelIcon(int) override { return 0; }
};

TEST(ExplorerComboTest, LevelsAttachingAndAComboWithoutProvider)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"combo", WS_POPUP | WS_VISIBLE, CRect(60, 60, 360, 260), nullptr, 0));
    MektoExplorerCombo combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 290, 200), &parent, 3));
    combo.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    MektoExplorerCombo bare;
    ASSERT_TRUE(bare.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(10, 50, 290, 200), &parent, 4));

    LevelProvider provider;
    // Attaching a combo and giving it a provider are separate steps. The bare combo is attached
    // later without this one, which is why a refresh leaves it empty.
    combo.m_provider = &provider;
    provider.AttachCombo(&combo);
    // Attaching twice leaves one entry, and detaching a combo that was never attached changes
    // nothing.
    provider.AttachCombo(&combo);
    EXPECT_EQ(1u, provider.Combos().size());
    provider.DetachCombo(&bare);
    EXPECT_EQ(1u, provider.Combos().size());
    provider.AttachCombo(&bare);
    provider.RefreshCombos();
    EXPECT_EQ(3, combo.GetCount());
    // A refresh selects the deepest level, the last of the three.
    EXPECT_EQ(2, combo.GetCurSel());
    EXPECT_EQ(0, bare.GetCount()) << "a combo without provider stays empty";
    provider.DetachCombo(&bare);
    EXPECT_EQ(1u, provider.Combos().size());

    // The items are answered on demand.
    NMCOMBOBOXEXW request {};
    request.hdr.hwndFrom = combo.m_hWnd;
    request.hdr.idFrom = 3;
    request.hdr.code = CBEN_GETDISPINFOW;
    request.ceItem.mask = CBEIF_TEXT | CBEIF_INDENT | CBEIF_IMAGE;
    request.ceItem.iItem = 2;
    request.ceItem.lParam = 2;
    wchar_t text[64] {};
    // The text is expected in this buffer, so the handler has to copy it there; pointing pszText
    // elsewhere would leave the buffer empty.
    request.ceItem.pszText = text;
    request.ceItem.cchTextMax = 64;
    parent.SendMessage(WM_NOTIFY, 3, reinterpret_cast<LPARAM>(&request));
    EXPECT_STREQ(L"Quarterly reports", text);
    EXPECT_EQ(2, request.ceItem.iIndent);

    // Each level holds its own text, which the face and the list draw.
    for (int level = 0; level < 3; ++level) {
        COMBOBOXEXITEMW item {};
        item.mask = CBEIF_TEXT;
        item.iItem = level;
        wchar_t held[64] {};
        item.pszText = held;
        item.cchTextMax = 64;
        ASSERT_TRUE(combo.GetItem(&item));
        EXPECT_STREQ(provider.GetLevelText(level), held);
    }

    // The dropped list is not photographed: while it holds the pointer, the
    // host's screen grab sees only black.
    Screenshot(ShotFolder(), L"ExplorerCombo", parent.m_hWnd);
    parent.DestroyWindow();
}

// ------------------------------------------------------------------ name edit

TEST(NameEditTest, FocusSelectsTheNameWithoutItsExtension)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"edit", WS_POPUP | WS_VISIBLE, CRect(60, 60, 460, 160), nullptr, 0));
    MektoEditCtrl edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(10, 10, 390, 34), &parent, 5));
    // A second edit takes the focus before each case, so that the SetFocus on the tested one is a
    // real change of focus and triggers the selection.
    CEdit other;
    ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 50, 390, 74), &parent, 6));
    edit.m_selectOnFocus = TRUE;
    ::SetForegroundWindow(parent.m_hWnd);

    struct Case {
        const wchar_t* text;
        int start;
        int end;
    };
    // The selection starts after the last backslash and ends before the last dot: the folder takes
    // 7 characters and \"name.tar\" 8 more, which gives 7 to 15. Text without a backslash is
    // selected whole, extension included, hence 0 to 8.
    for (const Case& c : {Case {L"C:\\dir\\name.tar.gz", 7, 15}, Case {L"name.zip", 0, 8}, Case {L"C:\\dir\\name", 7, 11}}) {
        SCOPED_TRACE(c.text);
        other.SetFocus();
        edit.SetWindowText(c.text);
        // Clears the selection first, so whatever GetSel reports was set by the change of focus.
        edit.SetSel(0, 0);
        edit.SetFocus();
        int start = -1;
        int end = -1;
        edit.GetSel(start, end);
        EXPECT_EQ(c.start, start);
        EXPECT_EQ(c.end, end);
    }
    parent.DestroyWindow();
}

} // namespace
