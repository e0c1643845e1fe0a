/*
 * Drives the dialog that collects files and settings for a new archive, or for files added to an
 * open one. InitControls fills the controls at once when the format plugins are loaded, and
 * otherwise waits, disabled, for OnPluginsLoaded. The selected row of the Format box steers the
 * rest: the Type, Language, Split and Solid controls and the name's extension are adjusted to it,
 * and a typed extension in turn selects the format. Settings that the format can't carry lead to
 * an offer to switch to KOB. OnApply repeats the checks in sequence and closes the dialog only
 * when they pass, leaving the choices in the members for the caller.
 */
#include "ui/dialogs/NewArchiveDlg.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "commands/ArchiveManager.h"
#include "common/FileInfo.h"
#include "common/FormatCollection.h"
#include "engine/WorkSpace.h"
#include "platform/DisplayText.h"
#include "platform/FileNames.h"
#include "platform/MessageFormatter.h"
#include "platform/PathParts.h"
#include "platform/TextFunctions.h"
#include "resources/DialogIds.h"
#include "resources/NewArchiveIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ModeManager.h"
#include "ui/dialogs/ArchiveToolSupport.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/PasswordDialogs.h"
#include "ui/toolkit/EditControls.h"
#include "ui/toolkit/FilePickers.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwctype>

using Base::EqualsNoCase;
using Common::Helper::FormatInfo;
using Common::Helper::FormatPreset;
using DialogSupport::LoadText;
using NameText::Lower;
using NameText::Trim;
using NameText::Upper;

namespace {

// What FillFormatCombo returns when there is nothing to list. FillSettingsArea treats every result
// but 1 as a failure and shows its text.
constexpr DWORD kNoFormats = 0x64040200;
// The same filter serves the Format box and the save dialog's file types, so both offer the same
// formats.
constexpr std::uint32_t kCanCreate = FormatInfo::kCanCreate;
constexpr wchar_t kSizeKey[] = L"Windows\\NewArchive";
// The default sizes apply when the registry key opens but holds no stored value.
constexpr int kDefaultWidth = 550;
constexpr int kDefaultHeight = 440;

// The rows hidden with the settings: Type, Language and Others.
constexpr UINT kSettingsRows[] = {IDC_NA_OTHERS_LABEL, IDC_NA_TYPE_LABEL, IDC_NA_TYPE, IDC_NA_SOLID,
    IDC_NA_DELETE_ORIGINALS, IDC_NA_LANGUAGE_LABEL, IDC_NA_LANGUAGE};
// The controls below the settings block, which move while it opens or closes.
constexpr UINT kBelowSettings[] = {IDC_NA_BEVEL, IDC_NA_TOGGLE, IDC_NA_HELP, IDC_NA_PASSWORD, IDOK, IDCANCEL,
    kSizeGripId};

// Pairs a control with the mode that SetupAnchors hands to AddAnchor unchanged.
struct ControlAnchor {
    UINT id;
    UINT mode;
};
// SetExpanded picks the anchors to move by control id. A new control below the settings block
// therefore needs an entry here as well as its id in kBelowSettings, or it stays put when the
// block opens or closes.
constexpr ControlAnchor kAnchors[] = {
    {IDC_NA_FILES_HEADING, 0x3}, {IDC_NA_TOTAL_LABEL, 0x12}, {IDC_NA_TOTAL_SIZE, 0x12},
    {IDC_NA_PATH_COMBO, 0x13}, {IDC_NA_UP, 0x12}, {IDC_NA_LIST, 0x33}, {IDC_NA_ADD_FILES, 0x30},
    {IDC_NA_DELETE, 0x30}, {IDC_NA_NEW_FOLDER, 0x30}, {IDC_NA_SETTINGS_HEADING, 0x21}, {IDC_NA_NAME_LABEL, 0x21},
    {IDC_NA_NAME, 0x31}, {IDC_NA_SAVE_AS, 0x30}, {IDC_NA_FORMAT_LABEL, 0x21}, {IDC_NA_FORMAT, 0x21},
    {IDC_NA_NOTE, 0x21}, {IDC_NA_SPLIT_LABEL, 0x21}, {IDC_NA_SPLIT_PRESET, 0x21}, {IDC_NA_SPLIT_CUSTOM, 0x21},
    {IDC_NA_SPLIT_UNIT, 0x21}, {IDC_NA_TYPE_LABEL, 0x21}, {IDC_NA_TYPE, 0x21}, {IDC_NA_SOLID, 0x21},
    {IDC_NA_LANGUAGE_LABEL, 0x21}, {IDC_NA_LANGUAGE, 0x21}, {IDC_NA_OTHERS_LABEL, 0x21},
    {IDC_NA_DELETE_ORIGINALS, 0x21}, {IDC_NA_TOGGLE, 0x30}, {IDC_NA_BEVEL, 0x31}, {IDC_NA_HELP, 0x21},
    {IDC_NA_PASSWORD, 0x21}, {IDOK, 0x30}, {IDCANCEL, 0x30},
};

// The reserved device names, which Windows opens as the device in any
// folder and whatever extension follows them ("C:\out\CON.zip" is the
// console). The file system reports such a name as a device only where the
// folder in front of it exists on some systems (Wine among them), so the
// name itself is looked at as well.
bool NamesReservedDevice(const std::wstring& path)
{
    // Names are compared whole, so "COM1" is caught while "COM10" and "CONSOLE" pass.
    static constexpr const wchar_t* kDevices[] = {
        L"CON", L"PRN", L"AUX", L"CLOCK$", L"NUL",
        L"COM1", L"COM2", L"COM3", L"COM4", L"COM5", L"COM6", L"COM7", L"COM8", L"COM9",
        L"LPT1", L"LPT2", L"LPT3", L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8", L"LPT9",
    };
    // Works on the text alone. For "C:\out\con .txt" the part after the last separator is "con
    // .txt", the cut at the first dot leaves "con ", and dropping the trailing space gives "con",
    // which matches CON whatever its case. Without a separator the whole path is taken as the
    // name.
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring stem = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    // The first dot counts, not the last: "nul.tar.gz" is cut to "nul". With no dot the whole name
    // stays.
    stem = stem.substr(0, stem.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (const wchar_t* device : kDevices) {
        if (EqualsNoCase(stem, device))
            return true;
    }
    return false;
}

// Null while there is no mediator, so callers test the result before using it.
ModeManager* Modes()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetModeManager() : nullptr;
}

// Formats whose entry names are always written as Unicode.
bool WritesUnicodeNames(const FormatInfo& format)
{
    // A format without a name, or no format at all, counts as one that does not write Unicode
    // names, which leaves the Language box usable.
    const wchar_t* name = format.IsEmpty() ? nullptr : format.GetName();
    if (!name)
        return false;
    return EqualsNoCase(name, L"zip") || EqualsNoCase(name, L"jar") || EqualsNoCase(name, L"kob");
}

// Whether a compression preset may be used for solid compression.
bool PermitsSolid(const FormatPreset& preset)
{
    // An empty preset is refused, and so is one that works per extension or has buffer mode 0.
    // OnTypeChanged and CheckSolidConflicts both rely on this answer.
    return !preset.IsEmpty() && preset.GetPerExtension() == 0 && preset.GetBufferMode() != 0;
}

// The extension of the first item of a format's list ("zip;jar;" or
// "*.zip;*.jar;" give ".zip"); empty for an empty list.
std::wstring FirstExtension(const wchar_t* list)
{
    // A null list is taken as empty. A list without a semicolon is one item, because the search
    // then yields npos and substr keeps the whole text.
    std::wstring item = list ? list : L"";
    item = item.substr(0, item.find(L';'));
    // Only the star goes, so the dot of "*.zip" is kept; a bare "zip" gets its dot in the next
    // step.
    if (item.rfind(L"*.", 0) == 0)
        item.erase(0, 1);
    if (!item.empty() && item[0] != L'.')
        item.insert(0, 1, L'.');
    return item;
}

std::wstring Text(CWnd* window)
{
    CString text;
    window->GetWindowText(text);
    return text.GetString();
}

// The rectangle in the dialog's client coordinates, so that two results can be subtracted from
// each other. The id must exist in the dialog, as the control is used without a test.
CRect ChildRect(CWnd* dialog, UINT id)
{
    CRect rect;
    dialog->GetDlgItem(static_cast<int>(id))->GetWindowRect(&rect);
    dialog->ScreenToClient(&rect);
    return rect;
}

// Gives the key that holds the stored window size. It fails when the program settings are not
// available, and then RestoreWindowSize reads nothing and SaveWindowSize writes nothing.
bool OpenSizeKey(Base::RegistryHelper& key)
{
    Mediator* mediator = Mediator::GetInstance();
    EnvironmentManager* settings = mediator ? mediator->GetEnvironmentManager() : nullptr;
    if (!settings || !settings->GetStateKey().IsValid())
        return false;
    // The caller's key starts as the state key, and kSizeKey is opened relative to it.
    key = settings->GetStateKey();
    return key.Open(kSizeKey, true);
}

} // namespace

