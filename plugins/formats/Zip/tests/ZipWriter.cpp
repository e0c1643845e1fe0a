// Writes archives through the plug-in's exports the way the engine's
// compressor does (header step, entry data, after-data step, directory step)
// for every method and crypt type, reads each back through the plug-in, and
// leaves them in the build's zip-written folder for the host check with
// unzip, 7z and zipfile.

#include "support/ZipTestSupport.h"

#include "common/FileInfo.h"
#include "crypto/CryptorAes.h"
#include "crypto/CryptorKeyBaseXor.h"
#include "crypto/CryptorLea.h"
#include "platform/Checksum.h"
#include "platform/FileAttributes.h"
#include "plugins/formats/Zip/ZipDirectory.h"

#include <LzmaEnc.h>
#include <bzlib.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using Common::Helper::ArchiveInfo;
using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using ZipTest::Files;
using ZipTest::OpenedArchive;
using ZipTest::Plugin;
using ZipTest::WriteCase;

namespace {

// One entry to be written, as the tests describe it. Zero in attributes or writeTime means not
// given, and WriteArchive then puts in its own default, so a test that needs the write time 0
// itself can't ask for it through this struct. The defaults also let rows list just the first few
// members.
struct NewEntry {
    std::wstring name;
    std::string data;
    // Set for a folder, which WriteArchive treats apart: it gets no block, no crypt type and no
    // data. The data of such an entry is left empty, since the read-back tests compare the stored
    // size with data.size().
    bool folder = false;
    std::wstring comment;
    std::uint32_t attributes = 0;  // 0: the plain attributes of a file or a folder
    std::int64_t writeTime = 0;    // 0: the sample time
};

// Compresses in one call into raw Deflate, the form a ZIP entry holds. The result depends on the
// input alone, which the tests use when they code the same data again to compare.
std::vector<std::uint8_t> Deflate(const std::string& data)
{
    z_stream stream = {};
    // The negative window size asks zlib for a 32 KiB window with no zlib header and no checksum
    // at the end. With 15 instead, the entry would begin with two bytes that a ZIP reader can't
    // take as Deflate data.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case for these settings, so the single deflate call with
    // Z_FINISH has room to end the stream. It has to be asked after deflateInit2, as it reads the
    // settings from the stream.
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // total_out is read before deflateEnd frees the stream's state, and cuts the buffer from the
    // bound to the bytes really made.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::vector<std::uint8_t> BZip2(const std::string& data)
{
    // bzip2 can make noise slightly larger, and its documentation asks for one percent more plus
    // 600 bytes. For the 3000 byte sample this gives 3000 + 30 + 700 = 3730 bytes.
    std::vector<std::uint8_t> out(data.size() + data.size() / 100 + 700);
    // Goes in as the room in the buffer and comes back as the length of the compressed data, which
    // the resize below then uses.
    unsigned int length = static_cast<unsigned int>(out.size());
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length, const_cast<char*>(data.data()),
                             static_cast<unsigned int>(data.size()), 9, 0, 0);
    out.resize(length);
    return out;
}

// The LZMA encoder takes its memory through a pair of callbacks. Their first parameter is the
// allocator object, which isn't needed here because malloc and free keep no state of ours.
void* LzmaAlloc(void*, size_t size)
{
    return std::malloc(size);
}
void LzmaFree(void*, void* address)
{
    std::free(address);
}

// What the LZMA coder hands over: the properties, then the stream with its
// end marker (the plug-in writes ZIP's prefix in front).
std::vector<std::uint8_t> Lzma(const std::string& data)
{
    ISzAlloc alloc = {LzmaAlloc, LzmaFree};
    CLzmaEncProps props;
    // Fills in the defaults, so it must come before any field is set; called after the next line
    // it would undo the dictionary size.
    LzmaEncProps_Init(&props);
    props.dictSize = 1 << 16;
    // Room for input that doesn't shrink, with the five property bytes included in the spare 128.
    // The four bytes of tiny.txt get 4 + 1 + 128 = 133 bytes, of which 128 are left for the
    // stream.
    std::vector<std::uint8_t> out(data.size() + data.size() / 3 + 128);
    Byte encodedProps[5];
    SizeT propsSize = sizeof encodedProps;
    SizeT length = out.size() - 5;
    // The stream goes in behind a gap of five bytes, which the copy below fills with the encoded
    // properties. The 1 after propsSize asks for the end marker. length holds the room on entry
    // and the stream's length on return, without the five bytes, hence length + 5 in the resize.
    LzmaEncode(out.data() + 5, &length, reinterpret_cast<const Byte*>(data.data()), data.size(), &props, encodedProps,
               &propsSize, 1, nullptr, &alloc, &alloc);
    std::copy(encodedProps, encodedProps + 5, out.begin());
    out.resize(length + 5);
    return out;
}

// Picks the coder by the engine's method name. A name that matches none of the three, Store among
// them, gives the data back unchanged, so a misspelt method shows no error here. Reading tests
// call it a second time to get the expected bytes, so a coder added here must give the same output
// for the same input.
std::vector<std::uint8_t> Code(const std::wstring& method, const std::string& data)
{
    if (method == L"Deflate")
        return Deflate(data);
    if (method == L"BZ2")
        return BZip2(data);
    if (method == L"LZMA")
        return Lzma(data);
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

// Maps the crypt type to its class: 1 is the XOR cryptor, 2 to 4 are AES and 5 to 7 are LEA. Any
// other value, 0 included, returns null, which WriteArchive takes as an entry to be written in the
// clear. SetType tells the AES and LEA classes which of their three variants is wanted.
std::unique_ptr<Common::EnCryptor> MakeEncryptor(std::int32_t cryptType)
{
    std::unique_ptr<Common::EnCryptor> encryptor;
    if (cryptType == 1)
        encryptor = std::make_unique<Common::EnCryptorKeyBaseXor>();
    else if (cryptType >= 2 && cryptType <= 4)
        encryptor = std::make_unique<Common::EnCryptorAes>();
    else if (cryptType >= 5 && cryptType <= 7)
        encryptor = std::make_unique<Common::EnCryptorLea>();
    if (encryptor)
        encryptor->SetType(static_cast<std::uint32_t>(cryptType));
    return encryptor;
}

std::wstring WrittenPath(const std::wstring& name)
{
    return FormatTest::BuildFile(L"zip-written", name);
}

// A fixed set that covers compressible text, a folder, noise, an empty file, data shorter than 20
// bytes and a name beyond the OEM code pages' usual reach. Reading tests compare by index, so the
// order here is the order expected in the archive.
std::vector<NewEntry> SampleEntries()
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "Line " + std::to_string(i) + " of a text the plug-in writes.\n";
    std::string binary;
    unsigned seed = 20;
    for (int i = 0; i < 3000; ++i) {
        // The unsigned product wraps at 32 bits, and the fixed seed gives the same noise in each
        // run. Bits 16 to 23 are taken because the low bits of such a generator repeat quickly.
        // The first step turns 20 into 595480765, whose byte there is 0x7E.
        seed = seed * 1103515245u + 12345u;
        binary.push_back(static_cast<char>(seed >> 16));
    }
    return {
        {L"text.txt", text, false, L"An entry comment"},
        {L"folder", "", true, L""},
        {L"folder\\binary.bin", binary, false, L""},
        {L"folder\\empty.txt", "", false, L""},
        {L"tiny.txt", "tiny", false, L""},
        {L"\u00DCbung \u65E5\u672C.txt", "unicode name", false, L""},
    };
}

// Writes entry data in chunks as the compressor does: a chunk that reaches
// the free space of the volume is cut there and the rest goes to a new one.
void WriteData(Plugin& plugin, Common::DeviceHelper& device, std::uint32_t& handle, std::uint32_t& item,
               const std::uint8_t* data, std::uint32_t length)
{
    // The free space is asked anew for each chunk, since every write uses some of it up. A length
    // of zero writes nothing and asks nothing.
    while (length) {
        const std::uint32_t chunk = std::min<std::uint32_t>(length, 0x3000);
        Common::Format::WriteSpaceAnswer space = {};
        ASSERT_EQ(plugin.Linker().GetAvailWriteSpaceInfo(plugin.Instance(), &space), 1u);
        // An exact fit counts as full too. With 0x1000 bytes free and a chunk of 0x3000, 0x1000
        // bytes go out, the next volume is requested and 0x2000 bytes follow. With 0x3000 free the
        // whole chunk goes out, the volume is changed and no rest remains.
        if (space.freeBytes <= chunk) {
            const std::uint32_t room = static_cast<std::uint32_t>(space.freeBytes);
            // The volume may be full already, for instance after a header that ended at its limit;
            // then the whole chunk goes to the next one.
            if (room) {
                ASSERT_EQ(device.Write(handle, data, room, nullptr), 1u);
            }
            // This function never assigns handle or item itself. They are references so that a
            // change made while the plug-in handles this request is seen by the write below and by
            // the next chunk.
            ASSERT_EQ(plugin.Linker().RequestNewDisk(plugin.Instance(), item + 1), 1u);
            // The rest is written without asking for the space again, so a volume must have room
            // for up to 0x3000 bytes when it is new. The split test's 0x10000 leaves plenty.
            if (chunk > room) {
                ASSERT_EQ(device.Write(handle, data + room, chunk - room, nullptr), 1u);
            }
        } else {
            ASSERT_EQ(device.Write(handle, data, chunk, nullptr), 1u);
        }
        data += chunk;
        length -= chunk;
    }
}

// The items of a split set's device: name.zip, then name.z01 and on.
std::vector<std::wstring> VolumePaths(const std::wstring& path, std::uint32_t count)
{
    std::vector<std::wstring> paths{path};
    // Cuts four characters, so path must end in an extension of that length such as .zip. From
    // a.zip come a.z01 to a.z09 and then a.z10, with the leading zero dropped from ten on. The
    // result has count + 1 items.
    const std::wstring base = path.substr(0, path.size() - 4);
    for (std::uint32_t n = 1; n <= count; ++n)
        paths.push_back(base + (n < 10 ? L".z0" : L".z") + std::to_wstring(n));
    return paths;
}

// Drives the header steps and writes each entry's data as the compressor would.
void WriteArchive(const std::wstring& path, const std::wstring& method, std::int32_t cryptType,
                  const std::vector<NewEntry>& entries, const wchar_t* comment, std::int64_t volumeSize = 0)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    ArchiveInfo archive;
    // A split archive gets 41 names to draw on, while a plain one has the single path. A set that
    // needs more than 40 numbered volumes would run out of names.
    ZipTest::ArchiveOutput output(plugin, volumeSize ? VolumePaths(path, 40) : std::vector<std::wstring>{path});
    ASSERT_EQ(output.Create(), 1u);

