#include "kestrix/engine/TarArchive.h"

#include <algorithm>
#include <cstring>
#include <map>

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

std::string FieldText(const std::uint8_t* field, std::size_t width)
{
    const auto* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, width));
}

FILETIME UnixTimeToFileTime(std::int64_t seconds)
{
    std::uint64_t ticks = 0;
    // Times before 1601 or past the FILETIME range are left at 0.
    if (seconds >= -11644473600ll && seconds < 900000000000ll)
        ticks = std::uint64_t(seconds * 10000000ll + std::int64_t(kUnixEpochAsFileTime));
    return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

} // namespace

bool ParseNumber(const char* field, std::size_t width, std::uint64_t& value, bool& empty)
{
    value = 0;
    empty = false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(field);
    if (width != 0 && (bytes[0] & 0x80)) {
        // Base-256 (GNU): big-endian two's complement; negative values are
        // not sizes or times this reader takes.
        if (bytes[0] & 0x40)
            return false;
        std::uint64_t number = bytes[0] & 0x3F;
        for (std::size_t i = 1; i < width; ++i) {
            if (number >> 56)
                return false;
            number = number << 8 | bytes[i];
        }
        value = number;
        return true;
    }
    std::size_t i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    if (i == width || field[i] == '\0') {
        empty = true;
        return true;
    }
    std::uint64_t number = 0;
    for (; i < width && field[i] != '\0'; ++i) {
        if (field[i] < '0' || field[i] > '7')
            continue;
        if (number >> 61)
            return false;
        number = number * 8 + std::uint64_t(field[i] - '0');
    }
    value = number;
    return number != UINT64_MAX;
}

struct CInArchive::CHeader {
    std::string name;
    std::string linkName;
    std::uint64_t size = 0;
    std::int64_t time = 0;
    std::uint8_t type = '0';
    bool checksumMatched = true;
};

// One 512-byte header block; false at the end block.
bool CInArchive::ReadHeader(CInStreamReader& reader, CHeader& header)
{
    std::uint32_t done = 0;
    for (std::uint32_t got = 0; done < 512; done += got) {
        const HRESULT result = reader.Read(block_ + done, 512 - done, &got);
        if (result == kEndOfData && done != 0)
            throw operation_exception(kBadFormat);
        if (result != S_OK)
            throw operation_exception(result);
    }
    if (std::all_of(block_, block_ + 512, [](std::uint8_t byte) { return byte == 0; }))
        return false;

    const auto* text = reinterpret_cast<const char*>(block_);
    bool empty = false;
    header.name = FieldText(block_, 100);
    if (!ParseNumber(text + 124, 12, header.size, empty))
        throw operation_exception(kBadFormat);
    std::uint64_t time = 0;
    if (!ParseNumber(text + 136, 12, time, empty))
        throw operation_exception(kBadFormat);
    header.time = std::int64_t(time);
    header.type = block_[156];
    header.linkName = FieldText(block_ + 157, 100);
    if (FieldText(block_ + 257, 6) == "ustar") {
        // Device numbers mean something for device entries only: Python's
        // tarfile leaves them empty in every other header, GNU tar in its pax
        // headers. Empty fields are taken; fields with invalid values are not.
        std::uint64_t device = 0;
        if (!ParseNumber(text + 329, 8, device, empty) || !ParseNumber(text + 337, 8, device, empty))
            throw operation_exception(kBadFormat);
        const std::string prefix = FieldText(block_ + 345, 155);
        if (!prefix.empty() && header.type != 'L')
            header.name = prefix + "/" + header.name;
    }

    std::uint64_t stored = 0;
    if (!ParseNumber(text + 148, 8, stored, empty) || empty || stored >= 0xFFFFFFFFull)
        throw operation_exception(kBadFormat);
    std::uint32_t sum = 0;
    std::int32_t signedSum = 0;
    for (int i = 0; i < 512; ++i) {
        const std::uint8_t byte = (i >= 148 && i < 156) ? ' ' : block_[i];
        sum += byte;
        signedSum += std::int8_t(byte);
    }
    // Some old writers summed the bytes as signed values.
    header.checksumMatched = stored == sum || std::int64_t(stored) == signedSum;
    if (header.type == 'S')
        throw operation_exception(kBadFormat);
    return true;
}

