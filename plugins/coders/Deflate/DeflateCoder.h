#pragma once

// The "Deflate" coder: raw Deflate streams (no zlib or gzip wrapper, as ZIP
// stores them) through zlib. Levels 1 to 9 are zlib's; 0 takes zlib's default.

#include "plugins/coders/CoderFactory.h"
#include "plugins/coders/StreamCoder.h"

#include <zlib.h>

#include <cstdint>

namespace Plugins::Coders {

class DeflateCoder final : public StreamCoder {
public:
    static constexpr std::uint32_t kBufferSize = 256 * 1024;

    DeflateCoder() = default;
    ~DeflateCoder() override;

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
    void Attach(z_stream& stream, std::uint8_t* out, std::size_t outLeft) const;
    void Detach(const z_stream& stream, std::uint8_t*& out, std::size_t& outLeft);

    z_stream deflater_{};
    z_stream inflater_{};
    bool deflating_ = false;
    bool inflating_ = false;
};

using DeflateLinker = SingleCoderLinker<DeflateCoder>;

// The module's one linker, behind the library's exports.
DeflateLinker& DeflateModule();

}  // namespace Plugins::Coders
