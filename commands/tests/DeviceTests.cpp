// The archive device with its joined split sets, the file output device and
// the memory device.

#include "commands/ArchiveDevice.h"
#include "commands/FileOutputDevice.h"
#include "commands/MemoryDevice.h"
#include "engine/Dezodora.h"
#include "engine/Extractor.h"
#include "engine/WorkSpace.h"
#include "platform/FileAttributes.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using Base::ResultWord;

namespace {

constexpr ResultWord kEndOfData = 0x1000C00;

// Pieces of 100, 100 and 50 bytes: byte i of the joined data is i % 251.
void WritePieces(const MektoTest::ScratchFolder& folder, const std::wstring& name, bool withThird = true)
{
    std::string all;
    for (int i = 0; i < 250; ++i)
        all.push_back(static_cast<char>(i % 251));
    folder.WriteFile(name + L".001", all.substr(0, 100));
    folder.WriteFile(name + L".002", all.substr(100, 100));
    if (withThird)
        folder.WriteFile(name + L".003", all.substr(200, 50));
}

// An event sink that keeps the volume changes: number and the three words.
ResultWord __cdecl NoteVolumeChanges(srnd::EventIntfOrigin*, void* user, std::uint32_t code, void* record)
{
    if (code == srnd::kEventVolumeChanged) {
        const auto* change = static_cast<const srnd::VolumeChangedRecord*>(record);
        static_cast<std::vector<std::vector<std::uint32_t>>*>(user)->push_back(
            {change->volume, change->words[0], change->words[1], change->words[2]});
    }
    return 1;
}

} // namespace

// A path whose extension is 001 is joined in any letter case; 01, 0001 and
// no extension are not.
TEST(ArchiveDevice, OnlyExtension001IsJoined)
{
    const struct {
        const wchar_t* path;
        bool joined;
    } cases[] = {
        {L"C:\\a\\x.zip.001", true}, {L"C:\\A\\X.ZIP.001", true}, {L"C:\\a\\x.zip.01", false},
        {L"C:\\a\\x.zip.0001", false}, {L"C:\\a\\x", false}, {L"C:\\a.001\\x", false},
    };
    for (const auto& c : cases) {
        ArchiveDevice device;
        EXPECT_EQ(device.SetArchivePath(c.path), c.joined) << std::wstring(c.path).size();
        EXPECT_EQ(device.IsJoined(), c.joined);
    }
}

// The table of the joined item over pieces of 100, 100 and 50 bytes.
TEST(ArchiveDevice, JoinedPiecesReadAndSeekAsOne)
{
    MektoTest::ScratchFolder folder;
    WritePieces(folder, L"x.zip");
    ArchiveDevice device;
    ASSERT_TRUE(device.SetArchivePath((folder / L"x.zip.001").c_str()));

    std::uint32_t handle = 99;
    EXPECT_EQ(device.Open(1, Common::DeviceOpenRead, &handle), 512u);
    EXPECT_EQ(device.Open(0, Common::DeviceOpenWrite, &handle), 512u);
    device.SetFirstOpen(0);
    ASSERT_EQ(device.Open(0, Common::DeviceOpenRead, &handle), 1u);
    EXPECT_EQ(device.GetFirstOpen(), 1u);
    EXPECT_EQ(device.GetJoinedStreams()->GetPieceCount(handle), 3u);

    std::uint64_t size = 0;
    EXPECT_EQ(device.GetSize(handle, &size), 1u);
    EXPECT_EQ(size, 250u);
    Common::DeviceItemInfo info;
    info.mask = Common::DeviceInfoSize;
    EXPECT_EQ(device.GetItemInfo(handle, &info), 1u);
    EXPECT_EQ(info.size, 250u);

    const struct {
        std::uint64_t distance;
        std::uint32_t origin;
        std::uint64_t position;
    } seeks[] = {{50, Common::DeviceSeekEnd, 200}, {300, Common::DeviceSeekEnd, 0},
                 {400, Common::DeviceSeekBegin, 250}, {150, Common::DeviceSeekBegin, 150},
                 {20, Common::DeviceSeekCurrent, 170}};
    for (const auto& s : seeks) {
        std::uint64_t position = 12345;
        EXPECT_EQ(device.Seek(handle, s.distance, s.origin, &position), 1u);
        EXPECT_EQ(position, s.position) << s.distance << " from " << s.origin;
    }
    // Position 170 is in the second piece: the bytes read are the joined ones.
    unsigned char bytes[300] = {};
    std::uint32_t done = 0;
    EXPECT_EQ(device.Read(handle, bytes, 60, &done), 1u);
    ASSERT_EQ(done, 60u);
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(bytes[i], (170 + i) % 251) << i;

    ASSERT_EQ(device.Seek(handle, 0, Common::DeviceSeekBegin, nullptr), 1u);
    done = 0;
    EXPECT_EQ(device.Read(handle, bytes, 300, &done), 1u);
    EXPECT_EQ(done, 250u);
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(bytes[i], i % 251) << i;
    done = 77;
    EXPECT_EQ(device.Read(handle, bytes, 10, &done), kEndOfData);
    EXPECT_EQ(done, 77u) << "no count at the end";
    ASSERT_EQ(device.Seek(handle, 0, Common::DeviceSeekBegin, nullptr), 1u);
    EXPECT_EQ(device.Read(handle, bytes, 0, &done), kEndOfData);
    EXPECT_EQ(done, 77u);

    EXPECT_EQ(device.Close(handle), 1u);
    EXPECT_EQ(device.Read(handle, bytes, 10, &done), 0x1000000u) << "a closed slot";
    EXPECT_EQ(device.Read(handle + 5, bytes, 10, &done), 512u);

    // Every piece path is in the volume-name set, once.
    ASSERT_EQ(device.Open(0, Common::DeviceOpenRead, &handle), 1u);
    device.Close(handle);
    const std::set<std::wstring> expected {folder / L"x.zip.001", folder / L"x.zip.002", folder / L"x.zip.003",
                                           folder / L"x.zip.004"};
    EXPECT_EQ(device.GetVolumeNames(), expected);
    // The name probed after the last piece is no file of the set.
    EXPECT_EQ(device.GetExistingVolumeNames(),
              (std::set<std::wstring> {folder / L"x.zip.001", folder / L"x.zip.002", folder / L"x.zip.003"}));
}

