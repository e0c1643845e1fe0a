// Times opening a large ZIP in the main window: Mekto.exe started on the
// archive, as the shell starts it, from the start of the process until its
// list holds a row for every entry, against "7z.exe l" of the pinned 7-Zip
// package listing the same archive, both from process start to the end of
// the work. The runs alternate and the one going first changes every round.
// For both, the peak working set and the peak committed memory of the
// process are read (PROCESS_MEMORY_COUNTERS) when the work is done. For
// Mekto.exe it also notes when the list first showed rows.
//
// The archive is written here: `--entries` stored files of a few bytes each,
// all in the archive's top folder (so the list shows every one of them),
// their names spread over a handful of extensions.
//
//   ui_controllers_OpenBenchmark [--rounds=3] [--entries=65000] [--timeout=120]
//                                [--mekto=<exe>] [--7z=<exe>] [--earlier=<exe>]
//
// Mekto.exe defaults to ..\bin\Mekto.exe and 7z.exe to ..\tools\7z.exe beside
// this program. --earlier names a second Mekto.exe (an earlier build, put in
// the same program folder) that takes its turns beside the two. The archive is made in a folder of this process's temporary
// folder and removed at the end. The exit code is 0 when every run ended
// with every row shown.

#include "platform/tests/BenchmarkSupport.h"

#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;

// ---- the archive ------------------------------------------------------------------

void Put16(std::vector<unsigned char>& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void Put32(std::vector<unsigned char>& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A ZIP of `count` stored files in its top folder.
bool WriteArchive(const std::wstring& path, unsigned count)
{
    static const char* const extensions[] = {"txt", "jpg", "doc", "png", "c", "h", "xml", "pdf", "dat", "html"};
    std::vector<unsigned char> local;
    std::vector<unsigned char> central;
    local.reserve(std::size_t(count) * 64);
    central.reserve(std::size_t(count) * 80);
    constexpr unsigned kDosTime = (10u << 11) | (30u << 5);
    constexpr unsigned kDosDate = ((2026u - 1980u) << 9) | (12u << 5) | 17u;
    for (unsigned index = 0; index < count; ++index) {
        char name[64];
        const int nameLength = std::snprintf(name, sizeof(name), "file%06u.%s", index, extensions[index % 10]);
        char data[32];
        const int dataLength = std::snprintf(data, sizeof(data), "entry %u\n", index);
        const std::uint32_t crc = Base::Crc32Update(0, data, std::size_t(dataLength));
        const std::uint32_t offset = static_cast<std::uint32_t>(local.size());
        Put32(local, 0x04034B50);
        Put16(local, 10);
        Put16(local, 0);
        Put16(local, 0);
        Put16(local, kDosTime);
        Put16(local, kDosDate);
        Put32(local, crc);
        Put32(local, std::uint32_t(dataLength));
        Put32(local, std::uint32_t(dataLength));
        Put16(local, unsigned(nameLength));
        Put16(local, 0);
        local.insert(local.end(), name, name + nameLength);
        local.insert(local.end(), data, data + dataLength);

        Put32(central, 0x02014B50);
        Put16(central, 20);
        Put16(central, 10);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, kDosTime);
        Put16(central, kDosDate);
        Put32(central, crc);
        Put32(central, std::uint32_t(dataLength));
        Put32(central, std::uint32_t(dataLength));
        Put16(central, unsigned(nameLength));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0x20);
        Put32(central, offset);
        central.insert(central.end(), name, name + nameLength);
    }
    const std::uint32_t centralOffset = static_cast<std::uint32_t>(local.size());
    std::vector<unsigned char> end;
    Put32(end, 0x06054B50);
    Put16(end, 0);
    Put16(end, 0);
    // Up to 65,535 entries fit the classic end record; more would need ZIP64.
    Put16(end, count);
    Put16(end, count);
    Put32(end, static_cast<std::uint32_t>(central.size()));
    Put32(end, centralOffset);
    Put16(end, 0);

    const Base::UniqueHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    for (const auto* part : {&local, &central, &end}) {
        if (!::WriteFile(file.get(), part->data(), DWORD(part->size()), &written, nullptr) || written != part->size())
            return false;
    }
    return true;
}

// ---- the runs -----------------------------------------------------------------------

struct Memory {
    double workingSetMiB = 0;
    double committedMiB = 0;
};

Memory MemoryOf(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS counters {};
    counters.cb = sizeof(counters);
    Memory memory;
    if (::K32GetProcessMemoryInfo(process, &counters, sizeof(counters))) {
        memory.workingSetMiB = double(counters.PeakWorkingSetSize) / 1048576.0;
        memory.committedMiB = double(counters.PeakPagefileUsage) / 1048576.0;
    }
    return memory;
}

