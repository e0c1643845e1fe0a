/*
 * Shows a still picture or an animated GIF in a static control by way of an off-screen bitmap.
 * Load reads the bytes, walks the GIF blocks twice (once to count, once to cut each frame into a
 * small GIF of its own that OLE can decode), then prepares the bitmap. Display draws a still at
 * once, or starts a thread that draws frame after frame and invalidates the window; OnPaint only
 * copies the bitmap. The thread uses the frames and the bitmap, so Unload waits for its end before
 * releasing them, and loading begins with Unload.
 */
#include "ui/toolkit/PictureEx.h"

#include "resources/ImageIds.h"

#include <process.h>

#include <cstring>

namespace {

constexpr size_t kHeaderSize = 13; // signature and logical screen descriptor

// GIF words are stored low byte first: the bytes 0x40 0x01 give 64 + 256 = 320.
int ReadWord(const BYTE* bytes)
{
    return bytes[0] | (bytes[1] << 8);
}

// A movable global block holding a copy of the bytes; null when none is made.
HGLOBAL CopyToGlobal(const void* bytes, size_t size)
{
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return nullptr;
    void* target = ::GlobalLock(block);
    if (!target) {
        ::GlobalFree(block);
        return nullptr;
    }
    // The caller owns the returned block until it hands it to a stream or frees it.
    std::memcpy(target, bytes, size);
    ::GlobalUnlock(block);
    return block;
}

// The top bit says whether a table is present and the low three bits give its size, at three bytes
// a colour: 0xF7 gives 3 * 256 = 768 bytes, 0x70 gives 0.
size_t ColourTableSize(BYTE packed)
{
    return (packed & 0x80) ? 3u * (1u << ((packed & 7) + 1)) : 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CPictureEx, CStatic)
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CPictureEx::CPictureEx() : m_stopEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CPictureEx::~CPictureEx()
{
    // The event is closed after this, because a running animation thread waits on it.
    Unload();
    if (m_stopEvent)
        ::CloseHandle(m_stopEvent);
}

// GIF delays are in hundredths of a second: 5 gives 50 ms. Delays of 0 to 2 give 100 ms, so a GIF
// that names no delay does not spin.
DWORD CPictureEx::FrameWaitMilliseconds(int delay)
{
    return delay > 2 ? static_cast<DWORD>(delay) * 10 : 100;
}

// ---------------------------------------------------------------- the GIF block walker

CPictureEx::BlockType CPictureEx::TypeAt(size_t offset) const
{
    // Reading past the end, or after Load has let go of the data, yields Unrecognised, which ends
    // each walk over the blocks.
    if (!m_data || offset >= m_dataSize)
        return BlockType::Unrecognised;
    switch (m_data[offset]) {
    case 0x21:
        if (offset + 1 >= m_dataSize)
            return BlockType::Unrecognised;
        switch (m_data[offset + 1]) {
        case 0x01:
            return BlockType::PlainText;
        case 0xF9:
            return BlockType::GraphicControl;
        case 0xFE:
            return BlockType::Comment;
        case 0xFF:
            return BlockType::Application;
        default:
            return BlockType::Unrecognised;
        }
    case 0x2C:
        return BlockType::Image;
    case 0x3B:
        return BlockType::Trailer;
    default:
        return BlockType::Unrecognised;
    }
}

// Adds up a chain of data sub-blocks, each a length byte and that many bytes, including the zero
// byte that ends it. The bytes 02 xx xx 00 give 3 + 1 = 4. A complete chain is at least 1 long, so
// 0 is free to mean that the data ends before the terminator.
size_t CPictureEx::SubBlocksLength(size_t offset) const
{
    size_t total = 0;
    for (;;) {
        if (offset + total >= m_dataSize)
            return 0;
        const size_t length = m_data[offset + total];
        total += length + 1;
        if (length == 0)
            return total;
    }
}

// Returns the full length of the block at the offset, or 0 when it is unknown or does not fit in
// the data. Callers must stop on 0, as adding it to the offset would leave them on the same block
// for ever.
size_t CPictureEx::BlockLength(size_t offset) const
{
    const auto withSubBlocks = [this, offset](size_t fixed) -> size_t {
        const size_t subBlocks = SubBlocksLength(offset + fixed);
        return subBlocks ? fixed + subBlocks : 0;
    };
    size_t length = 0;
    switch (TypeAt(offset)) {
    case BlockType::Application:
        // 14 is the introducer, the label, a size byte and the 11 bytes of application identifier
        // and code; the sub-blocks follow.
        length = withSubBlocks(14);
        break;
    case BlockType::Comment:
        length = withSubBlocks(2);
        break;
    case BlockType::GraphicControl:
        length = 8;
        break;
    case BlockType::PlainText:
        length = withSubBlocks(15);
        break;
    case BlockType::Image:
        // The packed byte at offset 9 must lie inside the data before it is read below.
        if (offset + 10 > m_dataSize)
            return 0;
        // 11 is the separator, eight bytes of position and size, the packed byte and the code size
        // byte; a local colour table lies before that last one. A packed byte of 0x81 adds 12, so
        // the sub-blocks begin at 23.
        length = withSubBlocks(11 + ColourTableSize(m_data[offset + 9]));
        break;
    case BlockType::Trailer:
        length = 1;
        break;
    case BlockType::Unrecognised:
        return 0;
    }
    // The fixed-size blocks have not been checked against the end of the data until here.
    if (length == 0 || offset + length > m_dataSize)
        return 0;
    return length;
}

// Moves the parse offset past one image or plain text block with the extensions before it, and
// returns FALSE when there is no further complete one. The offset may have moved even on failure,
// so Load sets it back before it cuts frames.
BOOL CPictureEx::SkipGraphicBlock()
{
    const auto skipExtensions = [this] {
        for (;;) {
            const BlockType type = TypeAt(m_parseOffset);
            if (type != BlockType::Application && type != BlockType::Comment)
                return TRUE;
            const size_t length = BlockLength(m_parseOffset);
            if (!length)
                return FALSE;
            m_parseOffset += length;
        }
    };
    if (!skipExtensions())
        return FALSE;
    // A graphic control block is optional and belongs to the block that follows, with other
    // extensions allowed in between.
    if (TypeAt(m_parseOffset) == BlockType::GraphicControl) {
        const size_t length = BlockLength(m_parseOffset);
        if (!length)
            return FALSE;
        m_parseOffset += length;
        if (!skipExtensions())
            return FALSE;
    }
    const BlockType type = TypeAt(m_parseOffset);
    if (type != BlockType::Image && type != BlockType::PlainText)
        return FALSE;
    const size_t length = BlockLength(m_parseOffset);
    if (!length)
        return FALSE;
    m_parseOffset += length;
    return TRUE;
}

// Builds a complete one-frame GIF from the next image and fills in its place, delay and disposal.
// The caller owns the returned block; null means the end, damaged data or no memory. The parse
// offset is left after the image, ready for the next call.
HGLOBAL CPictureEx::CutNextFrame(Frame& frame, size_t& frameSize)
{
    for (;;) {
        // Extensions before the frame belong to no frame.
        BlockType type = TypeAt(m_parseOffset);
        while (type == BlockType::Application || type == BlockType::Comment) {
            const size_t length = BlockLength(m_parseOffset);
            if (!length)
                return nullptr;
            m_parseOffset += length;
            type = TypeAt(m_parseOffset);
        }
        if (type == BlockType::Unrecognised || type == BlockType::Trailer)
            return nullptr;

        // The copy starts at the graphic control block when there is one, so that the frame keeps
        // its transparency.
        const size_t start = m_parseOffset;
        size_t offset = start;
        frame = Frame {};
        if (type == BlockType::GraphicControl) {
            if (!BlockLength(offset))
                return nullptr;
            frame.delay = ReadWord(m_data + offset + 4);
            // Disposal is held in bits 2 to 4: a packed byte of 0x09 gives 2, and 0x0D gives 3.
            frame.disposal = (m_data[offset + 3] >> 2) & 7;
            offset += 8;
            for (type = TypeAt(offset); type == BlockType::Application || type == BlockType::Comment;
                 type = TypeAt(offset)) {
                const size_t length = BlockLength(offset);
                if (!length)
                    return nullptr;
                offset += length;
            }
        }
        if (type == BlockType::PlainText) {
            // Text is not drawn: skip it with its extension.
            const size_t length = BlockLength(offset);
            if (!length)
                return nullptr;
            m_parseOffset = offset + length;
            continue;
        }
        if (type != BlockType::Image)
            return nullptr;
        // Every block is checked against the end of the data: a frame cut
        // short by a truncated file is no frame.
        const size_t imageLength = BlockLength(offset);
        if (!imageLength)
            return nullptr;
        frame.left = ReadWord(m_data + offset + 1);
        frame.top = ReadWord(m_data + offset + 3);
        frame.width = ReadWord(m_data + offset + 5);
        frame.height = ReadWord(m_data + offset + 7);
        const size_t end = offset + imageLength;
        m_parseOffset = end;

        const size_t header = kHeaderSize + m_globalTableSize;
        // The file header with the global colour table, the frame's blocks and one trailer byte: a
        // 768-byte table and 500 bytes of blocks make 781 + 500 + 1 = 1282.
        frameSize = header + (end - start) + 1;
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, frameSize);
        if (!block)
            return nullptr;
        auto* bytes = static_cast<BYTE*>(::GlobalLock(block));
        if (!bytes) {
            ::GlobalFree(block);
            return nullptr;
        }
        std::memcpy(bytes, m_data, header);
        std::memcpy(bytes + header, m_data + start, end - start);
        bytes[frameSize - 1] = 0x3B;
        ::GlobalUnlock(block);
        return block;
    }
}

