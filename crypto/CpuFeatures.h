#pragma once

// Processor features as the CPUID instruction reports them, one byte per flag
// (1 = present). The flag numbers are fixed: the cipher dispatch and its tests
// address the record by index.

#include <cstdint>

namespace Crypto {

enum CpuFeature : int {
    kCpuMmx = 0,
    kCpuSse = 1,
    kCpuSse2 = 2,
    kCpuSse3 = 3,
    kCpuPclmul = 4,
    kCpuSsse3 = 5,
    kCpuSse41 = 6,
    kCpuSse42 = 7,
    kCpuAes = 8,
    kCpuAvx = 9,
    kCpuFma = 10,
    kCpuRdrand = 11,
    kCpuAvx2 = 12,
    kCpuBmi1 = 13,
    kCpuBmi2 = 14,
    kCpuAdx = 15,
    kCpuSha = 16,
    kCpuPrefetchwt1 = 17,
    kCpuAvx512F = 18,
    kCpuAvx512Cd = 19,
    kCpuAvx512Pf = 20,
    kCpuAvx512Er = 21,
    kCpuAvx512Vl = 22,
    kCpuAvx512Bw = 23,
    kCpuAvx512Dq = 24,
    kCpuAvx512Ifma = 25,
    kCpuAvx512Vbmi = 26,
    kCpu64BitMode = 27,
    kCpuLzcnt = 28,
    kCpuSse4a = 29,
    kCpuFma4 = 30,
    kCpuXop = 31,
    kCpuFeatureCount = 32
};

struct CpuFeatures {
    std::uint8_t flags[kCpuFeatureCount];

    bool Has(CpuFeature feature) const { return flags[feature] != 0; }
};

// Fills every flag from CPUID. The AVX, AVX2, AVX-512 and 64-bit mode flags
// are always cleared: this probe does not ask the operating system whether it
// saves the wider registers, so code chosen from it must not rely on them.
void ProbeCpuFeatures(CpuFeatures& record);

} // namespace Crypto
