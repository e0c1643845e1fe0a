// The TAR reader: number fields, and archives of Debian's tar and Python's
// tarfile listed as tarfile lists them and extracted byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/TarArchive.h"
#include "kestrix/engine/tests/support/EngineTestSupport.h"

using namespace NKestrix;
using namespace EngineTest;
using NArchive::NTar::CInArchive;

TEST(TarNumbers, OctalAndBase256Fields)
{
    // The length 12 is given with each literal because the fields hold NUL bytes. Octal 17 is 1 *
    // 8 + 7 = 15; leading spaces are passed over, and what follows the closing NUL is ignored. A
    // blank field is valid but empty. A first byte of 0x80 marks a binary number, highest byte
    // first: the 2 has four bytes after it, so the value is 2 * 2^32 = 0x200000000.
    struct Case {
        std::string field;
        bool valid;
        bool empty;
        std::uint64_t value;
    } cases[] = {
        {std::string("00000000017\0", 12), true, false, 15},
        {std::string("    17 \0    ", 12), true, false, 15},
        {std::string("17\0 garbage ", 12), true, false, 15},
        {std::string("  \0         ", 12), true, true, 0},
        {std::string("\x80\0\0\0\0\0\0\x02\0\0\0\0", 12), true, false, 0x200000000ull},
        {std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12), false, false, 0},
    };
    for (const Case& one : cases) {
        std::uint64_t value = 0;
        bool empty = false;
        EXPECT_EQ(NArchive::NTar::ParseNumber(one.field.data(), one.field.size(), value, empty), one.valid);
        // The outputs are compared only for accepted fields; in the refused row `empty` and
        // `value` mean nothing.
        if (one.valid) {
            EXPECT_EQ(empty, one.empty);
            EXPECT_EQ(value, one.value);
        }
    }
}

namespace {

std::wstring FixturePath(const std::wstring& name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\kestrix-tar\\" + name;
}

struct OpenedTar {
    // Stays E_FAIL when the file itself cannot be opened. That differs from the S_FALSE of a
    // refused archive, so a missing fixture cannot pass for a refusal.
    HRESULT result = E_FAIL;
    TComPtr<CInArchive> archive;
};

OpenedTar OpenTar(const std::wstring& name)
{
    // When the file does not open, `archive` is left null, so callers have to check `result`
    // before they use it. The stream is a local, while callers extract after the return, so the
    // archive has to keep the stream alive itself.
    OpenedTar opened;
    auto stream = MakeObject<CInFileStream>();
    if (!stream->Open(FixturePath(name).c_str()))
        return opened;
    opened.archive = MakeObject<CInArchive>();
    opened.result = opened.archive->Open(stream.Get(), nullptr, nullptr);
    return opened;
}

// `type` is the TAR type character: '0' a file, '1' a hard link, '2' a symbolic link, '5' a
// folder. `mtime` is in seconds since 1970 and signed, and `link` is the target of either kind of
// link.
struct Listed {
    std::wstring name;
    std::uint64_t size;
    std::int64_t mtime;
    char type;
    std::wstring link;
};

std::map<std::wstring, std::vector<Listed>> ReadManifest()
{
    // Entries keep the order of their lines within each archive name. The listing test compares by
    // index, so the lines have to follow the order of entries in the archive.
    std::map<std::wstring, std::vector<Listed>> manifest;
    const Bytes bytes = ReadHostFile(FixturePath(L"manifest.txt"));
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        // The loop takes the fields that end in a tab, and the rest of the line is added after it.
        // A line that ends in a tab therefore still yields its last field as an empty string,
        // which is how an entry without a link reaches six fields.
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        // Passes over blank lines and anything else without exactly six fields.
        if (fields.size() != 6)
            continue;
        manifest[Utf8ToWide(fields[0])].push_back({Utf8ToWide(fields[1]), std::stoull(fields[2]),
                                                   std::stoll(fields[3]), fields[4][0], Utf8ToWide(fields[5])});
    }
    return manifest;
}

std::wstring WithoutTrailingSlash(std::wstring path)
{
    // Takes off every slash at the end, so "dir//" becomes "dir". It evens out folder names, which
    // the manifest gives without a slash.
    while (!path.empty() && path.back() == L'/')
        path.pop_back();
    return path;
}

} // namespace

