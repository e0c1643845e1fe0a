// The task window's result pages: the created archives with their e-mail,
// copy and test buttons, the failure list, and the extraction's three tabs.

#include "ui/dialogs/ProcessingDlg.h"

#include "app/Mediator.h"
#include "app/ObCheckListManager.h"
#include "app/OptionTable.h"
#include "app/EnvironmentManager.h"
#include "commands/ActivityCollection.h"
#include "commands/ArchiveManager.h"
#include "commands/LogManager.h"
#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "resources/DialogIds.h"
#include "resources/ProcessingIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ModeManager.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/toolkit/PngPictures.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

namespace {

// Null while the Mediator or its ModeManager is missing. The pages then show counts of 0 and start
// no jobs.
ModeManager* Mode()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetModeManager() : nullptr;
}

// Null once the log is no longer reachable; the Hide methods then have nothing to unregister from.
LogManager* TheLogManager()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetLogManager() : nullptr;
}

// Gives 0 when there is no processing dialog. The button handlers record usage for 7 and 9 only,
// so 0 records nothing.
int HeaderKind()
{
    ModeManager* mode = Mode();
    ProcessingDlg* dialog = mode ? mode->GetProcessingDialog() : nullptr;
    return dialog ? dialog->GetHeaderKind() : 0;
}

// Converts a 96 dpi value to the window's own resolution, with separate horizontal and vertical
// values: 56 at 120 dpi gives 70.
int Scale(HWND window, int value, bool vertical = false)
{
    HDC dc = ::GetDC(window);
    const int dpi = ::GetDeviceCaps(dc, vertical ? LOGPIXELSY : LOGPIXELSX);
    ::ReleaseDC(window, dc);
    return ::MulDiv(value, dpi, 96);
}

// The page's size, and its result label in bold at (0, 22).
void PlacePage(CWnd& page, UINT labelId, FontEx& bold, int labelWidth)
{
    const HWND window = page.m_hWnd;
    ::SetWindowPos(window, nullptr, 0, 0, Scale(window, 377), Scale(window, 271, true),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND label = ::GetDlgItem(window, labelId);
    // The bold font is built on the first call only. Afterwards the label already carries it, and
    // deriving it again would add another pixel of height each time the page is shown.
    if (!bold.Handle()) {
        LOGFONTW font {};
        if (HFONT current = reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)))
            ::GetObjectW(current, sizeof(font), &font);
        font.lfWeight = FW_BOLD;
        font.lfHeight += font.lfHeight < 0 ? -1 : 1;
        bold.Description() = font;
        bold.Recreate();
    }
    // The label borrows the font. The page passes in its own member, which has to outlive the
    // label's use of it.
    if (bold.Handle())
        ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(bold.Handle()), TRUE);
    // Only the height is taken from the label; place and width are set anew by the caller's
    // layout.
    RECT rect {};
    ::GetWindowRect(label, &rect);
    ::SetWindowPos(label, nullptr, 0, Scale(window, 22, true), labelWidth, rect.bottom - rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

// "Total n (s success / f failed)" from the mode's counters of the task, with
// "/ k skipped" when entries were left as they were.
std::wstring ResultText(bool withFailures)
{
    // Without a ModeManager the counters read as 0, so the text is still complete.
    ModeManager* mode = Mode();
    const int succeeded = mode ? static_cast<int>(static_cast<std::uint32_t>(mode->batchSucceeded)) : 0;
    const int failed = mode ? static_cast<int>(static_cast<std::uint32_t>(mode->batchFailed)) : 0;
    const int skipped = mode ? static_cast<int>(static_cast<std::uint32_t>(mode->batchSkipped)) : 0;
    // Skipped entries count towards the total: 3 succeeded, 1 failed and 2 skipped give 6, 3, 1,
    // 2. This wording wins over withFailures.
    if (skipped != 0)
        return FormatMessageArgs(Base::LoadResourceText(IDS_PRS_RESULT_WITH_SKIPPED).c_str(),
                                 succeeded + failed + skipped, succeeded, failed, skipped);
    return FormatMessageArgs(
        Base::LoadResourceText(withFailures ? IDS_PRS_RESULT_WITH_FAILURES : IDS_PRS_RESULT).c_str(),
        succeeded + failed, succeeded, failed);
}

// Builds the small icons once for a page; later calls return as soon as the list exists. Success
// is added first and failure second.
void CreateResultIcons(CImageList& images)
{
    if (images.GetSafeHandle())
        return;
    const int width = ::GetSystemMetrics(SM_CXSMICON);
    const int height = ::GetSystemMetrics(SM_CYSMICON);
    if (!images.Create(width, height, ILC_COLOR32 | ILC_MASK, 2, 0))
        return;
    for (const UINT id : {IDI_RESULT_SUCCESS, IDI_RESULT_FAILURE}) {
        HICON icon = static_cast<HICON>(
            ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), IMAGE_ICON, width, height, 0));
        ImageList_AddIcon(images.GetSafeHandle(), icon);
        // The image list keeps its own copy of the picture, so the loaded icon has to be released
        // here.
        if (icon)
            ::DestroyIcon(icon);
    }
}

