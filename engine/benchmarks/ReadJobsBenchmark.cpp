// Opens, lists, tests or extracts one archive through the work space with the
// program's format and coder plug-ins, and prints the entries, the result of
// each entry, the time each step took and, for listing, the peak memory, so
// the engine can be measured beside another archiver on the same file.
//
// usage: engine_ReadJobsBenchmark list|test|extract|onepass <archive> [destination]
//            [--plugins <program folder>] [--password <text>] [--entries]
// The program folder (holding Formats\ and Coders\) defaults to ..\bin beside
// this program, else this program's own folder.

#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/EventIntfOrigin.h"
#include "engine/FolderOutputDevice.h"
#include "engine/WorkSpace.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// main hands this object's address to the work space as the sink's user pointer, and OnEvent fills
// it while jobs run. It is declared before the work space in main, so it is destroyed after it and
// the pointer stays valid throughout.
struct Counters {
    std::map<std::uint32_t, srnd::ResultWord> itemResults;  // last item end per item
    std::wstring password;
    std::uint64_t progressEvents = 0;
};

// Called back by the work space with a record whose type depends on the code, so each case casts
// it for itself. Codes without a case are ignored and answered with 1, the same answer a handled
// event gets.
srnd::ResultWord __cdecl OnEvent(srnd::EventIntfOrigin*, void* user, std::uint32_t code, void* record)
{
    auto* counters = static_cast<Counters*>(user);
    switch (code) {
    case srnd::kEventItemEnd: {
        const auto* end = static_cast<const srnd::ItemEndRecord*>(record);
        counters->itemResults[end->item] = end->result;
        break;
    }
    case srnd::kEventTextRequest: {
        auto* request = static_cast<srnd::TextRequestRecord*>(record);
        // There is only one password to offer. From the second attempt on the same text would be
        // given again, so the request is turned down instead, as it is when no password was
        // passed.
        if (counters->password.empty() || request->attempt > 1)
            return 0x2000100;
        // The record receives a pointer into the string, not a copy. It stays good because main
        // changes the password only while reading the arguments, before the session starts.
        request->text = counters->password.c_str();
        break;
    }
    case srnd::kEventProgress:
        ++counters->progressEvents;
        break;
    default:
        break;
    }
    return 1;
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // Cutting at the last backslash twice finds the neighbour folder: C:\out\tests\bench.exe gives
    // C:\out\tests, then C:\out\bin. The neighbour is chosen only if it has a Formats entry.
    folder.erase(folder.find_last_of(L'\\'));
    const std::wstring sibling = folder.substr(0, folder.find_last_of(L'\\')) + L"\\bin";
    if (::GetFileAttributesW((sibling + L"\\Formats").c_str()) != INVALID_FILE_ATTRIBUTES)
        return sibling;
    return folder;
}

// Peak working set and peak committed bytes of this process.
void PrintPeakMemory()
{
    // The system writes straight into this structure, so the order and width of its fields must
    // stay those of the Win32 process memory counters.
    struct Counters64 {
        DWORD cb;
        DWORD pageFaultCount;
        SIZE_T peakWorkingSetSize;
        SIZE_T workingSetSize;
        SIZE_T quotaPeakPagedPoolUsage;
        SIZE_T quotaPagedPoolUsage;
        SIZE_T quotaPeakNonPagedPoolUsage;
        SIZE_T quotaNonPagedPoolUsage;
        SIZE_T pagefileUsage;
        SIZE_T peakPagefileUsage;
    } counters{};
    counters.cb = sizeof(counters);
    using Query = BOOL(WINAPI*)(HANDLE, void*, DWORD);
    // Looked up by name at run time; if the function is missing or the query fails, the memory
    // line is simply left out.
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "K32GetProcessMemoryInfo")));
    if (query && query(::GetCurrentProcess(), &counters, sizeof(counters)))
        std::printf("peak memory: working set %.1f MiB, committed %.1f MiB\n",
                    counters.peakWorkingSetSize / 1048576.0, counters.peakPagefileUsage / 1048576.0);
}

