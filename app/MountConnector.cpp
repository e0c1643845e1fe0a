/*
 * Mounts and unmounts disk images through exports of VyMountConn.dll, which is loaded afresh for
 * each operation, and learns what is mounted from registry values numbered by drive index. A mount
 * goes from the library to Explorer and then to the tray program, which is told by a window
 * message. Mount does not check the service or the driver; the two Ensure methods do that and are
 * called separately. A watcher thread waits on one event for registry changes and one for
 * stopping, and posts a message to a window. The driver functions at the end use the service
 * control manager directly and need no library.
 */
#include "app/MountConnector.h"

#include "app/Mediator.h"
#include "app/ProgramLauncher.h"
#include "platform/OsVersion.h"
#include "platform/ProgramPaths.h"

#include <process.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kServiceName[] = L"VyMountService";
constexpr wchar_t kDriverName[] = L"VyMount";
// Drive indexes count from A = 0, so 3 stands for D. Mount rejects anything lower, which leaves 0
// free to mean that nothing was mounted or found.
constexpr int kFirstDrive = 3;  // D
constexpr int kLastDrive = 26;

std::wstring g_folderForTesting;

using ServiceQuery = BOOL(WINAPI*)(const wchar_t*);
using InstallDriver = BOOL(WINAPI*)(const wchar_t*, const wchar_t*, DWORD, DWORD, DWORD, DWORD, const wchar_t*,
                                    const wchar_t*, DWORD*);
using LoadDriver = BOOL(WINAPI*)(const wchar_t*, DWORD*);
using ConnectVolume = int(WINAPI*)(const wchar_t*);
using DisconnectVolume = BOOL(WINAPI*)(wchar_t);

// Gives null for a missing library as well as for a missing export, so callers test only the
// pointer. With a Connector's module, the call must happen before that Connector is destroyed,
// because the pointer dies with the library.
template <typename Function>
Function Bind(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

// The connector library of one operation, loaded from the stack's folder
// and let go when the operation ends: it is never held in between.
class Connector {
public:
    Connector() : module_(::LoadLibraryW((MountConnector::GetProgramFolder() + L"VyMountConn.dll").c_str())) {}
    ~Connector()
    {
        if (module_)
            ::FreeLibrary(module_);
    }
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

void Disconnect(wchar_t driveLetter)
{
    Connector connector;
    if (const auto disconnect = Bind<DisconnectVolume>(connector.get(), "DisconnectMountVolume"))
        disconnect(driveLetter);
}

MountCallsIntf* g_mountCalls = nullptr;

bool OpenMountPoints(Base::UniqueRegKey& key)
{
    return ::RegOpenKeyExW(HKEY_CURRENT_USER, kMountPointKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

bool ReadText(HKEY key, const wchar_t* name, std::wstring& text)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and the stored data may lack its terminator, so one character is added:
    // 6 bytes give 3 + 1 characters, and the last stays zero.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
    text = buffer;
    return true;
}

std::wstring IndexedName(const wchar_t* prefix, int index)
{
    return prefix + std::to_wstring(index);
}

// Wakes the tray program so that it publishes the new drive.
void NotifyTray()
{
    Base::UniqueRegKey key;
    if (!OpenMountPoints(key))
        return;
    DWORD type = REG_NONE;
    DWORD tray = 0;
    DWORD size = sizeof tray;
    // The tray window's handle is stored as a 32-bit number, which is enough because window
    // handles have only 32 significant bits even on 64-bit Windows. An absent value, another size
    // or zero means there is nobody to tell.
    if (::RegQueryValueExW(key.get(), L"TrayData", nullptr, &type, reinterpret_cast<BYTE*>(&tray), &size) !=
            ERROR_SUCCESS ||
        size != sizeof tray || tray == 0)
        return;
    // Only dwData carries meaning; pointer and length stay zero. The send waits about a second at
    // most, so a hung tray program cannot hold the caller for good.
    COPYDATASTRUCT data {};
    data.dwData = kTrayMountedNotice;
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(tray)), WM_COPYDATA, 0,
                          reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 1000, &answer);
}

struct ServiceManager {
    explicit ServiceManager(DWORD access) : handle(::OpenSCManagerW(nullptr, nullptr, access)) {}
    ~ServiceManager()
    {
        if (handle)
            ::CloseServiceHandle(handle);
    }
    SC_HANDLE handle;
};

// Accepts a null manager and then holds a null handle, so callers need to test only this one.
struct Service {
    Service(SC_HANDLE manager, DWORD access) : handle(manager ? ::OpenServiceW(manager, kDriverName, access) : nullptr)
    {
    }
    ~Service()
    {
        if (handle)
            ::CloseServiceHandle(handle);
    }
    SC_HANDLE handle;
};

bool IsRunning(SC_HANDLE service)
{
    SERVICE_STATUS status {};
    return ::QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
}

// True means that the stop request was accepted or that there was nothing to stop; the service may
// still be shutting down when this returns.
bool StopService(SC_HANDLE service)
{
    SERVICE_STATUS status {};
    return ::ControlService(service, SERVICE_CONTROL_STOP, &status) || ::GetLastError() == ERROR_SERVICE_NOT_ACTIVE;
}

} // namespace

