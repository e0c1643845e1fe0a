// Measures Kestrix.exe as a user runs it from File Explorer, against the 7z.exe
// of the pinned 7-Zip package on the same archives.
//
// For every archive and round it writes a request section exactly as the
// shell extension's "extract each into a folder" command writes it (17-digit
// section name, the command's usage tags, the archive, then addruncount 1,
// createfolder 1, destination, openfolder 0 and showresult 0), starts
// "Kestrix.exe --extract --section="<name>"" and times the process from its
// start to its exit. 7z.exe x extracts the same archive into a folder of the
// same name elsewhere (a .tar.gz or .tgz in its two steps, x to the .tar and x
// of the .tar, whose intermediate copy is deleted inside the timing, as
// Kestrix deletes its own). The runs alternate, and the one going first changes
// every round, so a changing machine load slows both alike. Every tree is
// compared with the first one 7z.exe wrote: names, sizes and CRC-32 of the data.
//
// With --history the Kestrix runs are made twice per round: once without a
// history database and once with a fresh copy of the given empty database
// (made by the installer's schema) in place; the rows Kestrix wrote are
// counted after each such run.
//
//   kestrix_ProgramBenchmark [--rounds=5] [--timeout=120] [--work=<folder>]
//                            [--history=<empty database>] [--hidden]
//                            [--kestrix=<exe>] [--baseline=<exe>] [--7z=<exe>]
//                            [--password=<text>] <archive>...
//
// A .tar archive is also copied by the system's own copy command in every
// round (cmd /c copy /b), what writing the same bytes costs at all.
// --hidden adds a series with Kestrix's window hidden (its ProgressPoolModel
// setting 0), which shows what drawing the per-item texts costs.
// --baseline adds a series of another Kestrix.exe (an earlier build in a
// program folder of its own), run in the same rounds, so a change is measured
// before and after under the same load.
//
// Kestrix.exe defaults to ..\bin\Kestrix.exe and 7z.exe to ..\tools\7z.exe
// beside this program. Outputs go below the work folder (default
// %TEMP%\kx-program-bench) and are emptied before every run, outside the
// timing. A run that does not end within the time-out is reported with the
// texts of the windows the process still shows, then stopped.
// --password=<text> is the password of encrypted archives: 7z.exe gets it as
// -p, and Kestrix.exe, whose request carries no password (the shell
// extension writes none), is answered in its password dialog as a user
// types it, by a thread of this program that watches for that dialog.
// The exit code is 0 when every run ended by itself and every tree matched.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"
#include "platform/Checksum.h"
#include "platform/tests/BenchmarkSupport.h"
#include "vorlick/Request.h"

namespace {

using MektoTest::CompareTrees;
using MektoTest::MakeFolders;
using MektoTest::Median;
using MektoTest::Now;
using MektoTest::ProgramFolder;
using MektoTest::ReadTree;
using MektoTest::RemoveTree;
using MektoTest::RunProcess;
using MektoTest::RunResult;
using MektoTest::Tree;

constexpr wchar_t kKestrixSectionKey[] = L"Software\\Quorbel\\Mekto\\Kestrix";

// ---- small helpers --------------------------------------------------------

std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH * 2];
    const DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(full, length) : path;
}

std::wstring FileNameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring Lowercase(std::wstring text)
{
    for (wchar_t& c : text)
        c = wchar_t(::towlower(c));
    return text;
}

