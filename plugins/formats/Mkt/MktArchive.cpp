/*
 * Reads MKT archives and refuses to write them. Open takes over the volume and runs Scan, which
 * walks the record chain once from the start and fills records_ with the entries and comments_
 * with their texts by entry index. ReadHeader then turns one record at a time into an entry of the
 * archive's list, with nextEntry_ as the cursor between calls, and SeekRealDataOffset positions
 * the volume on an entry's data. The reads during the scan go through ReadAt, which checks them
 * against size_, so Open sets the size before it scans. Close empties this state, and Open calls
 * it first.
 */
#include "plugins/formats/Mkt/MktArchive.h"

#include "common/Device.h"
#include "common/FileInfo.h"
#include "platform/FileAttributes.h"

#include "formats/MktFormat.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace Mkt {

using Base::ResultWord;
using Common::Helper::ArchiveInfo;
using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using Common::Helper::FormatInfo;
using namespace NMktFormat;

namespace {

// Name length at 0, attributes at 2, four bytes the scan passes over, flags at 7: nine bytes.
constexpr std::size_t kFixedRecordSize = 2 + 1 + 4 + 2;  // after the signature

// Puts the value together byte by byte, low byte first, so the source needs no alignment: 34 12
// gives 0x1234.
std::uint16_t GetU16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t GetU32(const std::uint8_t* bytes)
{
    // The top byte is widened to unsigned first, because as a plain int a value of 0x80 or more
    // would be shifted into the sign bit.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Little-endian value of `width` bytes. The width may be 0, which gives 0, and must not exceed 8,
// or the shift would pass 64 bits.
std::uint64_t GetWidth(const std::uint8_t* bytes, unsigned width)
{
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return value;
}

}  // namespace

void DescribeFormat(FormatInfo& info)
{
    Plugins::Formats::BeginFormatInfo(info, L"mkt", L"MKT", L"mkt;");
    // Reading only: the layout of a new archive is not ours to choose.
    info.SetUInt(FormatInfo::kCapabilities, FormatInfo::kHasEntryComments | FormatInfo::kHasArchiveComment);
    info.SetDefaultOrder();
}

MktArchive::MktArchive()
{
    DescribeFormat(info_);
}

std::wstring MktArchive::Text(const std::uint8_t* bytes, std::size_t count) const
{
    // MultiByteToWideChar takes a zero length as an error, and the data pointer of an empty vector
    // may be null.
    if (count == 0)
        return std::wstring();
    const char* text = reinterpret_cast<const char*>(bytes);
    // UTF-8 when the bytes are valid UTF-8, else the archive's code page.
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(count), nullptr, 0);
    UINT codePage = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    // The strict flag makes the first call fail on bytes that are not UTF-8. For example 82 A0
    // starts with a continuation byte, so it is decoded by code page instead. The block's code
    // page goes before the archive's, and the system's ANSI page comes last. With no flags, a bad
    // byte no longer makes the conversion fail.
    if (length <= 0) {
        codePage = blockCodePage_ ? blockCodePage_ : codePage_ ? codePage_ : CP_ACP;
        flags = 0;
        length = MultiByteToWideChar(codePage, flags, text, static_cast<int>(count), nullptr, 0);
    }
    // The length came from an explicit byte count, so it includes no terminator. A failed
    // conversion gives an empty string.
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, flags, text, static_cast<int>(count), wide.data(), length);
    return wide;
}

ResultWord MktArchive::CheckHeader(const Common::DeviceCallbackTable* table, std::uint32_t, std::uint32_t)
{
    return Plugins::Formats::LookAtFirstVolume(table, [](const Common::DeviceHelper& device,
                                                         std::uint32_t handle) -> ResultWord {
        std::uint8_t head[8] = {};
        const std::size_t got = Plugins::Formats::ReadAt(device, handle, 0, head, sizeof head);
        // Only four bytes are compared, but all eight must be there, since the first record starts
        // at offset 8.
        return got == sizeof head && std::memcmp(head, kArchiveSignature, 4) == 0 ? 1 : kNotMkt;
    });
}

ResultWord MktArchive::Open(Common::RawHandle archive, Common::Format::OpenBlock* block)
{
    if (!IsCompleteOpenBlock(archive, block))
        return Base::Result::BadArgument;
    // Comes after the argument check, so a bad call leaves an archive that is already open as it
    // was. A request to write does close it.
    Close();
    if (!block->forReading)
        return kUnsupported;
    TakeOpenBlock(archive, block);
    archive_.SetString(ArchiveInfo::kStepScript, kReadScript);
    archive_.SetInt(ArchiveInfo::kChecksumKind, ArchiveInfo::kChecksumCrc32);
    if (!Base::IsSuccess(device_.GetSize(*volumeHandle_, &size_)))
        return kDamaged;
    return Scan();
}

ResultWord MktArchive::Close()
{
    ReleaseOpenBlock();
    records_.clear();
    comments_.clear();
    nextEntry_ = 0;
    return 1;
}

