#pragma once

// A static control that shows a picture and plays animated GIFs: it walks the
// GIF's blocks itself, cuts every frame into a small GIF of its own that the
// system's picture loader decodes, and plays the frames on a thread into an
// off-screen bitmap that painting copies to the screen.

#include "compat/afx/Afx.h"

#include <ocidl.h>
#include <olectl.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

class CPictureEx : public CStatic {
public:
    struct Frame {
        IPicture* picture = nullptr;
        int width = 0;
        int height = 0;
        int left = 0;
        int top = 0;
        int delay = -1; // hundredths of a second; -1 without a graphic control extension
        int disposal = 0;
    };

    // What the walker makes of the byte at an offset.
    enum class BlockType { PlainText, GraphicControl, Comment, Application, Image, Trailer, Unrecognised };

    CPictureEx();
    ~CPictureEx() override;

    BOOL Load(HGLOBAL data, DWORD size);
    BOOL LoadGifResource();
    BOOL Display();
    void Stop();
    void Unload();

    // The time the animation waits after a frame with this delay.
    static DWORD FrameWaitMilliseconds(int delay);

    const std::vector<Frame>& Frames() const { return m_frames; }
    BOOL IsGif() const { return m_isGif; }
    BOOL IsReady() const { return m_ready; }
    BOOL IsAnimating() const { return m_running.load(); }
    HANDLE AnimationThread() const { return m_thread; }
    SIZE PictureSize() const { return {m_pictureWidth, m_pictureHeight}; }
    // The picture off screen, for looking at what the control shows.
    HDC OffscreenDC() const { return m_offscreenDC; }

    // Where a test stands in for time: a frame that draws for longer than the
    // stop's limit is a call the animation thread makes inside each frame's
    // drawing that the test holds, with a limit the test shortens; a call made
    // just before the control waits with no limit for the thread shows when
    // that wait begins. Empty calls do nothing.
    struct Seams {
        std::function<void()> insideFrameDrawing;
        std::function<void()> beforeWaitingForTheThread;
        DWORD stopWaitMilliseconds = 5000;
    };
    Seams& SeamsForTesting() { return m_seams; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    static unsigned __stdcall AnimationThreadProc(void* control);
    void Animate();
    // Waits up to the time given for the animation thread to end; true once
    // it has ended (its handle is then closed).
    bool WaitForAnimationEnd(DWORD milliseconds);
    void ApplyDisposal(const Frame& frame);

    BOOL LoadStill(const BYTE* bytes, DWORD size, BOOL convertSize);
    BOOL PrepareOffscreen(int width, int height);
    void FillOffscreen(const RECT& rect);
    BOOL RenderPicture(IPicture* picture, int left, int top, int width, int height);

    BlockType TypeAt(size_t offset) const;
    // The length of the block at the offset, or 0 when it is invalid or
    // would end beyond the data.
    size_t BlockLength(size_t offset) const;
    size_t SubBlocksLength(size_t offset) const;
    // Skips one graphic block (with its extensions); FALSE when none is left.
    BOOL SkipGraphicBlock();
    // Cuts the next frame out of the data into a stand-alone GIF; an empty
    // block when no complete frame is left.
    HGLOBAL CutNextFrame(Frame& frame, size_t& frameSize);

    CRect m_sourceRect;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    COLORREF m_backgroundColor = RGB(255, 255, 255);
    size_t m_currentFrame = 0;
    size_t m_dataSize = 0;
    size_t m_parseOffset = 0;
    size_t m_globalTableSize = 0;
    BOOL m_isGif = FALSE;
    std::atomic<BOOL> m_running {FALSE};
    std::atomic<BOOL> m_stopRequested {FALSE};
    BOOL m_ready = FALSE;
    HDC m_saveDC = nullptr;
    HBITMAP m_saveBitmap = nullptr;
    HGDIOBJ m_saveReplaced = nullptr;
    HDC m_offscreenDC = nullptr;
    HBITMAP m_offscreenBitmap = nullptr;
    HGDIOBJ m_offscreenReplaced = nullptr;
    HANDLE m_thread = nullptr;
    HANDLE m_stopEvent = nullptr;
    IPicture* m_picture = nullptr;
    const BYTE* m_data = nullptr;
    std::vector<Frame> m_frames;
    Seams m_seams;
};