// Without the third piece the set is the first two.
TEST(ArchiveDevice, MissingPieceEndsTheSet)
{
    MektoTest::ScratchFolder folder;
    WritePieces(folder, L"x.tar", false);
    ArchiveDevice device;
    ASSERT_TRUE(device.SetArchivePath((folder / L"x.tar.001").c_str()));
    std::uint32_t handle = 0;
    ASSERT_EQ(device.Open(0, Common::DeviceOpenRead, &handle), 1u);
    EXPECT_EQ(device.GetJoinedStreams()->GetPieceCount(handle), 2u);
    std::uint64_t size = 0;
    EXPECT_EQ(device.GetSize(handle, &size), 1u);
    EXPECT_EQ(size, 200u);

    ArchiveDevice none;
    none.SetArchivePath((folder / L"y.zip.001").c_str());
    EXPECT_EQ(none.Open(0, Common::DeviceOpenRead, &handle), 0u) << "no piece opens";
}

// Volumes are named by the formatter's template once there is one, else
// they are the archive; every path handed out is in the set once.
TEST(ArchiveDevice, VolumePathsAndTheirSet)
{
    ArchiveDevice device;
    EXPECT_FALSE(device.SetArchivePath(L"C:\\a\\set.zip"));
    EXPECT_EQ(device.GetItemCount(), 0xFFFFFFFFu);
    std::uint32_t one = 1;
    std::uint32_t zero = 0;
    EXPECT_EQ(device.GetItemPathString(1), std::wstring(L"C:\\a\\set.zip"));
    device.GetNameFormatter().SetTemplate(L"<FN1>.z<N2,1>");
    Base::PathString path(L"ignored");
    EXPECT_EQ(device.GetItemPath(path, &one), 1u);
    EXPECT_EQ(path.Get(), L"C:\\a\\set.z01");
    EXPECT_TRUE(path.Scratch().empty());
    for (int i = 0; i < 3; ++i) {
        device.GetItemPath(path, &one);
        device.GetItemPath(path, &zero);
        device.GetItemPath(path, nullptr);
    }
    EXPECT_EQ(device.GetVolumeNames(), (std::set<std::wstring> {L"C:\\a\\set.zip", L"C:\\a\\set.z01"}));
    device.SetArchivePath(L"C:\\b\\other.zip");
    EXPECT_TRUE(device.GetVolumeNames().empty());
}

