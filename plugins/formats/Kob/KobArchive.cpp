/*
 * Reads and writes KOB archives, whole or split, solid or not, as a sequence of steps the engine
 * drives. Reading parses the whole structure in Open, over a logical byte range that joins the
 * volumes without the headers of the later ones, and then hands out one parsed entry per
 * ReadHeader step. Writing sends records through a buffer while the engine writes block data
 * straight to the device, so the buffer is flushed before data and the position is learned again
 * after it. Sizes, checksums and authentication codes go out as zeros and are patched into place,
 * possibly in an earlier volume.
 */
#include "plugins/formats/Kob/KobArchive.h"

#include "common/Device.h"
#include "platform/FileAttributes.h"

#include "formats/KobFormat.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace Kob {

using Base::ResultWord;
using Common::Helper::ArchiveInfo;
using Common::Helper::BlockInfo;
using Common::Helper::BlockInfoList;
using Common::Helper::FileInfo;
using Common::Helper::FormatInfo;
using Common::Variant::Property;
using namespace NKobFormat;

namespace {

// What a block read from an archive keeps for a rewrite of it: the KOB method
// and the bytes the format puts in front of the coder's stream. Its id and
// exact size keep it apart from what other formats keep in the blocks of an
// archive that is converted (record ids index a table, so they stay small).
constexpr std::uint32_t kBlockFactsId = 2;
// Byte 0 is the method number and byte 1 the count of framing bytes in front of the coder's
// stream. AddEntryRecord writes the pair and WriteBlockHeader reads it back when a block is copied
// as stored.
constexpr std::size_t kBlockFactsSize = 2;

// An LZMA block's first 4 bytes, in front of the properties; readers skip them.
// Under encryption they lie inside the cipher, where the LZMA coder writes
// them and steps over them itself when it is given them as its parameter 1.
constexpr std::uint8_t kLzmaPrefix[kLzmaPrefixLength] = {'M', 'K', 'L', 'Z'};
// The first letter is the lowest byte, so the word laid out in little-endian order gives the same
// four bytes as kLzmaPrefix.
constexpr std::int32_t kLzmaPrefixWord =
    kLzmaPrefix[0] | (kLzmaPrefix[1] << 8) | (kLzmaPrefix[2] << 16) | (kLzmaPrefix[3] << 24);

// Reads of up to half of this, 32768 bytes, go through the window in ReadLogical; larger ones go
// directly to the device.
constexpr std::size_t kWindowSize = 0x10000;
// This matches the 16 low bits that the header id base leaves free for volume numbers when
// writing.
constexpr std::uint32_t kMaxVolumes = 0xFFFF;
// An extra carries its content size in 16 bits, so longer text cannot be described.
constexpr std::size_t kMaxTextLength = 0xFFFF;
constexpr ResultWord kNameTooLong = 0x2001400;

// FILETIME ticks of 1970-01-01.
constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ull;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;

// Assembling the bytes one by one works at any alignment. The top byte is widened to unsigned
// first because shifting it by 24 as an int could reach the sign bit.
std::uint32_t GetU32(const std::uint8_t* bytes)
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint64_t GetU64(const std::uint8_t* bytes)
{
    return GetU32(bytes) | (static_cast<std::uint64_t>(GetU32(bytes + 4)) << 32);
}

// Appends little-endian fields to a vector it borrows, which must outlive it. The vector may move
// while it grows, so places to patch later are kept as offsets rather than pointers.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void U16(std::uint16_t value)
    {
        U8(static_cast<std::uint8_t>(value));
        U8(static_cast<std::uint8_t>(value >> 8));
    }
    void U32(std::uint32_t value)
    {
        U16(static_cast<std::uint16_t>(value));
        U16(static_cast<std::uint16_t>(value >> 16));
    }
    void U64(std::uint64_t value)
    {
        U32(static_cast<std::uint32_t>(value));
        U32(static_cast<std::uint32_t>(value >> 32));
    }
    void Bytes(const void* data, std::size_t count)
    {
        const auto* begin = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), begin, begin + count);
    }
    // An extra: signature, flags 0, content size, content.
    void Extra(std::uint32_t signature, const void* content, std::size_t count)
    {
        U32(signature);
        U8(0);
        // The size is cut to 16 bits here without a check, so callers must limit the content
        // first. WriteFileRecord refuses longer names and shortens longer comments before they
        // arrive.
        U16(static_cast<std::uint16_t>(count));
        Bytes(content, count);
    }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t>& bytes_;
};

// Converts in two calls, one to measure and one to fill. With flags 0, malformed UTF-8 does not
// fail but comes out with replacement characters; a failed conversion gives an empty string.
std::wstring FromUtf8(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0)
        return std::wstring();
    const char* text = reinterpret_cast<const char*>(bytes);
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(count), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(count), wide.data(), length);
    return wide;
}

// The empty case returns early because the Windows call treats a length of 0 as an error.
std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                            nullptr);
    return bytes;
}

// Local FILETIME of the layout <-> the engine's seconds since 1970 (UTC).
std::int64_t LocalTicksToSeconds(std::uint64_t local)
{
    const FILETIME in{static_cast<DWORD>(local), static_cast<DWORD>(local >> 32)};
    FILETIME utc{};
    // A time that cannot be converted becomes 0, the start of 1970.
    if (!LocalFileTimeToFileTime(&in, &utc))
        return 0;
    const std::uint64_t ticks = (static_cast<std::uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
    // Times before 1970 round down, as later ones do. One tick before the epoch is (1 + 9999999) /
    // 10000000 = 1, so the result is -1 and not 0.
    if (ticks < kUnixEpochTicks)
        return -static_cast<std::int64_t>((kUnixEpochTicks - ticks + kTicksPerSecond - 1) / kTicksPerSecond);
    return static_cast<std::int64_t>((ticks - kUnixEpochTicks) / kTicksPerSecond);
}

// The reverse of LocalTicksToSeconds: 0 seconds becomes the 1970 tick count and is then shifted to
// local time. Times at or before the FILETIME origin in 1601, and failed conversions, give 0,
// which AddEntryRecord takes as no time at all.
std::uint64_t SecondsToLocalTicks(std::int64_t seconds)
{
    const std::int64_t ticks = static_cast<std::int64_t>(kUnixEpochTicks) + seconds * static_cast<std::int64_t>(kTicksPerSecond);
    if (ticks <= 0)
        return 0;
    const FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32)};
    FILETIME local{};
    if (!FileTimeToLocalFileTime(&utc, &local))
        return 0;
    return (static_cast<std::uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime;
}

// Four attributes cross between the formats; other bits of the byte are dropped. The folder bit
// matters most, because it is what marks a record as a folder once the trailing slash is gone from
// its name.
std::uint32_t WindowsAttributesOf(std::uint8_t bits)
{
    std::uint32_t windows = 0;
    if (bits & kAttributeReadOnly)
        windows |= FILE_ATTRIBUTE_READONLY;
    if (bits & kAttributeHidden)
        windows |= FILE_ATTRIBUTE_HIDDEN;
    if (bits & kAttributeSystem)
        windows |= FILE_ATTRIBUTE_SYSTEM;
    if (bits & kAttributeFolder)
        windows |= FILE_ATTRIBUTE_DIRECTORY;
    return windows;
}

// The reverse of WindowsAttributesOf. The archive attribute has no bit here; AddEntryRecord gives
// it back to whatever is not a folder.
std::uint8_t KobAttributesOf(std::uint32_t windows)
{
    std::uint8_t bits = 0;
    if (windows & FILE_ATTRIBUTE_READONLY)
        bits |= kAttributeReadOnly;
    if (windows & FILE_ATTRIBUTE_HIDDEN)
        bits |= kAttributeHidden;
    if (windows & FILE_ATTRIBUTE_SYSTEM)
        bits |= kAttributeSystem;
    if (windows & FILE_ATTRIBUTE_DIRECTORY)
        bits |= kAttributeFolder;
    return bits;
}

// Stored data go to the engine as they are; every coder takes them through its buffer.
void AddPreset(FormatInfo& info, std::int32_t number, const wchar_t* method, std::int32_t level)
{
    Plugins::Formats::AddPreset(info, number, method, level, std::wcscmp(method, L"Store") == 0 ? 0 : 1);
}

