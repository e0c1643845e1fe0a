#pragma once

// Block-cipher policies for running the generic mode templates (BlockModes.h)
// over AES, so the mode code meets the published NIST vectors. The AES
// encryption comes from crypto/Aes.h; the inverse cipher, which the product
// does not need, is a small reference version here.

#include <cstdint>
#include <cstring>

#include "crypto/Aes.h"

namespace LeaTest {

inline std::uint8_t GfMultiply(std::uint8_t a, std::uint8_t b)
{
    std::uint8_t product = 0;
    while (b) {
        if (b & 1)
            product ^= a;
        a = static_cast<std::uint8_t>(a << 1 ^ (a & 0x80 ? 0x1b : 0));
        b >>= 1;
    }
    return product;
}

struct AesInverseTables {
    std::uint8_t inverseSbox[256];

    AesInverseTables()
    {
        for (int x = 0; x < 256; ++x) {
            std::uint8_t inverse = 0;
            for (int y = 1; y < 256 && x; ++y)
                if (GfMultiply(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)) == 1)
                    inverse = static_cast<std::uint8_t>(y);
            auto rotate = [](std::uint8_t v, int n) { return static_cast<std::uint8_t>(v << n | v >> (8 - n)); };
            const std::uint8_t s = static_cast<std::uint8_t>(inverse ^ rotate(inverse, 1) ^ rotate(inverse, 2) ^
                                                            rotate(inverse, 3) ^ rotate(inverse, 4) ^ 0x63);
            inverseSbox[s] = static_cast<std::uint8_t>(x);
        }
    }
};

inline const AesInverseTables& InverseTables()
{
    static const AesInverseTables tables;
    return tables;
}

// The AES inverse cipher over the key schedule of Crypto::AesKey, whose round
// keys lie in memory as the standard's byte sequence.
inline void AesDecryptBlock(const Crypto::AesKey& key, const std::uint8_t* in, std::uint8_t* out)
{
    const std::uint8_t* roundKeys = reinterpret_cast<const std::uint8_t*>(key.roundKeys);
    const std::uint8_t* inverseSbox = InverseTables().inverseSbox;
    const int rounds = static_cast<int>(key.rounds);
    std::uint8_t state[16];
    for (int i = 0; i < 16; ++i)
        state[i] = static_cast<std::uint8_t>(in[i] ^ roundKeys[16 * rounds + i]);
    for (int round = rounds - 1; round >= 0; --round) {
        std::uint8_t shifted[16];
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                shifted[row + 4 * ((column + row) % 4)] = inverseSbox[state[row + 4 * column]];
        for (int i = 0; i < 16; ++i)
            state[i] = static_cast<std::uint8_t>(shifted[i] ^ roundKeys[16 * round + i]);
        if (round == 0)
            break;
        for (int column = 0; column < 4; ++column) {
            std::uint8_t* c = state + 4 * column;
            const std::uint8_t a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
            c[0] = GfMultiply(a0, 14) ^ GfMultiply(a1, 11) ^ GfMultiply(a2, 13) ^ GfMultiply(a3, 9);
            c[1] = GfMultiply(a0, 9) ^ GfMultiply(a1, 14) ^ GfMultiply(a2, 11) ^ GfMultiply(a3, 13);
            c[2] = GfMultiply(a0, 13) ^ GfMultiply(a1, 9) ^ GfMultiply(a2, 14) ^ GfMultiply(a3, 11);
            c[3] = GfMultiply(a0, 11) ^ GfMultiply(a1, 13) ^ GfMultiply(a2, 9) ^ GfMultiply(a3, 14);
        }
    }
    std::memcpy(out, state, 16);
}

struct AesCipher {
    using Key = Crypto::AesKey;
    static constexpr bool kFourWide = false;
    static bool ExpandKey(Key& key, const std::uint8_t* bytes, std::uint32_t length)
    {
        return Crypto::AesSetKey(bytes, length, key) == 1;
    }
    static void Encrypt(const Key& key, const std::uint8_t* in, std::uint8_t* out)
    {
        Crypto::AesEncryptBlock(in, out, key);
    }
    static void Decrypt(const Key& key, const std::uint8_t* in, std::uint8_t* out) { AesDecryptBlock(key, in, out); }
};

// The same cipher offered four blocks at a time, so the modes' four-block
// paths meet the published vectors as well.
struct AesFourWideCipher : AesCipher {
    static constexpr bool kFourWide = true;
    static void Encrypt4(const Key& key, const std::uint8_t* in, std::uint8_t* out)
    {
        std::uint8_t buffer[64];
        for (int block = 0; block < 4; ++block)
            Encrypt(key, in + 16 * block, buffer + 16 * block);
        std::memcpy(out, buffer, 64);
    }
    static void Decrypt4(const Key& key, const std::uint8_t* in, std::uint8_t* out)
    {
        std::uint8_t buffer[64];
        for (int block = 0; block < 4; ++block)
            Decrypt(key, in + 16 * block, buffer + 16 * block);
        std::memcpy(out, buffer, 64);
    }
};

} // namespace LeaTest
