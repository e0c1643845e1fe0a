// A stand-in for a format plug-in: a separate module with its own copy of the
// record code, its own object tables and its own (counting) allocation
// operators. The cross-module tests hand records back and forth with it.

#include "common/FileInfo.h"

#include "support/CountingAllocator.h"

#include <cstdint>

using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;

namespace {

FileInfo g_entry;  // the module's own reference, as a plug-in keeps its records

}  // namespace

extern "C" {

// Builds an entry with two blocks, each with a nested format record, and gives
// out its raw handle while keeping one reference of its own.
__declspec(dllexport) uint32_t RecordTest_BuildEntry(void** entry)
{
    g_entry.Reset();
    g_entry.SetPath(L"../outside/report.txt");
    g_entry.SetAttributes(0x20);
    g_entry.SetWriteTime(1700000000);
    for (int i = 0; i < 2; ++i) {
        BlockInfo block;
        block.SetPackedSize(100 + i);
        block.SetOriginalSize(1000 + i);
        block.SetChecksum(static_cast<uint32_t>(i + 1));
        block.GetFormatRecord().SetString(0, L"kept by the format");
        g_entry.GetBlockList().Add(block);
    }
    *entry = g_entry.GetRaw();
    return 1;
}

// Lets go of the module's own reference.
__declspec(dllexport) uint32_t RecordTest_DropEntry()
{
    g_entry.Reset();
    return 1;
}

// Writes into a record the host built: grows its slot vector and replaces a value
// with memory from this module's operators.
__declspec(dllexport) uint32_t RecordTest_Annotate(void* entry)
{
    FileInfo view;
    if (view.Attach(entry) != 1)
        return 0x200;
    view.SetString(FileInfo::kComment, L"written by the plug-in");
    view.SetInt(60, 7);
    BlockInfo block;
    block.SetOriginalSize(5);
    view.GetBlockList().Add(block);
    return 1;
}

__declspec(dllexport) long RecordTest_LiveAllocations()
{
    return Common::Testing::LiveAllocations();
}

}  // extern "C"
