/*
 * Turns queued entry numbers into small pictures on a background thread. Request puts an entry on
 * the queue and signals the event; RunBatches wakes, and RunBatch answers from a PNG copy or a
 * placeholder or marks the entry for extraction. The engine's item-end event then leads through
 * OnEntryEnded and StoreDecoded to StoreResult, and Lookup reads what was stored. The queue and
 * the stored pictures are shared between threads under lock_; the devices, folder and notify
 * window are set before the thread resumes and cleared after it ends.
 */
#include "ui/controllers/ImageCache.h"

#include "common/FileInfo.h"
#include "compat/afx/Afx.h"
#include "platform/FolderHelpers.h"
#include "platform/ShellServices.h"
#include "platform/TextFunctions.h"
#include "resources/ThumbnailIds.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

constexpr unsigned short kQuietDeleteFlags = FOF_SILENT | FOF_NOCONFIRMATION;

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A GDI+ bitmap over the stream, or null when it cannot be decoded. The
// bitmap keeps its own reference to the stream.
std::unique_ptr<Gdiplus::Bitmap> DecodeStream(IStream* stream)
{
    const LARGE_INTEGER start {};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromStream(stream));
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    return picture;
}

} // namespace

ImageCache::ImageCache(srnd::Dezodora* engine) : workSpace_(engine)
{
    // GDI+ must be started before a cache is built, or no encoder is found. The id is then filled
    // with FF bytes, and pictures live in memory without PNG copies.
    if (FindPngEncoder(&pngEncoder_) < 0)
        std::memset(&pngEncoder_, 0xFF, sizeof(pngEncoder_));
}

ImageCache::~ImageCache()
{
    // The thread runs on this object's members, so it has to end before they are destroyed.
    Reset();
    EndThread();
}

void ImageCache::SetRequest(const void*) {}

void ImageCache::Stop() {}

int ImageCache::FindPngEncoder(CLSID* encoder)
{
    UINT count = 0;
    UINT bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0)
        return -1;
    // The buffer is sized by bytes, not by count, because GDI+ puts the strings that the records
    // point to in the same block as the records.
    std::vector<unsigned char> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
        return -1;
    for (UINT index = 0; index < count; ++index) {
        if (codecs[index].MimeType && std::wcscmp(codecs[index].MimeType, L"image/png") == 0) {
            if (encoder)
                *encoder = codecs[index].Clsid;
            return static_cast<int>(index);
        }
    }
    return -1;
}

std::shared_ptr<Gdiplus::Image> ImageCache::LoadPlaceholder()
{
    // A DIB section of the program's bitmap, copied into a GDI+ bitmap of
    // its own so that the GDI object can go at once.
    HBITMAP bitmap = static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr),
                                                       MAKEINTRESOURCEW(IDB_THUMBNAIL_PLACEHOLDER), IMAGE_BITMAP, 0, 0,
                                                       LR_CREATEDIBSECTION));
    if (!bitmap)
        return nullptr;
    std::shared_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
    ::DeleteObject(bitmap);
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    return picture;
}

// ---------------------------------------------------------------- start and reset

ResultWord ImageCache::Start(Common::Device* device, const std::wstring& folder, HWND notifyWindow)
{
    if (!device || folder.empty() || !Base::DirectoryExists(folder.c_str()))
        return Result::BadArgument;
    std::uint32_t exitCode = 0;
    if (GetThreadHandle() && !QueryExit(exitCode))
        return Result::AllWorkersBusy;
    Reset();
    device_ = device;
    Common::Device* reading = device;
    // An archive device is reopened by path through a private reader; a device of another kind is
    // read directly, and volume naming events then change nothing.
    if (auto* archive = dynamic_cast<ArchiveDevice*>(device)) {
        reader_ = std::make_unique<ArchiveDevice>();
        reader_->SetArchivePath(archive->GetArchivePath().c_str());
        reading = reader_.get();
    }
    workSpace_.SetEventSink(&ImageCache::EngineEventCallback, this);
    ResultWord result = workSpace_.BeginSession();
    if (!Base::IsSuccess(result))
        return result;
    // This sets the open up; RunPendingOpen completes it on the cache's thread, so success here
    // does not yet mean a readable archive.
    result = workSpace_.OpenFromDevice(*reading->GetCallbackTable());
    if (!Base::IsSuccess(result))
        return result;

    // Auto-reset and unsignalled: several requests made before the thread wakes leave one signal,
    // which is why RunBatches looks at the queue again after each batch.
    requestEvent_.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // The folder is taken over this late so that an earlier failure leaves it to the caller.
    // Trailing backslashes go because GetThumbnailPath adds its own, while the length limit keeps
    // a root such as "C:\" whole.
    folder_ = folder;
    while (folder_.size() > 3 && folder_.back() == L'\\')
        folder_.pop_back();
    if (!requestEvent_ || !ThreadBase::Start(nullptr))
        return Result::NotInitialised;
    // Set before Resume, because StoreResult reads both on the cache's thread.
    notifyWindow_ = notifyWindow;
    notifyMessage_ = kThumbnailReadyMessage;
    Resume();
    return result;
}