void SetPictures(MektoImageButton& button, UINT normal, UINT hover, UINT pressed)
{
    const HMODULE module = AfxGetResourceHandle();
    button.m_imageKind = MektoImageButton::kPngImages;
    button.m_pngImages[0] = SharedPngResource(normal, module);
    button.m_pngImages[1] = SharedPngResource(hover, module);
    button.m_pngImages[2] = SharedPngResource(pressed, module);
    // There are three pictures for four slots: the last one shows the hover picture again.
    button.m_pngImages[3] = SharedPngResource(hover, module);
}

// A process-wide replacement for opening a path. While it is empty, OpenWithShell goes to
// ShellExecuteW.
ProcessingMidExtractExecute::ShellOpen g_shellOpen;

void OpenWithShell(HWND owner, const std::wstring& path)
{
    if (g_shellOpen) {
        g_shellOpen(owner, path);
        return;
    }
    ::ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, SW_SHOW);
}

// The path with "." and ".." resolved; false when ".." climbs above its root.
bool Normalise(const std::wstring& path, std::wstring& out)
{
    // Works part by part. "C:\a\..\b" becomes "C:\b" and "C:\.." fails. Both slashes separate, and
    // empty parts vanish, including the leading ones of a network path, so the result serves for
    // comparing paths and not for opening them.
    std::vector<std::wstring> parts;
    std::wstring part;
    // Takes in the part collected so far. It runs at each separator and once more after the loop,
    // since the last part has no separator behind it.
    auto flush = [&]() -> bool {
        if (part == L"..") {
            // The first part counts as the root and cannot be removed.
            if (parts.size() <= 1)
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (wchar_t c : path) {
        if (c == L'\\' || c == L'/') {
            if (!flush())
                return false;
        } else {
            part += c;
        }
    }
    if (!flush())
        return false;
    out.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += L'\\';
        out += parts[i];
    }
    return true;
}

} // namespace

// --- compress result -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(ProcessingMidCompressPage, BaseDialog)
    ON_BN_CLICKED(IDC_PRS_MAIL, &ProcessingMidCompressPage::OnMail)
    ON_BN_CLICKED(IDC_PRS_COPY, &ProcessingMidCompressPage::OnCopy)
    ON_BN_CLICKED(IDC_PRS_TEST, &ProcessingMidCompressPage::OnTest)
    ON_WM_TIMER()
    // The balloon's tool is the copy button's window: its notifications
    // carry that handle as their id.
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFFFFFF, &ProcessingMidCompressPage::OnNeedText)
    ON_NOTIFY_RANGE(TTN_SHOW, 0, 0xFFFFFFFF, &ProcessingMidCompressPage::OnTipShow)
END_MESSAGE_MAP()

ProcessingMidCompressPage::ProcessingMidCompressPage() : BaseDialog(IDD_PROCESSING_COMPRESS, nullptr) {}

// Binds the buttons to their members; InitControls needs the copy button's window for the balloon.
void ProcessingMidCompressPage::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PRS_MAIL, m_mail);
    DDX_Control(dx, IDC_PRS_COPY, m_copy);
    DDX_Control(dx, IDC_PRS_TEST, m_test);
}

void ProcessingMidCompressPage::CanClose(BOOL, BOOL* allow)
{
    *allow = FALSE;
}

