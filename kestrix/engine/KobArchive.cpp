/*
 * Reads KOB archives. Opening walks the header, the archive extras and the file records, and
 * stores items whose blocks hold positions of packed data that extraction seeks back to. A split
 * set is first joined into one stream by following the chain of volume ids, so those positions are
 * places in the joined stream. Extraction runs item by item through the base class, or, when
 * blocks of a solid archive continue a shared coder stream, in archive order with one stream
 * chaining the packed pieces and another cutting the decoded bytes into items. Both ways need the
 * items and the stream that a successful open leaves behind.
 */
#include "kestrix/engine/KobArchive.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "kestrix/engine/Decoders.h"
#include "kestrix/engine/Decryptors.h"
#include "kestrix/engine/InputStreams.h"

namespace NArchive::NKob {

using namespace NKestrix;
using namespace NKobFormat;

namespace {

// The list handed to the base class as the item properties of this format. ItemProperty also
// answers kpidIsDir, which is not listed, while path and size are listed but have no case there.
const CPropertyInfo kItemProperties[] = {
    {SevenZip::kpidPath, VT_BSTR},   {SevenZip::kpidSize, VT_UI8},     {SevenZip::kpidPackSize, VT_UI8},
    {SevenZip::kpidMTime, VT_FILETIME}, {SevenZip::kpidComment, VT_BSTR}, {SevenZip::kpidAttrib, VT_UI4},
    {SevenZip::kpidEncrypted, VT_BOOL},
};
const CPropertyInfo kArchiveProperties[] = {{SevenZip::kpidSolid, VT_BOOL}, {SevenZip::kpidComment, VT_BSTR}};

// Flags and content size of an extra; a flag byte other than 0 is refused.
std::uint16_t ReadExtraHeader(CInStreamReader& reader)
{
    // The caller has already read the four-byte id of the extra; what follows is one flag byte and
    // a 16-bit content size, so the content of an extra is at most 65535 bytes.
    if (reader.ReadValue<std::uint8_t>() != 0)
        throw operation_exception(kBadExtraFlags);
    return reader.ReadValue<std::uint16_t>();
}

std::wstring ReadText(CInStreamReader& reader, std::uint16_t size)
{
    // The size comes from the extra's header and counts UTF-8 bytes, not characters; exactly that
    // many are read, or ReadOrThrow ends the parse. A size of 0 gives the text of an empty string.
    std::string bytes(size, '\0');
    if (size)
        reader.ReadOrThrow(bytes.data(), size);
    return Utf8ToWide(bytes);
}

// Maps the method byte of a block to a coder. For an unknown byte it returns false and leaves
// `out` unset, so callers must test the result first. The byte is stored unchecked at open, so an
// unknown method fails at extraction and the archive can still be listed.
bool CoderMethodOf(std::uint8_t method, CoderMethod& out)
{
    switch (method) {
    case kMethodStore:
        out = CoderMethod::Store;
        return true;
    case kMethodDeflate:
        out = CoderMethod::Deflate;
        return true;
    case kMethodBzip2:
        out = CoderMethod::Bzip2;
        return true;
    case kMethodKerv:
        out = CoderMethod::Kerv;
        return true;
    case kMethodLzma:
        out = CoderMethod::Lzma;
        return true;
    default:
        return false;
    }
}

// Measures by seeking to the end, then puts the stream back where it was: JoinVolumes calls this
// in the middle of parsing and relies on the position being unchanged.
std::uint64_t StreamSize(SevenZip::IInStream* stream)
{
    std::uint64_t current = 0;
    std::uint64_t size = 0;
    HRESULT result = stream->Seek(0, SevenZip::SeekCurrent, &current);
    if (SUCCEEDED(result))
        result = stream->Seek(0, SevenZip::SeekEnd, &size);
    if (SUCCEEDED(result))
        result = stream->Seek(std::int64_t(current), SevenZip::SeekSet, nullptr);
    if (FAILED(result))
        throw operation_exception(result);
    return size;
}

} // namespace

std::uint64_t CItem::PackedSize() const
{
    // Summed in 64 bits, because each block's size is a 32-bit value and several blocks together
    // can exceed that range.
    std::uint64_t total = 0;
    for (const CBlock& block : blocks)
        total += block.packedSize;
    return total;
}

// An item may still hold the password it was opened with, so it goes through ForgetPassword here
// just as it does after a failed attempt.
CItem::~CItem() { ForgetPassword(cachedPassword); }

// ---------------------------------------------------------------- volume stream

CVolumeInStream::CVolumeInStream(SevenZip::IInStream* volume) : volume_(volume)
{
    // The volume must stand right behind its split extra. The end marker that closes the extras is
    // consumed here, and the position after it becomes offset 0 of this stream. With a 14-byte
    // header, a 15-byte split extra and the 4-byte marker, a volume read from its start gets a
    // base of 33.
    CInStreamReader reader(volume);
    if (reader.ReadValue<std::uint32_t>() != kEndMarker)
        throw operation_exception(kBadFormat);
    base_ = reader.Position();
}

HRESULT CVolumeInStream::Read(void* data, std::uint32_t size, std::uint32_t* processed)
{
    // No translation is needed for reading, since the wrapped volume's own position is the one in
    // use. Anything that moves the volume directly also moves this stream.
    return volume_->Read(data, size, processed);
}

HRESULT CVolumeInStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position)
{
    std::uint64_t volumePosition = 0;
    HRESULT result;
    switch (origin) {
    case SevenZip::SeekSet:
        // A negative position is an error, never taken as its magnitude.
        if (offset < 0)
            return HRESULT_FROM_WIN32(ERROR_NEGATIVE_SEEK);
        // Keeps base plus offset within the signed range that the volume's Seek takes. Written as
        // a subtraction, the test itself cannot overflow.
        if (std::uint64_t(offset) > std::uint64_t(INT64_MAX) - base_)
            return E_INVALIDARG;
        result = volume_->Seek(std::int64_t(base_ + std::uint64_t(offset)), SevenZip::SeekSet, &volumePosition);
        break;
    case SevenZip::SeekCurrent:
    case SevenZip::SeekEnd:
        // Relative moves need no base added: the current position and the end are the same places
        // in the volume and in this stream.
        result = volume_->Seek(offset, origin, &volumePosition);
        break;
    default:
        return E_INVALIDARG;
    }
    if (FAILED(result))
        return result;
    // A relative move can land inside the volume's header, which is not part of this stream, so it
    // is pulled forward to the base. With a base of 33, moving by -4 from volume position 35 gives
    // 31; the volume is then set to 33 and the reported position is 0.
    if (volumePosition < base_) {
        result = volume_->Seek(std::int64_t(base_), SevenZip::SeekSet, &volumePosition);
        if (FAILED(result))
            return result;
    }
    if (position)
        *position = volumePosition - base_;
    return S_OK;
}