// The thread ends first, since the steps after it free what it uses. The work space is reset
// before reader_ is freed because it reads the archive through that device. On a cache that was
// never started folder_ is empty and nothing is deleted.
void ImageCache::Reset()
{
    EndThread();
    if (workSpace_.IsOpened())
        workSpace_.Reset();
    requestEvent_.reset();
    device_ = nullptr;
    reader_.reset();
    output_.Reset();
    lock_.Lock();
    requests_.clear();
    stored_.clear();
    images_.clear();
    lock_.Unlock();
    if (!folder_.empty() && Base::DirectoryExists(folder_.c_str()))
        ShellDelete(folder_.c_str(), kQuietDeleteFlags);
    folder_.clear();
    notifyWindow_ = nullptr;
    notifyMessage_ = 0;
}

// ---------------------------------------------------------------- the queue and the pictures

void ImageCache::Request(std::int32_t entry)
{
    lock_.Lock();
    // An entry already waiting is queued again at the front, so the queue can hold duplicates;
    // RunBatch skips the later ones once a result is stored.
    if (images_.find(entry) == images_.end()) {
        requests_.push_front(entry);
        if (requestEvent_)
            ::SetEvent(requestEvent_.get());
        if (requests_.size() > kMaxRequests)
            requests_.pop_back();
    }
    lock_.Unlock();
}

std::int32_t ImageCache::TakeRequest()
{
    lock_.Lock();
    std::int32_t entry = -1;
    if (!requests_.empty()) {
        entry = requests_.front();
        requests_.pop_front();
    }
    lock_.Unlock();
    return entry;
}

std::shared_ptr<Gdiplus::Image> ImageCache::Lookup(std::int32_t entry)
{
    lock_.Lock();
    const auto found = images_.find(entry);
    // Copying the shared pointer under the lock keeps the picture alive for the caller even if
    // StoreResult drops it from the cache a moment later.
    std::shared_ptr<Gdiplus::Image> image = found == images_.end() ? nullptr : found->second;
    lock_.Unlock();
    return image;
}

bool ImageCache::IsCached(std::int32_t entry)
{
    lock_.Lock();
    const bool cached = images_.find(entry) != images_.end();
    lock_.Unlock();
    return cached;
}

void ImageCache::StoreResult(std::int32_t entry, std::shared_ptr<Gdiplus::Image> image)
{
    lock_.Lock();
    // An empty image is stored like any other, so an entry that failed to decode is not extracted
    // again while its result is kept.
    if (images_.find(entry) == images_.end()) {
        images_.emplace(entry, std::move(image));
        stored_.push_back(entry);
        // The 201st result drops the one stored first, however recently it was shown. If that
        // entry is requested again, its PNG copy, where one was saved, spares a new extraction.
        if (stored_.size() > kMaxImages) {
            images_.erase(stored_.front());
            stored_.pop_front();
        }
        // Posting does not wait for the window's thread, which matters here because that thread
        // may itself be waiting for lock_.
        if (notifyWindow_ && notifyMessage_ && ::IsWindow(notifyWindow_))
            ::PostMessageW(notifyWindow_, notifyMessage_, static_cast<WPARAM>(entry), 0);
    }
    lock_.Unlock();
}

std::wstring ImageCache::GetThumbnailPath(std::int32_t entry) const
{
    std::wstring path;
    Base::FormatString(path, L"%s\\%d.png", folder_.c_str(), entry);
    return path;
}

// ---------------------------------------------------------------- the thread

std::uint32_t ImageCache::Run()
{
    // Decoders reached through COM (Wine's GDI+ decodes with the imaging
    // component) need COM on this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::uint32_t code = RunBatches();
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return code;
}

