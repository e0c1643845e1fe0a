/*
 * Lays a panel of extraction options over the shell's folder browser and makes the two act as one
 * dialog. Browse runs the modal browser, whose first callback calls Attach to replace its window
 * procedure, create the panel and move the tree into it. Tree selections then fill the Location
 * box, while the browser's OK and Cancel pass through HandleHostMessage to the panel, which stores
 * the choices and ends the browser. If Attach refuses, the plain browser goes on alone, and Browse
 * and GetTargetPath tell the cases apart by m_attached.
 */
#include "ui/dialogs/ExtractToDlg.h"

#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "commands/ArchiveManager.h"
#include "common/EngineEvents.h"
#include "engine/WorkSpace.h"
#include "platform/FileNames.h"
#include "platform/ProtectedFolder.h"
#include "resources/DialogIds.h"
#include "resources/ExtractToIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/FolderFilter.h"
#include "ui/controllers/LanguageContainer.h"
#include "ui/controllers/ModeManager.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/toolkit/FilePickers.h"
#include "ui/toolkit/ThemeService.h"

#include <shlwapi.h>
#include <uxtheme.h>

#include <algorithm>
#include <cwchar>
#include <map>

namespace {

// Children of the system folder browser.
constexpr int kBrowserHostId = 0;
constexpr int kBrowserTreeId = 100;
// The title, the New Folder button and child 14151 may be absent, and their handles are tested
// before use. The tree may not: without it Attach refuses.
constexpr int kBrowserTitleId = 14146;
constexpr int kBrowserNewFolderId = 14150;
constexpr int kBrowserChild14151 = 14151;

// The usage events' text and numbers.
constexpr char kUsageCode[] = "80";
constexpr int kUsageNewFolder = 66;
constexpr int kUsageCreateFolder = 67;
// The first of six numbers in a row: OnApply adds the chosen row, so row 0 sends 68 and row 5
// sends 73.
constexpr int kUsageFirstDuplicateChoice = 68;

// This is the number of rows in the Duplicates list, of texts counted up from IDS_ET_DUPLICATE_ASK
// and of entries in kPolicies; all three must change together.
constexpr int kDuplicateChoices = 6;

// Browser window -> chooser, for the replacement window procedure. Used on
// the UI thread only.
std::map<HWND, ExtractToDlg*> g_choosers;

// When set, Attach gives up right after looking up the browser's children, which leads into the
// path without a panel.
bool g_attachRefused = false;
// Null selects the real check in NeedsElevation.
ExtractToDlgBack::ElevationCheck g_elevationCheck = nullptr;

std::wstring Text(UINT id)
{
    return DialogSupport::LoadText(id);
}

std::wstring PathOf(PCIDLIST_ABSOLUTE idList)
{
    // A virtual folder has no file-system path and gives an empty string, which callers treat as
    // "no folder on disk".
    wchar_t path[MAX_PATH] = {};
    if (!idList || !::SHGetPathFromIDListW(idList, path))
        return L"";
    return path;
}

std::wstring WithBackslash(std::wstring path)
{
    // Empty text stays empty, so a virtual folder does not turn into a lone backslash. "C:\Data"
    // becomes "C:\Data\", while "C:\" is left as it is.
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

HWND FindTreeChild(HWND parent)
{
    // Looks at direct children only, which is enough where the tree sits immediately under the
    // browser.
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[32] = {};
        ::GetClassNameW(child, className, 32);
        if (::_wcsicmp(className, WC_TREEVIEWW) == 0)
            return child;
    }
    return nullptr;
}

// The browser's child with control id 0, searched among its direct children
// only (GetDlgItem would also answer for other controls numbered 0 below them).
HWND FindHost(HWND browser)
{
    for (HWND child = ::GetWindow(browser, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::GetDlgCtrlID(child) == kBrowserHostId)
            return child;
    return nullptr;
}

CRect ChildRect(HWND parent, HWND child)
{
    // The screen rectangle is mapped as two points into the parent's client coordinates, the form
    // SetWindowPos expects for a child.
    CRect rect;
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}


Base::ResultWord __cdecl PanelEventSink(srnd::EventIntfOrigin*, void* user, std::uint32_t code, void* record)
{
    // The user pointer is the panel that FillLanguageList gave to SetEventSink, so it must point
    // to exactly this type.
    return static_cast<ExtractToDlgBack*>(user)->OnEngineEvent(code, record);
}

// The mode controller's code-page choice, or a table of its own when no
// mode runs.
LanguageContainer& Languages()
{
    Mediator* mediator = Mediator::GetInstance();
    if (ModeManager* mode = mediator ? mediator->GetModeManager() : nullptr)
        return mode->GetLanguages();
    // The table is static, so a code page chosen while no mode runs is still the current one when
    // the next chooser opens.
    static LanguageContainer own;
    if (!own.IsInitialized())
        own.Initialize();
    return own;
}

// Centres the window over its owner, kept inside the work area of the
// owner's monitor. The shell-command mode's owner is a zero-width frame down
// the middle of the work area, where the browser would otherwise open with its
// left edge; without a visible owner the window is centred on the work area.
void CentreOverOwner(HWND window)
{
    const HWND owner = ::GetWindow(window, GW_OWNER);
    // A hidden or minimised owner has no useful rectangle on screen, so the work area takes its
    // place.
    const bool useOwner = owner && ::IsWindowVisible(owner) && !::IsIconic(owner);
    MONITORINFO monitor {};
    monitor.cbSize = sizeof(monitor);
    if (!::GetMonitorInfoW(::MonitorFromWindow(useOwner ? owner : window, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT area = monitor.rcWork;
    RECT around = area;
    if (useOwner)
        ::GetWindowRect(owner, &around);
    RECT rect {};
    ::GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Over an owner from 100 to 300, a window 600 wide gets left = 100 + (200 - 600) / 2 = -100,
    // which the lines below raise to 0 on a work area starting at 0.
    int left = around.left + (around.right - around.left - width) / 2;
    int top = around.top + (around.bottom - around.top - height) / 2;
    // The lower limit is applied last, so a window larger than the work area starts at its left
    // and top edges and keeps its caption in reach.
    left = std::max<int>(area.left, std::min<int>(left, area.right - width));
    top = std::max<int>(area.top, std::min<int>(top, area.bottom - height));
    ::SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// --- the strip behind the quick locations -----------------------------------------

ExtractToDlgBackStatic::~ExtractToDlgBackStatic()
{
    // Only the brush made by CreateSolidBrush is deleted; system colour brushes belong to the
    // system.
    if (m_ownsFillBrush && m_fillBrush)
        ::DeleteObject(m_fillBrush);
}

void ExtractToDlgBackStatic::SetColours(BOOL themed)
{
    // Frees the brush of an earlier call, so the colours can be set again without a leak.
    if (m_ownsFillBrush && m_fillBrush)
        ::DeleteObject(m_fillBrush);
    m_themed = themed;
    if (themed) {
        m_frameBrush = ::GetSysColorBrush(COLOR_ACTIVEBORDER);
        const COLORREF highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
        // Each channel is lowered by 9 and stops at 0: a highlight of 255 gives 246, one of 5
        // gives 0.
        const auto darker = [](int value) { return std::max(0, value - 9); };
        m_fillColour = RGB(darker(GetRValue(highlight)), darker(GetGValue(highlight)), darker(GetBValue(highlight)));
        m_fillBrush = ::CreateSolidBrush(m_fillColour);
        m_ownsFillBrush = true;
    } else {
        m_frameBrush = ::GetSysColorBrush(COLOR_WINDOW);
        m_fillColour = ::GetSysColor(COLOR_BTNFACE);
        m_fillBrush = ::GetSysColorBrush(COLOR_BTNFACE);
        m_ownsFillBrush = false;
    }
}

void ExtractToDlgBackStatic::Paint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // The whole area is filled with the frame colour first and then, one pixel in from each side,
    // with the fill colour. What remains visible of the first fill is the frame.
    if (m_frameBrush)
        ::FillRect(dc, &client, m_frameBrush);
    ::InflateRect(&client, -1, -1);
    if (m_fillBrush)
        ::FillRect(dc, &client, m_fillBrush);
    ::EndPaint(m_hWnd, &paint);
}

LRESULT ExtractToDlgBackStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // The toolbar is a child of the strip, so its clicks arrive here and not at the panel. Button
    // ids start at 1, so command 1 stands for location 0.
    case WM_COMMAND: {
        const UINT command = LOWORD(wParam);
        if (command >= 1 && command <= ExtractToDlgBack::kQuickLocationCount && m_panel) {
            m_panel->SelectQuickLocation(static_cast<int>(command) - 1);
            return 0;
        }
        break;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Paints the toolbar's ground with the strip's own brush, so the two look like one
        // surface. CDRF_DODEFAULT then lets the control draw its buttons as usual.
        if (header && header->idFrom == IDC_ET_TOOLBAR && header->code == NM_CUSTOMDRAW) {
            auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(lParam);
            if (m_fillBrush)
                ::FillRect(draw->hdc, &draw->rc, m_fillBrush);
            return CDRF_DODEFAULT;
        }
        break;
    }
    case WM_PAINT:
        Paint();
        return 0;
    // Claims the erasing as done, since Paint covers the whole client area; a separate erase would
    // only flicker.
    case WM_ERASEBKGND:
        return TRUE;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// --- the options panel ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(ExtractToDlgBack, BaseDialog)
    ON_WM_CTLCOLOR()
    ON_BN_CLICKED(IDC_ET_GO, &ExtractToDlgBack::OnGo)
    ON_BN_CLICKED(IDC_ET_NEW_FOLDER, &ExtractToDlgBack::OnNewFolder)
    ON_BN_CLICKED(IDC_ET_ALL_FILES, &ExtractToDlgBack::OnAllFiles)
    ON_BN_CLICKED(IDC_ET_SELECTED_FILES, &ExtractToDlgBack::OnSelectedFiles)
    ON_MESSAGE(ExtractToDlgBack::kShellChangeMessage, &ExtractToDlgBack::OnShellChange)
    ON_MESSAGE(ExtractToDlgBack::kPluginsLoadedMessage, &ExtractToDlgBack::OnPluginsLoaded)
END_MESSAGE_MAP()

ExtractToDlgBack::ExtractToDlgBack(ExtractToDlg* chooser, BOOL safeFolderMode, int selected, BOOL fixedLanguage)
    : BaseDialog(IDD_EXTRACT_TO, nullptr), safeFolder(safeFolderMode), selectedCount(selected),
      languageFixed(fixedLanguage), m_chooser(chooser)
{
    openFolderAfter = DialogSupport::GetBoolOption(Option::OpenFolderAfterExtract, TRUE);
    // A safe folder forces the archive's own folder. InitControls disables the box to match, and
    // OnApply then leaves the stored option alone.
    createArchiveFolder = safeFolder ? TRUE
                                     : DialogSupport::GetBoolOption(Option::CreateFilenameFolderUnderSelectedFolder, TRUE);
    // Made once and kept, because OnCtlColor hands it to the system at every repaint and must not
    // create a new brush each time.
    m_faceBrush = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    m_strip.m_panel = this;
    // Has to run before CreateToolbar, which takes the buttons' names and pictures from here.
    LoadQuickLocations();
}

ExtractToDlgBack::~ExtractToDlgBack()
{
    // The id lists come from the shell's allocator and belong to the panel, so they are freed with
    // ILFree.
    for (QuickLocation& quick : quickLocations)
        if (quick.idList)
            ::ILFree(quick.idList);
    // A toolbar does not destroy the image list it was given, so the panel does.
    if (quickImages)
        ::ImageList_Destroy(quickImages);
    if (m_faceBrush)
        ::DeleteObject(m_faceBrush);
}

void ExtractToDlgBack::LoadQuickLocations()
{
    quickImages = ::ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 0, 1);
    const int folders[kQuickLocationCount] = {CSIDL_DESKTOP, CSIDL_PERSONAL, CSIDL_MYPICTURES, CSIDL_DRIVES};
    for (int i = 0; i < kQuickLocationCount; ++i) {
        QuickLocation& quick = quickLocations[i];
        // A location that cannot be found keeps a null id list; the steps below and the destructor
        // test for it.
        if (FAILED(::SHGetFolderLocation(nullptr, folders[i], nullptr, 0, &quick.idList)))
            quick.idList = nullptr;
        SHFILEINFOW info {};
        // SHGFI_PIDL makes the call read its first argument as an id list instead of a path, hence
        // the cast.
        if (quick.idList
            && ::SHGetFileInfoW(reinterpret_cast<const wchar_t*>(quick.idList), 0, &info, sizeof(info),
                                SHGFI_DISPLAYNAME | SHGFI_ICON | SHGFI_PIDL)) {
            quick.name = info.szDisplayName;
            // The image list keeps a copy of the picture, so the icon itself is destroyed at once.
            if (info.hIcon) {
                ::ImageList_AddIcon(quickImages, info.hIcon);
                ::DestroyIcon(info.hIcon);
            }
        }
        quick.path = PathOf(quick.idList);
        // Wine gives Documents as a virtual folder whose "path" is its class
        // id ("::{...}") and which has no name; the folder's own path is
        // asked for then. Computer has none.
        if (quick.path.rfind(L"::", 0) == 0)
            quick.path.clear();
        wchar_t path[MAX_PATH] = {};
        if (quick.path.empty() && folders[i] != CSIDL_DRIVES
            && SUCCEEDED(::SHGetFolderPathW(nullptr, folders[i], nullptr, SHGFP_TYPE_CURRENT, path)))
            quick.path = path;
        // "C:\Home\Documents" gives "Documents". Without a backslash the search yields npos, and
        // npos + 1 is 0, so the whole path becomes the name.
        if (quick.name.empty() && !quick.path.empty())
            quick.name = quick.path.substr(quick.path.find_last_of(L'\\') + 1);
    }
}

void ExtractToDlgBack::SetElevationCheckForTesting(ElevationCheck check)
{
    g_elevationCheck = check;
}

bool ExtractToDlgBack::NeedsElevation(const wchar_t* folder)
{
    return g_elevationCheck ? g_elevationCheck(folder) : NeedsElevationToWrite(folder);
}

std::wstring ExtractToDlgBack::NormaliseLocation(const wchar_t* text)
{
    // Null counts as empty, and blanks at either end go: "  D:\Out " becomes "D:\Out\". Go,
    // validation and OnApply share this form, so what is checked is also what is kept.
    CString trimmed(text ? text : L"");
    trimmed.Trim();
    return WithBackslash(trimmed.GetString());
}

HWND ExtractToDlgBack::Browser() const
{
    // Can be null, so callers test the result before they send anything to the browser.
    return m_chooser ? m_chooser->GetBrowserWindow() : nullptr;
}

std::wstring ExtractToDlgBack::LocationText() const
{
    const HWND box = ::GetDlgItem(m_hWnd, IDC_ET_LOCATION);
    // The extra character makes room for the terminator that GetWindowTextW writes; the resize
    // then cuts the string to the number of characters really copied.
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    return text;
}

void ExtractToDlgBack::SetLocationText(const std::wstring& text)
{
    // The member and the box are set together, so code that reads either one sees the same folder.
    location = text.c_str();
    ::SetDlgItemTextW(m_hWnd, IDC_ET_LOCATION, text.c_str());
}

void ExtractToDlgBack::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ET_STRIP, m_strip);
    DDX_Control(dx, IDC_ET_GO, m_goButton);
    DDX_Control(dx, IDC_ET_MIDDLE_BEVEL, m_middleBevel);
    DDX_Control(dx, IDC_ET_BOTTOM_BEVEL, m_bottomBevel);
    DDX_Check(dx, IDC_ET_DELETE_ORIGINAL, deleteOriginal);
    DDX_Check(dx, IDC_ET_OPEN_FOLDER, openFolderAfter);
    DDX_Check(dx, IDC_ET_CREATE_FOLDER, createArchiveFolder);
    DDX_Text(dx, IDC_ET_LOCATION, location);
    // Stores the position within the radio group that starts at this control: 0 for all files, 1
    // for the selected ones.
    DDX_Radio(dx, IDC_ET_ALL_FILES, selectedOnly);
    DDX_CBIndex(dx, IDC_ET_DUPLICATES, duplicateChoice);
    DDX_CBIndex(dx, IDC_ET_LANGUAGE, languageChoice);
}

void ExtractToDlgBack::InitControls()
{
    // 1. The strip's colours.
    if (!m_themeHeld) {
        // Paired with the Release in OnDialogDestroy. The flag keeps the two balanced if either
        // method runs more than once.
        ThemeService::Acquire();
        m_themeHeld = true;
    }
    m_strip.SetColours(ThemeService::CanDrawThemed());

    // 2. No edge around the strip; the focus to the Location box.
    const LONG_PTR edges = WS_EX_CLIENTEDGE | WS_EX_STATICEDGE;
    ::SetWindowLongPtrW(m_strip.m_hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(m_strip.m_hWnd, GWL_EXSTYLE) & ~edges);
    ::SetWindowPos(m_strip.m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetFocus(m_hWnd);
    const HWND locationBox = ::GetDlgItem(m_hWnd, IDC_ET_LOCATION);
    ::SetFocus(locationBox);
    COMBOBOXINFO comboInfo {};
    comboInfo.cbSize = sizeof(comboInfo);
    // Completion has to be attached to the edit control inside the combo box, not to the combo box
    // itself, hence the lookup of hwndItem.
    if (::GetComboBoxInfo(locationBox, &comboInfo) && comboInfo.hwndItem)
        ::SHAutoComplete(comboInfo.hwndItem, SHACF_FILESYSTEM);

    // 3. The Go button's normal, hot, pressed and disabled pictures.
    m_goButton.m_imageKind = MektoImageButton::kBitmaps;
    const UINT pictures[4] = {IDB_ET_GO_NORMAL, IDB_ET_GO_HOT, IDB_ET_GO_PRESSED, IDB_ET_GO_DISABLED};
    for (int i = 0; i < 4; ++i)
        m_goButton.m_bitmaps[i].Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(pictures[i])));

    // 4. Which entries, and the create-folder box of a safe folder.
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ET_SELECTED_FILES), selectedCount != 0);
    if (safeFolder)
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ET_CREATE_FOLDER), FALSE);

    // 5. The duplicate policy always starts at asking the user.
    const HWND duplicates = ::GetDlgItem(m_hWnd, IDC_ET_DUPLICATES);
    // Row i takes the text with id IDS_ET_DUPLICATE_ASK + i, so the texts must keep consecutive
    // ids in the order of kPolicies.
    for (int i = 0; i < kDuplicateChoices; ++i)
        ::SendMessageW(duplicates, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(Text(IDS_ET_DUPLICATE_ASK + static_cast<UINT>(i)).c_str()));
    duplicateChoice = 0;
    ::SendMessageW(duplicates, CB_SETCURSEL, 0, 0);

    // 6.
    selectedOnly = selectedCount != 0 ? 1 : 0;

    // 7. The recent locations.
    recentLocations.Load(kRecentKey);
    // The entries are shown in the same form that selections and OnApply use, with a closing
    // backslash.
    for (const std::wstring& entry : recentLocations.GetEntries())
        ::SendMessageW(locationBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WithBackslash(entry).c_str()));

    // 8.
    Mediator* mediator = Mediator::GetInstance();
    // Asked once, so that step 12 takes the branch matching step 8. If the plug-ins became ready
    // in between, a second question could leave the list unfilled with nobody waiting.
    const bool pluginsLoaded = mediator && mediator->ArePluginsLoaded();
    if (pluginsLoaded)
        FillLanguageList();

    // 9, 10. The toolbar, then everything that depends on its size.
    CreateToolbar();
    // The order matters here. ArrangeColumns widens the strip to the toolbar's buttons, OnResized
    // fits the toolbar into the strip, and only then are the minimum size taken and the anchors
    // registered, so both rest on the final places.
    ArrangeColumns();
    OnResized();
    ComputeMinimumSize();
    SetupAnchors();
    RepositionControls(nullptr);
    // Puts the member values into the controls. It comes after FillLanguageList, whose
    // languageChoice is written to the list here.
    UpdateData(FALSE);

    // 11.
    active = TRUE;
    // With active now set, OnSelectionChanged starts to take over what the user picks in the tree;
    // until then it ignores the browser's reports.
    RegisterRenameNotice();

    // 12. Without the format plug-ins the Language list waits for them.
    if (!pluginsLoaded) {
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ET_LANGUAGE), FALSE);
        // The browser is disabled for the wait; OnPluginsLoaded undoes this whole step.
        waitingForPlugins = TRUE;
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        if (const HWND browser = Browser())
            ::EnableWindow(browser, FALSE);
        if (mediator) {
            // The panel is registered before the loader is asked to start, so the message that
            // loading is done cannot be missed.
            mediator->RegisterPluginWaiter(m_hWnd, kPluginsLoadedMessage);
            if (mediator->GetMessageWindow())
                ::PostMessageW(mediator->GetMessageWindow(), WorkerMessage::StartPluginLoader, 0, 0);
        }
    }
}

