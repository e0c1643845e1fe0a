// The plain and the memory-mapped output streams.
#include <gtest/gtest.h>

#include "kestrix/engine/OutputStreams.h"
#include "kestrix/engine/tests/support/EngineTestSupport.h"

using namespace NKestrix;
using namespace EngineTest;

namespace {

// Windows maps a file view only at offsets that are multiples of this value, so it is the smallest
// window the mapped stream can use, and the tests take it to cross many window ends with little
// data.
std::uint32_t Granularity()
{
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwAllocationGranularity;
}

// Writes `data` in calls of `chunk` bytes, repeating each call for the rest
// its stream did not take, as a handler does.
HRESULT WriteAll(SevenZip::ISequentialOutStream* stream, const Bytes& data, std::size_t chunk)
{
    // A stream may take less than it was offered, so progress follows the written count and not
    // the requested size. With a window of 65,536 and a chunk of 100,000, a mapped stream takes
    // 65,536 bytes and the rest is offered again. Empty data returns S_OK without a single Write.
    std::size_t done = 0;
    while (done < data.size()) {
        const auto size = std::uint32_t(std::min(chunk, data.size() - done));
        std::uint32_t written = 0;
        const HRESULT result = stream->Write(data.data() + done, size, &written);
        if (FAILED(result))
            return result;
        // Success with nothing taken would repeat the same call for ever, so it counts as a
        // failure.
        if (written == 0)
            return E_FAIL;
        done += written;
    }
    return S_OK;
}

// The structure starts zeroed, so a failed query gives a time of 0, which does not match the times
// the tests set.
FILETIME LastWriteTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

} // namespace

TEST(OutputStreams, MappedAndPlainStreamsWriteIdenticalFiles)
{
    TempFolder folder(L"output-streams");
    const std::uint32_t window = Granularity();
    // Sizes on both sides of a window end. With a window of 65,536, the file of 3 * window + 17
    // bytes ends 17 bytes into its fourth window, while 4 MiB fills 64 windows exactly. Size 0
    // checks that an empty file can be opened and closed too.
    const std::size_t sizes[] = {0, 1, window - 1, window, window + 1, 3 * window + 17, 4u << 20};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes data = PatternBytes(size, std::uint32_t(size));
        const std::wstring plainPath = folder.Path(L"plain.bin");
        const std::wstring mappedPath = folder.Path(L"mapped.bin");
        {
            // Both streams live in this inner block, because the files are complete only once the
            // streams are released; the comparison after it reads them from disk.
            auto plain = MakeObject<COutFileStream>();
            ASSERT_EQ(plain->Open(plainPath.c_str(), CREATE_ALWAYS), S_OK);
            ASSERT_EQ(WriteAll(plain.Get(), data, 100000), S_OK);
            auto mapped = MakeObject<COutMappingFileStream>(window, 0);
            ASSERT_EQ(mapped->Open(mappedPath.c_str(), CREATE_ALWAYS, size), S_OK);
            ASSERT_EQ(WriteAll(mapped.Get(), data, 100000), S_OK);
            EXPECT_EQ(mapped->BytesWritten(), size);
        }
        EXPECT_EQ(ReadHostFile(plainPath), data);
        EXPECT_EQ(ReadHostFile(mappedPath), data);
    }
    // Each stream of the loop must be gone by now; a reference kept by mistake would show here.
    EXPECT_EQ(LiveObjectCount(), 0);
}

