// Kestrix.exe started as a user or the shell extension starts it: what each
// start-up shows, read through Win32, with a screenshot of the screen at that
// moment in test-data/kestrix-window/shots.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring DataFolder()
{
    wchar_t full[MAX_PATH] {};
    ::GetFullPathNameW((ProgramFolder() + L"..\\test-data\\kestrix-window\\").c_str(), MAX_PATH, full, nullptr);
    return full;
}

std::wstring LoadText(UINT id)
{
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

std::wstring SystemText(DWORD error)
{
    wchar_t text[512] {};
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 512, nullptr);
    std::wstring message(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

std::wstring WindowText(HWND window)
{
    wchar_t text[1024] {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

// The window's text and every descendant's, one per line.
std::wstring AllTexts(HWND window)
{
    std::wstring texts = WindowText(window) + L"\n";
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM parameter) -> BOOL {
            *reinterpret_cast<std::wstring*>(parameter) += WindowText(child) + L"\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A 32-bit BMP of the screen, once the window (when given) has painted: its
// thread answering a message means it is back in its loop.
void Screenshot(const std::wstring& name, HWND window = nullptr)
{
    if (window) {
        DWORD_PTR ignored = 0;
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored);
        ::Sleep(300);
        ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored);
    }
    const std::wstring folder = DataFolder() + L"shots";
    ::CreateDirectoryW(folder.c_str(), nullptr);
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

// A registry value set for one test and removed again.
class ScopedDword {
public:
    ScopedDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value) : root_(root), key_(key), name_(name)
    {
        ::RegSetKeyValueW(root, key, name, REG_DWORD, &value, sizeof(value));
    }
    ~ScopedDword() { ::RegDeleteKeyValueW(root_, key_.c_str(), name_.c_str()); }

private:
    HKEY root_;
    std::wstring key_;
    std::wstring name_;
};

class Kestrix {
public:
    // Starts <folder>\Kestrix.exe with the arguments.
    Kestrix(const std::wstring& arguments, const std::wstring& folder = ProgramFolder())
    {
        // Xvfb runs no window manager: Kestrix's windows are not handed to one.
        ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Kestrix.exe\\X11 Driver", L"Managed",
                          REG_SZ, L"N", 2 * sizeof(wchar_t));
        std::wstring command = L"\"" + folder + L"Kestrix.exe\" " + arguments;
        STARTUPINFOW startup {};
        startup.cb = sizeof(startup);
        started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                    &process_) != FALSE;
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
    bool Started() const { return started_; }

    // The first visible top-level window of the process that the predicate
    // accepts; null once the process ended or after about 30 s.
    HWND WaitForWindow(const std::function<bool(HWND)>& accept = {})
    {
        for (int attempt = 0; attempt < 600; ++attempt) {
            if (HWND found = FindWindow(accept))
                return found;
            if (::WaitForSingleObject(process_.hProcess, 50) == WAIT_OBJECT_0)
                return FindWindow(accept);
        }
        return nullptr;
    }
    HWND FindWindow(const std::function<bool(HWND)>& accept)
    {
        struct Search {
            DWORD id;
            const std::function<bool(HWND)>* accept;
            HWND found;
        } search {process_.dwProcessId, &accept, nullptr};
        ::EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                auto* search = reinterpret_cast<Search*>(parameter);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                if (owner != search->id || !::IsWindowVisible(window))
                    return TRUE;
                if (*search->accept && !(*search->accept)(window))
                    return TRUE;
                search->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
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
    bool Running() { return ::WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0; }

private:
    PROCESS_INFORMATION process_ {};
    bool started_ = false;
};

bool IsMessageBox(HWND window)
{
    wchar_t type[64] {};
    ::GetClassNameW(window, type, 64);
    return std::wstring(type) == L"#32770";
}

// Reads the message box the process shows, screenshots it, and answers OK.
std::wstring TakeMessage(Kestrix& kestrix, const std::wstring& shot)
{
    HWND box = kestrix.WaitForWindow(&IsMessageBox);
    if (!box)
        return L"(no message)";
    Screenshot(shot, box);
    const std::wstring texts = AllTexts(box);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    return texts;
}

// A program folder like the real one without one of its files.
std::wstring ProgramFolderWithout(const wchar_t* missing)
{
    const std::wstring folder = DataFolder() + L"without-" + missing + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    for (const wchar_t* file : {L"Kestrix.exe", L"7za.dll", L"VyAd.dll", L"VySTS.dll", L"VyUpdate.dll",
                                L"druss2_x86.dll", L"Services.ini"}) {
        const std::wstring target = folder + file;
        ::DeleteFileW(target.c_str());
        if (std::wstring(file) != missing)
            ::CopyFileW((ProgramFolder() + file).c_str(), target.c_str(), FALSE);
    }
    return folder;
}

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

std::wstring ExtractArguments(const std::wstring& output, const std::wstring& extra = L"")
{
    return L"--extract " + Quoted(L"--destination=" + DataFolder() + output) + L" --openfolder=0 " + extra + L" " +
           Quoted(DataFolder() + L"a.zip");
}

// The window of a job that ended on its result page.
bool IsResultPage(HWND window)
{
    return WindowText(window).rfind(L"100% a.zip(1/1)", 0) == 0 &&
           AllTexts(window).find(L" success / ") != std::wstring::npos;
}

// Closes the finished window through the view's Close button.
void CloseFinishedWindow(HWND frame)
{
    ::SendMessageW(frame, WM_USER + 44, 0, 0);
}

TEST(KestrixStartupTest, NoArgumentsSayTheCommandLineIsIncorrect)
{
    Kestrix kestrix(L"");
    ASSERT_TRUE(kestrix.Started());
    const std::wstring texts = TakeMessage(kestrix, L"startup-no-arguments");
    EXPECT_NE(texts.find(LoadText(132)), std::wstring::npos) << texts;
    EXPECT_EQ(kestrix.WaitForExit(), 0);
}

TEST(KestrixStartupTest, AMissingArchiveIsNamedWithTheSystemText)
{
    const std::wstring missing = DataFolder() + L"no-such-archive.zip";
    Kestrix kestrix(L"--extract " + Quoted(missing));
    ASSERT_TRUE(kestrix.Started());
    const std::wstring texts = TakeMessage(kestrix, L"startup-missing-archive");
    EXPECT_NE(texts.find(SystemText(ERROR_FILE_NOT_FOUND)), std::wstring::npos) << texts;
    EXPECT_NE(texts.find(L"no-such-archive.zip"), std::wstring::npos) << texts;
    EXPECT_EQ(kestrix.WaitForExit(), 0);
}

TEST(KestrixStartupTest, TwoTextFilesAreAnUnknownFormat)
{
    Kestrix kestrix(L"--extract " + Quoted(DataFolder() + L"one.txt") + L" " + Quoted(DataFolder() + L"two.txt"));
    ASSERT_TRUE(kestrix.Started());
    const std::wstring texts = TakeMessage(kestrix, L"startup-two-text-files");
    EXPECT_NE(texts.find(LoadText(130)), std::wstring::npos) << texts;
    EXPECT_EQ(kestrix.WaitForExit(), 0);
}

TEST(KestrixStartupTest, AProgramFolderWithoutTheStatisticsLibraryEndsWithAMessageNamingIt)
{
    Kestrix kestrix(ExtractArguments(L"out-no-sts"), ProgramFolderWithout(L"VySTS.dll"));
    ASSERT_TRUE(kestrix.Started());
    const std::wstring texts = TakeMessage(kestrix, L"startup-without-vysts");
    EXPECT_NE(texts.find(L"VySTS.dll"), std::wstring::npos) << texts;
    EXPECT_EQ(kestrix.WaitForExit(), 0);
    EXPECT_FALSE(IsFile(DataFolder() + L"out-no-sts\\a\\a.txt"));
}

TEST(KestrixStartupTest, WithoutTheBannerTheBannerLibraryIsNotNeeded)
{
    ScopedDword banner(HKEY_LOCAL_MACHINE, L"Software\\Quorbel\\Mekto", L"ShowBanner", 0);
    Kestrix kestrix(ExtractArguments(L"out-no-banner", L"--showresult=1"), ProgramFolderWithout(L"VyAd.dll"));
    ASSERT_TRUE(kestrix.Started());
    HWND frame = kestrix.WaitForWindow(&IsResultPage);
    ASSERT_NE(frame, nullptr) << "no result window";
    RECT rect {};
    ::GetWindowRect(frame, &rect);
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    EXPECT_EQ(rect.right - rect.left, ::MulDiv(418, dpi, 96));
    EXPECT_EQ(rect.bottom - rect.top, ::MulDiv(438, dpi, 96));
    Screenshot(L"startup-no-banner-result", frame);
    EXPECT_NE(AllTexts(frame).find(L"Total 3 (3 success / 0 failed)"), std::wstring::npos) << AllTexts(frame);
    EXPECT_TRUE(IsFile(DataFolder() + L"out-no-banner\\a\\a.txt"));
    EXPECT_TRUE(IsFile(DataFolder() + L"out-no-banner\\a\\sub\\b.txt"));
    CloseFinishedWindow(frame);
    EXPECT_EQ(kestrix.WaitForExit(), 0);
}

TEST(KestrixStartupTest, ProgressPoolModelZeroShowsNoWindowAndEndsAfterTheJob)
{
    ScopedDword hidden(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\Kestrix\\Settings", L"ProgressPoolModel", 0);
    Kestrix kestrix(ExtractArguments(L"out-hidden", L"--showresult=1"));
    ASSERT_TRUE(kestrix.Started());
    bool windowSeen = false;
    while (kestrix.Running()) {
        windowSeen = windowSeen || kestrix.FindWindow({}) != nullptr;
        ::Sleep(20);
        static int rounds = 0;
        if (++rounds > 1500)
            break;
    }
    Screenshot(L"startup-progress-pool-model-0");
    EXPECT_FALSE(windowSeen);
    EXPECT_EQ(kestrix.WaitForExit(), 0);
    EXPECT_TRUE(IsFile(DataFolder() + L"out-hidden\\a\\a.txt"));
}

TEST(KestrixStartupTest, ShowResultZeroClosesTheWindowAfterTheJob)
{
    Kestrix kestrix(ExtractArguments(L"out-no-result", L"--showresult=0"));
    ASSERT_TRUE(kestrix.Started());
    HWND frame = kestrix.WaitForWindow();
    if (frame)
        Screenshot(L"startup-showresult-0-running", frame);
    EXPECT_EQ(kestrix.WaitForExit(), 0);
    Screenshot(L"startup-showresult-0-closed");
    EXPECT_TRUE(IsFile(DataFolder() + L"out-no-result\\a\\a.txt"));
}

} // namespace
