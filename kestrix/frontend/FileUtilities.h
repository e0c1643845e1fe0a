#pragma once

// File and path helpers of Kestrix. Functions that can fail answer true or
// false (or a number) and leave the Windows error in the thread's last-error
// value, 0 on success.
//
// Folder creation and the write probe that decides whether a folder needs an
// elevated instance are the platform's: CreateDirectoryRecursive and
// NeedsElevationToWrite of platform/ProtectedFolder.h.

#include "platform/ProtectedFolder.h"

#include <string>

// With `mustBeFile`, a path that is empty, missing or a folder fails with
// ERROR_FILE_NOT_FOUND.
bool GetParentFolderOfPath(const std::wstring& path, std::wstring& folder, bool mustBeFile);
bool GetFileNameOfPath(const std::wstring& path, std::wstring& name, bool mustBeFile);
// The name without its extension and the run of dots and blanks before it
// ("a.b.txt" gives "a.b", "a..txt" gives "a"); always needs an existing file.
bool GetFileBaseName(const std::wstring& path, std::wstring& base);
// The base-name rule on a name alone, without looking at the disk.
std::wstring FileBaseNameOf(const std::wstring& name);
// From the last dot of the name, the dot included; empty when there is none.
bool GetFileExtension(const std::wstring& path, std::wstring& extension, bool mustBeFile);

// The name as Windows writes it: without its trailing dots and blanks
// ("t01 (2)." is written as "t01 (2)"). A name of nothing else stays.
std::wstring AsWrittenName(const std::wstring& name);

// 0 with the path itself when no file has that name; else the first n from 2
// upwards for which "<folder>\<base> (n)<extension>" is free, and that path
// (as written: AsWrittenName).
// -1 when the path cannot be split. A folder of the name does not count as taken.
int MakeUniqueFilePath(const std::wstring& path, std::wstring* uniquePath);

// < > " | ? * : and U+202E (right-to-left override) become '_'; backslashes stay.
void ReplaceInvalidFileNameChars(std::wstring& text);
// Replaces occurrences, searching from the start again after each one, until
// none is left. A replacement that contains the text it replaces is applied once
// per occurrence of the original text instead, so the loop always ends.
void ReplaceAll(std::wstring& text, const std::wstring& find, const std::wstring& replacement);

// The path shortened by the shell to at most `maximum` characters.
bool CompactPathText(std::wstring& out, const std::wstring& path, unsigned maximum);

// True when the path lies in the user's temporary folder or the Internet cache.
bool IsTempOrInternetCachePath(const std::wstring& path);