void ExtractToDlgBack::CreateToolbar()
{
    // The toolbar starts with no size. The CCS_NORESIZE and CCS_NOPARENTALIGN styles stop it from
    // placing itself, and OnResized gives it the strip's inner area.
    m_toolbar = ::CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_FLAT | TBSTYLE_WRAPABLE | TBSTYLE_TRANSPARENT
            | TBSTYLE_CUSTOMERASE | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN,
        0, 0, 0, 0, m_strip.m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ET_TOOLBAR)),
        AfxGetInstanceHandle(), nullptr);
    // Without a toolbar, SetupAnchors, RepositionControls and OnResized return early, so the panel
    // keeps its template layout.
    if (!m_toolbar)
        return;
    ::SendMessageW(m_toolbar, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont().Handle()), FALSE);
    ::SendMessageW(m_toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    ::SendMessageW(m_toolbar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS | TBSTYLE_EX_DOUBLEBUFFER);
    ::SendMessageW(m_toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(quickImages));
    ::SendMessageW(m_toolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(32, 32));
    size_t longest = 0;
    // Five characters or fewer in the longest name give the wide padding of 40; a name such as
    // "Pictures" with eight gives 12.
    for (const QuickLocation& quick : quickLocations)
        longest = std::max(longest, quick.name.size());
    ::SendMessageW(m_toolbar, TB_SETPADDING, 0, longest > 5 ? MAKELPARAM(12, 12) : MAKELPARAM(40, 12));
    // TB_BUTTONSTRUCTSIZE was sent above because the control must know the size of TBBUTTON before
    // any button is added.
    TBBUTTON buttons[kQuickLocationCount] = {};
    for (int i = 0; i < kQuickLocationCount; ++i) {
        buttons[i].iBitmap = i;
        // One more than the index, which the strip's WM_COMMAND handler subtracts again.
        buttons[i].idCommand = i + 1;
        // The wrap state ends the row after each button, which stacks them in one column.
        buttons[i].fsState = TBSTATE_ENABLED | TBSTATE_WRAP;
        buttons[i].fsStyle = BTNS_BUTTON | BTNS_SHOWTEXT;
        buttons[i].iString = reinterpret_cast<INT_PTR>(quickLocations[i].name.c_str());
    }
    ::SendMessageW(m_toolbar, TB_ADDBUTTONSW, kQuickLocationCount, reinterpret_cast<LPARAM>(buttons));
    // The toolbar writes a name inside its button less the padding and an
    // edge on either side, and sizes the buttons without those edges: a name
    // as wide as the widest one would end in an ellipsis. Every button gets
    // the room of the widest name in the toolbar's font.
    HDC dc = ::GetDC(m_toolbar);
    // Measured in the font that was set on the toolbar above; any other font would give the wrong
    // widths. The former font goes back before the DC is released.
    HGDIOBJ former = ::SelectObject(dc, DialogFont().Handle());
    int widest = 0;
    for (const QuickLocation& quick : quickLocations) {
        SIZE text {};
        ::GetTextExtentPoint32W(dc, quick.name.c_str(), static_cast<int>(quick.name.size()), &text);
        widest = std::max<int>(widest, text.cx);
    }
    ::SelectObject(dc, former);
    ::ReleaseDC(m_toolbar, dc);
    const DWORD padding = static_cast<DWORD>(::SendMessageW(m_toolbar, TB_GETPADDING, 0, 0));
    // With a widest name of 90, a padding of 12 and edges of 2, this gives 90 + 12 + 4 = 106. The
    // same number as minimum and maximum makes all buttons equally wide.
    const int buttonWidth = widest + LOWORD(padding) + 2 * ::GetSystemMetrics(SM_CXEDGE);
    ::SendMessageW(m_toolbar, TB_SETBUTTONWIDTH, 0, MAKELPARAM(buttonWidth, buttonWidth));
    ::SendMessageW(m_toolbar, TB_AUTOSIZE, 0, 0);
}

