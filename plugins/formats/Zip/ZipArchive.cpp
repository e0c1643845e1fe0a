#include "plugins/formats/Zip/ZipArchive.h"

#include "plugins/formats/Zip/ZipNames.h"
#include "plugins/formats/Zip/ZipRecords.h"

#include "platform/FileAttributes.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwctype>
#include <ctime>

namespace Zip {

using Base::ResultWord;
using Common::Helper::ArchiveInfo;
using Common::Helper::BlockInfo;
using Common::Helper::BlockInfoList;
using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;
using Common::Helper::FormatInfo;
using Common::Variant::Property;
using Common::Variant::PropertyArray;
using Plugins::Formats::RepeatedValues;

namespace {

// What the first block of an entry read from an archive keeps for the
// format, packed in one value of its format record: what a rewrite of the
// entry needs and the engine does not carry.
constexpr std::uint32_t kStoredFactsId = 1;

struct StoredFacts {
    std::uint16_t method = 0;       // of the data inside any encryption
    std::uint16_t flags = 0;
    std::uint32_t dosTime = 0;
    std::uint32_t external = 0;
    std::uint16_t aesVersion = 0;
    std::uint16_t madeBy = 0;
    std::uint8_t damaged = 0;

    static constexpr std::size_t kSize = 17;

    // The packed bytes: the key under which equal facts share one record.
    std::array<std::uint8_t, kSize> Pack() const
    {
        std::array<std::uint8_t, kSize> bytes {};
        PutU16(&bytes[0], method);
        PutU16(&bytes[2], flags);
        PutU32(&bytes[4], dosTime);
        PutU32(&bytes[8], external);
        PutU16(&bytes[12], aesVersion);
        PutU16(&bytes[14], madeBy);
        bytes[16] = damaged;
        return bytes;
    }

    // False when the record holds none (an entry the engine added).
    bool Load(const Property& record)
    {
        if (record.IsEmpty() || record.GetSize(kStoredFactsId) < kSize || !record.GetBytes(kStoredFactsId))
            return false;
        ByteReader reader(record.GetBytes(kStoredFactsId), kSize);
        method = reader.U16();
        flags = reader.U16();
        dosTime = reader.U32();
        external = reader.U32();
        aesVersion = reader.U16();
        madeBy = reader.U16();
        damaged = reader.U8();
        return !reader.Failed();
    }
};

struct MethodNameEntry {
    std::uint16_t method;
    const wchar_t* name;
};

constexpr MethodNameEntry kMethodNames[] = {
    {kMethodStore, L"Store"},   {kMethodDeflate, L"Deflate"}, {kMethodBZip2, L"BZ2"},   {kMethodLzma, L"LZMA"},
    {kMethodBZip2, L"BZip2"},
    {1, L"Shrink"},             {2, L"Reduce1"},              {3, L"Reduce2"},          {4, L"Reduce3"},
    {5, L"Reduce4"},            {kMethodImplode, L"Implode"}, {kMethodDeflate64, L"Deflate64"}, {10, L"PKImplode"},
    {18, L"Terse"},             {19, L"LZ77"},                {93, L"Zstd"},            {94, L"MP3"},
    {95, L"XZ"},                {96, L"Jpeg"},                {97, L"WavPack"},         {kMethodPpmd, L"PPMd"},
};

// A device and the handle of the volume open on it, read at a byte offset.
class DeviceSource final : public ZipSource {
public:
    DeviceSource(const Common::DeviceHelper& device, std::uint32_t handle) : device_(device), handle_(handle) {}

    std::uint64_t Size() override
    {
        if (!sizeKnown_) {
            std::uint64_t size = 0;
            if (Base::IsSuccess(device_.GetSize(handle_, &size)))
                size_ = size;
            sizeKnown_ = true;
        }
        return size_;
    }

    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override
    {
        if (offset > Size() || count > Size() - offset)
            return false;
        if (!Base::IsSuccess(device_.Seek(handle_, offset, 0, nullptr)))
            return false;
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        while (count) {
            const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::size_t>(count, 0x100000));
            std::uint32_t done = 0;
            const ResultWord result = device_.Read(handle_, bytes, piece, &done);
            if (!Base::IsSuccess(result) || done == 0)
                return false;
            bytes += done;
            count -= done;
        }
        return true;
    }

private:
    const Common::DeviceHelper& device_;
    std::uint32_t handle_;
    std::uint64_t size_ = 0;
    bool sizeKnown_ = false;
};

bool EqualsIgnoringCase(const wchar_t* a, const wchar_t* b)
{
    for (; *a && *b; ++a, ++b) {
        if (std::towlower(*a) != std::towlower(*b))
            return false;
    }
    return *a == *b;
}

std::int64_t Now()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// ZIP puts a 4-byte prefix (LZMA SDK version, length of the properties) in
// front of an LZMA stream; the LZMA coder reads and writes the stream from
// its properties on, so the prefix is the format's to skip and to write. Data
// under encryption carries it inside the cipher, where only the coder sees
// it: the coder is then given the prefix as its parameter 1 and writes it or
// steps over it itself.
constexpr std::uint32_t kLzmaPrefixLength = 4;
constexpr std::uint8_t kLzmaPrefix[kLzmaPrefixLength] = {9, 20, 5, 0};
constexpr std::int32_t kLzmaPrefixWord = kLzmaPrefix[0] | (kLzmaPrefix[1] << 8) | (kLzmaPrefix[2] << 16) |
                                         (kLzmaPrefix[3] << 24);

std::uint32_t FramingLength(std::uint16_t dataMethod, std::int32_t cryptType)
{
    return dataMethod == kMethodLzma && cryptType == kCryptNone ? kLzmaPrefixLength : 0;
}

}  // namespace

const wchar_t* MethodName(std::uint16_t method)
{
    for (const MethodNameEntry& entry : kMethodNames) {
        if (entry.method == method)
            return entry.name;
    }
    return L"Unknown";
}

std::uint16_t MethodNumber(const wchar_t* name)
{
    if (!name || !*name)
        return kMethodStore;
    for (const MethodNameEntry& entry : kMethodNames) {
        if (EqualsIgnoringCase(entry.name, name))
            return entry.method;
    }
    return 0xFFFF;
}