    // The list is filled completely before the archive is opened, because the later steps name an
    // entry just by its index in it.
    for (const NewEntry& source : entries) {
        FileInfo entry;
        entry.Create();
        entry.SetPath(source.name.c_str());
        entry.SetAttributes(source.attributes      ? source.attributes
                            : source.folder ? Base::FileAttributes::Directory
                                            : Base::FileAttributes::Archive);
        entry.SetWriteTime(source.writeTime ? source.writeTime : 1600000000);
        entry.SetCreationTime(1500000000);
        entry.SetAccessTime(1700000000);
        entry.SetMethodName(method.c_str());
        entry.SetCryptType(source.folder ? 0 : cryptType);
        entry.SetMarks(FileInfo::kMarkUpdate);
        if (!source.comment.empty())
            entry.SetComment(source.comment.c_str());
        // A file gets one block even when it is empty, a folder none. The data loop below relies
        // on that block when it stores the packed size and checksum through GetAt(0).
        if (!source.folder) {
            BlockInfo block;
            block.Create();
            block.SetOriginalSize(static_cast<std::int64_t>(source.data.size()));
            block.SetDataPosition(0);
            entry.GetBlockList().Add(block);
        }
        archive.GetFileList().Add(entry);
    }
    if (comment)
        archive.SetComment(comment);
    if (volumeSize) {
        archive.SetSplit(1);
        archive.SetVolumeSize(volumeSize);
    }

