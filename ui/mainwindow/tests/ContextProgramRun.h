#pragma once
// Mekto.exe of the build's program folder in the shell-command mode, started
// as File Explorer starts it (a sub-command of bin\Vorlick\Vorlick.dll invoked
// on shell items) or on a command line of the test's own, and followed to its
// end: a driver answers its dialogs meanwhile, and the processing dialog's
// result page, which waits for the user, is closed as the user closes it.
// The child reads the prefix's own registry: RestoredValue puts back what a
// test changed there. The extension's program starts and the usage events the
// program counted are recorded for the test to read.

#include "DialogTestSupport.h"

#include "platform/tests/DialogDriver.h"
#include "platform/tests/RestoredValue.h"
#include "resources/DialogIds.h"
#include "vorlick/CommandBase.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace MainWindowTest {

// The test program folder (ContextProgramFolder.cmake): the program folder
// with the program-test copies of the statistics library and the mount
// connector, which list what the started programs counted and asked for.
inline std::wstring ContextProgramFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\test-program";
}

inline std::wstring ContextProgramPath()
{
    return ContextProgramFolder() + L"\\Mekto.exe";
}

// A value of the prefix's own HKEY_CURRENT_USER as it was, put back (or
// deleted again) when the object goes.
using MektoTest::RestoredValue;

// The usage events the started programs give the statistics library of the
// test program folder (its program-test copy), read from the file this process names to it (inherited by
// every program it starts) for as long as the object lives.
class StatisticsRecord {
public:
    StatisticsRecord()
    {
        wchar_t folder[MAX_PATH + 1] {};
        ::GetTempPathW(MAX_PATH + 1, folder);
        path_ = std::wstring(folder) + L"mekto-statistics-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
        ::DeleteFileW(path_.c_str());
        ::SetEnvironmentVariableW(L"MEKTO_STATISTICS_RECORD", path_.c_str());
    }
    ~StatisticsRecord()
    {
        ::SetEnvironmentVariableW(L"MEKTO_STATISTICS_RECORD", nullptr);
        ::DeleteFileW(path_.c_str());
    }
    StatisticsRecord(const StatisticsRecord&) = delete;
    StatisticsRecord& operator=(const StatisticsRecord&) = delete;

    // The events in the order they came, and none afterwards.
    std::vector<std::string> Take() const
    {
        std::vector<std::string> events;
        {
            std::ifstream in(path_.c_str());
            const std::string prefix = "VySTS_ExecuteAction|";
            for (std::string line; std::getline(in, line);)
                if (line.rfind(prefix, 0) == 0)
                    events.push_back(line.substr(prefix.size()));
        }
        ::DeleteFileW(path_.c_str());
        return events;
    }

private:
    std::wstring path_;
};

// A program start the shell extension asked the shell for.
struct ShellStart {
    std::wstring verb;
    std::wstring file;
    std::wstring parameters;
};

// The extension's calls of ShellExecuteExW, recorded and then carried out:
// its import of the function is pointed here while it is loaded. Under Wine
// the verb "runas" just starts the program, so an elevated hand-off runs for
// real as well.
inline std::vector<ShellStart>& RecordedShellStarts()
{
    static std::vector<ShellStart> starts;
    return starts;
}

inline BOOL WINAPI RecordingShellExecuteEx(SHELLEXECUTEINFOW* info)
{
    if (info)
        RecordedShellStarts().push_back({info->lpVerb ? info->lpVerb : L"", info->lpFile ? info->lpFile : L"",
                                         info->lpParameters ? info->lpParameters : L""});
    return ::ShellExecuteExW(info);
}

// Points the module's import of shell32's ShellExecuteExW at the recorder.
inline bool RecordShellStartsOf(HMODULE module)
{
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress)
        return false;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); import->Name;
         ++import) {
        if (_stricmp(reinterpret_cast<const char*>(base + import->Name), "shell32.dll") != 0)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "ShellExecuteExW") != 0)
                continue;
            DWORD protection = 0;
            if (!::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &protection))
                return false;
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(&RecordingShellExecuteEx);
            ::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
            return true;
        }
    }
    return false;
}

// The extension's sub-commands in the order its root command hands them out.
enum class ShellCommand {
    CurrentExtract, MektoExtract, ProtectExtract, SmartExtract, NameExtract, EachExtract,
    MektoMake, AdminMake, NameMake, EachFolderMake, ExeMake, AttachEmail, IsoMount, Count
};

