/*
 * Holds what the whole program shares: its folders and version, the plug-in start, the statistics
 * and banner libraries, and a hidden window through which worker threads reach the window's
 * thread. Folders and libraries are fetched on first use and then kept. Workers put item names and
 * progress into one locked queue; a single posted message wakes the window, DeliverItemNames hands
 * the items to the current handler, and a timer takes over while more keep coming.
 * CreateMessageWindow has to run before workers can queue anything.
 */
#include "app/Mediator.h"

#include "app/AssociationPrompts.h"
#include "app/Druss.h"
#include "app/EnvironmentManager.h"
#include "app/ExtractionTargets.h"
#include "app/JobWaitDialogs.h"
#include "app/MediatorUtilities.h"
#include "app/OptionTable.h"
#include "app/ProgramLauncher.h"
#include "app/WorkerMessageHandler.h"
#include "commands/ArchiveManager.h"
#include "common/FormatCollection.h"
#include "engine/Dezodora.h"
#include "platform/FolderBitmap.h"
#include "platform/FolderHelpers.h"
#include "platform/OsVersion.h"
#include "platform/TextFunctions.h"
#include "resources/StringIds.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

namespace {

Mediator* g_mediator = nullptr;

// Long-path-aware programs can live deeper than MAX_PATH.
constexpr DWORD kLongestPathChars = 32768;

} // namespace

// The first object to call this stays the instance; a later call by another object changes nothing
// until the first one is destroyed.
void Mediator::BecomeInstance()
{
    if (!g_mediator) {
        g_mediator = this;
        CommandEnvironment::HandDown(this);
    }
}

Mediator::~Mediator()
{
    Shutdown();
    statistics_.Unload();
    // Only the registered object takes the pointer back, so destroying another Mediator leaves the
    // instance in place.
    if (g_mediator == this) {
        g_mediator = nullptr;
        CommandEnvironment::HandDown(nullptr);
    }
}

ThreadCrashReports* Mediator::GetThreadCrashReports() const
{
    return crashReporter_;
}

EntryCodePages* Mediator::GetEntryCodePages() const
{
    return entryCodePages_;
}

SourceRemovals* Mediator::GetSourceRemovals() const
{
    return sourceRemovals_;
}

// On false both outputs keep what the caller put in them.
bool Mediator::GetTempPlaceOptions(int& kind, std::wstring& folder) const
{
    if (!environmentManager_)
        return false;
    kind = environmentManager_->GetInt(Option::CompressionTempPathType);
    folder = environmentManager_->GetString(Option::CompressionTempPath);
    return true;
}

Mediator* Mediator::GetInstance()
{
    return g_mediator;
}

// The system folders and the Explorer path are filled before the step that can fail, so they are
// set even when the answer is 0. The bitmap folder comes last because it is the program folder.
int Mediator::InitializeFolders()
{
    FillSystemFolders();
    explorerPath_ = QueryExplorerPath();
    if (!FillProgramFolder())
        return 0;
    SetBitmapFolder(programFolder_);
    return 1;
}

void Mediator::FillSystemFolders()
{
    systemFolders_ = SystemFolders::Query();
    // Set even when some folders came back empty, so the getters do not repeat the query on each
    // call.
    systemFoldersFilled_ = true;
}

const SystemFolders& Mediator::GetSystemFolders()
{
    if (!systemFoldersFilled_)
        FillSystemFolders();
    return systemFolders_;
}

const std::wstring& Mediator::GetDocumentsFolder()
{
    if (!systemFoldersFilled_)
        FillSystemFolders();
    return systemFolders_.documents;
}

bool Mediator::IsInTemporaryFolder(const std::wstring& path)
{
    if (!systemFoldersFilled_)
        FillSystemFolders();
    return systemFolders_.HoldsTemporaryPath(path);
}

