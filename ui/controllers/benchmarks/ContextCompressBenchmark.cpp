// Times "Add to <folder>.zip" from File Explorer's menu as the user waits for
// it: the shell extension's "compress" request section (its usage tag, the
// archive path, the chosen folder) and "Mekto.exe /context <name>" run to the
// process's end, ZIP being the default format, against the 7z.exe of the
// pinned 7-Zip package running "a -tzip" (its default level, as many
// threads as processors) on the same folder. The folder is made on the spot:
// a tree of mixed files, mostly text of 1 KiB to 256 KiB in 64 folders two
// levels deep, four large text files, two files of random bytes that do not
// pack, and an empty folder. The runs alternate, and the one going first
// changes every round. Afterwards 7z.exe tests both archives, and the last
// one Mekto.exe wrote is extracted by 7z.exe and compared with the folder by
// name, size and CRC-32 (our archive holds the folder's contents at its root,
// 7z.exe's the folder itself).
//
//   ui_controllers_ContextCompressBenchmark [--rounds=3] [--size=1G]
//       [--timeout=1800] [--mekto=<exe>] [--7z=<exe>]
//
// --size sets the tree's total (a quick run: --size=32M). Mekto.exe defaults
// to ..\bin\Mekto.exe and 7z.exe to ..\tools\7z.exe beside this program.
// Everything is made in a folder of this process's temporary folder (on the
// prefix's drive C:) and removed at the end; the few settings Mekto.exe needs
// for an unattended run are set in the prefix's registry and put back. The
// exit code is 0 when every run ended by itself, both archives tested good
// and the extracted tree matched.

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

// The mixed tree of `total` bytes below `root`; the number of files made,
// 0 on failure.
std::uint64_t MakeMixedTree(const std::wstring& root, std::uint64_t total)
{
    TextMaker maker(80);
    const std::uint64_t large = total / 16;  // four of them: a quarter
    const std::uint64_t noise = total / 32;  // two of them: a sixteenth
    std::uint64_t rest = total - 4 * large - 2 * noise;
    std::uint64_t files = 0;
    MakeFolders(root + L"\\empty");
    for (int index = 0; index < 4; ++index, ++files)
        if (!WriteMadeFile(root + L"\\large" + std::to_wstring(index) + L".log", large, maker))
            return 0;
    MakeFolders(root + L"\\d0");
    for (int index = 0; index < 2; ++index, ++files)
        if (!WriteMadeFile(root + L"\\d0\\noise" + std::to_wstring(index) + L".bin", noise, maker, true))
            return 0;
    for (std::uint64_t index = 0; rest > 0; ++index, ++files) {
        const std::uint64_t size = std::min<std::uint64_t>(rest, 1024 + maker.Next() % (255 * 1024));
        const std::wstring folder =
            root + L"\\d" + std::to_wstring(index % 8) + L"\\s" + std::to_wstring(index % 64 / 8);
        if (index < 64)
            MakeFolders(folder);
        if (!WriteMadeFile(folder + L"\\f" + std::to_wstring(index) + L".txt", size, maker))
            return 0;
        rest -= size;
    }
    return files;
}

} // namespace