void ProcessingMidCompressPage::InitControls()
{
    SetPictures(m_mail, IDP_PRS_MAIL_NORMAL, IDP_PRS_MAIL_HOVER, IDP_PRS_MAIL_PRESSED);
    SetPictures(m_copy, IDP_PRS_COPY_NORMAL, IDP_PRS_COPY_HOVER, IDP_PRS_COPY_PRESSED);
    SetPictures(m_test, IDP_PRS_TEST_NORMAL, IDP_PRS_TEST_HOVER, IDP_PRS_TEST_PRESSED);
    for (MektoImageButton* button : {&m_mail, &m_copy, &m_test}) {
        button->m_style = 4;
        button->m_imagePosition = 0;
    }
    ::LoadStringW(AfxGetResourceHandle(), IDS_PRS_COPIED, m_copiedText, 260);
    ::LoadStringW(AfxGetResourceHandle(), IDS_PRS_COPY_HINT, m_hintText, 260);
    // The whole copy button is the balloon's tool, so the id is its window handle. TTF_SUBCLASS
    // lets the tooltip watch that window's mouse messages by itself.
    if (m_tip.Create(this, TTS_BALLOON | TTS_CLOSE | WS_POPUP)) {
        TOOLINFOW info {};
        info.cbSize = sizeof(info);
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = m_hWnd;
        info.uId = reinterpret_cast<UINT_PTR>(m_copy.m_hWnd);
        // The text is asked for when the balloon needs it, which lets OnNeedText change from the
        // hint to the copied message without registering the tool again.
        info.lpszText = LPSTR_TEXTCALLBACKW;
        m_tip.SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
}

// Can be called again for another result: texts, button states and places are all set anew. The
// lowest bit of context.result means success, and the buttons work only then.
void ProcessingMidCompressPage::Show(const ProcessingResultContext& context)
{
    const bool success = (context.result & 1u) != 0;
    for (MektoImageButton* button : {&m_mail, &m_copy, &m_test})
        button->EnableWindow(success ? TRUE : FALSE);
    // The wording with failures needs both a failed entry and a result without the success bit.
    SetDlgItemText(IDC_PRS_COMPRESS_RESULT, ResultText(!(context.failed == 0 || success)).c_str());
    const int width = Scale(m_hWnd, 377);
    PlacePage(*this, IDC_PRS_COMPRESS_RESULT, m_boldFont, width);
    const int buttonWidth = Scale(m_hWnd, 120);
    const int buttonHeight = Scale(m_hWnd, 108, true);
    const int top = Scale(m_hWnd, 56, true);
    m_mail.SetWindowPos(nullptr, 0, top, buttonWidth, buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // The middle button takes half of the space left over. At 96 dpi the three start at 0, 128 and
    // 257 in a width of 377.
    m_copy.SetWindowPos(nullptr, (width - buttonWidth) / 2, top, buttonWidth, buttonHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE);
    m_test.SetWindowPos(nullptr, width - buttonWidth, top, buttonWidth, buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The volumes come first, then the placed ones. The list is built when asked for, so mail and
// clipboard see the ArchiveManager's names of that moment; it is empty without an ArchiveManager.
std::vector<std::wstring> ProcessingMidCompressPage::CreatedFiles()
{
    std::vector<std::wstring> files;
    Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* archives = mediator ? mediator->GetArchiveManager() : nullptr;
    if (!archives)
        return files;
    files = archives->GetVolumeNames();
    for (const std::wstring& placed : archives->GetPlacedVolumeNames())
        files.push_back(placed);
    return files;
}

void ProcessingMidCompressPage::OnMail()
{
    m_mailFiles = CreatedFiles();
    if (ModeManager* mode = Mode())
        mode->StartMailAttachJob(m_mailFiles);
    const int header = HeaderKind();
    if (header == 7)
        DialogSupport::RecordUsageEvent(48, "80");
    else if (header == 9)
        DialogSupport::RecordUsageEvent(91, "80");
}

// On success the balloon serves as the confirmation. m_copied makes OnNeedText give the copied
// text, the delay of 0 brings it up at once, and the timer takes it down after a second.
void ProcessingMidCompressPage::OnCopy()
{
    if (CopyFilesToClipboard(false)) {
        m_copied = true;
        m_tip.SetDelayTime(TTDT_INITIAL, 0);
        m_tip.Activate(TRUE);
        SetTimer(kTipTimer, 1000, nullptr);
    } else {
        DialogSupport::ShowMessage(m_hWnd, Base::LoadResourceText(IDS_PRS_COPY_FAILED), MB_ICONWARNING);
    }
    const int header = HeaderKind();
    if (header == 7)
        DialogSupport::RecordUsageEvent(49, "80");
    else if (header == 9)
        DialogSupport::RecordUsageEvent(92, "80");
}

void ProcessingMidCompressPage::OnTest()
{
    Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* archives = mediator ? mediator->GetArchiveManager() : nullptr;
    // Only the volume names are tested, not the placed ones that CreatedFiles adds. An empty list
    // starts no job, though the click is still recorded.
    const std::vector<std::wstring> volumes = archives ? archives->GetVolumeNames() : std::vector<std::wstring>();
    if (!volumes.empty()) {
        if (ModeManager* mode = Mode())
            mode->StartContextTestJob(volumes, 0);
    }
    const int header = HeaderKind();
    if (header == 7)
        DialogSupport::RecordUsageEvent(50, "80");
    else if (header == 9)
        DialogSupport::RecordUsageEvent(93, "80");
}

// Puts two formats on the clipboard: the file list, and the effect that tells a paste target
// whether to copy or to move. Both blocks are filled before the clipboard is opened, so it is held
// for a short time only.
BOOL ProcessingMidCompressPage::CopyFilesToClipboard(bool move)
{
    const std::vector<std::wstring> files = CreatedFiles();
    const UINT effectFormat = ::RegisterClipboardFormatW(L"Preferred DropEffect");
    HGLOBAL effect = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(DWORD));
    if (effect) {
        if (auto* value = static_cast<DWORD*>(::GlobalLock(effect))) {
            *value = move ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
            ::GlobalUnlock(effect);
        }
    }
    std::size_t characters = 0;
    for (const std::wstring& file : files)
        characters += file.size() + 1;
    // Room for the 20-byte header, two bytes per character, the closing null and a few spare
    // bytes. Names of 10 and 12 characters count 24 with their nulls: 75 bytes are allocated and
    // 70 used.
    HGLOBAL list = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, 2 * characters + 27);
    if (list) {
        if (auto* drop = static_cast<DROPFILES*>(::GlobalLock(list))) {
            // The names start right behind the header, and fWide below marks them as UTF-16.
            drop->pFiles = sizeof(DROPFILES);
            drop->pt = {0, 0};
            drop->fNC = FALSE;
            drop->fWide = TRUE;
            auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES));
            // Each name keeps its own null, and one more after the last name ends the list.
            // CF_HDROP readers find the end by that double null.
            for (const std::wstring& file : files) {
                std::memcpy(text, file.c_str(), (file.size() + 1) * sizeof(wchar_t));
                text += file.size() + 1;
            }
            *text = L'\0';
            ::GlobalUnlock(list);
        }
    }
    // Neither block has been handed over yet, so both are freed here.
    if (!::OpenClipboard(m_hWnd)) {
        if (list)
            ::GlobalFree(list);
        if (effect)
            ::GlobalFree(effect);
        return FALSE;
    }
    ::EmptyClipboard();
    // After a successful SetClipboardData the system owns the block and it must not be freed. Only
    // a refused block still belongs to this method.
    const bool listSet = list && ::SetClipboardData(CF_HDROP, list) != nullptr;
    if (!listSet && list)
        ::GlobalFree(list);
    // The effect is an addition: if it cannot be set, the file list stays and the result is still
    // decided by the list alone.
    if (!effect || !::SetClipboardData(effectFormat, effect)) {
        if (effect)
            ::GlobalFree(effect);
    }
    ::CloseClipboard();
    return listSet ? TRUE : FALSE;
}

