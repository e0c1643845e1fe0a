// The interfaces Kestrix's readers, decoders and decryptors speak beside
// the 7-Zip library's (common/SevenZipInterfaces.h).
#pragma once

#include "kestrix/engine/Unknown.h"

#include <cstdint>

namespace NKestrix {

// {8E12D0C4-BC73-49FA-B269-EBC5F76E6411}
inline constexpr GUID IID_IDecoder = {0x8E12D0C4, 0xBC73, 0x49FA, {0xB2, 0x69, 0xEB, 0xC5, 0xF7, 0x6E, 0x64, 0x11}};
// {B968644E-613B-45DA-97B6-7F7623CC9CB2}
inline constexpr GUID IID_ICodeBuffer = {0xB968644E, 0x613B, 0x45DA, {0x97, 0xB6, 0x7F, 0x76, 0x23, 0xCC, 0x9C, 0xB2}};
// {32AB8DA5-361F-496A-937F-204CFEECED64}
inline constexpr GUID IID_ICoderCallback = {0x32AB8DA5, 0x361F, 0x496A, {0x93, 0x7F, 0x20, 0x4C, 0xFE, 0xEC, 0xED, 0x64}};
// {0C118967-9068-4F91-B4A3-DFBB2F5E733E}
inline constexpr GUID IID_IDecryptor = {0x0C118967, 0x9068, 0x4F91, {0xB4, 0xA3, 0xDF, 0xBB, 0x2F, 0x5E, 0x73, 0x3E}};
// {2CA059EC-714C-4739-B78F-96DFA1550F95}
inline constexpr GUID IID_IFileArray = {0x2CA059EC, 0x714C, 0x4739, {0xB7, 0x8F, 0x96, 0xDF, 0xA1, 0x55, 0x0F, 0x95}};
// {A4D1FED0-26A3-4BA6-A4B5-22920926288C}
inline constexpr GUID IID_IFileArrayOwner = {0xA4D1FED0, 0x26A3, 0x4BA6, {0xA4, 0xB5, 0x22, 0x92, 0x09, 0x26, 0x28, 0x8C}};

// {F0008A47-BF3D-47FA-BE3E-CB4D2F6446AC}
inline constexpr GUID IID_ICryptoGetTextPasswordOfItem = {
    0xF0008A47, 0xBF3D, 0x47FA, {0xBE, 0x3E, 0xCB, 0x4D, 0x2F, 0x64, 0x46, 0xAC}};

// The front-end's password source, asked by item name (the archive's file
// name while an archive's headers are opened). The engine asks only by item name; the first slot is
// the plain request the front-end also answers.
struct ICryptoGetTextPasswordOfItem : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) = 0;
    virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPasswordOfItem(const wchar_t* itemName, BSTR* password) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPasswordWrong() = 0;
};

struct IDecryptor : public IUnknown {
    // Decrypts in place, continuing the key stream of the previous call.
    virtual HRESULT STDMETHODCALLTYPE Decrypt(std::uint8_t* data, std::uint32_t size) = 0;
};

struct ICodeBuffer : public IUnknown {
    virtual std::uint32_t STDMETHODCALLTYPE GetInSize() = 0;
    virtual std::uint8_t* STDMETHODCALLTYPE GetInBuffer() = 0;
    virtual std::uint32_t STDMETHODCALLTYPE GetOutSize() = 0;
    virtual std::uint8_t* STDMETHODCALLTYPE GetOutBuffer() = 0;
};

struct ICoderCallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddProcessedSize(std::uint32_t size) = 0;
};

struct IDecoder : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Decode(SevenZip::ISequentialInStream* input, SevenZip::ISequentialOutStream* output,
                                             std::uint64_t packedSize, std::uint64_t unpackedSize,
                                             IDecryptor* decryptor) = 0;
    // An operation result (0 to 5) for the expected CRC-32 of the output.
    virtual std::int32_t STDMETHODCALLTYPE GetResult(std::uint32_t expectedCrc) = 0;
};

struct IFileArray : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCount(std::uint64_t* count) = 0;
};

struct IFileArrayOwner : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE DetachFileArray(IFileArray** array) = 0;
    virtual HRESULT STDMETHODCALLTYPE AttachFileArray(IFileArray* array) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyFileArray(IFileArray** array) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFileArray(IFileArray* array) = 0;
};

#define KESTRIX_INTERFACE_TRAITS(Interface, Identifier, ParentInterface) \
    template <>                                                             \
    struct InterfaceTraits<Interface> {                                     \
        static constexpr const GUID& Id() { return Identifier; }           \
        using Parent = ParentInterface;                                     \
    }

