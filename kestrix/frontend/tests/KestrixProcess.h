#pragma once
// Kestrix.exe started in a process of its own and read from outside through
// Win32, as a user sees it: its top-level windows, their texts, and a picture
// of the screen at a moment the test names.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace KestrixTest {

// The folder of the running test program, with its trailing backslash.
inline std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// The fixtures the host made: test-data\<name>\ beside the program folder.
inline std::wstring FixtureFolder(const wchar_t* name)
{
    wchar_t full[MAX_PATH] {};
    ::GetFullPathNameW((ProgramFolder() + L"..\\test-data\\" + name + L"\\").c_str(), MAX_PATH, full, nullptr);
    return full;
}

inline std::wstring WindowText(HWND window)
{
    wchar_t text[1024] {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

inline BOOL CALLBACK AppendChildText(HWND child, LPARAM parameter)
{
    *reinterpret_cast<std::wstring*>(parameter) += WindowText(child) + L"\n";
    return TRUE;
}

// The window's text and every descendant's, one per line.
inline std::wstring AllTexts(HWND window)
{
    std::wstring texts = WindowText(window) + L"\n";
    ::EnumChildWindows(window, &AppendChildText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// A window of the dialog class (message boxes are of it too).
inline bool IsDialog(HWND window)
{
    wchar_t type[64] {};
    ::GetClassNameW(window, type, 64);
    return std::wstring(type) == L"#32770";
}

// A dialog with a control of the id.
inline bool IsDialogWith(HWND window, int id)
{
    return IsDialog(window) && ::GetDlgItem(window, id) != nullptr;
}

struct WindowSearch {
    DWORD id;
    const std::function<bool(HWND)>* accept;
    HWND found;
};

inline BOOL CALLBACK AcceptProcessWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != search->id || !::IsWindowVisible(window))
        return TRUE;
    if (*search->accept && !(*search->accept)(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

// Waits (about 30 s at most) for the window to be destroyed.
inline void WaitUntilGone(HWND window)
{
    for (int attempt = 0; attempt < 1500 && ::IsWindow(window); ++attempt)
        ::Sleep(20);
}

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

// Kestrix.exe in a process of its own, ended when the test is done with it.
class Kestrix {
public:
    // Starts <folder>\Kestrix.exe with the arguments; `output`, when given,
    // becomes its standard output (an inheritable handle).
    explicit Kestrix(const std::wstring& arguments, const std::wstring& folder = ProgramFolder(),
                     HANDLE output = nullptr)
    {
        // Xvfb runs no window manager: Kestrix's windows are not handed to one.
        ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Kestrix.exe\\X11 Driver", L"Managed",
                          REG_SZ, L"N", 2 * sizeof(wchar_t));
        std::wstring command = L"\"" + folder + L"Kestrix.exe\" " + arguments;
        STARTUPINFOW startup {};
        startup.cb = sizeof(startup);
        if (output) {
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = output;
        }
        started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, output != nullptr, 0, nullptr, nullptr,
                                    &startup, &process_) != FALSE;
    }
    ~Kestrix()
    {
        if (!started_)
            return;
        if (::WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0)
            ::TerminateProcess(process_.hProcess, 99);
        ::CloseHandle(process_.hThread);
        ::CloseHandle(process_.hProcess);
    }
    Kestrix(const Kestrix&) = delete;
    Kestrix& operator=(const Kestrix&) = delete;

    bool Started() const { return started_; }
    HANDLE Process() const { return process_.hProcess; }
    DWORD Id() const { return process_.dwProcessId; }
    bool Running() { return ::WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0; }

    // The first visible top-level window of the process that the predicate
    // accepts (any, without one); null once the process ended or after about
    // 30 s.
    HWND WaitForWindow(const std::function<bool(HWND)>& accept = {})
    {
        for (int attempt = 0; attempt < 1500; ++attempt) {
            if (HWND found = FindProcessWindow(accept))
                return found;
            if (::WaitForSingleObject(process_.hProcess, 20) == WAIT_OBJECT_0)
                return FindProcessWindow(accept);
        }
        return nullptr;
    }
    HWND FindProcessWindow(const std::function<bool(HWND)>& accept)
    {
        WindowSearch search {process_.dwProcessId, &accept, nullptr};
        ::EnumWindows(&AcceptProcessWindow, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    // The exit code, or -1 when the process did not end within about 30 s.
    long WaitForExit()
    {
        if (::WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<long>(code);
    }

private:
    PROCESS_INFORMATION process_ {};
    bool started_ = false;
};

} // namespace KestrixTest