// Sees messages before the focused button does, so Ctrl+X works wherever the focus is on the page.
// It cuts the created files and stops the message there.
BOOL ProcessingMidCompressPage::PreTranslateMessage(MSG* message)
{
    if (message->message == WM_KEYDOWN && message->wParam == 'X' && (::GetKeyState(VK_CONTROL) & 0x8000)) {
        CopyFilesToClipboard(true);
        return TRUE;
    }
    // The tooltip gets a look at mouse moves, which still travel on to the dialog.
    if (message->message == WM_MOUSEMOVE && m_tip.m_hWnd)
        m_tip.RelayEvent(message);
    return BaseDialog::PreTranslateMessage(message);
}

// Answers the request that LPSTR_TEXTCALLBACKW causes. The pointer goes to a member buffer, which
// stays valid after the return; a local string would not.
BOOL ProcessingMidCompressPage::OnNeedText(UINT, NMHDR* header, LRESULT* result)
{
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    ::SendMessageW(header->hwndFrom, TTM_SETMAXTIPWIDTH, 0, 300);
    info->lpszText = m_copied ? m_copiedText : m_hintText;
    *result = 0;
    return TRUE;
}

void ProcessingMidCompressPage::OnTipShow(UINT, NMHDR*, LRESULT* result)
{
    // Puts back the normal delay of one second, which OnCopy had set to 0 to bring up its
    // confirmation at once.
    m_tip.SetDelayTime(TTDT_INITIAL, 1000);
    *result = 0;
}

