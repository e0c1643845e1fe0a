/*
 * Drives WinFileStreamImpl against real files in a scratch folder: opening, reading, seeking,
 * changing size, times and attributes, failing, and taking over another stream's file. The stream
 * keeps a cached position beside the system's file pointer, and it holds attribute changes back
 * until it closes. The tests therefore compare its answers with a following read, and look at the
 * file before and after Close. The last two tests need no file and check the tables that translate
 * Windows errors and attribute bits.
 */
#include "platform/FileAttributes.h"
#include "platform/WinErrorMap.h"
#include "platform/WinFileStreamImpl.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace Base;
using MektoTest::ScratchFolder;
// winbase.h has an enumerator of the same name in the global namespace.
using Base::FileStreamInfo;

// A path that cannot be read gives INVALID_FILE_ATTRIBUTES, which has every bit set, so a "bit is
// set" check means something only for a file that exists.
DWORD AttributesOf(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str());
}

// Windows denies CREATE_ALWAYS on an existing hidden or read-only file when the request does not
// name those attributes, so the stream must get past that refusal itself.
TEST(FileStream, CreateReplacesReadOnlyOrHiddenFile)
{
    for (DWORD attribute : {DWORD(FILE_ATTRIBUTE_READONLY), DWORD(FILE_ATTRIBUTE_HIDDEN),
                            DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)}) {
        SCOPED_TRACE(attribute);
        ScratchFolder folder;
        const std::wstring path = folder.WriteFile(L"old.bin", "old contents");
        ASSERT_TRUE(::SetFileAttributesW(path.c_str(), attribute));
        // Makes sure the bits really took; without them the create below would meet no obstacle
        // and prove nothing.
        ASSERT_EQ(AttributesOf(path) & attribute, attribute);

        WinFileStreamImpl stream;
        ASSERT_EQ(stream.Open(path.c_str(), StreamModeCreate, 0), Result::Success);
        // The old text has 12 bytes and the new one 3, so reading back exactly "new" also shows
        // that the old contents were cut off.
        EXPECT_EQ(stream.Write("new", 3), 3u);
        // A stream being created still answers questions about its file.
        EXPECT_EQ(stream.GetSize(), 3u);
        FileStreamInfo info;
        info.mask = FileInfoSize | FileInfoLastWriteTime;
        EXPECT_EQ(stream.GetInfo(info), Result::Success);
        EXPECT_EQ(info.size, 3u);
        // The stream was opened with share flags 0, so it has to let go of the file before
        // ReadFile opens it.
        stream.Close();

        EXPECT_EQ(ScratchFolder::ReadFile(path), "new");
        // Windows refuses the first create and the retry clears the bits; Wine
        // (run as root) lets the first attempt through and keeps them, so the
        // attributes themselves are not checked here.
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(FileStream, ReadsToTheEndAndReportsEndOfData)
{
    ScratchFolder folder;
    const std::wstring path = folder.WriteFile(L"data.bin", "0123456789");
    WinFileStreamImpl stream;
    ASSERT_EQ(stream.Open(path.c_str(), StreamModeRead, StreamShareRead), Result::Success);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 10u);

    char buffer[16] = {};
    EXPECT_EQ(stream.Read(buffer, 4), 4u);
    // Asks for more than the 6 bytes left in the file. A short read still counts as Success.
    EXPECT_EQ(stream.Read(buffer + 4, 16), 6u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(stream.GetLastStatus(), Result::Success);
    EXPECT_EQ(stream.GetPosition(), 10u);

    EXPECT_EQ(stream.Read(buffer, 16), 0u);
    // EndOfData comes only with the read that delivers nothing, so a loop must go on until it gets
    // 0 bytes.
    EXPECT_EQ(stream.GetLastStatus(), Result::EndOfData);
    EXPECT_EQ(stream.GetPosition(), 10u);

    // Closing forgets the position; a new open starts at the beginning.
    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_EQ(stream.GetMode(), StreamModeRead);
    // The getters fall back to fixed defaults after Close. The file was opened with
    // StreamShareRead, so StreamShareDelete here shows that the old flags were dropped.
    EXPECT_EQ(stream.GetShareFlags(), StreamShareDelete);
    EXPECT_TRUE(stream.GetPath().empty());
    ASSERT_EQ(stream.Open(path.c_str(), StreamModeRead, StreamShareRead), Result::Success);
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_EQ(stream.Read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], '0');
}

