/*
 * Checks the WinZip AES entry cipher against fixed answers, against itself and against archives
 * exchanged with 7z. Each use follows one path: Init derives the keys and a 2-byte verifier from
 * password, salt and strength, Encrypt or Decrypt transforms the data in place over one or more
 * calls, and Finish yields the 10-byte tag. The EntryCipher state carries the counter, the key
 * stream position and the running authentication between those calls, so chunks must be passed in
 * order.
 */
#include "crypto/WinZipAes.h"

#include "crypto/RandomGenerator.h"
#include "support/HexBytes.h"
#include "support/ZipTestFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Crypto;
using namespace CryptoTest;

namespace {

const std::string kPassword = "Mekto secret";
const std::string kPlain = "The quick brown fox jumps over the lazy dog";

// Gives the bytes 0, 1, 2 and so on, as many as the strength needs. The known answers below hold
// for this salt only.
std::vector<std::uint8_t> SaltFor(int strength)
{
    std::vector<std::uint8_t> salt(EntryCipherSaltSize(strength));
    for (std::size_t i = 0; i < salt.size(); ++i)
        salt[i] = std::uint8_t(i);
    return salt;
}

// The verifier and tag are kept as hex for comparison with literals, while the data stays raw so
// that it can be decrypted again.
struct Encrypted {
    std::string verifier;
    std::vector<std::uint8_t> data;
    std::string tag;
};

// Encrypts `plain` in the given chunk sizes (the rest in one last chunk).
Encrypted Encrypt(int strength, const std::vector<std::uint8_t>& plain, std::initializer_list<std::size_t> chunks,
                  bool tables = false)
{
    EntryCipher state;
    std::uint8_t verifier[2];
    const auto salt = SaltFor(strength);
    EXPECT_EQ(EntryCipherInit(kPassword.data(), kPassword.size(), salt.data(), strength, verifier, state), 0);
    // Clears only the instruction flag, after Init has filled the state and before any data is
    // encrypted, so the same key is run without the processor's AES instructions.
    if (tables)
        state.aes.status &= ~kAesUseInstructions;
    Encrypted result{ToHex(verifier, 2), plain, {}};
    std::size_t offset = 0;
    for (std::size_t chunk : chunks) {
        EntryCipherEncrypt(result.data.data() + offset, chunk, state);
        offset += chunk;
    }
    // The chunks may not add up to more than the plaintext, or this unsigned subtraction would
    // wrap. When they cover it exactly, this is an empty call.
    EntryCipherEncrypt(result.data.data() + offset, plain.size() - offset, state);
    std::uint8_t tag[10];
    EXPECT_EQ(EntryCipherFinish(tag, state), 10);
    result.tag = ToHex(tag, 10);
    return result;
}

} // namespace

// Expected values computed independently with Python (hashlib.pbkdf2_hmac,
// AES from the cryptography package, hmac) for the same password, salt and text.
TEST(EntryCipher, KnownAnswersForEachStrengthAndChunking)
{
    struct Case {
        int strength;
        const char* verifier;
        const char* cipher;
        const char* tag;
    };
    const Case cases[] = {
        {1, "c7e4", "ce441785190d4baeebbddb9a3d02f7e1dd14e62410065851c72118adaa75e29a391007373515ae9cd86328",
         "066e5ac6324b645055a8"},
        {2, "cd2e", "bf6fe434e83b95086fd98fd1c7c584d66b346ea4a4bf0bf82f967a860c48f551cf83edcdbd70f7577c2bd3",
         "713cad9ffac3de0d47ba"},
        {3, "24c1", "04e2a9186b368e9b26b14113ae22ae9da455b0bbe7a906fe8a864f5b4586c1c824b1f4e132dad3d6130629",
         "e55dad8b88c5136103ee"},
    };
    const auto plain = Bytes(kPlain);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strength);
        for (bool tables : {false, true}) {
            // The text is 43 bytes, so the last chunk takes 43, 3, 11 and 9 bytes in turn. The
            // lists cover one whole call, splits inside a block, splits on block boundaries and
            // single bytes. The ciphertext and tag must be the same for each of them.
            for (auto chunks : {std::initializer_list<std::size_t>{}, {7, 33}, {16, 16}, {1, 15, 1, 17}}) {
                const Encrypted e = Encrypt(c.strength, plain, chunks, tables);
                EXPECT_EQ(e.verifier, c.verifier);
                EXPECT_EQ(ToHex(e.data), c.cipher);
                EXPECT_EQ(e.tag, c.tag);
            }
        }
    }
}

