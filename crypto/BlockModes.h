#pragma once

// Modes of operation over any 128-bit block cipher: ECB, CBC, CTR, OFB and
// 128-bit CFB (NIST SP 800-38A), CMAC (SP 800-38B), CCM (SP 800-38C) and GCM
// (SP 800-38D).
//
// `Cipher` supplies the block function:
//   using Key;                               key record
//   static constexpr bool kFourWide;         whether Encrypt4/Decrypt4 exist
//   static bool ExpandKey(Key&, const uint8_t* key, uint32_t length);
//   static void Encrypt(const Key&, const uint8_t* in, uint8_t* out);   and Decrypt
//   static void Encrypt4(const Key&, const uint8_t* in, uint8_t* out);  and Decrypt4, 64 bytes
// `Hash` supplies GHASH for GCM:
//   static void Prepare(GcmState<Key>&, const uint8_t h[16]);
//   static void Ghash(uint8_t acc[16], const uint8_t* data, size_t length, const GcmState<Key>&);
//
// Bulk operations do nothing on bad arguments (a missing key or vector, a
// missing buffer with a nonzero length, a length breaking the mode's rule);
// callers check before calling. Input and output may be the same buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crypto/ModeStates.h"

namespace Crypto {

namespace BlockModeDetail {

// Word at a time; memcpy keeps unaligned buffers legal and compiles to plain
// loads and stores.
inline void XorBytes(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::size_t i = 0;
    for (; n - i >= 4; i += 4) {
        std::uint32_t x, y;
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        x ^= y;
        std::memcpy(out + i, &x, 4);
    }
    for (; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
}

inline void Xor16(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b)
{
    XorBytes(out, a, b, 16);
}

// Increments the last `width` bytes as one big-endian number: 16 for the
// counter mode of SP 800-38A, 4 for the inc32 of GCM.
template <int width>
inline void Increment(std::uint8_t* counter)
{
    for (int i = 15; i >= 16 - width; --i)
        if (++counter[i] != 0)
            break;
}

inline void Wipe(void* data, std::size_t size)
{
    volatile std::uint8_t* p = static_cast<volatile std::uint8_t*>(data);
    while (size--)
        *p++ = 0;
}

// Compares without an early exit, so the time taken does not tell how many
// leading tag bytes were right.
inline bool EqualInConstantTime(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < n; ++i)
        difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

// Multiplication by x in the field of CMAC subkeys.
inline void Double(std::uint8_t* out, const std::uint8_t* in)
{
    const std::uint8_t carry = in[0] >> 7;
    for (int i = 0; i < 15; ++i)
        out[i] = static_cast<std::uint8_t>(in[i] << 1 | in[i + 1] >> 7);
    out[15] = static_cast<std::uint8_t>(in[15] << 1 ^ (carry ? 0x87 : 0));
}

inline void StoreBigEndian64(std::uint8_t* out, std::uint64_t value)
{
    for (int i = 7; i >= 0; --i, value >>= 8)
        out[i] = static_cast<std::uint8_t>(value);
}

} // namespace BlockModeDetail

template <class Cipher>
struct BlockModes {
    using Key = typename Cipher::Key;

    static void EcbEncrypt(std::uint8_t* out, const std::uint8_t* in, std::size_t length, const Key* key)
    {
        if (!key || length % 16 != 0 || (length && (!out || !in)))
            return;
        std::size_t done = 0;
        if constexpr (Cipher::kFourWide) {
            for (; length - done >= 64; done += 64)
                Cipher::Encrypt4(*key, in + done, out + done);
        }
        for (; done < length; done += 16)
            Cipher::Encrypt(*key, in + done, out + done);
    }

    static void EcbDecrypt(std::uint8_t* out, const std::uint8_t* in, std::size_t length, const Key* key)
    {
        if (!key || length % 16 != 0 || (length && (!out || !in)))
            return;
        std::size_t done = 0;
        if constexpr (Cipher::kFourWide) {
            for (; length - done >= 64; done += 64)
                Cipher::Decrypt4(*key, in + done, out + done);
        }
        for (; done < length; done += 16)
            Cipher::Decrypt(*key, in + done, out + done);
    }

