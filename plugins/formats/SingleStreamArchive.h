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

#include "plugins/formats/NativeArchive.h"

#include "common/DeviceItemInfo.h"
#include "common/FileInfo.h"
#include "platform/FileAttributes.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

namespace Plugins::Formats {

inline constexpr const wchar_t* kSingleStreamReadScript = kReadScript;
inline constexpr const wchar_t* kSingleStreamWriteScript = L"[(010002)03]";

// One coded run of the file, as the entry's block lists it.
struct StreamRun {
    std::uint64_t start = 0;      // first byte of the coded data
    std::uint64_t length = 0;     // coded bytes
    std::uint64_t original = 0;   // decoded bytes (0 when the format keeps no size)
    std::uint32_t checksum = 0;
};

// The file name of a path, without its folders.
inline std::wstring LastPathPart(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Detection: the file starts with Size bytes that looks(head) takes for the
// format's and holds at least smallest bytes.
template <std::size_t Size, class Looks>
Base::ResultWord CheckFileStart(const Common::DeviceCallbackTable* table, std::uint64_t smallest, Looks&& looks)
{
    return LookAtFirstVolume(table, [&](const Common::DeviceHelper& device, std::uint32_t handle) -> Base::ResultWord {
        std::uint8_t head[Size] = {};
        const std::size_t got = ReadAt(device, handle, 0, head, Size);
        std::uint64_t fileSize = 0;
        const bool sized = Base::IsSuccess(device.GetSize(handle, &fileSize));
        return got == Size && looks(head) && sized && fileSize >= smallest ? 1 : kNotThisFormat;
    });
}

// A preset of a coded stream: the coder always takes the data through its buffer.
inline void AddPreset(Common::Helper::FormatInfo& info, std::int32_t number, const wchar_t* method,
                      std::int32_t level)
{
    AddPreset(info, number, method, level, 1);
}

class SingleStreamArchive : public NativeArchive {
public:
    virtual ~SingleStreamArchive() = default;

    Base::ResultWord Open(Common::RawHandle archive, Common::Format::OpenBlock* block)
    {
        if (!IsCompleteOpenBlock(archive, block))
            return Base::Result::BadArgument;
        Close();
        TakeOpenBlock(archive, block);
        if (!reading_)
            return OpenForWriting();

        archive_.SetString(Common::Helper::ArchiveInfo::kStepScript, kSingleStreamReadScript);
        if (!Base::IsSuccess(device_.GetSize(*volumeHandle_, &archiveSize_)))
            return kDamagedHeader;
        const Common::DeviceItemInfo item = device_.QueryItemInfo(*volumeHandle_);
        archiveName_ = item.name.c_str();
        archiveWriteTime_ = (item.mask & Common::DeviceInfoLastWriteTime) ? item.lastWriteTime : 0;
        // Extracting or testing opens the file again, in another instance,
        // with the list the listing made: the runs found then are taken as
        // they are, since finding them again decodes the whole file once more.
        if (TakeListedRuns())
            return 1;
        const Base::ResultWord scanned = ScanRuns();
        if (scanned == 1)
            KeepListing();
        return scanned;
    }

    Base::ResultWord Close()
    {
        ReleaseOpenBlock();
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
        // The one entry, once.
        return ReadEntryStep(step, archive_.GetFileList().GetCount(), 1,
                             [this](std::uint32_t) { return AddEntryRecord(); });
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
        return ReadSpaceFromPosition(amount, answer, [this](std::uint64_t position) -> std::uint64_t {
            for (const StreamRun& run : runs_) {
                if (position >= run.start && position < run.start + run.length)
                    return run.start + run.length - position;
            }
            return 0;
        });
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
    // Restores what ScanRuns sets beside the runs when the listed runs are
    // taken instead of scanning; false sends the open on to a scan.
    virtual bool OnListingTaken() { return true; }

    Base::ResultWord WriteBytes(const void* data, std::size_t count) { return WriteToDevice(data, count); }

    std::size_t ReadArchive(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const
    {
        return ReadAt(device_, *volumeHandle_, offset, buffer, count);
    }

    std::uint64_t archiveSize_ = 0;
    std::int64_t archiveWriteTime_ = 0;
    std::wstring archiveName_;
    std::vector<StreamRun> runs_;
    std::uint32_t runsWritten_ = 0;

private:
    // What the last scan of the module found, and the file it found it in.
    struct Listing {
        const std::type_info* format = nullptr;
        std::uint64_t size = 0;
        std::int64_t writeTime = 0;
        std::wstring name;
        std::vector<std::uint8_t> head;
        std::vector<std::uint8_t> tail;
        std::vector<StreamRun> runs;
    };
    static constexpr std::size_t kListingEnds = 64;

    // One per module: the instances of a format share it, each open on its own thread.
    static std::mutex& ListingLock()
    {
        static std::mutex lock;
        return lock;
    }
    static Listing& LastListing()
    {
        static Listing listing;
        return listing;
    }

    void ReadListingEnds(std::vector<std::uint8_t>& head, std::vector<std::uint8_t>& tail) const
    {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(archiveSize_, kListingEnds));
        head.resize(count);
        tail.resize(count);
        head.resize(ReadArchive(0, head.data(), count));
        tail.resize(ReadArchive(archiveSize_ - count, tail.data(), count));
    }

    void KeepListing()
    {
        Listing listing;
        listing.format = &typeid(*this);
        listing.size = archiveSize_;
        listing.writeTime = archiveWriteTime_;
        listing.name = archiveName_;
        ReadListingEnds(listing.head, listing.tail);
        listing.runs = runs_;
        const std::lock_guard<std::mutex> guard(ListingLock());
        LastListing() = std::move(listing);
    }

    // The runs of the last scan, when the file is the one scanned (same name,
    // size, time and bytes at both ends) and the archive record opened holds
    // the one entry that scan listed, block for block.
    bool TakeListedRuns()
    {
        if (archive_.IsEmpty())
            return false;
        Common::Helper::FileInfoList entries = archive_.GetFileList();
        if (entries.IsEmpty() || entries.GetCount() != 1)
            return false;
        Common::Helper::FileInfo entry = entries.GetAt(0);
        if (entry.IsEmpty())
            return false;
        Common::Helper::BlockInfoList blocks = entry.GetBlockList();
        if (blocks.IsEmpty())
            return false;
        std::vector<StreamRun> runs;
        {
            const std::lock_guard<std::mutex> guard(ListingLock());
            const Listing& listed = LastListing();
            if (listed.format != &typeid(*this) || listed.size != archiveSize_ ||
                listed.writeTime != archiveWriteTime_ || listed.name != archiveName_ ||
                blocks.GetCount() != listed.runs.size())
                return false;
            std::vector<std::uint8_t> head;
            std::vector<std::uint8_t> tail;
            ReadListingEnds(head, tail);
            if (head != listed.head || tail != listed.tail)
                return false;
            runs = listed.runs;
        }
        for (std::uint32_t index = 0; index < blocks.GetCount(); ++index) {
            const Common::Helper::BlockInfo block = blocks.GetAt(index);
            const StreamRun& run = runs[index];
            if (block.IsEmpty() || block.GetDataPosition() != static_cast<std::int64_t>(run.start) ||
                block.GetPackedSize() != static_cast<std::int64_t>(run.length) ||
                block.GetOriginalSize() != static_cast<std::int64_t>(run.original) ||
                block.GetChecksum() != run.checksum)
                return false;
        }
        runs_ = std::move(runs);
        if (OnListingTaken())
            return true;
        runs_.clear();
        return false;
    }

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
