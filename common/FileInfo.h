#pragma once

// Entry records: an archive entry (FileInfo) with its list of data blocks
// (BlockInfo), and the lists that hold them. The property ids are part of the
// plug-in interface: format plug-ins fill these records while they read a
// directory and the engine reads and writes them in every job.

#include "common/Property.h"

#include <cstdint>
#include <string>

namespace Common::Helper {

using Common::Variant::Property;
using Common::Variant::PropertyArray;

// One block of an entry's stored data.
class BlockInfo : public Property {
public:
    enum Id : uint32_t {
        kPackedSize = 0,
        kOriginalSize = 1,
        kDataPosition = 2,
        kVolume = 3,
        kChecksum = 4,
        kFormatRecord = 5,
        // A solid block whose data go on the coder stream of the block before
        // it: the coder is not started again, and the stream ends only with
        // the last block of such a run.
        kContinuesStream = 6,
    };

    BlockInfo() = default;
    static BlockInfo FromProperty(const Property& record);

    void InitDefaults() override;

    int64_t GetPackedSize() const { return GetInt64(kPackedSize, 0); }
    uint32_t SetPackedSize(int64_t size) { return SetInt64(kPackedSize, size); }
    int64_t GetOriginalSize() const { return GetInt64(kOriginalSize, 0); }
    uint32_t SetOriginalSize(int64_t size) { return SetInt64(kOriginalSize, size); }
    int64_t GetDataPosition() const { return GetInt64(kDataPosition, 0); }
    uint32_t SetDataPosition(int64_t position) { return SetInt64(kDataPosition, position); }
    int32_t GetVolume() const { return GetInt(kVolume, -1); }
    uint32_t SetVolume(int32_t volume) { return SetInt(kVolume, volume); }
    uint32_t GetChecksum() const { return GetUInt(kChecksum, 0); }
    uint32_t SetChecksum(uint32_t checksum) { return SetInt(kChecksum, static_cast<int32_t>(checksum)); }
    Property GetFormatRecord() const { return GetProperty(kFormatRecord); }
    bool ContinuesStream() const { return GetInt(kContinuesStream, 0) != 0; }
    uint32_t SetContinuesStream(bool continues) { return SetInt(kContinuesStream, continues ? 1 : 0); }
};

class BlockInfoList : public PropertyArray {
public:
    BlockInfoList() = default;
    static BlockInfoList FromArray(const PropertyArray& array);

    uint32_t GetCount() const { return PropertyArray::GetCount(); }
    BlockInfo GetAt(uint32_t index) const;
    uint32_t Add(const Property& block) { return Append(block); }
};

// One archive entry.
class FileInfo : public Property {
public:
    enum Id : uint32_t {
        kPath = 0,
        kOutputName = 1,
        kComment = 5,
        kCommentLength = 6,
        kDataLocator = 7,
        kStartVolume = 10,
        kMethodName = 14,
        kCoderParam1 = 15,      // compress option id 1
        kCoderParam0 = 16,      // compress option id 0
        kBufferMode = 17,
        kCoderParam2 = 18,      // compress option id 2
        kCheckWord = 20,
        kAttributes = 21,
        kCreationTime = 22,
        kAccessTime = 23,
        kWriteTime = 24,
        kEntryIndex = 26,
        kSourceItem = 27,
        kCheckSource = 28,
        kMarks = 29,
        kNameEncoding = 30,
        kCryptHeader = 31,
        kCryptTrailer = 32,
        kCryptType = 33,
        kPreviousCryptType = 34,
        kCheckValue = 35,
        kNewCryptType = 38,
        kNewCheckValue = 39,
        kDeviceTable = 40,
        kBlockList = 41,
        kCoderOptions = 42,
    };

    // Operation marks of the current job (id 29).
    enum Mark : uint32_t {
        kMarkUpdate = 0x1,
        kMarkDelete = 0x2,
        kMarkRename = 0x4,
        kMarkComment = 0x8,
        kMarkEncrypt = 0x10,
        kMarkExtract = 0x20,
        kMarkTest = 0x40,
    };

