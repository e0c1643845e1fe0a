// MKT archives made by a small writer from the layout (every size width,
// stored and Deflate data, ZIP traditional encryption, comments, a name that
// is not UTF-8), listed through the plug-in's exports and their data read,
// decrypted and inflated to the right CRCs; Kestrix's MKT reader extracts the
// same fixtures as a check on the writer. Damaged archives are refused
// cleanly, and the plug-in will not write.

#include "engine/tests/support/ProgramPlugins.h"
#include "support/FormatDrive.h"
#include "support/EngineTestSupport.h"

#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"

#include "crypto/CryptorKeyBaseXor.h"
#include "kestrix/engine/MktArchive.h"
#include "formats/MktFormat.h"
#include "kestrix/engine/tests/support/EngineTestSupport.h"
#include "platform/Checksum.h"
#include "platform/FileAttributes.h"
#include "plugins/formats/Mkt/MktArchive.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>

using Common::Helper::FileInfo;
using FormatTest::Bytes;
using FormatTest::MemoryDevice;
using FormatTest::OpenedArchive;
using FormatTest::Plugin;
using namespace NMktFormat;

namespace {

// Appends the low width bytes of value, least significant first: Put(out, 0x0102, 4) adds 02 01 00
// 00, and width 0 adds nothing. Higher bytes are dropped silently, so a size has to fit its field:
// 200 fits in one byte, 300 would be stored as 44. The width must not exceed 8, or the shift would
// reach the full 64 bits of value.
void Put(Bytes& out, std::uint64_t value, unsigned width)
{
    for (unsigned i = 0; i < width; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// Negative window bits make zlib write a bare Deflate stream with a 32 KB window and neither the
// zlib header nor its checksum. The buffer is sized by deflateBound, so a single call with
// Z_FINISH can complete the stream; the resize then cuts it to the bytes produced.
Bytes RawDeflate(const Bytes& data)
{
    z_stream stream = {};
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, uLong(data.size())) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = uInt(data.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The counterpart of RawDeflate, with the same bare stream setting. The caller passes the original
// size, which gives one Z_FINISH call room for the whole result. A stream that yields less comes
// back shorter, so the caller's CRC check decides whether the data is right.
Bytes RawInflate(const Bytes& packed, std::size_t size)
{
    z_stream stream = {};
    inflateInit2(&stream, -15);
    Bytes out(size);
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = uInt(packed.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

// The fixtures fill this struct by position, as in {name, data, method, width, attributes,
// password}, so the order of the fields matters. A null password leaves the entry unencrypted.
struct MktFile {
    std::string name;  // bytes as stored
    Bytes data;
    std::uint16_t method = kMethodStore;
    unsigned width = 4;  // 0: no method, CRC or sizes
    std::uint8_t attributes = 0;
    const wchar_t* password = nullptr;
};

// Comments are pairs of an entry index and a text. They are kept in a vector instead of a map so
// that a fixture can give one index twice or name an entry that does not exist.
struct MktLayout {
    std::vector<MktFile> files;
    std::vector<std::pair<std::uint32_t, std::string>> comments;
    bool closingRecord = true;
};

// Writes the layout: header, local records, comment record, closing record
// whose tail names the comment record's size.
Bytes WriteMkt(const MktLayout& layout)
{
    // The signature and the two 2-byte values make an archive header of 8 bytes. The damage cases
    // below count their offsets from that length.
    Bytes out(kArchiveSignature, kArchiveSignature + 4);
    Put(out, 0x0001, 2);
    Put(out, 0x0000, 2);
    for (const MktFile& file : layout.files) {
        Bytes packed = file.method == kMethodDeflate ? RawDeflate(file.data) : file.data;
        // The CRC is taken over the plain data, before Deflate and encryption, so a reader can
        // check it only after undoing both.
        const std::uint32_t crc = Base::Crc32Update(0, file.data.data(), file.data.size());
        out.insert(out.end(), kFileSignature, kFileSignature + 4);
        Put(out, file.name.size(), 2);
        out.push_back(file.attributes);
        Put(out, 0x12345678, 4);
        // One 2-byte field carries both the encryption flag and the byte width of the two sizes.
        // Width 0 means that the method, CRC and sizes are left out, so the name follows this
        // field directly.
        Put(out, (file.password ? kFlagEncrypted : 0) | (file.width << kSizeWidthShift), 2);
        if (file.width) {
            Put(out, file.method, 2);
            Put(out, crc, 4);
            // The size is written before the data is encrypted, so it does not count the
            // encryption header that is put in front of the data. A reader has to allow for that
            // header on top of the packed size.
            Put(out, packed.size(), file.width);
            Put(out, file.data.size(), file.width);
        }
        out.insert(out.end(), file.name.begin(), file.name.end());
        if (file.password) {
            Common::EnCryptorKeyBaseXor encryptor;
            encryptor.SetType(1);
            // ZIP traditional encryption derives the check byte of its header from the CRC, so
            // this must be the same CRC that was written into the record. The header goes out
            // ahead of the data, even for an empty file.
            encryptor.InitWithPassword(file.password, std::uint32_t(wcslen(file.password)), crc);
            std::uint8_t header[20] = {};
            std::uint8_t length = 0;
            encryptor.GetHeader(header, length);
            out.insert(out.end(), header, header + length);
            if (!packed.empty()) {
                std::uint8_t* sealed = packed.data();
                encryptor.Reserve(std::uint32_t(packed.size()));
                const std::uint32_t n = encryptor.Encrypt(packed.data(), std::uint32_t(packed.size()), &sealed, 1);
                packed.assign(sealed, sealed + n);
            }
        }
        out.insert(out.end(), packed.begin(), packed.end());
    }
    // Stays 0 when there are no comments. Otherwise it covers the whole record with its signature:
    // one comment "c" takes 4 + 4 + 2 + 1 = 11 bytes.
    std::uint32_t commentSize = 0;
    if (!layout.comments.empty()) {
        const std::size_t start = out.size();
        out.insert(out.end(), kCommentSignature, kCommentSignature + 4);
        for (const auto& [index, text] : layout.comments) {
            Put(out, index, 4);
            Put(out, text.size(), 2);
            out.insert(out.end(), text.begin(), text.end());
        }
        commentSize = std::uint32_t(out.size() - start);
    }
    if (layout.closingRecord) {
        // The closing record is 16 bytes: these 4, the comment record's size in 4, and 8 zero
        // bytes. The size field therefore starts 12 bytes before the end of the file.
        const std::uint8_t closing[4] = {'Z', 'K', 'T', 1};
        out.insert(out.end(), closing, closing + 4);
        Put(out, commentSize, 4);
        Put(out, 0, 8);
    }
    return out;
}

EngineTest::Bytes Text(std::size_t size, std::uint32_t seed)
{
    return EngineTest::TextBytes(size, seed);
}

// The tests refer to these entries by position: the expected names follow this order, a comment
// goes to entry 1, and other tests use files 0, 4 and 6. Add new entries at the end and extend the
// list of names with them.
MktLayout EveryWidthAndMethod()
{
    MktLayout layout;
    const Bytes text = Text(200, 3);
    // The text of 200 bytes still fits a 1-byte size, so the same data can be stored under each
    // width.
    for (unsigned width : {1u, 2u, 4u, 8u})
        layout.files.push_back({"w" + std::to_string(width) + "/stored.txt", text, kMethodStore, width});
    layout.files.push_back({"big/deflate.txt", Text(100000, 4), kMethodDeflate, 4, 0x07});
    layout.files.push_back({"folder", {}, kMethodStore, 0, kAttributeFolder});
    layout.files.push_back({"secret.txt", Text(5000, 5), kMethodDeflate, 4, 0, L"mkt password"});
    // Follows an encrypted entry, so it is found only if the scan stepped over the encryption
    // header as well as the packed data.
    layout.files.push_back({"after-secret.txt", text, kMethodStore, 2});
    layout.files.push_back({"caf\xE9.txt", text, kMethodStore, 2});  // not UTF-8
    layout.files.push_back({"\xED\x95\x9C.txt", text, kMethodStore, 8});  // UTF-8
    // Index 0xFFFFFFFF addresses the archive itself. Entry 1 is named twice to show which text
    // wins, and entry 40 does not exist.
    layout.comments = {{0xFFFFFFFF, "archive comment"}, {1, "first"}, {1, "second"}, {40, "nobody's"}};
    return layout;
}

// The first call asks for the length and the second converts. With an explicit byte count no
// terminator is added, so length is exactly the size of the string. The result depends on the
// system's ANSI code page, so the expected name is computed instead of written out.
std::wstring Ansi(const std::string& bytes)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), length);
    return wide;
}

TEST(MktReading, EveryWidthMethodCommentAndEncryptionListsAndReads)
{
    const MktLayout layout = EveryWidthAndMethod();
    const Bytes bytes = WriteMkt(layout);

    // Kestrix's reader extracts the same bytes: a check on the writer.
    {
        auto kestrix = NKestrix::MakeObject<NArchive::NMkt::CInArchive>();
        auto stream = NKestrix::MakeObject<EngineTest::CMemoryInStream>(bytes);
        ASSERT_EQ(kestrix->Open(stream.Get(), nullptr, nullptr), S_OK);
        const EngineTest::ExtractRun run = EngineTest::ExtractAll(kestrix.Get(), {L"mkt password"});
        ASSERT_EQ(run.results.size(), layout.files.size());
        for (std::size_t i = 0; i < layout.files.size(); ++i)
            EXPECT_EQ(run.results[i], SevenZip::kResultOk) << i;
    }

    MemoryDevice device;
    device.items.push_back(bytes);
    Plugin plugin(L"Mkt");
    ASSERT_TRUE(plugin.Loaded());
    EXPECT_EQ(plugin.Linker().CheckHeader(plugin.Instance(), device.Table(), 1, 0x800000), 1u);
    OpenedArchive archive(plugin, device.Table());
    ASSERT_EQ(archive.Open(), 1u);
    EXPECT_EQ(archive.Scan(), FormatTest::kLoopEnds);
    EXPECT_STREQ(archive.Archive().GetComment(), L"archive comment");
    // The comment for entry 40 must not bring an entry into being.
    ASSERT_EQ(archive.Count(), layout.files.size());

    // Slashes in the stored names come back as backslashes. The bytes ED 95 9C are valid UTF-8 for
    // U+D55C, while the lone E9 is not and is expected in the ANSI code page.
    const std::wstring names[] = {L"w1\\stored.txt",   L"w2\\stored.txt",     L"w4\\stored.txt",
                                  L"w8\\stored.txt",   L"big\\deflate.txt",   L"folder",
                                  L"secret.txt",       L"after-secret.txt",   Ansi("caf\xE9.txt"),
                                  L"\xD55C.txt"};
    for (std::uint32_t i = 0; i < layout.files.size(); ++i) {
        const MktFile& file = layout.files[i];
        SCOPED_TRACE(i);
        FileInfo entry = archive.Entry(i);
        EXPECT_EQ(std::wstring(entry.GetPath()), names[i]);
        EXPECT_EQ(entry.IsFolder(), (file.attributes & kAttributeFolder) != 0);
        EXPECT_EQ(entry.GetOriginalSize(), std::int64_t(file.data.size()));
        EXPECT_EQ(entry.GetCryptType(), file.password ? 1 : 0);
        const std::uint32_t crc = Base::Crc32Update(0, file.data.data(), file.data.size());
        EXPECT_EQ(entry.GetCrc(), file.width ? crc : 0u);
        // Of the two comments for entry 1 the later one counts, and the other entries must have
        // none.
        EXPECT_EQ(entry.GetComment() ? std::wstring(entry.GetComment()) : std::wstring(), i == 1 ? L"second" : L"");
        const std::uint32_t windows = Base::ToWindowsAttributes(entry.GetAttributes());
        EXPECT_EQ((windows & FILE_ATTRIBUTE_SYSTEM) != 0, (file.attributes & kAttributeSystem) != 0);
        // The folder has no method, CRC or sizes, so it has no data blocks to read and the rest of
        // the loop does not apply to it.
        if (!file.width) {
            EXPECT_EQ(entry.GetBlockList().GetCount(), 0u);
            continue;
        }
        std::vector<Bytes> stored;
        ASSERT_EQ(archive.ReadBlocks(i, stored), 1u);
        Bytes packed = FormatTest::Concatenate(stored);
        if (file.password) {
            packed = FormatTest::DecryptBlocks(entry, stored, file.password);
            // The check byte lets one wrong password in 256 through (the
            // header is random); it never gives the data.
            const Bytes wrong = FormatTest::DecryptBlocks(entry, stored, L"wrong");
            EXPECT_TRUE(wrong.empty() || wrong != packed);
        }
        // Decryption has already happened at this point, the reverse of the writer's order:
        // Deflate first, then encryption.
        const Bytes plain = file.method == kMethodDeflate ? RawInflate(packed, file.data.size()) : packed;
        EXPECT_EQ(Base::Crc32Update(0, plain.data(), plain.size()), crc);
    }
}

TEST(MktReading, DamagedArchivesAreRefused)
{
    MktLayout layout;
    layout.files.push_back({"a.txt", Text(100, 1), kMethodStore, 4, 0, L"pw"});
    layout.comments = {{0xFFFFFFFF, "c"}};
    struct Case {
        const char* what;
        std::function<void(MktLayout&, Bytes&)> damage;
        Base::ResultWord open;
    };
    // A case either patches the finished bytes or changes the layout and writes it again. Offsets
    // in the entry follow the 8-byte header and 4-byte signature: the flags start at 8 + 4 + 7 =
    // 19 and the 4-byte packed size at 27. Setting its top byte, at 30, to 0x7F turns 100 into
    // 2130706532, far past the end.
    const Case cases[] = {
        {"ends right after the last data",
         [](MktLayout& l, Bytes& b) {
             l.comments.clear();
             l.closingRecord = false;
             b = WriteMkt(l);
         },
         Mkt::kDamaged},
        {"size width 3", [](MktLayout&, Bytes& b) { b[8 + 4 + 7] = 0x31; }, Mkt::kDamaged},
        {"signature", [](MktLayout&, Bytes& b) { b[0] = 'X'; }, Mkt::kNotMkt},
        {"comment record without a size in the tail",
         [](MktLayout&, Bytes& b) { std::fill(b.end() - 12, b.end() - 8, std::uint8_t(0)); }, Mkt::kNotMkt},
        {"cut in the encryption header",
         [](MktLayout& l, Bytes& b) {
             // The comment and closing records are dropped first, so the cut below falls inside
             // the last thing in the file.
             l.comments.clear();
             l.closingRecord = false;
             b = WriteMkt(l);
             // Header 8, signature 4, fixed fields 9, method 2, CRC 4, two sizes 8 and the name
             // "a.txt" 5 come to 40 bytes; 7 more end the file within the encryption header.
             b.resize(8 + 4 + 9 + 2 + 4 + 8 + 5 + 7);
         },
         Mkt::kDamaged},
        {"packed size past the end", [](MktLayout&, Bytes& b) { b[8 + 4 + 9 + 2 + 4 + 3] = 0x7F; }, Mkt::kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MktLayout copy = layout;
        Bytes bytes = WriteMkt(copy);
        c.damage(copy, bytes);
        MemoryDevice device;
        device.items.push_back(bytes);
        Plugin plugin(L"Mkt");
        OpenedArchive archive(plugin, device.Table());
        EXPECT_EQ(archive.Open(), c.open);
    }
}

TEST(MktReading, TenThousandMutationsNeverCrashOrHang)
{
    MktLayout layout = EveryWidthAndMethod();
    // Shorter data makes the base smaller, so more of the random positions fall on the records
    // than on file contents.
    layout.files[4].data.resize(500);
    layout.files[6].data.resize(500);
    const Bytes base = WriteMkt(layout);
    Plugin plugin(L"Mkt");
    ASSERT_TRUE(plugin.Loaded());
    // The fixed seed repeats the same mutations in each run, so a failing round can be reproduced.
    std::mt19937 random(1214);
    std::uint32_t opened = 0;
    for (int round = 0; round < 10000; ++round) {
        Bytes bytes = base;
        const std::size_t at = random() % bytes.size();
        switch (random() % 4) {
        case 0:
            bytes[at] ^= std::uint8_t(1u << (random() % 8));
            break;
        case 1:
            for (std::size_t i = at; i < std::min(bytes.size(), at + 4); ++i)
                bytes[i] = std::uint8_t(random());
            break;
        case 2:
            bytes.resize(at);
            break;
        default:
            bytes.insert(bytes.begin() + at, bytes.begin() + at / 2, bytes.begin() + at);
        }
        MemoryDevice device;
        device.items.push_back(bytes);
        OpenedArchive archive(plugin, device.Table());
        // A refusal is a valid outcome here. One plug-in instance serves all rounds, so an archive
        // that was refused or half read must not disturb the next one.
        if (archive.Open() != 1)
            continue;
        ++opened;
        archive.Scan();
        for (std::uint32_t i = 0; i < archive.Count(); ++i) {
            std::vector<Bytes> stored;
            // The answer is ignored, because damaged data may be refused; what counts is that the
            // call returns.
            archive.ReadBlocks(i, stored);
        }
    }
    // Without this the test would also pass if each mutated archive were refused at Open and the
    // scan never ran.
    EXPECT_GT(opened, 0u);
}

// Testing the archive through the work space reads every entry's data through
// its coder and its cipher: the layout passes, and a byte changed in the data
// of a stored file fails it by its CRC.
TEST(MktEngine, ScanAndTestPassesTheLayoutAndFailsADamagedFile)
{
    const std::wstring folder = std::wstring(MEKTO_BINARY_DIR) + L"\\mkt-engine";
    CreateDirectoryW(folder.c_str(), nullptr);
    srnd::Dezodora engine;
    ASSERT_EQ(srnd::Testing::LoadProgramPlugins(engine, {L"Mkt"}), L"");
    const auto scanAndTest = [&](const Bytes& bytes, const wchar_t* name) {
        const std::wstring path = folder + L"\\" + name;
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // written out and closed before the work space opens it.
        std::ofstream(path.c_str(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        srnd::Testing::EventLog log;
        for (int i = 0; i < 20; ++i)
            log.passwords.push_back(L"mkt password");
        srnd::WorkSpace space(&engine);
        log.Attach(space);
        Common::FileListDevice archive;
        archive.AddName(Base::PathString(path.c_str()));
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.OpenFromDevice(*archive.GetCallbackTable()), 1u);
        return space.ScanAndTest();
    };
    const MktLayout layout = EveryWidthAndMethod();
    Bytes bytes = WriteMkt(layout);
    EXPECT_EQ(scanAndTest(bytes, L"every.mkt"), 1u);
    const Bytes& stored = layout.files[0].data;
    // Entry 0 is stored without Deflate or encryption, so its text stands in the archive byte for
    // byte and can be found by searching.
    const auto at = std::search(bytes.begin(), bytes.end(), stored.begin(), stored.end());
    ASSERT_NE(at, bytes.end());
    // Changes byte 100 of the 200. An XOR with a value other than zero always alters the byte, and
    // the records around the data stay intact, so the archive still opens and only the data is
    // wrong.
    at[stored.size() / 2] ^= 0x55;
    const Base::ResultWord damaged = scanAndTest(bytes, L"damaged.mkt");
    EXPECT_FALSE(Base::IsSuccess(damaged)) << std::hex << damaged;
    EXPECT_NE(damaged, 0u);
    // The work spaces were local to the lambda and are gone by now, so none of them still uses the
    // engine when its plug-ins are unloaded.
    engine.Unload();
}

TEST(MktWriting, FormatRecordSaysItCannotWriteAndOpeningForWritingIsRefused)
{
    Plugin plugin(L"Mkt");
    ASSERT_TRUE(plugin.Loaded());
    Common::RawHandle record = nullptr;
    ASSERT_EQ(plugin.Linker().QueryInfo(plugin.Instance(), &record), 1u);
    Common::Helper::FormatInfo info;
    info.Attach(record);
    EXPECT_EQ(info.GetUInt(Common::Helper::FormatInfo::kCapabilities, 0) & Common::Helper::FormatInfo::kCanCreate, 0u);

    MemoryDevice device;
    device.items.push_back(Bytes());
    std::uint32_t item = 0;
    std::uint32_t handle = 0;
    Common::Helper::ArchiveInfo archive;
    archive.GetFileList();
    Common::Format::OpenBlock block = {};
    // The device, item and handle are all filled in, so an incomplete block cannot be the reason
    // for the refusal; only forReading = 0 asks for writing.
    block.device = device.Table();
    block.volumeItem = &item;
    block.volumeHandle = &handle;
    block.forReading = 0;
    EXPECT_EQ(plugin.Linker().OpenArchive(plugin.Instance(), archive.GetRaw(), &block), Mkt::kUnsupported);
    EXPECT_EQ(plugin.Linker().WriteHeader(plugin.Instance(), 1, 0), Mkt::kUnsupported);
}

}  // namespace
