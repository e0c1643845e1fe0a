#include "kestrix/engine/OutputStreams.h"

#include "platform/FileNames.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace NKestrix {

namespace {

// Shared by every mapping stream of the process; read and refreshed without a
// lock, since a stale value only changes whether a flush happens.
volatile DWORD g_availablePages = 0;
volatile DWORD g_availablePagesTick = 0;
volatile LONG g_flushCount = 0;

DWORD AvailablePages()
{
    const DWORD now = ::GetTickCount();
    if (now - g_availablePagesTick > 1000) {
        PERFORMANCE_INFORMATION info{};
        info.cb = sizeof(info);
        if (::K32GetPerformanceInfo(&info, sizeof(info)))
            g_availablePages = DWORD(std::min<SIZE_T>(info.PhysicalAvailable, MAXDWORD));
        g_availablePagesTick = now;
    }
    return g_availablePages;
}

// Large output buffers are kept for the next file instead of going back to
// the system: a block of this size comes from fresh pages on every
// allocation, and faulting in 8 MiB of them for every file cost more than
// writing the file. A few are kept, as many as workers write large files at
// once; smaller blocks come from the heap's own free lists.
constexpr std::uint32_t kKeptBufferMinimum = 256u << 10;
constexpr std::size_t kKeptBufferCount = 4;

struct KeptBuffer {
    std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
};
std::mutex g_keptBuffersLock;
KeptBuffer g_keptBuffers[kKeptBufferCount];

// A buffer of at least `size` bytes (its real size in `size`), or null.
std::uint8_t* AllocateOutputBuffer(std::uint32_t& size)
{
    if (size >= kKeptBufferMinimum) {
        std::lock_guard<std::mutex> hold(g_keptBuffersLock);
        KeptBuffer* best = nullptr;
        for (KeptBuffer& kept : g_keptBuffers) {
            if (kept.bytes && kept.size >= size && (!best || kept.size < best->size))
                best = &kept;
        }
        if (best) {
            std::uint8_t* bytes = best->bytes;
            size = best->size;
            *best = KeptBuffer{};
            return bytes;
        }
    }
    return new (std::nothrow) std::uint8_t[size];
}

void ReleaseOutputBuffer(std::uint8_t* bytes, std::uint32_t size)
{
    if (!bytes)
        return;
    if (size >= kKeptBufferMinimum) {
        std::lock_guard<std::mutex> hold(g_keptBuffersLock);
        // An empty slot, else the smallest kept one if this one is larger.
        KeptBuffer* slot = nullptr;
        for (KeptBuffer& kept : g_keptBuffers) {
            if (!kept.bytes) {
                slot = &kept;
                break;
            }
            if (kept.size < size && (!slot || kept.size < slot->size))
                slot = &kept;
        }
        if (slot) {
            std::swap(bytes, slot->bytes);
            std::swap(size, slot->size);
        }
    }
    delete[] bytes;
}

std::uint32_t AllocationGranularity()
{
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwAllocationGranularity ? info.dwAllocationGranularity : 0x10000;
}

} // namespace

