#pragma once

// Safe folders of Kestrix: folders in which nothing can be started, protected
// by an inherited deny-execute entry for Everyone placed first in their access
// list and marked for File Explorer by a desktop.ini with Kestrix's icon and
// tip. The access-list work is the platform's (platform/ProtectedFolder.h);
// Kestrix adds its own desktop.ini and the naming of the folder. Also the three
// shell functions of the program: open a folder in Explorer, delete to the
// Recycle Bin and the shell icons of a file type.

#include <windows.h>

#include <string>

// The icon of a safe folder in Kestrix's image.
inline constexpr int kSafeFolderIconResource = 1038;

// "X:\..." on a drive whose file system keeps access lists.
bool VolumeSupportsAcls(const std::wstring& path);
// The first deny-execute entry for Everyone; `inherited` tells whether it
// came from the parent. False on volumes without access lists.
bool IsExecuteDeniedFolder(const std::wstring& folder, bool* inherited = nullptr);
// Puts the protecting entry first in the folder's access list.
bool DenyExecuteOnFolder(const std::wstring& folder);
// Replaces the folder's desktop.ini (either text may be empty) and makes the
// folder read-only, so that Explorer reads it.
void WriteSafeFolderIni(const std::wstring& folder, const std::wstring& infoTip, const std::wstring& iconModule);
std::wstring BuildSafeFolderIniText(const std::wstring& infoTip, const std::wstring& iconModule);

// Protects a folder the program just made: adds the entry and desktop.ini
// unless the folder already holds its own (not inherited) protecting entry.
void ProtectSafeFolder(const std::wstring& folder, const std::wstring& programPath);
// Makes "<target>\[Safe Folder]<base>", or "... (n)" for the first free n from 2,
// and protects it. False with the system's error when it cannot be created.
bool MakeSafeFolder(const std::wstring& targetFolder, const std::wstring& baseName, const std::wstring& programPath,
                    std::wstring& folder);

// S_FALSE for a path that is not a folder; else opens it in Explorer.
HRESULT OpenFolderInExplorer(const std::wstring& path, HWND owner = nullptr);
bool DeleteToRecycleBin(const std::wstring& path);
// The caller destroys the icons it asked for.
void GetFileTypeIcons(const std::wstring& extension, HICON* large, HICON* small);