// An authentication code of zeros stands for none, because WriteFileRecord fills the field with
// zeros when the entry has no code.
bool AllZero(const std::uint8_t* bytes, std::size_t count)
{
    return std::all_of(bytes, bytes + count, [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

// Gives null for an unknown number, which callers listing an archive turn into "Unknown".
// MethodNumber compares these names without a null check, so every number from kMethodStore to
// kMethodLzma needs a name here.
const wchar_t* MethodName(std::uint8_t method)
{
    switch (method) {
    case kMethodStore:
        return L"Store";
    case kMethodDeflate:
        return L"Deflate";
    case kMethodBzip2:
        return L"BZ2";
    case kMethodKerv:
        return L"Kerv";
    case kMethodLzma:
        return L"LZMA";
    default:
        return nullptr;
    }
}

// An absent or empty name counts as Store. Case is ignored, and "BZip2" is accepted beside the
// "BZ2" that MethodName gives. The answer 0xFF means unknown and lies above kMethodLzma, so
// callers may test for either.
std::uint8_t MethodNumber(const wchar_t* name)
{
    if (!name || !*name)
        return kMethodStore;
    for (std::uint8_t method = kMethodStore; method <= kMethodLzma; ++method) {
        if (_wcsicmp(MethodName(method), name) == 0)
            return method;
    }
    if (_wcsicmp(name, L"BZip2") == 0)
        return kMethodBzip2;
    return 0xFF;
}

// Maps the archive's encryption byte to the engine's cipher type. The answer 0 covers both no
// encryption and an unknown byte, and ScanRecords has already refused bytes that
// EncryptionHeaderSize gives no size for.
std::int32_t CryptTypeOf(std::uint8_t encryption)
{
    switch (encryption) {
    case kEncryptZip:
        return 1;
    case kEncryptAes128:
        return 2;
    case kEncryptAes256:
        return 4;
    case kEncryptLea128:
        return 5;
    case kEncryptLea256:
        return 7;
    default:
        return 0;
    }
}

// Searches through CryptTypeOf, so the pairs are kept in one place. Type 0 also ends as 0xFF, so
// callers test for unencrypted entries first.
std::uint8_t EncryptionOf(std::int32_t cryptType)
{
    for (std::uint8_t encryption : {kEncryptZip, kEncryptAes128, kEncryptAes256, kEncryptLea128, kEncryptLea256}) {
        if (CryptTypeOf(encryption) == cryptType)
            return encryption;
    }
    return 0xFF;
}

// Fills in the capabilities, limits and presets shown to the engine. The text limits must stay
// within what a 16-bit extra size can hold, and the cipher types are those CryptTypeOf can give.
void DescribeFormat(FormatInfo& info)
{
    Plugins::Formats::BeginFormatInfo(info, L"kob", L"KOB", L"kob;");
    info.SetInt(FormatInfo::kMaxCommentLength, static_cast<std::int32_t>(kMaxTextLength));
    info.SetUInt(FormatInfo::kCapabilities,
                 FormatInfo::kCanCreate | FormatInfo::kCanSplit | FormatInfo::kCanSolid | FormatInfo::kCanEncrypt |
                     FormatInfo::kCanAdd |
                     FormatInfo::kCanDelete | FormatInfo::kCanRename | FormatInfo::kHasEntryComments |
                     FormatInfo::kHasArchiveComment | FormatInfo::kUnicodeNames);
    // The first volume is name.kob, the next ones name.k01, name.k02 and on;
    // readers find them by header id, whatever their names.
    info.SetString(FormatInfo::kVolumeNameTemplate, L"<FN1>.k<N2,1>");
    info.SetUInt(FormatInfo::kMinVolumeSize, kMinVolumeSize);
    info.SetInt(FormatInfo::kMaxNameLength, static_cast<std::int32_t>(kMaxTextLength));
    info.SetDefaultOrder();
    for (std::int32_t type : {1, 2, 4, 5, 7})
        Plugins::Formats::AddCryptMethod(info, type);
    AddPreset(info, 0, L"Store", 0);
    AddPreset(info, 1, L"Deflate", 1);
    AddPreset(info, 5, L"Deflate", 6);
    AddPreset(info, 9, L"Deflate", 9);
    AddPreset(info, 7, L"BZ2", 9);
    AddPreset(info, 6, L"Kerv", 5);
    AddPreset(info, 8, L"LZMA", 5);
    info.SetInt(FormatInfo::kDefaultPreset, 2);
}

KobArchive::KobArchive()
{
    DescribeFormat(info_);
}

ResultWord KobArchive::CheckHeader(const Common::DeviceCallbackTable* table, std::uint32_t, std::uint32_t)
{
    return Plugins::Formats::LookAtFirstVolume(table, [](const Common::DeviceHelper& device,
                                                         std::uint32_t handle) -> ResultWord {
        // The signature alone could begin a foreign file, so four more bytes are read: what
        // follows the fixed header must be an extra that Open knows or the end marker.
        std::uint8_t head[kArchiveHeaderSize + 4] = {};
        const std::size_t got = Plugins::Formats::ReadAt(device, handle, 0, head, sizeof head);
        if (got < sizeof head || std::memcmp(head, kArchiveSignature, 4) != 0)
            return kNotKob;
        const std::uint32_t first = GetU32(head + kArchiveHeaderSize);
        if (first == kSplitExtra || first == kSolidExtra || first == kSkippedExtra || first == kEndMarker)
            return 1;
        return kNotKob;
    });
}

// Begins either a reading or a writing, as the open block says. For writing it checks the request,
// plans the blocks and puts out the volume header. For reading it joins the volumes and parses
// every record, so the later steps work from entries_ alone. In both cases the step script is set
// for the engine to follow.
ResultWord KobArchive::Open(Common::RawHandle archive, Common::Format::OpenBlock* block)
{
    if (!IsCompleteOpenBlock(archive, block))
        return Base::Result::BadArgument;
    // Clears what an earlier archive left in this instance, so the same object can be opened
    // again.
    Close();
    TakeOpenBlock(archive, block);
    archive_.SetInt(ArchiveInfo::kChecksumKind, ArchiveInfo::kChecksumCrc32);

    if (!reading_) {
        pending_.clear();
        position_ = 0;
        // A negative volume size is taken as 0.
        volumeSize_ = archive_.IsSplit() ? static_cast<std::uint64_t>(std::max<std::int64_t>(archive_.GetVolumeSize(), 0))
                                         : 0;
        // The option word of a new split archive is the size of what goes in
        // front of its first volume. A first volume left with less than the
        // smallest volume is refused before anything is written, rather than
        // made larger than asked.
        firstVolumeReserve_ = Splitting() ? archive_.GetOptionWord() : 0;
        // VolumeRoom compares against this later, since *volumeItem_ changes with each new volume
        // while the reserve belongs to the first.
        firstVolumeItem_ = *volumeItem_;
        if (firstVolumeReserve_ != 0 && volumeSize_ < firstVolumeReserve_ + kMinVolumeSize)
            return Base::Result::BadArgument;
        // A random base keeps the header ids of different sets apart.
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        std::uint32_t seed = static_cast<std::uint32_t>(counter.QuadPart) ^ GetTickCount() ^
                             (GetCurrentProcessId() << 16) ^ static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this));
        seed = seed * 2654435761u;
        // Clears the 16 low bits so that volume numbers up to 0xFFFF can be added without touching
        // the base: base 0x12350000 and volume 3 give 0x12350003. Bit 16 is set so that an id
        // cannot be 0, the value that ends the chain of volumes.
        headerIdBase_ = (seed & 0x7FFF0000u) | 0x10000u;
        solid_ = archive_.IsSolid() != 0;
        if (solid_) {
            // The engine's solid road neither splits nor encrypts.
            const std::uint8_t method = MethodNumber(archive_.GetSolidMethod());
            if (Splitting() || method == 0xFF)
                return kUnsupported;
            // An LZMA stream's prefix is written here, outside the coder.
            if (method == kMethodLzma)
                archive_.SetSolidParam1(0);
            // The plan itself is made later, in the step kStepSolidPlan, because which sources get
            // skipped is not settled yet. Here just the counters start over.
            plan_.clear();
            solidBlock_ = 0;
            nextRecord_ = 0;
            bool anyData = false;
            Common::Helper::FileInfoList list = archive_.GetFileList();
            for (std::uint32_t index = 0; index < list.GetCount(); ++index)
                anyData = anyData || HasData(list.GetAt(index));
            const std::uint32_t count = list.GetCount();
            // Three scripts are possible: no entries at all, entries of which at least one has
            // data, and entries that are folders or empty files throughout.
            archive_.SetString(ArchiveInfo::kStepScript,
                               !count ? kWriteEmptyScript : anyData ? kWriteSolidScript : kWriteSolidNoDataScript);
            return WriteVolumeHeader(0, false);
        }
        // Runs before the volume header so that an unsupported method or cipher ends the open
        // before a byte is produced.
        const ResultWord planned = PrepareBlocks();
        if (!Base::IsSuccess(planned))
            return planned;
        const std::uint32_t count = archive_.GetFileList().GetCount();
        archive_.SetString(ArchiveInfo::kStepScript, count ? kWriteScript : kWriteEmptyScript);
        return WriteVolumeHeader(0, Splitting());
    }

    archive_.SetString(ArchiveInfo::kStepScript, kReadScript);
    std::uint64_t size = 0;
    if (!Base::IsSuccess(device_.GetSize(*volumeHandle_, &size)))
        return kDamaged;
    volumes_.clear();
    // The first volume has base 0: its header is part of the logical range, so logical offsets
    // equal file offsets as long as they stay within it.
    volumes_.push_back(Volume{*volumeItem_, 0, size, 0});
    logicalSize_ = size;
    window_.clear();

    std::uint8_t head[kArchiveHeaderSize] = {};
    ResultWord result = ReadLogical(0, head, sizeof head);
    if (!Base::IsSuccess(result) || std::memcmp(head, kArchiveSignature, 4) != 0)
        return kNotKob;
    std::uint64_t position = kArchiveHeaderSize;
    // The id follows the 4-byte signature and the 2-byte version.
    const std::uint32_t firstId = GetU32(head + 6);
    bool splitSeen = false;
    std::uint32_t nextId = 0;
    // Walks the extras of the archive header up to the end marker. Their content size is taken
    // from their kind, 0 for the solid one and 8 for the others, and not from the size field.
    for (;;) {
        std::uint8_t signature[4];
        result = ReadLogical(position, signature, 4);
        if (!Base::IsSuccess(result))
            return kNotKob;
        position += 4;
        const std::uint32_t value = GetU32(signature);
        if (value == kEndMarker)
            break;
        if (value != kSplitExtra && value != kSolidExtra && value != kSkippedExtra)
            return kNotKob;
        std::uint8_t fields[kExtraHeaderSize + 8] = {};
        const std::size_t contentSize = value == kSolidExtra ? 0 : 8;
        result = ReadLogical(position, fields, kExtraHeaderSize + contentSize);
        if (!Base::IsSuccess(result))
            return kDamaged;
        position += kExtraHeaderSize + contentSize;
        if (fields[0] != 0)
            return kDamaged;
        if (value == kSolidExtra)
            solid_ = true;
        else if (value == kSplitExtra && !splitSeen) {
            splitSeen = true;
            // The set must be opened at its first volume.
            if (GetU32(fields + kExtraHeaderSize) != 0)
                return kVolumeNotFound;
            // The second word names the next volume by its header id; 0 means there is none, and
            // the joining below is skipped.
            nextId = GetU32(fields + kExtraHeaderSize + 4);
        }
    }
    if (nextId != 0) {
        result = JoinVolumes(nextId, firstId);
        if (!Base::IsSuccess(result)) {
            // The volumes opened so far are not needed after a failure, so their handles go at
            // once.
            CloseAsideHandles();
            return result;
        }
        archive_.SetSplit(1);
        archive_.SetVolumeCount(static_cast<std::uint32_t>(volumes_.size()));
    }
    result = ScanRecords(position);
    // The scan has learned everything it needs, so the extra handles and the window are released;
    // later reading of data uses the engine's own volume handle.
    CloseAsideHandles();
    window_.clear();
    window_.shrink_to_fit();
    // Must follow the scan, whose entries it examines, and precede the first ReadHeader step,
    // because AddEntryRecord depends on the streamSolid_ it sets.
    if (Base::IsSuccess(result) && solid_)
        DescribeSolidStream();
    return result;
}

// May be called at any time, also when nothing is open, as Open does. The handles kept aside go
// first because closing them needs device_.
ResultWord KobArchive::Close()
{
    CloseAsideHandles();
    ReleaseOpenBlock();
    volumes_.clear();
    entries_.clear();
    nextEntry_ = 0;
    solid_ = false;
    streamSolid_ = false;
    pending_.clear();
    return 1;
}

// --- Reading ------------------------------------------------------------------

ResultWord KobArchive::HandleOf(std::uint32_t item, std::uint32_t& handle)
{
    // The volume the engine has open is read through its own handle, which is not ours to close.
    // Others are opened for reading once, kept in asideHandles_ for the rest of the scan and
    // closed together by CloseAsideHandles.
    if (item == *volumeItem_) {
        handle = *volumeHandle_;
        return 1;
    }
    for (const auto& aside : asideHandles_) {
        if (aside.first == item) {
            handle = aside.second;
            return 1;
        }
    }
    const ResultWord opened = device_.Open(item, Common::DeviceOpenRead, &handle);
    if (!Base::IsSuccess(opened))
        return kVolumeNotFound;
    asideHandles_.emplace_back(item, handle);
    return 1;
}

void KobArchive::CloseAsideHandles()
{
    for (const auto& aside : asideHandles_)
        device_.Close(aside.second);
    asideHandles_.clear();
}

// Turns a logical offset into a volume and a file offset. With a first volume of 1000 bytes and a
// second whose records begin at 33, logical 999 is byte 999 of the first and logical 1010 is byte
// 33 + 10 = 43 of the second. Needs at least one volume.
KobArchive::Place KobArchive::PlaceOf(std::uint64_t logical) const
{
    for (const Volume& volume : volumes_) {
        const std::uint64_t length = volume.size - volume.base;
        // The comparison is strict, so an offset exactly on a boundary belongs to the start of the
        // next volume.
        if (logical < volume.logicalStart + length)
            return Place{volume.item, volume.base + (logical - volume.logicalStart)};
    }
    // An offset at or past the end answers the end of the last volume, which an empty block in
    // last place may need; ReadLogicalDirect refuses to read there.
    const Volume& last = volumes_.back();
    return Place{last.item, last.size};
}

ResultWord KobArchive::ReadLogical(std::uint64_t offset, void* buffer, std::size_t count)
{
    // Comparing against the remaining bytes avoids adding offset and count, which could overflow
    // on sizes taken from a damaged archive.
    if (offset > logicalSize_ || count > logicalSize_ - offset)
        return kDamaged;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // Small reads of the scan come from a window of buffered bytes.
    if (count <= kWindowSize / 2) {
        // A refill begins at the wanted offset, which suits a scan that moves forward. The check
        // above ensures that the request fits: at offset 1000 of a large archive the window covers
        // bytes 1000 to 66535.
        if (window_.empty() || offset < windowStart_ || offset + count > windowStart_ + window_.size()) {
            const std::size_t fill = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, logicalSize_ - offset));
            std::vector<std::uint8_t> fresh(fill);
            // Emptied before the read, so a failure leaves no window behind and the next call
            // starts afresh.
            window_.clear();
            const ResultWord read = ReadLogicalDirect(offset, fresh.data(), fill);
            if (!Base::IsSuccess(read))
                return read;
            window_ = std::move(fresh);
            windowStart_ = offset;
        }
        std::memcpy(bytes, window_.data() + (offset - windowStart_), count);
        return 1;
    }
    return ReadLogicalDirect(offset, buffer, count);
}

