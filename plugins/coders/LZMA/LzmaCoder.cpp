/*
 * Compresses and decompresses LZMA block by block on top of the LZMA SDK. When encoding,
 * StepCompress first hands over waiting output, then resumes the encoder's fiber, whose callbacks
 * take from the current input block and write into the host's room or, when that is full, into a
 * spill buffer. When decoding, StepUncompress collects the property bytes, allocates the decoder
 * once they are complete and then decodes straight into the host's room. Both directions take
 * input through the same next_ and left_, and each needs its Start method before the first step.
 */
#include "plugins/coders/LZMA/LzmaCoder.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Plugins::Coders {

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// A size of 0 gives null outright, since what malloc returns for it varies between libraries.
void* Allocate(void*, size_t size) { return size ? std::malloc(size) : nullptr; }
void Free(void*, void* address) { std::free(address); }
ISzAlloc g_allocator = {Allocate, Free};

constexpr int kDefaultLevel = 5;
// The encoder's range coder hands out at most this much per write.
constexpr std::size_t kSpillSize = 1 << 16;
constexpr SIZE_T kFiberStackReserve = 1024 * 1024;
// The floor for the dictionary when BeginDecoding shrinks it to a small block.
constexpr std::uint32_t kMinimumDictionary = 1 << 12;

// Damaged, unsupported and cut-off streams all count as damaged data. Codes not listed, such as a
// failed read or write callback, come out as BadArgument.
ResultWord FromSdk(SRes code)
{
    switch (code) {
    case SZ_OK:
        return Result::Success;
    case SZ_ERROR_MEM:
        return Result::OutOfMemory;
    case SZ_ERROR_DATA:
    case SZ_ERROR_UNSUPPORTED:
    case SZ_ERROR_INPUT_EOF:
        return kDamagedData;
    default:
        return Result::BadArgument;
    }
}

}  // namespace

// Both ends are called whatever was started, so each must cope with a run that never began. The
// encoder's fiber has to stop while the members it uses still exist.
LzmaCoder::~LzmaCoder()
{
    EndCompress();
    EndUncompress();
}

ResultWord LzmaCoder::FillInfo(Common::Helper::CoderInfo& info)
{
    return FillCoderInfo(info, L"LZMA", L"LZMA coder (LZMA SDK)");
}

ResultWord LzmaCoder::CreateNew(Common::Coder::InnerObject** created)
{
    return NewCoder<LzmaCoder>(created);
}

// ---- Encoding --------------------------------------------------------------

ResultWord LzmaCoder::StartCompress(int level, const CoderBufferBlock& announced)
{
    // Drops what an earlier, unfinished run left behind. The spill buffer alone is kept and
    // reused.
    EndCompress();
    if (!spill_) {
        spill_.reset(new (std::nothrow) std::uint8_t[kSpillSize]);
        if (!spill_)
            return Result::OutOfMemory;
        spillCapacity_ = kSpillSize;
    }
    encoder_ = LzmaEnc_Create(&g_allocator);
    if (!encoder_)
        return Result::OutOfMemory;

    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = level ? level : kDefaultLevel;
    // A small block needs no dictionary larger than itself.
    if (announced.originalSize < 0xFFFFFFFFu)
        props.reduceSize = static_cast<UInt32>(announced.originalSize);
    props.writeEndMark = 1;
    // With one thread the SDK calls the read and write callbacks on the encoder's fiber itself.
    // They switch fibers, which would go wrong if a worker thread of the SDK called them.
    props.numThreads = 1;
    SRes code = LzmaEnc_SetProps(encoder_, &props);
    const std::uint32_t prefix = static_cast<std::uint32_t>(
        compressOption_.IsEmpty() ? 0 : compressOption_.GetParam(Common::Helper::CompressOption::kParam1));
    const std::uint32_t prefixSize = prefix ? kPrefixSize : 0;
    // Lowest byte first: 0x5A4C4B4D is stored as 4D 4B 4C 5A. The head is then 4 + 5 = 9 bytes
    // long, or 5 without a prefix.
    for (std::uint32_t i = 0; i < prefixSize; ++i)
        properties_[i] = static_cast<std::uint8_t>(prefix >> (8 * i));
    headLength_ = prefixSize + kPropertiesSize;
    SizeT written = kPropertiesSize;
    if (code == SZ_OK)
        code = LzmaEnc_WriteProperties(encoder_, properties_ + prefixSize, &written);
    if (code != SZ_OK) {
        EndCompress();
        return FromSdk(code);
    }

    // The SDK gets only the address of the vtable member. Because it is the first member, the
    // callbacks can cast that address back to the whole struct and reach the owner.
    inStream_ = InStream{{&LzmaCoder::ReadInput}, this};
    outStream_ = OutStream{{&LzmaCoder::WriteOutput}, this};
    propertiesLeft_ = headLength_;
    spillFill_ = spillRead_ = 0;
    finishing_ = spillOverflow_ = false;
    encodeResult_ = SZ_OK;
    // Comes last, since the encoder and its callbacks rely on the streams, counters and flags set
    // above.
    if (!encoderFiber_.Start(&LzmaCoder::EncoderMain, this, kFiberStackReserve)) {
        EndCompress();
        return Result::OutOfMemory;
    }
    return Result::Success;
}

