// Times what each entry costs in the shell-command mode: "Mekto.exe
// /context" running the "test" and the "extract" requests of File
// Explorer's menu on archives of many small files, against the 7z.exe of
// the pinned 7-Zip package running "t" and "x" on the same archives. Two
// archives of the same files are made on the spot by 7z.exe, so that
// neither side reads its own writing: a ZIP (Deflate) and a solid 7z
// (LZMA2). The runs alternate, and the one going first changes every round.
// Every tree Mekto.exe writes is compared with 7z.exe's by name, size and
// CRC-32.
//
//   ui_controllers_ContextSmallFilesBenchmark [--rounds=3] [--files=2000]
//       [--timeout=600] [--mekto=<exe>] [--baseline=<exe>] [--7z=<exe>]
//       [--only=<label part>] [--log=<file>]
//
// Mekto.exe defaults to ..\bin\Mekto.exe and 7z.exe to ..\tools\7z.exe
// beside this program. A baseline Mekto.exe (an earlier build in a program
// folder of its own) runs in every round beside the build's, for
// before-and-after figures. A test that found no damage ends on the box
// "No errors in this archive.", which is answered as soon as it shows; any
// other box counts as a failed run. Everything is made in a folder of this
// process's temporary folder (on the prefix's drive C:) and removed at the
// end; the few settings Mekto.exe needs for an unattended run are set in the
// prefix's registry and put back. --only keeps the runs whose label holds
// the text (such as "test" or "Mekto"), --log keeps the programs' output in
// a file of one's own. The exit code is 0 when every run ended
// well and every tree matched.

#include "ContextRequestRun.h"

#include "platform/tests/BenchmarkSupport.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;

constexpr const wchar_t* kNoErrors = L"No errors in this archive.";

struct Work {
    std::wstring label;
    std::wstring archive;
    std::wstring making; // 7z.exe's switches
    Tree reference; // 7z.exe's tree
};

struct Contestant {
    std::wstring label;
    std::wstring program; // a Mekto.exe, or empty for 7z.exe
    bool test = false;
    Series series;
};

// The message box a finished test leaves, with the text of its message.
struct BoxSearch {
    DWORD process;
    HWND found;
    std::wstring text;
};

BOOL CALLBACK FindStaticText(HWND child, LPARAM parameter)
{
    auto* search = reinterpret_cast<BoxSearch*>(parameter);
    wchar_t className[32] {};
    ::GetClassNameW(child, className, 32);
    if (std::wstring(className) != L"Static")
        return TRUE;
    wchar_t text[512] {};
    ::GetWindowTextW(child, text, 512);
    if (text[0])
        search->text = text;
    return search->text.empty();
}

BOOL CALLBACK FindMessageBox(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<BoxSearch*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != search->process || !::IsWindowVisible(window))
        return TRUE;
    wchar_t className[32] {};
    ::GetClassNameW(window, className, 32);
    // A message box has an OK button and neither the processing dialog's
    // Cancel nor its preferences button.
    if (std::wstring(className) != L"#32770" || !::GetDlgItem(window, IDOK) ||
        ::GetDlgItem(window, IDC_PRC_PREFERENCES))
        return TRUE;
    search->text.clear();
    ::EnumChildWindows(window, FindStaticText, parameter);
    search->found = window;
    return FALSE;
}

} // namespace

