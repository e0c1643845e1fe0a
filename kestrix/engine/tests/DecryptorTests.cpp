// The three decryptors: chunked decryption equals one-shot decryption, the
// key-stream layout of each counter mode, password checks, and entries
// written by Debian's 7z and zip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "crypto/Aes.h"
#include "crypto/Lea.h"
#include "crypto/Pbkdf2.h"
#include "crypto/WinZipAes.h"
#include "crypto/ZipCrypto.h"
#include "kestrix/engine/Decoders.h"
#include "kestrix/engine/Decryptors.h"
#include "kestrix/engine/tests/support/EngineTestSupport.h"

using namespace NKestrix;
using namespace EngineTest;

namespace {

// Checks the ZipCrypto, AES and LEA decryptors, first on data made here and then on entries of
// real zip files. EntryHeader derives the salt and verifier that the AES and LEA constructors ask
// for, and Make picks the constructor by Kind. Decrypt works in place and moves the key stream on,
// so pieces must come in sequence and a second pass needs a new object or a Reset. The interop
// tests parse an entry with FirstEntry, split off its encryption header and hand the rest to
// DecodeThrough, which passes the decryptor to DecodeBlock.
const char kPassword[] = "correct horse";

// Salt and verifier of the WinZip-AES key scheme for the password.
Bytes EntryHeader(int strength, const std::string& password, std::uint8_t saltSeed = 3)
{
    Bytes header = PatternBytes(Crypto::EntryCipherSaltSize(strength), saltSeed);
    const std::size_t keySize = Crypto::EntryCipherKeySize(strength);
    // Holds the encryption key, the authentication key and then two verifier bytes. With 16-byte
    // keys that is 34 bytes, and the verifier is bytes 32 and 33.
    Bytes derived(2 * keySize + 2);
    Crypto::DeriveKey(password.data(), password.size(), header.data(), header.size(), derived.data(), derived.size());
    header.push_back(derived[2 * keySize]);
    header.push_back(derived[2 * keySize + 1]);
    return header;
}

Bytes EncryptionKey(int strength, const std::string& password, const Bytes& header)
{
    const std::size_t keySize = Crypto::EntryCipherKeySize(strength);
    Bytes derived(2 * keySize + 2);
    // header now ends with the verifier, so the salt length has to be asked for; header.size()
    // would derive a different key.
    Crypto::DeriveKey(password.data(), password.size(), header.data(), Crypto::EntryCipherSaltSize(strength),
                      derived.data(), derived.size());
    derived.resize(keySize);
    return derived;
}

enum class Kind { Zip, Aes128, Aes256, Lea128, Lea256 };

// Strengths 1 and 3 select 128-bit and 256-bit keys. The AES and LEA constructors check the
// password against the header's verifier and throw on a mismatch, so no object comes back for a
// wrong password.
TComPtr<IDecryptor> Make(Kind kind, const std::string& password, const Bytes& header)
{
    switch (kind) {
    case Kind::Zip:
        return TComPtr<IDecryptor>(new CZipDecryptor(password.data(), password.size()));
    case Kind::Aes128:
        return TComPtr<IDecryptor>(new CAESDecryptor(1, password.data(), password.size(), header.data()));
    case Kind::Aes256:
        return TComPtr<IDecryptor>(new CAESDecryptor(3, password.data(), password.size(), header.data()));
    case Kind::Lea128:
        return TComPtr<IDecryptor>(new CLEADecryptor(1, password.data(), password.size(), header.data()));
    case Kind::Lea256:
        return TComPtr<IDecryptor>(new CLEADecryptor(3, password.data(), password.size(), header.data()));
    }
    return {};
}

// Zip falls to 3 as well, which does no harm since Make ignores the header for it.
int Strength(Kind kind) { return kind == Kind::Aes128 || kind == Kind::Lea128 ? 1 : 3; }

} // namespace