// The fiber's entry point. It runs the whole encoding in one call and leaves the result for
// StepCompress to read once the fiber is done.
void LzmaCoder::EncoderMain(void* parameter)
{
    auto* self = static_cast<LzmaCoder*>(parameter);
    self->encodeResult_ = LzmaEnc_Encode(self->encoder_, &self->outStream_.vtable, &self->inStream_.vtable, nullptr,
                                         &g_allocator, &g_allocator);
}

// Gives the SDK input, or switches to the host until there is some. The order of the checks
// matters: input still left goes out before finishing_ is looked at, or the last block would be
// lost. A size of 0 with SZ_OK tells the SDK that the input has ended, so an empty block in
// mid-stream must wait here instead.
SRes LzmaCoder::ReadInput(void* stream, void* buffer, size_t* size)
{
    LzmaCoder* self = static_cast<InStream*>(stream)->owner;
    for (;;) {
        if (self->encoderFiber_.Aborting()) {
            *size = 0;
            return SZ_ERROR_READ;
        }
        if (self->left_) {
            const std::size_t count = std::min<std::size_t>(*size, self->left_);
            std::memcpy(buffer, self->next_, count);
            self->next_ += count;
            self->left_ -= static_cast<std::uint32_t>(count);
            *size = count;
            return SZ_OK;
        }
        if (self->finishing_) {
            *size = 0;  // the end of the input
            return SZ_OK;
        }
        // Execution goes on here after the next resume, and the loop checks everything again
        // because the host may have brought input, set finishing_ or begun to abort.
        self->encoderFiber_.ReturnToHost();
    }
}

// Fills the host's room first and puts the rest in the spill buffer. With 4096 bytes of room, a
// write of 65536 leaves 61440 to spill. Returning less than size makes the SDK stop with a write
// error.
size_t LzmaCoder::WriteOutput(void* stream, const void* data, size_t size)
{
    LzmaCoder* self = static_cast<OutStream*>(stream)->owner;
    if (self->encoderFiber_.Aborting())
        return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t direct = self->encoderFiber_.Fill(bytes, size);
    const std::size_t rest = size - direct;
    if (rest) {
        if (rest > self->spillCapacity_ - self->spillFill_) {
            self->spillOverflow_ = true;
            return 0;
        }
        std::memcpy(self->spill_.get() + self->spillFill_, bytes + direct, rest);
        self->spillFill_ += rest;
    }
    // Leaving as soon as the room is full lets StepCompress empty the spill buffer before the
    // encoder writes again, so one write's remainder is all it has to hold.
    if (self->encoderFiber_.RoomFull())
        self->encoderFiber_.ReturnToHost();
    return size;
}

