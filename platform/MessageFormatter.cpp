/*
 * Builds a message from a template with numbered placeholders in two passes. The first reads the
 * variable arguments into text entries, one for each closing brace in order of appearance; the
 * second puts entries into the text by the number written in the braces. "{1s} has {2d}" with "x"
 * and 5 collects "x" and "5" and gives "x has 5".
 */
#include "platform/MessageFormatter.h"

namespace {

enum class PlaceholderKind { None, Text, Number };

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

} // namespace

std::vector<std::wstring> CollectMessageArgs(const wchar_t* messageTemplate, va_list arguments)
{
    std::vector<std::wstring> entries;
    if (!messageTemplate)
        return entries;

    bool inside = false;
    PlaceholderKind kind = PlaceholderKind::None;
    for (const wchar_t* p = messageTemplate; *p; ++p) {
        wchar_t c = *p;
        if (c == L'{') {
            inside = true;
            kind = PlaceholderKind::None;
        } else if (c == L'}') {
            // The kind is deliberately kept past "}": a stray "}" repeats it.
            inside = false;
            switch (kind) {
            case PlaceholderKind::Text: {
                // The argument list carries no types, so the caller must pass a wide string here
                // and an int for a number; another type spoils this and later reads.
                const wchar_t* text = va_arg(arguments, const wchar_t*);
                entries.emplace_back(text ? text : L"");
                break;
            }
            case PlaceholderKind::Number:
                entries.push_back(std::to_wstring(va_arg(arguments, int)));
                break;
            case PlaceholderKind::None:
                // A placeholder without a letter, such as "{1}", takes no argument but still adds
                // an empty entry, which keeps the numbering in step.
                entries.emplace_back();
                break;
            }
        } else if (inside && !IsDigit(c)) {
            // The last non-digit decides: "{1sd}" reads a number.
            kind = (c == L's' || c == L'S') ? PlaceholderKind::Text : PlaceholderKind::Number;
        }
    }
    return entries;
}

std::wstring SubstituteMessageArgs(const wchar_t* messageTemplate, const std::vector<std::wstring>& entries)
{
    std::wstring result;
    if (!messageTemplate)
        return result;

    bool inside = false;
    std::wstring number;
    for (const wchar_t* p = messageTemplate; *p; ++p) {
        wchar_t c = *p;
        if (c == L'{') {
            number.clear();
            inside = true;
        } else if (c == L'}') {
            // Digits beyond what an entry count can reach are out of range anyway.
            size_t n = 0;
            for (wchar_t digit : number) {
                n = n * 10 + static_cast<size_t>(digit - L'0');
                // Stopping here also keeps n from overflowing: with 2 entries, "{123}" ends at 12.
                if (n > entries.size())
                    break;
            }
            // Numbers start at 1, so "{}" gives 0; one bad number discards the whole message, not
            // just its placeholder.
            if (n < 1 || n > entries.size())
                return {};
            result += entries[n - 1];
            // The digits stay until the next "{", so a stray "}" inserts the same entry again.
            inside = false;
        } else if (inside) {
            if (IsDigit(c))
                number += c;
        } else {
            result += c;
        }
    }
    return result;
}

std::wstring FormatMessageArgs(const wchar_t* messageTemplate, ...)
{
    va_list arguments;
    va_start(arguments, messageTemplate);
    std::vector<std::wstring> entries = CollectMessageArgs(messageTemplate, arguments);
    // After the list was passed on and read there, its value is indeterminate; only va_end may
    // follow.
    va_end(arguments);
    return SubstituteMessageArgs(messageTemplate, entries);
}
