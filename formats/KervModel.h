// The Kerv format's constants and its model of one coded block, shared by the
// decoder and the encoder. Every decision is written once, as a template over the
// arithmetic coder, so that the encoder takes exactly the decoder's path: the
// coder's Decide(cell, bits, intended) codes `intended` when encoding and ignores
// it when decoding, and both return the bit that was coded.
#pragma once

#include <cstdint>

namespace NKerv {

inline constexpr uint8_t kSignature = 0x31;  // "1"
inline constexpr uint8_t kFlagX86 = 0x01;
inline constexpr uint32_t kStreamHeaderSize = 2;
inline constexpr uint32_t kBlockHeaderSize = 12;
// A coded block must save at least this much over storing it (P + 8 <= U).
inline constexpr uint32_t kCodedBlockMinSaving = 8;

inline constexpr uint32_t kSlotCount = 128;
inline constexpr uint32_t kHistorySize = 128;
inline constexpr uint32_t kMinMatchLength = 2;
inline constexpr uint32_t kMaxMatchLength = 32793;
inline constexpr uint32_t kMaxDistance = 1073741836;

// Results shared by the stream and block decoders.
inline constexpr int kResultEnd = 1;
inline constexpr int kResultOk = 0;
inline constexpr int kResultNoMemory = -2;
inline constexpr int kResultBadBlock = -4;
inline constexpr int kResultBadSignature = -5;
inline constexpr int kResultBadHeader = -6;

struct SlotTable {
    uint32_t base[kSlotCount];
    uint8_t extra[kSlotCount];
};

// Distances 1 to 20 have a slot each; from slot 20 on, groups of four slots
// share an extra-bit count that grows by one per group.
constexpr SlotTable MakeDistanceSlots()
{
    SlotTable table{};
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        table.extra[slot] = slot < 20 ? 0 : static_cast<uint8_t>((slot - 20) / 4 + 1);
        table.base[slot] = slot <= 20 ? slot + 1 : table.base[slot - 1] + (1u << table.extra[slot - 1]);
    }
    return table;
}

// Lengths 2 to 41 have a slot each; from slot 40 on, groups of eight slots
// share an extra-bit count that grows by one per group.
constexpr SlotTable MakeLengthSlots()
{
    SlotTable table{};
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        table.extra[slot] = slot < 40 ? 0 : static_cast<uint8_t>((slot - 40) / 8 + 1);
        table.base[slot] = slot <= 40 ? slot + 2 : table.base[slot - 1] + (1u << table.extra[slot - 1]);
    }
    return table;
}

inline constexpr SlotTable kDistanceSlots = MakeDistanceSlots();
inline constexpr SlotTable kLengthSlots = MakeLengthSlots();

constexpr uint32_t HighestBit(uint32_t value)
{
    uint32_t bit = 0;
    while (value >>= 1)
        ++bit;
    return bit;
}

// Slot whose range holds `distance` (1 to kMaxDistance). Past slot 19 the slots
// start at 13 + 2^(g+3) + j * 2^(g+1) for group g and index j within the group.
inline uint32_t DistanceSlot(uint32_t distance)
{
    if (distance <= 20)
        return distance - 1;
    const uint32_t offset = distance - 13;
    const uint32_t group = static_cast<uint32_t>(31 - __builtin_clz(offset)) - 3;
    return 20 + group * 4 + ((offset >> (group + 1)) & 3);
}

// Slot whose range holds `length` (2 to kMaxMatchLength); past slot 39 the slots
// start at 26 + 2^(g+4) + j * 2^(g+1).
inline uint32_t LengthSlot(uint32_t length)
{
    if (length <= 41)
        return length - 2;
    const uint32_t offset = length - 26;
    const uint32_t group = static_cast<uint32_t>(31 - __builtin_clz(offset)) - 4;
    return 40 + group * 8 + ((offset >> (group + 1)) & 7);
}

// Probability cells hold the chance of a 0: 12-bit cells adapt by 1/64, the
// 10-bit cells of bit trees and cache choices by 1/16.
inline void Adapt12(uint16_t& cell, uint32_t bit)
{
    if (bit)
        cell = static_cast<uint16_t>(cell - (cell >> 6));
    else
        cell = static_cast<uint16_t>(cell + ((4096 - cell) >> 6));
}

inline void Adapt10(uint16_t& cell, uint32_t bit)
{
    if (bit)
        cell = static_cast<uint16_t>(cell - (cell >> 4));
    else
        cell = static_cast<uint16_t>(cell + ((1024 - cell) >> 4));
}

// A signed counter that only steps by one; stepping in unsigned arithmetic keeps
// a block of any length free of signed overflow.
inline void StepSelector(int32_t& selector, bool up)
{
    selector = static_cast<int32_t>(static_cast<uint32_t>(selector) + (up ? 1u : 0xFFFFFFFFu));
}

struct RecencyCache {
    uint32_t entry[2];
    uint32_t history;
    uint16_t flag[256];
    uint16_t choice;

    void Reset(uint32_t first, uint32_t second);
    void Insert(uint32_t value)
    {
        entry[1] = entry[0];
        entry[0] = value;
    }
};

struct HistoryEntry {
    uint32_t position;
    uint32_t length;
};

// The model area of one block; everything starts afresh for every block.
struct BlockModels {
    uint32_t matchFlagHistory;
    uint32_t matchKindHistory;
    uint16_t matchFlag[256];
    uint16_t matchKind[256];
    int32_t literalSelector[256];
    int32_t lengthSelector[kSlotCount];
    HistoryEntry history[kHistorySize];
    RecencyCache indexCache;
    RecencyCache distanceCache;
    uint16_t indexTree[128];
    uint16_t distanceSlotTree[128];
    uint16_t literalA[256][256];
    uint16_t literalB[8][256];
    uint16_t lengthA[kSlotCount][128];
    uint16_t lengthB[8][128];