// Windows sends the selection-change notices only for choices the user makes. Code that sets a row
// itself gets no call to OnFormatChanged, OnTypeChanged or the split handlers, and so must update
// the remembered rows and dependent controls on its own. Buttons and their menu or accelerator
// commands share one handler.
BEGIN_MESSAGE_MAP(NewArchiveDlg, BaseDialog)
    ON_MESSAGE(NewArchiveDlg::kPluginsLoadedMessage, &NewArchiveDlg::OnPluginsLoaded)
    ON_WM_SETCURSOR()
    ON_WM_SHOWWINDOW()
    ON_WM_TIMER()
    ON_WM_GETMINMAXINFO()
    ON_WM_CTLCOLOR()
    ON_BN_CLICKED(IDC_NA_TOGGLE, &NewArchiveDlg::OnToggleSettings)
    ON_BN_CLICKED(IDC_NA_HELP, &NewArchiveDlg::OnHelp)
    ON_BN_CLICKED(IDC_NA_SAVE_AS, &NewArchiveDlg::OnSaveAs)
    ON_BN_CLICKED(IDC_NA_PASSWORD, &NewArchiveDlg::OnPassword)
    ON_BN_CLICKED(IDC_NA_SOLID, &NewArchiveDlg::OnSolidClicked)
    ON_CBN_SELCHANGE(IDC_NA_FORMAT, &NewArchiveDlg::OnFormatChanged)
    ON_CBN_SELCHANGE(IDC_NA_TYPE, &NewArchiveDlg::OnTypeChanged)
    ON_CBN_SELCHANGE(IDC_NA_SPLIT_PRESET, &NewArchiveDlg::OnSplitPresetChanged)
    ON_CBN_SELCHANGE(IDC_NA_SPLIT_CUSTOM, &NewArchiveDlg::OnSplitCustomChanged)
    ON_EN_CHANGE(IDC_NA_NAME, &NewArchiveDlg::OnNameChanged)
    ON_BN_CLICKED(IDC_NA_ADD_FILES, &NewArchiveDlg::OnAddFiles)
    ON_BN_CLICKED(IDC_NA_DELETE, &NewArchiveDlg::OnDeleteItems)
    ON_BN_CLICKED(IDC_NA_NEW_FOLDER, &NewArchiveDlg::OnNewFolder)
    ON_BN_CLICKED(IDC_NA_UP, &NewArchiveDlg::OnUp)
    ON_CBN_SELCHANGE(IDC_NA_PATH_COMBO, &NewArchiveDlg::OnPathLevelChanged)
    ON_COMMAND(ID_NA_ADD, &NewArchiveDlg::OnAddFiles)
    ON_COMMAND(ID_NA_DELETE, &NewArchiveDlg::OnDeleteItems)
    ON_COMMAND(ID_NA_NEW_FOLDER, &NewArchiveDlg::OnNewFolder)
    ON_COMMAND(ID_NA_RENAME, &NewArchiveDlg::OnRename)
    ON_COMMAND(ID_NA_SELECT_ALL, &NewArchiveDlg::OnSelectAll)
    ON_COMMAND(ID_NA_INVERT_SELECTION, &NewArchiveDlg::OnInvertSelection)
    ON_COMMAND(ID_NA_COPY, &NewArchiveDlg::OnCopy)
    ON_COMMAND(ID_NA_CUT, &NewArchiveDlg::OnCut)
    ON_COMMAND(ID_NA_PASTE, &NewArchiveDlg::OnPaste)
    ON_NOTIFY(NM_DBLCLK, IDC_NA_LIST, &NewArchiveDlg::OnListDoubleClickNotify)
    ON_NOTIFY(NM_RCLICK, IDC_NA_LIST, &NewArchiveDlg::OnListRightClick)
    ON_NOTIFY(LVN_KEYDOWN, IDC_NA_LIST, &NewArchiveDlg::OnListKeyDown)
    ON_NOTIFY(LVN_BEGINLABELEDITW, IDC_NA_LIST, &NewArchiveDlg::OnBeginLabelEdit)
    ON_NOTIFY(LVN_ENDLABELEDITW, IDC_NA_LIST, &NewArchiveDlg::OnEndLabelEdit)
    ON_MESSAGE(WM_FILES_DROPPED, &NewArchiveDlg::OnFilesDropped)
    ON_MESSAGE(WM_EXPLORER_MOVE_REQUEST, &NewArchiveDlg::OnMoveRequest)
END_MESSAGE_MAP()

NewArchiveDlg::NewArchiveDlg(CWnd* owner)
    : BaseDialog(IDD_NEW_ARCHIVE, owner), m_split(IDC_NA_SPLIT_PRESET, IDC_NA_SPLIT_CUSTOM, IDC_NA_SPLIT_UNIT)
{
}

// The format named here is the one FillFormatCombo looks for in add-files mode, where the Format
// box is disabled and the user can't pick another.
NewArchiveDlg::NewArchiveDlg(const CString& format, CWnd* owner) : NewArchiveDlg(owner)
{
    fixedFormat = format;
}

// The accelerator table is loaded once and kept over repeated showings, so it is freed here and
// not when the window goes.
NewArchiveDlg::~NewArchiveDlg()
{
    if (m_accelerators)
        ::DestroyAcceleratorTable(m_accelerators);
}

// Sets the starting point SetExpanded counts on: settings rows visible, no layout made yet and no
// anchors from an earlier window. With m_expanded left FALSE from the last showing, a collapsed
// start would look already done and the rows would stay on screen.
void NewArchiveDlg::ResetForShowing()
{
    m_expanded = TRUE;
    m_firstLayout = TRUE;
    m_anchors.clear();
}

INT_PTR NewArchiveDlg::DoModal()
{
    // Without a path from the caller the tree of files starts empty, so nothing is left over from
    // an earlier showing. With a path set, the sources already in the tree are kept.
    if (archivePath.IsEmpty())
        sources.RemoveChildren(BaseNameSpace::kAllKinds, true);
    return BaseDialog::DoModal();
}

BOOL NewArchiveDlg::DestroyWindow()
{
    // Cleared so that the next window starts its one-shot timers again in OnShowWindow.
    m_firstShown = FALSE;
    return BaseDialog::DestroyWindow();
}

void NewArchiveDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_NA_FILES_HEADING, m_filesHeading);
    DDX_Control(dx, IDC_NA_SETTINGS_HEADING, m_settingsHeading);
    DDX_Control(dx, IDC_NA_PATH_COMBO, m_pathCombo);
    DDX_Control(dx, IDC_NA_UP, m_upButton);
    DDX_Control(dx, IDC_NA_LIST, m_list);
    DDX_Control(dx, IDC_NA_NAME, m_nameEdit);
    DDX_Control(dx, IDC_NA_BEVEL, m_bevel);
    // While the Type box is still empty its selection reads as -1, and exchanging it would
    // overwrite presetIndex. The first exchange can come before FillTypeCombo has added any rows.
    if (GetDlgItem(IDC_NA_TYPE)->SendMessage(CB_GETCOUNT, 0, 0) > 0)
        DDX_CBIndex(dx, IDC_NA_TYPE, presetIndex);
    DDX_Check(dx, IDC_NA_DELETE_ORIGINALS, deleteOriginals);
    DDX_Check(dx, IDC_NA_SOLID, solid);
    // Last: a name written into the box runs the typed-name rule, which
    // must see the other controls already showing the members.
    DDX_Text(dx, IDC_NA_NAME, archivePath);
}

void NewArchiveDlg::SetupAnchors()
{
    for (const ControlAnchor& anchor : kAnchors)
        AddAnchor(anchor.id, anchor.mode);
}

BOOL NewArchiveDlg::OnInitDialog()
{
    BaseDialog::OnInitDialog();
    // In add-files mode InitTitleAndName has already disabled the Language box, so the rule is
    // needed for new archives only.
    if (!IsAddFilesMode())
        ApplyLanguageRule();
    // The focus stays where the caption-and-name step put it.
    return FALSE;
}

// Prepares everything that does not depend on the formats, then takes one of two ways. With the
// plugins loaded the settings are filled here. Otherwise the dialog is disabled and registered as
// a waiter, and OnPluginsLoaded fills them later. The measurements must be taken before
// SetExpanded moves any control.
void NewArchiveDlg::InitControls()
{
    HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_PROGRAM));
    SetIcon(icon, TRUE);
    m_upButton.m_imageKind = MektoImageButton::kBitmaps;
    // Framed without its caption: the picture alone fills the small button.
    m_upButton.m_style = 2;
    const UINT pictures[] = {IDB_NA_UP, IDB_NA_UP, IDB_NA_UP, IDB_NA_UP_DISABLED};
    for (int i = 0; i < 4; ++i) {
        // The dialog can be shown again with the same object, and Attach needs an empty bitmap
        // object, so the picture of the earlier showing is released first.
        m_upButton.m_bitmaps[i].DeleteObject();
        m_upButton.m_bitmaps[i].Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(pictures[i])));
    }

    m_list.SuspendColumnUpdates();
    m_list.AddColumn(0, LoadText(IDS_REPAIR_COLUMN_FILENAME).c_str(), LVCFMT_LEFT, 250);
    m_list.AddColumn(1, LoadText(IDS_NA_COLUMN_TYPE).c_str(), LVCFMT_RIGHT, 100);
    m_list.AddColumn(2, LoadText(IDS_NA_COLUMN_SIZE).c_str(), LVCFMT_RIGHT, 80);
    m_list.AddColumn(3, LoadText(IDS_NA_COLUMN_LOCATION).c_str(), LVCFMT_LEFT, 400);
    m_list.ResumeColumnUpdates();
    m_list.SetProvider(&m_provider);
    // Rows can be renamed in place, which leads to OnBeginLabelEdit and OnEndLabelEdit.
    m_list.ModifyStyle(0, LVS_EDITLABELS);
    m_provider.DetachCombo(&m_pathCombo);
    m_provider.AttachCombo(&m_pathCombo);
    m_pathCombo.m_provider = &m_provider;
    m_pathCombo.Refill();
    ::SHAutoComplete(m_nameEdit.m_hWnd, SHACF_FILESYSTEM | SHACF_USETAB);

    // The height by which the window grows or shrinks with the settings: with the Type box at 300
    // and the bevel at 380 it is 80. OnGetMinMaxInfo and SetExpanded use it too, so it must be
    // measured with the rows in their opened layout.
    m_blockHeight = ChildRect(this, IDC_NA_BEVEL).top - ChildRect(this, IDC_NA_TYPE).top;
    m_comboToList = ChildRect(this, IDC_NA_LIST).top - ChildRect(this, IDC_NA_PATH_COMBO).top;
    // A confirmation given in an earlier showing does not count for this one, so OnApply asks
    // again before overwriting.
    m_nameConfirmed = FALSE;
    splitSize = 0;

    for (MektoStatic* heading : {&m_settingsHeading, &m_filesHeading}) {
        // The heading takes over the dialog's font first and only then the bold weight; Recreate
        // must come last to build the font from the finished description.
        heading->m_font.Description() = DialogFont().Description();
        heading->m_font.Description().lfWeight = FW_BOLD;
        heading->m_font.Recreate();
        heading->Invalidate();
    }

    if (!m_accelerators)
        m_accelerators = ::LoadAcceleratorsW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_NEW_ARCHIVE_ACCELERATORS));

    Mediator* mediator = Mediator::GetInstance();
    const bool loaded = mediator && mediator->ArePluginsLoaded();
    // FillSettingsArea has already shown its message and cancelled the dialog when it fails, so
    // the rest of the setup is left out.
    if (loaded && !FillSettingsArea())
        return;

    std::wstring total;
    FormatByteSize(total, m_totalSize);
    SetDlgItemText(IDC_NA_TOTAL_SIZE, total.c_str());
    // The list opens at the root of the sources, which has no folder above it.
    m_upButton.EnableWindow(FALSE);
    m_list.SetSortAscending(TRUE);
    m_list.SetSortColumn(0);
    // The folder must be set before the rows are rebuilt from it, and the list is refreshed once
    // the rows exist.
    m_provider.SetFolder(&sources);
    m_provider.RebuildRows();
    m_list.Refresh();

    if (!loaded) {
        // Keeps OnSetCursor showing the wait cursor until OnPluginsLoaded clears it.
        m_waitingForPlugins = TRUE;
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        // While disabled, the dialog takes no clicks or keys, so no handler runs against an empty
        // Format box.
        EnableWindow(FALSE);
        if (mediator) {
            // Registered before the loader is asked to start, so that its finishing message can't
            // be missed.
            mediator->RegisterPluginWaiter(m_hWnd, kPluginsLoadedMessage);
            if (mediator->GetMessageWindow())
                ::PostMessageW(mediator->GetMessageWindow(), WorkerMessage::StartPluginLoader, 0, 0);
        }
    }

    m_firstShown = FALSE;
    COMBOBOXINFO info {};
    // The structure's size must be filled in, or GetComboBoxInfo fails and the edit inside the
    // custom size box is not restricted to decimal input.
    info.cbSize = sizeof(info);
    if (::GetComboBoxInfo(GetDlgItem(IDC_NA_SPLIT_CUSTOM)->m_hWnd, &info) && info.hwndItem)
        SubclassDecimalEdit(info.hwndItem);
}

