// Writes ZIP archives through the work space with the real ZIP plug-in and
// coder libraries: new archives of a source tree the host made, with every
// method and crypt type, and modified copies of an archive Debian's zip made
// (delete, rename, comment, add, re-encrypt). The host check that follows
// tests every archive with unzip, 7z and zipfile and compares the contents
// and the carried-over packed bytes. The cases that need no host tool (a
// locked source, a stop, a refused write open) are checked here.

#include "common/FileListDevice.h"
#include "engine/Compressor.h"
#include "engine/Dezodora.h"
#include "engine/FolderOutputDevice.h"
#include "engine/WorkSpace.h"
#include "engine/tests/support/ProgramPlugins.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Common::Helper::FileInfo;
using srnd::ArchiveOptions;
using srnd::EntrySource;
using srnd::MethodSettings;
using srnd::ResultWord;
using srnd::Testing::EventLog;
using srnd::Testing::ReadFile;
using srnd::Testing::RemoveTree;
using srnd::Testing::SourceTree;

const std::wstring kTree = std::wstring(MEKTO_BINARY_DIR) + L"\\write-jobs\\";

class WriteJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(srnd::Testing::LoadProgramPlugins(engine_, {L"Zip"}), L"");
        ASSERT_GE(engine_.GetFormats().FindByName(L"zip"), 0);
        const std::wstring solidPack = std::wstring(MEKTO_BINARY_DIR) + L"\\testplugins\\writejobs\\SolidPack.dll";
        ASSERT_EQ(engine_.GetFormats().LoadModule(solidPack.c_str()), 1u);
        for (int i = 0; i < 200; ++i)
            log_.passwords.push_back(L"secret");
    }

    void TearDown() override { engine_.Unload(); }

    static MethodSettings Settings(const wchar_t* method, std::int32_t level, std::int32_t cryptType)
    {
        MethodSettings settings;
        settings.method = method;
        settings.level = level;
        settings.p5 = 1;
        settings.cryptType = cryptType;
        return settings;
    }

    // A new archive of the tree; answers Commit's word.
    ResultWord WriteNew(srnd::WorkSpace& space, SourceTree& tree, const std::wstring& path,
                        const MethodSettings& settings, const ArchiveOptions& options,
                        Common::FileListDevice& output, const wchar_t* comment = nullptr)
    {
        log_.Attach(space);
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.PrepareNewArchive(options, &settings, 0), 1u);
        EXPECT_EQ(space.RunPendingOpen(), 1u);
        EXPECT_EQ(srnd::Testing::AddTreeEntries(space, tree, settings), 1u);
        return srnd::Testing::CommitInto(space, output, {path}, options, comment);
    }

    std::vector<std::wstring> ListThroughEngine(const std::wstring& path)
    {
        srnd::WorkSpace space(&engine_);
        Common::FileListDevice device;
        device.AddName(Base::PathString(path.c_str()));
        std::vector<std::wstring> names;
        EXPECT_EQ(space.BeginSession(), 1u);
        const ResultWord detected = space.OpenFromDevice(*device.GetCallbackTable());
        EXPECT_EQ(detected, 1u) << "detecting the format";
        const ResultWord listed = space.RunPendingOpen();
        EXPECT_EQ(listed, 1u) << "listing";
        if (detected != 1 || listed != 1)
            return names;
        Common::Helper::FileInfoList entries = space.GetFileList();
        for (std::uint32_t i = 0; i < entries.GetCount(); ++i)
            names.push_back(entries.GetAt(i).GetPath());
        return names;
    }

    // The comments the engine reads from the archive, by entry name; L"" is
    // the archive's own. Entries without one are left out.
    std::map<std::wstring, std::wstring> CommentsThroughEngine(const std::wstring& path)
    {
        srnd::WorkSpace space(&engine_);
        Common::FileListDevice device;
        device.AddName(Base::PathString(path.c_str()));
        std::map<std::wstring, std::wstring> comments;
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.OpenFromDevice(*device.GetCallbackTable()), 1u);
        if (space.RunPendingOpen() != 1u) {
            ADD_FAILURE() << "listing";
            return comments;
        }
        const Common::Helper::ArchiveInfo info = space.GetArchiveInfo();
        if (info.GetComment() && *info.GetComment())
            comments[L""] = info.GetComment();
        Common::Helper::FileInfoList entries = space.GetFileList();
        for (std::uint32_t i = 0; i < entries.GetCount(); ++i) {
            const FileInfo entry = entries.GetAt(i);
            if (entry.GetComment() && *entry.GetComment())
                comments[entry.GetPath()] = entry.GetComment();
        }
        return comments;
    }

    // Opens the archive (its volumes as the device's items) and extracts
    // every entry into the folder; answers the extraction's word.
    ResultWord ExtractThroughEngine(Common::FileListDevice& archive, const std::wstring& folder)
    {
        srnd::WorkSpace space(&engine_);
        log_.Attach(space);
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.OpenFromDevice(*archive.GetCallbackTable()), 1u);
        const ResultWord listed = space.RunPendingOpen();
        if (listed != 1)
            return listed;
        return srnd::Testing::ExtractAllInto(space, folder);
    }

    // Every file and folder of the tree is in the folder with the same bytes.
    static void ExpectSameTree(const SourceTree& tree, const std::wstring& root, const std::wstring& folder)
    {
        for (const auto& item : tree.items) {
            const std::wstring path = folder + L"\\" + item.name;
            const DWORD attributes = GetFileAttributesW(path.c_str());
            ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << std::string(item.name.begin(), item.name.end());
            EXPECT_EQ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, item.folder);
            if (!item.folder) {
                EXPECT_TRUE(ReadFile(path) == ReadFile(root + item.name));
            }
        }
    }

    // Opens the archive, lets the change run on it, saves the result.
    ResultWord Modify(const std::wstring& source, const std::wstring& target,
                      const std::function<void(srnd::WorkSpace&)>& change)
    {
        srnd::WorkSpace space(&engine_);
        log_.Attach(space);
        Common::FileListDevice input;
        input.AddName(Base::PathString(source.c_str()));
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.OpenFromDevice(*input.GetCallbackTable()), 1u);
        EXPECT_EQ(space.RunPendingOpen(), 1u);
        change(space);
        Common::FileListDevice output;
        DeleteFileW(target.c_str());
        output.AddName(Base::PathString(target.c_str()));
        return space.SaveTo(*output.GetCallbackTable());
    }

    static std::uint32_t IndexOf(srnd::WorkSpace& space, const wchar_t* name)
    {
        Common::Helper::FileInfoList entries = space.GetFileList();
        for (std::uint32_t i = 0; i < entries.GetCount(); ++i) {
            if (std::wstring(entries.GetAt(i).GetPath()) == name)
                return i;
        }
        ADD_FAILURE() << "no entry named " << std::string(name, name + wcslen(name));
        return 0xFFFFFFFFu;
    }

    std::vector<srnd::Testing::RecordedEvent> EventsOf(std::uint32_t code) const
    {
        std::vector<srnd::Testing::RecordedEvent> found;
        for (const auto& event : log_.Events()) {
            if (event.code == code)
                found.push_back(event);
        }
        return found;
    }

    srnd::Dezodora engine_;
    EventLog log_;
};