    static void CbcEncrypt(std::uint8_t* out, const std::uint8_t* in, std::size_t length,
                           const std::uint8_t* vector, const Key* key)
    {
        if (!key || !vector || !out || !in || length == 0 || length % 16 != 0)
            return;
        const std::uint8_t* previous = vector;
        std::uint8_t block[16];
        for (std::size_t done = 0; done < length; done += 16) {
            BlockModeDetail::Xor16(block, in + done, previous);
            Cipher::Encrypt(*key, block, out + done);
            previous = out + done;
        }
    }

    static void CbcDecrypt(std::uint8_t* out, const std::uint8_t* in, std::size_t length,
                           const std::uint8_t* vector, const Key* key)
    {
        if (!key || !vector || !out || !in || length == 0 || length % 16 != 0)
            return;
        // Last block first: each step still finds the ciphertext block before
        // it untouched when output and input share a buffer.
        std::size_t end = length;
        if constexpr (Cipher::kFourWide) {
            std::uint8_t plain[64];
            for (; end >= 64; end -= 64) {
                const std::size_t first = end - 64;
                Cipher::Decrypt4(*key, in + first, plain);
                for (int block = 3; block >= 0; --block) {
                    const std::size_t at = first + 16 * block;
                    BlockModeDetail::Xor16(out + at, plain + 16 * block, at ? in + at - 16 : vector);
                }
            }
        }
        std::uint8_t plain[16];
        for (; end > 0; end -= 16) {
            const std::size_t at = end - 16;
            Cipher::Decrypt(*key, in + at, plain);
            BlockModeDetail::Xor16(out + at, plain, at ? in + at - 16 : vector);
        }
    }

    // Whole blocks use the counter and then increment it; a trailing partial
    // block uses the counter without incrementing.
    template <int width = 16>
    static void Ctr(std::uint8_t* out, const std::uint8_t* in, std::size_t length, std::uint8_t* counter,
                    const Key* key)
    {
        if (!key || !counter || (length && (!out || !in)))
            return;
        std::size_t done = 0;
        if constexpr (Cipher::kFourWide) {
            std::uint8_t counters[64];
            std::uint8_t stream[64];
            for (; length - done >= 64; done += 64) {
                for (int block = 0; block < 4; ++block) {
                    std::memcpy(counters + 16 * block, counter, 16);
                    BlockModeDetail::Increment<width>(counter);
                }
                Cipher::Encrypt4(*key, counters, stream);
                BlockModeDetail::XorBytes(out + done, in + done, stream, 64);
            }
        }
        std::uint8_t stream[16];
        for (; length - done >= 16; done += 16) {
            Cipher::Encrypt(*key, counter, stream);
            BlockModeDetail::Increment<width>(counter);
            BlockModeDetail::Xor16(out + done, in + done, stream);
        }
        if (done < length) {
            Cipher::Encrypt(*key, counter, stream);
            BlockModeDetail::XorBytes(out + done, in + done, stream, length - done);
        }
    }

    static void Ofb(std::uint8_t* out, const std::uint8_t* in, std::size_t length, std::uint8_t* vector,
                    const Key* key)
    {
        if (!key || !vector || (length && (!out || !in)))
            return;
        for (std::size_t done = 0; done < length; done += 16) {
            Cipher::Encrypt(*key, vector, vector);
            const std::size_t n = length - done < 16 ? length - done : 16;
            BlockModeDetail::XorBytes(out + done, in + done, vector, n);
        }
    }

