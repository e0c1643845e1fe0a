#pragma once

// Extraction and testing of an archive's marked entries. The work space
// builds an ExtractJob, constructs the extractor its archive needs (a
// NormalExtractor, or a SolidExtractor for a solid archive), prepares it and
// runs it once. Testing is extraction into the discard device, so one road
// serves both. Each entry goes to the output device its record is bound to
// (FileInfo id 40); its data is decoded through a data converter, checked
// against the block checksums and the cipher's trailer, and stamped with the
// entry's attributes and times.
//
// An entry that fails (damaged data, a bad checksum or trailer, a password
// given up) leaves nothing behind: before its output item is closed the
// device is told to drop it (DiscardOutputItem), and a device that writes
// files keeps whatever file the user had at that path.
//
// An external format plug-in extracts on a thread of its own; ExtractExternal
// and TestExternal answer its device calls there, one at a time, while the
// job thread waits for the run to end.

#include "common/ArchiveInfo.h"
#include "common/DeviceHelper.h"
#include "common/FileInfo.h"
#include "common/FormatObject.h"
#include "crypto/DeCryptor.h"
#include "engine/EngineResults.h"
#include "engine/FromNormalDataConverter.h"
#include "engine/Worker.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Common::Coder {
class Collection;
}

namespace srnd {

class EventIntfOrigin;

// The reserved hook of an output device carries two notices, both for an open
// output item: (handle, size low, size high) announces the size the item will
// have; (handle, kDiscardItemWord, kDiscardItemWord) says the item failed and
// must not stay, nor replace what was at its place before. A device that does
// not take part answers 256 (not handled), which the jobs take as success.
inline constexpr std::uint32_t kDiscardItemWord = 0xFFFFFFFFu;
inline constexpr ResultWord kDeviceNotHandled = 256;

namespace Result {
inline constexpr ResultWord NothingExtracted = 0x2000900;  // no marked entry was done
}

// Tells the output device to drop the open item; see kDiscardItemWord.
ResultWord DiscardOutputItem(const Common::DeviceHelper& device, std::uint32_t handle);

// What the work space hands an extractor. Copying shares the archive record
// and the format object.
struct ExtractJob {
    Common::Helper::ArchiveInfo archive;
    Common::Format::Object format;
    Common::DeviceHelper* inputDevice = nullptr;
    Common::DeviceHelper* outputDevice = nullptr;
    std::uint32_t* inputItem = nullptr;
    std::uint32_t* inputHandle = nullptr;
    std::uint32_t markedCount = 0;
    EventIntfOrigin* origin = nullptr;
    Common::Coder::Collection* coders = nullptr;
};

class Extractor : public Worker {
public:
    // VerifyCrypt modes.
    static constexpr std::uint32_t kVerifyPassword = 1;
    static constexpr std::uint32_t kVerifyTrailer = 2;

    Extractor() = default;
    ~Extractor() override;

    // Open, ExtractAll, Close; 0xe00 unless prepared.
    ResultWord Run() override;
    virtual ResultWord Open() { return Result::Success; }
    virtual ResultWord ExtractAll() { return Result::Success; }
    virtual ResultWord Close() { return Result::Success; }
    virtual ResultWord OnPrepare() { return Result::Success; }
    virtual void OnReset() {}

    // 0x200 when a required field of the job is empty; else the job is copied
    // and OnPrepare decides whether the extractor is ready.
    ResultWord Prepare(const ExtractJob& record);
    ResultWord Reset();

    // By the current entry's crypt type (FileInfo id 33).
    ResultWord CreateDecryptor();
    // Mode 1 asks for the password until the decryptor accepts it; mode 2
    // checks the authentication trailer of AES and LEA entries.
    ResultWord VerifyCrypt(std::uint32_t mode);
    // Creates the output item of an entry of the current entry's name.
    ResultWord CreateOutput(std::uint32_t entryIndex);
    // Gives the open output item the attributes and times of list entry i.
    ResultWord ApplyEntryInfo(std::uint32_t listPosition);

    // The plug-in of an external format extracts (or tests) on its own
    // thread; these take its device calls on the job thread.
    ResultWord ExtractExternal();
    ResultWord TestExternal();

    bool IsPrepared() const { return prepared != 0; }
    const ExtractJob& GetJob() const { return job; }

protected:
    ResultWord RaiseItemBegin(std::uint32_t item, std::uint32_t kind);
    ResultWord RaiseItemEnd(std::uint32_t item, std::uint32_t kind, ResultWord result);
    ResultWord RaiseItemResult(std::uint32_t item, ResultWord result);
    // Done is held to the total, so a bar never passes its end.
    ResultWord RaiseProgress(std::uint32_t kind, std::uint64_t done, std::uint64_t total);
    ResultWord RequestText(std::uint32_t attempt, std::uint32_t item, const wchar_t** text);
    // The output device's Create for entry `item`. While another program
    // holds the file (0x1000600) the caller is asked through an entry-level
    // Error, and the item is created again as long as it answers retry; a
    // stop answer (0xf00) becomes the result. Once asked, the failure is
    // reported (inUseReported) and is not raised a second time.
    ResultWord CreateItem(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t item);
    // The stop code a device or the user left in the run state of the job's
    // events (0 when none): the job ends with it after the current entry.
    ResultWord StopRequested() const;
    // Closes the open output item; a failed entry's item is dropped first.
    // Answers the device's close, which is where a staged file is put in place.
    ResultWord CloseOutputItem(bool failed);
    bool IsNativeFormat() const;
    static std::uint32_t ItemKind(const Common::Helper::FileInfo& entry);

    ExtractJob job;
    Common::Helper::FileInfoList entries;
    Common::Helper::FileInfo entry;
    Common::Helper::BlockInfoList blocks;
    Common::Helper::BlockInfo block;
    std::uint32_t blockNumber = 0;
    std::int32_t entryIndex = 0;
    std::int32_t createIndex = 0;
    std::uint32_t outputHandle = 0;
    std::uint32_t prepared = 0;
    std::unique_ptr<Common::DeCryptor> decryptor;
    std::uint32_t itemBegun = 0;
    bool outputOpen = false;
    bool inUseReported = false;
};

class NormalExtractor : public Extractor {
public:
    NormalExtractor() = default;
    ~NormalExtractor() override;

    ResultWord Open() override;
    ResultWord ExtractAll() override;
    ResultWord Close() override;

    virtual ResultWord BeginEntry();
    virtual ResultWord ExtractEntry();
    virtual ResultWord EndEntry();

protected:
    // Folders and entries without data: created and stamped.
    ResultWord CreateOnly(std::uint32_t listPosition, std::uint32_t kind, std::uint32_t& ok);
    // Writing a folder's files changes its time: folders are stamped again
    // once everything is written.
    void StampFolders();

    std::uint64_t entrySize = 0;
    std::uint32_t listPosition_ = 0;
    // One reader for the whole job: its buffers serve entry after entry.
    FromNormalDataConverter converter_;
    std::vector<std::uint32_t> folders_;  // list positions of the folders created
};

}  // namespace srnd
