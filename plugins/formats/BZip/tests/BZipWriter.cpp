// Writes bzip2 files through Formats/BZip.dll's exports as the compressor
// does (streams from libbzip2, as the BZ2 coder makes them), reads each back
// through the plug-in, and leaves them in the build's bzip2-written folder,
// each beside the bytes it must decompress to, for the host check with bzip2.

#include "plugins/formats/GZip/tests/StreamWriter.h"

#include <bzlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::wstring WrittenPath(const std::wstring& name)
{
    return FormatTest::BuildFile(L"bzip2-written", name);
}

StreamTest::CodedBlock Compressed(const std::string& data)
{
    StreamTest::CodedBlock block;
    block.coded.resize(data.size() + data.size() / 100 + 700);
    unsigned int length = static_cast<unsigned int>(block.coded.size());
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(block.coded.data()), &length, const_cast<char*>(data.data()),
                             static_cast<unsigned int>(data.size()), 9, 0, 0);
    block.coded.resize(length);
    block.original = data.size();
    return block;
}

TEST(BZipWriting, FilesAreWholeStreamsAndReadBack)
{
    CreateDirectoryW((std::wstring(MEKTO_BINARY_DIR) + L"\\bzip2-written").c_str(), nullptr);
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += "Line " + std::to_string(i) + " the bzip2 plug-in writes.\n";
    const struct {
        const wchar_t* file;
        std::string data;
    } cases[] = {{L"w_text.txt.bz2", text}, {L"w_empty.bz2", std::string()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file, c.file + wcslen(c.file)));
        StreamTest::WriteRequest request;
        request.title = L"BZip";
        request.path = WrittenPath(c.file);
        request.name = L"text.txt";
        request.time = 1600000000;
        request.method = L"BZ2";
        if (!c.data.empty())
            request.blocks.push_back(Compressed(c.data));
        std::wstring script;
        ASSERT_EQ(StreamTest::WriteSingle(request, &script), 1u);
        EXPECT_EQ(script, L"[(010002)03]");
        std::ofstream expected((request.path + L".expected").c_str(), std::ios::binary);
        expected.write(c.data.data(), static_cast<std::streamsize>(c.data.size()));
        expected.close();

        // The file holds exactly the coder's stream, or the stream of nothing.
        std::ifstream in(request.path.c_str(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<char> decoded(c.data.size() + 1);
        unsigned int length = static_cast<unsigned int>(decoded.size());
        ASSERT_EQ(BZ2_bzBuffToBuffDecompress(decoded.data(), &length, const_cast<char*>(bytes.data()),
                                             static_cast<unsigned int>(bytes.size()), 0, 0),
                  BZ_OK);
        EXPECT_EQ(std::string(decoded.data(), length), c.data);
    }
}

// One entry with data per file: more, or a folder, are refused at the open.
TEST(BZipWriting, OnlyOneFileEntryFits)
{
    FormatTest::Plugin plugin(L"BZip");
    ASSERT_TRUE(plugin.Loaded());
    for (int shape = 0; shape < 2; ++shape) {
        Common::Helper::ArchiveInfo archive;
        Common::Helper::FileInfo entry;
        entry.Create();
        entry.SetPath(L"a");
        entry.SetAttributes(shape == 1 ? Base::FileAttributes::Directory : Base::FileAttributes::Archive);
        archive.GetFileList().Add(entry);
        if (shape == 0) {
            Common::Helper::FileInfo second;
            second.Create();
            second.SetPath(L"b");
            archive.GetFileList().Add(second);
        }
        // Nothing is created: the refusal comes before any file is.
        FormatTest::ArchiveOutput output(plugin, {});
        EXPECT_EQ(output.Open(archive), 768u) << shape;
        plugin.Linker().CloseArchive(plugin.Instance());
    }
}

}  // namespace
