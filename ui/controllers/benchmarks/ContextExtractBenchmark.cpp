// Times "Extract here" from File Explorer's menu as the user waits for it:
// the shell extension's "extract" request section (its usage tag, the
// archive, the folder) and "Mekto.exe /context <name>" run to the process's
// end, against the 7z.exe of the pinned 7-Zip package running "x" on the
// same archive into a folder of its own. The archives are made on the spot
// by 7z.exe, so that neither side reads its own writing: a ZIP (Deflate) of
// a single 1 KiB file (what starting the program costs), a ZIP of many
// small files, and a single large file as a ZIP, a TAR and a .tar.gz. For
// the .tar.gz 7z.exe takes the two steps a user of it takes to reach the
// file, "x" of the .tar.gz and "x" of the TAR it gave, both timed. The runs
// alternate, and the one going first changes every round. Every tree
// Mekto.exe writes is compared with 7z.exe's by name, size and CRC-32.
//
//   ui_controllers_ContextExtractBenchmark [--rounds=3] [--files=50000]
//       [--size=1G] [--works=tiny,small,zip,tar,tgz] [--timeout=1800]
//       [--mekto=<exe>] [--baseline=<exe>] [--7z=<exe>] [--log=<file>]
//
// --files and --size set the larger archives (a quick run: --files=500
// --size=16M); --works keeps the archives named. Mekto.exe defaults to
// ..\bin\Mekto.exe and 7z.exe to ..\tools\7z.exe beside this program. A
// baseline Mekto.exe (an earlier build in a program folder of its own) runs
// in every round beside the build's, for before-and-after figures.
// Everything is made in a folder of this process's temporary folder (on the
// prefix's drive C:) and removed at the end; the few settings Mekto.exe
// needs for an unattended run are set in the prefix's registry and put
// back. --log keeps the programs' output in a file of one's own. The exit
// code is 0 when every run ended by itself and every tree matched.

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

struct Work {
    std::wstring key;      // its name for --works
    std::wstring label;
    std::wstring archive;
    std::wstring making;   // 7z.exe's switches and what goes in
    bool twoSteps = false; // a .tar.gz: 7z.exe gives the TAR first
    Tree reference;        // 7z.exe's tree, made before the rounds
};

struct Contestant {
    std::wstring program; // a Mekto.exe, or empty for 7z.exe
    Series series;
};

bool Wanted(const std::wstring& list, const std::wstring& key)
{
    return (L"," + list + L",").find(L"," + key + L",") != std::wstring::npos;
}

} // namespace