struct NewCase {
    const wchar_t* file;
    const wchar_t* tree;
    const wchar_t* method;
    std::int32_t level;
    std::int32_t cryptType;
};

class NewArchives : public WriteJobs, public ::testing::WithParamInterface<NewCase> {};

TEST_P(NewArchives, TreeIsWrittenAndListsBackThroughTheEngine)
{
    const NewCase& c = GetParam();
    SourceTree tree(kTree + c.tree + L"\\");
    ASSERT_GT(tree.items.size(), 8u);
    srnd::WorkSpace space(&engine_);
    ArchiveOptions options;
    options.formatName = L"zip";
    Common::FileListDevice output;
    const std::wstring path = kTree + c.file;
    ASSERT_EQ(WriteNew(space, tree, path, Settings(c.method, c.level, c.cryptType), options, output,
                       L"Written by the engine"),
              1u);

    // Every entry got its begin and end events, each ended with success.
    const auto ends = EventsOf(srnd::kEventItemEnd);
    EXPECT_EQ(ends.size(), tree.items.size());
    for (const auto& event : ends)
        EXPECT_EQ(event.words[2], 1u);
    // One password request per entry with data, none for folders and empty files.
    std::size_t withData = 0;
    for (const auto& item : tree.items)
        withData += !item.folder && item.size != 0;
    EXPECT_EQ(EventsOf(srnd::kEventTextRequest).size(), c.cryptType ? withData : 0u);

    std::vector<std::wstring> listed = ListThroughEngine(path);
    ASSERT_EQ(listed.size(), tree.items.size());
    for (const auto& item : tree.items) {
        const std::wstring expected = item.folder ? item.name + L"\\" : item.name;
        EXPECT_NE(std::find(listed.begin(), listed.end(), expected), listed.end());
    }

    // LEA archives are read by no other tool: they go back through the engine,
    // as do encrypted LZMA entries, whose prefix lies inside the cipher.
    if (c.cryptType >= 5 || (c.cryptType != 0 && std::wstring(c.method) == L"LZMA")) {
        Common::FileListDevice archive;
        archive.AddName(Base::PathString(path.c_str()));
        const std::wstring folder = kTree + L"lea-extracted";
        ASSERT_EQ(ExtractThroughEngine(archive, folder), 1u);
        ExpectSameTree(tree, kTree + c.tree + L"\\", folder);
    }
}