bool EndsWith(const std::wstring& text, const std::wstring& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::wstring WithoutExtension(const std::wstring& name)
{
    const size_t dot = name.find_last_of(L'.');
    return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
}

constexpr wchar_t kCopyLabel[] = L"plain copy (cmd /c copy)";

bool IsPlainTar(const std::wstring& archive)
{
    return EndsWith(Lowercase(FileNameOf(archive)), L".tar");
}

bool IsTarInGzip(const std::wstring& archive)
{
    const std::wstring name = Lowercase(FileNameOf(archive));
    return EndsWith(name, L".tar.gz") || EndsWith(name, L".tgz");
}

// The folder Kestrix makes for an archive with createfolder 1: its name without
// the extension; the .tar inside a .tar.gz is extracted in a second stage and
// names the folder in its turn.
std::wstring TargetFolderName(const std::wstring& archive)
{
    std::wstring name = WithoutExtension(FileNameOf(archive));
    if (IsTarInGzip(archive) && EndsWith(Lowercase(name), L".tar"))
        name = WithoutExtension(name);
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    return name;
}

// ---- history database -----------------------------------------------------

std::wstring HistoryDatabasePath()
{
    wchar_t appData[MAX_PATH] {};
    if (::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData) != S_OK)
        return {};
    return std::wstring(appData) + L"\\Quorbel\\Mekto\\extraction_history.db";
}

void RemoveHistoryDatabase(const std::wstring& path)
{
    for (const wchar_t* suffix : {L"", L"-journal", L"-wal", L"-shm"})
        ::DeleteFileW((path + suffix).c_str());
}

// Puts a fresh copy of the installer's empty database in place.
bool InstallHistoryDatabase(const std::wstring& path, const std::wstring& emptyDatabase)
{
    RemoveHistoryDatabase(path);
    MakeFolders(path.substr(0, path.find_last_of(L'\\')));
    return ::CopyFileW(emptyDatabase.c_str(), path.c_str(), FALSE) != FALSE;
}