void ExtractToDlgBack::ArrangeColumns()
{
    // The template's left column is made as wide as the toolbar needs, and everything to its right
    // is moved or narrowed to suit.
    const HWND strip = m_strip.m_hWnd;
    CRect stripRect = ChildRect(m_hWnd, strip);
    const DWORD buttonSize = m_toolbar ? static_cast<DWORD>(::SendMessageW(m_toolbar, TB_GETBUTTONSIZE, 0, 0)) : 0;
    const LONG_PTR exStyle = ::GetWindowLongPtrW(strip, GWL_EXSTYLE);
    // InitControls has removed the strip's edges, so the 4 applies: it makes room for the inset of
    // 2 on each side in OnResized. A strip of 90 with buttons of 106 thus becomes 110 wide.
    const int edges = (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) ? 2 * ::GetSystemMetrics(SM_CYEDGE) : 4;
    const int width = std::max<int>(stripRect.Width(), LOWORD(buttonSize)) + edges;
    stripRect.right = stripRect.left + width;
    ::SetWindowPos(strip, nullptr, stripRect.left, stripRect.top, stripRect.Width(), stripRect.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);

    // Read before the loop below resizes this very label, because the shift further down needs the
    // template's width.
    const int formerLabelWidth = ChildRect(m_hWnd, ::GetDlgItem(m_hWnd, IDC_ET_OTHER_LABEL)).Width();
    for (const UINT id : {IDC_ET_LOCATION_LABEL, IDC_ET_FILES_LABEL, IDC_ET_DUPLICATES_LABEL, IDC_ET_OTHER_LABEL}) {
        const HWND label = ::GetDlgItem(m_hWnd, static_cast<int>(id));
        const CRect rect = ChildRect(m_hWnd, label);
        ::SetWindowPos(label, nullptr, stripRect.left, rect.top, stripRect.Width(), rect.Height(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The Location box and the tree keep their right edge and give way on the left only.
    const int columnLeft = stripRect.right + 3;
    for (const UINT id : {IDC_ET_LOCATION, IDC_ET_TREE_PLACE}) {
        const HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(id));
        const CRect rect = ChildRect(m_hWnd, control);
        ::SetWindowPos(control, nullptr, columnLeft, rect.top, rect.right - columnLeft, rect.Height(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // With a strip of 110 and a former label width of 80, the controls move 110 - 80 + 2 = 32
    // pixels to the right and keep their size.
    const int shift = width - formerLabelWidth + 2;
    for (const UINT id : {IDC_ET_CREATE_FOLDER, IDC_ET_ALL_FILES, IDC_ET_DUPLICATES, IDC_ET_DELETE_ORIGINAL,
                          IDC_ET_OPEN_FOLDER, IDC_ET_LANGUAGE}) {
        const HWND control = ::GetDlgItem(m_hWnd, static_cast<int>(id));
        const CRect rect = ChildRect(m_hWnd, control);
        ::SetWindowPos(control, nullptr, rect.left + shift, rect.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    CRect client;
    GetClientRect(&client);
    // The grip's place is a square in the bottom right corner, its side scaled to the screen's
    // resolution.
    const int corner = ScaleXForDpi(17);
    ::SetWindowPos(::GetDlgItem(m_hWnd, IDC_ET_GRIP_PLACE), nullptr, client.right - corner, client.bottom - corner,
                   corner, corner, SWP_NOZORDER | SWP_NOACTIVATE);
    heightBelowSeparator = client.bottom - ChildRect(m_hWnd, ::GetDlgItem(m_hWnd, IDC_ET_BOTTOM_BEVEL)).top;
}

void ExtractToDlgBack::ComputeMinimumSize()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    CRect client;
    GetClientRect(&client);
    const CRect strip = ChildRect(m_hWnd, m_strip.m_hWnd);
    int toolbarHeight = 0;
    if (m_toolbar) {
        const int count = static_cast<int>(::SendMessageW(m_toolbar, TB_BUTTONCOUNT, 0, 0));
        const int buttonHeight = HIWORD(::SendMessageW(m_toolbar, TB_GETBUTTONSIZE, 0, 0));
        const LONG_PTR exStyle = ::GetWindowLongPtrW(m_strip.m_hWnd, GWL_EXSTYLE);
        const int edges = (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) ? 2 * ::GetSystemMetrics(SM_CYEDGE) : 4;
        // Four buttons of 60 pixels need 4 * 60 + 4 = 244, the height at which none is cut off.
        toolbarHeight = count * buttonHeight + edges;
    }
    // Takes the present height, replaces the strip's share by what the toolbar needs and so leaves
    // the rest untouched. The width of 510 holds at 96 dpi and becomes 765 at 144. The browser's
    // WM_GETMINMAXINFO answer is built on this.
    minimumRect.SetRect(0, 0, ::MulDiv(510, dpi, 96), client.Height() - strip.Height() + toolbarHeight);
}

// A call before CreateToolbar registers nothing, and a filled anchor list turns away a repeated
// call, so no control is anchored twice.
void ExtractToDlgBack::SetupAnchors()
{
    // Registered once the toolbar exists: the strip's width depends on it.
    if (!m_toolbar || !m_anchors.empty())
        return;
    const struct {
        UINT id;
        UINT mode;
    } anchors[] = {
        {IDC_ET_LOCATION_LABEL, 0x03},
        {IDC_ET_LOCATION, 0x13},
        {IDC_ET_GO, 0x12},
        {IDC_ET_STRIP, 0x23},
        {IDC_ET_TREE_PLACE, 0x33},
        {IDC_ET_CREATE_FOLDER, 0x20},
        {IDC_ET_NEW_FOLDER, 0x30},
        {IDC_ET_MIDDLE_BEVEL, 0x31},
        {IDC_ET_FILES_LABEL, 0x21},
        {IDC_ET_ALL_FILES, 0x21},
        {IDC_ET_SELECTED_FILES, 0x21},
        {IDC_ET_DUPLICATES_LABEL, 0x21},
        {IDC_ET_DUPLICATES, 0x21},
        {IDC_ET_LANGUAGE_LABEL, 0x21},
        {IDC_ET_LANGUAGE, 0x21},
        {IDC_ET_OTHER_LABEL, 0x21},
        {IDC_ET_DELETE_ORIGINAL, 0x21},
        // Under the delete box on a row of its own, it keeps to the column.
        {IDC_ET_OPEN_FOLDER, 0x21},
        {IDC_ET_BOTTOM_BEVEL, 0x31},
        {IDC_ET_OK_PLACE, 0x30},
        {IDC_ET_CANCEL_PLACE, 0x30},
        {IDC_ET_GRIP_PLACE, 0x30},
    };
    for (const auto& anchor : anchors)
        AddAnchor(anchor.id, anchor.mode);
}

void ExtractToDlgBack::RepositionControls(const RECT* area)
{
    // Held back until the toolbar exists, because the anchors are registered only then.
    if (m_toolbar)
        BaseDialog::RepositionControls(area);
}

void ExtractToDlgBack::OnResized()
{
    if (!m_toolbar)
        return;
    CRect client;
    m_strip.GetClientRect(&client);
    const LONG_PTR exStyle = ::GetWindowLongPtrW(m_strip.m_hWnd, GWL_EXSTYLE);
    // A client edge already sets the toolbar off and needs no inset, a static edge needs 1 pixel,
    // and a strip without edges needs 2.
    const int inset = (exStyle & WS_EX_CLIENTEDGE) ? 0 : (exStyle & WS_EX_STATICEDGE) ? 1 : 2;
    client.DeflateRect(inset, inset);
    ::SetWindowPos(m_toolbar, nullptr, client.left, client.top, client.Width(), client.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void ExtractToDlgBack::OnLayoutChanged()
{
    // The browser's tree and buttons follow the panel's placeholders, so each layout change has to
    // place them again as well.
    if (m_toolbar)
        ::SendMessageW(m_toolbar, TB_AUTOSIZE, 0, 0);
    if (m_chooser)
        m_chooser->PlaceBrowserControls();
}

BOOL ExtractToDlgBack::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The browser's tree lives in the panel now; its notices belong to the
    // browser, which answers them (a tree that still reports to the browser
    // itself never comes here).
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && m_chooser && header->hwndFrom == m_chooser->GetTreeView() && Browser()) {
        *result = ::SendMessageW(Browser(), WM_NOTIFY, wParam, lParam);
        // Tells the caller that the notice is dealt with and that the browser's answer in result
        // counts.
        return TRUE;
    }
    return BaseDialog::OnNotify(wParam, lParam, result);
}

HBRUSH ExtractToDlgBack::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    // The strip is left out because it paints itself in its own colour. The panel keeps ownership
    // of the returned brush.
    if (kind == CTLCOLOR_DLG || (kind == CTLCOLOR_STATIC && (!window || window->m_hWnd != m_strip.m_hWnd))) {
        dc->SetBkMode(TRANSPARENT);
        return m_faceBrush;
    }
    return BaseDialog::OnCtlColor(dc, window, kind);
}

void ExtractToDlgBack::SelectQuickLocation(int index)
{
    // Computer has no path: Wine's browser would take empty text for the
    // desktop, so nothing is sent and the selection stays.
    if (index < 0 || index >= kQuickLocationCount || !Browser() || quickLocations[index].path.empty())
        return;
    // The Location box is not touched here; OnSelectionChanged fills it when the browser reports
    // the new selection.
    SelectBrowserFolder(Browser(), nullptr, quickLocations[index].path.c_str());
}

void ExtractToDlgBack::OnGo()
{
    // Fetches what was typed, since location may still hold the last folder selected in the tree.
    UpdateData(TRUE);
    const std::wstring target = NormaliseLocation(location);
    location = target.c_str();
    if (Browser())
        SelectBrowserFolder(Browser(), nullptr, target.c_str());
}

void ExtractToDlgBack::OnNewFolder()
{
    // The browser's own button is hidden and disabled, but its command can still be posted.
    // Posting lets this click finish before the browser begins to create the folder.
    if (Browser())
        ::PostMessageW(Browser(), WM_COMMAND, kBrowserNewFolderId, 0);
    DialogSupport::RecordUsageEvent(kUsageNewFolder, kUsageCode);
}

void ExtractToDlgBack::OnAllFiles()
{
    selectedOnly = 0;
    location = LocationText().c_str();
    // Text without a backslash comes from a virtual folder, for which the OK button stays as it
    // was.
    if (!m_chooser || location.Find(L'\\') < 0)
        return;
    ::EnableWindow(m_chooser->GetOkButton(), TRUE);
    // Extracting everything may go to a folder that needs elevation; the OK button then only shows
    // the shield.
    m_chooser->SetOkShield(NeedsElevation(location) ? TRUE : FALSE);
}

void ExtractToDlgBack::OnSelectedFiles()
{
    selectedOnly = 1;
    location = LocationText().c_str();
    if (!m_chooser || location.Find(L'\\') < 0)
        return;
    // Extracting a selection is not offered with elevation: the shield goes, and OK is disabled
    // where the folder would need it. OnSelectionChanged keeps the same rule when the folder
    // changes instead.
    m_chooser->SetOkShield(FALSE);
    ::EnableWindow(m_chooser->GetOkButton(), NeedsElevation(location) ? FALSE : TRUE);
}

LRESULT ExtractToDlgBack::OnShellChange(WPARAM wParam, LPARAM lParam)
{
    if (static_cast<LONG>(lParam) != SHCNE_RENAMEFOLDER || !wParam)
        return 0;
    // For this kind of registration wParam points to two id lists, the folder before and after the
    // rename, and lParam holds the event.
    const auto* idLists = reinterpret_cast<PCIDLIST_ABSOLUTE const*>(wParam);
    const std::wstring before = WithBackslash(PathOf(idLists[0]));
    // Only a rename of the very folder in the Location box is followed, regardless of case. With
    // "C:\Old\" in the box, a rename to New puts "C:\New\" there; renaming a parent folder changes
    // nothing.
    if (before.empty() || ::_wcsicmp(before.c_str(), LocationText().c_str()) != 0)
        return 0;
    SetLocationText(WithBackslash(PathOf(idLists[1])));
    return 0;
}

LRESULT ExtractToDlgBack::OnPluginsLoaded(WPARAM, LPARAM)
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ET_LANGUAGE), TRUE);
    // Comes after the list is enabled, because it may disable it again for a fixed language or a
    // format with Unicode names.
    FillLanguageList();
    waitingForPlugins = FALSE;
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    if (const HWND browser = Browser())
        ::EnableWindow(browser, TRUE);
    return 0;
}

void ExtractToDlgBack::RegisterRenameNotice()
{
    PIDLIST_ABSOLUTE desktop = nullptr;
    if (FAILED(::SHGetFolderLocation(nullptr, CSIDL_DESKTOP, nullptr, 0, &desktop)))
        return;
    // The desktop is the root of the shell's namespace, so with TRUE for the folders below it one
    // entry covers renames everywhere.
    SHChangeNotifyEntry entry {desktop, TRUE};
    notificationId = ::SHChangeNotifyRegister(m_hWnd, SHCNRF_ShellLevel, SHCNE_RENAMEFOLDER, kShellChangeMessage, 1,
                                              &entry);
    ::ILFree(desktop);
}

void ExtractToDlgBack::DeregisterRenameNotice()
{
    // Called on OK, on Cancel and again at destruction; the id set to 0 turns the later calls into
    // no-ops.
    if (notificationId)
        ::SHChangeNotifyDeregister(notificationId);
    notificationId = 0;
}

Base::ResultWord ExtractToDlgBack::OnEngineEvent(std::uint32_t type, void* data)
{
    // Raised while FillLanguageList detects the format. It hands the volume name pattern to the
    // device, so that further parts of a split archive can be named.
    if (type == srnd::kEventVolumeNaming && data) {
        const auto* record = static_cast<const srnd::VolumeNamingRecord*>(data);
        Common::FileNameFormatter& formatter = device.GetNameFormatter();
        // The source name again: the template is read against it.
        const std::wstring source = formatter.GetSourceName();
        formatter.SetSourceName(source.c_str());
        // A missing template is set as empty text, so none is left over from an earlier event.
        formatter.SetTemplate(record->nameTemplate ? record->nameTemplate : L"");
        device.SetFirstOpen(record->detecting);
    }
    return 1;
}

void ExtractToDlgBack::FillLanguageList()
{
    const HWND list = ::GetDlgItem(m_hWnd, IDC_ET_LANGUAGE);
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    // Each early return below leaves an empty list and -1. OnApply then finds no selected row and
    // stores the automatic code page.
    languageChoice = -1;

    Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* archives = mediator ? mediator->GetArchiveManager() : nullptr;
    srnd::Dezodora* engine = archives ? archives->GetEngine() : nullptr;
    if (!engine || archivePath.empty())
        return;
    device.SetArchivePath(archivePath.c_str());
    std::int32_t index = -1;
    {
        // The work space lives only in this block, so the sink's pointer to the panel is used for
        // the detection alone.
        srnd::WorkSpace space(engine);
        space.SetEventSink(&PanelEventSink, this);
        // A failed detection resets the index even if a number was already written to it.
        if (!Base::IsSuccess(space.DetectFormat(*device.GetCallbackTable(), &index)))
            index = -1;
    }
    if (index < 0)
        return;

    const Common::Helper::FormatInfo format = engine->GetFormats().GetFormatInfo(index);
    const bool unicodeNames = (format.GetCapabilities() & Common::Helper::FormatInfo::kUnicodeNames) != 0;
    const wchar_t* name = format.GetName();
    const bool zip = name && ::_wcsicmp(name, L"zip") == 0;
    LanguageContainer& languages = Languages();
    const std::int32_t current = languages.GetChosenCodePage();
    int selection = -1;
    const auto add = [&](const std::wstring& text, std::int32_t codePage) {
        // The code page travels as the row's item data, and OnApply reads it back from there, so
        // it does not depend on row numbers.
        const int item = static_cast<int>(::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
        ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(codePage));
        return item;
    };

    if (unicodeNames || zip) {
        const int item = add(Text(IDS_ET_AUTO_SELECT), LanguageContainer::kAutomatic);
        if (current == LanguageContainer::kAutomatic)
            selection = item;
    }
    for (const auto& [stringId, codePage] : languages.GetCaptionMap()) {
        // The automatic and Unicode choices are handled above and below, where the format decides
        // whether they are offered.
        if (codePage == LanguageContainer::kAutomatic || codePage == LanguageContainer::kMacUnicode
            || codePage == LanguageContainer::kUtf8)
            continue;
        const int item = add(Text(stringId), codePage);
        // The first match wins, and an automatic row selected above is not replaced.
        if (selection < 0 && codePage == current)
            selection = item;
    }
    if (unicodeNames || zip) {
        const std::wstring unicode = Text(IDS_CODEPAGE_UNICODE);
        // Searches by caption, so a row with the same text already added from the table is used
        // instead of a second one.
        int item = static_cast<int>(::SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                   reinterpret_cast<LPARAM>(unicode.c_str())));
        if (item == CB_ERR)
            item = add(unicode, LanguageContainer::kUtf8);
        // A format with Unicode names always ends on this row. A zip does so only if neither the
        // automatic row nor a listed code page matched the current choice.
        if (selection < 0 || unicodeNames)
            selection = item;
    } else if (selection < 0) {
        // For the other formats an unmatched code page falls back to the first row.
        selection = 0;
    }
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
    languageChoice = selection;
    ::EnableWindow(list, !languageFixed && !unicodeNames);
}

BOOL ExtractToDlgBack::ValidateLocation()
{
    if (!UpdateData(TRUE))
        return FALSE;
    // HandleHostMessage calls this before it passes OK on, so a refusal leaves both the panel and
    // the browser open and nothing stored.
    const std::wstring target = NormaliseLocation(location);
    // A safe folder relies on access rights kept by the file system, so a volume that cannot store
    // them is refused before the path itself is checked.
    if (safeFolder && !SupportsPersistentAcls(target.c_str())) {
        DialogSupport::ShowMessage(m_hWnd, Text(IDS_ET_NO_SAFE_FOLDER_HERE), MB_OK | MB_ICONERROR);
        return FALSE;
    }
    if (IsValidFullPath(target.c_str()))
        return TRUE;
    ShowErrorMessage(this, IDS_ET_INVALID_LOCATION);
    return FALSE;
}

void ExtractToDlgBack::OnApply(BOOL* keepOpen)
{
    // The notice and the active flag go first, so that neither a rename nor a late selection
    // change can alter location while the choices are being stored.
    DeregisterRenameNotice();
    active = FALSE;
    // What passed validation is what is kept and returned: the trimmed
    // text, never the box's raw text with its blanks.
    const std::wstring target = NormaliseLocation(location);
    location = target.c_str();
    // This is also how the result gets out: GetTargetPath returns the first entry of this list and
    // so depends on the newest being in front.
    recentLocations.Add(target);
    // EndDialog only marks the modal loop to end. The windows still exist, so the Language list
    // can be read further down.
    if (const HWND browser = Browser())
        ::EndDialog(browser, IDOK);
    // A result of 1 stands for OK and 2 for Cancel.
    if (m_chooser)
        m_chooser->result = 1;
    *keepOpen = FALSE;

    StoreDuplicatePolicy();
    // Written only when it differs from the stored value, which spares a needless write to the
    // registry.
    if (openFolderAfter != DialogSupport::GetBoolOption(Option::OpenFolderAfterExtract, TRUE))
        DialogSupport::WriteBoolOption(Option::OpenFolderAfterExtract, openFolderAfter);
    if (!safeFolder
        && createArchiveFolder != DialogSupport::GetBoolOption(Option::CreateFilenameFolderUnderSelectedFolder, TRUE))
        DialogSupport::WriteBoolOption(Option::CreateFilenameFolderUnderSelectedFolder, createArchiveFolder);

    const HWND list = ::GetDlgItem(m_hWnd, IDC_ET_LANGUAGE);
    // CB_ERR, from a list that is empty or has nothing selected, becomes the automatic code page.
    const int item = static_cast<int>(::SendMessageW(list, CB_GETCURSEL, 0, 0));
    const std::int32_t codePage = item == CB_ERR
        ? LanguageContainer::kAutomatic
        : static_cast<std::int32_t>(::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
    Languages().SetChosenCodePage(codePage);

    DialogSupport::RecordUsageEvent(kUsageFirstDuplicateChoice + duplicateChoice, kUsageCode);
    if (createArchiveFolder)
        DialogSupport::RecordUsageEvent(kUsageCreateFolder, kUsageCode);
}

void ExtractToDlgBack::StoreDuplicatePolicy()
{
    // {134 what to do, 135 when to overwrite} of rows 1 to 5; row 0 asks.
    static constexpr std::int32_t kPolicies[kDuplicateChoices][2] = {{0, 0}, {0, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 0}};
    // Row 0 and "nothing selected" (-1) leave the replace options as they are. Row 4, for example,
    // stores 1 as what to do and 2 as when to overwrite.
    if (duplicateChoice <= 0 || duplicateChoice >= kDuplicateChoices)
        return;
    DialogSupport::SetBoolOptionInMemory(Option::ReplaceDialogAll, TRUE);
    DialogSupport::SetIntOptionInMemory(Option::ReplaceDialogDoType, kPolicies[duplicateChoice][0]);
    DialogSupport::SetIntOptionInMemory(Option::ReplaceDialogOverwriteType, kPolicies[duplicateChoice][1]);
}

void ExtractToDlgBack::OnDiscard(BOOL* keepOpen)
{
    // Closes down in the same order as OnApply but stores no option and adds no location.
    DeregisterRenameNotice();
    active = FALSE;
    if (const HWND browser = Browser())
        ::EndDialog(browser, IDCANCEL);
    if (m_chooser)
        m_chooser->result = 2;
    *keepOpen = FALSE;
}

void ExtractToDlgBack::OnDialogDestroy()
{
    // The last chance to read the controls, which still exist at this point.
    UpdateData(TRUE);
    // Runs after Cancel too, but only OK has added an entry by then.
    recentLocations.Save(kRecentKey);
    DeregisterRenameNotice();
    // Otherwise the plug-in loader could still report to a window that no longer exists.
    if (Mediator* mediator = Mediator::GetInstance())
        mediator->UnregisterPluginWaiter(m_hWnd);
    if (m_toolbar)
        ::DestroyWindow(m_toolbar);
    // Cleared so that the layout methods, which test this handle, do nothing from here on.
    m_toolbar = nullptr;
    if (m_themeHeld) {
        ThemeService::Release();
        m_themeHeld = false;
    }
}

// --- the chooser ---------------------------------------------------------------------------

ExtractToDlg::ExtractToDlg(BOOL safeFolderMode, int selectedCount, BOOL languageFixed)
    : panel(this, safeFolderMode, selectedCount, languageFixed), safeFolder(safeFolderMode)
{
}

ExtractToDlg::~ExtractToDlg() = default;

void ExtractToDlg::SetAttachRefusedForTesting(bool refused)
{
    g_attachRefused = refused;
}

int ExtractToDlg::Browse(const wchar_t* archivePathText, const wchar_t* startFolderText)
{
    BROWSEINFOW info {};
    info.hwndOwner = ::GetActiveWindow();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_NEWDIALOGSTYLE;
    info.lpfn = &ExtractToDlg::BrowseCallback;
    // Returns as the callback's data argument, from which BrowseCallback gets back to this object.
    info.lParam = reinterpret_cast<LPARAM>(this);

    // These must be set before the browser opens, because OnInitialized and the panel's language
    // list read them while SHBrowseForFolderW is still running.
    m_startFolder = startFolderText;
    m_archivePath = archivePathText;
    panel.archivePath = archivePathText ? archivePathText : L"";
    // Starts as Cancel, so closing the browser in any other way than by OK counts as one.
    result = 2;
    m_targetPath[0] = L'\0';

    // Modal: attaching the panel, all use of it and its destruction happen inside this call.
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
    // No folder returned means Cancel, even if the panel had already set 1.
    if (!chosen) {
        result = 2;
        return result;
    }
    ::SHGetPathFromIDListW(chosen, m_targetPath);
    ::ILFree(chosen);
    // Without the panel neither hook ran: the browser's own OK confirms
    // the folder it returned.
    if (!m_attached)
        result = 1;
    return result;
}

std::wstring ExtractToDlg::GetTargetPath() const
{
    // Without the panel the folder is the one the browser returned; with it, the first recent
    // location, which may have been typed and never selected in the tree.
    if (!m_attached)
        return WithBackslash(m_targetPath);
    const std::vector<std::wstring>& entries = panel.recentLocations.GetEntries();
    return entries.empty() ? std::wstring() : entries.front();
}

int CALLBACK ExtractToDlg::BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM data)
{
    auto* chooser = reinterpret_cast<ExtractToDlg*>(data);
    // A callback without an object to go to is answered with 0 and ignored.
    if (!chooser)
        return 0;
    switch (message) {
    case BFFM_INITIALIZED:
        chooser->OnInitialized(window);
        break;
    case BFFM_SELCHANGED:
        chooser->OnSelectionChanged(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam));
        break;
    case BFFM_IUNKNOWN:
        chooser->OnShellObject(reinterpret_cast<IUnknown*>(lParam));
        break;
    default:
        break;
    }
    return 0;
}

