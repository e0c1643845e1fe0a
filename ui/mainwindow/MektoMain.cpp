/*
 * The main frame window: it builds the panes, status bar, ribbon and banner, and keeps them in
 * step with the settings and the open archive. WindowProc is the hub, where system messages and
 * the program's own messages are handed to the On... methods. Creation runs in two stages, first
 * the panes during the base class's WM_CREATE handling and then the bars in OnCreateFrame, while
 * slower work waits for a one-shot timer. The archive, the settings and the controller are looked
 * up afresh through the mediator and may be missing, so the methods test for null and fall back to
 * defaults. Window sizes and options are written back when the frame is destroyed.
 */
#include "ui/mainwindow/MektoMain.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/MountConnector.h"
#include "app/OptionTable.h"
#include "commands/ArchiveManager.h"
#include "engine/WorkSpace.h"
#include "platform/DisplayText.h"
#include "platform/FileNames.h"
#include "platform/MessageFormatter.h"
#include "platform/PathParts.h"
#include "platform/ServiceSettings.h"
#include "resources/MainCommandIds.h"
#include "resources/MainFrameIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/CompressRequests.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/ModeManager.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/NewArchiveDlg.h"
#include "ui/mainwindow/ConfigDlg.h"
#include "ui/mainwindow/MainRibbon.h"
#include "ui/mainwindow/MektoApp.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/MainList.h"

#include <shlwapi.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <io.h>

namespace {

// Set with no delay in OnCreateFrame and killed on its first tick. It puts the work of
// OnFirstTimer off until the message loop runs.
constexpr UINT kFirstTimer = 1;
constexpr UINT kContentViewId = AFX_IDW_PANE_FIRST; // 59648
constexpr UINT kBannerStaticId = 0xFFFF;
// Thickness of a splitter bar in pixels, subtracted where CreatePanes divides the space between
// two panes.
constexpr int kSplitterBar = 4;
constexpr UINT kStatusBarStyle = 0x56008200;
constexpr DWORD kFrameStyle = 0xCF8000;

// The creation step that should be made to fail; 0 lets creation run normally. OnCreateFrame tests
// for 4, 5 and 8, CreatePanes for 100.
int g_createFailure = 0;

// Null while there is no mediator. Callers then use their own defaults or leave the option
// unsaved.
EnvironmentManager* Settings()
{
    const Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetEnvironmentManager() : nullptr;
}

srnd::WorkSpace* CurrentSpace()
{
    const Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* archives = mediator ? mediator->GetArchiveManager() : nullptr;
    return archives ? archives->GetCurrentWorkSpace() : nullptr;
}

std::wstring OpenArchivePath()
{
    const Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* archives = mediator ? mediator->GetArchiveManager() : nullptr;
    return archives ? archives->GetCurrentArchivePath() : std::wstring();
}

// A work space can be present without an opened archive, so both conditions are checked.
bool ArchiveOpen()
{
    srnd::WorkSpace* space = CurrentSpace();
    return space && space->IsOpened();
}

std::wstring Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return static_cast<const wchar_t*>(text);
}

// The count and the formatted size are handed over in this order, so the string resource must
// expect a number first and a text second.
std::wstring SummaryText(UINT id, std::uint64_t count, std::uint64_t size)
{
    std::wstring sizeText;
    FormatByteSize(sizeText, size);
    return FormatMessageArgs(Text(id).c_str(), static_cast<int>(count), sizeText.c_str());
}

// The stored placement when the value holds a whole record.
bool ReadPlacement(WINDOWPLACEMENT& placement)
{
    HKEY key = nullptr;
    // Creates the key when it is missing, so on a first start the call succeeds and it is the
    // value query that fails.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, MektoMain::kPlacementKey, 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, &key,
            nullptr) != ERROR_SUCCESS)
        return false;
    WINDOWPLACEMENT stored {};
    DWORD type = 0;
    DWORD size = sizeof(stored);
    // A value of another type or length is refused. Taking a partial record would give the window
    // a position made up partly of zeros.
    const bool read = ::RegQueryValueExW(key, L"Placement", nullptr, &type, reinterpret_cast<BYTE*>(&stored),
                                         &size) == ERROR_SUCCESS &&
        type == REG_BINARY && size == sizeof(stored);
    ::RegCloseKey(key);
    if (read)
        placement = stored;
    return read;
}

// The resolution of the whole screen, needed where no window is at hand. Falls back to 96 when it
// cannot be read.
int ScreenDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// This and IsFolder adapt the path helpers to the two tests ProposeArchivePath takes as
// parameters, which lets that method run without touching a disk.
bool IsDriveRoot(const std::wstring& path)
{
    return IsDriveRootPath(path.c_str());
}

bool IsFolder(const std::wstring& path)
{
    return IsDirectoryPath(path.c_str()) != 0;
}

} // namespace

void MektoMain::SetCreateFailureForTesting(int step)
{
    g_createFailure = step;
}

MektoMain::MektoMain() = default;
MektoMain::~MektoMain() = default;

// ---- creation -------------------------------------------------------------------

