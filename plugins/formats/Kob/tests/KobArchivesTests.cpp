// KOB archives through the plug-in's exports, both ways with Kestrix: archives
// Kestrix's test writer makes (every block method, every encryption with its
// key stream running across blocks, comments, split sets cut anywhere) are
// listed by the plug-in and their blocks read and decrypted as the engine
// does; archives the plug-in writes, driven step by step as the compressor
// drives it, are listed and extracted by Kestrix's KOB reader. Damaged and
// mutated archives are refused cleanly.

#include "support/FormatDrive.h"

#include "crypto/CryptorAes.h"
#include "crypto/CryptorKeyBaseXor.h"
#include "crypto/CryptorLea.h"
#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/KobArchive.h"
#include "kestrix/engine/tests/support/KobWriter.h"
#include "platform/Checksum.h"
#include "platform/FileAttributes.h"
#include "plugins/formats/Kob/KobArchive.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <random>

using Common::Helper::ArchiveInfo;
using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using EngineTest::Bytes;
using FormatTest::Files;
using FormatTest::OpenedArchive;
using FormatTest::Plugin;
using FormatTest::WriteCase;
using namespace NKobFormat;

namespace {

// A FILETIME count of 100 ns ticks in local time, as the record stores it. It need not fall on a
// whole second, because the expected value is cut down to seconds as well.
constexpr std::uint64_t kLocalTime = 0x01D9F00012345670ull;

// Turns a local FILETIME into Unix seconds in UTC. The conversion follows the time zone set on the
// machine running the test, so the expected value has to be computed here and cannot be a
// constant.
std::int64_t SecondsOfLocal(std::uint64_t local)
{
    FILETIME in{DWORD(local), DWORD(local >> 32)};
    FILETIME utc{};
    LocalFileTimeToFileTime(&in, &utc);
    const std::uint64_t ticks = (std::uint64_t(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
    // 116444736000000000 is the number of 100 ns ticks from 1601 to 1970, and 10000000 ticks make
    // a second. The integer division drops the fraction.
    return std::int64_t((ticks - 116444736000000000ull) / 10000000ull);
}

// Always adds exactly one block, even for empty data. A caller that wants an entry without blocks
// has to clear the list afterwards, as the empty.txt entry does.
EngineTest::KobFileLayout File(std::string path, std::uint8_t method, Bytes data)
{
    EngineTest::KobFileLayout file;
    file.path = std::move(path);
    file.localTime = kLocalTime;
    file.blocks.push_back({method, std::move(data)});
    return file;
}

// The stored bytes the plug-in hands the engine for one block: the whole
// block, less the LZMA prefix where the coder's stream starts after it.
Bytes StoredForEngine(const EngineTest::KobBlockLayout& block, bool encrypted)
{
    Bytes packed = EngineTest::PackKob(block.method, block.data);
    // In an encrypted entry the four prefix bytes went through the cipher with the rest of the
    // block, so they still stand in front after decryption and must stay in the expected bytes.
    if (block.method == kMethodLzma && !encrypted)
        packed.erase(packed.begin(), packed.begin() + 4);
    return packed;
}

EngineTest::KobArchiveLayout EveryMethodAndEncryption()
{
    EngineTest::KobArchiveLayout layout;
    layout.archiveComment = "archive \xEC\xBD\x94\xEB\xA9\x98\xED\x8A\xB8";
    const Bytes text = EngineTest::TextBytes(60000, 4);
    layout.files.push_back(File("docs/stored.bin", kMethodStore, EngineTest::PatternBytes(5000, 5)));
    layout.files.push_back(File("docs/deflate.txt", kMethodDeflate, text));
    layout.files.push_back(File("bzip2.txt", kMethodBzip2, text));
    layout.files.push_back(File("kerv.txt", kMethodKerv, text));
    layout.files.push_back(File("lzma.txt", kMethodLzma, text));
    layout.files.back().comment = "item comment";
    layout.files.back().attributes = kAttributeReadOnly | kAttributeHidden | kAttributeSystem;
    // Cuts the same 60000 bytes into blocks of 20000, 25000 and 15000, so the entry's size must
    // come out as the sum of its blocks and each block has its own CRC-32.
    EngineTest::KobFileLayout multi = File("multi.txt", kMethodDeflate, Bytes(text.begin(), text.begin() + 20000));
    multi.blocks.push_back({kMethodDeflate, Bytes(text.begin() + 20000, text.begin() + 45000)});
    multi.blocks.push_back({kMethodDeflate, Bytes(text.begin() + 45000, text.end())});
    layout.files.push_back(multi);
    // The folder entry gets no block at all. The reading test therefore expects a block count of 0
    // and an original size of 0 for it.
    EngineTest::KobFileLayout folder;
    folder.path = "docs";
    folder.localTime = kLocalTime;
    folder.attributes = kAttributeFolder;
    layout.files.push_back(folder);
    layout.files.push_back(File("empty.txt", kMethodStore, Bytes()));
    layout.files.back().blocks.clear();
    // The key stream runs on from one block to the next; odd block lengths
    // make it cross block boundaries inside cipher blocks.
    for (std::uint8_t encryption : {kEncryptZip, kEncryptAes128, kEncryptAes256, kEncryptLea128, kEncryptLea256}) {
        // Starts from the three-block Deflate entry, so every encryption method is tried across
        // two block boundaries. The packed lengths are whatever Deflate yields, not multiples of
        // the cipher's block size.
        EngineTest::KobFileLayout secret = multi;
        secret.path = "secret" + std::to_string(encryption) + ".txt";
        secret.encryption = encryption;
        secret.password = "pass word";
        layout.files.push_back(secret);
    }
    return layout;
}

// Gives the UTF-16 form in which the plug-in is expected to list a path, with backslashes for the
// archive's slashes. The source length is passed explicitly, so no terminator is counted. For an
// empty string both conversion calls yield nothing and the result is empty, which the comparison
// of missing comments relies on.
std::wstring Wide(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), length);
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    return wide;
}

// Builds one archive holding every method and encryption, then goes through header check, open,
// scan and block reads in that order. The layout that made the archive is also the source of every
// expected value, so a new kind of entry in the layout is covered without changing the loop.
TEST(KobReading, ListsAndReadsWhatKestrixWriterMakes)
{
    const EngineTest::KobArchiveLayout layout = EveryMethodAndEncryption();
    EngineTest::TempFolder folder(L"kob-plugin-read");
    const std::wstring path = folder.Write(L"all.kob", EngineTest::KobArchive(layout));

    Plugin plugin(L"Kob");
    ASSERT_TRUE(plugin.Loaded());
    Files files({path});
    EXPECT_EQ(plugin.Linker().CheckHeader(plugin.Instance(), files.Table(), 1, 0x800000), 1u);
    OpenedArchive archive(plugin, files.Table());
    ASSERT_EQ(archive.Open(), 1u);
    // kLoopEnds is the regular end of the scan: the record step reports it once no entry is left,
    // so here it means success and not an error.
    EXPECT_EQ(archive.Scan(), FormatTest::kLoopEnds);
    EXPECT_STREQ(archive.Archive().GetComment(), L"archive \xCF54\xBA58\xD2B8");
    ASSERT_EQ(archive.Count(), layout.files.size());

    for (std::uint32_t i = 0; i < layout.files.size(); ++i) {
        const EngineTest::KobFileLayout& file = layout.files[i];
        SCOPED_TRACE(file.path);
        FileInfo entry = archive.Entry(i);
        EXPECT_EQ(std::wstring(entry.GetPath()), Wide(file.path));
        EXPECT_EQ(entry.IsFolder(), (file.attributes & kAttributeFolder) != 0);
        EXPECT_EQ(entry.GetWriteTime(), SecondsOfLocal(kLocalTime));
        EXPECT_EQ(entry.GetComment() ? std::wstring(entry.GetComment()) : std::wstring(), Wide(file.comment));
        // The entry carries the engine's own attribute bits while the layout holds those of the
        // format. Both are reduced to yes or no for each flag, since their numeric values need not
        // agree.
        const std::uint32_t windows = Base::ToWindowsAttributes(entry.GetAttributes());
        EXPECT_EQ((windows & FILE_ATTRIBUTE_HIDDEN) != 0, (file.attributes & kAttributeHidden) != 0);
        EXPECT_EQ((windows & FILE_ATTRIBUTE_READONLY) != 0, (file.attributes & kAttributeReadOnly) != 0);
        // A negative encryption in the layout means none and corresponds to crypt type 0. It has
        // to be tested before the cast, which would turn -1 into 255.
        EXPECT_EQ(entry.GetCryptType(), file.encryption < 0 ? 0 : Kob::CryptTypeOf(std::uint8_t(file.encryption)));

        Bytes whole;
        for (const EngineTest::KobBlockLayout& block : file.blocks)
            whole.insert(whole.end(), block.data.begin(), block.data.end());
        EXPECT_EQ(entry.GetOriginalSize(), std::int64_t(whole.size()));
        ASSERT_EQ(entry.GetBlockList().GetCount(), file.blocks.size());
        for (std::uint32_t b = 0; b < file.blocks.size(); ++b) {
            // The checksum belongs to one block and covers its original bytes, before packing and
            // encryption. It starts from 0 for each block and is not carried on from the previous
            // one.
            EXPECT_EQ(entry.GetBlockList().GetAt(b).GetChecksum(),
                      Base::Crc32Update(0, file.blocks[b].data.data(), file.blocks[b].data.size()));
        }
        std::vector<Bytes> stored;
        ASSERT_EQ(archive.ReadBlocks(i, stored), 1u);
        const bool encrypted = file.encryption >= 0;
        Bytes expected;
        for (const EngineTest::KobBlockLayout& block : file.blocks) {
            const Bytes packed = StoredForEngine(block, encrypted);
            expected.insert(expected.end(), packed.begin(), packed.end());
        }
        // Without encryption the stored bytes must equal the packed blocks exactly. Encrypted
        // entries go on to be decrypted first, over all blocks in order, because the key stream
        // does not restart at a block.
        if (!encrypted) {
            EXPECT_TRUE(FormatTest::Concatenate(stored) == expected);
            continue;
        }
        bool trailerMatched = false;
        EXPECT_TRUE(FormatTest::DecryptBlocks(entry, stored, L"pass word", &trailerMatched) == expected);
        // Kestrix's writer puts the authentication code behind AES verifiers
        // and leaves it empty for LEA; an empty one is not asked for.
        const bool aes = file.encryption == kEncryptAes128 || file.encryption == kEncryptAes256;
        EXPECT_EQ(trailerMatched, aes);
        // Ten zero bytes in the place of the code count as no code, so the LEA entries report a
        // trailer length of 0 and not 10.
        EXPECT_EQ(entry.GetCryptTrailerLength(), aes ? 10u : 0u);
        // A password check of one or two bytes lets a wrong password through
        // now and then (the headers are random); it never gives the data.
        const Bytes wrong = FormatTest::DecryptBlocks(entry, stored, L"wrong");
        EXPECT_TRUE(wrong.empty() || wrong != expected);
    }
}

// Checks that a set is put together through the ids in the volume headers and that records and
// data running over a cut are read as one stream. It then checks that a set with a missing or
// wrong neighbour is refused.
TEST(KobReading, SplitSetIsJoinedByHeaderIds)
{
    EngineTest::KobArchiveLayout layout;
    layout.solid = true;
    const Bytes data = EngineTest::PatternBytes(30000, 9);
    layout.files.push_back(File("a.bin", kMethodStore, data));
    layout.files.push_back(File("b.bin", kMethodDeflate, EngineTest::TextBytes(40000, 2)));
    // Cuts inside a block's data, inside a block header and inside a file record.
    const std::vector<Bytes> volumes =
        EngineTest::KobVolumes(layout, {10000, 30000 + 50, 30070}, {0x1000, 0x2000, 0x3000, 0x4000});
    // Three cuts make four volumes, one for each id in the list. The ids are 0x1000 apart, whereas
    // the plug-in's own writer numbers volumes base + n, so a reader that merely added 1 would not
    // find the next volume here.
    EngineTest::TempFolder folder(L"kob-plugin-split");
    std::vector<std::wstring> paths;
    for (std::size_t v = 0; v < volumes.size(); ++v)
        paths.push_back(folder.Write(L"set.k0" + std::to_wstring(v), volumes[v]));

    Plugin plugin(L"Kob");
    Files files(paths);
    OpenedArchive archive(plugin, files.Table());
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    EXPECT_EQ(archive.Archive().IsSplit(), 1u);
    ASSERT_EQ(archive.Count(), 2u);
    std::vector<Bytes> stored;
    // The 30000 stored bytes of the first entry run over the cut at 10000, so reading them back
    // needs bytes from more than one volume in the right order.
    ASSERT_EQ(archive.ReadBlocks(0, stored), 1u);
    EXPECT_TRUE(FormatTest::Concatenate(stored) == data);
    ASSERT_EQ(archive.ReadBlocks(1, stored), 1u);
    EXPECT_TRUE(FormatTest::Concatenate(stored) == StoredForEngine(layout.files[1].blocks[0], false));

    // A later volume opened first, and a chain whose next volume is another set's.
    Files later({paths[1], paths[2]});
    Plugin second(L"Kob");
    OpenedArchive fromSecond(second, later.Table());
    EXPECT_EQ(fromSecond.Open(), Kob::kVolumeNotFound);
    // Volume 0 is followed directly by volume 2, whose id is 0x3000 where the chain continues with
    // 0x2000. The result has to be the volume-not-found word and not the damage word, because the
    // records themselves are intact.
    Files foreign({paths[0], paths[2]});
    Plugin third(L"Kob");
    OpenedArchive wrongChain(third, foreign.Table());
    EXPECT_EQ(wrongChain.Open(), Kob::kVolumeNotFound);
}

// Each case changes one byte of a good archive or cuts it short, then states separately what the
// quick header check and the full open must answer.
TEST(KobReading, DamagedRecordsAreRefused)
{
    EngineTest::KobArchiveLayout layout;
    layout.files.push_back(File("a.txt", kMethodStore, EngineTest::TextBytes(100)));
    const Bytes good = EngineTest::KobArchive(layout);
    // Offsets: header 0..13, end marker 14..17, file header 18..33, name extra at 34.
    struct Case {
        // A cutTo other than 0 shortens the archive to that length, and offset and value are then
        // ignored. With cutTo 0 the byte at offset is replaced by value. In check, 1 means the
        // archive is accepted.
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        std::size_t cutTo;
        Base::ResultWord check;
        Base::ResultWord open;
    };
    // The split between the two results shows how far the header check looks. Bytes 0 and 14 make
    // it say "not this format", and so does a file of 12 bytes, shorter than the 14-byte header.
    // Damage from offset 18 on, or a missing end, passes the check and is found only by the open,
    // which scans the records.
    const Case cases[] = {
        {"signature", 0, 'X', 0, Kob::kNotKob, Kob::kNotKob},
        {"header extra", 14, 0x11, 0, Kob::kNotKob, Kob::kNotKob},
        {"extra flags", 38, 1, 0, 1, Kob::kDamaged},
        {"file extra signature", 34, 0x55, 0, 1, Kob::kDamaged},
        {"record signature", 18, 0x55, 0, 1, Kob::kDamaged},
        {"no end marker", 0, 0, good.size() - 4, 1, Kob::kDamaged},
        {"cut in the data", 0, 0, good.size() - 30, 1, Kob::kDamaged},
        {"header only", 0, 0, 12, Kob::kNotKob, Kob::kNotKob},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        if (c.cutTo)
            bytes.resize(c.cutTo);
        else
            bytes[c.offset] = c.value;
        FormatTest::MemoryDevice device;
        device.items.push_back(bytes);
        Plugin plugin(L"Kob");
        EXPECT_EQ(plugin.Linker().CheckHeader(plugin.Instance(), device.Table(), 1, 0x800000), c.check);
        OpenedArchive archive(plugin, device.Table());
        EXPECT_EQ(archive.Open(), c.open);
    }
    // An encryption method the layout does not have.
    layout.files[0].encryption = kEncryptZip;
    layout.files[0].password = "pw";
    Bytes bytes = EngineTest::KobArchive(layout);
    const std::uint8_t signature[4] = {0x0F, 0x47, 0xD1, 0x08};
    // The signature is searched for because its position depends on the lengths of the records
    // before it. The assertion has to come before the write through the iterator, which would
    // otherwise go past the end of the buffer.
    const auto at = std::search(bytes.begin(), bytes.end(), signature, signature + 4);
    ASSERT_NE(at, bytes.end());
    // Overwrites the method number, which stands 7 bytes after the start of the signature. The
    // rest of the record stays valid, so the refusal can only come from the unknown number.
    at[7] = 3;
    FormatTest::MemoryDevice device;
    device.items.push_back(bytes);
    Plugin plugin(L"Kob");
    OpenedArchive archive(plugin, device.Table());
    EXPECT_EQ(archive.Open(), Kob::kDamaged);
}

TEST(KobReading, TenThousandMutationsNeverCrashOrHang)
{
    EngineTest::KobArchiveLayout layout = EveryMethodAndEncryption();
    // Keeps the first seven entries, up to and including the folder. The empty file and the
    // encrypted entries are left out.
    layout.files.resize(7);
    // With 300 bytes of text per packed entry instead of tens of thousands, a random offset lands
    // on a record far more often, and ten thousand rounds stay affordable.
    layout.files[1].blocks[0].data.resize(300);
    layout.files[2].blocks[0].data.resize(300);
    layout.files[3].blocks[0].data.resize(300);
    layout.files[4].blocks[0].data.resize(300);
    layout.files[5].blocks.resize(1);
    layout.files[5].blocks[0].data.resize(300);
    const Bytes base = EngineTest::KobArchive(layout);
    // One instance serves all rounds, so every open also has to cope with the state left by the
    // one before it, including one that was refused halfway.
    Plugin plugin(L"Kob");
    ASSERT_TRUE(plugin.Loaded());
    // The fixed seed gives the same sequence on every run, so a round that fails can be reproduced
    // by its number. Adding or removing a call to random shifts all later rounds.
    std::mt19937 random(20261214);
    std::uint32_t opened = 0;
    for (int round = 0; round < 10000; ++round) {
        Bytes bytes = base;
        const int kind = int(random() % 4);
        const std::size_t at = random() % bytes.size();
        if (kind == 0) {
            bytes[at] ^= std::uint8_t(1u << (random() % 8));
        } else if (kind == 1) {
            // Overwrites up to four neighbouring bytes, enough to replace a whole 32-bit signature
            // or size field. Near the end of the archive the loop stops early instead of writing
            // past it.
            for (int i = 0; i < 4 && at + i < bytes.size(); ++i)
                bytes[at + i] = std::uint8_t(random());
        } else if (kind == 2) {
            // The offset can be 0, so an entirely empty archive is among the inputs.
            bytes.resize(at);
        } else {
            bytes.insert(bytes.begin() + at, bytes.begin() + at / 2, bytes.begin() + at);
        }
        FormatTest::MemoryDevice device;
        device.items.push_back(bytes);
        OpenedArchive archive(plugin, device.Table());
        // Refusing a mutated archive is a valid outcome. Only rounds that open go on to the scan
        // and the block reads.
        if (archive.Open() != 1)
            continue;
        ++opened;
        archive.Scan();
        for (std::uint32_t i = 0; i < archive.Count(); ++i) {
            std::vector<Bytes> stored;
            // The result is ignored on purpose: a damaged block may fail to read, and the round
            // only requires that the call returns.
            archive.ReadBlocks(i, stored);
        }
    }
    // Without this the test would also pass if every mutation were refused at the open, and
    // scanning and block reading would never have been exercised.
    EXPECT_GT(opened, 0u);
}

// --- Writing ----------------------------------------------------------------

struct NewFile {
    // The order of the fields matters: the samples set the first four by position and leave the
    // rest at their defaults, so a new field belongs at the end.
    std::wstring name;
    Bytes data;
    bool folder = false;
    std::wstring comment;
    std::uint32_t attributes = Base::FileAttributes::Archive;
    std::size_t blockSize = 0;  // 0: one block
};

// Stands in for the engine's coder and returns what it would hand over for one block. Store, like
// a name not listed here, returns the data unchanged.
Bytes Code(const std::wstring& method, const Bytes& data)
{
    if (method == L"Deflate")
        return EngineTest::RawDeflate(data);
    if (method == L"BZ2")
        return EngineTest::Bzip2(data);
    if (method == L"Kerv")
        return EngineTest::Kerv(data);
    if (method == L"LZMA") {
        // What the LZMA coder hands over: the properties and the stream.
        Bytes coded = EngineTest::LzmaWithHeader(data, 1 << 16);
        // The first four bytes are the block's prefix, which the plug-in puts in front itself.
        // Left in place they would appear twice in the archive.
        coded.erase(coded.begin(), coded.begin() + 4);
        return coded;
    }
    return data;
}

// Maps the engine's crypt types to cipher classes: 1 is ZIP encryption, 2 to 4 are AES, and 5
// upwards are LEA. Type 0 yields a null pointer, which the caller takes as "write plain data". The
// type is set here so that it is known before the password is.
std::unique_ptr<Common::EnCryptor> MakeEncryptor(std::int32_t cryptType)
{
    std::unique_ptr<Common::EnCryptor> encryptor;
    if (cryptType == 1)
        encryptor = std::make_unique<Common::EnCryptorKeyBaseXor>();
    else if (cryptType >= 2 && cryptType <= 4)
        encryptor = std::make_unique<Common::EnCryptorAes>();
    else if (cryptType >= 5)
        encryptor = std::make_unique<Common::EnCryptorLea>();
    if (encryptor)
        encryptor->SetType(std::uint32_t(cryptType));
    return encryptor;
}

// Holds references to the item and handle of the archive output, not copies. A request for a new
// volume changes them there, and the next write then goes to the new file. The object must not
// outlive that output.
class Output {
public:
    Output(Plugin& plugin, const Common::DeviceCallbackTable* table, std::uint32_t& item, std::uint32_t& handle)
        : plugin_(plugin), device_(*table), item_(item), handle_(handle)
    {
    }
    // Writes a chunk as the compressor does: what the volume has room for,
    // then a new volume for the rest.
    void Write(const std::uint8_t* data, std::size_t count)
    {
        while (count) {
            Common::Format::WriteSpaceAnswer space{};
            // The room is asked for again on each pass, because it shrinks with every write and
            // starts afresh with a new volume. With 1000 bytes free in each volume, 2500 bytes go
            // out as 1000, 1000 and 500.
            ASSERT_EQ(plugin_.Linker().GetAvailWriteSpaceInfo(plugin_.Instance(), &space), 1u);
            const std::size_t piece = std::size_t(std::min<std::uint64_t>(space.freeBytes, count));
            if (piece) {
                ASSERT_EQ(device_.Write(handle_, data, std::uint32_t(piece), nullptr), 1u);
            }
            data += piece;
            count -= piece;
            // A volume filled exactly is followed by a new one at once, even when no data are
            // left. When the room is 0 the write above is skipped and only the new volume is
            // requested, so the loop still moves on.
            if (piece == space.freeBytes) {
                ASSERT_EQ(plugin_.Linker().RequestNewDisk(plugin_.Instance(), item_ + 1), 1u);
            }
        }
    }

private:
    Plugin& plugin_;
    Common::DeviceHelper device_;
    std::uint32_t& item_;
    std::uint32_t& handle_;
};

// Drives the write script [01(020003)04]05 as the compressor does.
void WriteKob(const std::vector<std::wstring>& paths, const std::wstring& method, std::int32_t cryptType,
              const std::vector<NewFile>& files, const wchar_t* comment, std::uint64_t volumeSize = 0)
{
    // Works in two phases. The complete file list, with the planned size of every block, is built
    // first because the open chooses the script from it. The steps then run entry by entry, and
    // each value has to be set before the step that writes it.
    Plugin plugin(L"Kob");
    ASSERT_TRUE(plugin.Loaded());
    ArchiveInfo archive;
    FormatTest::ArchiveOutput written(plugin, paths);
    ASSERT_EQ(written.Create(), 1u);

    for (const NewFile& source : files) {
        FileInfo entry;
        entry.Create();
        entry.SetPath(source.name.c_str());
        entry.SetAttributes(source.folder ? Base::FileAttributes::Directory : source.attributes);
        entry.SetWriteTime(1600000000);
        entry.SetMethodName(method.c_str());
        entry.SetCryptType(source.folder ? 0 : cryptType);
        entry.SetMarks(FileInfo::kMarkUpdate);
        if (!source.comment.empty())
            entry.SetComment(source.comment.c_str());
        if (!source.folder) {
            // Without a block size the whole file is one block. The lower limit of 1 keeps the
            // step from being 0 for an empty file.
            const std::size_t step = source.blockSize ? source.blockSize : std::max<std::size_t>(source.data.size(), 1);
            // The test for position 0 gives an empty file one block of size 0. The 70000-byte
            // sample with a step of 25000 gets blocks of 25000, 25000 and 20000, while a folder
            // gets none.
            for (std::size_t at = 0; at < source.data.size() || at == 0; at += step) {
                BlockInfo block;
                block.Create();
                block.SetOriginalSize(std::int64_t(std::min(step, source.data.size() - at)));
                entry.GetBlockList().Add(block);
                if (source.data.empty())
                    break;
            }
        }
        archive.GetFileList().Add(entry);
    }
    if (comment)
        archive.SetComment(comment);
    if (volumeSize) {
        archive.SetSplit(1);
        archive.SetVolumeSize(std::int64_t(volumeSize));
    }
    ASSERT_EQ(written.Open(archive), 1u);
    ASSERT_STREQ(archive.GetStepScript(), Kob::kWriteScript);
    Output output(plugin, written.Table(), written.Item(), written.Handle());

    for (std::uint32_t i = 0; i < files.size(); ++i) {
        FileInfo entry = archive.GetFileList().GetAt(i);
        const NewFile& source = files[i];
        // Folders and empty files have nothing to encrypt, so no encryptor and no crypt header is
        // made for them, even when the archive as a whole is encrypted.
        const bool hasData = !source.folder && !source.data.empty();
        std::unique_ptr<Common::EnCryptor> encryptor;
        if (hasData)
            encryptor = MakeEncryptor(cryptType);
        if (encryptor) {
            // The CRC-32 covers the entire original file and is needed before the first block is
            // coded: ZIP encryption uses it as the check value, and the crypt header goes into the
            // file record written by step 1.
            const std::uint32_t crc = Base::Crc32Update(0, source.data.data(), source.data.size());
            ASSERT_EQ(encryptor->InitWithPassword(L"secret", 6, crc), 1u);
            std::uint8_t header[20] = {};
            std::uint8_t length = 0;
            encryptor->GetHeader(header, length);
            entry.SetCryptHeader(header, length);
            entry.SetCheckValue(crc);
        }
        ASSERT_EQ(plugin.Linker().WriteHeader(plugin.Instance(), 1, i), 1u);
        // The part of the script in round brackets runs at least once, so a folder without blocks
        // still gets steps 2 and 3, just with no data between them.
        const std::uint32_t blockCount = std::max<std::uint32_t>(entry.GetBlockList().GetCount(), 1);
        std::size_t at = 0;
        for (std::uint32_t b = 0; b < blockCount; ++b) {
            ASSERT_EQ(plugin.Linker().WriteHeader(plugin.Instance(), 2, i), 1u);
            if (hasData) {
                // Inside this block the name written means the block record and hides the archive
                // output of the same name declared above.
                BlockInfo written = entry.GetBlockList().GetAt(b);
                const Bytes original(source.data.begin() + at, source.data.begin() + at + written.GetOriginalSize());
                at += original.size();
                Bytes coded = Code(method, original);
                std::uint8_t* out = coded.data();
                std::uint32_t length = std::uint32_t(coded.size());
                if (encryptor) {
                    encryptor->Reserve(length);
                    // One encryptor serves all blocks of the entry, so the key stream runs on
                    // between them. The last argument is true for the final block only. The call
                    // sets the output pointer and returns the length, and both must be used from
                    // here on.
                    length = encryptor->Encrypt(coded.data(), length, &out, b + 1 == blockCount);
                }
                output.Write(out, length);
                // Packed size and CRC-32 are known only after coding, while the block's header
                // already stands in front of the data. They have to be set before step 3, which
                // completes that header.
                written.SetPackedSize(length);
                written.SetChecksum(Base::Crc32Update(0, original.data(), original.size()));
                // The authentication code covers the whole encrypted stream, so it can be fetched
                // only after the last block, and it must be on the entry before step 4 writes it.
                // ZIP encryption, type 1, has none.
                if (encryptor && b + 1 == blockCount && cryptType >= 2) {
                    std::uint8_t trailer[20] = {};
                    std::uint8_t trailerLength = 0;
                    encryptor->GetTrailer(trailer, trailerLength);
                    entry.SetCryptTrailer(trailer, trailerLength);
                }
            }
            ASSERT_EQ(plugin.Linker().WriteHeader(plugin.Instance(), 3, i), 1u);
        }
        ASSERT_EQ(plugin.Linker().WriteHeader(plugin.Instance(), 4, i), 1u);
    }
    ASSERT_EQ(plugin.Linker().WriteHeader(plugin.Instance(), 5, 0), 1u);
    written.Close();
}

// Other tests rely on positions here: entry 0 is the one with three blocks, and entry 2 is the
// read-only, hidden file whose attributes are checked. New samples belong at the end.
std::vector<NewFile> SampleFiles()
{
    std::vector<NewFile> files;
    files.push_back({L"text.txt", EngineTest::TextBytes(70000, 3), false, L"An entry comment"});
    files.back().blockSize = 25000;  // three blocks
    files.push_back({L"folder", {}, true, L""});
    files.push_back({L"folder\\binary.bin", EngineTest::PatternBytes(3001, 4), false, L""});
    files.back().attributes = Base::FileAttributes::ReadOnly | Base::FileAttributes::Hidden;
    files.push_back({L"folder\\empty.txt", {}, false, L""});
    files.push_back({L"tiny.txt", {'t', 'i', 'n', 'y'}, false, L""});
    files.push_back({L"\u00DCbung \u65E5\u672C.txt", {'u', 'n', 'i'}, false, L""});
    return files;
}

struct Opened {
    // Starts as a failure, so a stream that cannot be opened returns early and is reported like a
    // refused archive.
    HRESULT result = E_FAIL;
    NKestrix::TComPtr<NArchive::NKob::CInArchive> archive;
};

Opened OpenWithKestrix(const std::wstring& path)
{
    Opened opened;
    auto callback = NKestrix::MakeObject<NKestrix::COpenCallback>();
    NKestrix::TComPtr<SevenZip::IInStream> stream;
    if (callback->GetStream(path.c_str(), stream.Out()) != S_OK)
        return opened;
    opened.archive = NKestrix::MakeObject<NArchive::NKob::CInArchive>();
    // The callback is passed on as well as the stream. A split set is opened by its first path
    // alone, and the reader gets the remaining volumes through the callback.
    opened.result = opened.archive->Open(stream.Get(), nullptr, callback.Get());
    return opened;
}

void ExpectKestrixExtracts(const std::wstring& path, const std::vector<NewFile>& files, std::int32_t cryptType,
                           const wchar_t* comment)
{
    Opened opened = OpenWithKestrix(path);
    ASSERT_EQ(opened.result, S_OK);
    SevenZip::IInArchive* archive = opened.archive.Get();
    ASSERT_EQ(EngineTest::ItemCount(archive), files.size());
    if (comment) {
        PROPVARIANT value;
        PropVariantInit(&value);
        ASSERT_EQ(archive->GetArchiveProperty(SevenZip::kpidComment, &value), S_OK);
        EXPECT_EQ(std::wstring(value.bstrVal), comment);
        PropVariantClear(&value);
    }
    for (std::uint32_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(EngineTest::StringProperty(archive, i, SevenZip::kpidPath), files[i].name);
        EXPECT_EQ(EngineTest::BoolProperty(archive, i, SevenZip::kpidIsDir), files[i].folder);
        EXPECT_EQ(EngineTest::NumberProperty(archive, i, SevenZip::kpidSize), files[i].data.size());
        // An empty file in an encrypted archive must not be marked as encrypted, since no crypt
        // header was written for it.
        EXPECT_EQ(EngineTest::BoolProperty(archive, i, SevenZip::kpidEncrypted),
                  cryptType != 0 && !files[i].data.empty());
        if (!files[i].comment.empty()) {
            EXPECT_EQ(EngineTest::StringProperty(archive, i, SevenZip::kpidComment), files[i].comment);
        }
        const FILETIME time = EngineTest::TimeProperty(archive, i, SevenZip::kpidMTime);
        const std::uint64_t ticks = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        // The inverse of the conversion to Unix seconds: 1600000000 seconds become
        // 132444736000000000 ticks since 1601, the write time given to every sample.
        EXPECT_EQ(ticks, 1600000000ull * 10000000ull + 116444736000000000ull);
    }
    EXPECT_EQ(EngineTest::NumberProperty(archive, 2, SevenZip::kpidAttrib) &
                  (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              std::uint64_t(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // Eight copies of the password are supplied, more than one for each of the six sample entries.
    const EngineTest::ExtractRun run = EngineTest::ExtractAll(archive, std::vector<std::wstring>(8, L"secret"));
    EXPECT_EQ(run.result, S_OK);
    ASSERT_EQ(run.results.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.results[i], SevenZip::kResultOk);
        if (!files[i].folder) {
            EXPECT_TRUE(run.outputs[i] == files[i].data);
        }
    }
}

class KobWriting : public ::testing::TestWithParam<WriteCase> {};

TEST_P(KobWriting, KestrixReadsWhatThePluginWrites)
{
    const WriteCase& c = GetParam();
    EngineTest::TempFolder folder(L"kob-plugin-write");
    const std::wstring path = folder.Path(c.file);
    const std::vector<NewFile> files = SampleFiles();
    WriteKob({path}, c.method, c.cryptType, files, L"Written by Mekto");
    // A failed assertion in a helper returns only from that helper. Without this check the test
    // would go on to read an archive that was never finished.
    if (HasFatalFailure())
        return;
    ExpectKestrixExtracts(path, files, c.cryptType, L"Written by Mekto");

    // And the plug-in reads it back: the blocks as planned, the codes it patched in.
    Plugin plugin(L"Kob");
    Files device({path});
    OpenedArchive archive(plugin, device.Table());
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    ASSERT_EQ(archive.Count(), files.size());
    FileInfo first = archive.Entry(0);
    EXPECT_EQ(first.GetBlockList().GetCount(), 3u);
    // The second block covers original bytes 25000 to 49999, so this fails if the CRC-32 of a
    // different block was patched into its header.
    EXPECT_EQ(first.GetBlockList().GetAt(1).GetChecksum(),
              Base::Crc32Update(0, files[0].data.data() + 25000, 25000));
    if (c.cryptType != 0) {
        std::vector<Bytes> stored;
        ASSERT_EQ(archive.ReadBlocks(0, stored), 1u);
        bool trailerMatched = false;
        const Bytes plain = FormatTest::DecryptBlocks(first, stored, L"secret", &trailerMatched);
        // What comes out is still packed, so it is not compared with the original file. An empty
        // result would mean that the password check failed.
        EXPECT_FALSE(plain.empty());
        // The plug-in writes the code for both AES and LEA, so every type from 2 up has to match
        // here.
        EXPECT_EQ(trailerMatched, c.cryptType >= 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MethodsAndEncryptions, KobWriting,
    ::testing::Values(WriteCase{L"store.kob", L"Store", 0}, WriteCase{L"deflate.kob", L"Deflate", 0},
                      WriteCase{L"bzip2.kob", L"BZ2", 0}, WriteCase{L"kerv.kob", L"Kerv", 0},
                      WriteCase{L"lzma.kob", L"LZMA", 0}, WriteCase{L"zip.kob", L"Deflate", 1},
                      WriteCase{L"aes128.kob", L"Deflate", 2}, WriteCase{L"aes256.kob", L"Kerv", 4},
                      WriteCase{L"lea128.kob", L"Deflate", 5}, WriteCase{L"lea256.kob", L"Store", 7}),
    FormatTest::WriteCaseName);

// Four paths are offered but only three volumes may appear. Stored uncompressed, the samples hold
// 53008 bytes of data: more than two volumes of 24000, and with their records still less than
// three.
TEST(KobWriting, ThreeVolumeSetIsJoinedByKestrixAndThePlugin)
{
    EngineTest::TempFolder folder(L"kob-plugin-split-write");
    const std::vector<std::wstring> paths = {folder.Path(L"set.kob"), folder.Path(L"set.k01"), folder.Path(L"set.k02"),
                                             folder.Path(L"set.k03")};
    std::vector<NewFile> files = SampleFiles();
    // Only the data are replaced, and the block size of 25000 stays. At 50000 bytes this entry
    // alone exceeds two volumes, so its blocks and its key stream run over both cuts.
    files[0].data = EngineTest::PatternBytes(50000, 8);
    WriteKob(paths, L"Store", 5, files, L"split", 24000);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(GetFileAttributesW(paths[2].c_str()) != INVALID_FILE_ATTRIBUTES, true);
    EXPECT_EQ(GetFileAttributesW(paths[3].c_str()), INVALID_FILE_ATTRIBUTES);
    ExpectKestrixExtracts(paths[0], files, 5, L"split");

    Plugin plugin(L"Kob");
    Files device({paths[0], paths[1], paths[2]});
    OpenedArchive archive(plugin, device.Table());
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    EXPECT_EQ(archive.Archive().IsSplit(), 1u);
    ASSERT_EQ(archive.Count(), files.size());
    std::vector<Bytes> stored;
    ASSERT_EQ(archive.ReadBlocks(0, stored), 1u);
    EXPECT_TRUE(FormatTest::DecryptBlocks(archive.Entry(0), stored, L"secret") == files[0].data);
}

// A modified archive: the reading instance positions each block's stored
// bytes and the writing instance puts new records around them, copied as
// they are, with their methods, LZMA prefixes, encryption and codes.
TEST(KobWriting, EntriesCopiedAsStoredKeepTheirBlocksAndEncryption)
{
    const EngineTest::KobArchiveLayout layout = EveryMethodAndEncryption();
    EngineTest::TempFolder folder(L"kob-plugin-copy");
    const std::wstring source = folder.Write(L"source.kob", EngineTest::KobArchive(layout));
    const std::wstring target = folder.Path(L"copy.kob");

    // Reading and writing overlap, entry by entry, and an instance keeps the state of one archive,
    // so each side needs its own.
    Plugin reader(L"Kob");
    Plugin writer(L"Kob");
    ASSERT_TRUE(reader.Loaded() && writer.Loaded());
    Files sourceFiles({source});
    OpenedArchive archive(reader, sourceFiles.Table());
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    const std::uint32_t count = archive.Count();
    ASSERT_EQ(count, layout.files.size());

    FormatTest::ArchiveOutput output(writer, {target});
    ASSERT_EQ(output.Create(), 1u);
    // The writer gets the list the reader produced, with the methods, sizes, checksums and crypt
    // headers of the source. Nothing is coded again, so those values have to describe the copied
    // bytes exactly.
    ASSERT_EQ(output.Open(archive.Archive()), 1u);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::vector<Bytes> stored;
        ASSERT_EQ(archive.ReadBlocks(i, stored), 1u);
        ASSERT_EQ(writer.Linker().WriteHeader(writer.Instance(), 1, i), 1u);
        // Entries without blocks still go through steps 2 and 3 once, as in the script. The test
        // inside the loop keeps them from writing data.
        for (std::size_t b = 0; b < std::max<std::size_t>(stored.size(), 1); ++b) {
            ASSERT_EQ(writer.Linker().WriteHeader(writer.Instance(), 2, i), 1u);
            if (b < stored.size() && !stored[b].empty()) {
                ASSERT_EQ(output.Write(stored[b].data(), std::uint32_t(stored[b].size())), 1u);
            }
            ASSERT_EQ(writer.Linker().WriteHeader(writer.Instance(), 3, i), 1u);
        }
        ASSERT_EQ(writer.Linker().WriteHeader(writer.Instance(), 4, i), 1u);
    }
    ASSERT_EQ(writer.Linker().WriteHeader(writer.Instance(), 5, 0), 1u);
    output.Close();

    Opened opened = OpenWithKestrix(target);
    ASSERT_EQ(opened.result, S_OK);
    ASSERT_EQ(EngineTest::ItemCount(opened.archive.Get()), count);
    // The source's password still has to work, because the encrypted bytes and their crypt headers
    // were carried over unchanged.
    const EngineTest::ExtractRun run =
        EngineTest::ExtractAll(opened.archive.Get(), std::vector<std::wstring>(8, L"pass word"));
    EXPECT_EQ(run.result, S_OK);
    for (std::size_t i = 0; i < layout.files.size(); ++i) {
        SCOPED_TRACE(layout.files[i].path);
        EXPECT_EQ(run.results[i], SevenZip::kResultOk);
        Bytes whole;
        for (const EngineTest::KobBlockLayout& part : layout.files[i].blocks)
            whole.insert(whole.end(), part.data.begin(), part.data.end());
        EXPECT_TRUE(run.outputs[i] == whole);
    }
}

// An LZMA entry of the archive that is encrypted anew is decoded and coded
// again through one coder parameter: when the old data kept the LZMA prefix
// outside the cipher and the new data need it inside, the write is refused
// before anything is written.
TEST(KobWriting, LzmaEncryptedAnewIsRefusedBeforeAnythingIsWritten)
{
    EngineTest::TempFolder folder(L"kob-plugin-refuse");
    Plugin plugin(L"Kob");
    ArchiveInfo archive;
    FormatTest::ArchiveOutput output(plugin, {folder.Path(L"refused.kob")});
    ASSERT_EQ(output.Create(), 1u);
    FileInfo entry;
    entry.Create();
    entry.SetPath(L"a.txt");
    entry.SetMethodName(L"LZMA");
    entry.SetCryptType(4);
    // This mark asks for an existing entry to be encrypted anew, unlike the update mark used for
    // new files. Together with the LZMA method and crypt type 4 it forms the combination to be
    // refused.
    entry.SetMarks(FileInfo::kMarkEncrypt);
    BlockInfo block;
    block.Create();
    block.SetOriginalSize(10);
    entry.GetBlockList().Add(block);
    archive.GetFileList().Add(entry);
    // The refusal has to come from the open itself, where the plan is examined, so no write step
    // is ever driven for this archive.
    EXPECT_EQ(output.Open(archive), Kob::kUnsupported);
    output.Close();
}

}  // namespace
