// Reader of KOB archives: lists files and folders, joins the volumes of a
// split archive by their header ids, and extracts items block by block
// through the decoders and decryptors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrix/engine/ArchiveReader.h"
#include "formats/KobFormat.h"

namespace NArchive::NKob {

// {AB80CC1A-FB12-4AAE-8EC0-E1A30E7EBC81}
inline constexpr GUID CLSID_KobHandler = {0xAB80CC1A, 0xFB12, 0x4AAE, {0x8E, 0xC0, 0xE1, 0xA3, 0x0E, 0x7E, 0xBC, 0x81}};

// Volumes a split archive may have; a chain running longer is refused.
inline constexpr std::uint32_t kMaxVolumes = 10000;
// The result of a volume chain that returns to a volume already joined or
// runs past kMaxVolumes.
inline constexpr HRESULT kBadVolumeChain = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

struct ENCRYPT_INFO {
    std::uint8_t method = 0;
    std::uint8_t header[NKobFormat::kMaxEncryptionHeaderSize] = {};
};

struct CBlock {
    std::uint8_t method = 0;
    std::uint8_t hint = 0;
    std::uint32_t unpackedSize = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t crc = 0;
    std::uint64_t dataPosition = 0;
};

struct CItem {
    std::uint32_t fileId = 0;
    std::uint64_t size = 0;
    std::wstring path;
    std::wstring comment;
    FILETIME lastWriteTime = {};
    std::uint32_t attributes = 0;
    std::shared_ptr<const ENCRYPT_INFO> encryption;
    std::wstring cachedPassword;
    std::vector<CBlock> blocks;

    std::uint64_t PackedSize() const;
    ~CItem();
};

using CPackedFileArray = NKestrix::TPackedFileArray<CItem>;

// One later volume, seen from just after its header's end marker.
class CVolumeInStream : public NKestrix::TUnknown<SevenZip::IInStream> {
public:
    // Reads the end marker at the volume's position; throws operation_exception.
    explicit CVolumeInStream(SevenZip::IInStream* volume);

    HRESULT STDMETHODCALLTYPE Read(void* data, std::uint32_t size, std::uint32_t* processed) override;
    HRESULT STDMETHODCALLTYPE Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position) override;
    std::uint64_t Base() const { return base_; }

private:
    NKestrix::TComPtr<SevenZip::IInStream> volume_;
    std::uint64_t base_ = 0;
};

class CInArchive : public NKestrix::TFileArrayReader<CItem> {
public:
    CInArchive();

    HRESULT STDMETHODCALLTYPE Open(SevenZip::IInStream* stream, const std::uint64_t* maxCheckStartPosition,
                                   SevenZip::IArchiveOpenCallback* openCallback) override;
    // A solid archive is one coder stream through the blocks of all items:
    // the items are extracted in archive order with one decoder, and an item
    // asked for alone is reached by decoding every item before it.
    HRESULT STDMETHODCALLTYPE Extract(const std::uint32_t* indices, std::uint32_t count, std::int32_t testMode,
                                      SevenZip::IArchiveExtractCallback* callback) override;

    bool Solid() const { return solid_; }
    // Lowers the volume bound below kMaxVolumes (tests of long chains).
    void SetMaxVolumes(std::uint32_t count) { maxVolumes_ = count; }
    std::uint32_t VolumeCount() const { return volumeCount_; }

private:
    HRESULT OpenArchive(SevenZip::IInStream* stream, SevenZip::IArchiveOpenCallback* openCallback);
    void ParseFile(NKestrix::CInStreamReader& reader, CItem& item);
    void JoinVolumes(NKestrix::CInStreamReader& reader, std::uint32_t headerId, std::uint32_t previous,
                     std::uint32_t next, SevenZip::IArchiveOpenCallback* openCallback,
                     NKestrix::TComPtr<SevenZip::IInStream>& archiveStream);
    NKestrix::TComPtr<SevenZip::IInStream> FindVolume(std::uint32_t headerId,
                                                      SevenZip::IArchiveOpenCallback* openCallback);
    HRESULT PrepareDecryptor(CItem& item, NKestrix::CDecodeContext& context, std::int32_t& result);
    HRESULT ExtractSolid(const std::uint32_t* indices, std::uint32_t count,
                         SevenZip::IArchiveExtractCallback* callback);

    HRESULT ItemProperty(const CItem& item, std::uint32_t index, PROPID id, PROPVARIANT* value) const override;
    HRESULT ArchiveProperty(PROPID id, PROPVARIANT* value) const override;
    HRESULT ExtractItem(std::uint32_t index, SevenZip::ISequentialOutStream* output,
                        NKestrix::CDecodeContext& context, std::int32_t& result) override;
    // An item whose length says 0 but that has blocks is checked like any
    // other, never written as an empty file with success.
    bool ExtractEvenIfEmpty(std::uint32_t index) const override;

    bool solid_ = false;
    bool splitHandled_ = false;
    // Set once the file began with the KOB signature: whatever fails after
    // that is a damaged KOB, never a file of another format.
    bool signatureMatched_ = false;
    std::wstring comment_;
    std::wstring folder_;
    std::uint32_t volumeCount_ = 1;
    std::uint32_t maxVolumes_ = kMaxVolumes;
};

} // namespace NArchive::NKob
