// Archives made by Debian's zip, 7-Zip and Python's zipfile, read through the
// plug-in's exports with the engine's records and a file device.

#include "support/ZipTestSupport.h"

#include "plugins/formats/Zip/ZipNames.h"

#include "crypto/CryptorAes.h"
#include "crypto/CryptorKeyBaseXor.h"

#include <LzmaDec.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>
#include <string>
#include <random>

using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using ZipTest::FixturePath;
using ZipTest::Files;
using ZipTest::OpenedArchive;
using ZipTest::Plugin;

namespace {

constexpr Base::ResultWord kEntryRead = 0x2000501;
// Open's answer for an archive whose directory can't be used. The list must then come from
// ReStoreArchive, so the tests that accept this word call that instead of going straight to Scan.
constexpr Base::ResultWord kNeedsRestore = 0x2000401;

// Runs a manifest name through the same two steps whose result the listing must show. A fault
// inside those steps would change both sides alike, so their rules are pinned with literal names
// in HostileNamesComeOutNeutralised.
std::wstring Expected(const std::wstring& stored)
{
    return Common::Helper::MakeSafeEntryPath(Zip::PrepareEntryPath(stored).c_str());
}

// Compares by position, so the manifest must hold the entries in the archive's own order. A
// failing ASSERT leaves this helper but not the test that called it.
void ExpectListingMatchesManifest(OpenedArchive& archive, const std::wstring& path)
{
    const std::vector<ZipTest::ManifestEntry> expected = ZipTest::ReadManifest(path);
    // The counts have to agree before the loop, which uses one index for both lists.
    ASSERT_EQ(archive.Entries().GetCount(), expected.size());
    for (std::uint32_t i = 0; i < expected.size(); ++i) {
        FileInfo entry = archive.Entry(i);
        SCOPED_TRACE(expected[i].name);
        // A null path must stop here, because building a std::wstring from a null pointer is
        // undefined.
        ASSERT_NE(entry.GetPath(), nullptr);
        EXPECT_EQ(std::wstring(entry.GetPath()), Expected(expected[i].name));
        EXPECT_EQ(static_cast<std::uint64_t>(entry.GetOriginalSize()), expected[i].size);
        EXPECT_EQ(entry.GetCrc(), expected[i].crc);
        EXPECT_EQ(entry.GetWriteTime(), expected[i].time);
        EXPECT_EQ(entry.IsFolder(), expected[i].folder);
        // The stored index must equal the list position: the tests pass list positions to
        // SeekRealDataOffset and ReadStored.
        EXPECT_EQ(entry.GetEntryIndex(), i);
    }
}

class Listing : public ::testing::TestWithParam<const wchar_t*> {};

// Takes a fixture the whole way: CheckHeader claims it, Open reads it, Scan goes through the
// entries, and then the list is held against the manifest beside the file.
TEST_P(Listing, NamesSizesTimesAndCrcsMatchWhatZipfileReports)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    const std::wstring path = FixturePath(GetParam());
    Files files({path});
    EXPECT_EQ(plugin.Linker().CheckHeader(plugin.Instance(), files.Table(), 1, 0x800000), 1u);
    // Declared after the plug-in and the files, so it is destroyed before both. Keep that order,
    // as it works on the instance and the device table they own.
    OpenedArchive archive(plugin, files.Table());
    ASSERT_EQ(archive.Open(), 1u);
    EXPECT_STREQ(archive.Archive().GetStepScript(), L"[01]");
    // The same word ends the scan after a restore, in
    // ArchiveWithoutItsDirectoryIsRestoredWithEveryWholeEntry.
    EXPECT_EQ(archive.Scan(), 0x301u);
    ExpectListingMatchesManifest(archive, path);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Listing,
                         ::testing::Values(L"zip_store.zip", L"zip_deflate.zip", L"zip_crypt.zip", L"zip_comment.zip",
                                           L"7z_aes128.zip", L"7z_aes192.zip", L"7z_aes256.zip", L"7z_bzip2.zip",
                                           L"7z_lzma.zip", L"py_utf8.zip", L"py_zip64.zip", L"py_comment.zip",
                                           L"py_descriptor.zip", L"py_empty.zip", L"py_many.zip", L"sfx_raw.exe",
                                           L"sfx_adjusted.exe"),
                         FormatTest::FileParamName);

