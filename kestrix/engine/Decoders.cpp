/*
 * Turns one packed block into an item's bytes: DecodeBlock seeks to the data, has CreateDecoder
 * make a fresh decoder, runs Decode and then asks GetResult for the outcome. Apart from the LZMA
 * header, packed bytes enter through ReadPacked, which decrypts them, and unpacked bytes leave
 * through Deliver, which adds them to the CRC. Failing streams and callbacks come back as an
 * HRESULT, while bad or missing data is recorded in status_ or truncated_ and Decode still returns
 * S_OK. GetResult reads that state, so it must follow Decode.
 */
#include "kestrix/engine/Decoders.h"

#include <bzlib.h>
#include <zlib.h>

#include <LzmaDec.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "formats/KervDecoder.h"

namespace NKestrix {

// ---------------------------------------------------------------- shared

std::int32_t CDecoderBase::GetResult(std::uint32_t expectedCrc)
{
    // Truncation is judged first because the status can still be 0 when the data ran out; the CRC
    // would then report a mismatch instead of the missing data.
    if (truncated_)
        return TruncatedResult();
    if (!StatusIsClean(status_))
        return MapStatus(status_);
    // Both sides are finished CRC values: Decode has already inverted crc_.
    return crc_ == expectedCrc ? SevenZip::kResultOk : SevenZip::kResultCrcError;
}

HRESULT CDecoderBase::ReadPacked(SevenZip::ISequentialInStream* input, std::uint8_t* data, std::uint32_t size,
                                 IDecryptor* decryptor, std::uint32_t& done)
{
    done = 0;
    if (size == 0)
        return S_OK;
    const HRESULT result = input->Read(data, size, &done);
    if (FAILED(result))
        return result;
    // Callers subtract this count from what remains or use it as a buffer length, so a stream that
    // reports more than was asked for is held to the request.
    done = std::min(done, size);
    // Decryption happens in place and covers just the bytes that arrived, so a short read does not
    // push stale buffer contents through the decryptor.
    if (decryptor && done != 0)
        decryptor->Decrypt(data, done);
    return S_OK;
}

HRESULT CDecoderBase::Deliver(SevenZip::ISequentialOutStream* output, const std::uint8_t* data, std::uint32_t size)
{
    // The CRC takes the whole piece once, before the loop, so partial writes cannot count bytes
    // twice. crc_ is the running, not yet inverted value here.
    crc_ = Crc32Update(crc_, data, size);
    while (size != 0) {
        std::uint32_t written = 0;
        HRESULT result = output->Write(data, size, &written);
        if (FAILED(result))
            return result;
        // A stream that takes nothing and reports success would loop for ever.
        if (written == 0 || written > size)
            return E_FAIL;
        // A failure from the callback stops the decoding just as a failed write does, and travels
        // up through Decode as its HRESULT.
        result = callback_ ? callback_->AddProcessedSize(written) : S_OK;
        if (FAILED(result))
            return result;
        data += written;
        size -= written;
    }
    return S_OK;
}

// ---------------------------------------------------------------- stored

HRESULT CStoreCoder::Decode(SevenZip::ISequentialInStream* input, SevenZip::ISequentialOutStream* output,
                            std::uint64_t packedSize, std::uint64_t, IDecryptor* decryptor)
{
    // A CRC-32 starts with all bits set and is inverted at the end. A block without data therefore
    // ends at 0.
    crc_ = ~0u;
    status_ = 0;
    truncated_ = false;
    if (!input || !output)
        return E_INVALIDARG;
    std::uint8_t* buffer = buffer_->GetInBuffer();
    const std::uint32_t bufferSize = buffer_->GetInSize();
    HRESULT result = S_OK;
    std::uint64_t remaining = packedSize;
    while (remaining != 0) {
        std::uint32_t done = 0;
        // The last request shrinks to what is left, so the following block is not read: with a
        // 65,536-byte buffer and 100,000 packed bytes, full reads take 65,536 and then 34,464.
        result = ReadPacked(input, buffer, std::uint32_t(std::min<std::uint64_t>(bufferSize, remaining)), decryptor,
                            done);
        if (FAILED(result))
            break;
        // A read that succeeds with nothing while bytes remain means the archive ends early; going
        // on would repeat the same read without end.
        if (done == 0) {
            truncated_ = true;
            break;
        }
        result = Deliver(output, buffer, done);
        if (FAILED(result))
            break;
        remaining -= done;
    }
    crc_ = ~crc_;
    return FAILED(result) ? result : S_OK;
}

// ---------------------------------------------------------------- streaming

HRESULT CStreamCoder::Decode(SevenZip::ISequentialInStream* input, SevenZip::ISequentialOutStream* output,
                             std::uint64_t packedSize, std::uint64_t unpackedSize, IDecryptor* decryptor)
{
    crc_ = ~0u;
    status_ = 0;
    truncated_ = false;
    if (!input || !output)
        return E_INVALIDARG;
    // Begin has left an error in status_, so S_OK is returned and GetResult maps that status to
    // the item's result.
    if (!Begin(unpackedSize)) {
        crc_ = ~crc_;
        return S_OK;
    }

    std::uint8_t* inBuffer = buffer_->GetInBuffer();
    const std::uint32_t inSize = buffer_->GetInSize();
    std::uint8_t* outBuffer = buffer_->GetOutBuffer();
    const std::uint32_t outSize = buffer_->GetOutSize();

    HRESULT result = S_OK;
    // Counts the packed bytes the library has not consumed yet, including those waiting in the
    // input buffer, so it reaches 0 only when `available` does.
    std::uint64_t remaining = packedSize;
    const std::uint8_t* next = inBuffer;
    std::size_t available = 0;
    for (;;) {
        bool readNothing = false;
        // The buffer is refilled only once it is used up, which lets `next` restart at its
        // beginning without moving leftover bytes.
        if (available == 0 && remaining != 0) {
            std::uint32_t done = 0;
            result = ReadPacked(input, inBuffer, std::uint32_t(std::min<std::uint64_t>(inSize, remaining)),
                                decryptor, done);
            if (FAILED(result))
                break;
            next = inBuffer;
            available = done;
            readNothing = done == 0;
        }

        const std::size_t before = available;
        std::uint8_t* out = outBuffer;
        std::size_t outLeft = outSize;
        // The step runs even without new input, because the library may still hold output that did
        // not fit the previous buffer.
        status_ = Step(next, available, out, outLeft);
        const auto produced = std::uint32_t(outSize - outLeft);
        const std::size_t consumed = before - available;

        // Output is delivered before the status is looked at: a step can return its last bytes
        // together with the end-of-stream status, and they belong in the file and the CRC.
        result = Deliver(output, outBuffer, produced);
        if (FAILED(result))
            break;
        remaining -= std::min<std::uint64_t>(consumed, remaining);
        // Any status but 0 ends the block, the library's own end of stream included; packed bytes
        // left after it are not decoded.
        if (status_ != 0)
            break;
        // An empty read alone is not enough, since the library may still be handing over held
        // output. Only an empty read with no output marks the block as truncated.
        if (readNothing && produced == 0) {
            truncated_ = true;
            break;
        }
        // All packed bytes are taken: the block ends once the library has
        // handed over everything it still holds, not at the first step that
        // filled the output buffer.
        if (remaining == 0 && available == 0 && produced < outSize) {
            // The library has not announced its end, yet the block's packed bytes are used up.
            // Setting the end status, which counts as clean, leaves the verdict to the CRC. If the
            // output was exactly full, another turn runs first and finds nothing more.
            status_ = EndOfStream();
            break;
        }
        // Input offered and none taken, nothing given: the library is stuck.
        if (available != 0 && consumed == 0 && produced == 0) {
            // A negative status is not clean, so GetResult passes it to MapStatus rather than
            // comparing the CRC.
            status_ = -100;
            break;
        }
    }
    End();
    crc_ = ~crc_;
    return FAILED(result) ? result : S_OK;
}

// Deflate

CDeflateCoder::~CDeflateCoder() { End(); }

bool CDeflateCoder::Begin(std::uint64_t)
{
    // The braces zero the structure; null allocator fields make zlib use its default allocation
    // functions.
    auto* stream = new (std::nothrow) z_stream{};
    if (!stream) {
        status_ = Z_MEM_ERROR;
        return false;
    }
    // Negative window bits select raw deflate data without a zlib header or checksum, so integrity
    // rests on the CRC kept here. MAX_WBITS allows the full 32 KiB window.
    const int result = inflateInit2(stream, -MAX_WBITS);
    if (result != Z_OK) {
        // After a failed init there is nothing for inflateEnd to release. stream_ stays null, so
        // the later End calls do nothing.
        delete stream;
        status_ = result;
        return false;
    }
    stream_ = stream;
    return true;
}

std::int32_t CDeflateCoder::Step(const std::uint8_t*& input, std::size_t& inputLeft, std::uint8_t*& output,
                                 std::size_t& outputLeft)
{
    auto* stream = static_cast<z_stream*>(stream_);
    // The pointers are set anew at each step because the loop owns the buffers and starts each
    // step with an empty output buffer. The cast only satisfies zlib's declaration; inflate does
    // not write to its input.
    stream->next_in = const_cast<Bytef*>(input);
    stream->avail_in = uInt(inputLeft);
    stream->next_out = output;
    stream->avail_out = uInt(outputLeft);
    int result = inflate(stream, Z_NO_FLUSH);
    input = stream->next_in;
    inputLeft = stream->avail_in;
    output = stream->next_out;
    outputLeft = stream->avail_out;
    // No progress possible for want of input: the loop decides whether that
    // is the end of the block or data missing.
    if (result == Z_BUF_ERROR && inputLeft == 0)
        result = Z_OK;
    return result;
}

// Runs at the end of Decode and again from the destructor; clearing stream_ makes the second call
// harmless.
void CDeflateCoder::End()
{
    if (auto* stream = static_cast<z_stream*>(stream_)) {
        inflateEnd(stream);
        delete stream;
        stream_ = nullptr;
    }
}

std::int32_t CDeflateCoder::MapStatus(std::int32_t status) const
{
    if (status == Z_DATA_ERROR || status == Z_STREAM_ERROR)
        return SevenZip::kResultDataError;
    // Running out of memory, or a buffer error while input was still on offer, says nothing
    // definite about the data and lands here.
    return SevenZip::kResultUnavailable;
}

// bzip2

CBzip2Coder::~CBzip2Coder() { End(); }

bool CBzip2Coder::Begin(std::uint64_t)
{
    auto* stream = new (std::nothrow) bz_stream{};
    if (!stream) {
        status_ = BZ_MEM_ERROR;
        return false;
    }
    // The zeros mean no diagnostic output and the normal decompressor instead of the slower one
    // that uses less memory.
    const int result = BZ2_bzDecompressInit(stream, 0, 0);
    if (result != BZ_OK) {
        delete stream;
        status_ = result;
        return false;
    }
    stream_ = stream;
    return true;
}

std::int32_t CBzip2Coder::Step(const std::uint8_t*& input, std::size_t& inputLeft, std::uint8_t*& output,
                               std::size_t& outputLeft)
{
    auto* stream = static_cast<bz_stream*>(stream_);
    stream->next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(input));
    stream->avail_in = unsigned(inputLeft);
    stream->next_out = reinterpret_cast<char*>(output);
    stream->avail_out = unsigned(outputLeft);
    // Unlike inflate, bzip2 answers BZ_OK when it merely lacks input, so no status has to be
    // translated. BZ_STREAM_END is 4, the end status this class is built with.
    const int result = BZ2_bzDecompress(stream);
    input = reinterpret_cast<const std::uint8_t*>(stream->next_in);
    inputLeft = stream->avail_in;
    output = reinterpret_cast<std::uint8_t*>(stream->next_out);
    outputLeft = stream->avail_out;
    return result;
}

