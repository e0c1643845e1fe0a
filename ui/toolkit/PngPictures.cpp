/*
 * Turns PNG data from memory or from a module's resources into GDI+ bitmaps. One walk over the
 * chunks checks the header and gathers the compressed stream; zlib then unpacks it in one call,
 * the row filters are undone in place, and the pixels are copied into a locked bitmap. A failure
 * at any of these steps gives a null pointer, on which the resource look-up tries the general
 * loader instead. Pictures that load are kept in a process-wide map behind a mutex.
 */
#include "ui/toolkit/PngPictures.h"

#include "platform/PngResource.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint32_t kChannels = 4;
// Far above any picture the program ships; keeps a damaged header from
// asking for gigabytes.
constexpr std::uint32_t kLargestSide = 16384;

// PNG stores its numbers with the highest byte first: 00 00 01 02 gives 258. The casts come before
// the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t BigEndian(const unsigned char* bytes)
{
    return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
}

// Picks the neighbour closest to left + up - upLeft. With left 10, up 20 and upLeft 15 the
// estimate is 15, so upLeft wins. Ties go to left, then up; another order would choose other
// neighbours than the encoder did and spoil the rest of the picture.
unsigned char Paeth(int left, int up, int upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return static_cast<unsigned char>(left);
    return static_cast<unsigned char>(toUp <= toUpLeft ? up : upLeft);
}

// Undoes the filters of the rows in place; false on an unknown filter.
bool Unfilter(std::vector<unsigned char>& data, std::uint32_t width, std::uint32_t height)
{
    const std::size_t row = static_cast<std::size_t>(width) * kChannels;
    // The first row has no row above it; the filters then count the bytes above as zero.
    const std::vector<unsigned char> zeros(row, 0);
    const unsigned char* previous = zeros.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        unsigned char* line = data.data() + y * (row + 1);
        const unsigned char filter = line[0];
        unsigned char* pixels = line + 1;
        for (std::size_t x = 0; x < row; ++x) {
            // Four bytes back is the same channel of the pixel to the left, already restored by
            // this loop. The first pixel of a row has no such neighbour and uses 0.
            const int left = x >= kChannels ? pixels[x - kChannels] : 0;
            const int up = previous[x];
            const int upLeft = x >= kChannels ? previous[x - kChannels] : 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                pixels[x] = static_cast<unsigned char>(pixels[x] + left);
                break;
            case 2:
                pixels[x] = static_cast<unsigned char>(pixels[x] + up);
                break;
            case 3:
                // The sum is formed as an int, so it does not wrap before the halving: 200 and 101
                // give 150. The cast then adds modulo 256.
                pixels[x] = static_cast<unsigned char>(pixels[x] + ((left + up) >> 1));
                break;
            case 4:
                pixels[x] = static_cast<unsigned char>(pixels[x] + Paeth(left, up, upLeft));
                break;
            default:
                return false;
            }
        }
        // The next row needs the restored bytes of this one, which is why rows go from top to
        // bottom.
        previous = pixels;
    }
    return true;
}

} // namespace

