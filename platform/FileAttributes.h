#pragma once
// The program's own file-attribute word, stored in stream facts and entry
// records. It is independent of the Windows bit values so that archives and
// plug-ins see one stable layout.

#include <cstdint>

namespace Base {
namespace FileAttributes {

inline constexpr std::uint32_t Directory = 0x1;
inline constexpr std::uint32_t Archive = 0x2;
inline constexpr std::uint32_t Compressed = 0x4;
inline constexpr std::uint32_t Encrypted = 0x8;
inline constexpr std::uint32_t Hidden = 0x10;
inline constexpr std::uint32_t Normal = 0x20;
inline constexpr std::uint32_t Offline = 0x40;
inline constexpr std::uint32_t ReadOnly = 0x80;
inline constexpr std::uint32_t ReparsePoint = 0x100;
// 0x200 carries no meaning.
inline constexpr std::uint32_t System = 0x400;
inline constexpr std::uint32_t Temporary = 0x800;
inline constexpr std::uint32_t Virtual = 0x1000;

} // namespace FileAttributes

// Both directions map exactly the twelve bits above; every other bit is dropped.
std::uint32_t ToWindowsAttributes(std::uint32_t word) noexcept;
std::uint32_t FromWindowsAttributes(std::uint32_t windows) noexcept;

} // namespace Base