// One fixture entry and what it must report. Crypt type 0 is no encryption, 1 the traditional
// cipher with its 12-byte header, and 2, 3 and 4 are AES with 128, 192 and 256 bits. An AES header
// is the salt, half the key length, plus a 2-byte verifier: 128 bits give 8 + 2 = 10, 192 give 12
// + 2 = 14, 256 give 16 + 2 = 18. The AES trailer is the 10-byte authentication code.
struct MethodCase {
    const wchar_t* archive;
    const wchar_t* path;
    const wchar_t* method;
    std::int32_t cryptType;
    std::uint32_t headerLength;
    std::uint32_t trailerLength;
};

class Methods : public ::testing::TestWithParam<MethodCase> {};

// The method and crypt type an entry lists with, and the crypt header and
// authentication code the plug-in hands over once it has found the data.
TEST_P(Methods, EntryCarriesItsMethodCryptTypeHeaderAndTrailer)
{
    const MethodCase& c = GetParam();
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    Files files({FixturePath(c.archive)});
    OpenedArchive archive(plugin, files.Table());
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    const std::int32_t index = archive.Entries().FindByPath(c.path);
    // The index is signed, and a negative one has to end the test here: the casts below would turn
    // -1 into 4294967295.
    ASSERT_GE(index, 0);
    FileInfo entry = archive.Entry(static_cast<std::uint32_t>(index));
    // An AES entry is expected to list the compression beneath the encryption, Deflate in these
    // fixtures, while the crypt type alone tells of the AES.
    EXPECT_STREQ(entry.GetMethodName(), c.method);
    EXPECT_EQ(entry.GetCryptType(), c.cryptType);
    // The header and trailer lengths are read after this call, because it is what locates the data
    // and fills them in. The entry was fetched before it, so the test also relies on a FileInfo
    // showing what is later written to its record.
    ASSERT_EQ(plugin.Linker().SeekRealDataOffset(plugin.Instance(), static_cast<std::uint32_t>(index)), 1u);
    EXPECT_EQ(entry.GetCryptHeaderLength(), c.headerLength);
    EXPECT_EQ(entry.GetCryptTrailerLength(), c.trailerLength);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Methods,
                         ::testing::Values(MethodCase{L"zip_store.zip", L"a.txt", L"Store", 0, 0, 0},
                                           MethodCase{L"zip_deflate.zip", L"a.txt", L"Deflate", 0, 0, 0},
                                           MethodCase{L"7z_bzip2.zip", L"a.txt", L"BZ2", 0, 0, 0},
                                           MethodCase{L"7z_lzma.zip", L"a.txt", L"LZMA", 0, 0, 0},
                                           MethodCase{L"zip_crypt.zip", L"a.txt", L"Deflate", 1, 12, 0},
                                           MethodCase{L"7z_aes128.zip", L"a.txt", L"Deflate", 2, 10, 10},
                                           MethodCase{L"7z_aes192.zip", L"a.txt", L"Deflate", 3, 14, 10},
                                           MethodCase{L"7z_aes256.zip", L"a.txt", L"Deflate", 4, 18, 10}),
                         [](const ::testing::TestParamInfo<MethodCase>& info) {
                             // The index keeps the names unique, which GoogleTest requires: four
                             // cases have crypt type 0 and become 0_crypt0 to 3_crypt0, followed
                             // by 4_crypt1.
                             return std::to_string(info.index) + "_crypt" + std::to_string(info.param.cryptType);
                         });

