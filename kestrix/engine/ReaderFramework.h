// What the built-in readers share: the parse exception, the record reader over
// an input stream, the parsed-item arrays, the code buffer and coder callback
// of one extraction call, and the CRC-32 of ZIP and zlib.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrix/engine/EngineInterfaces.h"
#include "platform/Checksum.h"

namespace NKestrix {

class operation_exception : public std::runtime_error {
public:
    explicit operation_exception(HRESULT result) : std::runtime_error("Operation is failed"), result_(result) {}
    HRESULT Result() const { return result_; }

private:
    HRESULT result_;
};

// A reader's view of its input stream while it parses records.
class CInStreamReader {
public:
    static constexpr std::uint32_t kEndOfDataFlag = 1;
    static constexpr std::uint32_t kFailedFlag = 2;

    explicit CInStreamReader(SevenZip::IInStream* stream) : stream_(stream) {}

    // One stream read; a short read is not an error here.
    HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed);
    // Reads exactly `size` bytes or throws operation_exception: the failing
    // read's result, or the end-of-data result when the data ends first.
    void ReadOrThrow(void* data, std::uint32_t size);
    template <class T>
    T ReadValue()
    {
        std::uint8_t bytes[sizeof(T)];
        ReadOrThrow(bytes, sizeof(T));
        T value = 0;
        for (std::size_t i = sizeof(T); i-- > 0;)
            value = T(value << 8 | bytes[i]);
        return value;
    }
    HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position);
    void SeekOrThrow(std::int64_t offset, std::uint32_t origin, std::uint64_t* position = nullptr);
    std::uint64_t Position();

    void SetStream(SevenZip::IInStream* stream) { stream_ = stream; }
    SevenZip::IInStream* Stream() const { return stream_.Get(); }
    std::uint32_t Flags() const { return flags_; }
    HRESULT LastResult() const { return lastResult_; }

private:
    std::uint32_t flags_ = 0;
    HRESULT lastResult_ = S_OK;
    TComPtr<SevenZip::IInStream> stream_;
};

// Standard CRC-32 (reflected 0xEDB88320); `crc` is the running value before
// complementing, all ones at the start. The readers keep that running form;
// the work is the platform's routine, which folds with carry-less multiply.
inline std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size)
{
    return ~Base::Crc32Update(~crc, data, size);
}
inline std::uint32_t Crc32(const void* data, std::size_t size) { return ~Crc32Update(~0u, data, size); }

class CCodeBuffer : public TUnknown<ICodeBuffer> {
public:
    static constexpr std::uint32_t kBufferSize = 0x100000;

    // Throws std::bad_alloc when the buffers cannot be had.
    CCodeBuffer();
    ~CCodeBuffer() override;

    std::uint32_t STDMETHODCALLTYPE GetInSize() override { return kBufferSize; }
    std::uint8_t* STDMETHODCALLTYPE GetInBuffer() override { return in_; }
    std::uint32_t STDMETHODCALLTYPE GetOutSize() override { return kBufferSize; }
    std::uint8_t* STDMETHODCALLTYPE GetOutBuffer() override { return out_; }

private:
    std::uint8_t* in_;
    std::uint8_t* out_;
};

// Progress of one extraction call: decoded bytes and skipped items add to one
// running total, so the figure handed to the caller never goes back.
class CCoderCallback : public TUnknown<ICoderCallback> {
public:
    explicit CCoderCallback(SevenZip::IProgress* progress) : progress_(progress) {}

    HRESULT STDMETHODCALLTYPE AddProcessedSize(std::uint32_t size) override { return Add(size); }
    HRESULT Add(std::uint64_t size);
    std::uint64_t Completed() const { return completed_; }

private:
    std::uint64_t completed_ = 0;
    TComPtr<SevenZip::IProgress> progress_;
};

struct CDecodeContext {
    TComPtr<SevenZip::IArchiveExtractCallback> callback;
    TComPtr<CCoderCallback> coderCallback;
    TComPtr<CCodeBuffer> codeBuffer;
    TComPtr<IDecryptor> decryptor;
};