// Hands over the stream's head, then the spilled bytes, each as far as the room goes. With 3 bytes
// of room and a 5-byte head, 3 go out now and the next call continues at offset 3. Room left
// afterwards proves that nothing is waiting.
void LzmaCoder::Deliver(std::uint8_t*& out, std::size_t& outLeft)
{
    const std::size_t header = std::min<std::size_t>(propertiesLeft_, outLeft);
    std::memcpy(out, properties_ + (headLength_ - propertiesLeft_), header);
    out += header;
    outLeft -= header;
    propertiesLeft_ -= static_cast<std::uint32_t>(header);

    const std::size_t spilled = std::min(spillFill_ - spillRead_, outLeft);
    std::memcpy(out, spill_.get() + spillRead_, spilled);
    out += spilled;
    outLeft -= spilled;
    spillRead_ += spilled;
    // Starting again at 0 makes the full capacity available to the next spill.
    if (spillRead_ == spillFill_)
        spillRead_ = spillFill_ = 0;
}

ResultWord LzmaCoder::StepCompress(std::uint8_t*& out, std::size_t& outLeft, bool finish, bool& ended)
{
    if (!encoder_)
        return Result::NotInitialised;
    // Older output must go out before the encoder adds more, to keep the stream in order. If it
    // fills the room, the fiber is not resumed.
    Deliver(out, outLeft);
    if (!outLeft)
        return Result::Success;
    // The encoder runs until it needs the next input block, has filled the
    // room, or is done.
    if (!encoderFiber_.Done()) {
        // Set before the switch, because ReadInput checks it as soon as the input block is used
        // up.
        finishing_ = finish;
        if (!encoderFiber_.ResumeInto(out, outLeft))
            return Result::OutOfMemory;
    }
    if (encoderFiber_.Done()) {
        if (spillOverflow_)
            return Result::BadArgument;
        if (encodeResult_ != SZ_OK)
            return FromSdk(encodeResult_);
        // An encoder that is done may have left bytes in the spill buffer. The stream ends only in
        // a later call, once Deliver has emptied it.
        ended = spillFill_ == 0;
    }
    return Result::Success;
}

// Stops the fiber before destroying the encoder, which a halted LzmaEnc_Encode still uses on its
// way out. Calling it again does no harm, since the handle is cleared.
void LzmaCoder::EndCompress()
{
    // An encoder stopped halfway ends with failing streams.
    encoderFiber_.Stop();
    if (encoder_) {
        LzmaEnc_Destroy(encoder_, &g_allocator, &g_allocator);
        encoder_ = nullptr;
    }
    propertiesLeft_ = 0;
    spillFill_ = spillRead_ = 0;
}

// ---- Decoding --------------------------------------------------------------

ResultWord LzmaCoder::StartUncompress(const CoderBufferBlock&)
{
    EndUncompress();
    LzmaDec_Construct(&decoder_);
    headerFill_ = 0;
    prefixLeft_ = !decompressOption_.IsEmpty() && decompressOption_.GetParam(Common::Helper::CompressOption::kParam1)
                      ? kPrefixSize
                      : 0;
    decoded_ = 0;
    decoding_ = true;
    return Result::Success;
}