// From the end the direction is turned round: forward true counts back into the file, 100 - 10 =
// 90, and false goes past the end, 100 + 10 = 110. From the other origins true adds the distance
// and false subtracts it.
TEST(FileStream, SeeksFromEachOrigin)
{
    struct Case {
        std::uint64_t distance;
        std::uint32_t origin;
        bool forward;
        std::uint64_t expected;
    };
    // Every case starts at position 30 of a 100-byte file.
    const Case cases[] = {
        {10, SeekFromBeginning, true, 10},
        {10, SeekFromCurrent, true, 40},
        {10, SeekFromCurrent, false, 20},
        {10, SeekFromEnd, true, 90},
        {0, SeekFromEnd, true, 100},
        {10, SeekFromEnd, false, 110},  // past the end is allowed
        {5, SeekFromBeginning, false, 30},  // before the start: refused, position unchanged
        {40, SeekFromCurrent, false, 30},
        {7, 9, true, 7},  // an unknown origin counts from the beginning
    };
    ScratchFolder folder;
    const std::wstring path = folder.WriteFile(L"hundred.bin", std::string(100, 'x'));
    WinFileStreamImpl stream;
    ASSERT_EQ(stream.Open(path.c_str(), StreamModeRead, 0), Result::Success);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " from " << c.origin << (c.forward ? " forward" : " back"));
        // Each case starts from 30 again, so the rows do not depend on their order and a refused
        // seek must give exactly 30 back.
        ASSERT_EQ(stream.SeekTo(30), 30u);
        EXPECT_EQ(stream.Seek(c.distance, c.origin, c.forward), c.expected);
        EXPECT_EQ(stream.GetPosition(), c.expected);
    }

    // The cached position follows the file pointer: a read continues there.
    char byte = 0;
    // Only one byte is left at 99, so reading it must bring both the file pointer and the cached
    // position to 100.
    stream.SeekTo(99);
    EXPECT_EQ(stream.Read(&byte, 1), 1u);
    EXPECT_EQ(stream.GetPosition(), 100u);
}

TEST(FileStream, DistancesBeyondSignedRangeAreRefused)
{
    // The system takes a signed 64-bit move: larger distances have no such
    // form (UINT64_MAX backward once became one byte forward).
    struct Case {
        std::uint64_t distance;
        std::uint32_t origin;
        bool forward;
    };
    // This is 2^63, one more than INT64_MAX and so the smallest distance without a positive signed
    // form.
    const std::uint64_t half = std::uint64_t(1) << 63;
    const Case cases[] = {
        {half, SeekFromBeginning, true},  {half, SeekFromBeginning, false}, {UINT64_MAX, SeekFromBeginning, false},
        {UINT64_MAX, SeekFromCurrent, true}, {half + 1, SeekFromCurrent, false}, {half, SeekFromEnd, false},
    };
    ScratchFolder folder;
    const std::wstring path = folder.WriteFile(L"hundred.bin", std::string(100, 'x'));
    WinFileStreamImpl stream;
    ASSERT_EQ(stream.Open(path.c_str(), StreamModeRead, 0), Result::Success);
    char byte = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " from " << c.origin << (c.forward ? " forward" : " back"));
        ASSERT_EQ(stream.SeekTo(30), 30u);
        // The read moves the position from 30 to 31. A refused seek must then report 31, so a
        // stream that remembered only its last seek target would be caught.
        ASSERT_EQ(stream.Read(&byte, 1), 1u);
        EXPECT_EQ(stream.Seek(c.distance, c.origin, c.forward), 31u);
        // The returned position alone cannot tell a refused seek from one that ended where it
        // began; the status does.
        EXPECT_EQ(stream.GetLastStatus(), Result::SeekFailure);
        EXPECT_EQ(stream.GetPosition(), 31u);
        // The file pointer stayed with the cached position.
        EXPECT_EQ(stream.Read(&byte, 1), 1u);
        EXPECT_EQ(stream.GetPosition(), 32u);
    }
    // The largest signed distance is still a seek the system judges.
    ASSERT_EQ(stream.SeekTo(30), 30u);
    // The distance fits, but 30 - INT64_MAX lies before the start of the file, so the position
    // stays at 30.
    EXPECT_EQ(stream.Seek(std::uint64_t(INT64_MAX), SeekFromCurrent, false), 30u);
}

