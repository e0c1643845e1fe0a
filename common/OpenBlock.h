#pragma once

// The block whose address is the third argument of Format_OpenArchive. It
// crosses the plug-in interface as raw memory: the offsets are fixed.

#include "platform/ResultWords.h"

#include <cstddef>
#include <cstdint>

namespace Common {
struct DeviceCallbackTable;
}

namespace Common::Format {

// Plug-in to engine: raises an engine event on behalf of the plug-in. The
// owner is the block's owner word; 512 when it is null.
using EventRelayFunction = Base::ResultWord(__cdecl*)(std::uint32_t eventCode, void* eventRecord, void* owner);

// Engine to plug-in: stop requests and data-position requests.
using EventSinkFunction = Base::ResultWord(__cdecl*)(std::uint32_t eventCode, void* eventRecord, void* context);

struct OpenBlock {
    void* owner;                             // the work space
    void* sinkContext;                       // out, set by the plug-in
    EventRelayFunction relay;
    EventSinkFunction sink;                  // out, set by the plug-in
    const DeviceCallbackTable* device;       // archive device when reading, output device when writing
    std::uint32_t* volumeItem;               // host word: item number of the current volume
    std::uint32_t* volumeHandle;             // host word: handle the volume is open under
    std::uint32_t forReading;                // 1 read, 0 write
    std::uint32_t repairOrTest;              // 1 when prepared for a repair or a test
    std::uint32_t codePage;                  // code page of entry names
};

#if defined(_WIN64)
static_assert(offsetof(OpenBlock, forReading) == 7 * sizeof(void*));
#else
static_assert(sizeof(OpenBlock) == 40);
static_assert(offsetof(OpenBlock, sinkContext) == 4);
static_assert(offsetof(OpenBlock, relay) == 8);
static_assert(offsetof(OpenBlock, sink) == 12);
static_assert(offsetof(OpenBlock, device) == 16);
static_assert(offsetof(OpenBlock, volumeItem) == 20);
static_assert(offsetof(OpenBlock, volumeHandle) == 24);
static_assert(offsetof(OpenBlock, forReading) == 28);
static_assert(offsetof(OpenBlock, repairOrTest) == 32);
static_assert(offsetof(OpenBlock, codePage) == 36);
#endif

}  // namespace Common::Format