TEST(Decryptors, ChunkedDecryptionEqualsOneShot)
{
    const Bytes data = PatternBytes((2u << 20) + 1234, 11);
    for (Kind kind : {Kind::Zip, Kind::Aes128, Kind::Aes256, Kind::Lea128, Kind::Lea256}) {
        SCOPED_TRACE(int(kind));
        const Bytes header = EntryHeader(Strength(kind), kPassword);
        Bytes whole = data;
        Make(kind, kPassword, header)->Decrypt(whole.data(), std::uint32_t(whole.size()));
        // Without this a Decrypt that changed nothing would pass the comparison below.
        EXPECT_FALSE(whole == data);

        Bytes pieces = data;
        TComPtr<IDecryptor> decryptor = Make(kind, kPassword, header);
        // Sizes 9 and 5 are no multiples of the 16-byte cipher block, so the second piece starts
        // inside the first block and unused key stream has to carry over between calls. The
        // 2098386 bytes go as 9, 1048576, 5, 9, 1048576, 5, 9 and a last piece of 1197.
        const std::uint32_t sizes[] = {9, 1u << 20, 5};
        std::size_t offset = 0;
        for (int i = 0; offset < pieces.size(); ++i) {
            const std::uint32_t size = std::uint32_t(std::min<std::size_t>(sizes[i % 3], pieces.size() - offset));
            EXPECT_EQ(decryptor->Decrypt(pieces.data() + offset, size), S_OK);
            offset += size;
        }
        EXPECT_TRUE(pieces == whole);
    }
}

TEST(Decryptors, CounterModesLayOutTheirKeyStreamAsTheSchemesSay)
{
    const Bytes zeros(48, 0);
    for (Kind kind : {Kind::Aes128, Kind::Aes256, Kind::Lea128, Kind::Lea256}) {
        SCOPED_TRACE(int(kind));
        const int strength = Strength(kind);
        const Bytes header = EntryHeader(strength, kPassword);
        const Bytes key = EncryptionKey(strength, kPassword, header);
        // Decryption XORs the key stream into the buffer, so zeros turn into the key stream
        // itself, three blocks of 16 bytes here.
        Bytes stream = zeros;
        Make(kind, kPassword, header)->Decrypt(stream.data(), std::uint32_t(stream.size()));

        for (int block = 0; block < 3; ++block) {
            // Block 2, for example, is expected from counter[0] = 3 for AES and counter[15] = 2
            // for LEA.
            std::uint8_t counter[16] = {};
            std::uint8_t expected[16];
            if (kind == Kind::Aes128 || kind == Kind::Aes256) {
                // Little-endian 64-bit counter from 1 in the first bytes.
                counter[0] = std::uint8_t(block + 1);
                Crypto::AesKey aes;
                Crypto::AesSetKey(key.data(), key.size(), aes);
                Crypto::AesEncryptBlock(counter, expected, aes);
            } else {
                // Big-endian 128-bit counter from 0 in the last bytes.
                counter[15] = std::uint8_t(block);
                Crypto::LeaKey lea;
                Crypto::LeaExpandKey(&lea, key.data(), std::uint32_t(key.size()));
                Crypto::LeaEncryptBlock(&lea, counter, expected);
            }
            EXPECT_EQ(std::memcmp(stream.data() + 16 * block, expected, 16), 0) << "block " << block;
        }
    }
}

TEST(Decryptors, WrongPasswordsAndBadArgumentsAreRefused)
{
    for (Kind kind : {Kind::Aes128, Kind::Aes256, Kind::Lea128, Kind::Lea256}) {
        const Bytes header = EntryHeader(Strength(kind), kPassword);
        EXPECT_THROW(Make(kind, "wrong horse", header), std::runtime_error);
        EXPECT_NO_THROW(Make(kind, kPassword, header));
    }
    // EXPECT_THROW compares the exception type only; catching it by hand lets the message be
    // checked, and FAIL covers the case that nothing is thrown.
    try {
        Make(Kind::Aes128, "x", EntryHeader(1, kPassword));
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Wrong Password");
    }

    // Longer than 128 bytes: the AES scheme refuses it, LEA takes it.
    const std::string longPassword(129, 'p');
    // The header is made from the long password itself, so its verifier fits and the length is
    // left as the reason for a refusal.
    const Bytes longHeader1 = EntryHeader(1, longPassword);
    EXPECT_THROW(CAESDecryptor(1, longPassword.data(), longPassword.size(), longHeader1.data()), std::runtime_error);
    EXPECT_NO_THROW(MakeObject<CLEADecryptor>(1, longPassword.data(), longPassword.size(), longHeader1.data()));

    const Bytes header = EntryHeader(1, kPassword);
    EXPECT_THROW(CAESDecryptor(0, kPassword, sizeof(kPassword) - 1, header.data()), std::runtime_error);
    EXPECT_THROW(CAESDecryptor(4, kPassword, sizeof(kPassword) - 1, header.data()), std::runtime_error);
    EXPECT_THROW(CLEADecryptor(4, kPassword, sizeof(kPassword) - 1, header.data()), std::runtime_error);
    // LEA reads only the strength's two low bits: 5 is strength 1.
    EXPECT_NO_THROW(MakeObject<CLEADecryptor>(5, kPassword, sizeof(kPassword) - 1, header.data()));
}