// The crypt header the plug-in hands over lets the cryptors test the
// password: the traditional check byte from the CRC or the time, the AES verifier.
TEST(Passwords, CryptHeadersAcceptTheRightPasswordAndRefuseAWrongOne)
{
    const struct {
        const wchar_t* archive;
        std::int32_t cryptType;
    } cases[] = {{L"zip_crypt.zip", 1}, {L"7z_aes128.zip", 2}, {L"7z_aes192.zip", 3}, {L"7z_aes256.zip", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        Plugin plugin;
        ASSERT_TRUE(plugin.Loaded());
        Files files({FixturePath(c.archive)});
        OpenedArchive archive(plugin, files.Table());
        ASSERT_EQ(archive.Open(), 1u);
        archive.Scan();
        // Has to come before the crypt header is used below, since the seek is what hands it over.
        ASSERT_EQ(plugin.Linker().SeekRealDataOffset(plugin.Instance(), 0), 1u);
        FileInfo entry = archive.Entry(0);
        // The traditional cipher tests one byte, so one wrong password in 256
        // passes: of three wrong ones at least two must fail.
        int wrongAccepted = 0;
        // The first password is the right one. All four have six characters, matching the length 6
        // given to InitWithPassword; one of another length would need that argument changed too.
        for (const wchar_t* password : {L"secret", L"wrong!", L"badpwd", L"nopass"}) {
            // A new decryptor for each password, so no key state from one attempt can affect the
            // next.
            std::unique_ptr<Common::DeCryptor> decryptor;
            if (c.cryptType == 1)
                decryptor = std::make_unique<Common::DeCryptorKeyBaseXor>();
            else
                decryptor = std::make_unique<Common::DeCryptorAes>();
            // One class serves the three AES strengths, so the type has to be set before the
            // password is turned into keys.
            decryptor->SetType(static_cast<std::uint32_t>(c.cryptType));
            // The check value, like the check word below, matters to the traditional cipher alone.
            // AES is given 0 for both, as its verifier lies in the crypt header.
            ASSERT_TRUE(Base::IsSuccess(decryptor->InitWithPassword(
                password, 6, c.cryptType == 1 ? entry.GetCheckValue() : 0, entry.GetCryptHeader(),
                entry.GetCryptHeaderLength(), entry.GetCheckSource())));
            const bool matched = decryptor->PasswordMatched(c.cryptType == 1 ? entry.GetCheckWord() : 0) != 0;
            if (std::wstring(password) == L"secret")
                EXPECT_TRUE(matched);
            else
                wrongAccepted += matched ? 1 : 0;
        }
        // One chance match is allowed for the traditional cipher and none for AES, whose 2-byte
        // verifier lets a wrong password through about once in 65536.
        EXPECT_LE(wrongAccepted, c.cryptType == 1 ? 1 : 0);
    }
}

TEST(Data, StoredEntryDataIsFoundBehindItsLocalHeader)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    for (const wchar_t* name : {L"zip_store.zip", L"sfx_raw.exe"}) {
        SCOPED_TRACE(name);
        Files files({FixturePath(name)});
        OpenedArchive archive(plugin, files.Table());
        ASSERT_EQ(archive.Open(), 1u);
        archive.Scan();
        std::vector<std::uint8_t> data;
        ASSERT_EQ(archive.ReadStored(0, data), 1u);
        // Stored data equals the source file byte for byte, so the first fixture is compared in
        // full. For the self-extractor the length is checked against the entry's packed size.
        if (std::wstring(name) == L"zip_store.zip")
            EXPECT_EQ(data, ZipTest::ReadWholeFile(FixturePath(L"src\\a.txt")));
        else
            EXPECT_EQ(data.size(), static_cast<std::size_t>(archive.Entry(0).GetPackedSize()));
    }
}

// ZIP's 4-byte prefix in front of an LZMA stream is the format's: what the
// plug-in points the engine at is the stream the LZMA coder reads.
TEST(Data, LzmaEntryDataBeginsWithTheCodersProperties)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    Files files({FixturePath(L"7z_lzma.zip")});
    OpenedArchive archive(plugin, files.Table());
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    const std::int32_t index = archive.Entries().FindByPath(L"a.txt");
    ASSERT_GE(index, 0);
    std::vector<std::uint8_t> stored;
    ASSERT_EQ(archive.ReadStored(static_cast<std::uint32_t>(index), stored), 1u);
    const std::vector<std::uint8_t> expected = ZipTest::ReadWholeFile(FixturePath(L"src\\a.txt"));
    // More than the 5 property bytes must be there, or the unsigned subtraction of LZMA_PROPS_SIZE
    // below would wrap to a huge length.
    ASSERT_GT(stored.size(), 5u);
    std::vector<std::uint8_t> decoded(expected.size());
    // Both lengths go in as buffer sizes and come back as the bytes written and consumed, so they
    // can't be constants.
    SizeT decodedLength = decoded.size();
    SizeT packedLength = stored.size() - LZMA_PROPS_SIZE;
    ELzmaStatus status;
    ISzAlloc alloc = {[](void*, size_t size) { return std::malloc(size); }, [](void*, void* p) { std::free(p); }};
    // The properties are the first 5 bytes and the stream starts right behind them. Had the 4-byte
    // ZIP prefix been left in, the coder would take it for properties. LZMA_FINISH_ANY lets
    // decoding stop once the output is full, without asking for an end mark.
    ASSERT_EQ(LzmaDecode(decoded.data(), &decodedLength, stored.data() + LZMA_PROPS_SIZE, &packedLength, stored.data(),
                         LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &alloc),
              SZ_OK);
    // The whole buffer is compared, so a decode that stopped early shows up as the zeros the
    // vector was created with.
    EXPECT_TRUE(decoded == expected);
}

