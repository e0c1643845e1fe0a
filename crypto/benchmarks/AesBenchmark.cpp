// Prints the throughput of the encrypted-entry hot paths: AES-256 counter
// mode with HMAC-SHA1 (as every WinZip AES extraction runs it), with the AES
// instructions and with the tables, SHA-1 alone, and password derivations.

#include "crypto/Pbkdf2.h"
#include "crypto/Sha1.h"
#include "crypto/WinZipAes.h"

#include <cstdio>
#include <vector>

#include <windows.h>

using namespace Crypto;

namespace {

double Seconds()
{
    // The counter frequency is fixed while the system runs, so it is asked for once.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

// The total is exactly 1024 chunks, so the loop handles precisely the number of bytes the rate is
// computed from.
constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kTotal = 256 * 1024 * 1024;

// Work is called with a byte count and must process that many. The first call is not timed. A
// megabyte is 1024 * 1024 bytes here, so a run of half a second returns 512.
template <typename Work> double MegabytesPerSecond(Work work)
{
    work(kChunk); // warm the caches and tables
    const double start = Seconds();
    for (std::size_t done = 0; done < kTotal; done += kChunk)
        work(kChunk);
    return double(kTotal) / (1024.0 * 1024.0) / (Seconds() - start);
}

} // namespace

int main()
{
    std::vector<std::uint8_t> buffer(kChunk);
    // The contents only need to be defined; each decryption pass works on the output of the one
    // before.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = std::uint8_t(i * 7);
    const std::uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::uint8_t verifier[2];

    for (bool instructions : {true, false}) {
        // Skips just this pass, so the table figures are still printed.
        if (instructions && !AesInstructionsAvailable()) {
            std::printf("AES-256-CTR+HMAC-SHA1 (AES instructions): not available on this processor\n");
            continue;
        }
        EntryCipher cipher;
        // Strength 3 reads 4 * 3 + 4 = 16 salt bytes, the size of the array above, and derives
        // 32-byte keys. Both arguments are within the accepted limits, so the result is not looked
        // at.
        EntryCipherInit("benchmark", 9, salt, 3, verifier, cipher);
        // Done after the key is set, since the flag belongs to the key record. Only this bit is
        // cleared, and the rest of the status stays.
        if (!instructions)
            cipher.aes.status &= ~kAesUseInstructions;
        const double decrypt =
            MegabytesPerSecond([&](std::size_t n) { EntryCipherDecrypt(buffer.data(), n, cipher); });
        // Carries on with the same cipher but leaves out the HMAC, so the gap between the two
        // figures is the cost of authentication.
        const double ctrOnly = MegabytesPerSecond([&](std::size_t n) { EntryCipherXor(buffer.data(), n, cipher); });
        std::printf("AES-256-CTR+HMAC-SHA1 (%s): %.1f MB/s   (AES-256-CTR alone: %.1f MB/s)\n",
                    instructions ? "AES instructions" : "tables", decrypt, ctrOnly);
    }

    Sha1State sha;
    Sha1Begin(sha);
    // All chunks form one running message that is never finished, so padding is not part of the
    // figure.
    const double sha1 = MegabytesPerSecond([&](std::size_t n) { Sha1Update(buffer.data(), n, sha); });
    std::printf("SHA-1: %.1f MB/s\n", sha1);

    // 2 * 32 + 2 bytes, the same amount EntryCipherInit derives at strength 3.
    std::uint8_t key[66];
    const int derivations = 200;
    const double start = Seconds();
    for (int i = 0; i < derivations; ++i)
        DeriveKey("benchmark", 9, salt, 16, key, sizeof(key));
    std::printf("PBKDF2-HMAC-SHA1, 1000 iterations, 66 bytes (AES-256 key): %.1f passwords/s\n",
                derivations / (Seconds() - start));
    return 0;
}