BOOL MektoMain::PreCreateWindow(CREATESTRUCTW& cs)
{
    // The base class fills in the structure first; its edge style, window style and class are then
    // replaced below.
    if (!CXTPFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    cs.style = kFrameStyle;
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASSW windowClass {};
    windowClass.style = CS_DBLCLKS;
    // DefWindowProcW is enough here, because the framework puts its own window procedure in place
    // when it creates the window.
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = kClassName;
    // AfxRegisterClass also succeeds when the class is registered already, so a second frame in
    // the same process passes this point.
    if (!AfxRegisterClass(&windowClass))
        return FALSE;
    cs.lpszClass = kClassName;
    return TRUE;
}

// Second stage of creation, run after the base class has handled WM_CREATE and so has made the
// panes through OnCreateClient. Returning -1 makes the window's creation fail.
int MektoMain::OnCreateFrame()
{
    // Must come first, because the three view flags it sets choose the list's view mode just
    // below.
    InitViewStyle();
    // The list took the stored style when it was made; one the View menu has
    // no entry for (small icons) is marked as the details, so the list
    // draws the marked one.
    if (MektoMainListCtrl& list = rightSection_.GetList(); list.m_hWnd)
        list.SetViewMode(iconView_ ? kViewLargeIcons : simpleListView_ ? kViewList : kViewDetails);
    SetTitle(Text(IDS_APP_TITLE).c_str());
    SetWindowText(Text(IDS_APP_TITLE).c_str());

    // Four panes are declared, the last two for lock keys. LayoutStatusBar then gives panes 0 and
    // 1 their ids for the selection and the archive.
    static const UINT indicators[] = {0, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    if (g_createFailure == 4 || !statusBar_.Create(this, kStatusBarStyle, AFX_IDW_STATUS_BAR) ||
        !statusBar_.SetIndicators(indicators, 4))
        return -1;
    LayoutStatusBar();

    if (g_createFailure == 5 || !InitCommandBars())
        return -1;
    // Needs the status bar and the panes, because it shows or hides them according to the options.
    ApplyViewOptions();
    if (!XTPPaintManagerExists())
        CXTPPaintManager::SetTheme(xtpThemeOffice2000);
    CXTPPaintManager::SetTheme(xtpThemeOffice2013);
    // On success ribbonBar_ is not null, which the unguarded use further down relies on.
    // mountButton_ may still be null and is tested wherever it is used.
    if (g_createFailure == 8 || !BuildMainRibbon(this, GetCommandBars(), ribbonBar_, mountButton_))
        return -1;
    // Applies the saved bar state, so it has to follow the building of the ribbon. OnCloseFrame
    // saves under the same name.
    LoadCommandBars(L"CommandBars");
    CreateBannerAreas();

    CXTPToolTipContext* tips = GetCommandBars()->GetToolTipContext();
    tips->SetStyle(xtpToolTipOffice2013);
    tips->ShowTitleAndDescription(TRUE);
    tips->ShowImage(TRUE);
    tips->SetMargin(CRect(2, 2, 2, 2));
    tips->SetMaxTipWidth(320);
    tips->SetFont(GetCommandBars()->GetPaintManager()->GetRegularFont());
    tips->SetDelayTime(TTDT_INITIAL, 900);

    ApplyRibbonStyle();
    // The idle pass sets the ribbon's states from then on, but a prompt shown
    // at start-up runs its own modal loop and holds that pass off: until it
    // closes the buttons would all look enabled over an empty window.
    ribbonBar_->OnUpdateCmdUI(this, TRUE);
    // A timer message is delivered only when nothing more urgent is waiting, so the frame can be
    // laid out before OnFirstTimer does its work.
    SetTimer(kFirstTimer, 0, nullptr);
    RecalcLayout();
    return 0;
}

void MektoMain::InitViewStyle()
{
    // Exactly one of the three flags ends up true. A stored 1 means icons and 2 the simple list;
    // 0, 3 or a missing settings object all select the details.
    const EnvironmentManager* settings = Settings();
    const int style = settings ? settings->GetInt(Option::ListViewStyle1200) : 0;
    iconView_ = style == 1;
    simpleListView_ = style == 2;
    detailView_ = style != 1 && style != 2;
}

BOOL MektoMain::OnCreateClient(LPCREATESTRUCTW, CCreateContext*)
{
    return CreatePanes();
}

BOOL MektoMain::CreatePanes()
{
    // Three splitters are nested. The outer one stacks the middle one over the bottom section, the
    // middle one puts the left column beside the right section, and the left column stacks the
    // left section over the preview. Windows are created from the outside in, because each needs
    // its parent's handle.
    CRect client;
    GetClientRect(&client);
    if (g_createFailure == 100 ||
        !contentView_.CreateEx(0, nullptr, L"", 0x50800040, client, this, kContentViewId))
        return FALSE;
    if (!outerSplitter_.CreateSplitter(&contentView_, 10) || !middleSplitter_.CreateSplitter(&outerSplitter_, 11) ||
        !leftColumnSplitter_.CreateSplitter(&middleSplitter_, 12))
        return FALSE;
    // The left column's bar sizes the preview pane, which keeps its own height.
    leftColumnSplitter_.SetSizeOption(static_cast<int>(Option::MainPreviewSectionSize));
    if (!leftSection_.Create(&leftColumnSplitter_))
        return FALSE;
    const wchar_t* previewClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW),
        static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    if (!previewPane_.CreateEx(0, previewClass, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 1, 1),
            &leftColumnSplitter_, 13))
        return FALSE;
    if (!rightSection_.Create(&middleSplitter_) || !bottomSection_.Create(&outerSplitter_))
        return FALSE;
    // Selecting the tab here shows the folder page without a change notice, so no view switch is
    // triggered during creation.
    leftSection_.SelectTab(0);

    const EnvironmentManager* settings = Settings();
    const int bottom = settings ? settings->GetInt(Option::MainBottomSectionSize) : 100;
    const int left = settings ? settings->GetInt(Option::MainLeftSectionSize) : 190;
    const int preview = settings ? settings->GetInt(Option::MainPreviewSectionSize) : 0;
    const int height = client.Height();
    const int width = client.Width();

    // Reserves the strip at the bottom for the banner before the content window is attached, so
    // the splitters are laid out above it. CreateBannerAreas later places its windows in that
    // strip.
    if (GetBannerLayout() & 2)
        contentView_.SetBandHeight(ScaleYForDpi(90));
    contentView_.SetContentWindow(&outerSplitter_);

    DynamicSplitter::PaneInfo outer[2];
    outer[0].window = &middleSplitter_;
    // The upper part gets what the bottom section and the bar leave over: a client height of 600
    // with a bottom of 100 gives 600 - 100 - 4 = 496.
    outer[0].size = height - bottom - kSplitterBar;
    outer[1].window = &bottomSection_;
    outer[1].size = bottom;
    outer[1].minimum = ScaleYForDpi(80);
    outerSplitter_.SetPanes(outer, 0);

    DynamicSplitter::PaneInfo middle[2];
    middle[0].window = &leftColumnSplitter_;
    middle[0].size = left;
    middle[0].minimum = ScaleXForDpi(190);
    middle[1].window = &rightSection_;
    middle[1].size = width - left - kSplitterBar;
    middle[1].minimum = 1;
    // These two panes stand side by side and pass 1, while the two stacked splitters pass 0. The
    // sizes above are widths here and heights there.
    middleSplitter_.SetPanes(middle, 1);

    DynamicSplitter::PaneInfo column[2];
    column[0].window = &leftSection_;
    // Without a stored preview height the left section takes about two thirds of the column: with
    // height 600 and bottom 100 it gets (1000 - 8) / 3 = 330, and the preview 600 - 330 - 100 - 4
    // = 166. With a stored preview of 150 the section gets 600 - 150 - 100 - 4 = 346.
    column[0].size = preview ? height - preview - bottom - kSplitterBar
                             : static_cast<int>(static_cast<unsigned>(2 * (height - bottom) - 8) / 3u);
    column[0].minimum = ScaleYForDpi(150);
    column[1].window = &previewPane_;
    column[1].size = preview ? preview : height - column[0].size - bottom - kSplitterBar;
    column[1].minimum = ScaleYForDpi(1);
    column[1].maximum = ScaleYForDpi(300);
    leftColumnSplitter_.SetPanes(column, 0);

    // With no settings the comment section stays hidden and the left section is shown.
    const bool showBottom = settings && settings->GetBool(Option::ShowArchiveComment);
    const bool showLeft = !settings || settings->GetBool(Option::ShowLeftSection);
    leftColumnSplitter_.ShowPane(TRUE, 0);
    // The preview starts hidden, whatever its stored size. OnShowPreview brings it up when a row
    // with an image is chosen.
    leftColumnSplitter_.ShowPane(FALSE, 1);
    middleSplitter_.ShowPane(showLeft, 0);
    middleSplitter_.ShowPane(TRUE, 1);
    outerSplitter_.ShowPane(TRUE, 0);
    outerSplitter_.ShowPane(showBottom, 1);
    contentView_.LayoutContent();
    return TRUE;
}

