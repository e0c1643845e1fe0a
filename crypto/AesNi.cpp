#include "crypto/AesNi.h"

#include "crypto/CpuFeatures.h"

#include <cstring>
#include <immintrin.h>

// Only the functions below use the AES instructions; they are reached only
// after the processor check, so the rest of the program runs on any x86.
#define MEKTO_AESNI __attribute__((target("aes,sse2"), force_align_arg_pointer))

namespace Crypto::AesNi {
namespace {

MEKTO_AESNI inline void LoadSchedule(const AesKey& record, __m128i* keys)
{
    for (std::uint32_t i = 0; i <= record.rounds; ++i)
        keys[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record.roundKeys + 4 * i));
}

MEKTO_AESNI inline __m128i Encrypt(__m128i block, const __m128i* keys, std::uint32_t rounds)
{
    block = _mm_xor_si128(block, keys[0]);
    for (std::uint32_t round = 1; round < rounds; ++round)
        block = _mm_aesenc_si128(block, keys[round]);
    return _mm_aesenclast_si128(block, keys[rounds]);
}

MEKTO_AESNI inline __m128i CounterBlock(std::uint64_t high, std::uint64_t low)
{
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

} // namespace

bool Available()
{
    CpuFeatures features;
    ProbeCpuFeatures(features);
    return features.Has(kCpuSse2) && features.Has(kCpuAes);
}

MEKTO_AESNI void EncryptBlock(const std::uint8_t input[kAesBlockSize], std::uint8_t output[kAesBlockSize],
                              const AesKey& record)
{
    __m128i keys[15];
    LoadSchedule(record, keys);
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output), Encrypt(block, keys, record.rounds));
}

MEKTO_AESNI void CtrXorBlocks(const AesKey& record, std::uint8_t counter[kAesBlockSize], std::uint8_t* data,
                              std::size_t blockCount)
{
    __m128i keys[15];
    LoadSchedule(record, keys);
    const std::uint32_t rounds = record.rounds;

    std::uint64_t low, high;
    std::memcpy(&low, counter, 8);
    std::memcpy(&high, counter + 8, 8);

    // Four independent blocks keep the AES unit's pipeline full.
    for (; blockCount >= 4; blockCount -= 4, data += 4 * kAesBlockSize) {
        __m128i b0 = _mm_xor_si128(CounterBlock(high, low + 1), keys[0]);
        __m128i b1 = _mm_xor_si128(CounterBlock(high, low + 2), keys[0]);
        __m128i b2 = _mm_xor_si128(CounterBlock(high, low + 3), keys[0]);
        __m128i b3 = _mm_xor_si128(CounterBlock(high, low + 4), keys[0]);
        low += 4;
        for (std::uint32_t round = 1; round < rounds; ++round) {
            b0 = _mm_aesenc_si128(b0, keys[round]);
            b1 = _mm_aesenc_si128(b1, keys[round]);
            b2 = _mm_aesenc_si128(b2, keys[round]);
            b3 = _mm_aesenc_si128(b3, keys[round]);
        }
        b0 = _mm_aesenclast_si128(b0, keys[rounds]);
        b1 = _mm_aesenclast_si128(b1, keys[rounds]);
        b2 = _mm_aesenclast_si128(b2, keys[rounds]);
        b3 = _mm_aesenclast_si128(b3, keys[rounds]);
        auto* out = reinterpret_cast<__m128i*>(data);
        _mm_storeu_si128(out + 0, _mm_xor_si128(b0, _mm_loadu_si128(out + 0)));
        _mm_storeu_si128(out + 1, _mm_xor_si128(b1, _mm_loadu_si128(out + 1)));
        _mm_storeu_si128(out + 2, _mm_xor_si128(b2, _mm_loadu_si128(out + 2)));
        _mm_storeu_si128(out + 3, _mm_xor_si128(b3, _mm_loadu_si128(out + 3)));
    }
    for (; blockCount > 0; --blockCount, data += kAesBlockSize) {
        ++low;
        const __m128i stream = Encrypt(CounterBlock(high, low), keys, rounds);
        auto* out = reinterpret_cast<__m128i*>(data);
        _mm_storeu_si128(out, _mm_xor_si128(stream, _mm_loadu_si128(out)));
    }
    std::memcpy(counter, &low, 8);
}

} // namespace Crypto::AesNi
