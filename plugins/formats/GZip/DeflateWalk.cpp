#include "plugins/formats/GZip/DeflateWalk.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace GZip {

namespace {

constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kLiteralRootBits = 12;
constexpr unsigned kDistanceRootBits = 8;
constexpr unsigned kCodeLengthRootBits = 7;
constexpr std::size_t kReadPiece = 1 << 20;

// A table entry: the code's length in the low byte and its symbol above;
// a zero length sends the decoder on to the codes longer than the table's
// bits, and kInvalid marks bits that begin no code (an incomplete code).
// Where the table's bits hold two literals, the entry is a pair: the low
// byte is the length of both, the first one's length is kept beside it.
constexpr std::uint32_t kLongCode = 0;
constexpr std::uint32_t kInvalid = 0xFF;
constexpr std::uint32_t kPair = 0x80000000u;

constexpr unsigned EntrySymbol(std::uint32_t entry)
{
    return (entry >> 8) & 0x1FF;
}

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                             33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: a table for the codes of up to rootBits bits
// and the counts and sorted symbols that decode the longer ones bit by bit.
struct Code {
    unsigned rootBits = 0;
    std::uint16_t count[kMaxCodeBits + 1] = {};
    std::uint16_t symbol[288] = {};
    std::uint32_t table[1 << kLiteralRootBits] = {};
    std::uint32_t single[1 << kLiteralRootBits] = {};

    // False for a set of lengths zlib refuses: over-subscribed, or incomplete
    // unless it is a single code of one bit (never for the code-length code).
    // A set of no codes at all builds, each lookup then invalid, except the
    // code-length code's, which can only end in an error.
    bool Build(const std::uint8_t* lengths, unsigned n, unsigned bits, bool codeLengthCode, bool pairs = false)
    {
        rootBits = bits;
        std::memset(count, 0, sizeof count);
        for (unsigned i = 0; i < n; ++i)
            ++count[lengths[i]];
        unsigned longest = kMaxCodeBits;
        while (longest > 0 && count[longest] == 0)
            --longest;
        const std::size_t size = std::size_t{1} << bits;
        for (std::size_t i = 0; i < size; ++i)
            table[i] = kInvalid;
        if (longest == 0)
            return !codeLengthCode;
        int left = 1;
        for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
            left <<= 1;
            left -= count[length];
            if (left < 0)
                return false;
        }
        if (left > 0 && (codeLengthCode || longest != 1))
            return false;

        std::uint16_t offset[kMaxCodeBits + 2] = {};
        for (unsigned length = 1; length <= kMaxCodeBits; ++length)
            offset[length + 1] = static_cast<std::uint16_t>(offset[length] + count[length]);
        for (unsigned i = 0; i < n; ++i)
            if (lengths[i])
                symbol[offset[lengths[i]]++] = static_cast<std::uint16_t>(i);

        // Codes in canonical order: by length, then by symbol.
        unsigned code = 0;
        unsigned index = 0;
        for (unsigned length = 1; length <= longest; ++length) {
            for (unsigned k = 0; k < count[length]; ++k, ++code, ++index) {
                unsigned reversed = 0;
                for (unsigned b = 0; b < length; ++b)
                    reversed |= ((code >> b) & 1u) << (length - 1 - b);
                if (length <= bits) {
                    const std::uint32_t entry = static_cast<std::uint32_t>(symbol[index]) << 8 | length;
                    for (std::size_t at = reversed; at < size; at += std::size_t{1} << length)
                        table[at] = entry;
                } else {
                    table[reversed & (size - 1)] = kLongCode;
                }
            }
            code <<= 1;
        }
        if (pairs)
            MakePairs(size);
        return true;
    }