// Read-only is the bit to watch because it would hinder later access to the file. SetInfo only
// stores it; both Close and the destructor put it on the file.
TEST(FileStream, AttributesAreAppliedWhenTheStreamCloses)
{
    ScratchFolder folder;
    const std::wstring path = folder / L"out.bin";
    {
        WinFileStreamImpl stream;
        ASSERT_EQ(stream.Open(path.c_str(), StreamModeCreate, 0), Result::Success);
        stream.Write("abc", 3);
        FileStreamInfo info;
        info.mask = FileInfoAttributes;
        info.attributes = FileAttributes::ReadOnly | FileAttributes::Archive;
        ASSERT_EQ(stream.SetInfo(info), Result::Success);
        EXPECT_EQ(AttributesOf(path) & FILE_ATTRIBUTE_READONLY, 0u) << "applied before close";
        stream.Close();
        EXPECT_NE(AttributesOf(path) & FILE_ATTRIBUTE_READONLY, 0u);
    }
    // The next block opens the same file for writing, which Windows refuses while it is read-only.
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));

    // The destructor closes as Close does, so the owner may simply drop the stream.
    {
        WinFileStreamImpl stream;
        ASSERT_EQ(stream.Open(path.c_str(), StreamModeWrite, 0), Result::Success);
        FileStreamInfo info;
        info.mask = FileInfoAttributes;
        info.attributes = FileAttributes::ReadOnly;
        // Success tells only that the attributes were accepted. They reach the file when the
        // stream is destroyed at the end of this block.
        ASSERT_EQ(stream.SetInfo(info), Result::Success);
    }
    EXPECT_NE(AttributesOf(path) & FILE_ATTRIBUTE_READONLY, 0u);
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// One request is sent in three modes. Read mode refuses it, mode 0 accepts it but leaves the size
// alone, and write mode carries it out.
TEST(FileStream, SetInfoFollowsTheStreamMode)
{
    ScratchFolder folder;
    const std::wstring path = folder.WriteFile(L"sized.bin", std::string(50, 'z'));
    FileStreamInfo resize;
    resize.mask = FileInfoSize | FileInfoAttributes;
    resize.size = 20;
    resize.attributes = FileAttributes::ReadOnly;

    WinFileStreamImpl stream;
    ASSERT_EQ(stream.Open(path.c_str(), StreamModeRead, StreamShareRead), Result::Success);
    EXPECT_EQ(stream.SetInfo(resize), Result::NotAllowed);
    // Attributes are applied on closing, so only after Close can the next check show that the
    // refused request left nothing pending.
    stream.Close();
    EXPECT_EQ(AttributesOf(path) & FILE_ATTRIBUTE_READONLY, 0u);

    // Mode 0 opens an existing file read-only: the size is not a thing it may change.
    ASSERT_EQ(stream.Open(path.c_str(), 0, 0), Result::Success);
    resize.mask = FileInfoSize;
    // Success does not mean that the size changed: it is still 50 below. A caller has to know its
    // mode or ask GetSize.
    EXPECT_EQ(stream.SetInfo(resize), Result::Success);
    EXPECT_EQ(stream.GetSize(), 50u);

    // The stream is still open in mode 0, without sharing. A second handle for writing would be
    // refused, so Open must release the file it holds before it opens the new one.
    ASSERT_EQ(stream.Open(path.c_str(), StreamModeWrite, 0), Result::Success);
    EXPECT_EQ(stream.SetInfo(resize), Result::Success);
    EXPECT_EQ(stream.GetSize(), 20u);
    // SetSize returns the resulting size and can grow a file as well as cut it, here from 20 to 64
    // bytes.
    EXPECT_EQ(stream.SetSize(64), 64u);
    EXPECT_EQ(stream.GetSize(), 64u);
    stream.Close();
    EXPECT_EQ(ScratchFolder::ReadFile(path).size(), 64u);
}

