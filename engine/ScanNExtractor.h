#pragma once

// A scanner that tests or extracts each entry as soon as its header has been
// read, so a whole archive is done in one pass over it. After each entry it
// returns to the volume and position the scan had reached. An entry's failure
// ends only that entry (its output is dropped); a user stop, a full disk or a
// refused access ends the walk. The job's answer is the failure of the first
// entry that failed, when one did.

#include "engine/FromNormalDataConverter.h"
#include "engine/Scanner.h"

#include "common/FileInfo.h"

#include <cstdint>
#include <functional>

namespace srnd {

class ScanNExtractor : public Scanner {
public:
    ScanNExtractor() = default;

    ResultWord OnPrepare() override;
    // Extracts the entry a step announced.
    ResultWord FilterResult(ResultWord result) override;
    ResultWord End() override;

    virtual ResultWord OpenEntry();
    virtual ResultWord ExtractEntryData();
    virtual ResultWord FinishEntry();

    ResultWord ExtractEntry(std::uint32_t entry);
    ResultWord CreateOutputItem();
    ResultWord SetItemInfo(std::uint32_t entry);
    // Closes the open output item; a failed one is dropped first.
    ResultWord CloseOutputItem(bool failed = false);

    // Asked for every entry before its data is touched; an answer other than
    // 1 skips the entry and is what its item end reports.
    void SetEntryGuard(std::function<ResultWord(const Common::Helper::FileInfo&)> guard)
    {
        guard_ = std::move(guard);
    }

    // The kind of the item events: extraction (2) or test (6).
    void SetItemKind(std::uint32_t kind) { itemKind_ = kind; }

    ResultWord GetFirstFailure() const { return firstFailure_; }
    std::uint32_t GetDoneCount() const { return done_; }

protected:
    // Back to the volume and position the scan had reached before the entry.
    ResultWord ReturnToScan();

    std::uint32_t savedVolume = 0;
    std::uint32_t entryVolume = 0;
    std::uint64_t entryPosition = 0;

private:
    std::function<ResultWord(const Common::Helper::FileInfo&)> guard_;
    ResultWord firstFailure_ = 0;
    std::uint32_t itemKind_ = 2;
    std::uint32_t done_ = 0;
    bool outputOpen_ = false;
    bool moved_ = false;  // the entry's data was positioned elsewhere
    // One reader for the whole walk: its buffers serve entry after entry.
    FromNormalDataConverter converter_;
};

}  // namespace srnd
