/*
 * Gathers input into block_, turns each full or final block into a header plus coded or stored
 * data in out_, and drains out_ to the caller. Encode drives this and produces nothing new until
 * out_ is empty, so one buffer serves the stream header, the blocks and the end marker. CodeBlock
 * alternates between FindBest, which weighs matches by what they save over literals, and the
 * coder, whose position and models decide what comes next. The hash chains, history marks and
 * literal price start afresh with each block.
 */
#include "formats/KervEncoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "formats/KervBlockEncoder.h"
#include "formats/KervModel.h"
#include "formats/KervX86Filter.h"

using namespace NKerv;

namespace {

constexpr uint32_t kHashBits = 17;
// Cannot be a real position, since a block holds at most 64 MiB.
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

uint32_t Hash3(const uint8_t* bytes)
{
    const uint32_t value = static_cast<uint32_t>(bytes[0]) << 16 | static_cast<uint32_t>(bytes[1]) << 8 | bytes[2];
    return (value * 2654435761u) >> (32 - kHashBits);
}

uint32_t MatchLength(const uint8_t* current, const uint8_t* earlier, uint32_t limit)
{
    uint32_t length = 0;
    while (length + 4 <= limit) {
        uint32_t a;
        uint32_t b;
        std::memcpy(&a, current + length, 4);
        std::memcpy(&b, earlier + length, 4);
        // On a little-endian machine the lowest set bit of the XOR lies in the first differing
        // byte: 0x00010000 gives 16 / 8 = 2 more equal bytes.
        if (a != b)
            return length + static_cast<uint32_t>(__builtin_ctz(a ^ b)) / 8;
        length += 4;
    }
    while (length < limit && current[length] == earlier[length])
        ++length;
    return length;
}

void WriteBigEndian32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

}  // namespace

KervEncoder::KervEncoder(const KervEncoderOptions& options) : options_(options)
{
    // A block size of 0 would count as full at once and be written as a header of zeros, which is
    // the end marker.
    options_.blockSize = std::clamp<uint32_t>(options_.blockSize, 1, kMaxBlockSize);
    options_.chainDepth = std::max<uint32_t>(options_.chainDepth, 1);
    options_.niceLength = std::clamp<uint32_t>(options_.niceLength, kMinMatchLength, kMaxMatchLength);
}

KervEncoder::~KervEncoder() = default;

bool KervEncoder::Allocate()
{
    const uint32_t size = options_.blockSize;
    block_.reset(new (std::nothrow) uint8_t[size]);
    out_.reset(new (std::nothrow) uint8_t[kBlockHeaderSize + size]);
    coder_.reset(new (std::nothrow) KervBlockEncoder);
    head_.reset(new (std::nothrow) uint32_t[1u << kHashBits]);
    chain_.reset(new (std::nothrow) uint32_t[size]);
    historyMarks_.reset(new (std::nothrow) uint8_t[size]);
    allocated_ = block_ && out_ && coder_ && coder_->IsValid() && head_ && chain_ && historyMarks_;
    return allocated_;
}

int KervEncoder::Encode(const uint8_t*& input, size_t& inputLeft, uint8_t*& output, size_t& outputLeft,
                        bool finish)
{
    if (!allocated_ && !Allocate())
        return kNoMemory;
    for (;;) {
        const size_t count = std::min(outFill_ - outRead_, outputLeft);
        std::memcpy(output, out_.get() + outRead_, count);
        output += count;
        outputLeft -= count;
        outRead_ += count;
        // Bytes left here mean the caller's space ran out, and refilling out_ now would overwrite
        // them.
        if (outRead_ < outFill_)
            return kOk;
        outRead_ = outFill_ = 0;
        if (ended_)
            return kEnd;

        if (!headerQueued_) {
            out_[0] = kSignature;
            out_[1] = options_.x86Filter ? kFlagX86 : 0;
            outFill_ = kStreamHeaderSize;
            headerQueued_ = true;
            continue;
        }

        const size_t take = std::min<size_t>(inputLeft, options_.blockSize - blockFill_);
        std::memcpy(block_.get() + blockFill_, input, take);
        blockFill_ += static_cast<uint32_t>(take);
        input += take;
        inputLeft -= take;

        // Tested after the copy, since input beyond this block must wait its turn: 5 bytes with a
        // block size of 2 give blocks of 2, 2 and 1, then the marker.
        const bool lastInput = finish && inputLeft == 0;
        if (blockFill_ == options_.blockSize || (lastInput && blockFill_ != 0)) {
            EncodeBlock();
            blockFill_ = 0;
            continue;
        }
        if (lastInput) {
            std::memset(out_.get(), 0, kBlockHeaderSize);
            outFill_ = kBlockHeaderSize;
            ended_ = true;
            continue;
        }
        return kOk;
    }
}

