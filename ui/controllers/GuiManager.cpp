/*
 * Builds, runs and tears down the main window, and translates between main-list rows and archive
 * entry indices. CreateUI makes the frame and the view handler, Initialize connects the list to
 * the handler's provider, Run waits for the plug-ins before it posts the start command, and
 * DestroyUI takes it all apart. Row lookups read the view handler's rows while it exists, else the
 * listings a caller set. A Manager made while none is registered becomes the one GetController
 * returns.
 */
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "commands/Executer.h"
#include "engine/WorkSpace.h"
#include "platform/MessageWait.h"
#include "platform/ResourceText.h"
#include "platform/ShellServices.h"
#include "resources/MainWindowIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/EntryFilters.h"
#include "ui/controllers/ListRows.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/mainwindow/ConfigDlg.h"
#include "ui/mainwindow/MektoMain.h"

#include <commctrl.h>

#include <new>

namespace GUI {

namespace {

// Cleared only by the Manager it points to, so destroying another one leaves the registered
// controller in place.
Manager* g_controller = nullptr;

constexpr Base::ResultWord kOutOfMemory = Base::Result::OutOfMemory;

bool MainWindowAlive()
{
    CWnd* main = AfxGetMainWnd();
    return main && main->m_hWnd && ::IsWindow(main->m_hWnd);
}

// The entry record a row stands for: the selected folder's own record for
// the ".." row, the node's record for a node row, the row's entry otherwise.
Common::Helper::FileInfo RecordOfRow(ViewHandler& handler, MektoListItem* row)
{
    if (!row)
        return {};
    switch (row->GetKind()) {
    case MektoListItem::kParent: {
        BaseNameSpace* node = handler.GetSelectedFolderNode();
        // Only a node of kind 1 may be cast to ArchiveNameSpace; any other gives an empty record,
        // which EntryIndexOf turns into -1.
        if (node && node->GetKind() == 1)
            return static_cast<ArchiveNameSpace*>(node)->GetEntry();
        return {};
    }
    case MektoListItem::kFolder: {
        BaseNameSpace* node = static_cast<NameSpaceListItem*>(row)->GetNode();
        if (node && node->GetKind() == 1)
            return static_cast<ArchiveNameSpace*>(node)->GetEntry();
        return {};
    }
    case MektoListItem::kEntry:
        return static_cast<FileInfoListItem*>(row)->GetEntry();
    default:
        return {};
    }
}

// Null for a missing handler or row set and for a row out of range, so a row of -1 can be passed
// in unchecked.
MektoListItem* RowAt(ViewHandler* handler, int row)
{
    MektoListItems* items = handler ? handler->GetProvider().GetItems() : nullptr;
    if (!items || row < 0 || row >= items->GetCount())
        return nullptr;
    return items->GetAt(row);
}

int EntryIndexOf(const Common::Helper::FileInfo& record)
{
    return record.IsEmpty() ? -1 : static_cast<int>(record.GetEntryIndex());
}

} // namespace

Manager::Manager()
{
    // An auto-reset event: one signal ends one wait, and Run's loop tests its conditions again
    // after each wake.
    runWake_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ::InitializeCriticalSection(&loadingLock_);
    SetArchivePassword(std::wstring(), 0);
    if (!g_controller)
        g_controller = this;
}

Manager::~Manager()
{
    Stop();
    ReleaseTemporaries();
    // After DestroyUI the pointer is already null and this delete does nothing.
    delete viewHandler_;
    viewHandler_ = nullptr;
    if (runWake_)
        ::CloseHandle(runWake_);
    ::DeleteCriticalSection(&loadingLock_);
    if (g_controller == this)
        g_controller = nullptr;
}

Base::ResultWord Manager::Start()
{
    const Mediator* mediator = Mediator::GetInstance();
    startedMode_ = mediator ? mediator->GetStartMode() : 0;
    return ModeManager::Start();
}

void Manager::BeginCommand(bool clearLog)
{
    ModeManager::BeginCommand(clearLog);
}

Base::ResultWord Manager::EndCommand(Base::ResultWord result, bool forceLog)
{
    return ModeManager::EndCommand(result, forceLog);
}

void Manager::SetTitle(const std::wstring& path)
{
    // A title set while the frame is hidden is dropped, not kept for later.
    if (!frame_ || !frame_->m_hWnd || !::IsWindowVisible(frame_->m_hWnd))
        return;
    const std::wstring title = Base::LoadResourceText(IDS_APP_TITLE);
    if (path.empty()) {
        frame_->SetWindowText(title.c_str());
        return;
    }
    // Only the part after the last backslash is shown: C:\data\a.zip gives "a.zip - " and the
    // application title, and a path without a backslash is used whole.
    const size_t separator = path.find_last_of(L'\\');
    const std::wstring name = separator == std::wstring::npos ? path : path.substr(separator + 1);
    frame_->SetWindowText((name + L" - " + title).c_str());
}

Base::ResultWord Manager::CreateUI()
{
    frame_ = new (std::nothrow) MektoMain;
    if (!frame_)
        return kOutOfMemory;
    CWinApp* app = AfxGetApp();
    if (app)
        app->m_pMainWnd = frame_;
    if (!frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | CFrameWnd::FWS_ADDTOTITLE, nullptr, nullptr)) {
        // A frame that was never fully made does not delete itself.
        delete frame_;
        frame_ = nullptr;
        if (app && app->m_pMainWnd)
            app->m_pMainWnd = nullptr;
        return kOutOfMemory;
    }
    frame_->MarkCreated();
    viewHandler_ = new ViewHandler(this);
    return Base::Result::Success;
}