    static void CfbEncrypt(std::uint8_t* out, const std::uint8_t* in, std::size_t length,
                           const std::uint8_t* vector, const Key* key)
    {
        if (!key || !vector || (length && (!out || !in)))
            return;
        const std::uint8_t* previous = vector;
        std::uint8_t stream[16];
        for (std::size_t done = 0; done < length; done += 16) {
            Cipher::Encrypt(*key, previous, stream);
            const std::size_t n = length - done < 16 ? length - done : 16;
            BlockModeDetail::XorBytes(out + done, in + done, stream, n);
            previous = out + done;
        }
    }

    static void CfbDecrypt(std::uint8_t* out, const std::uint8_t* in, std::size_t length,
                           const std::uint8_t* vector, const Key* key)
    {
        if (!key || !vector || (length && (!out || !in)))
            return;
        // The ciphertext block is saved before its plaintext may overwrite it.
        std::uint8_t previous[16];
        std::uint8_t stream[16];
        std::memcpy(previous, vector, 16);
        for (std::size_t done = 0; done < length; done += 16) {
            Cipher::Encrypt(*key, previous, stream);
            const std::size_t n = length - done < 16 ? length - done : 16;
            if (n == 16)
                std::memcpy(previous, in + done, 16);
            BlockModeDetail::XorBytes(out + done, in + done, stream, n);
        }
    }

    // CMAC --------------------------------------------------------------

    static int CmacInit(CmacState<Key>* state, const std::uint8_t* key, std::uint32_t keyLength)
    {
        if (!state || !key)
            return -1;
        std::memset(state, 0, sizeof(*state));
        if (!Cipher::ExpandKey(state->key, key, keyLength))
            return -1;
        std::uint8_t l[16] = {};
        Cipher::Encrypt(state->key, l, l);
        BlockModeDetail::Double(state->k1, l);
        BlockModeDetail::Double(state->k2, state->k1);
        BlockModeDetail::Wipe(l, sizeof(l));
        return 0;
    }

    static void CmacUpdate(CmacState<Key>* state, const std::uint8_t* data, std::size_t length)
    {
        if (!state || !data || state->pending < 0 || state->pending > 16)
            return;
        while (length > 0) {
            if (state->pending == 16) {
                // More data follows, so the kept block is not the last one.
                BlockModeDetail::Xor16(state->value, state->value, state->lastBlock);
                Cipher::Encrypt(state->key, state->value, state->value);
                state->pending = 0;
            }
            const std::size_t room = 16 - static_cast<std::size_t>(state->pending);
            const std::size_t n = length < room ? length : room;
            std::memcpy(state->lastBlock + state->pending, data, n);
            state->pending += static_cast<std::int32_t>(n);
            data += n;
            length -= n;
        }
    }

    static int CmacFinal(CmacState<Key>* state, std::uint8_t* mac, std::size_t length)
    {
        if (!state || !mac || state->pending < 0 || state->pending > 16)
            return -1;
        std::uint8_t last[16];
        if (state->pending == 16) {
            BlockModeDetail::Xor16(last, state->lastBlock, state->k1);
        } else {
            std::memset(last, 0, sizeof(last));
            std::memcpy(last, state->lastBlock, static_cast<std::size_t>(state->pending));
            last[state->pending] = 0x80;
            BlockModeDetail::Xor16(last, last, state->k2);
        }
        BlockModeDetail::Xor16(state->value, state->value, last);
        Cipher::Encrypt(state->key, state->value, state->value);
        std::memcpy(mac, state->value, length < 16 ? length : 16);
        BlockModeDetail::Wipe(state->value, sizeof(state->value));
        BlockModeDetail::Wipe(state->lastBlock, sizeof(state->lastBlock));
        BlockModeDetail::Wipe(last, sizeof(last));
        state->pending = 0;
        return 0;
    }

    // CCM ---------------------------------------------------------------

