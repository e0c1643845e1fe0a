#include "crypto/Pbkdf2.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Crypto;
using CryptoTest::ToHex;

// RFC 6070's inputs at the archive formats' 1000 iterations; the expected
// values come from Python's hashlib.pbkdf2_hmac.
TEST(DeriveKey, MatchesPbkdf2HmacSha1At1000Iterations)
{
    struct Case {
        std::string password;
        std::string salt;
        std::size_t length;
        const char* key;
    };
    const Case cases[] = {
        {"password", "salt", 20, "6e88be8bad7eae9d9e10aa061224034fed48d03f"},
        // Two blocks, the second cut to 14 bytes; the first equals the 20-byte answer.
        {"password", "salt", 34, "6e88be8bad7eae9d9e10aa061224034fed48d03fcbad968b56006784539d5214ce97"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 25,
         "0a4dfb12971f438977d318527bf4961f3a6577bc9eb75db2e9"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 16, "d38b20dc311abf08ea78d470d530e942"},
        {"password", "salt", 1, "6e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<std::uint8_t> output(c.length + 1, 0xEE);
        DeriveKey(c.password.data(), c.password.size(), c.salt.data(), c.salt.size(), output.data(), c.length);
        EXPECT_EQ(ToHex(output.data(), c.length), c.key);
        EXPECT_EQ(output[c.length], 0xEE) << "wrote past the requested length";
    }
}

namespace {

// Stack memory that the calls below may use: cleared first, so whatever the
// search finds there was left by the call under test.
constexpr std::size_t kStackArea = 16384;
std::uint8_t g_stackCopy[kStackArea];

__attribute__((noinline)) void ClearStackBelow()
{
    [[maybe_unused]] volatile std::uint8_t area[kStackArea];
    for (std::size_t i = 0; i < kStackArea; ++i)
        area[i] = 0;
}

__attribute__((noinline)) void DeriveBelowPadding(const std::string& password)
{
    // Keeps DeriveKey's frames clear of the little the copy below may reuse.
    [[maybe_unused]] volatile std::uint8_t padding[1024];
    padding[0] = 0;
    std::uint8_t output[34];
    DeriveKey(password.data(), password.size(), "salt", 4, output, sizeof(output));
    volatile std::uint8_t sink = output[0];
    (void)sink;
}

// Copies the stack area below the caller's stack pointer without calling
// anything that would write over it.
__attribute__((always_inline)) inline void CopyStackBelow()
{
    const std::uint8_t* top;
#if defined(__x86_64__)
    asm volatile("mov %%rsp, %0" : "=r"(top));
#else
    asm volatile("mov %%esp, %0" : "=r"(top));
#endif
    const volatile std::uint8_t* from = top - kStackArea;
    for (std::size_t i = 0; i < kStackArea; ++i)
        g_stackCopy[i] = from[i];
}

} // namespace

TEST(DeriveKey, LeavesNoPasswordPadOnTheStack)
{
    const std::string password = "Mekto stack residue!";
    ClearStackBelow();
    DeriveBelowPadding(password);
    CopyStackBelow();

    // The HMAC key block holds the password plain, or mixed with the inner
    // or the outer pad.
    for (std::uint8_t pad : {0x00, 0x36, 0x5C}) {
        std::vector<std::uint8_t> form(password.begin(), password.end());
        for (auto& byte : form)
            byte ^= pad;
        const std::uint8_t* end = g_stackCopy + kStackArea;
        EXPECT_EQ(std::search(static_cast<const std::uint8_t*>(g_stackCopy), end, form.begin(), form.end()), end) << "pad " << int(pad);
    }
}