HRESULT LastErrorResult()
{
    const DWORD error = ::GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

LONG OutputWindowFlushCount()
{
    return g_flushCount;
}

// ---- COutFileStream ----

COutFileStream::~COutFileStream()
{
    if (file_ != INVALID_HANDLE_VALUE) {
        // A writer that wanted to know whether the tail arrived asked Flush.
        Flush();
        ::CloseHandle(file_);
    }
    ReleaseOutputBuffer(buffer_, bufferCapacity_);
}

HRESULT COutFileStream::Open(const wchar_t* path, DWORD creationDisposition, DWORD extraAccess)
{
    if (!path)
        return E_INVALIDARG;
    // Shared for deleting: the finished file is renamed while a reader may
    // still hold its stream.
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE | extraAccess, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                creationDisposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return LastErrorResult();
    Attach(file);
    return S_OK;
}

void COutFileStream::Attach(HANDLE file)
{
    if (file_ != INVALID_HANDLE_VALUE) {
        Flush();
        ::CloseHandle(file_);
    }
    buffered_ = 0;
    file_ = file;
}

bool COutFileStream::SetBufferSize(std::uint32_t size)
{
    if (Flush() != S_OK)
        return false;
    ReleaseOutputBuffer(buffer_, bufferCapacity_);
    buffer_ = nullptr;
    bufferSize_ = 0;
    bufferCapacity_ = 0;
    if (size == 0)
        return true;
    // A kept buffer may be larger: only `size` bytes of it are used, so the
    // file reaches the disk in the pieces its size asks for.
    std::uint32_t capacity = size;
    buffer_ = AllocateOutputBuffer(capacity);
    if (!buffer_)
        return false;
    bufferCapacity_ = capacity;
    bufferSize_ = size;
    return true;
}

HRESULT COutFileStream::WriteThrough(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t* written)
{
    std::uint32_t total = 0;
    HRESULT result = S_OK;
    while (total < size) {
        const DWORD piece = std::min(size - total, kMaxFileWritePiece);
        DWORD done = 0;
        if (!::WriteFile(file_, bytes + total, piece, &done, nullptr)) {
            result = LastErrorResult();
            break;
        }
        if (done == 0)
            break;
        total += done;
    }
    *written = total;
    return result;
}

HRESULT COutFileStream::Flush()
{
    if (buffered_ == 0)
        return S_OK;
    std::uint32_t written = 0;
    HRESULT result = WriteThrough(buffer_, buffered_, &written);
    if (result == S_OK && written < buffered_)
        result = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    // What did not reach the file is lost either way; the stream does not
    // offer it to the file a second time.
    buffered_ = 0;
    return result;
}

HRESULT COutFileStream::Write(const void* data, std::uint32_t size, std::uint32_t* processedSize)
{
    if (processedSize)
        *processedSize = 0;
    if (size && !data)
        return E_INVALIDARG;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t total = 0;
    HRESULT result = S_OK;
    // A large piece goes to the file as it is, after what the buffer holds:
    // copying it into the buffer first would only touch twice the memory.
    const bool direct = bufferSize_ == 0 || size >= std::min(bufferSize_, kDirectWriteSize);
    if (!direct) {
        while (total < size && result == S_OK) {
            const std::uint32_t count = std::min(size - total, bufferSize_ - buffered_);
            std::memcpy(buffer_ + buffered_, bytes + total, count);
            buffered_ += count;
            total += count;
            if (buffered_ == bufferSize_)
                result = Flush();
        }
    } else {
        result = Flush();
        if (result == S_OK)
            result = WriteThrough(bytes, size, &total);
    }
    bytesWritten_ += total;
    if (processedSize)
        *processedSize = total;
    return result;
}

HRESULT COutFileStream::Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t* newPosition)
{
    if (seekOrigin > SevenZip::SeekEnd)
        return STG_E_INVALIDFUNCTION;
    if (const HRESULT flushed = Flush(); flushed != S_OK)
        return flushed;
    LONG high = LONG(offset >> 32);
    const DWORD low = ::SetFilePointer(file_, LONG(offset & 0xFFFFFFFF), &high, seekOrigin);
    if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR)
        return LastErrorResult();
    if (newPosition)
        *newPosition = (std::uint64_t(DWORD(high)) << 32) | low;
    return S_OK;
}

HRESULT COutFileStream::SetSize(std::uint64_t newSize)
{
    std::uint64_t position = 0;
    if (FAILED(Seek(0, SevenZip::SeekCurrent, &position)))
        return E_FAIL;
    if (FAILED(Seek(std::int64_t(newSize), SevenZip::SeekSet, nullptr)))
        return E_FAIL;
    const bool sized = ::SetEndOfFile(file_) != FALSE;
    if (FAILED(Seek(std::int64_t(position), SevenZip::SeekSet, nullptr)) || !sized)
        return E_FAIL;
    return S_OK;
}

