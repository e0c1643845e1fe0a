// TAR, gzip and bzip2 through the engine's work space with the real format
// and coder libraries: archives made by Debian's tar and gzip and bzip2 and by
// Python's tarfile list and extract to what those tools extract, links never
// leading out of the destination; a header claiming 9 GiB lists with that
// size and fails extraction without leaving a file; archives written from a
// small tree extract back to it and stay in tar-engine-written for the host
// check with tar, gzip and bzip2. One program (one ctest entry), since the
// cases share the fixture folder.

#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/FolderOutputDevice.h"
#include "engine/WorkSpace.h"
#include "engine/tests/support/ProgramPlugins.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Common::Helper::FileInfo;
using srnd::ResultWord;
using srnd::Testing::ReadFile;
using srnd::Testing::RemoveTree;

const std::wstring kFixtures = std::wstring(MEKTO_BINARY_DIR) + L"\\tar-engine-fixtures\\";
const std::wstring kWritten = std::wstring(MEKTO_BINARY_DIR) + L"\\tar-engine-written\\";

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::wstring FromUtf8(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::wstring Backslashed(std::wstring name)
{
    std::replace(name.begin(), name.end(), L'/', L'\\');
    return name;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names directly in a folder.
std::vector<std::wstring> Listing(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return names;
}

struct TreeFile {
    std::wstring name;
    std::string data;
    bool folder = false;
};

std::vector<TreeFile> Tree()
{
    std::string random(3001, '\0');
    std::uint32_t seed = 11;
    for (char& c : random) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "line " + std::to_string(i) + " of a file written through the engine\n";
    return {{L"sub", "", true}, {L"sub\\random.bin", random}, {L"sub\\empty.txt", ""}, {L"text.txt", text}};
}

class StreamEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(srnd::Testing::LoadProgramPlugins(engine_, {L"Tar", L"GZip", L"BZip"}), L"");
    }

    void TearDown() override { engine_.Unload(); }

    // Lists the archive into `names` and `sizes`, then extracts every entry
    // into `folder`; answers the listing's failure or the extraction's word.
    // A listing that succeeded with a warning goes on; its word stays in listed_.
    ResultWord Extract(const std::wstring& archivePath, const std::wstring& folder, std::vector<std::wstring>* names,
                       std::vector<std::int64_t>* sizes = nullptr)
    {
        srnd::WorkSpace space(&engine_);
        log_.Attach(space);
        Common::FileListDevice archive;
        archive.AddName(Base::PathString(archivePath.c_str()));
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.OpenFromDevice(*archive.GetCallbackTable()), 1u);
        const ResultWord listed = space.RunPendingOpen();
        listed_ = listed;
        if (!srnd::IsSuccess(listed))
            return listed;
        for (std::uint32_t i = 0, count = space.GetFileList().GetCount(); i < count; ++i) {
            FileInfo entry = space.GetFileList().GetAt(i);
            if (names)
                names->push_back(entry.GetPath() ? entry.GetPath() : L"");
            if (sizes)
                sizes->push_back(entry.GetOriginalSize());
        }
        return srnd::Testing::ExtractAllInto(space, folder);
    }

    // Lists, tests and extracts nothing in one pass, as a test of the archive does.
    ResultWord ScanAndTest(const std::wstring& archivePath)
    {
        srnd::WorkSpace space(&engine_);
        log_.Attach(space);
        Common::FileListDevice archive;
        archive.AddName(Base::PathString(archivePath.c_str()));
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.OpenFromDevice(*archive.GetCallbackTable()), 1u);
        return space.ScanAndTest();
    }

    ResultWord Write(const std::wstring& format, const std::wstring& tree, const std::vector<TreeFile>& files,
                     const wchar_t* method, std::int32_t level, const std::wstring& path)
    {
        srnd::MethodSettings settings;
        settings.method = method;
        settings.level = level;
        // Coders work from an in-buffer into a separate out-buffer, as the
        // formats' presets ask; only stored data are copied in place.
        settings.p5 = std::wstring(method) == L"Store" ? 0 : 1;
        return Write(format, tree, files, settings, path);
    }

    ResultWord Write(const std::wstring& format, const std::wstring& tree, const std::vector<TreeFile>& files,
                     srnd::MethodSettings settings, const std::wstring& path)
    {
        srnd::WorkSpace space(&engine_);
        srnd::ArchiveOptions options;
        options.formatName = format;
        log_.Attach(space);
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.PrepareNewArchive(options, &settings, 0), 1u);
        EXPECT_EQ(space.RunPendingOpen(), 1u);
        Common::FileListDevice sources;
        for (const TreeFile& file : files) {
            srnd::EntrySource source;
            source.itemIndex = sources.AddName(Base::PathString((tree + L"\\" + file.name).c_str()));
            source.settings = &settings;
            source.name = file.name.c_str();
            source.lastWriteTime = 1600000000;
            source.attributes = file.folder ? FileInfo::kFolderAttribute : 0;
            source.size = file.data.size();
            EXPECT_EQ(space.AddEntry(sources.GetCallbackTable(), source), 1u) << Narrow(file.name);
        }
        Common::FileListDevice output;
        return srnd::Testing::CommitInto(space, output, {path}, options);
    }

    srnd::Dezodora engine_;
    srnd::Testing::EventLog log_;
    ResultWord listed_ = 0;
};

