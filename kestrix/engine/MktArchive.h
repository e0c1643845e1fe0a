// Reader of MKT archives: stored and Deflate items, optionally under ZIP
// traditional encryption, with item and archive comments.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kestrix/engine/ArchiveReader.h"
#include "formats/MktFormat.h"

namespace NArchive::NMkt {

// {42467424-9D32-48DA-BFB2-45CCEB3771BF}
inline constexpr GUID CLSID_MktHandler = {0x42467424, 0x9D32, 0x48DA, {0xBF, 0xB2, 0x45, 0xCC, 0xEB, 0x37, 0x71, 0xBF}};

// One file or folder as its record describes it, plus the password that ExtractItem caches between
// calls.
struct CItem {
    std::wstring path; // "\" between folders
    std::uint32_t attributes = 0;
    std::uint16_t method = 0;
    std::uint64_t size = 0;
    std::uint64_t packedSize = 0;
    std::uint32_t crc = 0;
    // Kept as read, still encrypted; all zeros mean a plain item.
    std::uint8_t encryptionHeader[NMktFormat::kEncryptionHeaderSize] = {};
    // Stream offset of the packed data, just past the encryption header if there is one.
    std::uint64_t dataPosition = 0;
    std::wstring cachedPassword;

    bool Encrypted() const;
    // Declaring a destructor suppresses the implicit moves: std::move on a CItem copies it, and
    // each copy forgets its own password.
    ~CItem();
};

class CInArchive : public NKestrix::TArchiveReader<CItem> {
public:
    CInArchive();

    HRESULT STDMETHODCALLTYPE Open(SevenZip::IInStream* stream, const std::uint64_t* maxCheckStartPosition,
                                   SevenZip::IArchiveOpenCallback* openCallback) override;

private:
    HRESULT OpenArchive(SevenZip::IInStream* stream);

    HRESULT ItemProperty(const CItem& item, std::uint32_t index, PROPID id, PROPVARIANT* value) const override;
    HRESULT ArchiveProperty(PROPID id, PROPVARIANT* value) const override;
    HRESULT ExtractItem(std::uint32_t index, SevenZip::ISequentialOutStream* output,
                        NKestrix::CDecodeContext& context, std::int32_t& result) override;

    // Item comments by item index; the entry under kArchiveComment goes to comment_ instead.
    std::map<std::uint32_t, std::wstring> comments_;
    std::wstring comment_;
};

} // namespace NArchive::NMkt
