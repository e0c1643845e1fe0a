#pragma once

// What the formats of one compressed stream (gzip, bzip2) share: one entry,
// whose data are one or more coded runs in a single file (a member each),
// the open block kept for reading or writing, the reads the engine makes
// bounded to the run it is in, and the member framing written around the
// data the engine codes. A format supplies detection, the scan of its runs
// and the bytes in front of and behind each run it writes.
//
// Writing runs the script "[(010002)03]": step 01 comes before each block of
// the entry's data (one run per block), 00 is the block's data, step 02 comes
// after it. Step 03 writes nothing: when the last block's group ends, the
// engine skips every closing bracket right behind it, so without a step
// between ")" and "]" the entry's loop would never be closed and the engine
// would count nothing written.

#include "common/ArchiveInfo.h"
#include "common/DeviceHelper.h"
#include "common/DeviceItemInfo.h"
#include "common/FileInfo.h"
#include "common/FormatInfo.h"
#include "common/FormatModule.h"
#include "common/OpenBlock.h"
#include "platform/FileAttributes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Plugins::Formats {

inline constexpr const wchar_t* kSingleStreamReadScript = L"[01]";
inline constexpr const wchar_t* kSingleStreamWriteScript = L"[(010002)03]";

// Engine words.
inline constexpr Base::ResultWord kEntryRead = 0x2000501;
inline constexpr Base::ResultWord kLoopEnds = 0x301;
inline constexpr Base::ResultWord kDamagedHeader = 0x2000200;
inline constexpr Base::ResultWord kNotThisFormat = 0x2000E00;
inline constexpr Base::ResultWord kVolumeNotFound = 0x2000D00;

// One coded run of the file, as the entry's block lists it.
struct StreamRun {
    std::uint64_t start = 0;      // first byte of the coded data
    std::uint64_t length = 0;     // coded bytes
    std::uint64_t original = 0;   // decoded bytes (0 when the format keeps no size)
    std::uint32_t checksum = 0;
};

// Reads up to count bytes at the offset; answers how many came.
inline std::size_t ReadAt(const Common::DeviceHelper& device, std::uint32_t handle, std::uint64_t offset,
                          std::uint8_t* buffer, std::size_t count)
{
    if (!Base::IsSuccess(device.Seek(handle, offset, 0, nullptr)))
        return 0;
    std::size_t got = 0;
    while (got < count) {
        std::uint32_t done = 0;
        const Base::ResultWord read = device.Read(handle, buffer + got, static_cast<std::uint32_t>(count - got), &done);
        if (!Base::IsSuccess(read) || done == 0)
            break;
        got += done;
    }
    return got;
}