namespace {

std::wstring ShellFolderPath(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return path;
}

// GetTempPathW may give a short form such as "C:\Users\LONGNA~1\...", which would not be found
// inside a path written with long names. If the conversion fails, the folder stays as Windows gave
// it. The closing backslash keeps "...\Temp2\x" from matching "...\Temp".
std::wstring LongTemporaryFolder()
{
    wchar_t shortPath[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, shortPath);
    if (length == 0 || length > MAX_PATH)
        return {};
    std::wstring folder(shortPath, length);
    std::vector<wchar_t> longPath(kLongestPathChars);
    const DWORD longLength = ::GetLongPathNameW(folder.c_str(), longPath.data(), kLongestPathChars);
    if (longLength > 0 && longLength < kLongestPathChars)
        folder.assign(longPath.data(), longLength);
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

} // namespace

SystemFolders SystemFolders::Query()
{
    SystemFolders folders;
    folders.temporary = LongTemporaryFolder();
    folders.documents = ShellFolderPath(CSIDL_PERSONAL);
    folders.browserCache = ShellFolderPath(CSIDL_INTERNET_CACHE);
    return folders;
}

// The folder may stand anywhere in the path, and case counts.
bool SystemFolders::HoldsTemporaryPath(const std::wstring& path) const
{
    // An unknown folder must not match every path.
    return (!temporary.empty() && path.find(temporary) != std::wstring::npos) ||
        (!browserCache.empty() && path.find(browserCache) != std::wstring::npos);
}

bool Mediator::FillProgramFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    // The buffer starts at 260 characters and doubles up to 33280; a path that does not fit even
    // there makes the function fail.
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return false;
        // A cut path fills the buffer exactly; ask again with more room.
        if (length < buffer.size()) {
            programPath_.assign(buffer.data(), length);
            break;
        }
        if (buffer.size() >= kLongestPathChars)
            return false;
        buffer.resize(buffer.size() * 2);
    }
    // A folder a test chose stays.
    if (programFolder_.empty()) {
        // The folder is kept without a closing backslash, so users of programFolder_ add their
        // own.
        const size_t separator = programPath_.find_last_of(L"\\/");
        programFolder_ = (separator == std::wstring::npos) ? std::wstring() : programPath_.substr(0, separator);
    }
    return true;
}

namespace {

constexpr wchar_t kMessageWindowClass[] = L"MektoMediator";

} // namespace

bool Mediator::CreateMessageWindow()
{
    DestroyMessageWindow();
    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass {};
    // The class starts with the default procedure, so messages sent during creation do not reach
    // the mediator. The object pointer is stored before the procedure is swapped, because
    // MediatorWindowProc needs it to find the object.
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kMessageWindowClass;
    // A second mediator window of the process finds the class registered.
    ::RegisterClassW(&windowClass);
    messageWindow_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, kMessageWindowClass, L"", WS_POPUP, 0, 0, 100, 100, nullptr,
                                       nullptr, module, nullptr);
    if (!messageWindow_)
        return false;
    ::SetWindowLongPtrW(messageWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(messageWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MediatorWindowProc));
    return true;
}

void Mediator::DestroyMessageWindow()
{
    if (!messageWindow_)
        return;
    {
        // Names for a window that is gone would reach the next one.
        std::lock_guard<std::mutex> guard(itemNamesLock_);
        itemNames_.clear();
        // The wake-up for the dropped items may be lost with the window. Arming again lets the
        // first item for the next window post a new one.
        itemWakeArmed_ = true;
    }
    // The frame timer goes with the window.
    itemFrameTimer_ = false;
    itemsThisFrame_ = 0;
    ::DestroyWindow(messageWindow_);
    messageWindow_ = nullptr;
}

LRESULT CALLBACK MediatorWindowProc(HWND window, UINT message, WPARAM first, LPARAM second)
{
    auto* mediator = reinterpret_cast<Mediator*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!mediator)
        return ::DefWindowProcW(window, message, first, second);
    return mediator->OnWindowMessage(message, first, second);
}

