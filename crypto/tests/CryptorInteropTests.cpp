// The cryptors open entries that Debian's 7z and zip encrypted, and write
// entries that 7z and unzip accept (checked by a host step afterwards).

#include <gtest/gtest.h>

#include "support/CryptorDrive.h"
#include "support/ZipTestFile.h"

using namespace CryptoTest;

namespace {

std::wstring InteropFile(const std::wstring& name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\cryptor-interop\\" + name;
}

const wchar_t* const kAesNames[] = {L"aes128", L"aes192", L"aes256"};

TEST(CryptorInterop, ReadsAesEntriesMadeBy7z)
{
    std::vector<std::uint8_t> plain;
    ASSERT_TRUE(ReadWholeFile(InteropFile(L"plain.bin"), plain));
    for (int strength = 1; strength <= 3; ++strength) {
        SCOPED_TRACE(testing::Message() << "strength " << strength);
        std::vector<std::uint8_t> zip;
        ASSERT_TRUE(ReadWholeFile(InteropFile(std::wstring(kAesNames[strength - 1]) + L"-7z.zip"), zip));
        ZipEntry entry;
        ASSERT_TRUE(ReadFirstEntry(zip, entry));
        ASSERT_EQ(entry.method, 99u);
        const auto aes = FindExtra(entry.extra, 0x9901);
        ASSERT_EQ(aes.size(), 7u);
        ASSERT_EQ(aes[4], strength);
        ASSERT_EQ(Get16(aes, 5), 0u) << "expected a stored entry";

        // The crypt type of an AES entry follows from the strength.
        const std::uint32_t type = Common::kCryptAes128 + std::uint32_t(strength - 1);
        const std::size_t headerSize = 4 * strength + 6;
        ASSERT_GT(entry.data.size(), headerSize + 10);
        SealedEntry sealed;
        sealed.header.assign(entry.data.begin(), entry.data.begin() + headerSize);
        sealed.data.assign(entry.data.begin() + headerSize, entry.data.end() - 10);
        sealed.trailer.assign(entry.data.end() - 10, entry.data.end());

        EXPECT_TRUE(Open(type, L"Secret7", sealed, 4093).Opens(plain));
        EXPECT_FALSE(Open(type, L"Secret8", sealed).Opens(plain));
    }
}

TEST(CryptorInterop, ReadsZipTraditionalEntryMadeByZip)
{
    std::vector<std::uint8_t> zip, plain;
    ASSERT_TRUE(ReadWholeFile(InteropFile(L"trad-zip.zip"), zip));
    ASSERT_TRUE(ReadWholeFile(InteropFile(L"plain.bin"), plain));
    ZipEntry entry;
    ASSERT_TRUE(ReadFirstEntry(zip, entry));
    ASSERT_EQ(entry.flags & 1, 1u);
    ASSERT_EQ(entry.method, 0u);

    Common::DeCryptorKeyBaseXor cryptor;
    // With the data described behind the entry, the check byte is the
    // modification time's high byte; otherwise the CRC's top byte.
    cryptor.InitWithPassword(L"Secret7", 7, entry.crc, entry.data.data(), 12, (entry.flags & 8) ? 0 : 1);
    ASSERT_TRUE(cryptor.PasswordMatched(entry.time));
    SealedEntry sealed;
    sealed.data.assign(entry.data.begin() + 12, entry.data.end());
    const OpenedEntry opened = Finish(cryptor, sealed, 4096);
    EXPECT_TRUE(opened.data == plain);
}

// AE-1 entries, so that 7z checks the CRC of the plaintext as well as the tag.
TEST(CryptorInterop, WritesAesEntriesFor7z)
{
    std::vector<std::uint8_t> plain;
    ASSERT_TRUE(ReadWholeFile(InteropFile(L"plain.bin"), plain));
    for (int strength = 1; strength <= 3; ++strength) {
        const std::uint32_t type = Common::kCryptAes128 + std::uint32_t(strength - 1);
        const SealedEntry sealed = Seal(type, L"Secret7", plain, 1000);

        ZipEntry entry;
        entry.flags = 1;
        entry.method = 99;
        entry.time = 0x6000;
        entry.date = 0x5B8E;
        entry.crc = Crc32(plain);
        entry.uncompressedSize = std::uint32_t(plain.size());
        entry.name = "plain.bin";
        entry.extra = {0x01, 0x99, 7, 0, 1, 0, 'A', 'E', std::uint8_t(strength), 0, 0};
        entry.data = sealed.header;
        entry.data.insert(entry.data.end(), sealed.data.begin(), sealed.data.end());
        entry.data.insert(entry.data.end(), sealed.trailer.begin(), sealed.trailer.end());
        ASSERT_TRUE(WriteWholeFile(InteropFile(std::wstring(kAesNames[strength - 1]) + L"-mekto.zip"),
                                   MakeZip(entry, 51)));
    }
}

TEST(CryptorInterop, WritesZipTraditionalEntryForUnzip)
{
    std::vector<std::uint8_t> plain;
    ASSERT_TRUE(ReadWholeFile(InteropFile(L"plain.bin"), plain));
    const std::uint32_t crc = Crc32(plain);

    // The header carries the CRC's top bytes, which unzip checks when the
    // entry has no data descriptor.
    Common::EnCryptorKeyBaseXor cryptor;
    ASSERT_EQ(cryptor.InitWithPassword(L"Secret7", 7, crc), Base::Result::Success);
    const SealedEntry sealed = Seal(cryptor, Common::kCryptKeyBaseXor, plain, 777);

    ZipEntry entry;
    entry.flags = 1;
    entry.method = 0;
    entry.time = 0x6000;
    entry.date = 0x5B8E;
    entry.crc = crc;
    entry.uncompressedSize = std::uint32_t(plain.size());
    entry.name = "plain.bin";
    entry.data = sealed.header;
    entry.data.insert(entry.data.end(), sealed.data.begin(), sealed.data.end());
    ASSERT_TRUE(WriteWholeFile(InteropFile(L"trad-mekto.zip"), MakeZip(entry, 20)));
}

} // namespace