// A visible top-level dialog of the process for which the test holds.
inline HWND FindDialogOf(DWORD process, const std::function<bool(HWND)>& test)
{
    struct Search {
        DWORD process;
        const std::function<bool(HWND)>* test;
        HWND found;
    } search {process, &test, nullptr};
    ::EnumWindows([](HWND window, LPARAM param) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t className[16] {};
        ::GetClassNameW(window, className, 16);
        if (owner != s->process || !::IsWindowVisible(window) || wcscmp(className, L"#32770") != 0 ||
            !(*s->test)(window))
            return TRUE;
        s->found = window;
        return FALSE;
    }, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline HWND WaitForDialogOf(DWORD process, const std::wstring& caption, DWORD timeoutMs = 30000)
{
    HWND found = nullptr;
    MektoTest::WaitUntil([&] {
        found = FindDialogOf(process, [&](HWND window) { return MektoTest::TextOf(window) == caption; });
        return found != nullptr;
    }, timeoutMs);
    return found;
}

// Whether the window is shown on screen, not made fully transparent (as the
// shell-command mode's frame is, which only carries the taskbar group).
inline bool IsSeen(HWND window)
{
    if (!::IsWindowVisible(window))
        return false;
    BYTE alpha = 255;
    DWORD flags = 0;
    const bool layered = (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
    return !(layered && ::GetLayeredWindowAttributes(window, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) &&
             alpha == 0);
}

// A top-level window of the process that the user sees, or null.
inline HWND VisibleWindowOf(DWORD process)
{
    struct Search {
        DWORD process;
        HWND found;
    } search {process, nullptr};
    ::EnumWindows([](HWND window, LPARAM param) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == s->process && IsSeen(window))
            s->found = window;
        return s->found == nullptr;
    }, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The text of a row of a list view of another process: the request and its
// text buffer are placed in that process, whose list fills them.
inline std::wstring ListRowTextOf(DWORD process, HWND list, int row, int column = 0)
{
    const HANDLE handle = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process);
    if (!handle)
        return {};
    constexpr SIZE_T kCharacters = 1024;
    auto* remote = static_cast<BYTE*>(::VirtualAllocEx(handle, nullptr, sizeof(LVITEMW) + kCharacters * sizeof(wchar_t),
                                                       MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    std::wstring text;
    if (remote) {
        LVITEMW item {};
        item.iSubItem = column;
        item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
        item.cchTextMax = static_cast<int>(kCharacters);
        std::vector<wchar_t> buffer(kCharacters, L'\0');
        if (::WriteProcessMemory(handle, remote, &item, sizeof item, nullptr)) {
            const LRESULT length = ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote));
            if (length > 0 && static_cast<SIZE_T>(length) < kCharacters &&
                ::ReadProcessMemory(handle, item.pszText, buffer.data(), length * sizeof(wchar_t), nullptr))
                text.assign(buffer.data(), static_cast<std::size_t>(length));
        }
        ::VirtualFreeEx(handle, remote, 0, MEM_RELEASE);
    }
    ::CloseHandle(handle);
    return text;
}

// The image index of a list row of another process (-1 when unread): the
// list's item record is read in that process's memory.
inline int ListRowImageOf(DWORD process, HWND list, int row)
{
    const HANDLE handle = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process);
    if (!handle)
        return -1;
    int image = -1;
    if (auto* remote = ::VirtualAllocEx(handle, nullptr, sizeof(LVITEMW), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
        LVITEMW item {};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        if (::WriteProcessMemory(handle, remote, &item, sizeof item, nullptr) &&
            ::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote)) &&
            ::ReadProcessMemory(handle, remote, &item, sizeof item, nullptr))
            image = item.iImage;
        ::VirtualFreeEx(handle, remote, 0, MEM_RELEASE);
    }
    ::CloseHandle(handle);
    return image;
}

// The processing dialog once its job has ended: its result page shows the
// preferences button, which stays hidden while the job runs.
inline HWND FindFinishedProcessing(DWORD process)
{
    return FindDialogOf(process, [](HWND window) {
        const HWND preferences = ::GetDlgItem(window, IDC_PRC_PREFERENCES);
        return preferences && ::IsWindowVisible(preferences) && ::GetDlgItem(window, IDCANCEL);
    });
}

// What became of one started Mekto.exe.
struct ContextRun {
    DWORD process = 0;         // 0: no Mekto.exe was started
    bool ended = false;        // it ended by itself (else it was ended here)
    DWORD exitCode = STILL_ACTIVE;
    int resultPagesClosed = 0; // result pages closed for the user
};

// What a run does while the program runs: `driver` gets the process id on a
// thread of its own; a finished processing dialog is photographed under
// `resultShot` (when given) and closed.
struct ContextDriving {
    std::function<void(DWORD process)> driver;
    const wchar_t* resultShot = nullptr;
    DWORD timeoutMs = 60000;
};

// Follows the process to its end as described above.
inline ContextRun FollowContextProgram(HANDLE handle, DWORD id, const ContextDriving& driving)
{
    ContextRun run;
    run.process = id;
    std::atomic<bool> driven {!driving.driver};
    std::thread driver([&] {
        if (driving.driver)
            driving.driver(id);
        driven = true;
    });
    const DWORD start = ::GetTickCount();
    HWND closed = nullptr;
    while (::GetTickCount() - start < driving.timeoutMs) {
        // This thread may own windows (the extension's COM apartment): serve them.
        if (::MsgWaitForMultipleObjects(1, &handle, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0) {
            run.ended = true;
            break;
        }
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (!driven)
            continue;
        const HWND finished = FindFinishedProcessing(id);
        if (finished && finished != closed) {
            if (driving.resultShot && run.resultPagesClosed == 0)
                DialogTest::Photograph(finished, driving.resultShot);
            ::PostMessageW(finished, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(finished, IDCANCEL)));
            closed = finished;
            ++run.resultPagesClosed;
        }
    }
    if (!run.ended) {
        ::TerminateProcess(handle, 99);
        ::WaitForSingleObject(handle, 10000);
    }
    ::GetExitCodeProcess(handle, &run.exitCode);
    driver.join();
    return run;
}

