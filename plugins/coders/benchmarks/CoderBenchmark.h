/*
 * Builds a repeatable sample, packs and unpacks it by both paths in turn, and prints speeds only
 * when both give the sample back. Main drives the run: Contract loads the library once and its Run
 * takes the data through a new coder instance, while the Direct callables do the same work without
 * the contract. The contract run comes first in each pair, because the buffer sizes it reports are
 * handed to the direct call. Packed data from the compress rounds feeds the uncompress rounds.
 */
#pragma once

// Throughput of one coder library through the Coder_ contract (the library
// loaded from the program's Coders folder by the coder collection, driven with
// the buffer sizes it asks for) beside the same library called directly on the
// same data with the same buffer sizes. Prints MB/s, best of a few runs.

#include "common/CoderCollection.h"
#include "common/CoderObject.h"
#include "common/FormatInfo.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace CoderBenchmark {

using Bytes = std::vector<std::uint8_t>;

// What the direct path of a library does with the same sizes. Both paths
// append to an output vector that keeps its capacity from run to run, so
// neither pays for growing it.
struct Direct {
    std::function<void(const Bytes& data, int level, std::uint32_t inBlock, std::uint32_t room, Bytes& output)>
        compress;
    // original is the unpacked size; Main passes it because a raw stream need not record it.
    std::function<void(const Bytes& packed, std::uint64_t original, std::uint32_t inBlock, std::uint32_t room,
                       Bytes& output)>
        uncompress;
};

// Only the difference of two calls means anything, since the counter's start is arbitrary:
// 25,000,000 ticks at 10,000,000 per second read as 2.5.
inline double Seconds()
{
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Mixed sample: two thirds word text, one third random bytes.
inline Bytes Sample(std::size_t size)
{
    static const char* const kWords[] = {"archive ", "entry ", "volume ", "block ", "coder ", "stream ", "\r\n"};
    Bytes data(size);
    // The fixed seed gives the same bytes on each run, so ratios and speeds can be compared
    // between runs.
    std::mt19937 random(42);
    std::size_t at = 0;
    // The default 24 MiB gives 16 MiB of words, then 8 MiB of random bytes. The last word may run
    // past the two-thirds mark; the inner check on size keeps it inside a very small buffer.
    while (at < size * 2 / 3) {
        for (const char* word = kWords[random() % 7]; *word && at < size; ++word)
            data[at++] = static_cast<std::uint8_t>(*word);
    }
    for (; at < size; ++at)
        data[at] = static_cast<std::uint8_t>(random());
    return data;
}

class Contract {
public:
    // The name serves twice, as the file name of the library and as the coder name Run looks up,
    // so the two must match.
    explicit Contract(const wchar_t* name) : name_(name)
    {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring folder(path);
        // The first cut drops the program's file name, the second its folder:
        // build\benchmarks\x.exe becomes build\benchmarks, then build.
        folder.resize(folder.find_last_of(L'\\'));
        // Benchmarks sit in <build>\benchmarks, the program folder is <build>\bin.
        folder.resize(folder.find_last_of(L'\\'));
        loaded_ = collection_.LoadModule((folder + L"\\bin\\Coders\\" + name_ + L".dll").c_str());
    }
    ~Contract() { collection_.Clear(); }

    bool Loaded() const { return Base::IsSuccess(loaded_); }

    // Sets inBlock and room from the coder's answer at init. A false return before that point
    // leaves them and output as they were.
    bool Run(bool compress, const Bytes& input, std::uint64_t original, int level, Bytes& output,
             std::uint32_t& inBlock, std::uint32_t& room)
    {
        Common::Coder::Object object;
        if (!Base::IsSuccess(collection_.GetCoderByName(name_.c_str(), object)))
            return false;
        Common::Coder::LinkerIntf& linker = *object.GetCoderLinker();
        const Common::InstanceHandle instance = object.GetInstance();
        Common::Helper::CompressOption option;
        option.Create();
        // StreamCoder reads its level from this parameter, taking 0 or less as the library's
        // default and capping it at 9.
        option.SetParam(Common::Helper::CompressOption::kParam2, level);
        // The packed size is unknown before compression, so it is announced as 0. For
        // decompression it tells StreamCoder when the last packed byte has arrived.
        CoderBufferBlock sizes{0, 0, compress ? 0 : input.size(), original};
        const Base::ResultWord init = compress ? linker.InitCompress(instance, option.GetRaw(), &sizes)
                                               : linker.InitUncompress(instance, option.GetRaw(), &sizes);
        if (!Base::IsSuccess(init))
            return false;
        // Init has overwritten readSize: it now holds the input block size to use, not the packed
        // size.
        inBlock = static_cast<std::uint32_t>(sizes.readSize);
        room = sizes.outBufferSize;
        Bytes buffer(room);
        output.clear();
        std::size_t offset = 0;
        bool good = true;
        // The body runs at least once, so empty input still gets its prepare and flush calls.
        do {
            const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(inBlock, input.size() - offset));
            if (compress)
                linker.PrepareCompressBuffer(instance, input.data() + offset, count);
            else
                linker.PrepareUncompressBuffer(instance, input.data() + offset, count);
            offset += count;
            // The flush must come before the last block is drained, since StreamCoder completes
            // the stream only once it knows no input follows.
            if (compress && offset == input.size())
                linker.FlushCompressBuffer(instance);
            // Success means the room was filled and the same block may give more; SuccessUsedUp
            // means the next block can be given.
            for (;;) {
                std::uint32_t produced = 0;
                const Base::ResultWord answer = compress ? linker.CompressBuffer(instance, buffer.data(), room, &produced)
                                                         : linker.UncompressBuffer(instance, buffer.data(), room, &produced);
                output.insert(output.end(), buffer.begin(), buffer.begin() + produced);
                if (answer == Base::Result::SuccessUsedUp)
                    break;
                if (answer != Base::Result::Success) {
                    good = false;
                    break;
                }
            }
        } while (good && offset < input.size());
        if (compress)
            linker.FinalCompress(instance);
        else
            good = linker.FinalUncompress(instance) == Base::Result::SuccessUsedUp && good;
        return good;
    }

private:
    std::wstring name_;
    Base::ResultWord loaded_ = 0;
    Common::Coder::Collection collection_;
};

