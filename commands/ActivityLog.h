#pragma once

// One record of the activity log: a processed entry or a message of an archive
// command, with its result word. Records are made, filed and owned by
// ActivityCollection; writers fill the current record's fields directly and
// change `result` only under the collection's lock.

#include "common/FileInfo.h"
#include "common/Property.h"
#include "platform/ResultWords.h"

#include <cstdint>
#include <string>

class ActivityLog {
public:
    // What a record describes (`category`): an entry, a message of the mode
    // controller, or else the engine event type that wrote it.
    static constexpr std::int32_t kEntryCategory = 0;
    static constexpr std::int32_t kMessageCategory = 8;
    // A result word's initial value: a plain success with no remark.
    static constexpr Base::ResultWord kInitialResult = 0x201;

    ActivityLog(std::int32_t kind, std::int32_t category) : kind(kind), category(category) {}
    virtual ~ActivityLog() = default;
    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // An empty text leaves none; a stored text becomes what the record shows.
    void SetName(const wchar_t* text);
    void SetArchivePath(const wchar_t* text);
    // The record shows the entry: its output name when it has one, else its stored path.
    void SetEntryInfo(const Common::Helper::FileInfo& entry);

    bool HasText() const { return hasText_; }
    const std::wstring& GetText() const { return text_; }
    bool HasArchivePath() const { return hasArchivePath_; }
    const std::wstring& GetArchivePath() const { return archivePath_; }
    const Common::Variant::PropertyValue& GetEntryDetail() const { return entryDetail_; }
    // The text the record shows: the entry's name cell or the text.
    std::wstring GetDisplayText() const;

    // A success with bits 0 and 1 both set carries a remark and counts as a problem.
    static bool IsProblem(Base::ResultWord word) { return (word & 1u) == 0 || (word & 3u) == 3u; }
    static bool IsPlainSuccess(Base::ResultWord word) { return (word & 3u) == 1u; }
    static bool HasRemark(Base::ResultWord word) { return (word & 3u) == 3u; }

    std::int32_t kind;
    std::int32_t category;
    std::int32_t archiveIndex = 0;
    std::int32_t entryIndex = -1;
    Base::ResultWord result = kInitialResult;
    Base::ResultWord remark = kInitialResult;
    // 1: the detail is the entry's output name (property 1); 0: its stored path (property 0).
    std::int32_t detailProperty = 0;
    std::int32_t wholeCommand = 0;
    std::int32_t detailFromEntry = 0;
    std::int32_t isFolder = 0;
    std::int32_t listable = 1;

private:
    std::wstring text_;
    bool hasText_ = false;
    std::wstring archivePath_;
    bool hasArchivePath_ = false;
    Common::Variant::PropertyValue entryDetail_;
};