// ---- COutMappingFileStream ----

std::uint32_t COutMappingFileStream::RoundWindowSize(std::uint32_t bufferSize)
{
    const std::uint32_t granularity = AllocationGranularity();
    const std::uint32_t rounded = bufferSize - bufferSize % granularity;
    // A window smaller than one granularity could never be mapped.
    return std::max(rounded, granularity);
}

COutMappingFileStream::COutMappingFileStream(std::uint32_t bufferSize, std::uint32_t minimumAvailablePages)
    : windowSize_(RoundWindowSize(bufferSize)), minimumAvailablePages_(minimumAvailablePages)
{
}

HRESULT COutMappingFileStream::Open(const wchar_t* path, DWORD creationDisposition, std::uint64_t fileSize)
{
    if (!path || file_ != INVALID_HANDLE_VALUE)
        return E_INVALIDARG;
    file_ = ::CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                          creationDisposition,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE)
        return LastErrorResult();
    fileSize_ = fileSize;
    if (fileSize == 0)
        return S_OK;
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(fileSize);
    if (!::SetFilePointerEx(file_, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file_))
        return LastErrorResult();
    mapping_ = ::CreateFileMappingW(file_, nullptr, PAGE_READWRITE, DWORD(fileSize >> 32), DWORD(fileSize), nullptr);
    if (!mapping_)
        return LastErrorResult();
    if (!MoveWindow())
        return LastErrorResult();
    return S_OK;
}

void COutMappingFileStream::ReleaseWindow()
{
    if (!window_)
        return;
    if (minimumAvailablePages_ != 0 && minimumAvailablePages_ >= AvailablePages()) {
        ::FlushViewOfFile(window_, positionInWindow_);
        ::InterlockedIncrement(&g_flushCount);
    }
    ::UnmapViewOfFile(window_);
    window_ = nullptr;
}

bool COutMappingFileStream::MoveWindow()
{
    ReleaseWindow();
    positionInWindow_ = 0;
    windowLength_ = std::uint32_t(std::min<std::uint64_t>(windowSize_, fileSize_ - bytesWritten_));
    if (windowLength_ == 0) {
        // A length of 0 would map the whole rest of the file.
        ::SetLastError(ERROR_HANDLE_EOF);
        return false;
    }
    window_ = static_cast<std::uint8_t*>(::MapViewOfFile(mapping_, FILE_MAP_WRITE, DWORD(bytesWritten_ >> 32),
                                                         DWORD(bytesWritten_), windowLength_));
    return window_ != nullptr;
}

HRESULT COutMappingFileStream::Write(const void* data, std::uint32_t size, std::uint32_t* processedSize)
{
    if (processedSize)
        *processedSize = 0;
    if (size == 0)
        return S_OK;
    if (!data)
        return E_INVALIDARG;
    if (bytesWritten_ >= fileSize_ && file_ != INVALID_HANDLE_VALUE) {
        // More than the announced size: the file ends where it was announced.
        return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    }
    if (!window_)
        return HRESULT(0x8007070D); // no window mapped
    if (positionInWindow_ == windowLength_ && !MoveWindow())
        return LastErrorResult();
    const std::uint32_t room = windowLength_ - positionInWindow_;
    const std::uint32_t count = std::min(size, room);
    std::memcpy(window_ + positionInWindow_, data, count);
    positionInWindow_ += count;
    bytesWritten_ += count;
    if (processedSize)
        *processedSize = count;
    if (size > room && bytesWritten_ < fileSize_ && !MoveWindow())
        return LastErrorResult();
    return S_OK;
}

HRESULT COutMappingFileStream::SetModifiedTime(const FILETIME* time)
{
    if (!time)
        return E_INVALIDARG;
    modifiedTime_ = *time;
    hasModifiedTime_ = true;
    if (!::SetFileTime(file_, nullptr, nullptr, time))
        return LastErrorResult();
    return S_OK;
}