// A split set: name.zip is item 0, name.z01 item 1 and on; data crosses volumes.
TEST(Split, EntriesOfASplitSetListAndTheirDataCrossesVolumes)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    // The .zip file is the last volume of the set but must be item 0, so it goes in first and the
    // numbered volumes follow.
    std::vector<std::wstring> volumes = {FixturePath(L"zip_split.zip")};
    // Collects volumes up to the first gap: with z01 and z02 present and z03 absent, the list has
    // three items. The fixed "z0" in the name limits this to nine numbered volumes.
    for (int n = 1; n <= 9; ++n) {
        const std::wstring path = FixturePath(L"zip_split.z0" + std::to_wstring(n));
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            break;
        volumes.push_back(path);
    }
    // At least two numbered volumes are needed beside the .zip; a missing fixture would otherwise
    // leave a set too small to test the crossing.
    ASSERT_GE(volumes.size(), 3u);
    Files files(volumes);
    OpenedArchive archive(plugin, files.Table());
    ASSERT_EQ(archive.Open(), 1u);
    EXPECT_EQ(archive.Archive().IsSplit(), 1u);
    EXPECT_EQ(archive.Archive().GetVolumeCount(), volumes.size());
    archive.Scan();
    ASSERT_EQ(archive.Entries().GetCount(), 2u);
    EXPECT_STREQ(archive.Entry(0).GetPath(), L"big.bin");
    // The first entry begins in name.z01, the set's first volume in order of data, and that is
    // item 1 because the .zip holds number 0.
    EXPECT_EQ(archive.Entry(0).GetStartVolume(), 1);
    std::vector<std::uint8_t> data;
    ASSERT_EQ(archive.ReadStored(0, data), 1u);
    EXPECT_EQ(data, ZipTest::ReadWholeFile(FixturePath(L"src\\big.bin")));
    // The same vector is passed again, so ReadStored must replace its contents and not append to
    // them.
    ASSERT_EQ(archive.ReadStored(1, data), 1u);
    EXPECT_EQ(data, ZipTest::ReadWholeFile(FixturePath(L"src\\a.txt")));
}

TEST(Comments, ArchiveAndEntryCommentsAreRead)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    {
        Files files({FixturePath(L"zip_comment.zip")});
        OpenedArchive archive(plugin, files.Table());
        ASSERT_EQ(archive.Open(), 1u);
        // Checked without a Scan: the archive's comment has to be there as soon as Open returns.
        // The block then closes this archive before the same plug-in opens the next.
        EXPECT_STREQ(archive.Archive().GetComment(), L"Archive comment");
    }
    Files files({FixturePath(L"py_comment.zip")});
    OpenedArchive archive(plugin, files.Table());
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    EXPECT_STREQ(archive.Archive().GetComment(), L"The archive's own comment");
    EXPECT_STREQ(archive.Entry(0).GetComment(), L"An entry comment");
}

