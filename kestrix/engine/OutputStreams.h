// The two streams extracted files are written through: a plain file stream,
// and a stream that writes through a sliding memory-mapped window of a file
// created at its full length.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "kestrix/engine/EngineInterfaces.h"
#include "kestrix/engine/Unknown.h"

namespace NKestrix {

// {EB828F00-4BE6-47FD-B914-37612C791DDF}
inline constexpr GUID IID_ISetModifiedTime = {0xEB828F00, 0x4BE6, 0x47FD, {0xB9, 0x14, 0x37, 0x61, 0x2C, 0x79, 0x1D, 0xDF}};

struct ISetModifiedTime : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetModifiedTime(const FILETIME* time) = 0;
};

template <>
struct InterfaceTraits<ISetModifiedTime> {
    static constexpr const GUID& Id() { return IID_ISetModifiedTime; }
    using Parent = IUnknown;
};

// Largest piece handed to one WriteFile call.
inline constexpr std::uint32_t kMaxFileWritePiece = 0x400000;

// The Windows error of the calling thread as an HRESULT; E_FAIL when there is none.
HRESULT LastErrorResult();

// A file stream over a handle the stream owns.
//
// With a buffer, small writes are gathered and reach the file in pieces of
// the buffer's size, so that a file costs few system calls whatever sizes the
// handler writes in; Flush must then be called, and its answer checked, before
// the file is taken as complete.
class COutFileStream : public TUnknown<SevenZip::IOutStream> {
public:
    COutFileStream() = default;

    // Opens `path` for writing with the given CreateFileW disposition
    // (CREATE_NEW, CREATE_ALWAYS, ...). `extraAccess` adds to GENERIC_WRITE,
    // such as DELETE for renaming the file through its handle.
    HRESULT Open(const wchar_t* path, DWORD creationDisposition, DWORD extraAccess = 0);
    // Gathers writes in a buffer of `size` bytes (0: none); false when the
    // memory is not there, and the stream then writes straight through.
    bool SetBufferSize(std::uint32_t size);
    // Writes what the buffer holds.
    HRESULT Flush();
    // Takes over an open handle.
    void Attach(HANDLE file);
    HANDLE Handle() const { return file_; }
    // Bytes this stream wrote, wherever it wrote them.
    std::uint64_t BytesWritten() const { return bytesWritten_; }

    HRESULT STDMETHODCALLTYPE Write(const void* data, std::uint32_t size, std::uint32_t* processedSize) override;
    HRESULT STDMETHODCALLTYPE Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t* newPosition) override;
    HRESULT STDMETHODCALLTYPE SetSize(std::uint64_t newSize) override;

protected:
    ~COutFileStream() override;

private:
    HRESULT WriteThrough(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t* written);

    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::uint64_t bytesWritten_ = 0;
    std::uint8_t* buffer_ = nullptr;
    std::uint32_t bufferSize_ = 0;
    std::uint32_t bufferCapacity_ = 0; // what the buffer holds; bufferSize_ of it is used
    std::uint32_t buffered_ = 0;
};

// Writes a file of known size through memory-mapped windows of a fixed size.
// Windows are filled completely before the next one is mapped, so each starts
// at a multiple of the window size. When available physical memory has dropped
// to the given page count, each window is flushed before it is released.
//
// The modification time is applied when it is set and again when the stream
// is released, after the last byte of the file was touched, so the file keeps
// the time it was given.
class COutMappingFileStream : public TUnknown<SevenZip::ISequentialOutStream, ISetModifiedTime> {
public:
    // `bufferSize` is rounded down to a multiple of the allocation granularity,
    // and to no less than one granularity.
    COutMappingFileStream(std::uint32_t bufferSize, std::uint32_t minimumAvailablePages);

    // Creates `path` (CreateFileW disposition), gives it `fileSize` bytes and
    // maps the first window. A size of 0 makes an empty file with no window.
    HRESULT Open(const wchar_t* path, DWORD creationDisposition, std::uint64_t fileSize);

    std::uint32_t WindowSize() const { return windowSize_; }
    std::uint64_t BytesWritten() const { return bytesWritten_; }
    // File offset of the mapped window, for tests.
    std::uint64_t WindowOffset() const { return bytesWritten_ - positionInWindow_; }
    bool HasWindow() const { return window_ != nullptr; }

    static std::uint32_t RoundWindowSize(std::uint32_t bufferSize);

