#pragma once
// The mutation runs: one small tree, archived in each format, and damaged
// copies of the archives: a few bits flipped, the file cut short, or a
// little-endian 16- or 32-bit value moved by -8 to +8 or set to 0 (the sizes,
// offsets and counts the formats keep). Under one seed, every run makes the
// same mutants.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct TreeFile {
    std::wstring name; // '\' separated
    std::string data;
    bool folder = false;
};

// Text that packs well, bytes that do not, an empty file, a tiny one and a
// folder.
inline std::vector<TreeFile> MutationTree()
{
    std::mt19937 random(12345);
    std::string text;
    for (int line = 0; text.size() < 20000; ++line)
        text += "line " + std::to_string(line) + " of a text that packs well, again and again\n";
    std::string noise(5000, '\0');
    for (char& c : noise)
        c = char(random());
    return {{L"text.txt", text},     {L"sub", "", true},    {L"sub\\noise.bin", noise},
            {L"sub\\empty.txt", ""}, {L"tiny.txt", "tiny"}, {L"last.txt", std::string(3000, 'z')}};
}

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
