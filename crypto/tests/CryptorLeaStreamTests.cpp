// The LEA cryptors' own output buffer: every chunk released whole, also in the
// middle of a block, and no data through a finished or unready stream.

#include "platform/testing/AllocationFailure.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "support/CryptorDrive.h"

using namespace CryptoTest;

namespace {

TEST(CryptorLeaStream, ChunkComesOutWholeAndFinalCallAddsNothing)
{
    const auto plain = SampleData(20);
    const SealedEntry entry = Seal(Common::kCryptLea128, L"pw", plain, 4096);

    Common::DeCryptorLea cryptor;
    ASSERT_EQ(cryptor.InitWithPassword(L"pw", 2, 0, entry.header.data(), 10, 0), Base::Result::Success);
    ASSERT_TRUE(cryptor.PasswordMatched(0));

    std::vector<std::uint8_t> data = entry.data;
    std::uint8_t* out = nullptr;
    ASSERT_EQ(cryptor.Decrypt(data.data(), 20, &out, 0), 20u);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, data.data());
    std::vector<std::uint8_t> opened(out, out + 20);
    EXPECT_EQ(opened, plain);

    out = nullptr;
    ASSERT_EQ(cryptor.Decrypt(nullptr, 0, &out, 1), 0u);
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

TEST(CryptorLeaStream, EncryptorWithoutRoomFailsTheCallAndTheEntry)
{
    // A chunk the encryptor could not take must reach the caller as a failed
    // call, and the entry must get no trailer that a shorter entry would pass.
    const std::size_t first = 64, large = 1 << 20, last = 20;
    const auto plain = SampleData(first + large + last);
    Common::EnCryptorLea cryptor;
    ASSERT_EQ(cryptor.InitWithPassword(L"pw", 2, 0), Base::Result::Success);
    std::vector<std::uint8_t> data = plain;
    std::uint8_t* out = nullptr;
    ASSERT_EQ(cryptor.Encrypt(data.data(), first, &out, 0), first);
    {
        Base::Testing::FailLargeAllocations full(large / 2);
        EXPECT_EQ(cryptor.Encrypt(data.data() + first, large, &out, 0), Common::kCryptChunkFailed);
        EXPECT_GT(full.Refused(), 0u);
    }
    // The entry stays lost although room could be had again.
    EXPECT_EQ(cryptor.Encrypt(data.data() + first + large, last, &out, 1), Common::kCryptChunkFailed);
    std::uint8_t trailer[11] = {};
    std::uint8_t length = 99;
    cryptor.GetTrailer(trailer, length);
    EXPECT_EQ(length, 0u);

    // The next entry of the same encryptor starts clean.
    ASSERT_EQ(cryptor.InitWithPassword(L"pw", 2, 0), Base::Result::Success);
    const SealedEntry entry = Seal(cryptor, Common::kCryptLea128, plain, 4096);
    EXPECT_TRUE(Open(Common::kCryptLea128, L"pw", entry).Opens(plain));
}

TEST(CryptorLeaStream, NothingIsHeldBackWithoutAFinalCall)
{
    // Every byte given comes out of the same call, so the tag covers all of
    // it and an entry whose data went in without the final flag still opens.
    for (const std::size_t size : {std::size_t(0), std::size_t(20), std::size_t(32), std::size_t(47)}) {
        SCOPED_TRACE(size);
        const auto plain = SampleData(size);

        Common::EnCryptorLea encryptor;
        ASSERT_EQ(encryptor.InitWithPassword(L"pw", 2, 0), Base::Result::Success);
        SealedEntry written;
        written.header.resize(10);
        std::uint8_t headerLength = 0;
        encryptor.GetHeader(written.header.data(), headerLength);
        std::vector<std::uint8_t> data = plain;
        std::uint8_t* out = nullptr;
        const std::uint32_t produced = encryptor.Encrypt(data.data(), std::uint32_t(size), &out, 0);
        ASSERT_EQ(produced, size);
        if (produced > 0)
            written.data.assign(out, out + produced);
        std::uint8_t trailer[11] = {};
        std::uint8_t trailerLength = 99;
        encryptor.GetTrailer(trailer, trailerLength);
        ASSERT_EQ(trailerLength, 10u);
        written.trailer.assign(trailer, trailer + trailerLength);
        EXPECT_TRUE(Open(Common::kCryptLea128, L"pw", written).Opens(plain));

        const SealedEntry entry = Seal(Common::kCryptLea128, L"pw", plain, 4096);
        Common::DeCryptorLea decryptor;
        ASSERT_EQ(decryptor.InitWithPassword(L"pw", 2, 0, entry.header.data(), 10, 0), Base::Result::Success);
        data = entry.data;
        out = nullptr;
        const std::uint32_t opened = decryptor.Decrypt(data.data(), std::uint32_t(size), &out, 0);
        ASSERT_EQ(opened, size);
        EXPECT_EQ(decryptor.VerifyTrailer(entry.trailer.data(), 10), 1);
        if (opened > 0) {
            EXPECT_TRUE(std::equal(out, out + opened, plain.begin()));
        }
    }
}

TEST(CryptorLeaStream, ChunksOfAnySizeKeepOneCipherStream)
{
    // Chunks cut inside blocks, with the final flag on the last one only, as
    // an entry coded in several blocks is encrypted: each chunk's bytes come
    // out with it, and the stream equals the one of a single call.
    const auto plain = SampleData(200);
    const std::size_t cuts[] = {0, 5, 21, 21, 64, 99, 150, 200};
    for (const std::uint32_t type : {Common::kCryptLea128, Common::kCryptLea256}) {
        SCOPED_TRACE(type);
        Common::EnCryptorLea encryptor;
        encryptor.SetType(type);
        ASSERT_EQ(encryptor.InitWithPassword(L"pw", 2, 0), Base::Result::Success);
        SealedEntry written;
        written.header.resize(18);
        std::uint8_t headerLength = 0;
        encryptor.GetHeader(written.header.data(), headerLength);
        written.header.resize(headerLength);
        for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
            std::vector<std::uint8_t> chunk(plain.begin() + cuts[i], plain.begin() + cuts[i + 1]);
            std::uint8_t* out = nullptr;
            const bool last = i + 2 == std::size(cuts);
            const std::uint32_t produced = encryptor.Encrypt(chunk.data(), std::uint32_t(chunk.size()), &out, last);
            ASSERT_EQ(produced, chunk.size());
            if (produced)
                written.data.insert(written.data.end(), out, out + produced);
        }
        std::uint8_t trailer[11] = {};
        std::uint8_t trailerLength = 0;
        encryptor.GetTrailer(trailer, trailerLength);
        ASSERT_EQ(trailerLength, 10u);
        written.trailer.assign(trailer, trailer + 10);
        EXPECT_TRUE(Open(type, L"pw", written).Opens(plain));

        Common::DeCryptorLea decryptor;
        decryptor.SetType(type);
        ASSERT_EQ(decryptor.InitWithPassword(L"pw", 2, 0, written.header.data(), headerLength, 0),
                  Base::Result::Success);
        std::vector<std::uint8_t> opened;
        for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
            std::vector<std::uint8_t> chunk(written.data.begin() + cuts[i], written.data.begin() + cuts[i + 1]);
            std::uint8_t* out = nullptr;
            const bool last = i + 2 == std::size(cuts);
            const std::uint32_t produced = decryptor.Decrypt(chunk.data(), std::uint32_t(chunk.size()), &out, last);
            ASSERT_EQ(produced, chunk.size());
            if (produced)
                opened.insert(opened.end(), out, out + produced);
        }
        EXPECT_EQ(opened, plain);
        EXPECT_EQ(decryptor.VerifyTrailer(written.trailer.data(), 10), 1);
    }
}

} // namespace
