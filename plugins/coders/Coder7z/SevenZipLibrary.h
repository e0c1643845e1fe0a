#pragma once

// The 7-Zip library (7za.dll in the program folder, the folder above Coders)
// as the coder libraries use it: its codec list and coder factories, its
// archive handlers, and the interfaces of those that the program's own
// declarations do not cover. The library is loaded once per process on first
// use and stays loaded; a missing or unusable library is reported by
// Library() as null, never by a crash.

#include "common/SevenZipInterfaces.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace Plugins::Coders::SevenZipLib {

inline constexpr GUID IID_ICompressCoder = SevenZip::InterfaceId(0x04, 0x05);
inline constexpr GUID IID_ICompressProgressInfo = SevenZip::InterfaceId(0x04, 0x04);
inline constexpr GUID IID_IArchiveExtractCallback = SevenZip::InterfaceId(0x06, 0x20);
inline constexpr GUID CLSID_LzhHandler = SevenZip::HandlerClassId(0x06);

struct ICompressProgressInfo : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetRatioInfo(const std::uint64_t* inSize, const std::uint64_t* outSize) = 0;
};

struct ICompressCoder : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Code(SevenZip::ISequentialInStream* in, SevenZip::ISequentialOutStream* out,
                                           const std::uint64_t* inSize, const std::uint64_t* outSize,
                                           ICompressProgressInfo* progress) = 0;
};

inline constexpr GUID IID_ICompressSetCoderProperties = SevenZip::InterfaceId(0x04, 0x20);
// The coder property that sets a compression level from 1 to 9.
inline constexpr PROPID kCoderPropertyLevel = 15;

struct ICompressSetCoderProperties : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetCoderProperties(const PROPID* ids, const PROPVARIANT* values,
                                                         std::uint32_t count) = 0;
};

inline constexpr GUID IID_ICompressGetInStreamProcessedSize = SevenZip::InterfaceId(0x04, 0x24);

struct ICompressGetInStreamProcessedSize : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetInStreamProcessedSize(std::uint64_t* value) = 0;
};

struct IArchiveExtractCallback : public SevenZip::IProgress {
    virtual HRESULT STDMETHODCALLTYPE GetStream(std::uint32_t index, SevenZip::ISequentialOutStream** out,
                                                std::int32_t askExtractMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrepareOperation(std::int32_t askExtractMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOperationResult(std::int32_t result) = 0;
};

// Answers of IArchiveExtractCallback::SetOperationResult.
enum OperationResult : std::int32_t {
    kOperationOk = 0,
    kUnsupportedMethod = 1,
    kDataError = 2,
    kCrcError = 3,
    kUnavailable = 4,
    kUnexpectedEnd = 5,
    kDataAfterEnd = 6,
    kIsNotArc = 7,
    kHeadersError = 8,
    kWrongPassword = 9,
};

// QueryInterface of an object of ours that the library only borrows for the
// length of one call: the object itself for IUnknown and for each of the
// interfaces it names, nothing for any other.
template <class... Ids>
HRESULT AnswerQueryInterface(void* self, REFIID id, void** object, const Ids&... known)
{
    if (!object)
        return E_POINTER;
    const auto same = [&id](const GUID& other) { return std::memcmp(&id, &other, sizeof(GUID)) == 0; };
    if (same(IID_IUnknown) || (same(known) || ...)) {
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Method properties of GetMethodProperty.
inline constexpr PROPID kMethodId = 0;
inline constexpr PROPID kMethodName = 1;
inline constexpr PROPID kMethodDecoder = 2;
inline constexpr PROPID kMethodEncoder = 3;

using CreateCoderFunction = HRESULT(WINAPI*)(std::uint32_t index, const GUID* interfaceId, void** coder);

struct Functions {
    HMODULE module = nullptr;
    SevenZip::CreateObjectFunction createObject = nullptr;
    SevenZip::GetNumberOfMethodsFunction getNumberOfMethods = nullptr;
    SevenZip::GetMethodPropertyFunction getMethodProperty = nullptr;
    CreateCoderFunction createDecoder = nullptr;
    CreateCoderFunction createEncoder = nullptr;
};

// The library's file name, and its full path beside the Coders folder that
// holds the calling coder library.
inline constexpr const wchar_t* kLibraryName = L"7za.dll";
std::wstring LibraryPath();

// The loaded library, or null when it is missing or lacks an export the
// coders need.
const Functions* Library();

// The library's index of the codec with this id, or -1; with encoder set
// only a codec that also encodes counts.
std::int32_t FindMethod(std::uint64_t id, bool encoder);

}  // namespace Plugins::Coders::SevenZipLib