std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(std::max(length, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

// Rows of a table, -1 when the database cannot be read.
long long CountRows(const std::wstring& database, const char* table)
{
    sqlite3* connection = nullptr;
    long long rows = -1;
    if (sqlite3_open_v2(Utf8(database).c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const std::string query = std::string("SELECT COUNT(*) FROM ") + table;
        if (sqlite3_prepare_v2(connection, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            rows = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return rows;
}

// ---- the two programs -----------------------------------------------------

struct Settings {
    int rounds = 5;
    double timeout = 120;
    std::wstring work;
    std::wstring emptyHistory;
    std::wstring kestrix;
    std::wstring baseline; // an earlier Kestrix.exe, run in every round too
    std::wstring sevenZip;
    bool hiddenSeries = false;
    std::wstring password; // of encrypted archives; empty: none given
};

struct Outcome {
    RunResult run;
    bool ok = false;          // ended by itself with exit code 0
    std::wstring problem;     // why not, in words
    long long historyRows = -1;
    long long historyArchives = -1;
};

bool SectionExists(const std::wstring& section)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kKestrixSectionKey) + L"\\" + section).c_str(), 0, KEY_READ,
                        &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// How one Kestrix series runs: with the history database in place or not, and
// with the extraction window shown (the default) or hidden through the
// program's ProgressPoolModel setting, which leaves the per-item messages but
// takes the drawing out of them.
struct KestrixMode {
    std::wstring label;
    bool withHistory = false;
    bool hiddenWindow = false;
    std::wstring program; // empty: the Kestrix.exe being measured
};

// Answers Kestrix's password dialog while one run lasts: looks every few
// milliseconds for a dialog of the process that holds the password box, types
// the password into it and presses OK, as a user does. Kestrix keeps a given
// password for the rest of the job, so one answer is all a run needs; a
// second dialog (the password refused) is answered too and then the run
// fails on its exit code or its tree.
class PasswordAnswerer {
public:
    explicit PasswordAnswerer(const std::wstring& password) : password_(password) {}
    ~PasswordAnswerer() { Stop(); }

    void Start(DWORD processId)
    {
        if (password_.empty())
            return;
        processId_ = processId;
        stop_ = false;
        thread_ = ::CreateThread(nullptr, 0, &PasswordAnswerer::Run, this, 0, nullptr);
    }
    void Stop()
    {
        if (!thread_)
            return;
        stop_ = true;
        ::WaitForSingleObject(thread_, INFINITE);
        ::CloseHandle(thread_);
        thread_ = nullptr;
    }
    int answers() const { return answers_; }

private:
    static constexpr int kPasswordBox = 10005; // the password edit of Kestrix's dialog

    static DWORD WINAPI Run(void* self)
    {
        static_cast<PasswordAnswerer*>(self)->Watch();
        return 0;
    }
    void Watch()
    {
        HWND answered = nullptr;
        while (!stop_) {
            HWND dialog = nullptr;
            while ((dialog = ::FindWindowExW(nullptr, dialog, L"#32770", nullptr)) != nullptr) {
                DWORD owner = 0;
                ::GetWindowThreadProcessId(dialog, &owner);
                if (owner != processId_ || dialog == answered || !::IsWindowVisible(dialog))
                    continue;
                const HWND box = ::GetDlgItem(dialog, kPasswordBox);
                if (!box)
                    continue;
                ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(password_.c_str()));
                ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
                answered = dialog;
                ++answers_;
            }
            ::Sleep(answers_ ? 50 : 5);
        }
    }

    std::wstring password_;
    DWORD processId_ = 0;
    HANDLE thread_ = nullptr;
    std::atomic<bool> stop_ {false};
    std::atomic<int> answers_ {0};
};

constexpr wchar_t kKestrixSettingsKey[] = L"Software\\Quorbel\\Mekto\\Kestrix\\Settings";

void SetWindowHidden(bool hidden)
{
    if (hidden) {
        const DWORD model = 0;
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kKestrixSettingsKey, L"ProgressPoolModel", REG_DWORD, &model,
                          sizeof(model));
    } else {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKestrixSettingsKey, L"ProgressPoolModel");
    }
}

Outcome RunKestrix(const Settings& settings, const std::wstring& archive, const std::wstring& destination,
                   const KestrixMode& mode)
{
    const bool withHistory = mode.withHistory;
    SetWindowHidden(mode.hiddenWindow);
    Outcome outcome;
    const std::wstring history = HistoryDatabasePath();
    if (withHistory) {
        if (!InstallHistoryDatabase(history, settings.emptyHistory)) {
            outcome.problem = L"cannot copy the empty history database to " + history;
            return outcome;
        }
    } else {
        RemoveHistoryDatabase(history);
    }

    // What the shell extension's "extract each" command hands over.
    std::wstring section = Vorlick::MakeSectionName();
    const Vorlick::TagList tags = {L"Qvt1087_004", L"Qvt1215_004"};
    const Vorlick::OptionMap options = {{L"addruncount", L"1"},
                                        {L"createfolder", L"1"},
                                        {L"destination", destination},
                                        {L"openfolder", L"0"},
                                        {L"showresult", L"0"}};
    if (!Vorlick::WriteFastExtractSection(section, tags, {archive}, options)) {
        outcome.problem = L"cannot write the request section (error " + std::to_wstring(::GetLastError()) + L")";
        return outcome;
    }
    const std::wstring& program = mode.program.empty() ? settings.kestrix : mode.program;
    const std::wstring command = L"\"" + program + L"\" --extract --section=\"" + section + L"\"";
    PasswordAnswerer answerer(settings.password);
    bool watching = false;
    outcome.run = RunProcess(command, settings.work + L"\\kestrix.log", settings.timeout, [&](DWORD processId) {
        // Called first after 100 ms; a dialog shown before then waits for
        // its answer and is found all the same.
        if (!watching)
            answerer.Start(processId);
        watching = true;
    });
    answerer.Stop();
    SetWindowHidden(false);
    if (!outcome.run.started) {
        outcome.problem = L"Kestrix.exe did not start";
    } else if (outcome.run.timedOut) {
        outcome.problem = L"Kestrix.exe did not end within " + std::to_wstring(int(settings.timeout)) +
                          L" s and was stopped; its windows:\n" +
                          (outcome.run.windows.empty() ? L"    (none)\n" : outcome.run.windows);
    } else if (outcome.run.exitCode != 0) {
        outcome.problem = L"Kestrix.exe ended with exit code " + std::to_wstring(outcome.run.exitCode);
    }
    if (SectionExists(section)) {
        outcome.problem += std::wstring(outcome.problem.empty() ? L"" : L"; ") +
                           L"the request section was left unread";
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kKestrixSectionKey) + L"\\" + section).c_str());
    }
    outcome.ok = outcome.problem.empty();
    if (withHistory) {
        outcome.historyRows = CountRows(history, "ExtractFilesInfo");
        outcome.historyArchives = CountRows(history, "ArchiveInfo");
    }
    return outcome;
}

