// Extracts one archive with the single-archive extractor and prints the
// throughput in MB/s of unpacked data, files per second and the item results.
//
//   kestrix_engine_ExtractBenchmark <archive> <destination> [password] [runs] [plain|mapped|buffered]
//
// With "plain" every file is written as one of unknown size; with "mapped"
// every file of known size goes through the memory-mapped stream, with
// "buffered" through the buffered plain stream, instead of the engine's
// choice by size.
// The destination folder is emptied before each run (outside the timing).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "kestrix/engine/ArchiveExtractor.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/OutputStreams.h"
#include "kestrix/engine/benchmarks/BenchmarkArchive.h"

using namespace NKestrix;

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %ls <archive> <destination> [password] [runs] [plain|mapped|buffered]\n", argv[0]);
        return 2;
    }
    const std::wstring archive = argv[1];
    const std::wstring destination = argv[2];
    const std::wstring password = argc > 3 ? argv[3] : L"";
    const int runs = argc > 4 ? std::max(1, _wtoi(argv[4])) : 3;
    const bool plainStreams = argc > 5 && std::wstring(argv[5]) == L"plain";
    if (argc > 5 && std::wstring(argv[5]) == L"mapped")
        SetMinMappedOutputSize(1);
    if (argc > 5 && std::wstring(argv[5]) == L"buffered")
        SetMinMappedOutputSize(kNeverMappedOutput);

    Benchmark::UseProgramFolderLibrary();
    Benchmark::ArchiveSurvey survey;
    if (!Benchmark::SurveyArchive(archive, survey))
        return 1;
    const CFormatInfo* format = survey.format;
    const std::uint32_t count = survey.count;
    const std::uint64_t unpacked = survey.unpacked;
    auto indices = std::make_shared<ItemIndexList>(count);
    for (std::uint32_t i = 0; i < count; ++i)
        (*indices)[i] = i;

    std::printf("archive %ls: format %ls, %u items, %.1f MiB unpacked\n", archive.c_str(), format->name.c_str(), count,
                double(unpacked) / 1048576.0);
    for (int run = 0; run < runs; ++run) {
        MektoTest::RemoveTree(destination);
        ::CreateDirectoryW(destination.c_str(), nullptr);
        auto frontEnd = MakeObject<Benchmark::CBenchmarkFrontEnd>(destination, password, plainStreams);
        CArchiveExtractRequest request(archive, indices, 0x1900000, 0);
        request.format = format;
        request.destinationFolder = destination;
        CArchiveExtractor extractor(frontEnd->Callbacks());
        const double start = MektoTest::Now();
        const HRESULT result = extractor.Extract(request);
        const double seconds = MektoTest::Now() - start;
        std::printf("run %d: %.3f s, %.1f MB/s, %.0f files/s, result 0x%08lX, state %d\n", run + 1, seconds,
                    double(unpacked) / 1e6 / seconds, double(count) / seconds, result, int(extractor.state));
        frontEnd->PrintResults(false);
    }
    MektoTest::RemoveTree(destination);
    return 0;
}
