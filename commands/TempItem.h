#pragma once
// One file action to take when a job's result is known: remove what a failed
// job left, move what a successful job wrote under a temporary name onto its
// target, send sources to the recycle bin after a move into an archive.

#include "platform/ResultWords.h"

#include <cstdint>
#include <string>

class TempItem {
public:
    enum Kind : std::int32_t {
        kReserveName = 0,      // nothing: the item only holds the temporary name
        kDelete = 1,
        kDeleteIfEmpty = 2,    // a folder that still has entries is left
        kRecycle = 3,
        kRecycleIfEmpty = 4,   // a folder that still has entries is left
        kPlaceOnTarget = 5,    // move the temporary path onto the target
    };
    enum Condition : std::int32_t {
        kOnSuccess = 0,
        kOnFailure = 1,
        kAlways = 2,
        // Any other value: never.
    };
    // A folder of kind 2 or 4 that was not empty.
    static constexpr Base::ResultWord kFolderNotEmpty = 0x64040100;
    // Kind 5: the target is no longer the file the job read (another
    // program changed, replaced or removed it meanwhile).
    static constexpr Base::ResultWord kTargetChanged = 0x64041300;

    // Kinds 0 to 4 (or 5 without a temporary path).
    TempItem(const std::wstring& path, std::int32_t kind, std::int32_t condition);
    // Kind 5 with condition 0: what the job writes at the temporary path goes
    // onto the target after success and is removed after failure.
    TempItem(const std::wstring& temporaryPath, const std::wstring& target);
    virtual ~TempItem();

    TempItem(const TempItem&) = delete;
    TempItem& operator=(const TempItem&) = delete;

    // Acts for the job's result; the result word of the action (1 when
    // nothing was to be done).
    Base::ResultWord Apply(Base::ResultWord jobResult);

    // Kind 5: the output replaces the target only while the target still has
    // this size and last-write time, those of the file the job read.
    void ExpectTarget(std::uint64_t size, std::uint64_t lastWrite);

    // Kind 5 after a move that failed while nothing was left at the target:
    // the temporary file is the only copy of the job's output and stays.
    bool IsOutputKept() const { return outputKept_; }

    const std::wstring& GetTemporaryPath() const { return temporaryPath_; }
    const std::wstring& GetPath() const { return path_; }
    std::int32_t GetKind() const { return kind_; }
    std::int32_t GetCondition() const { return condition_; }

    // Size and last-write time of a file; false when it cannot be read.
    static bool ReadTargetState(const std::wstring& path, std::uint64_t& size, std::uint64_t& lastWrite);

private:
    bool Applies(Base::ResultWord jobResult) const;
    Base::ResultWord RemoveTemporary();
    Base::ResultWord PlaceOnTarget();

    std::wstring temporaryPath_;
    std::wstring path_;
    std::int32_t kind_;
    std::int32_t condition_;
    // Something already lay at the temporary path when the item was made: it
    // is not the job's, and a failed job must not take it away.
    bool temporaryExisted_ = false;
    bool outputKept_ = false;
    bool expectTarget_ = false;
    std::uint64_t expectedSize_ = 0;
    std::uint64_t expectedWrite_ = 0;
};