void ProcessingMidCompressPage::OnTimer(UINT_PTR id)
{
    if (id != kTipTimer) {
        BaseDialog::OnTimer(id);
        return;
    }
    // SetTimer repeats, so the timer is stopped at its first tick. The balloon is then switched
    // off until the next successful copy activates it.
    KillTimer(kTipTimer);
    m_tip.Pop();
    m_tip.Activate(FALSE);
}

// --- failure list --------------------------------------------------------------------------

ProcessingMidCompressFailPage::ProcessingMidCompressFailPage() : BaseDialog(IDD_PROCESSING_FAILURE, nullptr) {}

// The log holds a plain pointer to m_provider. It must be taken out before the members are
// destroyed, or the log would notify an object that is gone.
ProcessingMidCompressFailPage::~ProcessingMidCompressFailPage()
{
    Hide();
}

void ProcessingMidCompressFailPage::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PRS_FAILURE_LIST, m_list);
}

void ProcessingMidCompressFailPage::CanClose(BOOL, BOOL* allow)
{
    *allow = FALSE;
}

// The window can go before the page object does. The log is detached first, so that no
// notification reaches a list about to disappear, and then the list lets go of the provider.
void ProcessingMidCompressFailPage::OnDialogDestroy()
{
    Hide();
    m_list.SetProvider(nullptr);
}

// Fills the failure list from the log and keeps it registered for further entries until Hide.
void ProcessingMidCompressFailPage::Show(const ProcessingResultContext& context)
{
    if (ModeManager* mode = Mode())
        mode->resultsShown = 1;
    SetDlgItemText(IDC_PRS_FAILURE_RESULT, ResultText(context.failed != 0).c_str());
    LogManager* log = TheLogManager();
    if (log) {
        // Created on the first showing and kept, so the list and the log can hold its address
        // between showings.
        if (!m_provider)
            m_provider = std::make_unique<ErrorLogProvider>(log->GetCollection());
        // Removed before it is added, so a second Show without a Hide does not register the
        // provider twice.
        log->RemoveListener(m_provider.get());
        log->AddListener(m_provider.get());
        m_list.SetProvider(m_provider.get());
    }
    CreateResultIcons(m_images);
    if (m_images.GetSafeHandle())
        m_list.SetImageList(&m_images, LVSIL_SMALL);
    PlacePage(*this, IDC_PRS_FAILURE_RESULT, m_boldFont, Scale(m_hWnd, 377));
    CRect client;
    GetClientRect(&client);
    const int top = Scale(m_hWnd, 56, true);
    // The list takes the rest of the page below the label: at 96 dpi 215 of 271.
    m_list.SetWindowPos(nullptr, 0, top, client.Width(), client.Height() - top, SWP_NOZORDER | SWP_NOACTIVATE);
    m_list.Refresh();
}

// Called from the destructor and from OnDialogDestroy, so it has to cope with a missing log and
// with a page that was never shown.
void ProcessingMidCompressFailPage::Hide()
{
    if (LogManager* log = TheLogManager(); log && m_provider)
        log->RemoveListener(m_provider.get());
}

// --- extraction result -----------------------------------------------------------------------

ProcessingMidExtractTab::ProcessingMidExtractTab() : BaseDialog(IDD_PROCESSING_EXTRACT_TAB, nullptr) {}

void ProcessingMidExtractTab::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PRS_TAB_LIST, m_list);
}

void ProcessingMidExtractTab::CanClose(BOOL, BOOL* allow)
{
    *allow = FALSE;
}

// Tied to all four sides, so the list grows and shrinks with its tab.
void ProcessingMidExtractTab::SetupAnchors()
{
    AddAnchor(IDC_PRS_TAB_LIST, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepTop | LayoutAnchor::kKeepRight |
                                    LayoutAnchor::kKeepBottom);
}

BEGIN_MESSAGE_MAP(ProcessingMidExtractExecute, ProcessingMidExtractTab)
    ON_NOTIFY(NM_DBLCLK, IDC_PRS_TAB_LIST, &ProcessingMidExtractExecute::OnDoubleClick)