// Reads straight from the devices, one piece at a time, crossing from volume to volume where
// needed. Changes the file position of whichever handle it uses, including the engine's.
ResultWord KobArchive::ReadLogicalDirect(std::uint64_t offset, void* buffer, std::size_t count)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (count) {
        const Place place = PlaceOf(offset);
        const Volume* volume = nullptr;
        // A Place has no size, so the volume is looked up again by its item number to learn where
        // it ends.
        for (const Volume& candidate : volumes_) {
            if (candidate.item == place.item)
                volume = &candidate;
        }
        if (!volume || place.offset >= volume->size)
            return kDamaged;
        std::uint32_t handle = 0;
        const ResultWord found = HandleOf(place.item, handle);
        if (!Base::IsSuccess(found))
            return found;
        if (!Base::IsSuccess(device_.Seek(handle, place.offset, 0, nullptr)))
            return kDamaged;
        // A piece stops at the end of its volume or after 1 MiB, whichever comes first; the next
        // turn asks PlaceOf again and so moves on to the following volume.
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>({count, volume->size - place.offset, 0x100000}));
        std::size_t got = 0;
        // A device may deliver less than asked, so the read is repeated. Zero bytes count as
        // damage, since otherwise the loop would not end.
        while (got < piece) {
            std::uint32_t done = 0;
            const ResultWord read =
                device_.Read(handle, bytes + got, static_cast<std::uint32_t>(piece - got), &done);
            if (!Base::IsSuccess(read) || done == 0)
                return kDamaged;
            got += done;
        }
        bytes += piece;
        count -= piece;
        offset += piece;
    }
    return 1;
}

