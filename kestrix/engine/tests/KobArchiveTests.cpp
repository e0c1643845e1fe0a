// The KOB reader over archives written from the layout: listing, every block
// and encryption method, passwords, split sets joined by header id, and the
// results for damaged records.
#include <gtest/gtest.h>

#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/KobArchive.h"
#include "kestrix/engine/tests/support/KobWriter.h"

using namespace NKestrix;
using namespace NKobFormat;
using namespace EngineTest;
using NArchive::NKob::CInArchive;

namespace {

const std::uint64_t kTime = 0x01D9F00012345670ull; // a local FILETIME

// Makes a file of one unencrypted block. Tests that need a comment, attributes, a password or more
// blocks change the returned layout before writing it.
KobFileLayout File(std::string path, std::uint8_t method, Bytes data)
{
    KobFileLayout file;
    file.path = std::move(path);
    file.localTime = kTime;
    file.blocks.push_back({method, std::move(data)});
    return file;
}

// The result starts as E_FAIL and the archive as null, so a path that cannot be opened comes back
// as a failure. Check the result before using the archive.
struct Opened {
    HRESULT result = E_FAIL;
    TComPtr<CInArchive> archive;
};

// Opens the file as the extractors do: through the open callback's stream.
Opened OpenPath(const std::wstring& path, std::uint32_t maxVolumes = 0)
{
    Opened opened;
    auto callback = MakeObject<COpenCallback>();
    TComPtr<SevenZip::IInStream> stream;
    if (callback->GetStream(path.c_str(), stream.Out()) != S_OK)
        return opened;
    opened.archive = MakeObject<CInArchive>();
    // A limit of 0 means that the caller gave none, and the reader keeps its own.
    if (maxVolumes)
        opened.archive->SetMaxVolumes(maxVolumes);
    // The callback goes in as well as the stream, since it knows the folder of the first file and
    // can open the other volumes of a set.
    opened.result = opened.archive->Open(stream.Get(), nullptr, callback.Get());
    return opened;
}

// Opens from memory without a callback, so there is no folder to search for volumes. The reader is
// released on return, and the result code is all that comes back.
HRESULT OpenBytes(const Bytes& bytes)
{
    auto archive = MakeObject<CInArchive>();
    auto stream = MakeObject<CMemoryInStream>(bytes);
    return archive->Open(stream.Get(), nullptr, nullptr);
}

// The archive stores local time and the reader reports UTC. The expected value is computed with
// the zone of the machine running the test, because a fixed number would hold in one zone only.
FILETIME Utc(std::uint64_t local)
{
    FILETIME in{DWORD(local), DWORD(local >> 32)};
    FILETIME out;
    ::LocalFileTimeToFileTime(&in, &out);
    return out;
}

} // namespace