LRESULT Mediator::OnWindowMessage(UINT message, WPARAM first, LPARAM second)
{
    // Queued items go out before any other message is looked at, so a worker's names and progress
    // are handled ahead of what arrived after them. For the wake-up message this is the entire
    // job.
    DeliverItemNames();
    if (message == kItemNamesQueuedMessage)
        return 0;
    if (message == WM_TIMER && first == kItemFrameTimer) {
        OnItemFrame();
        return 0;
    }
    if (message == kPluginsLoadedMessage) {
        InitUpdater();
        return 0;
    }
    // A mode's handler takes precedence over the idle one; they are never both called for one
    // message. The default procedure still sees the message afterwards.
    if (modeWorkerMessages_)
        modeWorkerMessages_->HandleWorkerMessage(message, first, second);
    else if (idleWorkerMessages_)
        idleWorkerMessages_->HandleWorkerMessage(message, first, second);
    return ::DefWindowProcW(messageWindow_, message, first, second);
}

// On the window's own thread the name is handled before this returns, after anything still queued.
// From another thread the text is copied into the queue, so the caller may reuse its buffer, but
// of the log record only the pointer is kept.
void Mediator::AnnounceItemName(const wchar_t* name, const void* logRecord)
{
    if (!name || !messageWindow_)
        return;
    if (::GetWindowThreadProcessId(messageWindow_, nullptr) == ::GetCurrentThreadId()) {
        DeliverItemNames();
        ::SendMessageW(messageWindow_, WorkerMessage::CurrentItemName, reinterpret_cast<WPARAM>(name), 0);
        return;
    }
    QueueItem({name, logRecord});
}

// Other threads go through the same queue as the names, which keeps progress in its place between
// them. True then means queued, not yet handled.
bool Mediator::QueueWorkerMessage(UINT message, WPARAM first, LPARAM second)
{
    if (!messageWindow_)
        return false;
    if (::GetWindowThreadProcessId(messageWindow_, nullptr) == ::GetCurrentThreadId())
        return ::PostMessageW(messageWindow_, message, first, second) != FALSE;
    QueueItem({std::wstring(), nullptr, message, first, second});
    return true;
}

void Mediator::QueueItem(QueuedItemName item)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(itemNamesLock_);
        // Only the first item into an empty queue posts, and only while the wake-up is armed: a
        // burst of a thousand items costs one message. Posting for each could fill the window's
        // message queue.
        wake = itemNames_.empty() && itemWakeArmed_;
        if (wake)
            itemWakeArmed_ = false;
        itemNames_.push_back(std::move(item));
    }
    // A full message queue loses the wake-up: then the worker waits here.
    if (wake && !::PostMessageW(messageWindow_, kItemNamesQueuedMessage, 0, 0))
        FlushItemNames();
}

// Blocks a worker until the window's thread has gone through the queue. The lock is released
// before the send, because DeliverItemNames takes it on the other thread and both would wait
// forever.
void Mediator::FlushItemNames()
{
    {
        // A queue of progress alone is left to its wake-up: the worker waits
        // for names only, as it did when progress was posted.
        std::lock_guard<std::mutex> guard(itemNamesLock_);
        if (std::none_of(itemNames_.begin(), itemNames_.end(),
                         [](const QueuedItemName& item) { return item.message == 0; }))
            return;
    }
    if (!messageWindow_)
        return;
    if (::GetWindowThreadProcessId(messageWindow_, nullptr) == ::GetCurrentThreadId())
        DeliverItemNames();
    else
        ::SendMessageW(messageWindow_, kItemNamesQueuedMessage, 0, 0);
}

