/*
 * Runs zlib's deflate and inflate behind the step interface of StreamCoder. A Start method opens a
 * zlib stream, each Step lends it the pending input (next_, left_) and the caller's output room,
 * and an End method frees it. Attach copies those positions into the z_stream and Detach copies
 * them back, so between steps the base class's fields hold the true position. The two directions
 * have separate streams and flags, and a Step without a successful Start answers NotInitialised.
 */
#include "plugins/coders/Deflate/DeflateCoder.h"

namespace Plugins::Coders {

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// Raw Deflate: negative window bits leave out the zlib header and trailer.
constexpr int kWindowBits = -15;
constexpr int kMemoryLevel = 8;

// Maps failures only: the Step methods take out Z_OK, Z_STREAM_END and Z_BUF_ERROR first, as any
// of these would land in the default case and come back as BadArgument.
ResultWord FromZlib(int code)
{
    switch (code) {
    case Z_MEM_ERROR:
        return Result::OutOfMemory;
    case Z_DATA_ERROR:
    case Z_NEED_DICT:
        return kDamagedData;
    default:
        return Result::BadArgument;
    }
}

}  // namespace

DeflateCoder::~DeflateCoder()
{
    // Freed here because a base class destructor can no longer reach these overrides; the flags
    // make it harmless when nothing was started.
    EndCompress();
    EndUncompress();
}

ResultWord DeflateCoder::FillInfo(Common::Helper::CoderInfo& info)
{
    return FillCoderInfo(info, L"Deflate", L"Deflate coder (zlib " ZLIB_VERSION L")");
}

ResultWord DeflateCoder::CreateNew(Common::Coder::InnerObject** created)
{
    return NewCoder<DeflateCoder>(created);
}

ResultWord DeflateCoder::StartCompress(int level, const CoderBufferBlock&)
{
    EndCompress();
    // Zeroing also clears zalloc, zfree and opaque, which makes zlib use its own allocator.
    deflater_ = z_stream{};
    // Level 0 means "store without compressing" to zlib, so it is replaced by
    // Z_DEFAULT_COMPRESSION (-1) before the call.
    const int code = deflateInit2(&deflater_, level ? level : Z_DEFAULT_COMPRESSION, Z_DEFLATED, kWindowBits,
                                  kMemoryLevel, Z_DEFAULT_STRATEGY);
    if (code != Z_OK)
        return FromZlib(code);
    // Set only after zlib accepted the stream, so that EndCompress never calls deflateEnd on one
    // that failed to open.
    deflating_ = true;
    return Result::Success;
}

ResultWord DeflateCoder::StartUncompress(const CoderBufferBlock&)
{
    EndUncompress();
    inflater_ = z_stream{};
    const int code = inflateInit2(&inflater_, kWindowBits);
    if (code != Z_OK)
        return FromZlib(code);
    inflating_ = true;
    return Result::Success;
}

void DeflateCoder::Attach(z_stream& stream, std::uint8_t* out, std::size_t outLeft) const
{
    // zlib declares next_in without const unless told otherwise, but it only reads from it.
    stream.next_in = const_cast<Bytef*>(next_);
    stream.avail_in = left_;
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(outLeft);
}

void DeflateCoder::Detach(const z_stream& stream, std::uint8_t*& out, std::size_t& outLeft)
{
    next_ = stream.next_in;
    left_ = stream.avail_in;
    out = stream.next_out;
    outLeft = stream.avail_out;
}

ResultWord DeflateCoder::StepCompress(std::uint8_t*& out, std::size_t& outLeft, bool finish, bool& ended)
{
    if (!deflating_)
        return Result::NotInitialised;
    Attach(deflater_, out, outLeft);
    // deflate runs until the room is full or the input is in; with room left
    // over it holds nothing back.
    const int code = deflate(&deflater_, finish ? Z_FINISH : Z_NO_FLUSH);
    // Positions are taken back before the code is looked at, so progress is recorded on each path,
    // errors included.
    Detach(deflater_, out, outLeft);
    if (code == Z_STREAM_END) {
        ended = true;
        return Result::Success;
    }
    if (code != Z_OK && code != Z_BUF_ERROR)
        return FromZlib(code);
    return Result::Success;
}

ResultWord DeflateCoder::StepUncompress(std::uint8_t*& out, std::size_t& outLeft, StreamState& state)
{
    if (!inflating_)
        return Result::NotInitialised;
    Attach(inflater_, out, outLeft);
    const int code = inflate(&inflater_, Z_NO_FLUSH);
    Detach(inflater_, out, outLeft);
    if (code == Z_STREAM_END) {
        state = StreamState::Ended;
        return Result::Success;
    }
    // Z_BUF_ERROR only says no progress was possible: input used up.
    if (code != Z_OK && code != Z_BUF_ERROR)
        return FromZlib(code);
    return Result::Success;
}

void DeflateCoder::EndCompress()
{
    if (deflating_)
        deflateEnd(&deflater_);
    deflating_ = false;
}

void DeflateCoder::EndUncompress()
{
    if (inflating_)
        inflateEnd(&inflater_);
    inflating_ = false;
}

DeflateLinker& DeflateModule()
{
    static DeflateLinker linker;
    return linker;
}

}  // namespace Plugins::Coders