void ExtractToDlg::OnInitialized(HWND browser)
{
    // Must be set before Attach, because the replaced window procedure and the panel use this
    // handle as soon as they start to work.
    m_browser = browser;
    m_attached = Attach(browser) ? TRUE : FALSE;
    // Follows Attach, which may enlarge the window to the panel's minimum; centring earlier would
    // leave it off the middle.
    CentreOverOwner(browser);
    ::SetWindowLongPtrW(browser, GWL_EXSTYLE, ::GetWindowLongPtrW(browser, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
    // Without a start folder the browser keeps its own first selection.
    if (!m_startFolder || !*m_startFolder)
        return;
    if (m_attached)
        panel.SetDlgItemText(IDC_ET_LOCATION, m_startFolder);
    SelectBrowserFolder(browser, m_tree, m_startFolder);
    if (m_attached) {
        // Comes after the selection, whose callback rewrites the box. The start folder is put on
        // top of the list and selected, so it shows even if it is not a recent location.
        const HWND box = panel.GetDlgItem(IDC_ET_LOCATION)->m_hWnd;
        const std::wstring first = WithBackslash(m_startFolder);
        ::SendMessageW(box, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(first.c_str()));
        ::SendMessageW(box, CB_SETCURSEL, 0, 0);
        panel.location = first.c_str();
    }
}

void ExtractToDlg::OnSelectionChanged(PCIDLIST_ABSOLUTE idList)
{
    // Reports that arrive while the panel is being built, or once it has accepted or discarded,
    // must not change location.
    if (!m_attached || !panel.m_hWnd || !panel.active)
        return;
    const std::wstring path = PathOf(idList);
    const std::wstring shown = WithBackslash(path);
    panel.location = shown.c_str();
    panel.SetDlgItemText(IDC_ET_LOCATION, shown.c_str());
    // A drive root such as "C:\" has a backslash and is handled here. Virtual folders have an
    // empty path, so the OK button is left as it was.
    if (path.find(L'\\') != std::wstring::npos) {
        ::EnableWindow(m_okButton, TRUE);
        // Needing elevation gives a shield for all files but a disabled OK for selected files, the
        // same rule as in OnAllFiles and OnSelectedFiles.
        if (ExtractToDlgBack::NeedsElevation(path.c_str())) {
            if (::IsDlgButtonChecked(panel.m_hWnd, IDC_ET_SELECTED_FILES) == BST_CHECKED) {
                ::EnableWindow(m_okButton, FALSE);
                ::SetFocus(m_tree);
                return;
            }
            SetOkShield(TRUE);
        } else {
            SetOkShield(FALSE);
        }
    }
    ::SetFocus(m_tree);
}

void ExtractToDlg::OnShellObject(IUnknown* object)
{
    if (!object)
        return;
    IFolderFilterSite* site = nullptr;
    // A browser that does not offer this interface simply goes without the filter.
    if (FAILED(object->QueryInterface(IID_IFolderFilterSite, reinterpret_cast<void**>(&site))) || !site)
        return;
    if (IFolderFilter* filter = FolderFilter::Create()) {
        site->SetFilter(filter);
        // Gives up the reference received from Create; if the site wants to keep the filter, it
        // holds one of its own.
        filter->Release();
    }
    // Balances the reference that QueryInterface added.
    site->Release();
}

void ExtractToDlg::SetOkShield(BOOL shield)
{
    m_okShielded = shield;
    // The state is remembered above even when there is no button yet to show it on.
    if (m_okButton)
        ::SendMessageW(m_okButton, BCM_SETSHIELD, 0, shield);
}

bool ExtractToDlg::Attach(HWND browser)
{
    // 1. The browser's children. Wine's browser has its tree directly under
    // the dialog and no host; child 14151 is used only where it exists.
    m_host = FindHost(browser);
    // Where the host exists the tree is its child with a fixed id; otherwise it is found by its
    // window class.
    m_tree = m_host ? ::GetDlgItem(m_host, kBrowserTreeId) : FindTreeChild(browser);
    m_newFolderButton = ::GetDlgItem(browser, kBrowserNewFolderId);
    m_okButton = ::GetDlgItem(browser, IDOK);
    m_cancelButton = ::GetDlgItem(browser, IDCANCEL);
    m_title = ::GetDlgItem(browser, kBrowserTitleId);
    m_child14151 = ::GetDlgItem(browser, kBrowserChild14151);
    // The tree, OK and Cancel are what the panel cannot do without. Refusing here, before anything
    // has been changed, leaves the browser as the system made it.
    if (g_attachRefused || !m_tree || !m_okButton || !m_cancelButton)
        return false;

    // 2.
    ::SetWindowLongPtrW(m_tree, GWL_STYLE, ::GetWindowLongPtrW(m_tree, GWL_STYLE) & ~WS_BORDER);
    ::SetWindowLongPtrW(m_tree, GWL_EXSTYLE,
                        (::GetWindowLongPtrW(m_tree, GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE) | WS_EX_STATICEDGE);
    ::SetWindowPos(m_tree, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    // 3. The panel's New Folder button posts to the browser's own.
    for (const HWND own : {m_title, m_newFolderButton}) {
        // Disabled as well as hidden, so that a keyboard mnemonic cannot still reach them.
        if (own) {
            ::EnableWindow(own, FALSE);
            ::ShowWindow(own, SW_HIDE);
        }
    }

    // 4.
    ::SetWindowTextW(m_okButton, Text(IDS_ET_EXTRACT_BUTTON).c_str());
    ::SetWindowTextW(m_cancelButton, Text(IDS_ET_CANCEL_BUTTON).c_str());

    // 5.
    g_choosers[browser] = this;
    // The map entry has to be in place first: HostWindowProc sends a window it does not find to
    // DefWindowProcW, past the browser's own handling.
    m_previousProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(browser, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ExtractToDlg::HostWindowProc)));

    // 6. The panel over the browser, holding the browser's tree.
    if (!panel.Create(IDD_EXTRACT_TO, CWnd::FromHandle(browser))) {
        ::SetWindowLongPtrW(browser, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
        g_choosers.erase(browser);
        return false;
    }
    ::SetParent(panel.m_hWnd, browser);
    // The host moves along with the tree, which is then taken out of it to become the panel's
    // direct child. PlaceBrowserControls keeps the emptied host hidden.
    if (m_host)
        ::SetParent(m_host, panel.m_hWnd);
    ::SetParent(m_tree, panel.m_hWnd);
    ::SetWindowPos(panel.m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Set already here and not only from the return value, because PlaceBrowserControls below does
    // nothing while it is FALSE.
    m_attached = TRUE;
    panel.RepositionControls(nullptr);
    panel.ShowWindow(SW_SHOWNORMAL);
    PlaceBrowserControls();
    panel.UpdateWindow();

    // Whatever else the browser shows (Wine's own "Folder:" label and box)
    // has no place in the panel.
    for (HWND child = ::GetWindow(browser, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (child != panel.m_hWnd && child != m_okButton && child != m_cancelButton && child != m_child14151)
            ::ShowWindow(child, SW_HIDE);
    }

    // 7.
    ::SetWindowTextW(browser, Text(safeFolder ? IDS_ET_TITLE_SAFE_FOLDER : IDS_ET_TITLE).c_str());
    if (HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_PROGRAM)))
        ::SendMessageW(browser, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

    // The browser comes at its own size, which may be below the panel's
    // minimum: a size request is held to the minimum track size.
    CRect outer;
    ::GetWindowRect(browser, &outer);
    ::SetWindowPos(browser, nullptr, 0, 0, outer.Width(), outer.Height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect client;
    ::GetClientRect(browser, &client);
    // Done explicitly, because a window that keeps its size gets no WM_SIZE and the panel would
    // then not be fitted.
    panel.MoveWindow(&client);
    PlaceBrowserControls();

    // 8.
    ::SetFocus(m_okButton);
    return true;
}

void ExtractToDlg::PlaceBrowserControls()
{
    if (!m_attached || !panel.m_hWnd)
        return;
    const HWND treePlace = ::GetDlgItem(panel.m_hWnd, IDC_ET_TREE_PLACE);
    if (treePlace) {
        if (m_host)
            ::SetWindowPos(m_host, nullptr, 0, 0, 0, 0,
                           SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        // The tree takes the rectangle of its placeholder and goes behind the Go button in the
        // z-order, which is also the tab order.
        const CRect rect = ChildRect(panel.m_hWnd, treePlace);
        ::SetWindowPos(m_tree, ::GetDlgItem(panel.m_hWnd, IDC_ET_GO), rect.left, rect.top, rect.Width(), rect.Height(),
                       SWP_SHOWWINDOW | SWP_NOACTIVATE);
    }
    const struct {
        HWND control;
        int place;
    } places[] = {{m_okButton, IDC_ET_OK_PLACE}, {m_cancelButton, IDC_ET_CANCEL_PLACE}, {m_child14151, IDC_ET_GRIP_PLACE}};
    for (const auto& place : places) {
        const HWND placeholder = ::GetDlgItem(panel.m_hWnd, place.place);
        // Child 14151 may not exist, in which case its place stays empty.
        if (!place.control || !placeholder)
            continue;
        // The OK and Cancel buttons are still children of the browser, yet are placed by panel
        // coordinates. That works because the panel fills the browser's client area from its
        // origin.
        const CRect rect = ChildRect(panel.m_hWnd, placeholder);
        ::SetWindowPos(place.control, nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                       SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
    }
}

LRESULT CALLBACK ExtractToDlg::HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto found = g_choosers.find(window);
    // A window that is not in the map belongs to no chooser and gets only the default handling.
    if (found == g_choosers.end())
        return ::DefWindowProcW(window, message, wParam, lParam);
    return found->second->HandleHostMessage(message, wParam, lParam);
}

LRESULT ExtractToDlg::HandleHostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND browser = m_browser;
    const WNDPROC previous = m_previousProc;
    switch (message) {
    case WM_DESTROY:
        // A parent gets WM_DESTROY before its children, so the panel can still read its controls
        // and save its list. Then the old procedure returns, the map entry goes, and that
        // procedure receives the message itself.
        if (panel.m_hWnd)
            panel.DestroyWindow();
        ::SetWindowLongPtrW(browser, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        g_choosers.erase(browser);
        return ::CallWindowProcW(previous, browser, message, wParam, lParam);
    case WM_SIZE: {
        // The browser lays itself out first; the panel is then stretched over it, and its buttons
        // go back to their placeholders.
        const LRESULT answer = ::CallWindowProcW(previous, browser, message, wParam, lParam);
        if (panel.m_hWnd) {
            CRect client;
            ::GetClientRect(browser, &client);
            panel.MoveWindow(&client);
        }
        // Wine's browser lays its buttons out again on every size change,
        // also when the panel keeps its size.
        PlaceBrowserControls();
        return answer;
    }
    case WM_SETCURSOR: {
        Mediator* mediator = Mediator::GetInstance();
        // Shows the wait cursor until the plug-ins are loaded. TRUE ends the handling, so no
        // window underneath sets its own cursor.
        if (!mediator || !mediator->ArePluginsLoaded()) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    }
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        // minimumRect is a client size, while the limit is for the whole window. With frames of 4
        // pixels, a width of 510 becomes 518; the height also gets the caption.
        limits->ptMinTrackSize.x = panel.minimumRect.Width() + 2 * ::GetSystemMetrics(SM_CXFRAME);
        limits->ptMinTrackSize.y =
            panel.minimumRect.Height() + 2 * ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION);
        return 0;
    }
    case WM_CONTEXTMENU:
        // Swallowed, so the browser opens no context menu of its own.
        return 0;
    case BFFM_ENABLEOK:
        // Wine's browser sets OK after the selection callback has decided
        // about it; the panel's elevation rule and the virtual folders'
        // "OK as it was" hold instead.
        if (m_attached)
            return 0;
        break;
    case WM_COMMAND:
        if (wParam == IDOK) {
            // The browser never sees a refused OK, so it stays open with the panel.
            if (!panel.ValidateLocation())
                return 0;
            // Sent, not posted: OnApply has stored the choices by the time the browser's own
            // procedure gets the same OK below and takes up its folder.
            panel.SendMessage(WM_COMMAND, IDOK, 0);
        } else if (wParam == IDCANCEL) {
            // The panel discards first; the browser then handles its Cancel in the usual way.
            panel.SendMessage(WM_COMMAND, IDCANCEL, 0);
        }
        break;
    default:
        break;
    }
    return ::CallWindowProcW(previous, browser, message, wParam, lParam);
}
