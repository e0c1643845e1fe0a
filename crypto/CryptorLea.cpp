#include "crypto/CryptorLea.h"

#include <cstring>
#include <new>

#include "crypto/Pbkdf2.h"

namespace Common {
namespace {

constexpr std::uint32_t kLeaBlockSize = 16;
// LeaStreamUpdate counts in signed 32-bit lengths and the buffer adds a block.
constexpr std::uint32_t kLargestChunk = 0x7FFFFFFFu - kLeaBlockSize;

std::uint32_t KeyLengthOfType(std::uint32_t cryptType)
{
    switch (cryptType) {
    case kCryptLea192:
        return 24;
    case kCryptLea256:
        return 32;
    default:
        return 16;
    }
}

bool PasswordMissing(const char* password, std::uint32_t passwordLength)
{
    return !password || passwordLength == 0 || password[0] == 0;
}

// Derives the entry's keys from password and salt (keyLength / 2 bytes),
// starts the counter-mode stream and keys the HMAC. Returns false when the
// stream refuses; `verifier` receives the derived verifier either way.
bool StartEntry(const char* password, std::uint32_t passwordLength, const std::uint8_t* salt,
                std::uint32_t keyLength, std::uint32_t mode, Crypto::LeaStream& stream,
                Crypto::HmacSha1State& hmac, std::uint8_t verifier[2])
{
    std::uint8_t derived[2 * 32 + 2];
    Crypto::DeriveKey(password, passwordLength, salt, keyLength / 2, derived, 2 * keyLength + 2);
    verifier[0] = derived[2 * keyLength];
    verifier[1] = derived[2 * keyLength + 1];

    // The counter starts at zero for every entry: each entry has a salt of
    // its own, so no two entries share a key.
    const std::uint8_t initialCounter[kLeaBlockSize] = {};
    const bool started =
        Crypto::LeaStreamInit(std::int32_t(keyLength), derived, initialCounter, &stream, mode) >= 0;
    if (started) {
        Crypto::HmacSha1Begin(hmac);
        Crypto::HmacSha1Key(derived + keyLength, keyLength, hmac);
    }
    WipeSecret(derived, sizeof(derived));
    return started;
}

// Room for one call: the blocks released from this chunk, plus the pending
// block written behind them (by the final call, or from a copy of the stream).
std::uint64_t RoomFor(std::uint32_t length, Bool32)
{
    return std::uint64_t(length) + 2 * kLeaBlockSize;
}

// Runs one chunk through the counter-mode stream and releases every byte of
// it: the whole blocks the stream gives, then the bytes of its pending block,
// taken from a finished copy of the stream unless this is the final call.
// `released` counts the pending block's bytes already handed out; they head
// the block when it completes and are left out. Returns the bytes written
// from `*start` on, or -1.
int ReleaseAll(Crypto::LeaStream& stream, std::uint8_t* output, const std::uint8_t* input, std::uint32_t length,
               Bool32 final, std::uint32_t& released, std::uint32_t& start)
{
    int produced = 0;
    if (length > 0) {
        produced = Crypto::LeaStreamUpdate(&stream, output, input, std::int32_t(length));
        if (produced < 0)
            return -1;
    }
    int tail = 0;
    if (final) {
        tail = Crypto::LeaStreamFinal(&stream, output + produced);
    } else if (stream.pendingCount > 0) {
        Crypto::LeaStream copy = stream;
        tail = Crypto::LeaStreamFinal(&copy, output + produced);
        WipeSecret(&copy, sizeof(copy));
    }
    if (tail < 0)
        return -1;
    start = released;
    released = final ? 0 : std::uint32_t(stream.pendingCount);
    return produced + tail - int(start);
}

// The stream's state is cleared by its final call and zero before the first
// Init; either way no data may pass.
bool StreamOpen(const Crypto::LeaStream& stream)
{
    return stream.mode != 0;
}

// Bytes the stream took in but the cryptor has not released yet.
bool HoldsBytesBack(const Crypto::LeaStream& stream, std::uint32_t released)
{
    return StreamOpen(stream) && std::uint32_t(stream.pendingCount) != released;
}

} // namespace

LeaOutputBuffer::~LeaOutputBuffer()
{
    if (data_)
        WipeSecret(data_.get(), capacity_);
}

bool LeaOutputBuffer::Ensure(std::uint64_t room)
{
    if (room <= capacity_)
        return true;
    if (room > 0xFFFFFFFFu)
        return false;
    if (data_)
        WipeSecret(data_.get(), capacity_);
    data_.reset();
    capacity_ = 0;
    data_.reset(new (std::nothrow) std::uint8_t[std::size_t(room)]);
    if (!data_)
        return false;
    capacity_ = std::uint32_t(room);
    return true;
}

DeCryptorLea::~DeCryptorLea()
{
    WipeSecret(&stream_, sizeof(stream_));
    WipeSecret(&hmac_, sizeof(hmac_));
}

Bool32 DeCryptorLea::PasswordMatched(std::uint32_t)
{
    if (!PasswordUsable())
        return 0;
    if (!verifierMatched_)
        TryOtherPasswordForm();
    return verifierMatched_;
}

Bool32 DeCryptorLea::VerifyTrailer(const std::uint8_t* bytes, std::uint32_t length)
{
    // Data that never came out, held back or refused, must not pass.
    if (chunkRefused_ || HoldsBytesBack(stream_, released_))
        return 0;
    if (!tagFinished_) {
        Crypto::HmacSha1Finish(tag_, sizeof(tag_), hmac_);
        tagFinished_ = true;
        // The check ends the entry: no later chunk may slip in behind the tag.
        WipeSecret(&stream_, sizeof(stream_));
    }
    if (!bytes || length != kCryptTagSize)
        return 0;
    return EqualSecret(tag_, bytes, kCryptTagSize) ? 1 : 0;
}

void DeCryptorLea::SetType(std::uint32_t cryptType)
{
    keyLength_ = KeyLengthOfType(cryptType);
}

std::uint32_t DeCryptorLea::Decrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32 final)
{
    if (!StreamOpen(stream_))
        return 0;

    // The buffer is sized before the stream writes into it: growing it
    // between the update and the final call would drop the bytes produced.
    // A chunk that finds no room is not read at all, and the trailer check
    // fails instead of passing with data missing.
    if (length > kLargestChunk || (!buffer && length != 0) || !buffer_.Ensure(RoomFor(length, final))) {
        chunkRefused_ = true;
        return 0;
    }

    // The tag covers the ciphertext, so it sees the chunk before decryption.
    if (length > 0)
        Crypto::HmacSha1Data(buffer, length, hmac_);
    std::uint32_t start = 0;
    const int produced = ReleaseAll(stream_, buffer_.Data(), buffer, length, final, released_, start);
    if (produced < 0) {
        chunkRefused_ = true;
        return 0;
    }
    if (out && (length > 0 || final))
        *out = buffer_.Data() + start;
    if (final) {
        Crypto::HmacSha1Finish(tag_, sizeof(tag_), hmac_);
        tagFinished_ = true;
    }
    return std::uint32_t(produced);
}

