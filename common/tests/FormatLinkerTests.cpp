#include "common/DeviceCallbackTable.h"
#include "common/FormatCollection.h"
#include "common/FormatLinker.h"
#include "common/FormatObject.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

using Common::Format::Collection;
using Common::Format::Linker;
using Common::Format::Object;

namespace {

// Stand-in modules built by the test tree, outside the program folder.
const std::wstring kPluginFolder = std::wstring(MEKTO_BINARY_DIR) + L"\\testplugins\\";
// Built from kPluginFolder and so defined after it: strings at namespace scope are initialised in
// the order in which the file defines them.
const std::wstring kFormatsFolder = kPluginFolder + L"Formats";

using CounterFunction = long (*)();

// A counter exported by a stand-in module that is loaded right now.
long ModuleCounter(const std::wstring& path, const char* name)
{
    // GetModuleHandleW adds no reference, so asking for a counter does not keep a module loaded.
    // The answer -1 covers both a module that is not loaded and one without the export.
    HMODULE module = GetModuleHandleW(path.c_str());
    if (!module)
        return -1;
    auto function = reinterpret_cast<CounterFunction>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function ? function() : -1;
}

std::vector<std::wstring> Names(Collection& collection)
{
    std::vector<std::wstring> names;
    for (std::uint32_t i = 0; i < collection.GetCount(); ++i)
        names.emplace_back(collection.GetFormatInfo(static_cast<std::int32_t>(i)).GetName());
    return names;
}

}  // namespace

TEST(FormatLinker, ALibraryWithOnlyTheNineRequiredExportsBindsAndAnswers256ToTheRest)
{
    Linker linker;
    ASSERT_EQ(linker.Bind((kPluginFolder + L"FormatMinimal.dll").c_str()), 1u);
    EXPECT_FALSE(linker.HasExport(Common::Format::kOpenArchive));

    Object format;
    format.SetLinker(&linker);
    ASSERT_EQ(format.Create(0), 1u);
    EXPECT_STREQ(format.GetFormatInfo().GetName(), L"Minimal");

    Common::Helper::ArchiveInfo archive;
    Common::Format::OpenBlock block{};
    EXPECT_EQ(format.OpenArchive(archive, &block), 256u);
    const Common::InstanceHandle instance = format.GetInstance();
    std::uint64_t room = 0;
    Common::Format::WriteSpaceAnswer space{};
    // The linker answers these itself, so the null and zero arguments reach no module. A braced
    // list is evaluated from left to right, so the calls run in the order written, CloseArchive
    // first.
    const Base::ResultWord answers[] = {
        linker.CloseArchive(instance),
        linker.ReStoreArchive(instance),
        linker.SeekRealDataOffset(instance, 1),
        linker.ReadHeader(instance, 1, 2),
        linker.WriteHeader(instance, 1, 2),
        linker.GetAvailReadSpaceInfo(instance, 10, &room),
        linker.GetAvailWriteSpaceInfo(instance, &space),
        linker.RequestNewDisk(instance, 1),
        linker.RequestOpenDisk(instance, 1),
        linker.ScanArchiveInfo(instance),
        linker.ExtractFilesTo(instance, 0),
        linker.CompressFrom(instance, 0),
        linker.TestArchive(instance),
        linker.AsyncExtract(instance, nullptr),
        linker.EndAsyncExtract(instance),
        linker.Reserved(instance, 0),
    };
    for (Base::ResultWord answer : answers)
        EXPECT_EQ(answer, 256u);
}

TEST(FormatLinker, LibrariesThatCannotServeAreRefused)
{
    const struct {
        std::wstring path;
        Base::ResultWord expected;
    } cases[] = {
        {kPluginFolder + L"Missing.dll", 512},
        {kFormatsFolder + L"\\Rar.dll", 256},  // every export but Format_Clone
    };
    // A path that loads nothing gives 512; a library that loads but lacks a required export gives
    // 256. The collection passes on the same answer and gains no format.
    for (const auto& c : cases) {
        Linker linker;
        EXPECT_EQ(linker.Bind(c.path.c_str()), c.expected);
        Collection collection;
        EXPECT_EQ(collection.LoadModule(c.path.c_str()), c.expected);
        EXPECT_EQ(collection.GetCount(), 0u);
    }
    EXPECT_EQ(Linker().Bind(nullptr), 512u);
}