// ---------------------------------------------------------------- loading

BOOL CPictureEx::LoadStill(const BYTE* bytes, DWORD size, BOOL convertSize)
{
    HGLOBAL copy = CopyToGlobal(bytes, size);
    if (!copy)
        return FALSE;
    IStream* stream = nullptr;
    // With TRUE the stream owns the copy and frees it when released, so the copy is freed by hand
    // only when no stream was made.
    if (FAILED(::CreateStreamOnHGlobal(copy, TRUE, &stream))) {
        ::GlobalFree(copy);
        return FALSE;
    }
    const HRESULT loaded
        = ::OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture, reinterpret_cast<void**>(&m_picture));
    stream->Release();
    if (FAILED(loaded) || !m_picture) {
        m_picture = nullptr;
        return FALSE;
    }
    // Only non-GIF pictures are measured here; a GIF has its pixel size from the screen
    // descriptor.
    if (convertSize) {
        OLE_XSIZE_HIMETRIC width = 0;
        OLE_YSIZE_HIMETRIC height = 0;
        m_picture->get_Width(&width);
        m_picture->get_Height(&height);
        HDC dc = ::GetDC(m_hWnd);
        // OLE measures in hundredths of a millimetre, 2540 to the inch: a width of 1000 at 96 dpi
        // becomes 38 pixels.
        m_pictureWidth = ::MulDiv(width, ::GetDeviceCaps(dc, LOGPIXELSX), 2540);
        m_pictureHeight = ::MulDiv(height, ::GetDeviceCaps(dc, LOGPIXELSY), 2540);
        ::ReleaseDC(m_hWnd, dc);
    }
    return TRUE;
}

