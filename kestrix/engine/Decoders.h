// Decoders of the built-in readers: one object per block, fed from the archive
// stream through the shared code buffer, decrypting the packed bytes on the
// way when a decryptor is given, writing to the item's output stream and
// checking the CRC-32 of what they produced.
#pragma once

#include <cstdint>

#include "kestrix/engine/ReaderFramework.h"

class KervDecoder;

namespace NKestrix {

enum class CoderMethod { Store, Deflate, Bzip2, Kerv, Lzma };

class CDecoderBase : public TUnknown<IDecoder> {
public:
    CDecoderBase(ICodeBuffer* buffer, ICoderCallback* callback) : buffer_(buffer), callback_(callback) {}

    std::int32_t STDMETHODCALLTYPE GetResult(std::uint32_t expectedCrc) override;

    std::uint32_t Crc() const { return crc_; }
    std::int32_t Status() const { return status_; }

protected:
    // Result for a status that did not end the data cleanly.
    virtual std::int32_t MapStatus(std::int32_t status) const = 0;
    // Whether a status lets the CRC decide.
    virtual bool StatusIsClean(std::int32_t status) const = 0;
    // Result when the data ended inside the block.
    virtual std::int32_t TruncatedResult() const { return SevenZip::kResultUnexpectedEnd; }

    // Reads once; the decryptor, when given, decrypts what came.
    HRESULT ReadPacked(SevenZip::ISequentialInStream* input, std::uint8_t* data, std::uint32_t size,
                       IDecryptor* decryptor, std::uint32_t& done);
    // Checksums and writes all of `data`, reporting each write's bytes.
    HRESULT Deliver(SevenZip::ISequentialOutStream* output, const std::uint8_t* data, std::uint32_t size);

    TComPtr<ICodeBuffer> buffer_;
    TComPtr<ICoderCallback> callback_;
    std::uint32_t crc_ = 0;
    std::int32_t status_ = 0;
    // The data ended inside the block: a read gave nothing while packed bytes
    // remained, and the library could give nothing more.
    bool truncated_ = false;
};

class CStoreCoder : public CDecoderBase {
public:
    using CDecoderBase::CDecoderBase;
    HRESULT STDMETHODCALLTYPE Decode(SevenZip::ISequentialInStream* input, SevenZip::ISequentialOutStream* output,
                                     std::uint64_t packedSize, std::uint64_t unpackedSize,
                                     IDecryptor* decryptor) override;

protected:
    std::int32_t MapStatus(std::int32_t) const override { return SevenZip::kResultUnavailable; }
    bool StatusIsClean(std::int32_t) const override { return true; }
};

// The loop shared by the Deflate, bzip2 and Kerv decoders.
class CStreamCoder : public CDecoderBase {
public:
    using CDecoderBase::CDecoderBase;
    HRESULT STDMETHODCALLTYPE Decode(SevenZip::ISequentialInStream* input, SevenZip::ISequentialOutStream* output,
                                     std::uint64_t packedSize, std::uint64_t unpackedSize,
                                     IDecryptor* decryptor) override;

protected:
    // Sets up the library; false with the status set when it cannot.
    virtual bool Begin(std::uint64_t unpackedSize) = 0;
    // One library step; advances the pointers and lowers the counts. A step
    // that can make no progress for want of input answers 0.
    virtual std::int32_t Step(const std::uint8_t*& input, std::size_t& inputLeft, std::uint8_t*& output,
                              std::size_t& outputLeft) = 0;
    virtual void End() = 0;
    virtual std::int32_t EndOfStream() const = 0;
};

// A stream coder over a library whose statuses run from 0 up to kEndOfStream,
// the stream's end: every one of them lets the CRC decide.
template <std::int32_t kEndOfStream>
class TLibraryCoder : public CStreamCoder {
public:
    using CStreamCoder::CStreamCoder;

protected:
    std::int32_t EndOfStream() const override { return kEndOfStream; }
    bool StatusIsClean(std::int32_t status) const override { return status >= 0 && status <= kEndOfStream; }
};

class CDeflateCoder : public TLibraryCoder<1> {
public:
    using TLibraryCoder::TLibraryCoder;
    ~CDeflateCoder() override;

protected:
    bool Begin(std::uint64_t unpackedSize) override;
    std::int32_t Step(const std::uint8_t*& input, std::size_t& inputLeft, std::uint8_t*& output,
                      std::size_t& outputLeft) override;
    void End() override;
    std::int32_t MapStatus(std::int32_t status) const override;
    // zlib's own answer for missing input is its buffer error, unavailable.
    std::int32_t TruncatedResult() const override { return SevenZip::kResultUnavailable; }

private:
    void* stream_ = nullptr; // z_stream
};

class CBzip2Coder : public TLibraryCoder<4> {
public:
    using TLibraryCoder::TLibraryCoder;
    ~CBzip2Coder() override;

protected:
    bool Begin(std::uint64_t unpackedSize) override;
    std::int32_t Step(const std::uint8_t*& input, std::size_t& inputLeft, std::uint8_t*& output,
                      std::size_t& outputLeft) override;
    void End() override;
    std::int32_t MapStatus(std::int32_t status) const override;

private:
    void* stream_ = nullptr; // bz_stream
};

class CKervCoder : public TLibraryCoder<1> {
public:
    using TLibraryCoder::TLibraryCoder;
    ~CKervCoder() override;

protected:
    // The block's unpacked size bounds the stream: a Kerv block header that
    // claims more is refused before anything is reserved for it.
    bool Begin(std::uint64_t unpackedSize) override;
    std::int32_t Step(const std::uint8_t*& input, std::size_t& inputLeft, std::uint8_t*& output,
                      std::size_t& outputLeft) override;
    void End() override;
    std::int32_t MapStatus(std::int32_t status) const override;

private:
    ::KervDecoder* decoder_ = nullptr;
};

class CLZMACoder : public CDecoderBase {
public:
    static constexpr std::uint32_t kHeaderSize = 9;

    using CDecoderBase::CDecoderBase;
    HRESULT STDMETHODCALLTYPE Decode(SevenZip::ISequentialInStream* input, SevenZip::ISequentialOutStream* output,
                                     std::uint64_t packedSize, std::uint64_t unpackedSize,
                                     IDecryptor* decryptor) override;

    // Bytes reserved for the dictionary: the dictionary size rounded up (4 KiB
    // below 4 MiB, 1 MiB below 1 GiB, 4 MiB above), and no more than the
    // block's unpacked size needs, since nothing beyond it is referenced.
    static std::uint64_t DictionaryBytes(std::uint32_t dictionarySize, std::uint64_t unpackedSize);

protected:
    std::int32_t MapStatus(std::int32_t status) const override;
    bool StatusIsClean(std::int32_t status) const override { return status == 0; }
};

// A decoder for the method over the context's buffer and coder callback.
TComPtr<IDecoder> CreateDecoder(CoderMethod method, const CDecodeContext& context);

// Seeks to the block's data and decodes it, as every reader does: result 5 for
// a seek that fails or lands elsewhere. A failure HRESULT of the decoder is
// returned; otherwise `result` holds the block's operation result.
HRESULT DecodeBlock(SevenZip::IInStream* archive, std::uint64_t dataPosition, CoderMethod method,
                    std::uint64_t packedSize, std::uint64_t unpackedSize, std::uint32_t crc,
                    SevenZip::ISequentialOutStream* output, const CDecodeContext& context, IDecryptor* decryptor,
                    std::int32_t& result);

} // namespace NKestrix