// 64 KiB volumes: name.zip is the first item the job creates and ends up
// with the directory, name.z01 ... hold the data before it.
TEST_F(WriteJobs, SplitIntoVolumesReopensAndExtracts)
{
    const std::wstring root = kTree + L"small\\";
    SourceTree tree(root);
    srnd::WorkSpace space(&engine_);
    ArchiveOptions options;
    options.formatName = L"zip";
    options.volumeSize = 64 * 1024;
    std::vector<std::wstring> volumes = {kTree + L"split.zip"};
    for (int n = 1; n < 100; ++n)
        volumes.push_back(kTree + (n < 10 ? L"split.z0" : L"split.z") + std::to_wstring(n));
    Common::FileListDevice ordered;
    for (const std::wstring& volume : volumes) {
        DeleteFileW(volume.c_str());
        ordered.AddName(Base::PathString(volume.c_str()));
    }
    log_.Attach(space);
    ASSERT_EQ(space.BeginSession(), 1u);
    const MethodSettings settings = Settings(L"Store", 0, 0);
    ASSERT_EQ(space.PrepareNewArchive(options, &settings, 0), 1u);
    ASSERT_EQ(space.RunPendingOpen(), 1u);
    ASSERT_EQ(srnd::Testing::AddTreeEntries(space, tree, settings), 1u);
    ASSERT_EQ(space.BeginOutput(*ordered.GetCallbackTable(), options, nullptr, nullptr), 1u);
    ASSERT_EQ(space.Commit(), 1u);

    // Volumes were written in order, none larger than asked.
    std::size_t written = 0;
    while (written + 1 < volumes.size() && GetFileAttributesW(volumes[written + 1].c_str()) != INVALID_FILE_ATTRIBUTES)
        ++written;
    EXPECT_GE(written, 10u);
    for (std::size_t n = 1; n <= written; ++n)
        EXPECT_LE(ReadFile(volumes[n]).size(), 64u * 1024u);

    Common::FileListDevice reading;
    for (std::size_t n = 0; n <= written; ++n)
        reading.AddName(Base::PathString(volumes[n].c_str()));
    const std::wstring folder = kTree + L"split-extracted";
    ASSERT_EQ(ExtractThroughEngine(reading, folder), 1u);
    ExpectSameTree(tree, root, folder);
}

// A solid archive: entries run over the 48 KiB block ends, each gets one
// begin and one end event, and the archive extracts through the engine.
TEST_F(WriteJobs, SolidArchiveRoundTrips)
{
    const std::wstring root = kTree + L"small\\";
    SourceTree tree(root);
    srnd::WorkSpace space(&engine_);
    ArchiveOptions options;
    options.formatName = L"SolidPack";
    options.solid = 1;
    Common::FileListDevice output;
    const std::wstring path = kTree + L"solid.spk";
    ASSERT_EQ(WriteNew(space, tree, path, Settings(L"Deflate", 5, 0), options, output), 1u);
    std::map<std::uint32_t, std::pair<int, int>> events;
    for (const auto& event : log_.Events()) {
        if (event.code == srnd::kEventItemBegin)
            ++events[event.words[0]].first;
        if (event.code == srnd::kEventItemEnd) {
            ++events[event.words[0]].second;
            EXPECT_EQ(event.words[2], 1u);
        }
    }
    ASSERT_EQ(events.size(), tree.items.size());
    for (const auto& [entry, counts] : events)
        EXPECT_EQ(counts, std::make_pair(1, 1)) << "entry " << entry;

    Common::FileListDevice archive;
    archive.AddName(Base::PathString(path.c_str()));
    const std::wstring folder = kTree + L"solid-extracted";
    ASSERT_EQ(ExtractThroughEngine(archive, folder), 1u);
    ExpectSameTree(tree, root, folder);
}

