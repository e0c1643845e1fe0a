#pragma once
// printf-style formatting into wide strings. Text (%s) and character (%c)
// arguments are always wide, whatever the C run time's own reading of them.

#include <cstdarg>
#include <cstddef>
#include <string>

namespace Vorlick {

void FormatText(std::wstring& out, const wchar_t* format, ...);
void FormatTextV(std::wstring& out, const wchar_t* format, va_list arguments);
// Formats into `buffer` of which at most `count` characters are written (no
// terminator is added when the text takes all of them); the number of
// characters written, or -1 when the text does not fit or cannot be formatted.
int FormatWideBuffer(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list arguments);

} // namespace Vorlick
