/*
 * Prepares the inputs of the self-extractor tests and reads back results. MakeSourceTree writes a
 * folder tree with the same bytes on every run, MakeKobArchive packs such a tree through the
 * engine, and WriteSelfExtractor joins the stub, the bytes from InfoBlock and an archive into one
 * file. TreeContents turns a folder into a list of paths and bytes, so two trees can be compared
 * as plain values. The functions share no state and pass data on as Bytes or as files on disk.
 */
#include "support/SfxFixture.h"

#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "engine/tests/support/EngineTestSupport.h"
#include "kestrix/engine/tests/support/TestFrontEnd.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace SfxTest {

// Pushes the lowest byte first, so 0x1234 in 2 bytes becomes 34 12. The width must not exceed 4,
// as a 32-bit value cannot be shifted by 32 or more.
void PutLe(Bytes& out, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

namespace {

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    // Passing the length instead of -1 keeps the terminating null out of the count. A length of 0
    // would make the call fail, hence the early return for empty text.
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), bytes.data(), needed, nullptr, nullptr);
    return bytes;
}

} // namespace

std::wstring BuildProgramFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\";
}

std::wstring StubPath()
{
    return BuildProgramFolder() + L"KOBSFX.sfx";
}

Bytes ReadBytes(const std::wstring& path)
{
    // A file that cannot be opened gives an empty result, just like a file of 0 bytes;
    // WriteSelfExtractor uses this to notice a missing stub.
    std::ifstream in(path.c_str(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::wstring& path, const Bytes& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

Bytes InfoBlock(const Sfx::SfxOptions& options)
{
    std::vector<std::pair<std::uint16_t, std::string>> fields;
    if (options.autoExtract)
        fields.push_back({Sfx::kFieldAutoExtract, "\x01"});
    if (options.deleteAfterRun)
        fields.push_back({Sfx::kFieldDeleteAfterRun, "\x01"});
    if (!options.title.empty())
        fields.push_back({Sfx::kFieldTitle, Utf8(options.title)});
    if (!options.defaultFolder.empty())
        fields.push_back({Sfx::kFieldDefaultFolder, Utf8(options.defaultFolder)});
    if (!options.runAfter.empty())
        fields.push_back({Sfx::kFieldRunAfter, Utf8(options.runAfter)});
    Bytes block;
    if (fields.empty())
        return block;
    // Counts what follows the size field: the 2-byte field count, each field with its 4-byte
    // header, and the 4 zero bytes at the end. With autoExtract alone it is 2 + 4 + 4 + 1 = 11,
    // and the whole block takes 19 bytes.
    std::uint32_t size = 2 + 4;
    for (const auto& field : fields)
        size += 4 + std::uint32_t(field.second.size());
    PutLe(block, Sfx::kInfoBlockMagic, 4);
    PutLe(block, size, 4);
    PutLe(block, std::uint32_t(fields.size()), 2);
    for (const auto& [type, value] : fields) {
        PutLe(block, type, 2);
        PutLe(block, std::uint32_t(value.size()), 2);
        block.insert(block.end(), value.begin(), value.end());
    }
    PutLe(block, 0, 4);
    return block;
}

bool WriteSelfExtractor(const std::wstring& target, const Sfx::SfxOptions& options, const Bytes& archive)
{
    Bytes bytes = ReadBytes(StubPath());
    if (bytes.empty())
        return false;
    const Bytes block = InfoBlock(options);
    bytes.insert(bytes.end(), block.begin(), block.end());
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    return WriteBytes(target, bytes);
}

void MakeSourceTree(const std::wstring& root)
{
    ::CreateDirectoryW(root.c_str(), nullptr);
    // Parents come before their subfolders because CreateDirectoryW creates only the last level of
    // a path.
    for (const wchar_t* folder : {L"docs", L"docs\\deep", L"docs\\deep\\er", L"empty"})
        ::CreateDirectoryW((root + folder).c_str(), nullptr);
    std::string big;
    std::uint32_t seed = 11;
    while (big.size() < 300000) {
        seed = seed * 1103515245u + 12345u;
        big += "line " + std::to_string(seed >> 10) + " of a self-extracted file\n";
    }
    Bytes random(5000);
    for (std::uint8_t& byte : random) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the low bits of such a generator repeat after a short cycle.
        byte = std::uint8_t(seed >> 16);
    }
    WriteBytes(root + L"readme.txt", Bytes(big.begin(), big.end()));
    WriteBytes(root + L"docs\\random.bin", random);
    WriteBytes(root + L"docs\\deep\\er\\note.txt", Bytes{'n', 'o', 't', 'e'});
    WriteBytes(root + L"docs\\zero.txt", {});
    WriteBytes(root + L"\uD55C\uAE00.txt", Bytes{'k', 'o'});
}

Bytes MakeKobArchive(const std::wstring& root, const std::wstring& archivePath, std::int32_t cryptType,
                     const std::wstring& password)
{
    srnd::Dezodora engine;
    if (engine.Initialize() != 1)
        return {};
    const std::wstring program = BuildProgramFolder();
    engine.GetCoders().LoadFolder((program + L"Coders").c_str());
    if (engine.GetFormats().LoadModule((program + L"Formats\\Kob.dll").c_str()) != 1)
        return {};
    srnd::Testing::EventLog log;
    for (int i = 0; i < 50; ++i)
        log.passwords.push_back(password);
    srnd::ResultWord result = 0;
    {
        // The inner scope destroys the work space and the output before the engine they worked
        // with is unloaded and the archive is read.
        srnd::WorkSpace space(&engine);
        srnd::MethodSettings settings;
        settings.method = L"Deflate";
        settings.level = 6;
        settings.p5 = 1;
        settings.cryptType = cryptType;
        srnd::ArchiveOptions options;
        options.formatName = L"kob";
        log.Attach(space);
        srnd::Testing::SourceTree tree(root);
        // Each step runs only if the one before returned 1; otherwise result stays 0 and the
        // caller gets an empty archive.
        if (space.BeginSession() == 1 && space.PrepareNewArchive(options, &settings, 0) == 1 &&
            space.RunPendingOpen() == 1 && srnd::Testing::AddTreeEntries(space, tree, settings) == 1) {
            Common::FileListDevice output;
            result = srnd::Testing::CommitInto(space, output, {archivePath}, options);
        }
    }
    engine.Unload();
    return result == 1 ? ReadBytes(archivePath) : Bytes();
}

std::vector<std::pair<std::wstring, Bytes>> TreeContents(const std::wstring& folder)
{
    std::wstring root = folder;
    while (!root.empty() && root.back() == L'\\')
        root.pop_back();
    std::vector<std::pair<std::wstring, Bytes>> contents;
    // A folder is listed with empty bytes, so only the backslash at the end of its path tells it
    // from an empty file.
    for (const std::wstring& path : EngineTest::ListTree(root))
        contents.push_back({path, path.back() == L'\\' ? Bytes() : EngineTest::ReadFileBytes(root + L"\\" + path)});
    return contents;
}

} // namespace SfxTest