std::uint32_t ImageCache::RunBatches()
{
    // A failed open ends the thread; requests still enter the queue but are not served.
    if (!Base::IsSuccess(workSpace_.RunPendingOpen()))
        return 0;
    // The stop event comes first because the lowest signalled index is reported, so a stop wins
    // over waiting requests. A failed wait ends the thread as well.
    const HANDLE waits[] = {GetStopEvent(), requestEvent_.get()};
    for (;;) {
        if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            return 0;
        // One signal can stand for many requests and a batch may leave some queued, so batches go
        // on until the queue is empty.
        for (;;) {
            RunBatch();
            lock_.Lock();
            const bool pending = !requests_.empty();
            lock_.Unlock();
            if (!pending)
                break;
            if (IsStopRequested())
                return 0;
        }
    }
}

void ImageCache::RunBatch()
{
    std::uint32_t marked = 0;
    for (std::int32_t index = TakeRequest(); index != -1; index = TakeRequest()) {
        if (IsCached(index))
            continue;
        const Common::Helper::FileInfoList entries = workSpace_.GetFileList();
        if (entries.IsEmpty() || index < 0 || static_cast<std::uint32_t>(index) >= entries.GetCount())
            continue;
        const Common::Helper::FileInfo entry = entries.GetAt(static_cast<std::uint32_t>(index));
        const std::wstring path = GetThumbnailPath(index);
        if (IsFile(path)) {
            if (std::shared_ptr<Gdiplus::Image> copy = LoadPngCopy(path))
                StoreResult(index, std::move(copy));
        } else {
            const std::int64_t size = entry.IsEmpty() ? 0 : entry.GetOriginalSize();
            if (size == 0 || size >= kMaxEntrySize) {
                StoreResult(index, LoadPlaceholder());
            } else {
                // Called while nothing is marked, so a pass served by copies and placeholders
                // alone starts no extraction.
                if (marked == 0)
                    workSpace_.BeginExtraction();
                // A thumbnail never stops at a watched name: nothing is run.
                workSpace_.SetWatchGate(0);
                if (Base::IsSuccess(workSpace_.MarkEntryForExtract(output_.GetCallbackTable(),
                                                                   static_cast<std::uint32_t>(index))))
                    ++marked;
            }
        }
        // The ninth mark makes marked 9, above the limit of 8, and ends the pass; the rest of the
        // queue waits for the next batch.
        if (marked > kBatchLimit)
            break;
    }
    if (marked == 0)
        return;
    PostToMainWindow(kBatchBeginMessage);
    workSpace_.ExtractMarked();
    PostToMainWindow(kBatchEndMessage);
}

void ImageCache::PostToMainWindow(UINT message)
{
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd)
        ::PostMessageW(main->m_hWnd, message, 0, 0);
}

// ---------------------------------------------------------------- engine events

ResultWord __cdecl ImageCache::EngineEventCallback(srnd::EventIntfOrigin*, void* user, std::uint32_t type,
                                                   void* record)
{
    return user ? static_cast<ImageCache*>(user)->OnEngineEvent(type, record) : Result::Success;
}

ResultWord ImageCache::OnEngineEvent(std::uint32_t type, void* record)
{
    // Answering Cancelled is how a stop breaks off an extraction under way, so that ending the
    // thread need not wait for a large entry to finish.
    switch (type) {
    case srnd::kEventPhaseEnd:
        output_.Reset();
        return Result::Success;
    case srnd::kEventItemBegin:
    case srnd::kEventProgress:
        return IsStopRequested() ? Result::Cancelled : Result::Success;
    case srnd::kEventItemEnd:
        if (IsStopRequested())
            return Result::Cancelled;
        if (record)
            OnEntryEnded(*static_cast<const srnd::ItemEndRecord*>(record));
        return Result::Success;
    case srnd::kEventVolumeNaming: {
        // The volumes of a split archive are named as the open command names
        // them for the main window's device.
        const auto* naming = static_cast<const srnd::VolumeNamingRecord*>(record);
        if (naming && reader_) {
            Common::FileNameFormatter& formatter = reader_->GetNameFormatter();
            const std::wstring source = formatter.GetSourceName();
            formatter.SetSourceName(source.c_str());
            formatter.SetTemplate(naming->nameTemplate ? naming->nameTemplate : L"");
            reader_->SetFirstOpen(naming->detecting);
        }
        return Result::Success;
    }
    default:
        return Result::Success;
    }
}

