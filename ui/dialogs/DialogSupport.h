#pragma once

// What Mekto's prompt dialogs share: the texts of the string table, message
// boxes with the program's name as caption, the options they read and write,
// and the few services of the application they call (help pages, Explorer,
// usage events).

#include "compat/afx/Afx.h"

#include <cstdint>
#include <string>

namespace DialogSupport {

std::wstring LoadText(UINT id);

// A message box with the program's name as caption, owned by the window (or
// the main window when there is none).
int ShowMessage(HWND owner, const std::wstring& text, UINT flags);

// Options: the built-in default when no settings are loaded.
BOOL GetBoolOption(std::uint32_t id, BOOL fallback);
std::int32_t GetIntOption(std::uint32_t id, std::int32_t fallback);
// Sets the flag and writes it to the registry at once.
void WriteBoolOption(std::uint32_t id, BOOL value);
// Set for this run only; written with the other options at exit.
void SetIntOptionInMemory(std::uint32_t id, std::int32_t value);
void SetBoolOptionInMemory(std::uint32_t id, BOOL value);

// The application's services.
void OpenHelpPage(UINT stringId);
void ShowItemInExplorer(const std::wstring& path);
// Sends the usage event "Qvt<code>_<number>"; nothing without the statistics library.
void RecordUsageEvent(int number, const char* code);
// Opens a web page of the maker's site through the program launcher.
void OpenWebPage(const wchar_t* address);

} // namespace DialogSupport