Outcome RunSevenZip(const Settings& settings, const std::wstring& archive, const std::wstring& destination)
{
    Outcome outcome;
    const std::wstring target = destination + L"\\" + TargetFolderName(archive);
    const std::wstring log = settings.work + L"\\7z.log";
    auto extract = [&](const std::wstring& from, const std::wstring& into) {
        const std::wstring password = settings.password.empty() ? L"" : L" \"-p" + settings.password + L"\"";
        return RunProcess(L"\"" + settings.sevenZip + L"\" x -y -bd -bso0 -bsp0" + password + L" \"-o" + into + L"\" \"" +
                              from + L"\"",
                          log, settings.timeout);
    };
    if (IsTarInGzip(archive)) {
        // The user's two steps: the .tar out of the gzip stream, then its
        // contents; the intermediate .tar is deleted afterwards.
        const std::wstring stage = destination + L"\\stage";
        const double start = Now();
        RunResult first = extract(archive, stage);
        std::wstring tar = stage + L"\\" + WithoutExtension(FileNameOf(archive));
        if (EndsWith(Lowercase(archive), L".tgz"))
            tar += L".tar";
        RunResult second;
        if (first.started && !first.timedOut && first.exitCode == 0)
            second = extract(tar, target);
        ::DeleteFileW(tar.c_str());
        ::RemoveDirectoryW(stage.c_str());
        outcome.run = first.exitCode != 0 || !second.started ? first : second;
        outcome.run.seconds = Now() - start;
    } else {
        outcome.run = extract(archive, target);
    }
    if (!outcome.run.started)
        outcome.problem = L"7z.exe did not start";
    else if (outcome.run.timedOut)
        outcome.problem = L"7z.exe did not end within the time-out";
    else if (outcome.run.exitCode != 0)
        outcome.problem = L"7z.exe ended with exit code " + std::to_wstring(outcome.run.exitCode);
    outcome.ok = outcome.problem.empty();
    return outcome;
}

// ---- window traffic -------------------------------------------------------

// Kestrix's workers reach the window by messages: a sent message blocks the
// worker until the window thread has handled it. This times both kinds from
// a worker to a window on this thread, the cost each item's messages carry.
struct MessageCost {
    double sendMicroseconds = 0;
    double postMicroseconds = 0;
};

LRESULT CALLBACK CountingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP)
        return 1;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

constexpr int kTimedMessages = 5000;

struct MessageTiming {
    HWND window = nullptr;
    double send = 0;
    double post = 0;
};

DWORD WINAPI SendAndPostMessages(void* parameter)
{
    auto* timing = static_cast<MessageTiming*>(parameter);
    double start = Now();
    for (int i = 0; i < kTimedMessages; ++i)
        ::SendMessageW(timing->window, WM_APP, 0, 0);
    timing->send = Now() - start;
    start = Now();
    for (int i = 0; i < kTimedMessages; ++i)
        ::PostMessageW(timing->window, WM_APP, 0, 0);
    timing->post = Now() - start;
    ::PostMessageW(timing->window, WM_APP + 1, 0, 0);
    return 0;
}