// ---- options and sections --------------------------------------------------------

void MektoMain::ApplyViewOptions()
{
    // Runs during creation and again after the options dialog is confirmed. Without the panes or
    // the settings there is nothing to apply.
    if (!middleSplitter_.m_hWnd)
        return;
    EnvironmentManager* settings = Settings();
    if (!settings)
        return;
    middleSplitter_.ShowPane(settings->GetBool(Option::ShowLeftSection) != 0, 0);
    if (statusBar_.m_hWnd)
        statusBar_.ShowWindow(settings->GetBool(Option::ShowStatusBar) ? SW_SHOW : SW_HIDE);
    // The comment section goes through ShowSection and HideSection, which leave the layout alone
    // when its state already matches the option.
    if (settings->GetBool(Option::ShowArchiveComment))
        ShowSection(FALSE);
    else
        HideSection(FALSE);
    MektoMainListCtrl& list = rightSection_.GetList();
    if (list.m_hWnd) {
        const DWORD fullRow = settings->GetBool(Option::UseFullRowSelect) ? LVS_EX_FULLROWSELECT : 0;
        // The first parameter is a mask, so only the full-row bit changes and the list's other
        // extended styles stay as they are.
        list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, fullRow);
        // The optional columns the options dialog changed: list column k is
        // option ShowColumnPackedSize + k - 1. A column the user did not touch
        // keeps what the list shows.
        bool columnsChanged = false;
        for (std::uint32_t id = Option::ShowColumnPackedSize; id <= Option::ShowColumnComment; ++id) {
            // The first optional column, ShowColumnPackedSize, is list column 1, so column 0 is
            // not reached by this loop. The change flags count from 0, hence column - 1 below.
            const std::size_t column = id - Option::ShowColumnPackedSize + 1;
            if (!settings->GetStorage().GetColumnChanged(column - 1) || list.m_columns.size() <= column)
                continue;
            list.m_columns[column].visible = settings->GetBool(id) ? TRUE : FALSE;
            columnsChanged = true;
        }
        // The columns are applied once after the loop, and not at all when none was changed.
        if (columnsChanged)
            list.ApplyColumns();
        list.Refresh();
    }
    RecalcLayout();
}

// The left section is pane 0 of the middle splitter, the comment section pane 1 of the outer one.
// Both are reached through this one flag.
void MektoMain::ShowSection(BOOL left)
{
    DynamicSplitter& splitter = left ? static_cast<DynamicSplitter&>(middleSplitter_) : outerSplitter_;
    const int index = left ? 0 : 1;
    // Also returns when the section is already visible, so the option is written only on a real
    // change.
    if (!splitter.m_hWnd || splitter.Panes().size() < 2 || splitter.Panes()[index].visible)
        return;
    // The section takes its height from the panes above it: growing the
    // window instead ran it past the screen's edge, status bar and all.
    splitter.ShowPane(TRUE, index);
    if (EnvironmentManager* settings = Settings())
        settings->SetBool(left ? Option::ShowLeftSection : Option::ShowArchiveComment, 1);
}

// The counterpart of ShowSection, with the same choice of splitter and pane. It acts only on a
// visible section and then stores the option as off.
void MektoMain::HideSection(BOOL left)
{
    DynamicSplitter& splitter = left ? static_cast<DynamicSplitter&>(middleSplitter_) : outerSplitter_;
    const int index = left ? 0 : 1;
    if (!splitter.m_hWnd || splitter.Panes().size() < 2 || !splitter.Panes()[index].visible)
        return;
    splitter.ShowPane(FALSE, index);
    if (EnvironmentManager* settings = Settings())
        settings->SetBool(left ? Option::ShowLeftSection : Option::ShowArchiveComment, 0);
}

// ---- placement -------------------------------------------------------------------

void MektoMain::RestoreWindowPlacement()
{
    // Uses the stored placement when a whole record was read. Otherwise the current placement
    // supplies the remaining fields, and the size and position are worked out below.
    if (!ReadPlacement(placement_)) {
        placement_ = {};
        placement_.length = sizeof(placement_);
        ::GetWindowPlacement(m_hWnd, &placement_);
        // 800 x 630, or the minimum size where that is larger (at high DPI
        // the banner band is wider than 800 pixels), centred.
        const CSize minimum = GetMinimumTrackSize();
        // On a 1920 by 1080 screen at 96 DPI without a banner this gives 800 by 630 at left (1920
        // - 800) / 2 = 560 and top (1080 - 630) / 2 = 225. With the banner the minimum height of
        // 640 wins over 630.
        const int width = std::max(800, static_cast<int>(minimum.cx));
        const int height = std::max(630, static_cast<int>(minimum.cy));
        const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        placement_.showCmd = SW_SHOWNORMAL;
        placement_.rcNormalPosition = {left, top, left + width, top + height};
    }
    // Set again for both cases, because SetWindowPlacement checks the length and a stored record
    // brings its own.
    placement_.length = sizeof(placement_);
    ::SetWindowPlacement(m_hWnd, &placement_);
}

