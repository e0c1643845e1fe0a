/*
 * Turns the literals, matches and repeats of one block into arithmetic-coded bytes and estimates
 * what each would cost. Begin resets the models and the bit writer and has to precede every
 * operation; Finish ends the block. Literal, Match and Repeat send their decisions through the
 * same Code functions the decoder calls, so the order of flags, fields and history updates must
 * stay exactly the decoder's. The price methods read the current models without changing them.
 */
#include "formats/KervBlockEncoder.h"

#include <cmath>
#include <cstdlib>
#include <new>

using namespace NKerv;

// Binary arithmetic encoder mirroring the decoder's interval arithmetic. Shifts
// that keep low and high apart around the middle (bits 30 differ the wrong way)
// leave a pending bit, written inverted after the next settled bit.
class KervBlockEncoder::RangeEncoder {
public:
    void Begin(uint8_t* out, uint32_t capacity)
    {
        out_ = out;
        capacity_ = capacity;
        size_ = 0;
        low_ = 0;
        high_ = 0xFFFFFFFFu;
        pending_ = 0;
        bits_ = 0;
        bitCount_ = 0;
        overflow_ = false;
    }

    // A zero takes the lower `cell` units of the interval, a one the rest including the division
    // remainder. A cell of 0 would leave the zero no room, so cells must stay above 0 and below
    // 2^bits.
    uint32_t Decide(uint16_t cell, uint32_t bits, uint32_t bit)
    {
        const uint32_t split = low_ + Unit(bits) * cell;
        if (bit)
            low_ = split;
        else
            high_ = split - 1;
        Normalize();
        return bit;
    }

    uint32_t Raw(uint32_t bits, uint32_t value)
    {
        // The value must be below 2^bits. On the full interval the top value relies on wraparound:
        // with 8 bits and value 255, 256 * 2^24 wraps to 0 and high becomes 0xFFFFFFFF.
        const uint32_t unit = Unit(bits);
        high_ = low_ + (value + 1) * unit - 1;
        low_ = low_ + value * unit;
        Normalize();
        return value;
    }

    bool Overflowed() const { return overflow_; }

    // Picks the point of the final interval with the fewest one bits: 0 when the
    // interval starts there, else the middle (low < 2^31 <= high after every
    // normalisation). What follows it are zeros, which the decoder reads past the
    // end anyway, so trailing zero bytes are dropped.
    uint32_t Finish()
    {
        // The pending bits owed after this one would be zeros, so the padding supplies them.
        if (low_ != 0 || pending_ != 0)
            PutBit(1);
        while (bitCount_ != 0)
            PutBit(0);
        if (overflow_)
            return 0;
        while (size_ > 1 && out_[size_ - 1] == 0)
            --size_;
        // An empty result would read as overflow, so one zero byte stands for it; this needs a
        // capacity of at least 1.
        if (size_ == 0)
            out_[size_++] = 0;
        return size_;
    }

private:
    uint32_t Unit(uint32_t bits) const
    {
        // The full range of 2^32 does not fit 32 bits and would wrap to 0, giving a zero unit.
        if (low_ == 0 && high_ == 0xFFFFFFFFu)
            return 1u << (32 - bits);
        return (high_ - low_ + 1) >> bits;
    }

    void Normalize()
    {
        while (((low_ ^ high_) & 0x80000000u) == 0) {
            const uint32_t bit = low_ >> 31;
            PutBit(bit);
            for (; pending_ != 0; --pending_)
                PutBit(bit ^ 1);
            low_ <<= 1;
            high_ = (high_ << 1) | 1;
        }
        // Low is 01... and high 10... here, so the next bit is still open. Doubling around the
        // middle turns 0x40000000..0xBFFFFFFF into the full range and keeps the interval wider
        // than 2^30, so units never reach zero.
        while ((low_ & 0x40000000u) && !(high_ & 0x40000000u)) {
            ++pending_;
            low_ = (low_ & 0x3FFFFFFFu) << 1;
            high_ = (high_ << 1) | 0x80000001u;
        }
    }

    void PutBit(uint32_t bit)
    {
        bits_ = (bits_ << 1) | bit;
        if (++bitCount_ != 8)
            return;
        // Bytes beyond the capacity are dropped while coding goes on; the overflow mark stays
        // until the next Begin.
        if (size_ < capacity_)
            out_[size_++] = static_cast<uint8_t>(bits_);
        else
            overflow_ = true;
        bits_ = 0;
        bitCount_ = 0;
    }

    uint8_t* out_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
    uint32_t low_ = 0;
    uint32_t high_ = 0xFFFFFFFFu;
    uint32_t pending_ = 0;
    uint32_t bits_ = 0;
    uint32_t bitCount_ = 0;
    bool overflow_ = false;
};

namespace {

// -log2(p / 1024) in sixteenths of a bit.
struct PriceTable {
    uint16_t price[1025];
    PriceTable()
    {
        // Probability 0 has no finite logarithm, so it gets 16 bits, above the 10 bits (160) of p
        // = 1.
        price[0] = 16 * 16;
        for (int p = 1; p <= 1024; ++p)
            price[p] = static_cast<uint16_t>(std::lround(-std::log2(p / 1024.0) * 16.0));
    }
};

const PriceTable& Prices()
{
    static const PriceTable table;
    return table;
}

uint32_t Price10(uint16_t cell, uint32_t bit)
{
    return Prices().price[bit ? 1024 - cell : cell];
}

uint32_t Price12(uint16_t cell, uint32_t bit)
{
    // Scales 12-bit cells down to the 1024-step table: cell 3072 costs 7 for a zero (index 768)
    // and 32 for a one (index 256).
    return Prices().price[(bit ? 4096 - cell : cell) >> 2];
}

uint32_t TreePrice(const uint16_t* tree, uint32_t bits, uint32_t symbol)
{
    uint32_t price = 0;
    // Node 1 is the root and node n has children 2n and 2n + 1. Symbol 5 in 3 bits visits nodes 1,
    // 3 and 6.
    uint32_t node = 1;
    for (uint32_t i = bits; i-- > 0;) {
        const uint32_t bit = (symbol >> i) & 1;
        price += Price10(tree[node], bit);
        node = node * 2 + bit;
    }
    return price;
}

// Price of reading `value` from the cache, or of the miss flag when it is not there.
uint32_t CachePrice(const RecencyCache& cache, uint32_t value, bool& hit)
{
    const uint16_t flag = cache.flag[cache.history];
    hit = value == cache.entry[0] || value == cache.entry[1];
    if (!hit)
        return Price12(flag, 0);
    return Price12(flag, 1) + Price10(cache.choice, value == cache.entry[0] ? 0 : 1);
}

}  // namespace

