#pragma once
// The mode controller of the main-window mode. So far it keeps what the
// mediator started it with; the main frame and its panels come later.

#include "common/FileInfo.h"
#include "ui/controllers/ModeManager.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class MektoTreeCtrl;
class MektoMainListCtrl;

namespace GUI {

class Manager : public ModeManager {
public:
    Manager();
    ~Manager() override;

    // Records the start mode the mediator decided.
    Base::ResultWord Start() override;
    // The mode's windows come later; nothing stops the start yet.
    Base::ResultWord CreateUI() override { return Base::Result::Success; }

    // The start mode at Start; 0 before.
    int GetStartedMode() const { return startedMode_; }

    // ---- What the main list asks of the listing and the thumbnail cache.
    // One flag word per archive entry; bit 0 marks an image entry.
    static constexpr std::uint16_t kEntryImage = 1;
    std::uint16_t GetEntryFlags(int entry) const;
    void SetEntryFlags(std::vector<std::uint16_t> flags) { entryFlags_ = std::move(flags); }
    // The image-preview switch: the main list's preview tip, cache hints and key checks.
    BOOL IsImagePreviewEnabled() const { return imagePreview_; }
    void SetImagePreviewEnabled(BOOL enabled) { imagePreview_ = enabled; }
    // The archive entry a row of the current listing shows, -1 for none
    // (the ".." row, folder rows, rows beyond the listing).
    int GetRowEntryIndex(int row) const;
    // The row showing an entry, or -1.
    int FindListIndexByEntryId(int entry) const;
    void SetListingEntries(std::vector<int> rowEntries) { rowEntries_ = std::move(rowEntries); }
    // Queues a thumbnail of the row's entry when it is an image; the cache
    // that makes them comes with the thumbnail cache thread.
    void RequestThumbnail(int row);
    const std::vector<int>& GetRequestedThumbnailEntries() const { return requestedEntries_; }
    // The cached thumbnail of a row's entry, empty when none is ready.
    std::shared_ptr<Gdiplus::Image> GetThumbnail(int row) const;
    // The file the thumbnail cache keeps for an entry; empty without one.
    std::wstring GetThumbnailPath(int entry) const;
    void SetThumbnail(int entry, std::shared_ptr<Gdiplus::Image> image, const std::wstring& path);


    // --- rows of the main list and their selection ----------------------------
    // The entry records of the list's rows, in row order, as the view
    // handler's row set gives them (an empty record for the ".." row).
    void SetRowRecords(std::vector<Common::Helper::FileInfo> rows) { rowRecords_ = std::move(rows); }
    // The entry record of a row, sharing it; an empty record for a row
    // beyond the row set.
    Common::Helper::FileInfo GetRowFileInfo(int row) const;
    // The main list whose selection the commands act on.
    void SetMainList(HWND list) { mainList_ = list; }
    HWND GetMainList() const { return mainList_; }
    // Selected rows without a selected ".." row in row 0.
    int GetSelectedCountExceptParent() const;
    // The first selected row, or -1.
    int GetFirstSelectedRow() const;

    // --- the browsing controls the view handler keeps in step (not owned) -----
    MektoTreeCtrl* GetFolderTree() const { return folderTree_; }
    void SetFolderTree(MektoTreeCtrl* tree) { folderTree_ = tree; }
    MektoMainListCtrl* GetMainListCtrl() const { return mainListCtrl_; }
    void SetMainListCtrl(MektoMainListCtrl* list) { mainListCtrl_ = list; }

private:
    int startedMode_ = 0;
    std::vector<std::uint16_t> entryFlags_;
    BOOL imagePreview_ = FALSE;
    std::vector<int> rowEntries_;
    std::vector<int> requestedEntries_;
    struct CachedThumbnail {
        std::shared_ptr<Gdiplus::Image> image;
        std::wstring path;
    };
    std::map<int, CachedThumbnail> thumbnails_;
    std::vector<Common::Helper::FileInfo> rowRecords_;
    HWND mainList_ = nullptr;
    MektoTreeCtrl* folderTree_ = nullptr;
    MektoMainListCtrl* mainListCtrl_ = nullptr;
};

// The main-window controller of the process, for the engine-event handlers;
// null while none exists.
Manager* GetController();

} // namespace GUI