void CBzip2Coder::End()
{
    if (auto* stream = static_cast<bz_stream*>(stream_)) {
        BZ2_bzDecompressEnd(stream);
        delete stream;
        stream_ = nullptr;
    }
}

std::int32_t CBzip2Coder::MapStatus(std::int32_t status) const
{
    switch (status) {
    case BZ_UNEXPECTED_EOF:
        return SevenZip::kResultUnexpectedEnd;
    case BZ_DATA_ERROR_MAGIC:
    case BZ_DATA_ERROR:
    case BZ_PARAM_ERROR:
    case BZ_SEQUENCE_ERROR:
        return SevenZip::kResultDataError;
    default:
        return SevenZip::kResultUnavailable;
    }
}

// Kerv

CKervCoder::~CKervCoder() { End(); }

bool CKervCoder::Begin(std::uint64_t unpackedSize)
{
    decoder_ = new (std::nothrow) ::KervDecoder();
    if (!decoder_) {
        status_ = ::KervDecoder::kNoMemory;
        return false;
    }
    // The limit has to be in place before the first step, since a block header is checked against
    // it before memory is reserved.
    decoder_->LimitOutput(unpackedSize);
    return true;
}

std::int32_t CKervCoder::Step(const std::uint8_t*& input, std::size_t& inputLeft, std::uint8_t*& output,
                              std::size_t& outputLeft)
{
    // Nothing is copied back here, unlike in the zlib and bzip2 steps: the call works on the
    // loop's own pointers and counts.
    return decoder_->Decode(input, inputLeft, output, outputLeft);
}

