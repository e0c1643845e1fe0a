/*
 * Turns the whole-buffer LEA modes into a stream that takes input in pieces of any size. Init
 * expands the key and stores the vector, Update gathers input in the pending buffer and sends
 * whole blocks through Process, and Final handles what is left, adds or checks padding and wipes
 * the stream. A table row gives the cipher family and direction, while bits of the mode code
 * itself decide about the vector, the block boundary and the held-back block. Process keeps the
 * chaining value in the stream between calls, so the way the input is split does not change the
 * combined output.
 */
#include "crypto/LeaStream.h"

#include <cstring>

#include "crypto/LeaModes.h"

namespace Crypto {

namespace {

enum class Family { Ecb, Cbc, Ctr, Ofb, Cfb };

struct ModeInfo {
    std::uint32_t code;
    Family family;
    bool encrypt;
    // Set only for the padded encryption modes. Padding removal has no flag here; the hold-back
    // bit of the mode code selects it.
    bool addsPadding;
};

constexpr ModeInfo kModes[] = {
    {kLeaStreamEcbEncrypt, Family::Ecb, true, false},
    {kLeaStreamEcbDecrypt, Family::Ecb, false, false},
    {kLeaStreamEcbEncryptPadded, Family::Ecb, true, true},
    {kLeaStreamEcbDecryptPadded, Family::Ecb, false, false},
    {kLeaStreamCbcEncrypt, Family::Cbc, true, false},
    {kLeaStreamCbcDecrypt, Family::Cbc, false, false},
    {kLeaStreamCbcEncryptPadded, Family::Cbc, true, true},
    {kLeaStreamCbcDecryptPadded, Family::Cbc, false, false},
    {kLeaStreamCtrEncrypt, Family::Ctr, true, false},
    {kLeaStreamCtrDecrypt, Family::Ctr, false, false},
    {kLeaStreamOfbEncrypt, Family::Ofb, true, false},
    {kLeaStreamOfbDecrypt, Family::Ofb, false, false},
    {kLeaStreamCfbEncrypt, Family::Cfb, true, false},
    {kLeaStreamCfbDecrypt, Family::Cfb, false, false},
};

const ModeInfo* FindMode(std::uint32_t code)
{
    for (const ModeInfo& mode : kModes)
        if (mode.code == code)
            return &mode;
    return nullptr;
}

void Wipe(void* data, std::size_t size)
{
    // The volatile pointer keeps the compiler from dropping writes to memory that is not read
    // again.
    volatile std::uint8_t* p = static_cast<volatile std::uint8_t*>(data);
    while (size--)
        *p++ = 0;
}

// Passes `length` bytes (a multiple of 16, or the padded last block) through
// the mode and carries the chaining value on.
void Process(LeaStream& stream, const ModeInfo& mode, std::uint8_t* output, const std::uint8_t* input,
             std::size_t length)
{
    std::uint8_t lastCipherBlock[16];
    switch (mode.family) {
    case Family::Ecb:
        if (mode.encrypt)
            LeaEcbEncrypt(output, input, length, &stream.key);
        else
            LeaEcbDecrypt(output, input, length, &stream.key);
        break;
    case Family::Cbc:
        if (mode.encrypt) {
            LeaCbcEncrypt(output, input, length, stream.block, &stream.key);
            // The last ciphertext block is the vector of the next call, and LeaCbcEncrypt does not
            // store it. Length must be at least 16, or this would read before the buffer.
            std::memcpy(stream.block, output + length - 16, 16);
        } else {
            // Saved first: output and input may be the same buffer.
            std::memcpy(lastCipherBlock, input + length - 16, 16);
            LeaCbcDecrypt(output, input, length, stream.block, &stream.key);
            std::memcpy(stream.block, lastCipherBlock, 16);
        }
        break;
    // The CTR and OFB functions advance stream.block themselves, so nothing is copied afterwards.
    case Family::Ctr:
        if (mode.encrypt)
            LeaCtrEncrypt(output, input, length, stream.block, &stream.key);
        else
            LeaCtrDecrypt(output, input, length, stream.block, &stream.key);
        break;
    case Family::Ofb:
        if (mode.encrypt)
            LeaOfbEncrypt(output, input, length, stream.block, &stream.key);
        else
            LeaOfbDecrypt(output, input, length, stream.block, &stream.key);
        break;
    case Family::Cfb:
        if (mode.encrypt) {
            LeaCfbEncrypt(output, input, length, stream.block, &stream.key);
            std::memcpy(stream.block, output + length - 16, 16);
        } else {
            // CFB also chains on ciphertext, which is the input when decrypting, so it is saved
            // before the output can overwrite it.
            std::memcpy(lastCipherBlock, input + length - 16, 16);
            LeaCfbDecrypt(output, input, length, stream.block, &stream.key);
            std::memcpy(stream.block, lastCipherBlock, 16);
        }
        break;
    }
}

} // namespace

int LeaStreamInit(std::int32_t keyLength, const std::uint8_t* key, const std::uint8_t* initialVector,
                  LeaStream* stream, std::uint32_t mode)
{
    if (!stream || !key)
        return -1;
    if (keyLength != 16 && keyLength != 24 && keyLength != 32)
        return -2;
    // This comes before the mode lookup, so an unknown code with neither a vector nor the
    // no-vector bit answers -1, not -3.
    if (!initialVector && !(mode & kLeaStreamNoVector))
        return -1;
    if (!FindMode(mode))
        return -3;
    // Nothing is written until all checks have passed, so a failed call leaves an existing stream
    // usable. The wipe also drops pending bytes from earlier use.
    Wipe(stream, sizeof(*stream));
    LeaExpandKey(&stream->key, key, static_cast<std::uint32_t>(keyLength));
    stream->mode = mode;
    if (initialVector)
        std::memcpy(stream->block, initialVector, 16);
    return 0;
}

int LeaStreamUpdate(LeaStream* stream, std::uint8_t* output, const std::uint8_t* input, std::int32_t length)
{
    // An empty piece succeeds before any other check, even with null pointers.
    if (length == 0)
        return 0;
    if (length < 0)
        return -2;
    if (!output || !input || !stream)
        return -1;
    if (stream->mode == 0 || stream->pendingCount < 0 || stream->pendingCount > 16)
        return -3;
    const ModeInfo* mode = FindMode(stream->mode);
    if (!mode)
        return -3;
    const bool holdsBack = (stream->mode & kLeaStreamHoldsBackBlock) != 0;

    std::size_t remaining = static_cast<std::size_t>(length);
    std::size_t pending = static_cast<std::size_t>(stream->pendingCount);
    // At most one block in all. 10 pending and 6 new bytes complete a block, which is released at
    // once unless the mode holds back; then it waits, as it may be the last one and carry the
    // padding.
    if (pending + remaining <= 16) {
        std::memcpy(stream->pending + pending, input, remaining);
        stream->pendingCount = static_cast<std::int32_t>(pending + remaining);
        if (holdsBack || stream->pendingCount < 16)
            return 0;
        Process(*stream, *mode, output, stream->pending, 16);
        Wipe(stream->pending, sizeof(stream->pending));
        stream->pendingCount = 0;
        return 16;
    }

    // Tops up a started block: with 10 pending and 20 new bytes, 6 go here and 14 remain. A
    // pending count of 16 occurs only in hold-back modes and needs no filling.
    if (pending > 0 && pending < 16) {
        const std::size_t fill = 16 - pending;
        std::memcpy(stream->pending + pending, input, fill);
        input += fill;
        remaining -= fill;
        pending = 16;
    }

    // `remaining` is above 0 here: either the pending block took less than
    // all of the input, or nothing was pending and the input exceeds 16.
    std::size_t bulk = remaining & ~static_cast<std::size_t>(15);
    // Input ending on a block boundary may end with the padding, so its last block stays pending:
    // 32 bytes with nothing pending give a bulk of 16. With a remainder, more data follows the
    // bulk and all of it can go.
    if (holdsBack && bulk == remaining)
        bulk -= 16;

    int written = 0;
    if (pending == 16) {
        Process(*stream, *mode, output, stream->pending, 16);
        output += 16;
        written = 16;
    }
    if (bulk > 0) {
        Process(*stream, *mode, output, input, bulk);
        written += static_cast<int>(bulk);
    }

    Wipe(stream->pending, sizeof(stream->pending));
    std::memcpy(stream->pending, input + bulk, remaining - bulk);
    stream->pendingCount = static_cast<std::int32_t>(remaining - bulk);
    return written;
}

int LeaStreamFinal(LeaStream* stream, std::uint8_t* output)
{
    if (!stream || !output)
        return -1;
    if (stream->mode == 0 || stream->pendingCount < 0 || stream->pendingCount > 16)
        return -3;
    const ModeInfo* mode = FindMode(stream->mode);
    if (!mode)
        return -3;
    const std::int32_t pending = stream->pendingCount;
    const bool holdsBack = (stream->mode & kLeaStreamHoldsBackBlock) != 0;
    if ((stream->mode & kLeaStreamWholeBlocks) && pending > 0 && pending < 16)
        return -2;
    // Zero pending bytes fail too, because even an empty message has one block once padded.
    if (holdsBack && pending != 16)
        return -2;
    // Update releases a full block at once in these modes, so 16 here means a damaged state.
    if (!holdsBack && pending == 16)
        return -3;

    // Working on a copy keeps the pending bytes intact if the padding turns out bad.
    std::uint8_t block[16];
    std::memcpy(block, stream->pending, 16);
    std::int32_t count = pending;
    if (mode->addsPadding) {
        // 5 pending bytes get 11 bytes of value 11. With none pending a whole block of 16s is
        // added, so removal has a pad length to read.
        std::memset(block + count, 16 - count, static_cast<std::size_t>(16 - count));
        count = 16;
    }
    if (count == 0) {
        Wipe(stream, sizeof(*stream));
        return 0;
    }

    int written;
    if (holdsBack) {
        std::uint8_t chaining[16];
        std::memcpy(chaining, stream->block, 16);
        Process(*stream, *mode, block, block, 16);
        // PKCS#7 pads with 1 to 16 bytes of the pad length; a last byte of 0
        // or above 16 cannot be padding and means damaged data or a wrong key.
        const std::uint8_t padLength = block[15];
        std::uint8_t mismatch = static_cast<std::uint8_t>(padLength == 0 || padLength > 16);
        // For a pad length of 3, i covers 13 to 15 and 13 bytes are left. The cap at 16 keeps i
        // from going negative; for 0 the loop does not run, but mismatch is already set.
        for (int i = 16 - (padLength > 16 ? 16 : padLength); i < 16; ++i)
            mismatch |= static_cast<std::uint8_t>(block[i] ^ padLength);
        if (mismatch) {
            // Processing moved the chaining value on; put it back so the
            // error leaves the stream as it was.
            std::memcpy(stream->block, chaining, 16);
            Wipe(block, sizeof(block));
            return -4;
        }
        written = 16 - padLength;
        std::memcpy(output, block, static_cast<std::size_t>(written));
    } else if (mode->family == Family::Ecb || mode->family == Family::Cbc) {
        // Only padded encryption gets here, with a full block; the other ECB and CBC modes have
        // returned by now.
        Process(*stream, *mode, output, block, 16);
        written = 16;
    } else {
        // Stream modes: the whole block goes through the mode, only the
        // pending bytes come out.
        Process(*stream, *mode, block, block, 16);
        std::memcpy(output, block, static_cast<std::size_t>(count));
        written = count;
    }
    Wipe(block, sizeof(block));
    // This also sets the mode to 0, so another Final answers -3 until the stream is initialised
    // again.
    Wipe(stream, sizeof(*stream));
    return written;
}

} // namespace Crypto