// Solid blocks are not encrypted: a solid archive whose entries ask for
// encryption is refused before anything is written.
TEST_F(WriteJobs, SolidWithPasswordIsRefusedBeforeWriting)
{
    SourceTree tree(kTree + L"small\\");
    srnd::WorkSpace space(&engine_);
    ArchiveOptions options;
    options.formatName = L"SolidPack";
    options.solid = 1;
    Common::FileListDevice output;
    const std::wstring path = kTree + L"solid-password.spk";
    EXPECT_EQ(WriteNew(space, tree, path, Settings(L"Deflate", 5, 2), options, output),
              srnd::Result::CryptTypeUnsupported);
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(EventsOf(srnd::kEventTextRequest).empty());
    EXPECT_EQ(space.Commit(), srnd::Result::CryptTypeUnsupported);
}

// A format whose write open fails is not driven: BeginOutput and Commit
// answer its failure and no output is created.
TEST_F(WriteJobs, RefusedWriteOpenStopsTheJob)
{
    SourceTree tree(kTree + L"small\\");
    srnd::WorkSpace space(&engine_);
    ArchiveOptions options;
    options.formatName = L"SolidPack";
    options.solid = 1;
    options.option30 = 0xBAD;
    Common::FileListDevice output;
    const std::wstring path = kTree + L"refused.spk";
    EXPECT_EQ(WriteNew(space, tree, path, Settings(L"Deflate", 5, 0), options, output), Base::Result::AccessDenied);
    EXPECT_EQ(space.Commit(), Base::Result::AccessDenied);
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(EventsOf(srnd::kEventItemBegin).empty());
    bool reported = false;
    for (const auto& event : EventsOf(srnd::kEventPhaseEnd))
        reported |= event.words[0] == srnd::kPhaseWriteNew && event.words[1] == Base::Result::AccessDenied;
    EXPECT_TRUE(reported);
}

// The settings a format's default preset gives every entry, with a one-byte
// entry stored whatever the preset says; a new archive without entries has
// nothing to write.
TEST_F(WriteJobs, TargetFormatSettingsAndAnEmptyArchive)
{
    SourceTree tree(kTree + L"small\\");
    srnd::WorkSpace space(&engine_);
    ArchiveOptions options;
    options.formatName = L"zip";
    const MethodSettings store = Settings(L"Store", 0, 0);
    ASSERT_EQ(space.BeginSession(), 1u);
    ASSERT_EQ(space.PrepareNewArchive(options, &store, 0), 1u);
    ASSERT_EQ(space.RunPendingOpen(), 1u);
    Common::FileListDevice output;
    output.AddName(Base::PathString((kTree + L"empty.zip").c_str()));
    EXPECT_EQ(space.BeginOutput(*output.GetCallbackTable(), options, nullptr, nullptr),
              srnd::Result::NotAllowedInMode);
    for (const SourceTree::Item& item : tree.items) {
        EntrySource source;
        source.itemIndex = item.item;
        source.settings = &store;
        source.name = item.name.c_str();
        source.attributes = item.folder ? FileInfo::kFolderAttribute : 0;
        source.size = item.folder ? 0 : item.size;
        ASSERT_EQ(space.AddEntry(tree.device.GetCallbackTable(), source), 1u);
    }
    ASSERT_EQ(space.SetTargetFormat(options, nullptr), 1u);
    EXPECT_EQ(space.GetMethodSettings().method, L"Deflate");
    Common::Helper::FileInfoList entries = space.GetFileList();
    for (std::uint32_t i = 0; i < entries.GetCount(); ++i) {
        const FileInfo entry = entries.GetAt(i);
        const std::wstring name = entry.GetPath();
        if (entry.IsFolder() || entry.GetOriginalSize() == 0)
            continue;
        EXPECT_EQ(std::wstring(entry.GetMethodName()), entry.GetOriginalSize() == 1 ? L"Store" : L"Deflate")
            << std::string(name.begin(), name.end());
    }
}