BOOL CPictureEx::PrepareOffscreen(int width, int height)
{
    if (width <= 0 || height <= 0)
        return FALSE;
    // The control takes the size of the picture; SWP_NOMOVE keeps its position despite the zeros.
    if (m_hWnd)
        SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HDC dc = ::GetDC(m_hWnd);
    m_offscreenDC = ::CreateCompatibleDC(dc);
    m_offscreenBitmap = m_offscreenDC ? ::CreateCompatibleBitmap(dc, width, height) : nullptr;
    ::ReleaseDC(m_hWnd, dc);
    if (!m_offscreenBitmap)
        return FALSE;
    // The bitmap that came with the DC is kept, to be selected back before ours is deleted.
    m_offscreenReplaced = ::SelectObject(m_offscreenDC, m_offscreenBitmap);
    m_backgroundColor = ::GetSysColor(COLOR_BTNFACE);
    const RECT all {0, 0, width, height};
    ::FillRect(m_offscreenDC, &all, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1)));
    m_ready = TRUE;
    return TRUE;
}

// Replaces whatever is loaded and returns FALSE with the control emptied when nothing usable is
// found. The block stays the caller's: it is locked only during the call, and the pictures are
// read from copies.
BOOL CPictureEx::Load(HGLOBAL data, DWORD size)
{
    Unload();
    const auto* bytes = static_cast<const BYTE*>(data ? ::GlobalLock(data) : nullptr);
    if (!bytes)
        return FALSE;
    m_data = bytes;
    m_dataSize = size;
    BOOL loaded = FALSE;
    // The size is tested first so that the comparison does not read beyond a very short block.
    const bool gif = size >= 6
        && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0);
    if (!gif) {
        loaded = LoadStill(bytes, size, TRUE) && PrepareOffscreen(m_pictureWidth, m_pictureHeight);
    } else if (size >= kHeaderSize) {
        m_isGif = TRUE;
        m_pictureWidth = ReadWord(bytes + 6);
        m_pictureHeight = ReadWord(bytes + 8);
        m_globalTableSize = ColourTableSize(bytes[10]);
        m_parseOffset = kHeaderSize + m_globalTableSize;
        int count = 0;
        // This first pass only counts, to choose between a still and an animation.
        while (SkipGraphicBlock())
            ++count;
        if (count == 1) {
            loaded = LoadStill(bytes, size, FALSE);
        } else if (count > 1) {
            m_parseOffset = kHeaderSize + m_globalTableSize;
            Frame frame;
            size_t frameSize = 0;
            while (HGLOBAL block = CutNextFrame(frame, frameSize)) {
                IStream* stream = nullptr;
                if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream))) {
                    ::GlobalFree(block);
                    // A frame that gets no stream or cannot be decoded is left out, and the rest
                    // still play.
                    continue;
                }
                if (SUCCEEDED(::OleLoadPicture(stream, static_cast<LONG>(frameSize), FALSE, IID_IPicture,
                        reinterpret_cast<void**>(&frame.picture)))
                    && frame.picture)
                    m_frames.push_back(frame);
                // Releasing the stream also frees the cut block. The picture's reference has
                // passed to m_frames, which Unload releases.
                stream->Release();
            }
            loaded = !m_frames.empty();
        }
        if (loaded)
            loaded = PrepareOffscreen(m_pictureWidth, m_pictureHeight);
    }
    m_data = nullptr;
    ::GlobalUnlock(data);
    // Clears what a failed load left behind, such as decoded frames without an off-screen bitmap.
    if (!loaded)
        Unload();
    return loaded;
}