void KervEncoder::EncodeBlock()
{
    uint8_t* data = block_.get();
    const uint32_t size = blockFill_;
    // The filter changes block_ in place before the choice below, so stored blocks carry filtered
    // bytes too.
    if (options_.x86Filter)
        X86FilterEncode(data, size);

    uint8_t* packed = out_.get() + kBlockHeaderSize;
    uint32_t packedSize = 0;
    // Without this test the capacity would wrap around for blocks under 8 bytes; a block of 9 may
    // take 1 byte.
    if (size > kCodedBlockMinSaving)
        packedSize = CodeBlock(data, size, packed, size - kCodedBlockMinSaving);
    if (packedSize == 0) {
        std::memcpy(packed, data, size);
        packedSize = size;
    }
    WriteBigEndian32(out_.get(), size);
    WriteBigEndian32(out_.get() + 4, packedSize);
    WriteBigEndian32(out_.get() + 8, size ^ packedSize);
    outFill_ = kBlockHeaderSize + packedSize;
    outRead_ = 0;
}

uint32_t KervEncoder::CodeBlock(const uint8_t* data, uint32_t size, uint8_t* packed, uint32_t capacity)
{
    KervBlockEncoder& coder = *coder_;
    coder.Begin(data, size, packed, capacity);
    std::fill(head_.get(), head_.get() + (1u << kHashBits), kNoPosition);
    std::memset(historyMarks_.get(), 0, size);
    historyMarks_[0] = kHistorySize;  // the initial entries all start at position 0
    inserted_ = 0;
    literalPrice_ = 6 * 16;

    CodeLiteral();
    Candidate pending;
    bool havePending = false;
    while (coder.Position() < size) {
        // Incompressible data: stop early and store the block.
        if (coder.Overflowed())
            return 0;
        const uint32_t pos = coder.Position();
        // A pending match was priced before the literal in between, which leaves its distance or
        // history index valid.
        const Candidate best = havePending ? pending : FindBest(data, size, pos);
        havePending = false;
        if (best.score <= 0) {
            CodeLiteral();
            continue;
        }
        // Lazy evaluation: a better match one byte on is worth a literal first.
        if (best.length < options_.niceLength && pos + 1 < size) {
            const Candidate next = FindBest(data, size, pos + 1);
            // The match held back may itself be put off on the next round, so several literals can
            // precede the one finally taken.
            if (next.score > best.score) {
                CodeLiteral();
                pending = next;
                havePending = true;
                continue;
            }
        }
        CodeCandidate(best);
    }
    return coder.Finish();
}

void KervEncoder::CodeLiteral()
{
    // Asked before the coder moves past this literal. Each price weighs one sixteenth: an average
    // of 96 and a price of 160 give 96 - 6 + 10 = 100.
    const uint32_t price = coder_->LiteralPrice();
    literalPrice_ = literalPrice_ - (literalPrice_ >> 4) + (price >> 4);
    coder_->Literal();
}