void CKervCoder::End()
{
    if (decoder_) {
        decoder_->Free();
        delete decoder_;
        decoder_ = nullptr;
    }
}

std::int32_t CKervCoder::MapStatus(std::int32_t status) const
{
    switch (status) {
    case -1:
    case ::KervDecoder::kInvalidBlock:
    case ::KervDecoder::kInvalidSignature:
    case ::KervDecoder::kInvalidHeader:
        return SevenZip::kResultDataError;
    default:
        return SevenZip::kResultUnavailable;
    }
}

// ---------------------------------------------------------------- LZMA

namespace {

void* LzmaAlloc(void*, size_t size) { return std::malloc(size); }
// The library may pass null here when it has no tables to release, which std::free accepts.
void LzmaFree(void*, void* address) { std::free(address); }
ISzAlloc lzmaAllocator = {LzmaAlloc, LzmaFree};

} // namespace

std::uint64_t CLZMACoder::DictionaryBytes(std::uint32_t dictionarySize, std::uint64_t unpackedSize)
{
    auto roundUp = [](std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; };
    // The 64-bit type keeps the rounding from wrapping: a dictionary size of 0xFFFFFFFF becomes
    // 4,294,967,296.
    std::uint64_t size = dictionarySize;
    if (size < (4u << 20))
        size = roundUp(size, 4u << 10);
    else if (size < (1u << 30))
        size = roundUp(size, 1u << 20);
    else
        size = roundUp(size, 4u << 20);
    // An empty block still gets one 4 KiB unit, so the allocation is not of size 0. For a
    // dictionary size of 5,000,000 and 10,000 unpacked bytes, the two candidates are 5,242,880 and
    // 12,288, and 12,288 is reserved.
    const std::uint64_t needed = roundUp(std::max<std::uint64_t>(unpackedSize, 1), 4u << 10);
    return std::min(size, needed);
}

