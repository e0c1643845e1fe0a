#include "kestrix/engine/TarArchive.h"

#include <algorithm>
#include <utility>

#include "kestrix/engine/Decoders.h"

namespace NArchive::NTar {

using namespace NKestrix;

namespace {

const CPropertyInfo kItemProperties[] = {
    {SevenZip::kpidPath, VT_BSTR},       {SevenZip::kpidIsDir, VT_BOOL},    {SevenZip::kpidSize, VT_UI8},
    {SevenZip::kpidPackSize, VT_UI8},    {SevenZip::kpidMTime, VT_FILETIME}, {SevenZip::kpidSymLink, VT_BSTR},
    {SevenZip::kpidHardLink, VT_BSTR},
};

constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

std::uint64_t RoundUp512(std::uint64_t size) { return (size + 511) & ~std::uint64_t(511); }

FILETIME UnixTimeToFileTime(std::int64_t seconds)
{
    std::uint64_t ticks = 0;
    // Times before 1601 or past the FILETIME range are left at 0.
    if (seconds >= -11644473600ll && seconds < 900000000000ll)
        ticks = std::uint64_t(seconds * 10000000ll + std::int64_t(kUnixEpochAsFileTime));
    return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

bool HoldsData(const CItem& item)
{
    return !item.sparse && (item.type == '0' || item.type == '\0' || item.type == '7');
}

} // namespace

CInArchive::CInArchive() : TFileArrayReader(kItemProperties, CPropertyList(), ExtractFlavor::MktTar) {}

// One 512-byte header block; false at the end block.
bool CInArchive::ReadHeader(CInStreamReader& reader, Base::TarHeader::Fields& header)
{
    std::uint32_t done = 0;
    for (std::uint32_t got = 0; done < 512; done += got) {
        const HRESULT result = reader.Read(block_ + done, 512 - done, &got);
        if (result == kEndOfData && done != 0)
            throw operation_exception(kBadFormat);
        if (result != S_OK)
            throw operation_exception(result);
    }
    const Base::TarHeader::BlockKind kind = Base::TarHeader::ParseBlock(block_, header);
    if (kind == Base::TarHeader::BlockKind::Bad)
        throw operation_exception(kBadFormat);
    return kind == Base::TarHeader::BlockKind::Header;
}

bool CInArchive::ReadEntry(CInStreamReader& reader, CItem& item)
{
    Base::TarHeader::EntryExtras extras;
    Base::TarHeader::Fields header;
    for (;;) {
        if (!ReadHeader(reader, header))
            return false;
        if (Base::TarHeader::IsLongNameHeader(header)) {
            if (!Base::TarHeader::LongNameHeaderTaken(header))
                throw operation_exception(kBadFormat);
            std::string data(RoundUp512(header.size), '\0');
            reader.ReadOrThrow(data.data(), std::uint32_t(data.size()));
            extras.TakeLongName(header, std::move(data));
            continue;
        }
        if (Base::TarHeader::IsPaxHeader(header)) {
            if (!Base::TarHeader::PaxHeaderTaken(header))
                throw operation_exception(kBadFormat);
            std::string data(RoundUp512(header.size), '\0');
            reader.ReadOrThrow(data.data(), std::uint32_t(data.size()));
            data.resize(header.size);
            if (header.type == 'g')
                continue;
            if (!Base::TarHeader::ParsePaxRecords(data, extras.pax))
                throw operation_exception(kBadFormat);
            continue;
        }
        break;
    }

    const bool sparse = Base::TarHeader::ApplyExtras(header, extras);
    item.path = Utf8OrAnsiToWide(header.name);
    item.linkName = Utf8OrAnsiToWide(header.linkName);
    item.size = header.size;
    item.modificationTime = UnixTimeToFileTime(header.time);
    item.type = header.checksumMatched ? header.type : kBadChecksumType;
    item.sparse = sparse;
    item.dataPosition = reader.Position();
    if (RoundUp512(header.size) > std::uint64_t(INT64_MAX) || header.size > UINT64_MAX - 511)
        throw operation_exception(kBadFormat);
    reader.SeekOrThrow(std::int64_t(RoundUp512(header.size)), SevenZip::SeekCurrent);
    return true;
}

HRESULT CInArchive::Open(SevenZip::IInStream* stream, const std::uint64_t*, SevenZip::IArchiveOpenCallback*)
{
    if (!stream)
        return E_INVALIDARG;
    if (!stream_)
        stream_ = stream;
    if (!items_.empty())
        return S_OK;
    std::vector<CItem> scanned;
    const HRESULT result = GuardedOpen([&] {
        CInStreamReader reader(stream);
        reader.SeekOrThrow(0, SevenZip::SeekSet);
        CItem item;
        while (ReadEntry(reader, item)) {
            scanned.push_back(std::move(item));
            item = CItem();
        }
        return S_OK;
    });
    // Headers with a right checksum were read before the archive broke off:
    // a damaged TAR. Its entries up to there are kept and the damage is
    // reported with them, so that no other reader takes the file for a whole
    // archive of its own.
    const bool knownTar = std::any_of(scanned.begin(), scanned.end(),
                                      [](const CItem& item) { return item.type != kBadChecksumType; });
    damageFlags_ = 0;
    if (result != S_OK && result != kCancelled && knownTar)
        damageFlags_ = result == kEndOfData ? kErrorFlagUnexpectedEnd : kErrorFlagHeaders;
    else if (result != S_OK || scanned.empty()) {
        stream_.Reset();
        return S_FALSE;
    }
    items_ = std::move(scanned);
    return S_OK;
}

HRESULT CInArchive::ItemProperty(const CItem& item, std::uint32_t, PROPID id, PROPVARIANT* value) const
{
    switch (id) {
    case SevenZip::kpidIsDir:
        SetBoolProperty(value, item.IsDirectory());
        return S_OK;
    case SevenZip::kpidPackSize:
        SetUInt64Property(value, RoundUp512(item.size));
        return S_OK;
    case SevenZip::kpidMTime:
        SetFileTimeProperty(value, item.modificationTime);
        return S_OK;
    case SevenZip::kpidSymLink:
    case SevenZip::kpidHardLink:
        ::PropVariantClear(value);
        if (item.type == (id == SevenZip::kpidSymLink ? '2' : '1'))
            SetBstrProperty(value, item.linkName);
        return S_OK;
    default:
        return kPropertyNotSupported;
    }
}

HRESULT CInArchive::GetArchiveProperty(PROPID id, PROPVARIANT* value)
{
    if (id != kpidErrorFlags || !value || damageFlags_ == 0)
        return kPropertyNotSupported;
    ::PropVariantInit(value);
    value->vt = VT_UI4;
    value->ulVal = damageFlags_;
    return S_OK;
}

const CItem* CInArchive::SymbolicLinkTarget(std::uint32_t index) const
{
    // Only a target inside the archive's top folder can be an entry of it: an
    // absolute one, or one that climbs out, names nothing to copy.
    const CItem& link = items_[index];
    std::vector<std::wstring> wanted;
    if (!Base::TarHeader::SymbolicLinkTargetParts(link.path, link.linkName, wanted))
        return nullptr;
    // The last entry of that name counts, as it would be the one on disk.
    const CItem* found = nullptr;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        std::vector<std::wstring> parts;
        if (i != index && Base::TarHeader::AppendNameParts(items_[i].path, false, parts) && parts == wanted)
            found = &items_[i];
    }
    return found && HoldsData(*found) ? found : nullptr;
}

bool CInArchive::ExtractEvenIfEmpty(std::uint32_t index) const
{
    const CItem& item = items_[index];
    return item.IsLink() || item.type == kBadChecksumType;
}

HRESULT CInArchive::ExtractItem(std::uint32_t index, SevenZip::ISequentialOutStream* output, CDecodeContext& context,
                                std::int32_t& result)
{
    const CItem& item = items_[index];
    if (item.type == kBadChecksumType) {
        result = SevenZip::kResultHeadersError;
        return S_OK;
    }
    // A symbolic link to a file of the archive comes out as a copy of that
    // file. Any other link is not a file with no data: the caller is told it
    // was not made. Sparse data stored in its GNU layout would come out as its map.
    const CItem* source = item.type == '2' ? SymbolicLinkTarget(index) : &item;
    if (!source || source->IsLink() || source->sparse) {
        result = SevenZip::kResultUnsupportedMethod;
        return S_OK;
    }
    std::uint64_t position = 0;
    if (source->dataPosition > std::uint64_t(INT64_MAX) ||
        FAILED(stream_->Seek(std::int64_t(source->dataPosition), SevenZip::SeekSet, &position)) ||
        position != source->dataPosition) {
        result = SevenZip::kResultUnexpectedEnd;
        return S_OK;
    }
    auto decoder = MakeObject<CStoreCoder>(context.codeBuffer.Get(), context.coderCallback.Get());
    const HRESULT decoded = decoder->Decode(stream_.Get(), output, source->size, source->size, nullptr);
    if (FAILED(decoded))
        return decoded;
    // No CRC in tar: only data missing at the end of the archive fails.
    result = decoder->GetResult(decoder->Crc());
    return S_OK;
}

} // namespace NArchive::NTar