// Follows the chain of header ids from volume to volume and appends each to volumes_. Item numbers
// simply count up from 1; the id in the header proves that the right volume was found under that
// number.
ResultWord KobArchive::JoinVolumes(std::uint32_t nextId, std::uint32_t firstId)
{
    // Remembers the ids already visited, the first volume's included, so a chain that points back
    // at itself is refused instead of going round.
    std::set<std::uint32_t> seen{firstId};
    constexpr std::size_t kLaterHeaderSize = kArchiveHeaderSize + 4 + kExtraHeaderSize + 8 + 4;
    for (std::uint32_t item = 1; nextId != 0; ++item) {
        if (item > kMaxVolumes || !seen.insert(nextId).second)
            return kDamaged;
        std::uint32_t handle = 0;
        if (!Base::IsSuccess(HandleOf(item, handle)))
            return kVolumeNotFound;
        std::uint64_t size = 0;
        std::uint8_t head[kLaterHeaderSize] = {};
        std::size_t got = 0;
        // When the size or the seek fails, got stays 0 and the check below reports the volume as
        // not found.
        if (Base::IsSuccess(device_.GetSize(handle, &size)) && Base::IsSuccess(device_.Seek(handle, 0, 0, nullptr))) {
            while (got < sizeof head) {
                std::uint32_t done = 0;
                if (!Base::IsSuccess(device_.Read(handle, head + got, static_cast<std::uint32_t>(sizeof head - got), &done)) ||
                    done == 0)
                    break;
                got += done;
            }
        }
        // The volume found under the next name must be the one the chain names.
        if (got < sizeof head || std::memcmp(head, kArchiveSignature, 4) != 0 || GetU32(head + 6) != nextId)
            return kVolumeNotFound;
        // A later volume must begin with exactly the header, one split extra and the end marker.
        // The offsets step over the extra's 4-byte signature, its flags and size, and its two
        // 4-byte ids.
        const std::uint8_t* split = head + kArchiveHeaderSize;
        if (GetU32(split) != kSplitExtra || GetU32(split + 4 + kExtraHeaderSize + 8) != kEndMarker)
            return kDamaged;
        if (split[4] != 0)
            return kDamaged;
        nextId = GetU32(split + 4 + kExtraHeaderSize + 4);
        const Volume& previous = volumes_.back();
        // The size is raised to the header's length if it is reported smaller, so size - base
        // cannot wrap below 0. After a first volume of 1000 bytes, one of 533 bytes with base 33
        // starts at logical 1000 and takes the total to 1500.
        volumes_.push_back(Volume{item, kLaterHeaderSize, std::max<std::uint64_t>(size, kLaterHeaderSize),
                                  previous.logicalStart + (previous.size - previous.base)});
        logicalSize_ = volumes_.back().logicalStart + (volumes_.back().size - volumes_.back().base);
    }
    return 1;
}

// Parses records from the given logical position up to the archive's end marker, the one
// successful way out. A file record is a fixed part, extras closed by an end marker, then any
// number of blocks. Block data is stepped over and not read. Entries collect in entries_ without
// touching the engine's list, which AddEntryRecord fills later.
ResultWord KobArchive::ScanRecords(std::uint64_t position)
{
    // Shared by the helpers below, so a value has to be taken out of it before the next read.
    std::uint8_t buffer[32];
    auto readU32 = [&](std::uint32_t& value) -> ResultWord {
        const ResultWord read = ReadLogical(position, buffer, 4);
        if (Base::IsSuccess(read)) {
            value = GetU32(buffer);
            position += 4;
        }
        return read;
    };
    // An extra's header and its content; the text ones read their size.
    auto readExtraHeader = [&](std::uint16_t& size) -> ResultWord {
        const ResultWord read = ReadLogical(position, buffer, kExtraHeaderSize);
        if (!Base::IsSuccess(read))
            return read;
        position += kExtraHeaderSize;
        // Flags other than 0 are refused, as in the archive header.
        if (buffer[0] != 0)
            return kDamaged;
        size = static_cast<std::uint16_t>(buffer[1] | (buffer[2] << 8));
        return 1;
    };
    auto readText = [&](std::uint16_t size, std::wstring& text) -> ResultWord {
        std::vector<std::uint8_t> bytes(size);
        const ResultWord read = size ? ReadLogical(position, bytes.data(), size) : 1;
        if (!Base::IsSuccess(read))
            return read;
        position += size;
        text = FromUtf8(bytes.data(), bytes.size());
        return 1;
    };

    for (;;) {
        std::uint32_t signature = 0;
        ResultWord result = readU32(signature);
        if (!Base::IsSuccess(result))
            return kDamaged;
        if (signature == kEndMarker)
            return 1;
        if (signature == kCommentExtra) {
            std::uint16_t size = 0;
            std::wstring comment;
            result = readExtraHeader(size);
            if (Base::IsSuccess(result))
                result = readText(size, comment);
            if (!Base::IsSuccess(result))
                return result;
            archive_.SetComment(comment.c_str());
            continue;
        }
        if (signature != kFileHeader)
            return kDamaged;

        // The signature has just been consumed, so the record began 4 bytes back. This logical
        // offset becomes the entry's data locator.
        const std::uint64_t recordStart = position - 4;
        // The first 4 of these bytes are the entry's index, which is not used; the 8 after them
        // are its original length.
        result = ReadLogical(position, buffer, 12);
        if (!Base::IsSuccess(result))
            return result;
        position += 12;
        ParsedEntry parsed;
        parsed.length = GetU64(buffer + 4);
        parsed.recordStart = recordStart;
        for (;;) {
            result = readU32(signature);
            if (!Base::IsSuccess(result))
                return result;
            if (signature == kEndMarker)
                break;
            std::uint16_t size = 0;
            result = readExtraHeader(size);
            if (!Base::IsSuccess(result))
                return result;
            switch (signature) {
            case kFileNameExtra:
                result = readText(size, parsed.path);
                break;
            case kCommentExtra:
                result = readText(size, parsed.comment);
                break;
            case kWindowsInfoExtra:
                // Fixed content, whatever the size says.
                result = ReadLogical(position, buffer, 9);
                if (Base::IsSuccess(result)) {
                    position += 9;
                    parsed.localTime = GetU64(buffer);
                    parsed.attributes = buffer[8];
                    parsed.hasInfo = true;
                }
                break;
            // The first content byte names the cipher and thereby how many bytes follow; the size
            // field is not consulted. A cipher with no known header size is damage, because the
            // next extra could not be found.
            case kEncryptionExtra: {
                result = ReadLogical(position, buffer, 1);
                if (!Base::IsSuccess(result))
                    break;
                const std::uint32_t headerSize = EncryptionHeaderSize(buffer[0]);
                if (headerSize == 0)
                    return kDamaged;
                parsed.encryption = buffer[0];
                position += 1;
                parsed.cryptHeader.resize(headerSize);
                result = ReadLogical(position, parsed.cryptHeader.data(), headerSize);
                position += headerSize;
                break;
            }
            default:
                return kDamaged;
            }
            if (!Base::IsSuccess(result))
                return result;
        }
        // The record does not say how many blocks it has: they go on until some other signature
        // turns up. Running out of bytes here is damage, since an archive has to finish with its
        // end marker.
        for (;;) {
            if (position == logicalSize_)
                return kDamaged;
            result = readU32(signature);
            if (!Base::IsSuccess(result))
                return result;
            if (signature != kBlockHeader) {
                // The signature belongs to the next record, the comment or the end marker, so it
                // is given back for the outer loop to read.
                position -= 4;
                break;
            }
            result = ReadLogical(position, buffer, kBlockHeaderSize - 4);
            if (!Base::IsSuccess(result))
                return result;
            position += kBlockHeaderSize - 4;
            // The marker lies behind the method, the hint and three 4-byte fields: 1 + 1 + 4 + 4 +
            // 4 = 14.
            if (GetU32(buffer + 14) != kEndMarker)
                return kDamaged;
            ParsedBlock block;
            block.method = buffer[0];
            block.hint = buffer[1];
            block.originalSize = GetU32(buffer + 2);
            block.packedSize = GetU32(buffer + 6);
            block.crc = GetU32(buffer + 10);
            block.dataStart = position;
            // Tested against what is left, so position cannot move past the logical end below.
            if (block.packedSize > logicalSize_ - position)
                return kDamaged;
            position += block.packedSize;
            parsed.blocks.push_back(block);
        }
        // The engine sizes an entry by its blocks; a header length that says
        // otherwise (0 over blocks with data, or data without blocks) is damage,
        // never an entry of the blocks' size or an empty file.
        std::uint64_t blockTotal = 0;
        for (const ParsedBlock& block : parsed.blocks)
            blockTotal += block.originalSize;
        // Blocks of 6 and 3 bytes under a length of 10 are refused, for example, while a length of
        // 0 without blocks passes as an empty file.
        if (blockTotal != parsed.length)
            return kDamaged;
        entries_.push_back(std::move(parsed));
    }
}

