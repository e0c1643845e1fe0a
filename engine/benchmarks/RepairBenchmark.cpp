// Repair over many damaged copies of one ZIP archive: bytes flipped, runs
// zeroed or the file cut short at positions from a fixed seed. Prints how
// many repairs salvaged something, how many found nothing to salvage, and
// the time per repair; every salvaged archive is left in the output folder
// for a host check (unzip -t on each). A crash or hang shows as the program
// not finishing.
//
// usage: RepairBenchmark <archive.zip> <output folder> [count] [seed]

#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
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
        std::fwprintf(stderr, L"usage: %ls <archive.zip> <output folder> [count] [seed]\n", argv[0]);
        return 2;
    }
    const std::wstring archive = argv[1];
    std::wstring folder = argv[2];
    if (folder.back() != L'\\')
        folder += L'\\';
    const int count = argc > 3 ? _wtoi(argv[3]) : 10000;
    std::uint32_t seed = argc > 4 ? static_cast<std::uint32_t>(_wtoi(argv[4])) : 20261214u;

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

    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int salvaged = 0;
    int nothing = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < count; ++round) {
        std::vector<char> bytes = original;
        const std::uint32_t kind = next() % 3;
        const std::size_t at = next() % bytes.size();
        if (kind == 0) {
            for (std::uint32_t n = 1 + next() % 4; n; --n)
                bytes[next() % bytes.size()] ^= static_cast<char>(1 + next() % 255);
        } else if (kind == 1) {
            for (std::size_t i = at; i < bytes.size() && i < at + 1 + next() % 64; ++i)
                bytes[i] = 0;
        } else {
            bytes.resize(at);
        }
        const std::wstring source = folder + L"source.zip";
        const std::wstring target = folder + L"r" + std::to_wstring(round) + L".zip";
        {
            std::ofstream out(source.c_str(), std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        DeleteFileW(target.c_str());
        if (RepairInto(engine, source, target) == 1u) {
            ++salvaged;
        } else {
            ++nothing;
            DeleteFileW(target.c_str());
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::wprintf(L"repairs %d, salvaged %d, nothing salvaged %d, %.2f ms per repair\n", count, salvaged, nothing,
                 count ? seconds * 1000.0 / count : 0.0);
    engine.Unload();
    return 0;
}