void DescribeFormat(FormatInfo& info)
{
    Plugins::Formats::BeginFormatInfo(info, L"zip", L"ZIP", L"zip;jar;");
    info.SetInt(FormatInfo::kMaxCommentLength, static_cast<std::int32_t>(kMaxCommentLength));
    info.SetUInt(FormatInfo::kCapabilities,
                 FormatInfo::kCanCreate | FormatInfo::kCanEncrypt | FormatInfo::kCanAdd | FormatInfo::kCanDelete |
                     FormatInfo::kCanRename | FormatInfo::kHasEntryComments | FormatInfo::kHasArchiveComment |
                     FormatInfo::kCanRestore | FormatInfo::kCanSplit);
    // Volume n of a split set is name.z0n; the volume the user opens, name.zip, is the last.
    info.SetString(FormatInfo::kVolumeNameTemplate, L"<FN1>.z<N2,1>");
    // No header may straddle two volumes, so a volume must hold the largest one.
    info.SetInt64(FormatInfo::kMinVolumeSize, kMinVolumeSize);
    info.SetInt(FormatInfo::kMaxNameLength, 0xFFFF);
    info.SetDefaultOrder();
    for (std::int32_t type = kCryptZip; type <= kCryptLea256; ++type)
        Plugins::Formats::AddCryptMethod(info, type);
    using Plugins::Formats::AddPreset;
    AddPreset(info, 0, L"Store", 0, 0);
    AddPreset(info, 1, L"Deflate", 1, 1);
    AddPreset(info, 5, L"Deflate", 6, 1);
    AddPreset(info, 9, L"Deflate", 9, 1);
    AddPreset(info, 7, L"BZ2", 9, 1);
    AddPreset(info, 8, L"LZMA", 5, 1);
    info.SetInt(FormatInfo::kDefaultPreset, 2);
}

ZipArchive::ZipArchive()
{
    DescribeFormat(info_);
}

std::uint32_t ZipArchive::EffectiveCodePage() const
{
    if (blockCodePage_)
        return blockCodePage_;
    if (codePage_)
        return codePage_;
    // Nobody chose: the automatic choice, with the OEM code page to fall back on.
    return GetOEMCP() | 0x80000000u;
}

ResultWord ZipArchive::CheckHeader(const Common::DeviceCallbackTable* table, std::uint32_t, std::uint32_t)
{
    return Plugins::Formats::LookAtFirstVolume(table, [](const Common::DeviceHelper& device, std::uint32_t handle) {
        DeviceSource source(device, handle);
        ResultWord answer = kNotZip;
        std::uint8_t head[kLocalHeaderSize + 4] = {};
        const std::size_t headLength = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof head, source.Size()));
        if (headLength >= 4 && source.ReadAt(0, head, headLength)) {
            const std::uint32_t first = GetU32(head);
            LocalHeader header;
            ByteReader reader(head, headLength);
            // A local header whose fields make no sense is a ZIP archive all
            // the same, a damaged one (unless its directory says otherwise).
            if (first == kLocalHeaderSignature && header.Parse(reader))
                answer = header.versionNeeded < 0x100 ? 1 : kDamagedHeader;
            else if ((first == kSpannedMarker || first == kSpannedMarkerOld) && headLength >= 8 &&
                     GetU32(head + 4) == kLocalHeaderSignature)
                answer = 1;
            else if (first == kEndSignature && source.Size() >= kEndRecordSize) {
                ByteReader endReader(head, headLength);
                EndRecord end;
                if (end.Parse(endReader) && end.entries == 0 && source.Size() == kEndRecordSize + end.commentLength)
                    answer = 1;
            }
        }
        // A self-extractor, or data in front of an archive: the end record
        // must lead to a real directory, so stray "PK" bytes do not count.
        if (answer != 1 && HasConsistentEndRecord(source))
            answer = 1;
        return answer;
    });
}

ResultWord ZipArchive::Open(Common::RawHandle archive, Common::Format::OpenBlock* block)
{
    if (!IsCompleteOpenBlock(archive, block))
        return Base::Result::BadArgument;
    Close();
    TakeOpenBlock(archive, block);

    if (!reading_) {
        written_.clear();
        pending_.clear();
        position_ = 0;
        disk_ = 0;
        volumeSize_ = static_cast<std::uint64_t>(std::max<std::int64_t>(archive_.GetVolumeSize(), 0));
        if (!archive_.IsSplit())
            volumeSize_ = 0;
        // No header may straddle two volumes: a volume too small for the
        // largest one is refused before anything is written, rather than
        // made larger than the user asked.
        else if (volumeSize_ < kMinVolumeSize)
            return Base::Result::BadArgument;
        // Sizes are patched into the local header, also one on an earlier
        // volume, which is opened again for it.
        canSeek_ = device_.GetTable().seek != nullptr && (!Splitting() || device_.GetTable().open != nullptr);
        volumesBegun_ = false;
        finalHeld_ = Splitting();
        finalHandle_ = *volumeHandle_;
        const std::uint32_t count = archive_.GetFileList().GetCount();
        archive_.SetString(ArchiveInfo::kStepScript, count ? kWriteScript : kWriteEmptyScript);
        archive_.SetInt(ArchiveInfo::kChecksumKind, ArchiveInfo::kChecksumCrc32);
        return 1;
    }

    openedAtFirstDisk_ = false;
    archive_.SetString(ArchiveInfo::kStepScript, kReadScript);
    archive_.SetInt(ArchiveInfo::kChecksumKind, ArchiveInfo::kChecksumCrc32);
    archive_.SetInt(ArchiveInfo::kCodePage, static_cast<std::int32_t>(EffectiveCodePage()));
    DeviceSource source(device_, *volumeHandle_);
    const ResultWord read = ReadDirectory(source, EffectiveCodePage(), directory_);
    directoryRead_ = Base::IsSuccess(read);
    if (!directoryRead_) {
        std::uint8_t head[8] = {};
        const bool spanned = source.ReadAt(0, head, sizeof head) &&
                             (GetU32(head) == kSpannedMarker || GetU32(head) == kSpannedMarkerOld) &&
                             GetU32(head + 4) == kLocalHeaderSignature;
        const bool hasLocalHeader = spanned || GetU32(head) == kLocalHeaderSignature;
        // The first volume of a split set, opened by its own name: the set's
        // directory is in the volume after the others. Split writers begin
        // that volume with the spanning marker; a lone archive whose end was
        // cut off has none, and is damaged rather than one of a set.
        directoryRead_ = spanned && read == kNotZip && FindLastDisk();
        // Local headers without a usable directory: the engine restores it.
        if (!directoryRead_)
            return hasLocalHeader ? kNeedsRestore : read;
    }
    if (!directory_.comment.empty())
        archive_.SetComment(directory_.comment.c_str());
    if (directory_.diskCount > 1) {
        archive_.SetSplit(1);
        archive_.SetVolumeCount(directory_.diskCount);
    }
    if (directory_.skippedHeaders)
        archive_.SetInt(ArchiveInfo::kOpenedWithNotice, 1);
    return 1;
}

