// Throughput of LEA-128 in counter mode and in GCM for each implementation
// set. Prints MB/s; run it under the same conditions when comparing figures.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "crypto/Lea.h"
#include "crypto/LeaModes.h"

using namespace Crypto;

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

// Each call of work must process kBufferSize bytes, because the byte count assumes it.
template <class Work>
double MegabytesPerSecond(Work work)
{
    using Clock = std::chrono::steady_clock;
    work();  // warm caches and the dispatch
    std::size_t bytes = 0;
    const auto start = Clock::now();
    double seconds = 0;
    // Runs at least once and until half a second has passed. The rate uses the time really
    // measured, so a slow last pass does not distort it.
    do {
        work();
        bytes += kBufferSize;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5);
    // Megabytes are decimal: one 1,048,576-byte buffer in a millisecond gives about 1048.6.
    return static_cast<double>(bytes) / seconds / 1e6;
}

void Measure(const char* label, std::vector<std::uint8_t>& buffer)
{
    std::uint8_t key[16] = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                            0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
    LeaKey record;
    LeaExpandKey(&record, key, sizeof(key));
    std::uint8_t counter[16] = {};
    const double ctr = MegabytesPerSecond([&] {
        LeaCtrEncrypt(buffer.data(), buffer.data(), buffer.size(), counter, &record);
    });

    LeaGcmState gcm;
    LeaGcmInit(&gcm, key, sizeof(key));
    const std::uint8_t iv[12] = {};
    std::uint8_t tag[16];
    // Each pass is a complete message, so setting the IV and making the tag are included, while
    // the key setup above is not.
    const double gcmRate = MegabytesPerSecond([&] {
        LeaGcmSetIv(&gcm, iv, sizeof(iv));
        LeaGcmEncrypt(&gcm, buffer.data(), buffer.data(), buffer.size());
        LeaGcmFinal(&gcm, tag, sizeof(tag));
    });
    std::printf("%-12s LEA-128-CTR %8.1f MB/s   LEA-128-GCM %8.1f MB/s\n", label, ctr, gcmRate);
}

} // namespace

int main()
{
    std::vector<std::uint8_t> buffer(kBufferSize, 0x5A);

    init_simd();
    // SSE2 is switched off in a local copy, and the implementations are bound again from it. The
    // label is asked for afterwards, so it names the set really in use.
    CpuFeatures portable = LeaCpuFeatures();
    portable.flags[kCpuSse2] = 0;
    LeaBindImplementations(portable);
    Measure(LeaImplementationName(), buffer);

    // Binds from the real processor features again; otherwise the second measurement would repeat
    // the first set.
    init_simd();
    if (LeaCpuFeatures().Has(kCpuSse2))
        Measure(LeaImplementationName(), buffer);
    else
        std::printf("this processor has no SSE2\n");
    return 0;
}