// The engine decodes a solid archive as one stream through the archive's
// block list: every block in record order, each after the first going on
// with the coder of the one before it.
void KobArchive::DescribeSolidStream()
{
    // Only blocks that go on one another's streams need the solid road; an
    // archive that is solid by its flag alone reads entry by entry. The
    // engine's solid road has one method for all blocks.
    std::uint8_t method = kMethodStore;
    bool methodKnown = false;
    bool continued = false;
    for (const ParsedEntry& parsed : entries_) {
        for (const ParsedBlock& parsedBlock : parsed.blocks) {
            // With mixed methods streamSolid_ stays false and the entries are described one by
            // one.
            if (methodKnown && parsedBlock.method != method)
                return;
            method = parsedBlock.method;
            methodKnown = true;
            continued = continued || parsedBlock.hint == kHintContinuesStream;
        }
    }
    if (!continued)
        return;
    // From here on AddEntryRecord leaves the prefix in the entries' own blocks, as the list made
    // below is what the data is read through.
    streamSolid_ = true;
    const wchar_t* name = MethodName(method);
    archive_.SetSolid(1);
    archive_.SetSolidMethod(name ? name : L"Unknown");
    archive_.SetSolidBufferMode(method == kMethodStore ? 0 : 1);
    BlockInfoList blocks = archive_.GetBlockList();
    blocks.Clear();
    for (const ParsedEntry& parsed : entries_) {
        for (const ParsedBlock& parsedBlock : parsed.blocks) {
            // A stream starts at the very first block, whatever its hint says, and at each later
            // block without the continuing hint.
            const bool first = blocks.GetCount() == 0 || parsedBlock.hint != kHintContinuesStream;
            // The prefix stands once, at the start of a stream. LZMA blocks of 100, 50 and 80
            // bytes, of which just the second continues, get framings of 4, 0 and 4, and packed
            // sizes of 96, 50 and 76.
            const std::uint32_t framing =
                first && method == kMethodLzma && parsedBlock.packedSize >= kLzmaPrefixLength ? kLzmaPrefixLength : 0;
            BlockInfo block = MakeBlockRecord(parsedBlock, framing);
            block.SetContinuesStream(!first);
            blocks.Add(block);
        }
    }
}

// The engine's record of one block: its data start past `framing` bytes of
// the format's own, with sizes, place and CRC-32 as the archive gives them.
BlockInfo KobArchive::MakeBlockRecord(const ParsedBlock& parsedBlock, std::uint32_t framing) const
{
    // The framing is added before the place is looked up, so data whose prefix ends exactly at a
    // volume's end is found in the next volume. Callers must pass no more framing than the block
    // has bytes, or the packed size below would wrap.
    const Place place = PlaceOf(parsedBlock.dataStart + framing);
    BlockInfo block;
    block.Create();
    block.SetPackedSize(static_cast<std::int64_t>(parsedBlock.packedSize - framing));
    block.SetOriginalSize(static_cast<std::int64_t>(parsedBlock.originalSize));
    block.SetDataPosition(static_cast<std::int64_t>(place.offset));
    block.SetVolume(static_cast<std::int32_t>(place.item));
    block.SetChecksum(parsedBlock.crc);
    return block;
}

// Turns one parsed entry into the engine's record and adds it to the file list, with its cipher
// data, method and blocks. Relies on streamSolid_ being settled and on volumes_ still being
// filled.
ResultWord KobArchive::AddEntryRecord(const ParsedEntry& parsed, std::uint32_t index)
{
    FileInfo entry;
    entry.Create();
    entry.SetPath(parsed.path.c_str());
    if (!parsed.comment.empty())
        entry.SetComment(parsed.comment.c_str());
    entry.SetDataLocator(static_cast<std::int64_t>(parsed.recordStart));
    std::uint32_t windows = parsed.hasInfo ? WindowsAttributesOf(parsed.attributes) : 0;
    if (!(windows & FILE_ATTRIBUTE_DIRECTORY))
        windows |= FILE_ATTRIBUTE_ARCHIVE;
    entry.SetAttributes(Base::FromWindowsAttributes(windows));
    if (parsed.hasInfo && parsed.localTime)
        entry.SetWriteTime(LocalTicksToSeconds(parsed.localTime));
    entry.SetEntryIndex(index);
    entry.SetNameEncoding(2);

    const std::int32_t cryptType = parsed.encryption >= 0 ? CryptTypeOf(static_cast<std::uint8_t>(parsed.encryption)) : 0;
    entry.SetCryptType(cryptType);
    // This cipher keeps 12 header bytes followed by a 4-byte check value. The others end in an
    // authentication code of kCryptTagLength bytes, with whatever precedes it as their header.
    if (cryptType == 1) {
        std::uint8_t header[13] = {};
        std::memcpy(header, parsed.cryptHeader.data(), 12);
        entry.SetCryptHeader(header, 12);
        entry.SetCheckValue(GetU32(parsed.cryptHeader.data() + 12));
        entry.MarkCheckSourceCrc();
    } else if (cryptType != 0) {
        const std::size_t headerLength = parsed.cryptHeader.size() - kCryptTagLength;
        std::uint8_t header[32] = {};
        std::memcpy(header, parsed.cryptHeader.data(), headerLength);
        entry.SetCryptHeader(header, static_cast<std::uint32_t>(headerLength));
        const std::uint8_t* tag = parsed.cryptHeader.data() + headerLength;
        // A code of zeros means that none was stored, so the entry gets no trailer.
        if (!AllZero(tag, kCryptTagLength)) {
            std::uint8_t trailer[kCryptTagLength + 1] = {};
            std::memcpy(trailer, tag, kCryptTagLength);
            entry.SetCryptTrailer(trailer, kCryptTagLength);
        }
    }

    // The engine's record has one method for the entry, so the first block's is taken; an entry
    // without blocks counts as Store.
    const std::uint8_t firstMethod = parsed.blocks.empty() ? std::uint8_t(kMethodStore) : parsed.blocks.front().method;
    const wchar_t* methodName = MethodName(firstMethod);
    entry.SetMethodName(methodName ? methodName : L"Unknown");
    // Here the prefix is inside the cipher, out of this code's reach, so the coder is given the
    // word and handles it.
    if (firstMethod == kMethodLzma && cryptType != 0)
        entry.SetCoderParam1(kLzmaPrefixWord);
    entry.SetBufferMode(firstMethod == kMethodStore ? 0 : 1);

    BlockInfoList blocks = entry.GetBlockList();
    for (const ParsedBlock& parsedBlock : parsed.blocks) {
        // An LZMA block's prefix is the format's: the coder sees the stream
        // from the properties on. Under encryption it lies inside the cipher.
        // In a solid archive an entry's own blocks give its sizes and CRC-32;
        // the data are read through the archive's block list.
        const std::uint32_t framing = parsedBlock.method == kMethodLzma && cryptType == 0 && !streamSolid_ &&
                                              parsedBlock.packedSize >= kLzmaPrefixLength
                                          ? kLzmaPrefixLength
                                          : 0;
        BlockInfo block = MakeBlockRecord(parsedBlock, framing);
        // The method and framing travel with the block so that a rewrite can copy it unchanged,
        // even when the method has no name here.
        const std::uint8_t facts[kBlockFactsSize] = {parsedBlock.method, static_cast<std::uint8_t>(framing)};
        Property record = block.GetFormatRecord();
        record.SetBytes(kBlockFactsId, facts, kBlockFactsSize);
        blocks.Add(block);
    }
    // An entry without blocks has no data place, so its record's own volume is given.
    entry.SetStartVolume(static_cast<std::int32_t>(
        parsed.blocks.empty() ? PlaceOf(parsed.recordStart).item : PlaceOf(parsed.blocks.front().dataStart).item));
    return archive_.GetFileList().Add(entry);
}

ResultWord KobArchive::ReadHeader(std::uint32_t step, std::uint32_t)
{
    // nextEntry_ moves on after a successful add, so a failed step does not pass over an entry.
    return ReadEntryStep(step, nextEntry_, entries_.size(), [this](std::uint32_t index) {
        const ResultWord added = AddEntryRecord(entries_[index], index);
        if (Base::IsSuccess(added))
            ++nextEntry_;
        return added;
    });
}

// Puts the engine's handle at the first byte of the entry's first block, past any framing. An
// entry without blocks succeeds without moving anything.
ResultWord KobArchive::SeekRealDataOffset(std::uint32_t index)
{
    if (!opened_)
        return Base::Result::NotInitialised;
    FileInfo entry = archive_.GetFileList().GetAt(index);
    if (entry.IsEmpty())
        return Base::Result::BadArgument;
    BlockInfo block = entry.GetBlockList().GetAt(0);
    if (block.IsEmpty())
        return 1;
    // A block's position is an offset within its own volume, so the volume must be switched before
    // the seek. A negative number leaves the current one in place.
    const std::int32_t volume = block.GetVolume();
    if (volume >= 0) {
        const ResultWord switched = SwitchVolume(static_cast<std::uint32_t>(volume));
        if (!Base::IsSuccess(switched))
            return switched;
    }
    return device_.Seek(*volumeHandle_, static_cast<std::uint64_t>(block.GetDataPosition()), 0, nullptr);
}

ResultWord KobArchive::RequestOpenDisk(std::uint32_t volume)
{
    if (!opened_)
        return Base::Result::NotInitialised;
    // Compares against the number of joined volumes, as item numbers run from 0 without gaps.
    if (volume >= volumes_.size())
        return kVolumeNotFound;
    const ResultWord reopened = ReopenVolume(volume);
    if (!Base::IsSuccess(reopened))
        return reopened;
    // The record stream goes on right after the volume's own header.
    return device_.Seek(*volumeHandle_, volumes_[volume].base, 0, nullptr);
}