ResultWord ZipArchive::Close()
{
    if (finalHeld_) {
        // A write that ended before its directory: the last volume was never used.
        device_.Close(finalHandle_);
        finalHeld_ = false;
    }
    ReleaseOpenBlock();
    directoryRead_ = false;
    openedAtFirstDisk_ = false;
    entryValues_.Clear();
    blockValues_.Clear();
    written_.clear();
    pending_.clear();
    return 1;
}

std::uint32_t ZipArchive::ItemOfDisk(std::uint32_t disk) const
{
    // The device numbers volumes from the one the user opened as 0: name.zip,
    // the last disk, then name.z01 as 1 and on; or name.z01 and on, when
    // the user opened that one.
    if (directory_.diskCount <= 1 || openedAtFirstDisk_)
        return disk;
    return disk + 1 >= directory_.diskCount ? 0 : disk + 1;
}

std::uint32_t ZipArchive::LastItem() const
{
    return openedAtFirstDisk_ ? directory_.diskCount - 1 : 0;
}

std::uint32_t ZipArchive::NextItem(std::uint32_t item) const
{
    if (openedAtFirstDisk_)
        return item + 1;
    return item + 1 >= directory_.diskCount ? 0 : item + 1;
}

bool ZipArchive::FindLastDisk()
{
    // The volumes after the first are items 1, 2 ...: the one whose end
    // record counts as many disks as there are volumes up to it is the last.
    for (std::uint32_t item = 1; item < 0xFFFF; ++item) {
        std::uint32_t handle = 0;
        if (!Base::IsSuccess(device_.Open(item, 1, &handle)))
            return false;
        ZipDirectory directory;
        bool found = false;
        {
            DeviceSource source(device_, handle);
            found = Base::IsSuccess(ReadDirectory(source, EffectiveCodePage(), directory)) &&
                    directory.diskCount == item + 1;
        }
        device_.Close(handle);
        if (found) {
            directory_ = std::move(directory);
            openedAtFirstDisk_ = true;
            return true;
        }
    }
    return false;
}

ResultWord ZipArchive::AddEntryRecord(const ZipEntry& zip, std::uint32_t index)
{
    // A large directory makes its records by the ten thousand: what entries
    // repeat shares its cell (see RepeatedValues), nested records too, and
    // two values of one entry that are equal share one cell. The record is
    // made without the defaults a new FileInfo gets, which would only be
    // replaced: the coder options (the highest id, set first so that the
    // slots are allocated once at their full count) and the block list.
    Property plainEntry;
    ResultWord made = plainEntry.Create();
    if (!Base::IsSuccess(made))
        return made;
    FileInfo entry = FileInfo::FromProperty(plainEntry);
    RepeatedValues& repeated = entryValues_;
    made = repeated.SetRecord(entry, FileInfo::kCoderOptions, nullptr, 0, [](Property&) {
        return ResultWord(1);
    });
    if (!Base::IsSuccess(made))
        return made;
    BlockInfoList blocks;
    made = blocks.Resize(1);
    if (Base::IsSuccess(made))
        made = entry.SetPropertyArray(FileInfo::kBlockList, blocks);
    if (!Base::IsSuccess(made))
        return made;
    const std::wstring path = PrepareEntryPath(zip.name);
    entry.SetPath(path.c_str());
    if (!zip.comment.empty())
        entry.SetComment(zip.comment.c_str());
    entry.SetDataLocator(static_cast<std::int64_t>(zip.localOffset));
    const std::uint32_t item = ItemOfDisk(zip.disk);
    repeated.SetInt(entry, FileInfo::kStartVolume, static_cast<std::int32_t>(item));
    repeated.SetString(entry, FileInfo::kMethodName, MethodName(zip.dataMethod));
    repeated.SetInt(entry, FileInfo::kBufferMode, zip.dataMethod == kMethodStore ? 0 : 1);
    // Implode's dictionary size and tree count are in the flags (bits 1 and 2);
    // its coder gets them as parameter 1.
    if (zip.dataMethod == kMethodImplode)
        repeated.SetInt(entry, FileInfo::kCoderParam1, static_cast<std::int32_t>(zip.flags & 0x0006));
    if (zip.dataMethod == kMethodLzma && zip.cryptType != kCryptNone)
        repeated.SetInt(entry, FileInfo::kCoderParam1, kLzmaPrefixWord);
    repeated.SetInt(entry, FileInfo::kAttributes, static_cast<std::int32_t>(zip.attributes));
    repeated.SetTime(entry, FileInfo::kWriteTime, zip.writeTime);
    if (zip.accessTime)
        repeated.SetTime(entry, FileInfo::kAccessTime, zip.accessTime);
    if (zip.creationTime)
        repeated.SetTime(entry, FileInfo::kCreationTime, zip.creationTime);
    entry.SetEntryIndex(index);
    repeated.SetInt(entry, FileInfo::kNameEncoding, zip.nameUnicode ? 2 : 1);
    repeated.SetInt(entry, FileInfo::kCryptType, zip.cryptType);
    if (zip.cryptType == kCryptZip) {
        entry.SetCheckValue(zip.crc);
        if (zip.flags & kFlagDescriptor) {
            // Writers that put the sizes behind the data test the password
            // against the high byte of the time instead of the CRC.
            repeated.SetInt(entry, FileInfo::kCheckWord, static_cast<std::uint16_t>(zip.dosTime & 0xFFFF));
            repeated.SetBool(entry, FileInfo::kCheckSource, 0);
        } else {
            repeated.SetBool(entry, FileInfo::kCheckSource, 1);
        }
    }

    StoredFacts facts;
    facts.method = zip.dataMethod;
    facts.flags = zip.flags;
    facts.dosTime = zip.dosTime;
    facts.external = zip.externalAttributes;
    facts.aesVersion = zip.aesVersion;
    facts.madeBy = zip.versionMadeBy;
    facts.damaged = zip.damaged ? 1 : 0;
    const std::array<std::uint8_t, StoredFacts::kSize> packed = facts.Pack();
    // The format record first, as a new block's defaults would set it.
    Property plainBlock;
    made = plainBlock.Create();
    if (!Base::IsSuccess(made))
        return made;
    BlockInfo block = BlockInfo::FromProperty(plainBlock);
    made = blockValues_.SetRecord(block, BlockInfo::kFormatRecord, packed.data(), StoredFacts::kSize,
                                  [&packed](Property& record) {
                                      return record.SetBytes(kStoredFactsId, packed.data(), StoredFacts::kSize);
                                  });
    if (!Base::IsSuccess(made))
        return made;
    const std::uint64_t overhead = CryptHeaderLength(zip.cryptType) + CryptTrailerLength(zip.cryptType) +
                                   FramingLength(zip.dataMethod, zip.cryptType);
    const std::uint64_t packedSize = zip.packedSize > overhead ? zip.packedSize - overhead : 0;
    // Sizes repeat in runs too (folders, files of one kind).
    blockValues_.SetInt64(block, BlockInfo::kPackedSize, static_cast<std::int64_t>(packedSize));
    const auto shareCell = [](const Property& from, std::uint32_t fromId, Property& to, std::uint32_t toId) {
        Common::Variant::PropertyValue cell;
        return Base::IsSuccess(from.GetValue(fromId, cell)) && Base::IsSuccess(to.SetValue(toId, cell));
    };
    // A stored entry's sizes are one value, and its data sit where the
    // entry's locator points.
    if (zip.originalSize != packedSize || !shareCell(block, BlockInfo::kPackedSize, block, BlockInfo::kOriginalSize))
        block.SetOriginalSize(static_cast<std::int64_t>(zip.originalSize));
    if (!shareCell(entry, FileInfo::kDataLocator, block, BlockInfo::kDataPosition))
        block.SetDataPosition(static_cast<std::int64_t>(zip.localOffset));
    blockValues_.SetInt(block, BlockInfo::kVolume, static_cast<std::int32_t>(item));
    // AE-2 entries keep no CRC; their authentication code protects them.
    block.SetChecksum(zip.crc);
    made = blocks.SetAt(0, block.GetRaw());
    if (!Base::IsSuccess(made))
        return made;
    return archive_.GetFileList().Add(entry);
}