// The steady clock never runs backwards, so a change of the system time during a run cannot
// distort a measurement.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main()
{
    // The wide command line, split as Windows splits it.
    using Split = LPWSTR*(WINAPI*)(LPCWSTR, int*);
    const auto split = reinterpret_cast<Split>(
        reinterpret_cast<void*>(::GetProcAddress(::LoadLibraryW(L"shell32.dll"), "CommandLineToArgvW")));
    int argc = 0;
    wchar_t** argv = split ? split(::GetCommandLineW(), &argc) : nullptr;
    if (!argv)
        return 2;
    // The program's own name counts too, so three arguments are the least that hold a mode and an
    // archive.
    if (argc < 3) {
        std::printf("usage: engine_ReadJobsBenchmark list|test|extract|onepass <archive> [destination] "
                    "[--plugins <folder>] [--password <text>] [--entries]\n");
        return 2;
    }
    const std::wstring mode = argv[1];
    const std::wstring archivePath = argv[2];
    std::wstring destination;
    std::wstring programFolder = ProgramFolder();
    bool listEntries = false;
    Counters counters;
    // The i + 1 < argc tests keep ++i from stepping past the last argument. Whatever matches no
    // option becomes the destination, and the last such argument wins.
    for (int i = 3; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument == L"--plugins" && i + 1 < argc)
            programFolder = argv[++i];
        else if (argument == L"--password" && i + 1 < argc)
            counters.password = argv[++i];
        else if (argument == L"--entries")
            listEntries = true;
        else
            destination = argument;
    }
    // The output device is created only when there is a destination, and both of these modes
    // dereference it, so they must not get past here without one.
    if ((mode == L"extract" || mode == L"onepass") && destination.empty()) {
        std::printf("extract and onepass need a destination folder\n");
        return 2;
    }

    auto start = std::chrono::steady_clock::now();
    srnd::Dezodora engine;
    engine.Initialize();
    const std::uint32_t formats = engine.GetFormats().LoadFolder((programFolder + L"\\Formats").c_str());
    const std::uint32_t coders = engine.GetCoders().LoadFolder((programFolder + L"\\Coders").c_str());
    std::printf("plug-ins: %u format libraries, %u coder libraries (%.3f s)\n", formats, coders, Seconds(start));

    srnd::WorkSpace space(&engine);
    // Set before the session begins, so a password request raised as early as the opening already
    // reaches OnEvent.
    space.SetEventSink(&OnEvent, &counters);
    space.BeginSession();
    Common::FileListDevice archive;
    archive.AddName(Base::PathString(archivePath));

    // Restarted after the plug-ins are loaded. Both the one-pass time and the listing time count
    // from here, so each includes recognising the format.
    start = std::chrono::steady_clock::now();
    srnd::ResultWord result = space.OpenFromDevice(*archive.GetCallbackTable());
    if (!srnd::IsSuccess(result)) {
        std::printf("format not recognised: 0x%X\n", result);
        return 1;
    }
    std::unique_ptr<srnd::FolderOutputDevice> output;
    if (!destination.empty()) {
        ::CreateDirectoryW(destination.c_str(), nullptr);
        output = std::make_unique<srnd::FolderOutputDevice>(destination);
    }

    // One pass lists and extracts in a single call, so it takes the place of RunPendingOpen and of
    // the marking loop below, and has one time for everything.
    if (mode == L"onepass") {
        result = space.ScanAndExtract(*output->GetCallbackTable());
        std::printf("one-pass extraction: 0x%X in %.3f s\n", result, Seconds(start));
    } else {
        result = space.RunPendingOpen();
        const double listing = Seconds(start);
        const std::uint32_t count = space.GetFileList().GetCount();
        std::printf("open and list: 0x%X, %u entries in %.3f s\n", result, count, listing);
        // Printed before the entries and before any further work. The peak covers the process
        // since its start, plug-in loading included.
        if (mode == L"list")
            PrintPeakMemory();
        if (listEntries) {
            auto list = space.GetFileList();
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto entry = list.GetAt(i);
                std::printf("%10lld  %ls\n", static_cast<long long>(entry.GetOriginalSize()),
                            entry.GetPath() ? entry.GetPath() : L"");
            }
        }
        if (mode == L"test" || mode == L"extract") {
            // Item ends reported while opening would otherwise be counted among the results of the
            // test or extraction.
            counters.itemResults.clear();
            start = std::chrono::steady_clock::now();
            const bool extracting = mode == L"extract";
            result = extracting ? space.BeginExtraction() : space.BeginTest();
            // Every entry is marked first, then one ExtractMarked call does the work. The first
            // refused mark ends the loop and skips that call, and its word is what gets printed
            // and decides the exit code.
            for (std::uint32_t i = 0; i < count && srnd::IsSuccess(result); ++i)
                result = extracting ? space.MarkEntryForExtract(output->GetCallbackTable(), i)
                                    : space.MarkEntryForTest(i);
            if (srnd::IsSuccess(result))
                result = space.ExtractMarked();
            std::printf("%s: 0x%X in %.3f s\n", extracting ? "extraction" : "test", result, Seconds(start));
        }
    }

    // Turns the results per item into a count per result word. If items 0 and 1 ended with 0x1 and
    // item 2 with 0x2000100, it prints 2 for the first word and 1 for the second.
    std::map<srnd::ResultWord, std::uint32_t> byResult;
    for (const auto& [item, word] : counters.itemResults)
        ++byResult[word];
    for (const auto& [word, number] : byResult)
        std::printf("entries ending 0x%X: %u\n", word, number);
    // Fetched here for all modes, since one-pass extraction never goes through the branch that
    // reads the list.
    auto list = space.GetFileList();
    for (const auto& [item, word] : counters.itemResults) {
        // Failed entries are named even without --entries. The item number comes from an event,
        // not from this list, so it is checked against the count before it is used as an index.
        if (!srnd::IsSuccess(word) || listEntries)
            std::printf("entry %u: 0x%X %ls\n", item, word,
                        item < list.GetCount() && list.GetAt(item).GetPath() ? list.GetAt(item).GetPath() : L"");
    }
    std::printf("progress events: %llu\n", static_cast<unsigned long long>(counters.progressEvents));
    // Only the word of the last step decides between 0 and 1; the results per entry are reported
    // above but not consulted. Usage errors have already left with 2.
    return srnd::IsSuccess(result) ? 0 : 1;
}
