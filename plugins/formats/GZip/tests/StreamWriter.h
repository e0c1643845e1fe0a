#pragma once

// Writes one entry through a single-stream format library's exports the way
// the engine's compressor does: the header step before each data block, the
// coded bytes written straight to the output device, the block's packed size
// and checksum set, the after-data step. Shared by the GZip and BZip tests.

#include "platform/FileAttributes.h"
#include "plugins/formats/Kob/tests/support/FormatDrive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace StreamTest {

// One block of the entry as the coder made it.
struct CodedBlock {
    std::vector<std::uint8_t> coded;
    std::uint64_t original = 0;
    std::uint32_t crc = 0;
};

struct WriteRequest {
    std::wstring title;     // the library's name in the Formats folder, less ".dll"
    std::wstring path;      // the archive to write
    std::wstring name;      // the entry's path
    std::int64_t time = 0;
    std::wstring method;
    std::wstring comment;            // the archive's
    std::vector<CodedBlock> blocks;  // none for an empty entry
};

// Answers the first step that failed, or 1; the script the plug-in gave is returned too.
inline Base::ResultWord WriteSingle(const WriteRequest& request, std::wstring* script = nullptr)
{
    FormatTest::Plugin plugin(request.title.c_str());
    if (!plugin.Loaded())
        return 0x200;
    Common::Helper::ArchiveInfo archive;
    FormatTest::ArchiveOutput output(plugin, {request.path});
    Base::ResultWord result = output.Create();

    Common::Helper::FileInfo entry;
    entry.Create();
    entry.SetPath(request.name.c_str());
    entry.SetAttributes(Base::FileAttributes::Archive);
    entry.SetWriteTime(request.time);
    entry.SetMethodName(request.method.c_str());
    entry.SetMarks(Common::Helper::FileInfo::kMarkUpdate);
    for (const CodedBlock& coded : request.blocks) {
        Common::Helper::BlockInfo block;
        block.Create();
        block.SetOriginalSize(static_cast<std::int64_t>(coded.original));
        entry.GetBlockList().Add(block);
    }
    archive.GetFileList().Add(entry);
    if (!request.comment.empty())
        archive.SetComment(request.comment.c_str());

    if (Base::IsSuccess(result))
        result = output.Open(archive);
    if (Base::IsSuccess(result) && script)
        *script = archive.GetStepScript() ? archive.GetStepScript() : L"";
    const std::size_t passes = request.blocks.empty() ? 1 : request.blocks.size();
    for (std::size_t n = 0; n < passes && Base::IsSuccess(result); ++n) {
        result = plugin.Linker().WriteHeader(plugin.Instance(), 1, 0);
        if (Base::IsSuccess(result) && !request.blocks.empty()) {
            const CodedBlock& coded = request.blocks[n];
            if (!coded.coded.empty())
                result = output.Write(coded.coded.data(), static_cast<std::uint32_t>(coded.coded.size()));
            Common::Helper::BlockInfo written = entry.GetBlockList().GetAt(static_cast<std::uint32_t>(n));
            written.SetPackedSize(static_cast<std::int64_t>(coded.coded.size()));
            written.SetChecksum(coded.crc);
        }
        if (Base::IsSuccess(result))
            result = plugin.Linker().WriteHeader(plugin.Instance(), 2, 0);
    }
    output.Close();
    return result;
}

}  // namespace StreamTest