ResultWord ZipArchive::ReadHeader(std::uint32_t step, std::uint32_t)
{
    // Nothing to list until a directory was read or restored.
    const std::size_t count = directoryRead_ ? directory_.entries.size() : 0;
    const std::uint32_t next = archive_.GetFileList().GetCount();
    const ResultWord read = ReadEntryStep(step, next, count, [this](std::uint32_t entry) {
        return AddEntryRecord(directory_.entries[entry], entry);
    });
    // Every entry has its record now: the parsed headers would only double
    // what a large directory holds while it stays open. A restore after this
    // finds every entry listed already.
    if (read == kLoopEnds && count != 0 && next >= count)
        directory_.entries = std::vector<ZipEntry>();
    return read;
}

ResultWord ZipArchive::Restore()
{
    if (!opened_ || !reading_)
        return Base::Result::NotInitialised;
    // A directory that read only in part is rebuilt from the local headers too.
    if (!directoryRead_ || directory_.skippedHeaders) {
        DeviceSource source(device_, *volumeHandle_);
        const ResultWord restored = RestoreFromLocalHeaders(source, EffectiveCodePage(), directory_);
        if (!Base::IsSuccess(restored))
            return restored;
        directoryRead_ = true;
        // Entries whose data were cut are gone from a restored list: the
        // archive answers with its warning, never as a whole one.
        archive_.SetInt(ArchiveInfo::kOpenedWithNotice, 1);
    }
    FileInfoList list = archive_.GetFileList();
    for (std::uint32_t index = list.GetCount(); index < directory_.entries.size(); ++index) {
        const ResultWord added = AddEntryRecord(directory_.entries[index], index);
        if (!Base::IsSuccess(added))
            return added;
    }
    return 1;
}

ResultWord ZipArchive::ReadAcross(std::uint32_t item, std::uint64_t offset, std::uint8_t* buffer, std::size_t count)
{
    // Reads from the volume that is open, then from the next ones opened aside.
    for (std::uint32_t hops = 0; count && hops < directory_.diskCount + 1; ++hops) {
        std::uint32_t handle = *volumeHandle_;
        const bool aside = item != *volumeItem_;
        if (aside && !Base::IsSuccess(device_.Open(item, 1, &handle)))
            return kVolumeNotFound;
        DeviceSource source(device_, handle);
        const std::uint64_t size = source.Size();
        bool ok = true;
        if (offset < size) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
            ok = source.ReadAt(offset, buffer, piece);
            buffer += piece;
            count -= piece;
            offset = 0;
        } else {
            offset -= size;
        }
        if (aside)
            device_.Close(handle);
        if (!ok)
            return kIntegrityFailed;
        if (directory_.diskCount <= 1 || item == LastItem())
            break;
        item = NextItem(item);
    }
    return count ? kIntegrityFailed : 1;
}

ResultWord ZipArchive::SeekRealDataOffset(std::uint32_t index)
{
    if (!opened_)
        return Base::Result::NotInitialised;
    FileInfo entry = archive_.GetFileList().GetAt(index);
    if (entry.IsEmpty() || entry.GetDataLocator() < 0)
        return Base::Result::BadArgument;
    BlockInfoList blocks = entry.GetBlockList();
    BlockInfo block = blocks.GetAt(0);
    if (block.IsEmpty())
        return Base::Result::BadArgument;
    const std::int32_t volume = entry.GetStartVolume();
    if (volume >= 0) {
        const ResultWord switched = SwitchVolume(static_cast<std::uint32_t>(volume));
        if (!Base::IsSuccess(switched))
            return switched;
    }
    DeviceSource source(device_, *volumeHandle_);
    ZipEntry located;
    located.localOffset = static_cast<std::uint64_t>(entry.GetDataLocator());
    std::uint64_t dataOffset = 0;
    const ResultWord found = LocateData(source, located, dataOffset);
    if (!Base::IsSuccess(found))
        return found;

    const std::int32_t cryptType = entry.GetCryptType();
    const std::uint32_t headerLength = CryptHeaderLength(cryptType);
    const std::uint32_t trailerLength = CryptTrailerLength(cryptType);
    StoredFacts facts;
    if (facts.Load(block.GetFormatRecord()) && facts.damaged)
        return kIntegrityFailed;
    const std::uint32_t item = *volumeItem_;
    std::uint8_t bytes[32] = {};
    if (headerLength) {
        const ResultWord read = ReadAcross(item, dataOffset, bytes, headerLength);
        if (!Base::IsSuccess(read))
            return kIntegrityFailed;
        bytes[headerLength] = 0;
        entry.SetCryptHeader(bytes, headerLength);
    }
    if (trailerLength) {
        // The authentication code sits right behind the data.
        const std::uint64_t trailerOffset =
            dataOffset + headerLength + static_cast<std::uint64_t>(block.GetPackedSize());
        std::uint8_t trailer[16] = {};
        const ResultWord read = ReadAcross(item, trailerOffset, trailer, trailerLength);
        if (!Base::IsSuccess(read))
            return kIntegrityFailed;
        entry.SetCryptTrailer(trailer, trailerLength);
    }
    const std::uint16_t dataMethod = facts.Load(block.GetFormatRecord()) ? facts.method
                                                                          : MethodNumber(entry.GetMethodName());
    std::uint64_t dataStart = dataOffset + headerLength + FramingLength(dataMethod, cryptType);
    const std::uint64_t size = source.Size();
    if (directory_.diskCount > 1 && dataStart >= size && size) {
        // The header filled the volume: the data begins on the next one.
        const ResultWord next = RequestOpenDisk(*volumeItem_ + 1);
        if (!Base::IsSuccess(next))
            return next;
        dataStart -= size;
    }
    block.SetDataPosition(static_cast<std::int64_t>(dataStart));
    block.SetVolume(static_cast<std::int32_t>(*volumeItem_));
    return device_.Seek(*volumeHandle_, dataStart, 0, nullptr);
}