KervBlockEncoder::KervBlockEncoder()
    : models_(static_cast<BlockModels*>(std::malloc(sizeof(BlockModels)))),
      encoder_(new (std::nothrow) RangeEncoder)
{
    Prices();
    // IsValid looks only at the models, so dropping them reports this failed allocation too.
    if (!encoder_) {
        std::free(models_);
        models_ = nullptr;
    }
}

KervBlockEncoder::~KervBlockEncoder()
{
    std::free(models_);
}

void KervBlockEncoder::Begin(const uint8_t* block, uint32_t size, uint8_t* packed, uint32_t capacity)
{
    block_ = block;
    size_ = size;
    position_ = 0;
    models_->Reset();
    encoder_->Begin(packed, capacity);
}

void KervBlockEncoder::Literal()
{
    BlockModels& models = *models_;
    // The decoder reads the first byte without a match flag, so a block cannot open with Match or
    // Repeat.
    if (position_ == 0) {
        CodeLiteral(*encoder_, models, 0, block_[0]);
    } else {
        CodeFlag(*encoder_, models.matchFlag, models.matchFlagHistory, 0);
        CodeLiteral(*encoder_, models, block_[position_ - 1], block_[position_]);
    }
    ++position_;
}

void KervBlockEncoder::Match(uint32_t distance, uint32_t length)
{
    BlockModels& models = *models_;
    CodeFlag(*encoder_, models.matchFlag, models.matchFlagHistory, 1);
    CodeFlag(*encoder_, models.matchKind, models.matchKindHistory, 0);
    CodeDistance(*encoder_, models, distance);
    // The length is coded in the context of the distance slot, so the distance has to go first.
    CodeLength(*encoder_, models, DistanceSlot(distance), length);
    // The history keeps the match's start, so this must run before the position advances.
    models.Push(position_, length);
    position_ += length;
}

void KervBlockEncoder::Repeat(uint32_t index)
{
    BlockModels& models = *models_;
    CodeFlag(*encoder_, models.matchFlag, models.matchFlagHistory, 1);
    CodeFlag(*encoder_, models.matchKind, models.matchKindHistory, 1);
    CodeRepeatIndex(*encoder_, models, index);
    // A repeat reuses an earlier match's position and length, not its distance: after a match at
    // 100, repeating it at 140 means distance 40.
    position_ += models.MoveToFront(index).length;
}

uint32_t KervBlockEncoder::Finish()
{
    return encoder_->Finish();
}

bool KervBlockEncoder::Overflowed() const
{
    return encoder_->Overflowed();
}

uint32_t KervBlockEncoder::LiteralPrice() const
{
    const BlockModels& models = *models_;
    const uint32_t previous = position_ == 0 ? 0 : block_[position_ - 1];
    const uint32_t byte = block_[position_];
    // A negative selector means the tree shared by 32 previous bytes, chosen by their top three
    // bits: 0x41 uses tree 2.
    const uint16_t* tree = models.literalSelector[previous] >= 0 ? models.literalA[previous]
                                                                  : models.literalB[previous >> 5];
    const uint32_t flag = position_ == 0 ? 0 : Price12(models.matchFlag[models.matchFlagHistory], 0);
    return flag + TreePrice(tree, 8, byte);
}

uint32_t KervBlockEncoder::MatchPrice(uint32_t distance, uint32_t length) const
{
    const BlockModels& models = *models_;
    uint32_t price = Price12(models.matchFlag[models.matchFlagHistory], 1) +
                     Price12(models.matchKind[models.matchKindHistory], 0);
    bool hit;
    price += CachePrice(models.distanceCache, distance, hit);
    const uint32_t distanceSlot = DistanceSlot(distance);
    // A cached distance needs no slot or extra bits; otherwise each extra bit costs a full 16
    // sixteenths.
    if (!hit)
        price += TreePrice(models.distanceSlotTree, 7, distanceSlot) + 16 * kDistanceSlots.extra[distanceSlot];
    const uint32_t lengthSlot = LengthSlot(length);
    const uint16_t* tree = models.lengthSelector[distanceSlot] >= 0 ? models.lengthA[distanceSlot]
                                                                     : models.lengthB[distanceSlot >> 4];
    return price + TreePrice(tree, 7, lengthSlot) + 16 * kLengthSlots.extra[lengthSlot];
}

uint32_t KervBlockEncoder::RepeatPrice(uint32_t index) const
{
    const BlockModels& models = *models_;
    uint32_t price = Price12(models.matchFlag[models.matchFlagHistory], 1) +
                     Price12(models.matchKind[models.matchKindHistory], 1);
    bool hit;
    price += CachePrice(models.indexCache, index, hit);
    // The tree has seven levels, so an index must be below 128.
    if (!hit)
        price += TreePrice(models.indexTree, 7, index);
    return price;
}
