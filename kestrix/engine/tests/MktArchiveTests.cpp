// The MKT reader over archives written from the layout: every size width,
// stored and Deflate data, ZIP traditional encryption and comments.
#include <gtest/gtest.h>

#include <cstring>

#include "crypto/ZipCrypto.h"
#include "kestrix/engine/MktArchive.h"
#include "kestrix/engine/tests/support/KobWriter.h"

using namespace NKestrix;
using namespace NMktFormat;
using namespace EngineTest;
using NArchive::NMkt::CInArchive;

namespace {

// One file to be written into a test archive. The constructor lets tests list files in braces and
// leave out trailing arguments. A width of 0 drops the sizes from the entry but not the data, so
// such a file must have empty data, as the folder entries do.
struct MktFile {
    MktFile(std::string name_, Bytes data_, std::uint16_t method_ = kMethodStore, unsigned width_ = 4,
            std::uint8_t attributes_ = 0, std::string password_ = {})
        : name(std::move(name_)), data(std::move(data_)), method(method_), width(width_), attributes(attributes_),
          password(std::move(password_))
    {
    }
    std::string name;
    Bytes data;
    std::uint16_t method = kMethodStore;
    unsigned width = 4; // 0: no method, CRC or sizes
    std::uint8_t attributes = 0;
    std::string password; // empty: not encrypted
};

// What WriteMkt turns into bytes. In comments, the number is the index of the file the text
// belongs to, and 0xFFFFFFFF marks the comment of the whole archive. The same index may occur more
// than once, and the pairs are written in the order given.
struct MktLayout {
    std::vector<MktFile> files;
    std::vector<std::pair<std::uint32_t, std::string>> comments;
    bool closingRecord = true;
};

// Builds the archive front to back: an 8-byte head, then for each file its fixed fields, name,
// optional 12-byte encryption header and data, then the optional comment record and the 16-byte
// tail. Nothing is checked, so the tests can also describe archives the reader must refuse, such
// as a width of 3.
Bytes WriteMkt(const MktLayout& layout)
{
    Bytes out(kArchiveSignature, kArchiveSignature + 4);
    PutLe(out, 0x0102, 2);
    PutLe(out, 0x0304, 2);
    for (const MktFile& file : layout.files) {
        // Any method other than Deflate leaves the data as it is, which lets a test name a method
        // the reader does not support.
        Bytes packed = file.method == kMethodDeflate ? RawDeflate(file.data) : file.data;
        // Taken over the unpacked, unencrypted data. The encryption header's check byte comes from
        // the same value, so it has to be known before encrypting.
        const std::uint32_t crc = Crc32(file.data.data(), file.data.size());
        out.insert(out.end(), kFileSignature, kFileSignature + 4);
        PutLe(out, file.name.size(), 2);
        out.push_back(file.attributes);
        PutLe(out, 0xDEADBEEF, 4);
        // The shift binds tighter than the OR, so the width lands in its own bits beside the
        // encryption flag.
        PutLe(out, (file.password.empty() ? 0 : kFlagEncrypted) | file.width << kSizeWidthShift, 2);
        if (file.width != 0) {
            PutLe(out, file.method, 2);
            PutLe(out, crc, 4);
            // The packed size leaves out the 12 bytes of the encryption header, although they
            // stand between the name and the data.
            PutLe(out, packed.size(), file.width);
            PutLe(out, file.data.size(), file.width);
        }
        out.insert(out.end(), file.name.begin(), file.name.end());
        if (!file.password.empty()) {
            std::uint8_t header[12];
            // Making the header leaves the keys in the state that follows its 12 bytes, and the
            // data is encrypted from there. The cipher's keys move on with each byte, so the two
            // calls cannot change places. Encryption works in place and keeps the length, so the
            // packed size written above still holds.
            Crypto::KeyBaseXorKeys keys;
            Crypto::KeyBaseXorMakeHeader(file.password.data(), file.password.size(), crc, header, keys);
            Crypto::KeyBaseXorEncrypt(packed.data(), packed.size(), keys);
            out.insert(out.end(), header, header + 12);
        }
        out.insert(out.end(), packed.begin(), packed.end());
    }
    std::uint32_t commentSize = 0;
    if (!layout.comments.empty()) {
        const std::size_t start = out.size();
        out.insert(out.end(), kCommentSignature, kCommentSignature + 4);
        for (const auto& [index, text] : layout.comments) {
            PutLe(out, index, 4);
            PutLe(out, text.size(), 2);
            out.insert(out.end(), text.begin(), text.end());
        }
        // Counts the record's own signature too: a single comment "x" gives 4 + 4 + 2 + 1 = 11. It
        // stays 0 when there is no record.
        commentSize = std::uint32_t(out.size() - start);
    }
    if (layout.closingRecord) {
        const Bytes tail = {'Z', 'K', 'T', 1};
        out.insert(out.end(), tail.begin(), tail.end());
        // The comment size takes the 4 bytes that begin 12 bytes before the end of the archive; a
        // test below overwrites it at that place.
        PutLe(out, commentSize, 4);
        PutLe(out, 0, 8);
    }
    return out;
}

// Returns the archive object even when opening failed, so callers must look at the result first.
// The local stream reference ends here; later extraction works with what the archive itself holds
// on to.
TComPtr<CInArchive> Open(const Bytes& bytes, HRESULT* result)
{
    auto archive = MakeObject<CInArchive>();
    auto stream = MakeObject<CMemoryInStream>(bytes);
    *result = archive->Open(stream.Get(), nullptr, nullptr);
    return archive;
}

} // namespace

