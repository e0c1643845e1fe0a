#pragma once
// Path functions on plain wide text. Each reports through its result and the
// thread's last error; out texts change only on success.

#include <string>
#include <string_view>

namespace Vorlick {

// True when `path` names an existing file that is not a directory.
bool IsExistingFile(const wchar_t* path);

// The text before the last backslash ("C:" for "C:\a.zip"). With
// `mustBeFile`, the path must be an existing file (ERROR_FILE_NOT_FOUND);
// a path without a backslash fails with ERROR_INVALID_PARAMETER.
bool GetParentFolder(const wchar_t* path, bool mustBeFile, std::wstring& out);
// The name after the last backslash without its extension: the end moves back
// to the last dot, over dots directly before it and then over spaces
// ("a..zip" -> "a", "b .zip" -> "b", ".zip" -> "").
bool GetBaseName(const wchar_t* path, bool mustBeFile, std::wstring& out);
// From the last dot of the name to its end, dot included, or empty; the path
// must be an existing file (ERROR_FILE_NOT_FOUND).
bool GetExtension(const wchar_t* path, std::wstring& out);
// A name that is free: the path itself (result 0) when it is not an existing
// file, else "folder\base (n).ext" for the first n from 2 whose candidate is
// not an existing file (result n); -1 on failure.
int MakeUniqueFileName(const wchar_t* path, std::wstring& out);
// The longest folder that holds both paths: the shorter one is cut at its
// backslashes, from the end, until the other begins with it at a folder
// boundary. ERROR_INVALID_PARAMETER for an empty path, ERROR_NOT_FOUND when
// no such folder is left.
bool GetCommonParentFolder(const wchar_t* first, const wchar_t* second, std::wstring& out);
// True when `path` lies in `folder`: it begins with it and the next character
// is a backslash or the end.
bool IsInFolder(std::wstring_view path, std::wstring_view folder);
std::wstring AppendBackslash(const std::wstring& text);
// Shortened to fit 30 characters with the terminator; empty on failure.
std::wstring CompactDisplayName(const std::wstring& text);

} // namespace Vorlick
