#pragma once
// Entry filters: rules that decide, entry by entry, whether an archive entry
// belongs to a selection. They walk the open archive's entry list to find the
// entries below or directly in a folder, and they are the rules of the filter
// and search views of the main list.

#include "common/FileInfo.h"
#include "platform/PathTokenizer.h"
#include "platform/ResultWords.h"

#include <cstdint>
#include <string>

class Filter {
public:
    // Answer of a walk that found no further entry.
    static constexpr Base::ResultWord kNoMoreEntries = 3328;

    Filter() = default;
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
    virtual ~Filter() = default;
    virtual bool Match(const Common::Helper::FileInfo& entry) const = 0;

    // Starts a walk over the list in list order; each entry is tested once.
    Base::ResultWord FindFirst(const Common::Helper::FileInfoList& entries, Common::Helper::FileInfo* entry);
    Base::ResultWord FindNext(Common::Helper::FileInfo* entry);

private:
    Common::Helper::FileInfoList entries_;
    std::uint32_t cursor_ = 0xFFFFFFFFu;
};

// Entries whose extension equals that of the given text in any letter case.
class ExtensionFilter : public Filter {
public:
    explicit ExtensionFilter(const wchar_t* text);
    bool Match(const Common::Helper::FileInfo& entry) const override;

private:
    std::wstring extension_;
};

struct FileSizeBounds {
    std::uint64_t lower = 0;
    std::uint64_t upper = 0;
};

// Entries of lower <= original size < upper.
class FileSizeFilter : public Filter {
public:
    explicit FileSizeFilter(const FileSizeBounds& bounds);
    bool Match(const Common::Helper::FileInfo& entry) const override;

private:
    std::uint64_t lower_;
    std::uint64_t upper_;
};

// Entries whose name starts with the code unit, letter case counting.
class FirstCharFilter : public Filter {
public:
    explicit FirstCharFilter(wchar_t character);
    bool Match(const Common::Helper::FileInfo& entry) const override;

private:
    wchar_t character_;
};

// Entries modified in the same local year (mode 0), month (1) or day (2).
class ModifiedDateFilter : public Filter {
public:
    enum Mode : std::uint32_t { kSameYear = 0, kSameMonth = 1, kSameDay = 2 };
    ModifiedDateFilter(std::int64_t time, std::uint32_t mode);
    bool Match(const Common::Helper::FileInfo& entry) const override;

private:
    std::int64_t time_;
    std::uint32_t mode_;
};

// Every entry but directories.
class NullFilter : public Filter {
public:
    NullFilter();
    bool Match(const Common::Helper::FileInfo& entry) const override;
};

// Entries at or below a folder, directories included; letter case counts.
class ParentFilter : public Filter {
public:
    explicit ParentFilter(const wchar_t* folder);
    bool Match(const Common::Helper::FileInfo& entry) const override;

private:
    PathTokenizer folder_;
};

// Entries directly in a folder (the prefix is the folder followed by '\',
// or empty for the root), directories included, in any letter case.
class PathFilter : public Filter {
public:
    explicit PathFilter(const wchar_t* prefix);
    bool Match(const Common::Helper::FileInfo& entry) const override;

private:
    std::wstring prefix_;
};

struct SearchDateRange {
    std::uint32_t useFrom = 0;
    std::int64_t from = 0;
    std::uint32_t useTo = 0;
    std::int64_t to = 0;
};

struct SearchSizeRange {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool Contains(std::uint64_t size) const { return from <= size && size < to; }
};

// The search page's options. The ranges belong to the page and must outlive
// the filter made from them.
struct SearchFilterOptions {
    enum Flag : std::uint32_t {
        kCheckDate = 2,
        kCheckSize = 4,
        kIgnoreCase = 8,
    };
    std::uint32_t flags = 0;
    std::wstring pattern;
    const SearchDateRange* dateRange = nullptr;
    const SearchSizeRange* sizeRange = nullptr;
};

class SearchFilter : public Filter {
public:
    explicit SearchFilter(const SearchFilterOptions& options);
    bool Match(const Common::Helper::FileInfo& entry) const override;

private:
    SearchFilterOptions options_;
    std::wstring pattern_;
    bool wildcard_;
};