// Mekto.exe on the command line's arguments, followed to its end.
inline ContextRun RunContextProgram(const std::wstring& arguments, const ContextDriving& driving = {})
{
    const std::wstring program = ContextProgramPath();
    std::wstring line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        // The run's checks fail on a process that never was: say why it was not.
        std::fprintf(stderr, "Mekto.exe did not start (error %lu): %ls\n", ::GetLastError(), program.c_str());
        return {};
    }
    ContextRun run = FollowContextProgram(process.hProcess, process.dwProcessId, driving);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return run;
}

// The Mekto.exe processes this process started.
inline std::set<DWORD> ChildProgramIds()
{
    std::set<DWORD> ids;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == ::GetCurrentProcessId() && _wcsicmp(entry.szExeFile, L"Mekto.exe") == 0)
            ids.insert(entry.th32ProcessID);
    ::CloseHandle(snapshot);
    return ids;
}

// The extension beside the real Mekto.exe, as File Explorer loads it.
class ShellExtension {
public:
    ShellExtension()
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        library_ = ::LoadLibraryW((ContextProgramFolder() + L"\\Vorlick\\Vorlick.dll").c_str());
        recording_ = library_ && RecordShellStartsOf(library_);
        using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
        auto get = library_ ? reinterpret_cast<GetClassObject>(
                                  reinterpret_cast<void*>(::GetProcAddress(library_, "DllGetClassObject")))
                            : nullptr;
        IClassFactory* factory = nullptr;
        if (!get || FAILED(get(CLSID_VorlickCommands, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
            return;
        IExplorerCommand* root = nullptr;
        if (SUCCEEDED(factory->CreateInstance(nullptr, IID_IExplorerCommand, reinterpret_cast<void**>(&root)))) {
            IEnumExplorerCommand* enumerator = nullptr;
            if (SUCCEEDED(root->EnumSubCommands(&enumerator))) {
                IExplorerCommand* all[static_cast<int>(ShellCommand::Count)] {};
                ULONG fetched = 0;
                enumerator->Next(static_cast<ULONG>(ShellCommand::Count), all, &fetched);
                commands_.assign(all, all + fetched);
                enumerator->Release();
            }
            root->Release();
        }
        factory->Release();
    }
    ~ShellExtension()
    {
        for (IExplorerCommand* command : commands_)
            command->Release();
        commands_.clear();
        if (library_)
            ::FreeLibrary(library_);
        ::CoUninitialize();
    }
    ShellExtension(const ShellExtension&) = delete;
    ShellExtension& operator=(const ShellExtension&) = delete;

    bool Loaded() const { return commands_.size() == static_cast<std::size_t>(ShellCommand::Count); }
    // Its program starts are recorded in RecordedShellStarts().
    bool Recording() const { return recording_; }

    // The command invoked on the paths as the user picks it; the Mekto.exe it
    // started followed to its end.
    ContextRun Invoke(ShellCommand command, const std::vector<std::wstring>& paths, const ContextDriving& driving = {})
    {
        if (!Loaded())
            return {};
        IShellItemArray* items = ItemsOf(paths);
        if (!items)
            return {};
        const std::set<DWORD> before = ChildProgramIds();
        commands_[static_cast<std::size_t>(command)]->Invoke(items, nullptr);
        items->Release();
        DWORD id = 0;
        MektoTest::WaitUntil([&] {
            for (DWORD child : ChildProgramIds())
                if (!before.count(child))
                    id = child;
            return id != 0;
        }, 30000);
        if (!id)
            return {};
        const HANDLE handle = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                                            FALSE, id);
        if (!handle)
            return {};
        ContextRun run = FollowContextProgram(handle, id, driving);
        ::CloseHandle(handle);
        return run;
    }

private:
    static IShellItemArray* ItemsOf(const std::vector<std::wstring>& paths)
    {
        std::vector<PIDLIST_ABSOLUTE> lists;
        for (const std::wstring& path : paths) {
            PIDLIST_ABSOLUTE list = nullptr;
            if (SUCCEEDED(::SHParseDisplayName(path.c_str(), nullptr, &list, 0, nullptr)))
                lists.push_back(list);
        }
        IShellItemArray* items = nullptr;
        if (!lists.empty() && lists.size() == paths.size())
            ::SHCreateShellItemArrayFromIDLists(static_cast<UINT>(lists.size()),
                                                const_cast<PCIDLIST_ABSOLUTE_ARRAY>(lists.data()), &items);
        for (PIDLIST_ABSOLUTE list : lists)
            ::CoTaskMemFree(list);
        return items;
    }

    HMODULE library_ = nullptr;
    bool recording_ = false;
    std::vector<IExplorerCommand*> commands_;
};

} // namespace MainWindowTest