void MektoMain::SaveWindowPlacement()
{
    WINDOWPLACEMENT placement {};
    placement.length = sizeof(placement);
    if (!::GetWindowPlacement(m_hWnd, &placement))
        return;
    // A frame closed while minimized is stored as normal, so the next start does not come up
    // minimized. A maximized state is kept.
    if (placement.showCmd == SW_SHOWMINIMIZED)
        placement.showCmd = SW_SHOWNORMAL;
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    ::RegSetValueExW(key, L"Placement", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&placement), sizeof(placement));
    // The sizes are read from the windows as they stand, so changes made by dragging a bar are
    // stored beside the placement.
    CRect left;
    if (leftColumnSplitter_.m_hWnd)
        leftColumnSplitter_.GetWindowRect(&left);
    CRect bottom;
    if (bottomSection_.m_hWnd)
        bottomSection_.GetWindowRect(&bottom);
    const DWORD leftWidth = static_cast<DWORD>(left.Width());
    const DWORD bottomHeight = static_cast<DWORD>(bottom.Height());
    ::RegSetValueExW(key, L"LeftSectionSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&leftWidth), sizeof(DWORD));
    ::RegSetValueExW(key, L"BottomSectionSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bottomHeight),
        sizeof(DWORD));
    ::RegCloseKey(key);
}

// The smallest size the user may drag the frame to. RestoreWindowPlacement also uses it as a lower
// bound for the default size.
CSize MektoMain::GetMinimumTrackSize() const
{
    int width = 700;
    int height = 550;
    if (GetBannerLayout() & 2) {
        // The banner needs a client area 728 wide, so the borders are added to get the window's
        // width. FWS_ADDTOTITLE is a framework flag and no style Windows knows, so it is masked
        // out.
        RECT rect {0, 0, 728, 0};
        ::AdjustWindowRect(&rect, kFrameStyle & ~FWS_ADDTOTITLE, TRUE);
        width = rect.right - rect.left;
        height = 640;
    }
    const int dpi = ScreenDpi();
    // Scales 96 DPI figures with rounding: at 120 DPI 700 becomes 875, 550 becomes 688 and 640
    // becomes 800.
    if (dpi != 96) {
        width = ::MulDiv(width, dpi, 96);
        height = ::MulDiv(height, dpi, 96);
    }
    return CSize(width, height);
}

void MektoMain::GetMinMaxInfo(MINMAXINFO* info)
{
    const CSize minimum = GetMinimumTrackSize();
    info->ptMinTrackSize.x = minimum.cx;
    info->ptMinTrackSize.y = minimum.cy;
}

// ---- status bar ------------------------------------------------------------------

void MektoMain::LayoutStatusBar()
{
    if (!statusBar_.m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    // The split depends on whether an archive is open, so this has to run again after opening,
    // closing and resizing.
    const bool open = ArchiveOpen();
    const int half = client.Width() / 2;
    // With a client width of 1000 an open archive gives two panes of 500; without one the first
    // pane gets the full 1000 and the second 0.
    statusBar_.SetPaneInfo(0, ID_STATUS_SELECTION, SBPS_STRETCH, open ? half : client.Width());
    // Without an archive the second pane takes no room at all.
    statusBar_.SetPaneInfo(1, ID_STATUS_ARCHIVE, open ? SBPS_STRETCH : SBPS_NOBORDERS, open ? half : 0);
    // The texts are set again at the end so that they match the open or closed state just laid
    // out.
    ShowStatusTexts();
}

void MektoMain::ShowStatusTexts()
{
    if (!statusBar_.m_hWnd)
        return;
    // Shows the stored summaries and does not compute them. They have to be refreshed first, as
    // UpdateStatusTexts does.
    if (ArchiveOpen()) {
        statusBar_.SetPaneText(0, selectionSummary_.c_str());
        statusBar_.SetPaneText(1, archiveSummary_.c_str());
    } else {
        statusBar_.SetPaneText(0, Text(IDS_STATUS_HINT).c_str());
        statusBar_.SetPaneText(1, L"");
    }
}

void MektoMain::UpdateStatusTexts()
{
    // Both summaries are computed before the layout, because LayoutStatusBar displays them. The
    // archive's walks through all entries, so a mere change of selection goes through
    // OnListSelectionChanged, which renews the first text alone.
    selectionSummary_ = GetSelectionSummary();
    archiveSummary_ = GetArchiveSummary();
    LayoutStatusBar();
}

std::wstring MektoMain::GetSelectionSummary() const
{
    std::uint64_t count = 0;
    std::uint64_t size = 0;
    GUI::Manager* controller = GUI::GetController();
    HWND list = const_cast<MektoMain*>(this)->rightSection_.GetList().m_hWnd;
    if (controller && list) {
        // Starts before the first row and passes each row found as the next starting point. The
        // loop ends when no selected row follows and the call returns -1.
        for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0;
             row = ListView_GetNextItem(list, row, LVNI_SELECTED)) {
            // A row that stands for no archive entry gives a negative index and is not counted.
            const int entry = controller->GetRowEntryIndex(row);
            if (entry < 0)
                continue;
            const Common::Helper::FileInfo info = controller->GetRowFileInfo(row);
            // Folders add neither to the count nor to the size, which keeps this figure comparable
            // with the archive total.
            if (info.IsFolder())
                continue;
            ++count;
            size += static_cast<std::uint64_t>(info.GetOriginalSize());
        }
    }
    return SummaryText(IDS_STATUS_SELECTION, count, size);
}

std::wstring MektoMain::GetArchiveSummary() const
{
    std::uint64_t count = 0;
    std::uint64_t size = 0;
    // With no archive open the loop is skipped and the text is formed with a count and size of 0.
    if (srnd::WorkSpace* space = CurrentSpace(); space && space->IsOpened()) {
        const Common::Helper::FileInfoList entries = space->GetFileList();
        for (std::uint32_t index = 0; index < entries.GetCount(); ++index) {
            const Common::Helper::FileInfo info = entries.GetAt(index);
            if (info.IsFolder())
                continue;
            ++count;
            size += static_cast<std::uint64_t>(info.GetOriginalSize());
        }
    }
    return SummaryText(IDS_STATUS_TOTAL, count, size);
}

// ---- banner ----------------------------------------------------------------------

int MektoMain::GetBannerLayout() const
{
    // A set of bits, of which this method only ever sets 2. Callers test that bit rather than
    // compare the value.
    return ShouldShowBanner() ? 2 : 0;
}

