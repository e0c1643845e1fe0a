#pragma once

// Records that describe what the plug-ins offer: archive formats with their
// encryption methods and compression presets, coders, the options handed to a
// coder, and the collection answer of each module. Plug-ins write them; the
// host reads them. The ids are part of the plug-in interface.

#include "common/Property.h"

#include <cstdint>

namespace Common::Helper {

using Common::Variant::Property;
using Common::Variant::PropertyArray;

// One encryption method a format can write.
class CryptInfo : public Property {
public:
    enum Id : uint32_t { kType = 1, kFormatRecord = 2 };

    CryptInfo() = default;
    static CryptInfo FromProperty(const Property& record);

    void InitDefaults() override;

    int32_t GetType() const { return GetInt(kType, 0); }
    uint32_t SetType(int32_t type) { return SetInt(kType, type); }
};

// A compression preset of a format, possibly with sub-presets chosen by extension.
class FormatPreset : public Property {
public:
    enum Id : uint32_t {
        kNumber = 0,
        kMethodName = 2,
        kCoderParam0 = 3,   // copied to the entry's id 16
        kCoderParam1 = 4,   // copied to the entry's id 15
        kBufferMode = 5,    // copied to the entry's id 17
        kCoderParam2 = 6,   // copied to the entry's id 18
        kExtensions = 7,    // sub-presets: lower-case extensions separated by ','
        kPerExtension = 8,
        kFormatRecord = 10,
        kSubPresets = 20,
    };

    FormatPreset() = default;
    static FormatPreset FromProperty(const Property& record);

    void InitDefaults() override;

    int32_t GetNumber() const { return GetInt(kNumber, -1); }
    // An empty handle stands for storing without compression.
    const wchar_t* GetMethodName() const;
    int32_t GetCoderParam0() const { return GetInt(kCoderParam0, 0); }
    int32_t GetCoderParam1() const { return GetInt(kCoderParam1, 0); }
    int32_t GetBufferMode() const { return GetInt(kBufferMode, 0); }
    int32_t GetCoderParam2() const { return GetInt(kCoderParam2, 0); }
    const wchar_t* GetExtensions() const { return GetStringOrNull(kExtensions); }
    int32_t GetPerExtension() const { return GetInt(kPerExtension, 0); }
    uint32_t GetSubPresetCount() const { return GetPropertyArray(kSubPresets).GetCount(); }
    FormatPreset GetSubPreset(uint32_t index) const;

    // The first sub-preset whose extension list names the extension, else this preset.
    FormatPreset SelectForName(const wchar_t* extension) const;
};

// One archive format offered by a format plug-in.
class FormatInfo : public Property {
public:
    enum Id : uint32_t {
        kNumber = 0,
        kName = 1,
        kKind = 2,
        kDisplayName = 3,
        kExtensions = 4,
        kMaxCommentLength = 6,
        kCapabilities = 7,
        kUnused8 = 8,
        kVolumeNameTemplate = 9,
        kDefaultPreset = 10,
        kMaxArchiveSize = 11,
        kMinVolumeSize = 12,
        kMaxVolumeSize = 13,
        kSolidPreset = 14,
        kMaxNameLength = 15,
        kSelfExtractorPreset = 16,
        kOrder = 17,
        kDetection = 18,
        kCryptMethods = 19,
        kPresets = 20,
        kFormatRecord = 21,
        kMaxEntries = 22,
    };

    enum Capability : uint32_t {
        kCanCreate = 0x1,
        kCanSplit = 0x2,
        kCanSolid = 0x4,
        kCanEncrypt = 0x8,
        kCanAdd = 0x10,
        kCanDelete = 0x20,
        kCanRename = 0x40,
        kHasEntryComments = 0x80,
        kHasArchiveComment = 0x100,
        kCanRestore = 0x200,
        kUnicodeNames = 0x800,
    };

    // Kind ranks as GetKind gives them: formats sort by rank, then by order.
    enum KindRank : int32_t { kRankOther = 0, kRankExternal = 1, kRankNative = 2 };

    static constexpr uint32_t kHiddenOrderBit = 0x1000000;    // kept out of user lists
    static constexpr uint32_t kNoDetection = 0x1000000;       // value of id 18

    FormatInfo() = default;
    static FormatInfo FromProperty(const Property& record);

    void InitDefaults() override;
    // One operation more than the other records; it has no work to do.
    virtual void Reserved() {}