void KervEncoder::CodeCandidate(const Candidate& candidate)
{
    if (candidate.repeat) {
        coder_->Repeat(candidate.repeatIndex);
        return;
    }
    const uint32_t position = coder_->Position();
    // The marks must follow the history: a new match pushes out the last entry, so that entry is
    // read before Match runs. Repeats only reorder the entries and leave the marks alone.
    --historyMarks_[coder_->Models().history[kHistorySize - 1].position];
    ++historyMarks_[position];
    coder_->Match(candidate.distance, candidate.length);
}

void KervEncoder::InsertUpTo(const uint8_t* data, uint32_t size, uint32_t pos)
{
    // Hash3 reads three bytes, so in a 10-byte block position 7 is the last to enter. Stopping
    // before pos keeps a position from matching itself.
    const uint32_t end = std::min(pos, size >= 2 ? size - 2 : 0);
    for (uint32_t i = inserted_; i < end; ++i) {
        const uint32_t hash = Hash3(data + i);
        chain_[i] = head_[hash];
        head_[hash] = i;
    }
    inserted_ = std::max(inserted_, pos);
}

void KervEncoder::Consider(Candidate& best, int32_t score, uint32_t length, uint32_t distance, bool repeat,
                           uint32_t index)
{
    // As the score starts at 0, a candidate that saves nothing is refused; on a tie the one found
    // first stays.
    if (score <= best.score)
        return;
    best.score = score;
    best.length = length;
    best.distance = distance;
    best.repeat = repeat;
    best.repeatIndex = index;
}

KervEncoder::Candidate KervEncoder::FindBest(const uint8_t* data, uint32_t size, uint32_t pos)
{
    InsertUpTo(data, size, pos);
    Candidate best;
    const uint32_t limit = std::min(kMaxMatchLength, size - pos);
    if (limit < kMinMatchLength)
        return best;
    const KervBlockEncoder& coder = *coder_;
    const BlockModels& models = coder.Models();
    const uint8_t* current = data + pos;
    // Saving over coding the same bytes as literals: 4 bytes at an average of 96 against a price
    // of 300 score 84.
    const auto score = [this](uint32_t length, uint32_t price) {
        return static_cast<int32_t>(length * literalPrice_) - static_cast<int32_t>(price);
    };

    // The two cached distances are cheap, so even short matches there pay.
    for (const uint32_t distance : models.distanceCache.entry) {
        if (distance > pos)
            continue;
        const uint32_t length = MatchLength(current, current - distance, limit);
        if (length >= kMinMatchLength)
            Consider(best, score(length, coder.MatchPrice(distance, length)), length, distance, false, 0);
    }

    if (limit < 3 || pos + 2 >= size)
        return best;
    uint32_t longest = 1;
    uint32_t candidate = head_[Hash3(current)];
    for (uint32_t depth = options_.chainDepth; candidate != kNoPosition && depth != 0; --depth) {
        const uint8_t* earlier = data + candidate;
        if (historyMarks_[candidate] != 0) {
            // An earlier match was written here; repeating it needs no distance
            // and no length when the bytes agree for its whole length.
            const uint32_t length = MatchLength(current, earlier, limit);
            // Several entries can start at one position, as all do at first. A repeat copies its
            // full length, so an entry of 5 bytes is no use when only 4 agree.
            for (uint32_t index = 0; index < kHistorySize; ++index) {
                const HistoryEntry& entry = models.history[index];
                if (entry.position == candidate && entry.length <= length)
                    Consider(best, score(entry.length, coder.RepeatPrice(index)), entry.length, 0, true, index);
            }
        }
        // Only a candidate that also agrees at this byte can beat the longest so far.
        if (earlier[longest] == current[longest]) {
            const uint32_t length = MatchLength(current, earlier, limit);
            if (length > longest) {
                longest = length;
                const uint32_t distance = pos - candidate;
                Consider(best, score(length, coder.MatchPrice(distance, length)), length, distance, false, 0);
                // A match that reaches the limit cannot be beaten, and stopping there keeps the
                // index `longest` inside the block.
                if (length >= options_.niceLength || length == limit)
                    break;
            }
        }
        candidate = chain_[candidate];
    }
    return best;
}
