/*
 * Spells out the registry paths as shared constants; the product and Config paths end in a
 * backslash, the other three do not.
 */
#pragma once
// Where Mekto keeps its per-user state, below HKEY_CURRENT_USER.

inline constexpr wchar_t kProductKey[] = L"Software\\Quorbel\\Mekto\\";
inline constexpr wchar_t kConfigKey[] = L"Software\\Quorbel\\Mekto\\Config\\";
inline constexpr wchar_t kStateKey[] = L"Software\\Quorbel\\Mekto\\State";
inline constexpr wchar_t kRecentOpenKey[] = L"Software\\Quorbel\\Mekto\\MRUOpen";
inline constexpr wchar_t kRecentExtractKey[] = L"Software\\Quorbel\\Mekto\\MRUExtract";
