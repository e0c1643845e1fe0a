/*
 * Finds what follows a program's image and reads the optional block of options in front of the
 * archive. ReadSfxLayout looks up the end of the image, checks the eight bytes there, then loads
 * the block and hands it to ParseInfoBlock, which checks the frame and leaves the fields to
 * ParseFields. A block that fails a check counts as absent: the options go back to their defaults
 * and the archive offset stays at the end of the image.
 */
#include "formats/SfxInfoBlock.h"

#include "platform/ArchiveDetection.h"

#include <windows.h>

#include <vector>

namespace Sfx {

namespace {

std::uint16_t Le16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

std::wstring FromUtf8(const std::uint8_t* text, std::size_t length)
{
    if (length == 0)
        return {};
    const auto* chars = reinterpret_cast<const char*>(text);
    // Given an explicit length, the call neither needs nor counts a terminating zero, so `needed`
    // is exactly the size of the wide string.
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, chars, int(length), nullptr, 0);
    if (needed <= 0)
        return {};
    std::wstring wide(std::size_t(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, chars, int(length), wide.data(), needed);
    return wide;
}

// Needs `end` to be at least kInfoBlockFrame, which ParseInfoBlock has checked; with less, the
// subtraction for `fieldsEnd` could fall below `at`.
bool ParseFields(const std::uint8_t* bytes, std::size_t end, SfxOptions& options)
{
    const std::uint16_t count = Le16(bytes + 8);
    if (count == 0 || count > kMaxInfoFields)
        return false;
    // The fields lie between the count and the closing 0.
    const std::size_t fieldsEnd = end - 4;
    std::size_t at = 10;
    unsigned seen = 0;
    for (std::uint16_t field = 0; field < count; ++field) {
        // `at` never passes `fieldsEnd`, because each advance is first checked against what is
        // left, so this unsigned difference cannot wrap.
        if (fieldsEnd - at < 4)
            return false;
        const std::uint16_t type = Le16(bytes + at);
        const std::uint16_t length = Le16(bytes + at + 2);
        at += 4;
        if (fieldsEnd - at < length)
            return false;
        // Bit `type` of `seen` marks a field already met: a title sets bit 3, and a second title
        // is refused. The range test comes first and keeps the shift small.
        if (type < kFieldAutoExtract || type > kFieldRunAfter || (seen & (1u << type)))
            return false;
        seen |= 1u << type;
        const std::uint8_t* value = bytes + at;
        switch (type) {
        case kFieldAutoExtract:
        case kFieldDeleteAfterRun:
            if (length != 1)
                return false;
            (type == kFieldAutoExtract ? options.autoExtract : options.deleteAfterRun) = value[0] != 0;
            break;
        case kFieldTitle:
            options.title = FromUtf8(value, length);
            break;
        case kFieldDefaultFolder:
            options.defaultFolder = FromUtf8(value, length);
            break;
        default:
            options.runAfter = FromUtf8(value, length);
            break;
        }
        at += length;
    }
    // The declared fields must fill the space exactly; spare bytes before the closing 0 make the
    // block invalid.
    return at == fieldsEnd && Le32(bytes + fieldsEnd) == 0;
}

} // namespace

std::size_t ParseInfoBlock(const std::uint8_t* bytes, std::size_t size, SfxOptions& options)
{
    options = SfxOptions();
    if (!bytes || size < kInfoBlockFrame || Le32(bytes) != kInfoBlockMagic)
        return 0;
    const std::uint32_t rest = Le32(bytes + 4);
    // The smallest `rest` is 6, the count and the closing 0. `size - 8` cannot wrap, since `size`
    // is at least 14 here.
    if (rest < kInfoBlockFrame - 8 || rest > size - 8)
        return 0;
    const std::size_t length = 8 + std::size_t(rest);
    // ParseFields stores values as it goes, so a failure in a later field would leave earlier ones
    // set without this reset.
    if (!ParseFields(bytes, length, options)) {
        options = SfxOptions();
        return 0;
    }
    return length;
}

bool ReadSfxLayout(const wchar_t* path, SfxLayout& layout)
{
    layout = SfxLayout();
    if (!GetExeOverlayOffset(path, layout.imageEnd))
        return false;
    HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    layout.fileSize = GetFileSizeOfHandle(file);
    bool read = layout.fileSize != UINT64_MAX;
    if (read && layout.imageEnd > layout.fileSize)
        layout.imageEnd = layout.fileSize;
    layout.archiveOffset = layout.imageEnd;
    if (read && layout.fileSize - layout.imageEnd >= kInfoBlockFrame) {
        // Never more than the file holds, and never more than a block can be.
        const std::uint64_t available = layout.fileSize - layout.imageEnd;
        std::uint8_t head[8];
        DWORD got = 0;
        read = SeekFile(file, layout.imageEnd) && ::ReadFile(file, head, sizeof head, &got, nullptr) &&
               got == sizeof head;
        if (read && Le32(head) == kInfoBlockMagic) {
            // Summed in 64 bits, because a size field near 0xFFFFFFFF would wrap in 32 and pass as
            // a short block.
            const std::uint64_t length = 8 + std::uint64_t(Le32(head + 4));
            // A length beyond either limit is no read error: the function still succeeds, with no
            // block and the archive at the image's end.
            if (length <= available && length <= kMaxInfoBlockSize) {
                std::vector<std::uint8_t> block(static_cast<std::size_t>(length));
                read = SeekFile(file, layout.imageEnd) &&
                       ::ReadFile(file, block.data(), DWORD(block.size()), &got, nullptr) && got == block.size();
                const std::size_t parsed = read ? ParseInfoBlock(block.data(), block.size(), layout.options) : 0;
                layout.hasBlock = parsed != 0;
                layout.archiveOffset += parsed;
            }
        }
    }
    ::CloseHandle(file);
    return read;
}

} // namespace Sfx
