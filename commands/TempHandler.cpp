#include "commands/TempHandler.h"

#include "app/MediatorUtilities.h"

#include <cwctype>

TempHandler::~TempHandler()
{
    Clear();
    failures_.clear();
}

int TempHandler::Add(TempItem* item)
{
    if (!item)
        return 0;
    // Windows drops trailing blanks from names: an action on such a path
    // would reach another file than the one meant.
    const std::wstring& path = item->GetPath();
    if (!path.empty() && std::iswspace(path.back()))
        return 0;
    items_.emplace_back(item);
    return 1;
}

std::wstring TempHandler::MakeTempPath(const std::wstring& target, int placement, std::int32_t kind)
{
    const std::wstring name = MakeTempFilePath(placement, target.c_str());
    if (name.empty())
        return {};
    auto item = kind == TempItem::kPlaceOnTarget ? std::make_unique<TempItem>(name, target)
                                                 : std::make_unique<TempItem>(name, kind, TempItem::kOnSuccess);
    if (!Add(item.get()))
        return {};
    item.release();
    return name;
}

void TempHandler::ApplyAll(Base::ResultWord jobResult)
{
    failures_.clear();
    for (std::size_t index = 0; index < items_.size(); ++index) {
        const Base::ResultWord result = items_[index]->Apply(jobResult);
        if (!Base::IsSuccess(result))
            failures_.emplace_back(result, static_cast<std::uint32_t>(index));
    }
}

void TempHandler::Clear()
{
    items_.clear();
}