std::shared_ptr<Gdiplus::Bitmap> DecodeRgbaPng(const unsigned char* bytes, std::size_t size)
{
    // The shortest acceptable input is 33 bytes: the signature and one header chunk (length 4,
    // type 4, body 13, checksum 4).
    if (!bytes || size < sizeof kSignature + 25 || std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
        return {};
    std::size_t at = sizeof kSignature;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<unsigned char> packed;
    bool header = false;
    bool ended = false;
    // A chunk takes 12 bytes besides its body. `at` cannot pass `size`, since each length is
    // checked before the step, so the unsigned subtraction does not wrap.
    while (!ended && size - at >= 12) {
        const std::uint32_t length = BigEndian(bytes + at);
        const unsigned char* type = bytes + at + 4;
        if (length > size - at - 12)
            return {};
        const unsigned char* body = bytes + at + 8;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            // 8 bits, RGBA, deflate, adaptive filters, not interlaced.
            if (header || length != 13 || body[8] != 8 || body[9] != 6 || body[10] != 0 || body[11] != 0 ||
                body[12] != 0)
                return {};
            width = BigEndian(body);
            height = BigEndian(body + 4);
            header = true;
        } else if (!header) {
            return {};
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The compressed stream may be split over several chunks at any byte, so the pieces
            // are joined before zlib sees them.
            packed.insert(packed.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        } else if ((type[0] & 0x20) == 0) {
            // A critical chunk of another kind (a palette, say) asks for more
            // than this decoder does.
            return {};
        }
        at += 12 + static_cast<std::size_t>(length);
    }
    // With both sides at the limit the rows need 65537 * 16384 bytes, about 1 GB, which still fits
    // the 32-bit uLongf used below.
    if (!ended || width == 0 || height == 0 || width > kLargestSide || height > kLargestSide || packed.empty())
        return {};

    const std::size_t row = static_cast<std::size_t>(width) * kChannels;
    // Each row carries one filter byte before its pixels: a picture of 2 by 2 unpacks to (8 + 1) *
    // 2 = 18 bytes.
    std::vector<unsigned char> data((row + 1) * height);
    // Holds the room available on the way in and the bytes written on the way out. A stream that
    // ends early can still be Z_OK, hence the comparison of sizes.
    uLongf unpacked = static_cast<uLongf>(data.size());
    if (::uncompress(data.data(), &unpacked, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        unpacked != data.size())
        return {};
    if (!Unfilter(data, width, height))
        return {};

    auto bitmap = std::make_shared<Gdiplus::Bitmap>(static_cast<INT>(width), static_cast<INT>(height),
                                                    PixelFormat32bppARGB);
    if (bitmap->GetLastStatus() != Gdiplus::Ok)
        return {};
    Gdiplus::Rect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData locked {};
    if (bitmap->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &locked) != Gdiplus::Ok)
        return {};
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* source = data.data() + y * (row + 1) + 1;
        // Stride is signed and may include padding, so the row's address is computed from it as a
        // signed offset and not from the width.
        auto* target = static_cast<unsigned char*>(locked.Scan0) + static_cast<std::ptrdiff_t>(y) * locked.Stride;
        // GDI+ keeps the channels of a pixel as blue, green, red, alpha.
        for (std::uint32_t x = 0; x < width; ++x, source += kChannels, target += kChannels) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            target[3] = source[3];
        }
    }
    bitmap->UnlockBits(&locked);
    return bitmap;
}

std::shared_ptr<Gdiplus::Bitmap> SharedPngResource(UINT id, HMODULE module)
{
    // The pictures stay for the life of the process and are never freed:
    // GDI+ is shut down before a static's destructor would run.
    static std::mutex& lock = *new std::mutex;
    // Resource ids are unique only within one module, so the module is part of the key.
    static auto& pictures = *new std::map<std::pair<HMODULE, UINT>, std::shared_ptr<Gdiplus::Bitmap>>;
    const std::pair<HMODULE, UINT> key(module, id);
    // Held through the decoding as well, so two threads asking for the same new picture decode it
    // once.
    std::lock_guard<std::mutex> guard(lock);
    const auto found = pictures.find(key);
    if (found != pictures.end())
        return found->second;

    std::shared_ptr<Gdiplus::Bitmap> picture;
    if (HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG")) {
        const DWORD size = ::SizeofResource(module, resource);
        HGLOBAL loaded = size ? ::LoadResource(module, resource) : nullptr;
        if (const void* bytes = loaded ? ::LockResource(loaded) : nullptr)
            picture = DecodeRgbaPng(static_cast<const unsigned char*>(bytes), size);
        // Reached for a resource that exists but that the zlib path refused, such as a palette
        // picture.
        if (!picture)
            picture = LoadPngResource(id, module);
    }
    // A missing picture is not remembered; asking again costs one look-up.
    if (picture)
        pictures.emplace(key, picture);
    return picture;
}