TEST(EntryCipher, DecryptRestoresThePlaintextAndGivesTheSameTag)
{
    const auto plain = Bytes(kPlain);
    const Encrypted e = Encrypt(3, plain, {});

    EntryCipher state;
    std::uint8_t verifier[2];
    const auto salt = SaltFor(3);
    ASSERT_EQ(EntryCipherInit(kPassword.data(), kPassword.size(), salt.data(), 3, verifier, state), 0);
    auto data = e.data;
    // Twenty bytes end 4 bytes into the second block, so the next call has to resume in the middle
    // of a key stream block.
    EntryCipherDecrypt(data.data(), 20, state);
    EntryCipherDecrypt(data.data() + 20, data.size() - 20, state);
    std::uint8_t tag[10];
    // The tag is computed over the ciphertext, not the plaintext, which is why decryption arrives
    // at the same value as encryption.
    EntryCipherFinish(tag, state);
    EXPECT_EQ(data, plain);
    EXPECT_EQ(ToHex(tag, 10), e.tag);
}

TEST(EntryCipher, RefusedPasswordsAndStrengthsLeaveStateAndVerifierAlone)
{
    const std::string longPassword(129, 'p');
    const auto salt = SaltFor(3);
    struct Case {
        std::size_t passwordLength;
        int strength;
        int result;
    };
    // A length of 128 is the longest accepted and 129 the first refused. The last case is wrong in
    // both respects and pins the order of the checks: the password length is reported before the
    // strength.
    const Case cases[] = {{128, 3, 0}, {129, 3, kEntryCipherPasswordTooLong}, {12, 0, kEntryCipherBadStrength},
                          {12, 4, kEntryCipherBadStrength}, {129, 9, kEntryCipherPasswordTooLong}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passwordLength * 10 + c.strength);
        EntryCipher state;
        // A known pattern in the state, padding included, lets the byte loop below notice a
        // refused Init that wrote part of its result.
        std::memset(&state, 0xCC, sizeof(state));
        std::uint8_t verifier[2] = {0xCC, 0xCC};
        EXPECT_EQ(EntryCipherInit(longPassword.data(), c.passwordLength, salt.data(), c.strength, verifier, state),
                  c.result);
        // An accepted Init does fill the state and verifier, so the untouched checks apply to
        // refusals only.
        if (c.result == 0)
            continue;
        EXPECT_EQ(verifier[0], 0xCC);
        EXPECT_EQ(verifier[1], 0xCC);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&state);
        for (std::size_t i = 0; i < sizeof(state); ++i)
            ASSERT_EQ(bytes[i], 0xCC) << "state byte " << i;
    }
}

TEST(EntryCipher, EmptyChunksChangeNothingAndTheCounterCarriesPastByteZero)
{
    const auto salt = SaltFor(1);
    EntryCipher quiet, untouched;
    std::uint8_t verifier[2];
    EntryCipherInit("pw", 2, salt.data(), 1, verifier, quiet);
    EntryCipherInit("pw", 2, salt.data(), 1, verifier, untouched);
    std::uint8_t nothing[1] = {0x42};
    EntryCipherEncrypt(nothing, 0, quiet);
    EXPECT_EQ(nothing[0], 0x42);
    EXPECT_EQ(ToHex(quiet.counter, 16), ToHex(untouched.counter, 16));
    // Equal tags show that the empty call fed nothing into the authentication either.
    std::uint8_t tagA[10], tagB[10];
    EntryCipherFinish(tagA, quiet);
    EntryCipherFinish(tagB, untouched);
    EXPECT_EQ(ToHex(tagA, 10), ToHex(tagB, 10));

    EntryCipher state;
    EntryCipherInit("pw", 2, salt.data(), 1, verifier, state);
    // 256 full blocks and one byte make 4097 bytes. The first counter byte wraps at 256 and
    // carries into the second, and the single byte of block 257 leaves the key stream position at
    // 1.
    std::vector<std::uint8_t> data(256 * 16 + 1);
    EntryCipherEncrypt(data.data(), data.size(), state);
    // 257 blocks used: counter 0x0101.
    EXPECT_EQ(ToHex(state.counter, 16), "01010000000000000000000000000000");
    EXPECT_EQ(state.keyStreamPosition, 1u);
}