// ---------------------------------------------------------------- open

CInArchive::CInArchive() : TFileArrayReader(kItemProperties, kArchiveProperties, ExtractFlavor::Kob) {}

HRESULT CInArchive::Open(SevenZip::IInStream* stream, const std::uint64_t*, SevenZip::IArchiveOpenCallback* callback)
{
    if (!stream)
        return E_INVALIDARG;
    // Cleared before each open and set by OpenArchive once the four signature bytes match. It
    // separates a file that is not a KOB, whose result is passed on as it is, from a KOB with
    // broken records.
    signatureMatched_ = false;
    const HRESULT result = GuardedOpen([&] { return OpenArchive(stream, callback); });
    if (!signatureMatched_)
        return result;
    // No other reader may take a KOB whose records broke off or make no
    // sense: the archive is reported as the damaged KOB it is.
    switch (result) {
    case S_FALSE:
    case kBadFormat:
    case kBadExtraFlags:
    case E_INVALIDARG:
    case kBadVolumeChain:
        return kArchiveHeadersDamaged;
    case kEndOfData:
        return kArchiveUnexpectedEnd;
    // Other failures, such as a missing volume or a set opened at the wrong volume, keep their own
    // code, because they do not mean that the headers are damaged.
    default:
        return result;
    }
}

HRESULT CInArchive::OpenArchive(SevenZip::IInStream* stream, SevenZip::IArchiveOpenCallback* openCallback)
{
    CInStreamReader reader(stream);
    // The signature is looked for at offset 0 and nowhere else; the search limit that Open
    // receives is left unnamed and unused.
    reader.SeekOrThrow(0, SevenZip::SeekSet);
    std::uint8_t signature[4];
    reader.ReadOrThrow(signature, 4);
    if (!std::equal(signature, signature + 4, kArchiveSignature))
        return S_FALSE;
    signatureMatched_ = true;
    reader.ReadValue<std::uint16_t>(); // version
    const auto headerId = reader.ReadValue<std::uint32_t>();
    reader.ReadValue<std::uint32_t>(); // reserved

    // Stays the given stream for a single file; JoinVolumes replaces it with the joined stream for
    // a split set.
    TComPtr<SevenZip::IInStream> archiveStream(stream);
    // Archive extras come first, in any order, up to an end marker. An id that is not known here
    // ends the open, since its content is not skipped by size.
    for (;;) {
        const auto extra = reader.ReadValue<std::uint32_t>();
        if (extra == kEndMarker)
            break;
        if (extra == kSolidExtra) {
            ReadExtraHeader(reader);
            solid_ = true;
        } else if (extra == kSplitExtra) {
            ReadExtraHeader(reader);
            const auto previous = reader.ReadValue<std::uint32_t>();
            const auto next = reader.ReadValue<std::uint32_t>();
            // The set is joined at the first split extra. A further one still has its two ids
            // read, so that the reader stays in step, but does not start a second join.
            if (!splitHandled_) {
                splitHandled_ = true;
                JoinVolumes(reader, headerId, previous, next, openCallback, archiveStream);
            }
        } else if (extra == kSkippedExtra) {
            ReadExtraHeader(reader);
            reader.ReadValue<std::uint32_t>();
            reader.ReadValue<std::uint32_t>();
        } else {
            return S_FALSE;
        }
    }

    // Records are gathered in local variables and moved into the members after the end marker has
    // been reached. A record that throws halfway therefore leaves no partial item list behind.
    if (items_.empty()) {
        std::vector<CItem> scanned;
        std::wstring comment;
        for (;;) {
            const auto signatureValue = reader.ReadValue<std::uint32_t>();
            if (signatureValue == kEndMarker)
                break;
            if (signatureValue == kCommentExtra) {
                // The inner call runs first and consumes the flag byte and the size, leaving the
                // reader at the text. If several archive comments occur, the last one is kept.
                comment = ReadText(reader, ReadExtraHeader(reader));
            } else if (signatureValue == kFileHeader) {
                // The item is created in place and filled by reference; ParseFile stops in front
                // of the next record, so this loop sees that record's signature.
                scanned.emplace_back();
                ParseFile(reader, scanned.back());
            } else {
                return S_FALSE;
            }
        }
        items_ = std::move(scanned);
        comment_ = std::move(comment);
    }
    // The block positions were taken from this very stream, joined or single, so extraction must
    // use the same one.
    stream_ = archiveStream;
    return S_OK;
}