// Each tar archive against what `tar -x` made of it: every regular file with
// the same bytes (a hard link as a copy of its target), every symbolic link
// listed, "./" in front of names dropped, nothing written beside the destination.
TEST_F(StreamEngine, TarArchivesExtractToWhatTarExtracts)
{
    for (const wchar_t* name : {L"tar_gnu.tar", L"tar_ustar.tar", L"tar_posix.tar", L"py_pax.tar"}) {
        SCOPED_TRACE(Narrow(name));
        const std::wstring archive = kFixtures + name;
        const std::wstring around = kFixtures + L"out-" + name;
        const std::wstring folder = around + L"\\dest";
        RemoveTree(around);
        CreateDirectoryW(around.c_str(), nullptr);
        std::vector<std::wstring> names;
        const ResultWord result = Extract(archive, folder, &names);
        // The pax archive holds names that try to leave the folder: it may
        // end with a failure word, but the rest must be as tar made it.
        if (std::wstring(name) != L"py_pax.tar") {
            EXPECT_EQ(result, 1u);
        }
        EXPECT_FALSE(names.empty());

        std::ifstream manifest((archive + L".manifest").c_str(), std::ios::binary);
        std::string line;
        std::size_t files = 0;
        while (std::getline(manifest, line)) {
            const std::wstring entry = FromUtf8(line.substr(2));
            if (line[0] == 'F') {
                ++files;
                const std::wstring got = folder + L"\\" + Backslashed(entry);
                ASSERT_TRUE(Exists(got)) << line;
                EXPECT_TRUE(ReadFile(got) == ReadFile(archive + L".expected\\" + Backslashed(entry))) << line;
            } else {
                const bool listed = std::any_of(names.begin(), names.end(), [&](const std::wstring& n) {
                    std::wstring trimmed = Backslashed(n);
                    if (trimmed.rfind(L".\\", 0) == 0)
                        trimmed.erase(0, 2);
                    return trimmed == Backslashed(entry);
                });
                EXPECT_TRUE(listed) << line;
            }
        }
        EXPECT_GE(files, 2u);
        EXPECT_EQ(Listing(around), std::vector<std::wstring>{L"dest"});
        EXPECT_FALSE(Exists(L"Z:\\absolute.txt"));
        EXPECT_FALSE(Exists(kFixtures + L"escape.txt"));
    }
}

