#pragma once
// Damaged copies of an archive for the mutation runs: a few bits flipped, the
// file cut short, or a little-endian 16- or 32-bit value moved by -8 to +8 or
// set to 0 (the sizes, offsets and counts the formats keep). Under one seed,
// every run makes the same mutants.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

enum class Mutation { Flip, Cut, Field };

inline std::string Mutate(const std::string& original, Mutation kind, std::mt19937& random)
{
    std::string bytes = original;
    const auto at = [&](std::size_t size) { return std::size_t(random() % size); };
    switch (kind) {
    case Mutation::Flip:
        for (std::uint32_t i = 0, n = 1 + random() % 4; i < n; ++i)
            bytes[at(bytes.size())] ^= char(1u << (random() % 8));
        break;
    case Mutation::Cut:
        bytes.resize(at(bytes.size()));
        break;
    case Mutation::Field: {
        const std::size_t width = random() % 2 ? 4 : 2;
        const std::size_t position = at(bytes.size() - width);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= std::uint32_t(std::uint8_t(bytes[position + i])) << (8 * i);
        const int delta = int(random() % 17) - 8;
        value = delta == 0 ? 0 : value + std::uint32_t(delta);
        for (std::size_t i = 0; i < width; ++i)
            bytes[position + i] = char(value >> (8 * i));
        break;
    }
    }
    return bytes;
}