TEST(FormatLinker, EachOperationReachesItsOwnExportWithItsArgumentsUnchanged)
{
    Linker linker;
    ASSERT_EQ(linker.Bind((kFormatsFolder + L"\\zip.DLL").c_str()), 1u);
    Object format;
    format.SetLinker(&linker);
    ASSERT_EQ(format.Create(0), 1u);
    const Common::InstanceHandle instance = format.GetInstance();

    // The plug-in fills its whole 16-byte read-space record: the word after
    // the caller's answer must stay untouched.
    struct {
        std::uint64_t room = 0;
        std::uint64_t neighbour = 0x1122334455667788ull;
    } words;
    // The request and the answer both need more than 32 bits: a request cut to its low half would
    // come back as 3 instead of 0x100000003.
    EXPECT_EQ(linker.GetAvailReadSpaceInfo(instance, 0x100000002ull, &words.room), 1u);
    EXPECT_EQ(words.room, 0x100000003ull);
    EXPECT_EQ(words.neighbour, 0x1122334455667788ull);
    Common::Format::WriteSpaceAnswer space{};
    EXPECT_EQ(linker.GetAvailWriteSpaceInfo(instance, &space), 1u);
    EXPECT_EQ(space.freeBytes, 0x123456789ull);
    // Both disk calls send 5; the upper part of the answer, 0x100 against 0x200, tells which
    // export was reached, so swapped bindings would show.
    EXPECT_EQ(linker.RequestOpenDisk(instance, 5), 0x105u);
    EXPECT_EQ(linker.RequestNewDisk(instance, 5), 0x205u);
    EXPECT_EQ(linker.SeekRealDataOffset(instance, 7), 1u);
    EXPECT_EQ(linker.ReadHeader(instance, 3, 9), 1u);

    Common::DeviceCallbackTable device;
    EXPECT_EQ(linker.CheckHeader(instance, &device, 1, 0x800000), 1u);
    EXPECT_EQ(linker.CheckHeader(instance, &device, 0, 0x3FFFFF), 0x2000E00u);
    EXPECT_EQ(linker.AsyncExtract(instance, &device), 1u);
    EXPECT_EQ(linker.EndAsyncExtract(instance), 0x301u);

    int owner = 0;
    Common::Format::OpenBlock block{};
    // The address is all that matters here. The module hands it back in sinkContext, which shows
    // that the block arrives whole and that the module's writes reach the caller.
    block.owner = &owner;
    Common::Helper::ArchiveInfo archive;
    ASSERT_EQ(format.OpenArchive(archive, &block), 1u);
    EXPECT_EQ(block.sinkContext, &owner);
    EXPECT_STREQ(archive.GetComment(), L"Zip");
}

TEST(FormatCollectionFolder, OnlyKnownModuleTitlesAreLoadedAndTheirFormatsSorted)
{
    const std::wstring zip = kFormatsFolder + L"\\zip.DLL";
    const std::wstring tar = kFormatsFolder + L"\\Tar.dll";
    {
        Collection collection;
        EXPECT_EQ(collection.LoadFolder(nullptr), 512u);
        // zip.DLL and Tar.dll load; Other.dll is no module, Rar.dll lacks an
        // export and 7z.dll answers no collection.
        EXPECT_EQ(collection.LoadFolder(kFormatsFolder.c_str()), 2u);
        EXPECT_EQ(Names(collection), (std::vector<std::wstring>{L"Tar", L"TarGz", L"Zip"}));
        EXPECT_EQ(collection.FindByName(L"Other"), -1);
        // A refused module must not stay loaded once the attempt is over.
        EXPECT_EQ(GetModuleHandleW((kFormatsFolder + L"\\Rar.dll").c_str()), nullptr);
        EXPECT_EQ(GetModuleHandleW((kFormatsFolder + L"\\7z.dll").c_str()), nullptr);

        // One prototype instance per format, each told code page 0 once.
        EXPECT_EQ(ModuleCounter(tar, "TestFormat_LiveInstances"), 2);
        EXPECT_EQ(ModuleCounter(tar, "TestFormat_CodePageCalls"), 2);
        EXPECT_EQ(ModuleCounter(zip, "TestFormat_LiveInstances"), 1);
        {
            Object job;
            ASSERT_EQ(collection.GetFormatByExtension(L"JAR", job), 1u);
            // The second lookup fills the same job object, which gives back what it held, so the
            // module counts the prototype and one job instance: 2, not 3.
            ASSERT_EQ(collection.GetFormatByName(L"zip", job, true), 1u);
            EXPECT_EQ(ModuleCounter(zip, "TestFormat_LiveInstances"), 2);
        }
        EXPECT_EQ(ModuleCounter(zip, "TestFormat_LiveInstances"), 1);
    }
    // A bound library stays loaded for the process: records it built may
    // outlive the collection.
    EXPECT_NE(GetModuleHandleW(zip.c_str()), nullptr);
}

TEST(FormatCollection, ALibraryStaysWhileAnythingItBuiltLives)
{
    // A job's format object and a description record the library built may
    // outlive the collection: releasing them must still reach live code.
    const std::wstring tar = kFormatsFolder + L"\\Tar.dll";
    // Both are declared outside the inner block so that they outlive the collection object as well
    // as its Clear.
    Object job;
    Common::Helper::FormatInfo description;
    {
        Collection collection;
        ASSERT_EQ(collection.LoadFolder(kFormatsFolder.c_str()), 2u);
        ASSERT_EQ(collection.GetFormatByName(L"tar", job, true), 1u);
        description = collection.GetFormatInfo(collection.FindByName(L"TarGz"));
        ASSERT_STREQ(description.GetName(), L"TarGz");
        // Clear gives back the prototypes of Tar and TarGz; the job's own instance is the one
        // still counted.
        collection.Clear();
        EXPECT_EQ(ModuleCounter(tar, "TestFormat_LiveInstances"), 1);
    }
    EXPECT_STREQ(job.GetFormatInfo().GetName(), L"Tar");
    job.Reset();
    EXPECT_EQ(ModuleCounter(tar, "TestFormat_LiveInstances"), 0);
    // No instance is left at this point, so the description is released when the collection and
    // the job have already let go of the library.
    description.Reset();
    EXPECT_NE(GetModuleHandleW(tar.c_str()), nullptr);
}