Base::ResultWord DeCryptorLea::Init(const char* password, std::uint32_t passwordLength, std::uint32_t,
                                    const std::uint8_t* header, std::uint32_t headerLength, std::uint32_t)
{
    verifierMatched_ = 0;
    released_ = 0;
    tagFinished_ = false;
    chunkRefused_ = false;
    std::memset(tag_, 0, sizeof(tag_));
    WipeSecret(&stream_, sizeof(stream_));
    WipeSecret(&hmac_, sizeof(hmac_));

    if (keyLength_ == 0)
        return Base::Result::NotInitialised;
    if (PasswordMissing(password, passwordLength))
        return Base::Result::BadArgument;
    const std::uint32_t saltSize = keyLength_ / 2;
    if (!header || headerLength < saltSize + 2)
        return Base::Result::BadArgument;

    std::uint8_t verifier[2];
    if (!StartEntry(password, passwordLength, header, keyLength_, Crypto::kLeaStreamCtrDecrypt, stream_, hmac_,
                    verifier))
        return 0;
    verifierMatched_ = verifier[0] == header[saltSize] && verifier[1] == header[saltSize + 1];
    return Base::Result::Success;
}

EnCryptorLea::EnCryptorLea()
{
    Crypto::RandomPoolInit(pool_);
}