    static int CcmEncrypt(std::uint8_t* out, std::uint8_t* tag, const std::uint8_t* in, std::size_t inLength,
                          std::size_t tagLength, const std::uint8_t* nonce, std::size_t nonceLength,
                          const std::uint8_t* aad, std::size_t aadLength, const Key* key)
    {
        if (!tag || !CcmArgumentsValid(out, in, inLength, tagLength, nonce, nonceLength, aad, aadLength, key))
            return 1;
        std::uint8_t mac[16];
        CcmMac(mac, in, inLength, tagLength, nonce, nonceLength, aad, aadLength, *key);
        std::uint8_t counter[16];
        std::uint8_t mask[16];
        CcmCounter(counter, nonce, nonceLength);
        Cipher::Encrypt(*key, counter, mask);
        BlockModeDetail::Increment<16>(counter);
        Ctr(out, in, inLength, counter, key);
        BlockModeDetail::XorBytes(tag, mac, mask, tagLength);
        BlockModeDetail::Wipe(mac, sizeof(mac));
        return 0;
    }

    // Writes the plaintext, then answers 0 when the tag matches and -1 when
    // it does not; callers must discard the output on -1.
    static int CcmDecrypt(std::uint8_t* out, const std::uint8_t* in, std::size_t inLength, const std::uint8_t* tag,
                          std::size_t tagLength, const std::uint8_t* nonce, std::size_t nonceLength,
                          const std::uint8_t* aad, std::size_t aadLength, const Key* key)
    {
        if (!tag || !CcmArgumentsValid(out, in, inLength, tagLength, nonce, nonceLength, aad, aadLength, key))
            return 1;
        std::uint8_t counter[16];
        std::uint8_t mask[16];
        CcmCounter(counter, nonce, nonceLength);
        Cipher::Encrypt(*key, counter, mask);
        BlockModeDetail::Increment<16>(counter);
        Ctr(out, in, inLength, counter, key);
        std::uint8_t mac[16];
        CcmMac(mac, out, inLength, tagLength, nonce, nonceLength, aad, aadLength, *key);
        BlockModeDetail::Xor16(mac, mac, mask);
        const bool equal = BlockModeDetail::EqualInConstantTime(mac, tag, tagLength);
        BlockModeDetail::Wipe(mac, sizeof(mac));
        return equal ? 0 : -1;
    }

private:
    static bool CcmArgumentsValid(const std::uint8_t* out, const std::uint8_t* in, std::size_t inLength,
                                  std::size_t tagLength, const std::uint8_t* nonce, std::size_t nonceLength,
                                  const std::uint8_t* aad, std::size_t aadLength, const Key* key)
    {
        if (!key || !nonce || nonceLength < 7 || nonceLength > 13)
            return false;
        if (tagLength < 4 || tagLength > 16 || tagLength % 2 != 0)
            return false;
        if ((inLength && (!out || !in)) || (aadLength && !aad))
            return false;
        // The message length must fit the q length bytes of the first block.
        const std::size_t q = 15 - nonceLength;
        if (q < sizeof(std::size_t) && (static_cast<std::uint64_t>(inLength) >> (8 * q)) != 0)
            return false;
        return true;
    }

    static void CcmCounter(std::uint8_t* counter, const std::uint8_t* nonce, std::size_t nonceLength)
    {
        std::memset(counter, 0, 16);
        counter[0] = static_cast<std::uint8_t>(15 - nonceLength - 1);
        std::memcpy(counter + 1, nonce, nonceLength);
    }