// --- Writing ------------------------------------------------------------------

bool KobArchive::HasData(const FileInfo& entry) const
{
    // The planning and writing steps share this test. They have to agree, because an entry without
    // data gets no block headers at all.
    return !entry.IsFolder() && entry.GetOriginalSize() > 0;
}

// Checks every entry with data and settles its blocks and coder parameter before anything is
// written. Three kinds are told apart by their marks: new data, data coded again with a changed
// cipher, and data copied as stored. Folders and empty files are passed over.
ResultWord KobArchive::PrepareBlocks()
{
    Common::Helper::FileInfoList list = archive_.GetFileList();
    for (std::uint32_t index = 0; index < list.GetCount(); ++index) {
        FileInfo entry = list.GetAt(index);
        if (!HasData(entry))
            continue;
        // New data has the update mark without the encrypt mark; the encrypt mark alone means that
        // stored data is coded again. With neither mark the blocks are copied as they are.
        const bool newData = (entry.GetMarks() & (FileInfo::kMarkUpdate | FileInfo::kMarkEncrypt)) == FileInfo::kMarkUpdate;
        // An unknown method is refused for new data alone, since a copied block brings its own
        // method number along.
        const std::uint8_t method = MethodNumber(entry.GetMethodName());
        if (newData && method == 0xFF)
            return kUnsupported;
        const std::int32_t cryptType = entry.GetCryptType();
        if (cryptType != 0 && EncryptionOf(cryptType) == 0xFF)
            return kUnsupported;
        const std::uint32_t marks = entry.GetMarks();
        const bool recoded = !(marks & FileInfo::kMarkUpdate) && (marks & FileInfo::kMarkEncrypt);
        if ((marks & (FileInfo::kMarkUpdate | FileInfo::kMarkEncrypt)) && method == kMethodLzma) {
            // An entry coded again reads and writes through the one coder
            // parameter: its prefix must lie on the same side of the cipher
            // in the old data as in the new.
            const bool prefixInside = cryptType != 0;
            // An LZMA entry that was stored without a cipher has parameter 0. Adding a cipher
            // would need the prefix inside, so that change is refused, and so is removing one.
            if (recoded && (entry.GetCoderParam1() != 0) != prefixInside)
                return kUnsupported;
            entry.SetCoderParam1(prefixInside ? kLzmaPrefixWord : 0);
        }
        if (!newData)
            continue;
        // New data is planned in blocks of at most kBlockSize original bytes;
        // a plan the engine brings that keeps to that is taken as it is.
        const std::uint64_t total = static_cast<std::uint64_t>(entry.GetOriginalSize());
        BlockInfoList blocks = entry.GetBlockList();
        bool planned = blocks.GetCount() > 0;
        // The loop stops at the first block that is empty or too large, and the whole plan is then
        // replaced.
        for (std::uint32_t b = 0; planned && b < blocks.GetCount(); ++b) {
            const std::int64_t size = blocks.GetAt(b).GetOriginalSize();
            planned = size > 0 && static_cast<std::uint64_t>(size) <= kBlockSize;
        }
        if (planned)
            continue;
        blocks.Clear();
        // The last block takes the remainder: two and a half times kBlockSize gives two full
        // blocks and one of half the size.
        for (std::uint64_t done = 0; done < total; done += kBlockSize) {
            BlockInfo block;
            block.Create();
            block.SetOriginalSize(static_cast<std::int64_t>(std::min<std::uint64_t>(kBlockSize, total - done)));
            block.SetDataPosition(0);
            blocks.Add(block);
        }
    }
    return 1;
}

// Takes over the device's position after the engine has written data past this class. Without it
// position_ would still point behind the last header.
ResultWord KobArchive::LearnPosition()
{
    // The engine wrote data straight to the device, possibly into new volumes.
    std::uint64_t position = 0;
    // The position comes from the device's seek function, so a device without one cannot be
    // written to in this way.
    if (!device_.GetTable().seek || !Base::IsSuccess(device_.GetPosition(*volumeHandle_, &position)))
        return kUnsupported;
    position_ = position;
    return 1;
}

// Overwrites bytes that are already out and returns to the end. position_ must be current when
// this is called, because it is where writing goes on afterwards.
ResultWord KobArchive::Patch(const Place& place, const void* data, std::size_t count)
{
    // Sizes, CRCs and codes known only after the data are written into
    // records that went out before it.
    ResultWord result = Flush();
    if (!Base::IsSuccess(result))
        return result;
    if (!device_.GetTable().seek)
        return kUnsupported;
    std::uint32_t done = 0;
    if (place.item == *volumeItem_) {
        result = device_.Seek(*volumeHandle_, place.offset, 0, nullptr);
        if (Base::IsSuccess(result))
            result = device_.Write(*volumeHandle_, data, static_cast<std::uint32_t>(count), &done);
        // The way back is taken even when the write failed, and the first error is the one
        // reported.
        const ResultWord back = device_.Seek(*volumeHandle_, position_, 0, nullptr);
        return Base::IsSuccess(result) ? back : result;
    }
    // A record in an earlier volume of the set.
    std::uint32_t handle = 0;
    // The engine's handle is on a later volume by now, so the earlier one is opened for the moment
    // of the patch and closed again.
    result = device_.Open(place.item, Common::DeviceOpenRead | Common::DeviceOpenWrite, &handle);
    if (!Base::IsSuccess(result))
        return result;
    result = device_.Seek(handle, place.offset, 0, nullptr);
    if (Base::IsSuccess(result))
        result = device_.Write(handle, data, static_cast<std::uint32_t>(count), &done);
    device_.Close(handle);
    return result;
}

// Records never straddle two volumes: one that does not fit begins the next one.
ResultWord KobArchive::EnsureRoom(std::uint64_t bytes)
{
    // A volume holding nothing but its header takes the record whatever its size; otherwise a
    // record larger than a volume would start new ones without end. The 19 bytes are the split
    // extra, 4 + 1 + 2 + 8, and the 4-byte end marker.
    if (!Splitting() || position_ + bytes <= VolumeRoom() || position_ <= kArchiveHeaderSize + 19)
        return 1;
    return RequestNewDisk(*volumeItem_ + 1);
}

std::uint64_t KobArchive::VolumeRoom() const
{
    // With volumes of 1000000 bytes and a reserve of 200000, the first has room for 800000 and the
    // later ones for 1000000. Open has refused reserves that would make the difference negative.
    return *volumeItem_ == firstVolumeItem_ ? volumeSize_ - firstVolumeReserve_ : volumeSize_;
}

// Writes the header that begins a volume, with the split extra for a set and the solid extra in
// volume 0. Open and JoinVolumes expect this exact layout.
ResultWord KobArchive::WriteVolumeHeader(std::uint32_t volume, bool split)
{
    std::vector<std::uint8_t> bytes;
    Writer writer(bytes);
    const std::uint32_t id = headerIdBase_ + volume;
    writer.Bytes(kArchiveSignature, 4);
    writer.U16(kHeaderVersion);
    writer.U32(id);
    writer.U32(0);
    if (split) {
        writer.U32(kSplitExtra);
        writer.U8(0);
        writer.U16(8);
        // The first word is the previous volume's id, and 0 tells Open that this is the first
        // volume.
        writer.U32(volume ? id - 1 : 0);
        // Remembers where the next id lies in the volume being started, replacing the earlier
        // volume's place, so at the end it points into the last volume.
        splitNextField_ = Place{*volumeItem_, position_ + writer.Size()};
        // The last volume's next id becomes 0 when the archive ends.
        writer.U32(id + 1);
    }
    if (solid_ && volume == 0) {
        writer.U32(kSolidExtra);
        writer.U8(0);
        writer.U16(0);
    }
    writer.U32(kEndMarker);
    return WriteBytes(bytes.data(), bytes.size());
}

// Answers how many bytes the engine may still write here before it has to ask for a new volume.
// Without splitting there is no limit.
ResultWord KobArchive::GetWriteSpace(Common::Format::WriteSpaceAnswer* answer)
{
    if (!answer || !Splitting())
        return AnswerWriteSpace(answer, Plugins::Formats::kUnlimitedSpace);
    // The engine writes data straight to the device: ask it where it stands.
    std::uint64_t at = position_;
    std::uint64_t device = 0;
    // Bytes still in the buffer are not on the device yet but will take up room, so they are
    // added. With the device at 900, 50 pending and room for 1000, the answer is 50.
    if (device_.GetTable().seek && Base::IsSuccess(device_.GetPosition(*volumeHandle_, &device)))
        at = device + pending_.size();
    const std::uint64_t room = VolumeRoom();
    return AnswerWriteSpace(answer, at < room ? room - at : 0);
}

