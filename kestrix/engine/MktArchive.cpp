/*
 * Parses an archive by walking its records from front to back, and extracts each item as one block
 * through the shared decoder. Open collects items and comments in locals and hands them to the
 * members only when the walk has ended, so a parse that throws leaves the lists as they were. The
 * property methods answer from those lists alone, while ExtractItem returns to the kept stream at
 * the position noted for the item, so it needs a successful Open first. A password that worked
 * stays cached in its item for later extractions.
 */
#include "kestrix/engine/MktArchive.h"

#include <algorithm>
#include <cstring>

#include "kestrix/engine/Decoders.h"
#include "kestrix/engine/Decryptors.h"

namespace NArchive::NMkt {

using namespace NKestrix;
using namespace NMktFormat;

namespace {

// ItemProperty also answers kpidIsDir, which is not listed here; kpidPath and kpidSize are listed
// but end in its kPropertyNotSupported branch.
const CPropertyInfo kItemProperties[] = {
    {SevenZip::kpidPath, VT_BSTR},    {SevenZip::kpidSize, VT_UI8},   {SevenZip::kpidPackSize, VT_UI8},
    {SevenZip::kpidComment, VT_BSTR}, {SevenZip::kpidAttrib, VT_UI4}, {SevenZip::kpidEncrypted, VT_BOOL},
};
const CPropertyInfo kArchiveProperties[] = {{SevenZip::kpidComment, VT_BSTR}};

// The caller must have checked the width: whatever is not 1, 2 or 4 is read as 8 bytes, 0
// included.
std::uint64_t ReadWidth(CInStreamReader& reader, unsigned width)
{
    switch (width) {
    case 1:
        return reader.ReadValue<std::uint8_t>();
    case 2:
        return reader.ReadValue<std::uint16_t>();
    case 4:
        return reader.ReadValue<std::uint32_t>();
    default:
        return reader.ReadValue<std::uint64_t>();
    }
}

} // namespace

// One nonzero byte is enough. The flag from the file header is not stored; an item without it
// keeps the zeros the array starts with.
bool CItem::Encrypted() const
{
    return std::any_of(std::begin(encryptionHeader), std::end(encryptionHeader), [](std::uint8_t b) { return b; });
}

CItem::~CItem() { ForgetPassword(cachedPassword); }

CInArchive::CInArchive() : TArchiveReader(kItemProperties, kArchiveProperties, ExtractFlavor::MktTar) {}

HRESULT CInArchive::Open(SevenZip::IInStream* stream, const std::uint64_t*, SevenZip::IArchiveOpenCallback*)
{
    if (!stream)
        return E_INVALIDARG;
    // OpenArchive reports malformed records by throwing operation_exception, so it runs inside
    // GuardedOpen and is not called directly.
    return GuardedOpen([&] { return OpenArchive(stream); });
}

HRESULT CInArchive::OpenArchive(SevenZip::IInStream* stream)
{
    CInStreamReader reader(stream);
    // The tail holds the size of the comment record; a failure to read it is
    // noted only, and the tail then counts as zeros.
    std::uint8_t tail[kTailSize] = {};
    if (SUCCEEDED(reader.Seek(-std::int64_t(kTailSize), SevenZip::SeekEnd, nullptr))) {
        std::uint32_t have = 0;
        // A short read is continued where it stopped. The initial 1 in `got` only lets the loop
        // start; a read of zero bytes ends it. A tail read in part is zeroed below, so half a size
        // is never used.
        for (std::uint32_t got = 1; have < kTailSize && got != 0; have += got)
            if (reader.Read(tail + have, kTailSize - have, &got) != S_OK)
                break;
        if (have < kTailSize)
            std::memset(tail, 0, sizeof(tail));
    }
    // Little-endian, from the fifth tail byte on: 2C 01 00 00 gives 0x12C, a comment record of 300
    // bytes.
    const std::uint32_t commentSize =
        std::uint32_t(tail[4]) | std::uint32_t(tail[5]) << 8 | std::uint32_t(tail[6]) << 16 | std::uint32_t(tail[7]) << 24;

    reader.SeekOrThrow(0, SevenZip::SeekSet);
    std::uint8_t signature[4];
    reader.ReadOrThrow(signature, 4);
    if (!std::equal(signature, signature + 4, kArchiveSignature))
        return S_FALSE;
    // Both fields are read only to step over them; the first record starts at offset 8.
    reader.ReadValue<std::uint16_t>();
    reader.ReadValue<std::uint16_t>();

    std::vector<CItem> scanned;
    std::map<std::uint32_t, std::wstring> comments;
    std::wstring archiveComment;
    for (;;) {
        reader.ReadOrThrow(signature, 4);
        if (std::equal(signature, signature + 4, kFileSignature)) {
            CItem item;
            const auto nameLength = reader.ReadValue<std::uint16_t>();
            const auto bits = reader.ReadValue<std::uint8_t>();
            reader.ReadValue<std::uint32_t>();
            const auto flags = reader.ReadValue<std::uint16_t>();
            const unsigned width = (flags & kSizeWidthMask) >> kSizeWidthShift;
            // The field is a byte count, not an exponent. A value such as 3 is refused here
            // because ReadWidth would take it for 8 and lose its place in the records.
            if (width != 0 && width != 1 && width != 2 && width != 4 && width != 8)
                throw operation_exception(E_INVALIDARG);
            // With width 0 the header has none of these four fields: the item keeps its zeros, and
            // the seek past its data moves nowhere.
            if (width != 0) {
                item.method = reader.ReadValue<std::uint16_t>();
                item.crc = reader.ReadValue<std::uint32_t>();
                item.packedSize = ReadWidth(reader, width);
                item.size = ReadWidth(reader, width);
            }
            std::string name(nameLength, '\0');
            std::uint32_t got = 0;
            if (nameLength != 0) {
                std::uint32_t have = 0;
                while (have < nameLength) {
                    if (reader.Read(name.data() + have, nameLength - have, &got) != S_OK)
                        throw operation_exception(E_FAIL);
                    have += got;
                }
            }
            // Done on the bytes before conversion: in UTF-8 the value of '/' never occurs inside a
            // longer character.
            std::replace(name.begin(), name.end(), '/', '\\');
            item.path = Utf8OrAnsiToWide(name);
            item.attributes = (bits & kAttributeReadOnly ? FILE_ATTRIBUTE_READONLY : 0) |
                              (bits & kAttributeHidden ? FILE_ATTRIBUTE_HIDDEN : 0) |
                              (bits & kAttributeSystem ? FILE_ATTRIBUTE_SYSTEM : 0) |
                              (bits & kAttributeFolder ? FILE_ATTRIBUTE_DIRECTORY : 0);
            if (flags & kFlagEncrypted) {
                std::uint32_t have = 0;
                while (have < kEncryptionHeaderSize) {
                    const HRESULT result = reader.Read(item.encryptionHeader + have, kEncryptionHeaderSize - have, &got);
                    // Data ending inside the header is a plain failure; ending before its first
                    // byte passes kEndOfData on as it is.
                    if (result == kEndOfData && have != 0)
                        throw operation_exception(E_FAIL);
                    if (result != S_OK)
                        throw operation_exception(result);
                    have += got;
                }
                // An item counts as encrypted by its header: twelve zero bytes
                // (one chance in 2^96 for a written header) read as plain.
            }
            // Noted after the encryption header, which packedSize does not count.
            item.dataPosition = reader.Position();
            // The seek takes a signed offset: a size of 0xFFFFFFFFFFFFFFF0 would become -16 and
            // send the walk backwards.
            if (item.packedSize > std::uint64_t(INT64_MAX))
                throw operation_exception(kBadFormat);
            reader.SeekOrThrow(std::int64_t(item.packedSize), SevenZip::SeekCurrent);
            scanned.push_back(std::move(item));
        } else if (std::equal(signature, signature + 4, kCommentSignature)) {
            // The size includes the 4 signature bytes just read. An unreadable tail counts as 0
            // and ends here too.
            if (commentSize <= 4)
                return S_FALSE;
            // Each entry takes 6 bytes plus its text. With commentSize 21, 17 are left; a 5-byte
            // text brings that to 6, and an empty entry to 0, which ends the loop. An index that
            // occurs twice keeps the later text.
            std::uint64_t left = commentSize - 4;
            while (left != 0) {
                if (left < 6)
                    throw operation_exception(kBadFormat);
                const auto index = reader.ReadValue<std::uint32_t>();
                const auto length = reader.ReadValue<std::uint16_t>();
                left -= 6;
                if (length > left)
                    throw operation_exception(kBadFormat);
                std::string text(length, '\0');
                if (length)
                    reader.ReadOrThrow(text.data(), length);
                left -= length;
                if (index == kArchiveComment)
                    archiveComment = Utf8OrAnsiToWide(text);
                else
                    comments[index] = Utf8OrAnsiToWide(text);
            }
            break;
        } else {
            // An unknown signature ends the walk without error; the items read so far make up the
            // archive.
            break;
        }
    }

    stream_ = stream;
    if (items_.empty()) {
        items_ = std::move(scanned);
        comments_ = std::move(comments);
        comment_ = std::move(archiveComment);
    }
    return S_OK;
}

HRESULT CInArchive::ItemProperty(const CItem& item, std::uint32_t index, PROPID id, PROPVARIANT* value) const
{
    switch (id) {
    case SevenZip::kpidIsDir:
        SetBoolProperty(value, (item.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        return S_OK;
    case SevenZip::kpidPackSize:
        SetUInt64Property(value, item.packedSize);
        return S_OK;
    case SevenZip::kpidAttrib:
        SetUInt32Property(value, item.attributes);
        return S_OK;
    case SevenZip::kpidEncrypted:
        SetBoolProperty(value, item.Encrypted());
        return S_OK;
    case SevenZip::kpidComment: {
        // The key is the item's place in the archive; an item without a comment gives an empty
        // string, not an unsupported property.
        const auto found = comments_.find(index);
        SetBstrProperty(value, found == comments_.end() ? std::wstring() : found->second);
        return S_OK;
    }
    default:
        return kPropertyNotSupported;
    }
}

HRESULT CInArchive::ArchiveProperty(PROPID id, PROPVARIANT* value) const
{
    if (id != SevenZip::kpidComment)
        return kPropertyNotSupported;
    SetBstrProperty(value, comment_);
    return S_OK;
}

HRESULT CInArchive::ExtractItem(std::uint32_t index, SevenZip::ISequentialOutStream* output, CDecodeContext& context,
                                std::int32_t& result)
{
    CItem& item = items_[index];
    IDecryptor* decryptor = nullptr;
    if (item.Encrypted()) {
        // Set in advance, so that each early return in this block reports a wrong password.
        result = SevenZip::kResultWrongPassword;
        const HRESULT asked = AskPassword(context, item.cachedPassword);
        if (item.cachedPassword.empty())
            return asked;
        CPasswordForms forms(item.cachedPassword);
        // The same password is tried in its different byte forms until one passes the check.
        for (std::uint32_t i = 0; i < forms.Count() && !decryptor; ++i) {
            auto zip = MakeObject<CZipDecryptor>(forms.Bytes(i), forms.Length(i));
            std::uint8_t header[kEncryptionHeaderSize];
            // Decrypt works in place, so it gets a copy: the stored header is needed again for the
            // next form and the next extraction.
            std::memcpy(header, item.encryptionHeader, sizeof(header));
            // The last header byte must equal the top byte of the CRC: 0xA1 for 0xA1B2C3D4.
            // Decrypting the header also advances the cipher's keys to the state the item's data
            // need, so the same object must go on to DecodeBlock.
            if (SUCCEEDED(zip->Decrypt(header, sizeof(header))) && header[11] == std::uint8_t(item.crc >> 24)) {
                context.decryptor = zip.Get();
                decryptor = zip.Get();
            }
        }
        if (!decryptor) {
            ForgetPassword(item.cachedPassword);
            return S_OK;
        }
    }
    // Reported through `result` with S_OK, as a failure of this item and not of the call. An
    // encrypted item gets here only after its password passed.
    if (item.method != kMethodStore && item.method != kMethodDeflate) {
        result = SevenZip::kResultUnsupportedMethod;
        return S_OK;
    }
    const HRESULT decoded = DecodeBlock(stream_.Get(), item.dataPosition,
                                        item.method == kMethodStore ? CoderMethod::Store : CoderMethod::Deflate,
                                        item.packedSize, item.size, item.crc, output, context, decryptor, result);
    // The header's single check byte lets one wrong password in 256 through;
    // when the data then fail, the password is not kept, so the next attempt
    // asks again instead of failing with it for good.
    if (decryptor && result != SevenZip::kResultOk)
        ForgetPassword(item.cachedPassword);
    return decoded;
}

} // namespace NArchive::NMkt
