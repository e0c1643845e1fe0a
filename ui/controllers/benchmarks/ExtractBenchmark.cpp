// Times the main window's "Extract All": GUI::Manager::ExtractAll of the open
// archive into a new folder, with the processing dialog up as the frame
// shows it (the main-window mode started as Mekto.exe starts it), against the
// 7z.exe of the pinned 7-Zip package running "x" on the same archive. Three
// archives are made on the spot: one of many small files and one of a few
// large ones, both ZIP with Deflate, and the small files again as a solid 7z
// (LZMA2), all written by 7z.exe itself so that neither side reads its own
// writing. The runs alternate, and the one going
// first changes every round. While ExtractAll runs, the window messages this
// thread handles are counted (the posted ones it takes off its queue and
// the sent ones its windows get): the processing dialog's updates should
// cost a steady, modest rate, not one message per entry and not none.
// Every tree we write is compared with 7z.exe's by name, size and CRC-32.
//
//   ui_controllers_ExtractBenchmark [--rounds=3] [--files=2000] [--size=64M]
//                                   [--timeout=600] [--7z=<exe>] [--only=<label part>]
//
// 7z.exe defaults to ..\tools\7z.exe beside this program; the format and
// coder modules come from ..\bin. Everything is made in a folder of this
// process's temporary folder (on the prefix's drive C:, where volume queries
// work) and removed at the end. Settings go to a throwaway registry key.
// --only keeps the archives whose label holds the text (such as "small").
// The exit code is 0 when every run succeeded and every tree matched.

#include "MainWindowMode.h"

#include "platform/tests/BenchmarkSupport.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using MektoBenchmark::Pump;
using namespace MektoTest;

// ---- messages handled during one extraction ---------------------------------

struct MessageCount {
    std::uint64_t posted = 0; // taken off the queue (GetMessage, PeekMessage with PM_REMOVE)
    std::uint64_t sent = 0;   // handed to a window procedure by SendMessage
};

MessageCount g_counted;

LRESULT CALLBACK CountPosted(int code, WPARAM removal, LPARAM message)
{
    if (code == HC_ACTION && removal == PM_REMOVE)
        ++g_counted.posted;
    return ::CallNextHookEx(nullptr, code, removal, message);
}

LRESULT CALLBACK CountSent(int code, WPARAM fromThisThread, LPARAM message)
{
    if (code == HC_ACTION)
        ++g_counted.sent;
    return ::CallNextHookEx(nullptr, code, fromThisThread, message);
}

// Counts the messages of this thread while it lives.
class MessageCounter {
public:
    MessageCounter()
    {
        g_counted = {};
        const DWORD thread = ::GetCurrentThreadId();
        posted_ = ::SetWindowsHookExW(WH_GETMESSAGE, CountPosted, nullptr, thread);
        sent_ = ::SetWindowsHookExW(WH_CALLWNDPROC, CountSent, nullptr, thread);
    }
    ~MessageCounter()
    {
        if (posted_)
            ::UnhookWindowsHookEx(posted_);
        if (sent_)
            ::UnhookWindowsHookEx(sent_);
    }
    MessageCounter(const MessageCounter&) = delete;
    MessageCounter& operator=(const MessageCounter&) = delete;
    bool Hooked() const { return posted_ && sent_; }

private:
    HHOOK posted_ = nullptr;
    HHOOK sent_ = nullptr;
};

// ---- the archives ---------------------------------------------------------------

struct Work {
    std::wstring label;
    std::wstring archive;
    Tree reference; // 7z.exe's first tree
    bool haveReference = false;
    Series ours;
    Series peer;
    std::vector<double> messagesPerSecond;
    std::vector<double> postedPerSecond;
};

// `total` bytes of text in eight files.
bool MakeLargeFiles(const std::wstring& folder, std::uint64_t total)
{
    MakeFolders(folder);
    TextMaker maker(42);
    const std::uint64_t each = total / 8;
    for (int index = 0; index < 8; ++index) {
        const std::uint64_t size = index == 7 ? total - each * 7 : each;
        if (!WriteMadeFile(folder + L"\\part" + std::to_wstring(index) + L".bin", size, maker))
            return false;
    }
    return true;
}

} // namespace