struct WindowSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK MatchFrame(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t className[64] {};
    ::GetClassNameW(window, className, 64);
    if (process == search->process && std::wcscmp(className, L"MektoClass") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK MatchList(HWND window, LPARAM parameter)
{
    wchar_t className[64] {};
    ::GetClassNameW(window, className, 64);
    if (std::wcscmp(className, WC_LISTVIEWW) == 0) {
        *reinterpret_cast<HWND*>(parameter) = window;
        return FALSE;
    }
    return TRUE;
}

struct Run {
    bool ok = false;
    double seconds = 0;
    double firstRows = 0; // Mekto.exe: when the list first had rows
    Memory memory;
    std::wstring problem;
};

// Mekto.exe on the archive, until its list holds `rows` rows.
Run RunMekto(const std::wstring& program, const std::wstring& archive, LONG_PTR rows, double timeout)
{
    Run run;
    std::wstring command = L"\"" + program + L"\" \"" + archive + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    const double start = Now();
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        run.problem = L"Mekto.exe did not start";
        return run;
    }
    const Base::UniqueHandle processHandle(process.hProcess);
    const Base::UniqueHandle threadHandle(process.hThread);
    HWND frame = nullptr;
    HWND list = nullptr;
    LONG_PTR shown = 0;
    while (Now() - start < timeout) {
        if (::WaitForSingleObject(process.hProcess, 2) == WAIT_OBJECT_0) {
            run.problem = L"Mekto.exe ended before its list was full";
            return run;
        }
        if (!frame) {
            WindowSearch search {process.dwProcessId, nullptr};
            ::EnumWindows(MatchFrame, reinterpret_cast<LPARAM>(&search));
            frame = search.found;
        }
        if (frame && !list)
            ::EnumChildWindows(frame, MatchList, reinterpret_cast<LPARAM>(&list));
        if (!list)
            continue;
        DWORD_PTR count = 0;
        if (!::SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 50, &count))
            continue;
        shown = LONG_PTR(count);
        if (shown > 0 && run.firstRows == 0)
            run.firstRows = Now() - start;
        if (shown >= rows)
            break;
    }
    run.seconds = Now() - start;
    run.memory = MemoryOf(process.hProcess);
    if (shown < rows)
        run.problem = L"the list showed " + std::to_wstring(shown) + L" rows at the time-out";
    run.ok = run.problem.empty();
    if (frame)
        ::PostMessageW(frame, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(process.hProcess, 15000) != WAIT_OBJECT_0)
        ::TerminateProcess(process.hProcess, 1);
    return run;
}

// "7z.exe l" on the archive, its listing into a file (Wine writes to NUL one
// slow call per line).
Run RunPeer(const std::wstring& program, const std::wstring& archive, const std::wstring& listing, double timeout)
{
    Run run;
    SECURITY_ATTRIBUTES inherit {sizeof(inherit), nullptr, TRUE};
    const Base::UniqueHandle output(::CreateFileW(listing.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (!output) {
        run.problem = L"cannot write the listing";
        return run;
    }
    std::wstring command = L"\"" + program + L"\" l \"" + archive + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = output.get();
    PROCESS_INFORMATION process {};
    const double start = Now();
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &process)) {
        run.problem = L"7z.exe did not start";
        return run;
    }
    const Base::UniqueHandle processHandle(process.hProcess);
    const Base::UniqueHandle threadHandle(process.hThread);
    // Wine forgets the counters of a process that has ended: they are read
    // while it runs, the largest kept.
    while (::WaitForSingleObject(process.hProcess, 1) != WAIT_OBJECT_0) {
        const Memory now = MemoryOf(process.hProcess);
        run.memory.workingSetMiB = std::max(run.memory.workingSetMiB, now.workingSetMiB);
        run.memory.committedMiB = std::max(run.memory.committedMiB, now.committedMiB);
        if (Now() - start > timeout) {
            ::TerminateProcess(process.hProcess, 1);
            run.problem = L"7z.exe l did not end within the time-out";
            return run;
        }
    }
    run.seconds = Now() - start;
    const Memory last = MemoryOf(process.hProcess);
    run.memory.workingSetMiB = std::max(run.memory.workingSetMiB, last.workingSetMiB);
    run.memory.committedMiB = std::max(run.memory.committedMiB, last.committedMiB);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    if (code != 0)
        run.problem = L"7z.exe l ended with exit code " + std::to_wstring(code);
    run.ok = run.problem.empty();
    return run;
}

struct Figures {
    std::vector<double> seconds;
    std::vector<double> firstRows;
    std::vector<double> workingSet;
    std::vector<double> committed;
    int failures = 0;

    void Add(const Run& run)
    {
        if (!run.ok) {
            ++failures;
            return;
        }
        seconds.push_back(run.seconds);
        firstRows.push_back(run.firstRows);
        workingSet.push_back(run.memory.workingSetMiB);
        committed.push_back(run.memory.committedMiB);
    }
};

} // namespace

