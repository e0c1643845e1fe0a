// Extracts one archive with the extractor pool at several thread counts and
// prints MB/s of unpacked data, files per second and the item results, then a
// digest of the extracted tree, which must be the same for every count.
//
//   kestrix_engine_PoolBenchmark <archive> <destination> [password] [runs] [threads,...] [plain|mapped|buffered]
//
// "-" stands for no password. With "plain" every file is written as one of
// unknown size; with "mapped" every file of known size goes through the
// memory-mapped stream, with "buffered" through the buffered plain stream,
// instead of the engine's choice by size.
// Thread counts default to 1,2,4,8 and runs to 3; the runs of the counts
// alternate, so a changing machine load slows every count alike. The
// destination is emptied before each run (outside the timing).
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "kestrix/engine/ExtractorPool.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/OutputStreams.h"
#include "kestrix/engine/ReaderFramework.h"
#include "kestrix/engine/benchmarks/BenchmarkArchive.h"

using namespace NKestrix;

namespace {

// CRC-32 over the sorted relative names and the contents of every file.
void DigestTree(const std::wstring& folder, const std::wstring& relative, std::map<std::wstring, std::uint32_t>& out)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + relative + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring child = relative + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[child + L"\\"] = 0;
            DigestTree(folder, child, out);
            continue;
        }
        std::uint32_t crc = ~0u;
        HANDLE file = ::CreateFileW((folder + child).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            static std::vector<std::uint8_t> buffer(1 << 20);
            DWORD read = 0;
            while (::ReadFile(file, buffer.data(), DWORD(buffer.size()), &read, nullptr) && read)
                crc = Crc32Update(crc, buffer.data(), read);
            ::CloseHandle(file);
        }
        out[child] = ~crc;
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

std::uint32_t TreeDigest(const std::wstring& folder, std::size_t& entries)
{
    std::map<std::wstring, std::uint32_t> all;
    DigestTree(folder, L"", all);
    entries = all.size();
    std::uint32_t crc = ~0u;
    for (const auto& [name, value] : all) {
        crc = Crc32Update(crc, name.data(), name.size() * sizeof(wchar_t));
        crc = Crc32Update(crc, &value, sizeof(value));
    }
    return ~crc;
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %ls <archive> <destination> [password] [runs] [threads,...]\n", argv[0]);
        return 2;
    }
    const std::wstring archive = argv[1];
    const std::wstring destination = argv[2];
    const std::wstring password = argc > 3 && std::wstring(argv[3]) != L"-" ? argv[3] : L"";
    const int runs = argc > 4 ? std::max(1, _wtoi(argv[4])) : 3;
    std::vector<std::uint32_t> threadCounts;
    if (argc > 5) {
        for (const wchar_t* p = argv[5]; *p;) {
            wchar_t* end = nullptr;
            const unsigned long value = std::wcstoul(p, &end, 10);
            if (end == p)
                break;
            threadCounts.push_back(std::uint32_t(std::max(1ul, value)));
            p = *end ? end + 1 : end;
        }
    }
    if (threadCounts.empty())
        threadCounts = {1, 2, 4, 8};
    const bool plainStreams = argc > 6 && std::wstring(argv[6]) == L"plain";
    if (argc > 6 && std::wstring(argv[6]) == L"mapped")
        SetMinMappedOutputSize(1);
    if (argc > 6 && std::wstring(argv[6]) == L"buffered")
        SetMinMappedOutputSize(kNeverMappedOutput);

    Benchmark::UseProgramFolderLibrary();
    Benchmark::ArchiveSurvey survey;
    if (!Benchmark::SurveyArchive(archive, survey))
        return 1;
    const CFormatInfo* format = survey.format;
    const std::uint32_t count = survey.count;
    const std::uint64_t unpacked = survey.unpacked;
    std::printf("archive %ls: format %ls, %u items, %.1f MiB unpacked\n", archive.c_str(), format->name.c_str(), count,
                double(unpacked) / 1048576.0);

    std::map<std::uint32_t, std::vector<double>> times;
    std::map<std::uint32_t, std::uint32_t> digests;
    bool allExtracted = true;
    for (int run = 0; run < runs; ++run) {
        for (const std::uint32_t threads : threadCounts) {
            MektoTest::RemoveTree(destination);
            ::CreateDirectoryW(destination.c_str(), nullptr);
            auto frontEnd = MakeObject<Benchmark::CBenchmarkFrontEnd>(destination, password, plainStreams);
            frontEnd->giveUpWrongPassword = false;
            CArchiveExtractRequest request(archive, nullptr, 0x1900000, 0);
            request.format = format;
            request.destinationFolder = destination;
            CArchiveExtractorPool pool(threads, frontEnd->Callbacks());
            const double start = MektoTest::Now();
            const HRESULT result = pool.Extract(request);
            const double seconds = MektoTest::Now() - start;
            times[threads].push_back(seconds);
            std::printf("run %d, %u threads: %.3f s, %.1f MB/s, %.0f files/s, result 0x%08lX, state %d\n", run + 1,
                        threads, seconds, double(unpacked) / 1e6 / seconds, double(count) / seconds, result,
                        int(pool.state));
            if (result != S_OK || pool.state != kStateAllExtracted)
                allExtracted = false;
            frontEnd->PrintResults(true);
            if (run == 0) {
                std::size_t entries = 0;
                digests[threads] = TreeDigest(destination, entries);
                std::printf("  tree: %zu entries, digest %08X\n", entries, digests[threads]);
            }
            std::fflush(stdout);
        }
    }
    std::printf("best of %d runs:\n", runs);
    for (const auto& [threads, list] : times) {
        const double best = *std::min_element(list.begin(), list.end());
        std::printf("  %u threads: %.3f s, %.1f MB/s, %.0f files/s\n", threads, best, double(unpacked) / 1e6 / best,
                    double(count) / best);
    }
    bool same = true;
    for (const auto& [threads, digest] : digests)
        same = same && digest == digests.begin()->second;
    std::printf("trees %s for every thread count\n", same ? "identical" : "DIFFER");
    MektoTest::RemoveTree(destination);
    return same && allExtracted ? 0 : 1;
}