HRESULT CLZMACoder::Decode(SevenZip::ISequentialInStream* input, SevenZip::ISequentialOutStream* output,
                           std::uint64_t packedSize, std::uint64_t unpackedSize, IDecryptor* decryptor)
{
    crc_ = ~0u;
    status_ = SZ_OK;
    truncated_ = false;
    if (!input || !output)
        return E_INVALIDARG;

    std::uint8_t header[kHeaderSize];
    // Besides reporting the short block, this keeps the later subtraction of the header size from
    // wrapping below zero.
    if (packedSize < kHeaderSize) {
        status_ = SZ_ERROR_INPUT_EOF;
        crc_ = ~crc_;
        return S_OK;
    }
    // A stream may return fewer bytes than asked, so reading repeats until the header is whole; it
    // is then decrypted in one piece, ahead of the data that follows it.
    for (std::uint32_t have = 0; have < kHeaderSize;) {
        std::uint32_t done = 0;
        const HRESULT result = input->Read(header + have, kHeaderSize - have, &done);
        if (FAILED(result))
            return result;
        if (done == 0) {
            status_ = SZ_ERROR_INPUT_EOF;
            crc_ = ~crc_;
            return S_OK;
        }
        have += std::min(done, kHeaderSize - have);
    }
    if (decryptor)
        decryptor->Decrypt(header, kHeaderSize);

    CLzmaDec state;
    LzmaDec_Construct(&state);
    // The first four header bytes are passed over; the five property bytes after them hold the
    // coding parameters and the dictionary size. This call also fills state.prop, which the
    // dictionary calculation below reads.
    SRes library = LzmaDec_AllocateProbs(&state, header + 4, LZMA_PROPS_SIZE, &lzmaAllocator);
    if (library != SZ_OK) {
        status_ = library;
        crc_ = ~crc_;
        return S_OK;
    }
    const std::uint64_t dictionaryBytes = DictionaryBytes(state.prop.dicSize, unpackedSize);
    // In a 32-bit build the rounded size can exceed what size_t holds; that is treated like a
    // failed allocation instead of being cut down.
    auto* dictionary = dictionaryBytes <= SIZE_MAX ? static_cast<Byte*>(std::malloc(size_t(dictionaryBytes))) : nullptr;
    if (!dictionary) {
        LzmaDec_FreeProbs(&state, &lzmaAllocator);
        status_ = SZ_ERROR_MEM;
        crc_ = ~crc_;
        return S_OK;
    }
    // Only the probability tables were allocated by the library. The dictionary belongs to this
    // method, must be attached before LzmaDec_Init, and is freed here at the end.
    state.dic = dictionary;
    state.dicBufSize = size_t(dictionaryBytes);
    LzmaDec_Init(&state);

    std::uint8_t* inBuffer = buffer_->GetInBuffer();
    const std::uint32_t inSize = buffer_->GetInSize();
    std::uint8_t* outBuffer = buffer_->GetOutBuffer();
    const std::uint32_t outSize = buffer_->GetOutSize();

    HRESULT result = S_OK;
    // The unpacked size drives the loop, as an LZMA stream need not carry an end marker. With size
    // 0 nothing is decoded and the CRC of no data is compared.
    std::uint64_t remainingOut = unpackedSize;
    // Unlike in CStreamCoder, this counts bytes not yet read; those waiting in the buffer lie
    // between inPos and inLength.
    std::uint64_t remainingIn = packedSize - kHeaderSize;
    std::size_t inPos = 0;
    std::size_t inLength = 0;
    ELzmaStatus lzmaStatus = LZMA_STATUS_NOT_SPECIFIED;
    while (remainingOut != 0) {
        bool progress = false;
        if (inPos == inLength && remainingIn != 0) {
            std::uint32_t done = 0;
            result = ReadPacked(input, inBuffer, std::uint32_t(std::min<std::uint64_t>(inSize, remainingIn)),
                                decryptor, done);
            if (FAILED(result))
                break;
            remainingIn -= done;
            inPos = 0;
            inLength = done;
            progress = done != 0;
        }

        std::size_t limit = outSize;
        ELzmaFinishMode finish = LZMA_FINISH_ANY;
        if (remainingOut <= limit) {
            limit = size_t(remainingOut);
            // On the last piece the library is told that the stream must end there, so data
            // running on past the stated size is reported as an error.
            finish = LZMA_FINISH_END;
        }
        std::size_t filled = 0;
        while (filled < limit) {
            // The dictionary is used as a ring: the library stops at its end, and the caller has
            // to move the position back to the start.
            if (state.dicPos == state.dicBufSize)
                state.dicPos = 0;
            const std::size_t start = state.dicPos;
            // One call crosses neither the dictionary's end nor the output limit. With a
            // 4,096-byte dictionary and a limit of 10,000, the calls get room for 4,096, 4,096 and
            // 1,808 bytes, and only the third uses the finishing mode.
            const std::size_t room = std::min(limit - filled, state.dicBufSize - start);
            const ELzmaFinishMode mode = filled + room == limit ? finish : LZMA_FINISH_ANY;
            // Goes in as the bytes on offer and comes back as the bytes consumed.
            SizeT taken = inLength - inPos;
            library = LzmaDec_DecodeToDic(&state, start + room, inBuffer + inPos, &taken, mode, &lzmaStatus);
            inPos += taken;
            const std::size_t got = state.dicPos - start;
            // The bytes are copied out at once, because a later turn around the ring may overwrite
            // them before they are delivered.
            std::memcpy(outBuffer + filled, state.dic + start, got);
            filled += got;
            if (taken != 0 || got != 0)
                progress = true;
            if (library != SZ_OK || (got == 0 && taken == 0) || lzmaStatus == LZMA_STATUS_FINISHED_WITH_MARK)
                break;
        }
        status_ = library;

        // What was decoded before an error is still delivered, so the status is examined only
        // afterwards.
        result = Deliver(output, outBuffer, std::uint32_t(filled));
        if (FAILED(result))
            break;
        remainingOut -= filled;
        if (status_ != SZ_OK || remainingOut == 0)
            break;
        if (lzmaStatus == LZMA_STATUS_FINISHED_WITH_MARK) {
            // The stream ended before the block's size.
            status_ = SZ_ERROR_DATA;
            break;
        }
        // Taking input without producing output is normal progress. The data is missing when a
        // turn neither read nor decoded anything, or when the input is used up and the turn gave
        // no output.
        if (!progress || (inPos == inLength && remainingIn == 0 && filled == 0)) {
            status_ = SZ_ERROR_INPUT_EOF;
            break;
        }
    }

    // Every way out of the loop passes here, a failed read or write included, so both allocations
    // are released before the result is returned.
    LzmaDec_FreeProbs(&state, &lzmaAllocator);
    std::free(dictionary);
    crc_ = ~crc_;
    return FAILED(result) ? result : S_OK;
}