// Item numbers below follow the order of these push_back calls: 0 to 3 are the widths, 4 Deflate,
// 5 the folder, 6 the encrypted file, 7 the plain file after it and 8 the name that is not UTF-8.
TEST(MktArchive, EveryWidthMethodAndEncryptionListsAndExtracts)
{
    MktLayout layout;
    // 200 bytes still fit the 1-byte size field, whose largest value is 255.
    const Bytes text = TextBytes(200, 3);
    for (unsigned width : {1u, 2u, 4u, 8u})
        layout.files.push_back({"w" + std::to_string(width) + "/stored.txt", text, kMethodStore, width});
    layout.files.push_back({"big/deflate.txt", TextBytes(300000, 4), kMethodDeflate, 4, 0x07});
    layout.files.push_back({"folder", {}, kMethodStore, 0, 0x10});
    layout.files.push_back({"secret.txt", TextBytes(5000, 5), kMethodDeflate, 4, 0, "mkt password"});
    layout.files.push_back({"after-secret.txt", text, kMethodStore, 2});
    layout.files.push_back({"caf\xE9.txt", text, kMethodStore, 2}); // not UTF-8: the ANSI code page
    // Index 1 comes twice to show that the later text wins, and index 40 lies beyond the nine
    // items to show that a stray comment does not fail the open.
    layout.comments = {{0xFFFFFFFF, "archive comment"}, {1, "first"}, {1, "second"}, {40, "nobody's"}};

    HRESULT result;
    auto archive = Open(WriteMkt(layout), &result);
    ASSERT_EQ(result, S_OK);
    ASSERT_EQ(ItemCount(archive.Get()), layout.files.size());
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(NumberProperty(archive.Get(), i, SevenZip::kpidSize), text.size());
        EXPECT_EQ(NumberProperty(archive.Get(), i, SevenZip::kpidPackSize), text.size());
    }
    EXPECT_EQ(StringProperty(archive.Get(), 0, SevenZip::kpidPath), L"w1\\stored.txt");
    // The attribute byte 0x07 is 1 + 2 + 4: read-only, hidden and system.
    EXPECT_EQ(NumberProperty(archive.Get(), 4, SevenZip::kpidAttrib),
              std::uint64_t(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_TRUE(BoolProperty(archive.Get(), 5, SevenZip::kpidIsDir));
    EXPECT_EQ(NumberProperty(archive.Get(), 5, SevenZip::kpidSize), 0u);
    EXPECT_TRUE(BoolProperty(archive.Get(), 6, SevenZip::kpidEncrypted));
    EXPECT_FALSE(BoolProperty(archive.Get(), 7, SevenZip::kpidEncrypted));
    EXPECT_EQ(StringProperty(archive.Get(), 8, SevenZip::kpidPath), L"caf\xE9.txt");
    EXPECT_EQ(StringProperty(archive.Get(), 1, SevenZip::kpidComment), L"second");
    EXPECT_EQ(StringProperty(archive.Get(), 2, SevenZip::kpidComment), L"");
    PROPVARIANT value;
    PropVariantInit(&value);
    ASSERT_EQ(archive->GetArchiveProperty(SevenZip::kpidComment, &value), S_OK);
    EXPECT_EQ(std::wstring(value.bstrVal), L"archive comment");
    PropVariantClear(&value);
    std::uint32_t count = 0;
    archive->GetNumberOfArchiveProperties(&count);
    // The count is one past the last valid index, so it is the smallest index that must be
    // refused.
    EXPECT_EQ(archive->GetArchivePropertyInfo(count, nullptr, nullptr, nullptr), E_INVALIDARG);

    const ExtractRun wrong = ExtractAll(archive.Get(), {L"not it"});
    // One wrong password in 256 passes the header's check byte and fails in the data.
    EXPECT_TRUE(wrong.results[6] == SevenZip::kResultWrongPassword || wrong.results[6] == SevenZip::kResultDataError ||
                wrong.results[6] == SevenZip::kResultCrcError)
        << wrong.results[6];
    EXPECT_EQ(wrong.results[7], SevenZip::kResultOk); // decoded without decryption

    // Runs on the same object as the failed attempt, so a rejected password must not stand in the
    // way of the right one.
    const ExtractRun run = ExtractAll(archive.Get(), {L"mkt password"});
    EXPECT_EQ(run.result, S_OK);
    ASSERT_EQ(run.results.size(), layout.files.size());
    for (std::size_t i = 0; i < layout.files.size(); ++i) {
        SCOPED_TRACE(layout.files[i].name);
        EXPECT_EQ(run.results[i], SevenZip::kResultOk);
        // Comparing inside EXPECT_TRUE keeps up to 300,000 bytes out of the failure message.
        EXPECT_TRUE(run.outputs[i] == layout.files[i].data);
    }

    // A new object holds no password from the runs above, so the callback's refusal has to come
    // back as the result of the whole extraction.
    auto fresh = Open(WriteMkt(layout), &result);
    EXPECT_EQ(ExtractAll(fresh.Get(), {}, kCancelled).result, kCancelled);
}

// One wrong password in 256 passes the encryption header's check byte and
// fails only in the data; the right password given next must still work.
TEST(MktArchive, AWrongPasswordThatPassesTheCheckByteIsNotKept)
{
    MktLayout layout;
    layout.files.push_back({"secret.txt", TextBytes(5000, 5), kMethodDeflate, 4, 0, "mkt password"});
    const Bytes bytes = WriteMkt(layout);
    const std::uint32_t crc = Crc32(layout.files[0].data.data(), layout.files[0].data.size());
    // The header follows the signatures, the fixed fields, two 4-byte sizes and the name.
    const std::size_t headerAt = 8 + 4 + 2 + 1 + 4 + 2 + 2 + 4 + 2 * 4 + layout.files[0].name.size();
    ASSERT_LT(headerAt + 12, bytes.size());
    std::string passing;
    // About one candidate in 256 fits, so 100,000 tries practically cannot run dry. The data is
    // fixed, but the search does not depend on which candidate fits first.
    for (int n = 0; n < 100000 && passing.empty(); ++n) {
        const std::string candidate = "wrong " + std::to_string(n);
        Crypto::KeyBaseXorKeys keys;
        Crypto::KeyBaseXorInitKeys(candidate.data(), candidate.size(), keys);
        std::uint8_t header[12];
        // Decryption overwrites its input and advances the keys, so each candidate starts with a
        // fresh copy of the header and newly made keys.
        std::memcpy(header, bytes.data() + headerAt, sizeof(header));
        Crypto::KeyBaseXorDecrypt(header, sizeof(header), keys);
        // The last header byte decrypts to the top byte of the CRC: for a CRC of 0xA1B2C3D4 it
        // would be 0xA1.
        if (header[11] == std::uint8_t(crc >> 24))
            passing = candidate;
    }
    ASSERT_FALSE(passing.empty());

    HRESULT result;
    auto archive = Open(bytes, &result);
    ASSERT_EQ(result, S_OK);
    const ExtractRun wrong = ExtractAll(archive.Get(), {std::wstring(passing.begin(), passing.end())});
    ASSERT_EQ(wrong.results.size(), 1u);
    EXPECT_NE(wrong.results[0], SevenZip::kResultOk);
    // The same archive object is used on purpose: had it remembered the password that passed the
    // check byte, this run would fail as well.
    const ExtractRun right = ExtractAll(archive.Get(), {L"mkt password"});
    ASSERT_EQ(right.results.size(), 1u);
    EXPECT_EQ(right.results[0], SevenZip::kResultOk);
    EXPECT_TRUE(right.outputs[0] == layout.files[0].data);
}

TEST(MktArchive, OpenResultsForDamagedArchives)
{
    MktLayout layout;
    layout.files.push_back({"a.txt", TextBytes(100), kMethodDeflate, 4});
    HRESULT result;
    // The undamaged layout must open first, so that each failure below comes from the one change
    // made to it.
    Open(WriteMkt(layout), &result);
    ASSERT_EQ(result, S_OK);

    Bytes notMkt = WriteMkt(layout);
    notMkt[0] = 'X';
    Open(notMkt, &result);
    EXPECT_EQ(result, S_FALSE);

    MktLayout open = layout;
    open.closingRecord = false; // ends right after the last file's data
    Open(WriteMkt(open), &result);
    EXPECT_EQ(result, kEndOfData);

    MktLayout badWidth = layout;
    // The sizes are then written with 3 bytes each, so the entry agrees with itself and only the
    // width is unacceptable.
    badWidth.files[0].width = 3;
    Open(WriteMkt(badWidth), &result);
    EXPECT_EQ(result, E_INVALIDARG);

    // A comment record while the tail gives no size for it.
    MktLayout comment = layout;
    comment.comments = {{0xFFFFFFFF, "x"}};
    Bytes bytes = WriteMkt(comment);
    // Clears the comment size in the tail and leaves the 8 bytes after it alone.
    std::memset(bytes.data() + bytes.size() - 12, 0, 4);
    Open(bytes, &result);
    EXPECT_EQ(result, S_FALSE);

    // A name cut by the end of the data.
    Bytes cut = WriteMkt(layout);
    // Keeps the 35 bytes before the name and 2 of the 5 characters of "a.txt".
    cut.resize(8 + 4 + 2 + 1 + 4 + 2 + 2 + 4 + 8 + 2);
    Open(cut, &result);
    EXPECT_EQ(result, E_FAIL);

    MktLayout unsupported = layout;
    // Opening still succeeds, because an unknown method concerns one item and shows up in that
    // item's extraction result.
    unsupported.files[0].method = 8;
    auto archive = Open(WriteMkt(unsupported), &result);
    ASSERT_EQ(result, S_OK);
    EXPECT_EQ(ExtractAll(archive.Get()).results, (std::vector<std::int32_t>{SevenZip::kResultUnsupportedMethod}));
}

// 10,000 mutations in four parts that ctest runs side by side.
class MktMutations : public testing::TestWithParam<std::uint32_t> {};

TEST_P(MktMutations, NeverCrashOrHang)
{
    MktLayout layout;
    layout.files.push_back({"a.txt", TextBytes(700, 1), kMethodDeflate, 4});
    layout.files.push_back({"b.txt", TextBytes(300, 2), kMethodStore, 1});
    layout.files.push_back({"c.txt", TextBytes(500, 3), kMethodDeflate, 8, 0, "pass word"});
    layout.files.push_back({"d", {}, kMethodStore, 0, 0x10});
    layout.comments = {{0xFFFFFFFF, "archive"}, {0, "first"}};
    // Each of the four seeds runs 2,500 mutations, with a new archive object from the factory.
    const std::uint32_t opened = RunMutations(
        WriteMkt(layout), 2500, GetParam(), [] { return TComPtr<SevenZip::IInArchive>(new CInArchive()); }, 1 << 20);
    // At least 26 of the 2,500 must open, or the mutations would exercise little beyond the first
    // checks of the reader.
    EXPECT_GT(opened, 25u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MktMutations, testing::Values(0x4D4B1u, 0x4D4B2u, 0x4D4B3u, 0x4D4B4u));
