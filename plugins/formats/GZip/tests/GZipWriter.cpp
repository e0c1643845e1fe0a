// Writes gzip files through Formats/GZip.dll's exports as the compressor does
// (Deflate data from zlib, as the Deflate coder makes it), reads each back
// through the plug-in, and leaves them in the build's gzip-written folder,
// each beside the bytes it must decompress to, for the host check with gzip
// and Python's gzip module.

#include "plugins/formats/GZip/tests/StreamWriter.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::wstring WrittenPath(const std::wstring& name)
{
    return FormatTest::BuildFile(L"gzip-written", name);
}

// Window bits of -15 make zlib emit a raw Deflate stream without its own header or checksum, since
// the gzip framing comes from the plug-in. An empty string still gives a few bytes, one final
// empty block, with a CRC-32 of 0, so the empty member in the joined case has something to write.
StreamTest::CodedBlock Deflated(const std::string& data)
{
    StreamTest::CodedBlock block;
    z_stream stream = {};
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // One deflate call with Z_FINISH has to take the whole input, so the buffer is sized for the
    // worst case here and cut to total_out afterwards.
    block.coded.resize(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = block.coded.data();
    stream.avail_out = static_cast<uInt>(block.coded.size());
    deflate(&stream, Z_FINISH);
    block.coded.resize(stream.total_out);
    deflateEnd(&stream);
    block.original = data.size();
    block.crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    return block;
}

struct Listed {
    Base::ResultWord open = 0;
    std::wstring name;
    std::int64_t size = 0;
    std::int64_t time = 0;
    std::uint32_t blocks = 0;
    std::vector<std::uint32_t> crcs;
    std::wstring comment;
};

// Lists the file through a fresh plug-in instance, so nothing kept from writing can help the
// reading. When the library does not load, open stays 0, which the caller's check against 1
// catches.
Listed ListThroughPlugin(const std::wstring& path)
{
    Listed listed;
    FormatTest::Plugin plugin(L"GZip");
    if (!plugin.Loaded())
        return listed;
    FormatTest::OpenedArchive archive(plugin, path);
    listed.open = archive.Open();
    if (listed.open == 1) {
        // A null comment or path must not reach std::wstring, so either one becomes an empty
        // string.
        listed.comment = archive.Archive().GetComment() ? archive.Archive().GetComment() : L"";
        archive.Scan();
        Common::Helper::FileInfo entry = archive.Entry(0);
        if (!entry.IsEmpty()) {
            listed.name = entry.GetPath() ? entry.GetPath() : L"";
            listed.size = entry.GetOriginalSize();
            listed.time = entry.GetWriteTime();
            listed.blocks = entry.GetBlockList().GetCount();
            for (std::uint32_t i = 0; i < listed.blocks; ++i)
                listed.crcs.push_back(entry.GetBlockList().GetAt(i).GetChecksum());
        }
    }
    return listed;
}

struct GZipCase {
    const wchar_t* file;
    const wchar_t* name;        // the entry's path when written
    const wchar_t* listedName;  // what a reader lists
    std::vector<std::string> members;
    std::wstring comment = std::wstring();
};

std::string Text(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "Line " + std::to_string(i) + " the gzip plug-in writes.\n";
    return text;
}

// Each file passes through the plug-in's reader with its name (the archive's
// when the name has no ISO 8859-1 form), time, size and member CRCs.
TEST(GZipWriting, FilesReadBackWithNameTimeSizeAndChecksums)
{
    // The result is ignored because the call also fails when the folder is there from an earlier
    // run.
    CreateDirectoryW((std::wstring(MEKTO_BINARY_DIR) + L"\\gzip-written").c_str(), nullptr);
    const std::vector<GZipCase> cases = {
        {L"w_text.gz", L"folder\\report.txt", L"report.txt", {Text(400)}, L"r\u00E9sum\u00E9 of the report"},
        {L"w_empty.gz", L"empty.txt", L"empty.txt", {}},
        {L"w_latin1.gz", L"caf\u00E9.txt", L"caf\u00E9.txt", {Text(3)}},
        {L"w_wide.txt.gz", L"\u65E5\u672C.txt", L"w_wide.txt", {Text(5)}},
        {L"w_members.gz", L"joined.txt", L"joined.txt", {Text(100), std::string(), Text(7)}},
    };
    for (const GZipCase& c : cases) {
        // The file names are plain ASCII, so narrowing them character by character loses nothing.
        SCOPED_TRACE(std::string(c.file, c.file + wcslen(c.file)));
        StreamTest::WriteRequest request;
        request.title = L"GZip";
        request.path = WrittenPath(c.file);
        request.name = c.name;
        request.time = 1600000000;
        request.method = L"Deflate";
        request.comment = c.comment;
        std::string whole;
        // Blocks and the expected bytes grow in the same order. The joined case gives three
        // blocks, the middle one coded from nothing, and 107 lines of text in all.
        for (const std::string& member : c.members) {
            request.blocks.push_back(Deflated(member));
            whole += member;
        }
        std::wstring script;
        ASSERT_EQ(StreamTest::WriteSingle(request, &script), 1u);
        EXPECT_EQ(script, L"[(010002)03]");
        std::ofstream expected((request.path + L".expected").c_str(), std::ios::binary);
        expected.write(whole.data(), static_cast<std::streamsize>(whole.size()));
        expected.close();

        // WriteSingle has closed its output by the time it returns, so the file can be opened
        // again for reading here.
        const Listed listed = ListThroughPlugin(request.path);
        ASSERT_EQ(listed.open, 1u);
        EXPECT_EQ(listed.name, c.listedName);
        EXPECT_EQ(listed.size, static_cast<std::int64_t>(whole.size()));
        EXPECT_EQ(listed.time, 1600000000);
        EXPECT_EQ(listed.comment, c.comment);
        // An entry without members is still written with one header step and one after-data step,
        // so it lists one block: w_empty.gz gives 1 and w_members.gz gives 3. The loop below then
        // has no CRC to compare for the empty case.
        ASSERT_EQ(listed.blocks, std::max<std::size_t>(c.members.size(), 1));
        for (std::size_t i = 0; i < c.members.size(); ++i)
            EXPECT_EQ(listed.crcs[i], request.blocks[i].crc) << i;
    }
}

}  // namespace
