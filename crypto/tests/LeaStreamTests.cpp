/*
 * Checks the streaming interface for LEA against two independent references: the bulk mode
 * functions and the single-block cipher. The broad test computes a reference answer with Direct,
 * then sends the same input through RunStream in several piece sizes, in both directions. The
 * narrower tests drive Init, Update and Final by hand to pin down how many bytes each call
 * releases, what stays pending and which negative code each refusal gives. Streams made by Started
 * share one fixed key, and the same vector unless a test passes its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypto/LeaModes.h"
#include "crypto/LeaStream.h"
#include "support/HexBytes.h"

using namespace Crypto;
using CryptoTest::ToHex;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The generator is seeded explicitly, so a given size and seed yield the same bytes on every run
// and a failure can be reproduced. Only the low eight bits of each generator value are kept.
Bytes RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// Different seeds keep the key and the vector distinct, so swapping the two arguments would show
// up as a wrong result.
const Bytes kKey = RandomBytes(16, 1);
const Bytes kVector = RandomBytes(16, 2);

LeaKey ExpandedKey()
{
    LeaKey key;
    LeaExpandKey(&key, kKey.data(), 16);
    return key;
}

// Uses EXPECT rather than ASSERT because a fatal assertion needs a void function, and this one
// returns the stream. A failed start is therefore reported, but the caller still carries on with
// the stream. The vector may be null for the ECB modes, which need none.
LeaStream Started(std::uint32_t mode, const std::uint8_t* vector = kVector.data())
{
    LeaStream stream;
    EXPECT_EQ(LeaStreamInit(16, kKey.data(), vector, &stream, mode), 0);
    return stream;
}

// Feeds the input in the given piece sizes (cycled) and finishes; every
// answer must be non-negative.
Bytes RunStream(std::uint32_t mode, const Bytes& input, const std::vector<std::size_t>& pieces)
{
    LeaStream stream = Started(mode);
    // Padding can add up to 16 bytes beyond the input, so the 32 spare bytes leave room for it.
    Bytes output(input.size() + 32);
    std::size_t written = 0;
    std::size_t done = 0;
    // Empty input skips the loop entirely, so the whole answer must then come from Final.
    for (std::size_t i = 0; done < input.size(); ++i) {
        // The last piece is cut to what remains: 21 bytes with pieces 5 and 11 are fed as 5, 11
        // and 5.
        const std::size_t n = std::min(pieces[i % pieces.size()], input.size() - done);
        const int result = LeaStreamUpdate(&stream, output.data() + written, input.data() + done,
                                           static_cast<std::int32_t>(n));
        EXPECT_GE(result, 0);
        // A negative error code counts as zero bytes, so the write position cannot move backwards
        // after a failed call.
        written += static_cast<std::size_t>(std::max(result, 0));
        done += n;
    }
    const int result = LeaStreamFinal(&stream, output.data() + written);
    EXPECT_GE(result, 0);
    // Trims the buffer to the bytes reported by Update and Final, so a wrong count fails the
    // comparison even when the data is right.
    output.resize(written + static_cast<std::size_t>(std::max(result, 0)));
    return output;
}

Bytes AddPadding(Bytes data)
{
    // The pad length runs from 1 to 16 and is never zero: 21 bytes get 11 more to make 32, while
    // 16 bytes get a whole extra block. Empty input becomes one block of sixteen 0x10 bytes.
    const std::size_t pad = 16 - data.size() % 16;
    data.insert(data.end(), pad, static_cast<std::uint8_t>(pad));
    return data;
}

// What each mode gives when applied to the whole input at once through its
// bulk operation; the padding modes get their padding by hand.
Bytes Direct(std::uint32_t mode, const Bytes& input)
{
    const LeaKey key = ExpandedKey();
    // The bulk functions get a private copy of the vector, as they take it through a writable
    // pointer and kVector must stay the same for later calls.
    Bytes vector = kVector;
    Bytes data = (mode == kLeaStreamEcbEncryptPadded || mode == kLeaStreamCbcEncryptPadded) ? AddPadding(input) : input;
    Bytes out(data.size());
    // The masked bits choose the mode family, and the lowest bit of the full mode value chooses
    // the direction, set meaning encrypt.
    switch (mode & 0xFFF000) {
    case 0x401000:
        (mode & 1) ? LeaEcbEncrypt(out.data(), data.data(), data.size(), &key)
                   : LeaEcbDecrypt(out.data(), data.data(), data.size(), &key);
        break;
    case 0x402000:
        (mode & 1) ? LeaCbcEncrypt(out.data(), data.data(), data.size(), vector.data(), &key)
                   : LeaCbcDecrypt(out.data(), data.data(), data.size(), vector.data(), &key);
        break;
    // Counter mode and OFB only XOR the data with a key stream, so one function serves both
    // directions and the low bit is not consulted.
    case 0x403000:
        LeaCtrEncrypt(out.data(), data.data(), data.size(), vector.data(), &key);
        break;
    case 0x404000:
        LeaOfbEncrypt(out.data(), data.data(), data.size(), vector.data(), &key);
        break;
    case 0x405000:
        (mode & 1) ? LeaCfbEncrypt(out.data(), data.data(), data.size(), vector.data(), &key)
                   : LeaCfbDecrypt(out.data(), data.data(), data.size(), vector.data(), &key);
        break;
    }
    // The last decrypted byte holds the pad length: 32 bytes ending in 11 shrink to 21. The buffer
    // is not empty here, because padded encryption produces at least one block.
    if (mode == kLeaStreamEcbDecryptPadded || mode == kLeaStreamCbcDecryptPadded)
        out.resize(out.size() - out.back());
    return out;
}

struct ModePair {
    std::uint32_t encrypt;
    std::uint32_t decrypt;
    bool wholeBlocks;  // input must be a whole number of blocks
};

// Only ECB and CBC without padding need whole blocks. The padded variants fill up the last block
// themselves, and the other modes can stop in the middle of one.
const ModePair kModePairs[] = {
    {kLeaStreamEcbEncrypt, kLeaStreamEcbDecrypt, true},
    {kLeaStreamEcbEncryptPadded, kLeaStreamEcbDecryptPadded, false},
    {kLeaStreamCbcEncrypt, kLeaStreamCbcDecrypt, true},
    {kLeaStreamCbcEncryptPadded, kLeaStreamCbcDecryptPadded, false},
    {kLeaStreamCtrEncrypt, kLeaStreamCtrDecrypt, false},
    {kLeaStreamOfbEncrypt, kLeaStreamOfbDecrypt, false},
    {kLeaStreamCfbEncrypt, kLeaStreamCfbDecrypt, false},
};

} // namespace

TEST(LeaStream, EveryModeChunkedEqualsOneShotAndBulkAndRoundTrips)
{
    // The first chunking exceeds the longest input and so means a single call. The others feed
    // single bytes, reach a block boundary on every second piece (5 + 11), match the block size,
    // or straddle boundaries at changing offsets.
    const std::vector<std::vector<std::size_t>> chunkings = {{100000}, {1}, {5, 11}, {16}, {15, 17, 33}, {64, 3}};
    for (const ModePair& pair : kModePairs) {
        // Covers empty input, exact multiples of 16, and lengths with a partial last block; 1029
        // is 64 blocks and 5 bytes.
        for (std::size_t length : {0u, 16u, 21u, 64u, 100u, 160u, 1029u}) {
            if (pair.wholeBlocks && length % 16 != 0)
                continue;
            SCOPED_TRACE(::testing::Message() << std::hex << pair.encrypt << std::dec << ", length " << length);
            const Bytes plain = RandomBytes(length, static_cast<unsigned>(length + pair.encrypt));
            // Serves both as the expected encryption result and as the input for decryption. In
            // the padded modes it is longer than the plaintext, so empty plaintext still gives 16
            // bytes to decrypt.
            const Bytes cipher = Direct(pair.encrypt, plain);
            for (const auto& pieces : chunkings) {
                EXPECT_EQ(ToHex(RunStream(pair.encrypt, plain, pieces)), ToHex(cipher)) << "pieces " << pieces[0];
                EXPECT_EQ(ToHex(RunStream(pair.decrypt, cipher, pieces)), ToHex(plain)) << "pieces " << pieces[0];
            }
            EXPECT_EQ(ToHex(Direct(pair.decrypt, cipher)), ToHex(plain));
        }
    }
}

TEST(LeaStream, CounterModeReleasesWholeBlocksAndTheRestAtTheEnd)
{
    const Bytes plain = RandomBytes(36, 3);
    Bytes output(36 + 32);
    LeaStream stream = Started(kLeaStreamCtrEncrypt);
    // Five bytes do not fill a block, so nothing comes out. The next 11 complete it and release
    // 16; the following 20 release another 16 and leave 4 for Final.
    EXPECT_EQ(LeaStreamUpdate(&stream, output.data(), plain.data(), 5), 0);
    EXPECT_EQ(LeaStreamUpdate(&stream, output.data(), plain.data() + 5, 11), 16);
    EXPECT_EQ(LeaStreamUpdate(&stream, output.data() + 16, plain.data() + 16, 20), 16);
    EXPECT_EQ(LeaStreamFinal(&stream, output.data() + 32), 4);

    Bytes expected(36);
    Bytes counter = kVector;
    const LeaKey key = ExpandedKey();
    LeaCtrEncrypt(expected.data(), plain.data(), 36, counter.data(), &key);
    output.resize(36);
    EXPECT_EQ(ToHex(output), ToHex(expected));

    // Sixteen bytes exactly leave nothing for the final call.
    stream = Started(kLeaStreamCtrEncrypt);
    EXPECT_EQ(LeaStreamUpdate(&stream, output.data(), plain.data(), 16), 16);
    EXPECT_EQ(LeaStreamFinal(&stream, output.data() + 16), 0);
}

TEST(LeaStream, CounterIsOne128BitBigEndianNumber)
{
    const LeaKey key = ExpandedKey();
    // The cases cover a plain increment, a carry into the next byte, a carry through fifteen
    // bytes, and the wrap from all ones back to zero.
    const struct {
        const char* start;
        const char* next;
    } cases[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000001"},
        {"000000000000000000000000000000ff", "00000000000000000000000000000100"},
        {"00ffffffffffffffffffffffffffffff", "01000000000000000000000000000000"},
        {"ffffffffffffffffffffffffffffffff", "00000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const Bytes start = CryptoTest::FromHex(c.start), next = CryptoTest::FromHex(c.next);
        // Key stream for zeros is E(counter) block after block.
        LeaStream stream = Started(kLeaStreamCtrEncrypt, start.data());
        const Bytes zeros(32, 0);
        Bytes output(64);
        ASSERT_EQ(LeaStreamUpdate(&stream, output.data(), zeros.data(), 32), 32);
        std::uint8_t first[16], second[16];
        // Encrypting the start value and its successor as single blocks gives the expected key
        // stream without using any mode code.
        LeaEncryptBlock(&key, start.data(), first);
        LeaEncryptBlock(&key, next.data(), second);
        EXPECT_EQ(ToHex(output.data(), 16), ToHex(first, 16));
        EXPECT_EQ(ToHex(output.data() + 16, 16), ToHex(second, 16));
    }
}

TEST(LeaStream, CbcPaddingAddsAFullBlockAndRemovesIt)
{
    const LeaKey key = ExpandedKey();
    const Bytes plain = RandomBytes(32, 4);
    Bytes cipher(32 + 32);
    LeaStream stream = Started(kLeaStreamCbcEncryptPadded);
    ASSERT_EQ(LeaStreamUpdate(&stream, cipher.data(), plain.data(), 32), 32);
    ASSERT_EQ(LeaStreamFinal(&stream, cipher.data() + 32), 16);
    cipher.resize(48);
    std::uint8_t lastBlock[16];
    // Rebuilds the padding block by hand: CBC XORs sixteen 0x10 bytes with the previous ciphertext
    // block, at offset 16, before encrypting.
    for (int i = 0; i < 16; ++i)
        lastBlock[i] = static_cast<std::uint8_t>(0x10 ^ cipher[16 + i]);
    LeaEncryptBlock(&key, lastBlock, lastBlock);
    EXPECT_EQ(ToHex(cipher.data() + 32, 16), ToHex(lastBlock, 16));

    Bytes output(48 + 16);
    stream = Started(kLeaStreamCbcDecryptPadded);
    // Update cannot tell whether more data will follow, so it keeps the last full block back for
    // Final, which must check and strip the padding. Here that block is all padding, hence Final
    // returns 0.
    EXPECT_EQ(LeaStreamUpdate(&stream, output.data(), cipher.data(), 48), 32);
    EXPECT_EQ(stream.pendingCount, 16) << "the last block is held back";
    EXPECT_EQ(LeaStreamFinal(&stream, output.data() + 32), 0);
    EXPECT_EQ(ToHex(output.data(), 32), ToHex(plain));

    // Fed one block at a time, each call releases the block held back by the call before, so
    // output lags one block behind input.
    stream = Started(kLeaStreamCbcDecryptPadded);
    EXPECT_EQ(LeaStreamUpdate(&stream, output.data(), cipher.data(), 16), 0);
    EXPECT_EQ(LeaStreamUpdate(&stream, output.data(), cipher.data() + 16, 16), 16);
    EXPECT_EQ(LeaStreamUpdate(&stream, output.data() + 16, cipher.data() + 32, 16), 16);
    EXPECT_EQ(LeaStreamFinal(&stream, output.data() + 32), 0);
    EXPECT_EQ(ToHex(output.data(), 32), ToHex(plain));
}

TEST(LeaStream, PaddingRemovalChecksEveryPadByte)
{
    const LeaKey key = ExpandedKey();
    // For valid padding the result is 16 minus the pad length, such as 11 for five bytes of 05.
    // The last case claims a full block of padding, but its first byte is 0x11.
    const struct {
        const char* lastBlock;
        int result;
    } cases[] = {
        {"0102030405060708090a0b0505050505", 11},
        {"01020304050607080910111213141501", 15},
        {"10101010101010101010101010101010", 0},
        {"0102030405060708090a0b0c0d0e0f11", -4},  // longer than a block
        {"0102030405060708090a0b0c0d030203", -4},  // a pad byte differs
        {"0102030405060708090a0b0c0d0e0f00", -4},  // zero is no PKCS#7 padding
        {"11101010101010101010101010101010", -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastBlock);
        const Bytes plain = CryptoTest::FromHex(c.lastBlock);
        std::uint8_t cipher[16];
        // Encrypting the chosen block directly lets the ECB stream decrypt to exactly these bytes,
        // including malformed padding that the encrypting stream would not produce.
        LeaEncryptBlock(&key, plain.data(), cipher);
        LeaStream stream = Started(kLeaStreamEcbDecryptPadded);
        std::uint8_t output[32];
        ASSERT_EQ(LeaStreamUpdate(&stream, output, cipher, 16), 0);
        EXPECT_EQ(LeaStreamFinal(&stream, output), c.result);
        if (c.result >= 0) {
            EXPECT_EQ(ToHex(output, static_cast<std::size_t>(c.result)), ToHex(plain.data(), static_cast<std::size_t>(c.result)));
            EXPECT_EQ(stream.mode, 0u);
        } else {
            // The error leaves the stream as it was: the same answer again.
            EXPECT_EQ(LeaStreamFinal(&stream, output), c.result);
        }
    }
}

TEST(LeaStream, FinalRefusesDataThatDoesNotEndWhereTheModeNeeds)
{
    const Bytes data = RandomBytes(20, 5);
    std::uint8_t output[64];

    LeaStream stream = Started(kLeaStreamEcbEncrypt, nullptr);
    EXPECT_EQ(LeaStreamUpdate(&stream, output, data.data(), 20), 16);
    EXPECT_EQ(LeaStreamFinal(&stream, output), -2);
    EXPECT_EQ(LeaStreamFinal(&stream, output), -2) << "stream left as it was";

    stream = Started(kLeaStreamCbcDecryptPadded);
    // The four bytes after the first block show that it is not the last, so it is released. Final
    // then finds 4 pending bytes instead of a full block.
    EXPECT_EQ(LeaStreamUpdate(&stream, output, data.data(), 20), 16);
    EXPECT_EQ(LeaStreamFinal(&stream, output), -2);
    stream = Started(kLeaStreamCbcDecryptPadded);
    EXPECT_EQ(LeaStreamFinal(&stream, output), -2) << "no held-back block at all";

    // A full pending block in a mode that never holds one back is a damaged state.
    stream = Started(kLeaStreamCtrEncrypt);
    // Writes the field directly, since counter mode releases a block as soon as it is full and so
    // does not reach this count through normal calls.
    stream.pendingCount = 16;
    EXPECT_EQ(LeaStreamFinal(&stream, output), -3);
    stream.pendingCount = 17;
    EXPECT_EQ(LeaStreamFinal(&stream, output), -3);
    EXPECT_EQ(LeaStreamUpdate(&stream, output, data.data(), 4), -3);
}

TEST(LeaStream, ArgumentErrors)
{
    std::uint8_t output[64];
    const Bytes data = RandomBytes(16, 6);
    LeaStream stream;

    // Init answers -3 for an unknown mode, -2 for an unsupported key length and -1 for a missing
    // pointer. A missing vector is an error for CBC but not for ECB. The last call succeeds and
    // sets up the stream used below.
    EXPECT_EQ(LeaStreamInit(16, kKey.data(), kVector.data(), &stream, 0x401033), -3);
    EXPECT_EQ(LeaStreamInit(20, kKey.data(), kVector.data(), &stream, kLeaStreamCtrEncrypt), -2);
    EXPECT_EQ(LeaStreamInit(16, nullptr, kVector.data(), &stream, kLeaStreamCtrEncrypt), -1);
    EXPECT_EQ(LeaStreamInit(16, kKey.data(), kVector.data(), nullptr, kLeaStreamCtrEncrypt), -1);
    EXPECT_EQ(LeaStreamInit(16, kKey.data(), nullptr, &stream, kLeaStreamCbcEncrypt), -1);
    EXPECT_EQ(LeaStreamInit(32, kKey.data(), nullptr, &stream, kLeaStreamEcbEncryptPadded), 0);

    // A length of zero returns 0 even when the stream pointer is null.
    EXPECT_EQ(LeaStreamUpdate(nullptr, nullptr, nullptr, 0), 0);
    // These refused calls must leave nothing pending: the successful Final further down returns
    // 16, one full padding block for empty input.
    EXPECT_EQ(LeaStreamUpdate(&stream, output, data.data(), -1), -2);
    EXPECT_EQ(LeaStreamUpdate(&stream, nullptr, data.data(), 16), -1);
    EXPECT_EQ(LeaStreamUpdate(&stream, output, nullptr, 16), -1);
    EXPECT_EQ(LeaStreamFinal(nullptr, output), -1);
    EXPECT_EQ(LeaStreamFinal(&stream, nullptr), -1);

    // A finished stream is zeroed and refuses more work until started again.
    EXPECT_EQ(LeaStreamFinal(&stream, output), 16);
    EXPECT_EQ(LeaStreamUpdate(&stream, output, data.data(), 16), -3);
    EXPECT_EQ(LeaStreamFinal(&stream, output), -3);
}
