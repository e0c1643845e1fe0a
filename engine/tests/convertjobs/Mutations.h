#pragma once

// Damaged copies of an archive for the repair runs: bytes flipped, a run
// zeroed, the file cut short, or bytes flipped near the end where the ZIP
// directory lies. Each round's damage depends only on the seed and the round
// number, so any round of a long run can be made again on its own.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RepairMutations {

inline std::vector<char> Mutate(const std::vector<char>& original, std::uint32_t seed, std::uint32_t round)
{
    std::uint32_t state = seed ^ (round * 0x9E3779B9u);
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<char> bytes = original;
    if (bytes.empty())
        return bytes;
    const std::uint32_t kind = next() % 4;
    const std::size_t at = next() % bytes.size();
    switch (kind) {
    case 0:
        for (std::uint32_t n = 1 + next() % 4; n; --n)
            bytes[next() % bytes.size()] ^= static_cast<char>(1 + next() % 255);
        break;
    case 1: {
        const std::size_t length = 1 + next() % 64;
        for (std::size_t i = at; i < bytes.size() && i < at + length; ++i)
            bytes[i] = 0;
        break;
    }
    case 2:
        bytes.resize(at);
        break;
    default: {
        const std::size_t tail = bytes.size() < 256 ? bytes.size() : 256;
        for (std::uint32_t n = 1 + next() % 2; n; --n)
            bytes[bytes.size() - 1 - next() % tail] ^= static_cast<char>(1 + next() % 255);
        break;
    }
    }
    return bytes;
}

}  // namespace RepairMutations
