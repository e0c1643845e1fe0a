/*
 * Drives libbzip2 step by step for the coder base class. A Start method prepares a stream, each
 * Step lends the pending input and the caller's output room to libbzip2 and takes back what is
 * left, and an End method frees the stream. The flags compressing_ and decompressing_ tell whether
 * a bz_stream holds memory of the library, so they must change together with each init and end
 * call. Compression and decompression keep separate streams.
 */
#include "plugins/coders/BZ2/Bzip2Coder.h"

namespace Plugins::Coders {

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

constexpr int kDefaultBlockSize = 9;

// Damaged or cut data and lack of memory get results of their own; every other code, including a
// wrong call order, becomes BadArgument.
ResultWord FromBzip2(int code)
{
    switch (code) {
    case BZ_MEM_ERROR:
        return Result::OutOfMemory;
    case BZ_DATA_ERROR:
    case BZ_DATA_ERROR_MAGIC:
    case BZ_UNEXPECTED_EOF:
        return kDamagedData;
    default:
        return Result::BadArgument;
    }
}

}  // namespace

Bzip2Coder::~Bzip2Coder()
{
    EndCompress();
    EndUncompress();
}

ResultWord Bzip2Coder::FillInfo(Common::Helper::CoderInfo& info)
{
    return FillCoderInfo(info, L"BZ2", L"BZip2 coder (libbzip2)");
}

ResultWord Bzip2Coder::CreateNew(Common::Coder::InnerObject** created)
{
    return NewCoder<Bzip2Coder>(created);
}

ResultWord Bzip2Coder::StartCompress(int level, const CoderBufferBlock&)
{
    // Frees a stream left from an earlier run; clearing the structure first would lose its memory.
    // The zeroed structure also makes libbzip2 use its default allocator.
    EndCompress();
    compressor_ = bz_stream{};
    const int code = BZ2_bzCompressInit(&compressor_, level ? level : kDefaultBlockSize, 0, 0);
    if (code != BZ_OK)
        return FromBzip2(code);
    compressing_ = true;
    finishing_ = false;
    return Result::Success;
}

ResultWord Bzip2Coder::StartUncompress(const CoderBufferBlock&)
{
    EndUncompress();
    return BeginMember();
}

ResultWord Bzip2Coder::BeginMember()
{
    decompressor_ = bz_stream{};
    const int code = BZ2_bzDecompressInit(&decompressor_, 0, 0);
    if (code != BZ_OK)
        return FromBzip2(code);
    decompressing_ = true;
    return Result::Success;
}

// libbzip2 declares its input pointer without const but only reads through it, hence the cast.
void Bzip2Coder::Attach(bz_stream& stream, std::uint8_t* out, std::size_t outLeft) const
{
    stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(next_));
    stream.avail_in = left_;
    stream.next_out = reinterpret_cast<char*>(out);
    stream.avail_out = static_cast<unsigned int>(outLeft);
}

// Carries the progress back: if 300 of 1000 bytes of room were filled, out has moved by 300 and
// outLeft is 700.
void Bzip2Coder::Detach(const bz_stream& stream, std::uint8_t*& out, std::size_t& outLeft)
{
    next_ = reinterpret_cast<const std::uint8_t*>(stream.next_in);
    left_ = stream.avail_in;
    out = reinterpret_cast<std::uint8_t*>(stream.next_out);
    outLeft = stream.avail_out;
}

ResultWord Bzip2Coder::StepCompress(std::uint8_t*& out, std::size_t& outLeft, bool finish, bool& ended)
{
    if (!compressing_)
        return Result::NotInitialised;
    // Once finishing, libbzip2 wants the finish action on every call.
    finishing_ = finishing_ || finish;
    Attach(compressor_, out, outLeft);
    const int code = BZ2_bzCompress(&compressor_, finishing_ ? BZ_FINISH : BZ_RUN);
    Detach(compressor_, out, outLeft);
    // BZ_FINISH_OK means output is still waiting, so ended stays untouched and the caller must
    // step again with more room. A BZ_RUN call that can neither read nor write returns an error
    // code, which ends up as BadArgument.
    switch (code) {
    case BZ_STREAM_END:
        ended = true;
        return Result::Success;
    case BZ_RUN_OK:
    case BZ_FINISH_OK:
        return Result::Success;
    default:
        return FromBzip2(code);
    }
}

// Goes on across member ends within one call. With two joined members in the input, the first end
// sets AtBoundary, and the next round begins a new member and sets Running. If the input is used
// up exactly at the end, the state stays AtBoundary.
ResultWord Bzip2Coder::StepUncompress(std::uint8_t*& out, std::size_t& outLeft, StreamState& state)
{
    for (;;) {
        if (!decompressing_) {
            // The previous member ended: what follows must be another one.
            if (!left_)
                return Result::Success;
            const ResultWord begun = BeginMember();
            if (!Base::IsSuccess(begun))
                return begun;
            state = StreamState::Running;
        }
        Attach(decompressor_, out, outLeft);
        const int code = BZ2_bzDecompress(&decompressor_);
        Detach(decompressor_, out, outLeft);
        if (code == BZ_STREAM_END) {
            // A bz_stream decodes one member only, so it is freed here and set up afresh for the
            // next.
            BZ2_bzDecompressEnd(&decompressor_);
            decompressing_ = false;
            state = StreamState::AtBoundary;
            continue;
        }
        if (code != BZ_OK)
            return FromBzip2(code);
        // libbzip2 stops only when the room is full or the input is used up.
        return Result::Success;
    }
}

// Does nothing to a stream that is not open, so Start and the destructor can call it at any time.
void Bzip2Coder::EndCompress()
{
    if (compressing_)
        BZ2_bzCompressEnd(&compressor_);
    compressing_ = false;
    finishing_ = false;
}

void Bzip2Coder::EndUncompress()
{
    if (decompressing_)
        BZ2_bzDecompressEnd(&decompressor_);
    decompressing_ = false;
}

Bzip2Linker& Bzip2Module()
{
    // Created at the first call and shared by all later ones.
    static Bzip2Linker linker;
    return linker;
}

}  // namespace Plugins::Coders