MessageCost MeasureMessageCost()
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = CountingWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KestrixBenchmarkTarget";
    ::RegisterClassW(&windowClass);
    MessageTiming timing;
    timing.window = ::CreateWindowW(windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    windowClass.hInstance, nullptr);
    HANDLE worker = ::CreateThread(nullptr, 0, SendAndPostMessages, &timing, 0, nullptr);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
        if (message.message == WM_APP + 1)
            break;
    }
    ::WaitForSingleObject(worker, INFINITE);
    ::CloseHandle(worker);
    ::DestroyWindow(timing.window);
    return {timing.send / kTimedMessages * 1e6, timing.post / kTimedMessages * 1e6};
}

// Where one format look-up of `archive` goes: each format's test in the
// order the look-up makes them, up to the one that accepts the archive; the
// slowest few are printed with the count and the total.
void PrintLookupProfile(const std::wstring& archive)
{
    std::vector<std::pair<double, std::wstring>> tests;
    // As the look-up makes them: one stream for all of the tests.
    NKestrix::TComPtr<SevenZip::IInStream> stream;
    NKestrix::MakeObject<NKestrix::COpenCallback>()->GetStream(archive.c_str(), stream.Out());
    auto timeTest = [&](const auto& info) {
        const double start = Now();
        const HRESULT result = info.TestOpen(archive.c_str(), nullptr, stream.Get());
        tests.emplace_back(Now() - start, info.name);
        return result != S_FALSE;
    };
    bool found = false;
    try {
        for (const auto& [index, info] : NKestrix::GetMektoFormatList()) {
            if ((found = timeTest(info)))
                break;
        }
        if (!found) {
            for (const auto& info : NKestrix::Get7zFormatList()) {
                if ((found = timeTest(info)))
                    break;
            }
        }
    } catch (...) {
    }
    double total = 0;
    for (const auto& test : tests)
        total += test.first;
    std::sort(tests.begin(), tests.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("  look-up profile: %zu formats tested, %.2f ms, %.3f ms each; slowest:", tests.size(),
                total * 1000, tests.empty() ? 0.0 : total * 1000 / double(tests.size()));
    for (size_t i = 0; i < tests.size() && i < 5; ++i)
        std::printf(" %ls %.2f ms%s", tests[i].second.c_str(), tests[i].first * 1000, i + 1 < 5 ? "," : "");
    std::printf("\n");
}

// ---- figures ----------------------------------------------------------------

struct Series {
    std::vector<double> seconds;
    int failures = 0;
    int treeMismatches = 0;
    long long historyRows = -1;
    long long historyArchives = -1;
};

std::string Rate(double amount, double seconds, const char* format)
{
    if (amount <= 0 || seconds <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof(text), format, amount / seconds);
    return text;
}

struct ArchiveFigures {
    std::wstring name;
    std::uint64_t bytes = 0;
    std::uint32_t files = 0;
    double lookupSeconds = 0;
    std::vector<std::pair<std::wstring, Series>> series; // in print order
};

void PrintTable(const std::vector<ArchiveFigures>& all, int rounds)
{
    std::printf("\nmedian (best) of %d rounds; MB/s and files/s from the median\n", rounds);
    std::printf("| archive | MB | files | program | wall s | MB/s | files/s | notes |\n");
    std::printf("|---|---:|---:|---|---:|---:|---:|---|\n");
    for (const ArchiveFigures& archive : all) {
        for (const auto& [label, series] : archive.series) {
            const double median = Median(series.seconds);
            const double best = series.seconds.empty() ? 0 : *std::min_element(series.seconds.begin(),
                                                                                series.seconds.end());
            std::string notes;
            if (series.failures)
                notes += std::to_string(series.failures) + " runs failed; ";
            if (series.treeMismatches)
                notes += std::to_string(series.treeMismatches) + " trees differ; ";
            if (series.historyRows >= 0)
                notes += "history: " + std::to_string(series.historyArchives) + " archive, " +
                         std::to_string(series.historyRows) + " item rows; ";
            std::printf("| %ls | %.1f | %u | %ls | %.3f (%.3f) | %s | %s | %s |\n", archive.name.c_str(),
                        double(archive.bytes) / 1e6, archive.files, label.c_str(), median, best,
                        Rate(double(archive.bytes) / 1e6, median, "%.1f").c_str(),
                        Rate(double(archive.files), median, "%.0f").c_str(), notes.c_str());
        }
    }
}

bool ParseArguments(Settings& settings, std::vector<std::wstring>& archives)
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    for (int index = 1; index < argc; ++index) {
        const std::wstring argument = argv[index];
        auto value = [&](const wchar_t* name, std::wstring& out) {
            const std::wstring prefix = std::wstring(L"--") + name + L"=";
            if (argument.compare(0, prefix.size(), prefix) != 0)
                return false;
            out = argument.substr(prefix.size());
            return true;
        };
        std::wstring text;
        if (value(L"rounds", text))
            settings.rounds = std::max(1, _wtoi(text.c_str()));
        else if (value(L"timeout", text))
            settings.timeout = std::max(1.0, _wtof(text.c_str()));
        else if (value(L"work", text))
            settings.work = FullPath(text);
        else if (value(L"history", text))
            settings.emptyHistory = FullPath(text);
        else if (value(L"kestrix", text))
            settings.kestrix = FullPath(text);
        else if (value(L"baseline", text))
            settings.baseline = FullPath(text);
        else if (value(L"7z", text))
            settings.sevenZip = FullPath(text);
        else if (value(L"password", text))
            settings.password = text;
        else if (argument == L"--hidden")
            settings.hiddenSeries = true;
        else if (argument.compare(0, 2, L"--") == 0)
            return false;
        else
            archives.push_back(FullPath(argument));
    }
    ::LocalFree(argv);
    return !archives.empty();
}

} // namespace

