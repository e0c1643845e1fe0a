#pragma once

// The "BZ2" coder: bzip2 streams through libbzip2. The level (1 to 9) is the
// block size in units of 100 000 bytes; 0 takes 9, bzip2's own default.
// Decoding accepts a stream of several bzip2 members one after the other, as
// the bzip2 tools write when files are joined.

#include "plugins/coders/CoderFactory.h"
#include "plugins/coders/StreamCoder.h"

#include <bzlib.h>

#include <cstdint>

namespace Plugins::Coders {

class Bzip2Coder final : public StreamCoder {
public:
    static constexpr std::uint32_t kBufferSize = 256 * 1024;

    Bzip2Coder() = default;
    ~Bzip2Coder() override;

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
    Base::ResultWord BeginMember();
    void Attach(bz_stream& stream, std::uint8_t* out, std::size_t outLeft) const;
    void Detach(const bz_stream& stream, std::uint8_t*& out, std::size_t& outLeft);

    bz_stream compressor_{};
    bz_stream decompressor_{};
    bool compressing_ = false;
    bool decompressing_ = false;
    bool finishing_ = false;
};

using Bzip2Linker = SingleCoderLinker<Bzip2Coder>;

Bzip2Linker& Bzip2Module();

}  // namespace Plugins::Coders