void Mediator::DeliverItemNames()
{
    // A handler that pumps messages must not hand on later names before the
    // one it is busy with.
    if (deliveringItemNames_)
        return;
    deliveringItemNames_ = true;
    bool timerWanted = false;
    for (;;) {
        // One item is taken under the lock and handled outside it, so workers can go on queuing
        // while a handler is busy.
        QueuedItemName item;
        {
            std::lock_guard<std::mutex> guard(itemNamesLock_);
            // A worker that queued behind a wake-up posts no other: the
            // frame timer takes what comes next.
            timerWanted = !itemWakeArmed_;
            if (itemNames_.empty())
                break;
            item = std::move(itemNames_.front());
            itemNames_.pop_front();
        }
        // OnItemFrame reads this count to learn whether the tick brought anything.
        ++itemsThisFrame_;
        if (item.message != 0) {
            // Handled as the posted message would have been.
            if (modeWorkerMessages_)
                modeWorkerMessages_->HandleWorkerMessage(item.message, item.first, item.second);
            else if (idleWorkerMessages_)
                idleWorkerMessages_->HandleWorkerMessage(item.message, item.first, item.second);
            continue;
        }
        // Names are for a mode's handler alone; with none set they are dropped, while progress may
        // still go to the idle handler.
        if (!modeWorkerMessages_)
            continue;
        // The handler gets the address of this local pointer, which is valid only during the call.
        const void* record = item.logRecord;
        modeWorkerMessages_->HandleWorkerMessage(WorkerMessage::CurrentItemName, reinterpret_cast<WPARAM>(item.name.c_str()),
                                          reinterpret_cast<LPARAM>(&record));
    }
    deliveringItemNames_ = false;
    // The wake-up stays disarmed while the timer runs, so workers just queue and each tick
    // collects what has gathered. The count restarts at zero because the items just delivered
    // belong to no tick.
    if (timerWanted && !itemFrameTimer_ && messageWindow_) {
        itemFrameTimer_ = ::SetTimer(messageWindow_, kItemFrameTimer, kItemFrameMs, nullptr) != 0;
        itemsThisFrame_ = 0;
        if (!itemFrameTimer_) {
            // Without the timer the worker wakes the window for every item
            // again, as it would have had to.
            std::lock_guard<std::mutex> guard(itemNamesLock_);
            itemWakeArmed_ = true;
        }
    }
}

void Mediator::OnItemFrame()
{
    // This tick's batch was taken before (OnWindowMessage takes the queue
    // first). A frame with nothing queued ends the ticks.
    if (itemsThisFrame_ != 0) {
        itemsThisFrame_ = 0;
        return;
    }
    {
        // Something may have been queued since the tick's delivery; then the timer runs on.
        // Checking and arming under one lock means the next worker either queues before the check
        // and is seen, or finds the wake-up armed and posts.
        std::lock_guard<std::mutex> guard(itemNamesLock_);
        if (!itemNames_.empty())
            return;
        itemWakeArmed_ = true;
    }
    ::KillTimer(messageWindow_, kItemFrameTimer);
    itemFrameTimer_ = false;
}

int Mediator::InitUpdater()
{
    updateLibrary_.Init(L"Mekto");
    return 1;
}

// Does nothing without an engine, so the archive manager has to be set before. Formats and coders
// come from their own folders beside the program.
void Mediator::LoadPlugins()
{
    srnd::Dezodora* engine = archiveManager_ ? archiveManager_->GetEngine() : nullptr;
    if (!engine)
        return;
    if (programFolder_.empty())
        FillProgramFolder();
    engine->GetFormats().LoadFolder((programFolder_ + L"\\Formats").c_str());
    engine->GetCoders().LoadFolder((programFolder_ + L"\\Coders").c_str());
}

// The plug-ins are loaded before anyone is told. The updater is not started here but by a message
// to the mediator's window, so that it runs on the window's thread.
void Mediator::OnPluginsLoaded()
{
    LoadPlugins();
    TraceStartupStep(L"plug-ins loaded");
    {
        // Under the lock a dialog that registers now is either told here or
        // finds the flag set afterwards; it cannot miss both.
        std::lock_guard<std::mutex> guard(waiterLock_);
        if (waiterWindow_)
            ::PostMessageW(waiterWindow_, waiterMessage_, 0, 0);
        // The waiter is forgotten once told, so it gets its message a single time.
        waiterWindow_ = nullptr;
        waiterMessage_ = 0;
        pluginsLoaded_ = 1;
    }
    if (messageWindow_)
        ::PostMessageW(messageWindow_, kPluginsLoadedMessage, 0, 0);
}

// There is room for one waiter: a later registration replaces the earlier. When the plug-ins are
// already there, the message is posted at once and nothing is stored.
void Mediator::RegisterPluginWaiter(HWND window, UINT message)
{
    std::lock_guard<std::mutex> guard(waiterLock_);
    if (pluginsLoaded_) {
        ::PostMessageW(window, message, 0, 0);
        return;
    }
    waiterWindow_ = window;
    waiterMessage_ = message;
}

