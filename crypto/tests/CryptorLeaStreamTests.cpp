// The LEA cryptors' own output buffer: whole blocks released per chunk, the
// rest with the final call, and no data through a finished or unready stream.

#include "platform/testing/AllocationFailure.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "support/CryptorDrive.h"

using namespace CryptoTest;

namespace {

TEST(CryptorLeaStream, ChunkReleasesWholeBlocksAndFinalCallTheRest)
{
    const auto plain = SampleData(20);
    const SealedEntry entry = Seal(Common::kCryptLea128, L"pw", plain, 4096);

    Common::DeCryptorLea cryptor;
    ASSERT_EQ(cryptor.InitWithPassword(L"pw", 2, 0, entry.header.data(), 10, 0), Base::Result::Success);
    ASSERT_TRUE(cryptor.PasswordMatched(0));

    std::vector<std::uint8_t> data = entry.data;
    std::uint8_t* out = nullptr;
    ASSERT_EQ(cryptor.Decrypt(data.data(), 20, &out, 0), 16u);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, data.data());
    std::vector<std::uint8_t> opened(out, out + 16);

    out = nullptr;
    ASSERT_EQ(cryptor.Decrypt(nullptr, 0, &out, 1), 4u);
    ASSERT_NE(out, nullptr);
    opened.insert(opened.end(), out, out + 4);
    EXPECT_EQ(opened, plain);
    EXPECT_TRUE(cryptor.VerifyTrailer(entry.trailer.data(), 10));

    // The final call ends the stream until the next Init.
    EXPECT_EQ(cryptor.Decrypt(data.data(), 20, &out, 0), 0u);
    EXPECT_EQ(cryptor.Decrypt(data.data(), 20, &out, 1), 0u);
    EXPECT_TRUE(cryptor.VerifyTrailer(entry.trailer.data(), 10));
}

TEST(CryptorLeaStream, NoDataPassesAfterTheFinalCallOrBeforeInit)
{
    std::uint8_t data[32] = {};
    std::uint8_t* out = nullptr;

    Common::EnCryptorLea encryptor;
    EXPECT_EQ(encryptor.Encrypt(data, 32, &out, 1), 0u);
    ASSERT_EQ(encryptor.InitWithPassword(L"pw", 2, 0), Base::Result::Success);
    EXPECT_EQ(encryptor.Encrypt(data, 20, &out, 1), 20u);
    EXPECT_EQ(encryptor.Encrypt(data, 20, &out, 0), 0u);
    EXPECT_EQ(encryptor.Encrypt(data, 20, &out, 1), 0u);

    Common::DeCryptorLea decryptor;
    EXPECT_EQ(decryptor.Decrypt(data, 32, &out, 0), 0u);
    EXPECT_EQ(decryptor.Decrypt(data, 32, &out, 1), 0u);
}

TEST(CryptorLeaStream, EncryptorDrawsAFreshSaltForEveryInit)
{
    // One encryptor may serve a retried entry: its second Init must give a
    // header and data that open on their own.
    const auto plain = SampleData(100);
    Common::EnCryptorLea cryptor;
    cryptor.SetType(Common::kCryptLea192);
    std::vector<std::uint8_t> firstHeader;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(cryptor.InitWithPassword(L"pw", 2, 0), Base::Result::Success);
        const SealedEntry entry = Seal(cryptor, Common::kCryptLea192, plain, 17);
        EXPECT_EQ(entry.header.size(), 14u);
        EXPECT_TRUE(Open(Common::kCryptLea192, L"pw", entry).Opens(plain));
        if (round == 0)
            firstHeader = entry.header;
        else
            EXPECT_NE(entry.header, firstHeader);
    }
}

TEST(CryptorLeaStream, ChunkWithoutRoomForItsOutputFailsTheTrailer)
{
    // A chunk the decryptor could not hand out must not count as read: the
    // entry then fails its trailer check instead of passing with data lost.
    const std::size_t first = 64, large = 1 << 20, last = 64;
    const auto plain = SampleData(first + large + last);
    const SealedEntry entry = Seal(Common::kCryptLea128, L"pw", plain, 4096);

    Common::DeCryptorLea cryptor;
    ASSERT_EQ(cryptor.InitWithPassword(L"pw", 2, 0, entry.header.data(), 10, 0), Base::Result::Success);
    ASSERT_TRUE(cryptor.PasswordMatched(0));
    std::vector<std::uint8_t> data = entry.data;
    std::uint8_t* out = nullptr;
    ASSERT_EQ(cryptor.Decrypt(data.data(), first, &out, 0), first);

    std::uint32_t produced;
    {
        Base::Testing::FailLargeAllocations full(large / 2);
        produced = cryptor.Decrypt(data.data() + first, large, &out, 0);
        EXPECT_GT(full.Refused(), 0u);
    }
    ASSERT_EQ(produced, 0u);

    cryptor.Decrypt(data.data() + first + large, last, &out, 1);
    EXPECT_FALSE(cryptor.VerifyTrailer(entry.trailer.data(), 10));
}

} // namespace
