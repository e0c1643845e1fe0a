/*
 * Parses records from an input stream, fills property values, converts item names and runs the
 * extraction loop the readers share. The stream reader has two layers: Read and Seek return a
 * result and remember it with sticky flags, while the OrThrow forms build on them and turn a
 * failure into operation_exception. ExtractItems drives a reader through CItemExtractor and passes
 * one decode context to its items, so they share the code buffers and a running progress total. It
 * asks the callback for a stream, lets the reader fill it, releases it, then reports the item's
 * result.
 */
#include "kestrix/engine/ReaderFramework.h"

#include <oleauto.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace NKestrix {

namespace {
// Changed only by the interlocked add in CountObject, so updates from several threads are not
// lost; a reader gets a momentary value.
volatile LONG liveObjects = 0;
}

LONG LiveObjectCount() { return liveObjects; }
void CountObject(LONG change) { ::InterlockedExchangeAdd(&liveObjects, change); }

HRESULT CInStreamReader::Read(void* data, std::uint32_t size, std::uint32_t* processed)
{
    std::uint32_t done = 0;
    HRESULT result = stream_ ? stream_->Read(data, size, &done) : E_POINTER;
    if (processed)
        *processed = done;
    // The flags are only ever added to here, so an earlier failure or end of data stays visible
    // after a later read succeeds, whereas lastResult_ is overwritten each time.
    if (FAILED(result)) {
        flags_ |= kFailedFlag;
    } else if (done == 0 && size != 0) {
        flags_ |= kEndOfDataFlag;
        result = kEndOfData;
    } else {
        // Other success codes are folded into S_OK, because ReadOrThrow treats anything else as a
        // reason to throw.
        result = S_OK;
    }
    lastResult_ = result;
    return result;
}

void CInStreamReader::ReadOrThrow(void* data, std::uint32_t size)
{
    // Loops over short reads: a stream may deliver a field in pieces (a
    // joined stream at a volume boundary), and a field cut short by the end
    // of the data is an end-of-data failure, not a shorter field.
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size != 0) {
        std::uint32_t done = 0;
        const HRESULT result = Read(bytes, size, &done);
        if (result != S_OK)
            throw operation_exception(result);
        bytes += done;
        // The min keeps the unsigned size from wrapping if a stream claims more bytes than were
        // asked for. An 8-byte field delivered as 3 and then 5 bytes takes two passes.
        size -= std::min(done, size);
    }
}

HRESULT CInStreamReader::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* position)
{
    const HRESULT result = stream_ ? stream_->Seek(offset, origin, position) : E_POINTER;
    if (FAILED(result))
        flags_ |= kFailedFlag;
    lastResult_ = result;
    return result;
}

void CInStreamReader::SeekOrThrow(std::int64_t offset, std::uint32_t origin, std::uint64_t* position)
{
    const HRESULT result = Seek(offset, origin, position);
    if (FAILED(result))
        throw operation_exception(result);
}

std::uint64_t CInStreamReader::Position()
{
    std::uint64_t position = 0;
    SeekOrThrow(0, SevenZip::SeekCurrent, &position);
    return position;
}

CCodeBuffer::CCodeBuffer()
    : in_(static_cast<std::uint8_t*>(std::malloc(kBufferSize))),
      out_(static_cast<std::uint8_t*>(std::malloc(kBufferSize)))
{
    // A constructor that throws gets no destructor call, so whichever buffer was obtained is freed
    // here; free accepts the null one.
    if (!in_ || !out_) {
        std::free(in_);
        std::free(out_);
        throw std::bad_alloc();
    }
}

CCodeBuffer::~CCodeBuffer()
{
    std::free(in_);
    std::free(out_);
}

HRESULT CCoderCallback::Add(std::uint64_t size)
{
    completed_ += size;
    return progress_ ? progress_->SetCompleted(&completed_) : S_OK;
}

HRESULT GetPropertyInfoFromList(const CPropertyInfo* list, std::uint32_t count, std::uint32_t index, BSTR* name,
                                PROPID* id, VARTYPE* type)
{
    if (index >= count)
        return E_INVALIDARG;
    if (name)
        *name = nullptr;
    if (id)
        *id = list[index].id;
    if (type)
        *type = list[index].type;
    return S_OK;
}

void SetBstrProperty(PROPVARIANT* value, const std::wstring& text)
{
    ::PropVariantClear(value);
    // The variant is already empty at this point and its type is set only after the allocation
    // succeeds, so a throw leaves no dangling string pointer in it.
    BSTR string = ::SysAllocStringLen(text.data(), UINT(text.size()));
    if (!string)
        throw std::bad_alloc();
    value->vt = VT_BSTR;
    value->bstrVal = string;
}