// No link leads out of the destination: a hard link named "../x" is a copy
// of its target inside it, hard links to an absolute path or to a name the
// archive does not hold fail and leave nothing, a symbolic link is never
// followed, so the file named through "evil" (a link to /tmp) cannot be
// written anywhere but inside the destination, and here not at all.
TEST_F(StreamEngine, LinksNeverReachOutOfTheDestination)
{
    const std::wstring around = kFixtures + L"out-links";
    const std::wstring folder = around + L"\\dest";
    RemoveTree(around);
    CreateDirectoryW(around.c_str(), nullptr);
    std::vector<std::wstring> names;
    const ResultWord result = Extract(kFixtures + L"links.tar", folder, &names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"data\\a.txt", L"__\\x", L"abs", L"up", L"__\\sym", L"evil",
                                                L"evil\\pwned.txt"}));
    // The first entry that failed: a hard link whose target is not in the archive.
    EXPECT_EQ(result, 0x600u);
    EXPECT_EQ(ReadFile(folder + L"\\data\\a.txt"), "payload");
    EXPECT_EQ(ReadFile(folder + L"\\__\\x"), "payload");
    EXPECT_FALSE(Exists(folder + L"\\abs"));
    EXPECT_FALSE(Exists(folder + L"\\up"));
    // Symbolic links to absolute paths are not made at all; a file named
    // through one lands inside the destination, if anywhere.
    EXPECT_FALSE(Exists(folder + L"\\__\\sym"));
    EXPECT_NE(GetFileAttributesW((folder + L"\\evil").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT,
              static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_EQ(Listing(around), std::vector<std::wstring>{L"dest"});
    EXPECT_FALSE(Exists(kFixtures + L"x"));
    EXPECT_FALSE(Exists(kFixtures + L"sym"));
    EXPECT_FALSE(Exists(L"Z:\\tmp\\pwned.txt"));
}

// Symbolic links of an archive Debian's tar made: the one to a file of the
// archive comes out as a copy of it, the ones to a missing name, out of the
// folder and to an absolute path are not made and fail with the
// missing-target word; nothing lands outside the destination and no empty
// file stands for a link. The archive rewritten with one more file keeps its
// links as links (the host check lists it with tar -tv).
TEST_F(StreamEngine, SymbolicLinksExtractAsCopiesOrNotAtAllAndStayLinksOnRewrite)
{
    const std::wstring archive = kFixtures + L"symlinks.tar";
    const std::wstring around = kFixtures + L"out-symlinks";
    const std::wstring folder = around + L"\\dest";
    RemoveTree(around);
    CreateDirectoryW(around.c_str(), nullptr);
    std::vector<std::wstring> names;
    EXPECT_EQ(Extract(archive, folder, &names), 0x600u);
    EXPECT_EQ(ReadFile(folder + L"\\dir\\rel"), ReadFile(folder + L"\\dir\\target.txt"));
    EXPECT_FALSE(ReadFile(folder + L"\\dir\\rel").empty());
    for (const wchar_t* skipped : {L"missing", L"out", L"abs"})
        EXPECT_FALSE(Exists(folder + L"\\dir\\" + skipped)) << Narrow(skipped);
    EXPECT_EQ(Listing(around), std::vector<std::wstring>{L"dest"});
    EXPECT_FALSE(Exists(kFixtures + L"outside"));
    // Each link that was not made has its own item result.
    std::size_t failedLinks = 0;
    for (const auto& event : log_.Events()) {
        if (event.code == srnd::kEventItemEnd && event.words[2] == 0x600u)
            ++failedLinks;
    }
    EXPECT_EQ(failedLinks, 3u);

    // Rewritten with one more file through the work space.
    CreateDirectoryW(kWritten.c_str(), nullptr);
    const std::wstring added = kWritten + L"added.txt";
    std::ofstream(added.c_str(), std::ios::binary) << "added beside the links\n";
    srnd::WorkSpace space(&engine_);
    log_.Attach(space);
    Common::FileListDevice input;
    input.AddName(Base::PathString(archive.c_str()));
    ASSERT_EQ(space.BeginSession(), 1u);
    ASSERT_EQ(space.OpenFromDevice(*input.GetCallbackTable()), 1u);
    ASSERT_TRUE(srnd::IsSuccess(space.RunPendingOpen()));
    srnd::MethodSettings settings;
    settings.method = L"Store";
    Common::FileListDevice sources;
    srnd::EntrySource source;
    source.itemIndex = sources.AddName(Base::PathString(added.c_str()));
    source.settings = &settings;
    source.name = L"added.txt";
    source.lastWriteTime = 1600000000;
    source.size = 23;
    ASSERT_EQ(space.AddEntry(sources.GetCallbackTable(), source), 1u);
    Common::FileListDevice output;
    const std::wstring rewritten = kWritten + L"symlinks-rewritten.tar";
    DeleteFileW(rewritten.c_str());
    output.AddName(Base::PathString(rewritten.c_str()));
    EXPECT_EQ(space.SaveTo(*output.GetCallbackTable()), 1u);
    RemoveTree(around);
}

// Testing in one pass reads every entry's data through its coder: the
// archives Debian's tools made pass, damaged data and a broken link fail.
TEST_F(StreamEngine, ScanAndTestPassesSoundArchivesAndFailsDamage)
{
    const auto damaged = [](const wchar_t* name, std::size_t fromEnd) {
        std::string bytes = ReadFile(kFixtures + name);
        bytes[bytes.size() - fromEnd] ^= 0x55;
        const std::wstring path = kFixtures + L"damaged-" + name;
        std::ofstream out(path.c_str(), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return std::wstring(L"damaged-") + name;
    };
    struct Case {
        std::wstring archive;
        bool passes;
    };
    const Case cases[] = {
        {L"tar_gnu.tar", true},
        {L"tar_posix.tar", true},
        {L"one.txt.gz", true},
        {L"both.txt.gz", true},
        {L"one.txt.bz2", true},
        {L"links.tar", false},
        // The CRC-32 in the last member's trailer; a byte inside the bzip2 block.
        {damaged(L"both.txt.gz", 8), false},
        {damaged(L"one.txt.bz2", 200), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.archive));
        const ResultWord result = ScanAndTest(kFixtures + c.archive);
        if (c.passes) {
            EXPECT_EQ(result, 1u);
        } else {
            EXPECT_FALSE(srnd::IsSuccess(result)) << std::hex << result;
            EXPECT_NE(result, 0u);
        }
    }
}

// The archive ends long before the data its one header announces: it lists
// with a warning (success with the skipped-headers word), the entry with its
// full size, and extraction fails without leaving a file.
TEST_F(StreamEngine, NineGigabyteHeaderListsAndFailsExtractionCleanly)
{
    const std::wstring folder = kFixtures + L"out-huge";
    std::vector<std::wstring> names;
    std::vector<std::int64_t> sizes;
    const ResultWord result = Extract(kFixtures + L"huge_header.tar", folder, &names, &sizes);
    EXPECT_EQ(listed_, 0x2000003u);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], L"huge.bin");
    EXPECT_EQ(sizes[0], std::int64_t(9) << 30);
    EXPECT_FALSE(srnd::IsSuccess(result)) << std::hex << result;
    EXPECT_NE(result, 0u);
    EXPECT_TRUE(Listing(folder).empty());
}

