// Times "Extract here" from File Explorer's menu as the user waits for it:
// the shell extension's "extract" request section (its usage tag, the
// archive, the folder) and "Mekto.exe /context <name>" run to the process's
// end, against the 7z.exe of the pinned 7-Zip package running "x" on the
// same archive into a folder of its own. Three ZIP archives are made on the
// spot by 7z.exe (Deflate), so that neither side reads its own writing: one
// of a single 1 KiB file (what starting the program costs), one of many
// small files and one holding a single large file. The runs
// alternate, and the one going first changes every round. Every tree
// Mekto.exe writes is compared with 7z.exe's by name, size and CRC-32.
//
//   ui_controllers_ContextExtractBenchmark [--rounds=3] [--files=50000]
//       [--size=1G] [--timeout=1800] [--mekto=<exe>] [--7z=<exe>]
//
// --files and --size set the two larger archives (a quick run: --files=500
// --size=16M). Mekto.exe defaults to ..\bin\Mekto.exe and 7z.exe to
// ..\tools\7z.exe beside this program. Everything is made in a folder of this
// process's temporary folder (on the prefix's drive C:) and removed at the
// end; the few settings Mekto.exe needs for an unattended run are set in the
// prefix's registry and put back. The exit code is 0 when every run ended by
// itself and every tree matched.

#include "ContextRequestRun.h"

#include "platform/tests/BenchmarkSupport.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;

struct Work {
    std::wstring label;
    std::wstring archive;
    Tree reference; // 7z.exe's first tree
    bool haveReference = false;
    Series ours;
    Series peer;
};

} // namespace

int main()
{
    const BenchmarkArguments arguments;
    const int rounds = arguments.Rounds();
    const std::uint64_t fileCount = arguments.Size(L"files", L"50000");
    const std::uint64_t largeSize = arguments.Size(L"size", L"1G");
    const double timeout = arguments.Timeout(L"1800");
    const std::wstring mekto = arguments.Mekto();
    const std::wstring peer = arguments.Peer();
    if (fileCount == 0 || largeSize == 0) {
        std::fwprintf(stderr,
                      L"usage: %ls [--rounds=3] [--files=50000] [--size=1G] [--timeout=1800] [--mekto=<exe>] "
                      L"[--7z=<exe>]\n",
                      arguments.ProgramName());
        return 2;
    }

    const std::wstring scratch = MakeScratchFolder(L"mk-context-extract-bench");
    const std::wstring log = scratch + L"\\programs.log";
    std::vector<Work> works(3);
    works[0].label = L"one file of 1 KiB (start-up)";
    works[0].archive = scratch + L"\\tiny.zip";
    works[1].label = std::to_wstring(fileCount) + L" small files";
    works[1].archive = scratch + L"\\small.zip";
    works[2].label = L"one file of " + std::to_wstring(largeSize >> 20) + L" MiB";
    works[2].archive = scratch + L"\\large.zip";
    std::printf("making the archives in %ls\n", scratch.c_str());
    std::fflush(stdout);
    const double making = Now();
    TextMaker maker(79);
    MakeFolders(scratch + L"\\tiny");
    MakeFolders(scratch + L"\\large");
    bool allGood = WriteMadeFile(scratch + L"\\tiny\\tiny.txt", 1024, maker) &&
                   MakeSmallFiles(scratch + L"\\small", fileCount, 100, 4096, 79) &&
                   WriteMadeFile(scratch + L"\\large\\large.log", largeSize, maker);
    for (const auto& [folder, work] : {std::pair {L"tiny", &works[0]}, std::pair {L"small", &works[1]},
                                       std::pair {L"large", &works[2]}}) {
        if (!allGood)
            break;
        const RunResult made = RunProcess(L"\"" + peer + L"\" a -tzip -mm=Deflate -mx5 -bd -bso0 -bsp0 \"" +
                                              work->archive + L"\" \"" + scratch + L"\\" + folder + L"\\*\"",
                                          log, timeout);
        const std::wstring problem = ProblemOf(made, L"7z.exe a");
        if (!problem.empty()) {
            std::printf("cannot make %ls: %ls\n", work->archive.c_str(), problem.c_str());
            allGood = false;
        }
        RemoveTree(scratch + L"\\" + folder);
    }
    std::printf("made in %.1f s\n", Now() - making);
    if (!allGood) {
        RemoveTree(scratch);
        return 1;
    }

    {
        const MektoBenchmark::ContextSettings settings;
        for (Work& work : works) {
            std::printf("\n%ls: %ls, %llu bytes\n", work.label.c_str(), work.archive.c_str(),
                        static_cast<unsigned long long>(FileSize(work.archive)));
            const std::wstring oursOut = scratch + L"\\ours";
            const std::wstring peerOut = scratch + L"\\peer";
            work.ours.label = L"Mekto.exe /context, \"extract\"";
            work.peer.label = L"7z.exe x";
            int mismatches = 0;

            auto runOurs = [&](int round) {
                RemoveTree(oursOut);
                ::CreateDirectoryW(oursOut.c_str(), nullptr);
                // What "Extract here" hands over (the folder with its
                // backslash, the usage tag of the command).
                const MektoBenchmark::ContextOutcome outcome = MektoBenchmark::RunContextRequest(
                    mekto, L"extract", oursOut + L"\\", {work.archive}, {L"Qvt1215_002"}, log, timeout);
                if (!outcome.problem.empty()) {
                    std::printf("round %d, Mekto.exe: %.3f s, %ls\n", round, outcome.run.seconds,
                                outcome.problem.c_str());
                    ++work.ours.failures;
                    allGood = false;
                    return;
                }
                work.ours.seconds.push_back(outcome.run.seconds);
                std::printf("round %d, Mekto.exe /context: %.3f s\n", round, outcome.run.seconds);
                if (!work.haveReference)
                    return;
                const std::wstring differences = CompareTrees(work.reference, ReadTree(oursOut));
                if (!differences.empty()) {
                    std::printf("  the tree differs from 7z.exe's:\n%ls", differences.c_str());
                    ++mismatches;
                    allGood = false;
                }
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
                if (work.haveReference)
                    return;
                work.reference = ReadTree(peerOut);
                work.haveReference = true;
                // Our first tree, written before this one, is compared now.
                const std::wstring differences = CompareTrees(work.reference, ReadTree(oursOut));
                if (!work.ours.seconds.empty() && !differences.empty()) {
                    std::printf("  our tree differs from 7z.exe's:\n%ls", differences.c_str());
                    ++mismatches;
                    allGood = false;
                }
            };
            Alternate(rounds, {runOurs, runPeer});
            if (mismatches)
                work.ours.notes = std::to_wstring(mismatches) + L" trees differ";
            work.peer.notes = std::to_wstring(work.reference.files) + L" files, " +
                              std::to_wstring(work.reference.bytes) + L" bytes";
            RemoveTree(oursOut);
            RemoveTree(peerOut);
        }
    }

    PrintSeriesTableHead(rounds);
    for (const Work& work : works)
        PrintSeriesTable(work.label, work.reference.bytes, work.reference.files, {&work.ours, &work.peer});
    std::printf(allGood ? "\nevery run ended by itself and every tree matched 7z.exe's\n"
                        : "\nSOME RUNS FAILED OR TREES DIFFER (see above)\n");
    RemoveTree(scratch);
    return allGood ? 0 : 1;
}
