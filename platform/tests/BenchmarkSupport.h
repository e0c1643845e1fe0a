#pragma once
// What the benchmark programs that race one of our programs against the
// peer (the 7z.exe of the pinned 7-Zip package) share: timing a started
// program to its end, the rounds in alternating order, the figures of a
// series, the extracted trees compared by name, size and CRC-32, data made
// on the spot in a scratch folder of the program's own temporary folder, and
// registry values of the prefix put back after the run.

#include "platform/Checksum.h"
#include "platform/UniqueHandle.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/RestoredValue.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace MektoTest {

// ---- started programs ---------------------------------------------------------

struct RunResult {
    bool started = false;
    bool timedOut = false;
    DWORD exitCode = 0;
    double seconds = 0;
    std::wstring windows; // what a process that did not end still showed
};

namespace Detail {

struct WindowText {
    DWORD processId;
    std::wstring text;
};

inline BOOL CALLBACK AddChildText(HWND window, LPARAM parameter)
{
    auto* out = reinterpret_cast<std::wstring*>(parameter);
    wchar_t className[64] {};
    wchar_t text[512] {};
    ::GetClassNameW(window, className, 64);
    ::GetWindowTextW(window, text, 512);
    if (text[0] && ::IsWindowVisible(window))
        *out += L"      " + std::wstring(className) + L": \"" + text + L"\"\n";
    return TRUE;
}

inline BOOL CALLBACK AddProcessWindow(HWND window, LPARAM parameter)
{
    auto* found = reinterpret_cast<WindowText*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != found->processId)
        return TRUE;
    wchar_t className[64] {};
    wchar_t text[512] {};
    ::GetClassNameW(window, className, 64);
    ::GetWindowTextW(window, text, 512);
    found->text += L"    window " + std::wstring(className) + L" \"" + text + L"\"" +
                   (::IsWindowVisible(window) ? L" (shown)\n" : L" (hidden)\n");
    ::EnumChildWindows(window, AddChildText, reinterpret_cast<LPARAM>(&found->text));
    return TRUE;
}

} // namespace Detail

// The windows the process has, with the visible texts of their controls.
inline std::wstring WindowsOf(DWORD processId)
{
    Detail::WindowText found {processId, {}};
    ::EnumWindows(Detail::AddProcessWindow, reinterpret_cast<LPARAM>(&found));
    return found.text;
}

// Starts `command` and waits for it up to `timeout` seconds, its output
// appended to `log` (Wine's helpers would hold a pipe open). `whileWaiting`,
// when given, is called about every `pollMs` milliseconds with the process
// id: it may answer a window the process leaves waiting for a user. A process still
// running at the time-out is reported with its windows and stopped.
inline RunResult RunProcess(std::wstring command, const std::wstring& log, double timeout,
                            const std::function<void(DWORD processId)>& whileWaiting = {}, DWORD pollMs = 100)
{
    RunResult run;
    SECURITY_ATTRIBUTES inherit {};
    inherit.nLength = sizeof(inherit);
    inherit.bInheritHandle = TRUE;
    const Base::UniqueHandle output(::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           &inherit, OPEN_ALWAYS, 0, nullptr));
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    if (output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output.get();
        startup.hStdError = output.get();
    }
    PROCESS_INFORMATION process {};
    const double start = Now();
    run.started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, output ? TRUE : FALSE, 0, nullptr,
                                   nullptr, &startup, &process) != FALSE;
    if (!run.started) {
        std::fprintf(stderr, "cannot start %ls (error %lu)\n", command.c_str(), ::GetLastError());
        return run;
    }
    const Base::UniqueHandle processHandle(process.hProcess);
    const Base::UniqueHandle threadHandle(process.hThread);
    const double deadline = start + timeout;
    for (;;) {
        const double left = deadline - Now();
        if (left <= 0)
            break;
        const DWORD wait = whileWaiting ? std::min<DWORD>(pollMs, DWORD(left * 1000) + 1) : DWORD(left * 1000) + 1;
        if (::WaitForSingleObject(process.hProcess, wait) == WAIT_OBJECT_0)
            break;
        if (whileWaiting)
            whileWaiting(process.dwProcessId);
    }
    run.seconds = Now() - start;
    if (::WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
        run.timedOut = true;
        run.windows = WindowsOf(process.dwProcessId);
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, 10000);
    }
    ::GetExitCodeProcess(process.hProcess, &run.exitCode);
    return run;
}