// Reads one file record after its signature: the id and size, the extras up to an end marker, then
// the blocks that follow. It tells the end of the blocks by the signature of the next record.
void CInArchive::ParseFile(CInStreamReader& reader, CItem& item)
{
    item.fileId = reader.ReadValue<std::uint32_t>();
    item.size = reader.ReadValue<std::uint64_t>();
    for (;;) {
        const auto extra = reader.ReadValue<std::uint32_t>();
        if (extra == kEndMarker)
            break;
        const std::uint16_t size = ReadExtraHeader(reader);
        switch (extra) {
        case kFileNameExtra:
            item.path = ReadText(reader, size);
            // Separators are unified to the backslash that Windows paths use, so "a/b.txt" is
            // stored as "a\b.txt".
            std::replace(item.path.begin(), item.path.end(), L'/', L'\\');
            break;
        case kCommentExtra:
            item.comment = ReadText(reader, size);
            break;
        case kWindowsInfoExtra: {
            // The archive stores local time as one 64-bit value, which is split into the two
            // halves of a FILETIME and converted to UTC. If the conversion fails, the unconverted
            // value is kept, so the item still has a time.
            const auto time = reader.ReadValue<std::uint64_t>();
            const auto bits = reader.ReadValue<std::uint8_t>();
            FILETIME local;
            local.dwLowDateTime = DWORD(time);
            local.dwHighDateTime = DWORD(time >> 32);
            if (!::LocalFileTimeToFileTime(&local, &item.lastWriteTime))
                item.lastWriteTime = local;
            // The archive has its own attribute bits, so each is translated to the Windows flag.
            // The directory flag set here is what later marks the item as a folder.
            item.attributes = (bits & kAttributeReadOnly ? FILE_ATTRIBUTE_READONLY : 0) |
                              (bits & kAttributeHidden ? FILE_ATTRIBUTE_HIDDEN : 0) |
                              (bits & kAttributeSystem ? FILE_ATTRIBUTE_SYSTEM : 0) |
                              (bits & kAttributeFolder ? FILE_ATTRIBUTE_DIRECTORY : 0);
            break;
        }
        case kEncryptionExtra: {
            auto info = std::make_shared<ENCRYPT_INFO>();
            info->method = reader.ReadValue<std::uint8_t>();
            // The method byte decides how many header bytes follow. A method with no known header
            // size is refused here, because the parser could not tell where the next extra begins.
            const std::uint32_t headerSize = EncryptionHeaderSize(info->method);
            if (headerSize == 0)
                throw operation_exception(E_INVALIDARG);
            reader.ReadOrThrow(info->header, headerSize);
            item.encryption = std::move(info);
            break;
        }
        default:
            throw operation_exception(kBadFormat);
        }
    }

    for (;;) {
        const auto signatureValue = reader.ReadValue<std::uint32_t>();
        // These signatures belong to the caller's loop. Stepping back four bytes lets that loop
        // read the signature again and choose the branch for it.
        if (signatureValue == kFileHeader || signatureValue == kCommentExtra || signatureValue == kEndMarker) {
            reader.SeekOrThrow(-4, SevenZip::SeekCurrent);
            return;
        }
        if (signatureValue != kBlockHeader)
            throw operation_exception(kBadFormat);
        CBlock block;
        block.method = reader.ReadValue<std::uint8_t>();
        block.hint = reader.ReadValue<std::uint8_t>();
        block.unpackedSize = reader.ReadValue<std::uint32_t>();
        block.packedSize = reader.ReadValue<std::uint32_t>();
        block.crc = reader.ReadValue<std::uint32_t>();
        // A block header has an end marker of its own; the packed bytes start right after it.
        if (reader.ReadValue<std::uint32_t>() != kEndMarker)
            throw operation_exception(kBadFormat);
        // The data is skipped, not read, so opening an archive costs little more than reading its
        // headers. In a split set the position and the skip count in the joined stream, so a block
        // may run across a volume boundary.
        block.dataPosition = reader.Position();
        reader.SeekOrThrow(block.packedSize, SevenZip::SeekCurrent);
        item.blocks.push_back(block);
    }
}

