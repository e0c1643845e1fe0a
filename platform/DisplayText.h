#pragma once

// Display texts of the lists, dialogs and status lines: byte sizes, grouped
// numbers, time stamps, typed size limits, size-range labels, shortened paths
// and the sort order of entry names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <windows.h>

// The system's short byte-size form ("1.40 MB"); false and empty on failure.
bool FormatByteSize(std::wstring& text, uint64_t size);

// Decimal with ',' between groups of three digits: 1234567 -> "1,234,567".
void FormatThousands(std::wstring& text, int64_t value);

// Seconds since 1970 (UTC) as local "YYYY-MM-DD AM hh:mm:ss"; empty for 0
// and when the time cannot be converted.
std::wstring FormatTimestamp(int64_t value);

// Keeps the digits and the unit letters B, K, M, G of a typed size, trimmed.
std::wstring FilterSizeText(const wchar_t* text);

// "10 MB" -> 10485760; units KB, MB and GB; anything else is plain bytes.
int64_t ParseSizeText(const wchar_t* text);

// The label of one range of the size filter ("100KB-1MB" and the like), from
// the string table's "below" and "at least" texts.
std::wstring FormatSizeRangeText(const wchar_t* range);

// The string-table id of an entry encryption method's name by its crypt type
// (0 none, 1 ZIP traditional, 2 to 4 AES-128/192/256, 5 to 7 LEA-128/192/256);
// 0 for any other type.
UINT CryptTypeNameId(int32_t cryptType);
// That name in the current resource language; empty for an unknown type.
std::wstring CryptTypeName(int32_t cryptType);

// Shortens a path to about `count` characters, keeping the drive, a short
// form of the first folder and the file name where it can. A count outside
// 1..MAX_PATH leaves the path unchanged.
std::wstring& CompactPath(std::wstring& path, int count);

// A path longer than the limit (in characters) keeps its head and its file
// name with an ellipsis between them ("Z:\tmp\…\x.zip"); a file name that
// alone is too long keeps its start and its end.
std::wstring ShortenInTheMiddle(const std::wstring& path, std::size_t limit);

// PathCompactPathExW to `count` characters, terminator included; false for a
// count outside 1..MAX_PATH.
bool CompactPathToChars(int count, std::wstring& text, const wchar_t* path);

// Shortens the path to the width in pixels under the device context's font.
bool FitPathToDc(HDC dc, const wchar_t* path, std::wstring& text, int width);
bool FitPathToWindow(HWND window, std::wstring& text, const wchar_t* path);

// Mean character width of the text: the average width for ASCII and the
// maximum width for other characters.
int AverageCharWidth(const TEXTMETRICW& metrics, const wchar_t* text);

// The file name of the path, its title cut with ".." until name and
// extension fit the rectangle's width.
std::wstring FitFileNameToWidth(HDC dc, const wchar_t* path, const RECT& rect);

// Sort order of entry names, ignoring case: names that share the text before
// their first number sort by that number ("file2" before "file10"); otherwise
// character by character, where a first character sorts symbols, digits,
// non-ASCII letters (Hangul, for one), '-', then ASCII letters, and a later
// one digits, symbols, non-ASCII letters, ASCII letters, then '-'. A strict
// weak order, so sorting may rely on it.
int CompareFileNames(const wchar_t* a, const wchar_t* b);

// What CompareFileNames works out of one name, made once for a name compared
// many times (a sort): CompareFileNameKeys of two keys is CompareFileNames of
// their names.
struct FileNameSortKey {
    std::wstring lowered;
    size_t firstDigit = std::wstring::npos; // of the ASCII digits in `lowered`
    std::wstring firstNumber;               // ExtractFirstNumber of `lowered` when it has one
};
FileNameSortKey MakeFileNameSortKey(const wchar_t* name);
int CompareFileNameKeys(const FileNameSortKey& x, const FileNameSortKey& y);

// The first run of decimal digits of the text.
std::wstring ExtractFirstNumber(const wchar_t* text);