void MektoMain::CreateBannerAreas()
{
    if (Mediator* mediator = Mediator::GetInstance())
        mediator->GetVySTS().ExecuteAction(L"Qvt1217_001");
    // Without a banner neither window is created. The other banner methods recognise this by the
    // missing handles and do nothing.
    if (!(GetBannerLayout() & 2))
        return;
    const CRect area(0, 0, ScaleXForDpi(728), ScaleYForDpi(90));
    bannerStatic_.Create(L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, area, &contentView_, kBannerStaticId);
    bannerCloseButton_.Create(L"X", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, ScaleXForDpi(14), ScaleYForDpi(14)),
        &contentView_, MektoView::kCloseBannerCommand);
    // The order normal, hot, pressed, disabled is the index order of the button's m_bitmaps.
    static const UINT pictures[4] = {IDB_BANNER_CLOSE_NORMAL, IDB_BANNER_CLOSE_HOT, IDB_BANNER_CLOSE_PRESSED,
        IDB_BANNER_CLOSE_DISABLED};
    for (int index = 0; index < 4; ++index)
        bannerCloseButton_.m_bitmaps[index].LoadBitmap(pictures[index]);
    bannerCloseButton_.m_imageKind = MektoImageButton::kBitmaps;
    // Pixels of pure magenta in the pictures are not drawn, so the button's shape shows.
    bannerCloseButton_.m_transparentColor = RGB(255, 0, 255);
    bannerCloseButton_.m_style = 3;
    bannerCloseButton_.Invalidate();
    // Both windows were created at the origin; this moves them to their place in the reserved
    // strip.
    PositionBannerAreas();
}

void MektoMain::PositionBannerAreas()
{
    if (!bannerStatic_.m_hWnd || !contentView_.m_hWnd)
        return;
    CRect client;
    contentView_.GetClientRect(&client);
    const int width = ScaleXForDpi(728);
    const int height = ScaleYForDpi(90);
    // Centred in the content view: a client width of 1008 at 96 DPI gives 504 - 364 = 140.
    // Vertically the banner sits on the bottom edge.
    const int left = client.Width() / 2 - width / 2;
    const int top = client.bottom - height;
    bannerStatic_.SetWindowPos(nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    const int side = ScaleXForDpi(14);
    // Placed in the banner's lower right corner and raised above it in the window order. The two
    // are siblings, so the banner could otherwise cover the button.
    if (bannerCloseButton_.m_hWnd)
        bannerCloseButton_.SetWindowPos(&CWnd::wndTop, left + width - side, top + height - ScaleYForDpi(14), side,
            ScaleYForDpi(14), SWP_NOACTIVATE);
}

void MektoMain::OnCloseBanner()
{
    // The windows are hidden and not destroyed, so later calls to PositionBannerAreas still move
    // them but do not bring them back.
    if (bannerStatic_.m_hWnd)
        bannerStatic_.ShowWindow(SW_HIDE);
    if (bannerCloseButton_.m_hWnd)
        bannerCloseButton_.ShowWindow(SW_HIDE);
    // Gives the strip back to the panes. The new height takes effect with the layout call that
    // follows.
    contentView_.SetBandHeight(0);
    contentView_.LayoutContent();
}

void MektoMain::OnFirstTimer()
{
    // Windows timers repeat, so this one is stopped before the work starts and cannot fire again
    // during it.
    KillTimer(kFirstTimer);
    if (bannerStatic_.m_hWnd) {
        wchar_t module[MAX_PATH] {};
        ::GetModuleFileNameW(nullptr, module, MAX_PATH);
        std::wstring picture(module);
        // Looks beside the program: C:\Tools\Mekto.exe gives C:\Tools\Banner\728x90.png. Without a
        // backslash rfind's npos plus 1 wraps to 0, and a relative path remains.
        picture = picture.substr(0, picture.rfind(L'\\') + 1) + L"Banner\\728x90.png";
        if (Mediator* mediator = Mediator::GetInstance()) {
            const std::wstring request = GetServiceSetting(L"Banner", L"MainBottomRequest");
            const std::wstring link = GetServiceSetting(L"Banner", L"MainBottomLink");
            VyBanner& banner = mediator->GetBanner();
            // The banner area is described in its 96 DPI size of 728 by 90. The scale set next
            // adapts it to the screen, 1.5 at 144 DPI.
            banner.CreateArea(bannerStatic_.m_hWnd, 728, 90, request.c_str(), request.c_str(), request.c_str(),
                picture.c_str(), link.c_str());
            banner.SetScale(bannerStatic_.m_hWnd, static_cast<float>(ScreenDpi() / 96.0));
        }
    }
    rightSection_.GetList().AttachImageLists();
    // The folder page is created before the controller is asked for the folder tree, so that the
    // tree can receive its image list here.
    leftSection_.EnsureFolderPage();
    if (GUI::Manager* controller = GUI::GetController()) {
        if (MektoTreeCtrl* tree = controller->GetFolderTree(); tree && tree->m_hWnd)
            tree->SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL,
                reinterpret_cast<LPARAM>(controller->GetSmallSystemImageList()));
    }
}

// ---- ribbon ----------------------------------------------------------------------