    ASSERT_EQ(output.Open(archive), 1u);
    // Stops here if the plug-in asks for another sequence than the loop below follows: step 1, the
    // data and step 2 for each entry, then step 3 once.
    ASSERT_STREQ(archive.GetStepScript(), L"[01(00)02]03");

    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        FileInfo entry = archive.GetFileList().GetAt(i);
        const NewEntry& source = entries[i];
        // Taken over the plain data, before compression and encryption, and this early because the
        // encryptor's set-up and the entry need it ahead of the header step.
        const std::uint32_t crc = Base::Crc32Update(0, source.data.data(), source.data.size());
        std::unique_ptr<Common::EnCryptor> encryptor;
        // Folders and empty files have nothing to encrypt, so they get no encryptor and therefore
        // no crypt header or trailer.
        if (!source.folder && !source.data.empty())
            encryptor = MakeEncryptor(cryptType);
        if (encryptor) {
            ASSERT_EQ(encryptor->InitWithPassword(L"secret", 6, crc), 1u);
            std::uint8_t header[20] = {};
            std::uint8_t length = 0;
            encryptor->GetHeader(header, length);
            // The crypt header must be on the entry before step 1 runs. WriteHeader is given just
            // a step and an index, so the plug-in can learn of it in no other way than through the
            // entry.
            entry.SetCryptHeader(header, length);
            entry.SetCheckValue(crc);
        }
        ASSERT_EQ(plugin.Linker().WriteHeader(plugin.Instance(), 1, i), 1u);
        if (!source.folder && !source.data.empty()) {
            std::vector<std::uint8_t> coded = Code(method, source.data);
            std::uint8_t* out = coded.data();
            std::uint32_t length = static_cast<std::uint32_t>(coded.size());
            // Encryption comes after compression, as encrypted bytes would hardly shrink. Encrypt
            // returns the length to write and may point out at another buffer, so from here on out
            // and length are used and no longer coded.
            if (encryptor) {
                encryptor->Reserve(length);
                length = encryptor->Encrypt(coded.data(), length, &out, 1);
            }
            WriteData(plugin, output.Device(), output.Handle(), output.Item(), out, length);
            // A failed ASSERT in WriteData leaves that function alone, so the failure has to be
            // asked for here, or the steps would go on with half an entry.
            if (::testing::Test::HasFatalFailure())
                return;
            // Packed size and checksum are known once the data are out, and step 2 below is where
            // the plug-in can take them up. The size is that of the bytes handed to WriteData,
            // after encryption.
            BlockInfo written = entry.GetBlockList().GetAt(0);
            written.SetPackedSize(length);
            written.SetChecksum(crc);
            // The trailer is fetched after Encrypt has gone over the data. Crypt type 1 has none,
            // so its entries skip this.
            if (encryptor && cryptType >= 2) {
                std::uint8_t trailer[20] = {};
                std::uint8_t trailerLength = 0;
                encryptor->GetTrailer(trailer, trailerLength);
                entry.SetCryptTrailer(trailer, trailerLength);
            }
        }
        // Runs for folders and empty files as well, which take step 1 and step 2 with nothing in
        // between.
        ASSERT_EQ(plugin.Linker().WriteHeader(plugin.Instance(), 2, i), 1u);
    }
    ASSERT_EQ(plugin.Linker().WriteHeader(plugin.Instance(), 3, 0), 1u);
    output.Close();
}