ResultWord ZipArchive::RequestOpenDisk(std::uint32_t volume)
{
    if (!opened_)
        return Base::Result::NotInitialised;
    std::uint32_t item = volume;
    if (directory_.diskCount <= 1) {
        if (volume != 0)
            return kVolumeNotFound;
    } else if (volume >= directory_.diskCount) {
        if (openedAtFirstDisk_)
            return kVolumeNotFound;
        // Past name.z(n-1) comes the volume the set is named after.
        item = 0;
    }
    const ResultWord reopened = ReopenVolume(item);
    if (!Base::IsSuccess(reopened))
        return reopened;
    return device_.Seek(*volumeHandle_, 0, 0, nullptr);
}

// --- Writing -------------------------------------------------------------------

// Where the output stands in the current volume: the engine writes entry
// data straight to the device, behind the format's back.
std::uint64_t ZipArchive::CurrentPosition()
{
    std::uint64_t position = 0;
    if (device_.GetTable().seek && Base::IsSuccess(device_.GetPosition(*volumeHandle_, &position)))
        position_ = position + pending_.size();
    return position_;
}

ResultWord ZipArchive::GetWriteSpace(Common::Format::WriteSpaceAnswer* answer)
{
    if (!answer || !Splitting())
        return AnswerWriteSpace(answer, Plugins::Formats::kUnlimitedSpace);
    const std::uint64_t position = opened_ && !reading_ ? CurrentPosition() : position_;
    return AnswerWriteSpace(answer, position < volumeSize_ ? volumeSize_ - position : 0);
}

// Disk n of a split set goes to item n + 1 (name.z0n+1), whatever number the
// engine counts: only the directory's volume, written last, is item 0 (name.zip).
ResultWord ZipArchive::BeginVolume(std::uint32_t item)
{
    const ResultWord flushed = Flush();
    if (!Base::IsSuccess(flushed))
        return flushed;
    if (!(finalHeld_ && *volumeHandle_ == finalHandle_))
        device_.Close(*volumeHandle_);
    std::uint32_t handle = 0;
    const ResultWord created = device_.Create(nullptr, 0, &handle, &item);
    if (!Base::IsSuccess(created))
        return created;
    *volumeHandle_ = handle;
    *volumeItem_ = item;
    position_ = 0;
    return 1;
}

ResultWord ZipArchive::RequestNewDisk(std::uint32_t)
{
    if (!opened_ || reading_)
        return Base::Result::NotInitialised;
    if (!Splitting())
        return Base::Result::NotHandled;
    const ResultWord begun = BeginVolume(volumesBegun_ ? disk_ + 2 : 1);
    if (!Base::IsSuccess(begun))
        return begun;
    if (volumesBegun_)
        ++disk_;
    volumesBegun_ = true;
    return 1;
}

// Bytes of a local header of an earlier volume, which is opened again for them.
ResultWord ZipArchive::PatchAt(std::uint32_t disk, std::uint64_t offset, const void* data, std::uint32_t count)
{
    const bool current = disk == disk_;
    std::uint32_t handle = *volumeHandle_;
    if (!current) {
        const ResultWord opened = device_.Open(disk + 1, 3, &handle);
        if (!Base::IsSuccess(opened))
            return opened;
    }
    ResultWord result = device_.Seek(handle, offset, 0, nullptr);
    if (Base::IsSuccess(result))
        result = device_.Write(handle, data, count, nullptr);
    if (!current)
        device_.Close(handle);
    return result;
}

// Headers never straddle two volumes: a header that does not fit begins the next one.
ResultWord ZipArchive::EnsureRoom(std::uint64_t bytes)
{
    if (!Splitting())
        return 1;
    if (!volumesBegun_)
        return RequestNewDisk(0);
    const std::uint64_t position = CurrentPosition();
    if (position + bytes <= volumeSize_ || position == 0)
        return 1;
    return RequestNewDisk(0);
}

ResultWord ZipArchive::WriteData(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (Splitting() && count) {
        const std::uint64_t position = CurrentPosition();
        const std::uint64_t room = position < volumeSize_ ? volumeSize_ - position : 0;
        if (room >= count)
            break;
        const std::size_t piece = static_cast<std::size_t>(room);
        ResultWord result = WriteBytes(bytes, piece);
        if (Base::IsSuccess(result))
            result = RequestNewDisk(0);
        if (!Base::IsSuccess(result))
            return result;
        bytes += piece;
        count -= piece;
    }
    return WriteBytes(bytes, count);
}

