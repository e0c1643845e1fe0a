#include "common/FileInfo.h"
#include "platform/UniqueHandle.h"

#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using Common::Testing::LiveAllocations;

namespace {

using BuildEntryFunction = uint32_t (*)(void**);
using DropEntryFunction = uint32_t (*)();
using AnnotateFunction = uint32_t (*)(void*);
using LiveAllocationsFunction = long (*)();

// The test plug-in sits in the program folder beside this test program.
class RecordTestPlugin {
public:
    RecordTestPlugin()
    {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring folder(path, length);
        folder.resize(folder.rfind(L'\\') + 1);
        library_.reset(LoadLibraryW((folder + L"RecordTestPlugin.dll").c_str()));
        if (!library_)
            return;
        build = Resolve<BuildEntryFunction>("RecordTest_BuildEntry");
        drop = Resolve<DropEntryFunction>("RecordTest_DropEntry");
        annotate = Resolve<AnnotateFunction>("RecordTest_Annotate");
        live = Resolve<LiveAllocationsFunction>("RecordTest_LiveAllocations");
    }

    bool Loaded() const { return library_ && build && drop && annotate && live; }
    HMODULE Module() const { return library_.get(); }

    BuildEntryFunction build = nullptr;
    DropEntryFunction drop = nullptr;
    AnnotateFunction annotate = nullptr;
    LiveAllocationsFunction live = nullptr;

private:
    template <typename Function>
    Function Resolve(const char* name)
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library_.get(), name)));
    }

    Base::UniqueLibrary library_;
};

// The module whose code would run when the object's last reference goes.
HMODULE DestroyingModule(Common::RawHandle handle)
{
    HMODULE module = nullptr;
    const auto destroy = Common::HeaderOf(handle)->counterTable->destroy;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(destroy)), &module);
    return module;
}

}  // namespace

TEST(CrossModuleRecords, EntryBuiltByAPluginIsReadByTheHostAndFreedByThePluginsCode)
{
    RecordTestPlugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    const long hostBefore = LiveAllocations();
    const long pluginBefore = plugin.live();

    void* raw = nullptr;
    ASSERT_EQ(plugin.build(&raw), 1u);
    {
        FileInfo entry;
        ASSERT_EQ(entry.Attach(raw), 1u);
        plugin.drop();
        EXPECT_EQ(Common::SharedReferenceCount(raw), 1);

        EXPECT_STREQ(entry.GetPath(), L"__\\outside\\report.txt");
        EXPECT_EQ(entry.GetWriteTime(), 1700000000);
        EXPECT_EQ(entry.GetBlockList().GetCount(), 2u);
        EXPECT_EQ(entry.GetPackedSize(), 201);
        EXPECT_EQ(entry.GetOriginalSize(), 2001);
        EXPECT_EQ(entry.GetCrc(), 0x0381177Cu);
        EXPECT_STREQ(entry.GetBlockList().GetAt(1).GetFormatRecord().GetStringOrNull(0), L"kept by the format");

        EXPECT_EQ(DestroyingModule(raw), plugin.Module());
        EXPECT_EQ(DestroyingModule(entry.GetBlockList().GetRaw()), plugin.Module());
        EXPECT_EQ(DestroyingModule(entry.GetBlockList().GetAt(0).GetRaw()), plugin.Module());

        // The host adds a cell of its own and grows the slot vector the plug-in made.
        entry.SetComment(L"written by the host");
        entry.SetInt(80, 1);
        EXPECT_GT(plugin.live(), pluginBefore);
        EXPECT_GT(LiveAllocations(), hostBefore);
    }
    const long pluginAfter = plugin.live();
    const long hostAfter = LiveAllocations();
    // Only the plug-in's own operators lower its count: its objects were freed by
    // its code, and the host's cell by the host's.
    EXPECT_EQ(pluginAfter, pluginBefore);
    EXPECT_EQ(hostAfter, hostBefore);
}

TEST(CrossModuleRecords, HostRecordWrittenByAPluginIsFreedByTheHostsCode)
{
    RecordTestPlugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    const long hostBefore = LiveAllocations();
    const long pluginBefore = plugin.live();
    {
        FileInfo entry;
        entry.SetPath(L"inside.txt");
        ASSERT_EQ(plugin.annotate(entry.GetRaw()), 1u);
        EXPECT_EQ(Common::SharedReferenceCount(entry.GetRaw()), 1);
        EXPECT_STREQ(entry.GetComment(), L"written by the plug-in");
        EXPECT_EQ(entry.GetInt(60, 0), 7);
        ASSERT_EQ(entry.GetBlockList().GetCount(), 1u);
        EXPECT_EQ(entry.GetOriginalSize(), 5);
        EXPECT_EQ(DestroyingModule(entry.GetRaw()), GetModuleHandleW(nullptr));
        EXPECT_EQ(DestroyingModule(entry.GetBlockList().GetAt(0).GetRaw()), plugin.Module());
        EXPECT_GT(plugin.live(), pluginBefore);
    }
    const long pluginAfter = plugin.live();
    const long hostAfter = LiveAllocations();
    // The slot vector the plug-in grew for the host's block list is freed by the
    // host's code (one heap for every module), so only the sum returns to zero.
    EXPECT_EQ((pluginAfter - pluginBefore) + (hostAfter - hostBefore), 0);
}
