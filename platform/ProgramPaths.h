#pragma once

// Where things of the program live: the program file, the maker's image
// viewer, the extraction-history database and paths typed with folder tokens
// ("%TEMP%\..."). The caches are filled on first use on the UI thread,
// without locks.

#include <windows.h>

#include <string>

// The string tables hold the folder tokens: a count, then the tokens in order
// ("%WINDIR%", "%TEMP%", "%HOMEPATH%", "%APPDATA%", "%PROGRAMFILES%",
// "%DESTDIR%", "%DESKTOP%").
inline constexpr int kFolderTokenKinds = 7;

// The full path of the program file, however long.
void GetModulePath(std::wstring& path);

// "<VySeePath>\VySee.exe" from the viewer's registry key; empty while the
// viewer is not registered (and then looked up again on the next call).
std::wstring GetViewerPath();

// "%AppData%\Quorbel\Mekto\extraction_history.db", expanded once.
bool ResolveHistoryDbPath();
std::wstring GetHistoryDbPath();

// The text in upper case with every folder token replaced by its folder,
// which always ends with '\'. Each token is expanded at most once, so a
// folder whose own path holds a token cannot make the expansion endless.
std::wstring ExpandFolderTokens(const wchar_t* text, const wchar_t* destinationFolder);