template <typename Work>
double BestSeconds(int runs, Work work)
{
    // Larger than any real time, so the first run replaces it.
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const double start = Seconds();
        work();
        best = std::min(best, Seconds() - start);
    }
    return best;
}

inline int Main(const wchar_t* name, int level, const Direct& direct, std::size_t size = 24u << 20, int runs = 5)
{
    Contract contract(name);
    if (!contract.Loaded()) {
        std::printf("%ls: the library did not load from the Coders folder\n", name);
        return 1;
    }
    const Bytes data = Sample(size);
    Bytes packed;
    Bytes unpacked;
    std::uint32_t inBlock = 0;
    std::uint32_t room = 0;
    std::uint32_t outBlock = 0;
    std::uint32_t outRoom = 0;
    bool good = true;
    Bytes directPacked;
    Bytes directUnpacked;
    // The two paths take turns, so a machine whose load changes during the
    // run slows both alike; each keeps its best time.
    double contractCompress = 1e30;
    double directCompress = 1e30;
    double contractUncompress = 1e30;
    double directUncompress = 1e30;
    for (int run = 0; run < runs; ++run) {
        contractCompress = std::min(contractCompress, BestSeconds(1, [&] {
            good &= contract.Run(true, data, data.size(), level, packed, inBlock, room);
        }));
        directCompress = std::min(directCompress, BestSeconds(1, [&] {
            // Clearing keeps the capacity, so only the first round pays for growth and the best
            // time leaves that out.
            directPacked.clear();
            direct.compress(data, level, inBlock, room, directPacked);
        }));
    }
    for (int run = 0; run < runs; ++run) {
        contractUncompress = std::min(contractUncompress, BestSeconds(1, [&] {
            good &= contract.Run(false, packed, data.size(), level, unpacked, outBlock, outRoom);
        }));
        directUncompress = std::min(directUncompress, BestSeconds(1, [&] {
            directUnpacked.clear();
            // Each path unpacks what it packed itself, so the two packed streams need not be
            // identical.
            direct.uncompress(directPacked, data.size(), outBlock, outRoom, directUnpacked);
        }));
    }
    // Compared outside the timed calls, on the output of the last round; good also gathers the
    // result of each contract run.
    good &= unpacked == data;
    good &= directUnpacked == data;
    if (!good) {
        std::printf("%ls: a round trip did not give the data back\n", name);
        return 1;
    }
    // Decimal megabytes: the default 25,165,824 bytes print as 25.2 MB.
    const double megabytes = static_cast<double>(data.size()) / 1e6;
    std::printf("%ls level %d, %.1f MB sample (ratio %.3f), buffers in %u / out %u bytes\n", name, level, megabytes,
                static_cast<double>(packed.size()) / static_cast<double>(data.size()), inBlock, room);
    // Overhead compares times, not speeds: 0.55 s against 0.50 s gives +10.0%, and a negative
    // figure means the contract path was faster.
    std::printf("  compress    contract %8.1f MB/s   direct %8.1f MB/s   overhead %+5.1f%%\n",
                megabytes / contractCompress, megabytes / directCompress,
                100.0 * (contractCompress - directCompress) / directCompress);
    std::printf("  decompress  contract %8.1f MB/s   direct %8.1f MB/s   overhead %+5.1f%%\n",
                megabytes / contractUncompress, megabytes / directUncompress,
                100.0 * (contractUncompress - directUncompress) / directUncompress);
    return 0;
}

}  // namespace CoderBenchmark
