/*
 * Checks three devices that serve items through one common interface, nearly always by way of
 * DeviceHelper. A test registers items with a device, opens or creates one by its item number to
 * get a handle, and then reads, writes, seeks, queries or closes by that handle. The file list
 * device works on real files under a scratch folder and hands out handles from a table of slots,
 * so item and handle numbers may differ. The virtual folder device uses the caller's own folder
 * number as the handle and touches no disk, and the last device takes writes and drops them.
 */
#include "common/DeviceHelper.h"
#include "common/FileDeviceForTest.h"
#include "common/FileListDevice.h"
#include "common/VirtualFolderDevice.h"
#include "platform/FileAttributes.h"
#include "platform/FileTime.h"
#include "platform/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

using Base::ResultWord;
using Common::DeviceHelper;
using Common::DeviceItemInfo;
using Common::FileListDevice;
namespace Result = Base::Result;

namespace {

constexpr std::uint32_t kRead = Common::DeviceOpenRead;
constexpr std::uint32_t kReadWrite = Common::DeviceOpenRead | Common::DeviceOpenWrite;

bool IsFolder(const std::wstring& path)
{
    // The call answers a missing path with INVALID_FILE_ATTRIBUTES, which has every bit set.
    // Testing the directory bit alone would therefore report a missing path as a folder.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path)
{
    // A missing path gives false too, so this doubles as an existence check. PathLengthLimit uses
    // it that way after a refused create.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A path of exactly the given length inside the folder: a short subfolder,
// then a file name that fills the rest (each part within the 255 a file
// system allows).
std::wstring PathOfLength(const MektoTest::ScratchFolder& folder, std::size_t length)
{
    // The length must be at least that of the prefix, because the subtraction below is unsigned
    // and would wrap. With a prefix of 60 characters, a length of 259 adds 199 letters.
    std::wstring path = folder / L"long\\";
    path.append(length - path.size(), L'n');
    return path;
}

// Googletest builds a new fixture for each test, so no test sees another's files. The devices are
// locals of the test bodies and are destroyed before folder_, which keeps their open handles from
// outliving the folder.
class FileDeviceTest : public ::testing::Test {
protected:
    MektoTest::ScratchFolder folder_;
};

} // namespace

TEST_F(FileDeviceTest, CreatesWritesReadsAndSeeks)
{
    const std::wstring path = folder_ / L"a\\b\\c.txt";
    FileListDevice device;
    const std::uint32_t item = device.AddName(path);
    const DeviceHelper helper(&device);

    // Starts at 99 so that the 0 expected below can only have come from the call.
    std::uint32_t handle = 99;
    // The name argument is null, so the path comes from the item list. The second argument picks
    // the kind of item: 0 makes a file, 1 a folder.
    ASSERT_EQ(helper.Create(nullptr, 0, &handle, &item), Result::Success);
    EXPECT_EQ(handle, 0u);
    EXPECT_TRUE(IsFolder(folder_ / L"a")) << "parent folders are created first";
    EXPECT_TRUE(IsFolder(folder_ / L"a\\b"));
    std::uint32_t written = 0;
    ASSERT_EQ(helper.Write(handle, "0123456789", 10, &written), Result::Success);
    EXPECT_EQ(written, 10u);
    std::uint64_t size = 0;
    ASSERT_EQ(helper.GetSize(handle, &size), Result::Success);
    EXPECT_EQ(size, 10u);
    ASSERT_EQ(helper.Close(handle), Result::Success);
    // The content is read back only after Close, since the open handle would keep other readers
    // out.
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(path), "0123456789");

    ASSERT_EQ(helper.Open(item, kRead, &handle), Result::Success);
    char buffer[16] = {};
    std::uint32_t read = 0;
    ASSERT_EQ(helper.Read(handle, buffer, 4, &read), Result::Success);
    EXPECT_EQ(std::string(buffer, read), "0123");

    std::uint64_t position = 0;
    // The read left the position at 4, so moving on by 2 gives 6.
    EXPECT_EQ(helper.Seek(handle, 2, Common::DeviceSeekCurrent, &position), Result::Success);
    EXPECT_EQ(position, 6u);
    // The file has 10 bytes, so a distance of 3 from the end gives 10 - 3 = 7, whatever the
    // position was before.
    EXPECT_EQ(helper.Seek(handle, 3, Common::DeviceSeekEnd, &position), Result::Success);
    EXPECT_EQ(position, 7u) << "a distance from the end goes backward";
    // Asking for 16 bytes with 3 left is still a success with a short count. Only the next read,
    // which gets nothing at all, reports EndOfData.
    ASSERT_EQ(helper.Read(handle, buffer, sizeof buffer, &read), Result::Success);
    EXPECT_EQ(std::string(buffer, read), "789");
    EXPECT_EQ(helper.Read(handle, buffer, sizeof buffer, &read), Result::EndOfData);
    EXPECT_EQ(read, 0u);

    const DeviceItemInfo info = helper.QueryItemInfo(handle);
    EXPECT_EQ(info.size, 10u);
    EXPECT_EQ(info.name.Get(), path);
    EXPECT_FALSE(info.attributes & Base::FileAttributes::Directory);
    EXPECT_NE(info.lastWriteTime, 0);
    EXPECT_STREQ(device.GetItemPathString(item), path.c_str());
}

TEST_F(FileDeviceTest, ReusesTheLowestFreeHandleAndKeepsOthersValid)
{
    FileListDevice device;
    // Each file holds just the first character of its name, so a byte read later tells which item
    // a handle really serves.
    for (const wchar_t* name : {L"0.txt", L"1.txt", L"2.txt"})
        device.AddName(folder_.WriteFile(name, std::string(name, name + 1)));
    const DeviceHelper helper(&device);

    std::uint32_t handles[3] = {};
    for (std::uint32_t item = 0; item < 3; ++item) {
        ASSERT_EQ(helper.Open(item, kRead, &handles[item]), Result::Success);
        EXPECT_EQ(handles[item], item);
    }
    // Slot 1 is freed before slot 0. The next open must still get 0, which shows that the lowest
    // free slot wins and not the one that has been free longest.
    ASSERT_EQ(helper.Close(handles[1]), Result::Success);
    ASSERT_EQ(helper.Close(handles[0]), Result::Success);
    EXPECT_EQ(helper.Close(handles[0]), Result::Success) << "an empty slot closes quietly";

    std::uint32_t again = 99;
    // Items and slots now cross over: item 1 sits in handle 0 and item 0 in handle 1.
    ASSERT_EQ(helper.Open(1, kRead, &again), Result::Success);
    EXPECT_EQ(again, 0u);
    ASSERT_EQ(helper.Open(0, kRead, &again), Result::Success);
    EXPECT_EQ(again, 1u);
    // Item 0 is still open as handle 1. A second open for reading gets a slot of its own, and
    // since 0, 1 and 2 are taken that slot is 3.
    ASSERT_EQ(helper.Open(0, kRead, &again), Result::Success);
    EXPECT_EQ(again, 3u) << "the table grows when no slot is free";

    // Handle 2 still names item 2 after the others moved around it.
    char byte = 0;
    std::uint32_t read = 0;
    ASSERT_EQ(helper.Read(2, &byte, 1, &read), Result::Success);
    EXPECT_EQ(byte, '2');
    ASSERT_EQ(helper.Read(0, &byte, 1, &read), Result::Success);
    EXPECT_EQ(byte, '1');
}

TEST_F(FileDeviceTest, PathLengthLimit)
{
    struct Case {
        std::size_t length;
        std::uint32_t folderFlag;
        ResultWord expected;
    };
    // 259 characters is the longest path accepted, which matches the Windows MAX_PATH of 260 with
    // its closing null counted. The last row shows that folders are held to the same limit.
    const Case cases[] = {
        {259, 0, Result::Success},
        {260, 0, Result::NameTooLong},
        {300, 0, Result::NameTooLong},
        {260, 1, Result::NameTooLong},
    };
    for (const Case& c : cases) {
        const std::wstring path = PathOfLength(folder_, c.length);
        ASSERT_EQ(path.size(), c.length);
        FileListDevice device;
        const std::uint32_t item = device.AddName(path);
        const DeviceHelper helper(&device);
        std::uint32_t handle = 99;
        EXPECT_EQ(helper.Create(nullptr, c.folderFlag, &handle, &item), c.expected) << c.length;
        // A refused create must leave nothing on disk, so the file exists exactly in the rows that
        // expect success.
        EXPECT_EQ(IsFile(path), c.expected == Result::Success) << c.length;
        if (c.expected == Result::Success)
            continue;
        // The failed create left its slot free.
        const std::wstring other = folder_ / L"short.txt";
        const std::uint32_t otherItem = device.AddName(other);
        // Three rows reach this point and share one scratch folder, so short.txt already exists
        // for the later two. Create has to accept an existing file for them to pass.
        ASSERT_EQ(helper.Create(nullptr, 0, &handle, &otherItem), Result::Success);
        EXPECT_EQ(handle, 0u) << c.length;
        helper.Close(handle);
    }
}

TEST_F(FileDeviceTest, RefusesWhatItCannotServe)
{
    FileListDevice device;
    // The three names become items 0, 1 and 2 in the order they are added: a file, a missing file
    // and a folder.
    device.AddName(folder_.WriteFile(L"present.txt", "x"));
    device.AddName(folder_ / L"missing.txt");
    device.AddName(folder_.Path());  // a folder
    const DeviceHelper helper(&device);

    std::uint32_t handle = 0;
    EXPECT_EQ(helper.Open(5, kRead, &handle), Result::BadArgument) << "item beyond the list";
    EXPECT_EQ(helper.Open(0, kRead, nullptr), Result::BadArgument);
    EXPECT_EQ(helper.Open(1, kRead, &handle), Result::FileNotFound);
    const std::uint32_t item = 0;
    EXPECT_EQ(helper.Create(nullptr, 0, nullptr, &item), Result::BadArgument);

    std::uint32_t folderHandle = 99;
    // Handle 0 here depends on every refused call above. Had one of them kept its slot, the folder
    // would have landed in a higher one.
    ASSERT_EQ(helper.Open(2, kRead, &folderHandle), Result::Success);
    EXPECT_EQ(folderHandle, 0u) << "the failed open freed its slot";
    char buffer[4];
    std::uint32_t count = 0;
    std::uint64_t value = 0;
    // A folder opens and takes a slot but has no stream behind it. The four stream calls therefore
    // answer NoOpenFile, while a handle outside the table gets BadArgument further down.
    EXPECT_EQ(helper.Read(folderHandle, buffer, 4, &count), Result::NoOpenFile);
    EXPECT_EQ(helper.Write(folderHandle, "x", 1, &count), Result::NoOpenFile);
    EXPECT_EQ(helper.Seek(folderHandle, 0, 0, &value), Result::NoOpenFile);
    EXPECT_EQ(helper.GetSize(folderHandle, &value), Result::NoOpenFile);

    DeviceItemInfo info;
    // The mask asks for something on purpose: a request with mask 0 succeeds at once, as another
    // test here shows.
    info.mask = Common::DeviceInfoEverything;
    // Only slot 0 has been used, so 7 lies outside the table. That is an error even for Close,
    // unlike an empty slot inside the table, which closes with success.
    const std::uint32_t beyond = 7;
    EXPECT_EQ(helper.Read(beyond, buffer, 4, &count), Result::BadArgument);
    EXPECT_EQ(helper.Close(beyond), Result::BadArgument);
    EXPECT_EQ(helper.GetItemInfo(beyond, &info), Result::BadArgument);
    EXPECT_EQ(helper.SetItemInfo(beyond, &info), Result::BadArgument);

    // A file name on an empty device path: nothing to create.
    FileListDevice empty;
    const std::uint32_t blank = empty.AddName(Base::PathString(L""));
    EXPECT_EQ(DeviceHelper(&empty).Create(nullptr, 0, &handle, &blank), Result::BadArgument);
}

TEST_F(FileDeviceTest, FolderItemsReportAndTakeTheirFacts)
{
    const std::wstring path = folder_ / L"made\\deep";
    FileListDevice device;
    const std::uint32_t item = device.AddName(path);
    const DeviceHelper helper(&device);
    std::uint32_t handle = 0;
    // Flag 1 makes the item itself a folder, and its parent "made" is created along the way.
    ASSERT_EQ(helper.Create(nullptr, 1, &handle, &item), Result::Success);
    EXPECT_TRUE(IsFolder(path));

    DeviceItemInfo stamp;
    // The mask names the fields that SetItemInfo takes from the record; the others are left alone.
    // Times are whole seconds.
    stamp.mask = Common::DeviceInfoLastWriteTime;
    stamp.lastWriteTime = 1262304000;  // 2010-01-01
    ASSERT_EQ(helper.SetItemInfo(handle, &stamp), Result::Success);
    ASSERT_EQ(helper.Close(handle), Result::Success);

    // Opening the item again makes the answers come from a new handle and not from the one that
    // was given the time.
    ASSERT_EQ(helper.Open(item, kRead, &handle), Result::Success);
    const DeviceItemInfo info = helper.QueryItemInfo(handle);
    EXPECT_TRUE(info.attributes & Base::FileAttributes::Directory);
    EXPECT_EQ(info.lastWriteTime, 1262304000);
    EXPECT_EQ(info.name.Get(), path);
}

TEST_F(FileDeviceTest, FileItemsApplyTimesAndSizeThroughTheRecord)
{
    const std::wstring path = folder_ / L"stamped.bin";
    FileListDevice device;
    const std::uint32_t item = device.AddName(path);
    const DeviceHelper helper(&device);
    std::uint32_t handle = 0;
    ASSERT_EQ(helper.Create(nullptr, 0, &handle, &item), Result::Success);
    // The count of bytes written is optional, so null is accepted.
    ASSERT_EQ(helper.Write(handle, "abcdefghij", 10, nullptr), Result::Success);

    // The size goes first: under Wine cutting a file stamps it with the
    // present time again.
    DeviceItemInfo cut;
    cut.mask = Common::DeviceInfoSize;
    cut.size = 4;
    ASSERT_EQ(helper.SetItemInfo(handle, &cut), Result::Success);
    DeviceItemInfo stamp;
    stamp.mask = Common::DeviceInfoLastWriteTime | Common::DeviceInfoAttributes;
    stamp.lastWriteTime = 1500000000;
    // The attribute takes effect when the handle closes, so the checks come after Close and a new
    // open. The test clears it again at its end because Windows refuses to delete a read-only
    // file.
    stamp.attributes = Base::FileAttributes::ReadOnly;
    ASSERT_EQ(helper.SetItemInfo(handle, &stamp), Result::Success);
    ASSERT_EQ(helper.Close(handle), Result::Success);
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(path), "abcd");