// Closes the current volume and begins the next with its own header. Both the engine, in the
// middle of a block's data, and EnsureRoom, ahead of a record, come through here.
ResultWord KobArchive::RequestNewDisk(std::uint32_t volume)
{
    if (!opened_ || reading_)
        return Base::Result::NotInitialised;
    // Pending bytes belong to the old volume, so they go out before its handle is closed.
    const ResultWord flushed = Flush();
    if (!Base::IsSuccess(flushed))
        return flushed;
    device_.Close(*volumeHandle_);
    std::uint32_t handle = 0;
    // The volume number is passed by address, and what it holds afterwards becomes both the
    // current item and the number in the header id.
    const ResultWord created = device_.Create(nullptr, 0, &handle, &volume);
    if (!Base::IsSuccess(created))
        return created;
    *volumeHandle_ = handle;
    *volumeItem_ = volume;
    // Reset before the header is written, because WriteVolumeHeader works out the place of the
    // next id from it.
    position_ = 0;
    const ResultWord header = WriteVolumeHeader(volume, true);
    // Flushed at once, since the engine may go on writing data straight to the device behind the
    // header.
    return Base::IsSuccess(header) ? Flush() : header;
}

// Writes the entry's fixed part and extras and resets the state that the block steps after it use.
// In a non-solid archive it has to come before the entry's first block header, which takes its
// number from blockIndex_.
ResultWord KobArchive::WriteFileRecord(std::uint32_t index)
{
    FileInfo entry = archive_.GetFileList().GetAt(index);
    if (entry.IsEmpty())
        return Base::Result::BadArgument;
    blockIndex_ = 0;
    entryAuthenticated_ = false;
    const bool hasData = HasData(entry);

    std::wstring path = entry.GetPath() ? entry.GetPath() : L"";
    // Names are kept with forward slashes and without a trailing one, so "folder\sub\" becomes
    // "folder/sub"; the attribute byte says that it is a folder.
    std::replace(path.begin(), path.end(), L'\\', L'/');
    while (!path.empty() && path.back() == L'/')
        path.pop_back();
    const std::string name = ToUtf8(path);
    // The limit counts UTF-8 bytes and not characters. A name over it is refused, as cutting it
    // would name another file, while a comment is shortened.
    if (name.size() > kMaxTextLength)
        return kNameTooLong;
    std::string comment = ToUtf8(entry.GetComment() ? entry.GetComment() : L"");
    if (comment.size() > kMaxTextLength)
        comment.resize(kMaxTextLength);

    std::vector<std::uint8_t> bytes;
    Writer writer(bytes);
    writer.U32(kFileHeader);
    writer.U32(index);
    writer.U64(static_cast<std::uint64_t>(entry.GetOriginalSize()));
    writer.Extra(kFileNameExtra, name.data(), name.size());
    if (!comment.empty())
        writer.Extra(kCommentExtra, comment.data(), comment.size());
    // The layout ScanRecords reads back: 8 bytes of local time, lowest byte first, then the
    // attribute byte. An entry without a time is written with 0.
    std::uint8_t info[9] = {};
    const std::uint64_t localTime = entry.GetWriteTime() ? SecondsToLocalTicks(entry.GetWriteTime()) : 0;
    for (int i = 0; i < 8; ++i)
        info[i] = static_cast<std::uint8_t>(localTime >> (8 * i));
    std::uint32_t windows = Base::ToWindowsAttributes(entry.GetAttributes());
    if (entry.IsFolder())
        windows |= FILE_ATTRIBUTE_DIRECTORY;
    info[8] = KobAttributesOf(windows);
    writer.Extra(kWindowsInfoExtra, info, sizeof info);

    // Folders and empty files carry no data, so nothing is encrypted for them.
    const std::int32_t cryptType = hasData ? entry.GetCryptType() : 0;
    std::size_t authOffset = 0;
    if (cryptType != 0) {
        const std::uint8_t encryption = EncryptionOf(cryptType);
        const std::uint32_t methodHeader = encryption == 0xFF ? 0 : EncryptionHeaderSize(encryption);
        // The engine's cipher header must fill the method's header exactly, less the check value
        // or the authentication code that follows it. Any other length is refused before the
        // record goes out.
        const std::uint32_t cipherHeader = cryptType == 1 ? 12 : methodHeader - kCryptTagLength;
        if (methodHeader == 0 || entry.GetCryptHeaderLength() != cipherHeader || !entry.GetCryptHeader())
            return kUnsupported;
        std::vector<std::uint8_t> content;
        Writer extra(content);
        extra.U8(encryption);
        extra.Bytes(entry.GetCryptHeader(), cipherHeader);
        if (cryptType == 1) {
            extra.U32(entry.GetCheckValue());
        } else {
            // Where the code will lie, counted from the start of the record: what is written so
            // far, the extra's signature and header, and the content up to here. With 60 bytes
            // written and 19 of content that is 60 + 4 + 3 + 19 = 86.
            authOffset = bytes.size() + 4 + kExtraHeaderSize + content.size();
            if (entry.GetCryptTrailerLength() == kCryptTagLength && entry.GetCryptTrailer())
                extra.Bytes(entry.GetCryptTrailer(), kCryptTagLength);
            else
                content.resize(content.size() + kCryptTagLength, 0);
            // Data encrypted now gets its code once it is out; data copied as
            // stored keeps the code it came with (none when it had none).
            entryAuthenticated_ = (entry.GetMarks() & (FileInfo::kMarkUpdate | FileInfo::kMarkEncrypt)) != 0;
        }
        writer.Extra(kEncryptionExtra, content.data(), content.size());
    }
    writer.U32(kEndMarker);

    // Room is made before the place is noted, because this may start a new volume and change both
    // the item and position_.
    ResultWord result = EnsureRoom(bytes.size());
    if (!Base::IsSuccess(result))
        return result;
    authField_ = Place{*volumeItem_, position_ + authOffset};
    return WriteBytes(bytes.data(), bytes.size());
}

// Writes the header for the block at blockIndex_, with its prefix where there is one, and leaves
// the device ready for the data. Blocks copied as stored get their sizes and checksum now; others
// get zeros, which FinishBlock replaces.
ResultWord KobArchive::WriteBlockHeader(std::uint32_t index)
{
    FileInfo entry = archive_.GetFileList().GetAt(index);
    if (entry.IsEmpty() || !HasData(entry))
        return 1;
    BlockInfo block = entry.GetBlockList().GetAt(blockIndex_);
    if (block.IsEmpty())
        return 1;
    std::uint8_t method = MethodNumber(entry.GetMethodName());
    // Without a cipher the prefix is written here in front of the coder's stream. With one it
    // comes out of the coder instead, as PrepareBlocks arranged.
    std::uint32_t prefix = method == kMethodLzma && entry.GetCryptType() == 0 ? kLzmaPrefixLength : 0u;
    const bool copied = (entry.GetMarks() & (FileInfo::kMarkUpdate | FileInfo::kMarkEncrypt)) == 0;
    // A block copied as stored keeps its method, its framing and its sizes.
    const Property record = block.GetFormatRecord();
    // Both the id and the exact size are checked, so a record kept by another format in a
    // converted archive is not mistaken for these facts.
    if (copied && !record.IsEmpty() && record.GetSize(kBlockFactsId) == kBlockFactsSize && record.GetBytes(kBlockFactsId)) {
        method = record.GetBytes(kBlockFactsId)[0];
        prefix = record.GetBytes(kBlockFactsId)[1];
    }
    if (method > kMethodLzma)
        return kUnsupported;
    const std::uint64_t original = static_cast<std::uint64_t>(block.GetOriginalSize());
    // The archive counts the prefix as part of the packed data, while the engine's size leaves it
    // out.
    const std::uint64_t packed = static_cast<std::uint64_t>(block.GetPackedSize()) + prefix;
    // The packed size of newly coded data is not known yet, so its limit is checked in
    // CompleteBlockHeader.
    if (original > 0xFFFFFFFFull || (copied && packed > 0xFFFFFFFFull))
        return kUnsupported;

    std::vector<std::uint8_t> bytes;
    Writer writer(bytes);
    writer.U32(kBlockHeader);
    writer.U8(method);
    writer.U8(0);
    writer.U32(static_cast<std::uint32_t>(original));
    writer.U32(copied ? static_cast<std::uint32_t>(packed) : 0);
    writer.U32(copied ? block.GetChecksum() : 0);
    writer.U32(kEndMarker);
    if (prefix)
        writer.Bytes(kLzmaPrefix, prefix);
    // Room is needed for the header and prefix alone; the data behind them may run on into further
    // volumes.
    ResultWord result = EnsureRoom(bytes.size());
    if (!Base::IsSuccess(result))
        return result;
    block_.header = Place{*volumeItem_, position_};
    block_.prefix = prefix;
    result = WriteBytes(bytes.data(), bytes.size());
    // The engine writes the block's data next, straight to the device.
    return Base::IsSuccess(result) ? Flush() : result;
}

