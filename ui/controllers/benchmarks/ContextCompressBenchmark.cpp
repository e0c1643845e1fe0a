// Times "Add to <folder>.zip" from File Explorer's menu as the user waits for
// it: the shell extension's "compress" request section (its usage tag, the
// archive path, the chosen folder) and "Mekto.exe /context <name>" run to the
// process's end, ZIP being the default format, against the 7z.exe of the
// pinned 7-Zip package running "a -tzip -mm=Deflate -mx5" (its normal level,
// as many threads as processors) on the same folder. The folder is made on
// the spot: a tree of mixed files, mostly text of 1 KiB to 256 KiB in 64
// folders two levels deep, four large text files, two files of random bytes
// that do not pack, and an empty folder; with --files, a second folder of
// that many small files follows. The runs alternate, and the one going first
// changes every round. Afterwards 7z.exe tests every archive, and each one
// Mekto.exe wrote last is extracted by 7z.exe and compared with the folder by
// name, size and CRC-32 (our archive holds the folder's contents at its root,
// 7z.exe's the folder itself).
//
//   ui_controllers_ContextCompressBenchmark [--rounds=3] [--size=1G]
//       [--files=0] [--timeout=1800] [--mekto=<exe>] [--baseline=<exe>]
//       [--7z=<exe>] [--log=<file>]
//
// --size sets the tree's total (a quick run: --size=32M). Mekto.exe defaults
// to ..\bin\Mekto.exe and 7z.exe to ..\tools\7z.exe beside this program. A
// baseline Mekto.exe (an earlier build in a program folder of its own) runs
// in every round beside the build's, for before-and-after figures.
// Everything is made in a folder of this process's temporary folder (on the
// prefix's drive C:) and removed at the end; the few settings Mekto.exe needs
// for an unattended run are set in the prefix's registry and put back. --log
// keeps the programs' output in a file of one's own. The exit code is 0 when
// every run ended by itself, every archive tested good and every extracted
// tree matched.

#include "ContextRequestRun.h"

#include "platform/tests/BenchmarkSupport.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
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

struct Contestant {
    std::wstring program; // a Mekto.exe, or empty for 7z.exe
    std::wstring archive;
    Series series;
};

} // namespace

