/*
 * Checks block cipher modes in two ways: against published answers, and by comparing two
 * implementations with each other. The mode templates run over AES, for which NIST examples exist,
 * and GCM is tried with both forms of GHASH. The LEA functions then process random data once under
 * the portable set and once under the SSE2 set, and the outputs must be equal. Which set is bound
 * is state shared by the LEA calls, so RunUnderSet binds it for one run and calls init_simd again
 * afterwards. Authenticated modes are also decrypted again, and altered input must be refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "crypto/BlockModes.h"
#include "crypto/Ghash.h"
#include "crypto/LeaModes.h"
#include "support/HexBytes.h"
#include "support/LeaTestCiphers.h"

using namespace Crypto;
using CryptoTest::FromHex;
using CryptoTest::ToHex;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The standard fixes the output of mt19937 for a given seed, so the same size and seed give the
// same bytes on every platform and a failure can be repeated. The low byte of each output is used
// directly, because the results of the standard distributions differ between libraries.
Bytes RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// NIST SP 800-38A, AES-128 examples.
const char kSp80038aKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kSp80038aPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char kSp80038aVector[] = "000102030405060708090a0b0c0d0e0f";

// The mode code under test runs over AES one block at a time and, through the
// four-block paths, four at a time.
template <class Cipher>
class NistModes : public ::testing::Test {
protected:
    using Modes = BlockModes<Cipher>;
    // GoogleTest builds a new fixture object for each test, so a key or vector changed in one test
    // does not reach the next.
    typename Cipher::Key key{};
    Bytes plain = FromHex(kSp80038aPlain);
    Bytes vector = FromHex(kSp80038aVector);

    // ASSERT macros return from the enclosing function, which a constructor does not allow, so the
    // key is expanded here. If that fails, GoogleTest skips the test body and no mode runs with a
    // key that was not set up.
    void SetUp() override
    {
        const Bytes keyBytes = FromHex(kSp80038aKey);
        ASSERT_TRUE(Cipher::ExpandKey(key, keyBytes.data(), 16));
    }
};

using Ciphers = ::testing::Types<LeaTest::AesCipher, LeaTest::AesFourWideCipher>;
// Each typed test of this suite is built once per cipher in the list, with TypeParam naming the
// cipher. Both have to reach the same published answers.
TYPED_TEST_SUITE(NistModes, Ciphers);

TYPED_TEST(NistModes, Sp80038aBulkModesBothWays)
{
    using Modes = typename TestFixture::Modes;
    // The fixture is a base class that depends on the template parameter, so its members are found
    // only through this.
    const auto& key = this->key;
    const Bytes& plain = this->plain;
    const Bytes& vector = this->vector;
    const std::size_t n = plain.size();

    Bytes out(n);
    Modes::EcbEncrypt(out.data(), plain.data(), n, &key);
    EXPECT_EQ(ToHex(out), "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
                          "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4");
    // Decryption works in place here, with one buffer as input and output.
    Modes::EcbDecrypt(out.data(), out.data(), n, &key);
    EXPECT_EQ(out, plain);

    Modes::CbcEncrypt(out.data(), plain.data(), n, vector.data(), &key);
    EXPECT_EQ(ToHex(out), "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                          "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    // In place, this is harder than ECB: each ciphertext block is also xored into the next
    // plaintext block, so it has to be kept before the plaintext overwrites it. CFB below needs
    // the same care.
    Modes::CbcDecrypt(out.data(), out.data(), n, vector.data(), &key);
    EXPECT_EQ(out, plain);
    // CBC must leave the caller's vector as it was; OFB and CTR, in contrast, take a vector they
    // may write to.
    EXPECT_EQ(ToHex(vector), kSp80038aVector);

    Modes::CfbEncrypt(out.data(), plain.data(), n, vector.data(), &key);
    EXPECT_EQ(ToHex(out), "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
                          "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6");
    Modes::CfbDecrypt(out.data(), out.data(), n, vector.data(), &key);
    EXPECT_EQ(out, plain);

    // OFB gets a copy, since it may move the vector on and the original is needed again.
    Bytes ofbVector = vector;
    Modes::Ofb(out.data(), plain.data(), n, ofbVector.data(), &key);
    EXPECT_EQ(ToHex(out), "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
                          "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e");
    // OFB decrypts by producing the same keystream again, which works only from the same starting
    // vector.
    ofbVector = vector;
    Modes::Ofb(out.data(), out.data(), n, ofbVector.data(), &key);
    EXPECT_EQ(out, plain);

    Bytes counter = FromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    Modes::Ctr(out.data(), plain.data(), n, counter.data(), &key);
    EXPECT_EQ(ToHex(out), "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
                          "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee");
    // Four whole blocks moved the counter on by four, across the byte carry.
    EXPECT_EQ(ToHex(counter), "f0f1f2f3f4f5f6f7f8f9fafbfcfdff03");
}

// The length is two whole blocks and 5 bytes. These modes xor a keystream onto the text, so a
// short message needs no padding and its result is a prefix of the full one: 74 hex digits for 37
// bytes.
TYPED_TEST(NistModes, PartialLastBlockOfStreamModes)
{
    using Modes = typename TestFixture::Modes;
    // 37 bytes: the first 37 bytes of each whole-data answer above.
    const std::size_t n = 37;
    Bytes out(n);
    Modes::CfbEncrypt(out.data(), this->plain.data(), n, this->vector.data(), &this->key);
    EXPECT_EQ(ToHex(out), "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b26751f67a3");
    Bytes back(n);
    Modes::CfbDecrypt(back.data(), out.data(), n, this->vector.data(), &this->key);
    EXPECT_EQ(ToHex(back), ToHex(this->plain.data(), n));

    Bytes counter = FromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    Modes::Ctr(out.data(), this->plain.data(), n, counter.data(), &this->key);
    EXPECT_EQ(ToHex(out), "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff5ae4df3edb");
    // The partial block used the third counter value without moving past it.
    EXPECT_EQ(ToHex(counter), "f0f1f2f3f4f5f6f7f8f9fafbfcfdff01");

    Bytes ofbVector = this->vector;
    Modes::Ofb(out.data(), this->plain.data(), n, ofbVector.data(), &this->key);
    EXPECT_EQ(ToHex(out), "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed8259740051e9c");
}

// The calls break one rule each: a length of 20 or 17 that is not a multiple of 16, a length of
// zero, a null vector, a null key and a null output. The buffer is filled with 0xEE and is longer
// than two blocks, so even a length of 20 rounded up to 32 would leave its mark inside it.
TYPED_TEST(NistModes, BadArgumentsLeaveOutputAlone)
{
    using Modes = typename TestFixture::Modes;
    Bytes out(48, 0xEE);
    const Bytes untouched = out;
    Modes::EcbEncrypt(out.data(), this->plain.data(), 20, &this->key);
    Modes::CbcEncrypt(out.data(), this->plain.data(), 0, this->vector.data(), &this->key);
    Modes::CbcDecrypt(out.data(), this->plain.data(), 17, this->vector.data(), &this->key);
    Modes::CfbEncrypt(out.data(), this->plain.data(), 16, nullptr, &this->key);
    Modes::Ctr(out.data(), this->plain.data(), 16, this->vector.data(), nullptr);
    Modes::Ofb(nullptr, this->plain.data(), 16, this->vector.data(), &this->key);
    EXPECT_EQ(out, untouched);
}

TYPED_TEST(NistModes, Sp80038bCmac)
{
    using Modes = typename TestFixture::Modes;
    const Bytes keyBytes = FromHex(kSp80038aKey);
    CmacState<typename TypeParam::Key> state;
    // CMAC starts from the raw key bytes and keeps its own expanded key in the state, so the
    // fixture's key is not used.
    ASSERT_EQ(Modes::CmacInit(&state, keyBytes.data(), 16), 0);
    EXPECT_EQ(ToHex(state.k1, 16), "fbeed618357133667c85e08f7236a8de");
    // k2 is k1 doubled in the field of 2^128 elements. The top bit of k1 is set (first byte 0xfb),
    // so after the shift the last byte 0xbc is xored with 0x87, which gives 0x3b.
    EXPECT_EQ(ToHex(state.k2, 16), "f7ddac306ae266ccf90bc11ee46d513b");

    // Both subkeys are covered: lengths 16 and 64 end in a full block, which is mixed with k1,
    // while 0 and 40 end in a padded one, which is mixed with k2.
    const struct {
        std::size_t length;
        const char* mac;
    } cases[] = {
        {0, "bb1d6929e95937287fa37d129b756746"},
        {16, "070a16b46b4d4144f79bdd9dd04a287c"},
        {40, "dfa66747de9ae63030ca32611497c827"},
        {64, "51f0bebf7e3b9d92fc49741779363cfe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::uint8_t mac[16];
        Modes::CmacUpdate(&state, this->plain.data(), c.length);
        ASSERT_EQ(Modes::CmacFinal(&state, mac, 16), 0);
        EXPECT_EQ(ToHex(mac, 16), c.mac);

        // Pieces of 1, 15 and 17 bytes end on and off block boundaries; the
        // state was left ready for this next message by the final call.
        for (std::size_t piece : {1u, 15u, 17u}) {
            // For length 0 this loop makes no call at all, so the final call must give the MAC of
            // an empty message straight after the previous one. The minimum cuts the last piece to
            // what is left: 40 bytes in pieces of 17 go in as 17, 17 and 6.
            for (std::size_t done = 0; done < c.length; done += piece)
                Modes::CmacUpdate(&state, this->plain.data() + done, std::min(piece, c.length - done));
            // Zero-filled, so that a byte written beyond the 6 requested ones shows up in the
            // check of shortMac[6].
            std::uint8_t shortMac[16] = {};
            ASSERT_EQ(Modes::CmacFinal(&state, shortMac, 6), 0);
            EXPECT_EQ(ToHex(shortMac, 6), std::string(c.mac, 12)) << "piece " << piece;
            EXPECT_EQ(shortMac[6], 0);
        }
    }
}

// The nonce and output are hex, while tagLength counts bytes. An output therefore has twice as
// many digits as payload and tag have bytes: 4 and 4 give 16 digits.
struct CcmExample {
    const char* nonce;
    Bytes aad;
    Bytes payload;
    std::size_t tagLength;
    const char* output;  // ciphertext then tag
};

// Gives consecutive byte values, so Counting(0x20, 4) is 20 21 22 23.
Bytes Counting(int first, std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

// NIST SP 800-38C, appendix C; the fourth has 65536 bytes of associated
// data, which take the six-byte length encoding.
std::vector<CcmExample> CcmExamples()
{
    // Holds the bytes 00 to ff 256 times over. The two-byte length form ends below 65280, so 65536
    // bytes need the longer one. The inner counter is an int because a byte could not reach 256
    // and the loop would not end.
    Bytes longAad;
    for (int repeat = 0; repeat < 256; ++repeat)
        for (int i = 0; i < 256; ++i)
            longAad.push_back(static_cast<std::uint8_t>(i));
    return {
        {"10111213141516", Counting(0, 8), Counting(0x20, 4), 4, "7162015b4dac255d"},
        {"1011121314151617", Counting(0, 16), Counting(0x20, 16), 6, "d2a1f0e051ea5f62081a7792073d593d1fc64fbfaccd"},
        {"101112131415161718191a1b", Counting(0, 20), Counting(0x20, 24), 8,
         "e3b201a9f5b71a7a9b1ceaeccd97e70b6176aad9a4428aa5484392fbc1b09951"},
        {"101112131415161718191a1b1c", longAad, Counting(0x20, 32), 14,
         "69915dad1e84c6376a68c2967e4dab615ae0fd1faec44cc484828529463ccf72b4ac6bec93e8598e7f0dadbcea5b"},
    };
}

TYPED_TEST(NistModes, Sp80038cCcm)
{
    using Modes = typename TestFixture::Modes;
    // These examples have a key of their own, so the one prepared by the fixture is left aside.
    typename TypeParam::Key key;
    const Bytes keyBytes = FromHex("404142434445464748494a4b4c4d4e4f");
    ASSERT_TRUE(TypeParam::ExpandKey(key, keyBytes.data(), 16));

    for (const CcmExample& example : CcmExamples()) {
        SCOPED_TRACE(example.nonce);
        const Bytes nonce = FromHex(example.nonce);
        const std::size_t n = example.payload.size();
        Bytes out(n);
        std::uint8_t tag[16];
        ASSERT_EQ(Modes::CcmEncrypt(out.data(), tag, example.payload.data(), n, example.tagLength, nonce.data(),
                                    nonce.size(), example.aad.data(), example.aad.size(), &key),
                  0);
        EXPECT_EQ(ToHex(out) + ToHex(tag, example.tagLength), example.output);

        // Decrypting a copy in place keeps the ciphertext in out for the altered run below.
        Bytes back = out;
        EXPECT_EQ(Modes::CcmDecrypt(back.data(), back.data(), n, tag, example.tagLength, nonce.data(), nonce.size(),
                                    example.aad.data(), example.aad.size(), &key),
                  0);
        EXPECT_EQ(back, example.payload);

        // One flipped ciphertext bit flips the same bit of the recovered payload. The tag computed
        // over that payload no longer matches the one given, and the result is -1.
        out[0] ^= 1;
        EXPECT_EQ(Modes::CcmDecrypt(back.data(), out.data(), n, tag, example.tagLength, nonce.data(), nonce.size(),
                                    example.aad.data(), example.aad.size(), &key),
                  -1);
    }
}

// Refused arguments return 1, which keeps them apart from the -1 of a tag that does not match. The
// length checks have to come before the nonce and tag are touched, because some cases claim more
// bytes than these buffers hold.
TYPED_TEST(NistModes, CcmRefusesArgumentsOutsideItsLimits)
{
    using Modes = typename TestFixture::Modes;
    const Bytes nonce(13, 0x11);
    Bytes data(70000, 0x22);
    std::uint8_t tag[16];
    const struct {
        std::size_t nonceLength;
        std::size_t tagLength;
        std::size_t dataLength;
    } cases[] = {
        {6, 8, 16},      // nonce too short
        {14, 8, 16},     // nonce too long
        {12, 5, 16},     // odd tag
        {12, 2, 16},     // tag too short
        {12, 18, 16},    // tag too long
        {13, 8, 65536},  // two length bytes cannot count 65536
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Modes::CcmEncrypt(data.data(), tag, data.data(), c.dataLength, c.tagLength, nonce.data(),
                                    c.nonceLength, nullptr, 0, &this->key),
                  1)
            << c.nonceLength << "/" << c.tagLength << "/" << c.dataLength;
        EXPECT_EQ(Modes::CcmDecrypt(data.data(), data.data(), c.dataLength, tag, c.tagLength, nonce.data(),
                                    c.nonceLength, nullptr, 0, &this->key),
                  1);
    }
    // Nonce and length field share 15 bytes, so a 13-byte nonce leaves two for the length. 65535
    // is the largest count they can hold and must still be accepted, one below the refused case.
    EXPECT_EQ(Modes::CcmEncrypt(data.data(), tag, data.data(), 65535, 8, nonce.data(), 13, nullptr, 0, &this->key), 0);
}

// The fields are hex. Plain and cipher have equal lengths, because GCM encrypts in counter mode
// without padding, and the tag is kept apart from the ciphertext.
struct GcmExample {
    const char* key;
    const char* iv;
    const char* plain;
    const char* aad;
    const char* cipher;
    const char* tag;
};

const char kGcmKey[] = "feffe9928665731c6d6a8f9467308308";
const char kGcmPlain[] =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
// The first 60 bytes of the text above, so the last block holds only 12 bytes.
const char kGcmPlain60[] =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39";
const char kGcmAad[] = "feedfacedeadbeeffeedfacedeadbeefabaddad2";

// The AES-128 test cases of the GCM submission to NIST: empty text, no AAD,
// AAD, and IVs of 8 and 60 bytes, which go through GHASH.
const GcmExample kGcmExamples[] = {
    {"00000000000000000000000000000000", "000000000000000000000000", "", "", "", "58e2fccefa7e3061367f1d57a4e7455a"},
    {"00000000000000000000000000000000", "000000000000000000000000", "00000000000000000000000000000000", "",
     "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
    {kGcmKey, "cafebabefacedbaddecaf888", kGcmPlain, "",
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
     "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985",
     "4d5c2af327cd64a62cf35abd2ba6fab4"},
    {kGcmKey, "cafebabefacedbaddecaf888", kGcmPlain60, kGcmAad,
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
     "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091",
     "5bc94fbc3221a5db94fae95ae7121a47"},
    {kGcmKey, "cafebabefacedbad", kGcmPlain60, kGcmAad,
     "61353b4c2806934a777ff51fa22a4755699b2a714fcdc6f83766e5f97b6c7423"
     "73806900e49f24b22b097544d4896b424989b5e1ebac0f07c23f4598",
     "3612d2e79e3b0785561be14aaca2fccb"},
    {kGcmKey,
     "9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728"
     "c3c0c95156809539fcf0e2429a6b525416aedbf5a0de6a57a637b39b",
     kGcmPlain60, kGcmAad,
     "8ce24998625615b603a033aca13fb894be9112a5c3a211a8ba262a3cca7e2ca7"
     "01e4a9a4fba43c90ccdcb281d48c7c6fd62875d2aca417034c34aee5",
     "619cc5aefffe0bfa462af43c1699d050"},
};

// Encrypts one message on a state that already has its key. The order is fixed: the IV starts the
// message, the associated data follows, then the text, then the tag. The tag comes back through
// tagHex so that the caller can report a wrong tag and a wrong ciphertext separately.
template <class Gcm, class State>
std::string GcmEncryptInPieces(State& state, const GcmExample& example, std::size_t piece, std::string& tagHex)
{
    const Bytes iv = FromHex(example.iv), plain = FromHex(example.plain), aad = FromHex(example.aad);
    Gcm::SetIv(&state, iv.data(), iv.size());
    Gcm::SetAad(&state, aad.data(), aad.size());
    Bytes out(plain.size());
    // A call with no bytes must change nothing, wherever it falls between the associated data and
    // the text.
    Gcm::Encrypt(&state, out.data(), plain.data(), 0);
    for (std::size_t done = 0; done < plain.size(); done += piece)
        Gcm::Encrypt(&state, out.data() + done, plain.data() + done, std::min(piece, plain.size() - done));
    std::uint8_t tag[16];
    EXPECT_EQ(Gcm::Final(&state, tag, 16), 0);
    tagHex = ToHex(tag, 16);
    return ToHex(out);
}

// Runs the examples with one form of GHASH: encryption in several piece sizes, decryption with the
// right tag, then decryption with an altered one. One state serves them all, so anything left over
// from an earlier message would spoil a later answer.
template <class Hash>
void CheckGcmExamples()
{
    using Gcm = GcmMode<LeaTest::AesFourWideCipher, Hash>;
    GcmState<AesKey> state;
    for (const GcmExample& example : kGcmExamples) {
        SCOPED_TRACE(example.iv);
        const Bytes key = FromHex(example.key);
        ASSERT_EQ(Gcm::Init(&state, key.data(), 16), 0);
        // Whole, byte by byte, and in pieces that straddle blocks; the state
        // is reused for each message after its final call.
        for (std::size_t piece : {1000u, 1u, 7u, 33u}) {
            std::string tag;
            EXPECT_EQ(GcmEncryptInPieces<Gcm>(state, example, piece, tag), example.cipher) << "piece " << piece;
            EXPECT_EQ(tag, example.tag) << "piece " << piece;
        }

        const Bytes iv = FromHex(example.iv), aad = FromHex(example.aad);
        Bytes data = FromHex(example.cipher);
        // When decrypting, the tag is input: after Decrypt the final call compares it and returns
        // 0 or -1, whereas after Encrypt the same call writes it.
        Bytes tag = FromHex(example.tag);
        Gcm::SetIv(&state, iv.data(), iv.size());
        Gcm::SetAad(&state, aad.data(), aad.size());
        Gcm::Decrypt(&state, data.data(), data.data(), data.size());
        EXPECT_EQ(Gcm::Final(&state, tag.data(), 16), 0);
        EXPECT_EQ(ToHex(data), example.plain);

        // The changed bit lies in the last byte, outside the first 12. A check of 12 bytes
        // therefore still passes, and one of all 16 fails.
        tag[15] ^= 0x80;
        Gcm::SetIv(&state, iv.data(), iv.size());
        Gcm::SetAad(&state, aad.data(), aad.size());
        // The ciphertext is read from the hex again because data already holds the plaintext. The
        // temporary vector lives until the end of this statement, which is long enough for the
        // call.
        Gcm::Decrypt(&state, data.data(), FromHex(example.cipher).data(), data.size());
        EXPECT_EQ(Gcm::Final(&state, tag.data(), 12), 0) << "only the first 12 bytes are compared";
        // The final call ended the message, so the whole sequence runs again before the tag is
        // checked at its other length.
        Gcm::SetIv(&state, iv.data(), iv.size());
        Gcm::SetAad(&state, aad.data(), aad.size());
        Gcm::Decrypt(&state, data.data(), FromHex(example.cipher).data(), data.size());
        EXPECT_EQ(Gcm::Final(&state, tag.data(), 16), -1);
    }

    // This check comes after the examples because it costs the state its key, and Init would have
    // to run before the next message.
    std::uint8_t tag[16];
    EXPECT_EQ(Gcm::Final(&state, tag, 3), -1);
    EXPECT_EQ(state.key.rounds, 0u) << "a tag length under 4 clears the state";
}

TEST(NistGcm, TableForm)
{
    CheckGcmExamples<GhashTableForm>();
}

TEST(NistGcm, CarrylessForm)
{
    // The carry-less form uses a processor instruction that faults where it is missing, so the
    // test must stop before the first call. GTEST_SKIP returns from the test body.
    if (!LeaCpuFeatures().Has(kCpuPclmul))
        GTEST_SKIP() << "no carry-less multiply on this processor";
    CheckGcmExamples<GhashClmulForm>();
}

// --- Both LEA implementation sets give the same output for every mode -------

struct ModeRun {
    // One mode as a function from input to everything it produced: output, tag or moved vector
    // together, so that a single comparison of two results covers them all. The name is there for
    // failure messages.
    const char* name;
    std::function<Bytes(const Bytes& data)> run;
};

// Runs one mode with either set bound. The portable set is reached by clearing the SSE2 flag in a
// local copy of the features and binding from that copy, so the detected features stay as they
// are. The last init_simd call brings back the normal choice for whatever runs next.
Bytes RunUnderSet(bool sse2, const std::function<Bytes(const Bytes&)>& run, const Bytes& data)
{
    CpuFeatures features = LeaCpuFeatures();
    init_simd();
    features = LeaCpuFeatures();
    if (!sse2)
        features.flags[kCpuSse2] = 0;
    LeaBindImplementations(features);
    Bytes result = run(data);
    init_simd();
    return result;
}

// The functions returned here outlive this call, so they capture the key bytes, the vector and the
// helpers by value; references would dangle.
std::vector<ModeRun> LeaModeRuns(std::uint32_t keyLength)
{
    const Bytes keyBytes = RandomBytes(keyLength, 50 + keyLength);
    const Bytes vector = RandomBytes(16, 60);
    // The key is expanded inside each run, after RunUnderSet has bound its set, so no expanded key
    // is carried from one set to the other.
    auto expanded = [keyBytes, keyLength] {
        LeaKey key;
        LeaExpandKey(&key, keyBytes.data(), keyLength);
        return key;
    };
    // Rounds down to whole blocks by clearing the low four bits: 37 becomes 32 and 127 becomes
    // 112.
    auto whole = [](const Bytes& data) { return data.size() & ~std::size_t(15); };
    using Bulk = void (*)(std::uint8_t*, const std::uint8_t*, std::size_t, const std::uint8_t*, const LeaKey*);
    using Moving = void (*)(std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t*, const LeaKey*);
    // Wraps the modes that only read the vector. With blocks set, the input is cut to whole
    // blocks, as ECB and CBC accept nothing else.
    auto bulk = [=](Bulk operation, bool blocks) {
        return [=](const Bytes& data) {
            const LeaKey key = expanded();
            const std::size_t n = blocks ? whole(data) : data.size();
            Bytes out(n);
            operation(out.data(), data.data(), n, vector.data(), &key);
            return out;
        };
    };
    auto moving = [=](Moving operation) {
        return [=](const Bytes& data) {
            const LeaKey key = expanded();
            Bytes state = vector;
            Bytes out(data.size());
            operation(out.data(), data.data(), data.size(), state.data(), &key);
            // The moved vector is appended to the output, so two sets that agree on the text but
            // leave different counters still fail the comparison.
            out.insert(out.end(), state.begin(), state.end());
            return out;
        };
    };
    return {
        {"ECB encrypt", [=](const Bytes& data) {
             const LeaKey key = expanded();
             Bytes out(whole(data));
             LeaEcbEncrypt(out.data(), data.data(), out.size(), &key);
             return out;
         }},
        {"ECB decrypt", [=](const Bytes& data) {
             const LeaKey key = expanded();
             Bytes out(whole(data));
             LeaEcbDecrypt(out.data(), data.data(), out.size(), &key);
             return out;
         }},
        {"CBC encrypt", bulk(&LeaCbcEncrypt, true)},
        {"CBC decrypt", bulk(&LeaCbcDecrypt, true)},
        {"CFB encrypt", bulk(&LeaCfbEncrypt, false)},
        {"CFB decrypt", bulk(&LeaCfbDecrypt, false)},
        {"CTR", moving(&LeaCtrEncrypt)},
        {"OFB", moving(&LeaOfbEncrypt)},
        {"CMAC", [=](const Bytes& data) {
             LeaCmacState state;
             EXPECT_EQ(LeaCmacInit(&state, keyBytes.data(), keyLength), 0);
             LeaCmacUpdate(&state, data.data(), data.size());
             Bytes mac(16);
             LeaCmacFinal(&state, mac.data(), 16);
             return mac;
         }},
        {"CCM", [=](const Bytes& data) {
             const LeaKey key = expanded();
             Bytes out(data.size() + 16);
             // The first third of the data doubles as associated data, for example 12 of 37 bytes.
             // The 12-byte nonce leaves three length bytes, enough for the longest input used
             // here.
             const std::size_t aadLength = data.size() / 3;
             EXPECT_EQ(LeaCcmEncrypt(out.data(), out.data() + data.size(), data.data(), data.size(), 16,
                                     vector.data(), 12, data.data(), aadLength, &key),
                       0);
             // Decryption runs under the same set as the encryption before it, so each set must
             // also undo its own work.
             Bytes back(data.size());
             EXPECT_EQ(LeaCcmDecrypt(back.data(), out.data(), data.size(), out.data() + data.size(), 16,
                                     vector.data(), 12, data.data(), aadLength, &key),
                       0);
             EXPECT_EQ(back, data);
             return out;
         }},
        {"GCM", [=](const Bytes& data) {
             LeaGcmState state;
             EXPECT_EQ(LeaGcmInit(&state, keyBytes.data(), keyLength), 0);
             // Only a 12-byte IV is used directly as the start of the counter; this one of 16
             // bytes goes through GHASH and so exercises that path too.
             LeaGcmSetIv(&state, vector.data(), 16);
             LeaGcmSetAad(&state, data.data(), data.size() / 3);
             Bytes out(data.size() + 16);
             // The added 3 keeps the split off the block boundaries for the lengths in use (64
             // splits at 35, 1000 at 503), so the second call starts inside a block. The data must
             // have at least 5 bytes, or half would exceed its size.
             const std::size_t half = data.size() / 2 + 3;
             LeaGcmEncrypt(&state, out.data(), data.data(), half);
             LeaGcmEncrypt(&state, out.data() + half, data.data() + half, data.size() - half);
             EXPECT_EQ(LeaGcmFinal(&state, out.data() + data.size(), 16), 0);

             Bytes back(data.size());
             LeaGcmSetIv(&state, vector.data(), 16);
             LeaGcmSetAad(&state, data.data(), data.size() / 3);
             // Decrypts in one piece what was encrypted in two, so the result must not depend on
             // how the text was divided.
             LeaGcmDecrypt(&state, back.data(), out.data(), data.size());
             EXPECT_EQ(LeaGcmFinal(&state, out.data() + data.size(), 16), 0);
             EXPECT_EQ(back, data);
             return out;
         }},
    };
}

} // namespace

TEST(LeaModes, BothSetsAgreeOnRandomData)
{
    // Without SSE2 there would be no second set to bind, and the comparison would prove nothing.
    ASSERT_TRUE(LeaCpuFeatures().Has(kCpuSse2));
    for (std::uint32_t keyLength : {16u, 24u, 32u}) {
        for (const ModeRun& mode : LeaModeRuns(keyLength)) {
            // Lengths around the four-block runs and their leftovers.
            for (std::size_t length : {16u, 37u, 64u, 80u, 127u, 1000u, 4099u}) {
                // Of these lengths, 64 is exactly one four-block run, 80 is a run and one block,
                // and 127 is a run, three blocks and 15 bytes. The seed mixes both lengths, and
                // both sets get the same data.
                const Bytes data = RandomBytes(length, static_cast<unsigned>(length * 7 + keyLength));
                const Bytes portable = RunUnderSet(false, mode.run, data);
                const Bytes sse2 = RunUnderSet(true, mode.run, data);
                EXPECT_EQ(ToHex(sse2), ToHex(portable)) << mode.name << ", key " << keyLength << ", " << length;
            }
        }
    }
}

// GCM hashes the length of the associated data into the tag. If a new IV did not reset that count,
// the second message would still carry the 20 bytes of the first, and its tag would differ from
// that of a fresh state.
TEST(LeaModes, GcmReusedStateCountsOnlyTheCurrentAad)
{
    const Bytes key = RandomBytes(16, 3), iv = RandomBytes(12, 4), aad = RandomBytes(20, 5), text = RandomBytes(40, 6);
    auto seal = [&](LeaGcmState& state, bool withAad) {
        LeaGcmSetIv(&state, iv.data(), iv.size());
        // Without associated data the call is left out altogether, so the reset has to come from
        // setting the IV.
        if (withAad)
            LeaGcmSetAad(&state, aad.data(), aad.size());
        Bytes out(text.size() + 16);
        LeaGcmEncrypt(&state, out.data(), text.data(), text.size());
        EXPECT_EQ(LeaGcmFinal(&state, out.data() + text.size(), 16), 0);
        return out;
    };
    LeaGcmState fresh;
    ASSERT_EQ(LeaGcmInit(&fresh, key.data(), 16), 0);
    const Bytes expected = seal(fresh, false);

    LeaGcmState reused;
    ASSERT_EQ(LeaGcmInit(&reused, key.data(), 16), 0);
    // The result is dropped; this call only leaves the state used.
    seal(reused, true);
    EXPECT_EQ(ToHex(seal(reused, false)), ToHex(expected));
}

TEST(LeaModes, GhashFormsAgreeOnLeaKeys)
{
    if (!LeaCpuFeatures().Has(kCpuPclmul))
        GTEST_SKIP() << "no carry-less multiply on this processor";
    // Random bytes serve directly as the hash key, with no cipher involved.
    const Bytes h = RandomBytes(16, 9);
    const Bytes data = RandomBytes(1001, 10);
    // Each form reads the key data written by its own prepare function.
    GhashKeyData table, clmul;
    GhashTablePrepare(table, h.data());
    GhashClmulPrepare(clmul, h.data());
    // Both start from the same nonzero value, so the incoming hash state is tested along with the
    // data. The 1001 bytes are 62 blocks and 9 more, so the two forms must also treat a short last
    // block alike.
    std::uint8_t a[16] = {1, 2, 3}, b[16] = {1, 2, 3};
    GhashTableUpdate(a, data.data(), data.size(), table);
    GhashClmulUpdate(b, data.data(), data.size(), clmul);
    EXPECT_EQ(ToHex(b, 16), ToHex(a, 16));
}
