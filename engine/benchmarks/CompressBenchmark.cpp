// Compresses a folder tree into a new archive through the work space with the
// program's format and coder plug-ins and prints the time, the speed over the
// source bytes and the ratio, so the engine can be measured beside another
// archiver on the same tree. With --make it first fills the folder with a
// tree of mixed data (text, random and zero runs) of the given size.
//
// usage: engine_CompressBenchmark <tree folder> <archive> [--format zip] [--method Deflate]
//            [--level 5] [--runs 3] [--make <MiB>] [--plugins <program folder>]
// The program folder (holding Formats\ and Coders\) defaults to ..\bin beside
// this program, else this program's own folder.

#include "common/FileInfo.h"
#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "support/EngineTestSupport.h"

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

namespace {

// The result ends in a backslash, so callers append a folder name directly; main adds the same
// ending to a --plugins value.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Keeps everything up to and including the last backslash: C:\t\x.exe becomes C:\t\.
    folder.resize(folder.rfind(L'\\') + 1);
    const std::wstring beside = folder + L"..\\bin\\";
    // Only the presence of Formats decides between the two places; Coders is then expected beside
    // it.
    return GetFileAttributesW((beside + L"Formats").c_str()) != INVALID_FILE_ATTRIBUTES ? beside : folder;
}

// About `mebibytes` of files: a third text, a third random, a sixth zeros, a
// sixth a mix, in files of 16 KiB to 4 MiB across a few folders.
void MakeTree(const std::wstring& root, std::uint64_t mebibytes)
{
    static const char* const kWords[] = {"archive ", "entry ", "volume ", "block ", "coder ", "\r\n", "Mekto "};
    // The fixed seed makes a given size produce the same tree each time, so timings taken on
    // different days compare like with like.
    std::mt19937 random(64);
    const std::uint64_t target = mebibytes << 20;
    std::uint64_t made = 0;
    CreateDirectoryW(root.c_str(), nullptr);
    // The counter picks both folder and kind. File 13 goes to part5 (13 % 8) with kind 1 (13 % 6),
    // so it is the text file file13.txt.
    for (int n = 0; made < target; ++n) {
        const std::wstring folder = root + L"\\part" + std::to_wstring(n % 8);
        // From the ninth file on the folder already exists and this call fails without harm, which
        // is why its result is not looked at.
        CreateDirectoryW(folder.c_str(), nullptr);
        // The shift is 0 to 8, so sizes double from 16384 up to 16384 << 8 = 4194304 bytes.
        std::uint64_t size = 16384ull << (random() % 9);
        // The last file is cut to what remains, so the sizes add up to the target exactly and the
        // loop ends.
        if (size > target - made)
            size = target - made;
        std::string data;
        data.reserve(size);
        // Kinds 0 and 1 are text, 2 and 3 random, 4 zeros and 5 the mix. The shares hold for the
        // number of files; the shares in bytes vary with the sizes drawn.
        const int kind = n % 6;
        while (data.size() < size) {
            if (kind < 2) {
                data += kWords[random() % 7];
            } else if (kind < 4) {
                data.push_back(static_cast<char>(random()));
            } else if (kind == 4) {
                data.push_back('\0');
            } else {
                // A run of 0 adds nothing and the outer loop draws again. Within a run, even
                // positions take a letter from a to d and odd positions a random byte.
                const int run = static_cast<int>(random() % 64);
                for (int i = 0; i < run; ++i)
                    data.push_back(static_cast<char>((i & 1) ? random() : 'a' + (random() % 4)));
            }
        }
        // A word or a mixed run can carry the data past the wanted size; cutting it back keeps the
        // file equal to what is added to the running sum.
        data.resize(size);
        const std::wstring path = folder + L"\\file" + std::to_wstring(n) + (kind < 2 ? L".txt" : L".bin");
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        // The cast loses nothing, since a file has at most 4 MiB.
        WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
        CloseHandle(file);
        made += size;
    }
}

// Answers 1 to each event without looking at its code or record, so the timed runs do no work of
// their own here.
srnd::ResultWord __cdecl OnEvent(srnd::EventIntfOrigin*, void*, std::uint32_t, void*)
{
    return 1;
}

}  // namespace