TEST(TarInterop, ArchivesListAsTarfileListsThemAndExtractWhole)
{
    const auto manifest = ReadManifest();
    // A manifest that was not found or is cut short would leave the loop below with little or
    // nothing to check, and the test would pass.
    ASSERT_GE(manifest.size(), 6u);
    for (const auto& [name, entries] : manifest) {
        SCOPED_TRACE(testing::PrintToString(name));
        OpenedTar opened = OpenTar(name);
        ASSERT_EQ(opened.result, S_OK);
        SevenZip::IInArchive* archive = opened.archive.Get();
        // Stops here on a different count, because `entries[i]` and the item index run side by
        // side below.
        ASSERT_EQ(ItemCount(archive), entries.size());
        // Everything is extracted before the comparison starts, since a symbolic link's output is
        // checked against that of another item, which may come later in the archive.
        const ExtractRun run = ExtractAll(archive);
        EXPECT_EQ(run.result, S_OK);
        ASSERT_EQ(run.results.size(), entries.size());
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            const Listed& expected = entries[i];
            SCOPED_TRACE(testing::PrintToString(expected.name));
            EXPECT_EQ(WithoutTrailingSlash(StringProperty(archive, i, SevenZip::kpidPath)), expected.name);
            EXPECT_EQ(NumberProperty(archive, i, SevenZip::kpidSize), expected.size);
            const FILETIME time = TimeProperty(archive, i, SevenZip::kpidMTime);
            // A FILETIME counts steps of 100 ns since 1601. Dividing by 10,000,000 gives seconds,
            // and 11,644,473,600 seconds lie between 1601 and 1970: 116444736000000000 ticks give
            // 0. The cast to a signed type comes before the subtraction, so times before 1970 turn
            // out negative.
            const std::int64_t seconds =
                std::int64_t((std::uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 10000000ull) -
                11644473600ll;
            EXPECT_EQ(seconds, expected.mtime);
            EXPECT_EQ(BoolProperty(archive, i, SevenZip::kpidIsDir), expected.type == '5');
            EXPECT_EQ(StringProperty(archive, i, SevenZip::kpidSymLink), expected.type == '2' ? expected.link : L"");
            EXPECT_EQ(WithoutTrailingSlash(StringProperty(archive, i, SevenZip::kpidHardLink)),
                      expected.type == '1' ? expected.link : L"");
            // A symbolic link to a file listed beside it comes out as a copy
            // of that file; other links are reported as not made, never as
            // empty files.
            std::int32_t result = expected.type == '1' || expected.type == '2' ? SevenZip::kResultUnsupportedMethod
                                                                               : SevenZip::kResultOk;
            // Only links that name a file in their own folder qualify; a target with a slash in it
            // keeps the unsupported result.
            if (expected.type == '2' && expected.link.find(L'/') == std::wstring::npos) {
                // The target is relative to the link's folder: a link "docs/a" to "b" looks for
                // "docs/b". A link at the top level has no slash, and its target is used as it
                // stands.
                const std::size_t slash = expected.name.rfind(L'/');
                const std::wstring target =
                    (slash == std::wstring::npos ? L"" : expected.name.substr(0, slash + 1)) + expected.link;
                for (std::uint32_t t = 0; t < entries.size(); ++t) {
                    // The target has to be a regular file of the same archive. The whole list is
                    // searched because it may stand before or after the link.
                    if (entries[t].name == target && entries[t].type == '0') {
                        result = SevenZip::kResultOk;
                        EXPECT_TRUE(run.outputs[i] == run.outputs[t]);
                    }
                }
            }
            EXPECT_EQ(run.results[i], result);
            if (expected.type == '0') {
                EXPECT_EQ(run.outputs[i].size(), expected.size);
                // Debian's tar read these from the source folder.
                if (name == L"gnu.tar" || name == L"posix.tar" || name == L"ustar.tar") {
                    // Entry names use forward slashes, while the path on the host needs
                    // backslashes.
                    std::wstring host = FixturePath(L"src\\" + expected.name);
                    std::replace(host.begin(), host.end(), L'/', L'\\');
                    EXPECT_TRUE(run.outputs[i] == ReadHostFile(host));
                }
            }
        }
    }

}