    // Opened for reading only, since Windows denies write access to a read-only file.
    ASSERT_EQ(helper.Open(item, kRead, &handle), Result::Success);
    DeviceItemInfo asked;
    asked.mask = Common::DeviceInfoLastWriteTime | Common::DeviceInfoSize | Common::DeviceInfoAttributes;
    asked.creationTime = 777;  // not asked for: comes back as it went
    ASSERT_EQ(helper.GetItemInfo(handle, &asked), Result::Success);
    EXPECT_EQ(asked.lastWriteTime, 1500000000);
    EXPECT_EQ(asked.size, 4u);
    EXPECT_TRUE(asked.attributes & Base::FileAttributes::ReadOnly) << "applied when the stream closed";
    EXPECT_EQ(asked.creationTime, 777);

    DeviceItemInfo nothing;
    EXPECT_EQ(helper.GetItemInfo(handle, &nothing), Result::Success) << "mask 0 answers at once";
    EXPECT_TRUE(nothing.name.IsEmpty());
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileDeviceTest, DestructionClosesOpenItems)
{
    const std::wstring path = folder_ / L"left-open.txt";
    {
        FileListDevice device;
        const std::uint32_t item = device.AddName(path);
        std::uint32_t handle = 0;
        // Nothing closes this handle. The end of the block destroys the device, and its destructor
        // has to release the file before the checks below.
        ASSERT_EQ(device.Create(nullptr, 0, &handle, &item), Result::Success);
        ASSERT_EQ(device.Write(handle, "kept", 4, nullptr), Result::Success);
    }
    // A file still open for writing could be neither read nor deleted.
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(path), "kept");
    EXPECT_TRUE(::DeleteFileW(path.c_str()));
}