// Reads exactly `count` bytes or fails. The count is narrowed to 32 bits below, which holds for
// the callers here: their largest read is a name or comment of 65535 bytes.
ResultWord MktArchive::ReadAt(std::uint64_t offset, void* buffer, std::size_t count)
{
    // Written as a subtraction so that a huge offset or count cannot wrap. With a size of 100 and
    // an offset of 90, a count of 20 is refused because only 10 bytes are left.
    if (offset > size_ || count > size_ - offset)
        return kDamaged;
    if (!Base::IsSuccess(device_.Seek(*volumeHandle_, offset, 0, nullptr)))
        return kDamaged;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t got = 0;
    while (got < count) {
        std::uint32_t done = 0;
        const ResultWord read = device_.Read(*volumeHandle_, bytes + got, static_cast<std::uint32_t>(count - got), &done);
        // A device may return less than was asked, so the loop goes on; a read of zero bytes has
        // to end it, or it would never stop.
        if (!Base::IsSuccess(read) || done == 0)
            return kDamaged;
        got += done;
    }
    return 1;
}

ResultWord MktArchive::Scan()
{
    // The tail's second word is the size of the comment record with its signature.
    std::uint8_t tail[kTailSize] = {};
    // A tail that can't be read counts as zeros. The archive still opens if it has no comment
    // record; if it has one, the size check there refuses it.
    if (size_ < kTailSize || !Base::IsSuccess(ReadAt(size_ - kTailSize, tail, kTailSize)))
        std::memset(tail, 0, sizeof tail);
    const std::uint32_t commentSize = GetU32(tail + 4);

    std::uint8_t head[8] = {};
    if (!Base::IsSuccess(ReadAt(0, head, sizeof head)) || std::memcmp(head, kArchiveSignature, 4) != 0)
        return kNotMkt;
    std::uint64_t position = sizeof head;
    for (;;) {
        std::uint8_t signature[4];
        // An archive must end in a record after the last data.
        if (!Base::IsSuccess(ReadAt(position, signature, 4)))
            return kDamaged;
        position += 4;
        if (std::memcmp(signature, kFileSignature, 4) == 0) {
            std::uint8_t fixed[kFixedRecordSize];
            if (!Base::IsSuccess(ReadAt(position, fixed, sizeof fixed)))
                return kDamaged;
            position += sizeof fixed;
            Record record;
            const std::uint16_t nameLength = GetU16(fixed);
            record.attributes = fixed[2];
            const std::uint16_t flags = GetU16(fixed + 7);
            const unsigned width = (flags & kSizeWidthMask) >> kSizeWidthShift;
            // The width sizes the next read into a 22-byte buffer, which width 8 fills exactly (6
            // + 16). Width 0 means that no method, CRC or sizes are stored.
            if (width != 0 && width != 1 && width != 2 && width != 4 && width != 8)
                return kDamaged;
            if (width) {
                std::uint8_t sized[2 + 4 + 16];
                if (!Base::IsSuccess(ReadAt(position, sized, 6 + 2 * width)))
                    return kDamaged;
                // With width 4 this part takes 14 bytes: method at 0, CRC at 2, packed size at 6,
                // original size at 10.
                position += 6 + 2 * width;
                record.sized = true;
                record.method = GetU16(sized);
                record.crc = GetU32(sized + 2);
                record.packedSize = GetWidth(sized + 6, width);
                record.originalSize = GetWidth(sized + 6 + width, width);
            }
            std::vector<std::uint8_t> name(nameLength);
            if (nameLength && !Base::IsSuccess(ReadAt(position, name.data(), nameLength)))
                return kDamaged;
            position += nameLength;
            record.path = Text(name.data(), name.size());
            record.encrypted = (flags & kFlagEncrypted) != 0;
            if (record.encrypted) {
                if (!Base::IsSuccess(ReadAt(position, record.cryptHeader, kEncryptionHeaderSize)))
                    return kDamaged;
                position += kEncryptionHeaderSize;
            }
            // Taken after the encryption header, so the position and the packed size cover the
            // data alone.
            record.dataPosition = position;
            // The reads before this succeeded, so position is not past size_ and the subtraction
            // cannot wrap. The check also keeps the next position inside the file.
            if (record.packedSize > size_ - position)
                return kDamaged;
            position += record.packedSize;
            // The place in records_ is the entry index by which the comments refer to their
            // entries.
            records_.push_back(std::move(record));
            continue;
        }
        if (std::memcmp(signature, kCommentSignature, 4) == 0) {
            if (commentSize <= 4)
                return kNotMkt;
            // The signature is already behind position, hence the 4. One comment of five bytes
            // makes a size of 4 + 6 + 5 = 15, and end lies 11 bytes ahead.
            const std::uint64_t end = position + (commentSize - 4);
            if (end > size_)
                return kDamaged;
            while (position < end) {
                std::uint8_t fields[6];
                if (end - position < sizeof fields || !Base::IsSuccess(ReadAt(position, fields, sizeof fields)))
                    return kDamaged;
                position += sizeof fields;
                const std::uint32_t index = GetU32(fields);
                const std::uint16_t length = GetU16(fields + 4);
                std::vector<std::uint8_t> text(length);
                // The text must fit the comment record as well as the file, or it would run into
                // what follows the record.
                if (length > end - position || (length && !Base::IsSuccess(ReadAt(position, text.data(), length))))
                    return kDamaged;
                position += length;
                const std::wstring comment = Text(text.data(), text.size());
                // One index value is set aside for the archive's own comment. If an entry index
                // occurs twice, the last text stays.
                if (index == kArchiveComment)
                    archive_.SetComment(comment.c_str());
                else
                    comments_[index] = comment;
            }
        }
        // Any other record ends the archive.
        return 1;
    }
}

