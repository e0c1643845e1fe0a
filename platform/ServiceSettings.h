#pragma once
// The deployment settings of the maker's service libraries: "Services.ini"
// beside the program (crash-report endpoint, cookie domains, banner
// addresses). Both programs read them; the addresses are never part of the
// code.

#include <string>

// The program folder's Services.ini unless a test points elsewhere.
std::wstring GetServiceSettingsPath();
// An empty path brings the program folder's file back.
void SetServiceSettingsPath(const std::wstring& path);
// An absent setting reads as empty text.
std::wstring GetServiceSetting(const wchar_t* section, const wchar_t* name);

// ShowBanner of HKLM\Software\Quorbel\Mekto, which both programs read:
// false only for a readable 4-byte REG_DWORD 0.
bool ShouldShowBanner();