// The 7-Zip library's parallel ZIP writer is chosen only for a new, unsplit
// ZIP archive coded with a method other than Store by two or more threads;
// without the library the engine's own compressor writes the archive.
TEST_F(WriteJobs, ParallelZipChoice)
{
    SourceTree tree(kTree + L"small\\");
    struct Case {
        const wchar_t* format;
        const wchar_t* method;
        std::uint32_t threads;
        std::uint64_t volumeSize;
        bool expected;
    };
    const Case cases[] = {
        {L"zip", L"Deflate", 2, 0, true},   {L"zip", L"Deflate", 1, 0, false},
        {L"zip", L"STORE", 4, 0, false},    {L"zip", L"store", 4, 0, false},
        {L"zip", L"BZ2", 8, 65536, false},  {L"SolidPack", L"Deflate", 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method, c.method + wcslen(c.method)) + " threads " + std::to_string(c.threads));
        srnd::WorkSpace space(&engine_);
        ArchiveOptions options;
        options.formatName = c.format;
        options.threadCount = c.threads;
        options.volumeSize = c.volumeSize;
        const MethodSettings settings = Settings(c.method, 5, 0);
        ASSERT_EQ(space.BeginSession(), 1u);
        ASSERT_EQ(space.PrepareNewArchive(options, &settings, 0), 1u);
        ASSERT_EQ(space.RunPendingOpen(), 1u);
        for (const SourceTree::Item& item : tree.items) {
            EntrySource source;
            source.itemIndex = item.item;
            source.settings = &settings;
            source.name = item.name.c_str();
            source.attributes = item.folder ? FileInfo::kFolderAttribute : 0;
            source.size = item.folder ? 0 : item.size;
            ASSERT_EQ(space.AddEntry(tree.device.GetCallbackTable(), source), 1u);
        }
        Common::FileListDevice output;
        const std::wstring path = kTree + L"parallel.zip";
        DeleteFileW(path.c_str());
        output.AddName(Base::PathString(path.c_str()));
        ASSERT_EQ(space.BeginOutput(*output.GetCallbackTable(), options, nullptr, nullptr), 1u);
        srnd::JobRecord job;
        job.jobFormat.Assign(space.GetPrimaryFormat());
        Common::Variant::ObjectBase::Assign(job.jobArchive, space.GetPrimaryArchive());
        EXPECT_EQ(space.CanUseParallelZip(job), c.expected);
        if (c.expected) {
            EXPECT_EQ(space.Commit(), 1u);
        }
    }
    // A modification never goes to the library.
    srnd::WorkSpace space(&engine_);
    Common::FileListDevice input;
    input.AddName(Base::PathString((kTree + L"source.zip").c_str()));
    ArchiveOptions options;
    options.formatName = L"zip";
    options.threadCount = 4;
    ASSERT_EQ(space.BeginSession(), 1u);
    ASSERT_EQ(space.OpenFromDevice(*input.GetCallbackTable()), 1u);
    ASSERT_EQ(space.RunPendingOpen(), 1u);
    Common::FileListDevice output;
    output.AddName(Base::PathString((kTree + L"parallel-modified.zip").c_str()));
    ASSERT_EQ(space.BeginOutput(*output.GetCallbackTable(), options, nullptr, nullptr), 1u);
    srnd::JobRecord job;
    job.jobFormat.Assign(space.GetTargetFormat());
    Common::Variant::ObjectBase::Assign(job.jobArchive, space.GetPrimaryArchive());
    EXPECT_FALSE(space.CanUseParallelZip(job));
}

