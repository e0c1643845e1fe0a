#pragma once

// Writes one entry through a single-stream format library's exports the way
// the engine's compressor does: the header step before each data block, the
// coded bytes written straight to the output device, the block's packed size
// and checksum set, the after-data step. Shared by the GZip and BZip tests.

#include "common/ArchiveInfo.h"
#include "common/DeviceHelper.h"
#include "common/FileInfo.h"
#include "common/FileListDevice.h"
#include "common/FormatLinker.h"
#include "common/OpenBlock.h"
#include "platform/FileAttributes.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace StreamTest {

inline std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.rfind(L'\\') + 1);
    return folder;
}

// One block of the entry as the coder made it.
struct CodedBlock {
    std::vector<std::uint8_t> coded;
    std::uint64_t original = 0;
    std::uint32_t crc = 0;
};

struct WriteRequest {
    std::wstring library;   // file name in the Formats folder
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
    Common::Format::Linker linker;
    const std::wstring library = ProgramFolder() + L"Formats\\" + request.library;
    Common::InstanceHandle instance = 0;
    if (linker.Bind(library.c_str()) != 1 || linker.Create(&instance, 0) != 1)
        return 0x200;
    linker.AddRef(instance);
    Common::FileListDevice files;
    files.AddName(Base::PathString(request.path));
    Common::DeviceHelper device(*files.GetCallbackTable());
    std::uint32_t item = 0;
    std::uint32_t handle = 0;
    Base::ResultWord result = device.Create(nullptr, 0, &handle, &item);

    Common::Helper::ArchiveInfo archive;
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

    Common::Format::OpenBlock block = {};
    block.device = files.GetCallbackTable();
    block.volumeItem = &item;
    block.volumeHandle = &handle;
    if (Base::IsSuccess(result))
        result = linker.OpenArchive(instance, archive.GetRaw(), &block);
    if (Base::IsSuccess(result) && script)
        *script = archive.GetStepScript() ? archive.GetStepScript() : L"";
    const std::size_t passes = request.blocks.empty() ? 1 : request.blocks.size();
    for (std::size_t n = 0; n < passes && Base::IsSuccess(result); ++n) {
        result = linker.WriteHeader(instance, 1, 0);
        if (Base::IsSuccess(result) && !request.blocks.empty()) {
            const CodedBlock& coded = request.blocks[n];
            if (!coded.coded.empty())
                result = device.Write(handle, coded.coded.data(), static_cast<std::uint32_t>(coded.coded.size()), nullptr);
            Common::Helper::BlockInfo written = entry.GetBlockList().GetAt(static_cast<std::uint32_t>(n));
            written.SetPackedSize(static_cast<std::int64_t>(coded.coded.size()));
            written.SetChecksum(coded.crc);
        }
        if (Base::IsSuccess(result))
            result = linker.WriteHeader(instance, 2, 0);
    }
    linker.CloseArchive(instance);
    device.Close(handle);
    linker.Release(instance);
    return result;
}

}  // namespace StreamTest