END_MESSAGE_MAP()

void ProcessingMidExtractExecute::SetShellOpen(ShellOpen open)
{
    // An empty function brings back ShellExecuteW.
    g_shellOpen = std::move(open);
}

// Builds the path of an extracted file from the row's log entry and the listed folder that entry
// points to. An empty string means that there is nothing to open, and OpenRow relies on it.
std::wstring ProcessingMidExtractExecute::RowPath(int row)
{
    ModeManager* mode = Mode();
    LogManager* log = TheLogManager();
    if (!provider || !mode || !log || row < 0)
        return std::wstring();
    std::wstring name;
    std::int32_t folderIndex = -1;
    {
        // The entry belongs to the collection, so its name and index are copied out under the
        // lock. The lock ends with this block, before the path work starts.
        ActivityCollection::ReadLock hold(log->GetCollection());
        const ActivityLog* entry = provider->EntryAt(row);
        if (!entry)
            return std::wstring();
        name = entry->GetText();
        folderIndex = entry->archiveIndex;
    }
    // The index comes from the log entry, and -1 stands for no folder. The sign is tested first
    // because a negative number would turn into a huge size_t.
    if (folderIndex < 0 || static_cast<std::size_t>(folderIndex) >= mode->GetListedPathCount())
        return std::wstring();
    std::wstring folder = mode->GetListedPath(static_cast<std::size_t>(folderIndex));
    // Blanks at the end would otherwise stand between the folder and the backslash added below.
    while (!folder.empty() && (folder.back() == L' ' || folder.back() == L'\t'))
        folder.pop_back();
    if (folder.empty())
        return std::wstring();
    if (folder.back() != L'\\')
        folder += L'\\';
    // A name that leads out of the output folder opens nothing.
    std::wstring root;
    std::wstring path;
    // The joined path is resolved as well as the folder, because dots inside the name matter only
    // after joining.
    if (!Normalise(folder, root) || !Normalise(folder + name, path))
        return std::wstring();
    // For the root "D:\out", the name "..\x" resolves to "D:\x" and fails the comparison.
    // "..\outer\x" shares the six characters but has an e where the backslash must be. The length
    // test keeps that index in range and demands something behind the backslash.
    if (path.size() <= root.size() + 1 || _wcsnicmp(path.c_str(), root.c_str(), root.size()) != 0 ||
        path[root.size()] != L'\\')
        return std::wstring();
    // The unresolved form is returned, since Normalise drops the leading backslashes of a network
    // path.
    return folder + name;
}

void ProcessingMidExtractExecute::OpenRow(int row)
{
    const std::wstring path = RowPath(row);
    if (!path.empty())
        OpenWithShell(::GetActiveWindow(), path);
}

void ProcessingMidExtractExecute::OnDoubleClick(NMHDR* header, LRESULT* result)
{
    const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(header);
    // A double click on the empty part of the list reports row -1.
    if (activate->iItem >= 0)
        OpenRow(activate->iItem);
    *result = 0;
}

BEGIN_MESSAGE_MAP(ProcessingMidExtractPage, BaseDialog)
    ON_STN_CLICKED(IDC_PRS_VIRUS_LINK, &ProcessingMidExtractPage::OnVirusCheck)
END_MESSAGE_MAP()

ProcessingMidExtractPage::ProcessingMidExtractPage() : BaseDialog(IDD_PROCESSING_EXTRACT, nullptr) {}

// The log may still hold pointers to the three tabs' providers, which are destroyed with the
// members.
ProcessingMidExtractPage::~ProcessingMidExtractPage()
{
    Hide();
}

void ProcessingMidExtractPage::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PRS_TABS, m_tabs);
    DDX_Control(dx, IDC_PRS_TAB_PANEL, m_panel);
    DDX_Control(dx, IDC_PRS_VIRUS_LINK, m_link);
}

void ProcessingMidExtractPage::CanClose(BOOL, BOOL* allow)
{
    *allow = FALSE;
}