TEST(TarInterop, DamagedSparseAndEmptyArchives)
{
    EXPECT_EQ(OpenTar(L"py-empty.tar").result, S_FALSE);
    // GNU's old sparse entries are refused with the archive.
    EXPECT_EQ(OpenTar(L"sparse-gnu.tar").result, S_FALSE);

    // Sparse data described by pax keys lists under its real name and is not
    // written out in its stored layout.
    OpenedTar sparse = OpenTar(L"sparse-posix.tar");
    // Has to hold before the archive is used, because the pointer is null if the fixture could not
    // be opened.
    ASSERT_EQ(sparse.result, S_OK);
    ASSERT_EQ(ItemCount(sparse.archive.Get()), 1u);
    EXPECT_EQ(StringProperty(sparse.archive.Get(), 0, SevenZip::kpidPath), L"holes.bin");
    EXPECT_EQ(ExtractAll(sparse.archive.Get()).results,
              (std::vector<std::int32_t>{SevenZip::kResultUnsupportedMethod}));

    OpenedTar bad = OpenTar(L"bad-checksum.tar");
    ASSERT_EQ(bad.result, S_OK);
    const ExtractRun run = ExtractAll(bad.archive.Get());
    // Without this flag the test would also pass if "future.txt" were not listed at all.
    bool headerError = false;
    for (std::uint32_t i = 0; i < ItemCount(bad.archive.Get()); ++i)
        if (StringProperty(bad.archive.Get(), i, SevenZip::kpidPath) == L"future.txt") {
            EXPECT_EQ(run.results[i], SevenZip::kResultHeadersError);
            headerError = true;
        }
    EXPECT_TRUE(headerError);

    OpenedTar base256 = OpenTar(L"base256.tar");
    ASSERT_EQ(base256.result, S_OK);
    // The 16 bytes are the length of "size in base-256", compared below. The packed size is
    // rounded up to one whole 512-byte block.
    EXPECT_EQ(NumberProperty(base256.archive.Get(), 0, SevenZip::kpidSize), 16u);
    EXPECT_EQ(NumberProperty(base256.archive.Get(), 0, SevenZip::kpidPackSize), 512u);
    const ExtractRun data = ExtractAll(base256.archive.Get());
    EXPECT_EQ(std::string(data.outputs[0].begin(), data.outputs[0].end()), "size in base-256");
}