void SetBoolProperty(PROPVARIANT* value, bool flag)
{
    ::PropVariantClear(value);
    value->vt = VT_BOOL;
    value->boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetUInt64Property(PROPVARIANT* value, std::uint64_t number)
{
    ::PropVariantClear(value);
    value->vt = VT_UI8;
    value->uhVal.QuadPart = number;
}

void SetUInt32Property(PROPVARIANT* value, std::uint32_t number)
{
    ::PropVariantClear(value);
    value->vt = VT_UI4;
    value->ulVal = number;
}

void SetFileTimeProperty(PROPVARIANT* value, const FILETIME& time)
{
    ::PropVariantClear(value);
    value->vt = VT_FILETIME;
    value->filetime = time;
}

HRESULT ExtractItems(CItemExtractor& reader, const std::uint32_t* indices, std::uint32_t count,
                     SevenZip::IArchiveExtractCallback* callbackPointer, ExtractFlavor flavor)
{
    if (!callbackPointer)
        return E_INVALIDARG;
    TComPtr<SevenZip::IArchiveExtractCallback> callback(callbackPointer);
    // A null list or a count of 0 selects every item, so an empty selection does not mean "extract
    // nothing".
    const bool all = indices == nullptr || count == 0;
    const std::uint32_t selected = all ? reader.ItemCount() : count;

    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < selected; ++i) {
        const std::uint32_t index = all ? i : indices[i];
        // The whole selection is checked before the callback is first called, so a bad index fails
        // the call with nothing extracted.
        if (index >= reader.ItemCount())
            return E_INVALIDARG;
        total += reader.ItemSize(index);
    }
    HRESULT result = callback->SetTotal(total);
    if (FAILED(result))
        return result;

    CDecodeContext context;
    try {
        context.callback = callback;
        context.coderCallback = MakeObject<CCoderCallback>(callback.Get());
        context.codeBuffer = MakeObject<CCodeBuffer>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    result = S_OK;
    // Anything but S_OK from SetOperationResult stops the loop, S_FALSE included, and becomes the
    // return value.
    for (std::uint32_t i = 0; i < selected && result == S_OK; ++i) {
        const std::uint32_t index = all ? i : indices[i];
        TComPtr<SevenZip::ISequentialOutStream> output;
        result = callback->GetStream(index, output.Out(), 0);
        if (FAILED(result))
            break;
        result = S_OK;
        if (!output) {
            // No stream means the caller skips this item. Its size still counts, since the total
            // given to SetTotal included it.
            result = context.coderCallback->Add(reader.ItemSize(index));
            if (FAILED(result))
                break;
            result = S_OK;
            continue;
        }

        const HRESULT prepared = callback->PrepareOperation(0);
        std::int32_t itemResult = SevenZip::kResultOk;
        HRESULT failure = S_OK;
        // For Kob a failed PrepareOperation ends the whole call with that code; the other flavor
        // carries on to the item.
        if (flavor == ExtractFlavor::Kob && FAILED(prepared)) {
            failure = prepared;
        } else if (reader.ItemSize(index) != 0 || reader.ExtractEvenIfEmpty(index)) {
            try {
                failure = reader.ExtractItem(index, output.Get(), context, itemResult);
            } catch (const std::bad_alloc&) {
                // Running out of memory costs only this item: it is reported as unavailable and
                // the loop can go on.
                itemResult = SevenZip::kResultUnavailable;
            }
        }
        // Drops the loop's reference before the result is reported, so a stream held by nobody
        // else has already run its destructor by then.
        output.Reset();
        if (FAILED(failure)) {
            result = failure;
            break;
        }
        result = callback->SetOperationResult(itemResult);
    }
    return result;
}

std::wstring Utf8ToWide(const std::string& text)
{
    if (text.empty())
        return {};
    // The first call only measures. The explicit byte count means no terminator is counted; the
    // bytes C3 A9 give a length of 1.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(std::max(length, 0)), L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::wstring Utf8OrAnsiToWide(const std::string& text)
{
    if (text.empty())
        return {};
    int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    UINT codePage = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    // The strict flag makes one invalid sequence fail the whole text, which is then measured again
    // as ANSI; a lone E9 byte takes this path. The conversion below must reuse the same code page
    // and flags to match the measured length.
    if (length <= 0) {
        codePage = CP_ACP;
        flags = 0;
        length = ::MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), nullptr, 0);
    }
    std::wstring wide(std::size_t(std::max(length, 0)), L'\0');
    if (length > 0)
        ::MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

} // namespace NKestrix