void MektoMain::ApplyRibbonStyle()
{
    CXTPCommandBars* bars = GetCommandBars();
    if (!bars)
        return;
    // The metrics are refreshed before and after the theme is loaded, because the new theme can
    // change fonts and sizes. The bars and the frame are redrawn only after that.
    bars->RefreshMetrics();
    LoadRibbonTheme();
    bars->RefreshMetrics();
    bars->RedrawCommandBars();
    // Repaints the title bar and borders, which RedrawWindow without a frame flag would leave in
    // the old style.
    SendMessage(WM_NCPAINT, 0, 0);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void MektoMain::LoadRibbonTheme()
{
    // The desktop window manager's library is loaded here, by the main window
    // that asks it, and not with every start of the program.
    using CompositionQuery = HRESULT(WINAPI*)(BOOL*);
    // Looked up once per process and kept. The library is not freed, because the stored function
    // pointer needs it loaded.
    static const CompositionQuery query = [] {
        const HMODULE library = ::LoadLibraryW(L"dwmapi.dll");
        return library ? reinterpret_cast<CompositionQuery>(
                             reinterpret_cast<void*>(::GetProcAddress(library, "DwmIsCompositionEnabled")))
                       : nullptr;
    }();
    BOOL composition = FALSE;
    // A missing function or a failed call counts as composition being off.
    if (!query || FAILED(query(&composition)))
        composition = FALSE;
    XTPPaintManager()->m_bFrameThemeComposition = !composition;
    const MektoApp* app = GetMektoApp();
    if (GetCommandBars() && app && app->GetStyleLibrary()) {
        // The image source has to point at the style library before the theme is set. Without that
        // library the theme chosen in OnCreateFrame stays.
        XTPResourceImages()->SetHandle(app->GetStyleLibrary(), L"OFFICE2013WHITE.INI");
        CXTPPaintManager::SetTheme(xtpThemeOffice2013);
    }
}

void MektoMain::OnInitToolkitPopup(CXTPCommandBar* bar)
{
    if (!bar)
        return;
    for (int index = 0; index < bar->GetControlCount(); ++index) {
        CXTPControl* control = bar->GetControl(index);
        // Controls with these two ids are flattened to one pixel, disabled and left without text.
        // They stay in the bar, so the loop's index and count remain valid.
        if (control && (control->GetID() == 9616 || control->GetID() == 9607)) {
            control->SetHeight(1);
            control->SetEnabled(FALSE);
            control->SetCaption(L"");
        }
    }
}

// Lets the frame supply its own control objects for two ids. Returning 1 says that pControl is
// filled in, and 0 leaves the creation to the toolkit.
LRESULT MektoMain::OnCreateToolkitControl(XTP_COMMANDBARS_CREATECONTROL* request)
{
    if (!request)
        return 0;
    if (request->nID == ID_RECENT_FILES) {
        request->pControl = new CXTPRibbonControlSystemRecentFileList;
        return 1;
    }
    if (request->nID == ID_CLEAR_RECENT) {
        auto* button = new CXTPRibbonControlSystemPopupBarButton;
        button->SetTooltip(L"");
        request->pControl = button;
        // The bottom bar's button reads as its string names it ("Clear List"),
        // not as the menu item ("Delete List").
        const std::wstring text = Text(ID_CLEAR_RECENT);
        const std::size_t field = text.rfind(L'\n');
        // The caption is the part after the last line break: "Delete List\nClear List" gives
        // "Clear List". Without a break, or with nothing after it, the caption is left alone.
        if (field != std::wstring::npos && field + 1 < text.size())
            request->strCaption = text.substr(field + 1).c_str();
        return 1;
    }
    return 0;
}

void MektoMain::UpdateMountCaption()
{
    if (!watcherStarted_) {
        // Set before the attempt, so the watcher is started at most once, even when the cast
        // fails. The cast skips other implementations of the mount calls.
        watcherStarted_ = true;
        if (auto* connector = dynamic_cast<MountConnector*>(GetMountCalls()))
            connector->StartWatcher(m_hWnd);
    }
    // Chooses the caption from the current mount state. It is called after the start archive opens
    // and whenever the mount points change.
    if (mountButton_)
        mountButton_->SetCaption(Text(IsArchiveMounted() ? IDS_EJECT_CAPTION : IDS_MOUNT_CAPTION).c_str());
}

// ---- queries ---------------------------------------------------------------------

bool MektoMain::HasArchiveEntries() const
{
    srnd::WorkSpace* space = CurrentSpace();
    return space && space->GetFileList().GetCount() > 0;
}

bool MektoMain::IsMountableImage() const
{
    const std::wstring path = OpenArchivePath();
    // Network paths are ruled out, so only an image on a local path qualifies.
    if (path.empty() || ::PathIsNetworkPathW(path.c_str()))
        return false;
    const wchar_t* extension = ::PathFindExtensionW(path.c_str());
    // The comparison ignores case, so .ISO counts too. A path without an extension yields an empty
    // text here and fails the test.
    return _wcsicmp(extension, L".iso") == 0;
}

bool MektoMain::IsArchiveMounted() const
{
    const std::wstring path = OpenArchivePath();
    return !path.empty() && FindMountedDrive(path) != 0;
}

bool MektoMain::HasUtf8Names() const
{
    srnd::WorkSpace* space = CurrentSpace();
    return space && space->IsOpened() && (space->GetFormatInfo().GetUInt(7, 0) & 0x800) != 0;
}

// ---- closing ---------------------------------------------------------------------

bool MektoMain::ConfirmCloseArchive()
{
    GUI::Manager* controller = GUI::GetController();
    EnvironmentManager* settings = Settings();
    // Nothing needs asking when the controller holds no temporary archive or the user has switched
    // the question off.
    if (!controller || !controller->HasTemporaryArchive() ||
        (settings && settings->GetBool(Option::NoMsgDeletingTempFiles)))
        return true;
    ConfirmDlg dialog(this);
    dialog.message = Text(IDS_CONFIRM_DELETE_TEMP_FILES).c_str();
    dialog.caption = Text(IDS_APP_TITLE).c_str();
    // The user may keep the window: Cancel, or closing the box, says so.
    dialog.withCancel = TRUE;
    const INT_PTR answer = dialog.DoModal();
    // The tick is stored before the answer is looked at, so it is remembered whichever button
    // closed the box.
    if (settings)
        settings->SetBool(Option::NoMsgDeletingTempFiles, dialog.dontShow ? 1 : 0);
    return answer == IDOK;
}

void MektoMain::OnCloseFrame()
{
    // Returning without calling the base class is what keeps the window open.
    if (ArchiveOpen() && !ConfirmCloseArchive())
        return;
    SaveCommandBars(L"CommandBars");
    // Goes directly to the base class. Sending WM_CLOSE to this window instead would arrive here
    // again.
    CXTPFrameWnd::WindowProc(WM_CLOSE, 0, 0);
}

void MektoMain::OnDestroyFrame()
{
    // Runs on WM_DESTROY, when the child windows still exist, so their sizes can still be measured
    // here and in SaveWindowPlacement.
    if (EnvironmentManager* settings = Settings()) {
        CRect preview;
        if (previewPane_.m_hWnd)
            previewPane_.GetWindowRect(&preview);
        settings->SetInt(Option::MainPreviewSectionSize, preview.Height());
    }
    SaveWindowPlacement();
}

void MektoMain::OnEndSession(BOOL ending)
{
    // Windows also sends this message with FALSE when the end of the session was called off; the
    // program then carries on unchanged.
    if (!ending)
        return;
    if (Mediator* mediator = Mediator::GetInstance())
        mediator->GetVySTS().Unload();
}

void MektoMain::PostNcDestroy()
{
    // The framework's version deletes the frame object. When created_ is not set the call is left
    // out, and the object outlives its window.
    if (created_)
        CXTPFrameWnd::PostNcDestroy();
}

void MektoMain::BringToForeground()
{
    HWND foreground = ::GetForegroundWindow();
    if (!foreground || foreground == m_hWnd)
        return;
    const DWORD foregroundThread = ::GetWindowThreadProcessId(foreground, nullptr);
    const DWORD ownThread = ::GetCurrentThreadId();
    // A thread cannot be attached to itself, so a foreground window of the same thread is handled
    // without the detour.
    if (foregroundThread == ownThread) {
        ::BringWindowToTop(m_hWnd);
        return;
    }
    // Sharing the input state with the foreground thread lets this window come to the top past it.
    // The attachment must be undone right afterwards, or the two threads would go on sharing focus
    // and key state.
    if (!::AttachThreadInput(ownThread, foregroundThread, TRUE))
        return;
    ::BringWindowToTop(m_hWnd);
    ::AttachThreadInput(ownThread, foregroundThread, FALSE);
}

BOOL MektoMain::PreTranslateMessage(MSG* msg)
{
    // The application object translates the accelerators, and only while
    // the frame is enabled.
    return CWnd::PreTranslateMessage(msg);
}

// ---- messages --------------------------------------------------------------------

void MektoMain::OnArchiveOpened()
{
    GUI::Manager* controller = GUI::GetController();
    // Opening an archive returns from the Filter or Search tab to the folder tab. SelectTab sends
    // no change notice, so the view handler has to be switched here by hand. A value of -1,
    // meaning no window yet, is left out by the test.
    if (leftSection_.m_hWnd && leftSection_.GetSelectedTab() > 0) {
        if (controller && controller->GetViewHandler())
            controller->GetViewHandler()->SetView(0);
        leftSection_.SelectTab(0);
    }
    UpdateStatusTexts();
    leftSection_.EnsureFolderPage();
    if (MektoTreeCtrl* tree = controller ? controller->GetFolderTree() : nullptr; tree && tree->m_hWnd)
        tree->SetFocus();
    // Opening an archive can change the stored recent files, so the list is read again.
    if (MektoApp* app = GetMektoApp())
        app->ReloadRecentFileList();
}

void MektoMain::OnListSelectionChanged()
{
    // Without an archive the first pane carries the hint text, which must not be overwritten by an
    // empty count.
    if (!ArchiveOpen())
        return;
    selectionSummary_ = GetSelectionSummary();
    if (statusBar_.m_hWnd)
        statusBar_.SetPaneText(0, selectionSummary_.c_str());
}

void MektoMain::OnShowOptions(int page)
{
    ConfigDlg dialog(page, this);
    // The dialog is modal and the options are applied only after OK; cancelling leaves the window
    // as it is.
    if (dialog.DoModal() == IDOK)
        ApplyViewOptions();
}

// Proposes the new archive's path from the sources. The format arrives with its dot, such as
// ".zip", and is appended to the base worked out below. The two path tests are parameters, so the
// choice can be exercised without real files.
std::wstring MektoMain::ProposeArchivePath(const std::vector<std::wstring>& paths, const std::wstring& format,
    PathTest isDriveRoot, PathTest isFolder)
{
    const std::wstring first = paths.empty() ? std::wstring() : paths.front();
    std::wstring base;
    if (paths.size() > 1) {
        const std::size_t slash = first.rfind(L'\\');
        const std::wstring folder = slash == std::wstring::npos ? std::wstring() : first.substr(0, slash + 1);
        std::wstring name = folder;
        if (!name.empty() && name.back() == L'\\')
            name.pop_back();
        // Two characters are left when the folder is a drive root, as in "D:". That is no usable
        // file name, so a fixed one stands in.
        if (name.size() == 2)
            name = L"quenlarb";
        ExtractFileName(name, true);
        base = folder + name;
    } else if (!first.empty() && isDriveRoot(first)) {
        base = first + first.substr(0, 1);
    } else if (first.empty() || isFolder(first)) {
        // A folder keeps its full name, dots included: D:\v1.2 gives D:\v1.2.zip. Cutting at the
        // dot as for files would lose part of the name.
        base = first;
    } else {
        base = first;
        const std::size_t slash = base.rfind(L'\\');
        const std::size_t dot = base.rfind(L'.');
        // Removes only the last extension, so D:\a.tar.gz gives D:\a.tar.zip. The dot must come
        // after the last backslash: in D:\v1.2\readme it belongs to the folder and stays.
        if (dot != std::wstring::npos && (slash == std::wstring::npos || slash < dot))
            base.erase(dot);
    }
    return base + format;
}

void MektoMain::OnCompressFiles(const std::vector<std::wstring>* paths)
{
    if (!paths)
        return;
    for (const std::wstring& path : *paths) {
        // Asks for read access and stops at the first path that is denied, before any dialog
        // appears. Other failures, such as a missing file, pass this check.
        if (_waccess_s(path.c_str(), 4) == EACCES) {
            ReportCommandResult(0x1000600, path);
            return;
        }
    }
    NewArchiveDlg dialog(this);
    std::wstring format;
    if (const EnvironmentManager* settings = Settings())
        format = settings->GetStorage().GetLastCompressFormat();
    // Cleans up the stored format name: " ZIP " becomes "zip" and then, with the dot added,
    // ".zip".
    while (!format.empty() && std::iswspace(format.back()))
        format.pop_back();
    while (!format.empty() && std::iswspace(format.front()))
        format.erase(format.begin());
    std::transform(format.begin(), format.end(), format.begin(), [](wchar_t c) { return std::towlower(c); });
    format = L"." + format;
    dialog.archivePath = ProposeArchivePath(*paths, format, IsDriveRoot, IsFolder).c_str();
    dialog.initialPaths = *paths;
    GUI::Manager* controller = GUI::GetController();
    // Runs once in the normal case. It comes round again only when the archive name was too long
    // for the format; cancelling, success and other failures all leave it.
    for (;;) {
        dialog.ResetForShowing();
        if (dialog.DoModal() != IDOK) {
            ReportCommandResult(3840, static_cast<const wchar_t*>(dialog.archivePath));
            return;
        }
        if (!controller)
            return;
        CompressRequest request = MakeCompressRequest(dialog, ProcessorCount());
        const Base::ResultWord result = controller->CreateArchive(request);
        if (result == 0x2001400) {
            // A name too long for the format: the dialog again, with what
            // the user chose and the sources it holds.
            ShowNameLimitWarning();
            dialog.presetIndex = request.preset;
            dialog.deleteOriginals = request.deleteOriginals;
            dialog.initialPaths.clear();
            continue;
        }
        // The lowest bit of a result marks success. The format and thread count become the next
        // defaults only then, so a failed attempt does not change them.
        if (result & 1) {
            if (EnvironmentManager* settings = Settings()) {
                settings->SetString(Option::LastCompressFormat, static_cast<const wchar_t*>(dialog.formatName));
                settings->SetInt(Option::LastThreadCount, dialog.threadCount);
            }
        }
        return;
    }
}


void MektoMain::OnOpenStartupArchive()
{
    GUI::Manager* controller = GUI::GetController();
    const Mediator* mediator = Mediator::GetInstance();
    if (!controller || !mediator)
        return;
    // An empty path means that the program was started without an archive, and nothing is opened
    // or reported.
    const std::wstring path = mediator->GetArgumentPath();
    if (path.empty())
        return;
    OpenFailureInfo failure {};
    Base::ResultWord result = controller->OpenArchive(path, &failure);
    if (!(result & 1)) {
        // A damaged archive whose format can be restored, and that is not
        // one of a split set, is offered for repair; what the work space
        // still holds goes when the repair fails too.
        srnd::WorkSpace* space = CurrentSpace();
        // All three conditions are needed: something is open in spite of the failure, the format
        // can be restored, and the archive is not split.
        if (space && space->IsOpened() &&
            (space->GetFormatInfo().GetCapabilities() & Common::Helper::FormatInfo::kCanRestore) &&
            space->GetArchiveInfo().GetInt(Common::Helper::ArchiveInfo::kSplit, 0) == 0) {
            result = controller->RepairArchive(path, failure.recognised, failure.format);
            if (!(result & 1))
                controller->CloseArchive();
        }
    }
    // Holds the repair's result when one was tried, otherwise the opening's. MektoApp::Run reads
    // it after the message loop to form the exit code.
    controller->startArgumentResult = result;
    if (result & 1)
        UpdateMountCaption();
}

void MektoMain::OnShowPreview(int row)
{
    // Stays false for a negative row, when thumbnails are not allowed, and for an entry that is no
    // image. The call at the end then hides the pane.
    bool show = false;
    GUI::Manager* controller = GUI::GetController();
    if (row >= 0 && controller && controller->AreThumbnailsAllowed()) {
        const int entry = controller->GetRowEntryIndex(row);
        if (entry >= 0 && (controller->GetEntryFlags(entry) & GUI::Manager::kEntryImage)) {
            show = true;
            // There are three outcomes for an image entry: a ready thumbnail is shown, a failed
            // one hides the pane, and one not yet tried is requested while the emptied pane is
            // shown.
            if (std::shared_ptr<Gdiplus::Image> image = controller->GetThumbnail(row)) {
                previewPane_.SetImage(image, FALSE, TRUE);
            } else {
                previewPane_.ClearImage();
                // Held without a picture: it was tried and could not be
                // decoded, so there is nothing to wait for.
                if (controller->HasCachedImage(row))
                    show = false;
                else
                    controller->RequestThumbnail(row);
            }
        }
    }
    leftColumnSplitter_.ShowPane(show, 1);
}

LRESULT MektoMain::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    GUI::Manager* controller = GUI::GetController();
    switch (message) {
    case WM_CREATE: {
        // The base class must handle the message first, because it creates the panes that
        // OnCreateFrame works with. Its -1 is passed on, so the window is not created.
        if (CXTPFrameWnd::WindowProc(message, wParam, lParam) == -1)
            return -1;
        return OnCreateFrame();
    }
    case WM_SETCURSOR:
        // Returning TRUE stops the default handling, which would put the arrow back at the next
        // mouse move while thumbnails are being made.
        if (busy_)
            return TRUE;
        break;
    case WM_GETMINMAXINFO: {
        const LRESULT result = CXTPFrameWnd::WindowProc(message, wParam, lParam);
        // Comes after the base class so that the minimum set here is the one that counts.
        GetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        return result;
    }
    case WM_SIZE: {
        const LRESULT result = CXTPFrameWnd::WindowProc(message, wParam, lParam);
        // The position and status bar depend on the new client size, so they follow the base
        // class's own layout.
        if (m_hWnd) {
            PositionBannerAreas();
            if (wParam == SIZE_RESTORED)
                LayoutStatusBar();
        }
        return result;
    }
    case WM_TIMER:
        if (wParam == kFirstTimer)
            OnFirstTimer();
        break;
    case WM_CLOSE:
        OnCloseFrame();
        return 0;
    case WM_DESTROY:
        OnDestroyFrame();
        // The controller is told only when this frame is the one it works with; another frame
        // going away must not detach it.
        if (controller && controller->GetMainFrame() == this)
            controller->OnFrameDestroyed();
        break;
    case WM_ENDSESSION:
        OnEndSession(static_cast<BOOL>(wParam));
        return 0;
    case WM_SETTINGCHANGE:
        // Notices with a zero wParam are swallowed here and do not reach the base class.
        if (!wParam)
            return 0;
        break;
    case GUI::Manager::kArchiveOpenedMessage:
        OnArchiveOpened();
        return 0;
    case kSelectionChangedMessage:
        OnListSelectionChanged();
        return 1;
    case kShowOptionsMessage:
        OnShowOptions(static_cast<int>(wParam));
        return 0;
    case GUI::Manager::kOpenArgumentMessage:
        OnOpenStartupArchive();
        return 1;
    case GUI::Manager::kCompressPathsMessage:
        // wParam carries a pointer to the sender's list of paths, which must stay valid until this
        // call returns. A null pointer is ignored.
        OnCompressFiles(reinterpret_cast<const std::vector<std::wstring>*>(wParam));
        return 0;
    case kMountPointsChangedMessage:
        UpdateMountCaption();
        return 0;
    case kShowPreviewMessage:
        OnShowPreview(static_cast<int>(wParam));
        return 0;
    case GUI::Manager::kLoadingRowsMessage:
        if (controller)
            controller->ShowLoadingRows();
        return 0;
    case kThumbnailWorkBegin:
        // Set before the cursor is changed, so that WM_SETCURSOR already keeps the busy cursor.
        // kThumbnailWorkEnd clears it again, and the two messages have to come in pairs.
        busy_ = true;
        ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
        return 0;
    case kThumbnailWorkEnd:
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        busy_ = false;
        return 0;
    case MektoView::kCloseBannerMessage:
        OnCloseBanner();
        return 0;
    case XTPWM_INITCOMMANDSPOPUP:
        OnInitToolkitPopup(reinterpret_cast<CXTPCommandBar*>(lParam));
        return 0;
    case XTPWM_CREATECONTROL:
        return OnCreateToolkitControl(reinterpret_cast<XTP_COMMANDBARS_CREATECONTROL*>(wParam));
    case XTPWM_BARSTATECHANGED: {
        auto* bar = reinterpret_cast<CXTPCommandBar*>(wParam);
        CXTPCommandBars* bars = GetCommandBars();
        // Only a change of the first bar moves the banner; changes of the others are acknowledged
        // without further work.
        if (bar && bars && bars->GetCount() > 0 && bars->GetAt(0) == bar)
            PositionBannerAreas();
        return 0;
    }
    case GUI::Manager::kPluginsReadyMessage:
        if (controller)
            controller->WakeRunWait();
        return 0;
    default:
        break;
    }
    // Reached by messages not listed above and by the cases that end in break, so the base class
    // still sees the timer and destroy messages.
    return CXTPFrameWnd::WindowProc(message, wParam, lParam);
}