class Writing : public ::testing::TestWithParam<WriteCase> {};

TEST_P(Writing, ArchiveReadsBackThroughThePlugin)
{
    const WriteCase& c = GetParam();
    CreateDirectoryW((std::wstring(MEKTO_BINARY_DIR) + L"\\zip-written").c_str(), nullptr);
    const std::wstring path = WrittenPath(c.file);
    const std::vector<NewEntry> entries = SampleEntries();
    WriteArchive(path, c.method, c.cryptType, entries, L"Written by Mekto");
    if (HasFatalFailure())
        return;

    // A new instance reads the file, so nothing the writing instance held in memory can help the
    // archive pass.
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    Files files({path});
    EXPECT_EQ(plugin.Linker().CheckHeader(plugin.Instance(), files.Table(), 1, 0x800000), 1u);
    OpenedArchive archive(plugin, files.Table());
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    EXPECT_STREQ(archive.Archive().GetComment(), L"Written by Mekto");
    ASSERT_EQ(archive.Entries().GetCount(), entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        FileInfo entry = archive.Entry(i);
        const NewEntry& source = entries[i];
        SCOPED_TRACE(i);
        // The plug-in reports a folder with a backslash at the end: the entry written as folder
        // comes back as folder\.
        EXPECT_EQ(std::wstring(entry.GetPath()), source.folder ? source.name + L"\\" : source.name);
        EXPECT_EQ(entry.IsFolder(), source.folder);
        EXPECT_EQ(entry.GetOriginalSize(), static_cast<std::int64_t>(source.data.size()));
        // The three times differ from each other, so fields that were swapped on the way would
        // show.
        EXPECT_EQ(entry.GetWriteTime(), 1600000000);
        EXPECT_EQ(entry.GetCreationTime(), 1500000000);
        EXPECT_EQ(entry.GetAccessTime(), 1700000000);
        const bool hasData = !source.data.empty();
        // An empty file was given the case's crypt type when written but must read back as 0,
        // since nothing in it was encrypted.
        EXPECT_EQ(entry.GetCryptType(), hasData ? c.cryptType : 0);
        // For crypt types 2 to 4 the CRC isn't compared when the data are shorter than 20 bytes.
        // That leaves out the 4 bytes of tiny.txt and the 12 of the Unicode entry, while the
        // longer text and binary files are still compared.
        const bool keepsCrc = !(c.cryptType >= 2 && c.cryptType <= 4 && source.data.size() < 20);
        if (keepsCrc) {
            EXPECT_EQ(entry.GetCrc(), Base::Crc32Update(0, source.data.data(), source.data.size()));
        }
        if (!source.comment.empty()) {
            EXPECT_STREQ(entry.GetComment(), source.comment.c_str());
        }
        if (!hasData || c.cryptType < 5)
            continue;
        // LEA entries decrypt with their own header and trailer.
        std::vector<std::uint8_t> stored;
        ASSERT_EQ(archive.ReadStored(i, stored), 1u);
        Common::DeCryptorLea decryptor;
        decryptor.SetType(static_cast<std::uint32_t>(c.cryptType));
        ASSERT_EQ(decryptor.InitWithPassword(L"secret", 6, 0, entry.GetCryptHeader(), entry.GetCryptHeaderLength(), 0),
                  1u);
        ASSERT_TRUE(decryptor.PasswordMatched(0));
        std::uint8_t* plain = nullptr;
        const std::uint32_t length =
            decryptor.Decrypt(stored.data(), static_cast<std::uint32_t>(stored.size()), &plain, 1);
        // The decrypted bytes are compared with freshly coded data instead of being unpacked,
        // which works because Code gives the same bytes each time.
        const std::vector<std::uint8_t> coded = Code(c.method, source.data);
        EXPECT_TRUE(std::vector<std::uint8_t>(plain, plain + length) == coded);
        EXPECT_TRUE(decryptor.VerifyTrailer(entry.GetCryptTrailer(), entry.GetCryptTrailerLength()));
    }
}