void Manager::OnFrameDestroyed()
{
    // The pointer is cleared before the signal, because Run's loop tests it on waking and must
    // find the frame gone.
    frame_ = nullptr;
    if (runWake_)
        ::SetEvent(runWake_);
}

void Manager::WakeRunWait()
{
    if (runWake_)
        ::SetEvent(runWake_);
}

void Manager::DestroyUI()
{
    ReleaseTemporaries();
    entryKinds_.Clear();
    ReleaseThumbnails();
    // The list holds a pointer to the provider reached through the view handler, so it is detached
    // before the handler is deleted.
    if (MektoMainListCtrl* list = GetMainListCtrl()) {
        if (list->m_hWnd)
            list->SetProvider(nullptr);
    }
    delete viewHandler_;
    viewHandler_ = nullptr;
    recentList_.Save(kRecentKey);
    // At shutdown the frame is normally gone; one that is still there goes
    // without ending the thread's message loop.
    if (frame_) {
        // MFC posts the quit message when the window in m_pMainWnd is destroyed, so that pointer
        // is cleared first.
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd == frame_)
            app->m_pMainWnd = nullptr;
        // The member is emptied before the window goes, so code reached from DestroyWindow finds
        // no frame. A frame with a live window deletes itself once that window is destroyed;
        // without a window the delete below has to do it.
        MektoMain* frame = frame_;
        frame_ = nullptr;
        if (frame->m_hWnd && ::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        else
            delete frame;
    }
}

Base::ResultWord Manager::Initialize()
{
    const Base::ResultWord result = ModeManager::Initialize();
    if (!Base::IsSuccess(result))
        return result;
    // Without a frame or view handler the window steps are skipped, but the recent list is still
    // loaded.
    if (frame_ && viewHandler_) {
        frame_->GetRightSection().GetList().SetProvider(&viewHandler_->GetProvider());
        frame_->RestoreWindowPlacement();
        frame_->BringToForeground();
        recentList_.SetMenuWindow(frame_->m_hWnd);
    }
    recentList_.Load(kRecentKey);
    recentList_.RebuildMenu();
    return result;
}

