#pragma once
// Facts about the running Windows and about files' version resources. Each
// test reads the system afresh; a refused query answers false (0).

#include <windows.h>

#include <string>

// The real major version (RtlGetVersion, whatever the compatibility manifest says) is 10 or more.
bool IsWindows10OrLater();
// GetVersionExW reports a major version above 5.
bool IsVistaOrLater();
// GetVersionExW reports NT 6.2 or later.
bool IsWindows8OrLater();
// Windows 10 with build 16299 update revision 309 or any later build.
bool IsBuild16299Ubr309OrLater();
// The stored "EnableLUA" policy value itself (non-zero means on); 0 when missing.
DWORD IsUacEnabled();
bool IsProcessElevated();

// The fixed part of the file's version resource.
bool GetFileFixedVersion(const wchar_t* path, VS_FIXEDFILEINFO& fixed);
// "ProductVersion" of the first translation, without blanks and with "," as ".".
std::wstring GetProductVersion(const wchar_t* path);
// "major.minor" of the product version, a final "0" of a two-digit minor dropped.
std::wstring GetShortProductVersion(const wchar_t* path);
