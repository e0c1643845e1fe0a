/*
 * Turns raw CPUID register bits into a record of one byte per feature. Constant tables, one per
 * CPUID leaf, pair a flag with the register and bit that report it, and a template copies those
 * bits into the record. The probe zeroes the record, reads the leaves the processor offers, then
 * clears some flags whatever the hardware reported.
 */
#include "crypto/CpuFeatures.h"

#include <cpuid.h>

#include <cstring>

namespace Crypto {

namespace {

struct CpuidBit {
    CpuFeature feature;
    int reg;  // 0 EAX, 1 EBX, 2 ECX, 3 EDX
    int bit;
};

constexpr int kEbx = 1;
constexpr int kEcx = 2;
constexpr int kEdx = 3;

constexpr CpuidBit kLeaf1[] = {
    {kCpuMmx, kEdx, 23},    {kCpuSse, kEdx, 25},    {kCpuSse2, kEdx, 26},  {kCpuSse3, kEcx, 0},
    {kCpuPclmul, kEcx, 1},  {kCpuSsse3, kEcx, 9},   {kCpuSse41, kEcx, 19}, {kCpuSse42, kEcx, 20},
    {kCpuAes, kEcx, 25},    {kCpuAvx, kEcx, 28},    {kCpuFma, kEcx, 12},   {kCpuRdrand, kEcx, 30},
};

constexpr CpuidBit kLeaf7[] = {
    {kCpuAvx2, kEbx, 5},        {kCpuBmi1, kEbx, 3},        {kCpuBmi2, kEbx, 8},
    {kCpuAdx, kEbx, 19},        {kCpuSha, kEbx, 29},        {kCpuPrefetchwt1, kEcx, 0},
    {kCpuAvx512F, kEbx, 16},    {kCpuAvx512Cd, kEbx, 28},   {kCpuAvx512Pf, kEbx, 26},
    {kCpuAvx512Er, kEbx, 27},   {kCpuAvx512Vl, kEbx, 31},   {kCpuAvx512Bw, kEbx, 30},
    {kCpuAvx512Dq, kEbx, 17},   {kCpuAvx512Ifma, kEbx, 21}, {kCpuAvx512Vbmi, kEcx, 1},
};

constexpr CpuidBit kLeaf80000001[] = {
    {kCpu64BitMode, kEdx, 29}, {kCpuLzcnt, kEcx, 5}, {kCpuSse4a, kEcx, 6},
    {kCpuFma4, kEcx, 16},      {kCpuXop, kEcx, 11},
};

// The SSE2 entry, for example, shifts regs[3] right by 26 and stores the low bit in flags[2].
// Flags absent from the table keep their value, so leaves can be applied one after another.
template <std::size_t N>
void Apply(CpuFeatures& record, const unsigned (&regs)[4], const CpuidBit (&bits)[N])
{
    for (const CpuidBit& entry : bits)
        record.flags[entry.feature] = static_cast<std::uint8_t>((regs[entry.reg] >> entry.bit) & 1u);
}

} // namespace

void ProbeCpuFeatures(CpuFeatures& record)
{
    // Flags of a leaf that is skipped below stay 0, meaning absent.
    std::memset(&record, 0, sizeof(record));

    unsigned regs[4] = {};
    // __get_cpuid_max also confirms the instruction exists (pre-586 parts lack it).
    const unsigned maxStandard = __get_cpuid_max(0, nullptr);
    if (maxStandard >= 1) {
        __cpuid(1, regs[0], regs[1], regs[2], regs[3]);
        Apply(record, regs, kLeaf1);
    }
    if (maxStandard >= 7) {
        // Leaf 7 is divided into subleaves selected by ECX, hence the explicit 0.
        __cpuid_count(7, 0, regs[0], regs[1], regs[2], regs[3]);
        Apply(record, regs, kLeaf7);
    }
    // Extended leaves have their own maximum, separate from maxStandard.
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u) {
        __cpuid(0x80000001u, regs[0], regs[1], regs[2], regs[3]);
        Apply(record, regs, kLeaf80000001);
    }

    // Without an XGETBV check the wide register state may not be saved by the
    // operating system; a 32-bit process cannot use 64-bit mode either.
    record.flags[kCpuAvx] = 0;
    record.flags[kCpuAvx2] = 0;
    record.flags[kCpu64BitMode] = 0;
    // Relies on the AVX-512 flags being numbered consecutively, 18 to 26.
    for (int flag = kCpuAvx512F; flag <= kCpuAvx512Vbmi; ++flag)
        record.flags[flag] = 0;
}

} // namespace Crypto