TEST(Decryptors, ZipDecryptorResetsToTheKeysRightAfterThePassword)
{
    Bytes first = PatternBytes(100, 2);
    Bytes second = first;
    auto decryptor = MakeObject<CZipDecryptor>(kPassword, sizeof(kPassword) - 1);
    decryptor->Decrypt(first.data(), 100);
    // The ZipCrypto keys change with each byte they decrypt. Without the reset the second buffer
    // would start from the state left after 100 bytes and come out different.
    decryptor->Reset();
    decryptor->Decrypt(second.data(), 100);
    EXPECT_TRUE(first == second);
}

TEST(Decryptors, PasswordFormsAreExactAnsiThenUtf8)
{
    CPasswordForms plain(L"secret");
    // ASCII text is the same in both encodings, so one form is enough and the duplicate is not
    // listed.
    ASSERT_EQ(plain.Count(), 1u);
    EXPECT_EQ(std::string(plain.Bytes(0), plain.Length(0)), "secret");

    // Hangul has no form in the Western code page: only UTF-8 is tried, never
    // the lossy "??" form.
    CPasswordForms hangul(L"\xD55C\xAE00");
    // The number of forms is left open; whichever are offered, none may contain a question mark,
    // and the last one has to be the UTF-8 form.
    for (std::uint32_t i = 0; i < hangul.Count(); ++i)
        EXPECT_EQ(std::string(hangul.Bytes(i), hangul.Length(i)).find('?'), std::string::npos);
    EXPECT_EQ(std::string(hangul.Bytes(hangul.Count() - 1), hangul.Length(hangul.Count() - 1)),
              "\xED\x95\x9C\xEA\xB8\x80");
}

// ---------------------------------------------------------------- interop