int main()
{
    Settings settings;
    std::vector<std::wstring> archives;
    if (!ParseArguments(settings, archives)) {
        std::fprintf(stderr, "usage: kestrix_ProgramBenchmark [--rounds=5] [--timeout=120] [--work=<folder>] "
                             "[--history=<empty database>] [--hidden] [--kestrix=<exe>] [--baseline=<exe>] [--7z=<exe>] "
                             "[--password=<text>] <archive>...\n");
        return 2;
    }
    const std::wstring here = ProgramFolder();
    if (settings.kestrix.empty())
        settings.kestrix = FullPath(here + L"..\\bin\\Kestrix.exe");
    if (settings.sevenZip.empty())
        settings.sevenZip = FullPath(here + L"..\\tools\\7z.exe");
    if (settings.work.empty()) {
        wchar_t temp[MAX_PATH] {};
        ::GetTempPathW(MAX_PATH, temp);
        settings.work = FullPath(std::wstring(temp) + L"kx-program-bench");
    }
    for (const std::wstring& file : {settings.kestrix, settings.baseline, settings.sevenZip, settings.emptyHistory}) {
        if (!file.empty() && ::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
            std::fprintf(stderr, "not found: %ls\n", file.c_str());
            return 2;
        }
    }
    MakeFolders(settings.work);
    const std::wstring kestrixOut = settings.work + L"\\kestrix-out";
    const std::wstring sevenZipOut = settings.work + L"\\7z-out";

    // Xvfb runs no window manager; without this Wine holds every closing
    // window of Kestrix for two seconds, which no user on Windows sees.
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Kestrix.exe\\X11 Driver", L"Managed", REG_SZ,
                      L"N", 2 * sizeof(wchar_t));

    // The format look-up Kestrix makes per archive, timed in this process: the
    // first one loads 7za.dll and lists its formats.
    NKestrix::C7zLibrary::SetLibraryPath(settings.kestrix.substr(0, settings.kestrix.find_last_of(L'\\') + 1) +
                                         L"7za.dll");
    std::printf("Kestrix: %ls\n7z.exe:  %ls\nwork:    %ls\nhistory: %ls\n", settings.kestrix.c_str(),
                settings.sevenZip.c_str(), settings.work.c_str(),
                settings.emptyHistory.empty() ? L"(not measured)" : HistoryDatabasePath().c_str());
    {
        const double start = Now();
        HRESULT code = S_OK;
        NKestrix::FindArchiveFormat(archives.front().c_str(), nullptr, &code);
        std::printf("first format look-up of the process (7za.dll loaded, formats listed): %.1f ms\n",
                    (Now() - start) * 1000);
    }

    const MessageCost messageCost = MeasureMessageCost();
    std::printf("one message from a worker thread to a window: sent %.1f us, posted %.1f us\n",
                messageCost.sendMicroseconds, messageCost.postMicroseconds);

    bool allGood = true;
    std::vector<ArchiveFigures> figures;
    for (const std::wstring& archive : archives) {
        ArchiveFigures entry;
        entry.name = FileNameOf(archive);
        std::printf("\n== %ls\n", archive.c_str());
        {
            constexpr int kLookups = 5;
            HRESULT code = S_OK;
            const NKestrix::CFormatInfo* format = nullptr;
            const double start = Now();
            for (int i = 0; i < kLookups; ++i)
                format = NKestrix::FindArchiveFormat(archive.c_str(), nullptr, &code);
            entry.lookupSeconds = (Now() - start) / kLookups;
            std::printf("format %ls, one look-up %.2f ms (Kestrix makes one per archive)\n",
                        format ? format->name.c_str() : L"(none)", entry.lookupSeconds * 1000);
            PrintLookupProfile(archive);
        }
        std::vector<KestrixMode> kestrixModes = {{L"Kestrix.exe, no history", false, false, {}}};
        if (!settings.emptyHistory.empty())
            kestrixModes.push_back({L"Kestrix.exe, history", true, false, {}});
        if (settings.hiddenSeries)
            kestrixModes.push_back({L"Kestrix.exe, window hidden", false, true, {}});
        if (!settings.baseline.empty())
            kestrixModes.push_back({L"baseline Kestrix.exe, no history", false, false, settings.baseline});
        std::map<std::wstring, Series> series;
        Tree reference;
        bool haveReference = false;

        for (int round = 0; round < settings.rounds; ++round) {
            auto runSevenZip = [&] {
                RemoveTree(sevenZipOut);
                MakeFolders(sevenZipOut);
                const Outcome outcome = RunSevenZip(settings, archive, sevenZipOut);
                Series& s = series[L"7z.exe x"];
                const Tree tree = ReadTree(sevenZipOut + L"\\" + TargetFolderName(archive));
                std::wstring differences;
                if (outcome.ok && !haveReference) {
                    reference = tree;
                    haveReference = true;
                } else if (outcome.ok) {
                    differences = CompareTrees(reference, tree);
                }
                if (outcome.ok) {
                    s.seconds.push_back(outcome.run.seconds);
                } else {
                    ++s.failures;
                }
                if (!differences.empty())
                    ++s.treeMismatches;
                std::printf("round %d, 7z.exe x: %.3f s%s%ls\n%ls", round + 1, outcome.run.seconds,
                            outcome.ok ? "" : " FAILED: ", outcome.problem.c_str(), differences.c_str());
                if (!outcome.ok || !differences.empty())
                    allGood = false;
            };
            auto runKestrix = [&](const KestrixMode& mode) {
                const std::wstring& label = mode.label;
                const bool withHistory = mode.withHistory;
                RemoveTree(kestrixOut);
                MakeFolders(kestrixOut);
                const Outcome outcome = RunKestrix(settings, archive, kestrixOut, mode);
                Series& s = series[label];
                if (outcome.ok) {
                    s.seconds.push_back(outcome.run.seconds);
                } else {
                    ++s.failures;
                }
                s.historyRows = outcome.historyRows;
                s.historyArchives = outcome.historyArchives;
                // Compared after 7z.exe has run once (see below) when it has not yet.
                std::printf("round %d, %ls: %.3f s%s%ls", round + 1, label.c_str(), outcome.run.seconds,
                            outcome.ok ? "" : " FAILED: ", outcome.problem.c_str());
                if (withHistory)
                    std::printf(", history rows %lld (archives %lld)", outcome.historyRows, outcome.historyArchives);
                std::printf("\n");
                return std::make_pair(outcome.ok, ReadTree(kestrixOut + L"\\" + TargetFolderName(archive)));
            };
            auto checkKestrixTree = [&](const std::wstring& label, const Tree& tree) {
                if (!haveReference)
                    return;
                const std::wstring differences = CompareTrees(reference, tree);
                if (!differences.empty()) {
                    ++series[label].treeMismatches;
                    std::printf("  %ls tree differs from 7z.exe's:\n%ls", label.c_str(), differences.c_str());
                    allGood = false;
                }
            };

            // The first to run changes every round.
            std::vector<std::pair<std::wstring, Tree>> pending;
            const bool sevenZipFirst = round % 2 == 1;
            if (sevenZipFirst)
                runSevenZip();
            for (size_t mode = 0; mode < kestrixModes.size(); ++mode) {
                auto [ok, tree] = runKestrix(kestrixModes[mode]);
                if (!ok)
                    allGood = false;
                else
                    pending.emplace_back(kestrixModes[mode].label, std::move(tree));
                if (!sevenZipFirst && mode == 0)
                    runSevenZip();
            }
            if (IsPlainTar(archive)) {
                // What writing the same bytes costs at all: the system's own
                // copy of the archive, started as a program like the others.
                const std::wstring copy = settings.work + L"\\copy.tar";
                ::DeleteFileW(copy.c_str());
                const RunResult run = RunProcess(L"cmd.exe /c copy /b /y \"" + archive + L"\" \"" + copy + L"\"",
                                                 settings.work + L"\\copy.log", settings.timeout);
                Series& s = series[kCopyLabel];
                if (run.started && !run.timedOut && run.exitCode == 0)
                    s.seconds.push_back(run.seconds);
                else
                    ++s.failures;
                std::printf("round %d, %ls: %.3f s\n", round + 1, kCopyLabel, run.seconds);
                ::DeleteFileW(copy.c_str());
            }
            for (const auto& [label, tree] : pending)
                checkKestrixTree(label, tree);
            std::fflush(stdout);
        }
        RemoveTree(kestrixOut);
        RemoveTree(sevenZipOut);
        entry.bytes = reference.bytes;
        entry.files = reference.files;
        for (const KestrixMode& mode : kestrixModes)
            entry.series.emplace_back(mode.label, series[mode.label]);
        entry.series.emplace_back(L"7z.exe x", series[L"7z.exe x"]);
        if (series.count(kCopyLabel))
            entry.series.emplace_back(kCopyLabel, series[kCopyLabel]);
        figures.push_back(std::move(entry));
    }
    RemoveHistoryDatabase(HistoryDatabasePath());
    PrintTable(figures, settings.rounds);
    std::printf("\nformat look-up per archive (in this process, warm):\n");
    for (const ArchiveFigures& archive : figures)
        std::printf("  %ls: %.2f ms\n", archive.name.c_str(), archive.lookupSeconds * 1000);
    std::printf(allGood ? "\nall runs ended by themselves and every tree matched 7z.exe's\n"
                        : "\nSOME RUNS FAILED OR TREES DIFFER (see above)\n");
    return allGood ? 0 : 1;
}
