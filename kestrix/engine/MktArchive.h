// Reader of MKT archives: stored and Deflate items, optionally under ZIP
// traditional encryption, with item and archive comments.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kestrix/engine/MktFormat.h"
#include "kestrix/engine/ReaderFramework.h"

namespace NArchive::NMkt {

// {42467424-9D32-48DA-BFB2-45CCEB3771BF}
inline constexpr GUID CLSID_MktHandler = {0x42467424, 0x9D32, 0x48DA, {0xBF, 0xB2, 0x45, 0xCC, 0xEB, 0x37, 0x71, 0xBF}};

struct CItem {
    std::wstring path; // "\" between folders
    std::uint32_t attributes = 0;
    std::uint16_t method = 0;
    std::uint64_t size = 0;
    std::uint64_t packedSize = 0;
    std::uint32_t crc = 0;
    std::uint8_t encryptionHeader[NMktFormat::kEncryptionHeaderSize] = {};
    std::uint64_t dataPosition = 0;
    std::wstring cachedPassword;

    bool Encrypted() const;
    ~CItem();
};

class CInArchive : public NKestrix::TUnknown<SevenZip::IInArchive>, private NKestrix::CItemExtractor {
public:
    HRESULT STDMETHODCALLTYPE Open(SevenZip::IInStream* stream, const std::uint64_t* maxCheckStartPosition,
                                   SevenZip::IArchiveOpenCallback* openCallback) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE GetNumberOfItems(std::uint32_t* count) override;
    HRESULT STDMETHODCALLTYPE GetProperty(std::uint32_t index, PROPID id, PROPVARIANT* value) override;
    HRESULT STDMETHODCALLTYPE Extract(const std::uint32_t* indices, std::uint32_t count, std::int32_t testMode,
                                      SevenZip::IArchiveExtractCallback* callback) override;
    HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID id, PROPVARIANT* value) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfProperties(std::uint32_t* count) override;
    HRESULT STDMETHODCALLTYPE GetPropertyInfo(std::uint32_t index, BSTR* name, PROPID* id, VARTYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(std::uint32_t* count) override;
    HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(std::uint32_t index, BSTR* name, PROPID* id,
                                                     VARTYPE* type) override;

private:
    HRESULT OpenArchive(SevenZip::IInStream* stream);

    std::uint32_t ItemCount() const override { return std::uint32_t(items_.size()); }
    std::uint64_t ItemSize(std::uint32_t index) const override { return items_[index].size; }
    HRESULT ExtractItem(std::uint32_t index, SevenZip::ISequentialOutStream* output,
                        NKestrix::CDecodeContext& context, std::int32_t& result) override;

    std::vector<CItem> items_;
    std::map<std::uint32_t, std::wstring> comments_;
    std::wstring comment_;
    NKestrix::TComPtr<SevenZip::IInStream> stream_;
};

} // namespace NArchive::NMkt