BOOL CPictureEx::LoadGifResource()
{
    HMODULE module = AfxGetResourceHandle();
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(IDR_ANIMATION_GIF), L"GIF");
    const DWORD size = resource ? ::SizeofResource(module, resource) : 0;
    HGLOBAL loaded = size ? ::LoadResource(module, resource) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes)
        return FALSE;
    // Load needs a global memory block it can lock, which a resource handle is not, so the bytes
    // are copied first.
    HGLOBAL copy = CopyToGlobal(bytes, size);
    if (!copy)
        return FALSE;
    const BOOL result = Load(copy, size);
    ::GlobalFree(copy);
    return result;
}

// ---------------------------------------------------------------- playing

BOOL CPictureEx::RenderPicture(IPicture* picture, int left, int top, int width, int height)
{
    OLE_XSIZE_HIMETRIC sourceWidth = 0;
    OLE_YSIZE_HIMETRIC sourceHeight = 0;
    picture->get_Width(&sourceWidth);
    picture->get_Height(&sourceHeight);
    // OLE's vertical axis points up, so the source starts at its full height and runs by a
    // negative height; otherwise the picture would come out upside down.
    return SUCCEEDED(picture->Render(m_offscreenDC, left, top, width, height, 0, sourceHeight, sourceWidth,
        -sourceHeight, nullptr));
}

// Returns TRUE only for a still that was drawn. An animation returns FALSE even when its thread
// has been started, so the result does not tell whether it plays.
BOOL CPictureEx::Display()
{
    if (!m_ready)
        return FALSE;
    if (m_isGif && m_frames.size() > 1) {
        // One thread at most draws on the off-screen DC; this also holds for one that outlasted
        // the time limit in Stop.
        if (m_thread)
            return FALSE;
        // The first frame is in the picture before the control is first
        // painted: the thread draws it again only after it has started,
        // which can be well after the window shows.
        const Frame& first = m_frames[m_currentFrame];
        if (first.picture && RenderPicture(first.picture, first.left, first.top, first.width, first.height) && m_hWnd)
            Invalidate(FALSE);
        // The thread is created suspended so that its handle is stored before it runs.
        m_thread = reinterpret_cast<HANDLE>(
            ::_beginthreadex(nullptr, 0, &CPictureEx::AnimationThreadProc, this, CREATE_SUSPENDED, nullptr));
        if (m_thread)
            ::ResumeThread(m_thread);
        return FALSE;
    }
    if (!m_picture || !RenderPicture(m_picture, 0, 0, m_pictureWidth, m_pictureHeight))
        return FALSE;
    if (m_hWnd)
        Invalidate(FALSE);
    return TRUE;
}