void CInArchive::JoinVolumes(CInStreamReader& reader, std::uint32_t headerId, std::uint32_t previous,
                             std::uint32_t next, SevenZip::IArchiveOpenCallback* openCallback,
                             TComPtr<SevenZip::IInStream>& archiveStream)
{
    // A previous id other than 0 means that the opened file is a later volume. Joining walks
    // forward only, so the open has to start at the first volume.
    if (previous != 0)
        throw operation_exception(kNotFirstVolume);
    SevenZip::IInStream* first = reader.Stream();
    const std::uint64_t position = reader.Position();
    auto joined = MakeObject<CInMultipleStream>();
    // The first volume enters whole, headers included, at offset 0. Positions in the joined stream
    // thus equal positions in the first file, and the reader can carry on at the same place after
    // it is switched over.
    joined->AddPart(first, 0, StreamSize(first));
    joined->Begin(position);
    reader.SetStream(joined.Get());
    archiveStream = joined.Get();

    // The chain is followed by header ids, which a damaged or hostile set may
    // lead in a circle: every id is joined once, and the count is bounded.
    std::set<std::uint32_t> seen = {headerId};
    volumeCount_ = 1;
    // Follows the next ids until one is 0. `seen` starts with the first volume's own id and the
    // count starts at 1 for it. In a chain 7, 8, 9, 8 the second 8 cannot be inserted again, and
    // the open ends with kBadVolumeChain.
    while (next != 0) {
        if (!seen.insert(next).second || volumeCount_ >= maxVolumes_)
            throw operation_exception(kBadVolumeChain);
        TComPtr<SevenZip::IInStream> volume = FindVolume(next, openCallback);
        CInStreamReader volumeReader(volume.Get());
        std::uint8_t signature[4];
        volumeReader.ReadOrThrow(signature, 4);
        if (!std::equal(signature, signature + 4, kArchiveSignature))
            throw operation_exception(kBadFormat);
        volumeReader.ReadValue<std::uint16_t>();
        volumeReader.ReadValue<std::uint32_t>();
        volumeReader.ReadValue<std::uint32_t>();
        // In a following volume the split extra has to come directly after the header; no other
        // extra is accepted before it.
        if (volumeReader.ReadValue<std::uint32_t>() != kSplitExtra)
            throw operation_exception(kBadFormat);
        ReadExtraHeader(volumeReader);
        volumeReader.ReadValue<std::uint32_t>(); // previous id
        next = volumeReader.ReadValue<std::uint32_t>();
        // Must come after both ids have been read, because the constructor reads the end marker
        // from the volume's current position and takes what follows as the start of the data.
        auto part = MakeObject<CVolumeInStream>(volume.Get());
        const std::uint64_t volumeSize = StreamSize(volume.Get());
        // Just the bytes behind the volume's headers join the set. A 1000-byte volume with base 33
        // adds 967 bytes; after a first volume of 5000 bytes it covers 5000 up to 5967.
        const std::uint64_t length = volumeSize > part->Base() ? volumeSize - part->Base() : 0;
        const std::uint64_t start = joined->Total();
        joined->AddPart(part.Get(), start, start + length);
        ++volumeCount_;
    }
}