// 300 MiB through both streams with the front-end's default window of 25 MiB:
// a dozen windows, window ends inside writes and a short last window. The
// data is made and checked a piece at a time, so the test holds little memory.
TEST(OutputStreams, MappedAndPlainStreamsAgreeOnALargeFile)
{
    TempFolder folder(L"output-streams-large");
    constexpr std::uint64_t kSize = 300ull << 20;
    // The file takes 105 pieces: 104 full ones and a last one of 2,571,032 bytes.
    constexpr std::uint32_t kPiece = 3'000'017; // not a divisor of the window
    const auto fill = [](std::uint64_t offset, Bytes& piece) {
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const std::uint64_t at = offset + i;
            // The value depends only on the position in the file, so the checking loop can make
            // the same bytes again without keeping them. The product part repeats every 2 MiB, as
            // its low 8 bits after the shift by 13 depend on 21 bits. Mixing in the number of the
            // MiB makes data that landed a few windows off differ as well.
            piece[i] = std::uint8_t((at * 2654435761u) >> 13 ^ at >> 20);
        }
    };
    const std::wstring plainPath = folder.Path(L"plain.bin");
    const std::wstring mappedPath = folder.Path(L"mapped.bin");
    {
        auto plain = MakeObject<COutFileStream>();
        ASSERT_EQ(plain->Open(plainPath.c_str(), CREATE_ALWAYS), S_OK);
        // 0x1900000 is 26,214,400 bytes, a twelfth of the 314,572,800 bytes written.
        auto mapped = MakeObject<COutMappingFileStream>(0x1900000, 0);
        ASSERT_EQ(mapped->Open(mappedPath.c_str(), CREATE_ALWAYS, kSize), S_OK);
        Bytes piece;
        for (std::uint64_t offset = 0; offset < kSize; offset += piece.size()) {
            piece.resize(std::size_t(std::min<std::uint64_t>(kPiece, kSize - offset)));
            fill(offset, piece);
            ASSERT_EQ(WriteAll(plain.Get(), piece, piece.size()), S_OK);
            ASSERT_EQ(WriteAll(mapped.Get(), piece, piece.size()), S_OK);
        }
        EXPECT_EQ(mapped->BytesWritten(), kSize);
    }
    HANDLE files[2];
    files[0] = ::CreateFileW(plainPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    files[1] = ::CreateFileW(mappedPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(files[0], INVALID_HANDLE_VALUE);
    ASSERT_NE(files[1], INVALID_HANDLE_VALUE);
    Bytes expected(kPiece);
    Bytes read(kPiece);
    std::uint64_t offset = 0;
    bool same = true;
    // Both files are read through their own handles, whose positions advance with offset, so each
    // is compared piece by piece with the generated bytes.
    for (; offset < kSize && same; offset += expected.size()) {
        expected.resize(std::size_t(std::min<std::uint64_t>(kPiece, kSize - offset)));
        fill(offset, expected);
        for (HANDLE file : files) {
            DWORD got = 0;
            read.resize(expected.size());
            // The leading test of same stops further reads after the first mismatch. A short read
            // counts as a mismatch too, through got.
            same = same && ::ReadFile(file, read.data(), DWORD(read.size()), &got, nullptr) && got == read.size() &&
                   read == expected;
        }
    }
    // The loop above reads no further than kSize, so a file with extra bytes at its end is caught
    // only by its size. A failed query leaves the size 0 and fails as well.
    for (HANDLE file : files) {
        LARGE_INTEGER size{};
        ::GetFileSizeEx(file, &size);
        EXPECT_EQ(std::uint64_t(size.QuadPart), kSize);
        ::CloseHandle(file);
    }
    EXPECT_TRUE(same) << "first difference in the piece at " << offset;
}

TEST(OutputStreams, MappedWindowsFillCompletelyAndStartAtMultiplesOfTheWindow)
{
    TempFolder folder(L"output-windows");
    const std::uint32_t window = Granularity();
    // Rounds down to a multiple of the granularity, here from 2 windows and 5 bytes to 2 windows,
    // but not below one granule.
    EXPECT_EQ(COutMappingFileStream::RoundWindowSize(window * 2 + 5), window * 2);
    EXPECT_EQ(COutMappingFileStream::RoundWindowSize(5), window); // never a window of length 0

    // Two full windows and 10 bytes, so the last window is a short one.
    const std::uint64_t size = std::uint64_t(window) * 2 + 10;
    const Bytes data = PatternBytes(std::size_t(size), 7);
    const std::wstring path = folder.Path(L"f.bin");
    {
        auto stream = MakeObject<COutMappingFileStream>(window, 0);
        ASSERT_EQ(stream->Open(path.c_str(), CREATE_NEW, size), S_OK);
        // This first write leaves 3 bytes of room, so the window must still be the first one, at
        // offset 0.
        std::uint32_t written = 0;
        // A write larger than the room left takes only that room and maps the next window.
        ASSERT_EQ(stream->Write(data.data(), window - 3, &written), S_OK);
        EXPECT_EQ(written, window - 3);
        EXPECT_EQ(stream->WindowOffset(), 0u);
        // Of the 100 bytes offered 3 are taken. That fills the window, and the offset moves on at
        // once, without waiting for the next write.
        ASSERT_EQ(stream->Write(data.data() + written, 100, &written), S_OK);
        EXPECT_EQ(written, 3u);
        EXPECT_EQ(stream->WindowOffset(), window);
        // Continues from the first byte of the second window. The calls take 50,000, then the room
        // left in that window, then the final 10 bytes, so the stream ends in the window at 2 *
        // window.
        ASSERT_EQ(WriteAll(stream.Get(), Bytes(data.begin() + window, data.end()), 50000), S_OK);
        EXPECT_EQ(stream->WindowOffset(), 2ull * window);

        // The file ends at the announced size: more bytes are refused, not dropped.
        std::uint8_t extra = 1;
        EXPECT_EQ(stream->Write(&extra, 1, &written), HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
        EXPECT_EQ(written, 0u);
        // An empty write succeeds even at the end of the file, since it asks for no room.
        EXPECT_EQ(stream->Write(&extra, 0, &written), S_OK);
    }
    EXPECT_EQ(ReadHostFile(path), data);

    // An existing file is kept when the stream was asked for a new one.
    auto again = MakeObject<COutMappingFileStream>(window, 0);
    EXPECT_EQ(again->Open(path.c_str(), CREATE_NEW, 10), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
    // Releasing the stream whose open failed must not touch the file either, so it goes before the
    // file is read again.
    again.Reset();
    EXPECT_EQ(ReadHostFile(path), data);

    // A stream that was never opened has no window to write into.
    auto unopened = MakeObject<COutMappingFileStream>(window, 0);
    std::uint8_t byte = 0;
    EXPECT_EQ(unopened->Write(&byte, 1, nullptr), HRESULT(0x8007070D));
}

TEST(OutputStreams, WindowsAreFlushedOnlyBelowTheMemoryThreshold)
{
    TempFolder folder(L"output-flush");
    const std::uint32_t window = Granularity();
    const Bytes data = PatternBytes(std::size_t(window) * 3, 3);
    // A minimum of 0 pages cannot be undercut, so no window is flushed. The largest value is above
    // any real count of free pages, so each of the three windows is flushed.
    struct Case {
        std::uint32_t minimumPages;
        LONG flushes;
    } cases[] = {{0, 0}, {0xFFFFFFFF, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimumPages);
        // The counter is shared by all streams of the process, so the test looks at the
        // difference. It is read again after the inner block, when the last window has been closed
        // too.
        const LONG before = OutputWindowFlushCount();
        {
            auto stream = MakeObject<COutMappingFileStream>(window, c.minimumPages);
            ASSERT_EQ(stream->Open(folder.Path(L"f.bin").c_str(), CREATE_ALWAYS, data.size()), S_OK);
            ASSERT_EQ(WriteAll(stream.Get(), data, window), S_OK);
        }
        EXPECT_EQ(OutputWindowFlushCount() - before, c.flushes);
        EXPECT_EQ(ReadHostFile(folder.Path(L"f.bin")), data);
    }
}

TEST(OutputStreams, ModificationTimeSurvivesTheClosingRewrite)
{
    TempFolder folder(L"output-time");
    const std::wstring path = folder.Path(L"t.bin");
    const Bytes data = PatternBytes(1000, 9);
    FILETIME time{};
    // February 3rd, 2001, 04:05:06. The third field is the day of the week, which
    // SystemTimeToFileTime ignores.
    SYSTEMTIME system{2001, 2, 0, 3, 4, 5, 6, 0};
    ASSERT_TRUE(::SystemTimeToFileTime(&system, &time));
    {
        auto stream = MakeObject<COutMappingFileStream>(Granularity(), 0);
        ASSERT_EQ(stream->Open(path.c_str(), CREATE_NEW, data.size()), S_OK);
        // This second reference also keeps the stream alive, so it has to end with the same block;
        // the file is closed when both are gone.
        TComPtr<ISetModifiedTime> setTime;
        ASSERT_EQ(stream.QueryInterface(setTime), S_OK);
        ASSERT_EQ(WriteAll(stream.Get(), data, 300), S_OK);
        // Set after the last write but before the stream closes, so whatever closing still does to
        // the file must leave this time in place.
        ASSERT_EQ(setTime->SetModifiedTime(&time), S_OK);
    }
    const FILETIME written = LastWriteTime(path);
    EXPECT_EQ(written.dwLowDateTime, time.dwLowDateTime);
    EXPECT_EQ(written.dwHighDateTime, time.dwHighDateTime);
    EXPECT_EQ(ReadHostFile(path), data);
}

TEST(OutputStreams, PlainStreamSeeksSizesAndAnswersOnlyItsInterfaces)
{
    TempFolder folder(L"output-plain");
    const std::wstring path = folder.Path(L"p.bin");
    {
        auto stream = MakeObject<COutFileStream>();
        // The failed open leaves the object usable: the next call opens another path with it.
        EXPECT_EQ(stream->Open(folder.Path(L"no\\such\\p.bin").c_str(), CREATE_NEW),
                  HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
        ASSERT_EQ(stream->Open(path.c_str(), CREATE_NEW), S_OK);
        ASSERT_EQ(WriteAll(stream.Get(), Bytes{1, 2, 3, 4, 5}, 5), S_OK);
        std::uint64_t position = 0;
        // Origins 0 to 2 are start, current and end; 3 is none of them.
        EXPECT_EQ(stream->Seek(0, 3, &position), STG_E_INVALIDFUNCTION);
        // Two bytes back from the end of 5 gives position 3.
        ASSERT_EQ(stream->Seek(-2, SevenZip::SeekEnd, &position), S_OK);
        EXPECT_EQ(position, 3u);
        ASSERT_EQ(stream->SetSize(8), S_OK);
        ASSERT_EQ(stream->Seek(0, SevenZip::SeekCurrent, &position), S_OK);
        EXPECT_EQ(position, 3u); // SetSize keeps the position
        // Lands at position 3 and replaces the 4. The three bytes that SetSize added read as
        // zeros, which gives 1, 2, 3, 9, 5, 0, 0, 0.
        ASSERT_EQ(WriteAll(stream.Get(), Bytes{9}, 1), S_OK);

        TComPtr<ISetModifiedTime> setTime;
        // Setting the time by interface is offered by the mapped stream alone; a caller must be
        // ready for this refusal.
        EXPECT_EQ(stream.QueryInterface(setTime), E_NOINTERFACE);
        TComPtr<SevenZip::ISequentialOutStream> sequential;
        EXPECT_EQ(stream.QueryInterface(sequential), S_OK);
    }
    EXPECT_EQ(ReadHostFile(path), (Bytes{1, 2, 3, 9, 5, 0, 0, 0}));
}

// Buffers smaller, equal to and larger than the writes, and writes that
// straddle the buffer's end, a seek in the middle: the file is the data.
TEST(OutputStreams, BufferedPlainStreamWritesWhatItWasGiven)
{
    TempFolder folder(L"output-buffered");
    const Bytes data = PatternBytes(50000, 7);
    const std::uint32_t buffers[] = {7, 4096, 50000, 1u << 20};
    const std::size_t chunks[] = {1, 4095, 4096, 4097, 50000};
    for (std::uint32_t buffer : buffers) {
        for (std::size_t chunk : chunks) {
            SCOPED_TRACE(testing::Message() << "buffer " << buffer << ", chunk " << chunk);
            // All 20 combinations reuse one name, and CREATE_NEW refuses an existing file, so the
            // file of the previous round is deleted first. In the first round there is nothing to
            // delete.
            const std::wstring path = folder.Path(L"b.bin");
            ::DeleteFileW(path.c_str());
            auto stream = MakeObject<COutFileStream>();
            ASSERT_EQ(stream->Open(path.c_str(), CREATE_NEW), S_OK);
            ASSERT_TRUE(stream->SetBufferSize(buffer));
            ASSERT_EQ(WriteAll(stream.Get(), data, chunk), S_OK);
            // Checked before Flush: the count covers bytes accepted from the caller, including
            // those still waiting in the buffer.
            EXPECT_EQ(stream->BytesWritten(), data.size());
            ASSERT_EQ(stream->Flush(), S_OK);
            stream.Reset();
            EXPECT_EQ(ReadHostFile(path), data);
        }
    }
    // A large piece bypasses the buffer, after the small ones before it.
    {
        const std::wstring path = folder.Path(L"mixed.bin");
        // Just above the size from which a write goes straight to the file. The 3 bytes already
        // waiting must be written before it, or they would end up behind it.
        const Bytes large = PatternBytes(kDirectWriteSize + 1000, 3);
        auto stream = MakeObject<COutFileStream>();
        ASSERT_EQ(stream->Open(path.c_str(), CREATE_NEW), S_OK);
        ASSERT_TRUE(stream->SetBufferSize(1u << 20));
        ASSERT_EQ(WriteAll(stream.Get(), Bytes{1, 2, 3}, 3), S_OK);
        ASSERT_EQ(WriteAll(stream.Get(), large, large.size()), S_OK);
        ASSERT_EQ(WriteAll(stream.Get(), Bytes{4, 5}, 2), S_OK);
        EXPECT_EQ(stream->BytesWritten(), large.size() + 5);
        // No Flush here: releasing the stream must itself write the 4 and 5 still in the buffer.
        stream.Reset();
        Bytes expected{1, 2, 3};
        expected.insert(expected.end(), large.begin(), large.end());
        expected.insert(expected.end(), {4, 5});
        EXPECT_EQ(ReadHostFile(path), expected);
    }
    // A seek writes what waits first, so later bytes land where they belong.
    const std::wstring path = folder.Path(L"seek.bin");
    {
        auto stream = MakeObject<COutFileStream>();
        ASSERT_EQ(stream->Open(path.c_str(), CREATE_NEW), S_OK);
        // All 5 bytes fit into the 64, so they are still waiting when the seek comes. Unless they
        // are written at position 0 first, moving to position 1 would put them in the wrong place.
        ASSERT_TRUE(stream->SetBufferSize(64));
        ASSERT_EQ(WriteAll(stream.Get(), Bytes{1, 2, 3, 4, 5}, 5), S_OK);
        ASSERT_EQ(stream->Seek(1, SevenZip::SeekSet, nullptr), S_OK);
        ASSERT_EQ(WriteAll(stream.Get(), Bytes{9}, 1), S_OK);
    }
    EXPECT_EQ(ReadHostFile(path), (Bytes{1, 9, 3, 4, 5}));
}

// Large buffers are kept for later streams: streams open at the same time
// never share one, and a stream given a larger kept buffer than it asked for
// still writes exactly its own bytes.
TEST(OutputStreams, KeptBuffersServeOneStreamAtATime)
{
    TempFolder folder(L"output-kept-buffers");
    // The second round swaps the two sizes, so streams that ask for 300,000 bytes may be handed a
    // buffer of 1 MiB left from the first round.
    const std::uint32_t generations[][2] = {{1u << 20, 300000}, {300000, 1u << 20}};
    for (const auto& sizes : generations) {
        constexpr int kStreams = 6;
        std::vector<TComPtr<COutFileStream>> streams;
        std::vector<Bytes> data;
        for (int index = 0; index < kStreams; ++index) {
            const std::wstring path = folder.Path(L"k" + std::to_wstring(index) + L".bin");
            ::DeleteFileW(path.c_str());
            auto stream = MakeObject<COutFileStream>();
            ASSERT_EQ(stream->Open(path.c_str(), CREATE_NEW), S_OK);
            ASSERT_TRUE(stream->SetBufferSize(sizes[index % 2]));
            streams.push_back(stream);
            // Each stream's data is 12,345 bytes longer than its buffer, so the buffer fills at
            // least once and a tail remains for Flush. The seeds differ between streams, so bytes
            // from another stream's buffer would show up in the comparison.
            data.push_back(PatternBytes(sizes[index % 2] + 12345, std::uint32_t(index * 31 + sizes[0])));
        }
        // Small pieces, taken in turns, so every buffer holds data at once.
        constexpr std::size_t kPiece = 65536;
        // Sizes alternate with the index, so streams 0 and 1 stand for all six. The shorter data
        // of 312,345 bytes ends after 5 rounds, the longer of 1,060,921 after 17, and the finished
        // streams are skipped in between.
        for (std::size_t offset = 0; offset < data[0].size() || offset < data[1].size(); offset += kPiece) {
            for (int index = 0; index < kStreams; ++index) {
                const Bytes& bytes = data[index];
                if (offset >= bytes.size())
                    continue;
                const auto size = std::uint32_t(std::min(kPiece, bytes.size() - offset));
                std::uint32_t written = 0;
                // Calls Write directly instead of WriteAll, since the plain stream is expected to
                // take a whole piece at once.
                ASSERT_EQ(streams[index]->Write(bytes.data() + offset, size, &written), S_OK);
                ASSERT_EQ(written, size);
            }
        }
        // Runs from 5 down to 0, so buffers come back in the reverse of the order in which they
        // were handed out. The vector holds the last reference, so Reset closes the file.
        for (int index = kStreams; index-- > 0;) {
            ASSERT_EQ(streams[index]->Flush(), S_OK);
            streams[index].Reset();
        }
        for (int index = 0; index < kStreams; ++index)
            EXPECT_EQ(ReadHostFile(folder.Path(L"k" + std::to_wstring(index) + L".bin")), data[index])
                << "stream " << index << " of buffer " << sizes[index % 2];
    }
}

// The tail waiting in the buffer may fail to reach the file (a full disk):
// Flush says so, so the item fails instead of passing with a short file.
TEST(OutputStreams, BufferedTailThatCannotBeWrittenFailsTheFlush)
{
    TempFolder folder(L"output-flush");
    const std::wstring path = folder.Path(L"r.bin");
    // The file must exist, because the handle below is opened with OPEN_EXISTING.
    ASSERT_TRUE(WriteHostFile(path, Bytes{1}));
    auto stream = MakeObject<COutFileStream>();
    // A handle that may not write stands in for a disk that takes nothing.
    stream->Attach(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(stream->Handle(), INVALID_HANDLE_VALUE);
    // Without a buffer the write would go to the handle at once and fail there, and the test is
    // about the failure that comes later.
    ASSERT_TRUE(stream->SetBufferSize(4096));
    std::uint32_t written = 0;
    // The 3 bytes fit into the buffer, so the write reports success although nothing has reached
    // the file.
    EXPECT_EQ(stream->Write("abc", 3, &written), S_OK);
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(FAILED(stream->Flush()));
    EXPECT_EQ(stream->Flush(), S_OK); // nothing waits any more
}

TEST(OutputStreams, PartialFileTakesItsNameThroughItsHandleAndNeverReplacesAFile)
{
    TempFolder folder(L"output-commit");
    const std::wstring partial = folder.Path(L"~kx1-1.partial");
    const std::wstring target = folder.Path(L"t.bin");
    const std::wstring taken = folder.Path(L"taken.bin");
    ASSERT_TRUE(WriteHostFile(taken, Bytes{'u', 's', 'e', 'r'}));
    auto stream = MakeObject<COutFileStream>();
    // Windows renames a file through its handle only if the handle was opened with DELETE access,
    // hence the extra right.
    ASSERT_EQ(stream->Open(partial.c_str(), CREATE_NEW, DELETE), S_OK);
    ASSERT_EQ(WriteAll(stream.Get(), Bytes{1, 2, 3}, 3), S_OK);
    // The refused commit must leave the user's file and the partial file as they were; the next
    // commit uses the same handle with a free name.
    EXPECT_EQ(CommitPartialFile(stream->Handle(), partial, taken), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ReadHostFile(taken), (Bytes{'u', 's', 'e', 'r'}));
    ASSERT_EQ(CommitPartialFile(stream->Handle(), partial, target), S_OK);
    FILETIME time{};
    time.dwHighDateTime = 0x01D00000;
    // Applied through the handle after the rename, so the time and the read-only attribute go to
    // the file under its new name.
    SetFileTimeAndAttributes(stream->Handle(), &time, FILE_ATTRIBUTE_READONLY);
    stream.Reset();
    EXPECT_EQ(::GetFileAttributesW(partial.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadHostFile(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(LastWriteTime(target).dwHighDateTime, time.dwHighDateTime);
    // The attribute is cleared afterwards, since Windows does not delete a read-only file and the
    // folder could not be cleaned up.
    EXPECT_TRUE(::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(OutputStreams, MappedOutputOnlyForNonEmptyFilesOnLocalFixedVolumes)
{
    TempFolder folder(L"output-choice");
    const std::wstring local = folder.Path(L"x.bin");
    // Windows cannot map an empty file, so size 0 is refused whatever the volume.
    EXPECT_FALSE(IsMappedOutputSuitable(local.c_str(), 0));
    EXPECT_FALSE(IsMappedOutputSuitable(L"\\\\server\\share\\x.bin", 100));
    EXPECT_FALSE(IsMappedOutputSuitable(L"\\\\?\\UNC\\server\\share\\x.bin", 100));
    EXPECT_FALSE(IsMappedOutputSuitable(nullptr, 100));
    // The temporary folder sits on a fixed drive here.
    const wchar_t root[] = {local[0], L':', L'\\', 0};
    if (::GetDriveTypeW(root) == DRIVE_FIXED) {
        EXPECT_TRUE(IsMappedOutputSuitable(local.c_str(), 100));
    }
}

TEST(OutputStreams, VolumeIsAskedOncePerFolder)
{
    TempFolder folder(L"output-choice-cache");
    const std::wstring sub = folder.Path(L"sub");
    ASSERT_TRUE(::CreateDirectoryW(sub.c_str(), nullptr));

    // The counter covers the whole process, so differences are compared. The folder is new to this
    // test, so its first question has to reach the volume.
    const LONG before = OutputVolumeQueryCount();
    const bool first = IsMappedOutputSuitable(folder.Path(L"a.bin").c_str(), 100);
    // Compared with first instead of true, since the answer depends on the drive that holds the
    // temporary folder.
    EXPECT_EQ(OutputVolumeQueryCount(), before + 1);
    // Other files of the folder, with any nonzero size, take the folder's answer.
    EXPECT_EQ(IsMappedOutputSuitable(folder.Path(L"b.bin").c_str(), 1), first);
    EXPECT_EQ(IsMappedOutputSuitable(folder.Path(L"c.bin").c_str(), 1ull << 40), first);
    EXPECT_EQ(OutputVolumeQueryCount(), before + 1);
    // Size 0 and network paths are decided without the remembered answer.
    EXPECT_FALSE(IsMappedOutputSuitable(folder.Path(L"d.bin").c_str(), 0));
    EXPECT_FALSE(IsMappedOutputSuitable(L"\\\\server\\share\\x.bin", 100));
    EXPECT_FALSE(IsMappedOutputSuitable(L"\\\\server\\share\\y.bin", 100));
    // A folder below is asked about on its own: it may be another volume's mount point.
    const LONG beforeSub = OutputVolumeQueryCount();
    // The subfolder was created on the same volume, so its answer equals the parent's, yet it
    // costs one query of its own.
    EXPECT_EQ(IsMappedOutputSuitable((sub + L"\\e.bin").c_str(), 100), first);
    EXPECT_EQ(OutputVolumeQueryCount(), beforeSub + 1);
}