INSTANTIATE_TEST_SUITE_P(
    MethodsAndCryptTypes, NewArchives,
    ::testing::Values(NewCase{L"new_store_c0.zip", L"big", L"Store", 0, 0},
                      NewCase{L"new_deflate_c0.zip", L"big", L"Deflate", 5, 0},
                      NewCase{L"new_bzip2_c0.zip", L"small", L"BZ2", 1, 0},
                      NewCase{L"new_lzma_c0.zip", L"small", L"LZMA", 1, 0},
                      NewCase{L"new_deflate_c1.zip", L"small", L"Deflate", 5, 1},
                      NewCase{L"new_store_c1.zip", L"small", L"Store", 0, 1},
                      NewCase{L"new_deflate_c2.zip", L"small", L"Deflate", 5, 2},
                      NewCase{L"new_bzip2_c3.zip", L"small", L"BZ2", 1, 3},
                      NewCase{L"new_deflate_c4.zip", L"small", L"Deflate", 9, 4},
                      NewCase{L"new_deflate_c5.zip", L"small", L"Deflate", 5, 5},
                      NewCase{L"new_store_c6.zip", L"small", L"Store", 0, 6},
                      NewCase{L"new_deflate_c7.zip", L"small", L"Deflate", 5, 7},
                      NewCase{L"new_lzma_c1.zip", L"small", L"LZMA", 5, 1},
                      NewCase{L"new_lzma_c2.zip", L"small", L"LZMA", 5, 2},
                      NewCase{L"new_lzma_c4.zip", L"small", L"LZMA", 5, 4},
                      NewCase{L"new_lzma_c5.zip", L"small", L"LZMA", 5, 5}),
    [](const ::testing::TestParamInfo<NewCase>& info) {
        std::string name;
        for (const wchar_t* c = info.param.file; *c && *c != L'.'; ++c)
            name.push_back(static_cast<char>(*c));
        return name;
    });

TEST_F(WriteJobs, ModifiedCopiesOfAnArchiveDebiansZipMade)
{
    const std::wstring source = kTree + L"source.zip";
    ASSERT_EQ(Modify(source, kTree + L"mod_delete.zip",
                     [](srnd::WorkSpace& space) {
                         EXPECT_EQ(space.MarkEntryForDelete(IndexOf(space, L"readme.txt")), 1u);
                         EXPECT_EQ(space.MarkEntryForDelete(IndexOf(space, L"folder\\zeros.bin")), 1u);
                     }),
              1u);
    ASSERT_EQ(Modify(source, kTree + L"mod_rename.zip",
                     [](srnd::WorkSpace& space) {
                         EXPECT_EQ(space.RenameEntry(L"renamed\\READ ME.txt", IndexOf(space, L"readme.txt")), 1u);
                     }),
              1u);
    ASSERT_EQ(Modify(source, kTree + L"mod_comment.zip",
                     [](srnd::WorkSpace& space) {
                         EXPECT_EQ(space.SetEntryComment(IndexOf(space, L"one.bin"), L"One byte \u2713"), 1u);
                         EXPECT_EQ(space.SetArchiveComment(L"Archive comment"), 1u);
                     }),
              1u);
    SourceTree added(kTree);
    const auto addedItem =
        std::find_if(added.items.begin(), added.items.end(), [](const auto& item) { return item.name == L"added.txt"; });
    ASSERT_NE(addedItem, added.items.end());
    ASSERT_EQ(Modify(source, kTree + L"mod_add.zip",
                     [&](srnd::WorkSpace& space) {
                         MethodSettings settings = Settings(L"Deflate", 9, 0);
                         EntrySource entry;
                         entry.itemIndex = addedItem->item;
                         entry.settings = &settings;
                         entry.name = L"new folder\\added.txt";
                         entry.lastWriteTime = addedItem->written;
                         entry.size = addedItem->size;
                         EXPECT_EQ(space.AddEntry(added.device.GetCallbackTable(), entry), 1u);
                     }),
              1u);
    ASSERT_EQ(Modify(source, kTree + L"mod_encrypt_c1.zip",
                     [](srnd::WorkSpace& space) {
                         EXPECT_EQ(space.MarkEntryForEncryption(IndexOf(space, L"readme.txt"), 1), 1u);
                         EXPECT_EQ(space.MarkEntryForEncryption(IndexOf(space, L"folder\\deeper\\text.log"), 1), 1u);
                     }),
              1u);
    // Entries under AES-256 (from 7z) decoded with the old password, their
    // authentication codes checked, and encrypted anew with AES-192.
    ASSERT_EQ(Modify(kTree + L"aes.zip", kTree + L"mod_reencrypt_aes.zip",
                     [](srnd::WorkSpace& space) {
                         EXPECT_EQ(space.MarkEntryForEncryption(IndexOf(space, L"readme.txt"), 3), 1u);
                         EXPECT_EQ(space.MarkEntryForEncryption(IndexOf(space, L"folder\\deeper\\text.log"), 3), 1u);
                     }),
              1u);
    // 7z keeps no CRC with these entries (AE-2): the traditional cipher,
    // whose check byte needs it before the data, is refused.
    DeleteFileW((kTree + L"mod_refused.zip").c_str());
    EXPECT_EQ(Modify(kTree + L"aes.zip", kTree + L"mod_refused.zip",
                     [](srnd::WorkSpace& space) {
                         EXPECT_EQ(space.MarkEntryForEncryption(IndexOf(space, L"readme.txt"), 1), 1u);
                     }),
              srnd::Result::CryptTypeUnsupported);
    ASSERT_EQ(Modify(source, kTree + L"mod_encrypt_c4.zip",
                     [](srnd::WorkSpace& space) {
                         EXPECT_EQ(space.MarkEntryForEncryption(IndexOf(space, L"folder\\random.bin"), 4), 1u);
                     }),
              1u);
}

