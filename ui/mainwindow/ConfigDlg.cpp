/*
 * Runs the options dialog around one working copy of the settings. InitControls fills the copy,
 * creates the pages and points each of them at it; a reset or a change made by another process
 * alters that copy and reloads the pages from it. On OK, CanClose gathers the pages' values into
 * the copy and applies it, while closing in another way drops it. Teardown can pass through
 * CanClose, OnDialogDestroy and the destructor, so DestroyPages and StopNotifier do nothing when
 * their work is already done.
 */
#include "ui/mainwindow/ConfigDlg.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "commands/EventNotifier.h"
#include "platform/OsVersion.h"
#include "resources/OptionIds.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/mainwindow/ConfigPage1.h"
#include "ui/mainwindow/ConfigPage2.h"
#include "ui/mainwindow/ConfigPage3.h"
#include "ui/mainwindow/ConfigPage4.h"
#include "ui/mainwindow/ConfigPage5.h"
#include "ui/mainwindow/ConfigPageSecurity.h"

namespace {

struct PageInfo {
    UINT textId;
    UINT iconId;
};

// One index serves the list row, its image, the page in m_pages and the group given to ResetGroup,
// so a new order here has to be made in kPageTemplates and CreatePages too.
const PageInfo kPages[ConfigDlg::kPageCount] = {
    {IDS_CFG_PAGE_FIRST, IDI_CONFIG_VIEW},
    {IDS_CFG_PAGE_FIRST + 1, IDI_CONFIG_ASSOCIATION},
    {IDS_CFG_PAGE_FIRST + 2, IDI_CONFIG_EXPLORER},
    {IDS_CFG_PAGE_FIRST + 3, IDI_CONFIG_COMPRESS},
    {IDS_CFG_PAGE_FIRST + 4, IDI_CONFIG_EXTRACT},
    {IDS_CFG_PAGE_SECURITY, IDI_CONFIG_SECURITY},
};

constexpr UINT kPageTemplates[ConfigDlg::kPageCount] = {
    IDD_CONFIG_VIEW, 0, IDD_CONFIG_EXPLORER, IDD_CONFIG_COMPRESS, IDD_CONFIG_EXTRACT, IDD_CONFIG_SECURITY};

// Indexed by AssociationVariant, so the order must follow that enum: ExtUiPage is 1 and gets
// IDD_CONFIG_ASSOCIATION_EXT_UI.
constexpr UINT kAssociationTemplates[] = {
    IDD_CONFIG_ASSOCIATION, IDD_CONFIG_ASSOCIATION_EXT_UI, IDD_CONFIG_ASSOCIATION_WIN10, IDD_CONFIG_ASSOCIATION_RS3};

EnvironmentManager* LiveSettings()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetEnvironmentManager() : nullptr;
}

} // namespace

BEGIN_MESSAGE_MAP(ConfigDlg, BaseDialog)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_CFG_PAGE_LIST, &ConfigDlg::OnPageListChanged)
    ON_COMMAND(ID_CONFIG_RESET_PAGE, &ConfigDlg::OnResetPage)
    ON_COMMAND(ID_CONFIG_RESET_ALL, &ConfigDlg::OnResetAll)
    ON_MESSAGE(JobMessage::SettingsChanged, &ConfigDlg::OnSettingsChangedElsewhere)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

ConfigDlg::ConfigDlg() : ConfigDlg(0, nullptr) {}

ConfigDlg::ConfigDlg(int startPage, CWnd* owner)
    : BaseDialog(IDD_CONFIG, owner), m_resetButton(IDR_CONFIG_RESET_MENU), m_startPage(startPage)
{
}

// The body runs before the members are destroyed, so the pages go while the brush and the working
// copy they point to still exist.
ConfigDlg::~ConfigDlg()
{
    StopNotifier();
    DestroyPages();
}

void ConfigDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_okButton);
    DDX_Control(dx, IDC_CFG_RESET, m_resetButton);
    DDX_Control(dx, IDC_CFG_TITLE, m_title);
    DDX_Control(dx, IDC_CFG_PAGE_LIST, m_pageList);
    DDX_Control(dx, IDC_CFG_PAGE_AREA, m_pageArea);
}

