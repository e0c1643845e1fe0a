// Times the main window's "New Archive" to ZIP: GUI::Manager::CreateArchive
// compressing a folder tree with the format's default preset, as the frame
// calls it after the new-archive dialog (the main-window mode started as
// Mekto.exe starts it, the sources a tree of the folder's children, as many
// threads as processors), against the 7z.exe of the pinned 7-Zip package
// running "a -tzip -mx5" on the same tree. The two alternate, and the one
// going first changes every round, so a changing machine load slows both
// alike. Each of our runs includes what the user waits for: scanning the
// tree into the job, the job itself, the task window closing by itself and
// the new archive opening in the window; the reopen alone is timed after it.
// Make the tree with run-compress-benchmark.sh beside this file.
//
//   ui_controllers_CompressBenchmark [--rounds=5] [--7z=<exe>] --work=<folder> <tree>
//
// 7z.exe defaults to ..\tools\7z.exe beside this program; the format and
// coder modules come from ..\bin. A new ZIP with two threads or more is
// written by the 7-Zip library when 7za.dll lies beside the running program,
// as it lies beside Mekto.exe, else by the engine's own Deflate on one
// thread: the script puts a copy beside this program, and the program says
// which of the two it measured. The settings are written to a throwaway
// registry key, removed at the end. Both archives are written to the work
// folder and tested by 7z.exe at the end; the exit code is 0 when every run
// succeeded and both archives tested good.

#include "MainWindowMode.h"

#include "commands/ArchiveManager.h"
#include "engine/Dezodora.h"
#include "platform/tests/BenchmarkSupport.h"
#include "ui/controllers/CompressRequests.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/VirtualNameSpace.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

using MektoBenchmark::Pump;
using MektoTest::Best;
using MektoTest::FileSize;
using MektoTest::Median;
using MektoTest::Now;

// The children of the folder, as the new-archive dialog lists the files and
// folders the user chose.
std::vector<std::wstring> Children(const std::wstring& folder)
{
    std::vector<std::wstring> paths;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return paths;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            paths.push_back(folder + L"\\" + name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Runs the command line with its output in a file of the work folder; the
// exit code, or -1 when it did not start.
int Run(std::wstring command, const std::wstring& log, double& seconds)
{
    SECURITY_ATTRIBUTES inherit {sizeof(inherit), nullptr, TRUE};
    HANDLE output = ::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_ALWAYS, 0, nullptr);
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = output;
    PROCESS_INFORMATION process {};
    const double start = Now();
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &process)) {
        ::CloseHandle(output);
        return -1;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    seconds = Now() - start;
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(output);
    return static_cast<int>(code);
}

struct Figures {
    std::vector<double> ours;      // CreateArchive, seconds
    std::vector<double> scan;      // building the source tree before it
    std::vector<double> reopen;    // opening the written archive alone
    std::vector<double> peer;      // 7z.exe a
    std::uint64_t oursSize = 0;
    std::uint64_t peerSize = 0;
    bool failed = false;
};

} // namespace