ResultWord LzmaCoder::BeginDecoding()
{
    // The decoder never looks further back than the block is long, so a
    // dictionary larger than the block (or claimed by damaged properties) is
    // not allocated.
    const std::uint64_t original = AnnouncedOriginalSize();
    if (original != kUnknownSize) {
        // The dictionary size sits lowest byte first after the lc/lp/pb byte. A claim of 8 MiB
        // becomes 100000 for a block of 100000 bytes, and 4096 for a block of 10. The smaller
        // value goes back into header_, where LzmaDec_Allocate reads it.
        std::uint32_t dictionary = static_cast<std::uint32_t>(header_[1]) | (static_cast<std::uint32_t>(header_[2]) << 8) |
                                   (static_cast<std::uint32_t>(header_[3]) << 16) |
                                   (static_cast<std::uint32_t>(header_[4]) << 24);
        const std::uint64_t needed = std::max<std::uint64_t>(original, kMinimumDictionary);
        if (dictionary > needed) {
            dictionary = static_cast<std::uint32_t>(needed);
            for (int i = 0; i < 4; ++i)
                header_[1 + i] = static_cast<std::uint8_t>(dictionary >> (8 * i));
        }
    }
    const SRes code = LzmaDec_Allocate(&decoder_, header_, kPropertiesSize, &g_allocator);
    if (code != SZ_OK)
        return FromSdk(code);
    decoderAllocated_ = true;
    LzmaDec_Init(&decoder_);
    return Result::Success;
}

// Steps over the prefix, gathers the properties, then decodes. The first two may arrive split over
// several input blocks, so their counters carry over between calls, and Success without output
// just asks for more input.
ResultWord LzmaCoder::StepUncompress(std::uint8_t*& out, std::size_t& outLeft, StreamState& state)
{
    if (!decoding_)
        return Result::NotInitialised;
    if (prefixLeft_) {
        const std::uint32_t skipped = std::min(prefixLeft_, left_);
        next_ += skipped;
        left_ -= skipped;
        prefixLeft_ -= skipped;
        if (prefixLeft_)
            return Result::Success;
    }
    if (!decoderAllocated_) {
        const std::uint32_t count = std::min(kPropertiesSize - headerFill_, left_);
        std::memcpy(header_ + headerFill_, next_, count);
        headerFill_ += count;
        next_ += count;
        left_ -= count;
        if (headerFill_ < kPropertiesSize)
            return Result::Success;
        const ResultWord begun = BeginDecoding();
        if (!Base::IsSuccess(begun))
            return begun;
    }

    const std::uint64_t original = AnnouncedOriginalSize();
    for (;;) {
        // With the size known the decoder stops exactly there and looks for
        // an optional end marker.
        SizeT limit = outLeft;
        ELzmaFinishMode mode = LZMA_FINISH_ANY;
        // The limit keeps decoded_ from passing original, so the subtraction can't wrap. With
        // original 100, decoded_ 60 and 50 bytes of room, the limit is 40 and the decoder is told
        // to finish there.
        if (original != kUnknownSize && original - decoded_ <= outLeft) {
            limit = static_cast<SizeT>(original - decoded_);
            mode = LZMA_FINISH_END;
        }
        // Both go in as the space and input available and come back as the amounts used.
        SizeT produced = limit;
        SizeT consumed = left_;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        const SRes code = LzmaDec_DecodeToBuf(&decoder_, out, &produced, next_, &consumed, mode, &status);
        next_ += consumed;
        left_ -= static_cast<std::uint32_t>(consumed);
        out += produced;
        outLeft -= produced;
        decoded_ += produced;
        if (code != SZ_OK)
            return FromSdk(code);
        // Without a marker, reaching the size is not enough: the decoder must also report that the
        // data could end here. If it needs more input instead, a marker may still be on its way.
        if (status == LZMA_STATUS_FINISHED_WITH_MARK ||
            (mode == LZMA_FINISH_END && decoded_ == original && status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK)) {
            state = StreamState::Ended;
            return Result::Success;
        }
        if (!outLeft || (!consumed && !produced) || !left_)
            return Result::Success;
    }
}

// The flag guards the free, and clearing it makes the next run read its own properties and
// allocate anew.
void LzmaCoder::EndUncompress()
{
    if (decoderAllocated_)
        LzmaDec_Free(&decoder_, &g_allocator);
    decoderAllocated_ = false;
    decoding_ = false;
}

LzmaLinker& LzmaModule()
{
    static LzmaLinker linker;
    return linker;
}

}  // namespace Plugins::Coders