// The order of the layout fixes the item indexes used below: 0 to 4 are the single-method files, 5
// is mixed.bin, 6 is the folder and 7 to 11 are the encrypted copies.
TEST(KobArchive, ListsAndExtractsEveryMethodAndEncryption)
{
    KobArchiveLayout layout;
    // The bytes are the UTF-8 form of three Hangul syllables, compared further down with their
    // UTF-16 form.
    layout.archiveComment = "archive \xEC\xBD\x94\xEB\xA9\x98\xED\x8A\xB8";
    const Bytes text = TextBytes(150000, 4);
    const Bytes random = PatternBytes(40000, 5);
    layout.files.push_back(File("docs/stored.bin", kMethodStore, random));
    layout.files.push_back(File("docs/deflate.txt", kMethodDeflate, text));
    layout.files.push_back(File("bzip2.txt", kMethodBzip2, text));
    layout.files.push_back(File("kerv.txt", kMethodKerv, text));
    layout.files.push_back(File("lzma.txt", kMethodLzma, text));
    layout.files.back().comment = "item comment";
    layout.files.back().attributes = kAttributeReadOnly | kAttributeHidden | kAttributeSystem;
    // Several blocks of different methods in one file.
    KobFileLayout mixed = File("mixed.bin", kMethodLzma, Bytes(text.begin(), text.begin() + 70000));
    // The first 70,000 bytes go through LZMA and the other 80,000 through Deflate, so the reader
    // must change decoders within one file and still give the 150,000 bytes in order.
    mixed.blocks.push_back({kMethodDeflate, Bytes(text.begin() + 70000, text.end())});
    layout.files.push_back(mixed);
    KobFileLayout folder;
    folder.path = "docs";
    folder.localTime = kTime;
    folder.attributes = kAttributeFolder;
    layout.files.push_back(folder);
    // Every encryption over an LZMA block followed by a Deflate block, so the
    // key stream runs on from one block to the next.
    for (std::uint8_t encryption : {kEncryptZip, kEncryptAes128, kEncryptAes256, kEncryptLea128, kEncryptLea256}) {
        // Each copy has the same contents as mixed.bin, so a wrong output among these items points
        // to the decryption and not to the block methods.
        KobFileLayout secret = mixed;
        secret.path = "secret" + std::to_string(encryption) + ".bin";
        secret.encryption = encryption;
        secret.password = "pass word";
        layout.files.push_back(secret);
    }

    TempFolder folderOnDisk(L"kob-methods");
    Opened opened = OpenPath(folderOnDisk.Write(L"all.kob", KobArchive(layout)));
    ASSERT_EQ(opened.result, S_OK);
    // This pointer is borrowed; the reader stays alive through opened, which has to outlast every
    // use below.
    SevenZip::IInArchive* archive = opened.archive.Get();
    ASSERT_EQ(ItemCount(archive), layout.files.size());

    // The archive was written with forward slashes, and the reader hands out Windows separators.
    EXPECT_EQ(StringProperty(archive, 0, SevenZip::kpidPath), L"docs\\stored.bin");
    EXPECT_EQ(NumberProperty(archive, 1, SevenZip::kpidSize), text.size());
    // A stored block is not compressed, so the packed size equals the data length.
    EXPECT_EQ(NumberProperty(archive, 0, SevenZip::kpidPackSize), random.size());
    EXPECT_EQ(StringProperty(archive, 4, SevenZip::kpidComment), L"item comment");
    // The attribute bits of the format are translated to the Windows ones; the flags written and
    // the flags read are different constants.
    EXPECT_EQ(NumberProperty(archive, 4, SevenZip::kpidAttrib),
              std::uint64_t(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_TRUE(BoolProperty(archive, 6, SevenZip::kpidIsDir));
    EXPECT_FALSE(BoolProperty(archive, 5, SevenZip::kpidIsDir));
    const FILETIME time = TimeProperty(archive, 2, SevenZip::kpidMTime);
    const FILETIME expected = Utc(kTime);
    EXPECT_EQ(CompareFileTime(&time, &expected), 0);
    EXPECT_TRUE(BoolProperty(archive, 7, SevenZip::kpidEncrypted));
    EXPECT_FALSE(BoolProperty(archive, 1, SevenZip::kpidEncrypted));

    PROPVARIANT value;
    PropVariantInit(&value);
    ASSERT_EQ(archive->GetArchiveProperty(SevenZip::kpidComment, &value), S_OK);
    EXPECT_EQ(std::wstring(value.bstrVal), L"archive \xCF54\xBA58\xD2B8"); // Hangul
    PropVariantClear(&value);
    // An unsupported id leaves the variant as it was.
    value.vt = VT_UI4;
    // The variant is filled by hand with 77, so any write by the failing call would show. A caller
    // must not expect the value to be cleared when the id is not supported.
    value.ulVal = 77;
    EXPECT_EQ(archive->GetProperty(0, SevenZip::kpidSymLink, &value), kPropertyNotSupported);
    EXPECT_EQ(value.ulVal, 77u);

    // Five passwords are supplied, one for each encrypted item.
    const ExtractRun run = ExtractAll(archive, std::vector<std::wstring>(5, L"pass word"));
    EXPECT_EQ(run.result, S_OK);
    ASSERT_EQ(run.results.size(), layout.files.size());
    for (std::size_t i = 0; i < layout.files.size(); ++i) {
        SCOPED_TRACE(layout.files[i].path);
        EXPECT_EQ(run.results[i], SevenZip::kResultOk);
        // The expected output is the blocks of the file joined in order. The folder has no blocks,
        // so its output must be empty.
        Bytes whole;
        for (const KobBlockLayout& block : layout.files[i].blocks)
            whole.insert(whole.end(), block.data.begin(), block.data.end());
        EXPECT_TRUE(run.outputs[i] == whole);
    }
    // Each encrypted item keeps the password it was opened with.
    EXPECT_EQ(run.passwordRequests, 5u);
}

// The plain item comes last on purpose: it shows whether a run goes on after failed items and
// whether any decryption state is carried over into an item that needs none.
TEST(KobArchive, PasswordsWrongMissingAndCancelled)
{
    KobArchiveLayout layout;
    for (std::uint8_t encryption : {kEncryptZip, kEncryptAes256, kEncryptLea128}) {
        KobFileLayout secret = File("secret" + std::to_string(encryption), kMethodDeflate, TextBytes(5000));
        secret.encryption = encryption;
        secret.password = "right";
        layout.files.push_back(secret);
    }
    layout.files.push_back(File("plain", kMethodStore, TextBytes(100)));
    auto archive = MakeObject<CInArchive>();
    auto stream = MakeObject<CMemoryInStream>(KobArchive(layout));
    ASSERT_EQ(archive->Open(stream.Get(), nullptr, nullptr), S_OK);

    // Wrong for every item: each reports 9; the plain item after them is
    // decoded without decryption.
    ExtractRun wrong = ExtractAll(archive.Get(), {L"wrong", L"wrong", L"wrong"});
    EXPECT_EQ(wrong.results, (std::vector<std::int32_t>{9, 9, 9, 0}));
    // The wrong password was forgotten: the next run asks again.
    ExtractRun right = ExtractAll(archive.Get(), {L"right", L"right", L"right"});
    EXPECT_EQ(right.results, (std::vector<std::int32_t>{0, 0, 0, 0}));
    // Three requests show that nothing from the failed run was kept, and also that a password
    // accepted for one item is not tried on the next.
    EXPECT_EQ(right.passwordRequests, 3u);
    // Cached now: no prompt at all.
    ExtractRun cached = ExtractAll(archive.Get());
    EXPECT_EQ(cached.results, (std::vector<std::int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(cached.passwordRequests, 0u);

    // A new reader is needed here, because the first one now holds the right passwords and would
    // not ask.
    auto fresh = MakeObject<CInArchive>();
    ASSERT_EQ(fresh->Open(stream.Get(), nullptr, nullptr), S_OK);
    // Cancelling ends the whole run with kCancelled before any item has a result, not even the
    // plain one, which needs no password.
    ExtractRun cancelled = ExtractAll(fresh.Get(), {}, kCancelled);
    EXPECT_EQ(cancelled.result, kCancelled);
    EXPECT_TRUE(cancelled.results.empty());
    // Any other failure of the password request counts against the item alone: E_FAIL gives 9 for
    // the three encrypted items and the plain one is still extracted.
    ExtractRun refused = ExtractAll(fresh.Get(), {}, E_FAIL);
    EXPECT_EQ(refused.results, (std::vector<std::int32_t>{9, 9, 9, 0}));
}

// Each case changes one spot in a good archive and checks the code from Open. The three outcomes
// must stay apart: not this format, damaged headers, and a file that ends too early.
TEST(KobArchive, DamagedRecordsGiveTheirResults)
{
    KobArchiveLayout layout;
    layout.files.push_back(File("a.txt", kMethodDeflate, TextBytes(3000)));
    const Bytes good = KobArchive(layout);
    // The undamaged archive must open first, otherwise the cases below could fail for a reason of
    // their own.
    ASSERT_EQ(OpenBytes(good), S_OK);
    const std::size_t header = kArchiveHeaderSize + 4; // archive header and its end marker
    const std::size_t nameExtra = header + 16;          // after the file header
    // Counted back from the end of the archive: 4 bytes of end marker, then the compressed data,
    // then the 22 bytes of the block header. The header's own end marker is its last 4 bytes,
    // which is why one case below changes offset 18.
    const std::size_t blockHeader = good.size() - 4 - 22 - RawDeflate(TextBytes(3000)).size();

    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        HRESULT expected;
    } cases[] = {
        // Only a file without the signature is left to other readers; after
        // it, whatever breaks is a damaged KOB.
        {"not KOBA", [](Bytes& b) { b[0] = 'X'; }, S_FALSE},
        {"unknown header extra", [&](Bytes& b) { b[kArchiveHeaderSize] ^= 1; }, kArchiveHeadersDamaged},
        {"extra flag not 0", [&](Bytes& b) { b[nameExtra + 4] = 1; }, kArchiveHeadersDamaged},
        {"unknown file extra", [&](Bytes& b) { b[nameExtra] ^= 1; }, kArchiveHeadersDamaged},
        {"unknown record", [&](Bytes& b) { b[header] ^= 1; }, kArchiveHeadersDamaged},
        {"block without end marker", [&](Bytes& b) { b[blockHeader + 18] ^= 1; }, kArchiveHeadersDamaged},
        {"no end marker", [](Bytes& b) { b.resize(b.size() - 4); }, kArchiveUnexpectedEnd},
        {"cut in a file header", [&](Bytes& b) { b.resize(header + 8); }, kArchiveUnexpectedEnd},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        // Every case starts from a fresh copy, so the damages do not add up.
        Bytes damaged = good;
        one.damage(damaged);
        EXPECT_EQ(OpenBytes(damaged), one.expected);
    }

    // Encryption methods 3, 4 and 7 do not exist.
    for (std::uint8_t method : {3, 4, 7}) {
        KobArchiveLayout bad;
        bad.files.push_back(File("s", kMethodStore, TextBytes(10)));
        // The archive is written with a valid method first and the single byte is patched
        // afterwards, so the rest of the record stays well formed and the method alone can cause
        // the failure.
        bad.files[0].encryption = kEncryptZip;
        bad.files[0].password = "p";
        Bytes bytes = KobArchive(bad);
        // The method byte follows the encryption extra's header.
        for (std::size_t i = 0; i + 4 < bytes.size(); ++i)
            if (bytes[i] == 0x0F && bytes[i + 1] == 0x47 && bytes[i + 2] == 0xD1 && bytes[i + 3] == 0x08) {
                // The four signature bytes sit at i to i + 3 and three more header bytes follow,
                // which puts the method at i + 7.
                bytes[i + 7] = method;
                break;
            }
        // The cast makes a failure print the number; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(OpenBytes(bytes), kArchiveHeadersDamaged) << int(method);
    }
}

// Five files with one condition each: no blocks for a claimed length, more data than claimed, an
// unknown method, a wrong checksum and a truly empty file. A bad file must not affect the results
// of those after it.
TEST(KobArchive, BlocksMustMakeUpTheFileLength)
{
    KobArchiveLayout layout;
    KobFileLayout noBlocks;
    noBlocks.path = "claims ten bytes";
    noBlocks.length = 10;
    layout.files.push_back(noBlocks);
    KobFileLayout tooMuch = File("claims less", kMethodStore, TextBytes(100));
    // The block holds 100 bytes but the header claims 50, so the data runs past the declared
    // length and the item is a data error.
    tooMuch.length = 50;
    layout.files.push_back(tooMuch);
    KobFileLayout badBlock = File("unknown method", kMethodStore, TextBytes(100));
    layout.files.push_back(badBlock);
    KobFileLayout badCrc = File("bad crc", kMethodKerv, TextBytes(1000));
    badCrc.blocks[0].badCrc = true;
    layout.files.push_back(badCrc);
    KobFileLayout empty;
    empty.path = "empty";
    layout.files.push_back(empty);

    Bytes bytes = KobArchive(layout);
    // Method 9 for the third file's block.
    std::size_t found = 0;
    // The first file has no block, so the third file's block is the second match. The counter
    // comes last in the condition and goes up only on a full signature match; it equals 2 just
    // once, so no later block is changed.
    for (std::size_t i = 0; i + 4 < bytes.size(); ++i)
        if (bytes[i] == 0x13 && bytes[i + 1] == 0x0C && bytes[i + 2] == 0xB5 && bytes[i + 3] == 0x02 && ++found == 2)
            bytes[i + 4] = 9;
    auto archive = MakeObject<CInArchive>();
    auto stream = MakeObject<CMemoryInStream>(bytes);
    // Listing still succeeds, because lengths, methods and checksums of blocks are judged during
    // extraction and not while opening.
    ASSERT_EQ(archive->Open(stream.Get(), nullptr, nullptr), S_OK);
    const ExtractRun run = ExtractAll(archive.Get());
    EXPECT_EQ(run.results, (std::vector<std::int32_t>{SevenZip::kResultUnexpectedEnd, SevenZip::kResultDataError,
                                                      SevenZip::kResultUnsupportedMethod, SevenZip::kResultCrcError,
                                                      SevenZip::kResultOk}));
    // The missing data is not made up: the output stays empty instead of being padded to ten
    // bytes.
    EXPECT_TRUE(run.outputs[0].empty());
}

// One reader scans the archive and passes its file list to a second reader, which can then open
// the same bytes without scanning them again.
TEST(KobArchive, GivenFileArraySkipsTheScan)
{
    KobArchiveLayout layout;
    layout.files.push_back(File("one", kMethodStore, TextBytes(300)));
    layout.files.push_back(File("two", kMethodDeflate, TextBytes(3000)));
    const Bytes bytes = KobArchive(layout);
    auto first = MakeObject<CInArchive>();
    auto stream = MakeObject<CMemoryInStream>(bytes);
    ASSERT_EQ(first->Open(stream.Get(), nullptr, nullptr), S_OK);
    TComPtr<IFileArray> array;
    ASSERT_EQ(first->CopyFileArray(array.Out()), S_OK);

    // The records after the header are unreadable now; the worker's reader
    // takes the given list and never reads them.
    Bytes damaged = bytes;
    // Every bit of the first byte after the archive header and its end marker is flipped, so a
    // scan would fail on the first record.
    damaged[kArchiveHeaderSize + 4] ^= 0xFF;
    auto worker = MakeObject<CInArchive>();
    // The list has to be set before Open, since Open is where the scan would otherwise take place.
    ASSERT_EQ(worker->SetFileArray(array.Get()), S_OK);
    auto damagedStream = MakeObject<CMemoryInStream>(damaged);
    ASSERT_EQ(worker->Open(damagedStream.Get(), nullptr, nullptr), S_OK);
    ASSERT_EQ(ItemCount(worker.Get()), 2u);
    EXPECT_EQ(StringProperty(worker.Get(), 1, SevenZip::kpidPath), L"two");
    // The list replaces the headers only; the block data still comes from the worker's own stream,
    // and that part was left intact.
    EXPECT_EQ(ExtractAll(worker.Get()).results[1], SevenZip::kResultOk);

    auto tar = MakeObject<TPackedFileArray<long>>();
    // An array with another element type is refused, and the reader keeps the list it already has,
    // as the count below shows.
    EXPECT_EQ(worker->AttachFileArray(tar.Get()), E_INVALIDARG);
    EXPECT_EQ(ItemCount(worker.Get()), 2u);
}

// The volumes are found by the ids in their headers, so the file names here follow no pattern and
// an unrelated text file lies among them. The set is cut inside records, which the reader can only
// parse if it sees the volumes as one stream.
TEST(KobVolumes, JoinsVolumesByHeaderIdWhateverTheirNames)
{
    KobArchiveLayout layout;
    layout.solid = true;
    const Bytes big = TextBytes(200000, 9);
    layout.files.push_back(File("first.txt", kMethodDeflate, TextBytes(2000, 1)));
    layout.files.push_back(File("big.txt", kMethodLzma, big));
    layout.files.push_back(File("last.txt", kMethodStore, TextBytes(500, 2)));
    const Bytes records = KobRecords(layout);
    // The first cut falls inside the second file's header record, the second
    // inside its LZMA block.
    std::size_t firstFileEnd = 0;
    // The search starts at 1 to pass over the signature of the first file at offset 0. The first
    // match is therefore the start of the second file's header, which is also the end of the first
    // file.
    for (std::size_t i = 1, seen = 0; i + 4 < records.size(); ++i)
        if (records[i] == 0xE3 && records[i + 1] == 0x90 && records[i + 2] == 0x85 && records[i + 3] == 0x0A &&
            ++seen == 1) {
            firstFileEnd = i;
            break;
        }
    ASSERT_GT(firstFileEnd, 0u);
    // Ten bytes on is still inside that header, and 2,000 bytes on is inside the compressed data
    // after it.
    const std::vector<std::size_t> cuts = {firstFileEnd + 10, firstFileEnd + 2000};
    const std::vector<std::uint32_t> ids = {0x111, 0x222, 0x333};
    const std::vector<Bytes> volumes = KobVolumes(layout, cuts, ids);

    TempFolder folder(L"kob-volumes");
    const std::wstring first = folder.Write(L"set.kob", volumes[0]);
    folder.Write(L"zz unrelated.bin", volumes[2]);
    const std::wstring second = folder.Write(L"a-second.dat", volumes[1]);
    // This file is not a KOB volume, and the search through the folder must pass over it without
    // failing.
    folder.Write(L"notes.txt", TextBytes(30));

    Opened opened = OpenPath(first);
    ASSERT_EQ(opened.result, S_OK);
    EXPECT_EQ(opened.archive->VolumeCount(), 3u);
    EXPECT_TRUE(opened.archive->Solid());
    const ExtractRun run = ExtractAll(opened.archive.Get());
    EXPECT_EQ(run.results, (std::vector<std::int32_t>{0, 0, 0}));
    // The big file begins in the first volume and ends in the third, so equal contents prove that
    // the parts were joined in the right order.
    EXPECT_TRUE(run.outputs[1] == big);
    EXPECT_TRUE(run.outputs[2] == layout.files[2].blocks[0].data);

    // A later volume is recognised as such and gets its own result, so a caller can tell it from a
    // damaged archive.
    EXPECT_EQ(OpenPath(second).result, kNotFirstVolume);

    // The last volume missing.
    opened.archive.Reset();
    ::DeleteFileW(folder.Path(L"zz unrelated.bin").c_str());
    // The first two volumes are still there, but the id 0x333 named by the second can no longer be
    // found. The reader was released before the deletion because it may hold the file open.
    EXPECT_EQ(OpenPath(first).result, kVolumeNotFound);
}

// A chain is followed by ids taken from the files, so the reader needs its own ways to stop: one
// for an id that leads back to a volume already used, and one for a chain longer than the limit.
TEST(KobVolumes, CyclicAndOverlongChainsFailPromptly)
{
    KobArchiveLayout layout;
    layout.files.push_back(File("a", kMethodStore, TextBytes(3000)));
    const std::vector<Bytes> volumes = KobVolumes(layout, {100, 200}, {0x10, 0x20, 0x30});
    TempFolder folder(L"kob-chains");
    const std::wstring first = folder.Write(L"v1.kob", volumes[0]);
    folder.Write(L"v2.kob", volumes[1]);
    // The third volume names the second as its next: 0x20 -> 0x30 -> 0x20.
    Bytes cyclic = volumes[2];
    // Changing this one byte is enough, because the id 0x20 fits into the lowest byte of the
    // next-volume field.
    cyclic[kArchiveHeaderSize + 11] = 0x20;
    folder.Write(L"v3.kob", cyclic);
    EXPECT_EQ(OpenPath(first).result, kArchiveHeadersDamaged);

    folder.Write(L"v3.kob", volumes[2]);
    // With the proper third volume back in place the same set opens, so the failure above came
    // from the cycle alone.
    EXPECT_EQ(OpenPath(first).result, S_OK);
    // The set needs three volumes and the limit is two, so a sound chain is refused as well.
    EXPECT_EQ(OpenPath(first, 2).result, kArchiveHeadersDamaged);
}

// 10,000 mutations in four parts that ctest runs side by side.
class KobMutations : public testing::TestWithParam<std::uint32_t> {};

// Changed copies of one archive are opened and must neither crash nor hang; a failed open is an
// expected outcome. The archive holds every block method and one encrypted file, so the changes
// can reach each decoder.
TEST_P(KobMutations, NeverCrashOrHang)
{
    KobArchiveLayout layout;
    layout.archiveComment = "comment";
    for (std::uint8_t method : {kMethodStore, kMethodDeflate, kMethodBzip2, kMethodKerv, kMethodLzma})
        layout.files.push_back(File("f" + std::to_string(method), method, TextBytes(600, method)));
    KobFileLayout secret = File("zip", kMethodDeflate, TextBytes(300));
    // An encrypted item brings the encryption record into the archive, so the changes can fall
    // there as well.
    secret.encryption = kEncryptZip;
    secret.password = "pass word";
    layout.files.push_back(secret);
    // The reader is made by a factory function, so the mutation run can create new ones as it
    // needs them and does not depend on this class.
    const std::uint32_t opened = RunMutations(
        KobArchive(layout), 2500, GetParam(), [] { return TComPtr<SevenZip::IInArchive>(new CInArchive()); }, 1 << 20);
    // More than 25 of the 2,500 must still open, about one in a hundred. Otherwise the run would
    // mostly test the early refusal of broken headers.
    EXPECT_GT(opened, 25u);
}

// Each seed becomes a test of its own with 2,500 mutations, 10,000 in all. The seeds are fixed, so
// a failing part can be run again by itself.
INSTANTIATE_TEST_SUITE_P(Seeds, KobMutations, testing::Values(0x4B0B1u, 0x4B0B2u, 0x4B0B3u, 0x4B0B4u));
