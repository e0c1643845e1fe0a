#pragma once

// Deciding whether a file is an archive by its content, before any format
// plug-in is asked. Every function opens the file read-only for the duration
// of the call only.

#include <cstdint>
#include <windows.h>

// True when the content (or, for a few encoded-text kinds, the extension)
// marks the file as an archive the program knows.
bool IsArchiveFile(const wchar_t* path);

// For a 32-bit Windows executable: the end of its image (the larger of the
// header size and the furthest end of section data), where a self-extractor's
// appended archive starts. `offset` is 0 unless this returns true.
bool GetExeOverlayOffset(const wchar_t* path, uint64_t& offset);

// The extension (without its dot) is in the built-in archive extension list.
bool IsArchiveExtension(const wchar_t* ext);

// The extension (without its dot) marks an encoded-text archive, accepted by
// name alone.
bool IsEncodedTextExtension(const wchar_t* ext);

// An ISO 9660 or UDF volume descriptor stands at the 17th sector for one of
// the known raw and cooked sector layouts.
bool IsDiscImageFile(const wchar_t* path);

// "<FN1>.<N3,2>" for the first piece of a numbered split set (a name ending
// in ".001"), else null.
const wchar_t* GetSplitVolumePattern(const wchar_t* name);

// Moves to an absolute position from the start of the file.
bool SeekFile(HANDLE file, uint64_t position);

// The size of an open file; UINT64_MAX when it cannot be read.
uint64_t GetFileSizeOfHandle(HANDLE file);