COutMappingFileStream::~COutMappingFileStream()
{
    ReleaseWindow();
    if (mapping_)
        ::CloseHandle(mapping_);
    if (file_ == INVALID_HANDLE_VALUE)
        return;
    // Rewriting the first bytes through the handle makes the file's change
    // visible to watchers as an ordinary write.
    std::uint8_t head[4];
    DWORD read = 0;
    LARGE_INTEGER start{};
    if (::SetFilePointerEx(file_, start, nullptr, FILE_BEGIN) && ::ReadFile(file_, head, sizeof(head), &read, nullptr) &&
        ::SetFilePointerEx(file_, start, nullptr, FILE_BEGIN)) {
        DWORD written = 0;
        ::WriteFile(file_, head, read, &written, nullptr);
    }
    // Last, so that no write above moves the time the file was given.
    if (hasModifiedTime_)
        ::SetFileTime(file_, nullptr, nullptr, &modifiedTime_);
    ::CloseHandle(file_);
}

// ---- Partial files ----

std::wstring MakePartialFilePath(const std::wstring& targetPath)
{
    return MakeTemporaryNameBeside(targetPath, L"~kx", L".partial");
}

HRESULT CommitPartialFile(const std::wstring& partialPath, const std::wstring& targetPath)
{
    if (!::MoveFileExW(partialPath.c_str(), targetPath.c_str(), 0))
        return LastErrorResult();
    return S_OK;
}

HRESULT CommitPartialFile(HANDLE file, const std::wstring& partialPath, const std::wstring& targetPath)
{
    const std::size_t nameBytes = targetPath.size() * sizeof(wchar_t);
    std::vector<std::uint8_t> block(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(block.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = DWORD(nameBytes);
    std::memcpy(rename->FileName, targetPath.c_str(), nameBytes);
    if (::SetFileInformationByHandle(file, FileRenameInfo, rename, DWORD(block.size())))
        return S_OK;
    const DWORD error = ::GetLastError();
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED ||
        error == ERROR_INVALID_FUNCTION)
        return CommitPartialFile(partialPath, targetPath);
    return HRESULT_FROM_WIN32(error);
}

void SetFileTimeAndAttributes(HANDLE file, const FILETIME* lastWrite, DWORD attributes)
{
    if (!lastWrite && attributes == 0)
        return;
    FILE_BASIC_INFO info{};
    if (lastWrite) {
        info.LastWriteTime.LowPart = lastWrite->dwLowDateTime;
        info.LastWriteTime.HighPart = LONG(lastWrite->dwHighDateTime);
    }
    info.FileAttributes = attributes;
    ::SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof(info));
}

std::uint32_t PlainOutputBufferSize(std::uint64_t fileSize)
{
    if (fileSize == 0)
        return kUnknownSizeOutputBuffer;
    return std::uint32_t(std::min<std::uint64_t>(fileSize, kMaxPlainOutputBuffer));
}

// ---- Stream choice ----

