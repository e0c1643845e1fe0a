#pragma once

// The "Kerv" coder: Kerv streams through the encoder and decoder that Kestrix
// uses (kestrix/engine), linked, so both programs read and write the same
// streams. The level picks how hard the match finder searches: 1 to 3 fast,
// 4 to 6 (and 0) the encoder's defaults, 7 to 9 thorough.

#include "plugins/coders/CoderFactory.h"
#include "formats/KervDecoder.h"
#include "formats/KervEncoder.h"
#include "plugins/coders/StreamCoder.h"

#include <cstdint>
#include <memory>

namespace Plugins::Coders {

class KervCoder final : public StreamCoder {
public:
    static constexpr std::uint32_t kInBufferSize = 256 * 1024;
    // One whole block of the encoder, so the decoder writes straight into the
    // host's buffer instead of staging a block.
    static constexpr std::uint32_t kOutBufferSize = 1024 * 1024;

    KervCoder() = default;
    ~KervCoder() override;

    Base::ResultWord FillInfo(Common::Helper::CoderInfo& info) override;
    Base::ResultWord CreateNew(Common::Coder::InnerObject** created) override;

    static KervEncoderOptions OptionsForLevel(int level);

protected:
    std::uint32_t InBufferSize() const override { return kInBufferSize; }
    std::uint32_t OutBufferSize() const override { return kOutBufferSize; }
    Base::ResultWord StartCompress(int level, const CoderBufferBlock& announced) override;
    Base::ResultWord StartUncompress(const CoderBufferBlock& announced) override;
    Base::ResultWord StepCompress(std::uint8_t*& out, std::size_t& outLeft, bool finish, bool& ended) override;
    Base::ResultWord StepUncompress(std::uint8_t*& out, std::size_t& outLeft, StreamState& state) override;
    void EndCompress() override;
    void EndUncompress() override;

private:
    std::unique_ptr<KervEncoder> encoder_;
    std::unique_ptr<KervDecoder> decoder_;
};

using KervLinker = SingleCoderLinker<KervCoder>;

KervLinker& KervModule();

}  // namespace Plugins::Coders
