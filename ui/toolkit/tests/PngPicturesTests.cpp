// The program's own PNG decoder against GDI+ (Wine's imaging components,
// which use libpng): the program's pictures and a made picture with every
// row filter give the same pixels; other kinds and damaged data are refused;
// the shared pictures are decoded once and fall back to GDI+.

#include "ui/toolkit/PngPictures.h"

#include "ToolkitTestIds.h"
#include "platform/PngResource.h"
#include "platform/tests/DialogTestSetup.h"

#include <gtest/gtest.h>
#include <shlwapi.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;

// Builds small PNG files in memory and checks what DecodeRgbaPng and SharedPngResource make of
// them and of the PNG resources in the test executable. MakePng wraps raw rows in chunks through
// PutChunk, and EveryFilterRows supplies the rows. ExpectSameAsGdiplus decodes the same bytes both
// ways and compares size, format and the ARGB pixels that Pixels reads out. The refusal test
// starts from a picture known to decode and spoils one aspect at a time.
CDialogTestApp theApp;
DialogEnvironment environment;

using Bytes = std::vector<unsigned char>;

// Most significant byte first, as PNG stores its integers: 3 becomes 00 00 00 03.
void PutBigEndian(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// Appends length, type, body and checksum. The type must have at least four characters, since
// exactly four are read.
void PutChunk(Bytes& out, const char* type, const Bytes& body)
{
    // The length counts the body alone, while the checksum below covers the type and the body
    // together.
    PutBigEndian(out, static_cast<std::uint32_t>(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBigEndian(out, static_cast<std::uint32_t>(::crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG of the rows as given (each with its filter byte first).
Bytes MakePng(std::uint32_t width, std::uint32_t height, unsigned char depth, unsigned char colour,
              unsigned char interlace, const Bytes& rows)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    // The header body must be 13 bytes: two 4-byte sizes and these five. The two zeros are the
    // compression and filter methods.
    header.insert(header.end(), {depth, colour, 0, 0, interlace});
    PutChunk(png, "IHDR", header);
    // compressBound gives the worst-case size for the buffer; compress then overwrites size with
    // the real length, and the resize drops the unused tail so that it does not end up in the IDAT
    // chunk.
    uLongf size = ::compressBound(static_cast<uLong>(rows.size()));
    Bytes packed(size);
    ::compress(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
    packed.resize(size);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

// Five rows of three RGBA pixels, row n filtered with filter n; the bytes
// after the filter are arbitrary, so the decoders must agree on the result.
Bytes EveryFilterRows()
{
    Bytes rows;
    // A fixed start value gives the same bytes on every run, so a failure can be repeated. The
    // unsigned arithmetic wraps without undefined behaviour.
    std::uint32_t state = 12345;
    // Each row is 1 + 3 * 4 = 13 bytes, so the five rows make 65.
    for (unsigned char filter = 0; filter < 5; ++filter) {
        rows.push_back(filter);
        for (int byte = 0; byte < 12; ++byte) {
            state = state * 1103515245u + 12345u;
            rows.push_back(static_cast<unsigned char>(state >> 16));
        }
    }
    return rows;
}

// The pixels as 32bppARGB, row after row; empty for no bitmap.
std::vector<std::uint32_t> Pixels(Gdiplus::Bitmap* bitmap)
{
    std::vector<std::uint32_t> pixels;
    if (!bitmap)
        return pixels;
    Gdiplus::Rect all(0, 0, static_cast<INT>(bitmap->GetWidth()), static_cast<INT>(bitmap->GetHeight()));
    Gdiplus::BitmapData data {};
    if (bitmap->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return pixels;
    for (UINT y = 0; y < data.Height; ++y) {
        // Stride is in bytes and can be negative for a bottom-up bitmap, so the offset is computed
        // as a signed value. Copying row by row also leaves out any padding.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const unsigned char*>(data.Scan0) +
                                                                  static_cast<std::ptrdiff_t>(y) * data.Stride);
        pixels.insert(pixels.end(), row, row + data.Width);
    }
    bitmap->UnlockBits(&data);
    return pixels;
}

std::unique_ptr<Gdiplus::Bitmap> GdiplusDecode(const unsigned char* bytes, std::size_t size)
{
    IStream* stream = ::SHCreateMemStream(bytes, static_cast<UINT>(size));
    if (!stream)
        return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> bitmap(new Gdiplus::Bitmap(stream));
    // The bitmap holds its own reference to the stream, so this one can be given up whether or not
    // decoding succeeded.
    stream->Release();
    return bitmap->GetLastStatus() == Gdiplus::Ok ? std::move(bitmap) : nullptr;
}

void ExpectSameAsGdiplus(const unsigned char* bytes, std::size_t size)
{
    const std::shared_ptr<Gdiplus::Bitmap> ours = DecodeRgbaPng(bytes, size);
    const std::unique_ptr<Gdiplus::Bitmap> theirs = GdiplusDecode(bytes, size);
    // A failed ASSERT leaves just this helper, so the caller's loop still goes on to the next
    // picture.
    ASSERT_NE(nullptr, ours);
    ASSERT_NE(nullptr, theirs);
    EXPECT_EQ(theirs->GetWidth(), ours->GetWidth());
    EXPECT_EQ(theirs->GetHeight(), ours->GetHeight());
    EXPECT_EQ(theirs->GetPixelFormat(), ours->GetPixelFormat());
    EXPECT_TRUE(Pixels(theirs.get()) == Pixels(ours.get()));
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list)
{
    // A resource name is either a small integer stored in the pointer or a real string; strings
    // are skipped because the tests look pictures up by number.
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<UINT>*>(list)->push_back(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
    // Returning FALSE would stop the enumeration after the first name.
    return TRUE;
}

TEST(PngPictures, TheProgramsPicturesAndEveryRowFilterDecodeAsGdiplusDecodesThem)
{
    const Bytes made = MakePng(3, 5, 8, 6, 0, EveryFilterRows());
    {
        SCOPED_TRACE("every filter");
        ExpectSameAsGdiplus(made.data(), made.size());
    }
    const HMODULE module = ::GetModuleHandleW(nullptr);
    std::vector<UINT> ids;
    ::EnumResourceNamesW(module, L"PNG", CollectName, reinterpret_cast<LONG_PTR>(&ids));
    // The task window's headers, its banner label and its result buttons at least.
    ASSERT_GT(ids.size(), 40u);
    for (const UINT id : ids) {
        // This picture is not of the kind DecodeRgbaPng accepts; the shared picture test covers
        // it.
        if (id == IDP_TB_PALETTE)
            continue;
        SCOPED_TRACE(id);
        HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
        const auto* bytes = static_cast<const unsigned char*>(::LockResource(::LoadResource(module, resource)));
        ExpectSameAsGdiplus(bytes, ::SizeofResource(module, resource));
    }
}

TEST(PngPictures, OtherKindsAndDamagedDataAreRefused)
{
    const Bytes rows = EveryFilterRows();
    const Bytes good = MakePng(3, 5, 8, 6, 0, rows);
    Bytes unknownFilter = rows;
    // With 13 bytes a row, index 13 is the filter byte of the second row; valid filters are 0 to
    // 4.
    unknownFilter[13] = 5;
    // The last 20 bytes are the stream's 4-byte Adler-32, the 4-byte chunk checksum and the
    // 12-byte IEND chunk, so the cut falls right after the compressed data.
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 20));
    Bytes flipped = good;
    flipped[good.size() - 20] ^= 0x55; // inside the stream's checksum
    const std::string text = "not a picture at all, just some words of text";
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The RGB case is 4 pixels wide so that 4 * 3 = 12 bytes matches the RGBA row length and the
    // colour type alone is wrong. For the row count cases, height 6 needs 78 bytes and height 4
    // needs 52, against the 65 supplied.
    const Case cases[] = {
        {"palette", MakePng(3, 5, 8, 3, 0, rows)},
        {"16 bits", MakePng(3, 5, 16, 6, 0, rows)},
        {"RGB without alpha", MakePng(4, 5, 8, 2, 0, rows)},
        {"interlaced", MakePng(3, 5, 8, 6, 1, rows)},
        {"unknown filter", MakePng(3, 5, 8, 6, 0, unknownFilter)},
        {"a row too few", MakePng(3, 6, 8, 6, 0, rows)},
        {"a row too many", MakePng(3, 4, 8, 6, 0, rows)},
        {"cut short", cut},
        {"stream damaged", flipped},
        {"no PNG", Bytes(text.begin(), text.end())},
    };
    // The unspoilt picture must decode first, or the refusals below would prove nothing.
    ASSERT_NE(nullptr, DecodeRgbaPng(good.data(), good.size()));
    for (const Case& entry : cases) {
        EXPECT_EQ(nullptr, DecodeRgbaPng(entry.bytes.data(), entry.bytes.size())) << entry.name;
    }
    EXPECT_EQ(nullptr, DecodeRgbaPng(nullptr, 0));
}

TEST(PngPictures, ASharedPictureIsDecodedOnceAndOtherKindsGoThroughGdiplus)
{
    const HMODULE module = ::GetModuleHandleW(nullptr);
    std::vector<UINT> ids;
    ::EnumResourceNamesW(module, L"PNG", CollectName, reinterpret_cast<LONG_PTR>(&ids));
    ASSERT_FALSE(ids.empty());
    // Takes a picture other than the palette one, from whichever end of the list is free of it.
    const UINT program = ids.front() == IDP_TB_PALETTE ? ids.back() : ids.front();
    const std::shared_ptr<Gdiplus::Bitmap> first = SharedPngResource(program, module);
    ASSERT_NE(nullptr, first);
    // Comparing addresses shows that the same object comes back. Holding first keeps it alive, so
    // its address cannot be reused by a second decode.
    EXPECT_EQ(first.get(), SharedPngResource(program, module).get());

    const std::shared_ptr<Gdiplus::Bitmap> palette = SharedPngResource(IDP_TB_PALETTE, module);
    ASSERT_NE(nullptr, palette);
    EXPECT_EQ(palette.get(), SharedPngResource(IDP_TB_PALETTE, module).get());
    const std::shared_ptr<Gdiplus::Bitmap> direct = LoadPngResource(IDP_TB_PALETTE, module);
    ASSERT_NE(nullptr, direct);
    EXPECT_EQ(3u, palette->GetWidth());
    // The fallback must give the same pixels as loading the resource directly through
    // LoadPngResource.
    EXPECT_TRUE(Pixels(direct.get()) == Pixels(palette.get()));

    // An id without a picture gives null.
    EXPECT_EQ(nullptr, SharedPngResource(65000, module));
}

} // namespace