// Follows each WriteBlockHeader once the data is out. Moving blockIndex_ on here is what makes the
// next header step take the next block, so the two steps have to alternate.
ResultWord KobArchive::FinishBlock(std::uint32_t index)
{
    FileInfo entry = archive_.GetFileList().GetAt(index);
    if (entry.IsEmpty() || !HasData(entry))
        return 1;
    BlockInfo block = entry.GetBlockList().GetAt(blockIndex_);
    if (block.IsEmpty())
        return 1;
    ++blockIndex_;
    return CompleteBlockHeader(block);
}

// The packed size and CRC-32 of the block just written, into its header.
ResultWord KobArchive::CompleteBlockHeader(const BlockInfo& block)
{
    // Comes first because Patch returns to position_; with the old value the next record would
    // overwrite the data just written.
    ResultWord result = LearnPosition();
    if (!Base::IsSuccess(result))
        return result;
    // The prefix that went out with the header is added: 1000 coded bytes behind a 4-byte prefix
    // are recorded as 1004.
    const std::uint64_t packed = static_cast<std::uint64_t>(block.GetPackedSize()) + block_.prefix;
    if (packed > 0xFFFFFFFFull)
        return kUnsupported;
    std::uint8_t fields[8];
    const std::uint32_t crc = block.GetChecksum();
    for (int i = 0; i < 4; ++i) {
        fields[i] = static_cast<std::uint8_t>(packed >> (8 * i));
        fields[4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    Place place = block_.header;
    // The packed size lies behind the signature, method, hint and original size: 4 + 1 + 1 + 4 =
    // 10. The CRC-32 follows directly, so one write covers both.
    place.offset += 10;
    return Patch(place, fields, sizeof fields);
}

// Puts the authentication code into the record written before the data. It has work to do just for
// entries with such a cipher whose data was encrypted in this run.
ResultWord KobArchive::FinishEntry(std::uint32_t index)
{
    FileInfo entry = archive_.GetFileList().GetAt(index);
    if (entry.IsEmpty() || !entryAuthenticated_)
        return 1;
    entryAuthenticated_ = false;
    // The encryptor's authentication code, known once the last block is out.
    if (entry.GetCryptTrailerLength() != kCryptTagLength || !entry.GetCryptTrailer())
        return kIntegrityFailed;
    return Patch(authField_, entry.GetCryptTrailer(), kCryptTagLength);
}

// Writes the archive comment and the final end marker, then closes the chain of volumes.
ResultWord KobArchive::WriteArchiveEnd()
{
    if (solid_) {
        // The block steps write records no further than the last entry with data, so folders and
        // empty files behind it are written now.
        const ResultWord records = WriteRecordsBefore(archive_.GetFileList().GetCount());
        if (!Base::IsSuccess(records))
            return records;
    }
    std::vector<std::uint8_t> bytes;
    Writer writer(bytes);
    std::string comment = ToUtf8(archive_.GetComment() ? archive_.GetComment() : L"");
    if (comment.size() > kMaxTextLength)
        comment.resize(kMaxTextLength);
    if (!comment.empty())
        writer.Extra(kCommentExtra, comment.data(), comment.size());
    writer.U32(kEndMarker);
    // This may still begin one more volume, so the chain must not be closed before it.
    ResultWord result = EnsureRoom(bytes.size());
    if (Base::IsSuccess(result))
        result = WriteBytes(bytes.data(), bytes.size());
    if (Base::IsSuccess(result))
        result = Flush();
    if (Base::IsSuccess(result) && Splitting()) {
        // The last header named a volume that does not follow. Setting that id to 0 is what ends
        // the loop in JoinVolumes.
        const std::uint8_t none[4] = {};
        result = Patch(splitNextField_, none, sizeof none);
    }
    return result;
}

// --- Solid writing ------------------------------------------------------------

ResultWord KobArchive::PlanSolidBlocks()
{
    // After the pre-check: sources that could not be opened are left out.
    plan_.clear();
    // Blocks go into the archive's list and plan_ side by side, so solidBlock_ indexes both.
    BlockInfoList blocks = archive_.GetBlockList();
    blocks.Clear();
    Common::Helper::FileInfoList list = archive_.GetFileList();
    for (std::uint32_t index = 0; index < list.GetCount(); ++index) {
        const FileInfo entry = list.GetAt(index);
        if (!HasData(entry) || archive_.IsSkipped(index))
            continue;
        const std::uint64_t total = static_cast<std::uint64_t>(entry.GetOriginalSize());
        for (std::uint64_t done = 0; done < total; done += kBlockSize) {
            BlockInfo block;
            block.Create();
            block.SetOriginalSize(static_cast<std::int64_t>(std::min<std::uint64_t>(kBlockSize, total - done)));
            // All the data forms a single stream: the first block of the archive starts it and the
            // rest continue it, across entries too.
            block.SetContinuesStream(!plan_.empty());
            blocks.Add(block);
            plan_.push_back(PlannedBlock{index, done == 0});
        }
    }
    return 1;
}

// Writes the records from nextRecord_ up to but not including end, leaving out skipped entries.
// nextRecord_ stays on an entry whose record failed and otherwise moves forward alone, so no
// record is written twice.
ResultWord KobArchive::WriteRecordsBefore(std::uint32_t end)
{
    for (; nextRecord_ < end; ++nextRecord_) {
        if (archive_.IsSkipped(nextRecord_))
            continue;
        const ResultWord written = WriteFileRecord(nextRecord_);
        if (!Base::IsSuccess(written))
            return written;
    }
    return 1;
}

ResultWord KobArchive::WriteSolidBlockHeader()
{
    if (solidBlock_ >= plan_.size())
        return kUnsupported;
    const PlannedBlock& planned = plan_[solidBlock_];
    // Records are written just ahead of the entry's first block. With a folder, a file of two
    // blocks, an empty file and another file, the first block brings out records 0 and 1, the
    // second none and the third records 2 and 3.
    if (planned.first) {
        const ResultWord records = WriteRecordsBefore(planned.entry + 1);
        if (!Base::IsSuccess(records))
            return records;
    }
    const std::uint8_t method = MethodNumber(archive_.GetSolidMethod());
    if (method > kMethodLzma)
        return kUnsupported;
    const BlockInfo block = archive_.GetBlockList().GetAt(solidBlock_);
    const bool continues = block.ContinuesStream();
    const std::uint32_t prefix = method == kMethodLzma && !continues ? kLzmaPrefixLength : 0u;
    std::vector<std::uint8_t> bytes;
    Writer writer(bytes);
    writer.U32(kBlockHeader);
    writer.U8(method);
    // The hint is what DescribeSolidStream looks for when the archive is read again.
    writer.U8(continues ? kHintContinuesStream : 0);
    writer.U32(static_cast<std::uint32_t>(block.GetOriginalSize()));
    // Packed size and CRC-32 are left as 0 until FinishSolidBlock fills them in.
    writer.U32(0);
    writer.U32(0);
    writer.U32(kEndMarker);
    if (prefix)
        writer.Bytes(kLzmaPrefix, prefix);
    // The records above may have moved position_, so the place is noted right before the header
    // goes out.
    block_.header = Place{*volumeItem_, position_};
    block_.prefix = prefix;
    const ResultWord result = WriteBytes(bytes.data(), bytes.size());
    // The engine writes the block's data next, straight to the device.
    return Base::IsSuccess(result) ? Flush() : result;
}

// The solid counterpart of FinishBlock: it moves to the next planned block, then completes the
// header of the one just written.
ResultWord KobArchive::FinishSolidBlock()
{
    const BlockInfo block = archive_.GetBlockList().GetAt(solidBlock_);
    if (block.IsEmpty())
        return kUnsupported;
    ++solidBlock_;
    return CompleteBlockHeader(block);
}

// Carries out one step of the script that Open chose. Steps that do not concern this format
// succeed without doing anything.
ResultWord KobArchive::WriteHeader(std::uint32_t step, std::uint32_t index)
{
    if (!opened_ || reading_)
        return Base::Result::NotInitialised;
    // The solid steps ignore the index and follow their own counters, since the engine codes the
    // entries as one stream.
    if (solid_) {
        switch (step) {
        case kStepSolidPlan:
            return PlanSolidBlocks();
        case kStepBlockHeader:
            return WriteSolidBlockHeader();
        case kStepBlockDone:
            return FinishSolidBlock();
        case kStepArchiveEnd:
            return WriteArchiveEnd();
        default:
            return 1;
        }
    }
    // A skipped entry leaves no trace in the archive. The closing step is exempt, because it
    // concerns the whole archive and has to run whatever its index happens to name.
    if (step != kStepArchiveEnd && archive_.IsSkipped(index))
        return 1;
    switch (step) {
    case kStepFileRecord:
        return WriteFileRecord(index);
    case kStepBlockHeader:
        return WriteBlockHeader(index);
    case kStepBlockDone:
        return FinishBlock(index);
    case kStepEntryDone:
        return FinishEntry(index);
    case kStepArchiveEnd:
        return WriteArchiveEnd();
    default:
        return 1;
    }
}

}  // namespace Kob