// Changing the size makes the system set a new write time. The requested times must therefore be
// applied after the size, or they would be overwritten.
TEST(FileStream, SizeAndTimesInOneCallKeepTheTimes)
{
    ScratchFolder folder;
    const std::wstring path = folder.WriteFile(L"stamped.bin", std::string(50, 'z'));
    WinFileStreamImpl stream;
    ASSERT_EQ(stream.Open(path.c_str(), StreamModeWrite, 0), Result::Success);
    FileStreamInfo info;
    info.mask = FileInfoSize | FileInfoLastWriteTime;
    info.size = 20;
    // A moment in July 2017, far from the time of the test run, so a write time set by the resize
    // could not be mistaken for it.
    info.lastWriteTime = 1500000000;
    ASSERT_EQ(stream.SetInfo(info), Result::Success);
    stream.Close();

    // Reads through a new handle, so the values come from the closed file and not from anything
    // the writing stream remembers.
    ASSERT_EQ(stream.Open(path.c_str(), StreamModeRead, StreamShareRead), Result::Success);
    FileStreamInfo read;
    read.mask = FileInfoSize | FileInfoLastWriteTime;
    ASSERT_EQ(stream.GetInfo(read), Result::Success);
    EXPECT_EQ(read.size, 20u);
    EXPECT_EQ(read.lastWriteTime, 1500000000);
}

// Fields outside the mask must keep what the caller put there. The tests fill them with marks such
// as -7 and 99, which this file's real values do not match, so a stray write shows.
TEST(FileStream, GetInfoFillsOnlyWhatTheMaskAsks)
{
    ScratchFolder folder;
    const std::wstring path = folder.WriteFile(L"facts.bin", "12345");
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    WinFileStreamImpl stream;
    ASSERT_EQ(stream.Open(path.c_str(), StreamModeRead, StreamShareRead), Result::Success);

    FileStreamInfo untouched;
    untouched.mask = 0;
    untouched.creationTime = -7;
    untouched.size = 99;
    ASSERT_EQ(stream.GetInfo(untouched), Result::Success);
    EXPECT_EQ(untouched.creationTime, -7);
    EXPECT_EQ(untouched.size, 99u);
    // The path is optional like the other fields and stays null unless the mask asks for it.
    EXPECT_EQ(untouched.path, nullptr);

    FileStreamInfo lastWrite;
    lastWrite.mask = FileInfoLastWriteTime;
    lastWrite.creationTime = -7;
    lastWrite.lastAccessTime = -7;
    ASSERT_EQ(stream.GetInfo(lastWrite), Result::Success);
    EXPECT_GT(lastWrite.lastWriteTime, 1'600'000'000);  // after 2020
    EXPECT_EQ(lastWrite.creationTime, -7);
    EXPECT_EQ(lastWrite.lastAccessTime, -7);

    FileStreamInfo all;
    all.mask = FileInfoAll;
    ASSERT_EQ(stream.GetInfo(all), Result::Success);
    EXPECT_EQ(all.size, 5u);
    // Compares the whole word, so an additional bit would fail as well as a missing one.
    EXPECT_EQ(all.attributes, FileAttributes::Hidden | FileAttributes::Archive);
    EXPECT_EQ(std::wstring(all.path), path);
    EXPECT_EQ(all.lastWriteTime, lastWrite.lastWriteTime);
    stream.Close();
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Methods that return a count or a position answer 0 on failure, while those that return a result
// word name the reason. A failed Open leaves the stream as empty as a closed one.
TEST(FileStream, FailuresGiveTheDocumentedWords)
{
    ScratchFolder folder;
    WinFileStreamImpl stream;

    EXPECT_EQ(stream.Open((folder / L"missing.bin").c_str(), StreamModeRead, 0), Result::FileNotFound);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_TRUE(stream.GetPath().empty());
    // Here the folder itself is missing, which gets a different word from a missing file in an
    // existing folder.
    EXPECT_EQ(stream.Open((folder / L"no\\such\\folder.bin").c_str(), StreamModeRead, 0), Result::PathNotFound);

    // Without an open file every slot answers without touching the system.
    char byte = 0;
    FileStreamInfo info;
    info.mask = FileInfoAll;
    // Both opens above failed, so the stream has no file for any of these calls.
    EXPECT_EQ(stream.Read(&byte, 1), 0u);
    EXPECT_EQ(stream.Write(&byte, 1), 0u);
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.Seek(1, SeekFromBeginning, true), 0u);
    EXPECT_EQ(stream.GetInfo(info), Result::NoOpenFile);
    EXPECT_EQ(stream.SetInfo(info), Result::NoOpenFile);

    // A file held without sharing: both a reader and a creator are refused, and
    // the creator's second attempt leaves the holder's attributes as they were.
    const std::wstring held = folder.WriteFile(L"held.bin", "held");
    // Creating over a read-only file is what makes the stream try again with the bits cleared. The
    // attribute is set here so that the test can see whether it survives that attempt.
    ASSERT_TRUE(::SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_READONLY));
    WinFileStreamImpl holder;
    ASSERT_EQ(holder.Open(held.c_str(), StreamModeRead, 0), Result::Success);
    // The sharing the second stream offers does not help: the holder granted none, and both sides
    // must agree.
    EXPECT_EQ(stream.Open(held.c_str(), StreamModeRead, StreamShareRead | StreamShareWrite), Result::SharingViolation);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.Open(held.c_str(), StreamModeCreate, 0), Result::SharingViolation);
    // Masks out other bits, such as archive, which the system may set on its own.
    EXPECT_EQ(AttributesOf(held) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_READONLY));
    holder.Close();
    // The refused create must not have emptied the file either; it can be read only now that the
    // holder is closed.
    EXPECT_EQ(ScratchFolder::ReadFile(held), "held");
    ::SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A stream without a file that serves as the wrong partner for Assign. It overrides neither