TEST(VirtualFolderDevice, ServesFoldersFromMemory)
{
    Common::VirtualFolderDevice device;
    // The caller chooses the folder numbers here, 40 and 41, and the same numbers serve as handles
    // afterwards.
    ASSERT_EQ(device.AddFolder(Base::PathString(L"photos\\2024"), 40), Result::Success);
    ASSERT_EQ(device.AddFolder(Base::PathString(L"music"), 41), Result::Success);
    EXPECT_EQ(device.GetItemCount(), 2u);
    const DeviceHelper helper(&device);

    std::uint32_t handle = 0;
    EXPECT_EQ(helper.Open(41, kRead, &handle), Result::Success);
    EXPECT_EQ(handle, 41u);
    std::uint64_t size = 5;
    EXPECT_EQ(helper.GetSize(41, &size), Result::NotHandled);
    EXPECT_EQ(helper.CallReserved(1, 2, 3), Result::NotHandled);

    // Folder 40 was never opened; its number alone is enough to query it.
    DeviceItemInfo info = helper.QueryItemInfo(40);
    EXPECT_EQ(info.name.Get(), L"photos\\2024");
    EXPECT_EQ(info.attributes, 0x80000001u);
    // The clock is read after the folders were added, so their times cannot lie ahead of it. The
    // lower bound of one day, 86400 seconds, is loose but still catches a time left at zero.
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const std::int64_t nowSeconds = Base::FileTimeToSeconds(now);
    EXPECT_GT(info.creationTime, nowSeconds - 86400);
    EXPECT_LE(info.lastWriteTime, nowSeconds);
    EXPECT_EQ(info.size, 0u) << "a virtual folder has no size";

    DeviceItemInfo change;
    // The name in this record is empty but its bit is not in the mask, so the stored name must
    // survive the call.
    change.mask = Common::DeviceInfoAttributes | Common::DeviceInfoLastWriteTime;
    change.attributes = 0;
    change.lastWriteTime = 1000;
    ASSERT_EQ(helper.SetItemInfo(40, &change), Result::Success);
    info = helper.QueryItemInfo(40);
    EXPECT_EQ(info.attributes, Base::FileAttributes::Directory) << "the directory bit always stays";
    EXPECT_EQ(info.lastWriteTime, 1000);
    EXPECT_EQ(info.name.Get(), L"photos\\2024") << "a field outside the mask stays";

    EXPECT_EQ(helper.GetItemInfo(99, &info), Result::NoOpenFile);
    EXPECT_EQ(helper.SetItemInfo(99, &change), Result::NoOpenFile);
    Base::PathString path;
    EXPECT_EQ(device.GetItemPath(path, 41), Result::Success);
    EXPECT_EQ(path.Get(), L"music");
    // Two folders exist, yet 1 is refused: lookup goes by the given number, not by position in the
    // list.
    EXPECT_EQ(device.GetItemPath(path, 1), Result::NoOpenFile);
}

