#pragma once

// Validating names and paths typed by the user, making free names for new
// files, and the simple file-system questions behind them. The questions use
// FindFirstFileW, so a root such as "C:\" and any path ending in '\' are not
// found by them.

#include <cstdint>
#include <string>

// One of \ / ? : | * < > ".
bool IsInvalidFileNameChar(wchar_t ch);

// True for "." and ".." and for a name holding an invalid character; a null
// or empty name is valid.
bool IsInvalidFileName(const wchar_t* name);

// Replaces ? * " < > : | by '_', and every '.' followed by another '.'.
std::wstring& SanitizeFileName(std::wstring& name);

// An absolute path ("X:\..." or "\\server\...") without wildcards, relative
// steps, stray colons, doubled separators or components ending in a blank.
bool IsValidFullPath(const wchar_t* path);

// False when a folder of the path that does not exist yet ends with white
// space (Windows would strip it silently on creation).
bool CheckNewFolderNames(const wchar_t* path);

// True when the path names a reserved device (CON, PRN, AUX, CLOCK$, NUL,
// COM1-COM9, LPT1-LPT9), which Windows reports as a fake archive-attributed
// entry without times.
bool IsDeviceName(const wchar_t* path);

// Modes of MakeUniqueNameWithExtension.
enum UniqueNameMode : int {
    UniqueNameLastResort = 0, // also tries number 9999
    UniqueNameStrict = 1,     // gives up after 9998
};

// A path that does not exist yet: the path itself (with `ext` in place of its
// extension when given), else "<base> (n)<ext>" for n from 2 upwards. Empty
// text when every candidate exists (the last error is then
// ERROR_FILE_EXISTS) or the path is null.
std::wstring MakeUniqueNameWithExtension(const wchar_t* ext, const wchar_t* path, int mode);

// The same with the existence test given by the caller (PathExists above).
using PathExistsTest = bool (*)(const wchar_t* path);
std::wstring MakeUniqueNameWithExtension(const wchar_t* ext, const wchar_t* path, int mode, PathExistsTest exists);

// A fresh name beside `targetPath` for writing a file before it takes the
// target's name: "<prefix><process id>-<n><extension>" in the target's folder
// (both numbers hexadecimal, n counting up across the process), short so that
// it fits wherever the target's name fits. Whether the name is free is the
// caller's to find out when it creates the file.
std::wstring MakeTemporaryNameBeside(const std::wstring& targetPath, const wchar_t* prefix, const wchar_t* extension);
// Deletes the files "<prefix><process id>-<n><extension>" in the folder whose
// process has ended: what a job that was killed half-way left. A file of this
// process, of a process that still runs, or of one whose state cannot be
// read stays. Answers how many were deleted.
std::size_t RemoveTemporariesOfEndedProcesses(const std::wstring& folder, const wchar_t* prefix,
                                              const wchar_t* extension);

bool PathExists(const wchar_t* path);

// The FILE_ATTRIBUTE_DIRECTORY bit of the found entry, or 0.
uint32_t IsDirectoryPath(const wchar_t* path);

// True when the folder holds nothing but "." and "..", or cannot be listed.
bool IsFolderEmpty(const wchar_t* folder);

uint64_t GetFileSizeOf(const wchar_t* path);

// The program's attribute word for Windows attributes; offline, reparse
// point and virtual are not carried.
uint32_t ToFileAttributes(uint32_t windowsAttributes);
