#pragma once

// One instance of the ZIP format as the engine drives it: detection, the
// directory read into entry records step by step, the position of each
// entry's data, volume changes, the rebuild of a damaged directory, and the
// headers of a new archive written around the data the engine produces.

#include "plugins/formats/Zip/ZipDirectory.h"

#include "plugins/formats/NativeArchive.h"
#include "plugins/formats/RepeatedValues.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Zip {

// The step scripts: reading takes one entry per pass; writing puts the local
// header, the data blocks, the trailer and then the directory.
using Plugins::Formats::kReadScript;
inline constexpr const wchar_t* kWriteScript = L"[01(00)02]03";
inline constexpr const wchar_t* kWriteEmptyScript = L"03";

// The smallest volume a split set is written in (as Info-ZIP's zip allows).
inline constexpr std::uint64_t kMinVolumeSize = 0x10000;

enum Step : std::uint32_t { kStepEntry = 1, kStepAfterData = 2, kStepDirectory = 3 };

// Engine words.
using Plugins::Formats::kEntryRead;
using Plugins::Formats::kIntegrityFailed;
using Plugins::Formats::kLoopEnds;
using Plugins::Formats::kVolumeNotFound;

// Method numbers and the coder names the engine looks them up by.
const wchar_t* MethodName(std::uint16_t method);
// 0xFFFF when the name names no method this format can store.
std::uint16_t MethodNumber(const wchar_t* name);

// The description of the format, filled once per instance.
void DescribeFormat(Common::Helper::FormatInfo& info);

// Reads bounded to the volume open now and the buffered headers are the shared code.
class ZipArchive : public Plugins::Formats::BufferedNativeArchive {
public:
    ZipArchive();

    Base::ResultWord CheckHeader(const Common::DeviceCallbackTable* device, std::uint32_t firstTry,
                                 std::uint32_t window);
    Base::ResultWord Open(Common::RawHandle archive, Common::Format::OpenBlock* block);
    Base::ResultWord Close();
    Base::ResultWord ReadHeader(std::uint32_t step, std::uint32_t entry);
    Base::ResultWord WriteHeader(std::uint32_t step, std::uint32_t entry);
    Base::ResultWord Restore();
    Base::ResultWord SeekRealDataOffset(std::uint32_t entry);
    Base::ResultWord GetWriteSpace(Common::Format::WriteSpaceAnswer* answer);
    Base::ResultWord RequestOpenDisk(std::uint32_t volume);
    Base::ResultWord RequestNewDisk(std::uint32_t volume);

    // The directory as read by the last open, for tests.
    const ZipDirectory& Directory() const { return directory_; }

private:
    struct WrittenEntry {
        std::uint32_t index = 0;
        std::uint32_t disk = 0;
        std::uint64_t localOffset = 0;  // in its volume
        std::uint16_t versionNeeded = 0;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t dosTime = 0;
        std::uint32_t crc = 0;
        std::uint64_t packedSize = 0;
        std::uint64_t originalSize = 0;
        std::uint32_t externalAttributes = 0;
        bool zip64Local = false;
        bool storesCrc = true;          // AE-2 entries keep no CRC
        bool sizesInHeader = false;     // the local header already holds CRC and sizes
        std::uint32_t framingLength = 0;  // bytes the format puts in front of the coder's stream
        std::string name;
        std::string comment;
        std::vector<std::uint8_t> extra;  // fields shared by local and central header
    };

    std::uint32_t EffectiveCodePage() const;
    Base::ResultWord AddEntryRecord(const ZipEntry& entry, std::uint32_t index);
    std::uint32_t ItemOfDisk(std::uint32_t disk) const;
    // The volumes of a split set in disk order: the last is name.zip (item 0)
    // when the set was opened by that name, else the items follow the disks.
    std::uint32_t LastItem() const;
    std::uint32_t NextItem(std::uint32_t item) const;
    bool FindLastDisk();
    Base::ResultWord ReadAcross(std::uint32_t item, std::uint64_t offset, std::uint8_t* buffer, std::size_t count);

    Base::ResultWord WriteLocalHeader(std::uint32_t index);
    Base::ResultWord FinishEntry(std::uint32_t index);
    Base::ResultWord WriteDirectory();
    Base::ResultWord EnsureRoom(std::uint64_t bytes);
    // Entry data the format writes itself (an authentication code): cut at the volume end.
    Base::ResultWord WriteData(const void* data, std::size_t count);
    Base::ResultWord BeginVolume(std::uint32_t item);
    Base::ResultWord PatchAt(std::uint32_t disk, std::uint64_t offset, const void* data, std::uint32_t count);
    std::uint64_t CurrentPosition();

    // The open archive.
    bool directoryRead_ = false;
    bool openedAtFirstDisk_ = false;  // opened by name.z01, the set's last volume found after it
    ZipDirectory directory_;
    // Cells of the values the entries read so far repeat: of entry records
    // and of their blocks.
    Plugins::Formats::RepeatedValues entryValues_;
    Plugins::Formats::RepeatedValues blockValues_;

    // Writing.
    std::vector<WrittenEntry> written_;
    std::uint32_t disk_ = 0;
    bool canSeek_ = false;
    // A split set is written as name.z01, name.z02 ... with the directory in
    // name.zip, the item the engine created first: its handle waits here.
    bool volumesBegun_ = false;
    bool finalHeld_ = false;
    std::uint32_t finalHandle_ = 0;
};

}  // namespace Zip
