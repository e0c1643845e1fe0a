#include "commands/TempHandler.h"

#include "commands/TempFilePath.h"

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
    placingFailure_ = Base::Result::Success;
    Base::ResultWord effective = jobResult;
    for (std::size_t index = 0; index < items_.size(); ++index) {
        TempItem& item = *items_[index];
        const Base::ResultWord result = item.Apply(effective);
        if (Base::IsSuccess(result))
            continue;
        failures_.emplace_back(result, static_cast<std::uint32_t>(index));
        // Sources must not go to the recycle bin, nor later volumes onto
        // their targets, for an archive that is not where it belongs.
        if (item.GetKind() == TempItem::kPlaceOnTarget && Base::IsSuccess(effective)) {
            placingFailure_ = result;
            effective = result;
        }
    }
}

std::wstring TempHandler::GetKeptOutput() const
{
    for (const auto& item : items_) {
        if (item->IsOutputKept())
            return item->GetTemporaryPath();
    }
    return {};
}

void TempHandler::Clear()
{
    items_.clear();
    placingFailure_ = Base::Result::Success;
}