    // Two literals in the table's bits make one entry: the second code's
    // bits are the index shifted past the first, the upper bits unknown, so
    // only a second code no longer than the bits left is taken.
    void MakePairs(std::size_t size)
    {
        std::memcpy(single, table, size * sizeof table[0]);
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t first = single[i];
            const unsigned firstLength = first & 0xFF;
            if (firstLength == kLongCode || firstLength == kInvalid || EntrySymbol(first) >= 256 ||
                firstLength >= rootBits)
                continue;
            const std::uint32_t second = single[i >> firstLength];
            const unsigned secondLength = second & 0xFF;
            if (secondLength == kLongCode || secondLength == kInvalid || EntrySymbol(second) >= 256 ||
                secondLength > rootBits - firstLength)
                continue;
            table[i] = kPair | firstLength << 24 | (first & 0x1FF00) | (firstLength + secondLength);
        }
    }
};

// Where a walk stopped: at the end of the final block, on a fault or at
// the end of the bytes, or at a block start it was told to stop at.
enum class WalkEnd { Ended, Failed, Stopped };

class Walker {
public:
    // Reads the stream through the source.
    explicit Walker(const DeflateSource* source) : source_(source) {}
    // Walks bytes in memory, beginning at a bit of them.
    Walker(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // From the bit `first` (of the bytes in memory; 0 with a source), having
    // made `made` bytes before it, to the stream's end, or to the block that
    // starts at the bit `stop`.
    WalkEnd Run(std::uint64_t first, std::uint64_t made, std::uint64_t stop)
    {
        if (source_ && !buffer_) {
            buffer_.reset(new (std::nothrow) std::uint8_t[kReadPiece]);
            if (!buffer_)
                return WalkEnd::Failed;
        }
        Begin(first, made);
        for (;;) {
            if (Position() == stop)
                return WalkEnd::Stopped;
            const BlockEnd block = Block();
            if (block != BlockEnd::Done)
                return block == BlockEnd::Final ? WalkEnd::Ended : WalkEnd::Failed;
        }
    }

    // The first bit at or after `from` (and before `to`) where a block of
    // dynamic codes that is not the last one begins and decodes to its end.
    std::uint64_t FindBlockStart(std::uint64_t from, std::uint64_t to)
    {
        for (std::uint64_t bit = from; bit < to && bit / 8 + 8 <= size_; ++bit) {
            std::uint64_t word = 0;
            std::memcpy(&word, data_ + bit / 8, 8);
            word >>= bit % 8;
            // Not final, dynamic codes, at most 286 and 30 codes.
            if ((word & 7) != 4 || ((word >> 3) & 31) > 29 || ((word >> 8) & 31) > 29)
                continue;
            // The code-length code must be complete: a cheap sum before any table.
            const unsigned codeLengths = static_cast<unsigned>((word >> 13) & 15) + 4;
            if ((bit + 17 + 3 * codeLengths) / 8 + 2 > size_)
                continue;
            int left = 0;
            for (unsigned i = 0; i < codeLengths; ++i) {
                const std::uint64_t at = bit + 17 + 3 * i;
                const unsigned pair = data_[at / 8] | static_cast<unsigned>(data_[at / 8 + 1]) << 8;
                const unsigned length = (pair >> (at % 8)) & 7;
                if (length)
                    left += 1 << (7 - length);
            }
            if (left != 128)
                continue;
            Begin(bit, kFarAhead);
            Take(3);
            if (Dynamic() && Codes(literal_, distance_))
                return bit;
        }
        return kNowhere;
    }

    std::uint64_t Position() const { return taken_ * 8 - count_; }
    std::uint64_t Produced() const { return produced_; }

    static constexpr std::uint64_t kNowhere = ~std::uint64_t{0};
    // What a walk from within the stream counts as made before it: far more
    // than any distance reaches back, and removed again from its count.
    static constexpr std::uint64_t kFarAhead = std::uint64_t{1} << 40;

private:
    enum class BlockEnd { Done, Final, Failed };

    void Begin(std::uint64_t first, std::uint64_t made)
    {
        bits_ = 0;
        count_ = 0;
        produced_ = made;
        drained_ = source_ == nullptr;
        if (source_) {
            next_ = end_ = buffer_.get();
            taken_ = 0;
            return;
        }
        const std::uint64_t byte = std::min<std::uint64_t>(first / 8, size_);
        next_ = data_ + byte;
        end_ = data_ + size_;
        taken_ = byte;
        Refill();
        if (count_ >= first % 8)
            Take(static_cast<unsigned>(first % 8));
    }

    BlockEnd Block()
    {
        Refill();
        if (count_ < 3)
            return BlockEnd::Failed;
        const bool final = Take(1) != 0;
        const unsigned type = Take(2);
        bool good = false;
        if (type == 0)
            good = Stored();
        else if (type == 1)
            good = Fixed() && Codes(fixedLiteral_, fixedDistance_);
        else if (type == 2)
            good = Dynamic() && Codes(literal_, distance_);
        if (!good)
            return BlockEnd::Failed;
        return final ? BlockEnd::Final : BlockEnd::Done;
    }

    bool Fill()
    {
        if (drained_)
            return false;
        const std::size_t got = (*source_)(buffer_.get(), kReadPiece);
        if (got == 0) {
            drained_ = true;
            return false;
        }
        next_ = buffer_.get();
        end_ = next_ + got;
        return true;
    }

    // At least 56 bits in hand (never more than 63) unless the stream runs out first.
    void Refill()
    {
        if (end_ - next_ >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, next_, 8);
            // Little-endian bytes; bits beyond those counted are the stream's own next bits.
            bits_ |= word << count_;
            const unsigned add = (63 - count_) >> 3;
            next_ += add;
            taken_ += add;
            count_ += add * 8;
            return;
        }
        while (count_ <= 55) {
            if (next_ == end_ && !Fill())
                return;
            bits_ |= static_cast<std::uint64_t>(*next_++) << count_;
            count_ += 8;
            ++taken_;
        }
    }