TEST(TarArchive, HeadersThatMakeTheArchiveUnreadable)
{
    // A hand-made ustar header: name, mode, size and checksum filled in.
    auto header = [](const std::string& name, char type, const std::string& magic, const std::string& devices) {
        // The block starts as zeros, so text shorter than its field ends in a NUL without further
        // work.
        Bytes block(512, 0);
        std::memcpy(block.data(), name.data(), std::min<std::size_t>(name.size(), 100));
        std::memcpy(block.data() + 100, "0000644", 7);
        // The size field: octal 1, matching the single data byte put behind the header.
        std::memcpy(block.data() + 124, "00000000001", 11);
        std::memcpy(block.data() + 136, "00000000000", 11);
        block[156] = std::uint8_t(type);
        // "ustar" leaves the sixth byte NUL, while "ustar  " puts a space there. That is the
        // difference the prefix and device checks depend on.
        std::memcpy(block.data() + 257, magic.data(), magic.size());
        // The two device fields are 8 bytes each and end where the prefix begins at 345, so
        // `devices` may be at most 8 bytes long.
        std::memcpy(block.data() + 329, devices.data(), devices.size());
        std::memcpy(block.data() + 337, devices.data(), devices.size());
        std::memcpy(block.data() + 345, "pre/fix", 7);
        // The checksum counts its own field as eight spaces. The spaces therefore go in after all
        // other fields and before the sum; a field changed later would make the header invalid.
        std::memset(block.data() + 148, ' ', 8);
        unsigned sum = 0;
        for (std::uint8_t byte : block)
            sum += byte;
        char checksum[8];
        // Six octal digits and a NUL make the 7 bytes copied, and the eighth byte stays a space.
        // The largest possible sum, 512 * 255 = 130560, is 377000 in octal and still fits six
        // digits.
        std::snprintf(checksum, sizeof(checksum), "%06o", sum);
        std::memcpy(block.data() + 148, checksum, 7);
        // The finished archive has four blocks: the header, one data block that begins with 'x',
        // and two zero blocks that end it.
        block.resize(1024, 0);
        block[512] = 'x';
        block.resize(2048, 0);
        return block;
    };
    auto open = [](const Bytes& bytes) {
        auto archive = MakeObject<CInArchive>();
        auto stream = MakeObject<CMemoryInStream>(bytes);
        const HRESULT result = archive->Open(stream.Get(), nullptr, nullptr);
        // The path is asked for only when the open succeeded; otherwise an empty string stands in
        // its place.
        return std::make_pair(result, result == S_OK ? StringProperty(archive.Get(), 0, SevenZip::kpidPath)
                                                     : std::wstring());
    };
    EXPECT_EQ(open(header("c", '0', "ustar", "0000000")), std::make_pair(S_OK, std::wstring(L"pre/fix/c")));
    // GNU's magic is not exactly "ustar": prefix and device fields are ignored.
    EXPECT_EQ(open(header("c", '0', "ustar  ", "")), std::make_pair(S_OK, std::wstring(L"c")));
    // Empty device fields, as Python's tarfile writes them, are taken; a
    // value that is not a number at all is not.
    EXPECT_EQ(open(header("c", '0', "ustar", "")).first, S_OK);
    EXPECT_EQ(open(header("c", '0', "ustar", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF")).first, S_FALSE);
    // 'S' is the type of GNU's old sparse entries, which refuse the archive although the rest of
    // this header is well formed.
    EXPECT_EQ(open(header("c", 'S', "ustar", "0000000")).first, S_FALSE);
    // Two zero blocks alone are an end without any entry, and that does not open as a TAR.
    EXPECT_EQ(open(Bytes(1024, 0)).first, S_FALSE);
    // Cut inside the data of an entry whose header is whole: the entry is
    // kept and the archive reports its unexpected end.
    Bytes cut = header("c", '0', "ustar", "0000000");
    // 700 bytes keep the 512 of the header and 188 of the data block.
    cut.resize(700);
    auto archive = MakeObject<CInArchive>();
    ASSERT_EQ(archive->Open(MakeObject<CMemoryInStream>(cut).Get(), nullptr, nullptr), S_OK);
    EXPECT_EQ(ItemCount(archive.Get()), 1u);
    PROPVARIANT flags;
    ::PropVariantInit(&flags);
    ASSERT_EQ(archive->GetArchiveProperty(kpidErrorFlags, &flags), S_OK);
    EXPECT_EQ(flags.vt, VT_UI4);
    EXPECT_EQ(flags.ulVal, kErrorFlagUnexpectedEnd);
    // A first block that only looks like a header (its checksum is wrong) is
    // no TAR at all.
    Bytes garbage = header("c", '0', "ustar", "0000000");
    // The sum is small enough for its first octal digit to be '0', so a '7' there makes it wrong.
    // The cut is the same as for the archive above, which opened, so the checksum alone decides
    // between the two.
    garbage[148] = '7';
    garbage.resize(700);
    EXPECT_EQ(open(garbage).first, S_FALSE);
}

// 10,000 mutations over two archives in four parts that ctest runs side by side.
class TarInteropMutations : public testing::TestWithParam<std::uint32_t> {};

TEST_P(TarInteropMutations, NeverCrashOrHang)
{
    // The seed also picks the archive: the odd ones, 0x7A31 and 0x7A33, take py-gnu.tar and the
    // even ones py-pax.tar. New seeds need both parities to keep both archives covered.
    const wchar_t* name = GetParam() % 2 ? L"py-gnu.tar" : L"py-pax.tar";
    const Bytes base = ReadHostFile(FixturePath(name));
    ASSERT_FALSE(base.empty());
    const std::uint32_t opened = RunMutations(
        base, 2500, GetParam(), [] { return TComPtr<SevenZip::IInArchive>(new CInArchive()); }, base.size());
    // Guards the test's worth: if nearly all mutations were refused at opening, the code behind a
    // successful open would hardly run.
    EXPECT_GT(opened, 25u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TarInteropMutations, testing::Values(0x7A31u, 0x7A32u, 0x7A33u, 0x7A34u));