// The file name of a path, without its folders.
inline std::wstring LastPathPart(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A preset of the format. The level goes where the engine takes a level
// from (id 6, handed to the coder as its compress option 2); id 3 keeps it
// too, for readers of the preset list that look there.
inline void AddPreset(Common::Helper::FormatInfo& info, std::int32_t number, const wchar_t* method,
                      std::int32_t level)
{
    Common::Helper::FormatPreset preset;
    preset.Create();
    preset.SetInt(Common::Helper::FormatPreset::kNumber, number);
    preset.SetString(Common::Helper::FormatPreset::kMethodName, method);
    preset.SetInt(Common::Helper::FormatPreset::kCoderParam0, level);
    preset.SetInt(Common::Helper::FormatPreset::kCoderParam2, level);
    preset.SetInt(Common::Helper::FormatPreset::kBufferMode, 1);
    info.GetPropertyArray(Common::Helper::FormatInfo::kPresets).Append(preset);
}

class SingleStreamArchive {
public:
    virtual ~SingleStreamArchive() = default;

    Common::Helper::FormatInfo& Info() { return info_; }
    void SetCodePage(std::uint32_t codePage) { codePage_ = codePage; }
    std::uint32_t GetCodePage() const { return codePage_; }

    Base::ResultWord Open(Common::RawHandle archive, Common::Format::OpenBlock* block)
    {
        if (!archive || !block || !block->device || !block->volumeItem || !block->volumeHandle)
            return Base::Result::BadArgument;
        Close();
        archive_.Attach(archive);
        device_.SetTable(*block->device);
        volumeItem_ = block->volumeItem;
        volumeHandle_ = block->volumeHandle;
        reading_ = block->forReading != 0;
        block->sink = IgnoreEvent;
        block->sinkContext = this;
        opened_ = true;
        if (!reading_)
            return OpenForWriting();

        archive_.SetString(Common::Helper::ArchiveInfo::kStepScript, kSingleStreamReadScript);
        if (!Base::IsSuccess(device_.GetSize(*volumeHandle_, &archiveSize_)))
            return kDamagedHeader;
        const Common::DeviceItemInfo item = device_.QueryItemInfo(*volumeHandle_);
        archiveName_ = item.name.c_str();
        archiveWriteTime_ = (item.mask & Common::DeviceInfoLastWriteTime) ? item.lastWriteTime : 0;
        return ScanRuns();
    }

    Base::ResultWord Close()
    {
        archive_.Reset();
        device_.SetTable(Common::DeviceCallbackTable());
        volumeItem_ = nullptr;
        volumeHandle_ = nullptr;
        opened_ = false;
        archiveSize_ = 0;
        archiveWriteTime_ = 0;
        archiveName_.clear();
        runs_.clear();
        runsWritten_ = 0;
        OnClose();
        return 1;
    }

    Base::ResultWord ReadHeader(std::uint32_t step, std::uint32_t)
    {
        if (!opened_ || !reading_)
            return Base::Result::NotInitialised;
        if (step != 1)
            return 1;
        if (archive_.GetFileList().GetCount() != 0)
            return kLoopEnds;
        const Base::ResultWord added = AddEntryRecord();
        return Base::IsSuccess(added) ? kEntryRead : added;
    }

    Base::ResultWord WriteHeader(std::uint32_t step, std::uint32_t index)
    {
        if (!opened_ || reading_)
            return Base::Result::NotInitialised;
        Common::Helper::FileInfo entry = archive_.GetFileList().GetAt(index);
        if (entry.IsEmpty())
            return Base::Result::BadArgument;
        if (archive_.IsSkipped(index))
            return 1;
        if (step == 1)
            return WriteRunHeader(entry, runsWritten_++);
        if (step == 2 && runsWritten_ != 0) {
            const std::uint32_t run = runsWritten_ - 1;
            Common::Helper::BlockInfo block = entry.GetBlockList().GetAt(run);
            StreamRun written;
            if (!block.IsEmpty()) {
                written.length = static_cast<std::uint64_t>(std::max<std::int64_t>(block.GetPackedSize(), 0));
                written.original = static_cast<std::uint64_t>(std::max<std::int64_t>(block.GetOriginalSize(), 0));
                written.checksum = block.GetChecksum();
            }
            // The engine moves no data for an empty entry: the format writes a stream of nothing.
            const bool empty = entry.IsFolder() || entry.GetOriginalSize() == 0;
            return WriteRunTrailer(entry, run, written, empty);
        }
        return 1;
    }

    Base::ResultWord SeekRealDataOffset(std::uint32_t index)
    {
        if (!opened_ || !reading_)
            return Base::Result::NotInitialised;
        Common::Helper::FileInfo entry = archive_.GetFileList().GetAt(index);
        if (entry.IsEmpty() || runs_.empty())
            return Base::Result::BadArgument;
        Common::Helper::BlockInfo block = entry.GetBlockList().GetAt(0);
        if (block.IsEmpty())
            return Base::Result::BadArgument;
        block.SetDataPosition(static_cast<std::int64_t>(runs_[0].start));
        block.SetVolume(static_cast<std::int32_t>(*volumeItem_));
        return device_.Seek(*volumeHandle_, runs_[0].start, 0, nullptr);
    }

    // The engine reads no further than the end of the run it is in, so the
    // framing between members never reaches the coder.
    Base::ResultWord GetReadSpace(std::uint64_t amount, std::uint64_t* answer)
    {
        if (!answer)
            return Base::Result::BadArgument;
        *answer = 0;
        if (!opened_)
            return Base::Result::NotInitialised;
        std::uint64_t position = 0;
        if (!Base::IsSuccess(device_.GetPosition(*volumeHandle_, &position))) {
            *answer = amount;
            return 1;
        }
        for (const StreamRun& run : runs_) {
            if (position >= run.start && position < run.start + run.length) {
                *answer = std::min(amount, run.start + run.length - position);
                break;
            }
        }
        return 1;
    }

    Base::ResultWord GetWriteSpace(Common::Format::WriteSpaceAnswer* answer)
    {
        if (!answer)
            return Base::Result::BadArgument;
        answer->reserved = 0;
        // One file, never split.
        answer->freeBytes = 0x7FFFFFFFFFFFFFFFull;
        return 1;
    }

    Base::ResultWord RequestOpenDisk(std::uint32_t volume)
    {
        if (!opened_)
            return Base::Result::NotInitialised;
        if (volume != 0)
            return kVolumeNotFound;
        // The engine may have closed it already: open it again.
        device_.Close(*volumeHandle_);
        std::uint32_t handle = 0;
        if (!Base::IsSuccess(device_.Open(0, 1, &handle)))
            return kVolumeNotFound;
        *volumeHandle_ = handle;
        *volumeItem_ = 0;
        return device_.Seek(*volumeHandle_, 0, 0, nullptr);
    }

    const std::vector<StreamRun>& Runs() const { return runs_; }

protected:
    // Reading: fills runs_ (at least one) or answers why the file is refused.
    virtual Base::ResultWord ScanRuns() = 0;
    // The entry's name, method, time; the base adds one block per run.
    virtual void DescribeEntry(Common::Helper::FileInfo& entry) = 0;
    // Writing: the framing in front of and behind run n of the entry.
    virtual Base::ResultWord WriteRunHeader(const Common::Helper::FileInfo& entry, std::uint32_t run) = 0;
    virtual Base::ResultWord WriteRunTrailer(const Common::Helper::FileInfo& entry, std::uint32_t run,
                                             const StreamRun& written, bool empty) = 0;
    virtual std::int32_t WriteChecksumKind() const = 0;
    virtual void OnClose() {}

    Base::ResultWord WriteBytes(const void* data, std::size_t count)
    {
        std::uint32_t done = 0;
        return count ? device_.Write(*volumeHandle_, data, static_cast<std::uint32_t>(count), &done) : 1;
    }

    std::size_t ReadArchive(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const
    {
        return ReadAt(device_, *volumeHandle_, offset, buffer, count);
    }

    Common::Helper::FormatInfo info_;
    std::uint32_t codePage_ = 0;
    Common::Helper::ArchiveInfo archive_;
    Common::DeviceHelper device_;
    std::uint32_t* volumeItem_ = nullptr;
    std::uint32_t* volumeHandle_ = nullptr;
    bool opened_ = false;
    bool reading_ = true;
    std::uint64_t archiveSize_ = 0;
    std::int64_t archiveWriteTime_ = 0;
    std::wstring archiveName_;
    std::vector<StreamRun> runs_;
    std::uint32_t runsWritten_ = 0;

private:
    static Base::ResultWord __cdecl IgnoreEvent(std::uint32_t, void*, void*) { return Base::Result::NotHandled; }

    Base::ResultWord OpenForWriting()
    {
        // One file holds one entry with data.
        Common::Helper::FileInfoList entries = archive_.GetFileList();
        if (entries.GetCount() != 1 || entries.GetAt(0).IsFolder())
            return Base::Result::NotAllowed;
        runsWritten_ = 0;
        archive_.SetString(Common::Helper::ArchiveInfo::kStepScript, kSingleStreamWriteScript);
        archive_.SetInt(Common::Helper::ArchiveInfo::kChecksumKind, WriteChecksumKind());
        return 1;
    }

    Base::ResultWord AddEntryRecord()
    {
        Common::Helper::FileInfo entry;
        entry.Create();
        entry.SetDataLocator(static_cast<std::int64_t>(runs_.front().start));
        entry.SetStartVolume(0);
        entry.SetBufferMode(1);
        entry.SetAttributes(Base::FileAttributes::Archive);
        entry.SetEntryIndex(0);
        entry.SetNameEncoding(1);
        DescribeEntry(entry);
        for (const StreamRun& run : runs_) {
            Common::Helper::BlockInfo block;
            block.Create();
            block.SetPackedSize(static_cast<std::int64_t>(run.length));
            block.SetOriginalSize(static_cast<std::int64_t>(run.original));
            block.SetDataPosition(static_cast<std::int64_t>(run.start));
            block.SetVolume(0);
            block.SetChecksum(run.checksum);
            entry.GetBlockList().Add(block);
        }
        return archive_.GetFileList().Add(entry);
    }
};

}  // namespace Plugins::Formats