bool CInArchive::ReadEntry(CInStreamReader& reader, CItem& item)
{
    std::string longName;
    std::string longLink;
    bool haveLongName = false;
    bool haveLongLink = false;
    std::map<std::string, std::string> pax;

    CHeader header;
    for (;;) {
        if (!ReadHeader(reader, header))
            return false;
        if (header.type == '1' || header.type == '5')
            header.size = 0;
        if (header.type == 'L' || header.type == 'K') {
            if ((header.name != "././@LongLink" && header.name != "@LongLink") || header.size >= kMaxLongNameSize)
                throw operation_exception(kBadFormat);
            std::string data(RoundUp512(header.size), '\0');
            reader.ReadOrThrow(data.data(), std::uint32_t(data.size()));
            data.resize(strnlen(data.data(), header.size));
            (header.type == 'L' ? longName : longLink) = data;
            (header.type == 'L' ? haveLongName : haveLongLink) = true;
            continue;
        }
        if (header.type == 'x' || header.type == 'g') {
            // Extended headers describe the entry after them (x) or every
            // later entry (g); they are never items of their own.
            if (header.size >= kMaxPaxHeaderSize)
                throw operation_exception(kBadFormat);
            std::string data(RoundUp512(header.size), '\0');
            reader.ReadOrThrow(data.data(), std::uint32_t(data.size()));
            data.resize(header.size);
            if (header.type == 'g')
                continue;
            // Records: "<length> <key>=<value>\n", the length counting the whole record.
            for (std::size_t at = 0; at < data.size();) {
                std::size_t length = 0;
                std::size_t digits = at;
                while (digits < data.size() && data[digits] >= '0' && data[digits] <= '9' && length < data.size())
                    length = length * 10 + std::size_t(data[digits++] - '0');
                if (digits == at || digits >= data.size() || data[digits] != ' ' || length == 0 ||
                    length > data.size() - at || data[at + length - 1] != '\n')
                    throw operation_exception(kBadFormat);
                const std::string record = data.substr(digits + 1, at + length - 1 - (digits + 1));
                const std::size_t equals = record.find('=');
                if (equals != std::string::npos)
                    pax[record.substr(0, equals)] = record.substr(equals + 1);
                at += length;
            }
            continue;
        }
        break;
    }

    if (haveLongName)
        header.name = longName;
    if (haveLongLink)
        header.linkName = longLink;
    bool sparse = false;
    for (const auto& [key, value] : pax) {
        if (key == "path")
            header.name = value;
        else if (key == "linkpath")
            header.linkName = value;
        else if (key == "size" && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
                 value.size() < 20)
            header.size = std::stoull(value);
        else if (key == "mtime" && !value.empty())
            header.time = std::int64_t(std::strtod(value.c_str(), nullptr));
        else if (key.rfind("GNU.sparse.", 0) == 0)
            sparse = true;
    }
    if (sparse) {
        const auto name = pax.find("GNU.sparse.name");
        if (name != pax.end())
            header.name = name->second;
    }
    if (header.type == '2')
        header.size = 0;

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
    if (result != S_OK || scanned.empty()) {
        stream_.Reset();
        return S_FALSE;
    }
    items_ = std::move(scanned);
    return S_OK;
}

HRESULT CInArchive::Close()
{
    stream_.Reset();
    return S_OK;
}

HRESULT CInArchive::GetNumberOfItems(std::uint32_t* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = std::uint32_t(items_.size());
    return S_OK;
}

HRESULT CInArchive::GetProperty(std::uint32_t index, PROPID id, PROPVARIANT* value)
{
    if (index >= items_.size() || !value)
        return E_INVALIDARG;
    const CItem& item = items_[index];
    try {
        switch (id) {
        case SevenZip::kpidPath:
            SetBstrProperty(value, item.path);
            return S_OK;
        case SevenZip::kpidIsDir:
            SetBoolProperty(value, item.IsDirectory());
            return S_OK;
        case SevenZip::kpidSize:
            SetUInt64Property(value, item.size);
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
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CInArchive::GetArchiveProperty(PROPID, PROPVARIANT*) { return kPropertyNotSupported; }

HRESULT CInArchive::GetNumberOfProperties(std::uint32_t* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = std::uint32_t(std::size(kItemProperties));
    return S_OK;
}

HRESULT CInArchive::GetPropertyInfo(std::uint32_t index, BSTR* name, PROPID* id, VARTYPE* type)
{
    return GetPropertyInfoFromList(kItemProperties, std::uint32_t(std::size(kItemProperties)), index, name, id, type);
}

HRESULT CInArchive::GetNumberOfArchiveProperties(std::uint32_t* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = 0;
    return S_OK;
}

HRESULT CInArchive::GetArchivePropertyInfo(std::uint32_t, BSTR*, PROPID*, VARTYPE*) { return E_INVALIDARG; }

HRESULT CInArchive::DetachFileArray(IFileArray** array)
{
    return FileArrayOperations<CPackedFileArray, CItem>::Detach(items_, array);
}
HRESULT CInArchive::AttachFileArray(IFileArray* array)
{
    return FileArrayOperations<CPackedFileArray, CItem>::Attach(items_, array);
}
HRESULT CInArchive::CopyFileArray(IFileArray** array)
{
    return FileArrayOperations<CPackedFileArray, CItem>::Copy(items_, array);
}
HRESULT CInArchive::SetFileArray(IFileArray* array)
{
    return FileArrayOperations<CPackedFileArray, CItem>::Set(items_, array);
}

HRESULT CInArchive::Extract(const std::uint32_t* indices, std::uint32_t count, std::int32_t,
                            SevenZip::IArchiveExtractCallback* callback)
{
    if (!stream_)
        return E_FAIL;
    return ExtractItems(*this, indices, count, callback, ExtractFlavor::MktTar);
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
    // A link is not a file with no data: the caller is told it was not made.
    // Sparse data stored in its GNU layout would come out as its map.
    if (item.IsLink() || item.sparse) {
        result = SevenZip::kResultUnsupportedMethod;
        return S_OK;
    }
    std::uint64_t position = 0;
    if (item.dataPosition > std::uint64_t(INT64_MAX) ||
        FAILED(stream_->Seek(std::int64_t(item.dataPosition), SevenZip::SeekSet, &position)) ||
        position != item.dataPosition) {
        result = SevenZip::kResultUnexpectedEnd;
        return S_OK;
    }
    auto decoder = MakeObject<CStoreCoder>(context.codeBuffer.Get(), context.coderCallback.Get());
    const HRESULT decoded = decoder->Decode(stream_.Get(), output, item.size, item.size, nullptr);
    if (FAILED(decoded))
        return decoded;
    // No CRC in tar: only data missing at the end of the archive fails.
    result = decoder->GetResult(decoder->Crc());
    return S_OK;
}

} // namespace NArchive::NTar