ResultWord ZipArchive::WriteLocalHeader(std::uint32_t index)
{
    FileInfo entry = archive_.GetFileList().GetAt(index);
    if (entry.IsEmpty())
        return Base::Result::BadArgument;
    BlockInfoList blocks = entry.GetBlockList();
    StoredFacts facts;
    const bool hasFacts = blocks.GetCount() && facts.Load(blocks.GetAt(0).GetFormatRecord());
    const bool fromArchive =
        hasFacts && entry.GetDataLocator() >= 0 && (entry.GetMarks() & FileInfo::kMarkUpdate) == 0;
    // An entry of the archive encrypted anew is coded again by the engine: its
    // sizes, check byte and end marker are those of the new data.
    const bool recoded = fromArchive && (entry.GetMarks() & FileInfo::kMarkEncrypt) != 0;

    WrittenEntry written;
    written.index = index;
    const bool folder = entry.IsFolder();
    std::wstring path = entry.GetPath() ? entry.GetPath() : L"";
    std::replace(path.begin(), path.end(), L'\\', L'/');
    if (folder && (path.empty() || path.back() != L'/'))
        path.push_back(L'/');
    // Names go out in the code page, which readers take for an entry made
    // on MS-DOS as the OEM code page; one the code page cannot hold goes out
    // as UTF-8 with the flag. The flag covers the name and the comment
    // together, so when either needs UTF-8 both get it.
    const std::uint32_t codePage = EffectiveCodePage();
    const wchar_t* comment = entry.GetComment();
    EncodedText name = EncodeText(path, codePage);
    EncodedText encodedComment = EncodeText(comment ? comment : L"", codePage);
    if (name.utf8 != encodedComment.utf8 && codePage != CP_UTF8) {
        name = EncodeText(path, CP_UTF8);
        encodedComment = EncodeText(comment ? comment : L"", CP_UTF8);
    }
    written.name = std::move(name.bytes);
    if (written.name.size() > 0xFFFF)
        return 0x2001400;
    written.comment = std::move(encodedComment.bytes);
    if (written.comment.size() > kMaxCommentLength)
        written.comment.resize(kMaxCommentLength);
    if (name.utf8 || encodedComment.utf8)
        written.flags |= kFlagUtf8;

    std::uint16_t method = MethodNumber(entry.GetMethodName());
    if (fromArchive)
        method = facts.method;
    if (method == 0xFFFF)
        return kNotZip;
    const std::uint64_t originalSize = static_cast<std::uint64_t>(entry.GetOriginalSize());
    // The engine moves no data for folders and empty entries, so they go out
    // stored and without encryption, which has nothing to protect there.
    const bool empty = folder || originalSize == 0;
    if (empty)
        method = kMethodStore;
    const std::uint16_t storedFlags = fromArchive ? facts.flags : 0;
    // Bit 1 of an LZMA entry says its stream ends with an end marker: kept
    // as stored for copied entries, and set for new ones, whose coder writes it.
    if (method == kMethodLzma)
        written.flags |= fromArchive && !recoded ? (storedFlags & 0x0002) : 0x0002;

    const std::int32_t cryptType = empty ? kCryptNone : entry.GetCryptType();
    written.originalSize = originalSize;
    if (cryptType != kCryptNone)
        written.flags |= kFlagEncrypted;
    if (!canSeek_)
        written.flags |= kFlagDescriptor;
    // A copied entry of the traditional cipher whose check byte came from the
    // time keeps the descriptor bit that tells readers so.
    if (fromArchive && !recoded && cryptType == kCryptZip)
        written.flags |= storedFlags & kFlagDescriptor;

    std::uint16_t versionNeeded = 10;
    if (folder || method == kMethodDeflate || cryptType != kCryptNone)
        versionNeeded = 20;
    if (method == kMethodBZip2)
        versionNeeded = 46;
    if (method == kMethodDeflate64)
        versionNeeded = 21;
    if (method == kMethodLzma || method == kMethodPpmd)
        versionNeeded = 63;

    written.dosTime = SecondsToDosTime(entry.GetWriteTime() ? entry.GetWriteTime() : Now());
    if (fromArchive)
        written.dosTime = facts.dosTime;
    written.externalAttributes = Base::ToWindowsAttributes(entry.GetAttributes()) & 0xFFFF;
    if (folder)
        written.externalAttributes |= FILE_ATTRIBUTE_DIRECTORY;

    // Times to the second for every tool, and the NTFS field for the three times.
    ByteWriter extra(written.extra);
    if (entry.GetWriteTime() || entry.GetCreationTime() || entry.GetAccessTime()) {
        extra.U16(kExtraNtfs);
        extra.U16(32);
        extra.U32(0);
        extra.U16(1);
        extra.U16(24);
        const std::int64_t writeTime = entry.GetWriteTime();
        extra.U64(SecondsToFileTicks(writeTime));
        extra.U64(SecondsToFileTicks(entry.GetAccessTime() ? entry.GetAccessTime() : writeTime));
        extra.U64(SecondsToFileTicks(entry.GetCreationTime() ? entry.GetCreationTime() : writeTime));
        // DOS times start in 1980 and readers that skip the NTFS field would
        // stamp older files with 1980: the Unix field keeps the write time
        // for them wherever 32 bits hold it.
        if (writeTime >= INT32_MIN && writeTime <= INT32_MAX) {
            extra.U16(kExtraTimestamp);
            extra.U16(5);
            extra.U8(1);
            extra.U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(writeTime)));
        }
    }
    written.method = method;
    if (cryptType >= kCryptAes128 && cryptType <= kCryptAes256) {
        // AE-2 keeps no CRC, so a small entry does not give away its content
        // through it; larger ones keep the CRC as a further check.
        std::uint16_t aesVersion = originalSize < 20 ? 2 : 1;
        if (fromArchive && facts.aesVersion != 0)
            aesVersion = facts.aesVersion;
        written.storesCrc = aesVersion == 1;
        extra.U16(kExtraAes);
        extra.U16(7);
        extra.U16(aesVersion);
        extra.U8('A');
        extra.U8('E');
        extra.U8(static_cast<std::uint8_t>(cryptType - kCryptAes128 + 1));
        extra.U16(method);
        written.method = kMethodAes;
        versionNeeded = std::max<std::uint16_t>(versionNeeded, 51);
    } else if (cryptType >= kCryptLea128 && cryptType <= kCryptLea256) {
        extra.U16(kExtraLea);
        extra.U16(7);
        extra.U16(1);
        extra.U8('M');
        extra.U8('K');
        extra.U8(static_cast<std::uint8_t>(cryptType - kCryptLea128 + 1));
        extra.U16(method);
        written.method = kMethodLea;
        versionNeeded = std::max<std::uint16_t>(versionNeeded, 51);
    }

    // Zip64 in the local header when the sizes may not fit 32 bits; the
    // margin covers data that grows while it is coded.
    written.zip64Local = originalSize >= 0xFF000000ull;
    if (written.zip64Local)
        versionNeeded = std::max<std::uint16_t>(versionNeeded, 45);
    written.versionNeeded = versionNeeded;

    // Under encryption ZIP's LZMA prefix belongs inside the ciphertext, where
    // the coder writes it. An entry coded again reads and writes through the
    // one coder parameter, so its prefix must lie on the same side of the
    // cipher in the old data and in the new.
    if (method == kMethodLzma && !empty && (!fromArchive || recoded)) {
        const bool prefixInside = cryptType != kCryptNone;
        if (recoded && ((storedFlags & kFlagEncrypted) != 0) != prefixInside)
            return 0x2000600;
        entry.SetCoderParam1(prefixInside ? kLzmaPrefixWord : 0);
    }
    const std::uint32_t headerLength = cryptType ? entry.GetCryptHeaderLength() : 0;
    if (CryptHeaderLength(cryptType) != headerLength)
        return kIntegrityFailed;
    const std::uint32_t framingLength = empty ? 0 : FramingLength(method, cryptType);
    written.framingLength = framingLength;
    const std::uint64_t headerBytes =
        kLocalHeaderSize + written.name.size() + written.extra.size() + (written.zip64Local ? 20 : 0) + headerLength +
        framingLength;
    const ResultWord room = EnsureRoom(headerBytes);
    if (!Base::IsSuccess(room))
        return room;
    if (Splitting() && disk_ == 0 && position_ == 0) {
        std::uint8_t marker[4];
        PutU32(marker, kSpannedMarker);
        const ResultWord result = WriteBytes(marker, sizeof marker);
        if (!Base::IsSuccess(result))
            return result;
    }
    written.disk = disk_;
    written.localOffset = position_;

    // Entries copied as stored have their CRC and sizes already.
    const std::uint32_t crc = entry.GetCrc();
    const std::uint64_t packedSize = empty ? 0
                                           : static_cast<std::uint64_t>(entry.GetPackedSize()) + headerLength +
                                                 CryptTrailerLength(cryptType) + framingLength;
    const bool known = ((fromArchive && !recoded) || empty) && (written.flags & kFlagDescriptor) == 0;
    written.sizesInHeader = known;

    std::vector<std::uint8_t> bytes;
    ByteWriter writer(bytes);
    LocalHeader header;
    header.versionNeeded = versionNeeded;
    header.flags = written.flags;
    header.method = written.method;
    header.dosTime = written.dosTime;
    if (cryptType == kCryptZip && !known)
        header.crc = entry.GetCheckValue();
    if (known) {
        header.crc = written.storesCrc ? crc : 0;
        header.packedSize = written.zip64Local ? 0xFFFFFFFFu : static_cast<std::uint32_t>(packedSize);
        header.originalSize = written.zip64Local ? 0xFFFFFFFFu : static_cast<std::uint32_t>(originalSize);
    } else if (written.zip64Local) {
        header.packedSize = header.originalSize = 0xFFFFFFFFu;
    }
    header.nameLength = static_cast<std::uint16_t>(written.name.size());
    header.extraLength = static_cast<std::uint16_t>(written.extra.size() + (written.zip64Local ? 20 : 0));
    header.Write(writer);
    writer.Bytes(written.name.data(), written.name.size());
    if (written.zip64Local) {
        writer.U16(kExtraZip64);
        writer.U16(16);
        writer.U64(known ? originalSize : 0);
        writer.U64(known ? packedSize : 0);
    }
    writer.Bytes(written.extra.data(), written.extra.size());
    if (headerLength)
        writer.Bytes(entry.GetCryptHeader(), headerLength);
    if (framingLength)
        writer.Bytes(kLzmaPrefix, framingLength);
    ResultWord result = WriteBytes(bytes.data(), bytes.size());
    // The engine writes the data next, straight to the device.
    if (Base::IsSuccess(result) && !empty)
        result = Flush();
    if (!Base::IsSuccess(result))
        return result;
    written_.push_back(std::move(written));
    return 1;
}

