// Prints the throughput of every cryptor as the engine drives it: 64 KiB
// chunks through Encrypt and Decrypt, and the cost of one password check
// (the key derivation a wrong password costs).

#include "crypto/CryptorAes.h"
#include "crypto/CryptorKeyBaseXor.h"
#include "crypto/CryptorLea.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <windows.h>

using namespace Common;

namespace {

double Seconds()
{
    // Filled on the first call and reused, so later readings cost one counter query.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

// 128 MiB divides into 2048 chunks with nothing left over, which the end-of-data test in the loops
// below relies on to fall on the last chunk.
constexpr std::uint32_t kChunk = 64 * 1024;
constexpr std::size_t kTotal = 128 * 1024 * 1024;

// The range tests depend on the order of the type constants: ZIP traditional, the AES types up to
// kCryptAes256, then LEA. A type added between them would land in the wrong family.
std::unique_ptr<EnCryptor> MakeEncryptor(std::uint32_t type)
{
    if (type == kCryptKeyBaseXor)
        return std::make_unique<EnCryptorKeyBaseXor>();
    if (type <= kCryptAes256)
        return std::make_unique<EnCryptorAes>();
    return std::make_unique<EnCryptorLea>();
}

// Must choose the same family as MakeEncryptor for each type, because the decryptor is given the
// header the encryptor wrote.
std::unique_ptr<DeCryptor> MakeDecryptor(std::uint32_t type)
{
    if (type == kCryptKeyBaseXor)
        return std::make_unique<DeCryptorKeyBaseXor>();
    if (type <= kCryptAes256)
        return std::make_unique<DeCryptorAes>();
    return std::make_unique<DeCryptorLea>();
}

} // namespace

int main()
{
    // Indexed directly by type, so the order has to follow the constants.
    const char* const names[] = {"", "ZIP traditional", "AES-128", "AES-192", "AES-256",
                                 "LEA-128", "LEA-192", "LEA-256"};
    std::vector<std::uint8_t> buffer(kChunk);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = std::uint8_t(i * 7);

    for (std::uint32_t type = kCryptKeyBaseXor; type <= kCryptLea256; ++type) {
        auto encryptor = MakeEncryptor(type);
        // One class serves three key sizes, so the type is set before the password is turned into
        // keys.
        encryptor->SetType(type);
        encryptor->InitWithPassword(L"benchmark", 9, 0x12345678);
        std::uint8_t header[19] = {};
        std::uint8_t headerLength = 0;
        // The header and its length are kept for the decryptor, which needs them for its password
        // check.
        encryptor->GetHeader(header, headerLength);
        encryptor->Reserve(kChunk);

        double start = Seconds();
        std::uint8_t* out = nullptr;
        // The last argument becomes true only for the final chunk, when done is 128 MiB less 64
        // KiB.
        for (std::size_t done = 0; done < kTotal; done += kChunk)
            encryptor->Encrypt(buffer.data(), kChunk, &out, done + kChunk >= kTotal);
        const double encryptSeconds = Seconds() - start;

        auto decryptor = MakeDecryptor(type);
        decryptor->SetType(type);
        // Construction stays outside the timing. Both calls below are inside it, so the figure
        // includes the key derivation whichever of them does it.
        start = Seconds();
        decryptor->InitWithPassword(L"benchmark", 9, 0x12345678, header, headerLength, 1);
        decryptor->PasswordMatched(0);
        const double checkSeconds = Seconds() - start;

        start = Seconds();
        // Feeds whatever the buffer holds and ignores the output, so this loop measures speed and
        // does not verify a round trip.
        for (std::size_t done = 0; done < kTotal; done += kChunk)
            decryptor->Decrypt(buffer.data(), kChunk, &out, done + kChunk >= kTotal);
        const double decryptSeconds = Seconds() - start;

        const double megabytes = double(kTotal) / (1024.0 * 1024.0);
        std::printf("%-16s encrypt %8.1f MB/s   decrypt %8.1f MB/s   password check %7.2f ms\n", names[type],
                    megabytes / encryptSeconds, megabytes / decryptSeconds, checkSeconds * 1000.0);
    }
    return 0;
}