namespace {

struct Outcome {
    HRESULT decode = E_FAIL;
    std::int32_t result = -1;
    Bytes output;
};

// The method is 99 for an AES entry, and aesMethod then holds the real compression method.
struct ZipEntry {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t time = 0;
    std::uint32_t crc = 0;
    Bytes data;          // what follows the local header, packed size bytes
    int aesStrength = 0; // from the 0x9901 extra
    std::uint16_t aesMethod = 0;
};

// Works from the highest byte down: 50 4B 03 04 becomes 0x04034B50. width is at most 4, and the
// caller has to keep at + width within bytes.
std::uint32_t Le(const Bytes& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

ZipEntry FirstEntry(const Bytes& zip)
{
    ZipEntry entry;
    // 30 bytes is the fixed part of a local header. Anything shorter or without the signature
    // gives the default entry, which the tests then reject by its method or flags.
    if (zip.size() < 30 || Le(zip, 0, 4) != 0x04034B50)
        return entry;
    entry.flags = std::uint16_t(Le(zip, 6, 2));
    entry.method = std::uint16_t(Le(zip, 8, 2));
    entry.time = std::uint16_t(Le(zip, 10, 2));
    entry.crc = Le(zip, 14, 4);
    const std::uint32_t packed = Le(zip, 18, 4);
    const std::size_t nameLength = Le(zip, 26, 2);
    const std::size_t extraLength = Le(zip, 28, 2);
    for (std::size_t at = 30 + nameLength; at + 4 <= 30 + nameLength + extraLength;) {
        const std::uint32_t id = Le(zip, at, 2);
        const std::uint32_t size = Le(zip, at + 2, 2);
        if (id == 0x9901) {
            // After the 4 bytes of id and size come a 2-byte version and a 2-byte vendor code,
            // which puts the strength at offset 8 and the method at 9.
            entry.aesStrength = zip[at + 8];
            entry.aesMethod = std::uint16_t(Le(zip, at + 9, 2));
        }
        // size leaves out the record's own 4-byte head, so an AES record with 7 bytes of payload
        // moves at on by 11.
        at += 4 + size;
    }
    const std::size_t start = 30 + nameLength + extraLength;
    entry.data.assign(zip.begin() + start, zip.begin() + start + packed);
    return entry;
}

std::wstring FixturePath(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\kestrix-crypto\\" + name;
}

// Decodes `packed` (already stripped of encryption headers) with the entry's
// method through the decryptor.
Outcome DecodeThrough(std::uint16_t method, const Bytes& packed, std::uint64_t unpackedSize, std::uint32_t crc,
                      IDecryptor* decryptor)
{
    CDecodeContext context;
    context.coderCallback = MakeObject<CCoderCallback>(nullptr);
    context.codeBuffer = MakeObject<CCodeBuffer>();
    auto archive = MakeObject<CMemoryInStream>(packed);
    auto output = MakeObject<CVectorOutStream>();
    Outcome outcome;
    // Zip method 8 is Deflate; any other number is decoded as stored, so this suits entries of
    // method 0 and 8.
    outcome.decode = DecodeBlock(archive.Get(), 0, method == 8 ? CoderMethod::Deflate : CoderMethod::Store,
                                 packed.size(), unpackedSize, crc, output.Get(), context, decryptor, outcome.result);
    outcome.output = output->bytes;
    return outcome;
}

} // namespace

TEST(DecryptorInterop, AesEntriesOf7zDecrypt)
{
    const Bytes plain = ReadHostFile(FixturePath(L"plain.txt"));
    ASSERT_FALSE(plain.empty());
    // Computed from the plain file, since an AES entry may store 0 in its CRC field (AE-2) and
    // leave checking to the tag.
    const std::uint32_t crc = Crc32(plain.data(), plain.size());
    for (const wchar_t* name : {L"aes256.zip", L"aes128.zip"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        const ZipEntry entry = FirstEntry(ReadHostFile(FixturePath(name)));
        ASSERT_EQ(entry.method, 99);
        ASSERT_GE(entry.aesStrength, 1);
        const std::size_t headerSize = Crypto::EntryCipherHeaderSize(entry.aesStrength);
        const Bytes header(entry.data.begin(), entry.data.begin() + headerSize);
        const Bytes packed(entry.data.begin() + headerSize, entry.data.end() - Crypto::kEntryCipherTagSize);

        EXPECT_THROW(CAESDecryptor(entry.aesStrength, "KestrixSecreT", 13, header.data()), std::runtime_error);

        auto decryptor = MakeObject<CAESDecryptor>(entry.aesStrength, "KestrixSecret", 13, header.data());
        const Outcome outcome = DecodeThrough(entry.aesMethod, packed, plain.size(), crc, decryptor.Get());
        EXPECT_EQ(outcome.result, SevenZip::kResultOk);
        EXPECT_TRUE(outcome.output == plain);

        // Damaged data with the right password is a data or CRC error, never
        // taken for a wrong password.
        Bytes damaged = packed;
        // In counter mode a changed ciphertext bit changes that one plaintext bit, so the
        // decompressor sees a nearly intact stream. It may stumble over it or finish with wrong
        // bytes, hence the two results accepted.
        damaged[damaged.size() / 2] ^= 0x10;
        // The first decryptor has moved on through its key stream, so a second pass needs a new
        // one.
        auto again = MakeObject<CAESDecryptor>(entry.aesStrength, "KestrixSecret", 13, header.data());
        const std::int32_t result = DecodeThrough(entry.aesMethod, damaged, plain.size(), crc, again.Get()).result;
        EXPECT_TRUE(result == SevenZip::kResultCrcError || result == SevenZip::kResultDataError) << result;
    }
}

TEST(DecryptorInterop, TraditionalEntryOfZipDecrypts)
{
    const Bytes plain = ReadHostFile(FixturePath(L"plain.txt"));
    const ZipEntry entry = FirstEntry(ReadHostFile(FixturePath(L"traditional.zip")));
    ASSERT_TRUE(entry.flags & 1);
    // The check byte: the CRC's high byte, or the time's when a data
    // descriptor follows.
    const std::uint8_t check = (entry.flags & 8) ? std::uint8_t(entry.time >> 8) : std::uint8_t(entry.crc >> 24);

    auto decryptor = MakeObject<CZipDecryptor>("KestrixSecret", 13);
    Bytes header(entry.data.begin(), entry.data.begin() + 12);
    // These 12 bytes must go through the same decryptor before the data, because they bring its
    // keys to the state in which the data was encrypted. Decrypt works in place, hence the copy.
    decryptor->Decrypt(header.data(), 12);
    EXPECT_EQ(header[11], check);

    const Bytes packed(entry.data.begin() + 12, entry.data.end());
    const Outcome outcome = DecodeThrough(entry.method, packed, plain.size(), entry.crc, decryptor.Get());
    EXPECT_EQ(outcome.result, SevenZip::kResultOk);
    EXPECT_TRUE(outcome.output == plain);
}
