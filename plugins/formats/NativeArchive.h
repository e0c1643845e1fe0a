#pragma once

// What the archive class of every native format library shares: the format
// record and code page the export layer asks for, the open block kept while
// an archive is open (the engine's archive record, the device, the current
// volume), the reading step that hands the engine one entry per pass, and
// the answers a format of one unsplit file gives: reads bounded to the
// volume open now, unlimited room to write, volume 0 only. A format that
// answers one of these its own way declares it again in its class.

#include "common/ArchiveInfo.h"
#include "common/Device.h"
#include "common/DeviceHelper.h"
#include "common/FormatInfo.h"
#include "common/FormatModule.h"
#include "common/OpenBlock.h"
#include "common/VolumeReadSpace.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Plugins::Formats {

// Reading takes one entry per pass of step 01.
inline constexpr const wchar_t* kReadScript = L"[01]";

// Engine words.
inline constexpr Base::ResultWord kEntryRead = 0x2000501;
inline constexpr Base::ResultWord kLoopEnds = 0x301;
inline constexpr Base::ResultWord kIntegrityFailed = 0x2000000;
inline constexpr Base::ResultWord kDamagedHeader = 0x2000200;
inline constexpr Base::ResultWord kUnsupported = 0x2000600;
inline constexpr Base::ResultWord kVolumeNotFound = 0x2000D00;
inline constexpr Base::ResultWord kNotThisFormat = 0x2000E00;

// Room to write in a file that is never split.
inline constexpr std::uint64_t kUnlimitedSpace = 0x7FFFFFFFFFFFFFFFull;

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

// Detection: opens the first volume, answers what look(device, handle) makes
// of it, and closes it again. A volume that does not open answers why.
template <class Look>
Base::ResultWord LookAtFirstVolume(const Common::DeviceCallbackTable* table, Look&& look)
{
    if (!table)
        return Base::Result::BadArgument;
    Common::DeviceHelper device(*table);
    std::uint32_t handle = 0;
    const Base::ResultWord opened = device.Open(0, Common::DeviceOpenRead, &handle);
    if (!Base::IsSuccess(opened))
        return opened;
    const Base::ResultWord answer = look(static_cast<const Common::DeviceHelper&>(device), handle);
    device.Close(handle);
    return answer;
}

// The fields every format record starts with: one format, number 0, of kind 0.
inline void BeginFormatInfo(Common::Helper::FormatInfo& info, const wchar_t* name, const wchar_t* displayName,
                            const wchar_t* extensions)
{
    using Common::Helper::FormatInfo;
    info.Create();
    info.SetInt(FormatInfo::kNumber, 0);
    info.SetString(FormatInfo::kName, name);
    info.SetInt(FormatInfo::kKind, 0);
    info.SetString(FormatInfo::kDisplayName, displayName);
    info.SetString(FormatInfo::kExtensions, extensions);
}

// A preset of the format. The level goes where the engine takes a level
// from (id 6, handed to the coder as its compress option 2); id 3 keeps it
// too, for readers of the preset list that look there.
inline void AddPreset(Common::Helper::FormatInfo& info, std::int32_t number, const wchar_t* method,
                      std::int32_t level, std::int32_t bufferMode)
{
    Common::Helper::FormatPreset preset;
    preset.Create();
    preset.SetInt(Common::Helper::FormatPreset::kNumber, number);
    preset.SetString(Common::Helper::FormatPreset::kMethodName, method);
    preset.SetInt(Common::Helper::FormatPreset::kCoderParam0, level);
    preset.SetInt(Common::Helper::FormatPreset::kCoderParam2, level);
    preset.SetInt(Common::Helper::FormatPreset::kBufferMode, bufferMode);
    info.GetPropertyArray(Common::Helper::FormatInfo::kPresets).Append(preset);
}

// An encryption the format can write, by the engine's crypt type.
inline void AddCryptMethod(Common::Helper::FormatInfo& info, std::int32_t cryptType)
{
    Common::Helper::CryptInfo crypt;
    crypt.Create();
    crypt.SetType(cryptType);
    info.GetPropertyArray(Common::Helper::FormatInfo::kCryptMethods).Append(crypt);
}

class NativeArchive {
public:
    Common::Helper::FormatInfo& Info() { return info_; }
    void SetCodePage(std::uint32_t codePage) { codePage_ = codePage; }
    std::uint32_t GetCodePage() const { return codePage_; }

    // What is left of the volume open now.
    Base::ResultWord GetReadSpace(std::uint64_t amount, std::uint64_t* answer)
    {
        if (!answer)
            return Base::Result::BadArgument;
        *answer = 0;
        if (!opened_)
            return Base::Result::NotInitialised;
        return Common::VolumeReadSpace(device_, *volumeHandle_, amount, *answer);
    }

    // One file, never split.
    Base::ResultWord GetWriteSpace(Common::Format::WriteSpaceAnswer* answer)
    {
        return AnswerWriteSpace(answer, kUnlimitedSpace);
    }

    // One file: only volume 0, read again from its start.
    Base::ResultWord RequestOpenDisk(std::uint32_t volume)
    {
        if (!opened_)
            return Base::Result::NotInitialised;
        if (volume != 0)
            return kVolumeNotFound;
        const Base::ResultWord reopened = ReopenVolume(0);
        if (!Base::IsSuccess(reopened))
            return reopened;
        return device_.Seek(*volumeHandle_, 0, 0, nullptr);
    }

protected:
    NativeArchive() = default;
    ~NativeArchive() = default;