ResultWord ZipArchive::FinishEntry(std::uint32_t index)
{
    // The step comes right after the entry's header step: look at the last one first.
    auto found = !written_.empty() && written_.back().index == index
                     ? written_.end() - 1
                     : std::find_if(written_.begin(), written_.end(),
                                    [index](const WrittenEntry& written) { return written.index == index; });
    if (found == written_.end())
        return 1;
    WrittenEntry& written = *found;
    FileInfo entry = archive_.GetFileList().GetAt(index);
    const bool empty = entry.IsFolder() || entry.GetOriginalSize() == 0;
    // The engine wrote the data itself: learn where the output stands now.
    std::uint64_t position = 0;
    if (empty) {
        // No data went out.
    } else if (device_.GetTable().seek && Base::IsSuccess(device_.GetPosition(*volumeHandle_, &position))) {
        position_ = position + pending_.size();
    } else {
        position_ += static_cast<std::uint64_t>(entry.GetPackedSize());
    }
    const std::int32_t cryptType = empty ? kCryptNone : entry.GetCryptType();
    const std::uint32_t trailerLength = CryptTrailerLength(cryptType);
    if (trailerLength) {
        std::uint8_t trailer[16] = {};
        if (entry.GetCryptTrailerLength() >= trailerLength)
            std::copy_n(entry.GetCryptTrailer(), trailerLength, trailer);
        const ResultWord result = WriteData(trailer, trailerLength);
        if (!Base::IsSuccess(result))
            return result;
    }
    written.crc = written.storesCrc ? entry.GetCrc() : 0;
    written.originalSize = static_cast<std::uint64_t>(entry.GetOriginalSize());
    written.packedSize = empty ? 0
                               : static_cast<std::uint64_t>(entry.GetPackedSize()) + CryptHeaderLength(cryptType) +
                                     trailerLength + written.framingLength;

    if (written.flags & kFlagDescriptor) {
        std::vector<std::uint8_t> bytes;
        ByteWriter writer(bytes);
        writer.U32(kDescriptorSignature);
        writer.U32(written.crc);
        if (written.zip64Local) {
            writer.U64(written.packedSize);
            writer.U64(written.originalSize);
        } else {
            writer.U32(static_cast<std::uint32_t>(written.packedSize));
            writer.U32(static_cast<std::uint32_t>(written.originalSize));
        }
        const ResultWord room = EnsureRoom(bytes.size());
        return Base::IsSuccess(room) ? WriteBytes(bytes.data(), bytes.size()) : room;
    }

    if (written.sizesInHeader)
        return 1;
    // Patch the CRC and sizes into the local header, then go back to the end.
    const ResultWord flushed = Flush();
    if (!Base::IsSuccess(flushed))
        return flushed;
    std::uint8_t fields[12];
    PutU32(fields, written.crc);
    PutU32(fields + 4, written.zip64Local ? 0xFFFFFFFFu : static_cast<std::uint32_t>(written.packedSize));
    PutU32(fields + 8, written.zip64Local ? 0xFFFFFFFFu : static_cast<std::uint32_t>(written.originalSize));
    const std::uint64_t end = position_;
    ResultWord result = PatchAt(written.disk, written.localOffset + 14, fields, sizeof fields);
    if (Base::IsSuccess(result) && written.zip64Local) {
        std::uint8_t sizes[16];
        PutU64(sizes, written.originalSize);
        PutU64(sizes + 8, written.packedSize);
        result = PatchAt(written.disk, written.localOffset + kLocalHeaderSize + written.name.size() + 4, sizes,
                         sizeof sizes);
    }
    position_ = end;
    if (Base::IsSuccess(result) && written.disk == disk_)
        result = device_.Seek(*volumeHandle_, end, 0, nullptr);
    return result;
}