// Detection claims archives by their structure, not by "PK" bytes.
TEST(Detection, ClaimsZipStructuresAndNothingElse)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    // The answer 1 claims the file and 0x2000E00 declines it. A volume on its own and an archive
    // without its directory are still claimed, although Open later answers kNeedsRestore for
    // truncated.zip.
    const struct {
        const wchar_t* name;
        Base::ResultWord answer;
    } cases[] = {
        {L"zip_store.zip", 1},         {L"py_empty.zip", 1},      {L"sfx_raw.exe", 1},
        {L"sfx_adjusted.exe", 1},      {L"zip_split.z01", 1},     {L"truncated.zip", 1},
        {L"notzip_pk.bin", 0x2000E00}, {L"src\\big.bin", 0x2000E00}, {L"notzip_local.bin", 0x2000E00},
        // A local header at the start whose fields are damaged: a damaged ZIP archive.
        {L"damaged_local.zip", 0x2000200},
    };
    for (const auto& c : cases) {
        Files files({FixturePath(c.name)});
        EXPECT_EQ(plugin.Linker().CheckHeader(plugin.Instance(), files.Table(), 1, 0x800000), c.answer) << c.name;
    }
}

// With the directory gone the plug-in asks for a restore and rebuilds the
// list from the local headers, data descriptors included.
TEST(Restore, ArchiveWithoutItsDirectoryIsRestoredWithEveryWholeEntry)
{
    for (const wchar_t* name : {L"truncated.zip", L"descriptor_truncated.zip"}) {
        SCOPED_TRACE(name);
        Plugin plugin;
        ASSERT_TRUE(plugin.Loaded());
        const std::wstring path = FixturePath(name);
        Files files({path});
        OpenedArchive archive(plugin, files.Table());
        // ReStoreArchive continues from an Open that gave this answer, so any other result ends
        // the test before the restore.
        ASSERT_EQ(archive.Open(), kNeedsRestore);
        ASSERT_EQ(plugin.Linker().ReStoreArchive(plugin.Instance()), 1u);
        const std::vector<ZipTest::ManifestEntry> expected = ZipTest::ReadManifest(path);
        ASSERT_EQ(archive.Entries().GetCount(), expected.size());
        for (std::uint32_t i = 0; i < expected.size(); ++i) {
            FileInfo entry = archive.Entry(i);
            EXPECT_EQ(std::wstring(entry.GetPath()), Expected(expected[i].name));
            EXPECT_EQ(static_cast<std::uint64_t>(entry.GetOriginalSize()), expected[i].size);
            EXPECT_EQ(entry.GetCrc(), expected[i].crc);
        }
        // The script ends at once: the list is complete.
        EXPECT_EQ(archive.Scan(), 0x301u);
    }
}

// A lone archive cut inside its directory, its end record gone, is damaged,
// not the first volume of a split set: the device is never asked for a
// name.z01 that does not exist.
std::vector<std::uint32_t> g_openedItems;
// The device table takes a plain function, which a lambda can convert to only if it captures
// nothing. The recorded items and the original function therefore live at namespace scope.
Common::DeviceOpenFunction g_forwardOpen = nullptr;

TEST(Restore, ACutArchiveAsksForNoOtherVolume)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    Files files({FixturePath(L"truncated.zip")});
    // A copy, so that the hook replaces one callback here and leaves the table inside files as it
    // was. It must outlive the archive opened on it below.
    Common::DeviceCallbackTable table = *files.Table();
    g_openedItems.clear();
    // Saved before the slot is overwritten; the other way round the hook would forward to itself
    // without end.
    g_forwardOpen = table.open;
    table.open = [](void* user, std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) -> Base::ResultWord {
        g_openedItems.push_back(item);
        return g_forwardOpen(user, item, mode, handle);
    };
    OpenedArchive archive(plugin, &table);
    EXPECT_EQ(archive.Open(), kNeedsRestore);
    // Without this the loop below would pass on an empty list, even if the hook had not been
    // called at all.
    EXPECT_FALSE(g_openedItems.empty());
    for (std::uint32_t item : g_openedItems)
        EXPECT_EQ(item, 0u);
}

TEST(Names, HostileNamesComeOutNeutralised)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    Files files({FixturePath(L"py_hostile.zip")});
    OpenedArchive archive(plugin, files.Table());
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    // Needs to outlive the expected table, which keeps a pointer into this string.
    const std::wstring longName(255, L'A');
    // Written out as literals and not through Expected, so a change in the cleaning rules fails
    // here. Reserved device names come out with an underscore in front, also when they have an
    // extension, as in _aux.txt.
    const wchar_t* expected[] = {
        L"__\\x", L"__\\x", L"C_\\x", L"server\\share\\x", L"abs", L"_CON", L"dir\\_aux.txt", L"nul_byte",
        longName.c_str(), L"a\\__\\__\\b", L"__\\y",
    };
    ASSERT_EQ(archive.Entries().GetCount(), std::size(expected));
    for (std::uint32_t i = 0; i < std::size(expected); ++i)
        EXPECT_STREQ(archive.Entry(i).GetPath(), expected[i]) << i;
}