EnCryptorLea::~EnCryptorLea()
{
    Crypto::RandomPoolWipe(pool_);
    WipeSecret(&stream_, sizeof(stream_));
    WipeSecret(&hmac_, sizeof(hmac_));
}

std::uint32_t EnCryptorLea::Encrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32 final)
{
    if (!StreamOpen(stream_))
        return 0;

    // A chunk that cannot be encrypted is lost to the entry, and so is the
    // entry: the caller hears it from this answer (a byte count could not
    // tell, since the stream holds bytes back anyway), and no trailer follows.
    // The buffer is sized before the stream writes into it: growing it
    // between the update and the final call would drop the bytes produced.
    if (chunkFailed_ || length > kLargestChunk || (!buffer && length != 0)
        || !buffer_.Ensure(RoomFor(length, final))) {
        chunkFailed_ = true;
        return kCryptChunkFailed;
    }
    std::uint32_t start = 0;
    const int produced = ReleaseAll(stream_, buffer_.Data(), buffer, length, final, released_, start);
    if (produced < 0) {
        chunkFailed_ = true;
        return kCryptChunkFailed;
    }
    // The tag covers the ciphertext as it comes out.
    if (produced > 0)
        Crypto::HmacSha1Data(buffer_.Data() + start, std::uint32_t(produced), hmac_);
    if (out && (length > 0 || final))
        *out = buffer_.Data() + start;
    if (final) {
        Crypto::HmacSha1Finish(tag_, sizeof(tag_), hmac_);
        tagFinished_ = true;
    }
    return std::uint32_t(produced);
}

void EnCryptorLea::GetHeader(std::uint8_t* destination, std::uint8_t& length)
{
    const std::uint32_t saltSize = keyLength_ / 2;
    if (destination) {
        std::memcpy(destination, salt_, saltSize);
        std::memcpy(destination + saltSize, verifier_, sizeof(verifier_));
    }
    length = std::uint8_t(saltSize + sizeof(verifier_));
}

void EnCryptorLea::GetTrailer(std::uint8_t* destination, std::uint8_t& length)
{
    // A tag over less than the caller gave would let a short entry pass.
    if (chunkFailed_ || HoldsBytesBack(stream_, released_)) {
        length = 0;
        return;
    }
    if (!tagFinished_) {
        Crypto::HmacSha1Finish(tag_, sizeof(tag_), hmac_);
        tagFinished_ = true;
        // The trailer ends the entry: no later chunk may slip in behind the tag.
        WipeSecret(&stream_, sizeof(stream_));
    }
    if (destination)
        std::memcpy(destination, tag_, sizeof(tag_));
    length = std::uint8_t(sizeof(tag_));
}

void EnCryptorLea::SetType(std::uint32_t cryptType)
{
    keyLength_ = KeyLengthOfType(cryptType);
}

void EnCryptorLea::Reserve(std::uint32_t length)
{
    // Room for the final call too, so the last chunk does not reallocate.
    if (length <= kLargestChunk)
        buffer_.Ensure(RoomFor(length, 1));
}

Base::ResultWord EnCryptorLea::Init(const char* password, std::uint32_t passwordLength, std::uint32_t)
{
    released_ = 0;
    tagFinished_ = false;
    chunkFailed_ = false;
    std::memset(tag_, 0, sizeof(tag_));
    WipeSecret(&stream_, sizeof(stream_));
    WipeSecret(&hmac_, sizeof(hmac_));

    if (keyLength_ == 0)
        return Base::Result::NotInitialised;
    if (PasswordMissing(password, passwordLength))
        return Base::Result::BadArgument;

    std::memset(salt_, 0, sizeof(salt_));
    Crypto::RandomPoolRead(salt_, keyLength_ / 2, pool_);
    if (!StartEntry(password, passwordLength, salt_, keyLength_, Crypto::kLeaStreamCtrEncrypt, stream_, hmac_,
                    verifier_))
        return 0;
    return Base::Result::Success;
}

} // namespace Common