    static constexpr uint32_t kFolderAttribute = 0x1;

    FileInfo() = default;
    static FileInfo FromProperty(const Property& record);

    void InitDefaults() override;

    // Stores the entry path made safe to extract: the result always names a
    // place inside whatever folder the entry is extracted to.
    uint32_t SetPath(const wchar_t* path);
    const wchar_t* GetPath() const { return GetStringOrNull(kPath); }
    uint32_t FixFolderFlag();

    const wchar_t* GetOutputName(uint32_t fallbackToPath) const;
    uint32_t SetOutputName(const wchar_t* name) { return SetString(kOutputName, name); }
    uint32_t SetComment(const wchar_t* comment);
    const wchar_t* GetComment() const { return GetStringOrNull(kComment); }
    uint32_t GetCommentLength() const { return GetUInt(kCommentLength, 0); }

    // Written by the format while it reads a directory.
    int64_t GetDataLocator() const { return GetInt64(kDataLocator, -1); }
    uint32_t SetDataLocator(int64_t locator) { return SetInt64(kDataLocator, locator); }
    int32_t GetStartVolume() const { return GetInt(kStartVolume, -1); }
    uint32_t SetStartVolume(int32_t volume) { return SetInt(kStartVolume, volume); }

    const wchar_t* GetMethodName() const { return GetStringOrNull(kMethodName); }
    uint32_t SetMethodName(const wchar_t* name) { return SetString(kMethodName, name); }
    int32_t GetCoderParam0() const { return GetInt(kCoderParam0, 0); }
    uint32_t SetCoderParam0(int32_t value) { return SetInt(kCoderParam0, value); }
    int32_t GetCoderParam1() const { return GetInt(kCoderParam1, 0); }
    uint32_t SetCoderParam1(int32_t value) { return SetInt(kCoderParam1, value); }
    int32_t GetCoderParam2() const { return GetInt(kCoderParam2, 0); }
    uint32_t SetCoderParam2(int32_t value) { return SetInt(kCoderParam2, value); }
    int32_t GetBufferMode() const { return GetInt(kBufferMode, 0); }
    uint32_t SetBufferMode(int32_t value) { return SetInt(kBufferMode, value); }

    uint16_t GetCheckWord() const { return static_cast<uint16_t>(GetUInt(kCheckWord, 0)); }
    uint32_t SetCheckWord(uint16_t word) { return SetInt(kCheckWord, word); }
    uint32_t GetAttributes() const { return GetUInt(kAttributes, 0); }
    uint32_t SetAttributes(uint32_t attributes) { return SetInt(kAttributes, static_cast<int32_t>(attributes)); }
    bool IsFolder() const { return (GetAttributes() & kFolderAttribute) != 0; }
    int64_t GetCreationTime() const { return GetTime(kCreationTime); }
    uint32_t SetCreationTime(int64_t time) { return SetTime(kCreationTime, time); }
    int64_t GetAccessTime() const { return GetTime(kAccessTime); }
    uint32_t SetAccessTime(int64_t time) { return SetTime(kAccessTime, time); }
    int64_t GetWriteTime() const { return GetTime(kWriteTime); }
    uint32_t SetWriteTime(int64_t time) { return SetTime(kWriteTime, time); }

    uint32_t GetEntryIndex() const { return GetUInt(kEntryIndex, 0xFFFFFFFFu); }
    uint32_t SetEntryIndex(uint32_t index) { return SetUInt(kEntryIndex, index); }
    uint32_t GetSourceItem() const { return GetUInt(kSourceItem, 0xFFFFFFFFu); }
    uint32_t SetSourceItem(uint32_t item) { return SetUInt(kSourceItem, item); }
    uint32_t GetCheckSource() const { return GetUInt(kCheckSource, 1); }
    uint32_t MarkCheckSourceCrc() { return SetBool(kCheckSource, 1); }
    uint32_t GetMarks() const { return GetUInt(kMarks, 0); }
    uint32_t SetMarks(uint32_t marks) { return SetInt(kMarks, static_cast<int32_t>(marks)); }
    int32_t GetNameEncoding() const { return GetInt(kNameEncoding, 1); }
    uint32_t SetNameEncoding(int32_t encoding) { return SetInt(kNameEncoding, encoding); }