// Creates the brush on first use. The dialog keeps the ownership and the pages hold only this
// pointer, so a page must not delete it.
CBrush* ConfigDlg::WhiteBrush()
{
    if (!m_whiteBrush.GetSafeHandle())
        m_whiteBrush.CreateSolidBrush(RGB(255, 255, 255));
    return &m_whiteBrush;
}

void ConfigDlg::CreatePages()
{
    // The newest comes first because a newer Windows also passes the tests for the older ones; in
    // the opposite order Windows 10 would get the Windows 8 page.
    if (IsBuild16299Ubr309OrLater())
        m_variant = Win10Rs3Page;
    else if (IsWindows10OrLater())
        m_variant = Win10Page;
    else if (IsWindows8OrLater())
        m_variant = ExtUiPage;
    else
        m_variant = ClassicPage;

    m_pages[0] = new ConfigPage1;
    switch (m_variant) {
    case Win10Rs3Page:
        m_pages[1] = new ConfigPage2Win10RS3;
        break;
    case Win10Page:
        m_pages[1] = new ConfigPage2Win10;
        break;
    case ExtUiPage:
        m_pages[1] = new ConfigPage2ExtUI;
        break;
    default:
        m_pages[1] = new ConfigPage2;
        break;
    }
    m_pages[2] = new ConfigPage3;
    m_pages[3] = new ConfigPage4;
    m_pages[4] = new ConfigPage5;
    m_pages[5] = new ConfigPageSecurity;
    for (BaseConfigPage* page : m_pages)
        page->m_whiteBrush = WhiteBrush();
}