// Parsed item records of one reader class, handed between reader objects.
template <class Record>
class TPackedFileArray : public TUnknown<IFileArray> {
public:
    HRESULT STDMETHODCALLTYPE GetCount(std::uint64_t* count) override
    {
        if (count)
            *count = records.size();
        return S_OK;
    }
    std::vector<Record> records;
};

// The four IFileArrayOwner operations over a reader's record vector.
template <class Array, class Record>
struct FileArrayOperations {
    static HRESULT Detach(std::vector<Record>& items, IFileArray** out)
    {
        if (!out)
            return E_INVALIDARG;
        auto array = MakeObject<Array>();
        array->records.swap(items);
        items.clear();
        *out = array.Detach();
        return S_OK;
    }
    static HRESULT Attach(std::vector<Record>& items, IFileArray* in)
    {
        auto* array = dynamic_cast<Array*>(in);
        if (!array)
            return E_INVALIDARG;
        array->records.swap(items);
        return S_OK;
    }
    static HRESULT Copy(const std::vector<Record>& items, IFileArray** out)
    {
        if (!out)
            return E_INVALIDARG;
        auto array = MakeObject<Array>();
        array->records = items;
        *out = array.Detach();
        return S_OK;
    }
    static HRESULT Set(std::vector<Record>& items, IFileArray* in)
    {
        auto* array = dynamic_cast<Array*>(in);
        if (!array)
            return E_INVALIDARG;
        items = array->records;
        return S_OK;
    }
};

// One entry of a reader's property list.
struct CPropertyInfo {
    PROPID id;
    VARTYPE type;
};
HRESULT GetPropertyInfoFromList(const CPropertyInfo* list, std::uint32_t count, std::uint32_t index, BSTR* name,
                                PROPID* id, VARTYPE* type);

// Property values; each clears what the variant held.
void SetBstrProperty(PROPVARIANT* value, const std::wstring& text);
void SetBoolProperty(PROPVARIANT* value, bool flag);
void SetUInt64Property(PROPVARIANT* value, std::uint64_t number);
void SetUInt32Property(PROPVARIANT* value, std::uint32_t number);
void SetFileTimeProperty(PROPVARIANT* value, const FILETIME& time);

// The reader side of the shared extraction loop.
class CItemExtractor {
public:
    virtual std::uint32_t ItemCount() const = 0;
    virtual std::uint64_t ItemSize(std::uint32_t index) const = 0;
    // Whether an item of size 0 still goes through ExtractItem (an item that
    // is not plain data must not be reported as an empty file with success).
    virtual bool ExtractEvenIfEmpty(std::uint32_t) const { return false; }
    // An operation result (0 to 9, or the cancel HRESULT) in `result`, or a
    // failure HRESULT returned.
    virtual HRESULT ExtractItem(std::uint32_t index, SevenZip::ISequentialOutStream* output,
                                CDecodeContext& context, std::int32_t& result) = 0;

protected:
    ~CItemExtractor() = default;
};

// How a reader reports each item (KOB takes a failing PrepareOperation as the
// item's result; MKT and TAR end the loop on a cancelled password).
enum class ExtractFlavor { Kob, MktTar };

HRESULT ExtractItems(CItemExtractor& reader, const std::uint32_t* indices, std::uint32_t count,
                     SevenZip::IArchiveExtractCallback* callback, ExtractFlavor flavor);

// Runs a parse inside the guard of IInArchive::Open.
template <class Parse>
HRESULT GuardedOpen(Parse&& parse)
{
    try {
        const HRESULT result = parse();
        return result == kBadFormat ? S_FALSE : result;
    } catch (const operation_exception& error) {
        return error.Result() == kBadFormat ? S_FALSE : error.Result();
    } catch (...) {
        return E_FAIL;
    }
}

// UTF-8 to wide text; invalid bytes become replacement characters.
std::wstring Utf8ToWide(const std::string& text);
// UTF-8 when valid, else the ANSI code page.
std::wstring Utf8OrAnsiToWide(const std::string& text);

} // namespace NKestrix
