#pragma once
// The thumbnails of the image entries of the open archive. The UI thread
// queues entry indices; the cache's thread opens the archive in a work space
// of its own, extracts the requested entries into memory in small batches,
// decodes them with GDI+, shrinks them to fit 300 x 300 pixels, keeps a PNG
// copy of each in its own folder and up to 200 pictures in memory, and
// announces every stored picture to the main list by a posted message.

#include "commands/ArchiveDevice.h"
#include "commands/MemoryDevice.h"
#include "commands/ThreadBase.h"
#include "engine/WorkSpace.h"
#include "platform/SyncObjects.h"
#include "platform/UniqueHandle.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace Common {
class Device;
}
namespace srnd {
class Dezodora;
}

class ImageCache : public ThreadBase {
public:
    // Posted to the notify window (the main list): a picture was stored for
    // the entry in wParam.
    static constexpr UINT kThumbnailReadyMessage = WM_APP + 63;   // 32831
    // Posted to the application's main window around each extraction batch.
    static constexpr UINT kBatchBeginMessage = WM_APP + 67;       // 32835
    static constexpr UINT kBatchEndMessage = WM_APP + 68;         // 32836

    static constexpr std::size_t kMaxRequests = 1000;
    static constexpr std::size_t kMaxImages = 200;
    // A batch ends once more than this many entries are marked.
    static constexpr std::uint32_t kBatchLimit = 8;
    // Entries of this size and larger are never extracted (200 MiB).
    static constexpr std::int64_t kMaxEntrySize = 209715200;
    static constexpr int kThumbnailEdge = 300;

    explicit ImageCache(srnd::Dezodora* engine);

    // Virtual operations, in slot order.
    ~ImageCache() override;
    std::uint32_t Run() override;
    // The cache takes no request record.
    void SetRequest(const void* request) override;
    void Stop() override;

    // Opens the archive behind the device in the cache's own work space and
    // starts the thread: 512 without a device or an existing folder, 2560
    // while an earlier thread still runs, else the open's result.
    Base::ResultWord Start(Common::Device* device, const std::wstring& folder, HWND notifyWindow);
    // Stops the thread, forgets the archive and every picture and deletes
    // the cache folder.
    void Reset();
    // Queues the entry (newest first) unless its picture is stored already.
    void Request(std::int32_t entry);
    // The newest queued entry, taken off the queue; -1 when none is queued.
    std::int32_t TakeRequest();
    // The stored picture; empty when none is stored or its decoding failed.
    std::shared_ptr<Gdiplus::Image> Lookup(std::int32_t entry);
    // Whether a result (possibly empty) is stored for the entry.
    bool IsCached(std::int32_t entry);
    // Keeps the first result for an entry, dropping the oldest beyond 200,
    // and tells the notify window while it exists.
    void StoreResult(std::int32_t entry, std::shared_ptr<Gdiplus::Image> image);
    // "<cache folder>\<entry>.png".
    std::wstring GetThumbnailPath(std::int32_t entry) const;

    // The work space's event callback; forwards to the cache in `user`.
    static Base::ResultWord __cdecl EngineEventCallback(srnd::EventIntfOrigin* owner, void* user, std::uint32_t type,
                                                        void* record);
    Base::ResultWord OnEngineEvent(std::uint32_t type, void* record);

    // The index of the "image/png" encoder in the GDI+ encoder list, its
    // CLSID in `encoder`; -1 when there is none or the list cannot be read.
    static int FindPngEncoder(CLSID* encoder);

    const std::wstring& GetFolder() const { return folder_; }
    HWND GetNotifyWindow() const { return notifyWindow_; }
    // The placeholder picture of entries that are empty, too large or out
    // of memory: bitmap 61737 of the program's resources.
    static std::shared_ptr<Gdiplus::Image> LoadPlaceholder();

private:
    // Opens the archive, then waits for requests and serves them until stopped.
    std::uint32_t RunBatches();
    // One pass over the queue: pictures from their PNG copies, placeholders,
    // and up to nine entries extracted in one run.
    void RunBatch();
    void OnEntryEnded(const srnd::ItemEndRecord& record);
    // Decodes the extracted bytes and stores the picture (shrunk when
    // larger than 300 x 300) and its PNG copy.
    void StoreDecoded(std::int32_t entry, IStream* stream);
    bool SavePng(Gdiplus::Image& image, const std::wstring& path);
    std::shared_ptr<Gdiplus::Image> LoadPngCopy(const std::wstring& path);
    void PostToMainWindow(UINT message);

    srnd::WorkSpace workSpace_;
    Common::Device* device_ = nullptr;
    MemoryDevice output_;
    Base::UniqueHandle requestEvent_;
    std::wstring folder_;
    CLSID pngEncoder_ {};
    Base::WinCriticalSectionImpl lock_;
    HWND notifyWindow_ = nullptr;
    UINT notifyMessage_ = 0;
    std::map<std::int32_t, std::shared_ptr<Gdiplus::Image>> images_;
    std::deque<std::int32_t> stored_;
    std::deque<std::int32_t> requests_;
    // The cache reads the archive through a device of its own over the same
    // file: the main window's commands use theirs on the worker thread at the
    // same time, and a device's table of open items is not shared safely.
    std::unique_ptr<ArchiveDevice> reader_;
};