void ConfigDlg::InitControls()
{
    // The page icons at the screen's scale.
    HDC screen = ::GetDC(nullptr);
    // 22 pixels at 96 dpi: 144 dpi gives 33, and 120 dpi gives 27.5, which MulDiv rounds to 28.
    const int cx = ::MulDiv(22, ::GetDeviceCaps(screen, LOGPIXELSX), 96);
    const int cy = ::MulDiv(22, ::GetDeviceCaps(screen, LOGPIXELSY), 96);
    ::ReleaseDC(nullptr, screen);
    m_images.Create(cx, cy, ILC_COLOR32 | ILC_MASK, kPageCount, 1);
    for (const PageInfo& info : kPages) {
        HICON icon = static_cast<HICON>(
            ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(info.iconId), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
        m_images.Add(icon);
        if (icon)
            ::DestroyIcon(icon);
    }
    m_pageList.SetImageList(&m_images, LVSIL_SMALL);

    CRect client;
    m_pageList.GetClientRect(&client);
    m_pageList.InsertColumn(0, L"", LVCFMT_LEFT, client.Width());
    m_pageList.SetExtendedStyle(m_pageList.GetExtendedStyle() | LVS_EX_FULLROWSELECT);

    WhiteBrush();
    CreatePages();

    // What another process wrote since this one started shows too.
    if (EnvironmentManager* live = LiveSettings())
        m_workingCopy = live->GetStorage();
    LoadEnvironmentFromRegistry(m_workingCopy);

    for (int index = 0; index < kPageCount; ++index) {
        BaseConfigPage* page = m_pages[static_cast<std::size_t>(index)];
        m_pageList.InsertItem(index, DialogSupport::LoadText(kPages[index].textId).c_str(), index);
        if (!page)
            continue;
        const UINT templateId = index == 1 ? kAssociationTemplates[m_variant] : kPageTemplates[index];
        // m_storage and m_owner are still null while Create runs, so a page cannot use them while
        // its window is being set up; its values arrive with LoadOptions below.
        if (page->Create(templateId, &m_pageArea))
            m_pageArea.AddPage(page);
        page->m_storage = &m_workingCopy;
        page->m_owner = this;
        page->LoadOptions(page->m_storage);
        page->PushValues();
    }
    m_pageList.SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);

    if (m_startPage < 0 || m_startPage >= kPageCount)
        m_startPage = 0;
    if (BaseConfigPage* start = m_pages[static_cast<std::size_t>(m_startPage)])
        start->OnPageShown();
    m_pageArea.ShowPage(m_startPage);
    // Selecting the row sends LVN_ITEMCHANGED, so OnPageListChanged sets the title for the start
    // page as well.
    m_pageList.SetItemState(m_startPage, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

    m_resetButton.m_menuId = IDR_CONFIG_RESET_MENU;

    m_notifier = std::make_unique<EventNotifier>();
    EventNotifier::Request request;
    request.window = m_hWnd;
    request.messageParameter = 0;
    if (m_notifier->Start(&request))
        m_notifier->Resume();
}

void ConfigDlg::SetupAnchors()
{
    using A = LayoutAnchor;
    AddAnchor(IDC_CFG_TITLE, A::kKeepLeft | A::kKeepTop | A::kKeepRight);
    AddAnchor(IDC_CFG_PAGE_LIST, A::kKeepLeft | A::kKeepTop | A::kKeepBottom);
    AddAnchor(IDC_CFG_PAGE_AREA, A::kKeepLeft | A::kKeepTop | A::kKeepRight | A::kKeepBottom);
    AddAnchor(IDC_CFG_RESET, A::kKeepLeft | A::kKeepBottom);
    AddAnchor(IDOK, A::kKeepRight | A::kKeepBottom);
    AddAnchor(IDCANCEL, A::kKeepRight | A::kKeepBottom);
}

void ConfigDlg::OnPageListChanged(NMHDR*, LRESULT* result)
{
    *result = 0;
    // The notification comes for the row that loses the selection as well as for the one that
    // gains it, so the list is asked for the selected row; while there is none, the current page
    // stays.
    const int index = m_pageList.GetNextItem(-1, LVNI_SELECTED);
    if (index < 0 || index >= kPageCount)
        return;
    m_title.SetWindowText(m_pageList.GetItemText(index, 0));
    m_title.Invalidate();
    m_title.UpdateWindow();
    const int old = m_pageArea.CurrentPage();
    if (old >= 0 && old < kPageCount && m_pages[static_cast<std::size_t>(old)])
        m_pages[static_cast<std::size_t>(old)]->OnPageHidden();
    if (BaseConfigPage* page = m_pages[static_cast<std::size_t>(index)])
        page->OnPageShown();
    OnPageChanged(old, index);
    m_pageArea.ShowPage(index);
}

bool ConfigDlg::AskYesNo(UINT stringId)
{
    return DialogSupport::ShowMessage(m_hWnd, DialogSupport::LoadText(stringId), MB_YESNO | MB_ICONQUESTION) ==
        IDYES;
}

void ConfigDlg::ResetPage()
{
    if (!AskYesNo(IDS_CFG_ASK_RESET_PAGE))
        return;
    const int index = m_pageArea.CurrentPage();
    if (index < 0 || index >= kPageCount)
        return;
    // Only the working copy is reset, so closing without OK still drops the reset. LoadOptions
    // then brings the page in line with the copy.
    m_workingCopy.ResetGroup(static_cast<std::uint32_t>(index));
    if (BaseConfigPage* page = m_pages[static_cast<std::size_t>(index)])
        page->LoadOptions(page->m_storage);
}

void ConfigDlg::ResetAll()
{
    if (!AskYesNo(IDS_CFG_ASK_RESET_ALL))
        return;
    // The remembered window sizes and recent paths are not preferences.
    for (int index = 0; index < kPageCount; ++index) {
        m_workingCopy.ResetGroup(static_cast<std::uint32_t>(index));
        if (BaseConfigPage* page = m_pages[static_cast<std::size_t>(index)])
            page->LoadOptions(page->m_storage);
    }
}

void ConfigDlg::OnResetPage()
{
    ResetPage();
}

void ConfigDlg::OnResetAll()
{
    ResetAll();
}

LRESULT ConfigDlg::OnSettingsChangedElsewhere(WPARAM wParam, LPARAM)
{
    // StopNotifier lets sent messages through while it waits. With m_destroying set this returns
    // at once, and no message box holds up the end of the dialog.
    if (wParam != 0 || m_destroying)
        return 0;
    DialogSupport::ShowMessage(m_hWnd, DialogSupport::LoadText(IDS_CFG_CHANGED_ELSEWHERE), MB_OK | MB_ICONINFORMATION);
    // The message box runs its own message loop, in which the dialog can be destroyed, so the
    // window is checked again before the pages are touched.
    if (!m_hWnd || !::IsWindow(m_hWnd) || m_destroying)
        return 0;
    // Values edited in the pages but not yet saved are lost here, because each page reloads from
    // the copy.
    LoadEnvironmentFromRegistry(m_workingCopy);
    for (BaseConfigPage* page : m_pages) {
        if (page)
            page->LoadOptions(page->m_storage);
    }
    return 0;
}

int ConfigDlg::ApplyWorkingCopy(bool applyAssociations)
{
    EnvironmentManager* live = LiveSettings();
    // The result is 0 without live settings too; CanClose tests for that case earlier, so there a
    // 0 means that applying failed.
    return live ? m_workingCopy.SaveTo(*live, applyAssociations) : 0;
}

void ConfigDlg::CanClose(BOOL byOk, BOOL* allow)
{
    if (!byOk) {
        m_closeState = kNotClosedWithOk;
        DestroyPages();
        *allow = TRUE;
        return;
    }
    m_closeState = kClosedWithOk;
    if (!LiveSettings()) {
        *allow = TRUE;
        return;
    }
    for (BaseConfigPage* page : m_pages) {
        if (!page)
            continue;
        if (page->m_hWnd)
            page->UpdateData(TRUE);
        page->SaveOptions(page->m_storage);
    }
    // The two pages with extension check boxes apply the associations here;
    // with the others the user makes them in the system's own settings.
    const bool applyAssociations = m_variant == ClassicPage || m_variant == Win10Rs3Page;
    // On failure the dialog stays open and still needs its pages, so they are destroyed only after
    // the copy has been applied.
    if (!ApplyWorkingCopy(applyAssociations)) {
        *allow = FALSE;
        return;
    }
    DestroyPages();
    *allow = TRUE;
}

void ConfigDlg::OnDialogClose()
{
    const int index = m_pageArea.CurrentPage();
    if (index >= 0 && index < kPageCount && m_pages[static_cast<std::size_t>(index)])
        m_pages[static_cast<std::size_t>(index)]->OnPageHidden();
}

void ConfigDlg::DestroyPages()
{
    // Taken by reference so that the slot becomes null together with its page: OnPageListChanged
    // and OnDialogClose test the slot, and a second call skips it.
    for (BaseConfigPage*& page : m_pages) {
        if (!page)
            continue;
        if (page->m_hWnd && ::IsWindow(page->m_hWnd))
            page->DestroyWindow();
        delete page;
        page = nullptr;
    }
}

void ConfigDlg::StopNotifier()
{
    if (!m_notifier)
        return;
    // Closing without OK tells no other process.
    if (m_closeState == kNotClosedWithOk)
        ::SetEvent(m_notifier->noBroadcastEvent.get());
    m_notifier->Stop();
    // The notifier may be sending this thread its message right now: sent
    // messages are let through while its thread ends.
    HANDLE thread = m_notifier->GetThreadHandle();
    // WAIT_OBJECT_0 + 1 means that a sent message is waiting. PeekMessageW delivers it and leaves
    // posted messages in the queue; the loop ends when the thread does. A plain wait would
    // deadlock with a notifier that is blocked in sending to this thread.
    while (thread && ::MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG message;
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    m_notifier->WaitForEnd();
    m_notifier.reset();
}

void ConfigDlg::OnDialogDestroy()
{
    m_destroying = TRUE;
    m_whiteBrush.DeleteObject();
    // The area's own list was filled with the same pages, so it is emptied too; with -1 as the
    // current page, OnDialogClose and ResetPage find no page to act on.
    m_pageArea.m_pages.clear();
    m_pageArea.m_currentPage = -1;
    DestroyPages();
    StopNotifier();
}

HBRUSH ConfigDlg::OnCtlColor(CDC* dc, CWnd*, UINT)
{
    dc->SetBkColor(RGB(255, 255, 255));
    return static_cast<HBRUSH>(WhiteBrush()->GetSafeHandle());
}