TEST(FileDeviceForTest, AcceptsEveryWriteInFullAndKeepsNothing)
{
    Common::FileDeviceForTest device;
    // The count is simply set, and no names have to be added before items can be created.
    device.SetItemCount(12);
    EXPECT_EQ(device.GetItemCount(), 12u);
    const DeviceHelper helper(&device);

    std::uint32_t handle = 0;
    const std::uint32_t item = 3;
    EXPECT_EQ(helper.Create(L"out.txt", 0, &handle, &item), Result::Success);
    const std::vector<char> block(4096, 'z');
    std::uint32_t written = 0;
    EXPECT_EQ(helper.Write(handle, block.data(), 4096, &written), Result::Success);
    EXPECT_EQ(written, 4096u);
    // The variable still holds 4096 from the call before, so the 0 below proves that an empty
    // write reports its count too.
    EXPECT_EQ(helper.Write(handle, block.data(), 0, &written), Result::Success);
    EXPECT_EQ(written, 0u);

    std::uint64_t size = 0;
    EXPECT_EQ(helper.GetSize(handle, &size), Result::NotHandled);
    EXPECT_EQ(helper.CallReserved(0, 0, 0), Result::NotHandled);
    const DeviceItemInfo info = helper.QueryItemInfo(handle);
    // The size stays 0 after 4096 bytes were accepted, which shows that the data was dropped.
    EXPECT_EQ(info.size, 0u);
    EXPECT_TRUE(info.name.IsEmpty());
    EXPECT_EQ(helper.Close(handle), Result::Success);
}