int main()
{
    const BenchmarkArguments arguments;
    const int rounds = arguments.Rounds();
    const std::uint64_t fileCount = arguments.Size(L"files", L"2000");
    const double timeout = arguments.Timeout(L"600");
    const std::wstring mekto = arguments.Mekto();
    const std::wstring baseline = arguments.Text(L"baseline", L"");
    const std::wstring peer = arguments.Peer();
    if (fileCount == 0) {
        std::fwprintf(stderr,
                      L"usage: %ls [--rounds=3] [--files=2000] [--timeout=600] [--mekto=<exe>] [--baseline=<exe>] "
                      L"[--7z=<exe>]\n",
                      arguments.ProgramName());
        return 2;
    }

    const std::wstring scratch = MakeScratchFolder(L"mk-context-small-bench");
    // Where the programs' output goes; a path of one's own keeps it (with
    // WINEDEBUG set, Wine's traces of each run) after the scratch folder goes.
    const std::wstring log = arguments.Text(L"log", scratch + L"\\programs.log");
    std::vector<Work> works(2);
    works[0].label = std::to_wstring(fileCount) + L" small files, ZIP";
    works[0].archive = scratch + L"\\small.zip";
    works[0].making = L"-tzip -mm=Deflate -mx5";
    works[1].label = std::to_wstring(fileCount) + L" small files, solid 7z";
    works[1].archive = scratch + L"\\small.7z";
    works[1].making = L"-t7z -m0=LZMA2 -ms=on -mx5";
    std::printf("making the archives in %ls\n", scratch.c_str());
    std::fflush(stdout);
    bool allGood = MakeSmallFiles(scratch + L"\\small", fileCount, 200, 12000, 41);
    for (const Work& work : works) {
        if (!allGood)
            break;
        const RunResult made = RunProcess(L"\"" + peer + L"\" a " + work.making + L" -bd -bso0 -bsp0 \"" +
                                              work.archive + L"\" \"" + scratch + L"\\small\\*\"",
                                          log, timeout);
        const std::wstring problem = ProblemOf(made, L"7z.exe a");
        if (!problem.empty()) {
            std::printf("cannot make %ls: %ls\n", work.archive.c_str(), problem.c_str());
            allGood = false;
        }
    }
    RemoveTree(scratch + L"\\small");
    if (!allGood) {
        RemoveTree(scratch);
        return 1;
    }

    std::vector<std::vector<Contestant>> table;
    {
        const MektoBenchmark::ContextSettings settings;
        for (Work& work : works) {
            std::printf("\n%ls: %ls, %llu bytes\n", work.label.c_str(), work.archive.c_str(),
                        static_cast<unsigned long long>(FileSize(work.archive)));
            std::vector<Contestant> contestants;
            for (const bool test : {true, false}) {
                contestants.push_back({test ? L"Mekto.exe /context test" : L"Mekto.exe /context extract", mekto, test, {}});
                if (!baseline.empty())
                    contestants.push_back({test ? L"baseline /context test" : L"baseline /context extract", baseline,
                                           test, {}});
                contestants.push_back({test ? L"7z.exe t" : L"7z.exe x", L"", test, {}});
            }
            // The reference tree: 7z.exe's, once before the rounds.
            {
                const std::wstring out = scratch + L"\\out";
                RemoveTree(out);
                const RunResult run = RunProcess(L"\"" + peer + L"\" x -y -bd -bso0 -bsp0 \"-o" + out + L"\" \"" +
                                                     work.archive + L"\"",
                                                 log, timeout);
                const std::wstring problem = ProblemOf(run, L"7z.exe x");
                if (!problem.empty()) {
                    std::printf("cannot extract %ls: %ls\n", work.archive.c_str(), problem.c_str());
                    allGood = false;
                    table.emplace_back();
                    continue;
                }
                work.reference = ReadTree(out);
            }
            const std::wstring archiveFolder = work.archive.substr(0, work.archive.find_last_of(L'\\') + 1);
            std::vector<std::function<void(int)>> runs;
            const std::wstring only = arguments.Text(L"only", L"");
            for (Contestant& contestant : contestants) {
                if (!only.empty() && contestant.label.find(only) == std::wstring::npos)
                    continue;
                contestant.series.label = contestant.label;
                runs.push_back([&, which = &contestant](int round) {
                    Contestant& it = *which;
                    const std::wstring out = scratch + L"\\out";
                    RemoveTree(out);
                    RunResult run;
                    std::wstring problem;
                    if (it.program.empty()) {
                        const std::wstring command = it.test ? L"\" t -bd -bso0 -bsp0 \""
                                                             : L"\" x -y -bd -bso0 -bsp0 \"-o" + out + L"\" \"";
                        run = RunProcess(L"\"" + peer + command + work.archive + L"\"", log, timeout);
                        problem = ProblemOf(run, it.test ? L"7z.exe t" : L"7z.exe x");
                    } else if (it.test) {
                        std::wstring box;
                        HWND answered = nullptr;
                        std::wstring section = Vorlick::MakeSectionName();
                        if (!Vorlick::WriteContextSection(section, L"test", archiveFolder, {work.archive}, {})) {
                            problem = L"cannot write the request section";
                        } else {
                            run = RunProcess(
                                L"\"" + it.program + L"\" /context " + section, log, timeout,
                                [&](DWORD process) {
                                    BoxSearch search {process, nullptr, {}};
                                    ::EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&search));
                                    if (!search.found || search.found == answered)
                                        return;
                                    box = search.text;
                                    answered = search.found;
                                    ::PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                                   reinterpret_cast<LPARAM>(::GetDlgItem(search.found, IDOK)));
                                },
                                10);
                            problem = ProblemOf(run, L"Mekto.exe");
                            if (problem.empty() && box != kNoErrors)
                                problem = L"it ended without saying \"" + std::wstring(kNoErrors) + L"\" (" +
                                          (box.empty() ? L"no box" : L"\"" + box + L"\"") + L")";
                        }
                    } else {
                        ::CreateDirectoryW(out.c_str(), nullptr);
                        const MektoBenchmark::ContextOutcome outcome = MektoBenchmark::RunContextRequest(
                            it.program, L"extract", out + L"\\", {work.archive}, {L"Qvt1215_002"}, log, timeout);
                        run = outcome.run;
                        problem = outcome.problem;
                    }
                    if (!CountRound(round, it.label, it.series, run.seconds, problem)) {
                        allGood = false;
                        return;
                    }
                    std::printf("round %d, %ls: %.3f s\n", round, it.label.c_str(), run.seconds);
                    if (it.test)
                        return;
                    const std::wstring differences = CompareTrees(work.reference, ReadTree(out));
                    if (!differences.empty()) {
                        std::printf("  the tree differs from 7z.exe's:\n%ls", differences.c_str());
                        it.series.notes = L"trees differ";
                        allGood = false;
                    }
                });
            }
            Alternate(rounds, runs);
            RemoveTree(scratch + L"\\out");
            for (Contestant& contestant : contestants) {
                if (contestant.program.empty())
                    contestant.series.notes = std::to_wstring(work.reference.files) + L" files, " +
                                              std::to_wstring(work.reference.bytes) + L" bytes";
            }
            table.push_back(std::move(contestants));
        }
    }

    PrintSeriesTableHead(rounds);
    for (std::size_t index = 0; index < works.size(); ++index) {
        const std::vector<Contestant>& contestants = table[index];
        // One table row group per request, each against 7z.exe's run of it.
        for (const bool test : {true, false}) {
            std::vector<const Series*> group;
            for (const Contestant& contestant : contestants)
                if (contestant.test == test)
                    group.push_back(&contestant.series);
            PrintSeriesTable(works[index].label, works[index].reference.bytes, works[index].reference.files, group);
        }
    }
    std::printf("\nratio = Mekto.exe's median / 7z.exe's (below 1 is faster than 7z.exe)\n");
    std::printf(allGood ? "every run ended well and every tree matched 7z.exe's\n"
                        : "SOME RUNS FAILED OR TREES DIFFER (see above)\n");
    RemoveTree(scratch);
    return allGood ? 0 : 1;
}
