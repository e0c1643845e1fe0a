/*
 * Tests the LEA block cipher, its four-block routines and the binding that selects an
 * implementation for the processor. Known answers run once with the SSE2 set and once with the
 * generic set, so both must agree with the same published values. The binding is state shared by
 * the whole process, so tests that change it call init_simd() before they end to give later tests
 * the start-up choice.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypto/Lea.h"
#include "crypto/LeaModes.h"
#include "support/HexBytes.h"

using namespace Crypto;
using CryptoTest::FromHex;
using CryptoTest::ToHex;

namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// Works on a copy, so nothing changes until the result is passed to LeaBindImplementations.
// Clearing this one flag is enough to select the generic set, even if flags for later extensions
// remain set.
CpuFeatures WithoutSse2()
{
    CpuFeatures features = LeaCpuFeatures();
    features.flags[kCpuSse2] = 0;
    return features;
}

// Binds the requested implementation set for one test and restores the
// start-up binding afterwards.
class LeaSetTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Binding afresh first gives WithoutSse2 the detected features to start from, whatever an
        // earlier test left bound.
        init_simd();
        if (!GetParam())
            LeaBindImplementations(WithoutSse2());
    }
    void TearDown() override { init_simd(); }
};

// All three values are hex text. The cipher and plain strings are compared directly with ToHex
// output, so they must stay in lower case.
struct KnownAnswer {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Block examples of KS X 3246 for the three key sizes.
const KnownAnswer kStandardExamples[] = {
    {"0f1e2d3c4b5a69788796a5b4c3d2e1f0", "101112131415161718191a1b1c1d1e1f", "9fc84e3528c6c6185532c7a704648bfd"},
    {"0f1e2d3c4b5a69788796a5b4c3d2e1f0f0e1d2c3b4a59687", "202122232425262728292a2b2c2d2e2f",
     "6fb95e325aad1b878cdcf5357674c6f2"},
    {"0f1e2d3c4b5a69788796a5b4c3d2e1f0f0e1d2c3b4a5968778695a4b3c2d1e0f", "303132333435363738393a3b3c3d3e3f",
     "d651aff647b189c13a8900ca27f9e197"},
};

} // namespace

TEST_P(LeaSetTest, StandardExamplesEncryptAndDecrypt)
{
    for (const KnownAnswer& example : kStandardExamples) {
        SCOPED_TRACE(example.key);
        const auto key = FromHex(example.key);
        const auto plain = FromHex(example.plain);
        LeaKey record;
        LeaExpandKey(&record, key.data(), static_cast<std::uint32_t>(key.size()));
        // The round count grows by 4 for every 8 extra key bytes: 16, 24 and 32 bytes give 24, 28
        // and 32 rounds.
        EXPECT_EQ(record.rounds, 24u + 4u * (key.size() - 16) / 8);

        std::uint8_t block[16];
        LeaEncryptBlock(&record, plain.data(), block);
        EXPECT_EQ(ToHex(block, 16), example.cipher);
        // Source and destination are the same buffer, so this also checks that decryption reads
        // its input before overwriting it.
        LeaDecryptBlock(&record, block, block);
        EXPECT_EQ(ToHex(block, 16), example.plain);

        // Five copies go through the bulk path: four together, one alone.
        std::vector<std::uint8_t> data;
        for (int copy = 0; copy < 5; ++copy)
            data.insert(data.end(), plain.begin(), plain.end());
        LeaEcbEncrypt(data.data(), data.data(), data.size(), &record);
        for (int copy = 0; copy < 5; ++copy)
            EXPECT_EQ(ToHex(data.data() + 16 * copy, 16), example.cipher) << "copy " << copy;
        LeaEcbDecrypt(data.data(), data.data(), data.size(), &record);
        for (int copy = 0; copy < 5; ++copy)
            EXPECT_EQ(ToHex(data.data() + 16 * copy, 16), example.plain) << "copy " << copy;
    }
}

// The parameter becomes a readable suffix, so a failure names the implementation set that caused
// it.
INSTANTIATE_TEST_SUITE_P(Sets, LeaSetTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Sse2" : "Generic"; });

TEST(LeaCipher, FourBlocksEqualFourSingleBlocksInPlaceAndApart)
{
    // The four-block routines are called directly here, without the dispatch that would avoid them
    // on a processor lacking SSE2, so the test stops if the feature is absent.
    ASSERT_TRUE(LeaCpuFeatures().Has(kCpuSse2));
    for (std::uint32_t keyLength : {16u, 24u, 32u}) {
        SCOPED_TRACE(keyLength);
        const auto key = RandomBytes(keyLength, keyLength);
        const auto plain = RandomBytes(64, 100 + keyLength);
        LeaKey record;
        LeaExpandKey(&record, key.data(), keyLength);

        // Four separate single-block results are the reference; any mix-up between the blocks
        // processed together shows as a difference.
        std::uint8_t single[64];
        for (int block = 0; block < 4; ++block)
            LeaEncryptBlock(&record, plain.data() + 16 * block, single + 16 * block);
        std::uint8_t four[64];
        LeaEncrypt4Blocks(plain.data(), four, &record);
        EXPECT_EQ(ToHex(four, 64), ToHex(single, 64));

        // Encryption above used separate buffers; decryption here overwrites its own input,
        // covering the in-place case.
        std::uint8_t inPlace[64];
        std::memcpy(inPlace, single, 64);
        LeaDecrypt4Blocks(inPlace, inPlace, &record);
        EXPECT_EQ(ToHex(inPlace, 64), ToHex(plain));
    }
}

TEST(LeaCipher, UnsupportedKeyLengthGivesEmptyRecord)
{
    const auto key = RandomBytes(32, 1);
    LeaKey record;
    // Filling the record with a nonzero pattern proves that the zeros checked below were written
    // by the call. The key buffer holds 32 bytes, more than the rejected length of 20.
    std::memset(&record, 0xAB, sizeof(record));
    LeaExpandKey(&record, key.data(), 20);
    EXPECT_EQ(record.rounds, 0u);
    EXPECT_EQ(record.roundKeys[0], 0u);
}

TEST(LeaDispatch, ProbeClearsFlagsItCannotTrust)
{
    // Probes into a local record, which leaves the current binding untouched.
    CpuFeatures features;
    ProbeCpuFeatures(features);
    // Every processor that runs this 32-bit program under a 64-bit host has these.
    EXPECT_TRUE(features.Has(kCpuMmx));
    EXPECT_TRUE(features.Has(kCpuSse));
    EXPECT_TRUE(features.Has(kCpuSse2));
    for (CpuFeature cleared : {kCpuAvx, kCpuAvx2, kCpu64BitMode, kCpuAvx512F, kCpuAvx512Cd, kCpuAvx512Pf,
                               kCpuAvx512Er, kCpuAvx512Vl, kCpuAvx512Bw, kCpuAvx512Dq, kCpuAvx512Ifma,
                               kCpuAvx512Vbmi})
        EXPECT_FALSE(features.Has(cleared)) << "flag " << cleared;
}

TEST(LeaDispatch, NameFollowsTheFeaturesBound)
{
    // Starts from the current features and sets the relevant flags by hand, so the expected names
    // do not depend on the processor running the test. Only the binding and its name are examined;
    // no cipher call is made under these flags.
    CpuFeatures features = LeaCpuFeatures();
    features.flags[kCpuSse2] = 1;
    features.flags[kCpuPclmul] = 1;
    LeaBindImplementations(features);
    EXPECT_STREQ(LeaImplementationName(), "sse2,pclmul");

    features.flags[kCpuPclmul] = 0;
    LeaBindImplementations(features);
    EXPECT_STREQ(LeaImplementationName(), "sse2");

    // With SSE2 off, the remaining flags are switched on deliberately to show that they cannot
    // select a faster set by themselves.
    features.flags[kCpuSse2] = 0;
    features.flags[kCpuPclmul] = 1;
    features.flags[kCpuXop] = 1;
    features.flags[kCpuAvx2] = 1;
    LeaBindImplementations(features);
    EXPECT_STREQ(LeaImplementationName(), "generic");
    // Without SSE2 the instructions that build on it count as absent too.
    EXPECT_FALSE(LeaCpuFeatures().Has(kCpuPclmul));
    EXPECT_FALSE(LeaCpuFeatures().Has(kCpuXop));
    EXPECT_FALSE(LeaCpuFeatures().Has(kCpuAvx2));

    init_simd();
    // After a real probe the name depends on the machine, so the expectation follows the detected
    // PCLMUL flag.
    EXPECT_STREQ(LeaImplementationName(), LeaCpuFeatures().Has(kCpuPclmul) ? "sse2,pclmul" : "sse2");
}

TEST(LeaDispatch, CallBeforeBindingLandsInStubAndBinds)
{
    const auto key = RandomBytes(16, 7);
    const auto plain = RandomBytes(100, 8);
    std::uint8_t counter[16] = {};

    // Computes the reference under the normal binding, before the dispatch is reset.
    init_simd();
    LeaKey record;
    LeaExpandKey(&record, key.data(), 16);
    std::vector<std::uint8_t> expected(plain.size());
    LeaCtrEncrypt(expected.data(), plain.data(), plain.size(), counter, &record);

    LeaResetDispatch();
    EXPECT_STREQ(LeaImplementationName(), "WARNING : init_simd() is not called.");
    // This first call after the reset goes through a stub; the changed name shows that the stub
    // did the binding.
    LeaKey viaStub;
    LeaExpandKey(&viaStub, key.data(), 16);
    EXPECT_STRNE(LeaImplementationName(), "WARNING : init_simd() is not called.");

    // The key expansion has already bound everything, so a second reset is needed for the
    // counter-mode call to meet its own stub. The counter is cleared again so both runs start from
    // the same value. Matching output also proves that the key expanded through the stub is
    // correct.
    LeaResetDispatch();
    std::memset(counter, 0, sizeof(counter));
    std::vector<std::uint8_t> actual(plain.size());
    LeaCtrEncrypt(actual.data(), plain.data(), plain.size(), counter, &viaStub);
    EXPECT_EQ(ToHex(actual), ToHex(expected));

    // A stub of a slot outside the cipher set binds the same way.
    LeaResetDispatch();
    LeaGcmState state;
    EXPECT_EQ(LeaGcmInit(&state, key.data(), 16), 0);
    EXPECT_STRNE(LeaImplementationName(), "WARNING : init_simd() is not called.");
    // Restores the regular start-up binding for the tests that follow.
    init_simd();
}
