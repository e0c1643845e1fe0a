#include "formats/KervDecoder.h"

#include <cstdlib>
#include <cstring>

#include "formats/KervModel.h"
#include "formats/KervX86Filter.h"

using namespace NKerv;

namespace {

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// Binary arithmetic decoder over one block's packed bytes. Past the packed data
// it reads zero bits without counting them, so damaged data runs to the end of
// the block and the final size check decides.
class RangeDecoder {
public:
    RangeDecoder(const uint8_t* data, uint32_t size) : data_(data), size_(size), totalBits_(uint64_t{size} * 8)
    {
        Refill();
        code_ = TakeBits(32);
    }

    __attribute__((always_inline)) uint32_t Decide(uint16_t cell, uint32_t bits, uint32_t /*intended*/)
    {
        const uint32_t split = Unit(bits) * cell;
        uint32_t bit;
        // (code - low) / unit >= cell, without the division: unit * cell never
        // exceeds the range.
        if (code_ - low_ >= split) {
            low_ += split;
            bit = 1;
        } else {
            high_ = low_ + split - 1;
            bit = 0;
        }
        Normalize();
        return bit;
    }

    uint32_t Raw(uint32_t bits, uint32_t /*intended*/)
    {
        const uint32_t unit = Unit(bits);
        const uint32_t value = (code_ - low_) / unit;
        // An encoder never codes into the remainder above 2^bits units; taking it
        // would push high past the range and break every later decision.
        if (value >> bits) {
            failed_ = true;
            return 0;
        }
        high_ = low_ + (value + 1) * unit - 1;
        low_ = low_ + value * unit;
        Normalize();
        return value;
    }

    bool Failed() const { return failed_; }
    uint64_t ConsumedBytes() const
    {
        const uint64_t consumed = takenBits_ < totalBits_ ? takenBits_ : totalBits_;
        return (consumed + 7) / 8;
    }

private:
    uint32_t Unit(uint32_t bits) const
    {
        if (low_ == 0 && high_ == 0xFFFFFFFFu)
            return 1u << (32 - bits);
        return (high_ - low_ + 1) >> bits;
    }

    // Keeps at least 32 unread bits in the window, zeros past the packed data.
    void Refill()
    {
        while (windowBits_ <= 56) {
            const uint64_t byte = bytePos_ < size_ ? data_[bytePos_++] : 0;
            window_ |= byte << (56 - windowBits_);
            windowBits_ += 8;
        }
    }

    // 1 to 32 bits, most significant first.
    uint32_t TakeBits(uint32_t count)
    {
        const uint32_t value = static_cast<uint32_t>(window_ >> (64 - count));
        window_ <<= count;
        windowBits_ -= count;
        takenBits_ += count;
        if (windowBits_ < 32)
            Refill();
        return value;
    }

    // Most decisions leave nothing to renormalise or shift a few bits; only
    // those reach the out-of-line work.
    __attribute__((always_inline)) void Normalize()
    {
        if (((low_ ^ high_) & 0x80000000u) == 0 || (low_ & ~high_ & 0x40000000u) != 0)
            Renormalize();
    }

    // The bit-by-bit renormalisation done a run at a time: first every leading
    // bit on which low and high agree is shifted out; then every step of the
    // middle case (low = 01..., high = 10...), each of which maps x to
    // 2x - 2^31, so that m steps map x to x * 2^m + 2^31.
    __attribute__((noinline)) void Renormalize()
    {
        const uint32_t settled = low_ ^ high_;
        if ((settled & 0x80000000u) == 0) {
            if (settled == 0) {
                // low == high: all 32 bits go; cannot follow a sound decision
                // but keeps damaged data well-defined.
                low_ = 0;
                high_ = 0xFFFFFFFFu;
                code_ = TakeBits(32);
            } else {
                const uint32_t count = static_cast<uint32_t>(__builtin_clz(settled));
                low_ <<= count;
                high_ = (high_ << count) | ((1u << count) - 1);
                code_ = (code_ << count) | TakeBits(count);
            }
        }
        const uint32_t middle = (low_ << 1) & ~(high_ << 1);
        if (middle & 0x80000000u) {
            const uint32_t count = static_cast<uint32_t>(__builtin_clz(~middle));
            low_ = (low_ << count) ^ 0x80000000u;
            high_ = (high_ << count) | 0x80000000u | ((1u << count) - 1);
            code_ = ((code_ << count) | TakeBits(count)) ^ 0x80000000u;
        }
    }

