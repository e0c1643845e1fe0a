// Damaged archives against the suite's programs as a user runs them: the real
// Mekto.exe on a shell-command "extract" request, Kestrix.exe on the request
// of the shell extension's fast extraction, and the self-extractor (the
// KOBSFX.sfx stub of the program folder with an information block that says
// "extract at once into this folder", followed by the archive).
//
// One small tree is archived as a ZIP by Python's zipfile (Deflate, one entry
// stored), as a TAR by Debian's tar, and as a KOB by Mekto.exe itself (its
// "compress" word with KOB as the default format: no other tool writes KOB).
// Under a fixed seed, mutants of each are made (a few bytes flipped, the file
// cut short, a 16- or 32-bit field moved by -8 to +8 or set to 0, taking
// turns) and each program extracts each mutant of the formats it reads (the
// self-extractor reads KOB only) into a folder of its own. A window that
// still waits after a second is answered with Cancel (OK when it has no
// Cancel, closed when it has neither), as a user would close it: on these
// small archives every job is over by then. A disabled window is left alone:
// it waits on another one, and no user can reach it.
//
// What the program said is its exit code (0: extracted). What it wrote is
// compared, file by file, with the tree. Per program and format it prints:
// mutants, runs reported damaged (exit code not 0), runs reported extracted
// whose every file is there and right, runs reported extracted that wrote
// every file right but not every file (entries the damage took out of the
// list, with how many of them showed a warning first), and runs reported
// extracted with a file written wrong: damage reported as success, each
// listed. TAR keeps no checksum over the data, so a changed data byte cannot
// be told: for TAR those runs are counted apart, not as faults. Runs that
// crashed or did not end in time are counted and listed too; the mutants of
// crashes and faults are kept in %TEMP%\mk-program-mutation-kept.
//
//   ui_controllers_ProgramMutationBenchmark [--mutants=100] [--seed=20261217]
//       [--timeout=30] [--programs=mekto,kestrix,sfx] [--mekto=<exe>] [--verbose=1]
//
// --verbose lists every run reported damaged with its exit code and the
// windows answered.
//
// --mutants is per program and format. Mekto.exe defaults to ..\bin\Mekto.exe
// beside this program; Kestrix.exe and KOBSFX.sfx are taken from its folder.
// Everything is made below this process's temporary folder and removed at the
// end; the settings an unattended run needs are set in the prefix's registry
// and put back. The exit code is 0 when no damage was reported as success
// and every run ended by itself.

#include "ContextRequestRun.h"

#include "platform/tests/ArchiveMutants.h"
#include "platform/tests/BenchmarkSupport.h"
#include "platform/tests/HostTools.h"
#include "platform/tests/RestoredValue.h"
#include "vorlick/Request.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;

std::string ReadAll(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(const std::wstring& path, const std::string& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}


const char* NameOf(Mutation kind)
{
    return kind == Mutation::Flip ? "flip" : kind == Mutation::Cut ? "cut" : "field";
}

// The information block of a self-extractor that extracts at once into the
// folder: magic, size of the rest, field count, the fields, a closing 0.
std::string InfoBlock(const std::wstring& folder)
{
    std::string utf8(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, nullptr, 0,
                                                                     nullptr, nullptr)),
                     '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, utf8.data(), int(utf8.size()), nullptr, nullptr);
    utf8.pop_back();
    std::string block;
    const auto put = [&](std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            block.push_back(char(value >> (8 * i)));
    };
    put(0x245B90F2, 4);
    put(std::uint32_t(2 + (4 + 1) + (4 + utf8.size()) + 4), 4);
    put(2, 2);
    put(1, 2); // auto-extract
    put(1, 2);
    block.push_back('\1');
    put(4, 2); // default folder
    put(std::uint32_t(utf8.size()), 2);
    block += utf8;
    put(0, 4);
    return block;
}

