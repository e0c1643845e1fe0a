// The animated picture control with GIFs, a JPEG and a BMP made at test time:
// frame records, still pictures, truncated files and the animation thread.

#include "ui/toolkit/PictureEx.h"

#include "ControlHost.h"
#include "platform/UniqueHandle.h"
#include "platform/tests/DialogTestSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace MektoTest;
using ControlTest::Host;

CDialogTestApp theApp;
DialogEnvironment environment;

using Bytes = std::vector<BYTE>;

// GIF stores its numbers with the low byte first: 24 becomes 0x18, 0x00. Bits above the sixteenth
// are dropped.
void PutWord(Bytes& out, int value)
{
    out.push_back(static_cast<BYTE>(value & 0xFF));
    out.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
}

// Image data as 9-bit codes with a clear code often enough that the decoder's
// table never needs wider codes: a valid GIF stream without compression.
Bytes ImageData(int pixelCount, BYTE colour)
{
    // With 8-bit pixels, 256 is the clear code and 257 the end code. After a clear the decoder's
    // table grows from 258 by at most one entry per code, so 128 pixels keep it below 512, where
    // 10-bit codes would begin.
    std::vector<int> codes;
    for (int start = 0; start < pixelCount; start += 128) {
        codes.push_back(256);
        for (int i = start; i < pixelCount && i < start + 128; ++i)
            codes.push_back(colour);
    }
    codes.push_back(257);
    Bytes packed;
    unsigned bits = 0;
    int count = 0;
    for (int code : codes) {
        // Codes are packed from the lowest bit up. At most 7 bits are left over from the code
        // before, so no more than 16 are in use at a time.
        bits |= static_cast<unsigned>(code) << count;
        count += 9;
        while (count >= 8) {
            packed.push_back(static_cast<BYTE>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    // The remaining bits form a last byte, padded with zeros. A 24 x 16 frame has 384 pixels, 3
    // clear codes and the end code: 388 codes, 3492 bits, 437 bytes.
    if (count)
        packed.push_back(static_cast<BYTE>(bits & 0xFF));
    // The data starts with the minimum code size and goes on in blocks of at most 255 bytes, each
    // preceded by its length. The 437 bytes become blocks of 255 and 182, and a block of length 0
    // ends them.
    Bytes out {8};
    for (size_t start = 0; start < packed.size(); start += 255) {
        const size_t length = std::min<size_t>(255, packed.size() - start);
        out.push_back(static_cast<BYTE>(length));
        out.insert(out.end(), packed.begin() + static_cast<long>(start), packed.begin() + static_cast<long>(start + length));
    }
    out.push_back(0);
    return out;
}

struct GifFrame {
    // Position and size in pixels on the 24 x 16 logical screen.
    int left, top, width, height;
    int delay;     // -1: no graphic control extension
    int disposal;
    BYTE colour;   // palette index: 0 white, 1 red, 2 blue
};

// A GIF89a of 24 x 16 with a four-colour global table, a comment and the
// given frames.
Bytes MakeGif(const std::vector<GifFrame>& frames)
{
    Bytes out {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, 24);
    PutWord(out, 16);
    out.push_back(0xF1); // global table of 4 colours
    out.push_back(0);
    out.push_back(0);
    const BYTE palette[] = {255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0};
    out.insert(out.end(), std::begin(palette), std::end(palette));
    const BYTE comment[] = {0x21, 0xFE, 3, 'm', 'k', 't', 0};
    out.insert(out.end(), std::begin(comment), std::end(comment));
    for (const GifFrame& frame : frames) {
        // The control extension applies to the image that follows it, so it has to come before the
        // descriptor. Without it, the frame's disposal is not written either.
        if (frame.delay >= 0) {
            // The disposal method sits above the two lowest bits of the flag byte, so method 3 is
            // stored as 12.
            out.insert(out.end(), {0x21, 0xF9, 4, static_cast<BYTE>(frame.disposal << 2)});
            PutWord(out, frame.delay);
            out.insert(out.end(), {0, 0});
        }
        out.push_back(0x2C);
        PutWord(out, frame.left);
        PutWord(out, frame.top);
        PutWord(out, frame.width);
        PutWord(out, frame.height);
        out.push_back(0);
        const Bytes data = ImageData(frame.width * frame.height, frame.colour);
        out.insert(out.end(), data.begin(), data.end());
    }
    out.push_back(0x3B);
    return out;
}

// The first frame covers the whole screen and the others only a part, with a different offset,
// delay and disposal each, so that mixed-up fields show. Delays are in hundredths of a second.
const std::vector<GifFrame> kThreeFrames = {
    {0, 0, 24, 16, 0, 1, 0},
    {2, 3, 10, 8, 5, 2, 1},
    {4, 1, 12, 6, 1, 3, 2},
};

// The caller owns the returned block and has to free it. A movable block has no fixed address, so
// it is locked for the copy.
HGLOBAL ToGlobal(const Bytes& bytes)
{
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(::GlobalLock(block), bytes.data(), bytes.size());
    ::GlobalUnlock(block);
    return block;
}

BOOL LoadBytes(CPictureEx& picture, const Bytes& bytes)
{
    // The block is freed as soon as Load returns. The tests use the picture afterwards, so nothing
    // it keeps may point into this memory.
    HGLOBAL block = ToGlobal(bytes);
    const BOOL loaded = picture.Load(block, static_cast<DWORD>(bytes.size()));
    ::GlobalFree(block);
    return loaded;
}

// A picture of 40 x 20 pixels at 96 DPI encoded by GDI+.
Bytes Encoded(const wchar_t* mimeType)
{
    UINT count = 0;
    UINT size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    // The size is in bytes and covers more than the records: the strings they point to lie in the
    // same buffer, which therefore has to live as long as the records are read.
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, encoders);
    CLSID encoder {};
    for (UINT i = 0; i < count; ++i)
        if (!wcscmp(encoders[i].MimeType, mimeType))
            encoder = encoders[i].Clsid;
    Gdiplus::Bitmap bitmap(40, 20, PixelFormat24bppRGB);
    // Fixes the resolution in the file, so the expected size depends only on the DPI of the screen
    // that shows it.
    bitmap.SetResolution(96, 96);
    Gdiplus::Graphics(&bitmap).Clear(Gdiplus::Color(255, 0, 128, 0));
    IStream* stream = nullptr;
    ::CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    Bytes out;
    // When the encoder fails, out stays empty, and the caller's check for empty bytes reports it.
    if (bitmap.Save(stream, &encoder, nullptr) == Gdiplus::Ok) {
        STATSTG stat {};
        stream->Stat(&stat, STATFLAG_NONAME);
        out.resize(static_cast<size_t>(stat.cbSize.QuadPart));
        LARGE_INTEGER zero {};
        // Saving leaves the position at the end of the stream, so it goes back to the start before
        // the read.
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        ULONG read = 0;
        stream->Read(out.data(), static_cast<ULONG>(out.size()), &read);
    }
    stream->Release();
    return out;
}

class PictureHost {
public:
    // The control starts at 10 x 10 pixels, smaller than any picture used here, so a change of
    // size by Load is noticed.
    PictureHost() { EXPECT_TRUE(picture.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(10, 10, 20, 20), &host, 90)); }
    // Declared before the picture and so destroyed after it: the parent window outlives its child.
    Host host;
    CPictureEx picture;
};

TEST(PictureEx, ThreeFramesCarryPositionsDelaysAndDisposals)
{
    PictureHost setup;
    ASSERT_TRUE(LoadBytes(setup.picture, MakeGif(kThreeFrames)));
    EXPECT_TRUE(setup.picture.IsGif());
    const auto& frames = setup.picture.Frames();
    ASSERT_EQ(3u, frames.size());
    // The record keeps the delay as the file has it, even 0. The longer wait for short delays is
    // worked out separately by FrameWaitMilliseconds.
    EXPECT_EQ(0, frames[0].delay);
    EXPECT_EQ(1, frames[0].disposal);
    EXPECT_EQ(2, frames[1].left);
    EXPECT_EQ(3, frames[1].top);
    EXPECT_EQ(10, frames[1].width);
    EXPECT_EQ(8, frames[1].height);
    EXPECT_EQ(5, frames[1].delay);
    EXPECT_EQ(2, frames[1].disposal);
    EXPECT_EQ(3, frames[2].disposal);
    EXPECT_EQ(12, frames[2].width);
    for (const auto& frame : frames)
        EXPECT_NE(nullptr, frame.picture);
    CRect window;
    setup.picture.GetWindowRect(&window);
    EXPECT_EQ(CSize(24, 16), window.Size()) << "sized to the logical screen";
}

TEST(PictureEx, ShortDelaysWaitATenthOfASecond)
{
    // Delays are hundredths of a second, so 3 becomes 30 milliseconds. Values of 2 and below,
    // including the -1 of a frame without a delay, wait 100.
    EXPECT_EQ(100u, CPictureEx::FrameWaitMilliseconds(-1));
    EXPECT_EQ(100u, CPictureEx::FrameWaitMilliseconds(0));
    EXPECT_EQ(100u, CPictureEx::FrameWaitMilliseconds(1));
    EXPECT_EQ(100u, CPictureEx::FrameWaitMilliseconds(2));
    EXPECT_EQ(30u, CPictureEx::FrameWaitMilliseconds(3));
    EXPECT_EQ(50u, CPictureEx::FrameWaitMilliseconds(5));
}

TEST(PictureEx, ASingleImageIsAStillPictureWithoutAThread)
{
    PictureHost setup;
    ASSERT_TRUE(LoadBytes(setup.picture, MakeGif({{0, 0, 24, 16, -1, 0, 1}})));
    EXPECT_TRUE(setup.picture.Frames().empty());
    EXPECT_TRUE(setup.picture.Display());
    EXPECT_EQ(nullptr, setup.picture.AnimationThread());
    // The middle of the 24 x 16 picture has to be red, palette index 1, which shows that the image
    // was really drawn off screen.
    EXPECT_EQ(RGB(255, 0, 0), ::GetPixel(setup.picture.OffscreenDC(), 12, 8));
}

TEST(PictureEx, ATruncatedGifPlaysTheFramesBeforeTheCut)
{
    const Bytes whole = MakeGif(kThreeFrames);
    // Cut inside the third frame's image data: its descriptor is there, its
    // data runs past the end.
    const Bytes third = ImageData(12 * 6, 2);
    // The third frame's data is 87 bytes long. Taking away the trailer byte and half of the data,
    // 43 bytes, leaves 44, while the block's length byte still promises 84.
    Bytes cut(whole.begin(), whole.end() - 1 - static_cast<long>(third.size() / 2));
    PictureHost setup;
    ASSERT_TRUE(LoadBytes(setup.picture, cut));
    EXPECT_EQ(2u, setup.picture.Frames().size());

    // Cut inside a graphic control extension and inside the header: still no
    // step past the data.
    for (size_t length = 1; length < whole.size(); length += 7) {
        // This control has no window, so loading is also tried without one. Whether a cut file
        // loads does not matter here, only that no extra frames appear.
        CPictureEx probe;
        LoadBytes(probe, Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        EXPECT_LE(probe.Frames().size(), 3u);
    }
}

TEST(PictureEx, JpegAndBmpLoadAsStillPicturesSizedAtTheScreenDpi)
{
    HDC screen = ::GetDC(nullptr);
    const int dpiX = ::GetDeviceCaps(screen, LOGPIXELSX);
    const int dpiY = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    for (const wchar_t* type : {L"image/jpeg", L"image/bmp"}) {
        const Bytes bytes = Encoded(type);
        ASSERT_FALSE(bytes.empty());
        PictureHost setup;
        ASSERT_TRUE(LoadBytes(setup.picture, bytes));
        EXPECT_FALSE(setup.picture.IsGif());
        // 40 x 20 pixels at 96 DPI, as HIMETRIC and back at the screen's DPI.
        const int himetricWidth = ::MulDiv(40, 2540, 96);
        // At 96 DPI, 20 pixels are 529 HIMETRIC units and come back as 20; at 144 DPI they become
        // 30. Both conversions round, hence the tolerance of one pixel.
        const int himetricHeight = ::MulDiv(20, 2540, 96);
        EXPECT_NEAR(::MulDiv(himetricWidth, dpiX, 2540), setup.picture.PictureSize().cx, 1);
        EXPECT_NEAR(::MulDiv(himetricHeight, dpiY, 2540), setup.picture.PictureSize().cy, 1);
        EXPECT_TRUE(setup.picture.Display());
        EXPECT_EQ(nullptr, setup.picture.AnimationThread());
    }
}

TEST(PictureEx, DataThatIsNoPictureLeavesTheControlEmpty)
{
    PictureHost setup;
    EXPECT_FALSE(LoadBytes(setup.picture, Bytes {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}));
    EXPECT_FALSE(setup.picture.IsReady());
    EXPECT_FALSE(setup.picture.Display());
    // A proper header and trailer with no image between them: the signature alone does not make a
    // picture.
    EXPECT_FALSE(LoadBytes(setup.picture, Bytes {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}));
}

// Only a guard against a test that would wait for ever: no test relies on
// anything happening within it.
constexpr DWORD kSafetyMs = 20000;

// A handle of the test's own to the control's animation thread.
Base::UniqueHandle ThreadOf(const CPictureEx& picture)
{
    // The control closes its own handle when the animation ends. The duplicate stays valid, so a
    // test can still ask whether the thread has finished.
    HANDLE thread = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), picture.AnimationThread(), ::GetCurrentProcess(), &thread, 0, FALSE,
        DUPLICATE_SAME_ACCESS);
    return Base::UniqueHandle(thread);
}