Base::ResultWord Manager::Run(int startMode)
{
    Mediator* mediator = Mediator::GetInstance();
    bool waited = false;
    // Input to the frame stays disabled for the whole wait. The loop tests before it sleeps, so
    // plug-ins that finish loading before the registration do not leave it waiting for a notice;
    // WakeRunWait and OnFrameDestroyed signal the event it sleeps on.
    if (mediator && !mediator->ArePluginsLoaded() && frame_ && frame_->m_hWnd) {
        waited = true;
        frame_->SetBusy(true);
        frame_->EnableWindow(FALSE);
        frame_->BeginWaitCursor();
        mediator->RegisterPluginWaiter(frame_->m_hWnd, kPluginsReadyMessage);
        // The wait serves the thread's messages; a quit message met on the
        // way is posted again when it ends, so the application's loop ends.
        while (!mediator->ArePluginsLoaded() && MainWindowAlive() && frame_)
            Base::WaitServingMessages(runWake_, Base::MessageService::All);
        if (frame_ && frame_->m_hWnd)
            mediator->UnregisterPluginWaiter(frame_->m_hWnd);
    }
    // The wait serves messages, so the window may have been closed meanwhile; that counts as
    // success, and the frame is not touched again.
    if (!MainWindowAlive() || !frame_)
        return Base::Result::Success;
    if (waited) {
        frame_->EndWaitCursor();
        frame_->SetBusy(false);
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        frame_->EnableWindow(TRUE);
    }
    SendRefresh();
    // Posted, so the command starts when the message is dispatched, not inside Run. The compress
    // message carries the address of the mediator's arguments, which must still exist when it is
    // handled.
    if (startMode == StartMode::OpenArchive)
        frame_->PostMessage(kOpenArgumentMessage, 0, 0);
    else if (startMode == StartMode::Compress && mediator)
        frame_->PostMessage(kCompressPathsMessage, reinterpret_cast<WPARAM>(&mediator->GetArguments()), 0);
    return Base::Result::Success;
}

void Manager::SendRefresh()
{
    if (!frame_ || !frame_->m_hWnd)
        return;
    frame_->SendMessage(kRefreshMessage, 0, 0);
    // This call reaches child windows only, so the frame was sent the message by itself; the TRUE
    // includes nested children.
    frame_->SendMessageToDescendants(kRefreshMessage, 0, 0, TRUE);
}

void Manager::ShowOptions(int page)
{
    ConfigDlg dialog(page, nullptr);
    // The frame is tested after DoModal returns, since it can go while the dialog serves messages.
    if (dialog.DoModal() == IDOK && frame_)
        frame_->ApplyViewOptions();
}

void Manager::OnCommandKindChanged(CommandKind kind)
{
    if (kind == kCommandModify && thumbnailCache_)
        ReleaseThumbnails();
}

void Manager::OnModifierKeyChanged()
{
    // Posted, so the caller does not wait for the list to handle it.
    if (HWND list = GetMainList())
        ::PostMessageW(list, kModifierKeysMessage, 0, 0);
}

void Manager::OpenOutputFolder()
{
    if (GetCurrentKind() == kCommandExtractAndOpen)
        ModeManager::OpenOutputFolder();
}

// --- entry kinds and thumbnails --------------------------------------------------

std::uint16_t Manager::GetEntryFlags(int entry) const
{
    // With three flags stored, entry 2 gives the third, while 3 or -1 gives 0, so the index of a
    // row without an entry can be passed in.
    const auto& flags = entryKinds_.itemFlags;
    return entry >= 0 && static_cast<size_t>(entry) < flags.size() ? flags[static_cast<size_t>(entry)] : 0;
}

// --- rows of the main list ---------------------------------------------------------

Common::Helper::FileInfo Manager::GetRowFileInfo(int row) const
{
    if (viewHandler_)
        return RecordOfRow(*viewHandler_, RowAt(viewHandler_, row));
    if (row < 0 || static_cast<size_t>(row) >= rowRecords_.size())
        return Common::Helper::FileInfo();
    return rowRecords_[static_cast<size_t>(row)];
}

int Manager::GetRowEntryIndex(int row) const
{
    if (viewHandler_) {
        MektoListItem* item = RowAt(viewHandler_, row);
        return item ? EntryIndexOf(RecordOfRow(*viewHandler_, item)) : -1;
    }
    return row >= 0 && static_cast<size_t>(row) < rowEntries_.size() ? rowEntries_[static_cast<size_t>(row)] : -1;
}