    int32_t GetNumber() const { return GetInt(kNumber, -1); }
    const wchar_t* GetName() const { return GetStringOrNull(kName); }
    int32_t GetKind() const;
    const wchar_t* GetDisplayName() const { return GetStringOrNull(kDisplayName); }
    const wchar_t* GetExtensions() const { return GetStringOrNull(kExtensions); }
    uint32_t GetMaxCommentLength() const { return GetUInt(kMaxCommentLength, 0); }
    uint32_t GetCapabilities() const { return GetUInt(kCapabilities, 0); }
    bool HasCapability(uint32_t bits) const { return (GetCapabilities() & bits) == bits; }
    const wchar_t* GetVolumeNameTemplate() const { return GetString(kVolumeNameTemplate, L""); }
    int32_t GetDefaultPreset() const { return GetInt(kDefaultPreset, -1); }
    int64_t GetMaxArchiveSize() const { return GetInt64(kMaxArchiveSize, -1); }
    uint32_t GetMinVolumeSize() const { return GetUInt(kMinVolumeSize, 0); }
    int64_t GetMaxVolumeSize() const { return GetInt64(kMaxVolumeSize, 0); }
    int32_t GetSolidPreset() const { return GetInt(kSolidPreset, -1); }
    uint32_t GetMaxNameLength() const { return GetUInt(kMaxNameLength, 0xFFFFFFFFu); }
    int32_t GetSelfExtractorPreset() const { return GetInt(kSelfExtractorPreset, -1); }
    uint32_t GetOrder() const { return GetUInt(kOrder, Common::Variant::kDefaultOrder); }
    uint32_t SetDefaultOrder() { return SetOrder(kOrder, Common::Variant::kDefaultOrder); }
    uint32_t GetDetection() const { return GetUInt(kDetection, 0); }
    uint32_t GetMaxEntries() const { return GetUInt(kMaxEntries, 0xFFFFFFFFu); }
    bool IsSolidCapable() const { return (GetCapabilities() & kCanSolid) != 0; }

    uint32_t GetCryptInfoCount() const { return GetPropertyArray(kCryptMethods).GetCount(); }
    CryptInfo GetCryptInfo(uint32_t index) const;
    uint32_t SupportsCryptType(int32_t type) const;
    uint32_t GetPresetCount() const { return GetPropertyArray(kPresets).GetCount(); }
    FormatPreset GetPreset(uint32_t index) const;

    // Sort order of the format collection: kind rank, then the low 24 bits of the order.
    static bool ComesBefore(const FormatInfo& a, const FormatInfo& b);
};

// One coder offered by a coder plug-in.
class CoderInfo : public Property {
public:
    enum Id : uint32_t { kNumber = 0, kName = 1, kDescription = 3, kValue5 = 5, kValue6 = 6, kCoderRecord = 10 };

    CoderInfo() = default;
    static CoderInfo FromProperty(const Property& record);

    void InitDefaults() override;

    const wchar_t* GetName() const { return GetStringOrNull(kName); }
    const wchar_t* GetDescription() const { return GetStringOrNull(kDescription); }
};

// The settings handed to a coder.
class CompressOption : public Property {
public:
    enum Id : uint32_t { kParam0 = 0, kParam1 = 1, kParam2 = 2, kCoderOptions = 3 };

    CompressOption() = default;
    static CompressOption FromProperty(const Property& record);

    void InitDefaults() override;

    int32_t GetParam(uint32_t id) const { return GetInt(id, 0); }
    uint32_t SetParam(uint32_t id, int32_t value) { return SetInt(id, value); }
    Property GetCoderOptions() const { return GetProperty(kCoderOptions); }
    // Shares the entry's coder options record.
    uint32_t SetCoderOptions(const Property& options) { return SetProperty(kCoderOptions, options); }
};

// The answer of a module to its collection query: how many formats or coders it offers.
class FormatCollectionInfo : public Property {
public:
    enum Id : uint32_t { kCount = 0 };
    static FormatCollectionInfo FromProperty(const Property& record);
    uint32_t GetCount() const { return GetUInt(kCount, 0); }
    uint32_t SetCount(uint32_t count) { return SetUInt(kCount, count); }
};

class CoderCollectionInfo : public Property {
public:
    enum Id : uint32_t { kCount = 0 };
    static CoderCollectionInfo FromProperty(const Property& record);
    uint32_t GetCount() const { return GetUInt(kCount, 0); }
    uint32_t SetCount(uint32_t count) { return SetUInt(kCount, count); }
};

}  // namespace Common::Helper
