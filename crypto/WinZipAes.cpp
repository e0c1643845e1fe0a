/*
 * Encrypts or decrypts one archive entry in place and authenticates its ciphertext.
 * EntryCipherInit derives the keys and the verifier, the data then passes through in chunks, and
 * EntryCipherFinish writes the tag. The counter, the unused key stream and the running HMAC stay
 * in EntryCipher, so chunks may have any size but must come in order.
 */
#include "crypto/WinZipAes.h"

#include "crypto/Pbkdf2.h"

#include <algorithm>
#include <cstring>

#include <windows.h>

namespace Crypto {

int EntryCipherInit(const void* password, std::size_t passwordLength, const std::uint8_t* salt, int strength,
                    std::uint8_t verifier[kEntryCipherVerifierSize], EntryCipher& state)
{
    if (passwordLength > kEntryCipherMaxPassword)
        return kEntryCipherPasswordTooLong;
    if (strength < 1 || strength > 3)
        return kEntryCipherBadStrength;

    state.strength = std::uint32_t(strength);
    state.passwordLength = std::uint32_t(passwordLength);

    // Derived material: AES key, HMAC key, verifier.
    const std::size_t keySize = EntryCipherKeySize(strength);
    // Sized for strength 3, which fills all 66 bytes. Strength 1 uses 34: AES key in 0 to 15, HMAC
    // key in 16 to 31, verifier in 32 and 33.
    std::uint8_t derived[2 * 32 + kEntryCipherVerifierSize];
    DeriveKey(password, passwordLength, salt, EntryCipherSaltSize(strength), derived, 2 * keySize + 2);

    // Marks the key stream as used up, so the first XOR makes a block instead of reading the unset
    // buffer.
    state.keyStreamPosition = kAesBlockSize;
    std::memset(state.counter, 0, sizeof(state.counter));
    AesSetKey(derived, keySize, state.aes);
    HmacSha1Begin(state.hmac);
    HmacSha1Key(derived + keySize, keySize, state.hmac);
    verifier[0] = derived[2 * keySize];
    verifier[1] = derived[2 * keySize + 1];
    // A plain memset of a dying local may be dropped by the optimiser; this call is not.
    SecureZeroMemory(derived, sizeof(derived));
    return 0;
}

void EntryCipherXor(std::uint8_t* data, std::size_t length, EntryCipher& state)
{
    while (length > 0) {
        if (state.keyStreamPosition == kAesBlockSize) {
            // Whole blocks go through the block kernel without touching the
            // buffered key stream; only a partial block is buffered.
            const std::size_t wholeBlocks = length / kAesBlockSize;
            if (wholeBlocks > 0) {
                AesCtrXorBlocks(state.aes, state.counter, data, wholeBlocks);
                data += wholeBlocks * kAesBlockSize;
                length -= wholeBlocks * kAesBlockSize;
                continue;
            }
            // XOR over zeros leaves the bare key stream in the buffer.
            std::memset(state.keyStream, 0, sizeof(state.keyStream));
            AesCtrXorBlocks(state.aes, state.counter, state.keyStream, 1);
            state.keyStreamPosition = 0;
        }
        // For 40 bytes on a fresh state, 32 take the block path and 8 come from the buffer. The
        // next call starts with the 8 that are left.
        const std::size_t take = std::min<std::size_t>(length, kAesBlockSize - state.keyStreamPosition);
        for (std::size_t i = 0; i < take; ++i)
            data[i] ^= state.keyStream[state.keyStreamPosition + i];
        state.keyStreamPosition += std::uint32_t(take);
        data += take;
        length -= take;
    }
}

void EntryCipherEncrypt(std::uint8_t* data, std::size_t length, EntryCipher& state)
{
    EntryCipherXor(data, length, state);
    // Runs after the XOR so that the HMAC covers ciphertext.
    HmacSha1Data(data, length, state.hmac);
}

void EntryCipherDecrypt(std::uint8_t* data, std::size_t length, EntryCipher& state)
{
    // Must come first, because the XOR overwrites the ciphertext in place.
    HmacSha1Data(data, length, state.hmac);
    EntryCipherXor(data, length, state);
}

// Only writes the tag; comparing it with a stored one is up to the caller.
int EntryCipherFinish(std::uint8_t tag[kEntryCipherTagSize], EntryCipher& state)
{
    HmacSha1Finish(tag, kEntryCipherTagSize, state.hmac);
    return int(kEntryCipherTagSize);
}

} // namespace Crypto
