/*
 * Gives typed access to a property record that describes one archive. Most accessors tie a
 * numbered cell to a C++ type, and the number getters also pass the value to answer when the cell
 * is not set. Sizes, counts and options are plain cells, while entries, solid blocks, skipped
 * entries and split parts are nested records or arrays under ids of their own. FileSkipList adds
 * lookup and insertion by entry index to a plain property array, so callers need not handle its
 * element records.
 */
#pragma once

// The archive record: one open archive, or the archive a job writes. The engine
// creates it and sets a job's values; the format plug-in fills totals, flags,
// the step script and the entry list while it reads the directory. The ids are
// part of the plug-in interface.

#include "common/FileInfo.h"
#include "common/Property.h"

#include <cstdint>

namespace Common::Helper {

// Indices of entries that a job leaves out; each element is a record whose id 0 holds one.
class FileSkipList : public PropertyArray {
public:
    FileSkipList() = default;
    static FileSkipList FromArray(const PropertyArray& array);

    // Takes an entry index, the value stored under id 0 of an element, and not a position in this
    // array.
    uint32_t Contains(uint32_t entryIndex) const;
    uint32_t Add(uint32_t entryIndex);
};

// Declares no data members: all its state sits in the cells of the Property base. A new value
// therefore needs an id and accessors here, not a field.
class ArchiveInfo : public Property {
public:
    // The numbers are written out, gaps included, because both sides of the plug-in interface find
    // a cell by its number. Give a new value an unused id and leave the existing ones as they are;
    // renumbering would make one side read another cell.
    enum Id : uint32_t {
        kStepScript = 0,
        kTotalOriginalSize = 3,
        kTotalPackedSize = 4,
        kComment = 6,
        kVolumeCount = 7,
        kChecksumKind = 11,
        kProgressTotal = 17,
        kSplit = 19,
        kVolumeSize = 20,
        kSolid = 22,
        kSolidMethod = 23,
        kSolidParam0 = 24,
        kSolidParam1 = 25,
        kSolidBufferMode = 26,
        kSolidParam2 = 27,
        // IsReadOnly tests this cell together with id 39. With 28 set to 0 and 39 set to 1 the
        // archive still counts as read-only, so clearing one of them is not enough.
        kNoChangeInPlace = 28,
        kOptionWord = 30,
        kCodePage = 33,
        kOpenedWithNotice = 34,
        kOpenMode = 35,
        kChunkedRead = 37,
        kVerifyChecksums = 38,
        kNoChangeInPlace2 = 39,
        kEntryCount = 43,
        kSplitParts = 45,
        kCodePageChoice = 46,
        kSkipList = 47,
        kSolidBlocks = 48,
        kEntries = 49,
        kFormatRecord = 50,
    };

    // Checksum kinds of the entries' data (id 11).
    enum ChecksumKind : int32_t { kChecksumNone = 0, kChecksumByteSum = 1, kChecksumCrc16 = 2, kChecksumCrc32 = 3 };

    ArchiveInfo() = default;
    static ArchiveInfo FromProperty(const Property& record);

    void InitDefaults() override;