void Mediator::UnregisterPluginWaiter(HWND window)
{
    std::lock_guard<std::mutex> guard(waiterLock_);
    // A window that was replaced in the meantime must not remove its successor.
    if (waiterWindow_ == window) {
        waiterWindow_ = nullptr;
        waiterMessage_ = 0;
    }
}

std::wstring Mediator::QueryExplorerPath()
{
    wchar_t windows[MAX_PATH] = {};
    const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH);
    std::wstring path(windows, length < MAX_PATH ? length : 0);
    // "C:\Windows" needs the backslash; a folder that is a drive root already ends in one.
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
    return path + L"explorer.exe";
}

const std::wstring& Mediator::GetExplorerPath()
{
    if (explorerPath_.empty())
        explorerPath_ = QueryExplorerPath();
    return explorerPath_;
}

// The version is read from the program file once and kept; an empty answer is not kept, so the
// next call reads again.
const std::wstring& Mediator::GetProgramVersion()
{
    if (productVersion_.empty()) {
        if (programPath_.empty())
            FillProgramFolder();
        productVersion_ = GetShortProductVersion(programPath_.c_str());
    }
    return productVersion_;
}

int Mediator::OpenHelpTopic(const std::wstring& topic)
{
    ShowHelpTopic(topic);
    return 1;
}

// Gives a new folder with a closing backslash, or an empty string with the reason in `cause` when
// the caller passed one. With the temporary folder "C:\T\" and the counter at 4, the answer is
// "C:\T\_MKTMP4_\".
std::wstring Mediator::MakeWorkFolder(Base::ResultWord* cause)
{
    if (cause)
        *cause = Base::Result::Success;
    wchar_t temporary[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
    std::wstring folder(temporary, length <= MAX_PATH ? length : 0);
    // Without the temporary folder the name would be relative: the files
    // would go to whatever folder is current.
    if (folder.empty()) {
        if (cause)
            *cause = Base::Result::PathNotFound;
        return {};
    }
    if (folder.back() != L'\\')
        folder += L'\\';
    std::wstring name;
    // A file of that name would make the folder impossible to create: it
    // counts as taken as much as a folder does.
    do {
        Base::FormatString(name, L"%s_MKTMP%d_", folder.c_str(), workFolderCounter_);
        // The counter also moves past taken names and keeps its value between calls: if 4 and 5
        // exist, this call makes 6 and the next starts at 7.
        ++workFolderCounter_;
    } while (::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES);
    name += L'\\';
    // A caller given a folder that is not there would extract nowhere, or
    // into a folder of that name that someone else makes meanwhile.
    const Base::ResultWord made = Base::CreateDirectoryTree(name.c_str());
    if (!Base::IsSuccess(made)) {
        if (cause)
            *cause = made;
        return {};
    }
    return name;
}

// A failed load is shown to the user but does not change the answer, which is 1 either way.
int Mediator::LoadStatisticsLibrary()
{
    if (programFolder_.empty())
        FillProgramFolder();
    if (statistics_.Load((programFolder_ + L"\\VySTS.dll").c_str()) != 1) {
        std::wstring text;
        Base::FormatString(text, L"%s %s", L"VySTS.dll", LoadResourceString(IDS_FILE_NOT_FOUND).c_str());
        ShowMessageBox(text.c_str(), LoadResourceString(IDS_APP_TITLE).c_str(), MB_OK);
    }
    return 1;
}

// Unlike the statistics library, a failed load here shows no message.
bool Mediator::LoadBannerLibrary()
{
    if (programFolder_.empty())
        FillProgramFolder();
    banner_.Load((programFolder_ + L"\\VyAd.dll").c_str());
    return true;
}

VySTS& Mediator::GetVySTS()
{
    if (!statisticsLoaded_) {
        // Set first: a failed load is shown once and never tried again.
        statisticsLoaded_ = true;
        LoadStatisticsLibrary();
    }
    return statistics_;
}

// The reference is valid whether or not the library was loaded. As with the statistics, the flag
// is set before the attempt, so there is only one.
VyBanner& Mediator::GetBanner()
{
    if (!bannerLoaded_) {
        bannerLoaded_ = true;
        LoadBannerLibrary();
    }
    return banner_;
}