MountCallsIntf* GetMountCalls()
{
    return g_mountCalls;
}

void SetMountCalls(MountCallsIntf* calls)
{
    g_mountCalls = calls;
}

MountConnector::MountConnector()
{
    SetMountCalls(this);
}

MountConnector::~MountConnector()
{
    if (GetMountCalls() == this)
        SetMountCalls(nullptr);
    // The thread uses this object's window and events, so it must have ended before they go. The
    // stop event stays signaled until a wait takes it, so a stop requested before the thread
    // reaches its wait is not lost.
    if (watcher_) {
        ::SetEvent(stopEvent_.get());
        ::WaitForSingleObject(watcher_.get(), INFINITE);
    }
    watcher_.reset();
    changeEvent_.reset();
    stopEvent_.reset();
}

std::wstring MountConnector::GetProgramFolder()
{
    if (!g_folderForTesting.empty())
        return g_folderForTesting;
    std::wstring folder;
    GetModulePath(folder);
    // The backslash is kept: "C:\Apps\Tool.exe" becomes "C:\Apps\". A path without one gives an
    // empty folder, and names appended to that are relative.
    const std::size_t separator = folder.find_last_of(L'\\');
    folder.resize(separator == std::wstring::npos ? 0 : separator + 1);
    return folder;
}

void MountConnector::SetProgramFolderForTesting(const std::wstring& folder)
{
    g_folderForTesting = folder;
    if (!g_folderForTesting.empty() && g_folderForTesting.back() != L'\\')
        g_folderForTesting += L'\\';
}