// "" when the run ended by itself with exit code 0, else why not, in words.
inline std::wstring ProblemOf(const RunResult& run, const std::wstring& program)
{
    if (!run.started)
        return program + L" did not start";
    if (run.timedOut)
        return program + L" did not end within the time-out and was stopped; its windows:\n" +
               (run.windows.empty() ? L"    (none)\n" : run.windows);
    if (run.exitCode != 0)
        return program + L" ended with exit code " + std::to_wstring(run.exitCode);
    return {};
}

// ---- rounds and figures --------------------------------------------------------

// Runs every contestant once a round; the one going first moves on by one
// every round, so a changing machine load slows all of them alike.
inline void Alternate(int rounds, const std::vector<std::function<void(int round)>>& contestants)
{
    const std::size_t count = contestants.size();
    for (int round = 1; round <= rounds; ++round) {
        for (std::size_t turn = 0; turn < count; ++turn)
            contestants[(std::size_t(round - 1) + turn) % count](round);
        std::fflush(stdout);
    }
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double Best(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// The times of one program on one piece of work.
struct Series {
    std::wstring label;
    std::vector<double> seconds;
    int failures = 0;
    std::wstring notes;
};

// Counts one round of a series: its time, or, when the round had a problem,
// the problem printed and a failure. Answers whether the round counted.
inline bool CountRound(int round, const std::wstring& label, Series& series, double seconds,
                       const std::wstring& problem)
{
    if (!problem.empty()) {
        std::printf("round %d, %ls: %.3f s, %ls\n", round, label.c_str(), seconds, problem.c_str());
        ++series.failures;
        return false;
    }
    series.seconds.push_back(seconds);
    return true;
}

// One table row per series: median and best, the rate of the median in MB/s
// over `bytes` and in files/s over `files`, and the ratio to the last series
// (the peer's).
inline void PrintSeriesTable(const std::wstring& work, std::uint64_t bytes, std::uint64_t files,
                             const std::vector<const Series*>& all)
{
    const double peer = all.empty() ? 0 : Median(all.back()->seconds);
    for (const Series* series : all) {
        const double median = Median(series->seconds);
        char mbps[32] = "-";
        char fps[32] = "-";
        char ratio[32] = "-";
        if (median > 0) {
            std::snprintf(mbps, sizeof(mbps), "%.1f", double(bytes) / 1e6 / median);
            std::snprintf(fps, sizeof(fps), "%.0f", double(files) / median);
        }
        if (median > 0 && peer > 0)
            std::snprintf(ratio, sizeof(ratio), "%.2f", median / peer);
        std::printf("| %ls | %ls | %.3f (%.3f) | %s | %s | %s | %d | %ls |\n", work.c_str(), series->label.c_str(),
                    median, Best(series->seconds), mbps, fps, ratio, series->failures, series->notes.c_str());
    }
}

inline void PrintSeriesTableHead(int rounds)
{
    std::printf("\nmedian (best) of %d rounds; MB/s and files/s from the median; ratio to 7z.exe\n", rounds);
    std::printf("| work | program | wall s | MB/s | files/s | ratio | failed | notes |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---|\n");
}

// ---- extracted trees -----------------------------------------------------------

struct TreeEntry {
    bool folder = false;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool operator==(const TreeEntry&) const = default;
};

struct Tree {
    std::map<std::wstring, TreeEntry> entries; // relative path -> entry
    std::uint64_t bytes = 0;
    std::uint32_t files = 0;
};

inline void ReadTree(const std::wstring& root, const std::wstring& relative, Tree& tree)
{
    WIN32_FIND_DATAW data;
    const Base::UniqueFindHandle find(::FindFirstFileW((root + relative + L"\\*").c_str(), &data));
    if (!find)
        return;
    static std::vector<std::uint8_t> buffer(1 << 20);
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring child = relative + L"\\" + name;
        TreeEntry entry;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            entry.folder = true;
            tree.entries[child] = entry;
            ReadTree(root, child, tree);
            continue;
        }
        const Base::UniqueHandle file(::CreateFileW((root + child).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (file) {
            DWORD read = 0;
            while (::ReadFile(file.get(), buffer.data(), DWORD(buffer.size()), &read, nullptr) && read) {
                entry.crc = Base::Crc32Update(entry.crc, buffer.data(), read);
                entry.size += read;
            }
        } else {
            entry.crc = 0xFFFFFFFF; // unreadable: never equal to a read file of size 0
            entry.size = ~0ull;
        }
        tree.entries[child] = entry;
        tree.bytes += entry.size == ~0ull ? 0 : entry.size;
        ++tree.files;
    } while (::FindNextFileW(find.get(), &data));
}

// The tree below `root`; a folder that does not exist reads as empty.
inline Tree ReadTree(const std::wstring& root)
{
    Tree tree;
    ReadTree(root, L"", tree);
    return tree;
}

// Empty when equal, else the first few differences.
inline std::wstring CompareTrees(const Tree& expected, const Tree& got)
{
    std::wstring differences;
    int shown = 0;
    auto note = [&](const std::wstring& line) {
        if (shown++ < 5)
            differences += L"    " + line + L"\n";
    };
    for (const auto& [name, entry] : expected.entries) {
        const auto found = got.entries.find(name);
        if (found == got.entries.end())
            note(L"missing: " + name);
        else if (!(found->second == entry))
            note(L"different: " + name + L" (" + std::to_wstring(found->second.size) + L" bytes, expected " +
                 std::to_wstring(entry.size) + L")");
    }
    for (const auto& [name, entry] : got.entries) {
        if (!expected.entries.count(name))
            note(L"extra: " + name);
    }
    if (shown > 5)
        differences += L"    ... " + std::to_wstring(shown - 5) + L" more\n";
    return differences;
}

// ---- data made on the spot -----------------------------------------------------

// A folder below this process's temporary folder, new and empty, named after
// the purpose and the process id; removed by the owner at the end.
inline std::wstring MakeScratchFolder(const std::wstring& purpose)
{
    wchar_t temp[MAX_PATH] {};
    const DWORD length = ::GetTempPathW(MAX_PATH, temp);
    std::wstring folder(temp, length);
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    folder += L"\\" + purpose + L"-" + std::to_wstring(::GetCurrentProcessId());
    RemoveTree(folder);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Makes every missing folder of the path.
inline void MakeFolders(const std::wstring& folder)
{
    const std::size_t slash = folder.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 2)
        MakeFolders(folder.substr(0, slash));
    ::CreateDirectoryW(folder.c_str(), nullptr);
}

// Text-like bytes that Deflate packs to roughly a third, the same for the
// same seed: words of a fixed vocabulary, lines, and now and then a few
// random bytes.
class TextMaker {
public:
    explicit TextMaker(std::uint32_t seed) : state_(seed * 2654435761u + 1)
    {
        for (auto& word : words_) {
            const int length = 2 + int(Next() % 8);
            for (int i = 0; i < length; ++i)
                word += char('a' + Next() % 26);
        }
    }

    void Fill(char* out, std::size_t size)
    {
        std::size_t at = 0;
        while (at < size) {
            const std::uint32_t pick = Next();
            if (pick % 20 == 0) {
                for (int i = 0; i < 8 && at < size; ++i)
                    out[at++] = char(Next());
                continue;
            }
            const std::string& word = words_[pick % kWords];
            for (std::size_t i = 0; i < word.size() && at < size; ++i)
                out[at++] = word[i];
            if (at < size)
                out[at++] = (pick >> 16) % 10 == 0 ? '\n' : ' ';
        }
    }

    // Random bytes, which no coder packs.
    void FillRandom(char* out, std::size_t size)
    {
        for (std::size_t at = 0; at < size; ++at)
            out[at] = char(Next() >> 24);
    }

    std::uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    static constexpr std::size_t kWords = 4000;
    std::uint32_t state_;
    std::string words_[kWords];
};

// Writes `size` bytes from the maker into a new file; random bytes when
// `incompressible`.
inline bool WriteMadeFile(const std::wstring& path, std::uint64_t size, TextMaker& maker, bool incompressible = false)
{
    const Base::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        return false;
    static std::vector<char> buffer(1 << 20);
    while (size > 0) {
        const std::size_t chunk = std::size_t(std::min<std::uint64_t>(size, buffer.size()));
        if (incompressible)
            maker.FillRandom(buffer.data(), chunk);
        else
            maker.Fill(buffer.data(), chunk);
        DWORD written = 0;
        if (!::WriteFile(file.get(), buffer.data(), DWORD(chunk), &written, nullptr) || written != chunk)
            return false;
        size -= chunk;
    }
    return true;
}

// `count` text files of `smallest` to `largest` bytes, a hundred to a
// folder (d0, d1, ...), named f<number>.txt.
inline bool MakeSmallFiles(const std::wstring& folder, std::uint64_t count, std::uint32_t smallest,
                           std::uint32_t largest, std::uint32_t seed)
{
    TextMaker maker(seed);
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::wstring sub = folder + L"\\d" + std::to_wstring(index / 100);
        if (index % 100 == 0)
            MakeFolders(sub);
        const std::uint32_t size = smallest + maker.Next() % (largest - smallest + 1);
        if (!WriteMadeFile(sub + L"\\f" + std::to_wstring(index) + L".txt", size, maker))
            return false;
    }
    return true;
}

// "2000", "64K", "64M", "1G" (binary multiples); 0 when unreadable.
inline std::uint64_t ParseSize(const std::wstring& text)
{
    wchar_t* end = nullptr;
    const double number = std::wcstod(text.c_str(), &end);
    if (!end || end == text.c_str() || number < 0)
        return 0;
    double scale = 1;
    switch (*end) {
    case L'k': case L'K': scale = 1024.0; break;
    case L'm': case L'M': scale = 1024.0 * 1024; break;
    case L'g': case L'G': scale = 1024.0 * 1024 * 1024; break;
    case 0: break;
    default: return 0;
    }
    return std::uint64_t(number * scale);
}

// The value of "--<name>=" among the arguments, else `fallback`.
inline std::wstring ArgumentValue(int argc, wchar_t** argv, const wchar_t* name, const std::wstring& fallback = {})
{
    const std::wstring prefix = std::wstring(L"--") + name + L"=";
    for (int index = 1; index < argc; ++index)
        if (std::wcsncmp(argv[index], prefix.c_str(), prefix.size()) == 0)
            return argv[index] + prefix.size();
    return fallback;
}

// A benchmark program's arguments ("--<name>=<value>" options) and the
// programs it races: ours in the build's bin folder, the peer in its tools.
class BenchmarkArguments {
public:
    BenchmarkArguments() : argv_(::CommandLineToArgvW(::GetCommandLineW(), &argc_)), programFolder_(ProgramFolder()) {}
    ~BenchmarkArguments() { ::LocalFree(argv_); }
    BenchmarkArguments(const BenchmarkArguments&) = delete;
    BenchmarkArguments& operator=(const BenchmarkArguments&) = delete;

    std::wstring Text(const wchar_t* name, const std::wstring& fallback) const
    {
        return ArgumentValue(argc_, argv_, name, fallback);
    }
    std::uint64_t Size(const wchar_t* name, const wchar_t* fallback) const { return ParseSize(Text(name, fallback)); }
    int Rounds() const { return std::max(1, _wtoi(Text(L"rounds", L"3").c_str())); }
    double Timeout(const wchar_t* fallback) const { return std::max(1.0, _wtof(Text(L"timeout", fallback).c_str())); }
    std::wstring Mekto() const { return Text(L"mekto", programFolder_ + L"..\\bin\\Mekto.exe"); }
    std::wstring Peer() const { return Text(L"7z", programFolder_ + L"..\\tools\\7z.exe"); }
    const std::wstring& Folder() const { return programFolder_; }
    const wchar_t* ProgramName() const { return argv_ && argc_ > 0 ? argv_[0] : L"benchmark"; }

private:
    int argc_ = 0;
    wchar_t** argv_ = nullptr;
    std::wstring programFolder_;
};

inline std::uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace MektoTest