// A .bz2 is sized by decoding it when it is opened, since the coder is told
// the size it must make; concatenated gzip members decode whole.
TEST_F(StreamEngine, DebianGzipAndBzip2FilesExtractToTheirBytes)
{
    struct Case {
        const wchar_t* archive;
        const wchar_t* bytes;
    };
    for (const Case& c : {Case{L"one.txt.gz", L"one.txt"}, Case{L"one.txt.bz2", L"one.txt"},
                          Case{L"both.txt.gz", L"both.txt"}}) {
        SCOPED_TRACE(Narrow(c.archive));
        const std::wstring folder = kFixtures + L"out-" + c.archive;
        std::vector<std::wstring> names;
        ASSERT_EQ(Extract(kFixtures + c.archive, folder, &names), 1u);
        ASSERT_EQ(names.size(), 1u);
        const std::vector<std::wstring> got = Listing(folder);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(ReadFile(folder + L"\\" + got[0]) == ReadFile(kFixtures + c.bytes));
    }
}

// Extracting opens a .gz again after listing it and takes the members the
// listing found: members with bytes behind the last extract whole, and a
// damaged member still fails (a changed CRC, a changed byte of data, a cut)
// with the word a fresh scan gives and no file left behind.
TEST_F(StreamEngine, ListedGzipMembersExtractWithTheListingsRuns)
{
    const std::string both = ReadFile(kFixtures + L"both.txt.gz");
    const auto made = [](const wchar_t* name, const std::string& bytes) {
        const std::wstring path = kFixtures + name;
        std::ofstream out(path.c_str(), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    };
    std::string changedData = both;
    changedData[40] ^= 0x10;
    // The coder's word for data that do not decode to what the member says.
    constexpr ResultWord kDamagedData = 0x2000000;
    struct Case {
        std::wstring archive;
        ResultWord result;
    };
    const Case cases[] = {
        {made(L"trailing.txt.gz", both + std::string(300, '\0') + "junk"), 1u},
        {made(L"crc.txt.gz", both.substr(0, both.size() - 8) + "\x01\x02\x03\x04" + both.substr(both.size() - 4)),
         kDamagedData},
        {made(L"data.txt.gz", changedData), kDamagedData},
        {made(L"cut.txt.gz", both.substr(0, both.size() - 30)), kDamagedData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.archive));
        const std::wstring folder = c.archive + L"-out";
        std::vector<std::wstring> names;
        const ResultWord result = Extract(c.archive, folder, &names);
        EXPECT_EQ(result, c.result) << std::hex << result;
        if (srnd::IsSuccess(result)) {
            const std::vector<std::wstring> got = Listing(folder);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_TRUE(ReadFile(folder + L"\\" + got[0]) == ReadFile(kFixtures + L"both.txt"));
        } else {
            EXPECT_TRUE(Listing(folder).empty());
        }
        RemoveTree(folder);
        DeleteFileW(c.archive.c_str());
    }
}