// Each row needs a file name of its own, as the archives stay in the folder and a repeated name
// would overwrite an earlier one. The digit after c repeats the crypt type.
INSTANTIATE_TEST_SUITE_P(
    MethodsAndCryptTypes, Writing,
    ::testing::Values(WriteCase{L"w_store_c0.zip", L"Store", 0}, WriteCase{L"w_deflate_c0.zip", L"Deflate", 0},
                      WriteCase{L"w_bzip2_c0.zip", L"BZ2", 0}, WriteCase{L"w_lzma_c0.zip", L"LZMA", 0},
                      WriteCase{L"w_deflate_c1.zip", L"Deflate", 1}, WriteCase{L"w_store_c1.zip", L"Store", 1},
                      WriteCase{L"w_deflate_c2.zip", L"Deflate", 2}, WriteCase{L"w_deflate_c3.zip", L"Deflate", 3},
                      WriteCase{L"w_deflate_c4.zip", L"Deflate", 4}, WriteCase{L"w_store_c5.zip", L"Store", 5},
                      WriteCase{L"w_store_c6.zip", L"Store", 6}, WriteCase{L"w_deflate_c7.zip", L"Deflate", 7}),
    ZipTest::WriteCaseName);

// What other readers need of an archive: an accented name in the OEM code
// page they decode for an entry made on MS-DOS, the read-only attribute, and
// a time before 1980 outside the NTFS field. The host check reads the same file.
TEST(WritingForOtherReaders, AccentedNameReadOnlyFileAndOldTimeReadBack)
{
    CreateDirectoryW((std::wstring(MEKTO_BINARY_DIR) + L"\\zip-written").c_str(), nullptr);
    const std::wstring path = WrittenPath(L"w_names.zip");
    const std::wstring accented = L"Cr\u00E8me br\u00FBl\u00E9e.txt";
    std::vector<NewEntry> entries = {
        {accented, "read-only dessert\n", false, L"", Base::FileAttributes::ReadOnly | Base::FileAttributes::Archive},
        {L"old.txt", "written in 1973\n", false, L"", 0, 100000000},
        {L"plain.txt", "plain\n", false, L""},
    };
    WriteArchive(path, L"Deflate", 0, entries, nullptr);
    if (HasFatalFailure())
        return;

    // The directory is parsed from the raw bytes first, because the host byte and the name flag
    // aren't visible through the plug-in's entries.
    const std::vector<std::uint8_t> bytes = ZipTest::ReadWholeFile(path);
    Zip::MemorySource source(bytes.data(), bytes.size());
    Zip::ZipDirectory directory;
    ASSERT_EQ(Zip::ReadDirectory(source, 0, directory), 1u);
    ASSERT_EQ(directory.entries.size(), 3u);
    for (const Zip::ZipEntry& entry : directory.entries) {
        SCOPED_TRACE(std::string(entry.name.begin(), entry.name.end()));
        // MS-DOS as the host: readers take the attribute word as Windows'.
        EXPECT_EQ(entry.versionMadeBy >> 8, 0);
    }
    // The OEM code page holds the name: it goes out in it, without the flag.
    EXPECT_EQ(directory.entries[0].flags & 0x0800, 0);
    EXPECT_EQ(directory.entries[0].name, accented);

    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    Files files({path});
    OpenedArchive archive(plugin, files.Table());
    // Opens with code page 437, which has all three accented letters of the name, so the OEM bytes
    // decode to the same text whatever the machine's own code page is.
    ASSERT_EQ(archive.Open(437), 1u);
    archive.Scan();
    ASSERT_EQ(archive.Entries().GetCount(), 3u);
    EXPECT_EQ(std::wstring(archive.Entry(0).GetPath()), accented);
    EXPECT_NE(archive.Entry(0).GetAttributes() & Base::FileAttributes::ReadOnly, 0u);
    EXPECT_EQ(archive.Entry(2).GetAttributes() & Base::FileAttributes::ReadOnly, 0u);
    // This time lies in March 1973, and the MS-DOS date of a ZIP header starts in 1980. The exact
    // value can thus come back only from a field with a wider range.
    EXPECT_EQ(archive.Entry(1).GetWriteTime(), 100000000);
}

