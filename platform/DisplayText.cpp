/*
 * Produces the short texts shown for sizes, times, encryption kinds and paths, and orders file
 * names so that their first numbers compare by value. Size text is handled both ways: loose input
 * is filtered and parsed into bytes, and range bounds are set into string-table labels. Paths are
 * shortened either to a character count or to a pixel width; the path versions for a width
 * estimate a count and pass it to CompactPathToChars, while FitFileNameToWidth measures the text
 * itself. Name comparison works on prepared keys. Nothing is remembered between calls.
 */
#include "platform/DisplayText.h"

#include "platform/PathParts.h"
#include "platform/ResourceText.h"
#include "resources/StringIds.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <shlwapi.h>
#include <vector>

namespace {

constexpr wchar_t kBoundPlaceholder[] = L"[d1]";

std::wstring FromNullable(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

// The bound put into a string-table label; a table without the text shows
// the bound alone.
std::wstring FillBoundLabel(UINT id, const std::wstring& bound)
{
    std::wstring label = Base::LoadResourceText(id);
    if (label.empty())
        label = kBoundPlaceholder;
    const size_t at = label.find(kBoundPlaceholder);
    // The array size counts the terminating null, hence the - 1: exactly the four characters of
    // "[d1]" are replaced.
    if (at != std::wstring::npos)
        label.replace(at, std::size(kBoundPlaceholder) - 1, bound);
    return label;
}

// Owner of a window's device context.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    // A copy would release the same device context twice.
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc()
    {
        if (dc_)
            ReleaseDC(window_, dc_);
    }
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// Empty text and a failed measurement both count as 0 pixels.
int TextWidth(HDC dc, const std::wstring& text)
{
    SIZE size{};
    if (text.empty() || !GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size))
        return 0;
    return size.cx;
}

bool IsDigit(wchar_t ch)
{
    return ch >= L'0' && ch <= L'9';
}

// The leading decimal digits as a number; a run too long for 64 bits gives
// the largest value (the runtime's conversion wraps such runs around).
int64_t LeadingNumber(const std::wstring& text)
{
    int64_t value = 0;
    for (wchar_t ch : text) {
        if (!IsDigit(ch))
            break;
        const int digit = ch - L'0';
        // Tested before multiplying, because signed overflow is undefined. The largest value ends
        // in 7: after its first 18 digits a 7 still passes, while an 8 lowers the quotient by one
        // and gives INT64_MAX.
        if (value > (INT64_MAX - digit) / 10)
            return INT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

// iswpunct follows the C locale, so a change of locale can move a non-ASCII character to another
// class; names sorted together need the same locale throughout.
bool IsPunct(wchar_t ch)
{
    return std::iswpunct(ch) != 0;
}

bool IsAscii(wchar_t ch)
{
    return ch < 0x80;
}

// Where a character sorts among the characters at the same position of
// another name; a lower class sorts first, and characters of one class by
// their UTF-16 value. Every character has one place in one order, so the
// comparison is a strict weak order that sorting may rely on.
//   first character: symbols, digits, non-ASCII letters, '-', ASCII letters
//   later characters: digits, symbols, non-ASCII letters, ASCII letters, '-'
// Symbols are punctuation and the other ASCII characters that are neither
// letters nor digits (the space, for one).
int CharacterClass(wchar_t ch, bool first)
{
    // The enumerators index the two rank tables below, so their order and the tables must change
    // together. The dash is tested first because it is punctuation too and would otherwise become
    // a Symbol.
    enum { Digit, Symbol, OtherLetter, Dash, AsciiLetter };
    int kind;
    if (ch == L'-')
        kind = Dash;
    else if (IsDigit(ch))
        kind = Digit;
    else if (IsPunct(ch) || (IsAscii(ch) && !std::iswalpha(ch)))
        kind = Symbol;
    else if (IsAscii(ch))
        kind = AsciiLetter;
    else
        kind = OtherLetter;

    // The dash and the ASCII letters swap ranks after the first position: "-x" sorts before "ax"
    // (3 against 4), but "ab" sorts before "a-" (3 against 4 again, now with the letter lower).
    static constexpr int kFirst[] = {1, 0, 2, 3, 4};
    static constexpr int kLater[] = {0, 1, 2, 4, 3};
    return first ? kFirst[kind] : kLater[kind];
}

// Order of the first differing characters, at position `i`.
int CompareDifferingChars(wchar_t x, wchar_t y, size_t i)
{
    const int xClass = CharacterClass(x, i == 0);
    const int yClass = CharacterClass(y, i == 0);
    if (xClass != yClass)
        return xClass < yClass ? -1 : 1;
    return x < y ? -1 : 1;
}

// Compares two runs of decimal digits by the numbers they stand for, however
// long they are.
int CompareDigitRuns(const std::wstring& x, const std::wstring& y)
{
    // A run of zeros alone makes the search return npos, which min turns into the run's size,
    // leaving a length of 0.
    const size_t xStart = std::min(x.find_first_not_of(L'0'), x.size());
    const size_t yStart = std::min(y.find_first_not_of(L'0'), y.size());
    const size_t xLength = x.size() - xStart;
    const size_t yLength = y.size() - yStart;
    // Without leading zeros the longer run is the larger number, and equal lengths compare
    // correctly as text. "007" against "10" is length 1 against 2, so it sorts first; "007" and
    // "7" come out equal.
    if (xLength != yLength)
        return xLength < yLength ? -1 : 1;
    const int order = x.compare(xStart, xLength, y, yStart, yLength);
    return (order > 0) - (order < 0);
}

} // namespace

bool FormatByteSize(std::wstring& text, uint64_t size)
{
    wchar_t buffer[50] = {};
    if (!StrFormatByteSizeW(static_cast<LONGLONG>(size), buffer, static_cast<UINT>(std::size(buffer)))) {
        text.clear();
        return false;
    }
    text = buffer;
    return true;
}

void FormatThousands(std::wstring& text, int64_t value)
{
    wchar_t digits[65] = {};
    text.clear();
    if (_i64tow_s(value, digits, std::size(digits), 10) != 0)
        return;
    const wchar_t* p = digits;
    // A minus sign is not a digit of the first group.
    if (*p == L'-')
        text += *p++;
    const size_t length = wcslen(p);
    for (size_t i = 0; i < length; ++i) {
        text += p[i];
        // A comma follows a digit when a multiple of three digits is still to come: in 1234567 six
        // remain after the 1 and three after the 4, giving 1,234,567.
        const size_t remaining = length - 1 - i;
        if (remaining > 0 && remaining % 3 == 0)
            text += L',';
    }
}

std::wstring FormatTimestamp(int64_t value)
{
    // Zero stands for no time and gives empty text, as do values the runtime cannot convert.
    // Others are seconds since 1970 in UTC, shown in local time.
    if (value == 0)
        return {};
    const __time64_t seconds = value;
    tm local{};
    if (_localtime64_s(&local, &seconds) != 0)
        return {};
    wchar_t buffer[128] = {};
    if (wcsftime(buffer, std::size(buffer), L"%Y-%m-%d %p %I:%M:%S", &local) == 0)
        return {};
    return buffer;
}

// Keeps only digits and the letters B, G, K and M in either case, so "1,024 KB" becomes "1024KB".
// Null gives empty text.
std::wstring FilterSizeText(const wchar_t* text)
{
    std::wstring kept;
    for (const wchar_t* p = text; p && *p; ++p) {
        const wchar_t upper = static_cast<wchar_t>(std::towupper(*p));
        if (IsDigit(*p) || upper == L'B' || upper == L'G' || upper == L'K' || upper == L'M')
            kept += *p;
    }
    return NameText::Trim(kept);
}

int64_t ParseSizeText(const wchar_t* text)
{
    const std::wstring filtered = NameText::Upper(FilterSizeText(text));
    const int64_t number = LeadingNumber(filtered);
    int64_t unitSize = 1;
    // The unit is the last two characters after upper-casing; with none of the three units the
    // number counts bytes. "1,024 kb" gives 1024 * 1024 = 1048576.
    if (filtered.size() >= 2) {
        const std::wstring unit = filtered.substr(filtered.size() - 2);
        if (unit == L"KB")
            unitSize = 1024;
        else if (unit == L"MB")
            unitSize = 1048576;
        else if (unit == L"GB")
            unitSize = 1073741824;
    }
    // A bound too large to hold stays the largest size rather than wrapping.
    if (number > INT64_MAX / unitSize)
        return INT64_MAX;
    return number * unitSize;
}

std::wstring FormatSizeRangeText(const wchar_t* range)
{
    // The dash's place decides which bounds exist: "10MB-20MB" fills both labels, "10MB-" only the
    // lower and "-20MB" only the upper. Text without a dash is taken as an upper bound.
    const std::wstring text = FromNullable(range);
    const size_t dash = text.find(L'-');
    if (dash == std::wstring::npos)
        return FillBoundLabel(IDS_SIZE_BELOW, text);
    if (dash == 0)
        return FillBoundLabel(IDS_SIZE_BELOW, text.substr(1));
    if (dash == text.size() - 1)
        return FillBoundLabel(IDS_SIZE_AT_LEAST, text.substr(0, dash));
    return FillBoundLabel(IDS_SIZE_AT_LEAST, text.substr(0, dash)) + L" ~ " +
           FillBoundLabel(IDS_SIZE_BELOW, text.substr(dash + 1));
}

// The count includes the terminating null, so 14 allows 13 characters, and it may not exceed
// MAX_PATH, the size of the buffer. On failure `text` is left as it was.
bool CompactPathToChars(int count, std::wstring& text, const wchar_t* path)
{
    if (!path || count < 1 || count > MAX_PATH)
        return false;
    wchar_t buffer[MAX_PATH] = {};
    if (!PathCompactPathExW(buffer, path, static_cast<UINT>(count), 0))
        return false;
    text = buffer;
    return true;
}

UINT CryptTypeNameId(int32_t cryptType)
{
    // Indexed directly by the encryption type, so the order of the entries matters. A type outside
    // the table gives 0, which CryptTypeName turns into an empty name.
    static const UINT ids[] = {IDS_CRYPT_NONE,   IDS_CRYPT_ZIP,    IDS_CRYPT_AES128, IDS_CRYPT_AES192,
                               IDS_CRYPT_AES256, IDS_CRYPT_LEA128, IDS_CRYPT_LEA192, IDS_CRYPT_LEA256};
    if (cryptType < 0 || cryptType >= static_cast<int32_t>(sizeof ids / sizeof ids[0]))
        return 0;
    return ids[cryptType];
}

std::wstring CryptTypeName(int32_t cryptType)
{
    const UINT id = CryptTypeNameId(cryptType);
    return id ? Base::LoadResourceText(id) : std::wstring();
}

// A path longer than the limit keeps its head and its file name with an
// ellipsis between them ("Z:\tmp\…\x.zip"): ".." would read as steps up
// to parent folders. A file name that alone is too long keeps its start and
// its end.
std::wstring ShortenInTheMiddle(const std::wstring& path, std::size_t limit)
{
    static const wchar_t kEllipsis[] = L"\u2026";
    // Below 3 there is no room for a start, the ellipsis and an end, so the path comes back whole.
    if (path.size() <= limit || limit < 3)
        return path;
    const std::size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 0) {
        const std::wstring tail = path.substr(slash);
        // The tail includes its backslash; the 2 are the ellipsis and at least one character of
        // the head.
        if (tail.size() + 2 <= limit) {
            std::wstring head = path.substr(0, limit - tail.size() - 1);
            // Cuts the head back to a whole folder. For "C:\alpha\beta\x.zip" and a limit of 14
            // the tail has 6 characters, the head starts as "C:\alph" and becomes "C:\", and the
            // result is "C:\…\x.zip".
            const std::size_t cut = head.find_last_of(L'\\');
            if (cut != std::wstring::npos && cut > 0)
                head.erase(cut + 1);
            return head + kEllipsis + tail;
        }
    }
    // The ellipsis takes one character and the end gets the odd one: a limit of 10 keeps 4 in
    // front and 5 behind.
    const std::size_t front = (limit - 1) / 2;
    const std::size_t back = limit - 1 - front;
    return path.substr(0, front) + kEllipsis + path.substr(path.size() - back);
}

// Rewrites the path in place, keeping the drive, a shortened first folder and the last part, with
// one "..\" for each part left out between them. It returns the same string, unchanged when the
// count is out of range.
std::wstring& CompactPath(std::wstring& path, int count)
{
    if (path.empty() || count < 1 || count > MAX_PATH)
        return path;
    const bool endsWithBackslash = path.back() == L'\\';

    std::vector<std::wstring> parts;
    const size_t k = SplitString(L"\\", path.c_str(), parts);
    if (k == 0)
        return path;

    std::wstring drive;
    std::wstring first;
    std::wstring middle;
    std::wstring last;
    auto repeatUp = [](size_t times) {
        std::wstring up;
        for (size_t i = 0; i < times; ++i)
            up += L"..\\";
        return up;
    };
    if (path.size() >= 2 && path[1] == L':') {
        drive = parts[0];
        if (k >= 4) {
            first = parts[1];
            last = parts[k - 1];
            // Drive, first and last parts are kept, so five parts leave two to replace, "..\..\".
            // Without a drive only two are kept, hence k - 2 below.
            middle = repeatUp(k - 3);
        } else if (k == 3) {
            first = parts[1];
            last = parts[2];
        } else if (k == 2) {
            last = parts[1];
        }
    } else {
        if (k >= 3) {
            first = parts[0];
            last = parts[k - 1];
            middle = repeatUp(k - 2);
        } else if (k == 2) {
            first = parts[0];
            last = parts[1];
        } else {
            last = parts[0];
        }
    }

    std::wstring shortFirst;
    if (!first.empty())
        CompactPathToChars(14, shortFirst, first.c_str());
    shortFirst = NameText::Trim(shortFirst);
    drive = NameText::Trim(drive);

    std::wstring prefix;
    if (!drive.empty() && !shortFirst.empty())
        prefix = drive + L"\\" + shortFirst + L"\\";
    else if (!drive.empty())
        prefix = drive + L"\\";
    else if (!shortFirst.empty())
        prefix = shortFirst + L"\\";

    // What is left for the last part once the prefix and the "..\" steps are paid for. Under 6 the
    // shell compacts the original path as a whole instead.
    const int budget = count - static_cast<int>(middle.size()) - static_cast<int>(prefix.size());
    if (budget < 6) {
        std::wstring whole;
        if (CompactPathToChars(count, whole, path.c_str()))
            path = whole;
        return path;
    }

    std::wstring shortLast;
    const std::wstring extension = GetExtension(path.c_str());
    // Only the title is compacted to the budget; the extension is then added whole, so it cannot
    // be cut off.
    if (last == FindFileName(path.c_str()) && !extension.empty()) {
        const std::wstring title = GetFileTitlePart(path.c_str());
        CompactPathToChars(budget, shortLast, title.c_str());
        shortLast += extension;
    } else {
        CompactPathToChars(budget, shortLast, last.c_str());
    }

    path = prefix + middle + shortLast;
    // A root alone already ends with its separator.
    if (endsWithBackslash && path.back() != L'\\')
        path += L'\\';
    return path;
}

int AverageCharWidth(const TEXTMETRICW& metrics, const wchar_t* text)
{
    if (!text || !*text)
        return 0;
    long long total = 0;
    size_t count = 0;
    // Non-ASCII characters count at the font's maximum width. With widths 7 and 14, three ASCII
    // characters and one other give 35 / 4 = 8. The early return for empty text also keeps the
    // divisor above 0.
    for (const wchar_t* p = text; *p; ++p, ++count)
        total += IsAscii(*p) ? metrics.tmAveCharWidth : metrics.tmMaxCharWidth;
    return static_cast<int>(total / static_cast<long long>(count));
}

bool FitPathToDc(HDC dc, const wchar_t* path, std::wstring& text, int width)
{
    TEXTMETRICW metrics{};
    if (!dc || !GetTextMetricsW(dc, &metrics))
        return false;
    const int average = AverageCharWidth(metrics, path);
    // A null or empty path has an average of 0 and must stop here, before the division.
    if (average <= 0)
        return false;
    int count = width / average;
    // A wide window never needs more than a full path's worth of characters.
    if (count > MAX_PATH)
        count = MAX_PATH;
    return CompactPathToChars(count, text, path);
}

bool FitPathToWindow(HWND window, std::wstring& text, const wchar_t* path)
{
    RECT client{};
    if (!GetClientRect(window, &client) || client.right - client.left == 0)
        return false;
    // The device context is held until the return expression has been evaluated; if it could not
    // be had, FitPathToDc refuses the null handle.
    const WindowDc dc(window);
    return FitPathToDc(dc.get(), path, text, client.right - client.left);
}

std::wstring FitFileNameToWidth(HDC dc, const wchar_t* path, const RECT& rect)
{
    std::wstring name = FromNullable(path);
    ExtractFileName(name, false);
    const std::wstring extension = GetExtension(path);
    int extensionWidth = 0;
    if (!extension.empty()) {
        // The title ends at its last dot, because the extension is measured apart and appended
        // whole at the end.
        const size_t dot = name.rfind(L'.');
        if (dot != std::wstring::npos)
            name.erase(dot);
        extensionWidth = TextWidth(dc, extension);
    }
    const int available = (rect.right - rect.left) - extensionWidth;
    bool shortened = false;
    // Drops one character at a time and measures again. The test for empty text ends the loop even
    // where the extension alone is wider than the rectangle.
    while (!name.empty() && available < TextWidth(dc, name)) {
        name.pop_back();
        shortened = true;
    }
    if (shortened)
        name += L"..";
    return name + extension;
}

// The first run of digits, kept as text so that its length has no limit: "a12b34" gives "12".
std::wstring ExtractFirstNumber(const wchar_t* text)
{
    std::wstring digits;
    for (const wchar_t* p = text; p && *p; ++p) {
        if (IsDigit(*p)) {
            digits += *p;
        } else if (!digits.empty()) {
            break;
        }
    }
    return digits;
}

FileNameSortKey MakeFileNameSortKey(const wchar_t* name)
{
    FileNameSortKey key;
    key.lowered = NameText::Lower(FromNullable(name));
    // The same ten digits as IsDigit, so the number extracted below starts exactly at this
    // position.
    key.firstDigit = key.lowered.find_first_of(L"0123456789");
    if (key.firstDigit != std::wstring::npos)
        key.firstNumber = ExtractFirstNumber(key.lowered.c_str());
    return key;
}

int CompareFileNameKeys(const FileNameSortKey& a, const FileNameSortKey& b)
{
    const std::wstring& x = a.lowered;
    const std::wstring& y = b.lowered;
    // Numbers count only when the text before them is the same: "file2" and "file10" share "file",
    // and 2 sorts before 10. Equal numbers fall through to the characters, so "a01" still sorts
    // before "a1".
    if (a.firstDigit != std::wstring::npos && b.firstDigit != std::wstring::npos &&
        x.compare(0, a.firstDigit, y, 0, b.firstDigit) == 0) {
        const int byNumber = CompareDigitRuns(a.firstNumber, b.firstNumber);
        if (byNumber != 0)
            return byNumber;
    }

    const size_t shorter = x.size() < y.size() ? x.size() : y.size();
    for (size_t i = 0; i < shorter; ++i) {
        if (x[i] != y[i])
            return CompareDifferingChars(x[i], y[i], i);
    }
    // One name is the start of the other, or they are equal: the shorter sorts first, and 0 means
    // equal apart from case.
    return (x.size() > y.size()) - (x.size() < y.size());
}

int CompareFileNames(const wchar_t* a, const wchar_t* b)
{
    // Builds both keys on each call; a sort over many names saves work by making each key once and
    // calling CompareFileNameKeys.
    return CompareFileNameKeys(MakeFileNameSortKey(a), MakeFileNameSortKey(b));
}