TEST(PictureEx, DestroyingTheControlEndsTheAnimationFirst)
{
    PictureHost setup;
    ASSERT_TRUE(LoadBytes(setup.picture, MakeGif(kThreeFrames)));
    // A manual-reset event stays set, so it does not matter whether the thread draws before or
    // after the test starts to wait.
    const Base::UniqueHandle drawing(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Set before Display, because Display starts the thread that calls it.
    setup.picture.SeamsForTesting().insideFrameDrawing = [&] { ::SetEvent(drawing.get()); };
    EXPECT_FALSE(setup.picture.Display()) << "an animation reports no still picture";
    ASSERT_NE(nullptr, setup.picture.AnimationThread());
    const Base::UniqueHandle thread = ThreadOf(setup.picture);
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(drawing.get(), kSafetyMs))
        << "the thread draws its frames";
    EXPECT_TRUE(setup.picture.IsAnimating());
    setup.picture.DestroyWindow();
    // The zero timeout only looks and does not wait: the thread has to be finished by the time
    // DestroyWindow returns.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(thread.get(), 0))
        << "the thread ended before the window was gone";
    EXPECT_EQ(nullptr, setup.picture.AnimationThread());
    EXPECT_FALSE(setup.picture.IsAnimating());
}

TEST(PictureEx, WhatTheAnimationDrawsWithStaysUntilItsThreadHasEnded)
{
    // A frame that draws for longer than the stop's limit: the thread is held
    // inside its first frame's drawing, and the limit passes at once.
    PictureHost setup;
    ASSERT_TRUE(LoadBytes(setup.picture, MakeGif(kThreeFrames)));
    const Base::UniqueHandle drawing(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const Base::UniqueHandle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto& seams = setup.picture.SeamsForTesting();
    // With no time to wait, DestroyWindow gives up on the held thread at once, and the test need
    // not sit through the normal limit.
    seams.stopWaitMilliseconds = 0;
    seams.insideFrameDrawing = [&] {
        ::SetEvent(drawing.get());
        ::WaitForSingleObject(release.get(), INFINITE);
    };
    struct Seen {
        size_t frames = 0;
        DWORD surface = 0;
    } atTheWait;
    bool waited = false;
    // Called when Unload is about to wait for the thread. It notes what still exists before it
    // lets the thread go; without the release, the thread would stay in its drawing and the wait
    // would not end.
    seams.beforeWaitingForTheThread = [&] {
        waited = true;
        atTheWait = {setup.picture.Frames().size(), ::GetObjectType(setup.picture.OffscreenDC())};
        ::SetEvent(release.get());
    };
    setup.picture.Display();
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(drawing.get(), kSafetyMs));
    const Base::UniqueHandle thread = ThreadOf(setup.picture);

    setup.picture.DestroyWindow();
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), ::WaitForSingleObject(thread.get(), 0)) << "still held";
    EXPECT_NE(nullptr, setup.picture.AnimationThread()) << "a stop past its limit keeps the thread to wait for";
    EXPECT_EQ(3u, setup.picture.Frames().size());
    // The object type is a live query, so it shows that the memory DC itself still exists and not
    // just that its handle is stored.
    EXPECT_EQ(static_cast<DWORD>(OBJ_MEMDC), ::GetObjectType(setup.picture.OffscreenDC()));

    setup.picture.Unload();
    EXPECT_TRUE(waited) << "the free waits for the thread";
    EXPECT_EQ(3u, atTheWait.frames);
    EXPECT_EQ(static_cast<DWORD>(OBJ_MEMDC), atTheWait.surface);
    // Looks without waiting, so the thread must have ended before Unload returned.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(thread.get(), 0))
        << "the frames and the surface went only after the thread had ended";
    EXPECT_TRUE(setup.picture.Frames().empty());
    EXPECT_EQ(nullptr, setup.picture.OffscreenDC());
    EXPECT_EQ(nullptr, setup.picture.AnimationThread());

    // A stop that did not wait leaves the thread held: let it go before the
    // events it waits on are closed.
    ::SetEvent(release.get());
    ::WaitForSingleObject(thread.get(), kSafetyMs);
}

TEST(PictureEx, TheProgramsAnimationLoadsFromTheResources)
{
    PictureHost setup;
    ASSERT_TRUE(setup.picture.LoadGifResource());
    // Frame count and size are those of the animation in the program's resources, so replacing it
    // means changing both numbers.
    EXPECT_EQ(4u, setup.picture.Frames().size());
    EXPECT_EQ(CSize(576, 309), CSize(setup.picture.PictureSize())) << "the help dialog's picture control at 96 DPI";
}

} // namespace
