#include "crypto/Aes.h"

#include "crypto/AesNi.h"

#include <array>
#include <cstring>

namespace Crypto {
namespace {

constexpr std::uint8_t Multiply2(std::uint8_t value)
{
    return std::uint8_t((value << 1) ^ ((value & 0x80) ? 0x1B : 0));
}

constexpr std::uint8_t RotateLeft8(std::uint8_t value, int bits)
{
    return std::uint8_t((value << bits) | (value >> (8 - bits)));
}

// The S-box follows from the field inverse and the affine map; deriving it
// here keeps a mistyped constant out of the tables.
constexpr std::array<std::uint8_t, 256> MakeSbox()
{
    std::array<std::uint8_t, 256> sbox{};
    std::uint8_t p = 1, q = 1;
    do {
        // p runs through the powers of 3, q through those of its inverse.
        p = std::uint8_t(p ^ Multiply2(p));
        q = std::uint8_t(q ^ (q << 1));
        q = std::uint8_t(q ^ (q << 2));
        q = std::uint8_t(q ^ (q << 4));
        if (q & 0x80)
            q ^= 0x09;
        sbox[p] = std::uint8_t(q ^ RotateLeft8(q, 1) ^ RotateLeft8(q, 2) ^ RotateLeft8(q, 3) ^ RotateLeft8(q, 4) ^ 0x63);
    } while (p != 1);
    sbox[0] = 0x63;
    return sbox;
}

constexpr std::array<std::uint8_t, 256> kSbox = MakeSbox();

constexpr std::uint32_t Rotl32(std::uint32_t value, int bits)
{
    return bits == 0 ? value : (value << bits) | (value >> (32 - bits));
}

// Round table for the byte in row `row` of a column: S-box, MixColumns, and the
// result placed as a little-endian column word.
constexpr std::array<std::uint32_t, 256> MakeRoundTable(int row)
{
    std::array<std::uint32_t, 256> table{};
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t s = kSbox[x];
        const std::uint8_t s2 = Multiply2(s);
        const std::uint8_t s3 = std::uint8_t(s2 ^ s);
        const std::uint32_t column = std::uint32_t(s2) | (std::uint32_t(s) << 8) | (std::uint32_t(s) << 16) |
                                     (std::uint32_t(s3) << 24);
        table[x] = Rotl32(column, 8 * row);
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> MakeLastRoundTable(int row)
{
    std::array<std::uint32_t, 256> table{};
    for (int x = 0; x < 256; ++x)
        table[x] = std::uint32_t(kSbox[x]) << (8 * row);
    return table;
}

constexpr std::array<std::uint32_t, 256> kRound[4] = {MakeRoundTable(0), MakeRoundTable(1), MakeRoundTable(2),
                                                      MakeRoundTable(3)};
constexpr std::array<std::uint32_t, 256> kLast[4] = {MakeLastRoundTable(0), MakeLastRoundTable(1),
                                                     MakeLastRoundTable(2), MakeLastRoundTable(3)};

static_assert(kSbox[0x00] == 0x63 && kSbox[0x01] == 0x7C && kSbox[0x53] == 0xED && kSbox[0xFF] == 0x16);

inline std::uint32_t LoadWord(const std::uint8_t* p)
{
    std::uint32_t word;
    std::memcpy(&word, p, 4); // x86 is little-endian, which the schedule layout assumes
    return word;
}

inline void StoreWord(std::uint8_t* p, std::uint32_t word)
{
    std::memcpy(p, &word, 4);
}

inline std::uint32_t SubWord(std::uint32_t word)
{
    return std::uint32_t(kSbox[word & 0xFF]) | (std::uint32_t(kSbox[(word >> 8) & 0xFF]) << 8) |
           (std::uint32_t(kSbox[(word >> 16) & 0xFF]) << 16) | (std::uint32_t(kSbox[word >> 24]) << 24);
}

void EncryptBlockTables(const std::uint8_t* input, std::uint8_t* output, const AesKey& record)
{
    const std::uint32_t* rk = record.roundKeys;
    std::uint32_t s0 = LoadWord(input) ^ rk[0];
    std::uint32_t s1 = LoadWord(input + 4) ^ rk[1];
    std::uint32_t s2 = LoadWord(input + 8) ^ rk[2];
    std::uint32_t s3 = LoadWord(input + 12) ^ rk[3];

    // Row r of the new column c comes from column c + r (ShiftRows).
    auto full = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t key) {
        return kRound[0][a & 0xFF] ^ kRound[1][(b >> 8) & 0xFF] ^ kRound[2][(c >> 16) & 0xFF] ^ kRound[3][d >> 24] ^
               key;
    };
    for (std::uint32_t round = 1; round < record.rounds; ++round) {
        rk += 4;
        const std::uint32_t t0 = full(s0, s1, s2, s3, rk[0]);
        const std::uint32_t t1 = full(s1, s2, s3, s0, rk[1]);
        const std::uint32_t t2 = full(s2, s3, s0, s1, rk[2]);
        const std::uint32_t t3 = full(s3, s0, s1, s2, rk[3]);
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    auto last = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t key) {
        return kLast[0][a & 0xFF] ^ kLast[1][(b >> 8) & 0xFF] ^ kLast[2][(c >> 16) & 0xFF] ^ kLast[3][d >> 24] ^ key;
    };
    StoreWord(output, last(s0, s1, s2, s3, rk[0]));
    StoreWord(output + 4, last(s1, s2, s3, s0, rk[1]));
    StoreWord(output + 8, last(s2, s3, s0, s1, rk[2]));
    StoreWord(output + 12, last(s3, s0, s1, s2, rk[3]));
}

inline void IncrementCounter(std::uint8_t counter[kAesBlockSize])
{
    std::uint64_t value;
    std::memcpy(&value, counter, 8);
    ++value;
    std::memcpy(counter, &value, 8);
}

} // namespace

int AesSetKey(const void* key, std::size_t length, AesKey& record)
{
    if (length == 128 || length == 192 || length == 256)
        length /= 8;
    if (length != 16 && length != 24 && length != 32) {
        record.rounds = 0;
        record.status = 0;
        return 0;
    }

    const std::size_t keyWords = length / 4;
    const std::uint32_t rounds = std::uint32_t(keyWords + 6);
    const std::size_t totalWords = 4 * (rounds + 1);
    const auto* bytes = static_cast<const std::uint8_t*>(key);
    std::uint32_t* w = record.roundKeys;

    for (std::size_t i = 0; i < keyWords; ++i)
        w[i] = LoadWord(bytes + 4 * i);
    std::uint8_t rcon = 1;
    for (std::size_t i = keyWords; i < totalWords; ++i) {
        std::uint32_t temp = w[i - 1];
        if (i % keyWords == 0) {
            // RotWord moves byte 1 to byte 0: a right rotation of a little-endian word.
            temp = SubWord((temp >> 8) | (temp << 24)) ^ rcon;
            rcon = Multiply2(rcon);
        } else if (keyWords > 6 && i % keyWords == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - keyWords] ^ temp;
    }
    for (std::size_t i = totalWords; i < 64; ++i)
        w[i] = 0;

    record.rounds = rounds;
    record.status = kAesKeyReady | (AesInstructionsAvailable() ? kAesUseInstructions : 0);
    return 1;
}

int AesEncryptBlock(const std::uint8_t input[kAesBlockSize], std::uint8_t output[kAesBlockSize], const AesKey& record)
{
    if (!(record.status & kAesKeyReady))
        return 0;
    if (record.status & kAesUseInstructions)
        AesNi::EncryptBlock(input, output, record);
    else
        EncryptBlockTables(input, output, record);
    return 1;
}

void AesCtrXorBlocks(const AesKey& record, std::uint8_t counter[kAesBlockSize], std::uint8_t* data,
                     std::size_t blockCount)
{
    if (!(record.status & kAesKeyReady))
        return;
    if (record.status & kAesUseInstructions) {
        AesNi::CtrXorBlocks(record, counter, data, blockCount);
        return;
    }
    std::uint8_t keyStream[kAesBlockSize];
    for (; blockCount > 0; --blockCount, data += kAesBlockSize) {
        IncrementCounter(counter);
        EncryptBlockTables(counter, keyStream, record);
        for (std::size_t i = 0; i < kAesBlockSize; i += 4)
            StoreWord(data + i, LoadWord(data + i) ^ LoadWord(keyStream + i));
    }
}

bool AesInstructionsAvailable()
{
    static const bool available = AesNi::Available();
    return available;
}

} // namespace Crypto