std::int32_t CLZMACoder::MapStatus(std::int32_t status) const
{
    switch (status) {
    case SZ_ERROR_DATA:
    case SZ_ERROR_PARAM:
        return SevenZip::kResultDataError;
    case SZ_ERROR_CRC:
        return SevenZip::kResultCrcError;
    case SZ_ERROR_UNSUPPORTED:
        return SevenZip::kResultUnsupportedMethod;
    case SZ_ERROR_INPUT_EOF:
    case SZ_ERROR_OUTPUT_EOF:
        return SevenZip::kResultUnexpectedEnd;
    default:
        return SevenZip::kResultUnavailable;
    }
}

// ---------------------------------------------------------------- creation

TComPtr<IDecoder> CreateDecoder(CoderMethod method, const CDecodeContext& context)
{
    ICodeBuffer* buffer = context.codeBuffer.Get();
    ICoderCallback* callback = context.coderCallback.Get();
    switch (method) {
    case CoderMethod::Store:
        return TComPtr<IDecoder>(new CStoreCoder(buffer, callback));
    case CoderMethod::Deflate:
        return TComPtr<IDecoder>(new CDeflateCoder(buffer, callback));
    case CoderMethod::Bzip2:
        return TComPtr<IDecoder>(new CBzip2Coder(buffer, callback));
    case CoderMethod::Kerv:
        return TComPtr<IDecoder>(new CKervCoder(buffer, callback));
    case CoderMethod::Lzma:
        return TComPtr<IDecoder>(new CLZMACoder(buffer, callback));
    }
    // A method value outside the enumeration gives an empty pointer, which DecodeBlock reports as
    // an unsupported method.
    return {};
}

