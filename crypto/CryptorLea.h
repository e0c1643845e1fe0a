#pragma once

// Cryptors of LEA entries (crypt types 5, 6, 7): the AES entry scheme's salt,
// verifier and tag around LEA in counter mode. Keys come from PBKDF2-HMAC-SHA1
// over the password and salt: the LEA key, then the HMAC key, then the 2-byte
// verifier. The output lies in the cryptor's own buffer. Counter mode needs no
// whole blocks, so every chunk comes out whole: the bytes of a block the stream
// has not completed yet are released from a copy of its state, and the stream
// leaves them out when the block completes. An entry coded in several blocks,
// whose cipher stream runs on from one block to the next, thus gets each
// block's bytes with that block.

#include <cstdint>
#include <memory>

#include "crypto/DeCryptor.h"
#include "crypto/EnCryptor.h"
#include "crypto/HmacSha1.h"
#include "crypto/LeaStream.h"
#include "crypto/RandomGenerator.h"

namespace Common {

// The growing output buffer of a LEA cryptor: freed and allocated anew when a
// chunk needs more, never shrunk.
class LeaOutputBuffer {
public:
    ~LeaOutputBuffer();
    // False when the room cannot be had.
    bool Ensure(std::uint64_t room);
    std::uint8_t* Data() const { return data_.get(); }
    std::uint32_t Capacity() const { return capacity_; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::uint32_t capacity_ = 0;
};

class DeCryptorLea final : public DeCryptor {
public:
    DeCryptorLea() = default;
    ~DeCryptorLea() override;

    Bool32 PasswordMatched(std::uint32_t checkWord) override;
    // True only for exactly 10 bytes equal to the tag. Without a final
    // Decrypt call the tag is finished here over the data seen so far, so an
    // entry without data checks against the tag of no data; but while the
    // stream still holds bytes back that were never handed out, or after a
    // chunk was refused, the answer is 0.
    Bool32 VerifyTrailer(const std::uint8_t* bytes, std::uint32_t length) override;
    // Type 6 selects LEA-192, type 7 LEA-256, every other type LEA-128.
    void SetType(std::uint32_t cryptType) override;
    // After the final call, and before Init, answers 0. A chunk that finds no
    // room for its output answers 0 too and fails the trailer check.
    std::uint32_t Decrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32 final) override;
    // 512 for an empty password or a header too short for salt and verifier;
    // a wrong password answers 1 and shows in PasswordMatched alone.
    Base::ResultWord Init(const char* password, std::uint32_t passwordLength, std::uint32_t checkValue,
                          const std::uint8_t* header, std::uint32_t headerLength, std::uint32_t flag) override;

private:
    std::uint32_t keyLength_ = 16;
    LeaOutputBuffer buffer_;
    Crypto::LeaStream stream_{};
    Crypto::HmacSha1State hmac_{};
    std::uint8_t tag_[kCryptTagSize] = {};
    std::uint32_t released_ = 0; // bytes of the stream's pending block already handed out
    bool tagFinished_ = false;
    bool chunkRefused_ = false;
    Bool32 verifierMatched_ = 0;
};

class EnCryptorLea final : public EnCryptor {
public:
    EnCryptorLea();
    ~EnCryptorLea() override;

    // After the final call, and before Init, answers 0. A chunk that cannot
    // be encrypted (no room for its output, a stream error) answers
    // kCryptChunkFailed, and so does every later chunk of the entry.
    std::uint32_t Encrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32 final) override;
    void GetHeader(std::uint8_t* destination, std::uint8_t& length) override;
    // Without a final Encrypt call the tag covers the data given so far, as
    // long as all of it came out: while the stream still holds bytes back, or
    // after a chunk failed, there is no trailer (length 0) and the entry must
    // fail.
    void GetTrailer(std::uint8_t* destination, std::uint8_t& length) override;
    void SetType(std::uint32_t cryptType) override;
    void Reserve(std::uint32_t length) override;
    // Each Init draws the next salt from the cryptor's own pool; 512 for an
    // empty password.
    Base::ResultWord Init(const char* password, std::uint32_t passwordLength, std::uint32_t checkValue) override;

private:
    std::uint32_t keyLength_ = 16;
    std::uint8_t salt_[16] = {};
    std::uint8_t verifier_[2] = {};
    std::uint8_t tag_[kCryptTagSize] = {};
    std::uint32_t released_ = 0; // bytes of the stream's pending block already handed out
    bool tagFinished_ = false;
    bool chunkFailed_ = false;
    Crypto::LeaStream stream_{};
    Crypto::HmacSha1State hmac_{};
    Crypto::RandomPool pool_{};
    LeaOutputBuffer buffer_;
};

} // namespace Common