// Comments Debian's zip put into the archive: a text set in the work space is
// written over them and an empty one removes them, while comments nobody
// touched stay. Read back here through the engine; the host check reads the
// same archives with unzip -z and zipfile.
TEST_F(WriteJobs, CommentsTheArchiveHadAreReplacedOrRemoved)
{
    struct Case {
        const wchar_t* file;
        const wchar_t* archiveComment;   // null: not set
        const wchar_t* oneNote;
        const wchar_t* readmeNote;
        std::map<std::wstring, std::wstring> expected;   // L"" is the archive's comment
    };
    const std::vector<Case> cases = {
        {L"mod_comment_replaced.zip", L"A new comment", L"New note \u2713", L"",
         {{L"", L"A new comment"}, {L"one.bin", L"New note \u2713"}}},
        {L"mod_comment_removed.zip", L"", nullptr, nullptr,
         {{L"one.bin", L"Old note of one"}, {L"readme.txt", L"Old note of readme"}}},
    };
    const std::wstring source = kTree + L"commented.zip";
    ASSERT_EQ(CommentsThroughEngine(source),
              (std::map<std::wstring, std::wstring> {{L"", L"The old comment"},
                                                     {L"one.bin", L"Old note of one"},
                                                     {L"readme.txt", L"Old note of readme"}}));
    for (const Case& item : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(item.file)));
        ASSERT_EQ(Modify(source, kTree + item.file,
                         [&](srnd::WorkSpace& space) {
                             if (item.archiveComment) {
                                 EXPECT_EQ(space.SetArchiveComment(item.archiveComment), 1u);
                             }
                             if (item.oneNote) {
                                 EXPECT_EQ(space.SetEntryComment(IndexOf(space, L"one.bin"), item.oneNote), 1u);
                             }
                             if (item.readmeNote) {
                                 EXPECT_EQ(space.SetEntryComment(IndexOf(space, L"readme.txt"), item.readmeNote), 1u);
                             }
                         }),
                  1u);
        EXPECT_EQ(CommentsThroughEngine(kTree + item.file), item.expected);
    }
}

// A source another program holds open without sharing: the error event
// carries the sharing word, the answer skips the entry, the archive is
// written without it and the job says that something was left out.
TEST_F(WriteJobs, LockedSourceIsReportedAndSkipped)
{
    const std::wstring folder = kTree + L"locked\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"}) {
        HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, "some text for the archive", 25, &written, nullptr);
        CloseHandle(file);
    }
    HANDLE lock = CreateFileW((folder + L"b.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    int asked = 0;
    log_.answer = [&](std::uint32_t code, void*) -> ResultWord {
        if (code != srnd::kEventError)
            return 1;
        // Once "try again", then "skip".
        return ++asked == 1 ? 1 : srnd::Result::SkippedByCaller;
    };

    SourceTree tree(folder);
    srnd::WorkSpace space(&engine_);
    ArchiveOptions options;
    options.formatName = L"zip";
    Common::FileListDevice output;
    const std::wstring path = kTree + L"locked.zip";
    EXPECT_EQ(WriteNew(space, tree, path, Settings(L"Deflate", 5, 0), options, output), srnd::Result::SourcesSkipped);
    CloseHandle(lock);

    const auto errors = EventsOf(srnd::kEventError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].words[0], 1u);                          // entry b.txt
    EXPECT_EQ(errors[0].words[1], srnd::kErrorEntry);
    EXPECT_EQ(errors[0].words[2], Base::Result::SharingViolation);
    bool reported = false;
    for (const auto& event : EventsOf(srnd::kEventItemEnd))
        reported |= event.words[0] == 1 && event.words[2] == Base::Result::SharingViolation;
    EXPECT_TRUE(reported);
    EXPECT_EQ(ListThroughEngine(path), (std::vector<std::wstring>{L"a.txt", L"c.txt"}));
}

