#pragma once

// Taking paths and texts apart. Paths use '\' as the separator; '/' is
// recognised only where a function says so. Functions that take a
// `std::wstring&` change the caller's text in place and return it.

#include <string>
#include <vector>

// The path without its extension (the text from the last '.' that follows
// the last '\'). Null or empty: empty text.
std::wstring RemoveExtension(const wchar_t* path);

// The extension of the last component, dot included. A path ending in '\'
// has none; a name ending in a dot gives the dot alone.
std::wstring GetExtension(const wchar_t* path);

std::wstring& ChangeExtension(std::wstring& path, const wchar_t* extension);

// Keeps the text up to and including the last '\'.
std::wstring& StripFileName(std::wstring& path);
std::wstring GetDirectoryPart(const wchar_t* path);

std::wstring& ExtractFileName(std::wstring& path, bool dropTrailingBackslash);

// Points into the caller's text just after its last '\' (at the terminator
// when the path ends with '\'). Null stays null.
const wchar_t* FindFileName(const wchar_t* path);

// The file name without every occurrence of the path's extension, trimmed.
std::wstring GetFileTitlePart(const wchar_t* path);

std::wstring& AddBackslash(std::wstring& path);
std::wstring& RemoveBackslash(std::wstring& path);

void SplitPath(const wchar_t* path, std::wstring& name, std::wstring& folder);

// Appends the non-empty pieces between any of the delimiter characters to the
// list; returns the list's size afterwards.
size_t SplitString(const wchar_t* delimiters, const wchar_t* text, std::vector<std::wstring>& list);

bool IsDriveRootPath(const wchar_t* path);

// Wraps in double quotes unless empty or a lone double quote.
std::wstring& QuoteText(std::wstring& text);

bool EndsWithNoCase(const wchar_t* suffix, const wchar_t* text);

// The path's tail equals the name ignoring case and stands after '\', '/'
// or the start of the path.
bool EndsWithFileName(const wchar_t* path, const wchar_t* name);

bool IsAllSpaces(const wchar_t* text);
bool IsDotsName(const wchar_t* name);
bool IsSingleByteText(const wchar_t* text);

// Small text helpers shared by the name, display and detection functions.
namespace NameText {
std::wstring Trim(const std::wstring& text); // white space at both ends
std::wstring Lower(std::wstring text);       // the system's case mapping
std::wstring Upper(std::wstring text);
} // namespace NameText