int main()
{
    int rerun = 0;
    if (MektoBenchmark::RunAgainUnmanaged(rerun))
        return rerun;
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    int rounds = 5;
    const std::wstring programFolder = MektoTest::ProgramFolder();
    std::wstring peer = programFolder + L"..\\tools\\7z.exe";
    std::wstring work;
    std::wstring tree;
    for (int index = 1; index < argc; ++index) {
        if (std::wcsncmp(argv[index], L"--rounds=", 9) == 0)
            rounds = std::max(1, _wtoi(argv[index] + 9));
        else if (std::wcsncmp(argv[index], L"--7z=", 5) == 0)
            peer = argv[index] + 5;
        else if (std::wcsncmp(argv[index], L"--work=", 7) == 0)
            work = argv[index] + 7;
        else
            tree = argv[index];
    }
    if (tree.empty() || work.empty()) {
        std::fwprintf(stderr, L"usage: %ls [--rounds=5] [--7z=<exe>] --work=<folder> <tree>\n", argv[0]);
        return 2;
    }
    while (!tree.empty() && tree.back() == L'\\')
        tree.pop_back();
    ::CreateDirectoryW(work.c_str(), nullptr);
    const std::wstring ours = work + L"\\ours.zip";
    const std::wstring theirs = work + L"\\peer.zip";
    const std::wstring log = work + L"\\7z.log";

    SYSTEM_INFO system {};
    ::GetSystemInfo(&system);
    const std::int32_t threads = std::max<std::int32_t>(1, static_cast<std::int32_t>(system.dwNumberOfProcessors));

    MektoBenchmark::MainWindowMode mode(L"compress-benchmark");
    if (!mode.Start(programFolder + L"..\\bin")) {
        std::fprintf(stderr, "the main-window mode did not start\n");
        return 1;
    }
    GUI::Manager& controller = mode.Controller();
    const std::int32_t zip = mode.Archives().GetEngine()->GetFormats().FindByName(L"zip");
    const std::vector<std::wstring> sources = Children(tree);
    std::printf("tree %ls: %zu top-level items; %d threads; %d rounds\n", tree.c_str(), sources.size(),
                static_cast<int>(threads), rounds);
    const bool library = ::GetFileAttributesW((programFolder + L"7za.dll").c_str()) != INVALID_FILE_ATTRIBUTES;
    std::printf("our ZIP is written by %s\n",
                library ? "the 7-Zip library beside the program, as Mekto.exe writes it"
                        : "the engine's own Deflate on one thread (no 7za.dll beside the program)");

    Figures figures;
    auto runOurs = [&](int round) {
        controller.CloseArchive();
        ::DeleteFileW(ours.c_str());
        double start = Now();
        VirtualNameSpace root;
        for (const std::wstring& path : sources) {
            auto* node = new VirtualNameSpace(&root, path, 0, nullptr);
            if (!Base::IsSuccess(BaseNameSpace::AddChild(node, &root))) {
                delete node;
                continue;
            }
            if (node->IsFolder())
                node->Load(BaseNameSpace::kAllKinds, true);
        }
        figures.scan.push_back(Now() - start);
        CompressRequest request;
        request.targetPath = ours;
        request.format = zip;
        request.sources = &root;
        request.threads = threads;
        start = Now();
        const Base::ResultWord result = controller.CreateArchive(request);
        const double seconds = Now() - start;
        Pump();
        if (!Base::IsSuccess(result) || !controller.IsArchiveOpen()) {
            std::printf("round %d, CreateArchive: failed with 0x%08X\n", round, static_cast<unsigned>(result));
            figures.failed = true;
            return;
        }
        figures.ours.push_back(seconds);
        figures.oursSize = FileSize(ours);
        controller.CloseArchive();
        start = Now();
        controller.OpenArchive(ours, nullptr);
        figures.reopen.push_back(Now() - start);
        Pump();
        std::printf("round %d, CreateArchive: %.3f s (tree scan before it %.3f s, reopen alone %.3f s)\n", round,
                    seconds, figures.scan.back(), figures.reopen.back());
    };
    auto runPeer = [&](int round) {
        ::DeleteFileW(theirs.c_str());
        double seconds = 0;
        const int code =
            Run(L"\"" + peer + L"\" a -tzip -mx5 -bd -bso0 -bsp0 \"" + theirs + L"\" \"" + tree + L"\\*\"", log, seconds);
        if (code != 0) {
            std::printf("round %d, 7z.exe a: exit code %d (see %ls)\n", round, code, log.c_str());
            figures.failed = true;
            return;
        }
        figures.peer.push_back(seconds);
        figures.peerSize = FileSize(theirs);
        std::printf("round %d, 7z.exe a -tzip -mx5: %.3f s\n", round, seconds);
    };

    for (int round = 1; round <= rounds; ++round) {
        if (round % 2 == 0) {
            runPeer(round);
            runOurs(round);
        } else {
            runOurs(round);
            runPeer(round);
        }
        std::fflush(stdout);
    }
    controller.CloseArchive();

    // Both archives are read back by the peer, outside the timing.
    bool tested = true;
    for (const std::wstring& archive : {ours, theirs}) {
        double seconds = 0;
        const int code = Run(L"\"" + peer + L"\" t -bd -bso0 -bsp0 \"" + archive + L"\"", log, seconds);
        std::printf("7z.exe t %ls: %s\n", archive.c_str(), code == 0 ? "ok" : "FAILED");
        tested = tested && code == 0;
    }

    const double oursMedian = Median(figures.ours);
    const double peerMedian = Median(figures.peer);
    std::printf("\nmedian (best) of %d rounds\n", rounds);
    std::printf("  %-44s %8.3f s (%.3f s)  %12llu bytes\n", "CreateArchive to ZIP, default preset", oursMedian,
                Best(figures.ours), static_cast<unsigned long long>(figures.oursSize));
    std::printf("  %-44s %8.3f s (%.3f s)\n", "  of it: reopening the archive alone", Median(figures.reopen),
                Best(figures.reopen));
    std::printf("  %-44s %8.3f s (%.3f s)\n", "  before it: scanning the tree", Median(figures.scan),
                Best(figures.scan));
    std::printf("  %-44s %8.3f s (%.3f s)  %12llu bytes\n", "7z.exe a -tzip -mx5", peerMedian, Best(figures.peer),
                static_cast<unsigned long long>(figures.peerSize));
    if (peerMedian > 0 && figures.peerSize > 0)
        std::printf("ours / 7z.exe: time %.2f, size %.3f\n", oursMedian / peerMedian,
                    static_cast<double>(figures.oursSize) / static_cast<double>(figures.peerSize));
    ::DeleteFileW(ours.c_str());
    ::DeleteFileW(theirs.c_str());
    ::DeleteFileW(log.c_str());
    return figures.failed || !tested ? 1 : 0;
}