// GetKind nor Assign, so both answers come from StreamIntf. Its OpenFile reports Success, so a
// refusal cannot be blamed on a failed open.
class OtherKindStream : public StreamIntf {
public:
    std::uint64_t SetSize(std::uint64_t length) override { return length; }
    std::uint64_t GetSize() override { return 0; }
    std::uint64_t GetPosition() const override { return 0; }
    std::uint64_t Seek(std::uint64_t, std::uint32_t, bool) override { return 0; }
    std::uint32_t Read(void*, std::uint32_t) override { return 0; }
    std::uint32_t Write(const void*, std::uint32_t) override { return 0; }
    ResultWord OpenFile(const wchar_t*, std::uint32_t, std::uint32_t) override { return Result::Success; }
    void CloseFile() override {}
};

// Assign copies the path, mode and share flags and opens the file again. The two streams then have
// separate positions.
TEST(FileStream, AssignReopensTheOtherStreamsFile)
{
    ScratchFolder folder;
    const std::wstring path = folder.WriteFile(L"shared.bin", "abcdef");
    WinFileStreamImpl source;
    // Read sharing is needed because the source stays open while the copy opens the same file with
    // the same flags.
    ASSERT_EQ(source.Open(path.c_str(), StreamModeRead, StreamShareRead), Result::Success);
    char byte = 0;
    // Moves the source to position 1, so the copy's position of 0 shows that it starts afresh and
    // does not take over the source's.
    source.Read(&byte, 1);

    WinFileStreamImpl copy;
    EXPECT_EQ(copy.GetKind(), 1u);
    ASSERT_EQ(copy.Assign(source), Result::Success);
    EXPECT_TRUE(copy.IsOpen());
    EXPECT_EQ(copy.GetPath(), path);
    EXPECT_EQ(copy.GetMode(), StreamModeRead);
    EXPECT_EQ(copy.GetShareFlags(), StreamShareRead);
    EXPECT_EQ(copy.GetPosition(), 0u);

    OtherKindStream other;
    EXPECT_EQ(other.GetKind(), 0u);
    EXPECT_EQ(copy.Assign(other), Result::WrongKind);
    EXPECT_TRUE(copy.IsOpen()) << "a refused assignment changes nothing";
    // The refusal holds in the other direction too, through the base class.
    EXPECT_EQ(other.Assign(copy), Result::WrongKind);

    WinFileStreamImpl closed;
    // Assigning a stream without a file succeeds and closes the one the target held.
    EXPECT_EQ(copy.Assign(closed), Result::Success);
    EXPECT_FALSE(copy.IsOpen());
}