bool MountConnector::RunServiceProgram(const wchar_t* parameter)
{
    // Kept after the first call, so a test folder set later no longer changes this path.
    if (serviceProgramPath_.empty())
        serviceProgramPath_ = GetProgramFolder() + L"VyMountService.exe";
    ProgramStart start;
    start.verb = IsVistaOrLater() ? L"Runas" : L"";
    start.file = serviceProgramPath_;
    start.parameters = parameter;
    start.show = SW_HIDE;
    start.mask = SEE_MASK_NOCLOSEPROCESS;
    if (!GetProgramLauncher().Start(start))
        return false;
    // Without a process handle there is nothing to wait for, and true then says only that the
    // program was started. The exit code is not consulted in either case.
    if (start.process) {
        // The caller's windows keep painting while the service program works.
        while (::WaitForSingleObject(start.process, 200) == WAIT_TIMEOUT) {
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
        ::CloseHandle(start.process);
    }
    return true;
}

BOOL MountConnector::EnsureMountService()
{
    Connector connector;
    HMODULE library = connector.get();
    const auto installed = Bind<ServiceQuery>(library, "IsServiceInstalled");
    const auto running = Bind<ServiceQuery>(library, "IsServiceRunning");
    if (!installed || !running)
        return false;
    if (!installed(kServiceName))
        return RunServiceProgram(L"/install");
    if (running(kServiceName))
        return true;
    return RunServiceProgram(L"/start");
}

// The load call alone receives error; the failures before it return with the caller's value
// unchanged.
BOOL MountConnector::EnsureMountDriver(DWORD& error)
{
    Connector connector;
    HMODULE library = connector.get();
    const auto installed = Bind<ServiceQuery>(library, "IsServiceInstalled");
    const auto running = Bind<ServiceQuery>(library, "IsServiceRunning");
    const auto install = Bind<InstallDriver>(library, "InstallVyMountDriver");
    const auto load = Bind<LoadDriver>(library, "LoadMountDriver");
    if (!installed || !running || !install || !load)
        return false;
    if (installed(kDriverName)) {
        if (running(kDriverName))
            return true;
    } else {
        BOOL wow64 = FALSE;
        using IsWow64 = BOOL(WINAPI*)(HANDLE, BOOL*);
        if (const auto isWow64 = Bind<IsWow64>(::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process"))
            isWow64(::GetCurrentProcess(), &wow64);
        // A 64-bit build runs on 64-bit Windows by definition.
        const bool windows64 = sizeof(void*) == 8 || wow64;
        // The driver has to match Windows, not this program: a 32-bit build under 64-bit Windows
        // has wow64 set and installs VyMountDrv64.sys.
        const std::wstring driver = GetProgramFolder() + (windows64 ? L"VyMountDrv64.sys" : L"VyMountDrv.sys");
        DWORD tag = 0;
        if (!install(kDriverName, kDriverName, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                     SERVICE_ERROR_NORMAL, driver.c_str(), L"Extended Base", &tag))
            return false;
    }
    // Installing a demand-start driver does not start it, so a fresh installation comes here just
    // like a driver that was installed but stopped.
    return load(kDriverName, &error) != FALSE;
}

int MountConnector::Mount(const std::wstring& imagePath)
{
    int index = 0;
    {
        Connector connector;
        const auto connect = Bind<ConnectVolume>(connector.get(), "ConnectMountVolume");
        if (!connect)
            return 0;
        index = connect(imagePath.c_str());
    }
    // A failed connect answers anything; opening a drive for it would show
    // the user some other drive, or none.
    if (index < kFirstDrive || index > kLastDrive)
        return 0;
    ::OpenDriveInExplorer(index);
    // The half-second pause after this start gives the tray program time to store its window
    // handle, which NotifyTray then reads. If the tray program does not start, the image stays
    // mounted and its index is still returned.
    ProgramStart tray;
    tray.verb = L"open";
    tray.file = GetProgramFolder() + L"VyMountTray.exe";
    tray.show = SW_SHOWNORMAL;
    GetProgramLauncher().Start(tray);
    ::Sleep(500);
    NotifyTray();
    return index;
}

void MountConnector::Unmount(wchar_t driveLetter)
{
    Disconnect(driveLetter);
}

int MountConnector::FindMountedDrive(const std::wstring& imagePath)
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::FindMountedDrive(imagePath);
}

int MountConnector::CountMountedDrives()
{
    return ::CountMountedDrives();
}

void MountConnector::OpenDriveInExplorer(int driveIndex)
{
    ::OpenDriveInExplorer(driveIndex);
}

void MountConnector::StartWatcher(HWND window)
{
    if (watcher_)
        return;
    changeEvent_.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    stopEvent_.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    window_ = window;
    unsigned id = 0;
    // Created suspended so that watcher_ is set before the thread runs; window_ and both events
    // are already in place by then.
    watcher_.reset(reinterpret_cast<HANDLE>(
        ::_beginthreadex(nullptr, 0, &MountConnector::WatcherProcedure, this, CREATE_SUSPENDED, &id)));
    if (watcher_)
        ::ResumeThread(watcher_.get());
}

unsigned __stdcall MountConnector::WatcherProcedure(void* argument)
{
    static_cast<MountConnector*>(argument)->Watch();
    return 0;
}

void MountConnector::Watch()
{
    Base::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kMountPointKey, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS &&
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kMountPointKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return;
    // The order matters: when both are signaled the wait reports the lower index, so the change is
    // posted first and the stop is seen in the next round.
    const HANDLE events[] = {changeEvent_.get(), stopEvent_.get()};
    // Each registration gives one signal only and has to be renewed after a change. The first TRUE
    // includes subkeys; the last makes the call return at once and signal the event later instead
    // of blocking.
    const auto arm = [&] {
        return ::RegNotifyChangeKeyValue(key.get(), TRUE,
                                         REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES |
                                             REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY,
                                         changeEvent_.get(), TRUE) == ERROR_SUCCESS;
    };
    if (!arm())
        return;
    for (;;) {
        if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
            return;
        // Armed again before the window hears of it, so a change made while
        // the window reads the table still gives a notice.
        const bool armed = arm();
        ::PostMessageW(window_, kMountPointsChangedMessage, 0, 0);
        if (!armed)
            return;
    }
}

void UnmountAll()
{
    Base::UniqueRegKey key;
    if (!OpenMountPoints(key))
        return;
    for (int index = kFirstDrive; index <= kLastDrive; ++index) {
        std::wstring letter;
        // An empty letter is skipped here, though CountMountedDrives counts it. The letter passed
        // on comes from the index, 3 giving D, not from the stored text.
        if (ReadText(key.get(), IndexedName(L"Letter_", index).c_str(), letter) && !letter.empty())
            Disconnect(static_cast<wchar_t>(L'A' + index));
    }
}

int FindMountedDrive(const std::wstring& imagePath)
{
    Base::UniqueRegKey key;
    if (!OpenMountPoints(key))
        return 0;
    for (int index = kFirstDrive; index <= kLastDrive; ++index) {
        std::wstring path;
        if (ReadText(key.get(), IndexedName(L"FilePath_", index).c_str(), path) && path == imagePath)
            return index;
    }
    return 0;
}

int CountMountedDrives()
{
    Base::UniqueRegKey key;
    if (!OpenMountPoints(key))
        return 0;
    int count = 0;
    for (int index = kFirstDrive; index <= kLastDrive; ++index)
        if (::RegQueryValueExW(key.get(), IndexedName(L"Letter_", index).c_str(), nullptr, nullptr, nullptr,
                               nullptr) == ERROR_SUCCESS)
            ++count;
    return count;
}

void OpenDriveInExplorer(int driveIndex)
{
    wchar_t parameters[16] = {};
    // Index 4 gives "/n, /e, E:\", 11 characters and a terminator in a buffer of 16.
    swprintf(parameters, 16, L"/n, /e, %lc:\\", static_cast<wint_t>(L'A' + driveIndex));
    ProgramStart start;
    start.verb = L"open";
    start.file = L"explorer.exe";
    start.parameters = parameters;
    start.show = SW_SHOWNORMAL;
    GetProgramLauncher().Start(start);
}

bool IsMountDriverInstalled()
{
    ServiceManager manager(SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    Service service(manager.handle, SERVICE_QUERY_STATUS);
    return service.handle != nullptr;
}

bool IsMountDriverRunning()
{
    ServiceManager manager(SC_MANAGER_CONNECT);
    Service service(manager.handle, SERVICE_QUERY_STATUS);
    return service.handle && IsRunning(service.handle);
}

bool StopMountDriver()
{
    DWORD error = ERROR_SUCCESS;
    bool stopped = false;
    {
        ServiceManager manager(SC_MANAGER_CONNECT);
        Service service(manager.handle, SERVICE_STOP);
        if (service.handle)
            stopped = StopService(service.handle);
        // With a null manager the service is not opened at all, so the manager's own error is
        // still the one read here.
        error = ::GetLastError();
    }
    // Closing the handles must not hide why the stop failed.
    ::SetLastError(stopped ? ERROR_SUCCESS : error);
    return stopped;
}

bool RemoveMountDriver()
{
    ServiceManager manager(SC_MANAGER_ALL_ACCESS);
    if (!manager.handle)
        return false;
    Service service(manager.handle, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
    // A service that does not exist counts as removed. No other call may come between the open and
    // this test, or the error code could change.
    if (!service.handle)
        return ::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
    // Deleting only marks a running service; its entry goes once it has stopped and the last
    // handle is closed. The deletion is requested whether or not the stop succeeds.
    if (IsRunning(service.handle))
        StopService(service.handle);
    return ::DeleteService(service.handle) || ::GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE;
}
