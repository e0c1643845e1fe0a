#include "crypto/Pbkdf2.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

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
