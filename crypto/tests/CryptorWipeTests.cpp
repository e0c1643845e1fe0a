// Password bytes and keys do not outlive a cryptor: its storage is searched
// for them while it lives and again after its destructor has run.

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include <windows.h>

#include "support/CryptorDrive.h"
#include "support/HexBytes.h"

using namespace CryptoTest;

namespace {

// The HMAC key that PBKDF2-HMAC-SHA1 derives from "right" and the salt
// 10 11 .. 17 (bytes 16 to 31 of the derived bytes), computed with Python.
const char kHmacKey[] = "0ff9f227bcb61ab963a91df549a2d699";

bool Contains(const std::uint8_t* storage, std::size_t size, const std::vector<std::uint8_t>& pattern)
{
    return std::search(storage, storage + size, pattern.begin(), pattern.end()) != storage + size;
}

// The key as it sits in an HMAC state: plain, or mixed with the inner or
// outer pad.
std::vector<std::vector<std::uint8_t>> HmacKeyForms()
{
    std::vector<std::vector<std::uint8_t>> forms;
    for (std::uint8_t pad : {0x00, 0x36, 0x5C}) {
        auto key = FromHex(kHmacKey);
        for (auto& byte : key)
            byte ^= pad;
        forms.push_back(key);
    }
    return forms;
}

template <typename Cryptor>
void CheckKeysWiped(std::uint32_t type)
{
    alignas(Cryptor) std::uint8_t storage[sizeof(Cryptor)];
    auto* cryptor = new (storage) Cryptor;
    cryptor->SetType(type);
    std::vector<std::uint8_t> header = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x5f, 0xc2};
    ASSERT_EQ(cryptor->InitWithPassword(L"right", 5, 0, header.data(), 10, 0), Base::Result::Success);
    ASSERT_TRUE(cryptor->PasswordMatched(0));
    std::uint8_t data[40] = {};
    std::uint8_t* out = nullptr;
    cryptor->Decrypt(data, sizeof(data), &out, 0);

    bool found = false;
    for (const auto& form : HmacKeyForms())
        found = found || Contains(storage, sizeof(storage), form);
    ASSERT_TRUE(found) << "the search does not see the live key";

    cryptor->~Cryptor();
    for (const auto& form : HmacKeyForms())
        EXPECT_FALSE(Contains(storage, sizeof(storage), form));
}

TEST(CryptorWipe, DecryptorKeysAreWipedOnDestruction)
{
    CheckKeysWiped<Common::DeCryptorAes>(Common::kCryptAes128);
    CheckKeysWiped<Common::DeCryptorLea>(Common::kCryptLea128);
}

TEST(CryptorWipe, PasswordFormKeptForTheSecondTryIsWiped)
{
    // The UTF-8 form of a password with letters beyond ASCII waits in the
    // decryptor until the first form has been judged.
    if (GetACP() != 1252)
        GTEST_SKIP() << "the case names the bytes of code page 1252";
    using Cryptor = Common::DeCryptorKeyBaseXor;
    alignas(Cryptor) std::uint8_t storage[sizeof(Cryptor)];
    auto* cryptor = new (storage) Cryptor;
    const std::uint8_t header[12] = {};
    cryptor->InitWithPassword(L"Gr\u00FC\u00DFe\u00F1\u00E7\u00E5", 8, 0, header, 12, 1);
    const auto utf8 = Bytes("Gr\xC3\xBC\xC3\x9F" "e\xC3\xB1\xC3\xA7\xC3\xA5");
    ASSERT_TRUE(Contains(storage, sizeof(storage), utf8)) << "the search does not see the waiting form";

    cryptor->~Cryptor();
    EXPECT_FALSE(Contains(storage, sizeof(storage), utf8));
}

} // namespace