int main()
{
    const BenchmarkArguments arguments;
    const int rounds = arguments.Rounds();
    const std::uint64_t size = arguments.Size(L"size", L"1G");
    const double timeout = arguments.Timeout(L"1800");
    const std::wstring mekto = arguments.Mekto();
    const std::wstring peer = arguments.Peer();
    if (size < 64 * 1024) {
        std::fwprintf(stderr, L"usage: %ls [--rounds=3] [--size=1G] [--timeout=1800] [--mekto=<exe>] [--7z=<exe>]\n",
                      arguments.ProgramName());
        return 2;
    }

    const std::wstring scratch = MakeScratchFolder(L"mk-context-compress-bench");
    const std::wstring log = scratch + L"\\programs.log";
    const std::wstring tree = scratch + L"\\mixed";
    std::printf("making the tree in %ls\n", tree.c_str());
    std::fflush(stdout);
    const double making = Now();
    const std::uint64_t files = MakeMixedTree(tree, size);
    if (files == 0) {
        std::printf("cannot make the tree\n");
        RemoveTree(scratch);
        return 1;
    }
    const Tree source = ReadTree(tree);
    std::printf("%u files, %llu bytes, made in %.1f s\n", source.files, static_cast<unsigned long long>(source.bytes),
                Now() - making);

    const std::wstring ours = scratch + L"\\ours.zip";
    const std::wstring theirs = scratch + L"\\peer.zip";
    Series oursSeries {L"Mekto.exe /context, \"compress\" to ZIP", {}, 0, {}};
    Series peerSeries {L"7z.exe a -tzip", {}, 0, {}};
    bool allGood = true;
    {
        const MektoBenchmark::ContextSettings settings;
        auto runOurs = [&](int round) {
            ::DeleteFileW(ours.c_str());
            // What "Add to mixed.zip" hands over: the archive path as the
            // base directory (no backslash added), the chosen folder.
            const MektoBenchmark::ContextOutcome outcome = MektoBenchmark::RunContextRequest(
                mekto, L"compress", ours, {tree}, {L"Qvt1215_007"}, log, timeout);
            if (!outcome.problem.empty() || FileSize(ours) == 0) {
                std::printf("round %d, Mekto.exe: %.3f s, %ls%ls\n", round, outcome.run.seconds,
                            outcome.problem.c_str(), FileSize(ours) == 0 ? L" (no archive)" : L"");
                ++oursSeries.failures;
                allGood = false;
                return;
            }
            oursSeries.seconds.push_back(outcome.run.seconds);
            std::printf("round %d, Mekto.exe /context: %.3f s, %llu bytes\n", round, outcome.run.seconds,
                        static_cast<unsigned long long>(FileSize(ours)));
        };
        auto runPeer = [&](int round) {
            ::DeleteFileW(theirs.c_str());
            const RunResult run =
                RunProcess(L"\"" + peer + L"\" a -tzip -bd -bso0 -bsp0 \"" + theirs + L"\" \"" + tree + L"\"", log,
                           timeout);
            const std::wstring problem = ProblemOf(run, L"7z.exe a");
            if (!problem.empty()) {
                std::printf("round %d, 7z.exe a: %ls\n", round, problem.c_str());
                ++peerSeries.failures;
                allGood = false;
                return;
            }
            peerSeries.seconds.push_back(run.seconds);
            std::printf("round %d, 7z.exe a -tzip: %.3f s, %llu bytes\n", round, run.seconds,
                        static_cast<unsigned long long>(FileSize(theirs)));
        };
        Alternate(rounds, {runOurs, runPeer});
    }

    // Read back by the peer, outside the timing.
    for (const std::wstring& archive : {ours, theirs}) {
        const RunResult run = RunProcess(L"\"" + peer + L"\" t -bd -bso0 -bsp0 \"" + archive + L"\"", log, timeout);
        const bool tested = ProblemOf(run, L"7z.exe t").empty();
        std::printf("7z.exe t %ls: %s\n", archive.c_str(), tested ? "ok" : "FAILED");
        allGood = allGood && tested;
    }
    const std::wstring check = scratch + L"\\check";
    const RunResult extracted =
        RunProcess(L"\"" + peer + L"\" x -y -bd -bso0 -bsp0 \"-o" + check + L"\" \"" + ours + L"\"", log, timeout);
    // A single folder compressed by itself has its contents at the archive's
    // root in our archive, and itself at the root in 7z.exe's.
    const bool folderAtRoot = ::GetFileAttributesW((check + L"\\mixed").c_str()) != INVALID_FILE_ATTRIBUTES;
    const std::wstring differences =
        ProblemOf(extracted, L"7z.exe x").empty() ? CompareTrees(source, ReadTree(folderAtRoot ? check + L"\\mixed" : check))
                                                   : L"    7z.exe x failed\n";
    if (differences.empty()) {
        std::printf("our last archive, extracted by 7z.exe, equals the folder (%s)\n",
                    folderAtRoot ? "stored below its name" : "its contents at the archive's root");
    } else {
        std::printf("our last archive, extracted by 7z.exe, differs from the folder:\n%ls", differences.c_str());
        oursSeries.notes = L"tree differs; ";
        allGood = false;
    }
    oursSeries.notes += std::to_wstring(FileSize(ours)) + L" bytes";
    peerSeries.notes = std::to_wstring(FileSize(theirs)) + L" bytes";

    PrintSeriesTableHead(rounds);
    PrintSeriesTable(L"tree of " + std::to_wstring(size >> 20) + L" MiB", source.bytes, source.files,
                     {&oursSeries, &peerSeries});
    std::printf(allGood ? "\nevery run ended by itself, both archives tested good and the tree matched\n"
                        : "\nSOME RUNS FAILED OR ARCHIVES DIFFER (see above)\n");
    RemoveTree(scratch);
    return allGood ? 0 : 1;
}