namespace {

// Whether a file at `path` may be written through a mapped stream, as far as
// the volume it lies on is concerned; asks the system.
bool VolumeAllowsMapping(const wchar_t* path)
{
    std::vector<wchar_t> root(std::wcslen(path) + 2);
    if (!::GetVolumePathNameW(path, root.data(), DWORD(root.size())))
        return false;
    // UNC roots are network shares whatever their drive type says.
    if (root[0] == L'\\' && root[1] == L'\\' &&
        !(root[2] == L'?' && root[3] == L'\\' && std::wcsncmp(root.data() + 4, L"UNC\\", 4) != 0))
        return false;
    if (::GetDriveTypeW(root.data()) != DRIVE_FIXED)
        return false;
    DWORD flags = 0;
    if (!::GetVolumeInformationW(root.data(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return false;
    return (flags & FILE_SUPPORTS_REMOTE_STORAGE) == 0;
}

// The volume answers of recently used folders, shared by every extractor
// thread of the process. The three volume calls cost milliseconds each under
// some systems while an extraction writes thousands of files into a handful
// of folders. An answer is asked again once it is older than
// kFolderAnswerLifetime, so a drive letter given to another volume later in a
// long-running process is seen.
constexpr DWORD kFolderAnswerLifetime = 30000;
constexpr std::size_t kMaxFolderAnswers = 1024;

struct CFolderAnswer {
    bool mappedOutput;
    DWORD tick;
};

SRWLOCK g_folderAnswersLock = SRWLOCK_INIT;
std::unordered_map<std::wstring, CFolderAnswer>* g_folderAnswers = nullptr; // never freed: used until process exit
volatile LONG g_folderQueries = 0;

// `path` is a file in `folder`.
bool CachedVolumeAllowsMapping(const std::wstring& folder, const wchar_t* path)
{
    const DWORD now = ::GetTickCount();
    ::AcquireSRWLockShared(&g_folderAnswersLock);
    if (g_folderAnswers) {
        const auto found = g_folderAnswers->find(folder);
        if (found != g_folderAnswers->end() && now - found->second.tick < kFolderAnswerLifetime) {
            const bool answer = found->second.mappedOutput;
            ::ReleaseSRWLockShared(&g_folderAnswersLock);
            return answer;
        }
    }
    ::ReleaseSRWLockShared(&g_folderAnswersLock);

    // Asked outside the lock: two threads may ask about the same new folder
    // at once, and both get the same answer.
    ::InterlockedIncrement(&g_folderQueries);
    const bool answer = VolumeAllowsMapping(path);

    ::AcquireSRWLockExclusive(&g_folderAnswersLock);
    try {
        if (!g_folderAnswers)
            g_folderAnswers = new std::unordered_map<std::wstring, CFolderAnswer>();
        if (g_folderAnswers->size() >= kMaxFolderAnswers)
            g_folderAnswers->clear();
        (*g_folderAnswers)[folder] = CFolderAnswer{answer, now};
    } catch (const std::bad_alloc&) {
        // Not remembered; the next file in the folder asks again.
    }
    ::ReleaseSRWLockExclusive(&g_folderAnswersLock);
    return answer;
}

} // namespace

LONG OutputVolumeQueryCount()
{
    return g_folderQueries;
}

bool IsMappedOutputSuitable(const wchar_t* path, std::uint64_t fileSize)
{
    if (!path || fileSize == 0)
        return false;
    // Every file of one folder lies on the folder's volume, so the answer is
    // the folder's.
    const wchar_t* lastSeparator = nullptr;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p == L'\\' || *p == L'/')
            lastSeparator = p;
    }
    // A relative path depends on the current folder: asked each time.
    const bool isSeparator0 = path[0] == L'\\' || path[0] == L'/';
    const bool absolute = (isSeparator0 && (path[1] == L'\\' || path[1] == L'/')) ||
                          (path[0] != 0 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/'));
    if (!absolute || lastSeparator - path < 2)
        return VolumeAllowsMapping(path);
    try {
        return CachedVolumeAllowsMapping(std::wstring(path, lastSeparator), path);
    } catch (const std::bad_alloc&) {
        return VolumeAllowsMapping(path);
    }
}

namespace {

// Set once before any extraction starts.
std::uint64_t g_minMappedOutputSize = kDefaultMinMappedOutputSize;

} // namespace

void SetMinMappedOutputSize(std::uint64_t size)
{
    g_minMappedOutputSize = size;
}

bool IsMappedOutputPreferred(const wchar_t* path, std::uint64_t fileSize)
{
    return fileSize >= g_minMappedOutputSize && IsMappedOutputSuitable(path, fileSize);
}

} // namespace NKestrix