// The order of the pages and of the names is one numbering: 0 files, 1 breakdown, 2 errors. Show
// uses these numbers for the counts and for choosing the tab.
void ProcessingMidExtractPage::InitControls()
{
    for (ProcessingMidExtractTab* tab :
         std::initializer_list<ProcessingMidExtractTab*> {&m_files, &m_breakdown, &m_errors}) {
        tab->Create(IDD_PROCESSING_EXTRACT_TAB, &m_panel);
        m_panel.AddPage(tab);
    }
    const UINT names[] = {IDS_PRS_TAB_ALL, IDS_PRS_TAB_BREAKDOWN, IDS_PRS_TAB_ERRORS};
    for (int i = 0; i < 3; ++i)
        m_tabs.InsertItem(i, Base::LoadResourceText(names[i]).c_str());
    // The tab control has to know its panel before FitPanel can fit it.
    m_tabs.m_panel = &m_panel;
    m_tabs.FitPanel();
    m_tabs.SetCurSel(0);
    m_panel.ShowPage(0);
    m_link.UpdateFonts();
    // Gives the link a size of its own, which Show reads when it divides the top line between
    // label and link.
    m_link.FitToText(TRUE);
}

// Undoes InitControls in reverse: the log first, then the lists' providers, then the windows. The
// panel's page list is emptied too, so creating the dialog again does not add the tabs a second
// time.
void ProcessingMidExtractPage::OnDialogDestroy()
{
    Hide();
    for (ProcessingMidExtractTab* tab :
         std::initializer_list<ProcessingMidExtractTab*> {&m_files, &m_breakdown, &m_errors}) {
        tab->List().SetProvider(nullptr);
        if (tab->m_hWnd)
            tab->DestroyWindow();
    }
    m_panel.m_pages.clear();
    m_panel.m_currentPage = -1;
}