    unsigned Take(unsigned n)
    {
        const unsigned value = static_cast<unsigned>(bits_ & ((std::uint64_t{1} << n) - 1));
        bits_ >>= n;
        count_ -= n;
        return value;
    }

    bool Have(unsigned n)
    {
        if (count_ < n)
            Refill();
        return count_ >= n;
    }

    // The next symbol of the code, or -1 when the bits begin no code or run out.
    int Decode(const Code& code)
    {
        const std::uint32_t entry = code.table[bits_ & ((std::uint64_t{1} << code.rootBits) - 1)];
        const unsigned length = (entry & kPair) ? (entry >> 24) & 0x0F : entry & 0xFF;
        if (length != kLongCode) {
            if (length == kInvalid || length > count_)
                return -1;
            Take(length);
            return static_cast<int>(EntrySymbol(entry));
        }
        // Longer than the table: canonical decoding, one bit at a time.
        int first = 0;
        int value = 0;
        int index = 0;
        for (unsigned bits = 1; bits <= kMaxCodeBits && bits <= count_; ++bits) {
            value |= static_cast<int>((bits_ >> (bits - 1)) & 1u);
            const int n = code.count[bits];
            if (value - n < first) {
                Take(bits);
                return code.symbol[index + (value - first)];
            }
            index += n;
            first += n;
            first <<= 1;
            value <<= 1;
        }
        return -1;
    }