int main()
{
    const BenchmarkArguments arguments;
    const int rounds = arguments.Rounds();
    const std::uint64_t size = arguments.Size(L"size", L"1G");
    const std::uint64_t fileCount = arguments.Size(L"files", L"0");
    const double timeout = arguments.Timeout(L"1800");
    const std::wstring mekto = arguments.Mekto();
    const std::wstring baseline = arguments.Text(L"baseline", L"");
    const std::wstring peer = arguments.Peer();
    if (size < 64 * 1024) {
        std::fwprintf(stderr,
                      L"usage: %ls [--rounds=3] [--size=1G] [--files=0] [--timeout=1800] [--mekto=<exe>] "
                      L"[--baseline=<exe>] [--7z=<exe>] [--log=<file>]\n",
                      arguments.ProgramName());
        return 2;
    }

    const std::wstring scratch = MakeScratchFolder(L"mk-context-compress-bench");
    const std::wstring log = arguments.Text(L"log", scratch + L"\\programs.log");
    struct Work {
        std::wstring label;
        std::wstring tree;
        Tree source;
    };
    std::vector<Work> works;
    works.push_back({L"tree of " + std::to_wstring(size >> 20) + L" MiB", scratch + L"\\mixed", {}});
    if (fileCount)
        works.push_back({std::to_wstring(fileCount) + L" small files", scratch + L"\\small", {}});
    std::printf("making the trees in %ls\n", scratch.c_str());
    std::fflush(stdout);
    const double making = Now();
    if (MakeMixedTree(works[0].tree, size) == 0 ||
        (fileCount && !MakeSmallFiles(works.back().tree, fileCount, 200, 12000, 41))) {
        std::printf("cannot make the trees\n");
        RemoveTree(scratch);
        return 1;
    }
    for (Work& work : works) {
        work.source = ReadTree(work.tree);
        std::printf("%ls: %u files, %llu bytes\n", work.tree.c_str(), work.source.files,
                    static_cast<unsigned long long>(work.source.bytes));
    }
    std::printf("made in %.1f s\n", Now() - making);

    bool allGood = true;
    std::vector<std::vector<Contestant>> table;
    for (Work& work : works) {
        std::vector<Contestant> contestants;
        contestants.push_back({mekto, scratch + L"\\ours.zip", {L"Mekto.exe /context, \"compress\" to ZIP", {}, 0, {}}});
        if (!baseline.empty())
            contestants.push_back(
                {baseline, scratch + L"\\baseline.zip", {L"baseline /context, \"compress\" to ZIP", {}, 0, {}}});
        contestants.push_back({L"", scratch + L"\\peer.zip", {L"7z.exe a -tzip -mm=Deflate -mx5", {}, 0, {}}});
        std::printf("\n%ls\n", work.label.c_str());
        {
            const MektoBenchmark::ContextSettings settings;
            std::vector<std::function<void(int)>> runs;
            for (Contestant& contestant : contestants) {
                runs.push_back([&, which = &contestant](int round) {
                    Contestant& it = *which;
                    ::DeleteFileW(it.archive.c_str());
                    RunResult run;
                    std::wstring problem;
                    if (it.program.empty()) {
                        run = RunProcess(L"\"" + peer + L"\" a -tzip -mm=Deflate -mx5 -bd -bso0 -bsp0 \"" +
                                             it.archive + L"\" \"" + work.tree + L"\"",
                                         log, timeout);
                        problem = ProblemOf(run, L"7z.exe a");
                    } else {
                        // What "Add to <folder>.zip" hands over: the archive
                        // path as the base directory (no backslash added), the
                        // chosen folder.
                        const MektoBenchmark::ContextOutcome outcome = MektoBenchmark::RunContextRequest(
                            it.program, L"compress", it.archive, {work.tree}, {L"Qvt1215_007"}, log, timeout);
                        run = outcome.run;
                        problem = outcome.problem;
                    }
                    if (problem.empty() && FileSize(it.archive) == 0)
                        problem = L"no archive";
                    if (!CountRound(round, it.series.label, it.series, run.seconds, problem)) {
                        allGood = false;
                        return;
                    }
                    std::printf("round %d, %ls: %.3f s, %llu bytes\n", round, it.series.label.c_str(), run.seconds,
                                static_cast<unsigned long long>(FileSize(it.archive)));
                });
            }
            Alternate(rounds, runs);
        }

        // Read back by the peer, outside the timing: every archive tests
        // good, and each of ours extracts to the tree.
        for (Contestant& contestant : contestants) {
            const RunResult run =
                RunProcess(L"\"" + peer + L"\" t -bd -bso0 -bsp0 \"" + contestant.archive + L"\"", log, timeout);
            const bool tested = ProblemOf(run, L"7z.exe t").empty();
            std::printf("7z.exe t %ls: %s\n", contestant.archive.c_str(), tested ? "ok" : "FAILED");
            allGood = allGood && tested;
            contestant.series.notes = std::to_wstring(FileSize(contestant.archive)) + L" bytes";
            if (contestant.program.empty())
                continue;
            const std::wstring check = scratch + L"\\check";
            RemoveTree(check);
            const RunResult extracted = RunProcess(L"\"" + peer + L"\" x -y -bd -bso0 -bsp0 \"-o" + check + L"\" \"" +
                                                       contestant.archive + L"\"",
                                                   log, timeout);
            // A single folder compressed by itself has its contents at the
            // archive's root in our archive, and itself at the root in 7z.exe's.
            const std::wstring name = work.tree.substr(work.tree.find_last_of(L'\\'));
            const bool folderAtRoot = ::GetFileAttributesW((check + name).c_str()) != INVALID_FILE_ATTRIBUTES;
            const std::wstring differences =
                ProblemOf(extracted, L"7z.exe x").empty()
                    ? CompareTrees(work.source, ReadTree(folderAtRoot ? check + name : check))
                    : L"    7z.exe x failed\n";
            RemoveTree(check);
            if (differences.empty()) {
                std::printf("%ls, extracted by 7z.exe, equals the folder (%s)\n", contestant.archive.c_str(),
                            folderAtRoot ? "stored below its name" : "its contents at the archive's root");
            } else {
                std::printf("%ls, extracted by 7z.exe, differs from the folder:\n%ls", contestant.archive.c_str(),
                            differences.c_str());
                contestant.series.notes = L"tree differs; " + contestant.series.notes;
                allGood = false;
            }
        }
        table.push_back(std::move(contestants));
    }

    PrintSeriesTableHead(rounds);
    for (std::size_t index = 0; index < works.size(); ++index) {
        std::vector<const Series*> group;
        for (const Contestant& contestant : table[index])
            group.push_back(&contestant.series);
        PrintSeriesTable(works[index].label, works[index].source.bytes, works[index].source.files, group);
    }
    std::printf(allGood ? "\nevery run ended by itself, every archive tested good and every tree matched\n"
                        : "\nSOME RUNS FAILED OR ARCHIVES DIFFER (see above)\n");
    RemoveTree(scratch);
    return allGood ? 0 : 1;
}