    const wchar_t* GetStepScript() const { return GetStringOrNull(kStepScript); }
    int64_t GetTotalOriginalSize() const { return GetInt64(kTotalOriginalSize, 0); }
    uint32_t SetTotalOriginalSize(int64_t size) { return SetInt64(kTotalOriginalSize, size); }
    int64_t GetTotalPackedSize() const { return GetInt64(kTotalPackedSize, 0); }
    uint32_t SetTotalPackedSize(int64_t size) { return SetInt64(kTotalPackedSize, size); }
    const wchar_t* GetComment() const { return GetStringOrNull(kComment); }
    uint32_t SetComment(const wchar_t* comment) { return SetString(kComment, comment); }
    // The fallback is 0xFFFFFFFF and not 0, so a count that was never set can be told from a
    // stored 0. Check for it before using the answer in arithmetic or as a loop limit.
    uint32_t GetVolumeCount() const { return GetUInt(kVolumeCount, 0xFFFFFFFFu); }
    uint32_t SetVolumeCount(uint32_t count) { return SetUInt(kVolumeCount, count); }
    int32_t GetChecksumKind() const { return GetInt(kChecksumKind, kChecksumNone); }
    int64_t GetProgressTotal() const { return GetInt64(kProgressTotal, 0); }
    uint32_t SetProgressTotal(int64_t total) { return SetInt64(kProgressTotal, total); }
    uint32_t IsSplit() const { return GetUInt(kSplit, 0); }
    uint32_t SetSplit(uint32_t split) { return SetBool(kSplit, split); }
    int64_t GetVolumeSize() const { return GetInt64(kVolumeSize, 0); }
    uint32_t SetVolumeSize(int64_t size) { return SetInt64(kVolumeSize, size); }
    uint32_t IsSolid() const { return GetUInt(kSolid, 0); }
    uint32_t SetSolid(uint32_t solid) { return SetBool(kSolid, solid); }
    const wchar_t* GetSolidMethod() const { return GetStringOrNull(kSolidMethod); }
    uint32_t SetSolidMethod(const wchar_t* name) { return SetString(kSolidMethod, name); }
    int32_t GetSolidParam0() const { return GetInt(kSolidParam0, 0); }
    uint32_t SetSolidParam0(int32_t value) { return SetInt(kSolidParam0, value); }
    int32_t GetSolidParam1() const { return GetInt(kSolidParam1, 0); }
    uint32_t SetSolidParam1(int32_t value) { return SetInt(kSolidParam1, value); }
    int32_t GetSolidBufferMode() const { return GetInt(kSolidBufferMode, 0); }
    uint32_t SetSolidBufferMode(int32_t value) { return SetInt(kSolidBufferMode, value); }
    int32_t GetSolidParam2() const { return GetInt(kSolidParam2, 0); }
    uint32_t SetSolidParam2(int32_t value) { return SetInt(kSolidParam2, value); }
    // Either flag keeps the archive from being changed in place.
    bool IsReadOnly() const { return GetInt(kNoChangeInPlace, 0) != 0 || GetInt(kNoChangeInPlace2, 0) != 0; }
    uint32_t GetOptionWord() const { return GetUInt(kOptionWord, 0); }
    uint32_t SetOptionWord(uint32_t word) { return SetUInt(kOptionWord, word); }
    uint32_t GetCodePage() const { return GetUInt(kCodePage, 0); }
    int32_t GetOpenedWithNotice() const { return GetInt(kOpenedWithNotice, 0); }
    uint32_t GetOpenMode() const { return GetUInt(kOpenMode, 0); }
    uint32_t SetOpenMode(uint32_t mode) { return SetBool(kOpenMode, mode); }
    int32_t GetChunkedRead() const { return GetInt(kChunkedRead, 0); }
    // The one number getter here with a fallback of 1: checksums are verified unless the cell is
    // explicitly set to 0.
    int32_t GetVerifyChecksums() const { return GetInt(kVerifyChecksums, 1); }
    // A stored number, separate from the length of the entry list that GetFileCount answers.
    // SetEntryCount changes this cell alone and adds no entries.
    uint32_t GetEntryCount() const { return GetUInt(kEntryCount, 0); }
    uint32_t SetEntryCount(uint32_t count) { return SetUInt(kEntryCount, count); }
    int32_t GetCodePageChoice() const { return GetInt(kCodePageChoice, 0); }
    uint32_t SetCodePageChoice(int32_t choice) { return SetInt(kCodePageChoice, choice); }

    // Create the record on first use, so the lists of a new archive always exist.
    FileInfoList GetFileList();
    BlockInfoList GetBlockList();
    // Not const, since GetFileList creates the list record when there is none; even asking for the
    // count can change a new archive.
    uint32_t GetFileCount() { return GetFileList().GetCount(); }

    // Const, unlike GetFileCount: it goes through the const GetPropertyArray and so also works on
    // a const archive.
    uint32_t GetSkipCount() const { return GetPropertyArray(kSkipList).GetCount(); }
    uint32_t AddSkip(uint32_t entryIndex);
    uint32_t IsSkipped(uint32_t entryIndex) const;
    // Counts the cells of a single record, whereas GetSkipCount counts the elements of an array.
    uint32_t GetSplitPartCount() const { return GetProperty(kSplitParts).GetCellCount(); }
};

}  // namespace Common::Helper
