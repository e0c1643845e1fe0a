/*
 * Puts a block's probability cells, caches and repeat history into the fixed state that coding
 * starts from, and keeps the history ordered with the newest or last repeated entry first.
 */
#include "formats/KervModel.h"

#include <cstring>

namespace NKerv {

namespace {

void Fill(uint16_t* cells, size_t count, uint16_t value)
{
    for (size_t i = 0; i < count; ++i)
        cells[i] = value;
}

}  // namespace

void RecencyCache::Reset(uint32_t first, uint32_t second)
{
    entry[0] = first;
    entry[1] = second;
    history = 0;
    // Half of the 12-bit range, so 0 and 1 start equally likely; 512 is the same for 10-bit cells.
    Fill(flag, 256, 2048);
    choice = 512;
}

void BlockModels::Reset()
{
    matchFlagHistory = 0;
    matchKindHistory = 0;
    Fill(matchFlag, 256, 2048);
    Fill(matchKind, 256, 2048);
    // A selector of zero picks the A tree in CodePair.
    std::memset(literalSelector, 0, sizeof(literalSelector));
    std::memset(lengthSelector, 0, sizeof(lengthSelector));
    // Until new matches replace them, entry k repeats k + 2 bytes from the block start.
    for (uint32_t k = 0; k < kHistorySize; ++k)
        history[k] = {0, k + 2};
    indexCache.Reset(0, 1);
    distanceCache.Reset(1, 2);
    Fill(indexTree, 128, 512);
    Fill(distanceSlotTree, 128, 512);
    Fill(&literalA[0][0], sizeof(literalA) / sizeof(uint16_t), 512);
    Fill(&literalB[0][0], sizeof(literalB) / sizeof(uint16_t), 512);
    Fill(&lengthA[0][0], sizeof(lengthA) / sizeof(uint16_t), 512);
    Fill(&lengthB[0][0], sizeof(lengthB) / sizeof(uint16_t), 512);
}

HistoryEntry BlockModels::MoveToFront(uint32_t index)
{
    const HistoryEntry entry = history[index];
    // The entry was copied out first because this move overwrites its place. Index 0 moves
    // nothing, and index must stay below kHistorySize.
    std::memmove(&history[1], &history[0], index * sizeof(HistoryEntry));
    history[0] = entry;
    return entry;
}

HistoryEntry BlockModels::Push(uint32_t position, uint32_t length)
{
    const HistoryEntry dropped = history[kHistorySize - 1];
    std::memmove(&history[1], &history[0], (kHistorySize - 1) * sizeof(HistoryEntry));
    history[0] = {position, length};
    return dropped;
}

}  // namespace NKerv
