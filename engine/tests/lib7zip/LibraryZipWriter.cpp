// New multi-threaded ZIP archives written through the 7-Zip library: plain
// Deflate, AES and PKWARE encryption, the fall-back to the ZIP plug-in when
// the library is missing or cannot write the crypt type asked, a stop and a
// refused password. The host check that follows tests the archives with
// unzip, 7z and zipfile.

#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "engine/tests/support/ProgramPlugins.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using srnd::ArchiveOptions;
using srnd::MethodSettings;
using srnd::ResultWord;
using srnd::Testing::EventLog;
using srnd::Testing::ReadFile;
using srnd::Testing::RemoveTree;
using srnd::Testing::SourceTree;

const std::wstring kTree = std::wstring(MEKTO_BINARY_DIR) + L"\\write-jobs\\";
const std::wstring kOut = kTree + L"library\\";

class LibraryZip : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(srnd::Testing::LoadProgramPlugins(engine_, {L"Zip"}), L"");
        CreateDirectoryW(kOut.c_str(), nullptr);
        for (int i = 0; i < 200; ++i)
            log_.passwords.push_back(L"secret");
    }

    void TearDown() override { engine_.Unload(); }

    // A new archive of the tree with the thread count; answers Commit's word.
    ResultWord WriteNew(srnd::WorkSpace& space, SourceTree& tree, const std::wstring& path, const wchar_t* method,
                        std::int32_t level, std::int32_t cryptType, std::uint32_t threads)
    {
        MethodSettings settings;
        settings.method = method;
        settings.level = level;
        settings.p5 = 1;
        settings.cryptType = cryptType;
        ArchiveOptions options;
        options.formatName = L"zip";
        options.threadCount = threads;
        log_.Attach(space);
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.PrepareNewArchive(options, &settings, 0), 1u);
        EXPECT_EQ(space.RunPendingOpen(), 1u);
        EXPECT_EQ(srnd::Testing::AddTreeEntries(space, tree, settings), 1u);
        Common::FileListDevice output;
        return srnd::Testing::CommitInto(space, output, {path}, options);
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

    // Opens the archive through the engine and extracts it into the folder;
    // the entries' crypt types come back in `cryptTypes`.
    ResultWord ExtractThroughEngine(const std::wstring& path, const std::wstring& folder,
                                    std::vector<std::int32_t>& cryptTypes)
    {
        srnd::WorkSpace space(&engine_);
        log_.Attach(space);
        Common::FileListDevice archive;
        archive.AddName(Base::PathString(path.c_str()));
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.OpenFromDevice(*archive.GetCallbackTable()), 1u);
        const ResultWord listed = space.RunPendingOpen();
        if (listed != 1)
            return listed;
        Common::Helper::FileInfoList entries = space.GetFileList();
        for (std::uint32_t i = 0; i < entries.GetCount(); ++i)
            cryptTypes.push_back(entries.GetAt(i).GetCryptType());
        return srnd::Testing::ExtractAllInto(space, folder);
    }

    static void ExpectSameTree(const SourceTree& tree, const std::wstring& folder)
    {
        for (const auto& item : tree.items) {
            const std::wstring path = folder + L"\\" + item.name;
            const DWORD attributes = GetFileAttributesW(path.c_str());
            ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << std::string(item.name.begin(), item.name.end());
            if (!item.folder) {
                EXPECT_TRUE(ReadFile(path) == ReadFile(tree.root + item.name));
            }
        }
    }

    srnd::Dezodora engine_;
    EventLog log_;
};

// The library writes these (the host check tests them); progress arrives in
// the library's own kind, every entry with data is begun and ended once.
TEST_F(LibraryZip, FourThreadArchivesWithAndWithoutEncryption)
{
    struct Case {
        const wchar_t* file;
        const wchar_t* tree;
        std::int32_t level;
        std::int32_t cryptType;
    };
    for (const Case& c : {Case{L"lib-deflate-mt4.zip", L"small", 5, 0}, Case{L"lib-aes256-mt4.zip", L"small", 9, 4},
                          Case{L"lib-aes128-mt4.zip", L"small", 1, 2}, Case{L"lib-zipcrypto-mt4.zip", L"small", 3, 1}}) {
        SCOPED_TRACE(std::string(c.file, c.file + wcslen(c.file)));
        log_.Clear();
        SourceTree tree(kTree + c.tree + L"\\");
        ASSERT_GT(tree.items.size(), 8u);
        srnd::WorkSpace space(&engine_);
        ASSERT_EQ(WriteNew(space, tree, kOut + c.file, L"Deflate", c.level, c.cryptType, 4), 1u);

        const auto progress = EventsOf(srnd::kEventProgress);
        ASSERT_FALSE(progress.empty());
        bool libraryKind = false;
        for (const auto& event : progress)
            libraryKind |= event.words[0] == srnd::kProgressSevenZip;
        EXPECT_TRUE(libraryKind);
        std::size_t withData = 0;
        for (const auto& item : tree.items)
            withData += !item.folder;
        const auto begins = EventsOf(srnd::kEventItemBegin);
        const auto ends = EventsOf(srnd::kEventItemEnd);
        EXPECT_EQ(begins.size(), withData);
        EXPECT_EQ(ends.size(), begins.size());
        for (const auto& event : ends)
            EXPECT_EQ(event.words[2], 1u);
        // The password is asked once, before the library writes anything.
        EXPECT_EQ(EventsOf(srnd::kEventTextRequest).size(), c.cryptType ? 1u : 0u);

        std::vector<std::int32_t> crypt;
        const std::wstring folder = kOut + L"extracted";
        ASSERT_EQ(ExtractThroughEngine(kOut + c.file, folder, crypt), 1u);
        ExpectSameTree(tree, folder);
    }
}

