#pragma once
// A picture of the screen at a moment the test names, for looking at what a
// window shows.

#include <windows.h>

#include <string>
#include <vector>

namespace MektoTest {

namespace ScreenshotDetail {

struct PaintSearch {
    bool pending = false;
};

inline BOOL CALLBACK FindUnpaintedChild(HWND window, LPARAM search)
{
    if (::IsWindowVisible(window) && ::GetUpdateRect(window, nullptr, FALSE)) {
        reinterpret_cast<PaintSearch*>(search)->pending = true;
        return FALSE;
    }
    return TRUE;
}

inline BOOL CALLBACK FindUnpaintedWindow(HWND window, LPARAM search)
{
    if (!FindUnpaintedChild(window, search))
        return FALSE;
    ::EnumChildWindows(window, FindUnpaintedChild, search);
    return reinterpret_cast<PaintSearch*>(search)->pending ? FALSE : TRUE;
}

// Whether a visible window of the thread (its own windows, their children,
// and tips or drag images it shows) still waits for WM_PAINT.
inline bool PaintPending(DWORD thread)
{
    PaintSearch search;
    ::EnumThreadWindows(thread, FindUnpaintedWindow, reinterpret_cast<LPARAM>(&search));
    return search.pending;
}

// Repaints the window and waits until no window of its thread has anything
// left to paint, and that thread has waited for messages since: Wine hands a
// window's drawing to X when its thread waits for messages, not while it
// draws or sleeps.
inline void WaitForPainting(HWND window)
{
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    const bool own = thread == ::GetCurrentThreadId();
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | (own ? RDW_UPDATENOW : 0));
    const DWORD start = ::GetTickCount();
    DWORD_PTR ignored = 0;
    while (::GetTickCount() - start < 5000) {
        if (own) {
            // Only paint messages: what else is queued stays for the test.
            MSG message;
            for (int count = 0; count < 1000 && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT); ++count)
                ::DispatchMessageW(&message);
        } else {
            ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored);
        }
        if (!PaintPending(thread))
            break;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, 0);
    }
    ::GdiFlush();
    const DWORD settled = ::GetTickCount();
    while (::GetTickCount() - settled < 300)
        ::MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored);
}

// The host's ImageMagick takes the X screen into a PNG (without time stamps,
// so that two pictures of the same screen are the same bytes).
inline bool ImportScreen(const std::wstring& png)
{
    std::wstring unixPath = png.substr(2);
    for (wchar_t& c : unixPath)
        if (c == L'\\')
            c = L'/';
    ::DeleteFileW(png.c_str());
    std::wstring command
        = L"Z:\\usr\\bin\\import -window root -define png:exclude-chunk=date,time \"" + unixPath + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    ::WaitForSingleObject(process.hProcess, 20000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Wine may report a host program ended before its file is complete.
    LONGLONG lastSize = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        WIN32_FILE_ATTRIBUTE_DATA data {};
        if (::GetFileAttributesExW(png.c_str(), GetFileExInfoStandard, &data)) {
            const LONGLONG size = (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            if (size > 0 && size == lastSize)
                return true;
            lastSize = size;
        }
        ::Sleep(50);
    }
    return lastSize > 0;
}

inline std::vector<char> FileBytes(const std::wstring& path)
{
    std::vector<char> bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER size {};
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (1LL << 30)) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
            bytes.clear();
    }
    ::CloseHandle(file);
    return bytes;
}

} // namespace ScreenshotDetail

// A picture of the screen into `folder` (PNG by the host's ImageMagick under
// Wine, else a 32-bit BMP), once the window (when given) has painted.
inline void Screenshot(const std::wstring& folder, const std::wstring& name, HWND window = nullptr)
{
    using namespace ScreenshotDetail;
    if (window)
        WaitForPainting(window);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // Under Wine the host's ImageMagick sees the X screen with its text; the
    // screen DC below does not hold what X drew.
    const std::wstring png = folder + L"\\" + name + L".png";
    if (png.rfind(L"Z:\\", 0) == 0 && ::GetFileAttributesW(L"Z:\\usr\\bin\\import") != INVALID_FILE_ATTRIBUTES) {
        if (!ImportScreen(png))
            return;
        if (!window)
            return;
        // X may still be taking a busy program's drawing: the picture counts
        // once the screen stays the same for two pictures in a row. A caret
        // that blinks never settles; the last picture is kept then.
        const std::wstring check = folder + L"\\" + name + L".settle.png";
        for (int attempt = 0; attempt < 4; ++attempt) {
            ::MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, 0);
            if (!ImportScreen(check))
                break;
            const std::vector<char> before = FileBytes(png);
            const std::vector<char> after = FileBytes(check);
            ::MoveFileExW(check.c_str(), png.c_str(), MOVEFILE_REPLACE_EXISTING);
            if (!after.empty() && before == after)
                break;
        }
        ::DeleteFileW(check.c_str());
        return;
    }
    HDC screen = ::GetDC(nullptr);
    const int width = ::GetDeviceCaps(screen, HORZRES);
    const int height = ::GetDeviceCaps(screen, VERTRES);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    BITMAPINFOHEADER info {};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 4);
    ::GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    BITMAPFILEHEADER file {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    HANDLE out = ::CreateFileW((folder + L"\\" + name + L".bmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                               nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(out, &file, sizeof(file), &written, nullptr);
        ::WriteFile(out, &info, sizeof(info), &written, nullptr);
        ::WriteFile(out, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
        ::CloseHandle(out);
    }
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}

} // namespace MektoTest