    void Reset();

    // Brings entry `index` to the front; the entries before it move one place back.
    HistoryEntry MoveToFront(uint32_t index);
    // Drops entry 127 and makes {position, length} entry 0; returns the dropped one.
    HistoryEntry Push(uint32_t position, uint32_t length);
};

template <class Coder>
uint32_t CodeTree(Coder& coder, uint16_t* tree, uint32_t bits, uint32_t symbol)
{
    uint32_t node = 1;
    for (uint32_t i = bits; i-- > 0;) {
        const uint32_t bit = coder.Decide(tree[node], 10, (symbol >> i) & 1);
        Adapt10(tree[node], bit);
        node = node * 2 + bit;
    }
    return node - (1u << bits);
}

inline void UpdateTree(uint16_t* tree, uint32_t bits, uint32_t symbol)
{
    uint32_t node = 1;
    for (uint32_t i = bits; i-- > 0;) {
        const uint32_t bit = (symbol >> i) & 1;
        Adapt10(tree[node], bit);
        node = node * 2 + bit;
    }
}

// Two trees of one context compete: the selector picks the one that codes, both
// learn the symbol, and the selector leans towards the tree that now gives the
// symbol the higher probability.
template <class Coder>
uint32_t CodePair(Coder& coder, uint16_t* treeA, uint16_t* treeB, int32_t& selector, uint32_t bits,
                  uint32_t symbol)
{
    if (selector >= 0) {
        symbol = CodeTree(coder, treeA, bits, symbol);
        UpdateTree(treeB, bits, symbol);
    } else {
        symbol = CodeTree(coder, treeB, bits, symbol);
        UpdateTree(treeA, bits, symbol);
    }
    uint32_t chanceA = 1;
    uint32_t chanceB = 1;
    uint32_t node = 1;
    for (uint32_t i = bits; i-- > 0;) {
        if ((chanceA | chanceB) & 0xFFC00000u) {
            chanceA >>= 10;
            chanceB >>= 10;
        }
        const uint32_t bit = (symbol >> i) & 1;
        chanceA *= bit ? 1024u - treeA[node] : treeA[node];
        chanceB *= bit ? 1024u - treeB[node] : treeB[node];
        node = node * 2 + bit;
    }
    if (chanceA != chanceB)
        StepSelector(selector, chanceA > chanceB);
    return symbol;
}

// Decides whether the value comes from the cache. On a hit `value` receives the
// cached value (now entry 0); on a miss the caller codes the value and inserts it.
template <class Coder>
bool CodeCache(Coder& coder, RecencyCache& cache, uint32_t& value)
{
    const uint32_t intendedHit = value == cache.entry[0] || value == cache.entry[1];
    uint16_t& flag = cache.flag[cache.history];
    const uint32_t hit = coder.Decide(flag, 12, intendedHit);
    Adapt12(flag, hit);
    cache.history = ((cache.history & 0x7F) << 1) | hit;
    if (!hit)
        return false;
    const uint32_t second = coder.Decide(cache.choice, 10, value == cache.entry[0] ? 0u : 1u);
    Adapt10(cache.choice, second);
    if (second) {
        const uint32_t swapped = cache.entry[1];
        cache.entry[1] = cache.entry[0];
        cache.entry[0] = swapped;
    }
    value = cache.entry[0];
    return true;
}

template <class Coder>
uint32_t CodeFlag(Coder& coder, uint16_t* cells, uint32_t& history, uint32_t intended)
{
    uint16_t& cell = cells[history];
    const uint32_t bit = coder.Decide(cell, 12, intended);
    Adapt12(cell, bit);
    history = ((history & 0x7F) << 1) | bit;
    return bit;
}

template <class Coder>
uint32_t CodeLiteral(Coder& coder, BlockModels& models, uint32_t previous, uint32_t byte)
{
    return CodePair(coder, models.literalA[previous], models.literalB[previous >> 5],
                    models.literalSelector[previous], 8, byte);
}

// Codes the history index of a repeat.
template <class Coder>
uint32_t CodeRepeatIndex(Coder& coder, BlockModels& models, uint32_t index)
{
    if (CodeCache(coder, models.indexCache, index))
        return index;
    index = CodeTree(coder, models.indexTree, 7, index);
    models.indexCache.Insert(index);
    return index;
}

// Codes the distance of a new match. Raw values can fail to decode on damaged
// data; the coder then remembers the failure and the caller checks it.
template <class Coder>
uint32_t CodeDistance(Coder& coder, BlockModels& models, uint32_t distance)
{
    const uint32_t intended = distance;
    if (CodeCache(coder, models.distanceCache, distance))
        return distance;
    const uint32_t slot = CodeTree(coder, models.distanceSlotTree, 7, DistanceSlot(intended));
    distance = kDistanceSlots.base[slot];
    if (const uint32_t extra = kDistanceSlots.extra[slot])
        distance += coder.Raw(extra, intended - kDistanceSlots.base[slot]);
    models.distanceCache.Insert(distance);
    return distance;
}

template <class Coder>
uint32_t CodeLength(Coder& coder, BlockModels& models, uint32_t distanceSlot, uint32_t length)
{
    const uint32_t slot = CodePair(coder, models.lengthA[distanceSlot], models.lengthB[distanceSlot >> 4],
                                   models.lengthSelector[distanceSlot], 7, LengthSlot(length));
    const uint32_t intended = length;
    length = kLengthSlots.base[slot];
    if (const uint32_t extra = kLengthSlots.extra[slot])
        length += coder.Raw(extra, intended - kLengthSlots.base[slot]);
    return length;
}

}  // namespace NKerv