int Manager::FindListIndexByEntryId(int entry) const
{
    if (viewHandler_) {
        MektoListItems* items = viewHandler_->GetProvider().GetItems();
        const int count = items ? items->GetCount() : 0;
        for (int row = 0; row < count; ++row) {
            MektoListItem* item = items->GetAt(row);
            // The ".." row carries the selected folder's own record, so without this skip a search
            // for that folder's entry would answer the ".." row.
            if (!item || item->GetKind() == MektoListItem::kParent)
                continue;
            const Common::Helper::FileInfo record = RecordOfRow(*viewHandler_, item);
            // An empty record has the index -1, so without the first test a search for -1 would
            // match a folder that has no record.
            if (!record.IsEmpty() && EntryIndexOf(record) == entry)
                return row;
        }
        return -1;
    }
    // Rows without an entry may stand as -1 in this listing, and a negative search must not match
    // them.
    if (entry < 0)
        return -1;
    for (size_t row = 0; row < rowEntries_.size(); ++row) {
        if (rowEntries_[row] == entry)
            return static_cast<int>(row);
    }
    return -1;
}

void Manager::CollectFolderEntries(BaseNameSpace* node, std::vector<std::int32_t>& entries)
{
    if (!node)
        return;
    ArchiveManager* archives = Archives();
    // The work space being filled goes before the open one, so while an archive is being opened
    // the entries come from the new one.
    srnd::WorkSpace* space = archives ? (archives->GetPendingWorkSpace() ? archives->GetPendingWorkSpace()
                                                                        : archives->GetCurrentWorkSpace())
                                      : nullptr;
    if (!space)
        return;
    ParentFilter filter(node->GetPathBelowRoot().c_str());
    const Common::Helper::FileInfoList list = space->GetFileList();
    if (list.IsEmpty())
        return;
    Common::Helper::FileInfo entry;
    // Bit 0 of the result marks a find, and the loop ends at the first result without it. Indices
    // are appended, so what the caller already had in the vector stays.
    for (Base::ResultWord found = filter.FindFirst(list, &entry); found & 1; found = filter.FindNext(&entry))
        entries.push_back(EntryIndexOf(entry));
}

HWND Manager::GetMainList() const
{
    if (frame_) {
        HWND list = frame_->GetRightSection().GetList().m_hWnd;
        if (list && ::IsWindow(list))
            return list;
    }
    // These stand in when the frame has no live list. They are not tested with IsWindow here; the
    // two selection queries below test the handle themselves.
    if (mainListCtrl_ && mainListCtrl_->m_hWnd)
        return mainListCtrl_->m_hWnd;
    return mainList_;
}

int Manager::GetSelectedCountExceptParent() const
{
    HWND list = GetMainList();
    if (!list || !::IsWindow(list))
        return 0;
    int count = static_cast<int>(::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
    // The ".." row is looked for at row 0 only. With it and two files selected the control reports
    // 3 and the answer is 2.
    if (count > 0 && (ListView_GetItemState(list, 0, LVIS_SELECTED) & LVIS_SELECTED)) {
        wchar_t text[4] {};
        // Four characters are enough: a longer name is cut to three, such as "..a", and still
        // differs from "..".
        ListView_GetItemText(list, 0, 0, text, 4);
        if (wcscmp(text, L"..") == 0)
            --count;
    }
    return count;
}

int Manager::GetFirstSelectedRow() const
{
    HWND list = GetMainList();
    if (!list || !::IsWindow(list))
        return -1;
    // Starting from -1 makes the search include row 0. The ".." row is not left out here, and
    // without a selection the control answers -1.
    return static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

MektoTreeCtrl* Manager::GetFolderTree() const
{
    if (frame_ && frame_->m_hWnd) {
        LeftSection& left = frame_->GetLeftSection();
        // EnsureFolderPage must succeed before the page's tree is handed out; otherwise the
        // caller's tree, possibly null, is the answer.
        if (left.m_hWnd && left.EnsureFolderPage())
            return &left.GetFolderPage().GetTree();
    }
    return folderTree_;
}

MektoMainListCtrl* Manager::GetMainListCtrl() const
{
    // The frame's list counts only once its window exists; before that the control set by a caller
    // is returned, or null.
    if (frame_ && frame_->m_hWnd && frame_->GetRightSection().GetList().m_hWnd)
        return &frame_->GetRightSection().GetList();
    return mainListCtrl_;
}

Manager* GetController()
{
    return g_controller;
}

} // namespace GUI
