#pragma once

// System and window helpers of Kestrix: memory page size, environment
// expansion, the token's elevation type, durations, the three dialog fonts and
// fitting a path into a control.

#include <windows.h>

#include <cstdint>
#include <string>

// PageSize of the performance information, 4096 when it cannot be read.
std::uint32_t GetPhysicalPageSize();
// True for a 64-bit program or a 32-bit one running on 64-bit Windows.
bool IsWindows64Bit();
// FALSE with the system's error when the text cannot be expanded.
BOOL ExpandEnvironmentText(const std::wstring& text, std::wstring& out);
// True when the process runs with the limited token of a split (UAC) login.
bool IsElevationLimited();
// A duration as hours (not wrapped at 24), minutes, seconds and milliseconds.
void DurationToSystemTime(SYSTEMTIME& out, std::uint64_t milliseconds);

// Made once per process and kept until it ends.
HFONT GetDialogFont();
HFONT GetBoldDialogFont();
HFONT GetBoldLargerDialogFont();
// Gives every descendant of the window the dialog font.
void ApplyDialogFont(HWND window);

// How many characters of the text fit the window's client width, from the
// text's mean character width; 0 (error 87) without a window or a text.
int GetFittingCharCount(HWND window, const wchar_t* text);
BOOL CompactPathToFit(HWND window, const std::wstring& path, std::wstring& out);
BOOL SetCompactedWindowText(HWND window, const std::wstring& path);
