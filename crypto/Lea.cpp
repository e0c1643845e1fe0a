/*
 * Turns a 16-, 24- or 32-byte key into a LeaKey schedule and runs single 16-byte blocks through it
 * in either direction. LeaExpandKeyImpl picks one of three expansions by key length and records
 * the round count, which tells the block functions how much of the schedule to walk. Bytes pass
 * through LoadWord and StoreWord on the way in and out, so the results do not depend on the
 * machine's byte order. The key record is the only thing that links one call to the next, and the
 * block functions only read it.
 */
#include "crypto/Lea.h"

#include <bit>
#include <cstring>

#include "crypto/LeaImplementations.h"

namespace Crypto {

namespace {

// The 128-bit expansion cycles through the first four constants, the 192-bit one through the first
// six and the 256-bit one through all eight.
constexpr std::uint32_t kDelta[8] = {
    0xc3efe9dbu, 0x44626b02u, 0x79e27c8au, 0x78df30ecu,
    0x715ea49eu, 0xc785da0au, 0xe04ef22au, 0xe5c40957u,
};

inline std::uint32_t LoadWord(const std::uint8_t* p)
{
    // The casts come before the shifts because a byte of 0x80 or more, shifted by 24 as a plain
    // int, would reach the sign bit. Bytes 01 02 03 04 give 0x04030201.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void StoreWord(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

void Expand128(std::uint32_t* rk, const std::uint8_t* key)
{
    std::uint32_t t0 = LoadWord(key), t1 = LoadWord(key + 4), t2 = LoadWord(key + 8), t3 = LoadWord(key + 12);
#pragma GCC unroll 24
    for (int i = 0; i < 24; ++i, rk += 6) {
        const std::uint32_t delta = kDelta[i & 3];
        t0 = std::rotl(t0 + std::rotl(delta, i), 1);
        t1 = std::rotl(t1 + std::rotl(delta, i + 1), 3);
        t2 = std::rotl(t2 + std::rotl(delta, i + 2), 6);
        t3 = std::rotl(t3 + std::rotl(delta, i + 3), 11);
        rk[0] = t0;
        // t1 fills three of the six places, so four running words make a full round; 24 rounds
        // write 144 words.
        rk[1] = t1;
        rk[2] = t2;
        rk[3] = t1;
        rk[4] = t3;
        rk[5] = t1;
    }
}

void Expand192(std::uint32_t* rk, const std::uint8_t* key)
{
    std::uint32_t t[6];
    for (int j = 0; j < 6; ++j)
        t[j] = LoadWord(key + 4 * j);
#pragma GCC unroll 28
    for (int i = 0; i < 28; ++i, rk += 6) {
        const std::uint32_t delta = kDelta[i % 6];
        t[0] = std::rotl(t[0] + std::rotl(delta, i), 1);
        t[1] = std::rotl(t[1] + std::rotl(delta, i + 1), 3);
        t[2] = std::rotl(t[2] + std::rotl(delta, i + 2), 6);
        t[3] = std::rotl(t[3] + std::rotl(delta, i + 3), 11);
        t[4] = std::rotl(t[4] + std::rotl(delta, i + 4), 13);
        // In the last round the count reaches 27 + 5 = 32, which std::rotl takes modulo 32, so
        // delta is added unrotated.
        t[5] = std::rotl(t[5] + std::rotl(delta, i + 5), 17);
        std::memcpy(rk, t, sizeof(t));
    }
}

void Expand256(std::uint32_t* rk, const std::uint8_t* key)
{
    constexpr int kShift[6] = {1, 3, 6, 11, 13, 17};
    std::uint32_t t[8];
    for (int j = 0; j < 8; ++j)
        t[j] = LoadWord(key + 4 * j);
#pragma GCC unroll 32
    for (int i = 0; i < 32; ++i, rk += 6) {
        const std::uint32_t delta = kDelta[i & 7];
        for (int j = 0; j < 6; ++j) {
            // Six of the eight words advance per round, and the next round goes on where this one
            // stopped: round 0 uses words 0 to 5, round 1 words 6, 7, 0, 1, 2, 3. Round 4 starts
            // at word 0 again.
            std::uint32_t& word = t[(6 * i + j) & 7];
            word = std::rotl(word + std::rotl(delta, i + j), kShift[j]);
            rk[j] = word;
        }
    }
}

} // namespace

void LeaExpandKeyImpl(LeaKey* record, const std::uint8_t* key, std::uint32_t keyLength)
{
    if (!record)
        return;
    // Clearing first means that a missing key or an unknown length leaves rounds at 0, which
    // LeaGenericCipher::ExpandKey reports as failure.
    std::memset(record, 0, sizeof(*record));
    if (!key)
        return;
    switch (keyLength) {
    case 16:
        Expand128(record->roundKeys, key);
        record->rounds = 24;
        break;
    case 24:
        Expand192(record->roundKeys, key);
        record->rounds = 28;
        break;
    case 32:
        Expand256(record->roundKeys, key);
        record->rounds = 32;
        break;
    default:
        break;
    }
}

void LeaEncryptBlock(const LeaKey* record, const std::uint8_t* input, std::uint8_t* output)
{
    // The whole block is loaded before the first store, which is what lets output be the input
    // buffer. With rounds at 0 the loop is skipped and the block comes out unchanged.
    std::uint32_t x0 = LoadWord(input), x1 = LoadWord(input + 4), x2 = LoadWord(input + 8), x3 = LoadWord(input + 12);
    const std::uint32_t* rk = record->roundKeys;
    const std::uint32_t rounds = record->rounds;
    // Four rounds per pass with the words renamed instead of moved; every
    // round count (24, 28, 32) is a multiple of four.
    for (std::uint32_t r = 0; r < rounds; r += 4, rk += 24) {
        // x3 goes first because the next two lines still need the old x2 and x1. x0 is left alone
        // and serves as the last word of the next round, so the names shift by one place per round
        // and are back in step after four.
        x3 = std::rotr((x2 ^ rk[4]) + (x3 ^ rk[5]), 3);
        x2 = std::rotr((x1 ^ rk[2]) + (x2 ^ rk[3]), 5);
        x1 = std::rotl((x0 ^ rk[0]) + (x1 ^ rk[1]), 9);
        x0 = std::rotr((x3 ^ rk[10]) + (x0 ^ rk[11]), 3);
        x3 = std::rotr((x2 ^ rk[8]) + (x3 ^ rk[9]), 5);
        x2 = std::rotl((x1 ^ rk[6]) + (x2 ^ rk[7]), 9);
        x1 = std::rotr((x0 ^ rk[16]) + (x1 ^ rk[17]), 3);
        x0 = std::rotr((x3 ^ rk[14]) + (x0 ^ rk[15]), 5);
        x3 = std::rotl((x2 ^ rk[12]) + (x3 ^ rk[13]), 9);
        x2 = std::rotr((x1 ^ rk[22]) + (x2 ^ rk[23]), 3);
        x1 = std::rotr((x0 ^ rk[20]) + (x1 ^ rk[21]), 5);
        x0 = std::rotl((x3 ^ rk[18]) + (x0 ^ rk[19]), 9);
    }
    StoreWord(output, x0);
    StoreWord(output + 4, x1);
    StoreWord(output + 8, x2);
    StoreWord(output + 12, x3);
}

void LeaDecryptBlock(const LeaKey* record, const std::uint8_t* input, std::uint8_t* output)
{
    std::uint32_t x0 = LoadWord(input), x1 = LoadWord(input + 4), x2 = LoadWord(input + 8), x3 = LoadWord(input + 12);
    const std::uint32_t rounds = record->rounds;
    // Starts one past the last word in use, 144 for 24 rounds, and steps back before each pass.
    const std::uint32_t* rk = record->roundKeys + 6 * rounds;
    // The encryption passes undone in reverse order, last round first.
    for (std::uint32_t r = 0; r < rounds; r += 4) {
        rk -= 24;
        // Undoing an addition needs its other operand. The last round left x3 untouched, so x0 can
        // be recovered from it, then x1 from the restored x0 and x2 from x1.
        x0 = (std::rotr(x0, 9) - (x3 ^ rk[18])) ^ rk[19];
        x1 = (std::rotl(x1, 5) - (x0 ^ rk[20])) ^ rk[21];
        x2 = (std::rotl(x2, 3) - (x1 ^ rk[22])) ^ rk[23];
        x3 = (std::rotr(x3, 9) - (x2 ^ rk[12])) ^ rk[13];
        x0 = (std::rotl(x0, 5) - (x3 ^ rk[14])) ^ rk[15];
        x1 = (std::rotl(x1, 3) - (x0 ^ rk[16])) ^ rk[17];
        x2 = (std::rotr(x2, 9) - (x1 ^ rk[6])) ^ rk[7];
        x3 = (std::rotl(x3, 5) - (x2 ^ rk[8])) ^ rk[9];
        x0 = (std::rotl(x0, 3) - (x3 ^ rk[10])) ^ rk[11];
        x1 = (std::rotr(x1, 9) - (x0 ^ rk[0])) ^ rk[1];
        x2 = (std::rotl(x2, 5) - (x1 ^ rk[2])) ^ rk[3];
        x3 = (std::rotl(x3, 3) - (x2 ^ rk[4])) ^ rk[5];
    }
    StoreWord(output, x0);
    StoreWord(output + 4, x1);
    StoreWord(output + 8, x2);
    StoreWord(output + 12, x3);
}

} // namespace Crypto
