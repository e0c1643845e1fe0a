#pragma once

// The registry of archive formats: one prototype format object per format of
// every library loaded from the program's Formats folder, kept sorted by kind
// rank and order so that lookups, which walk from the last entry to the first,
// meet the highest rank and order first. The plug-in loader thread fills it
// while other threads read it; every operation holds the lock throughout.

#include "common/FormatInfo.h"
#include "common/FormatLinker.h"
#include "common/FormatObject.h"
#include "platform/ResultWords.h"
#include "platform/SyncObjects.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Common {
struct DeviceCallbackTable;
}

namespace Common::Format {

// Raised before a format is asked to recognise the archive (engine event 7):
// the device's user word, the format's volume-name template and the detecting flag 1.
using VolumeNamingCallback = Base::ResultWord (*)(void* context, void* deviceUser, const wchar_t* nameTemplate,
                                                  std::uint32_t detecting);

struct DetectionResult {
    std::int32_t index;      // -1 when no format claimed the archive
    Base::ResultWord answer;
};

class Collection {
public:
    // Module titles loaded from the Formats folder, compared ignoring case.
    static const wchar_t* const kModuleNames[];
    static const std::uint32_t kModuleNameCount;

    // First window and the smaller one used after a format asks for a retry.
    static constexpr std::uint32_t kDetectWindow = 0x800000;
    static constexpr std::uint32_t kRetryWindow = 0x3FFFFF;
    static constexpr Base::ResultWord kAnswerRetryWindow = 0x2001100;
    static constexpr Base::ResultWord kAnswerClaimed = 0x2000200;
    static constexpr Base::ResultWord kAnswerClaimedDamaged = 0x2000F00;

    Collection() = default;
    Collection(const Collection&) = delete;
    Collection& operator=(const Collection&) = delete;
    virtual ~Collection();

    // Loads every library of the folder whose title is a module name, sorts
    // once, and answers how many loaded; 512 for a null folder.
    std::uint32_t LoadFolder(const wchar_t* folder);
    // 512 when the library does not load, 256 when it lacks a required export;
    // else the answer of RegisterLinker.
    Base::ResultWord LoadModule(const wchar_t* path);
    // Takes the linker. When its collection query succeeds with a record the
    // collection keeps it and adds one prototype per format that can be made;
    // otherwise the linker is deleted. Answers the collection query's answer.
    Base::ResultWord RegisterLinker(std::unique_ptr<LinkerIntf> linker);

    std::uint32_t GetCount();
    // Shares the prototype's instance, or with `newInstance` gives the
    // destination a fresh instance cloned from it. 512 for an index out of range.
    Base::ResultWord GetFormat(std::int32_t index, Object& destination, bool newInstance);
    Object GetFormat(std::int32_t index);
    // The index of the format named so (ignoring case), or -1.
    std::int32_t FindByName(const wchar_t* name);
    // The index of the format whose ";"-separated extension list has the
    // extension as one of its items (ignoring case), or -1. "zip", ".zip" and
    // "*.zip" name the same item, in the list and in the argument alike.
    std::int32_t FindByExtension(const wchar_t* extension);
    // 3328 for a null name or extension or when no format matches.
    Base::ResultWord GetFormatByName(const wchar_t* name, Object& destination, bool newInstance);
    Base::ResultWord GetFormatByExtension(const wchar_t* extension, Object& destination);
    // The record is left alone when the entry has no description.
    Base::ResultWord GetFormatInfoInto(std::int32_t index, Helper::FormatInfo& record);
    Helper::FormatInfo GetFormatInfo(std::int32_t index);

    // Asks the formats from the last entry to the first to recognise the
    // archive behind the device; see the algorithm at the definition.
    DetectionResult DetectHeader(const DeviceCallbackTable* device, VolumeNamingCallback naming, void* context);

    // Releases every prototype and lets go of the linkers; a linker goes with
    // the last module object bound to it, and a library the collection took
    // stays loaded for the process, since records it built may outlive
    // everything else.
    void Clear();

private:
    class Lock;

    void SortEntries();

    Base::WinCriticalSectionImpl lock_;
    std::vector<std::unique_ptr<Object>> entries_;
    // Adopted linkers (one hold each); a linker goes with its last hold.
    std::vector<LinkerIntf*> linkers_;
    std::uint32_t codePage_ = 0;
    bool loading_ = false;
};

}  // namespace Common::Format