int main()
{
    int rerun = 0;
    if (MektoBenchmark::RunAgainUnmanaged(rerun))
        return rerun;
    const BenchmarkArguments arguments;
    const int rounds = arguments.Rounds();
    const std::uint64_t fileCount = arguments.Size(L"files", L"2000");
    const std::uint64_t largeSize = arguments.Size(L"size", L"64M");
    const double timeout = arguments.Timeout(L"600");
    const std::wstring peer = arguments.Peer();
    const std::wstring only = arguments.Text(L"only", L"");
    if (fileCount == 0 || largeSize == 0) {
        std::fwprintf(stderr, L"usage: %ls [--rounds=3] [--files=2000] [--size=64M] [--timeout=600] [--7z=<exe>]\n",
                      arguments.ProgramName());
        return 2;
    }

    const std::wstring scratch = MakeScratchFolder(L"mk-extract-bench");
    const std::wstring log = scratch + L"\\7z.log";
    std::vector<Work> works(3);
    works[0].label = std::to_wstring(fileCount) + L" small files";
    works[0].archive = scratch + L"\\small.zip";
    works[1].label = std::to_wstring(fileCount) + L" small files, solid 7z";
    works[1].archive = scratch + L"\\small.7z";
    works[2].label = std::to_wstring(largeSize >> 20) + L" MiB in 8 files";
    works[2].archive = scratch + L"\\large.zip";
    std::printf("making the archives in %ls\n", scratch.c_str());
    std::fflush(stdout);
    const auto wanted = [&](const Work& work) { return only.empty() || work.label.find(only) != std::wstring::npos; };
    bool allGood = MakeSmallFiles(scratch + L"\\small", fileCount, 200, 12000, 41) &&
                   (!wanted(works[2]) || MakeLargeFiles(scratch + L"\\large", largeSize));
    struct Making {
        const wchar_t* folder;
        Work* work;
        const wchar_t* switches;
    };
    for (const Making& making : {Making {L"small", &works[0], L"-tzip -mm=Deflate -mx5"},
                                 Making {L"small", &works[1], L"-t7z -m0=LZMA2 -ms=on -mx5"},
                                 Making {L"large", &works[2], L"-tzip -mm=Deflate -mx5"}}) {
        if (!allGood)
            break;
        if (!wanted(*making.work))
            continue;
        const RunResult made = RunProcess(L"\"" + peer + L"\" a " + making.switches + L" -bd -bso0 -bsp0 \"" +
                                              making.work->archive + L"\" \"" + scratch + L"\\" + making.folder +
                                              L"\\*\"",
                                          log, timeout);
        const std::wstring problem = ProblemOf(made, L"7z.exe a");
        if (!problem.empty()) {
            std::printf("cannot make %ls: %ls\n", making.work->archive.c_str(), problem.c_str());
            allGood = false;
        }
    }
    RemoveTree(scratch + L"\\small");
    RemoveTree(scratch + L"\\large");
    if (!allGood) {
        RemoveTree(scratch);
        return 1;
    }

    {
        MektoBenchmark::MainWindowMode mode(L"extract-benchmark");
        if (!mode.Start(arguments.Folder() + L"..\\bin")) {
            std::fprintf(stderr, "the main-window mode did not start\n");
            RemoveTree(scratch);
            return 1;
        }
        GUI::Manager& controller = mode.Controller();
        mode.Settings().SetBool(Option::ScanVirusOnExtracting, 0);
        mode.Settings().SetBool(Option::OpenFolderAfterExtract, 0);

        for (Work& work : works) {
            if (!wanted(work))
                continue;
            std::printf("\n%ls: %ls, %llu bytes\n", work.label.c_str(), work.archive.c_str(),
                        static_cast<unsigned long long>(FileSize(work.archive)));
            if (controller.OpenArchive(work.archive, nullptr) != 1) {
                std::printf("  the main window cannot open it\n");
                allGood = false;
                continue;
            }
            Pump();
            const std::wstring oursOut = scratch + L"\\ours";
            const std::wstring peerOut = scratch + L"\\peer";
            work.ours.label = L"ExtractAll, processing dialog";
            work.peer.label = L"7z.exe x";
            std::vector<Tree> pending;

            auto runOurs = [&](int round) {
                RemoveTree(oursOut);
                double seconds = 0;
                Base::ResultWord result = 0;
                MessageCount counted;
                {
                    const MessageCounter counter;
                    const double start = Now();
                    result = controller.ExtractAll(oursOut + L"\\", false, false);
                    seconds = Now() - start;
                    counted = g_counted;
                    if (!counter.Hooked())
                        counted = {};
                }
                Pump();
                if (!Base::IsSuccess(result)) {
                    std::printf("round %d, ExtractAll: failed with 0x%08X\n", round, static_cast<unsigned>(result));
                    ++work.ours.failures;
                    allGood = false;
                    return;
                }
                work.ours.seconds.push_back(seconds);
                const double total = double(counted.posted + counted.sent);
                work.messagesPerSecond.push_back(total / seconds);
                work.postedPerSecond.push_back(double(counted.posted) / seconds);
                std::printf("round %d, ExtractAll: %.3f s, %llu messages (%llu posted, %llu sent), %.0f per second\n",
                            round, seconds, static_cast<unsigned long long>(counted.posted + counted.sent),
                            static_cast<unsigned long long>(counted.posted),
                            static_cast<unsigned long long>(counted.sent), total / seconds);
                pending.push_back(ReadTree(oursOut));
            };
            auto runPeer = [&](int round) {
                RemoveTree(peerOut);
                const RunResult run = RunProcess(L"\"" + peer + L"\" x -y -bd -bso0 -bsp0 \"-o" + peerOut + L"\" \"" +
                                                     work.archive + L"\"",
                                                 log, timeout);
                const std::wstring problem = ProblemOf(run, L"7z.exe x");
                if (!problem.empty()) {
                    std::printf("round %d, 7z.exe x: %ls\n", round, problem.c_str());
                    ++work.peer.failures;
                    allGood = false;
                    return;
                }
                work.peer.seconds.push_back(run.seconds);
                std::printf("round %d, 7z.exe x: %.3f s\n", round, run.seconds);
                if (!work.haveReference) {
                    work.reference = ReadTree(peerOut);
                    work.haveReference = true;
                }
            };
            Alternate(rounds, {runOurs, runPeer});
            for (const Tree& tree : pending) {
                const std::wstring differences = CompareTrees(work.reference, tree);
                if (!differences.empty()) {
                    std::printf("  our tree differs from 7z.exe's:\n%ls", differences.c_str());
                    work.ours.notes = L"tree differs";
                    allGood = false;
                }
            }
            char rate[96];
            std::snprintf(rate, sizeof(rate), "%.0f messages/s (%.0f posted/s)", Median(work.messagesPerSecond),
                          Median(work.postedPerSecond));
            if (work.ours.notes.empty())
                work.ours.notes = std::wstring(rate, rate + std::char_traits<char>::length(rate));
            work.peer.notes = std::to_wstring(work.reference.files) + L" files, " +
                              std::to_wstring(work.reference.bytes) + L" bytes";
            controller.CloseArchive();
            Pump();
            RemoveTree(oursOut);
            RemoveTree(peerOut);
        }
    }

    PrintSeriesTableHead(rounds);
    for (const Work& work : works)
        if (wanted(work))
            PrintSeriesTable(work.label, work.reference.bytes, work.reference.files, {&work.ours, &work.peer});
    std::printf(allGood ? "\nevery run succeeded and every tree matched 7z.exe's\n"
                        : "\nSOME RUNS FAILED OR TREES DIFFER (see above)\n");
    RemoveTree(scratch);
    return allGood ? 0 : 1;
}