// The base folder's normalisation.
TEST(FileOutputDevice, BaseFolderNormalisation)
{
    const struct {
        const wchar_t* given;
        const wchar_t* base;
    } cases[] = {
        {L"C:\\out\\\\", L"C:\\out\\"}, {L"C:\\out", L"C:\\out\\"},     {L"C:\\out\\", L"C:\\out\\"},
        {L"C:\\out...", L"C:\\out\\"},  {L"C:\\out  ", L"C:\\out\\"},   {L"C:\\out. . ", L"C:\\out. \\"},
        {L"out..", L"out..\\"},         {L"", L""},
    };
    for (const auto& c : cases) {
        FileOutputDevice device;
        device.SetBaseFolder(c.given);
        EXPECT_EQ(device.GetBaseFolder(), c.base) << std::wstring(c.given).size();
    }
}

// Item paths: the output name after a rename wins over the stored path;
// names-only mode keeps the file name (a folder entry is the base folder);
// an item at the count answers 512; other modes take the name as given.
TEST(FileOutputDevice, ItemPathsFromTheEntryList)
{
    Common::Helper::FileInfoList list;
    list.Create();
    for (const wchar_t* name : {L"docs\\a.txt", L"docs\\", L"b.txt"}) {
        Common::Helper::FileInfo entry;
        entry.Create();
        entry.SetPath(name);
        list.Add(entry);
    }
    list.GetAt(2).SetOutputName(L"b (2).txt");

    FileOutputDevice device;
    EXPECT_EQ(device.GetItemCount(), 0u);
    device.SetEntryList(Common::Helper::FileInfoList());
    EXPECT_EQ(device.GetItemCount(), 0u);
    device.SetEntryList(list);
    device.SetEntryList(Common::Helper::FileInfoList());
    ASSERT_EQ(device.GetItemCount(), 3u);
    device.SetBaseFolder(L"C:\\out");

    EXPECT_EQ(std::wstring(device.GetItemPathString(0)), L"C:\\out\\docs\\a.txt");
    EXPECT_EQ(std::wstring(device.GetItemPathString(2)), L"C:\\out\\b (2).txt");
    std::uint32_t three = 3;
    Base::PathString path;
    EXPECT_EQ(device.GetItemPath(path, &three), 512u);
    std::uint32_t zero = 0;
    Base::PathString given(L"given\\name.txt");
    EXPECT_EQ(device.GetItemPath(given, &zero), 1u);
    EXPECT_EQ(given.Get(), L"C:\\out\\given\\name.txt");

    device.SetPathMode(FileOutputDevice::kNamesOnly);
    EXPECT_EQ(std::wstring(device.GetItemPathString(0)), L"C:\\out\\a.txt");
    EXPECT_EQ(std::wstring(device.GetItemPathString(1)), L"C:\\out\\");
    device.SetPathMode(7);
    Base::PathString exact(L"D:\\exact.txt");
    EXPECT_EQ(device.GetItemPath(exact, &zero), 1u);
    EXPECT_EQ(exact.Get(), L"D:\\exact.txt");
}

// A file is staged beside its place: a clean close puts it there (replacing
// what was there), the discard notice leaves the file the user had and no
// temporary file.
TEST(FileOutputDevice, FilesReplaceOnlyWhenTheyCloseClean)
{
    MektoTest::ScratchFolder folder;
    Common::Helper::FileInfoList list;
    list.Create();
    for (const wchar_t* name : {L"kept.txt", L"new\\made.txt"}) {
        Common::Helper::FileInfo entry;
        entry.Create();
        entry.SetPath(name);
        list.Add(entry);
    }
    folder.WriteFile(L"kept.txt", "the user's file");
    FileOutputDevice device;
    device.SetEntryList(list);
    device.SetBaseFolder(folder.Path().c_str());

    const std::uint32_t kept = 0;
    std::uint32_t handle = 0;
    ASSERT_EQ(device.Create(L"kept.txt", 0, &handle, &kept), 1u);
    std::uint32_t written = 0;
    ASSERT_EQ(device.Write(handle, "partial", 7, &written), 1u);
    EXPECT_EQ(device.Reserved(handle, 7, 0), 256u) << "a size notice is not handled";
    EXPECT_EQ(device.Reserved(handle, srnd::kDiscardItemWord, srnd::kDiscardItemWord), 1u);
    device.Close(handle);
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"kept.txt"), "the user's file");

    const std::uint32_t made = 1;
    ASSERT_EQ(device.Create(L"new\\made.txt", 0, &handle, &made), 1u);
    ASSERT_EQ(device.Write(handle, "whole", 5, &written), 1u);
    EXPECT_EQ(device.Close(handle), 1u);
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"new\\made.txt"), "whole");
    ASSERT_EQ(device.Create(L"kept.txt", 0, &handle, &kept), 1u);
    ASSERT_EQ(device.Write(handle, "replaced", 8, &written), 1u);
    EXPECT_EQ(device.Close(handle), 1u);
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"kept.txt"), "replaced");

    // An item left open when the device goes was never finished.
    {
        FileOutputDevice unfinished;
        unfinished.SetEntryList(list);
        unfinished.SetBaseFolder(folder.Path().c_str());
        ASSERT_EQ(unfinished.Create(L"kept.txt", 0, &handle, &kept), 1u);
        unfinished.Write(handle, "x", 1, &written);
    }
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"kept.txt"), "replaced");
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder / L"~mkt*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a temporary file was left";
    if (search != INVALID_HANDLE_VALUE)
        ::FindClose(search);
}

