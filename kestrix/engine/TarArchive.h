// Reader of tar archives: the ustar layout and the older one, GNU long names
// and links, base-256 numbers and pax extended headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrix/engine/ArchiveReader.h"
#include "platform/TarHeaderFields.h"

namespace NArchive::NTar {

// {23170F69-40C1-278A-1000-000110EE0000}
inline constexpr GUID CLSID_TarHandler = SevenZip::HandlerClassId(0xEE);

// The header fields are read as Mekto's Tar plug-in reads them, by the same code.
using Base::TarHeader::kBadChecksumType;
using Base::TarHeader::kMaxLongNameSize;
using Base::TarHeader::kMaxPaxHeaderSize;
using Base::TarHeader::ParseNumber;

struct CItem {
    std::wstring path; // "/" between folders, as stored
    std::uint64_t size = 0;
    FILETIME modificationTime = {};
    std::uint8_t type = '0';
    std::wstring linkName;
    std::uint64_t dataPosition = 0;
    bool sparse = false; // GNU sparse data described in a pax header

    bool IsDirectory() const { return type == '5'; }
    bool IsLink() const { return type == '1' || type == '2'; }
};

using CPackedFileArray = NKestrix::TPackedFileArray<CItem>;

class CInArchive : public NKestrix::TFileArrayReader<CItem> {
public:
    CInArchive();

    HRESULT STDMETHODCALLTYPE Open(SevenZip::IInStream* stream, const std::uint64_t* maxCheckStartPosition,
                                   SevenZip::IArchiveOpenCallback* openCallback) override;
    // A tar archive has no archive properties but the error flags of one
    // whose headers broke off after readable entries; every other id is
    // answered as not supported, whatever `value` is.
    HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID id, PROPVARIANT* value) override;

    const CItem& Item(std::uint32_t index) const { return items_[index]; }

private:
    bool ReadHeader(NKestrix::CInStreamReader& reader, Base::TarHeader::Fields& header);
    bool ReadEntry(NKestrix::CInStreamReader& reader, CItem& item);
    // The file a symbolic link names when it is an entry of this archive
    // inside its top folder; null otherwise.
    const CItem* SymbolicLinkTarget(std::uint32_t index) const;

    HRESULT ItemProperty(const CItem& item, std::uint32_t index, PROPID id, PROPVARIANT* value) const override;
    bool ExtractEvenIfEmpty(std::uint32_t index) const override;
    HRESULT ExtractItem(std::uint32_t index, SevenZip::ISequentialOutStream* output,
                        NKestrix::CDecodeContext& context, std::int32_t& result) override;

    std::uint8_t block_[512] = {};
    std::uint32_t damageFlags_ = 0;
};

} // namespace NArchive::NTar