// Without the library the same job is written by the ZIP plug-in.
TEST_F(LibraryZip, MissingLibraryFallsBackToThePlugin)
{
    SourceTree tree(kTree + L"small\\");
    srnd::WorkSpace space(&engine_);
    space.SetSevenZipLibraryPath((kOut + L"absent\\7za.dll").c_str());
    ASSERT_EQ(WriteNew(space, tree, kOut + L"fallback-deflate-mt4.zip", L"Deflate", 5, 0, 4), 1u);
    for (const auto& event : EventsOf(srnd::kEventProgress))
        EXPECT_NE(event.words[0], srnd::kProgressSevenZip);
    std::vector<std::int32_t> crypt;
    ASSERT_EQ(ExtractThroughEngine(kOut + L"fallback-deflate-mt4.zip", kOut + L"extracted", crypt), 1u);
    ExpectSameTree(tree, kOut + L"extracted");
}

// AES-192 and LEA are not the library's: the ZIP plug-in writes them,
// encrypted as asked, and they read back with the password.
TEST_F(LibraryZip, CryptTypesTheLibraryCannotWriteStayEncrypted)
{
    struct Case {
        const wchar_t* file;
        std::int32_t cryptType;
    };
    for (const Case& c : {Case{L"plugin-aes192-mt4.zip", 3}, Case{L"plugin-lea128-mt4.zip", 5},
                          Case{L"plugin-lea256-mt4.zip", 7}}) {
        SCOPED_TRACE(std::string(c.file, c.file + wcslen(c.file)));
        log_.Clear();
        SourceTree tree(kTree + L"small\\");
        srnd::WorkSpace space(&engine_);
        ASSERT_EQ(WriteNew(space, tree, kOut + c.file, L"Deflate", 5, c.cryptType, 4), 1u);
        for (const auto& event : EventsOf(srnd::kEventProgress))
            EXPECT_NE(event.words[0], srnd::kProgressSevenZip);

        std::vector<std::int32_t> crypt;
        ASSERT_EQ(ExtractThroughEngine(kOut + c.file, kOut + L"extracted", crypt), 1u);
        ExpectSameTree(tree, kOut + L"extracted");
        std::size_t encrypted = 0;
        for (std::int32_t type : crypt) {
            EXPECT_TRUE(type == 0 || type == c.cryptType);
            encrypted += type == c.cryptType;
        }
        EXPECT_GT(encrypted, 3u);
    }
}

// A stop answered to a progress event ends the library's update; the job
// answers the stop.
TEST_F(LibraryZip, StopAnswersStopped)
{
    SourceTree tree(kTree + L"big\\");
    int progress = 0;
    log_.answer = [&](std::uint32_t code, void*) -> ResultWord {
        return code == srnd::kEventProgress && ++progress >= 3 ? srnd::Result::Stopped : 1;
    };
    srnd::WorkSpace space(&engine_);
    const std::wstring path = kOut + L"stopped.zip";
    EXPECT_EQ(WriteNew(space, tree, path, L"Deflate", 5, 0, 4), srnd::Result::Stopped);
    bool phaseStopped = false;
    for (const auto& event : EventsOf(srnd::kEventPhaseEnd))
        phaseStopped |= event.words[1] == srnd::Result::Stopped;
    EXPECT_TRUE(phaseStopped);
    // The target was closed: it can be deleted.
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

// A refused or missing password ends the job before any entry is written:
// no plain archive is left behind.
TEST_F(LibraryZip, RefusedPasswordWritesNothing)
{
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "no text");
        log_.Clear();
        log_.passwords.clear();
        if (cancelled)
            log_.refuseAttempt = {{0u, srnd::Result::Stopped}};
        SourceTree tree(kTree + L"small\\");
        srnd::WorkSpace space(&engine_);
        const std::wstring path = kOut + L"nopassword.zip";
        const ResultWord result = WriteNew(space, tree, path, L"Deflate", 5, 4, 4);
        EXPECT_FALSE(srnd::IsSuccess(result));
        if (cancelled) {
            EXPECT_EQ(result, srnd::Result::Stopped);
        }
        EXPECT_TRUE(EventsOf(srnd::kEventItemBegin).empty());
        EXPECT_EQ(ReadFile(path).size(), 0u);
        DeleteFileW(path.c_str());
    }
}

}  // namespace
