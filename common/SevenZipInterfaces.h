/*
 * Describes the library's binary contract to the compiler: identifiers built at compile time,
 * abstract interfaces, and the types of the exported functions. A caller gets a handler from the
 * object factory by class and interface identifier. To read, it opens an input stream, asks for
 * item properties by index and starts Extract, which calls back for output streams and reports
 * results. To write, it sets options first, then calls UpdateItems, which pulls properties and
 * data from the update callback. Declaration order is the vtable order, so adding, moving or
 * removing a virtual method redirects later calls to the wrong function.
 */
#pragma once
// The interfaces of the 7-Zip library that the program calls or implements,
// declared from their published identifiers and method order. Every method
// is __stdcall and no interface has a virtual destructor, so the vtables
// match the ones the library was built with.

#include <objbase.h>
#include <propidl.h>

#include <cstdint>

namespace SevenZip {

// {23170F69-40C1-278A-0000-00gg00ss0000}: group and sub number of an interface.
constexpr GUID InterfaceId(unsigned char group, unsigned char sub)
{
    // Only the fourth and sixth of the last eight bytes vary. InterfaceId(0x06, 0x60) gives
    // {23170F69-40C1-278A-0000-000600600000}.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, sub, 0x00, 0x00}};
}

// QueryInterface compares these values, so a wrong number shows up as E_NOINTERFACE at run time,
// not as a build error.
inline constexpr GUID IID_ISequentialInStream = InterfaceId(0x03, 0x01);
inline constexpr GUID IID_ISequentialOutStream = InterfaceId(0x03, 0x02);
inline constexpr GUID IID_IInStream = InterfaceId(0x03, 0x03);
inline constexpr GUID IID_IOutStream = InterfaceId(0x03, 0x04);
inline constexpr GUID IID_IArchiveOpenCallback = InterfaceId(0x06, 0x10);
inline constexpr GUID IID_IInArchive = InterfaceId(0x06, 0x60);
inline constexpr GUID IID_IProgress = InterfaceId(0x00, 0x05);
inline constexpr GUID IID_IArchiveUpdateCallback = InterfaceId(0x06, 0x80);
inline constexpr GUID IID_IOutArchive = InterfaceId(0x06, 0xA0);
inline constexpr GUID IID_ISetProperties = InterfaceId(0x06, 0x03);
inline constexpr GUID IID_ICryptoGetTextPassword2 = InterfaceId(0x05, 0x11);

// Handler classes: {23170F69-40C1-278A-1000-000110ff0000} for format number ff.
constexpr GUID HandlerClassId(unsigned char format)
{
    // The format number is the sixth of the last eight bytes: HandlerClassId(0x01) gives
    // {23170F69-40C1-278A-1000-000110010000}.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, format, 0x00, 0x00}};
}

inline constexpr GUID CLSID_ZipHandler = HandlerClassId(0x01);

// Seek origins of the streams.
inline constexpr std::uint32_t SeekSet = 0;
// The three origins equal FILE_BEGIN, FILE_CURRENT and FILE_END, so a file stream can pass them to
// SetFilePointerEx unchanged.
inline constexpr std::uint32_t SeekCurrent = 1;
inline constexpr std::uint32_t SeekEnd = 2;

// Item property of IInArchive::GetProperty: the path inside the archive.
inline constexpr PROPID kpidPath = 3;

struct ISequentialInStream : public IUnknown {
    // S_OK with 0 bytes only at the end of the data.
    virtual HRESULT STDMETHODCALLTYPE Read(void* data, std::uint32_t size, std::uint32_t* processedSize) = 0;
};

struct ISequentialOutStream : public IUnknown {
    // A write may take fewer bytes than offered, so the caller goes by processedSize and offers
    // the rest again.
    virtual HRESULT STDMETHODCALLTYPE Write(const void* data, std::uint32_t size, std::uint32_t* processedSize) = 0;
};

struct IInStream : public ISequentialInStream {
    // The offset is signed so that a seek can go backwards: -22 from SeekEnd in a 100-byte stream
    // lands at 78. The library may pass null for newPosition when it does not need the result.
    virtual HRESULT STDMETHODCALLTYPE Seek(std::int64_t offset, std::uint32_t seekOrigin,
                                           std::uint64_t* newPosition) = 0;
};

struct IOutStream : public ISequentialOutStream {
    virtual HRESULT STDMETHODCALLTYPE Seek(std::int64_t offset, std::uint32_t seekOrigin,
                                           std::uint64_t* newPosition) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSize(std::uint64_t newSize) = 0;
};

// Called while an archive is being opened. Either pointer may be null when that number is unknown,
// so check before reading through it. A failure code returned here stops the opening.
struct IArchiveOpenCallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTotal(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
};

// Extraction goes through a callback interface declared below.
struct IArchiveExtractCallback;

// Item calls are valid only between a successful Open and Close. Slots no caller uses must still
// be declared, because the ones after them depend on their place.
struct IInArchive : public IUnknown {
    // A handler answers S_FALSE when the stream is not an archive of its format. SUCCEEDED accepts
    // S_FALSE, so compare the result with S_OK.
    virtual HRESULT STDMETHODCALLTYPE Open(IInStream* stream, const std::uint64_t* maxCheckStartPosition,
                                           IArchiveOpenCallback* openCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfItems(std::uint32_t* numItems) = 0;
    // Initialize the value before the call and clear it with PropVariantClear afterwards, since a
    // text property arrives as an allocated BSTR. An item without the property leaves VT_EMPTY, so
    // test the type before using the value.
    virtual HRESULT STDMETHODCALLTYPE GetProperty(std::uint32_t index, PROPID propID, PROPVARIANT* value) = 0;
    // The indices must be in ascending order. A null array with numItems 0xFFFFFFFF selects the
    // whole archive. A nonzero testMode decodes and checks without producing output.
    virtual HRESULT STDMETHODCALLTYPE Extract(const std::uint32_t* indices, std::uint32_t numItems,
                                              std::int32_t testMode, IArchiveExtractCallback* extractCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID propID, PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfProperties(std::uint32_t* numProps) = 0;
    // The name comes back as a BSTR that the caller frees, and it may be null for a standard
    // property.
    virtual HRESULT STDMETHODCALLTYPE GetPropertyInfo(std::uint32_t index, BSTR* name, PROPID* propID,
                                                      VARTYPE* varType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(std::uint32_t* numProps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(std::uint32_t index, BSTR* name, PROPID* propID,
                                                             VARTYPE* varType) = 0;
};

// Writing: the caller's update callback hands the library each item's
// properties and data; IProgress's two methods come first.
struct IProgress : public IUnknown {
    // The total comes by value here but by pointer in IArchiveOpenCallback, so an object
    // implementing both needs two separate overloads.
    virtual HRESULT STDMETHODCALLTYPE SetTotal(std::uint64_t total) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const std::uint64_t* completeValue) = 0;
};

struct IArchiveUpdateCallback : public IProgress {
    // For an item with no predecessor in an old archive, newData and newProperties are 1 and
    // indexInArchive is 0xFFFFFFFF.
    virtual HRESULT STDMETHODCALLTYPE GetUpdateItemInfo(std::uint32_t index, std::int32_t* newData,
                                                        std::int32_t* newProperties,
                                                        std::uint32_t* indexInArchive) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperty(std::uint32_t index, PROPID propID, PROPVARIANT* value) = 0;
    // The library releases the stream it receives, so the callback must hand over a reference of
    // its own. A new object whose count starts at 1 can give that one away without AddRef.
    virtual HRESULT STDMETHODCALLTYPE GetStream(std::uint32_t index, ISequentialInStream** inStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOperationResult(std::int32_t operationResult) = 0;
};

// The library looks for this interface on the update callback through QueryInterface. Setting
// passwordIsDefined to 0 writes the items unencrypted.
struct ICryptoGetTextPassword2 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword2(std::int32_t* passwordIsDefined, BSTR* password) = 0;
};

struct IOutArchive : public IUnknown {
    // numItems is the item count of the finished archive, and the callback is asked about indices
    // 0 to numItems - 1.
    virtual HRESULT STDMETHODCALLTYPE UpdateItems(ISequentialOutStream* outStream, std::uint32_t numItems,
                                                  IArchiveUpdateCallback* updateCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFileTimeType(std::uint32_t* type) = 0;
};

struct ISetProperties : public IUnknown {
    // The arrays run in parallel: name L"x" with a VT_UI4 value of 5 sets compression level 5.
    // Call it before UpdateItems, which works with the settings in force.
    virtual HRESULT STDMETHODCALLTYPE SetProperties(const wchar_t* const* names, const PROPVARIANT* values,
                                                    std::uint32_t count) = 0;
};

// Item properties of the update callback.
inline constexpr PROPID kpidIsDir = 6;
// Handlers check the variant type as well as the value: sizes are VT_UI8, attributes VT_UI4, times
// VT_FILETIME and the directory flag VT_BOOL.
inline constexpr PROPID kpidSize = 7;
inline constexpr PROPID kpidAttrib = 9;
inline constexpr PROPID kpidCTime = 10;
inline constexpr PROPID kpidATime = 11;
inline constexpr PROPID kpidMTime = 12;

// The library's one object factory, exported as "CreateObject".
using CreateObjectFunction = HRESULT(WINAPI*)(const GUID* classId, const GUID* interfaceId, void** object);
// The handler list: property 0 of a handler is its name, 1 its class identifier.
using GetNumberOfFormatsFunction = HRESULT(WINAPI*)(std::uint32_t* count);
using GetHandlerProperty2Function = HRESULT(WINAPI*)(std::uint32_t formatIndex, PROPID propertyId,
                                                     PROPVARIANT* value);
using GetNumberOfMethodsFunction = HRESULT(WINAPI*)(std::uint32_t* count);
using GetMethodPropertyFunction = HRESULT(WINAPI*)(std::uint32_t index, PROPID propertyId, PROPVARIANT* value);

// Reading: extraction, passwords, volumes and stream properties.
inline constexpr GUID IID_IStreamGetSize = InterfaceId(0x03, 0x06);
inline constexpr GUID IID_ICryptoGetTextPassword = InterfaceId(0x05, 0x10);
inline constexpr GUID IID_IArchiveOpenVolumeCallback = InterfaceId(0x06, 0x30);
inline constexpr GUID IID_IArchiveExtractCallback = InterfaceId(0x06, 0x20);

// Item properties of reading.
inline constexpr PROPID kpidName = 4;
inline constexpr PROPID kpidPackSize = 8;
inline constexpr PROPID kpidSolid = 13;
inline constexpr PROPID kpidEncrypted = 15;
inline constexpr PROPID kpidComment = 28;
inline constexpr PROPID kpidSymLink = 54;
inline constexpr PROPID kpidHardLink = 90;

// Operation results of IArchiveExtractCallback::SetOperationResult.
enum OperationResult : std::int32_t {
    // The numbers are the library's own and skip 6 and 7, so code that maps a result needs a
    // branch for values not named here.
    kResultOk = 0,
    kResultUnsupportedMethod = 1,
    kResultDataError = 2,
    kResultCrcError = 3,
    kResultUnavailable = 4,
    kResultUnexpectedEnd = 5,
    kResultHeadersError = 8,
    kResultWrongPassword = 9,
};

// Its slots follow IProgress.
struct IArchiveExtractCallback : public IProgress {
    // askExtractMode: 0 extract, 1 test, 2 skip.
    virtual HRESULT STDMETHODCALLTYPE GetStream(std::uint32_t index, ISequentialOutStream** outStream,
                                                std::int32_t askExtractMode) = 0;
    // Comes after GetStream and before SetOperationResult for the same item. If GetStream left its
    // stream null, no data is written for that item.
    virtual HRESULT STDMETHODCALLTYPE PrepareOperation(std::int32_t askExtractMode) = 0;
    // Damaged data or a wrong password is reported here per item. Extract itself can still return
    // S_OK, so the callback has to remember failures.
    virtual HRESULT STDMETHODCALLTYPE SetOperationResult(std::int32_t operationResult) = 0;
};

// Used for reading and, unlike the writing variant, has no flag for a missing password. The
// library frees the returned BSTR.
struct ICryptoGetTextPassword : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) = 0;
};

struct IArchiveOpenVolumeCallback : public IUnknown {
    // The library asks for kpidName to learn the current volume's file name and derives the names
    // of the others from it.
    virtual HRESULT STDMETHODCALLTYPE GetProperty(PROPID propID, PROPVARIANT* value) = 0;
    // S_FALSE tells the library that the named volume does not exist.
    virtual HRESULT STDMETHODCALLTYPE GetStream(const wchar_t* name, IInStream** inStream) = 0;
};

struct IStreamGetSize : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSize(std::uint64_t* size) = 0;
};

inline constexpr GUID IID_IStreamGetProps = InterfaceId(0x03, 0x08);
inline constexpr GUID IID_IStreamGetProps2 = InterfaceId(0x03, 0x09);

struct IStreamGetProps : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetProps(std::uint64_t* size, FILETIME* creationTime, FILETIME* accessTime,
                                               FILETIME* writeTime, std::uint32_t* attributes) = 0;
};

// Passed across the library boundary, so field order and sizes are fixed: 32 + 8 + 24 = 64 bytes,
// without padding.
struct CStreamFileProps {
    std::uint64_t size;
    std::uint64_t volumeId;
    std::uint64_t fileIdLow;
    std::uint64_t fileIdHigh;
    std::uint32_t numberOfLinks;
    std::uint32_t attributes;
    FILETIME creationTime;
    FILETIME accessTime;
    FILETIME writeTime;
};

struct IStreamGetProps2 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetProps2(CStreamFileProps* properties) = 0;
};

} // namespace SevenZip
