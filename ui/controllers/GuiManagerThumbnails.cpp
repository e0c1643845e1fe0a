// The thumbnails of the open archive's image entries: the main list asks for
// the rows it draws, the cache extracts and shrinks them on its own thread.

#include "ui/controllers/GuiManager.h"

#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "ui/controllers/ImageCache.h"

namespace GUI {

void Manager::ReleaseThumbnails()
{
    thumbnailCache_.reset();
    standInThumbnails_.clear();
    thumbnailsAllowed_ = false;
}

// Makes the cache on the first request for an image row and keeps it for later ones; rows without
// an entry or without the image flag queue nothing.
Base::ResultWord Manager::RequestThumbnail(int row)
{
    if (!thumbnailsAllowed_ || GetCurrentKind() == kCommandModify)
        return 0;
    const int entry = GetRowEntryIndex(row);
    if (entry == -1 || !(GetEntryFlags(entry) & kEntryImage))
        return 0;
    Base::ResultWord started = Base::Result::Success;
    if (!thumbnailCache_) {
        Mediator* mediator = Mediator::GetInstance();
        ArchiveManager* archives = mediator ? mediator->GetArchiveManager() : nullptr;
        if (!archives) {
            ReleaseThumbnails();
            return Base::Result::NotInitialised;
        }
        auto cache = std::make_shared<ImageCache>(archives->GetEngine());
        std::wstring folder = mediator->MakeWorkFolder(&started);
        if (folder.empty()) {
            ReleaseThumbnails();
            return started;
        }
        // The cache is stored in thumbnailCache_ once it has started, so the other methods do not
        // see one that failed.
        started = cache->Start(archives->GetCurrentArchiveDevice(), folder, GetMainList());
        if (!Base::IsSuccess(started)) {
            // Destroying the cache ends its use of the folder before the removal below.
            cache.reset();
            // The folder was made for this cache only and is still empty.
            while (folder.size() > 3 && folder.back() == L'\\')
                folder.pop_back();
            if (!folder.empty())
                ::RemoveDirectoryW(folder.c_str());
            ReleaseThumbnails();
            return started;
        }
        thumbnailCache_ = std::move(cache);
    }
    thumbnailCache_->Request(entry);
    return started;
}

std::shared_ptr<Gdiplus::Image> Manager::GetThumbnail(int row) const
{
    if (!thumbnailCache_) {
        const auto found = standInThumbnails_.find(GetRowEntryIndex(row));
        return found == standInThumbnails_.end() ? nullptr : found->second.image;
    }
    if (!IsImageEntry(row))
        return nullptr;
    return thumbnailCache_->Lookup(GetRowEntryIndex(row));
}

bool Manager::IsImageEntry(int row) const
{
    const int entry = GetRowEntryIndex(row);
    return entry != -1 && (GetEntryFlags(entry) & kEntryImage) != 0;
}

bool Manager::HasCachedImage(int row) const
{
    if (!thumbnailCache_)
        return false;
    const int entry = GetRowEntryIndex(row);
    // An entry whose decoding failed counts as cached too, so true does not promise a picture from
    // GetThumbnail.
    return entry != -1 && thumbnailCache_->IsCached(entry);
}

std::wstring Manager::GetThumbnailPath(int entry) const
{
    if (thumbnailCache_)
        return thumbnailCache_->GetThumbnailPath(entry);
    const auto found = standInThumbnails_.find(entry);
    return found == standInThumbnails_.end() ? std::wstring() : found->second.path;
}

// A second call for the same entry replaces its picture and path.
void Manager::SetThumbnail(int entry, std::shared_ptr<Gdiplus::Image> image, const std::wstring& path)
{
    standInThumbnails_[entry] = {std::move(image), path};
}

} // namespace GUI