int main()
{
    int argc = 0;
    // The wide command line is split anew so that folder and archive names keep characters outside
    // the ANSI code page.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return 2;
    if (argc < 3) {
        std::fwprintf(stderr, L"usage: %ls <tree folder> <archive> [--format zip] [--method Deflate] [--level 5] "
                              L"[--runs 3] [--make <MiB>] [--plugins <folder>]\n",
                      argv[0]);
        return 2;
    }
    std::wstring root = argv[1];
    const std::wstring archive = argv[2];
    std::wstring format = L"zip";
    std::wstring method = L"Deflate";
    std::int32_t level = 5;
    int runs = 3;
    std::uint64_t make = 0;
    std::wstring plugins = ProgramFolder();
    // Options are read as pairs. An unknown name is skipped together with its value, and a last
    // option without a value is not read.
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::wstring option = argv[i];
        if (option == L"--format")
            format = argv[i + 1];
        else if (option == L"--method")
            method = argv[i + 1];
        else if (option == L"--level")
            level = _wtoi(argv[i + 1]);
        else if (option == L"--runs")
            runs = _wtoi(argv[i + 1]);
        else if (option == L"--make")
            make = static_cast<std::uint64_t>(_wtoi(argv[i + 1]));
        else if (option == L"--plugins")
            plugins = std::wstring(argv[i + 1]) + L"\\";
    }
    // This comes before the backslash is appended below, because MakeTree puts its own separator
    // in front of each part folder.
    if (make)
        MakeTree(root, make);
    if (root.back() != L'\\')
        root.push_back(L'\\');

    srnd::Dezodora engine;
    if (engine.Initialize() != 1) {
        std::fwprintf(stderr, L"the engine did not start\n");
        return 1;
    }
    engine.GetCoders().LoadFolder((plugins + L"Coders").c_str());
    engine.GetFormats().LoadFolder((plugins + L"Formats").c_str());

    srnd::Testing::SourceTree tree(root);
    const std::vector<srnd::Testing::SourceTree::Item>& items = tree.items;
    // Folders count as zero bytes. This sum is the base of both the ratio and the speed printed at
    // the end.
    std::uint64_t total = 0;
    for (const auto& item : items)
        total += item.folder ? 0 : item.size;

    double best = 0;
    srnd::ResultWord result = 1;
    for (int run = 0; run < runs; ++run) {
        // The previous archive is removed before the clock starts, so deleting it is not part of
        // the time.
        DeleteFileW(archive.c_str());
        const auto started = std::chrono::steady_clock::now();
        srnd::WorkSpace space(&engine);
        space.SetEventSink(&OnEvent, &engine);
        srnd::ArchiveOptions options;
        options.formatName = format;
        srnd::MethodSettings settings;
        settings.method = method;
        settings.level = level;
        settings.p5 = 1;
        // A session is begun, the new archive described and the pending open run, in that order;
        // only the result of the last step is kept.
        space.BeginSession();
        space.PrepareNewArchive(options, &settings, 0);
        result = space.RunPendingOpen();
        for (const auto& item : items) {
            if (result != 1)
                break;
            srnd::EntrySource source;
            source.itemIndex = item.item;
            // All entries point at the one settings object of this run, so they share method and
            // level.
            source.settings = &settings;
            source.name = item.name.c_str();
            source.attributes = item.folder ? Common::Helper::FileInfo::kFolderAttribute : 0;
            source.size = item.folder ? 0 : item.size;
            result = space.AddEntry(tree.device.GetCallbackTable(), source);
        }
        Common::FileListDevice output;
        output.AddName(Base::PathString(archive.c_str()));
        // Each step runs only if the one before it returned 1, so the result still holds the first
        // failing code when it is printed.
        if (result == 1)
            result = space.BeginOutput(*output.GetCallbackTable(), options, nullptr, nullptr);
        if (result == 1)
            result = space.Commit();
        // The clock is read before the work space goes out of scope, so tearing it down is not
        // timed.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (result != 1)
            break;
        // The first run is taken unconditionally: best starts at 0, and no measured time would be
        // below that.
        if (run == 0 || seconds < best)
            best = seconds;
    }
    if (result != 1) {
        std::wprintf(L"compression failed: 0x%08X\n", result);
        return 1;
    }
    WIN32_FILE_ATTRIBUTE_DATA facts = {};
    GetFileAttributesExW(archive.c_str(), GetFileExInfoStandard, &facts);
    // The size comes in two 32-bit halves: high 1 and low 0 give 4294967296 bytes.
    const std::uint64_t packed = (std::uint64_t(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
    // With 100000000 source bytes, 25000000 packed and 2.5 s this prints 25.0% and 40.0 MB/s, a
    // megabyte being a million bytes. The two conditions avoid dividing by zero for an empty tree
    // or a zero time.
    std::wprintf(L"%zu items, %llu bytes -> %llu bytes (%.1f%%), best of %d: %.2f s, %.1f MB/s (%ls %ls level %d)\n",
                 items.size(), static_cast<unsigned long long>(total), static_cast<unsigned long long>(packed),
                 total ? 100.0 * static_cast<double>(packed) / static_cast<double>(total) : 0.0, runs, best,
                 best > 0 ? static_cast<double>(total) / best / 1e6 : 0.0, format.c_str(), method.c_str(), level);
    return 0;
}