    const uint8_t* data_;
    uint32_t size_;
    uint32_t bytePos_ = 0;
    uint64_t window_ = 0;
    uint32_t windowBits_ = 0;
    uint64_t totalBits_;
    uint64_t takenBits_ = 0;
    uint32_t low_ = 0;
    uint32_t high_ = 0xFFFFFFFFu;
    uint32_t code_ = 0;
    bool failed_ = false;
};

}  // namespace

bool KervDecoder::Staging::Reserve(size_t size)
{
    if (capacity >= size)
        return true;
    // Blocks of one stream have similar sizes; round up a little to avoid
    // growing again for a slightly larger one.
    const size_t rounded = size > (SIZE_MAX - 0xFFFF) ? size : (size + 0xFFFF) & ~static_cast<size_t>(0xFFFF);
    void* grown = std::realloc(memory, rounded);
    if (!grown)
        return false;
    memory = static_cast<uint8_t*>(grown);
    capacity = rounded;
    return true;
}

void KervDecoder::Staging::Release()
{
    std::free(memory);
    *this = Staging{};
}

void KervDecoder::Free()
{
    input_.Release();
    output_.Release();
    std::free(models_);
    models_ = nullptr;
    streamHeaderRead_ = false;
    x86Filter_ = false;
    endSeen_ = false;
    blockHeaderRead_ = false;
    unpackedSize_ = 0;
    packedSize_ = 0;
    outputLimit_ = UINT64_MAX;
}

// Gives `size` contiguous input bytes: straight from the caller's piece when it
// holds them and nothing is staged (taken only by Consume), otherwise gathered in
// the staging buffer, where the caller's bytes are taken at once.
const uint8_t* KervDecoder::Obtain(size_t size, const uint8_t*& input, size_t& inputLeft)
{
    const size_t staged = input_.Unread();
    if (staged == 0 && inputLeft >= size)
        return input;
    if (staged >= size)
        return input_.memory + input_.read;
    if (!input_.Reserve(size))
        return nullptr;
    if (input_.capacity - input_.fill < size - staged) {
        std::memmove(input_.memory, input_.memory + input_.read, staged);
        input_.read = 0;
        input_.fill = staged;
    }
    const size_t take = inputLeft < size - staged ? inputLeft : size - staged;
    std::memcpy(input_.memory + input_.fill, input, take);
    input_.fill += take;
    input += take;
    inputLeft -= take;
    return input_.Unread() >= size ? input_.memory + input_.read : nullptr;
}

void KervDecoder::Consume(size_t size, const uint8_t*& input, size_t& inputLeft)
{
    if (input_.Unread() == 0) {
        input += size;
        inputLeft -= size;
        return;
    }
    input_.read += size;
    if (input_.read == input_.fill)
        input_.read = input_.fill = 0;
}

void KervDecoder::DeliverStaged(uint8_t*& output, size_t& outputLeft)
{
    const size_t pending = output_.Unread();
    const size_t count = pending < outputLeft ? pending : outputLeft;
    if (count == 0)
        return;
    std::memcpy(output, output_.memory + output_.read, count);
    output += count;
    outputLeft -= count;
    output_.read += count;
    if (output_.read == output_.fill)
        output_.read = output_.fill = 0;
}

