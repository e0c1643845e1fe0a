/*
 * Drives an incremental HMAC-SHA1 through begin, key, data and finish, and compares the results
 * with known MACs in hex. Mac runs the whole sequence on a fresh state, and the tests with fixed
 * answers for whole and split keys go through it. The last two tests handle the state themselves,
 * since one makes a key call too late and the other skips the begin call. Key bytes have to come
 * before the first data, because a later key call is refused with -1.
 */
#include "crypto/HmacSha1.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

using namespace Crypto;
using CryptoTest::Bytes;
using CryptoTest::FromHex;
using CryptoTest::ToHex;

namespace {

// keyPieces holds the lengths of the leading key pieces, and whatever is left goes in with one
// last key call: a 90-byte key with {30, 30} is fed as 30, 30 and 30. The pieces must not add up
// to more than the key, or the remaining length would wrap around.
std::string Mac(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& data, std::size_t length = 20,
                std::initializer_list<std::size_t> keyPieces = {})
{
    HmacSha1State state;
    HmacSha1Begin(state);
    std::size_t offset = 0;
    for (std::size_t piece : keyPieces) {
        EXPECT_EQ(HmacSha1Key(key.data() + offset, piece, state), 0);
        offset += piece;
    }
    EXPECT_EQ(HmacSha1Key(key.data() + offset, key.size() - offset, state), 0);
    HmacSha1Data(data.data(), data.size(), state);
    std::uint8_t mac[20] = {};
    HmacSha1Finish(mac, length, state);
    return ToHex(mac, length);
}

std::vector<std::uint8_t> Repeat(std::uint8_t value, std::size_t count)
{
    // The parentheses select the count-and-value constructor; braces would be taken as a list of
    // elements.
    return std::vector<std::uint8_t>(count, value);
}

} // namespace

TEST(HmacSha1, Rfc2202Cases)
{
    struct Case {
        std::vector<std::uint8_t> key;
        std::vector<std::uint8_t> data;
        // Counts MAC bytes, so the expected string has twice as many digits: 12 bytes give 24.
        std::size_t length;
        const char* mac;
    };
    const Case cases[] = {
        {Repeat(0x0b, 20), Bytes("Hi There"), 20, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {Bytes("Jefe"), Bytes("what do ya want for nothing?"), 20, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {Repeat(0xaa, 20), Repeat(0xdd, 50), 20, "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Repeat(0xcd, 50), 20,
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {Repeat(0x0c, 20), Bytes("Test With Truncation"), 20, "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {Repeat(0x0c, 20), Bytes("Test With Truncation"), 12, "4c1a03424b55e07fe7f27be1"},
        {Repeat(0xaa, 80), Bytes("Test Using Larger Than Block-Size Key - Hash Key First"), 20,
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {Repeat(0xaa, 80), Bytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"), 20,
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mac);
        EXPECT_EQ(Mac(c.key, c.data, c.length), c.mac);
    }
}

// A key given in pieces must give the same MAC however the pieces straddle the
// 64-byte point where collecting turns into hashing.
TEST(HmacSha1, KeyInPiecesAroundTheBlockSize)
{
    // Steps by 7 modulo 256 (1, 8, 15 and so on). As 7 is odd, no value repeats within these
    // lengths, so a dropped or swapped byte changes the key.
    auto key = [](std::size_t length) {
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = std::uint8_t(i * 7 + 1);
        return bytes;
    };
    const auto message = Bytes("message");
    const char* mac64 = "a108a3425637e2a6288e791e9e0a83d58eebefd8";
    const char* mac65 = "e60efa67052d0807bc6fe6928386e1185fcebc78";
    const char* mac90 = "3b78444444b00d6dcb4ed21033cb31abee53e99a";

    EXPECT_EQ(Mac(key(64), message), mac64);
    EXPECT_EQ(Mac(key(64), message, 20, {32}), mac64);
    EXPECT_EQ(Mac(key(65), message), mac65);
    // The first piece fills the block exactly, and the single byte after it must still switch the
    // key to hashing.
    EXPECT_EQ(Mac(key(65), message, 20, {64}), mac65);
    EXPECT_EQ(Mac(key(90), message), mac90);
    // After 60 collected bytes the third piece crosses the 64-byte point in its middle.
    EXPECT_EQ(Mac(key(90), message, 20, {30, 30}), mac90);
    EXPECT_EQ(Mac(key(90), message, 20, {70}), mac90);
    EXPECT_EQ(Mac(Repeat(0xaa, 80), Bytes("Test Using Larger Than Block-Size Key - Hash Key First"), 20, {40}),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

TEST(HmacSha1, KeyAfterDataIsRefusedAndChangesNothing)
{
    HmacSha1State state;
    HmacSha1Begin(state);
    ASSERT_EQ(HmacSha1Key("Jefe", 4, state), 0);
    HmacSha1Data("what do ya want ", 16, state);
    // A raw copy of the bytes, so the memcmp below sees a change anywhere in the state.
    HmacSha1State before;
    std::memcpy(&before, &state, sizeof(state));

    EXPECT_EQ(HmacSha1Key("more", 4, state), -1);
    EXPECT_EQ(std::memcmp(&before, &state, sizeof(state)), 0);

    // Completes the 28-byte message of the "Jefe" case above, so its known MAC proves that the
    // refused key left no trace.
    HmacSha1Data("for nothing?", 12, state);
    std::uint8_t mac[20];
    HmacSha1Finish(mac, 20, state);
    EXPECT_EQ(ToHex(mac, 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST(HmacSha1, ZeroFilledStateIsAnEmptyKey)
{
    HmacSha1State state;
    // Takes the place of the begin call, and no key is given before the data.
    std::memset(&state, 0, sizeof(state));
    HmacSha1Data("abc", 3, state);
    std::uint8_t mac[20];
    HmacSha1Finish(mac, 20, state);
    // HMAC-SHA1 with an empty key over "abc".
    EXPECT_EQ(ToHex(mac, 20), "9b4a918f398d74d3e367970aba3cbe54e4d2b5d9");
}
