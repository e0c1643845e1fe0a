#pragma once

// Helpers of the engine tests: an event receiver that records every event
// with its record and answers from a script, an archive device over bytes in
// memory, a source tree walked into a file-list device, and the steps of
// writing and extracting through a work space the tests share.

#include "common/Device.h"
#include "common/FileListDevice.h"
#include "engine/EventIntfOrigin.h"
#include "platform/tests/HarnessHelpers.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace srnd {
class WorkSpace;
struct MethodSettings;
struct ArchiveOptions;
}

namespace srnd::Testing {

struct RecordedEvent {
    std::uint32_t code = 0;
    std::vector<std::uint32_t> words;  // the record's 32-bit words (pointer fields left out)
    std::wstring text;                 // VolumeNaming template, Notice path
    void* pointer = nullptr;           // VolumeNaming device user word
};

class EventLog {
public:
    // The callback to hand a work space; the user word is the log.
    static ResultWord __cdecl Callback(EventIntfOrigin* owner, void* user, std::uint32_t code, void* record);

    void Attach(WorkSpace& workSpace);

    std::vector<RecordedEvent> Events() const;
    std::vector<std::uint32_t> Codes() const;
    void Clear();

    // TextRequest answers, in turn; past the end the request gets no text.
    std::deque<std::wstring> passwords;
    // Answer of a TextRequest whose attempt number is listed here.
    std::vector<std::pair<std::uint32_t, ResultWord>> refuseAttempt;
    // Optional answer of every other event (default 1).
    std::function<ResultWord(std::uint32_t code, void* record)> answer;

private:
    mutable std::mutex lock_;
    std::vector<RecordedEvent> events_;
    std::wstring lastText_;
};

// Item 0 (and 1, 2 ... for further volumes) over memory; a handle is item + 1.
class MemoryDevice : public Common::Device {
public:
    explicit MemoryDevice(std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(1000, 0x5A))
        : bytes_(std::move(bytes))
    {
    }

    Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) override;
    Base::ResultWord Close(std::uint32_t handle) override;
    Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) override;
    Base::ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                          std::uint64_t* position) override;
    Base::ResultWord GetSize(std::uint32_t handle, std::uint64_t* size) override;
    Base::ResultWord GetItemInfo(std::uint32_t handle, Common::DeviceItemInfo* info) override;

    const Common::DeviceCallbackTable& Table() const { return *GetCallbackTable(); }

    std::uint32_t opens = 0;
    std::uint32_t closes = 0;
    Base::ResultWord openAnswer = 1;
    Common::DeviceItemInfo facts;  // what GetItemInfo answers

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

// The files and folders below a folder (ending in a backslash), as entries
// would name them, each a name of the device.
struct SourceTree {
    struct Item {
        std::wstring name;
        bool folder = false;
        std::uint64_t size = 0;
        std::int64_t written = 0;  // last write, seconds since 1970
        std::uint32_t item = 0;    // the device's item
    };

    explicit SourceTree(const std::wstring& root);

    std::wstring root;
    std::vector<Item> items;
    Common::FileListDevice device;

private:
    void Walk(const std::wstring& prefix);
};

// Adds every item of the tree as a new entry with the settings; answers the
// first failing AddEntry's word, else 1.
ResultWord AddTreeEntries(WorkSpace& space, SourceTree& tree, const MethodSettings& settings);

// Ends a new archive's entries: removes any old file of each volume, names
// them as the output device's items, begins the output and commits it;
// answers BeginOutput's failure or Commit's word.
ResultWord CommitInto(WorkSpace& space, Common::FileListDevice& output, const std::vector<std::wstring>& volumes,
                      const ArchiveOptions& options, const wchar_t* comment = nullptr);

// After a listing: empties the folder, then extracts every entry into it;
// answers the first failure's word or ExtractMarked's.
ResultWord ExtractAllInto(WorkSpace& space, const std::wstring& folder);

// The whole of a file ("" when it cannot be read).
std::string ReadFile(const std::wstring& path);

// Removes a folder with everything in it.
using MektoTest::RemoveTree;

}  // namespace srnd::Testing
