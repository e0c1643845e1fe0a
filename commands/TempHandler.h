#pragma once
// The temporary items of one command, acted on together when the job's
// result arrives, with the failures of the last application.

#include "commands/TempItem.h"
#include "platform/ResultWords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TempHandler {
public:
    // {result word, index of the item} of an action that failed.
    using Failure = std::pair<Base::ResultWord, std::uint32_t>;

    TempHandler() = default;
    TempHandler(const TempHandler&) = delete;
    TempHandler& operator=(const TempHandler&) = delete;
    virtual ~TempHandler();

    // Takes the item (1), or refuses it (0) when its path (for kind 5 the
    // target) ends in white space: the caller keeps it then.
    int Add(TempItem* item);
    // A free temporary name for the target at the placement (-1 as the
    // options say, 0 the system's temporary folder, 1 beside the target, 2 the
    // folder of the option), registered as a kind-5 item for kind 5, else as
    // an item of that kind, on the name, for success. Empty when no name could
    // be made or the item was refused: a job must then not write an output
    // nothing would place.
    std::wstring MakeTempPath(const std::wstring& target, int placement, std::int32_t kind);
    // Acts on every item in insertion order; the failures replace the
    // previous ones. Once an output could not be placed on its target the
    // job failed after all: the items after it act as after a failure.
    void ApplyAll(Base::ResultWord jobResult);
    // The failure of the first output that could not be placed at the last
    // application, else 1.
    Base::ResultWord GetPlacingFailure() const { return placingFailure_; }
    // The temporary name of an output that could not be placed and is the
    // only copy of it, else empty.
    std::wstring GetKeptOutput() const;
    void Clear();

    std::size_t GetCount() const { return items_.size(); }
    const TempItem* GetItem(std::size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }
    const std::vector<Failure>& GetFailures() const { return failures_; }

private:
    std::vector<std::unique_ptr<TempItem>> items_;
    std::vector<Failure> failures_;
    Base::ResultWord placingFailure_ = Base::Result::Success;
};