TEST(Names, CodePageNamesFollowTheOpenBlocksCodePage)
{
    // Info-ZIP's zip on a UTF-8 system stores names unflagged with a Unicode
    // path field; zipfile flags them. Both come out the same whatever the code page.
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    Files files({FixturePath(L"py_utf8.zip")});
    for (std::uint32_t codePage : {437u, 1252u, 949u}) {
        // Opened anew for every code page, since the page is an argument of Open.
        OpenedArchive archive(plugin, files.Table());
        ASSERT_EQ(archive.Open(codePage), 1u);
        archive.Scan();
        EXPECT_STREQ(archive.Entry(1).GetPath(), L"\u65E5\u672C\u8A9E.txt");
        EXPECT_EQ(archive.Entry(1).GetNameEncoding(), 2);
    }
    // With neither the UTF-8 flag nor a Unicode field the code page decides. In 932 the bytes 82
    // A0 form one character, while in 437 below the single byte 81 is a whole one.
    EXPECT_EQ(Zip::DecodeStoredText("\x82\xA0", false, false, 0, {}, 932).text, L"\u3042");
    EXPECT_EQ(Zip::DecodeStoredText("\x81", false, false, 0, {}, 437).text, L"\u00FC");
}

// Mutated archives open, list and find their entries' data without a crash or a hang.
TEST(Robustness, TenThousandMutationsOpenListAndSeekSafely)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    const std::vector<std::vector<std::uint8_t>> seeds = {
        ZipTest::ReadWholeFile(FixturePath(L"zip_deflate.zip")), ZipTest::ReadWholeFile(FixturePath(L"7z_aes256.zip")),
        ZipTest::ReadWholeFile(FixturePath(L"py_zip64.zip")), ZipTest::ReadWholeFile(FixturePath(L"py_descriptor.zip")),
        ZipTest::ReadWholeFile(FixturePath(L"py_comment.zip"))};
    // A fixed seed gives the same mutations on each run, so a failing round can be repeated.
    std::mt19937 random(20);
    for (int round = 0; round < 10000; ++round) {
        // Copies a seed, so changes don't pile up from round to round. With five seeds, each is
        // used in 2000 of the 10000 rounds.
        std::vector<std::uint8_t> bytes = seeds[round % seeds.size()];
        ASSERT_FALSE(bytes.empty());
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<std::uint8_t>(random());
                break;
            case 1:
                bytes[at] = 0xFF;
                break;
            case 2:
                // Cuts behind the chosen byte, so at least one byte stays and the next random() %
                // bytes.size() can't divide by zero. With 100 bytes and at = 0, one byte is left.
                bytes.resize(at + 1);
                break;
            default:
                // Flips a single bit, which keeps the value close to a valid one.
                bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            }
        }
        ZipTest::MemoryDevice device;
        device.items.push_back(bytes);
        // The answer is ignored, as are those of the restore, the scan and the reads: a mutated
        // archive may be accepted or refused. One plug-in instance takes all the rounds, so
        // anything a bad archive left behind would meet the next.
        plugin.Linker().CheckHeader(plugin.Instance(), device.Table(), 1, 0x800000);
        OpenedArchive archive(plugin, device.Table());
        const Base::ResultWord opened = archive.Open();
        if (opened == kNeedsRestore)
            plugin.Linker().ReStoreArchive(plugin.Instance());
        else if (Base::IsSuccess(opened))
            archive.Scan();
        const std::uint32_t count = archive.Entries().GetCount();
        // At most eight entries are read, so a mutated archive that lists a great many can't
        // stretch the round.
        for (std::uint32_t i = 0; i < count && i < 8; ++i) {
            std::vector<std::uint8_t> data;
            archive.ReadStored(i, data);
        }
    }
}

}  // namespace
