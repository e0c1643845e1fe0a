/*
 * Translates attribute words between the program's layout and the Windows one. Both directions
 * walk the same table and OR together the partner of each bit found, so a pair added there works
 * both ways at once.
 */
#include "platform/FileAttributes.h"

#include <windows.h>

namespace Base {
namespace {

struct AttributePair {
    std::uint32_t own;
    std::uint32_t windows;
};

// Each row needs a single bit on both sides, used once, or a round trip would not give the same
// word back.
constexpr AttributePair kAttributePairs[] = {
    {FileAttributes::Directory, FILE_ATTRIBUTE_DIRECTORY},
    {FileAttributes::Archive, FILE_ATTRIBUTE_ARCHIVE},
    {FileAttributes::Compressed, FILE_ATTRIBUTE_COMPRESSED},
    {FileAttributes::Encrypted, FILE_ATTRIBUTE_ENCRYPTED},
    {FileAttributes::Hidden, FILE_ATTRIBUTE_HIDDEN},
    {FileAttributes::Normal, FILE_ATTRIBUTE_NORMAL},
    {FileAttributes::Offline, FILE_ATTRIBUTE_OFFLINE},
    {FileAttributes::ReadOnly, FILE_ATTRIBUTE_READONLY},
    {FileAttributes::ReparsePoint, FILE_ATTRIBUTE_REPARSE_POINT},
    {FileAttributes::System, FILE_ATTRIBUTE_SYSTEM},
    {FileAttributes::Temporary, FILE_ATTRIBUTE_TEMPORARY},
    {FileAttributes::Virtual, FILE_ATTRIBUTE_VIRTUAL},
};

} // namespace

std::uint32_t ToWindowsAttributes(std::uint32_t word) noexcept
{
    std::uint32_t windows = 0;
    for (const AttributePair& pair : kAttributePairs) {
        if (word & pair.own)
            windows |= pair.windows;
    }
    return windows;
}

std::uint32_t FromWindowsAttributes(std::uint32_t windows) noexcept
{
    std::uint32_t word = 0;
    // For example, Windows 0x11 (read-only and directory) becomes 0x81: 0x80 for read-only plus
    // 0x1 for directory.
    for (const AttributePair& pair : kAttributePairs) {
        if (windows & pair.windows)
            word |= pair.own;
    }
    return word;
}

} // namespace Base
