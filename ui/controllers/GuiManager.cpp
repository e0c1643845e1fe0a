#include "ui/controllers/GuiManager.h"

#include "app/Mediator.h"

#include <commctrl.h>

namespace GUI {

namespace {

Manager* g_controller = nullptr;

} // namespace

Manager::Manager()
{
    if (!g_controller)
        g_controller = this;
}

Manager::~Manager()
{
    if (g_controller == this)
        g_controller = nullptr;
}

Base::ResultWord Manager::Start()
{
    const Mediator* mediator = Mediator::GetInstance();
    startedMode_ = mediator ? mediator->GetStartMode() : 0;
    return ModeManager::Start();
}

std::uint16_t Manager::GetEntryFlags(int entry) const
{
    return entry >= 0 && static_cast<size_t>(entry) < entryFlags_.size() ? entryFlags_[static_cast<size_t>(entry)] : 0;
}

int Manager::GetRowEntryIndex(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < rowEntries_.size() ? rowEntries_[static_cast<size_t>(row)] : -1;
}

int Manager::FindListIndexByEntryId(int entry) const
{
    if (entry < 0)
        return -1;
    for (size_t row = 0; row < rowEntries_.size(); ++row) {
        if (rowEntries_[row] == entry)
            return static_cast<int>(row);
    }
    return -1;
}

void Manager::RequestThumbnail(int row)
{
    const int entry = GetRowEntryIndex(row);
    if (entry >= 0 && (GetEntryFlags(entry) & kEntryImage))
        requestedEntries_.push_back(entry);
}

std::shared_ptr<Gdiplus::Image> Manager::GetThumbnail(int row) const
{
    const auto found = thumbnails_.find(GetRowEntryIndex(row));
    return found == thumbnails_.end() ? nullptr : found->second.image;
}

std::wstring Manager::GetThumbnailPath(int entry) const
{
    const auto found = thumbnails_.find(entry);
    return found == thumbnails_.end() ? std::wstring() : found->second.path;
}

void Manager::SetThumbnail(int entry, std::shared_ptr<Gdiplus::Image> image, const std::wstring& path)
{
    thumbnails_[entry] = {std::move(image), path};
}

Common::Helper::FileInfo Manager::GetRowFileInfo(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= rowRecords_.size())
        return Common::Helper::FileInfo();
    return rowRecords_[static_cast<size_t>(row)];
}

int Manager::GetSelectedCountExceptParent() const
{
    if (!mainList_ || !::IsWindow(mainList_))
        return 0;
    int count = static_cast<int>(::SendMessageW(mainList_, LVM_GETSELECTEDCOUNT, 0, 0));
    if (count > 0 && (ListView_GetItemState(mainList_, 0, LVIS_SELECTED) & LVIS_SELECTED)) {
        wchar_t text[4] {};
        ListView_GetItemText(mainList_, 0, 0, text, 4);
        if (wcscmp(text, L"..") == 0)
            --count;
    }
    return count;
}

int Manager::GetFirstSelectedRow() const
{
    if (!mainList_ || !::IsWindow(mainList_))
        return -1;
    return static_cast<int>(::SendMessageW(mainList_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

Manager* GetController()
{
    return g_controller;
}

} // namespace GUI
