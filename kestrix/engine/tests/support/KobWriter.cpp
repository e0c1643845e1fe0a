/*
 * Builds KOB archives in memory, as byte vectors, from layouts a test fills in. KobRecords writes
 * the records of the files, which KobArchive puts behind a single archive header and KobVolumes
 * cuts into pieces, with a header and a split extra on each. Within a file the order is fixed:
 * blocks are packed, their joined bytes are encrypted, and only then is the file header written,
 * because its encryption extra holds values that the encryption makes.
 */
#include "kestrix/engine/tests/support/KobWriter.h"

#include <cstring>

#include "crypto/Pbkdf2.h"
#include "crypto/WinZipAes.h"
#include "crypto/ZipCrypto.h"
#include "kestrix/engine/Decryptors.h"

namespace EngineTest {

using namespace NKobFormat;

// Appends the low `width` bytes, lowest first: PutLe(out, 0x1234, 2) adds 34 12. Higher bits are
// dropped without a check, and width must not pass 8.
void PutLe(Bytes& out, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// A method without a case, store among them, gives the data back as it is.
Bytes PackKob(std::uint8_t method, const Bytes& data)
{
    switch (method) {
    case kMethodDeflate:
        return RawDeflate(data);
    case kMethodBzip2:
        return Bzip2(data);
    case kMethodKerv:
        return Kerv(data);
    case kMethodLzma:
        return LzmaWithHeader(data, 1 << 16);
    default:
        return data;
    }
}

namespace {

void PutExtra(Bytes& out, std::uint32_t signature, const Bytes& content)
{
    PutLe(out, signature, 4);
    out.push_back(0);
    PutLe(out, content.size(), 2);
    out.insert(out.end(), content.begin(), content.end());
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Encrypts the file's packed data as one stream and returns the method header.
Bytes Encrypt(const KobFileLayout& file, Bytes& packed, std::uint32_t checkValue)
{
    const std::string& password = file.password;
    Bytes header;
    if (file.encryption == kEncryptZip) {
        std::uint8_t zipHeader[12];
        Crypto::KeyBaseXorKeys keys;
        // Making the header also sets up keys, which the encryption below goes on from, so the two
        // calls must keep this order.
        Crypto::KeyBaseXorMakeHeader(password.data(), password.size(), checkValue, zipHeader, keys);
        Crypto::KeyBaseXorEncrypt(packed.data(), packed.size(), keys);
        header.assign(zipHeader, zipHeader + 12);
        PutLe(header, checkValue, 4);
        return header;
    }
    const bool aes = file.encryption == kEncryptAes128 || file.encryption == kEncryptAes256;
    // Strength is 1 for the two 128-bit methods and 3 for any other value; what is neither ZIP nor
    // AES ends in the LEA branch.
    const int strength = file.encryption == kEncryptAes128 || file.encryption == kEncryptLea128 ? 1 : 3;
    header = PatternBytes(Crypto::EntryCipherSaltSize(strength), checkValue | 1);
    const std::size_t keySize = Crypto::EntryCipherKeySize(strength);
    Bytes derived(2 * keySize + 2);
    // The header must hold nothing but the salt here, since its whole length goes into the
    // derivation. The verifier is the last two bytes derived: with 16-byte keys, bytes 32 and 33
    // of 34.
    Crypto::DeriveKey(password.data(), password.size(), header.data(), header.size(), derived.data(), derived.size());
    header.push_back(derived[2 * keySize]);
    header.push_back(derived[2 * keySize + 1]);
    if (aes) {
        Crypto::EntryCipher cipher;
        std::uint8_t verifier[2];
        Crypto::EntryCipherInit(password.data(), password.size(), header.data(), strength, verifier, cipher);
        Crypto::EntryCipherEncrypt(packed.data(), packed.size(), cipher);
        std::uint8_t tag[10];
        Crypto::EntryCipherFinish(tag, cipher);
        header.insert(header.end(), tag, tag + 10);
    } else {
        // Counter mode is its own inverse.
        NKestrix::CLEADecryptor lea(strength, password.data(), password.size(), header.data());
        lea.Decrypt(packed.data(), std::uint32_t(packed.size()));
        // Ten zero bytes take the place of the AES tag, so both headers have the same length.
        header.resize(header.size() + 10, 0);
    }
    return header;
}

// `given`: the packed bytes of the file's blocks, cut from one stream;
// `continues`: whether the file's first block goes on the stream before it.
void PutFile(Bytes& out, const KobFileLayout& file, std::uint32_t fileId, const std::vector<Bytes>* given = nullptr,
             bool continues = false)
{
    std::vector<Bytes> packed;
    Bytes all;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < file.blocks.size(); ++i) {
        const KobBlockLayout& block = file.blocks[i];
        packed.push_back(given ? (*given)[i] : PackKob(block.method, block.data));
        all.insert(all.end(), packed.back().begin(), packed.back().end());
        total += block.data.size();
    }
    Bytes encryptionHeader;
    if (file.encryption >= 0) {
        // Encryption runs over the joined blocks, so cipher state carries across block borders. It
        // keeps the length, which lets the loop below cut the result at the old sizes.
        encryptionHeader = Encrypt(file, all, 0xA5000000u | fileId);
        // Spread the encrypted stream back over the blocks.
        std::size_t at = 0;
        for (Bytes& one : packed) {
            std::memcpy(one.data(), all.data() + at, one.size());
            at += one.size();
        }
    }

    PutLe(out, kFileHeader, 4);
    PutLe(out, fileId, 4);
    PutLe(out, file.length >= 0 ? std::uint64_t(file.length) : total, 8);
    PutExtra(out, kFileNameExtra, Text(file.path));
    if (!file.comment.empty())
        PutExtra(out, kCommentExtra, Text(file.comment));
    // Attributes travel only with a time: when localTime is 0 they are left out too.
    if (file.localTime != 0) {
        Bytes info;
        PutLe(info, file.localTime, 8);
        info.push_back(file.attributes);
        PutExtra(out, kWindowsInfoExtra, info);
    }
    if (file.encryption >= 0) {
        Bytes content = {std::uint8_t(file.encryption)};
        content.insert(content.end(), encryptionHeader.begin(), encryptionHeader.end());
        PutExtra(out, kEncryptionExtra, content);
    }
    PutLe(out, kEndMarker, 4);

    for (std::size_t i = 0; i < file.blocks.size(); ++i) {
        const KobBlockLayout& block = file.blocks[i];
        PutLe(out, kBlockHeader, 4);
        out.push_back(block.method);
        // Only blocks cut from a shared stream can carry the hint, and the one that starts the
        // stream does not. Files of two blocks and one block give 0, hint, hint.
        out.push_back(given && (continues || i > 0) ? kHintContinuesStream : 0);
        PutLe(out, block.data.size(), 4);
        PutLe(out, packed[i].size(), 4);
        // The checksum covers the unpacked data; flipping its lowest bit guarantees a mismatch.
        PutLe(out, NKestrix::Crc32(block.data.data(), block.data.size()) ^ (block.badCrc ? 1u : 0u), 4);
        PutLe(out, kEndMarker, 4);
        out.insert(out.end(), packed[i].begin(), packed[i].end());
    }
}

void PutArchiveHeader(Bytes& out, std::uint32_t id)
{
    out.insert(out.end(), kArchiveSignature, kArchiveSignature + 4);
    PutLe(out, 1, 2);
    PutLe(out, id, 4);
    PutLe(out, 0, 4);
}

void PutSplit(Bytes& out, std::uint32_t previous, std::uint32_t next)
{
    Bytes content;
    PutLe(content, previous, 4);
    PutLe(content, next, 4);
    PutExtra(out, kSplitExtra, content);
}

} // namespace

Bytes KobRecords(const KobArchiveLayout& layout)
{
    Bytes out;
    if (!layout.archiveComment.empty())
        PutExtra(out, kCommentExtra, Text(layout.archiveComment));
    std::uint32_t id = 1;
    if (!layout.solid || !layout.oneStream) {
        for (const KobFileLayout& file : layout.files)
            PutFile(out, file, id++);
        PutLe(out, kEndMarker, 4);
        return out;
    }
    Bytes all;
    std::uint8_t method = kMethodStore;
    bool first = true;
    for (const KobFileLayout& file : layout.files) {
        for (const KobBlockLayout& block : file.blocks) {
            // The first block picks the method for the whole stream, but block headers still state
            // their own.
            if (first)
                method = block.method;
            first = false;
            all.insert(all.end(), block.data.begin(), block.data.end());
        }
    }
    const Bytes stream = PackKob(method, all);
    std::size_t unpackedDone = 0;
    std::size_t packedDone = 0;
    bool begun = false;
    for (const KobFileLayout& file : layout.files) {
        std::vector<Bytes> pieces;
        for (const KobBlockLayout& block : file.blocks) {
            unpackedDone += block.data.size();
            // Cuts come from running totals, so rounding loses no byte: a 50-byte stream over
            // blocks of 33 and 67 is cut at 50 * 33 / 100 = 16, and the second piece takes the
            // other 34. The test for the end also avoids dividing by zero when there is no data.
            const std::size_t end = unpackedDone == all.size()
                                        ? stream.size()
                                        : std::size_t(std::uint64_t(stream.size()) * unpackedDone / all.size());
            pieces.emplace_back(stream.begin() + std::ptrdiff_t(packedDone), stream.begin() + std::ptrdiff_t(end));
            packedDone = end;
        }
        PutFile(out, file, id++, &pieces, begun);
        // A file without blocks does not begin the stream, so the next block still goes without
        // the hint.
        begun = begun || !file.blocks.empty();
    }
    PutLe(out, kEndMarker, 4);
    return out;
}

Bytes KobArchive(const KobArchiveLayout& layout)
{
    Bytes out;
    PutArchiveHeader(out, layout.headerId);
    if (layout.solid)
        PutExtra(out, kSolidExtra, {});
    PutLe(out, kEndMarker, 4);
    const Bytes records = KobRecords(layout);
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

std::vector<Bytes> KobVolumes(const KobArchiveLayout& layout, const std::vector<std::size_t>& cuts,
                              const std::vector<std::uint32_t>& ids)
{
    // The cuts must rise and stay within the records, and ids needs one entry more than cuts.
    const Bytes records = KobRecords(layout);
    std::vector<Bytes> volumes;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : records.size();
        Bytes volume;
        PutArchiveHeader(volume, ids[i]);
        if (i == 0 && layout.solid)
            PutExtra(volume, kSolidExtra, {});
        // With ids 7, 8, 9 the middle volume names 7 and 9, the first 0 and 8, the last 8 and 0.
        PutSplit(volume, i == 0 ? 0 : ids[i - 1], i + 1 < ids.size() ? ids[i + 1] : 0);
        PutLe(volume, kEndMarker, 4);
        volume.insert(volume.end(), records.begin() + from, records.begin() + to);
        volumes.push_back(std::move(volume));
        from = to;
    }
    return volumes;
}

} // namespace EngineTest