KESTRIX_INTERFACE_TRAITS(SevenZip::IProgress, SevenZip::IID_IProgress, IUnknown);
KESTRIX_INTERFACE_TRAITS(SevenZip::IArchiveExtractCallback, SevenZip::IID_IArchiveExtractCallback, SevenZip::IProgress);
KESTRIX_INTERFACE_TRAITS(SevenZip::ICryptoGetTextPassword, SevenZip::IID_ICryptoGetTextPassword, IUnknown);
KESTRIX_INTERFACE_TRAITS(SevenZip::IArchiveOpenVolumeCallback, SevenZip::IID_IArchiveOpenVolumeCallback, IUnknown);
KESTRIX_INTERFACE_TRAITS(SevenZip::IStreamGetSize, SevenZip::IID_IStreamGetSize, IUnknown);
KESTRIX_INTERFACE_TRAITS(SevenZip::IStreamGetProps, SevenZip::IID_IStreamGetProps, IUnknown);
KESTRIX_INTERFACE_TRAITS(SevenZip::IStreamGetProps2, SevenZip::IID_IStreamGetProps2, IUnknown);
KESTRIX_INTERFACE_TRAITS(ICryptoGetTextPasswordOfItem, IID_ICryptoGetTextPasswordOfItem, IUnknown);
KESTRIX_INTERFACE_TRAITS(IDecryptor, IID_IDecryptor, IUnknown);
KESTRIX_INTERFACE_TRAITS(ICodeBuffer, IID_ICodeBuffer, IUnknown);
KESTRIX_INTERFACE_TRAITS(ICoderCallback, IID_ICoderCallback, IUnknown);
KESTRIX_INTERFACE_TRAITS(IDecoder, IID_IDecoder, IUnknown);
KESTRIX_INTERFACE_TRAITS(IFileArray, IID_IFileArray, IUnknown);
KESTRIX_INTERFACE_TRAITS(IFileArrayOwner, IID_IFileArrayOwner, IUnknown);

// HRESULTs of the readers.
inline constexpr HRESULT kBadFormat = HRESULT(0x8007000B);
inline constexpr HRESULT kEndOfData = HRESULT(0x80070026);
inline constexpr HRESULT kPropertyNotSupported = HRESULT(0x80070032);
inline constexpr HRESULT kBadExtraFlags = HRESULT(0x800703EC);
inline constexpr HRESULT kVolumeNotFound = HRESULT(0x80070002);
inline constexpr HRESULT kNotFirstVolume = HRESULT(0xA0450000);
inline constexpr HRESULT kCancelled = HRESULT(0x800704C7);

// The archive properties by which a handler reports damage it found while
// opening or reading (the 7-Zip library's ids and flag bits).
inline constexpr PROPID kpidError = 55;
inline constexpr PROPID kpidErrorFlags = 71;
inline constexpr PROPID kpidWarningFlags = 72;
inline constexpr std::uint32_t kErrorFlagHeaders = 1u << 1;
inline constexpr std::uint32_t kErrorFlagEncryptedHeaders = 1u << 2;
inline constexpr std::uint32_t kErrorFlagUnavailableStart = 1u << 3;
inline constexpr std::uint32_t kErrorFlagUnexpectedEnd = 1u << 5;
inline constexpr std::uint32_t kErrorFlagDataAfterEnd = 1u << 6;
inline constexpr std::uint32_t kErrorFlagData = 1u << 9;
inline constexpr std::uint32_t kErrorFlagCrc = 1u << 10;

// Damage found in the archive itself. Customer codes of Kestrix's own
// facility, whose low word is the id of the text the front-end shows.
inline constexpr HRESULT kArchiveUnexpectedEnd = HRESULT(0xA053009B);
inline constexpr HRESULT kArchiveHeadersDamaged = HRESULT(0xA053009C);
inline constexpr HRESULT kArchiveDataAfterEnd = HRESULT(0xA053009D);
inline constexpr HRESULT kArchiveDamaged = HRESULT(0xA053009E);
// The password of an archive's encrypted headers was wrong.
inline constexpr HRESULT kArchiveWrongPassword = HRESULT(0xA053008E);
inline constexpr bool IsArchiveDamage(HRESULT result)
{
    return result == kArchiveUnexpectedEnd || result == kArchiveHeadersDamaged || result == kArchiveDataAfterEnd ||
           result == kArchiveDamaged;
}

} // namespace NKestrix
