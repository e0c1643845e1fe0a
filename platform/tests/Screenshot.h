#pragma once
// A picture of the screen at a moment the test names, for looking at what a
// window shows.

#include <windows.h>

#include <string>
#include <vector>

namespace MektoTest {

// A picture of the screen into `folder` (PNG by the host's ImageMagick under
// Wine, else a 32-bit BMP), once the window (when given) has painted: its
// thread answering a message means it is back in its loop.
inline void Screenshot(const std::wstring& folder, const std::wstring& name, HWND window = nullptr)
{
    if (window) {
        DWORD_PTR ignored = 0;
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored);
        ::Sleep(300);
        ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored);
    }
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // Under Wine the host's ImageMagick sees the X screen with its text; the
    // screen DC below does not hold what X drew.
    const std::wstring png = folder + L"\\" + name + L".png";
    if (png.rfind(L"Z:\\", 0) == 0 && ::GetFileAttributesW(L"Z:\\usr\\bin\\import") != INVALID_FILE_ATTRIBUTES) {
        std::wstring unixPath = png.substr(2);
        for (wchar_t& c : unixPath)
            if (c == L'\\')
                c = L'/';
        std::wstring command = L"Z:\\usr\\bin\\import -window root \"" + unixPath + L"\"";
        STARTUPINFOW startup {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process {};
        if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process)) {
            ::WaitForSingleObject(process.hProcess, 20000);
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
            // Wine may report a host program ended before its file is there.
            for (int attempt = 0; attempt < 100; ++attempt) {
                if (::GetFileAttributesW(png.c_str()) != INVALID_FILE_ATTRIBUTES)
                    return;
                ::Sleep(50);
            }
        }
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