    // Stored as n + 1 bytes: the caller's buffer holds a zero byte after the n.
    uint32_t SetCryptHeader(const uint8_t* bytes, uint32_t length);
    uint32_t SetCryptTrailer(const uint8_t* bytes, uint32_t length);
    const uint8_t* GetCryptHeader() const { return GetBytes(kCryptHeader); }
    const uint8_t* GetCryptTrailer() const { return GetBytes(kCryptTrailer); }
    uint32_t GetCryptHeaderLength() const;
    uint32_t GetCryptTrailerLength() const;

    int32_t GetCryptType() const { return GetInt(kCryptType, 0); }
    uint32_t SetCryptType(int32_t type) { return SetInt(kCryptType, type); }
    int32_t GetPreviousCryptType() const { return GetInt(kPreviousCryptType, 0); }
    uint32_t SetPreviousCryptType(int32_t type) { return SetInt(kPreviousCryptType, type); }
    uint32_t GetCheckValue() const { return GetUInt(kCheckValue, 0); }
    uint32_t SetCheckValue(uint32_t value) { return SetInt(kCheckValue, static_cast<int32_t>(value)); }
    int32_t GetNewCryptType() const { return GetInt(kNewCryptType, 0); }
    uint32_t SetNewCryptType(int32_t type) { return SetInt(kNewCryptType, type); }
    uint32_t GetNewCheckValue() const { return GetUInt(kNewCheckValue, 0); }
    uint32_t SetNewCheckValue(uint32_t value) { return SetInt(kNewCheckValue, static_cast<int32_t>(value)); }
    // An address: a 32-bit word in the 32-bit build, a 64-bit value in the 64-bit one.
#if defined(_WIN64)
    uintptr_t GetDeviceTable() const { return static_cast<uintptr_t>(GetInt64(kDeviceTable, 0)); }
    uint32_t SetDeviceTable(uintptr_t address) { return SetInt64(kDeviceTable, static_cast<int64_t>(address)); }
#else
    uintptr_t GetDeviceTable() const { return GetUInt(kDeviceTable, 0); }
    uint32_t SetDeviceTable(uintptr_t address) { return SetUInt(kDeviceTable, address); }
#endif

    // Creates the entry record on first use, so a new entry always has its list.
    BlockInfoList GetBlockList();
    Property GetCoderOptions() const { return GetProperty(kCoderOptions); }

    int64_t GetPackedSize() const;
    int64_t GetOriginalSize() const;
    uint32_t GetCrc() const;
    int GetSavingPercent() const;
    int32_t GetFirstBlockVolume() const;

private:
    BlockInfoList ReadBlockList() const;
};

class FileInfoList : public PropertyArray {
public:
    FileInfoList() = default;
    static FileInfoList FromArray(const PropertyArray& array);

    uint32_t GetCount() const { return PropertyArray::GetCount(); }
    FileInfo GetAt(uint32_t index) const;
    // A deep copy of the entry: changing it leaves the list alone.
    FileInfo GetAtCopy(uint32_t index) const;
    uint32_t Add(const Property& entry) { return Append(entry); }
    // Whole-text match ignoring case; '\' and '/' are different characters here.
    int32_t FindByPath(const wchar_t* path) const;
    void ClearMarks();
};

// The rules SetPath applies, for callers that check a name before storing it.
std::wstring MakeSafeEntryPath(const wchar_t* path);
// True when MakeSafeEntryPath would give the path back as it is.
bool IsSafeEntryPath(const wchar_t* path);

}  // namespace Common::Helper