int main()
{
    const BenchmarkArguments arguments;
    const int rounds = arguments.Rounds();
    const unsigned entries = static_cast<unsigned>(arguments.Size(L"entries", L"65000"));
    const double timeout = arguments.Timeout(L"120");
    const std::wstring earlierProgram = arguments.Text(L"earlier", L"");
    if (entries == 0 || entries > 65535) {
        std::fwprintf(stderr, L"usage: %ls [--rounds=3] [--entries=65000 (at most 65535)] [--timeout=120] "
                              L"[--mekto=<exe>] [--7z=<exe>]\n",
                      arguments.ProgramName());
        return 2;
    }

    // The association question would otherwise wait for an answer at start.
    const RestoredValue rule(L"Software\\Quorbel\\Mekto\\Config", L"ExtensionCheckRule");
    rule.SetDword(2);
    const RestoredValue recent(L"Software\\Quorbel\\Mekto\\MRUOpen", L"MRU 1");
    // Under Wine the program's windows are not handed to a window manager, as
    // the other program benchmarks do: the virtual display has none, and Wine
    // waits two seconds for one each time a window is hidden (the open's
    // progress window), a wait no desktop has and 7z.exe never pays.
    const RestoredValue unmanaged(L"Software\\Wine\\AppDefaults\\Mekto.exe\\X11 Driver", L"Managed");
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        unmanaged.SetString(L"N");

    const std::wstring scratch = MakeScratchFolder(L"mk-open-bench");
    const std::wstring archive = scratch + L"\\many.zip";
    if (!WriteArchive(archive, entries)) {
        std::fprintf(stderr, "cannot write %ls\n", archive.c_str());
        RemoveTree(scratch);
        return 1;
    }
    std::printf("%ls: %u entries, %llu bytes\n", archive.c_str(), entries,
                static_cast<unsigned long long>(FileSize(archive)));

    Figures ours;
    Figures earlier;
    Figures peer;
    bool allGood = true;
    const auto runMekto = [&](int round, const std::wstring& program, const wchar_t* label, Figures& figures) {
        const Run run = RunMekto(program, archive, LONG_PTR(entries), timeout);
        figures.Add(run);
        if (run.ok)
            std::printf("round %d, %ls: %.3f s (first rows at %.3f s), peak working set %.1f MiB, "
                        "peak committed %.1f MiB\n",
                        round, label, run.seconds, run.firstRows, run.memory.workingSetMiB, run.memory.committedMiB);
        else
            std::printf("round %d, %ls: %ls\n", round, label, run.problem.c_str());
        allGood = allGood && run.ok;
    };
    std::vector<std::function<void(int)>> contestants {
        [&](int round) { runMekto(round, arguments.Mekto(), L"Mekto.exe", ours); },
        [&](int round) {
            // A listing of its own each round: the one before may still be
            // held open by the console host of the run that wrote it.
            const std::wstring listing = scratch + L"\\listing" + std::to_wstring(round) + L".txt";
            const Run run = RunPeer(arguments.Peer(), archive, listing, timeout);
            peer.Add(run);
            if (run.ok)
                std::printf("round %d, 7z.exe l: %.3f s, peak working set %.1f MiB, peak committed %.1f MiB\n", round,
                            run.seconds, run.memory.workingSetMiB, run.memory.committedMiB);
            else
                std::printf("round %d, 7z.exe l: %ls\n", round, run.problem.c_str());
            allGood = allGood && run.ok;
        },
    };
    if (!earlierProgram.empty())
        contestants.push_back([&](int round) { runMekto(round, earlierProgram, L"earlier Mekto.exe", earlier); });
    Alternate(rounds, contestants);

    const auto ratio = [](double mine, double theirs) { return theirs > 0 ? mine / theirs : 0.0; };
    std::printf("\nmedians of %d rounds, %u entries\n", rounds, entries);
    std::printf("| program | wall s | first rows s | peak working set MiB | peak committed MiB | failed |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    std::printf("| Mekto.exe (all rows listed) | %.3f | %.3f | %.1f | %.1f | %d |\n", Median(ours.seconds),
                Median(ours.firstRows), Median(ours.workingSet), Median(ours.committed), ours.failures);
    if (!earlierProgram.empty())
        std::printf("| earlier Mekto.exe (all rows listed) | %.3f | %.3f | %.1f | %.1f | %d |\n",
                    Median(earlier.seconds), Median(earlier.firstRows), Median(earlier.workingSet),
                    Median(earlier.committed), earlier.failures);
    std::printf("| 7z.exe l | %.3f | - | %.1f | %.1f | %d |\n", Median(peer.seconds), Median(peer.workingSet),
                Median(peer.committed), peer.failures);
    std::printf("ratios to 7z.exe: time %.2f, peak working set %.2f, peak committed %.2f\n",
                ratio(Median(ours.seconds), Median(peer.seconds)),
                ratio(Median(ours.workingSet), Median(peer.workingSet)),
                ratio(Median(ours.committed), Median(peer.committed)));
    RemoveTree(scratch);
    return allGood ? 0 : 1;
}
