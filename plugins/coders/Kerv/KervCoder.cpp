/*
 * Fits KervEncoder and KervDecoder to the step interface of StreamCoder. Start replaces the object
 * for its direction, Step passes it the pending input and output room, and End destroys it. The
 * owning pointers double as the "started" flags, so a Step with an empty pointer answers
 * NotInitialised.
 */
#include "plugins/coders/Kerv/KervCoder.h"

#include <new>

namespace Plugins::Coders {

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

ResultWord FromKerv(int code)
{
    // Any failure other than lack of memory is blamed on the data, so callers must sort out kOk
    // and kEnd first.
    return code == KervDecoder::kNoMemory ? Result::OutOfMemory : kDamagedData;
}

}  // namespace

KervCoder::~KervCoder()
{
    EndCompress();
    EndUncompress();
}

ResultWord KervCoder::FillInfo(Common::Helper::CoderInfo& info)
{
    return FillCoderInfo(info, L"Kerv", L"Kerv coder");
}

ResultWord KervCoder::CreateNew(Common::Coder::InnerObject** created)
{
    return NewCoder<KervCoder>(created);
}

KervEncoderOptions KervCoder::OptionsForLevel(int level)
{
    // Level 0 and levels 4 to 6 match neither branch and keep the defaults of KervEncoderOptions.
    KervEncoderOptions options;
    if (level >= 1 && level <= 3) {
        options.chainDepth = 8;
        options.niceLength = 32;
    } else if (level >= 7) {
        options.chainDepth = 256;
        options.niceLength = 273;
    }
    return options;
}

ResultWord KervCoder::StartCompress(int level, const CoderBufferBlock&)
{
    EndCompress();
    encoder_.reset(new (std::nothrow) KervEncoder(OptionsForLevel(level)));
    return encoder_ ? Result::Success : Result::OutOfMemory;
}

ResultWord KervCoder::StartUncompress(const CoderBufferBlock&)
{
    EndUncompress();
    decoder_.reset(new (std::nothrow) KervDecoder);
    return decoder_ ? Result::Success : Result::OutOfMemory;
}

ResultWord KervCoder::StepCompress(std::uint8_t*& out, std::size_t& outLeft, bool finish, bool& ended)
{
    if (!encoder_)
        return Result::NotInitialised;
    // left_ is 32 bits wide while the encoder counts in size_t, so the count goes through a local;
    // it can only shrink, so the cast back loses nothing.
    std::size_t inputLeft = left_;
    const int code = encoder_->Encode(next_, inputLeft, out, outLeft, finish);
    left_ = static_cast<std::uint32_t>(inputLeft);
    if (code == KervEncoder::kEnd) {
        ended = true;
        return Result::Success;
    }
    return code == KervEncoder::kOk ? Result::Success : Result::OutOfMemory;
}

ResultWord KervCoder::StepUncompress(std::uint8_t*& out, std::size_t& outLeft, StreamState& state)
{
    if (!decoder_)
        return Result::NotInitialised;
    // One call delivers at most one block: go on while the room lasts and
    // something moves.
    for (;;) {
        std::size_t inputLeft = left_;
        const std::size_t roomBefore = outLeft;
        const int code = decoder_->Decode(next_, inputLeft, out, outLeft);
        // Compared before left_ is overwritten, since afterwards both values would be equal.
        const bool tookInput = inputLeft != left_;
        left_ = static_cast<std::uint32_t>(inputLeft);
        if (code == KervDecoder::kEnd) {
            state = StreamState::Ended;
            return Result::Success;
        }
        if (code != KervDecoder::kOk)
            return FromKerv(code);
        // Stops when the room is full or a call neither took input nor gave output. With room for
        // 100 bytes and a block of 60, 40 remain and the loop goes on; a call that then moves
        // nothing ends it with Success, and the state is left untouched. Without the second test,
        // used-up input would loop forever.
        if (!outLeft || (!tookInput && outLeft == roomBefore))
            return Result::Success;
    }
}

void KervCoder::EndCompress()
{
    encoder_.reset();
}

void KervCoder::EndUncompress()
{
    decoder_.reset();
}

KervLinker& KervModule()
{
    static KervLinker linker;
    return linker;
}

}  // namespace Plugins::Coders