unsigned __stdcall CPictureEx::AnimationThreadProc(void* control)
{
    static_cast<CPictureEx*>(control)->Animate();
    return 0;
}

void CPictureEx::FillOffscreen(const RECT& rect)
{
    HBRUSH brush = ::CreateSolidBrush(m_backgroundColor);
    ::FillRect(m_offscreenDC, &rect, brush);
    ::DeleteObject(brush);
}

// Clears up after a frame before the next is drawn: 2 fills its area with the background, 3 puts
// back what was there before it. Other values leave the frame in place.
void CPictureEx::ApplyDisposal(const Frame& frame)
{
    if (frame.disposal == 2) {
        const RECT area {frame.left, frame.top, frame.left + frame.width, frame.top + frame.height};
        FillOffscreen(area);
    } else if (frame.disposal == 3 && m_saveDC) {
        ::BitBlt(m_offscreenDC, frame.left, frame.top, frame.width, frame.height, m_saveDC, 0, 0, SRCCOPY);
        ::SelectObject(m_saveDC, m_saveReplaced);
        ::DeleteObject(m_saveBitmap);
        ::DeleteDC(m_saveDC);
        // A null DC tells Animate to save afresh for the next frame that asks to be undone.
        m_saveDC = nullptr;
        m_saveBitmap = nullptr;
        m_saveReplaced = nullptr;
    }
}