// A small tree written as tar, and one file of it as gzip and as bzip2, each
// extracted back through the engine.
TEST_F(StreamEngine, WrittenTarExtractsBackToTheTree)
{
    CreateDirectoryW(kWritten.c_str(), nullptr);
    const std::wstring tree = kWritten + L"tree";
    RemoveTree(tree);
    CreateDirectoryW(tree.c_str(), nullptr);
    const std::vector<TreeFile> files = Tree();
    for (const TreeFile& file : files) {
        const std::wstring path = tree + L"\\" + file.name;
        if (file.folder) {
            CreateDirectoryW(path.c_str(), nullptr);
        } else {
            std::ofstream out(path.c_str(), std::ios::binary);
            out.write(file.data.data(), std::streamsize(file.data.size()));
        }
    }

    ASSERT_EQ(Write(L"tar", tree, files, L"Store", 0, kWritten + L"tree.tar"), 1u);
    std::vector<std::wstring> names;
    ASSERT_EQ(Extract(kWritten + L"tree.tar", kWritten + L"out-tar", &names), 1u);
    EXPECT_EQ(names.size(), files.size());
    for (const TreeFile& file : files) {
        const std::wstring path = kWritten + L"out-tar\\" + file.name;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << Narrow(file.name);
        EXPECT_EQ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, file.folder);
        if (!file.folder) {
            EXPECT_TRUE(ReadFile(path) == file.data) << Narrow(file.name);
        }
    }

}

// One file, and the tar archive written before, as gzip and as bzip2 through
// the work space (left for the host check with gzip -t, bzip2 -t and tar)
// extract back to their names and bytes.
TEST_F(StreamEngine, WrittenSingleStreamsExtractBack)
{
    const std::wstring tree = kWritten + L"tree";
    const std::vector<TreeFile> files = Tree();
    const TreeFile& text = files.back();
    // The tar archive the test before wrote, as .tar.gz and .tar.bz2.
    const TreeFile tar{L"tree.tar", ReadFile(kWritten + L"tree.tar")};
    ASSERT_FALSE(tar.data.empty());
    const struct {
        const wchar_t* format;
        const wchar_t* method;
        std::int32_t level;
        const wchar_t* name;
        std::wstring folder;
        const TreeFile& file;
    } cases[] = {
        {L"gzip", L"Deflate", 6, L"text.txt.gz", tree, text},
        {L"bzip2", L"BZ2", 9, L"text.txt.bz2", tree, text},
        {L"gzip", L"Deflate", 9, L"tree.tar.gz", kWritten, tar},
        {L"bzip2", L"BZ2", 5, L"tree.tar.bz2", kWritten, tar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        ASSERT_EQ(Write(c.format, c.folder, {c.file}, c.method, c.level, kWritten + c.name), 1u);
        const std::wstring folder = kWritten + L"out-" + c.name;
        ASSERT_EQ(Extract(kWritten + c.name, folder, nullptr), 1u);
        const std::vector<std::wstring> got = Listing(folder);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.file.name);
        EXPECT_TRUE(ReadFile(folder + L"\\" + got[0]) == c.file.data);
    }
}

// The method settings a caller makes from a format's preset, as the new-archive
// dialog does: the preset's level reaches the coder, so bzip2's presets write
// streams of their own block size and gzip's fastest and best presets code
// the same text differently (with the level lost, every preset wrote the same bytes).
TEST_F(StreamEngine, PresetLevelsReachTheCoder)
{
    const std::wstring tree = kWritten + L"tree";
    const TreeFile text = Tree().back();
    for (const wchar_t* format : {L"gzip", L"bzip2"}) {
        SCOPED_TRACE(Narrow(format));
        const std::int32_t index = engine_.GetFormats().FindByName(format);
        ASSERT_GE(index, 0);
        const Common::Helper::FormatInfo info = engine_.GetFormats().GetFormat(index).GetFormatInfo();
        std::vector<std::string> outputs;
        for (std::uint32_t i = 0; i < info.GetPresetCount(); ++i) {
            const Common::Helper::FormatPreset preset = info.GetPreset(i);
            srnd::MethodSettings settings;
            settings.method = preset.GetMethodName();
            settings.p5 = preset.GetBufferMode();
            settings.level = preset.GetCoderParam2();
            settings.p3 = preset.GetCoderParam0();
            settings.p4 = preset.GetCoderParam1();
            settings.presetIndex = std::int32_t(i);
            const std::wstring path = kWritten + L"preset-" + std::to_wstring(i) + L"." + format;
            ASSERT_EQ(Write(format, tree, {text}, settings, path), 1u);
            const std::string written = ReadFile(path);
            ASSERT_GT(written.size(), 4u);
            outputs.push_back(written);
            // The block size digit of the stream is the level it was written at.
            if (std::wstring(format) == L"bzip2") {
                EXPECT_EQ(written[3], char('0' + preset.GetNumber()));
            }
        }
        ASSERT_GE(outputs.size(), 2u);
        EXPECT_TRUE(outputs.front() != outputs.back());
    }
}

}  // namespace
