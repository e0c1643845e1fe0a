#pragma once
// Running checksums over entry data: a plain byte sum, CRC-16/ARC and CRC-32
// (IEEE 802.3, as in zlib, ZIP and gzip).

#include <cstddef>
#include <cstdint>

namespace Base {

// CRC-16/ARC, reflected polynomial 0xA001. The value is not inverted on entry
// or exit: the caller picks the start value (0 for ARC) and chains calls.
std::uint16_t Crc16Update(std::uint16_t crc, const void* bytes, std::size_t length) noexcept;

// CRC-32, reflected polynomial 0xEDB88320. The value is inverted before and
// after the bytes, so a fresh checksum starts at 0 and consecutive pieces
// chain to the checksum of the whole.
// Folds with carry-less multiplication where the processor has it, and uses
// table slicing otherwise; both give the same values.
std::uint32_t Crc32Update(std::uint32_t crc, const void* bytes, std::size_t length) noexcept;
std::uint32_t Crc32UpdatePortable(std::uint32_t crc, const void* bytes, std::size_t length) noexcept;
bool Crc32UsesCarrylessMultiply() noexcept;

// Adds every byte, unsigned, to a wrapping 32-bit sum; returns the length.
std::size_t ByteSumUpdate(std::uint32_t& sum, const void* bytes, std::size_t length) noexcept;

} // namespace Base
