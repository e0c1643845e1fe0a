#include "vorlick/FormatText.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace Vorlick {

namespace {

// %s and %c become %ls and %lc, so that the arguments are read as wide under
// either reading of the unprefixed forms. An escaped percent sign is copied as
// it stands, so "%%s" keeps printing "%s".
std::wstring WidenConversions(const wchar_t* format)
{
    std::wstring result;
    for (const wchar_t* p = format; *p; ++p) {
        result.push_back(*p);
        if (*p != L'%')
            continue;
        if (p[1] == L'%') {
            result.push_back(L'%');
            ++p;
            continue;
        }
        if (p[1] == L's' || p[1] == L'c')
            result.push_back(L'l');
    }
    return result;
}

} // namespace

int FormatWideBuffer(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list arguments)
{
    if (!buffer || !format)
        return -1;
    const std::wstring widened = WidenConversions(format);
    va_list copy;
    va_copy(copy, arguments);
    const int written = _vsnwprintf(buffer, count, widened.c_str(), copy);
    va_end(copy);
    if (written < 0 || static_cast<std::size_t>(written) > count)
        return -1;
    return written;
}

void FormatTextV(std::wstring& out, const wchar_t* format, va_list arguments)
{
    out.clear();
    if (!format)
        return;
    const std::size_t length = std::wcslen(format);
    if (length == 0)
        return;
    std::size_t capacity = 2 * length;
    for (;;) {
        std::vector<wchar_t> buffer(capacity, L'\0');
        va_list copy;
        va_copy(copy, arguments);
        const int written = FormatWideBuffer(buffer.data(), capacity - 1, format, copy);
        va_end(copy);
        if (written >= 0) {
            out.assign(buffer.data());
            return;
        }
        // A format the formatter refuses would fail at every size; stop where
        // no sensible text could still be too long.
        if (capacity > (std::size_t(1) << 24))
            return;
        capacity *= 2;
    }
}

void FormatText(std::wstring& out, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatTextV(out, format, arguments);
    va_end(arguments);
}

} // namespace Vorlick