    static bool IsCompleteOpenBlock(Common::RawHandle archive, const Common::Format::OpenBlock* block)
    {
        return archive && block && block->device && block->volumeItem && block->volumeHandle;
    }

    // Keeps what the open block hands over (see IsCompleteOpenBlock) and
    // answers the engine's events with "not handled".
    void TakeOpenBlock(Common::RawHandle archive, Common::Format::OpenBlock* block)
    {
        archive_.Attach(archive);
        device_.SetTable(*block->device);
        volumeItem_ = block->volumeItem;
        volumeHandle_ = block->volumeHandle;
        blockCodePage_ = block->codePage;
        reading_ = block->forReading != 0;
        block->sink = IgnoreEvent;
        block->sinkContext = this;
        opened_ = true;
    }

    void ReleaseOpenBlock()
    {
        archive_.Reset();
        device_.SetTable(Common::DeviceCallbackTable());
        volumeItem_ = nullptr;
        volumeHandle_ = nullptr;
        opened_ = false;
    }

    // The reading step: entry `next` of `count` goes to the engine through add(next).
    template <class AddEntry>
    Base::ResultWord ReadEntryStep(std::uint32_t step, std::size_t next, std::size_t count, AddEntry&& add)
    {
        if (!opened_ || !reading_)
            return Base::Result::NotInitialised;
        if (step != 1)
            return 1;
        if (next >= count)
            return kLoopEnds;
        const Base::ResultWord added = add(static_cast<std::uint32_t>(next));
        return Base::IsSuccess(added) ? kEntryRead : added;
    }

    // Makes item the volume open now. The engine may have closed the handle
    // already, so it is opened again even when the item is the current one.
    Base::ResultWord ReopenVolume(std::uint32_t item)
    {
        device_.Close(*volumeHandle_);
        std::uint32_t handle = 0;
        if (!Base::IsSuccess(device_.Open(item, Common::DeviceOpenRead, &handle)))
            return kVolumeNotFound;
        *volumeHandle_ = handle;
        *volumeItem_ = item;
        return 1;
    }

    Base::ResultWord SwitchVolume(std::uint32_t item) { return *volumeItem_ == item ? 1 : ReopenVolume(item); }

    // A read space bounded by what left(position) says is left from the
    // device's position; all of amount when the device does not tell it.
    template <class Left>
    Base::ResultWord ReadSpaceFromPosition(std::uint64_t amount, std::uint64_t* answer, Left&& left)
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
        *answer = std::min<std::uint64_t>(amount, left(position));
        return 1;
    }

    static Base::ResultWord AnswerWriteSpace(Common::Format::WriteSpaceAnswer* answer, std::uint64_t freeBytes)
    {
        if (!answer)
            return Base::Result::BadArgument;
        answer->reserved = 0;
        answer->freeBytes = freeBytes;
        return 1;
    }

    // Bytes straight to the volume open now, unbuffered.
    Base::ResultWord WriteToDevice(const void* data, std::size_t count)
    {
        std::uint32_t done = 0;
        return count ? device_.Write(*volumeHandle_, data, static_cast<std::uint32_t>(count), &done) : 1;
    }

    Common::Helper::FormatInfo info_;
    std::uint32_t codePage_ = 0;

    // The open archive.
    Common::Helper::ArchiveInfo archive_;
    Common::DeviceHelper device_;
    std::uint32_t* volumeItem_ = nullptr;
    std::uint32_t* volumeHandle_ = nullptr;
    std::uint32_t blockCodePage_ = 0;
    bool opened_ = false;
    bool reading_ = true;

private:
    static Base::ResultWord __cdecl IgnoreEvent(std::uint32_t, void*, void*) { return Base::Result::NotHandled; }
};

// A format that writes records of its own, maybe across the volumes of a
// split set. Records gather in a buffer that goes out before the engine
// writes data, before a seek and at the end, so folders and empty entries
// cost no device call each.
class BufferedNativeArchive : public NativeArchive {
protected:
    BufferedNativeArchive() = default;
    ~BufferedNativeArchive() = default;

    Base::ResultWord WriteBytes(const void* data, std::size_t count)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        pending_.insert(pending_.end(), bytes, bytes + count);
        position_ += count;
        return pending_.size() >= kFlushThreshold ? Flush() : 1;
    }

    // Sends out what waits; it is gone even when the device refuses it.
    Base::ResultWord Flush()
    {
        const std::uint8_t* bytes = pending_.data();
        std::size_t count = pending_.size();
        while (count) {
            const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::size_t>(count, 0x100000));
            std::uint32_t done = 0;
            const Base::ResultWord result = device_.Write(*volumeHandle_, bytes, piece, &done);
            if (!Base::IsSuccess(result)) {
                pending_.clear();
                return result;
            }
            bytes += piece;
            count -= piece;
        }
        pending_.clear();
        return 1;
    }

    bool Splitting() const { return volumeSize_ != 0; }

    std::vector<std::uint8_t> pending_;
    std::uint64_t position_ = 0;    // in the current volume
    std::uint64_t volumeSize_ = 0;  // 0 when the archive is not split

private:
    static constexpr std::size_t kFlushThreshold = 0x10000;
};

}  // namespace Plugins::Formats