// A file whose place is free is written there at once, with no temporary
// file and no rename; a discarded one goes again, also when the entry made
// it read-only.
TEST(FileOutputDevice, AFileWithAFreePlaceIsWrittenThereAndGoesWhenDiscarded)
{
    MektoTest::ScratchFolder folder;
    Common::Helper::FileInfoList list;
    list.Create();
    Common::Helper::FileInfo entry;
    entry.Create();
    entry.SetPath(L"free.txt");
    list.Add(entry);
    FileOutputDevice device;
    device.SetEntryList(list);
    device.SetBaseFolder(folder.Path().c_str());
    const auto temporaries = [&] {
        WIN32_FIND_DATAW found;
        HANDLE search = ::FindFirstFileW((folder / L"~mkt*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return false;
        ::FindClose(search);
        return true;
    };

    const std::uint32_t item = 0;
    std::uint32_t written = 0;
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "plain");
        std::uint32_t handle = 0;
        ASSERT_EQ(device.Create(L"free.txt", 0, &handle, &item), 1u);
        EXPECT_NE(::GetFileAttributesW((folder / L"free.txt").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(temporaries());
        ASSERT_EQ(device.Write(handle, "partial", 7, &written), 1u);
        if (readOnly) {
            Common::DeviceItemInfo info;
            info.mask = Common::DeviceInfoAttributes;
            info.attributes = Base::FileAttributes::ReadOnly;
            ASSERT_EQ(device.SetItemInfo(handle, &info), 1u);
        }
        EXPECT_EQ(device.Reserved(handle, srnd::kDiscardItemWord, srnd::kDiscardItemWord), 1u);
        device.Close(handle);
        EXPECT_EQ(::GetFileAttributesW((folder / L"free.txt").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(temporaries());
    }

    std::uint32_t handle = 0;
    ASSERT_EQ(device.Create(L"free.txt", 0, &handle, &item), 1u);
    ASSERT_EQ(device.Write(handle, "whole", 5, &written), 1u);
    EXPECT_EQ(device.Close(handle), 1u);
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"free.txt"), "whole");
    EXPECT_FALSE(temporaries());
}

// The extract command notes what it found at an entry's place so that the
// device does not look again; the note serves the create of that very path
// only, and the next create forgets it, whatever path that one makes.
TEST(FileOutputDevice, ANotedLookUpServesOnlyTheNextCreateOfItsPath)
{
    MektoTest::ScratchFolder folder;
    Common::Helper::FileInfoList list;
    list.Create();
    for (const wchar_t* path : {L"a.txt", L"taken"}) {
        Common::Helper::FileInfo entry;
        entry.Create();
        entry.SetPath(path);
        list.Add(entry);
    }
    FileOutputDevice device;
    device.SetEntryList(list);
    device.SetBaseFolder(folder.Path().c_str());
    ASSERT_TRUE(::CreateDirectoryW((folder / L"taken").c_str(), nullptr));
    const std::uint32_t first = 0, second = 1;
    std::uint32_t handle = 0;

    // A note of another path is not taken for this one's.
    device.NoteLookup(device.GetItemPathString(first), INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(device.Create(L"taken", 0, &handle, &second), Base::Result::AlreadyExists);

    // A note is forgotten by the create after it, even of another path.
    device.NoteLookup(device.GetItemPathString(second), INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(device.Create(L"a.txt", 0, &handle, &first), 1u);
    EXPECT_EQ(device.Close(handle), 1u);
    EXPECT_EQ(device.Create(L"taken", 0, &handle, &second), Base::Result::AlreadyExists);

    // The note of its own path: the file is made at its place, as a new one.
    ASSERT_TRUE(::DeleteFileW((folder / L"a.txt").c_str()));
    device.NoteLookup(device.GetItemPathString(first), INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(device.Create(L"a.txt", 0, &handle, &first), 1u);
    std::uint32_t written = 0;
    ASSERT_EQ(device.Write(handle, "made", 4, &written), 1u);
    EXPECT_EQ(device.Close(handle), 1u);
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"a.txt"), "made");
}

// While a job's events are given, the pieces of a joined set are reported as
// the reads reach them, each with its number and size, and a piece read again
// in a row is not reported twice.
TEST(ArchiveDevice, PiecesAreReportedAsTheReadsReachThem)
{
    MektoTest::ScratchFolder folder;
    WritePieces(folder, L"x.zip");
    ArchiveDevice device;
    ASSERT_TRUE(device.SetArchivePath((folder / L"x.zip.001").c_str()));
    srnd::Dezodora engine;
    srnd::WorkSpace space{&engine};
    std::vector<std::vector<std::uint32_t>> reported;
    space.SetEventSink(&NoteVolumeChanges, &reported);

    std::uint32_t handle = 0;
    ASSERT_EQ(device.Open(0, Common::DeviceOpenRead, &handle), 1u);
    unsigned char bytes[300] = {};
    std::uint32_t done = 0;
    device.Read(handle, bytes, 10, &done);
    EXPECT_TRUE(reported.empty()) << "nothing is reported without a job";

    device.ReportVolumesTo(&space);
    const struct {
        std::uint64_t at;
        std::uint32_t count;
        std::vector<std::vector<std::uint32_t>> added;
    } reads[] = {
        {0, 10, {{0, 0, 100, 0}}},
        {20, 10, {}},                                  // the same piece again
        {90, 130, {{1, 0, 100, 0}, {2, 0, 50, 0}}},    // through the second into the third
        {10, 5, {{0, 0, 100, 0}}},                     // back to the first
    };
    std::size_t seen = 0;
    for (const auto& read : reads) {
        SCOPED_TRACE(read.at);
        ASSERT_EQ(device.Seek(handle, read.at, Common::DeviceSeekBegin, nullptr), 1u);
        ASSERT_EQ(device.Read(handle, bytes, read.count, &done), 1u);
        const std::vector<std::vector<std::uint32_t>> added(reported.begin() + static_cast<std::ptrdiff_t>(seen),
                                                            reported.end());
        EXPECT_EQ(added, read.added);
        seen = reported.size();
    }
    device.ReportVolumesTo(nullptr);
    ASSERT_EQ(device.Seek(handle, 150, Common::DeviceSeekBegin, nullptr), 1u);
    device.Read(handle, bytes, 10, &done);
    EXPECT_EQ(reported.size(), seen);
    device.Close(handle);
}

// A file at its place that another program holds without sharing is refused
// before anything is staged, and created once it is released.
TEST(FileOutputDevice, AFileHeldWithoutSharingIsRefusedUntilReleased)
{
    MektoTest::ScratchFolder folder;
    Common::Helper::FileInfoList list;
    list.Create();
    Common::Helper::FileInfo entry;
    entry.Create();
    entry.SetPath(L"held.txt");
    list.Add(entry);
    folder.WriteFile(L"held.txt", "the user's file");
    FileOutputDevice device;
    device.SetEntryList(list);
    device.SetBaseFolder(folder.Path().c_str());
    const std::uint32_t item = 0;
    std::uint32_t handle = 0;

    const struct {
        DWORD share;
        ResultWord created;
    } holders[] = {
        {0, 0x1000600},
        {FILE_SHARE_READ | FILE_SHARE_WRITE, 0x1000600},   // still cannot be replaced
        {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 1},
    };
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder.share);
        const HANDLE held = ::CreateFileW((folder / L"held.txt").c_str(), GENERIC_READ, holder.share, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_EQ(device.Create(L"held.txt", 0, &handle, &item), holder.created);
        if (Base::IsSuccess(holder.created))
            device.Close(handle);
        ::CloseHandle(held);
    }
    ASSERT_EQ(device.Create(L"held.txt", 0, &handle, &item), 1u);
    std::uint32_t written = 0;
    ASSERT_EQ(device.Write(handle, "written", 7, &written), 1u);
    EXPECT_EQ(device.Close(handle), 1u);
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(folder / L"held.txt"), "written");
}

// The memory device's table.
TEST(MemoryDevice, HandlesKeysAndFolders)
{
    MemoryDevice device;
    std::uint32_t handle = 0;
    EXPECT_EQ(device.Close(0), 512u) << "handle 0 of an empty table";
    EXPECT_EQ(device.Open(5, 1, &handle), 512u) << "a key never created";
    EXPECT_EQ(device.Create(nullptr, 0, nullptr, nullptr), 512u);

    // A key created twice keeps the second stream; the first stays readable
    // through its handle.
    const std::uint32_t key = 7;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t done = 0;
    ASSERT_EQ(device.Create(L"a", 0, &first, &key), 1u);
    ASSERT_EQ(device.Write(first, "first", 5, &done), 1u);
    ASSERT_EQ(device.Create(L"b", 0, &second, &key), 1u);
    ASSERT_EQ(device.Write(second, "second!", 7, &done), 1u);
    EXPECT_NE(first, second);
    char bytes[16] = {};
    std::uint64_t position = 99;
    ASSERT_EQ(device.Seek(first, 0, Common::DeviceSeekBegin, &position), 1u);
    EXPECT_EQ(position, 0u);
    ASSERT_EQ(device.Read(first, bytes, sizeof bytes, &done), 1u);
    EXPECT_EQ(std::string(bytes, done), "first");
    std::uint64_t size = 0;
    EXPECT_EQ(device.GetSize(second, &size), 1u);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(device.Seek(second, 3, Common::DeviceSeekEnd, &position), 1u);
    EXPECT_EQ(position, 4u);

    // A handle over the key reads from the filed stream's position on; the
    // stream handed to the caller is a clone with its own position.
    IStream* clone = nullptr;
    ASSERT_EQ(device.GetStream(&clone, key), 1u);
    LARGE_INTEGER start {};
    clone->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    clone->Read(bytes, sizeof bytes, &read);
    EXPECT_EQ(std::string(bytes, read), "second!");
    std::uint64_t after = 0;
    device.Seek(second, 0, Common::DeviceSeekCurrent, &after);
    EXPECT_EQ(after, 4u) << "the clone moved on its own";
    clone->Release();
    EXPECT_EQ(device.GetStream(&clone, 8), 512u);

    // A folder item: size 0, the directory attribute, reads give 0.
    std::uint32_t folder = 0;
    ASSERT_EQ(device.Create(L"dir", 1, &folder, nullptr), 1u);
    EXPECT_EQ(device.GetSize(folder, &size), 1u);
    EXPECT_EQ(size, 0u);
    Common::DeviceItemInfo info;
    info.mask = Common::DeviceInfoAttributes;
    EXPECT_EQ(device.GetItemInfo(folder, &info), 1u);
    EXPECT_EQ(info.attributes, 0x1u);
    EXPECT_EQ(device.Read(folder, bytes, 4, &done), 0u);
    info.mask = Common::DeviceInfoAttributes | Common::DeviceInfoSize;
    EXPECT_EQ(device.GetItemInfo(second, &info), 1u);
    EXPECT_EQ(info.attributes, 0x20u);
    EXPECT_EQ(info.size, 7u);
    EXPECT_EQ(device.SetItemInfo(folder, &info), 1u);
    EXPECT_EQ(device.SetItemInfo(99, &info), 0u);

    // Closed slots are taken again; a discarded item's bytes are not handed back.
    EXPECT_EQ(device.Close(first), 1u);
    std::uint32_t reused = 0;
    const std::uint32_t other = 9;
    ASSERT_EQ(device.Create(L"c", 0, &reused, &other), 1u);
    EXPECT_EQ(reused, first);
    EXPECT_EQ(device.Reserved(reused, 100, 0), 1u);
    EXPECT_EQ(device.GetSize(reused, &size), 1u);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(device.Reserved(reused, srnd::kDiscardItemWord, srnd::kDiscardItemWord), 1u);
    EXPECT_EQ(device.Open(other, 1, &handle), 512u);

    EXPECT_EQ(device.RemoveStream(key), 1u);
    EXPECT_EQ(device.RemoveStream(key), 512u);
    device.Reset();
    EXPECT_EQ(device.GetHandleCount(), 0u);
    EXPECT_EQ(device.Close(0), 512u);
}
