/*
 * Small wrappers over Win32 for memory, environment and token queries, together with the fonts and
 * text fitting that the dialogs share. Each font is built on first request and its handle is
 * shared by every caller, so a caller must not delete it. Fitting a path works as a chain: setting
 * the window text asks for a compacted path, which in turn asks how many average characters fit
 * the client width. A failure in that chain comes back as FALSE or 0, and the text is then left
 * alone.
 */
#include "kestrix/frontend/SystemFunctions.h"

#include <psapi.h>
#include <shlwapi.h>

#include <mutex>
#include <vector>

#include "platform/TokenElevation.h"

std::uint32_t GetPhysicalPageSize()
{
    PERFORMANCE_INFORMATION info = {};
    info.cb = sizeof info;
    // A page size of zero is treated like a failed query, so callers may divide by the result.
    if (!::K32GetPerformanceInfo(&info, sizeof info) || info.PageSize == 0)
        return 4096;
    return static_cast<std::uint32_t>(info.PageSize);
}

bool IsWindows64Bit()
{
#if defined(_WIN64)
    return true;
#else
    BOOL wow64 = FALSE;
    return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
#endif
}

// Expands in two calls, the first only to learn the size with its terminating null. If a variable
// grows in between, the second call reports more than the buffer holds, and that counts as a
// failure instead of being retried. The output is written only on success.
BOOL ExpandEnvironmentText(const std::wstring& text, std::wstring& out)
{
    const DWORD needed = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0)
        return FALSE;
    std::vector<wchar_t> buffer(needed, L'\0');
    const DWORD written = ::ExpandEnvironmentStringsW(text.c_str(), buffer.data(), needed);
    if (written == 0 || written > needed) {
        if (written > needed)
            ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    out.assign(buffer.data());
    ::SetLastError(ERROR_SUCCESS);
    return TRUE;
}

bool IsElevationLimited()
{
    return Base::ProcessElevationType() == TokenElevationTypeLimited;
}

// The date fields stay zero, so the result is a duration and not a calendar time. For example,
// 90061001 ms becomes 25 hours, 1 minute, 1 second and 1 millisecond.
void DurationToSystemTime(SYSTEMTIME& out, std::uint64_t milliseconds)
{
    out = {};
    out.wHour = static_cast<WORD>(milliseconds / 3600000);
    out.wMinute = static_cast<WORD>((milliseconds % 3600000) / 60000);
    out.wSecond = static_cast<WORD>((milliseconds % 60000) / 1000);
    out.wMilliseconds = static_cast<WORD>(milliseconds % 1000);
}

namespace {

enum class FontKind { Normal, Bold, BoldLarger };

HFONT MakeDialogFont(FontKind kind)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW font = metrics.lfMenuFont;
    font.lfQuality = CLEARTYPE_QUALITY;
    if (kind != FontKind::Normal)
        font.lfWeight = FW_BOLD;
    if (kind == FontKind::BoldLarger)
        font.lfHeight -= 1;  // one unit larger in magnitude for the usual negative heights
    return ::CreateFontIndirectW(&font);
}

// Process-wide fonts, made on first use and kept until exit.
HFONT SharedFont(FontKind kind)
{
    // One flag per kind lets threads that race for a font build it once. The arrays are indexed by
    // the enum value, so a new kind needs larger arrays. A null from a failed creation is kept as
    // well and not retried.
    static std::once_flag once[3];
    static HFONT fonts[3] = {};
    const int index = static_cast<int>(kind);
    std::call_once(once[index], [&] { fonts[index] = MakeDialogFont(kind); });
    return fonts[index];
}

BOOL CALLBACK ApplyFontToChild(HWND child, LPARAM font)
{
    // EnumChildWindows already visits the children of children.
    ::SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    // FALSE would stop the enumeration after the first child.
    return TRUE;
}

} // namespace

HFONT GetDialogFont()
{
    return SharedFont(FontKind::Normal);
}

HFONT GetBoldDialogFont()
{
    return SharedFont(FontKind::Bold);
}

HFONT GetBoldLargerDialogFont()
{
    return SharedFont(FontKind::BoldLarger);
}

void ApplyDialogFont(HWND window)
{
    if (window)
        ::EnumChildWindows(window, ApplyFontToChild, reinterpret_cast<LPARAM>(GetDialogFont()));
}

int GetFittingCharCount(HWND window, const wchar_t* text)
{
    if (!window || !text) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length = wcslen(text);
    if (length == 0)
        return 0;
    HDC dc = ::GetDC(window);
    if (!dc)
        return 0;
    // A fresh DC measures with its default font, so the window's own font is selected first. A
    // window that answers 0 to WM_GETFONT leaves the default selected.
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(window, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics = {};
    const bool haveMetrics = ::GetTextMetricsW(dc, &metrics) != FALSE;
    const int dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
    if (old)
        ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    if (!haveMetrics)
        return 0;
    double total = 0;
    // Characters from 0x80 up count with the widest width. With widths 6 and 12 at 96 dpi, eight
    // ASCII and two other characters total 72, an average of 7.2, so a client width of 300 fits
    // 41.
    for (size_t i = 0; i < length; ++i)
        total += text[i] < 0x80 ? metrics.tmAveCharWidth : metrics.tmMaxCharWidth;
    const double average = total / static_cast<double>(length) * (dpi > 0 ? dpi : 96) / 96.0;
    RECT client = {};
    ::GetClientRect(window, &client);
    if (average <= 0)
        return 0;
    return static_cast<int>((client.right - client.left) / average);
}

BOOL CompactPathToFit(HWND window, const std::wstring& path, std::wstring& out)
{
    ::SetLastError(ERROR_SUCCESS);
    const int count = GetFittingCharCount(window, path.c_str());
    if (count > 0) {
        std::vector<wchar_t> buffer(static_cast<size_t>(count) + 1 + path.size(), L'\0');
        // The size passed includes the terminating null, hence one more than the characters that
        // fit.
        if (::PathCompactPathExW(buffer.data(), path.c_str(), static_cast<UINT>(count) + 1, 0)) {
            out.assign(buffer.data());
            return TRUE;
        }
    }
    // A window with no width yields 0 without any system error; this gives callers a nonzero code
    // for every FALSE.
    if (::GetLastError() == ERROR_SUCCESS)
        ::SetLastError(ERROR_BAD_ENVIRONMENT);
    return FALSE;
}

BOOL SetCompactedWindowText(HWND window, const std::wstring& path)
{
    std::wstring text;
    if (!CompactPathToFit(window, path, text))
        return FALSE;
    return ::SetWindowTextW(window, text.c_str());
}