ResultWord ZipArchive::WriteDirectory()
{
    if (volumesBegun_) {
        // The directory and the end records go to the volume the set is named after.
        const ResultWord flushed = Flush();
        if (!Base::IsSuccess(flushed))
            return flushed;
        device_.Close(*volumeHandle_);
        *volumeHandle_ = finalHandle_;
        *volumeItem_ = 0;
        ++disk_;
        position_ = 0;
    }
    // From here the engine closes the last volume as its output.
    finalHeld_ = false;
    std::vector<std::uint8_t> bytes;
    ByteWriter writer(bytes);
    const std::uint32_t directoryDisk = disk_;
    const std::uint64_t directoryOffset = position_;
    for (const WrittenEntry& written : written_) {
        std::vector<std::uint8_t> zip64;
        ByteWriter zip64Writer(zip64);
        const bool bigOriginal = written.originalSize >= 0xFFFFFFFFull;
        const bool bigPacked = written.packedSize >= 0xFFFFFFFFull;
        const bool bigOffset = written.localOffset >= 0xFFFFFFFFull;
        const bool bigDisk = written.disk >= 0xFFFF;
        if (bigOriginal)
            zip64Writer.U64(written.originalSize);
        if (bigPacked)
            zip64Writer.U64(written.packedSize);
        if (bigOffset)
            zip64Writer.U64(written.localOffset);
        if (bigDisk)
            zip64Writer.U32(written.disk);

        CentralHeader header;
        const std::uint16_t versionNeeded =
            zip64.empty() ? written.versionNeeded : std::max<std::uint16_t>(written.versionNeeded, 45);
        // MS-DOS as the host: every reader takes the attribute word as the
        // Windows attributes and unflagged names in the OEM code page. Host 10
        // is Windows NTFS to some readers and TOPS-20 to others, which then
        // drop the attributes and read the names in another code page.
        header.versionMadeBy = static_cast<std::uint16_t>((kHostMsDos << 8) | 63);
        header.versionNeeded = versionNeeded;
        header.flags = written.flags;
        header.method = written.method;
        header.dosTime = written.dosTime;
        header.crc = written.crc;
        header.packedSize = bigPacked ? 0xFFFFFFFFu : static_cast<std::uint32_t>(written.packedSize);
        header.originalSize = bigOriginal ? 0xFFFFFFFFu : static_cast<std::uint32_t>(written.originalSize);
        header.nameLength = static_cast<std::uint16_t>(written.name.size());
        header.extraLength = static_cast<std::uint16_t>(written.extra.size() + (zip64.empty() ? 0 : zip64.size() + 4));
        header.commentLength = static_cast<std::uint16_t>(written.comment.size());
        header.diskStart = bigDisk ? 0xFFFF : static_cast<std::uint16_t>(written.disk);
        header.externalAttributes = written.externalAttributes;
        header.localOffset = bigOffset ? 0xFFFFFFFFu : static_cast<std::uint32_t>(written.localOffset);
        header.Write(writer);
        writer.Bytes(written.name.data(), written.name.size());
        if (!zip64.empty()) {
            writer.U16(kExtraZip64);
            writer.U16(static_cast<std::uint16_t>(zip64.size()));
            writer.Bytes(zip64.data(), zip64.size());
        }
        writer.Bytes(written.extra.data(), written.extra.size());
        writer.Bytes(written.comment.data(), written.comment.size());
    }
    const std::uint64_t directorySize = bytes.size();

    const wchar_t* comment = archive_.GetComment();
    EncodedText encodedComment = EncodeText(comment ? comment : L"", EffectiveCodePage());
    if (encodedComment.bytes.size() > kMaxCommentLength)
        encodedComment.bytes.resize(kMaxCommentLength);

    const std::uint64_t entries = written_.size();
    const bool needsZip64 = entries >= 0xFFFF || directorySize >= 0xFFFFFFFFull ||
                            directoryOffset >= 0xFFFFFFFFull || directoryDisk >= 0xFFFF;
    const std::uint64_t zip64Offset = directoryOffset + directorySize;
    if (needsZip64) {
        Zip64EndRecord zip64;
        zip64.versionMadeBy = static_cast<std::uint16_t>((kHostMsDos << 8) | 63);
        zip64.disk = directoryDisk;
        zip64.directoryDisk = directoryDisk;
        zip64.entriesOnDisk = entries;
        zip64.entries = entries;
        zip64.directorySize = directorySize;
        zip64.directoryOffset = directoryOffset;
        zip64.Write(writer);
        Zip64Locator locator;
        locator.endRecordDisk = directoryDisk;
        locator.endRecordOffset = zip64Offset;
        locator.diskCount = directoryDisk + 1;
        locator.Write(writer);
    }
    EndRecord end;
    end.disk = static_cast<std::uint16_t>(std::min<std::uint32_t>(directoryDisk, 0xFFFF));
    end.directoryDisk = end.disk;
    end.entriesOnDisk = static_cast<std::uint16_t>(std::min<std::uint64_t>(entries, 0xFFFF));
    end.entries = end.entriesOnDisk;
    end.directorySize = static_cast<std::uint32_t>(std::min<std::uint64_t>(directorySize, 0xFFFFFFFF));
    end.directoryOffset = static_cast<std::uint32_t>(std::min<std::uint64_t>(directoryOffset, 0xFFFFFFFF));
    end.commentLength = static_cast<std::uint16_t>(encodedComment.bytes.size());
    end.Write(writer);
    writer.Bytes(encodedComment.bytes.data(), encodedComment.bytes.size());
    const ResultWord result = WriteBytes(bytes.data(), bytes.size());
    return Base::IsSuccess(result) ? Flush() : result;
}

ResultWord ZipArchive::WriteHeader(std::uint32_t step, std::uint32_t index)
{
    if (!opened_ || reading_)
        return Base::Result::NotInitialised;
    // A job that drops an entry after its header went out cuts the output
    // back to where the entry began: the device, not the count of bytes
    // written here, says where the next record starts.
    const auto takeDevicePosition = [this] {
        std::uint64_t position = 0;
        if (device_.GetTable().seek && Base::IsSuccess(device_.GetPosition(*volumeHandle_, &position)))
            position_ = position + pending_.size();
    };
    switch (step) {
    case kStepEntry:
        if (archive_.IsSkipped(index))
            return 1;
        takeDevicePosition();
        return WriteLocalHeader(index);
    case kStepAfterData: {
        // Nothing of a finished entry waits in the buffer, so the position the
        // job takes before the next entry is where that entry really begins.
        const ResultWord finished = FinishEntry(index);
        return Base::IsSuccess(finished) ? Flush() : finished;
    }
    case kStepDirectory: {
        // Entries the job left out after their header was written stay out of the directory.
        written_.erase(std::remove_if(written_.begin(), written_.end(),
                                      [this](const WrittenEntry& written) {
                                          return archive_.IsSkipped(written.index) != 0;
                                      }),
                       written_.end());
        takeDevicePosition();
        return WriteDirectory();
    }
    default:
        return 1;
    }
}

}  // namespace Zip