// Finds a volume by the id in its header, not by its file name. The folder is searched here, but
// the volume itself is opened by the callback under the name that was found.
TComPtr<SevenZip::IInStream> CInArchive::FindVolume(std::uint32_t headerId,
                                                     SevenZip::IArchiveOpenCallback* openCallback)
{
    TComPtr<SevenZip::IArchiveOpenVolumeCallback> volumes;
    if (openCallback) {
        const HRESULT result = openCallback->QueryInterface(SevenZip::IID_IArchiveOpenVolumeCallback,
                                                            reinterpret_cast<void**>(volumes.Out()));
        // A callback without the volume interface is not an error of its own: `volumes` stays
        // empty and the open ends with kVolumeNotFound. Other failures are passed on.
        if (FAILED(result) && result != E_NOINTERFACE)
            throw operation_exception(result);
    }
    if (!volumes)
        throw operation_exception(kVolumeNotFound);
    // The folder is taken from the archive's path once and kept for the remaining volumes.
    // "C:\data\set.kob" gives "C:\data", without the separator, which the formats below put back.
    if (folder_.empty()) {
        PROPVARIANT path;
        ::PropVariantInit(&path);
        const HRESULT result = volumes->GetProperty(SevenZip::kpidPath, &path);
        if (FAILED(result))
            throw operation_exception(result);
        if (path.vt == VT_BSTR && path.bstrVal) {
            const std::wstring text(path.bstrVal);
            const std::size_t slash = text.rfind(L'\\');
            if (slash != std::wstring::npos)
                folder_ = text.substr(0, slash);
        }
        ::PropVariantClear(&path);
    }

    std::wstring pattern;
    FormatString(pattern, L"%s\\*.*", folder_.c_str());
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        throw operation_exception(HRESULT_FROM_WIN32(::GetLastError()));
    std::wstring match;
    // Each `continue` in this loop jumps to the FindNextFileW test, so it moves on to the next
    // file. Files that cannot be opened or are too short for a header are passed over, since the
    // folder may hold unrelated files.
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::wstring path;
        FormatString(path, L"%s\\%s", folder_.c_str(), found.cFileName);
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        std::uint8_t header[kArchiveHeaderSize];
        DWORD got = 0;
        const bool read = ::ReadFile(file, header, sizeof(header), &got, nullptr) && got == sizeof(header);
        ::CloseHandle(file);
        if (!read || !std::equal(header, header + 4, kArchiveSignature))
            continue;
        // The id follows the 4-byte signature and the 2-byte version, hence offset 6, and is
        // stored low byte first: bytes 78 56 34 12 give 0x12345678. This must agree with the order
        // in which OpenArchive reads the header.
        const std::uint32_t id =
            std::uint32_t(header[6]) | std::uint32_t(header[7]) << 8 | std::uint32_t(header[8]) << 16 |
            std::uint32_t(header[9]) << 24;
        if (id == headerId) {
            match = found.cFileName;
            break;
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    if (match.empty())
        throw operation_exception(kVolumeNotFound);

    TComPtr<SevenZip::IInStream> volume;
    // Success with no stream is possible, so the pointer is tested as well as the result.
    const HRESULT result = volumes->GetStream(match.c_str(), volume.Out());
    if (FAILED(result))
        throw operation_exception(result);
    if (!volume)
        throw operation_exception(kVolumeNotFound);
    return volume;
}

// ---------------------------------------------------------------- properties

HRESULT CInArchive::ItemProperty(const CItem& item, std::uint32_t, PROPID id, PROPVARIANT* value) const
{
    switch (id) {
    case SevenZip::kpidIsDir:
        SetBoolProperty(value, (item.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        return S_OK;
    case SevenZip::kpidPackSize:
        SetUInt64Property(value, item.PackedSize());
        return S_OK;
    case SevenZip::kpidAttrib:
        SetUInt32Property(value, item.attributes);
        return S_OK;
    case SevenZip::kpidMTime:
        SetFileTimeProperty(value, item.lastWriteTime);
        return S_OK;
    case SevenZip::kpidEncrypted:
        SetBoolProperty(value, item.encryption != nullptr);
        return S_OK;
    case SevenZip::kpidComment:
        SetBstrProperty(value, item.comment);
        return S_OK;
    default:
        return kPropertyNotSupported;
    }
}

HRESULT CInArchive::ArchiveProperty(PROPID id, PROPVARIANT* value) const
{
    if (id == SevenZip::kpidSolid) {
        SetBoolProperty(value, solid_);
        return S_OK;
    }
    if (id == SevenZip::kpidComment) {
        SetBstrProperty(value, comment_);
        return S_OK;
    }
    return kPropertyNotSupported;
}

// ---------------------------------------------------------------- extraction

namespace {

// The packed bytes of a run of blocks, read one block after the other as one stream.
class CBlockChainStream : public TUnknown<SevenZip::ISequentialInStream> {
public:
    // One block's packed data, as a position in the archive stream and a length in bytes.
    struct Piece {
        std::uint64_t position;
        std::uint64_t size;
    };
    CBlockChainStream(SevenZip::IInStream* archive, std::vector<Piece> pieces)
        : archive_(archive), pieces_(std::move(pieces))
    {
    }

    HRESULT STDMETHODCALLTYPE Read(void* data, std::uint32_t size, std::uint32_t* processed) override
    {
        if (processed)
            *processed = 0;
        // Moves to the next piece once the current one is used up; the loop also steps over pieces
        // of length 0, which would otherwise look like the end of the data.
        while (next_ < pieces_.size() && left_ == 0) {
            const Piece& piece = pieces_[next_++];
            std::uint64_t position = 0;
            if (piece.position > std::uint64_t(INT64_MAX) ||
                FAILED(archive_->Seek(std::int64_t(piece.position), SevenZip::SeekSet, &position)) ||
                position != piece.position)
                return S_OK;  // the decoder sees the data end short
            left_ = piece.size;
        }
        if (left_ == 0 || size == 0)
            return S_OK;
        std::uint32_t done = 0;
        // One call stays within one piece, so a read can return less than asked before the end.
        // With pieces of 100 and 50 bytes, requests for 120 yield at most 100, then 50, then 0,
        // and that 0 is the end of the stream.
        const HRESULT result = archive_->Read(data, std::uint32_t(std::min<std::uint64_t>(size, left_)), &done);
        if (FAILED(result))
            return result;
        left_ -= std::min<std::uint64_t>(done, left_);
        if (processed)
            *processed = done;
        return S_OK;
    }

private:
    TComPtr<SevenZip::IInStream> archive_;
    std::vector<Piece> pieces_;
    // Index of the piece to open next; the piece being read is the one before it.
    std::size_t next_ = 0;
    // Bytes still unread in the current piece; 0 means that a seek to the next piece is due.
    std::uint64_t left_ = 0;
};

// The decoded stream of a solid archive, cut into its blocks in archive
// order: each block's bytes go to its item's output when the item is wanted,
// its CRC-32 is checked, and each item is begun and ended with the extract
// callback as the stream reaches it. Items without blocks are passed through
// where they stand.
class CSolidSplitter : public TUnknown<SevenZip::ISequentialOutStream> {
public:
    // Returned by Write once the last wanted item is complete: nothing after
    // it needs decoding.
    static constexpr HRESULT kAllDone = HRESULT(0x80040A01);

    CSolidSplitter(const std::vector<CItem>& items, const std::vector<bool>& wanted, std::uint32_t last,
                   SevenZip::IArchiveExtractCallback* callback)
        : items_(items), wanted_(wanted), last_(last), callback_(callback)
    {
    }

    // Begins the items up to the first one with data; kAllDone when there is none.
    HRESULT Start() { return Advance(0); }

    HRESULT STDMETHODCALLTYPE Write(const void* data, std::uint32_t size, std::uint32_t* processed) override
    {
        if (processed)
            *processed = size;
        // Covers the whole decoded buffer, wanted or not, because the decoder's result is judged
        // on the complete run. The block CRC below covers one block at a time.
        totalCrc_ = Crc32Update(totalCrc_, data, size);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        while (size != 0) {
            if (item_ > last_)
                return kAllDone;
            const CItem& item = items_[item_];
            const CBlock& block = item.blocks[block_];
            // Limits the step to what the current block still lacks, so one buffer can serve
            // several items. With blocks of 60 and 40 bytes, a write of 100 gives 60 to the first,
            // finishes it, and gives 40 to the second.
            const std::uint32_t take = std::uint32_t(std::min<std::uint64_t>(size, block.unpackedSize - blockDone_));
            blockCrc_ = Crc32Update(blockCrc_, bytes, take);
            // Items that are not wanted, or that the callback skipped, have no output; their bytes
            // are still counted and checked, as the stream has to pass through them.
            if (output_) {
                const HRESULT written = WriteAll(bytes, take);
                if (FAILED(written))
                    return written;
            }
            bytes += take;
            size -= take;
            blockDone_ += take;
            if (blockDone_ == block.unpackedSize) {
                const HRESULT next = NextBlock();
                if (FAILED(next) || next == kAllDone)
                    return next;
            }
        }
        return S_OK;
    }

    // The decoder stopped with `result`: the item it was in and every wanted
    // item after it fail with it.
    HRESULT FailRest(std::int32_t result)
    {
        for (; item_ <= last_; ++item_) {
            if (!wanted_[item_])
                continue;
            // The item in progress has already been announced to the callback and must not be
            // asked for twice. Later wanted items are begun here just to receive their failure.
            if (askedItem_ != item_) {
                const HRESULT begun = BeginItem(item_);
                if (FAILED(begun))
                    return begun;
            }
            const HRESULT ended = EndItem(result);
            if (FAILED(ended))
                return ended;
        }
        return S_OK;
    }

    std::uint32_t TotalCrc() const { return ~totalCrc_; }
    void RestartTotalCrc() { totalCrc_ = ~0u; }
    // Turns true when the position has moved past the last wanted item, through normal completion
    // or through FailRest.
    bool Finished() const { return item_ > last_; }

private:
    HRESULT WriteAll(const std::uint8_t* data, std::uint32_t size)
    {
        // An output may accept less than it is given, so the rest is offered again. A count of 0
        // would loop without end and one above the request would wrap `size`, so both are errors.
        while (size != 0) {
            std::uint32_t written = 0;
            const HRESULT result = output_->Write(data, size, &written);
            if (FAILED(result))
                return result;
            if (written == 0 || written > size)
                return E_FAIL;
            data += written;
            size -= written;
        }
        return S_OK;
    }

    HRESULT BeginItem(std::uint32_t index)
    {
        output_.Reset();
        begun_ = false;
        // Recorded before the callback is asked, so FailRest does not request the item a second
        // time even if GetStream gave no stream.
        askedItem_ = index;
        const HRESULT got = callback_->GetStream(index, output_.Out(), 0);
        if (FAILED(got))
            return got;
        // An item the callback skips gets no stream and no result.
        if (!output_)
            return S_OK;
        begun_ = true;
        const HRESULT prepared = callback_->PrepareOperation(0);
        return FAILED(prepared) ? prepared : S_OK;
    }

    HRESULT EndItem(std::int32_t result)
    {
        // The output is released before the result is reported, so this class no longer holds the
        // stream when the callback handles the finished item.
        output_.Reset();
        if (!begun_)
            return S_OK;
        begun_ = false;
        return callback_->SetOperationResult(result);
    }

    HRESULT NextBlock()
    {
        const CItem& item = items_[item_];
        // The running CRC is kept inverted, starting from all ones, and is inverted again for the
        // comparison. A mismatch is remembered in the item's result and does not stop the stream,
        // so later items can still be extracted.
        if (~blockCrc_ != item.blocks[block_].crc)
            itemResult_ = SevenZip::kResultCrcError;
        blockCrc_ = ~0u;
        blockDone_ = 0;
        if (++block_ < item.blocks.size())
            return S_OK;
        std::uint64_t total = 0;
        for (const CBlock& own : item.blocks)
            total += own.unpackedSize;
        // The blocks together must give the recorded size. A CRC error found earlier takes
        // precedence and is not replaced by this one.
        if (total != item.size && itemResult_ == SevenZip::kResultOk)
            itemResult_ = SevenZip::kResultDataError;
        const HRESULT ended = EndItem(itemResult_);
        if (FAILED(ended))
            return ended;
        return Advance(item_ + 1);
    }

    // Ends the items without data from `index` on and begins the next one with data.
    HRESULT Advance(std::uint32_t index)
    {
        block_ = 0;
        blockDone_ = 0;
        itemResult_ = SevenZip::kResultOk;
        // `item_` is the member itself, so on return it stands at the item whose blocks come next
        // in the stream. An item without blocks is begun and ended here, because no byte will ever
        // arrive to complete it.
        for (item_ = index; item_ <= last_; ++item_) {
            const CItem& item = items_[item_];
            if (wanted_[item_]) {
                const HRESULT begun = BeginItem(item_);
                if (FAILED(begun))
                    return begun;
            }
            if (!item.blocks.empty())
                return S_OK;
            const HRESULT ended = EndItem(SevenZip::kResultOk);
            if (FAILED(ended))
                return ended;
        }
        return kAllDone;
    }

    // Both vectors are held by reference and must outlive the splitter; `wanted` is a local of
    // ExtractSolid, which also makes the splitter.
    const std::vector<CItem>& items_;
    const std::vector<bool>& wanted_;
    std::uint32_t last_;
    TComPtr<SevenZip::IArchiveExtractCallback> callback_;
    TComPtr<SevenZip::ISequentialOutStream> output_;
    // True between a GetStream that gave a stream and the matching result, so that a result is
    // reported once and only for such an item.
    bool begun_ = false;
    // The item last passed to GetStream; all ones stands for none yet.
    std::uint32_t askedItem_ = ~0u;
    std::uint32_t item_ = 0;
    std::size_t block_ = 0;
    std::uint64_t blockDone_ = 0;
    std::uint32_t blockCrc_ = ~0u;
    std::uint32_t totalCrc_ = ~0u;
    // Collects the first kind of failure found in the current item; Advance resets it.
    std::int32_t itemResult_ = SevenZip::kResultOk;
};

} // namespace

HRESULT CInArchive::Extract(const std::uint32_t* indices, std::uint32_t count, std::int32_t testMode,
                            SevenZip::IArchiveExtractCallback* callback)
{
    // One block that continues a stream is enough to need the solid path, because it cannot be
    // decoded without the data before it.
    bool continued = false;
    for (const CItem& item : items_) {
        for (const CBlock& block : item.blocks)
            continued = continued || block.hint == kHintContinuesStream;
    }
    // Blocks that are streams of their own decode item by item, also in an
    // archive that is solid by its flag alone.
    if (!solid_ || !continued)
        return TFileArrayReader::Extract(indices, count, testMode, callback);
    if (!stream_)
        return E_FAIL;
    if (!callback)
        return E_INVALIDARG;
    try {
        return ExtractSolid(indices, count, callback);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CInArchive::ExtractSolid(const std::uint32_t* indices, std::uint32_t count,
                                 SevenZip::IArchiveExtractCallback* callback)
{
    // A null list or a count of 0 selects the whole archive.
    const bool all = indices == nullptr || count == 0;
    std::vector<bool> wanted(items_.size(), all);
    std::uint32_t last = 0;
    bool any = false;
    for (std::uint32_t i = 0; i < (all ? std::uint32_t(items_.size()) : count); ++i) {
        const std::uint32_t index = all ? i : indices[i];
        // The whole list is checked before the callback is first called, so a bad index fails the
        // operation without any item having been started.
        if (index >= items_.size())
            return E_INVALIDARG;
        wanted[index] = true;
        // The list may be in any order and hold duplicates. For indices 5 and 2, `last` is 5:
        // items 0 to 5 are decoded, and just 2 and 5 are delivered.
        last = std::max(last, index);
        any = true;
    }
    // Everything up to the last wanted item is decoded, so that is the work.
    // The blocks form runs, each one coder stream: a block that continues the
    // stream joins the run before it, any other block begins a run. A run is
    // fed whole, since the coder may hold back the end of a block's bytes
    // until the next block's packed data; decoding stops after the last
    // wanted item.
    struct Run {
        std::uint8_t method = kMethodStore;
        bool mixed = false;
        std::vector<CBlockChainStream::Piece> pieces;
        std::uint64_t packed = 0;
        std::uint64_t unpacked = 0;
    };
    std::uint64_t total = 0;
    std::vector<Run> runs;
    for (std::uint32_t i = 0; any && i < items_.size(); ++i) {
        // Progress counts unwanted items too. With sizes 10, 20 and 30 and item 1 alone wanted,
        // the total is 30.
        if (i <= last)
            total += items_[i].size;
        for (const CBlock& block : items_[i].blocks) {
            // Four blocks of which the second and third continue the stream form two runs, one of
            // three blocks and one of a single block. The very first block opens a run whatever
            // its hint says.
            if (runs.empty() || block.hint != kHintContinuesStream) {
                runs.emplace_back();
                runs.back().method = block.method;
            }
            Run& run = runs.back();
            // A run goes through a single coder, so blocks of differing methods cannot share it;
            // such a run is later refused as unsupported.
            run.mixed = run.mixed || block.method != run.method;
            run.pieces.push_back({block.dataPosition, block.packedSize});
            run.packed += block.packedSize;
            run.unpacked += block.unpackedSize;
        }
    }
    HRESULT result = callback->SetTotal(total);
    if (FAILED(result) || !any)
        return FAILED(result) ? result : S_OK;

    CDecodeContext context;
    context.callback = callback;
    context.coderCallback = MakeObject<CCoderCallback>(callback);
    context.codeBuffer = MakeObject<CCodeBuffer>();
    auto splitter = MakeObject<CSolidSplitter>(items_, wanted, last, callback);
    // Must precede decoding: it begins the first item, so that its output is ready when the first
    // bytes arrive. If the wanted items have no blocks, it completes them and nothing is decoded.
    result = splitter->Start();
    if (result == CSolidSplitter::kAllDone)
        return S_OK;
    if (FAILED(result))
        return result;

    for (Run& run : runs) {
        CoderMethod coder;
        // Items finished in earlier runs keep their results; the unsupported method is reported
        // for the item now due and the wanted ones after it.
        if (run.mixed || !CoderMethodOf(run.method, coder))
            return splitter->FailRest(SevenZip::kResultUnsupportedMethod);
        TComPtr<IDecoder> decoder = CreateDecoder(coder, context);
        if (!decoder)
            return splitter->FailRest(SevenZip::kResultUnsupportedMethod);
        auto chain = MakeObject<CBlockChainStream>(stream_.Get(), std::move(run.pieces));
        // Each run is a coder stream of its own, so the CRC given to the decoder's GetResult has
        // to start afresh with it. Item and block state in the splitter carries on across runs.
        splitter->RestartTotalCrc();
        result = decoder->Decode(chain.Get(), splitter.Get(), run.packed, run.unpacked, nullptr);
        if (result == CSolidSplitter::kAllDone)
            return S_OK;
        // A failing code here comes from the callback, an output or a stream and ends the whole
        // operation, whereas damaged data is reported per item through the decoder's result.
        if (FAILED(result))
            return result;
        // A stream that broke fails the item it was in and every one after it.
        const std::int32_t decoded = decoder->GetResult(splitter->TotalCrc());
        if (decoded != SevenZip::kResultOk)
            return splitter->FailRest(decoded);
    }
    // The streams ended before the last wanted item was complete.
    return splitter->Finished() ? S_OK : splitter->FailRest(SevenZip::kResultUnexpectedEnd);
}

// Gets the item's password and tries its byte forms until one fits. On success the decryptor is
// left in the context. If none fits, the call still returns S_OK, with a wrong-password result for
// the item.
HRESULT CInArchive::PrepareDecryptor(CItem& item, CDecodeContext& context, std::int32_t& result)
{
    // Set in advance, so that the ways out without a decryptor report a wrong password unless the
    // returned code is itself a failure.
    result = SevenZip::kResultWrongPassword;
    const HRESULT asked = AskPassword(context, item.cachedPassword);
    if (item.cachedPassword.empty())
        return asked;

    const ENCRYPT_INFO& info = *item.encryption;
    CPasswordForms forms(item.cachedPassword);
    for (std::uint32_t i = 0; i < forms.Count(); ++i) {
        try {
            TComPtr<IDecryptor> decryptor;
            if (info.method == kEncryptZip) {
                // A decryptor of its own for each item: the item before may
                // have been opened with another password.
                auto zip = MakeObject<CZipDecryptor>(forms.Bytes(i), forms.Length(i));
                std::uint8_t header[CZipDecryptor::kHeaderSize];
                // Decrypt works in place, so it gets a copy: the stored header must stay encrypted
                // for the next form and for later attempts.
                std::copy(info.header, info.header + CZipDecryptor::kHeaderSize, header);
                // The last decrypted header byte is compared with the check byte stored at index
                // 15. One byte can match by chance, which is why ExtractItem drops the password
                // again if the data then fails.
                if (FAILED(zip->Decrypt(header, sizeof(header))) || header[11] != info.header[15])
                    continue;
                decryptor = zip.Get();
            } else if (info.method == kEncryptAes128 || info.method == kEncryptAes256) {
                decryptor = MakeObject<CAESDecryptor>(info.method == kEncryptAes128 ? 1 : 3, forms.Bytes(i),
                                                      forms.Length(i), info.header)
                                .Get();
            } else {
                decryptor = MakeObject<CLEADecryptor>(info.method == kEncryptLea128 ? 1 : 3, forms.Bytes(i),
                                                      forms.Length(i), info.header)
                                .Get();
            }
            context.decryptor = decryptor;
            result = SevenZip::kResultOk;
            return S_OK;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // Wrong for this form; the next one may fit.
        }
    }
    // No form fitted, so the password is dropped and a later attempt does not start from it.
    ForgetPassword(item.cachedPassword);
    return S_OK;
}

bool CInArchive::ExtractEvenIfEmpty(std::uint32_t index) const
{
    // An item with a recorded size of 0 may still have blocks. Letting it through makes
    // ExtractItem compare the two, so surplus data is reported.
    return index < items_.size() && !items_[index].blocks.empty();
}

HRESULT CInArchive::ExtractItem(std::uint32_t index, SevenZip::ISequentialOutStream* output, CDecodeContext& context,
                                std::int32_t& result)
{
    CItem& item = items_[index];
    // The blocks must make up the recorded length: an item with missing or
    // surplus blocks is never written out short or padded as a success.
    std::uint64_t blockTotal = 0;
    for (const CBlock& block : item.blocks)
        blockTotal += block.unpackedSize;
    // For a recorded size of 100, blocks of 60 and 30 end as unexpected end, and blocks of 60 and
    // 60 as a data error. The test comes before the password is requested, so such an item prompts
    // for nothing.
    if (blockTotal < item.size) {
        result = SevenZip::kResultUnexpectedEnd;
        return S_OK;
    }
    if (blockTotal > item.size) {
        result = SevenZip::kResultDataError;
        return S_OK;
    }

    IDecryptor* decryptor = nullptr;
    if (item.encryption) {
        const HRESULT prepared = PrepareDecryptor(item, context, result);
        if (FAILED(prepared) || result != SevenZip::kResultOk)
            return prepared;
        // A borrowed pointer: the context holds the reference. The same decryptor serves the
        // item's blocks in order.
        decryptor = context.decryptor.Get();
    }
    result = SevenZip::kResultOk;
    for (const CBlock& block : item.blocks) {
        CoderMethod method;
        if (!CoderMethodOf(block.method, method)) {
            result = SevenZip::kResultUnsupportedMethod;
            return S_OK;
        }
        const HRESULT decoded = DecodeBlock(stream_.Get(), block.dataPosition, method, block.packedSize,
                                            block.unpackedSize, block.crc, output, context, decryptor, result);
        // Stops at the first block that fails. Damage in the item is returned as S_OK with
        // `result` set, while a failing code is passed on as it is.
        if (FAILED(decoded) || result != SevenZip::kResultOk) {
            // A wrong password can pass the header's check and fail only in
            // the data: it is not kept, so the next attempt asks again.
            if (decryptor)
                ForgetPassword(item.cachedPassword);
            return FAILED(decoded) ? decoded : S_OK;
        }
    }
    return S_OK;
}

} // namespace NArchive::NKob