    bool Stored()
    {
        Take(count_ & 7);
        if (!Have(32))
            return false;
        const unsigned length = Take(16);
        const unsigned complement = Take(16);
        if (length != (complement ^ 0xFFFFu))
            return false;
        produced_ += length;
        std::uint64_t left = length;
        const unsigned inHand = count_ / 8;
        if (left <= inHand) {
            Take(static_cast<unsigned>(left) * 8);
            return true;
        }
        left -= inHand;
        // Whatever is held past the counted bits is read again from the buffer.
        bits_ = 0;
        count_ = 0;
        while (left) {
            if (next_ == end_ && !Fill())
                return false;
            const std::uint64_t step = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(end_ - next_));
            next_ += step;
            taken_ += step;
            left -= step;
        }
        return true;
    }

    bool Fixed()
    {
        if (!fixedBuilt_) {
            std::uint8_t lengths[288];
            std::memset(lengths, 8, 144);
            std::memset(lengths + 144, 9, 112);
            std::memset(lengths + 256, 7, 24);
            std::memset(lengths + 280, 8, 8);
            fixedLiteral_.Build(lengths, 288, kLiteralRootBits, false, true);
            // 32 distance codes: zlib's table holds the two unused ones as invalid.
            std::memset(lengths, 5, 32);
            fixedDistance_.Build(lengths, 32, kDistanceRootBits, false);
            fixedBuilt_ = true;
        }
        return true;
    }

    bool Dynamic()
    {
        if (!Have(14))
            return false;
        const unsigned literals = Take(5) + 257;
        const unsigned distances = Take(5) + 1;
        const unsigned codeLengths = Take(4) + 4;
        if (literals > 286 || distances > 30)
            return false;
        std::uint8_t lengths[288 + 32] = {};
        for (unsigned i = 0; i < codeLengths; ++i) {
            if (!Have(3))
                return false;
            lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(Take(3));
        }
        Code& lengthCode = literal_;
        if (!lengthCode.Build(lengths, 19, kCodeLengthRootBits, true))
            return false;
        const unsigned total = literals + distances;
        std::memset(lengths, 0, sizeof lengths);
        for (unsigned have = 0; have < total;) {
            Refill();
            const int symbol = Decode(lengthCode);
            if (symbol < 0)
                return false;
            if (symbol < 16) {
                lengths[have++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t repeated = 0;
            unsigned copies = 0;
            if (symbol == 16) {
                if (have == 0 || !Have(2))
                    return false;
                repeated = lengths[have - 1];
                copies = 3 + Take(2);
            } else if (symbol == 17) {
                if (!Have(3))
                    return false;
                copies = 3 + Take(3);
            } else {
                if (!Have(7))
                    return false;
                copies = 11 + Take(7);
            }
            if (have + copies > total)
                return false;
            while (copies--)
                lengths[have++] = repeated;
        }
        if (lengths[256] == 0)
            return false;
        return literal_.Build(lengths, literals, kLiteralRootBits, false, true) &&
               distance_.Build(lengths + literals, distances, kDistanceRootBits, false);
    }

    // The codes of one block up to its end.
    bool Codes(const Code& literal, const Code& distance)
    {
        for (;;) {
            // One length and distance pair takes at most 15 + 5 + 15 + 13 bits.
            if (count_ < 48)
                Refill();
            const std::uint32_t entry = literal.table[bits_ & ((std::uint64_t{1} << kLiteralRootBits) - 1)];
            if ((entry & kPair) && (entry & 0xFF) <= count_) {
                Take(entry & 0xFF);
                produced_ += 2;
                continue;
            }
            const int symbol = Decode(literal);
            if (symbol < 0)
                return false;
            if (symbol < 256) {
                ++produced_;
                continue;
            }
            if (symbol == 256)
                return true;
            const unsigned lengthSymbol = static_cast<unsigned>(symbol) - 257;
            if (lengthSymbol >= 29 || !Have(kLengthExtra[lengthSymbol]))
                return false;
            const unsigned length = kLengthBase[lengthSymbol] + Take(kLengthExtra[lengthSymbol]);
            const int distanceSymbol = Decode(distance);
            if (distanceSymbol < 0 || distanceSymbol >= 30 || !Have(kDistanceExtra[distanceSymbol]))
                return false;
            const unsigned far = kDistanceBase[distanceSymbol] + Take(kDistanceExtra[distanceSymbol]);
            // Nothing before the stream's start: a fresh stream has no window yet.
            if (far > produced_)
                return false;
            produced_ += length;
        }
    }

    const DeflateSource* source_ = nullptr;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    bool drained_ = false;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
    std::uint64_t taken_ = 0;
    std::uint64_t produced_ = 0;
    Code literal_;
    Code distance_;
    Code fixedLiteral_;
    Code fixedDistance_;
    bool fixedBuilt_ = false;
};

}  // namespace

DeflateWalk WalkDeflateStream(const DeflateSource& source)
{
    // The tables are a few kilobytes: kept off the stack.
    auto walker = std::make_unique<Walker>(&source);
    DeflateWalk walk;
    walk.ended = walker->Run(0, 0, Walker::kNowhere) == WalkEnd::Ended;
    if (walk.ended) {
        walk.consumed = (walker->Position() + 7) / 8;
        walk.produced = walker->Produced();
    }
    return walk;
}