TEST(WinErrorMap, MapsWindowsErrorsToResultWords)
{
    // Several errors can share one word: the invalid-name and bad-path errors both count as path
    // not found. Errors without a word of their own get 0x1000100, among them 0 and
    // ERROR_NOT_ENOUGH_MEMORY, whereas ERROR_OUTOFMEMORY gets 0x800.
    const std::pair<DWORD, ResultWord> cases[] = {
        {ERROR_FILE_NOT_FOUND, 0x1000200},   {ERROR_PATH_NOT_FOUND, 0x1000700}, {ERROR_INVALID_NAME, 0x1000700},
        {ERROR_BAD_PATHNAME, 0x1000700},     {ERROR_ACCESS_DENIED, 0x1000500},  {ERROR_OUTOFMEMORY, 0x800},
        {ERROR_NOT_READY, 0x1000F00},        {ERROR_SHARING_VIOLATION, 0x1000600}, {ERROR_FILE_EXISTS, 0x1000300},
        {ERROR_ALREADY_EXISTS, 0x1000300},   {ERROR_DISK_FULL, 0x1000400},      {ERROR_FILENAME_EXCED_RANGE, 0x1000800},
        {0, 0x1000100},                      {ERROR_NOT_ENOUGH_MEMORY, 0x1000100}, {ERROR_HANDLE_EOF, 0x1000100},
    };
    for (const auto& [error, word] : cases)
        EXPECT_EQ(Win32ErrorToResult(error), word) << "Windows error " << error;
}

TEST(FileAttributesWord, MapsEachBitOnItsOwn)
{
    // Each row pairs one bit with one Windows bit, and the same table serves both directions. The
    // value 0x200 is left out on purpose, since it has no partner.
    const std::pair<std::uint32_t, DWORD> pairs[] = {
        {0x1, FILE_ATTRIBUTE_DIRECTORY},   {0x2, FILE_ATTRIBUTE_ARCHIVE}, {0x4, FILE_ATTRIBUTE_COMPRESSED},
        {0x8, FILE_ATTRIBUTE_ENCRYPTED},   {0x10, FILE_ATTRIBUTE_HIDDEN}, {0x20, FILE_ATTRIBUTE_NORMAL},
        {0x40, FILE_ATTRIBUTE_OFFLINE},    {0x80, FILE_ATTRIBUTE_READONLY}, {0x100, FILE_ATTRIBUTE_REPARSE_POINT},
        {0x400, FILE_ATTRIBUTE_SYSTEM},    {0x800, FILE_ATTRIBUTE_TEMPORARY}, {0x1000, FILE_ATTRIBUTE_VIRTUAL},
    };
    // Both unions are collected from the rows, so a new row is covered by the combined checks
    // after the loop as well.
    std::uint32_t allOwn = 0;
    DWORD allWindows = 0;
    for (const auto& [own, windows] : pairs) {
        EXPECT_EQ(ToWindowsAttributes(own), windows) << std::hex << own;
        EXPECT_EQ(FromWindowsAttributes(windows), own) << std::hex << windows;
        allOwn |= own;
        allWindows |= windows;
    }
    // With all bits set at once, 0x1DFF on our side, each must still map independently; a mapping
    // that stopped at the first match would pass the loop but fail here.
    EXPECT_EQ(ToWindowsAttributes(allOwn), allWindows);
    EXPECT_EQ(FromWindowsAttributes(allWindows), allOwn);
    // Bits without a partner are dropped in both directions.
    EXPECT_EQ(ToWindowsAttributes(0x200 | 0xFFFFE000u), 0u);
    EXPECT_EQ(FromWindowsAttributes(FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED), 0u);
}

} // namespace
