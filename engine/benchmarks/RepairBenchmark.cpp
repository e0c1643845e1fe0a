// Repair over many damaged copies of one ZIP archive: bytes flipped, runs
// zeroed, the file cut short or the directory hit, each round's damage made
// from the seed and the round number alone (the same rounds as the
// conversion test's). Prints how many repairs salvaged something, how many
// found nothing to salvage, the other answers by word, and the time per
// repair. Every salvaged archive is left in the output folder as r<round>.zip
// for a host check; before each repair the round number goes to progress.txt
// there, so a run that crashes or hangs names its round.
// repair_mutations.py drives the long run in batches and checks each result
// with unzip -t.
//
// usage: RepairBenchmark <archive.zip> <output folder> [count] [seed] [first round]

#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "engine/tests/convertjobs/Mutations.h"

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.rfind(L'\\') + 1);
    const std::wstring beside = folder + L"..\\bin\\";
    return GetFileAttributesW((beside + L"Formats").c_str()) != INVALID_FILE_ATTRIBUTES ? beside : folder;
}

srnd::ResultWord RepairInto(srnd::Dezodora& engine, const std::wstring& source, const std::wstring& target)
{
    srnd::WorkSpace space(&engine);
    Common::FileListDevice input;
    input.AddName(Base::PathString(source.c_str()));
    srnd::ResultWord result = space.BeginSession();
    if (result == 1u)
        result = space.PrepareRestore(*input.GetCallbackTable(), L"zip");
    if (result == 1u)
        result = space.RunPendingOpen();
    if (!srnd::IsSuccess(result))
        return result;
    Common::FileListDevice output;
    output.AddName(Base::PathString(target.c_str()));
    srnd::ArchiveOptions options;
    options.formatName = L"zip";
    result = space.BeginOutput(*output.GetCallbackTable(), options, nullptr, nullptr);
    return srnd::IsSuccess(result) ? space.Commit() : result;
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return 2;
    if (argc < 3) {
        std::fwprintf(stderr, L"usage: %ls <archive.zip> <output folder> [count] [seed] [first round]\n", argv[0]);
        return 2;
    }
    const std::wstring archive = argv[1];
    std::wstring folder = argv[2];
    if (folder.back() != L'\\')
        folder += L'\\';
    const std::uint32_t count = argc > 3 ? static_cast<std::uint32_t>(_wtoi(argv[3])) : 10000u;
    const std::uint32_t seed = argc > 4 ? static_cast<std::uint32_t>(_wtoi(argv[4])) : 20261214u;
    const std::uint32_t first = argc > 5 ? static_cast<std::uint32_t>(_wtoi(argv[5])) : 0u;

    std::ifstream in(archive.c_str(), std::ios::binary);
    const std::vector<char> original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (original.empty()) {
        std::fwprintf(stderr, L"cannot read %ls\n", archive.c_str());
        return 1;
    }
    CreateDirectoryW(folder.c_str(), nullptr);

    srnd::Dezodora engine;
    if (engine.Initialize() != 1) {
        std::fwprintf(stderr, L"the engine did not start\n");
        return 1;
    }
    const std::wstring plugins = ProgramFolder();
    engine.GetCoders().LoadFolder((plugins + L"Coders").c_str());
    engine.GetFormats().LoadFolder((plugins + L"Formats").c_str());

    int salvaged = 0;
    int nothing = 0;
    std::map<srnd::ResultWord, int> others;
    const std::wstring source = folder + L"source.zip";
    const std::wstring progress = folder + L"progress.txt";
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t round = first; round < first + count; ++round) {
        const std::vector<char> bytes = RepairMutations::Mutate(original, seed, round);
        {
            std::ofstream out(source.c_str(), std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        {
            std::ofstream note(progress.c_str(), std::ios::trunc);
            note << round << '\n';
        }
        const std::wstring target = folder + L"r" + std::to_wstring(round) + L".zip";
        DeleteFileW(target.c_str());
        const srnd::ResultWord result = RepairInto(engine, source, target);
        if (result == 1u) {
            ++salvaged;
        } else {
            DeleteFileW(target.c_str());
            if (result == srnd::Result::NothingToRestore)
                ++nothing;
            else
                ++others[result];
        }
    }
    DeleteFileW(source.c_str());
    DeleteFileW(progress.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::wprintf(L"repairs %u, salvaged %d, nothing salvaged %d, %.2f ms per repair\n", count, salvaged, nothing,
                 count ? seconds * 1000.0 / count : 0.0);
    for (const auto& [word, times] : others)
        std::wprintf(L"answered 0x%x: %d\n", word, times);
    engine.Unload();
    return 0;
}