// Connects the three lists to the log, counts their entries for the tab titles, picks the tab to
// open and lays out the page.
void ProcessingMidExtractPage::Show(const ProcessingResultContext& context)
{
    ModeManager* mode = Mode();
    if (mode)
        mode->resultsShown = 1;
    // The link names the maker's scanner unless another one is configured.
    Mediator* mediator = Mediator::GetInstance();
    std::wstring scanner;
    if (EnvironmentManager* settings = mediator ? mediator->GetEnvironmentManager() : nullptr)
        scanner = settings->GetString(Option::VirusScanner);
    // Blanks around the configured path are removed, so that a setting made of blanks counts as
    // none and the comparison below sees the bare path.
    while (!scanner.empty() && (scanner.back() == L' ' || scanner.back() == L'\t'))
        scanner.erase(scanner.size() - 1);
    while (!scanner.empty() && (scanner.front() == L' ' || scanner.front() == L'\t'))
        scanner.erase(0, 1);
    ObCheckListManager* ombra = mediator ? mediator->GetObCheckListManager() : nullptr;
    // A setting that names the ObCheckListManager's own scanner counts as no setting. Letter case
    // is ignored, as Windows paths do.
    if (ombra && !scanner.empty() && _wcsicmp(scanner.c_str(), ombra->GetScannerPath().c_str()) == 0)
        scanner.clear();
    const bool ombraInstalled = ombra && ombra->IsScannerAvailable();
    m_link.SetWindowText(
        Base::LoadResourceText(scanner.empty() && ombraInstalled ? IDS_PRS_CHECK_WITH_OMBRA : IDS_PRS_VIRUS_CHECK)
            .c_str());

    LogManager* log = TheLogManager();
    std::int32_t failed = 0;
    std::int32_t succeeded = 0;
    std::int32_t breakdownRows = 0;
    // Without a log the lists stay as they are and the titles show 0.
    if (log) {
        ActivityCollection& collection = log->GetCollection();
        if (!m_files.provider)
            m_files.provider = std::make_unique<ProcessingMidExtractExecute::Provider>(collection);
        if (!m_breakdown.provider)
            m_breakdown.provider = std::make_unique<LogItemProvider>(collection);
        if (!m_errors.provider)
            m_errors.provider = std::make_unique<ErrorLogProvider>(collection);
        // Takes out the registrations of an earlier showing before they are made again. It must
        // run before m_listening is set below, because Hide acts only on that flag.
        Hide();
        log->AddListener(m_files.provider.get());
        log->AddListener(m_breakdown.provider.get());
        log->AddListener(m_errors.provider.get());
        m_listening = true;
        m_files.List().SetProvider(m_files.provider.get());
        if (mode)
            ::SendMessageW(m_files.List().m_hWnd, LVM_SETIMAGELIST, LVSIL_SMALL,
                           reinterpret_cast<LPARAM>(mode->GetSmallSystemImageList()));
        // The rows are rebuilt before the refresh, so the list already shows the entries written
        // to the log during the task.
        m_files.provider->RebuildRows();
        m_files.List().Refresh();
        CreateResultIcons(m_images);
        for (ProcessingMidExtractResult* tab : {&m_breakdown, &m_errors}) {
            tab->List().SetProvider(tab->provider.get());
            if (m_images.GetSafeHandle())
                tab->List().SetImageList(&m_images, LVSIL_SMALL);
            tab->List().Refresh();
        }
        // Held to the end of this block, so both sizes and the loop over the lines count the same
        // state of the log. It is taken after the lists have been refreshed.
        ActivityCollection::ReadLock hold(collection);
        failed = static_cast<std::int32_t>(collection.GetProblems().size());
        succeeded = static_cast<std::int32_t>(collection.GetSuccesses().size());
        // The breakdown lists every job's heading and its rows below it: the
        // rows are what it counts.
        for (const ActivityLog* line : collection.GetAll())
            if (!line->wholeCommand)
                ++breakdownRows;
    }
    // The tab control copies the text, so a temporary string is enough. The const_cast is there
    // because TCITEMW has one pointer type for reading and writing.
    auto setTab = [this](int index, const std::wstring& text) {
        TCITEMW item {};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(text.c_str());
        m_tabs.SendMessage(TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    };
    setTab(2, FormatMessageArgs(Base::LoadResourceText(IDS_PRS_ERRORS_COUNT).c_str(), failed));
    setTab(1, FormatMessageArgs(Base::LoadResourceText(IDS_PRS_BREAKDOWN_COUNT).c_str(), breakdownRows));
    setTab(0, FormatMessageArgs(Base::LoadResourceText(IDS_PRS_FILES_COUNT).c_str(), succeeded));

    const int errorRows = m_errors.provider ? m_errors.provider->GetCount() : 0;
    int tab = 0;
    // Errors come first whenever there are any. Without them a success opens the files, and a
    // failure opens the breakdown.
    if ((context.result & 1u) != 0)
        tab = errorRows == 0 ? 0 : 2;
    else
        tab = errorRows != 0 ? 2 : 1;
    // SetCurSel sends no TCN_SELCHANGE, so the matching page has to be shown by hand.
    m_tabs.SetCurSel(tab);
    m_panel.ShowPage(tab);

    SetDlgItemText(IDC_PRS_EXTRACT_RESULT, ResultText(context.failed + context.succeeded != context.entryTotal).c_str());
    const int width = Scale(m_hWnd, 377);
    CRect link;
    m_link.GetWindowRect(&link);
    // The label ends 8 before the link: at 96 dpi a link 90 wide leaves it 279.
    PlacePage(*this, IDC_PRS_EXTRACT_RESULT, m_boldFont, width - link.Width() - Scale(m_hWnd, 8));
    m_link.SetWindowPos(nullptr, width - link.Width(), Scale(m_hWnd, 22, true), link.Width(), link.Height(),
                        SWP_NOZORDER | SWP_NOACTIVATE);
    // 56 and 215 add up to the page height of 271. FitPanel has to follow, since the panel is
    // fitted to the tab control's new size.
    m_tabs.SetWindowPos(nullptr, 0, Scale(m_hWnd, 56, true), width, Scale(m_hWnd, 215, true),
                        SWP_NOZORDER | SWP_NOACTIVATE);
    m_tabs.FitPanel();
}

// The flag makes repeated calls harmless: Show, OnDialogDestroy and the destructor all come here,
// and only the first call after a registration does any work.
void ProcessingMidExtractPage::Hide()
{
    LogManager* log = TheLogManager();
    if (!log || !m_listening)
        return;
    if (m_files.provider)
        log->RemoveListener(m_files.provider.get());
    if (m_breakdown.provider)
        log->RemoveListener(m_breakdown.provider.get());
    if (m_errors.provider)
        log->RemoveListener(m_errors.provider.get());
    m_listening = false;
}

void ProcessingMidExtractPage::OnVirusCheck()
{
    if (ModeManager* mode = Mode())
        mode->ScanOutputForViruses();
    DialogSupport::RecordUsageEvent(78, "80");
}

// The tabs 0, 1 and 2 are recorded as 74, 75 and 76, so moving a tab also changes what its number
// stands for.
void ProcessingResultTabs::OnTabSelected(int index)
{
    DialogSupport::RecordUsageEvent(74 + index, "80");
}