// A stop while the second entry is written: the job answers 0xF00 and the
// output is closed (it can be deleted at once).
TEST_F(WriteJobs, StopClosesTheTargetAndAnswersStopped)
{
    SourceTree tree(kTree + L"small\\");
    int ended = 0;
    log_.answer = [&](std::uint32_t code, void*) -> ResultWord {
        if (code == srnd::kEventItemEnd)
            ++ended;
        return code == srnd::kEventProgress && ended >= 2 ? srnd::Result::Stopped : 1;
    };
    srnd::WorkSpace space(&engine_);
    ArchiveOptions options;
    options.formatName = L"zip";
    Common::FileListDevice output;
    const std::wstring path = kTree + L"stopped.zip";
    EXPECT_EQ(WriteNew(space, tree, path, Settings(L"Deflate", 5, 0), options, output), srnd::Result::Stopped);
    bool phaseStopped = false;
    for (const auto& event : EventsOf(srnd::kEventPhaseEnd))
        phaseStopped |= event.words[1] == srnd::Result::Stopped;
    EXPECT_TRUE(phaseStopped);
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

// Encrypted LZMA entries read with a wrong password: the engine asks again,
// and when no right password comes every entry with data fails with the
// missing-password word and leaves no file behind.
TEST_F(WriteJobs, EncryptedLzmaWithAWrongPasswordLeavesNoFiles)
{
    const std::wstring root = kTree + L"small\\";
    SourceTree tree(root);
    for (const std::int32_t cryptType : {1, 4, 5}) {
        srnd::WorkSpace space(&engine_);
        ArchiveOptions options;
        options.formatName = L"zip";
        Common::FileListDevice output;
        const std::wstring path = kTree + L"lzma-wrong-c" + std::to_wstring(cryptType) + L".zip";
        ASSERT_EQ(WriteNew(space, tree, path, Settings(L"LZMA", 5, cryptType), options, output), 1u);
        log_.passwords.assign(3, L"not the secret");
        Common::FileListDevice archive;
        archive.AddName(Base::PathString(path.c_str()));
        const std::wstring folder = kTree + L"lzma-wrong-extracted";
        const ResultWord result = ExtractThroughEngine(archive, folder);
        // The traditional cipher's one check byte lets a wrong password
        // through one time in 256; the data then fail their CRC.
        EXPECT_TRUE(result == srnd::Result::MissingArgument ||
                    (cryptType == 1 && result == srnd::Result::IntegrityFailed))
            << cryptType << ": " << std::hex << result;
        for (const auto& item : tree.items) {
            if (!item.folder && item.size != 0 && result == srnd::Result::MissingArgument) {
                EXPECT_EQ(GetFileAttributesW((folder + L"\\" + item.name).c_str()), INVALID_FILE_ATTRIBUTES)
                    << cryptType;
            }
        }
        log_.passwords.assign(200, L"secret");
        DeleteFileW(path.c_str());
    }
}

// Without a password the entry is not written plain under a crypt header:
// the job fails and names the entry.
TEST_F(WriteJobs, MissingPasswordFailsTheEntry)
{
    log_.passwords.clear();
    SourceTree tree(kTree + L"small\\");
    srnd::WorkSpace space(&engine_);
    ArchiveOptions options;
    options.formatName = L"zip";
    Common::FileListDevice output;
    EXPECT_EQ(WriteNew(space, tree, kTree + L"nopassword.zip", Settings(L"Deflate", 5, 2), options, output),
              srnd::Result::MissingArgument);
}

}  // namespace