// An AES-256 entry made by Debian's 7z (-mem=AES256, stored) decrypts with the
// right password, verifier and tag checked; a wrong password is refused.
TEST(WinZipAesInterop, DecryptsEntryMadeBy7z)
{
    std::vector<std::uint8_t> zip, plain;
    ASSERT_TRUE(ReadWholeFile(InteropPath(L"aes-7z.zip"), zip));
    ASSERT_TRUE(ReadWholeFile(InteropPath(L"plain.bin"), plain));
    ZipEntry entry;
    ASSERT_TRUE(ReadFirstEntry(zip, entry));
    // Method 99 only marks the entry as AES encrypted. The real method sits in the 0x9901 extra
    // field: version in bytes 0 and 1, vendor in 2 and 3, strength in byte 4, method in 5 and 6.
    ASSERT_EQ(entry.method, 99u);
    const auto aes = FindExtra(entry.extra, 0x9901);
    ASSERT_EQ(aes.size(), 7u);
    const int strength = aes[4];
    ASSERT_EQ(strength, 3);
    ASSERT_EQ(Get16(aes, 5), 0u) << "expected a stored entry";

    const std::size_t header = EntryCipherHeaderSize(strength);
    // The entry data is salt, verifier, ciphertext and tag in that order. A stored entry's
    // ciphertext is as long as its plaintext, so the sum must be exact.
    ASSERT_EQ(entry.data.size(), header + plain.size() + kEntryCipherTagSize);

    // Decrypts a fresh copy of the ciphertext even when the verifier differs, and returns whether
    // the tag matched. The caller can thus judge verifier, tag and data separately.
    auto decrypt = [&](const std::string& password, std::vector<std::uint8_t>& data, bool& verifierMatched) {
        EntryCipher state;
        std::uint8_t verifier[2];
        EXPECT_EQ(EntryCipherInit(password.data(), password.size(), entry.data.data(), strength, verifier, state), 0);
        verifierMatched = std::memcmp(verifier, entry.data.data() + header - 2, 2) == 0;
        data.assign(entry.data.begin() + header, entry.data.end() - kEntryCipherTagSize);
        for (std::size_t offset = 0; offset < data.size(); offset += 4096)
            EntryCipherDecrypt(data.data() + offset, std::min<std::size_t>(4096, data.size() - offset), state);
        std::uint8_t tag[10];
        EntryCipherFinish(tag, state);
        return std::memcmp(tag, entry.data.data() + entry.data.size() - kEntryCipherTagSize, 10) == 0;
    };

    std::vector<std::uint8_t> data;
    bool verifierMatched = false;
    EXPECT_TRUE(decrypt("Secret7", data, verifierMatched));
    EXPECT_TRUE(verifierMatched);
    EXPECT_TRUE(data == plain);

    // A wrong password passes the 2-byte verifier once in 65536 salts; the tag
    // catches that case.
    const bool tagMatched = decrypt("secret7", data, verifierMatched);
    EXPECT_FALSE(verifierMatched && tagMatched);
    EXPECT_FALSE(data == plain);
}

// Writes aes-mekto.zip (AE-1, so 7z checks the CRC of the plaintext as well as
// the tag); the host step after this test runs `7z t` and compares the content.
TEST(WinZipAesInterop, WritesEntryFor7z)
{
    std::vector<std::uint8_t> plain;
    ASSERT_TRUE(ReadWholeFile(InteropPath(L"plain.bin"), plain));
    const int strength = 3;

    // The salt must be fresh for each entry: the counter starts from the same value every time, so
    // the same password and salt would repeat the key stream.
    RandomPool pool;
    RandomPoolInit(pool);
    std::vector<std::uint8_t> salt(EntryCipherSaltSize(strength));
    RandomPoolRead(salt.data(), salt.size(), pool);
    RandomPoolWipe(pool);

    EntryCipher state;
    std::uint8_t verifier[2];
    ASSERT_EQ(EntryCipherInit("Secret7", 7, salt.data(), strength, verifier, state), 0);
    // Encryption is in place, so it works on a copy; `plain` is still needed for the CRC and the
    // size.
    std::vector<std::uint8_t> body = plain;
    // Odd chunk sizes exercise the key stream carried between calls.
    for (std::size_t offset = 0, chunk = 1; offset < body.size(); offset += chunk, chunk = chunk * 3 + 5)
        EntryCipherEncrypt(body.data() + offset, std::min(chunk, body.size() - offset), state);
    std::uint8_t tag[10];
    EntryCipherFinish(tag, state);

    ZipEntry entry;
    entry.flags = 1;
    entry.method = 99;
    entry.time = 0x6000;
    entry.date = 0x5B8E;
    entry.crc = Crc32(plain);
    entry.uncompressedSize = std::uint32_t(plain.size());
    entry.name = "plain.bin";
    // Here the field is written with its own header, little-endian: id 0x9901, length 7, then the
    // seven bytes that the reading test gets from FindExtra.
    entry.extra = {0x01, 0x99, 7, 0, 1, 0, 'A', 'E', std::uint8_t(strength), 0, 0}; // AE-1, stored
    entry.data = salt;
    entry.data.insert(entry.data.end(), verifier, verifier + 2);
    entry.data.insert(entry.data.end(), body.begin(), body.end());
    entry.data.insert(entry.data.end(), tag, tag + 10);
    ASSERT_TRUE(WriteWholeFile(InteropPath(L"aes-mekto.zip"), MakeZip(entry, 51)));
}
