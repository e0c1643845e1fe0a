// Throughput of the checksums over 1 GiB, fed in 1 MiB pieces from one
// buffer that stays in memory: CRC-32 as dispatched (carry-less multiply when
// present), its portable slicing path, and a one-table-lookup-per-byte CRC-32
// for scale. The two 1 GiB CRC-32 lines must show the same value.

#include "platform/Checksum.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Measure steps by whole pieces, so each total must be a multiple of this: 1 GiB makes 1024 steps,
// a quarter of it 256.
constexpr std::size_t kPiece = 1 << 20;
constexpr std::size_t kTotal = std::size_t(1) << 30;

std::uint32_t g_byteTable[256];

// The register is inverted on entry and on exit, so the two inversions cancel between pieces and a
// result can be passed back as crc to continue; the first piece starts from 0. The table must be
// filled first.
std::uint32_t BytewiseCrc32(std::uint32_t crc, const std::uint8_t* p, std::size_t length)
{
    crc = ~crc;
    while (length-- > 0)
        crc = g_byteTable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

double Seconds(LARGE_INTEGER start, LARGE_INTEGER end)
{
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

template <typename Step>
void Measure(const char* name, std::size_t total, Step step)
{
    LARGE_INTEGER start, end;
    ::QueryPerformanceCounter(&start);
    // Each step takes the last result, so the printed value depends on the whole chain of steps.
    std::uint32_t value = 0;
    for (std::size_t done = 0; done < total; done += kPiece)
        value = step(value);
    ::QueryPerformanceCounter(&end);
    const double seconds = Seconds(start, end);
    std::printf("%-28s %6zu MiB  %8.3f s  %9.1f MiB/s  (value %08X)\n", name, total >> 20, seconds,
                double(total >> 20) / seconds, value);
}

} // namespace

int main()
{
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // Runs one byte through the reflected polynomial: 128 shifts down to 1 in seven rounds,
        // and the eighth gives 0xEDB88320 as entry 128.
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        g_byteTable[n] = c;
    }
    std::vector<std::uint8_t> buffer(kPiece);
    std::uint32_t seed = 1;
    for (std::uint8_t& b : buffer) {
        // The fixed seed gives the same bytes on every run, so values can be compared between
        // runs.
        seed = seed * 1103515245u + 12345u;
        b = std::uint8_t(seed >> 24);
    }
    const std::uint8_t* data = buffer.data();

    std::printf("carry-less multiply: %s\n", Base::Crc32UsesCarrylessMultiply() ? "in use" : "not available");
    Measure("Crc32Update", kTotal, [&](std::uint32_t crc) { return Base::Crc32Update(crc, data, kPiece); });
    Measure("Crc32UpdatePortable", kTotal, [&](std::uint32_t crc) { return Base::Crc32UpdatePortable(crc, data, kPiece); });
    // Covers a quarter of the data, so its value is not expected to match the two CRC-32 lines
    // above.
    Measure("CRC-32 one byte per lookup", kTotal / 4, [&](std::uint32_t crc) { return BytewiseCrc32(crc, data, kPiece); });
    Measure("Crc16Update", kTotal / 4, [&](std::uint32_t crc) { return Base::Crc16Update(std::uint16_t(crc), data, kPiece); });
    Measure("ByteSumUpdate", kTotal, [&](std::uint32_t sum) {
        Base::ByteSumUpdate(sum, data, kPiece);
        return sum;
    });
    return 0;
}