namespace {

// work(i) for the parts from 1 on, each on a thread of its own (here, when
// no thread can be had), and work(0) here too when withFirst.
template <class Work>
void RunParts(unsigned parts, const Work& work, bool withFirst)
{
    std::vector<std::thread> helpers;
    unsigned i = 1;
    try {
        for (; i < parts; ++i)
            helpers.emplace_back(work, i);
    } catch (...) {
        for (; i < parts; ++i)
            work(i);
    }
    if (withFirst)
        work(0);
    for (std::thread& helper : helpers)
        helper.join();
}

}  // namespace

DeflateWalk WalkDeflateBytes(const std::uint8_t* data, std::size_t size, unsigned parts)
{
    DeflateWalk walk;
    // A part is worth its thread only with some bytes to walk.
    constexpr std::size_t kSmallestPart = 64 * 1024;
    parts = static_cast<unsigned>(std::min<std::size_t>(parts, size / kSmallestPart + 1));
    if (parts == 0)
        parts = 1;
    // Each part after the first begins at a block start found in its share
    // of the bytes and walks on to the next part's start. A part is taken
    // only when the walk before it stops exactly there, at a block start:
    // from a given block start the walk goes one way only, whoever walks it.
    // A start found wrongly is never reached that way and costs only time.
    const std::uint64_t bits = std::uint64_t{size} * 8;
    std::vector<std::uint64_t> starts(parts, Walker::kNowhere);
    std::vector<std::unique_ptr<Walker>> walkers;
    for (unsigned i = 0; i < parts; ++i)
        walkers.push_back(std::make_unique<Walker>(data, size));
    starts[0] = 0;
    std::vector<WalkEnd> ends(parts, WalkEnd::Failed);
    const auto find = [&](unsigned i) {
        // Blocks come every few ten kilobytes; a stream of stored blocks has
        // none to find, and its search ends soon.
        constexpr std::uint64_t kLongestSearch = std::uint64_t{8} << 20;
        const std::uint64_t from = bits * i / parts;
        starts[i] = walkers[i]->FindBlockStart(from, std::min(bits * (i + 1) / parts, from + kLongestSearch));
    };
    const auto walkPart = [&](unsigned i) {
        if (starts[i] == Walker::kNowhere)
            return;
        std::uint64_t stop = Walker::kNowhere;
        for (unsigned next = i + 1; next < parts && stop == Walker::kNowhere; ++next)
            stop = starts[next];
        ends[i] = walkers[i]->Run(starts[i], i == 0 ? 0 : Walker::kFarAhead, stop);
    };
    RunParts(parts, find, false);
    RunParts(parts, walkPart, true);
    // Joined from the start; where a part cannot be taken, walked on here.
    WalkEnd end = ends[0];
    std::uint64_t position = walkers[0]->Position();
    std::uint64_t produced = walkers[0]->Produced();
    for (unsigned i = 1; i < parts && end == WalkEnd::Stopped; ++i) {
        if (starts[i] == Walker::kNowhere || starts[i] != position)
            continue;
        // A part's own count holds only while no distance could reach before the stream.
        if (produced < 32768) {
            end = walkers[0]->Run(position, produced, Walker::kNowhere);
            position = walkers[0]->Position();
            produced = walkers[0]->Produced();
            break;
        }
        end = ends[i];
        position = walkers[i]->Position();
        produced += walkers[i]->Produced() - Walker::kFarAhead;
        ++walk.joined;
    }
    if (end == WalkEnd::Stopped) {
        // Stopped at a start no part began from: on to the end from there.
        end = walkers[0]->Run(position, produced, Walker::kNowhere);
        position = walkers[0]->Position();
        produced = walkers[0]->Produced();
    }
    walk.ended = end == WalkEnd::Ended;
    if (walk.ended) {
        walk.consumed = (position + 7) / 8;
        walk.produced = produced;
    }
    return walk;
}

}  // namespace GZip