int main()
{
    const BenchmarkArguments arguments;
    const int rounds = arguments.Rounds();
    const std::uint64_t fileCount = arguments.Size(L"files", L"50000");
    const std::uint64_t largeSize = arguments.Size(L"size", L"1G");
    const std::wstring wanted = arguments.Text(L"works", L"tiny,small,zip,tar,tgz");
    const double timeout = arguments.Timeout(L"1800");
    const std::wstring mekto = arguments.Mekto();
    const std::wstring baseline = arguments.Text(L"baseline", L"");
    const std::wstring peer = arguments.Peer();
    if (fileCount == 0 || largeSize == 0) {
        std::fwprintf(stderr,
                      L"usage: %ls [--rounds=3] [--files=50000] [--size=1G] [--works=tiny,small,zip,tar,tgz] "
                      L"[--timeout=1800] [--mekto=<exe>] [--baseline=<exe>] [--7z=<exe>] [--log=<file>]\n",
                      arguments.ProgramName());
        return 2;
    }

    const std::wstring scratch = MakeScratchFolder(L"mk-context-extract-bench");
    const std::wstring log = arguments.Text(L"log", scratch + L"\\programs.log");
    const std::wstring large = std::to_wstring(largeSize >> 20) + L" MiB";
    std::vector<Work> all = {
        {L"tiny", L"one file of 1 KiB (start-up)", scratch + L"\\tiny.zip",
         L"-tzip -mm=Deflate -mx5 \"" + scratch + L"\\tiny\\*\"", false, {}},
        {L"small", std::to_wstring(fileCount) + L" small files", scratch + L"\\small.zip",
         L"-tzip -mm=Deflate -mx5 \"" + scratch + L"\\small\\*\"", false, {}},
        {L"zip", L"one file of " + large + L", ZIP", scratch + L"\\large.zip",
         L"-tzip -mm=Deflate -mx5 \"" + scratch + L"\\large\\*\"", false, {}},
        {L"tar", L"one file of " + large + L", TAR", scratch + L"\\large.tar",
         L"-ttar \"" + scratch + L"\\large\\*\"", false, {}},
        {L"tgz", L"one file of " + large + L", .tar.gz", scratch + L"\\large.tar.gz",
         L"-tgzip \"" + scratch + L"\\large.tar\"", true, {}},
    };
    std::vector<Work> works;
    for (Work& work : all)
        if (Wanted(wanted, work.key) || (work.key == L"tar" && Wanted(wanted, L"tgz")))
            works.push_back(std::move(work));
    std::printf("making the archives in %ls\n", scratch.c_str());
    std::fflush(stdout);
    const double making = Now();
    TextMaker maker(79);
    MakeFolders(scratch + L"\\tiny");
    MakeFolders(scratch + L"\\large");
    bool allGood = WriteMadeFile(scratch + L"\\tiny\\tiny.txt", 1024, maker) &&
                   (!Wanted(wanted, L"small") || MakeSmallFiles(scratch + L"\\small", fileCount, 100, 4096, 79)) &&
                   WriteMadeFile(scratch + L"\\large\\large.log", largeSize, maker);
    for (const Work& work : works) {
        if (!allGood)
            break;
        const RunResult made = RunProcess(L"\"" + peer + L"\" a " + work.making.substr(0, work.making.find(L' ')) +
                                              L" -bd -bso0 -bsp0 \"" + work.archive + L"\" " +
                                              work.making.substr(work.making.find(L' ') + 1),
                                          log, timeout);
        const std::wstring problem = ProblemOf(made, L"7z.exe a");
        if (!problem.empty()) {
            std::printf("cannot make %ls: %ls\n", work.archive.c_str(), problem.c_str());
            allGood = false;
        }
    }
    for (const wchar_t* folder : {L"tiny", L"small", L"large"})
        RemoveTree(scratch + L"\\" + folder);
    // The TAR was made for the .tar.gz only.
    works.erase(std::remove_if(works.begin(), works.end(),
                               [&](const Work& work) { return work.key == L"tar" && !Wanted(wanted, L"tar"); }),
                works.end());
    std::printf("made in %.1f s\n", Now() - making);
    if (!allGood) {
        RemoveTree(scratch);
        return 1;
    }

    // 7z.exe's "x" into `out`; a .tar.gz goes on through its TAR.
    auto runPeer = [&](const Work& work, const std::wstring& out) {
        const std::wstring first = work.twoSteps ? scratch + L"\\peer-tar" : out;
        RemoveTree(first);
        RunResult run = RunProcess(L"\"" + peer + L"\" x -y -bd -bso0 -bsp0 \"-o" + first + L"\" \"" + work.archive +
                                       L"\"",
                                   log, timeout);
        if (work.twoSteps && ProblemOf(run, L"7z.exe x").empty()) {
            const double seconds = run.seconds;
            run = RunProcess(L"\"" + peer + L"\" x -y -bd -bso0 -bsp0 \"-o" + out + L"\" \"" + first + L"\\large.tar\"",
                             log, timeout);
            run.seconds += seconds;
            RemoveTree(first);
        }
        return run;
    };

    std::vector<std::vector<Contestant>> table;
    {
        const MektoBenchmark::ContextSettings settings;
        for (Work& work : works) {
            std::printf("\n%ls: %ls, %llu bytes\n", work.label.c_str(), work.archive.c_str(),
                        static_cast<unsigned long long>(FileSize(work.archive)));
            const std::wstring out = scratch + L"\\out";
            {
                RemoveTree(out);
                const std::wstring problem = ProblemOf(runPeer(work, out), L"7z.exe x");
                if (!problem.empty()) {
                    std::printf("cannot extract %ls: %ls\n", work.archive.c_str(), problem.c_str());
                    allGood = false;
                    table.emplace_back();
                    continue;
                }
                work.reference = ReadTree(out);
            }
            std::vector<Contestant> contestants;
            contestants.push_back({mekto, {L"Mekto.exe /context, \"extract\"", {}, 0, {}}});
            if (!baseline.empty())
                contestants.push_back({baseline, {L"baseline /context, \"extract\"", {}, 0, {}}});
            contestants.push_back({L"", {work.twoSteps ? L"7z.exe x, twice" : L"7z.exe x", {}, 0, {}}});
            std::vector<std::function<void(int)>> runs;
            for (Contestant& contestant : contestants) {
                runs.push_back([&, which = &contestant](int round) {
                    Contestant& it = *which;
                    RemoveTree(out);
                    RunResult run;
                    std::wstring problem;
                    if (it.program.empty()) {
                        run = runPeer(work, out);
                        problem = ProblemOf(run, L"7z.exe x");
                    } else {
                        ::CreateDirectoryW(out.c_str(), nullptr);
                        // What "Extract here" hands over (the folder with its
                        // backslash, the usage tag of the command).
                        const MektoBenchmark::ContextOutcome outcome = MektoBenchmark::RunContextRequest(
                            it.program, L"extract", out + L"\\", {work.archive}, {L"Qvt1215_002"}, log, timeout);
                        run = outcome.run;
                        problem = outcome.problem;
                    }
                    if (!CountRound(round, it.series.label, it.series, run.seconds, problem)) {
                        allGood = false;
                        return;
                    }
                    std::printf("round %d, %ls: %.3f s\n", round, it.series.label.c_str(), run.seconds);
                    const std::wstring differences = CompareTrees(work.reference, ReadTree(out));
                    if (!differences.empty()) {
                        std::printf("  the tree differs from 7z.exe's:\n%ls", differences.c_str());
                        it.series.notes = L"trees differ";
                        allGood = false;
                    }
                });
            }
            Alternate(rounds, runs);
            RemoveTree(out);
            contestants.back().series.notes = std::to_wstring(work.reference.files) + L" files, " +
                                              std::to_wstring(work.reference.bytes) + L" bytes";
            table.push_back(std::move(contestants));
        }
    }

    PrintSeriesTableHead(rounds);
    for (std::size_t index = 0; index < works.size(); ++index) {
        std::vector<const Series*> group;
        for (const Contestant& contestant : table[index])
            group.push_back(&contestant.series);
        PrintSeriesTable(works[index].label, works[index].reference.bytes, works[index].reference.files, group);
    }
    std::printf("\nratio = Mekto.exe's median / 7z.exe's (below 1 is faster than 7z.exe)\n");
    std::printf(allGood ? "every run ended by itself and every tree matched 7z.exe's\n"
                        : "SOME RUNS FAILED OR TREES DIFFER (see above)\n");
    RemoveTree(scratch);
    return allGood ? 0 : 1;
}
