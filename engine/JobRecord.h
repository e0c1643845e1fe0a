#pragma once

// The record the work space hands to every job, and the entry cursor jobs
// walk entry lists with.

#include "common/ArchiveInfo.h"
#include "common/DeviceCallbackTable.h"
#include "common/FileInfo.h"
#include "common/FormatObject.h"

#include <cstdint>

namespace Common {
class DeviceHelper;
}
namespace Common::Coder {
class Collection;
}
namespace Common::Format {
class Collection;
}

namespace srnd {

class EventIntfOrigin;

// One job's description. The item and handle words live in the work space,
// so a job and the work space see the same current volume and handles.
// Copying shares the records and format objects (when the source has them),
// copies both tables and every other word.
struct JobRecord {
    JobRecord() = default;
    JobRecord(const JobRecord& other) { CopyFrom(other); }
    JobRecord& operator=(const JobRecord& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    void CopyFrom(const JobRecord& other);
    // Empties the records and objects and zeroes every other word.
    void Clear();

    Common::Helper::ArchiveInfo sourceArchive;  // read while converting or repairing
    Common::Helper::ArchiveInfo jobArchive;     // the archive the step script runs on
    Common::Format::Object sourceFormat;
    Common::Format::Object jobFormat;           // its instance is the one the steps call
    Common::DeviceHelper* inputDevice = nullptr;
    Common::DeviceHelper* outputDevice = nullptr;
    Common::Format::Collection* formats = nullptr;
    Common::Coder::Collection* coders = nullptr;
    Common::DeviceCallbackTable inputTable{};
    Common::DeviceCallbackTable outputTable{};
    std::uint32_t* inputItem = nullptr;    // number of the open input item (the current volume)
    std::uint32_t* outputItem = nullptr;
    std::uint32_t* inputHandle = nullptr;
    std::uint32_t* outputHandle = nullptr;
    EventIntfOrigin* origin = nullptr;
    std::int32_t repairMode = 0;           // 1 when an archive is repaired into its own format
};

// A position in an entry list; the meaning of the three counters is the job's
// (the scanners keep the current entry number in `index`).
struct EntryCursor {
    void ResetCounters() { first = index = third = 0; }

    Common::Helper::FileInfoList entries;
    Common::Helper::FileInfo entry;
    Common::Helper::BlockInfoList blocks;
    Common::Helper::BlockInfo block;
    std::uint32_t first = 0;
    std::uint32_t index = 0;
    std::uint32_t third = 0;
};

}  // namespace srnd