// Runs on the animation thread until a stop is requested. The current frame index outlives the
// thread, so playing after a Stop goes on from the same frame.
void CPictureEx::Animate()
{
    m_running = TRUE;
    // The current frame is already in the bitmap, drawn by Display, so its disposal is due before
    // the loop draws it again.
    if (m_currentFrame < m_frames.size())
        ApplyDisposal(m_frames[m_currentFrame]);
    while (!m_stopRequested && !m_frames.empty()) {
        const Frame& frame = m_frames[m_currentFrame];
        if (frame.picture) {
            // The area under the frame must be saved before the frame is drawn over it.
            if (frame.disposal == 3 && !m_saveDC) {
                m_saveDC = ::CreateCompatibleDC(m_offscreenDC);
                m_saveBitmap = ::CreateCompatibleBitmap(m_offscreenDC, frame.width, frame.height);
                m_saveReplaced = ::SelectObject(m_saveDC, m_saveBitmap);
                ::BitBlt(m_saveDC, 0, 0, frame.width, frame.height, m_offscreenDC, frame.left, frame.top, SRCCOPY);
            }
            if (m_seams.insideFrameDrawing)
                m_seams.insideFrameDrawing();
            if (RenderPicture(frame.picture, frame.left, frame.top, frame.width, frame.height) && m_hWnd)
                ::InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        if (m_stopRequested)
            break;
        ::WaitForSingleObject(m_stopEvent, FrameWaitMilliseconds(frame.delay));
        // A stop during the wait leaves the frame and its disposal undone, for the next start to
        // deal with.
        if (m_stopRequested)
            break;
        ApplyDisposal(frame);
        if (++m_currentFrame >= m_frames.size()) {
            // Each round starts on a cleared background, so nothing from the last frame shows
            // through the first.
            m_currentFrame = 0;
            const RECT all {0, 0, m_pictureWidth, m_pictureHeight};
            FillOffscreen(all);
        }
    }
    m_running = FALSE;
}

// Returns true when no thread is left, closing its handle. On a time-out it returns false and
// keeps the handle, so the wait can be repeated, as Unload does after Stop.
bool CPictureEx::WaitForAnimationEnd(DWORD milliseconds)
{
    if (!m_thread)
        return true;
    if (::WaitForSingleObject(m_thread, milliseconds) == WAIT_TIMEOUT)
        return false;
    ::CloseHandle(m_thread);
    m_thread = nullptr;
    return true;
}

void CPictureEx::Stop()
{
    // The flag ends the loop and the event cuts the current wait short. The flag is set first, so
    // that a thread woken by the event finds it.
    m_stopRequested = TRUE;
    if (m_stopEvent)
        ::SetEvent(m_stopEvent);
    // A thread still drawing after the time limit keeps its handle and its
    // stop request; what it draws with stays until it has ended.
    if (!WaitForAnimationEnd(m_seams.stopWaitMilliseconds))
        return;
    // The event is manual-reset: left set, it would make every wait of the next animation return
    // at once.
    if (m_stopEvent)
        ::ResetEvent(m_stopEvent);
    m_stopRequested = FALSE;
}

void CPictureEx::Unload()
{
    Stop();
    // The frames and the off-screen bitmap go only once the thread that
    // draws them has ended.
    if (m_thread) {
        if (m_seams.beforeWaitingForTheThread)
            m_seams.beforeWaitingForTheThread();
        // Stop gave up at its time limit with the request still set, so the thread will end; only
        // then are the event and the flag reset.
        WaitForAnimationEnd(INFINITE);
        if (m_stopEvent)
            ::ResetEvent(m_stopEvent);
        m_stopRequested = FALSE;
    }
    if (m_picture) {
        m_picture->Release();
        m_picture = nullptr;
    }
    for (Frame& frame : m_frames)
        if (frame.picture)
            frame.picture->Release();
    m_frames.clear();
    // The save bitmap still exists when the animation stopped between drawing a frame with
    // disposal 3 and undoing it.
    if (m_saveDC) {
        ::SelectObject(m_saveDC, m_saveReplaced);
        ::DeleteObject(m_saveBitmap);
        ::DeleteDC(m_saveDC);
        m_saveDC = nullptr;
        m_saveBitmap = nullptr;
    }
    // A bitmap cannot be deleted while selected into a DC, so the old one is selected back first.
    if (m_offscreenDC) {
        ::SelectObject(m_offscreenDC, m_offscreenReplaced);
        ::DeleteObject(m_offscreenBitmap);
        ::DeleteDC(m_offscreenDC);
        m_offscreenDC = nullptr;
        m_offscreenBitmap = nullptr;
    }
    m_sourceRect.SetRectEmpty();
    m_parseOffset = 0;
    m_globalTableSize = 0;
    m_dataSize = 0;
    m_currentFrame = 0;
    m_isGif = FALSE;
    m_ready = FALSE;
    m_pictureWidth = 0;
    m_pictureHeight = 0;
    m_backgroundColor = RGB(255, 255, 255);
}

void CPictureEx::OnPaint()
{
    CPaintDC paint(this);
    // What the picture does not cover (all of it while none is loaded) gets
    // the background the parent gives its static controls: left alone it
    // would show whatever was on the screen before.
    CRect client;
    GetClientRect(&client);
    // Without an off-screen DC nothing is covered; a set source rectangle counts with its own size
    // instead of the picture's.
    const int coveredWidth = !m_offscreenDC ? 0 : m_sourceRect.IsRectEmpty() ? m_pictureWidth : m_sourceRect.Width();
    const int coveredHeight = !m_offscreenDC ? 0 : m_sourceRect.IsRectEmpty() ? m_pictureHeight : m_sourceRect.Height();
    if (client.Width() > coveredWidth || client.Height() > coveredHeight) {
        HWND parent = ::GetParent(m_hWnd);
        // The brush stays the parent's and is not deleted here.
        auto brush = parent ? reinterpret_cast<HBRUSH>(::SendMessageW(parent, WM_CTLCOLORSTATIC,
                                  reinterpret_cast<WPARAM>(paint.m_hDC), reinterpret_cast<LPARAM>(m_hWnd)))
                            : nullptr;
        if (!brush)
            brush = ::GetSysColorBrush(COLOR_BTNFACE);
        // The picture's area is clipped out so that it does not flicker, and the saved state must
        // be restored before the copy below, which draws in that very area. A 200 by 100 client
        // with a 120 by 80 picture gets only the strips to the right and below filled.
        const int saved = ::SaveDC(paint.m_hDC);
        ::ExcludeClipRect(paint.m_hDC, 0, 0, coveredWidth, coveredHeight);
        ::FillRect(paint.m_hDC, &client, brush);
        ::RestoreDC(paint.m_hDC, saved);
    }
    if (!m_offscreenDC)
        return;
    // A source rectangle picks a part of the picture, which is drawn at the client's top left
    // corner.
    if (!m_sourceRect.IsRectEmpty())
        ::BitBlt(paint.m_hDC, 0, 0, m_sourceRect.Width(), m_sourceRect.Height(), m_offscreenDC, m_sourceRect.left,
            m_sourceRect.top, SRCCOPY);
    else
        ::BitBlt(paint.m_hDC, 0, 0, m_pictureWidth, m_pictureHeight, m_offscreenDC, 0, 0, SRCCOPY);
}

void CPictureEx::OnDestroy()
{
    // The animation is asked to end while the window still exists, since its thread invalidates
    // that window. Pictures and bitmap stay until Unload.
    Stop();
    Default();
}