bool NewArchiveDlg::FillSettingsArea()
{
    // The Format box comes first because the steps after it read its selection: the presets, the
    // Unicode row of the Language box and the extension of the default name.
    const DWORD result = FillFormatCombo();
    if (result != 1) {
        // The dialog can't work without a format, so the reason is shown and the dialog is
        // cancelled. Callers must stop on false.
        DialogSupport::ShowMessage(m_hWnd, ResultCodeText(result), MB_ICONWARNING);
        BaseDialog::OnCancel();
        return false;
    }
    FillTypeCombo();
    FillLanguageCombo();
    InitTitleAndName();
    FillSplitCombos();
    return true;
}

LRESULT NewArchiveDlg::OnPluginsLoaded(WPARAM, LPARAM)
{
    // Enabled before the filling, since InitTitleAndName sets the focus and a control in a
    // disabled window can't take it.
    EnableWindow(TRUE);
    const bool filled = FillSettingsArea();
    // Cleared after the filling, so the wait cursor holds while the boxes are still being built.
    m_waitingForPlugins = FALSE;
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    if (filled && !IsAddFilesMode())
        ApplyLanguageRule();
    return 0;
}

// Windows asks for the cursor again at each mouse move, so a single SetCursor call would not last
// while the plugins load.
BOOL NewArchiveDlg::OnSetCursor(CWnd* window, UINT hitTest, UINT message)
{
    if (m_waitingForPlugins) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
    }
    return BaseDialog::OnSetCursor(window, hitTest, message);
}

void NewArchiveDlg::OnShowWindow(BOOL show, UINT status)
{
    BaseDialog::OnShowWindow(show, status);
    if (!show || m_firstShown)
        return;
    // A delay of 0 puts the work behind the messages already waiting, so the window appears before
    // the image lists are fetched and the initial files are read. m_firstShown keeps later show
    // messages from starting the timers again.
    SetTimer(kImageListTimer, 0, nullptr);
    if (!initialPaths.empty())
        SetTimer(kInitialFilesTimer, 0, nullptr);
    m_firstShown = TRUE;
}

void NewArchiveDlg::OnTimer(UINT_PTR timer)
{
    if (timer != kInitialFilesTimer && timer != kImageListTimer) {
        BaseDialog::OnTimer(timer);
        return;
    }
    // Windows timers repeat until stopped. Killing it before the work makes it run once, even if
    // adding the files pumps messages.
    KillTimer(timer);
    if (timer == kInitialFilesTimer) {
        AddInitialFiles();
        return;
    }
    // Without a mode manager the lists simply go without icons.
    ModeManager* modes = Modes();
    if (!modes)
        return;
    HIMAGELIST small = modes->GetSmallSystemImageList();
    HIMAGELIST large = modes->GetLargeSystemImageList();
    m_pathCombo.SendMessage(CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(small));
    m_list.SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(large));
    m_list.SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small));
}

void NewArchiveDlg::OnGetMinMaxInfo(MINMAXINFO* info)
{
    BaseDialog::OnGetMinMaxInfo(info);
    // The limit is left alone while AnimateResize runs, as it would hold the window at the
    // expanded minimum during the collapse, and as long as the settings block has not been
    // measured.
    if (IsAnimating() || m_blockHeight <= 0)
        return;
    SIZE minimum {kMinimumWidth, kMinimumHeight};
    ScaleSizeForDpi(minimum);
    // The expanded dialog needs room for the settings block and for the gap between the path box
    // and the list on top of the basic minimum. During the restoring of a collapsed size these are
    // left out.
    if (m_expanded && !m_restoringCollapsed)
        minimum.cy += m_blockHeight + m_comboToList;
    info->ptMinTrackSize.x = minimum.cx;
    info->ptMinTrackSize.y = minimum.cy;
}

HBRUSH NewArchiveDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    HBRUSH brush = BaseDialog::OnCtlColor(dc, window, kind);
    // Set after the base call, so that the note's color is the one in force when the text is
    // drawn.
    if (window && window->GetDlgCtrlID() == IDC_NA_NOTE)
        dc->SetTextColor(kNoteColor);
    return brush;
}

// ---------------------------------------------------------------------------
// Window size and the settings rows.

void NewArchiveDlg::RestoreWindowSize()
{
    // Places the window at its stored size, then opens or collapses the settings. The order
    // matters: SetExpanded takes the size set here as its starting size, and for a collapsed start
    // it returns to exactly that size at the end.
    int width = 0;
    int height = 0;
    Base::RegistryHelper key;
    if (OpenSizeKey(key)) {
        width = key.ReadInt(L"Width", kDefaultWidth);
        height = key.ReadInt(L"Height", kDefaultHeight);
    }
    CRect window;
    GetWindowRect(&window);
    // A size stored on a larger screen would put the buttons out of reach.
    MONITORINFO monitor {};
    monitor.cbSize = sizeof(monitor);
    if (::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const CRect work(monitor.rcWork);
        // The size is cut to the work area before the position is worked out. With a work area
        // from 0 to 1920, a width of 550 and a left edge at 1600, the edge moves to 1370, so the
        // right side ends at 1920. The left and top limits are applied last and win.
        width = std::min(width, work.Width());
        height = std::min(height, work.Height());
        window.left = std::max(work.left, std::min(window.left, work.right - width));
        window.top = std::max(work.top, std::min(window.top, work.bottom - height));
    }
    // Without a stored choice the settings start collapsed.
    const BOOL expand = DialogSupport::GetBoolOption(Option::NewArchiveDialogExpanded, FALSE);
    // A stored collapsed size is smaller than the minimum of the rows shown,
    // which would otherwise grow the window before the rows are hidden.
    m_restoringCollapsed = !expand;
    SetWindowPos(nullptr, window.left, window.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    m_restoringCollapsed = FALSE;
    SetExpanded(expand);
}

// Stores the size as it stands, open or collapsed. It belongs together with the expanded option
// that OnDialogDestroy writes; RestoreWindowSize reads the two as a pair.
void NewArchiveDlg::SaveWindowSize()
{
    Base::RegistryHelper key;
    if (!OpenSizeKey(key))
        return;
    CRect window;
    GetWindowRect(&window);
    const DWORD width = static_cast<DWORD>(window.Width());
    const DWORD height = static_cast<DWORD>(window.Height());
    ::RegSetValueExW(key.GetCurrentKey(), L"Width", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&width), sizeof(width));
    ::RegSetValueExW(key.GetCurrentKey(), L"Height", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&height),
        sizeof(height));
}

void NewArchiveDlg::OnDialogDestroy()
{
    // Ends what InitControls tied to this window. The waiter must be removed while m_hWnd is still
    // valid, otherwise the plugin message could go to a window that no longer exists. The path box
    // is detached because the provider outlives the window.
    m_firstShown = FALSE;
    if (Mediator* mediator = Mediator::GetInstance())
        mediator->UnregisterPluginWaiter(m_hWnd);
    m_provider.DetachCombo(&m_pathCombo);
    DialogSupport::WriteBoolOption(Option::NewArchiveDialogExpanded, m_expanded);
}