int KervDecoder::Decode(const uint8_t*& input, size_t& inputLeft, uint8_t*& output, size_t& outputLeft)
{
    for (;;) {
        DeliverStaged(output, outputLeft);
        // Nothing more is taken while decoded bytes wait for output space: a
        // caller that ends the stream once its packed bytes are all taken would
        // otherwise stop on the end marker before they are delivered.
        if (output_.Unread() != 0)
            return kOk;

        if (!streamHeaderRead_) {
            const uint8_t* header = Obtain(kStreamHeaderSize, input, inputLeft);
            if (!header)
                return InputMissing(kStreamHeaderSize);
            if (header[0] != kSignature)
                return kInvalidSignature;
            x86Filter_ = (header[1] & kFlagX86) != 0;
            Consume(kStreamHeaderSize, input, inputLeft);
            streamHeaderRead_ = true;
        }

        if (!blockHeaderRead_ && !endSeen_) {
            const uint8_t* header = Obtain(kBlockHeaderSize, input, inputLeft);
            if (!header)
                return InputMissing(kBlockHeaderSize);
            const uint32_t unpacked = ReadBigEndian32(header);
            const uint32_t packed = ReadBigEndian32(header + 4);
            const uint32_t check = ReadBigEndian32(header + 8);
            Consume(kBlockHeaderSize, input, inputLeft);
            if (unpacked < packed || check != (unpacked ^ packed) || unpacked > outputLimit_)
                return kInvalidHeader;
            outputLimit_ -= unpacked;
            unpackedSize_ = unpacked;
            packedSize_ = packed;
            blockHeaderRead_ = true;
            // The end marker: nothing after it belongs to the stream.
            if (unpacked == 0 || packed == 0)
                endSeen_ = true;
        }

        if (endSeen_)
            return kEnd;

        const bool direct = outputLeft >= unpackedSize_ && outputLeft >= output_.capacity;
        // A buffer that cannot grow is an error, not a wait: the step would take
        // nothing and give nothing, and a caller holding input would call again
        // for ever.
        if (!direct && !output_.Reserve(unpackedSize_))
            return kNoMemory;
        const uint8_t* packed = Obtain(packedSize_, input, inputLeft);
        if (!packed)
            return InputMissing(packedSize_);
        uint8_t* area = direct ? output : output_.memory;
        const int result = DecodeBlock(packed, packedSize_, area, unpackedSize_);
        if (result < 0)
            return result;
        if (x86Filter_)
            X86FilterDecode(area, unpackedSize_);

        blockHeaderRead_ = false;
        Consume(packedSize_, input, inputLeft);
        if (direct) {
            output += unpackedSize_;
            outputLeft -= unpackedSize_;
        } else {
            output_.read = 0;
            output_.fill = unpackedSize_;
        }
    }
}

int KervDecoder::DecodeBlock(const uint8_t* packed, uint32_t packedSize, uint8_t* output, uint32_t unpackedSize)
{
    if (packedSize == unpackedSize) {
        std::memcpy(output, packed, unpackedSize);
        return kOk;
    }
    if (unpackedSize < kCodedBlockMinSaving || packedSize > unpackedSize - kCodedBlockMinSaving)
        return kInvalidBlock;
    if (!models_) {
        models_ = static_cast<BlockModels*>(std::malloc(sizeof(BlockModels)));
        if (!models_)
            return kNoMemory;
    }
    return DecodeCoded(packed, packedSize, output, unpackedSize);
}

int KervDecoder::DecodeCoded(const uint8_t* packed, uint32_t packedSize, uint8_t* output, uint32_t unpackedSize)
{
    BlockModels& models = *models_;
    models.Reset();
    RangeDecoder decoder(packed, packedSize);

    // The first byte is always a literal, coded without a match flag.
    output[0] = static_cast<uint8_t>(CodeLiteral(decoder, models, 0, 0));
    uint32_t pos = 1;
    while (pos < unpackedSize) {
        if (!CodeFlag(decoder, models.matchFlag, models.matchFlagHistory, 0)) {
            output[pos] = static_cast<uint8_t>(CodeLiteral(decoder, models, output[pos - 1], 0));
            ++pos;
            continue;
        }
        uint32_t distance;
        uint32_t length;
        if (CodeFlag(decoder, models.matchKind, models.matchKindHistory, 0)) {
            const HistoryEntry entry = models.MoveToFront(CodeRepeatIndex(decoder, models, 0));
            distance = pos - entry.position;
            length = entry.length;
        } else {
            distance = CodeDistance(decoder, models, 1);
            length = CodeLength(decoder, models, DistanceSlot(distance), kMinMatchLength);
            if (decoder.Failed())
                return kInvalidBlock;
            models.Push(pos, length);
        }
        if (distance > pos || length > unpackedSize - pos)
            return kInvalidBlock;

        uint8_t* target = output + pos;
        const uint8_t* source = target - distance;
        if (distance >= length) {
            std::memcpy(target, source, length);
        } else {
            for (uint32_t i = 0; i < length; ++i)
                target[i] = source[i];
        }
        pos += length;
    }
    return decoder.ConsumedBytes() == packedSize ? kOk : kInvalidBlock;
}