struct SplitCase {
    const wchar_t* file;
    const wchar_t* method;
    std::int32_t cryptType;
};

class SplitWriting : public ::testing::TestWithParam<SplitCase> {};

// Gives 0 for a file that can't be found as well as for an empty one, so the check for more than 0
// bytes catches both.
std::uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A split set: name.z01, name.z02 ... each within the volume size, the
// directory in name.zip, readable from name.zip and from name.z01.
TEST_P(SplitWriting, VolumesKeepTheirSizeAndTheSetReadsFromEitherEnd)
{
    const SplitCase& c = GetParam();
    CreateDirectoryW((std::wstring(MEKTO_BINARY_DIR) + L"\\zip-written").c_str(), nullptr);
    const std::wstring path = WrittenPath(c.file);
    std::vector<std::wstring> paths = VolumePaths(path, 40);
    // Volumes are counted further down by which files exist, so one left from an earlier, longer
    // run would be taken for part of this set.
    for (const std::wstring& volume : paths)
        DeleteFileW(volume.c_str());
    std::vector<NewEntry> entries = SampleEntries();
    std::string big;
    unsigned seed = 64;
    // Noise keeps its size under Deflate, so in each case these 150,000 bytes exceed two volumes
    // of 65,536 and the entry must cross a volume boundary.
    for (int i = 0; i < 150000; ++i) {
        seed = seed * 1103515245u + 12345u;
        big.push_back(static_cast<char>(seed >> 16));
    }
    entries.push_back({L"big.bin", big, false, L""});
    entries.push_back({L"after.txt", "an entry behind the one that spans volumes", false, L""});
    WriteArchive(path, c.method, c.cryptType, entries, L"Split by Mekto", 0x10000);
    if (HasFatalFailure())
        return;

    std::uint32_t volumes = 0;
    // Counts the numbered volumes up to the first gap, without name.zip. The entry of 150,000
    // bytes needs at least three files, hence two or more numbered ones.
    while (volumes + 1 < paths.size() && GetFileAttributesW(paths[volumes + 1].c_str()) != INVALID_FILE_ATTRIBUTES)
        ++volumes;
    ASSERT_GE(volumes, 2u);
    for (std::uint32_t n = 0; n <= volumes; ++n) {
        EXPECT_LE(FileSize(paths[n]), 0x10000u) << n;
        EXPECT_GT(FileSize(paths[n]), 0u) << n;
    }
    paths.resize(volumes + 1);
    // With two numbered volumes, paths is zip, z01, z02 and this list becomes z01, z02, zip, which
    // is the order of the data in the set.
    std::vector<std::wstring> fromFirst(paths.begin() + 1, paths.end());
    fromFirst.push_back(paths[0]);

    for (const std::vector<std::wstring>& order : {paths, fromFirst}) {
        SCOPED_TRACE(order == paths ? "opened by name.zip" : "opened by name.z01");
        Plugin plugin;
        ASSERT_TRUE(plugin.Loaded());
        Files files(order);
        EXPECT_EQ(plugin.Linker().CheckHeader(plugin.Instance(), files.Table(), 1, 0x800000), 1u);
        OpenedArchive archive(plugin, files.Table());
        ASSERT_EQ(archive.Open(), 1u);
        archive.Scan();
        EXPECT_STREQ(archive.Archive().GetComment(), L"Split by Mekto");
        EXPECT_EQ(archive.Archive().GetVolumeCount(), volumes + 1);
        ASSERT_EQ(archive.Entries().GetCount(), entries.size());
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            FileInfo entry = archive.Entry(i);
            EXPECT_EQ(entry.GetOriginalSize(), static_cast<std::int64_t>(entries[i].data.size())) << i;
            // Goes by size alone, whatever the crypt type, so one condition serves the three cases
            // and also passes over the folder and the empty file.
            if (entries[i].data.size() >= 20) {
                EXPECT_EQ(entry.GetCrc(), Base::Crc32Update(0, entries[i].data.data(), entries[i].data.size())) << i;
            }
        }
        // The entry that spans volumes reads whole across them.
        const std::uint32_t spanning = static_cast<std::uint32_t>(entries.size() - 2);
        std::vector<std::uint8_t> stored;
        ASSERT_EQ(archive.ReadStored(spanning, stored), 1u);
        // Stored bytes can be predicted just for an unencrypted entry. For the others the test
        // compares the length read across the volumes with the packed size in the directory.
        if (c.cryptType == 0) {
            EXPECT_TRUE(stored == Code(c.method, big));
        } else {
            EXPECT_EQ(stored.size(), static_cast<std::size_t>(archive.Entry(spanning).GetPackedSize()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MethodsAndCryptTypes, SplitWriting,
                         ::testing::Values(SplitCase{L"w_split_store_c0.zip", L"Store", 0},
                                           SplitCase{L"w_split_deflate_c1.zip", L"Deflate", 1},
                                           SplitCase{L"w_split_deflate_c4.zip", L"Deflate", 4}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return std::to_string(info.index); });

// An archive of more than 65,535 entries needs the Zip64 end records.
TEST(WritingMany, SeventyThousandEntriesGetZip64EndRecords)
{
    CreateDirectoryW((std::wstring(MEKTO_BINARY_DIR) + L"\\zip-written").c_str(), nullptr);
    // The entries stay without data, so the archive is made of headers alone. The count is what
    // matters: the ordinary end record has 16 bits for it, which end at 65,535.
    std::vector<NewEntry> entries(70000);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].name = L"e" + std::to_wstring(i);
    const std::wstring path = WrittenPath(L"w_many_c0.zip");
    WriteArchive(path, L"Store", 0, entries, nullptr);
    if (HasFatalFailure())
        return;
    // Read back by the directory reader alone: the host check lists it with the other tools.
    const std::vector<std::uint8_t> bytes = ZipTest::ReadWholeFile(path);
    Zip::MemorySource source(bytes.data(), bytes.size());
    Zip::ZipDirectory directory;
    ASSERT_EQ(Zip::ReadDirectory(source, 0, directory), 1u);
    EXPECT_TRUE(directory.zip64);
    ASSERT_EQ(directory.entries.size(), 70000u);
    // Names carry their index, so the last one shows that the order held through to the end of the
    // directory.
    EXPECT_EQ(directory.entries.back().name, L"e69999");
}

struct CopyCase {
    const wchar_t* source;
    const wchar_t* target;
};

class Copying : public ::testing::TestWithParam<CopyCase> {};

// A modified archive: the reading instance positions each entry's stored data
// and the writing instance puts new headers around the bytes copied as they are.
TEST_P(Copying, EntriesCopiedAsStoredKeepTheirMethodEncryptionAndChecksums)
{
    const CopyCase& c = GetParam();
    CreateDirectoryW((std::wstring(MEKTO_BINARY_DIR) + L"\\zip-written").c_str(), nullptr);
    const std::wstring path = WrittenPath(c.target);
    // Two instances, because the source stays open for reading while the copy is written in step
    // with it.
    Plugin reader;
    Plugin writer;
    ASSERT_TRUE(reader.Loaded() && writer.Loaded());
    Files source({ZipTest::FixturePath(c.source)});
    OpenedArchive archive(reader, source.Table());
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    const std::uint32_t count = archive.Entries().GetCount();
    ASSERT_GT(count, 0u);

    ZipTest::ArchiveOutput output(writer, {path});
    ASSERT_EQ(output.Create(), 1u);
    // The writer is opened with the reader's own archive object, so names, times, methods and
    // crypt data come from the source and nothing is set by hand.
    ASSERT_EQ(output.Open(archive.Archive()), 1u);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> stored;
        FileInfo entry = archive.Entry(i);
        // Folders and empty files have no stored data to fetch. Their buffer stays empty, which
        // also skips the write between the two header steps.
        if (!entry.IsFolder() && entry.GetOriginalSize() != 0) {
            ASSERT_EQ(archive.ReadStored(i, stored), 1u);
        }
        ASSERT_EQ(writer.Linker().WriteHeader(writer.Instance(), 1, i), 1u);
        if (!stored.empty()) {
            ASSERT_EQ(output.Write(stored.data(), static_cast<std::uint32_t>(stored.size())), 1u);
        }
        ASSERT_EQ(writer.Linker().WriteHeader(writer.Instance(), 2, i), 1u);
    }
    ASSERT_EQ(writer.Linker().WriteHeader(writer.Instance(), 3, 0), 1u);
    // The output is closed before the check instance below opens the same path.
    output.Close();

    Plugin check;
    Files written({path});
    OpenedArchive copy(check, written.Table());
    ASSERT_EQ(copy.Open(), 1u);
    copy.Scan();
    ASSERT_EQ(copy.Entries().GetCount(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_STREQ(copy.Entry(i).GetPath(), archive.Entry(i).GetPath());
        EXPECT_EQ(copy.Entry(i).GetCrc(), archive.Entry(i).GetCrc());
        EXPECT_EQ(copy.Entry(i).GetCryptType(), archive.Entry(i).GetCryptType());
        EXPECT_EQ(copy.Entry(i).GetWriteTime(), archive.Entry(i).GetWriteTime());
    }
}

// The sources cover a plain entry, crypt type 1 and crypt type 4, as the targets' names tell.
INSTANTIATE_TEST_SUITE_P(Sources, Copying,
                         ::testing::Values(CopyCase{L"zip_deflate.zip", L"w_copy_c0.zip"},
                                           CopyCase{L"zip_crypt.zip", L"w_copy_c1.zip"},
                                           CopyCase{L"7z_aes256.zip", L"w_copy_c4.zip"}),
                         [](const ::testing::TestParamInfo<CopyCase>& info) { return std::to_string(info.index); });

}  // namespace