    // CBC-MAC of the formatted blocks: B0, the encoded AAD, the payload, each
    // part zero-padded to whole blocks.
    static void CcmMac(std::uint8_t* mac, const std::uint8_t* payload, std::size_t payloadLength,
                       std::size_t tagLength, const std::uint8_t* nonce, std::size_t nonceLength,
                       const std::uint8_t* aad, std::size_t aadLength, const Key& key)
    {
        const std::size_t q = 15 - nonceLength;
        std::uint8_t block[16] = {};
        block[0] = static_cast<std::uint8_t>((aadLength ? 64 : 0) + 8 * ((tagLength - 2) / 2) + (q - 1));
        std::memcpy(block + 1, nonce, nonceLength);
        std::uint64_t length = payloadLength;
        for (std::size_t i = 0; i < q && length; ++i, length >>= 8)
            block[15 - i] = static_cast<std::uint8_t>(length);
        Cipher::Encrypt(key, block, mac);

        if (aadLength) {
            std::uint8_t header[6];
            std::size_t headerLength;
            if (aadLength < 65280) {
                header[0] = static_cast<std::uint8_t>(aadLength >> 8);
                header[1] = static_cast<std::uint8_t>(aadLength);
                headerLength = 2;
            } else {
                const std::uint32_t length32 = static_cast<std::uint32_t>(aadLength);
                header[0] = 0xFF;
                header[1] = 0xFE;
                header[2] = static_cast<std::uint8_t>(length32 >> 24);
                header[3] = static_cast<std::uint8_t>(length32 >> 16);
                header[4] = static_cast<std::uint8_t>(length32 >> 8);
                header[5] = static_cast<std::uint8_t>(length32);
                headerLength = 6;
            }
            std::memset(block, 0, sizeof(block));
            std::memcpy(block, header, headerLength);
            std::size_t used = headerLength;
            std::size_t aadDone = 0;
            for (;;) {
                const std::size_t n = aadLength - aadDone < 16 - used ? aadLength - aadDone : 16 - used;
                std::memcpy(block + used, aad + aadDone, n);
                aadDone += n;
                BlockModeDetail::Xor16(mac, mac, block);
                Cipher::Encrypt(key, mac, mac);
                if (aadDone == aadLength)
                    break;
                std::memset(block, 0, sizeof(block));
                used = 0;
            }
        }

        for (std::size_t done = 0; done < payloadLength; done += 16) {
            const std::size_t n = payloadLength - done < 16 ? payloadLength - done : 16;
            std::memset(block, 0, sizeof(block));
            std::memcpy(block, payload + done, n);
            BlockModeDetail::Xor16(mac, mac, block);
            Cipher::Encrypt(key, mac, mac);
        }
        BlockModeDetail::Wipe(block, sizeof(block));
    }
};

template <class Cipher, class Hash>
struct GcmMode {
    using Key = typename Cipher::Key;
    using State = GcmState<Key>;

    static int Init(State* state, const std::uint8_t* key, std::uint32_t keyLength)
    {
        if (!state || !key)
            return -1;
        std::memset(state, 0, sizeof(*state));
        if (!Cipher::ExpandKey(state->key, key, keyLength))
            return -1;
        std::uint8_t h[16] = {};
        Cipher::Encrypt(state->key, h, h);
        Hash::Prepare(*state, h);
        BlockModeDetail::Wipe(h, sizeof(h));
        return 0;
    }

    static void SetIv(State* state, const std::uint8_t* iv, std::size_t ivLength)
    {
        if (!state || !iv || ivLength == 0)
            return;
        state->textLength = 0;
        std::uint8_t y0[16] = {};
        if (ivLength == 12) {
            std::memcpy(y0, iv, 12);
            y0[15] = 1;
        } else {
            Hash::Ghash(y0, iv, ivLength, *state);
            std::uint8_t lengths[16] = {};
            BlockModeDetail::StoreBigEndian64(lengths + 8, static_cast<std::uint64_t>(ivLength) * 8);
            Hash::Ghash(y0, lengths, 16, *state);
        }
        Cipher::Encrypt(state->key, y0, state->tagMask);
        BlockModeDetail::Increment<4>(y0);
        std::memcpy(state->counter, y0, 16);
        state->pending = 0;
    }

    static void SetAad(State* state, const std::uint8_t* aad, std::size_t aadLength)
    {
        if (!state || !aad || aadLength == 0)
            return;
        state->aadLength = aadLength;
        Hash::Ghash(state->accumulator, aad, aadLength, *state);
    }

    static void Encrypt(State* state, std::uint8_t* out, const std::uint8_t* in, std::size_t length)
    {
        Process(state, out, in, length, true);
    }

