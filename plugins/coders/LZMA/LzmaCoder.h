#pragma once

// The "LZMA" coder: LZMA through the LZMA SDK (LzmaEnc, LzmaDec).
//
// Framing: the coder's stream is the 5 property bytes (lc/lp/pb byte and the
// 32-bit little-endian dictionary size) followed at once by the range-coded
// data. Streams it writes always end with the end marker; streams it reads may
// end with the marker or, when the host announced the block's original size,
// without it. The formats add their own framing around this: ZIP (method 14)
// puts its 4-byte version and properties-size prefix in front and sets the
// end-marker flag; a .lzma ("alone") file carries an 8-byte size between the
// properties and the data.
//
// Coder parameter 1 (compress option id 1), when not 0, is a format's 4-byte
// prefix (little-endian) that belongs inside the coder's stream: under
// encryption the cipher covers it, so only the coder can write it in front of
// the properties and step over it again. Decoding takes any 4 bytes there.
//
// The SDK's encoder pulls its input through a read callback, while the coder
// contract pushes input blocks. The encoder therefore runs on a fiber of its
// own: when its callback finds the current block used up it switches back to
// the host, which answers the buffer call and later resumes the fiber with the
// next block. Everything still happens on the host's thread, one side at a time.

#include "plugins/coders/CoderFactory.h"
#include "plugins/coders/StreamCoder.h"
#include "plugins/coders/WorkerFiber.h"

#include <LzmaDec.h>
#include <LzmaEnc.h>

#include <cstdint>
#include <memory>

namespace Plugins::Coders {

class LzmaCoder final : public StreamCoder {
public:
    static constexpr std::uint32_t kBufferSize = 1024 * 1024;
    static constexpr std::uint32_t kPropertiesSize = LZMA_PROPS_SIZE;
    static constexpr std::uint32_t kPrefixSize = 4;

    LzmaCoder() = default;
    ~LzmaCoder() override;

    Base::ResultWord FillInfo(Common::Helper::CoderInfo& info) override;
    Base::ResultWord CreateNew(Common::Coder::InnerObject** created) override;

protected:
    std::uint32_t InBufferSize() const override { return kBufferSize; }
    std::uint32_t OutBufferSize() const override { return kBufferSize; }
    Base::ResultWord StartCompress(int level, const CoderBufferBlock& announced) override;
    Base::ResultWord StartUncompress(const CoderBufferBlock& announced) override;
    Base::ResultWord StepCompress(std::uint8_t*& out, std::size_t& outLeft, bool finish, bool& ended) override;
    Base::ResultWord StepUncompress(std::uint8_t*& out, std::size_t& outLeft, StreamState& state) override;
    void EndCompress() override;
    void EndUncompress() override;

private:
    // The SDK's stream interfaces with the way back to this coder.
    struct InStream {
        ISeqInStream vtable;
        LzmaCoder* owner;
    };
    struct OutStream {
        ISeqOutStream vtable;
        LzmaCoder* owner;
    };

    static void EncoderMain(void* parameter);
    static SRes ReadInput(void* stream, void* buffer, size_t* size);
    static size_t WriteOutput(void* stream, const void* data, size_t size);

    void Deliver(std::uint8_t*& out, std::size_t& outLeft);
    Base::ResultWord BeginDecoding();

    // Encoding.
    CLzmaEncHandle encoder_ = nullptr;
    WorkerFiber encoderFiber_;
    InStream inStream_{};
    OutStream outStream_{};
    // The stream's head: the format's prefix when one was asked for, then the properties.
    std::uint8_t properties_[kPrefixSize + kPropertiesSize] = {};
    std::uint32_t headLength_ = kPropertiesSize;
    std::uint32_t propertiesLeft_ = 0;
    // Output the encoder wrote beyond the room of the current buffer call.
    std::unique_ptr<std::uint8_t[]> spill_;
    std::size_t spillCapacity_ = 0;
    std::size_t spillFill_ = 0;
    std::size_t spillRead_ = 0;
    bool finishing_ = false;
    bool spillOverflow_ = false;
    SRes encodeResult_ = SZ_OK;

    // Decoding.
    CLzmaDec decoder_{};
    bool decoderAllocated_ = false;
    bool decoding_ = false;
    std::uint8_t header_[kPropertiesSize] = {};
    std::uint32_t headerFill_ = 0;
    std::uint32_t prefixLeft_ = 0;
    std::uint64_t decoded_ = 0;
};

using LzmaLinker = SingleCoderLinker<LzmaCoder>;

LzmaLinker& LzmaModule();

}  // namespace Plugins::Coders