    HRESULT STDMETHODCALLTYPE Write(const void* data, std::uint32_t size, std::uint32_t* processedSize) override;
    HRESULT STDMETHODCALLTYPE SetModifiedTime(const FILETIME* time) override;

protected:
    ~COutMappingFileStream() override;

private:
    void ReleaseWindow();
    bool MoveWindow();

    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE mapping_ = nullptr;
    std::uint64_t fileSize_ = 0;
    std::uint64_t bytesWritten_ = 0;
    std::uint32_t windowSize_ = 0;
    std::uint32_t windowLength_ = 0;
    std::uint32_t positionInWindow_ = 0;
    std::uint8_t* window_ = nullptr;
    std::uint32_t minimumAvailablePages_ = 0;
    bool hasModifiedTime_ = false;
    FILETIME modifiedTime_{};
};

// An extracted file is written under a name of its own beside its target and
// takes the target's name only once it is complete, so that a process killed
// while writing never leaves a file that looks whole at the target's name.
// The name is short, so that it fits wherever the target's name fits, and
// tells the user what a leftover one is.
//
// A fresh partial name for `targetPath`: "~kx<process>-<n>.partial" in the
// target's folder, n counting up across the process (both hexadecimal).
std::wstring MakePartialFilePath(const std::wstring& targetPath);

// Gives the finished partial file the target's name; an existing file at the
// target is never replaced.
HRESULT CommitPartialFile(const std::wstring& partialPath, const std::wstring& targetPath);
// The same through the file's open handle, which holds DELETE access; by its
// path when the system cannot rename through a handle.
HRESULT CommitPartialFile(HANDLE file, const std::wstring& partialPath, const std::wstring& targetPath);

// Gives an open file its last-write time (none: left as it is) and attributes
// (0: left as they are) in one call; failures are not reported, as a file
// whose time cannot be set is still the item's data.
void SetFileTimeAndAttributes(HANDLE file, const FILETIME* lastWrite, DWORD attributes);

// The buffer of a plain output stream for a file of `fileSize` bytes (0 when
// unknown): the whole file when it is small, so it reaches the disk in one
// call, and never more than kMaxPlainOutputBuffer, so that a 64 MiB entry
// takes 32 calls. A larger buffer was slower on the measured archives: each
// worker's first one is new memory touched page by page, and data copied
// through it no longer stays in the processor's cache.
inline constexpr std::uint32_t kMaxPlainOutputBuffer = 2u << 20;
// Pieces of at least this size (or of the buffer's) are written without
// passing through the buffer.
inline constexpr std::uint32_t kDirectWriteSize = 256u << 10;
inline constexpr std::uint32_t kUnknownSizeOutputBuffer = 1u << 20;
std::uint32_t PlainOutputBufferSize(std::uint64_t fileSize);

// Number of windows flushed before release in this process, for tests.
LONG OutputWindowFlushCount();

// Whether a file of `fileSize` bytes at `path` may be written through a
// mapped stream: a nonzero size on a local fixed volume whose file system
// does not report remote storage. Network shares, removable and unknown
// volumes take the plain stream.
//
// The volume's answer is remembered per folder for some seconds and shared by
// every thread, since an extraction writes many files into few folders and
// asking the system costs milliseconds per file on some volumes.
bool IsMappedOutputSuitable(const wchar_t* path, std::uint64_t fileSize);

// Whether an extracted file of `fileSize` bytes at `path` is written through
// the mapped stream rather than the plain one: the mapping must be suitable,
// and the file at least the process's minimum mapped size.
bool IsMappedOutputPreferred(const wchar_t* path, std::uint64_t fileSize);
// The smallest file written through the mapped stream. Measured under Wine
// with the extract benchmark, the buffered plain stream wrote 2,000 files of
// up to 12 KB two to three times as fast as the mapped one, and, since it
// hands large pieces to the file without copying them, the 64 MiB TAR of
// 8 MiB files in 0.09 to 0.37 s against 1.7 to 3.1 s for the mapped stream,
// which copies every byte into its view and faults in every page: no file
// is mapped. The benchmarks set 1 or kNeverMappedOutput to measure one stream.
inline constexpr std::uint64_t kNeverMappedOutput = ~std::uint64_t(0);
inline constexpr std::uint64_t kDefaultMinMappedOutputSize = kNeverMappedOutput;
void SetMinMappedOutputSize(std::uint64_t size);

// Number of times the system was asked about a folder's volume in this
// process, for tests.
LONG OutputVolumeQueryCount();

} // namespace NKestrix