ResultWord MktArchive::AddEntryRecord(const Record& record, std::uint32_t index)
{
    FileInfo entry;
    entry.Create();
    entry.SetPath(record.path.c_str());
    // Comments come after the entries in the file, so they can be looked up only once Scan has
    // finished. An index with no entry is never asked for.
    const auto comment = comments_.find(index);
    if (comment != comments_.end() && !comment->second.empty())
        entry.SetComment(comment->second.c_str());
    entry.SetDataLocator(static_cast<std::int64_t>(record.dataPosition));
    entry.SetStartVolume(0);
    std::uint32_t windows = 0;
    if (record.attributes & kAttributeReadOnly)
        windows |= FILE_ATTRIBUTE_READONLY;
    if (record.attributes & kAttributeHidden)
        windows |= FILE_ATTRIBUTE_HIDDEN;
    if (record.attributes & kAttributeSystem)
        windows |= FILE_ATTRIBUTE_SYSTEM;
    // An entry without the folder bit gets the archive attribute, so the result is never zero.
    windows |= (record.attributes & kAttributeFolder) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    entry.SetAttributes(Base::FromWindowsAttributes(windows));
    entry.SetEntryIndex(index);
    // An entry with another method is still listed, under the name Unknown.
    const wchar_t* method = record.method == kMethodStore     ? L"Store"
                            : record.method == kMethodDeflate ? L"Deflate"
                                                              : L"Unknown";
    entry.SetMethodName(method);
    entry.SetBufferMode(record.method == kMethodStore ? 0 : 1);
    if (record.encrypted) {
        // The check byte is the CRC's high byte.
        std::uint8_t header[kEncryptionHeaderSize + 1] = {};
        std::memcpy(header, record.cryptHeader, kEncryptionHeaderSize);
        entry.SetCryptType(1);
        entry.SetCryptHeader(header, kEncryptionHeaderSize);
        entry.SetCheckValue(record.crc);
        entry.MarkCheckSourceCrc();
    }
    // Records without sizes (folders, empty files) carry no data.
    if (record.sized) {
        BlockInfo block;
        block.Create();
        block.SetPackedSize(static_cast<std::int64_t>(record.packedSize));
        block.SetOriginalSize(static_cast<std::int64_t>(record.originalSize));
        block.SetDataPosition(static_cast<std::int64_t>(record.dataPosition));
        block.SetVolume(0);
        block.SetChecksum(record.crc);
        entry.GetBlockList().Add(block);
    }
    return archive_.GetFileList().Add(entry);
}

ResultWord MktArchive::ReadHeader(std::uint32_t step, std::uint32_t)
{
    return ReadEntryStep(step, nextEntry_, records_.size(), [this](std::uint32_t index) {
        const ResultWord added = AddEntryRecord(records_[index], index);
        // The cursor moves only after a successful add, so a failed entry is not skipped.
        if (Base::IsSuccess(added))
            ++nextEntry_;
        return added;
    });
}

ResultWord MktArchive::WriteHeader(std::uint32_t, std::uint32_t)
{
    return kUnsupported;
}

// Moves the open volume to the entry's first data byte, past any encryption header. The index is
// the one ReadHeader gave the entry.
ResultWord MktArchive::SeekRealDataOffset(std::uint32_t index)
{
    if (!opened_)
        return Base::Result::NotInitialised;
    if (index >= records_.size())
        return Base::Result::BadArgument;
    return device_.Seek(*volumeHandle_, records_[index].dataPosition, 0, nullptr);
}

// With a size of 1000 and a position of 900, 100 bytes are left. A position at or past the end
// gives 0 instead of a wrapped difference.
ResultWord MktArchive::GetReadSpace(std::uint64_t amount, std::uint64_t* answer)
{
    // What is left of the file as its size was at the open.
    return ReadSpaceFromPosition(amount, answer,
                                 [this](std::uint64_t position) { return position < size_ ? size_ - position : 0; });
}

ResultWord MktArchive::GetWriteSpace(Common::Format::WriteSpaceAnswer* answer)
{
    if (!answer)
        return Base::Result::BadArgument;
    // The answer is cleared even though writing is refused, so the caller doesn't read stale
    // numbers.
    answer->reserved = 0;
    answer->freeBytes = 0;
    return kUnsupported;
}

}  // namespace Mkt