    static void Decrypt(State* state, std::uint8_t* out, const std::uint8_t* in, std::size_t length)
    {
        Process(state, out, in, length, false);
    }

    // 0 on success; -1 for a tag that does not match after decryption, or a
    // tag length outside 4 to 16 (which also clears the whole state).
    static int Final(State* state, std::uint8_t* tag, std::size_t tagLength)
    {
        if (!state || !tag)
            return -1;
        if (tagLength < 4 || tagLength > 16) {
            BlockModeDetail::Wipe(state, sizeof(*state));
            return -1;
        }
        if (state->pending > 0) {
            std::memset(state->partial + state->pending, 0, 16 - static_cast<std::size_t>(state->pending));
            Hash::Ghash(state->accumulator, state->partial, 16, *state);
        }
        std::uint8_t lengths[16];
        BlockModeDetail::StoreBigEndian64(lengths, state->aadLength * 8);
        BlockModeDetail::StoreBigEndian64(lengths + 8, state->textLength * 8);
        Hash::Ghash(state->accumulator, lengths, 16, *state);

        std::uint8_t s[16];
        BlockModeDetail::Xor16(s, state->accumulator, state->tagMask);
        int result = 0;
        if (state->direction == 1)
            std::memcpy(tag, s, tagLength);
        else if (!BlockModeDetail::EqualInConstantTime(s, tag, tagLength))
            result = -1;

        BlockModeDetail::Wipe(s, sizeof(s));
        BlockModeDetail::Wipe(state->counter, sizeof(state->counter));
        BlockModeDetail::Wipe(state->tagMask, sizeof(state->tagMask));
        BlockModeDetail::Wipe(state->accumulator, sizeof(state->accumulator));
        BlockModeDetail::Wipe(state->partial, sizeof(state->partial));
        state->pending = 0;
        // The AAD hash went with the accumulator, so its length goes too: a
        // following message without AAD must not count the old one.
        state->aadLength = 0;
        return result;
    }

private:
    static void Process(State* state, std::uint8_t* out, const std::uint8_t* in, std::size_t length, bool encrypt)
    {
        if (!state || (length && (!out || !in)) || state->pending < 0 || state->pending > 16)
            return;
        state->direction = encrypt ? 1 : 0;
        state->textLength += length;

        // Finish a block begun by an earlier call: `partial` holds its key
        // stream from `pending` on and its ciphertext before.
        while (length > 0 && state->pending > 0) {
            const std::uint8_t byte = *in++;
            const std::uint8_t cipherByte = encrypt ? static_cast<std::uint8_t>(byte ^ state->partial[state->pending]) : byte;
            *out++ = static_cast<std::uint8_t>(byte ^ state->partial[state->pending]);
            state->partial[state->pending++] = cipherByte;
            --length;
            if (state->pending == 16) {
                Hash::Ghash(state->accumulator, state->partial, 16, *state);
                state->pending = 0;
            }
        }

        const std::size_t whole = length & ~static_cast<std::size_t>(15);
        if (whole) {
            // The ciphertext is hashed before decryption may overwrite it.
            if (!encrypt)
                Hash::Ghash(state->accumulator, in, whole, *state);
            BlockModes<Cipher>::template Ctr<4>(out, in, whole, state->counter, &state->key);
            if (encrypt)
                Hash::Ghash(state->accumulator, out, whole, *state);
            in += whole;
            out += whole;
            length -= whole;
        }

        if (length > 0) {
            Cipher::Encrypt(state->key, state->counter, state->partial);
            BlockModeDetail::Increment<4>(state->counter);
            for (std::size_t i = 0; i < length; ++i) {
                const std::uint8_t cipherByte = encrypt ? static_cast<std::uint8_t>(in[i] ^ state->partial[i]) : in[i];
                out[i] = static_cast<std::uint8_t>(in[i] ^ state->partial[i]);
                state->partial[i] = cipherByte;
            }
            state->pending = static_cast<std::int32_t>(length);
        }
    }
};

} // namespace Crypto