HRESULT DecodeBlock(SevenZip::IInStream* archive, std::uint64_t dataPosition, CoderMethod method,
                    std::uint64_t packedSize, std::uint64_t unpackedSize, std::uint32_t crc,
                    SevenZip::ISequentialOutStream* output, const CDecodeContext& context, IDecryptor* decryptor,
                    std::int32_t& result)
{
    std::uint64_t position = 0;
    // Seek takes a signed offset, so a larger position would turn negative. The position reached
    // is compared as well, because a seek can succeed and still land elsewhere.
    if (dataPosition > std::uint64_t(INT64_MAX) ||
        FAILED(archive->Seek(std::int64_t(dataPosition), SevenZip::SeekSet, &position)) ||
        position != dataPosition) {
        result = SevenZip::kResultUnexpectedEnd;
        return S_OK;
    }
    TComPtr<IDecoder> decoder = CreateDecoder(method, context);
    if (!decoder) {
        result = SevenZip::kResultUnsupportedMethod;
        return S_OK;
    }
    const HRESULT decoded = decoder->Decode(archive, output, packedSize, unpackedSize, decryptor);
    // `result` is left untouched on this path, so callers must check the HRESULT before reading
    // it.
    if (FAILED(decoded))
        return decoded;
    result = decoder->GetResult(crc);
    return S_OK;
}

} // namespace NKestrix