// The first visible descendant of the window with the control id.
HWND Descendant(HWND root, int id)
{
    struct Search {
        int id;
        HWND found;
    } search {id, nullptr};
    ::EnumChildWindows(
        root,
        [](HWND child, LPARAM parameter) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            if (::GetDlgCtrlID(child) == s->id && ::IsWindowVisible(child)) {
                s->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Answers what waits for the user: a visible, enabled window of the process
// shown for a second or more gets Cancel, or OK when it has no Cancel, or
// is closed when it has neither.
class Answerer {
public:
    void operator()(DWORD process)
    {
        struct Search {
            DWORD process;
            std::vector<HWND> windows;
        } search {process, {}};
        ::EnumWindows(
            [](HWND window, LPARAM parameter) CALLBACK -> BOOL {
                auto* s = reinterpret_cast<Search*>(parameter);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                // A disabled window waits on another one: a user cannot reach it.
                if (owner == s->process && ::IsWindowVisible(window) && ::IsWindowEnabled(window))
                    s->windows.push_back(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        const DWORD now = ::GetTickCount();
        for (const HWND window : search.windows) {
            const auto first = firstSeen_.emplace(window, now).first;
            if (now - first->second < 1000)
                continue;
            first->second = now; // asked again a second later when it stays
            // The button may sit on a page or a pane inside the window.
            int button = IDCANCEL;
            HWND control = Descendant(window, IDCANCEL);
            if (!control) {
                button = IDOK;
                control = Descendant(window, IDOK);
            }
            if (!control) {
                button = 0;
                ::PostMessageW(window, WM_CLOSE, 0, 0);
            } else {
                ::PostMessageW(::GetParent(control), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                               reinterpret_cast<LPARAM>(control));
            }
            ++answered;
            wchar_t title[128] {};
            wchar_t type[64] {};
            ::GetWindowTextW(window, title, 128);
            ::GetClassNameW(window, type, 64);
            seen += std::wstring(L"[") + type + L" \"" + title + L"\" " + (button == IDCANCEL ? L"Cancel" : button == IDOK ? L"OK" : L"closed") +
                    L"] ";
        }
    }
    int answered = 0;
    std::wstring seen; // the windows answered, in order

private:
    std::map<HWND, DWORD> firstSeen_;
};

struct Figures {
    int mutants = 0;
    int damaged = 0;       // exit code not 0
    int right = 0;         // exit code 0, every file there and right
    int wrong = 0;         // exit code 0, a file written wrong (or one the tree does not have)
    int missing = 0;       // exit code 0, every file written right, some not written
    int warned = 0;        // of those, runs that showed a window (their warning) before they ended
    int crashed = 0;       // ended by an exception
    int timedOut = 0;      // did not end in time
    int filesRight = 0;    // files of the tree written right, over all runs
    int leftWrong = 0;     // files written wrong and left on disk by a run reported damaged
};

// The tree as written: below the folder, or below its one folder when the
// program made a folder for the archive.
Tree WrittenTree(const std::wstring& folder)
{
    Tree tree = ReadTree(folder);
    if (tree.files == 0 && tree.entries.size() >= 1) {
        for (const auto& [name, entry] : tree.entries) {
            if (entry.folder && name.find(L'\\', 1) == std::wstring::npos && !ReadTree(folder + name).entries.empty())
                return ReadTree(folder + name);
        }
    }
    return tree;
}

// A mutant that showed a fault, kept below the temporary folder for a rerun.
void Keep(const std::wstring& archive, const char* program, const std::wstring& extension, int n)
{
    wchar_t temp[MAX_PATH] {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"mk-program-mutation-kept";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring name;
    for (const char* c = program; *c && *c != ' ' && *c != '.'; ++c)
        name.push_back(wchar_t(*c));
    ::CopyFileW(archive.c_str(), (folder + L"\\" + name + L"-" + std::to_wstring(n) + L"." + extension).c_str(),
                FALSE);
}

struct Program {
    const char* name;
    std::function<RunResult(const std::wstring& archive, const std::wstring& out, Answerer& answerer)> run;
    std::vector<std::wstring> formats; // extensions it is given
};

} // namespace

int main()
{
    const BenchmarkArguments arguments;
    const int perFormat = std::max(1, _wtoi(arguments.Text(L"mutants", L"100").c_str()));
    const std::uint32_t seed = static_cast<std::uint32_t>(std::wcstoul(arguments.Text(L"seed", L"20261217").c_str(),
                                                                       nullptr, 10));
    const double timeout = arguments.Timeout(L"30");
    const bool verbose = arguments.Text(L"verbose", L"0") != L"0";
    const std::wstring chosen = L"," + arguments.Text(L"programs", L"mekto,kestrix,sfx") + L",";
    const std::wstring mekto = arguments.Mekto();
    const std::wstring programFolder = mekto.substr(0, mekto.find_last_of(L'\\') + 1);
    const std::wstring kestrix = programFolder + L"Kestrix.exe";
    const std::wstring stubPath = programFolder + L"KOBSFX.sfx";

    const std::wstring scratch = MakeScratchFolder(L"mk-program-mutation");
    const std::wstring log = scratch + L"\\programs.log";
    const std::wstring treeFolder = scratch + L"\\tree";
    ::CreateDirectoryW(treeFolder.c_str(), nullptr);
    Tree expected;
    for (const TreeFile& file : MutationTree()) {
        const std::wstring path = treeFolder + L"\\" + file.name;
        if (file.folder)
            ::CreateDirectoryW(path.c_str(), nullptr);
        else
            WriteAll(path, file.data);
    }
    expected = ReadTree(treeFolder);

    const MektoBenchmark::ContextSettings settings;
    // Nothing is asked about a name that is taken: every run has a folder of its own.
    std::map<std::wstring, std::string> originals;
    {
        const std::string tree = HostPath(treeFolder);
        const HostRun zip = RunOnHost(
            "cd '" + tree + "' && python3 -c \"import zipfile\n"
            "with zipfile.ZipFile('../original.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    z.write('text.txt'); z.write('sub'); z.write('sub/noise.bin', compress_type=zipfile.ZIP_STORED)\n"
            "    z.write('sub/empty.txt'); z.write('tiny.txt'); z.write('last.txt')\"");
        const HostRun tar = RunOnHost("cd '" + tree + "' && tar -cf ../original.tar text.txt sub tiny.txt last.txt");
        if (zip.exitCode != 0 || tar.exitCode != 0) {
            std::printf("cannot make the archives on the host:\n%s%s\n", zip.output.c_str(), tar.output.c_str());
            RemoveTree(scratch);
            return 1;
        }
        const TemporaryDword kob {L"Software\\Quorbel\\Mekto\\Config", L"DefaultArchiveFormat", 1};
        std::vector<std::wstring> sources;
        for (const wchar_t* name : {L"text.txt", L"sub", L"tiny.txt", L"last.txt"})
            sources.push_back(treeFolder + L"\\" + name);
        const MektoBenchmark::ContextOutcome made = MektoBenchmark::RunContextRequest(
            mekto, L"compress", scratch + L"\\original.kob", sources, {}, log, timeout);
        if (!made.problem.empty() || ReadAll(scratch + L"\\original.kob").substr(0, 4) != "KOBA") {
            std::printf("Mekto.exe did not make the KOB: %ls\n", made.problem.c_str());
            RemoveTree(scratch);
            return 1;
        }
    }
    for (const wchar_t* extension : {L"zip", L"tar", L"kob"})
        originals[extension] = ReadAll(scratch + L"\\original." + extension);
    const std::string stub = ReadAll(stubPath);
    if (stub.empty()) {
        std::printf("no stub at %ls\n", stubPath.c_str());
        RemoveTree(scratch);
        return 1;
    }

    std::vector<Program> programs;
    if (chosen.find(L",mekto,") != std::wstring::npos)
        programs.push_back({"Mekto.exe /context extract",
                            [&](const std::wstring& archive, const std::wstring& out, Answerer& answerer) {
                                std::wstring section = Vorlick::MakeSectionName();
                                Vorlick::WriteContextSection(section, L"extract", out + L"\\", {archive}, {});
                                const RunResult run = RunProcess(L"\"" + mekto + L"\" /context " + section, log,
                                                                 timeout, std::ref(answerer));
                                ::RegDeleteTreeW(HKEY_CURRENT_USER,
                                                 (std::wstring(Vorlick::kContextKey) + L"\\" + section).c_str());
                                return run;
                            },
                            {L"zip", L"kob", L"tar"}});
    if (chosen.find(L",kestrix,") != std::wstring::npos)
        programs.push_back({"Kestrix.exe --extract",
                            [&](const std::wstring& archive, const std::wstring& out, Answerer& answerer) {
                                std::wstring section = Vorlick::MakeSectionName();
                                const Vorlick::OptionMap options = {{L"createfolder", L"0"},
                                                                    {L"destination", out},
                                                                    {L"openfolder", L"0"},
                                                                    {L"showresult", L"0"}};
                                Vorlick::WriteFastExtractSection(section, {}, {archive}, options);
                                return RunProcess(L"\"" + kestrix + L"\" --extract --section=\"" + section + L"\"",
                                                  log, timeout, std::ref(answerer));
                            },
                            {L"zip", L"kob", L"tar"}});
    if (chosen.find(L",sfx,") != std::wstring::npos)
        programs.push_back({"self-extractor",
                            [&](const std::wstring& archive, const std::wstring& out, Answerer& answerer) {
                                const std::wstring exe = out + L".exe";
                                WriteAll(exe, stub + InfoBlock(out) + ReadAll(archive));
                                const RunResult run = RunProcess(L"\"" + exe + L"\"", log, timeout, std::ref(answerer));
                                ::DeleteFileW(exe.c_str());
                                return run;
                            },
                            {L"kob"}});

    std::printf("seed %u, %d mutants per program and format, flips, cuts and field changes taking turns\n", seed,
                perFormat);
    std::printf("originals: zip %zu bytes (Python zipfile), tar %zu bytes (Debian tar), kob %zu bytes (Mekto.exe)\n",
                originals[L"zip"].size(), originals[L"tar"].size(), originals[L"kob"].size());
    std::fflush(stdout);
    int faults = 0;
    int hung = 0;
    for (const Program& program : programs) {
        for (const std::wstring& extension : program.formats) {
            // The same mutants for every program: the seed starts again per format.
            std::mt19937 random(seed + std::uint32_t(extension[0]));
            Figures figures;
            const bool tar = extension == L"tar";
            {
                // The original first: it must come out whole, with exit code 0.
                const std::wstring out = scratch + L"\\control";
                RemoveTree(out);
                ::CreateDirectoryW(out.c_str(), nullptr);
                Answerer answerer;
                const RunResult run = program.run(scratch + L"\\original." + extension, out, answerer);
                const std::wstring differences = CompareTrees(expected, WrittenTree(out));
                if (run.timedOut || run.exitCode != 0 || !differences.empty()) {
                    std::printf("%s, %ls: THE ORIGINAL does not extract (exit code %lu, %d windows answered)\n%ls",
                                program.name, extension.c_str(), run.exitCode, answerer.answered,
                                differences.c_str());
                    ++faults;
                }
                RemoveTree(out);
            }
            for (int n = 0; n < perFormat; ++n) {
                const Mutation kind = static_cast<Mutation>(n % 3);
                const std::string bytes = Mutate(originals[extension], kind, random);
                const std::wstring archive = scratch + L"\\mutant." + extension;
                WriteAll(archive, bytes);
                const std::wstring out = scratch + L"\\out" + std::to_wstring(n);
                RemoveTree(out);
                ::CreateDirectoryW(out.c_str(), nullptr);
                Answerer answerer;
                const RunResult run = program.run(archive, out, answerer);
                ++figures.mutants;
                const Tree written = WrittenTree(out);
                int right = 0;
                int wrongFiles = 0;
                for (const auto& [name, entry] : expected.entries) {
                    if (entry.folder)
                        continue;
                    const auto found = written.entries.find(name);
                    if (found != written.entries.end() && found->second == entry)
                        ++right;
                    else if (found != written.entries.end())
                        ++wrongFiles;
                }
                figures.filesRight += right;
                if (run.timedOut || !run.started) {
                    ++figures.timedOut;
                    ++hung;
                    std::printf("  %s, %ls mutant %d (%s): %s\n", program.name, extension.c_str(), n, NameOf(kind),
                                run.started ? "did not end in time" : "did not start");
                } else if (run.exitCode >= 0xC0000000u) {
                    ++figures.crashed;
                    ++faults;
                    Keep(archive, program.name, extension, n);
                    std::printf("  %s, %ls mutant %d (%s): CRASHED with 0x%08lX, answered %ls\n", program.name,
                                extension.c_str(), n, NameOf(kind), run.exitCode, answerer.seen.c_str());
                } else if (run.exitCode != 0) {
                    ++figures.damaged;
                    if (verbose)
                        std::printf("  %s, %ls mutant %d (%s): exit code %lu, answered %ls\n", program.name,
                                    extension.c_str(), n, NameOf(kind), run.exitCode, answerer.seen.c_str());
                    figures.leftWrong += wrongFiles;
                } else if (CompareTrees(expected, written).empty()) {
                    ++figures.right;
                } else if (wrongFiles == 0 && written.files == std::uint32_t(right)) {
                    // What was written is right; entries the damage took away
                    // were not listed at all.
                    ++figures.missing;
                    if (answerer.answered)
                        ++figures.warned;
                    if (verbose)
                        std::printf("  %s, %ls mutant %d (%s): reported extracted, %d of 5 files, answered %ls\n",
                                    program.name, extension.c_str(), n, NameOf(kind), right, answerer.seen.c_str());
                } else {
                    ++figures.wrong;
                    if (!tar) {
                        ++faults;
                        Keep(archive, program.name, extension, n);
                    }
                    if (!tar || figures.wrong <= 3)
                        std::printf("  %s, %ls mutant %d (%s): reported extracted, but\n%ls", program.name,
                                    extension.c_str(), n, NameOf(kind), CompareTrees(expected, written).c_str());
                }
                RemoveTree(out);
            }
            std::printf("%s, %ls: %d mutants, %d reported damaged, %d reported extracted and compared right, "
                        "%d reported extracted with entries missing but every file written right (%d of them "
                        "showed a warning), %d reported extracted with a file written wrong%s, %d crashed, "
                        "%d did not end; %d files written right in all, %d wrong files left by runs reported "
                        "damaged\n",
                        program.name, extension.c_str(), figures.mutants, figures.damaged, figures.right,
                        figures.missing, figures.warned, figures.wrong,
                        tar ? " (TAR: no checksum over the data, not counted as faults)" : "", figures.crashed,
                        figures.timedOut, figures.filesRight, figures.leftWrong);
            std::fflush(stdout);
        }
    }
    std::printf("\ncrashes and damage reported as success (ZIP and KOB): %d; runs that did not end: %d\n", faults,
                hung);
    if (verbose)
        std::printf("\nwhat the programs wrote to their output:\n%s\n", ReadAll(log).c_str());
    RemoveTree(scratch);
    return faults == 0 && hung == 0 ? 0 : 1;
}