// An entry that ran out of memory shows the placeholder, while any other failure stores an empty
// result. A success without a stream stores nothing, so the entry may be requested again.
void ImageCache::OnEntryEnded(const srnd::ItemEndRecord& record)
{
    const auto entry = static_cast<std::int32_t>(record.item);
    if (Base::IsSuccess(record.result)) {
        IStream* stream = nullptr;
        if (output_.GetStream(&stream, record.item) == Result::Success && stream) {
            StoreDecoded(entry, stream);
            stream->Release();
        }
    } else if (record.result == Result::OutOfMemory) {
        StoreResult(entry, LoadPlaceholder());
    } else {
        StoreResult(entry, nullptr);
    }
    output_.RemoveStream(record.item);
}

void ImageCache::StoreDecoded(std::int32_t entry, IStream* stream)
{
    std::unique_ptr<Gdiplus::Bitmap> picture = DecodeStream(stream);
    if (!picture) {
        StoreResult(entry, nullptr);
        return;
    }
    const std::wstring path = GetThumbnailPath(entry);
    const std::uint64_t width = picture->GetWidth();
    const std::uint64_t height = picture->GetHeight();
    if (width <= kThumbnailEdge && height <= kThumbnailEdge) {
        // A partly written file must not stay, because RunBatch takes a file at this path for a
        // finished copy.
        if (!SavePng(*picture, path))
            ::DeleteFileW(path.c_str());
        StoreResult(entry, std::shared_ptr<Gdiplus::Image>(picture.release()));
        return;
    }
    std::uint64_t targetWidth = kThumbnailEdge;
    std::uint64_t targetHeight = kThumbnailEdge;
    // The longer side becomes 300 and the other follows: 1200 x 800 gives 800 * 300 / 1200 = 200,
    // so 300 x 200. A 5000 x 10 strip would give a height of 0 and is raised to 1, as a bitmap
    // needs at least one row.
    if (width > height)
        targetHeight = std::max<std::uint64_t>(1, height * kThumbnailEdge / width);
    else if (height > width)
        targetWidth = std::max<std::uint64_t>(1, width * kThumbnailEdge / height);
    auto scaled = std::make_shared<Gdiplus::Bitmap>(static_cast<INT>(targetWidth), static_cast<INT>(targetHeight),
                                                    PixelFormat24bppRGB);
    if (scaled->GetLastStatus() != Gdiplus::Ok)
        return;
    Gdiplus::Status drawn = Gdiplus::GenericError;
    {
        // The canvas is destroyed at the end of the block, before the bitmap it draws on is saved.
        // White is laid down first because the 24-bit target has no alpha, so transparent parts
        // come out white.
        Gdiplus::Graphics canvas(scaled.get());
        canvas.Clear(Gdiplus::Color(255, 255, 255, 255));
        canvas.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        canvas.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        drawn = canvas.DrawImage(picture.get(), Gdiplus::Rect(0, 0, static_cast<INT>(targetWidth),
                                                              static_cast<INT>(targetHeight)));
    }
    if (drawn != Gdiplus::Ok)
        return;
    if (!SavePng(*scaled, path))
        ::DeleteFileW(path.c_str());
    StoreResult(entry, std::move(scaled));
}

bool ImageCache::SavePng(Gdiplus::Image& image, const std::wstring& path)
{
    return image.Save(path.c_str(), &pngEncoder_, nullptr) == Gdiplus::Ok;
}

std::shared_ptr<Gdiplus::Image> ImageCache::LoadPngCopy(const std::wstring& path)
{
    // Read into memory: a picture loaded from the file would hold it open,
    // and the cache folder is deleted with its files at the reset.
    Base::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return nullptr;
    LARGE_INTEGER size {};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > kMaxEntrySize)
        return nullptr;
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size.QuadPart));
    if (!memory)
        return nullptr;
    void* bytes = ::GlobalLock(memory);
    DWORD read = 0;
    const BOOL ok = bytes && ::ReadFile(file.get(), bytes, static_cast<DWORD>(size.QuadPart), &read, nullptr) &&
        read == static_cast<DWORD>(size.QuadPart);
    if (bytes)
        ::GlobalUnlock(memory);
    IStream* stream = nullptr;
    // TRUE hands the memory to the stream, so it is freed here only when no stream was made.
    if (!ok || FAILED(::CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        ::GlobalFree(memory);
        return nullptr;
    }
    std::unique_ptr<Gdiplus::Bitmap> picture = DecodeStream(stream);
    stream->Release();
    return std::shared_ptr<Gdiplus::Image>(picture.release());
}
