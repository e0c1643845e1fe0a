#pragma once

// Drives the cryptors in the order the engine does: an entry is sealed by an
// encryptor (header, chunks with the last marked final, trailer) and opened by
// a decryptor (password check, chunks, trailer check).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/CryptorAes.h"
#include "crypto/CryptorKeyBaseXor.h"
#include "crypto/CryptorLea.h"

namespace CryptoTest {

// The check value that ZIP traditional headers carry (an entry's CRC).
constexpr std::uint32_t kCheckValue = 0xA1B2C3D4u;

inline std::unique_ptr<Common::EnCryptor> MakeEncryptor(std::uint32_t type)
{
    if (type == Common::kCryptKeyBaseXor)
        return std::make_unique<Common::EnCryptorKeyBaseXor>();
    if (type >= Common::kCryptAes128 && type <= Common::kCryptAes256)
        return std::make_unique<Common::EnCryptorAes>();
    return std::make_unique<Common::EnCryptorLea>();
}

inline std::unique_ptr<Common::DeCryptor> MakeDecryptor(std::uint32_t type)
{
    if (type == Common::kCryptKeyBaseXor)
        return std::make_unique<Common::DeCryptorKeyBaseXor>();
    if (type >= Common::kCryptAes128 && type <= Common::kCryptAes256)
        return std::make_unique<Common::DeCryptorAes>();
    return std::make_unique<Common::DeCryptorLea>();
}

// Data whose bytes differ from their neighbours and do not repeat in 16.
inline std::vector<std::uint8_t> SampleData(std::size_t size)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = std::uint8_t((i * i * 31 + i * 7 + 3) >> 2);
    return data;
}

struct SealedEntry {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> trailer;
};

// Passes `data` through the cryptor in chunks, the last one final (an entry
// without data gets one empty final call); the bytes come from `out`, or from
// the chunk itself when `out` stays unset.
template <typename Call>
std::vector<std::uint8_t> RunChunks(const std::vector<std::uint8_t>& data, std::size_t chunk, Call call)
{
    std::vector<std::uint8_t> result;
    std::vector<std::uint8_t> piece;
    std::size_t at = 0;
    do {
        const std::size_t size = std::min(chunk, data.size() - at);
        piece.assign(data.begin() + at, data.begin() + at + size);
        at += size;
        std::uint8_t* out = nullptr;
        const std::uint32_t produced =
            call(piece.empty() ? nullptr : piece.data(), std::uint32_t(size), &out, at == data.size() ? 1 : 0);
        const std::uint8_t* bytes = out ? out : piece.data();
        result.insert(result.end(), bytes, bytes + produced);
    } while (at < data.size());
    return result;
}

inline SealedEntry Seal(Common::EnCryptor& cryptor, std::uint32_t type, const std::vector<std::uint8_t>& plain,
                        std::size_t chunk)
{
    SealedEntry entry;
    std::uint8_t header[19] = {};
    std::uint8_t headerLength = 0;
    cryptor.GetHeader(header, headerLength);
    entry.header.assign(header, header + headerLength);
    cryptor.Reserve(std::uint32_t(chunk));
    entry.data = RunChunks(plain, chunk, [&](auto... args) { return cryptor.Encrypt(args...); });
    if (type != Common::kCryptKeyBaseXor) {
        std::uint8_t trailer[11] = {};
        std::uint8_t trailerLength = 0;
        cryptor.GetTrailer(trailer, trailerLength);
        entry.trailer.assign(trailer, trailer + trailerLength);
    }
    return entry;
}

// Seals with a password given as text, the way the engine does.
inline SealedEntry Seal(std::uint32_t type, const std::wstring& password, const std::vector<std::uint8_t>& plain,
                        std::size_t chunk, Base::ResultWord* initResult = nullptr)
{
    auto cryptor = MakeEncryptor(type);
    cryptor->SetType(type);
    const Base::ResultWord result =
        cryptor->InitWithPassword(password.data(), std::uint32_t(password.size()), kCheckValue);
    if (initResult)
        *initResult = result;
    return Seal(*cryptor, type, plain, chunk);
}

// Seals with password bytes as they stand, the way another archiver might.
inline SealedEntry SealWithBytes(std::uint32_t type, const std::string& password,
                                 const std::vector<std::uint8_t>& plain)
{
    auto cryptor = MakeEncryptor(type);
    cryptor->SetType(type);
    cryptor->Init(password.data(), std::uint32_t(password.size()), kCheckValue);
    return Seal(*cryptor, type, plain, 4096);
}

struct OpenedEntry {
    bool matched = false;
    std::vector<std::uint8_t> data;
    bool trailerMatched = false;

    // Password right, data recovered, tag right: the entry opened.
    bool Opens(const std::vector<std::uint8_t>& plain) const { return matched && trailerMatched && data == plain; }
};

// Decrypts with a decryptor whose Init has run; the data is decrypted even
// when the verifier refused, so that a test can see what a key gives.
inline OpenedEntry Finish(Common::DeCryptor& cryptor, const SealedEntry& entry, std::size_t chunk)
{
    OpenedEntry opened;
    opened.matched = cryptor.PasswordMatched(kCheckValue >> 16) != 0;
    opened.data =
        RunChunks(entry.data, chunk, [&](auto... args) { return cryptor.Decrypt(args...); });
    opened.trailerMatched =
        cryptor.VerifyTrailer(entry.trailer.data(), std::uint32_t(entry.trailer.size())) != 0;
    return opened;
}

inline OpenedEntry Open(std::uint32_t type, const std::wstring& password, const SealedEntry& entry,
                        std::size_t chunk = 4096)
{
    auto cryptor = MakeDecryptor(type);
    cryptor->SetType(type);
    cryptor->InitWithPassword(password.data(), std::uint32_t(password.size()), kCheckValue, entry.header.data(),
                              std::uint32_t(entry.header.size()), 1);
    return Finish(*cryptor, entry, chunk);
}

inline OpenedEntry OpenWithBytes(std::uint32_t type, const std::string& password, const SealedEntry& entry)
{
    auto cryptor = MakeDecryptor(type);
    cryptor->SetType(type);
    cryptor->InitWithPassword(L"", 0, kCheckValue, nullptr, 0, 1); // sets the check-source flag
    cryptor->Init(password.data(), std::uint32_t(password.size()), kCheckValue, entry.header.data(),
                  std::uint32_t(entry.header.size()), 1);
    return Finish(*cryptor, entry, 4096);
}

} // namespace CryptoTest