void NewArchiveDlg::ShowSettingsRows(BOOL show)
{
    for (const UINT id : kSettingsRows)
        GetDlgItem(static_cast<int>(id))->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void NewArchiveDlg::SetExpanded(BOOL show)
{
    // Any nonzero value becomes TRUE, so the comparisons with m_expanded are exact.
    show = show ? TRUE : FALSE;
    // The very first call goes on even when nothing changes, because the toggle button still needs
    // its caption.
    if (!m_firstLayout && show == m_expanded)
        return;
    if (show != m_expanded) {
        // Opens or closes the settings block by changing the window height by m_blockHeight. Rows
        // are hidden before the window shrinks and shown after it has grown, so the controls that
        // move never slide over visible rows.
        CRect before;
        GetWindowRect(&before);
        m_expanded = show;
        if (!show)
            ShowSettingsRows(FALSE);
        // Only what lies below the block moves; the rest stays where it is.
        for (LayoutAnchor& anchor : m_anchors) {
            if (std::find(std::begin(kBelowSettings), std::end(kBelowSettings), anchor.controlId) ==
                std::end(kBelowSettings))
                anchor.flags |= LayoutAnchor::kSkip;
        }
        // A window 500 high with a block of 80 goes to 580 when it opens and to 420 when it
        // closes. The lines after this one rely on the final size having been reached.
        AnimateResize(before.Width(), before.Height() + (show ? m_blockHeight : -m_blockHeight), 0.3f);
        // The skip mark is temporary: left in place it would keep these controls from following
        // later resizes. Each anchor is captured afresh because its distance to the window edges
        // has changed.
        for (LayoutAnchor& anchor : m_anchors) {
            anchor.flags &= ~LayoutAnchor::kSkip;
            RecaptureAnchor(anchor);
        }
        if (show)
            ShowSettingsRows(TRUE);
        // The stored size of a collapsed window already is the collapsed size.
        if (m_firstLayout && !show)
            SetWindowPos(nullptr, 0, 0, before.Width(), before.Height(),
                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetDlgItemText(IDC_NA_TOGGLE, LoadText(m_expanded ? IDS_SETTINGS_HIDE : IDS_SETTINGS_SHOW).c_str());
    m_firstLayout = FALSE;
}

void NewArchiveDlg::OnToggleSettings()
{
    SetExpanded(!m_expanded);
}

void NewArchiveDlg::OnHelp()
{
    DialogSupport::OpenHelpPage(IDS_NEW_ARCHIVE_HELP_PAGE);
}

// ---------------------------------------------------------------------------
// Continue.

BOOL NewArchiveDlg::NormalizeArchivePath()
{
    // Turns the typed text into the path to write, or shows a message and leaves archivePath
    // untouched. With ZIP selected, "C:\out\data" gives the folder "C:\out\", the title "data" and
    // the result "C:\out\data.zip". The folder part has to carry its own separator, as the pieces
    // are simply joined.
    const std::wstring typed = archivePath.GetString();
    const std::wstring folder = Trim(GetDirectoryPart(typed.c_str()));
    const std::wstring title = Trim(GetFileTitlePart(typed.c_str()));
    std::wstring path = Trim(typed);
    UINT message = 0;
    if (!IsValidFullPath(folder.c_str()))
        message = IDS_NA_ENTER_LOCATION;
    // A name that already ends in one of the format's own extensions keeps
    // it ("data.tar.gz" for GZip, whose display name gives "gzip").
    const std::wstring extension = L"." + std::wstring(GetFormatExtension().GetString());
    const FormatInfo format = SelectedFormat();
    const bool ownExtension = !format.IsEmpty() && ArchiveTools::ExtensionListHolds(format.GetExtensions(), path);
    // The extension is replaced only when the name has neither one from the format's list nor the
    // one derived from its display name; the latter test ignores case.
    if (!ownExtension && !EqualsNoCase(GetExtension(path.c_str()), extension))
        path = folder + title + extension;
    // A missing location is reported ahead of the other problems, so only one message appears.
    if (message == 0) {
        // MAX_PATH counts the closing null, so the longest path accepted has 259 characters.
        if (path.size() >= MAX_PATH)
            message = IDS_FILENAME_TOO_LONG;
        else if (!IsValidFullPath(path.c_str()) || title.empty())
            message = IDS_WRONG_FILENAME;
    }
    if (message != 0) {
        // The user's text stays as typed, to be corrected.
        DialogSupport::ShowMessage(m_hWnd, LoadText(message), MB_ICONERROR);
        return FALSE;
    }
    // Doubled separators after the start collapse; a network path keeps the
    // two it begins with.
    if (path.size() > 2) {
        // The search starts at the third character. In "C:\out\\\a.zip" the run is found at
        // position 6, the tail "\\\a.zip" shrinks to "\a.zip", and the path becomes
        // "C:\out\a.zip". In "\\server\\share" the opening pair is not touched.
        const size_t first = path.find(L"\\\\", 2);
        if (first != std::wstring::npos) {
            std::wstring tail = path.substr(first);
            for (size_t at; (at = tail.find(L"\\\\")) != std::wstring::npos;)
                tail.erase(at, 1);
            path = path.substr(0, first) + tail;
        }
    }
    archivePath = path.c_str();
    return TRUE;
}

void NewArchiveDlg::SwitchToKob(const wchar_t* extension)
{
    // The name gets the new extension first, since SelectFormatByExtension reads the name box to
    // find the format. Callers check FindKobRow beforehand and refill the Type box afterwards.
    ChangeNameExtension(extension);
    SelectFormatByExtension(TRUE);
}

// TRUE only when the user agreed and the switch was made. A refusal and a missing KOB format both
// give FALSE, and OnApply then drops the setting that caused the question.
BOOL NewArchiveDlg::OfferKobFormat(UINT messageId)
{
    if (Ask(messageId, MB_ICONINFORMATION | MB_YESNO) != IDYES)
        return FALSE;
    if (FindKobRow() < 0) {
        ShowMissingPlugin();
        return FALSE;
    }
    SwitchToKob(L".kob");
    FillTypeCombo();
    return TRUE;
}

void NewArchiveDlg::ChangeFormatToKob()
{
    // No question is asked: the switch is told and made.
    const int kobRow = FindKobRow();
    if (kobRow < 0) {
        ShowMissingPlugin();
        return;
    }
    m_formatRow = kobRow;
    SwitchToKob(L".kob");
    // With no remembered row, FillTypeCombo selects the default preset of KOB and not the preset
    // number left from the former format.
    m_formatRow = -1;
    FillTypeCombo();
}

// Adds up the original sizes in the open archive and counts its entries, so that OnApply can hold
// the format's limits against old and new files together. For a new archive, or with no archive
// open, both results are 0.
std::uint64_t NewArchiveDlg::OpenArchiveTotal(std::uint32_t* entries)
{
    if (entries)
        *entries = 0;
    ArchiveManager* manager = ArchiveTools::Archives();
    if (!IsAddFilesMode() || !manager)
        return 0;
    // A pending work space takes precedence over the current one.
    srnd::WorkSpace* space = manager->GetPendingWorkSpace() ? manager->GetPendingWorkSpace()
                                                            : manager->GetCurrentWorkSpace();
    if (!space)
        return 0;
    const Common::Helper::FileInfoList list = space->GetFileList();
    std::uint64_t total = 0;
    // A negative size counts as 0; cast straight to unsigned it would become an enormous total.
    for (std::uint32_t i = 0; i < list.GetCount(); ++i)
        total += static_cast<std::uint64_t>(std::max<std::int64_t>(0, list.GetAt(i).GetOriginalSize()));
    if (entries)
        *entries = list.GetCount();
    return total;
}

void NewArchiveDlg::OnApply(BOOL* keepOpen)
{
    *keepOpen = TRUE;
    // Checks the choices in order and returns at the first one that fails, with the dialog still
    // open. After a switch to KOB it returns too, so the user confirms again and every check runs
    // against the new format. The members archivePath, solid and presetIndex are read as they
    // stand, so the controls must have been read into them before this call.
    ComputeSplitSize();
    if (m_provider.GetCount() == 0) {
        DialogSupport::ShowMessage(m_hWnd, LoadText(IDS_NA_ADD_FILES_FIRST), MB_ICONERROR);
        return;
    }
    if (archivePath.IsEmpty()) {
        DialogSupport::ShowMessage(m_hWnd, LoadText(IDS_ENTER_ARCHIVE_NAME), MB_ICONERROR);
        return;
    }
    // From here on archivePath has its final extension and single separators, which the disk,
    // device and overwrite checks below depend on.
    if (!NormalizeArchivePath())
        return;

    // Read after the path has been normalized and used for all limits below.
    FormatInfo format = SelectedFormat();
    std::uint32_t archiveEntries = 0;
    const std::uint64_t archiveTotal = OpenArchiveTotal(&archiveEntries);
    const std::uint64_t total = m_totalSize + archiveTotal;
    const std::uint64_t maximumTotal = static_cast<std::uint64_t>(format.IsEmpty() ? -1 : format.GetMaxArchiveSize());
    if (total > maximumTotal) {
        // An open archive can't change its format, so in add-files mode the limit is only
        // reported. For a new archive the dialog switches to KOB.
        if (IsAddFilesMode()) {
            std::wstring size;
            FormatByteSize(size, maximumTotal);
            DialogSupport::ShowMessage(m_hWnd,
                FormatMessageArgs(LoadText(IDS_NA_ADDED_SIZE_TOO_LARGE).c_str(), size.c_str()), MB_ICONWARNING);
        } else {
            // The limit is the largest permitted size, one less than the round number: 4294967295
            // plus 1, shifted right by 30 bits, gives 4 for the message.
            const int gigabytes = static_cast<int>((maximumTotal + 1) >> 30);
            DialogSupport::ShowMessage(m_hWnd,
                FormatMessageArgs(LoadText(IDS_NA_SIZE_NEEDS_KOB).c_str(), gigabytes), MB_ICONINFORMATION);
            ChangeFormatToKob();
        }
        return;
    }

    const std::uint32_t maximumFiles = format.IsEmpty() ? 0xFFFFFFFFu : format.GetMaxEntries();
    // Files are counted as leaves of the source tree, so folders that hold other items add nothing
    // themselves.
    const std::uint64_t files = static_cast<std::uint64_t>(sources.CountLeaves()) + archiveEntries;
    // 0xFFFFFFFF stands for no limit on the number of entries.
    if (maximumFiles != 0xFFFFFFFFu && maximumFiles < files) {
        std::wstring count;
        FormatThousands(count, maximumFiles);
        if (IsAddFilesMode()) {
            DialogSupport::ShowMessage(m_hWnd, FormatMessageArgs(LoadText(IDS_NA_TOO_MANY_FILES).c_str(),
                count.c_str()), MB_ICONWARNING);
        } else {
            DialogSupport::ShowMessage(m_hWnd, FormatMessageArgs(LoadText(IDS_NA_FILE_COUNT_NEEDS_KOB).c_str(),
                count.c_str()), MB_ICONINFORMATION);
            ChangeFormatToKob();
        }
        return;
    }

    // Only paths that begin with a letter, as drive paths do, are checked; network paths are not.
    // The space asked for is the uncompressed total, including what the open archive already
    // holds.
    if (std::iswalpha(archivePath[0]) && CheckFreeDiskSpace(archivePath.GetString(), total) != 1) {
        ShowErrorMessage(this, IDS_RESULT_DISK_FULL);
        return;
    }
    // This check and the two after it concern abilities the format lacks. Each one returns
    // whatever the answer was. When the switch is declined here, the split size goes back to the
    // first row, so the next attempt does not meet the same question.
    if (!format.HasCapability(FormatInfo::kCanSplit) && splitSize != 0) {
        if (!OfferKobFormat(IDS_NA_SPLIT_NEEDS_KOB)) {
            m_splitRow = 0;
            FillSplitCombos();
        }
        return;
    }
    if (!format.HasCapability(FormatInfo::kCanSolid) && solid) {
        OfferKobFormat(IDS_SOLID_ONLY_KOB);
        return;
    }
    // Declining the switch removes the password and its method together; -1 means that no method
    // is chosen.
    if (!format.HasCapability(FormatInfo::kCanEncrypt) && !password.IsEmpty()) {
        if (!OfferKobFormat(IDS_NA_ENCRYPTION_NEEDS_KOB)) {
            password.Empty();
            cryptIndex = -1;
        }
        return;
    }

    const int unit = static_cast<int>(SendDlgItemMessage(IDC_NA_SPLIT_UNIT, CB_GETCURSEL, 0, 0));
    // No selection is stored as the first unit, row 0.
    DialogSupport::SetIntOptionInMemory(Option::DefaultSplitSizeType, unit < 0 ? 0 : unit);

    std::wstring volumeMessage;
    // The result 0 means the volume size is acceptable. Any other result comes with its text in
    // volumeMessage.
    if (ArchiveTools::CheckVolumeSize(static_cast<std::int64_t>(splitSize), format, 0, false, volumeMessage) != 0) {
        DialogSupport::ShowMessage(m_hWnd, volumeMessage, MB_ICONWARNING);
        return;
    }

    if (!IsAddFilesMode()) {
        CComboBox* languages = static_cast<CComboBox*>(GetDlgItem(IDC_NA_LANGUAGE));
        const int row = languages->GetCurSel();
        // The rows carry their code page as item data, so the order and wording of the list don't
        // matter here. Without a selected row the value is 0, which the question below lets pass.
        const std::int32_t codePage = row < 0 ? 0 : static_cast<std::int32_t>(languages->GetItemData(row));
        ModeManager* modes = Modes();
        if (modes)
            modes->GetLanguages().SetChosenCodePage(codePage);
        const wchar_t* name = format.IsEmpty() ? nullptr : format.GetName();
        const bool unicodeFormat = name && (EqualsNoCase(name, L"zip") || EqualsNoCase(name, L"kob"));
        const std::int32_t system = modes ? static_cast<std::int32_t>(modes->GetSystemCodePage()) : 0;
        // The user is asked only when names go into a format outside this pair with a code page
        // that differs from the system's. Code page 0 and the system entry need no question.
        if (!unicodeFormat && codePage != system && codePage != 0 && codePage != LanguageContainer::kSystem) {
            const UINT question = codePage == LanguageContainer::kMacUnicode || codePage == LanguageContainer::kUtf8
                ? IDS_NA_UNICODE_ENCODING : IDS_NA_ENCODING_MISMATCH;
            if (Ask(question, MB_ICONWARNING | MB_YESNO) != IDYES)
                return;
        }

        // Two tests are made: one asks the system about the path, the other looks at the name
        // itself.
        if (IsDeviceName(archivePath.GetString()) || NamesReservedDevice(archivePath.GetString())) {
            DialogSupport::ShowMessage(m_hWnd, LoadText(IDS_RESULT_INVALID_FILE), MB_ICONWARNING);
            return;
        }
        // Only the very path the save dialog confirmed goes unasked.
        const bool confirmed = m_nameConfirmed && m_confirmedPath == archivePath.GetString();
        const DWORD attributes = ::GetFileAttributesW(archivePath);
        if (!confirmed && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !ArchiveTools::ConfirmOverwrite(m_hWnd, archivePath.GetString()))
            return;
    }

    // Added files take over the password and method of the open archive when the user has entered
    // none, so that both parts of the archive use the same one.
    if (IsAddFilesMode() && password.IsEmpty()) {
        if (ModeManager* modes = Modes()) {
            password = modes->GetArchivePassword().c_str();
            cryptIndex = modes->GetArchiveCryptMethod();
        }
    }

    CComboBox* formats = static_cast<CComboBox*>(GetDlgItem(IDC_NA_FORMAT));
    const int formatRow = formats->GetCurSel();
    // ZIP and KOB rows give the format's display name and a thread count of 0. Other rows give the
    // text shown in the box and a thread count of 1. RecordContinueEvents compares this name, so
    // both members must be set before it is called.
    if (IsZipOrKobRow(formatRow)) {
        const wchar_t* display = format.IsEmpty() ? nullptr : format.GetDisplayName();
        formatName = display ? display : L"";
        threadCount = 0;
    } else {
        formats->GetLBText(formatRow, formatName);
        threadCount = 1;
    }
    // The engine's index of the format, taken from the item data; it is not the row number.
    formatIndex = formatRow < 0 ? -1 : static_cast<int>(formats->GetItemData(formatRow));
    RecordContinueEvents(format);
    *keepOpen = FALSE;
}

void NewArchiveDlg::RecordContinueEvents(const FormatInfo& format)
{
    // Matches a preset or encryption number with the event to record for it. A number without an
    // entry in its table records nothing.
    struct KindEvent {
        std::int32_t kind;
        int number;
    };
    static const KindEvent zipKinds[] = {{0, 13}, {1, 9}, {2, 11}, {4, 12}};
    static const KindEvent kobKinds[] = {{0, 18}, {5, 14}, {6, 15}, {7, 17}, {9, 16}};
    static const wchar_t* const otherFormats[] = {L"mkt", L"tar", L"tbz", L"tgz", L"lzh", L"jar"};
    // Without a format or a preset the kind is -1, which is in neither table.
    const std::int32_t kind =
        format.IsEmpty() || presetIndex < 0 ? -1 : format.GetPreset(static_cast<std::uint32_t>(presetIndex)).GetNumber();
    const std::wstring name = formatName.GetString();
    if (EqualsNoCase(name, L"zip")) {
        for (const KindEvent& e : zipKinds) {
            if (e.kind == kind)
                DialogSupport::RecordUsageEvent(e.number, "1087");
        }
        if (threadCount == 1)
            DialogSupport::RecordUsageEvent(14, "80");
        else
            DialogSupport::RecordUsageEvent(22, "90");
    } else if (EqualsNoCase(name, L"kob")) {
        for (const KindEvent& e : kobKinds) {
            if (e.kind == kind)
                DialogSupport::RecordUsageEvent(e.number, "1087");
        }
        DialogSupport::RecordUsageEvent(15, "80");
    } else {
        // The position in the table gives the event number: "mkt" is 16, "tar" is 17, and so on to
        // "jar" with 21. Reordering the names would change what is counted.
        for (int i = 0; i < 6; ++i) {
            if (EqualsNoCase(name, otherFormats[i]))
                DialogSupport::RecordUsageEvent(16 + i, "80");
        }
    }
    m_split.RecordUsageEvents();
    if (m_expanded)
        DialogSupport::RecordUsageEvent(37, "80");
    if (!password.IsEmpty())
        DialogSupport::RecordUsageEvent(38, "80");
    static const KindEvent cryptEvents[] = {{0, 43}, {1, 44}, {2, 45}};
    for (const KindEvent& e : cryptEvents) {
        if (e.kind == cryptIndex)
            DialogSupport::RecordUsageEvent(e.number, "80");
    }
    // Methods 3 and 4 are counted under a different code than methods 0 to 2.
    if (cryptIndex == 3)
        DialogSupport::RecordUsageEvent(1, "105");
    if (cryptIndex == 4)
        DialogSupport::RecordUsageEvent(2, "105");
    if (solid)
        DialogSupport::RecordUsageEvent(41, "80");
    if (deleteOriginals)
        DialogSupport::RecordUsageEvent(42, "80");
    DialogSupport::RecordUsageEvent(39, "80");
}

// Counts the cancelled dialog and lets it close without checking or storing anything.
void NewArchiveDlg::OnDiscard(BOOL* keepOpen)
{
    DialogSupport::RecordUsageEvent(40, "80");
    *keepOpen = FALSE;
}

// ---------------------------------------------------------------------------
// Caption and name.

CString NewArchiveDlg::MakeDefaultName()
{
    wchar_t documents[MAX_PATH] {};
    ::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
    std::wstring folder = documents;
    AddBackslash(folder);
    const std::wstring noName = LoadText(IDS_NO_NAME);
    const CString extension = GetFormatExtension();
    std::wstring name;
    // Takes the first free number, written with at least two digits: if the name ending in
    // "_01.zip" exists, "_02.zip" is tried next. The extension is that of the selected format, so
    // the Format box must be filled before.
    for (int counter = 1; counter < 100000; ++counter) {
        Base::FormatString(name, L"%s%s_%02d.%s", folder.c_str(), noName.c_str(), counter, extension.GetString());
        if (!PathExists(name.c_str()))
            break;
    }
    return name.c_str();
}

void NewArchiveDlg::InitTitleAndName()
{
    if (archivePath.IsEmpty())
        archivePath = MakeDefaultName();
    // Kept as it was before the unique name is made. Together with m_lastGeneratedName it lets
    // UpdateNameExtension work out the new name when the format changes.
    m_baseName = archivePath.GetString();
    if (IsAddFilesMode()) {
        // The name, language and split unit of an open archive are fixed, and solid compression
        // can't be turned on for it.
        for (const int id : {IDC_NA_NAME, IDC_NA_SAVE_AS, IDC_NA_LANGUAGE, IDC_NA_SPLIT_UNIT, IDC_NA_SOLID})
            GetDlgItem(id)->EnableWindow(FALSE);
        SetWindowText(LoadText(IDS_ADD_FILES).c_str());
        m_list.SetFocus();
        // Files can't be encrypted if the archive's own format has no encryption.
        if (!SelectedFormat().HasCapability(FormatInfo::kCanEncrypt))
            GetDlgItem(IDC_NA_PASSWORD)->EnableWindow(FALSE);
    } else {
        SetWindowText(LoadText(IDS_NEW_ARCHIVE).c_str());
        // An existing file is never proposed: the name is changed until it is unused, and only
        // then shown.
        archivePath = MakeUniqueNameWithExtension(nullptr, archivePath.GetString(), UniqueNameStrict).c_str();
        // Setting the text raises the edit's change notice, so OnNameChanged can select the format
        // that belongs to a path supplied by the caller.
        SetDlgItemText(IDC_NA_NAME, archivePath);
        GetDlgItem(IDC_NA_NAME)->SetFocus();
    }
    m_lastGeneratedName = archivePath.GetString();
    // Writes the members to the controls once the name is final.
    UpdateData(FALSE);
}

// ---------------------------------------------------------------------------
// Format, type and language.

FormatInfo NewArchiveDlg::SelectedFormat()
{
    CComboBox* formats = static_cast<CComboBox*>(GetDlgItem(IDC_NA_FORMAT));
    const int row = formats->GetCurSel();
    // An empty FormatInfo stands for no selection, so callers test IsEmpty before asking for
    // names, limits or presets.
    if (row < 0)
        return FormatInfo();
    return ArchiveTools::FormatAt(static_cast<std::int32_t>(formats->GetItemData(row)));
}

bool NewArchiveDlg::IsZipOrKobRow(int row) const
{
    // Each row has one bit in m_zipKobMask, set by FillFormatCombo: with ZIP in row 0 and KOB in
    // row 3 the mask is binary 1001. A row of -1 is answered before the shift.
    return row >= 0 && (m_zipKobMask & (1u << (row % 32))) != 0;
}

int NewArchiveDlg::FindKobRow()
{
    CComboBox* formats = static_cast<CComboBox*>(GetDlgItem(IDC_NA_FORMAT));
    const int count = formats->GetCount();
    for (int row = 0; row < count; ++row) {
        CString text;
        formats->GetLBText(row, text);
        // The rows hold uppercase text, so a plain comparison of the first three letters is
        // enough. The result -1 means that the KOB format is not there.
        if (text.Left(3) == L"KOB")
            return row;
    }
    return -1;
}

void NewArchiveDlg::ApplyLanguageRule()
{
    // Only disables the box and never enables it again; OnFormatChanged and ApplyFormatEncoding do
    // that for formats that leave the encoding open.
    if (IsZipOrKobRow(static_cast<int>(SendDlgItemMessage(IDC_NA_FORMAT, CB_GETCURSEL, 0, 0))))
        GetDlgItem(IDC_NA_LANGUAGE)->EnableWindow(FALSE);
}

DWORD NewArchiveDlg::FillFormatCombo()
{
    CComboBox* formats = static_cast<CComboBox*>(GetDlgItem(IDC_NA_FORMAT));
    formats->ResetContent();
    Common::Format::Collection* collection = ArchiveTools::EngineFormats();
    ArchiveManager* manager = ArchiveTools::Archives();
    if (!collection || !manager || collection->GetCount() == 0)
        return kNoFormats;

    std::wstring preferred = ArchiveTools::LastCompressFormat();
    // Here the format is given by the caller and the box merely shows it, hence the fixed name in
    // place of the last one used.
    if (IsAddFilesMode()) {
        preferred = fixedFormat.GetString();
        formats->EnableWindow(FALSE);
    }
    // Trimmed and in capitals, like the row texts it is compared with below.
    preferred = Upper(Trim(preferred));
    m_zipKobMask = 0;
    threadCount = 1;

    std::vector<ArchiveManager::FormatEntry> entries;
    manager->GetFormats(kCanCreate, entries);
    int chosen = -1;
    for (const ArchiveManager::FormatEntry& entry : entries) {
        const wchar_t* display = entry.info.GetDisplayName();
        const std::wstring text = Upper(display ? display : L"");
        // The row returned is used for the mask and the selection, while the engine's index
        // travels as item data for SelectedFormat.
        const int row = ArchiveTools::AddFormatEntry(formats, text, entry.index);
        if (text == L"ZIP" || text == L"KOB")
            m_zipKobMask |= 1u << (row % 32);
        if (chosen < 0 && text == preferred)
            chosen = row;
    }
    // If the wanted format is not listed, the last one used is looked up, and failing that the
    // first row is selected, so a filled box always has a selection.
    if (chosen < 0) {
        const int found = formats->FindStringExact(-1, ArchiveTools::LastCompressFormat().c_str());
        chosen = found == CB_ERR ? 0 : found;
    }
    formats->SetCurSel(chosen);
    // Remembered so that OnFormatChanged can return to this row while m_formatRow is still -1.
    m_shownFormatRow = chosen;
    return 1;
}

void NewArchiveDlg::FillTypeCombo()
{
    CComboBox* formats = static_cast<CComboBox*>(GetDlgItem(IDC_NA_FORMAT));
    const int row = formats->GetCurSel();
    // The note beside the Format box speaks of zip's multi-core compression:
    // it goes with that format only.
    {
        const FormatInfo shown = row < 0 ? FormatInfo() : SelectedFormat();
        const wchar_t* name = shown.IsEmpty() ? nullptr : shown.GetName();
        if (CWnd* note = GetDlgItem(IDC_NA_NOTE))
            note->ShowWindow(name && EqualsNoCase(name, L"zip") ? SW_SHOW : SW_HIDE);
    }
    // Without a usable format the old presets are left in the box.
    if (row < 0 || static_cast<int>(formats->GetItemData(row)) == -1)
        return;
    const FormatInfo format = SelectedFormat();
    CComboBox* types = static_cast<CComboBox*>(GetDlgItem(IDC_NA_TYPE));
    types->ResetContent();
    const std::uint32_t count = format.IsEmpty() ? 0 : format.GetPresetCount();
    // Every preset gets a row, even an empty one with a blank caption, because the row number is
    // used as the preset index everywhere else.
    for (std::uint32_t i = 0; i < count; ++i) {
        const FormatPreset preset = format.GetPreset(i);
        CString caption;
        if (!preset.IsEmpty())
            GetPresetKindName(preset.GetNumber(), caption);
        types->AddString(caption);
    }
    // As long as no format has been chosen, the format's default preset is taken. After that
    // presetIndex is kept, so whoever changes the format must set it to a preset of the new
    // format.
    if (m_formatRow == -1) {
        presetIndex = format.IsEmpty() ? -1 : format.GetDefaultPreset();
        m_typeRow = presetIndex;
    }
    types->SetCurSel(presetIndex);
}

void NewArchiveDlg::FillLanguageCombo()
{
    CComboBox* languages = static_cast<CComboBox*>(GetDlgItem(IDC_NA_LANGUAGE));
    languages->ResetContent();
    int noted = -1;
    if (ModeManager* modes = Modes()) {
        const std::int32_t chosen = modes->GetLanguages().GetChosenCodePage();
        for (const auto& [stringId, codePage] : modes->GetLanguages().GetCaptionMap()) {
            // UTF-8 is left out here because ApplyFormatEncoding adds and removes that row itself,
            // depending on the format.
            if (codePage == LanguageContainer::kUtf8 || codePage == LanguageContainer::kMacUnicode ||
                codePage == LanguageContainer::kAutomatic)
                continue;
            const int row = languages->AddString(LoadText(stringId).c_str());
            languages->SetItemData(row, static_cast<DWORD_PTR>(static_cast<std::uint32_t>(codePage)));
            if (codePage == chosen)
                noted = row;
        }
    }
    // Must run before the noted row is selected, since it makes a selection of its own. In
    // add-files mode the code page in use is then put back.
    ApplyFormatEncoding();
    if (IsAddFilesMode() && noted >= 0)
        languages->SetCurSel(noted);
}

void NewArchiveDlg::ApplyFormatEncoding()
{
    CComboBox* languages = static_cast<CComboBox*>(GetDlgItem(IDC_NA_LANGUAGE));
    const std::wstring unicode = LoadText(IDS_CODEPAGE_UNICODE);
    // The row is recognized by its caption, so calling this again neither adds a second Unicode
    // row nor removes a different one.
    int row = languages->FindStringExact(-1, unicode.c_str());
    const bool unicodeNames = WritesUnicodeNames(SelectedFormat());
    if (unicodeNames) {
        // For a format with Unicode names the row is added when missing, then selected, and the
        // box is locked. For the others the row is removed and the first language selected.
        if (row == CB_ERR) {
            row = languages->AddString(unicode.c_str());
            languages->SetItemData(row, static_cast<DWORD_PTR>(LanguageContainer::kUtf8));
        }
        languages->SetCurSel(row);
    } else {
        if (row != CB_ERR)
            languages->DeleteString(static_cast<UINT>(row));
        languages->SetCurSel(0);
    }
    if (!IsAddFilesMode())
        languages->EnableWindow(!unicodeNames);
}

// The extension without its dot, in lowercase: a row showing "TGZ" gives "tgz". It comes from the
// name on display and not from the format's extension list. Empty without a selection.
CString NewArchiveDlg::GetFormatExtension()
{
    CComboBox* formats = static_cast<CComboBox*>(GetDlgItem(IDC_NA_FORMAT));
    const int row = formats->GetCurSel();
    if (row < 0)
        return CString();
    std::wstring text;
    if (IsZipOrKobRow(row)) {
        const FormatInfo format = SelectedFormat();
        const wchar_t* display = format.IsEmpty() ? nullptr : format.GetDisplayName();
        text = display ? display : L"";
    } else {
        CString rowText;
        formats->GetLBText(row, rowText);
        text = rowText.GetString();
    }
    return Lower(text).c_str();
}

void NewArchiveDlg::OnFormatChanged()
{
    // Reads the Solid box and the other controls into the members first, since the question below
    // depends on solid.
    UpdateData(TRUE);
    CComboBox* formats = static_cast<CComboBox*>(GetDlgItem(IDC_NA_FORMAT));
    const int row = formats->GetCurSel();
    if (row != m_formatRow) {
        bool accepted = true;
        if (solid && Ask(IDS_ONLY_KOB_SOLID, MB_YESNO) != IDYES) {
            // Back to the row shown before: while the user has not changed
            // the format, the remembered row is no row.
            formats->SetCurSel(m_formatRow >= 0 ? m_formatRow : m_shownFormatRow);
            accepted = false;
        }
        if (accepted) {
            m_formatRow = row;
            m_shownFormatRow = row;
            // Solid compression does not carry over to another format; the member and the check
            // box are cleared together so that they agree.
            solid = FALSE;
            CheckDlgButton(IDC_NA_SOLID, BST_UNCHECKED);
            const FormatInfo format = SelectedFormat();
            // Must be set before FillTypeCombo, which keeps presetIndex now that a row is
            // remembered.
            presetIndex = format.IsEmpty() ? -1 : format.GetDefaultPreset();
            SendDlgItemMessage(IDC_NA_TYPE, CB_SETCURSEL, static_cast<WPARAM>(presetIndex), 0);
            ApplyFormatEncoding();
        }
    }
    FillTypeCombo();
    // Runs after the format is settled, whether the change was accepted or taken back, so the
    // name's extension matches the row now shown.
    UpdateNameExtension();
    GetDlgItem(IDC_NA_LANGUAGE)->EnableWindow(!WritesUnicodeNames(SelectedFormat()) && !IsAddFilesMode());
}

void NewArchiveDlg::OnTypeChanged()
{
    CComboBox* types = static_cast<CComboBox*>(GetDlgItem(IDC_NA_TYPE));
    const int row = types->GetCurSel();
    // With solid compression on, a type that doesn't permit it needs a decision: declining returns
    // to the type selected before, and agreeing turns solid off.
    if (solid) {
        const FormatInfo format = SelectedFormat();
        const FormatPreset preset = format.IsEmpty() || row < 0 ? FormatPreset() : format.GetPreset(row);
        if (!PermitsSolid(preset)) {
            if (Ask(IDS_SOLID_TYPE_ONLY, MB_ICONINFORMATION | MB_YESNO) != IDYES) {
                types->SetCurSel(m_typeRow);
            } else if (FindKobRow() >= 0) {
                solid = FALSE;
                CheckDlgButton(IDC_NA_SOLID, BST_UNCHECKED);
            } else {
                ShowMissingPlugin();
            }
        }
    }
    // Taken from the box again, because the row may have been set back above. It is the row the
    // next declined change returns to.
    m_typeRow = types->GetCurSel();
    UpdateData(TRUE);
}

void NewArchiveDlg::OnNameChanged()
{
    // Any other text than the path the save dialog confirmed is asked about.
    if (m_nameConfirmed && Text(GetDlgItem(IDC_NA_NAME)) != m_confirmedPath)
        m_nameConfirmed = FALSE;
    // The rows before and after are compared to see whether the extension selected another format.
    // Most keystrokes change nothing and end there, so the type the user picked is kept.
    CComboBox* formats = static_cast<CComboBox*>(GetDlgItem(IDC_NA_FORMAT));
    const int before = formats->GetCurSel();
    SelectFormatByExtension(FALSE);
    const int after = formats->GetCurSel();
    if (after == before)
        return;
    m_shownFormatRow = after;
    FillTypeCombo();
    ApplyFormatEncoding();
    // The member follows the list, so that writing the members back to the
    // controls keeps the new format's preset.
    const FormatInfo format = SelectedFormat();
    presetIndex = format.IsEmpty() ? -1 : format.GetDefaultPreset();
    m_typeRow = presetIndex;
    SendDlgItemMessage(IDC_NA_TYPE, CB_SETCURSEL, static_cast<WPARAM>(presetIndex), 0);
}

void NewArchiveDlg::SelectFormatByExtension(BOOL updateEncoding)
{
    const std::wstring name = Text(GetDlgItem(IDC_NA_NAME));
    const std::wstring extension = GetExtension(name.c_str());
    // A name still being typed, with no extension or only the dot, leaves the format as it is.
    if (extension.empty() || extension == L".")
        return;
    CComboBox* formats = static_cast<CComboBox*>(GetDlgItem(IDC_NA_FORMAT));
    const int count = formats->GetCount();
    const int selected = formats->GetCurSel();
    // The search begins at the selected row and wraps round: with 5 rows and row 3 selected, the
    // order is 3, 4, 0, 1, 2. If several formats share an extension, the selected one therefore
    // keeps its place. An extension that no format knows changes nothing.
    const int start = selected < 0 ? 0 : selected;
    for (int step = 0; step < count; ++step) {
        const int row = (start + step) % count;
        const FormatInfo format = ArchiveTools::FormatAt(static_cast<std::int32_t>(formats->GetItemData(row)));
        if (format.IsEmpty() || !ArchiveTools::ExtensionListHolds(format.GetExtensions(), name))
            continue;
        if (row != selected) {
            formats->SetCurSel(row);
            // Both remembered rows follow, so OnFormatChanged does not take this row for a new
            // choice and can return to it.
            m_formatRow = row;
            m_shownFormatRow = row;
            if (!IsAddFilesMode())
                ApplyLanguageRule();
        }
        if (updateEncoding)
            ApplyFormatEncoding();
        return;
    }
}

void NewArchiveDlg::UpdateNameExtension()
{
    // Gives the name the first extension of the selected format's list. Text that is not a full
    // path is left for OnApply to report, as the user may still be typing it.
    const std::wstring name = Text(GetDlgItem(IDC_NA_NAME));
    if (!IsValidFullPath(name.c_str()))
        return;
    const FormatInfo format = SelectedFormat();
    const std::wstring extension = FirstExtension(format.IsEmpty() ? nullptr : format.GetExtensions());
    if (extension.empty() || GetExtension(name.c_str()) == extension)
        return;
    const std::wstring renamed = ArchiveTools::RenameForFormat(name, extension, m_baseName, m_lastGeneratedName);
    archivePath = renamed.c_str();
    // The change notice from this leads back into SelectFormatByExtension, whose search starts at
    // the selected row, so the format just chosen stays.
    SetDlgItemText(IDC_NA_NAME, archivePath);
}

// ---------------------------------------------------------------------------
// Split size, solid compression and password.

void NewArchiveDlg::FillSplitCombos()
{
    CComboBox* custom = static_cast<CComboBox*>(GetDlgItem(IDC_NA_SPLIT_CUSTOM));
    // Filling the boxes again would lose a size the user typed, so the text is read first and put
    // back after the customize row is restored. On the first filling there is nothing to keep.
    CString kept;
    const bool hadRows = custom->GetCount() > 0;
    if (hadRows)
        custom->GetWindowText(kept);
    m_split.Fill(this);
    if (m_splitRow == SplitSizeChooser::kCustomizeRow) {
        SendDlgItemMessage(IDC_NA_SPLIT_PRESET, CB_SETCURSEL, SplitSizeChooser::kCustomizeRow, 0);
        m_split.OnPresetSelected();
        custom->SetCurSel(SplitSizeChooser::kCustomizeRow);
        if (hadRows)
            custom->SetWindowText(kept);
    }
    if (IsAddFilesMode()) {
        for (const int id : {IDC_NA_SPLIT_PRESET, IDC_NA_SPLIT_CUSTOM, IDC_NA_SPLIT_UNIT})
            GetDlgItem(id)->EnableWindow(FALSE);
    }
}

void NewArchiveDlg::ResetSplitRows()
{
    // The custom box's "Don't Span" row shows the preset list again in
    // preset mode with the unit list disabled.
    SendDlgItemMessage(IDC_NA_SPLIT_CUSTOM, CB_SETCURSEL, 0, 0);
    // Called directly, as setting the row by message sends no notice to the dialog.
    m_split.OnCustomSelected();
    SendDlgItemMessage(IDC_NA_SPLIT_PRESET, CB_SETCURSEL, 0, 0);
    m_splitRow = 0;
}

void NewArchiveDlg::OnSplitPresetChanged()
{
    const int row = static_cast<int>(SendDlgItemMessage(IDC_NA_SPLIT_PRESET, CB_GETCURSEL, 0, 0));
    // Solid compression and splitting exclude each other. Declining returns the split boxes to the
    // first row and keeps solid; agreeing clears solid and lets the new size stand.
    if (solid && row != m_splitRow) {
        if (Ask(IDS_SOLID_NO_SPLIT, MB_ICONINFORMATION | MB_YESNO) != IDYES) {
            ResetSplitRows();
            GetDlgItem(IDC_NA_SPLIT_PRESET)->SetFocus();
            return;
        }
        solid = FALSE;
        CheckDlgButton(IDC_NA_SOLID, BST_UNCHECKED);
    }
    m_split.OnPresetSelected();
    // Read back from the chooser, so that FillSplitCombos can restore the row and the next change
    // can be told from a repeated choice.
    m_splitRow = m_split.GetPresetRow();
}

void NewArchiveDlg::OnSplitCustomChanged()
{
    m_split.OnCustomSelected();
    m_splitRow = m_split.GetPresetRow();
}

void NewArchiveDlg::ComputeSplitSize()
{
    // The chooser works out the size from its boxes; splitSize is only a copy and is stale until
    // this has run.
    m_split.ComputeSize();
    splitSize = static_cast<std::uint64_t>(m_split.size);
}

void NewArchiveDlg::OnSolidClicked()
{
    // Brings the click into the member before the check. If the user declines the changes that
    // solid needs, the mark is removed again.
    UpdateData(TRUE);
    if (!CheckSolidConflicts()) {
        solid = FALSE;
        UpdateData(FALSE);
    }
}

// TRUE lets the Solid mark stand, FALSE asks the caller to remove it. Solid needs a format and a
// type that permit it, no password and no split size; any one of these missing leads to a single
// question, and agreeing settles them all at once.
BOOL NewArchiveDlg::CheckSolidConflicts()
{
    if (!solid)
        return TRUE;
    ComputeSplitSize();
    const FormatInfo format = SelectedFormat();
    const int typeRow = static_cast<int>(SendDlgItemMessage(IDC_NA_TYPE, CB_GETCURSEL, 0, 0));
    const FormatPreset preset = format.IsEmpty() || typeRow < 0 ? FormatPreset() : format.GetPreset(typeRow);
    const bool conflict = format.IsEmpty() || !format.HasCapability(FormatInfo::kCanSolid) ||
        (!preset.IsEmpty() && preset.GetPerExtension() != 0) || !password.IsEmpty() || m_split.GetPresetRow() != 0 ||
        !PermitsSolid(preset);
    if (!conflict)
        return TRUE;
    const wchar_t* name = format.IsEmpty() ? nullptr : format.GetName();
    // With KOB already selected the question is about the other settings, and otherwise about the
    // format.
    const UINT question = name && EqualsNoCase(name, L"kob") ? IDS_SOLID_KOB_CONFLICT : IDS_SOLID_ONLY_KOB;
    if (Ask(question, MB_ICONINFORMATION | MB_YESNO) != IDYES)
        return FALSE;
    const int kobRow = FindKobRow();
    if (kobRow < 0) {
        ShowMissingPlugin();
    } else {
        // Split size, password and method are cleared before the format changes, as none of them
        // goes with solid compression.
        splitSize = 0;
        ResetSplitRows();
        password.Empty();
        cryptIndex = -1;
        ChangeNameExtension(L".kob");
        SelectFormatByExtension(TRUE);
        FillTypeCombo();
        const FormatInfo kob = SelectedFormat();
        // The solid preset replaces the default one. It is set after FillTypeCombo, when the box
        // holds the presets of KOB and the index has a row to select.
        presetIndex = kob.IsEmpty() ? -1 : kob.GetSolidPreset();
        m_typeRow = presetIndex;
        SendDlgItemMessage(IDC_NA_TYPE, CB_SETCURSEL, static_cast<WPARAM>(presetIndex), 0);
    }
    m_formatRow = kobRow;
    GetDlgItem(IDC_NA_LANGUAGE)->EnableWindow(FALSE);
    return TRUE;
}

// Changes only the text and archivePath. Callers follow it with SelectFormatByExtension, which
// reads the new extension from the box.
void NewArchiveDlg::ChangeNameExtension(const wchar_t* extension)
{
    std::wstring name = Text(GetDlgItem(IDC_NA_NAME));
    ChangeExtension(name, extension);
    archivePath = name.c_str();
    // Writing every member back lets the typed-name rule pick the format.
    UpdateData(FALSE);
}

void NewArchiveDlg::OnPassword()
{
    // Brings the Solid box and the name up to date, as both may be changed below and written back.
    UpdateData(TRUE);
    FormatInfo format = SelectedFormat();
    // In add-files mode the format is fixed and no switch is offered; InitTitleAndName disables
    // the button there if the format can't encrypt.
    if (!IsAddFilesMode() && (format.IsEmpty() || !format.HasCapability(FormatInfo::kCanEncrypt))) {
        if (Ask(IDS_ENCRYPT_NEEDS_KOB, MB_ICONINFORMATION | MB_YESNO) != IDYES)
            return;
        if (FindKobRow() < 0) {
            ShowMissingPlugin();
        } else {
            ChangeNameExtension(L".kob");
            SelectFormatByExtension(TRUE);
            // Read again after the switch, because the password dialog is given the format.
            format = SelectedFormat();
        }
    }
    // A password and solid compression exclude each other, so solid is given up before the
    // password is asked for.
    if (solid) {
        if (Ask(IDS_SOLID_NO_PASSWORD, MB_ICONINFORMATION | MB_YESNO) != IDYES)
            return;
        if (FindKobRow() >= 0) {
            solid = FALSE;
            UpdateData(FALSE);
        } else {
            ShowMissingPlugin();
        }
    }
    CreatePasswordDlg dialog(this);
    // The dialog opens with the password entered earlier, or else with that of the open archive. A
    // method of -1 is not passed on, which leaves the dialog's own default.
    if (!password.IsEmpty()) {
        dialog.password = password;
        if (cryptIndex != -1)
            dialog.cryptIndex = cryptIndex;
    } else if (ModeManager* modes = Modes()) {
        dialog.password = modes->GetArchivePassword().c_str();
        if (modes->GetArchiveCryptMethod() != -1)
            dialog.cryptIndex = modes->GetArchiveCryptMethod();
    }
    dialog.formatInfo = format;
    if (dialog.DoModal() != IDOK)
        return;
    // Stored only after OK, so cancelling keeps the former password and method.
    password = dialog.password;
    cryptIndex = dialog.cryptIndex;
}

void NewArchiveDlg::ShowMissingPlugin()
{
    // Names the library the program would need: the program folder followed by "Format\KOB.dll".
    // Nothing is looked up on the disk.
    Mediator* mediator = Mediator::GetInstance();
    std::wstring folder = mediator ? mediator->GetProgramFolder() : std::wstring();
    AddBackslash(folder);
    std::wstring library;
    Base::FormatString(library, L"Format\\%s.dll", L"KOB");
    const std::wstring path = folder + library;
    DialogSupport::ShowMessage(m_hWnd, FormatMessageArgs(LoadText(IDS_CANNOT_FIND_FILE).c_str(), path.c_str()),
        MB_ICONWARNING);
}

int NewArchiveDlg::Ask(UINT stringId, UINT flags)
{
    return DialogSupport::ShowMessage(m_hWnd, LoadText(stringId), flags);
}

// ---------------------------------------------------------------------------
// The save-as chooser.

void NewArchiveDlg::OnSaveAs()
{
    UpdateData(TRUE);
    std::wstring typed = Text(GetDlgItem(IDC_NA_NAME));
    // A bare drive such as "C:" gets its separator, so that it is split as a folder and not as a
    // file name.
    if (IsDriveRootPath(typed.c_str()))
        AddBackslash(typed);
    std::wstring fileName;
    std::wstring folder;
    if (!typed.empty()) {
        fileName = FindFileName(typed.c_str());
        folder = GetDirectoryPart(typed.c_str());
    } else {
        fileName = LoadText(IDS_NO_NAME);
    }
    const CString extension = GetFormatExtension();
    ArchiveManager* manager = ArchiveTools::Archives();
    const std::wstring filter = manager ? manager->GetSaveFileFilter(kCanCreate) : std::wstring();
    FileWriteDialog dialog(FALSE, extension.GetString(), fileName.c_str(),
        OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING, filter.c_str(), this);
    // Only the pointer is stored, so folder must live until DoModal has returned.
    dialog.m_ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    DWORD filterIndex = 0;
    if (manager) {
        std::vector<ArchiveManager::FormatEntry> entries;
        manager->GetFormats(kCanCreate, entries);
        for (size_t i = 0; i < entries.size(); ++i) {
            const wchar_t* display = entries[i].info.GetDisplayName();
            if (display && EqualsNoCase(Lower(display), extension.GetString())) {
                // The filter index counts from 1, so the third format gets 3. This relies on the
                // filter text listing the formats in the order of GetFormats. It stays 0 if no
                // display name matches.
                filterIndex = static_cast<DWORD>(i + 1);
                break;
            }
        }
    }
    dialog.m_ofn.nFilterIndex = filterIndex;
    // Cancelling the chooser leaves the name unconfirmed, and OnApply asks before it overwrites a
    // file.
    m_nameConfirmed = FALSE;
    if (dialog.DoModal() == IDOK) {
        m_nameConfirmed = TRUE;
        archivePath = dialog.GetPathName();
        // Stored before the name box changes, because OnNameChanged drops the confirmation when
        // the box and this path differ.
        m_confirmedPath = archivePath.GetString();
        UpdateData(FALSE);
        // Called directly so that the format and its types follow the extension chosen in the
        // dialog.
        OnNameChanged();
    }
    DialogSupport::RecordUsageEvent(13, "80");
}
