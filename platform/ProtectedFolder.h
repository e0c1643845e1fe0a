#pragma once

// Safe folders: folders whose access list denies the execute right to
// Everyone, so that nothing extracted into them can be run, and which Explorer
// shows with the program's icon and a tip through their desktop.ini. Also the
// test whether writing into a folder needs an elevated instance.
//
// These functions report failure by their result and leave the Windows error
// in the thread's last-error value.

#include "resources/StringIds.h"

#include <windows.h>

#include <string>
#include <vector>

// The program's icon group shown for a safe folder, and the string resource
// of its tip.
inline constexpr int kProtectedFolderIconResource = 61734;
inline constexpr int kProtectedFolderTipResource = IDS_PROTECTED_FOLDER_TIP;

// True for "X:\..." paths whose drive keeps access lists (NTFS); false for
// bare drives, UNC paths and file systems without access lists.
bool SupportsPersistentAcls(const wchar_t* path);

bool IsEveryoneSid(PSID sid);

// The index of the first deny entry for Everyone whose mask holds the execute
// right, or -1; `inherited` (optional) receives its inherited flag.
int FindProtectingEntry(PACL dacl, bool* inherited);

// The DACL with an inheritable deny-execute entry for Everyone put first.
bool BuildProtectedDacl(PACL dacl, std::vector<unsigned char>& protectedDacl);

// True when the folder's DACL holds a deny-execute entry for Everyone;
// `inherited` (optional) tells whether the first such entry was inherited.
bool IsProtectedFolder(const wchar_t* path, bool* inherited = nullptr);

// Puts an inheritable deny-execute entry for Everyone first in the folder's
// DACL; protecting twice adds a second entry. A folder with a null DACL (open
// to everyone) gets a DACL of that entry followed by full access for
// Everyone, so it stays open apart from running.
bool ProtectFolder(const wchar_t* path);

// Deletes the first deny-execute entry for Everyone; ERROR_NOT_FOUND when
// there is none.
bool UnprotectFolder(const wchar_t* path);

// The nearest folder, from the path upwards, holding a non-inherited
// protecting entry. Not found: false with ERROR_NOT_FOUND.
bool FindProtectedRoot(const wchar_t* path, std::wstring& root);

// Writes the folder's desktop.ini (either text may be null) and makes the
// folder read-only, which is what makes Explorer read desktop.ini.
void WriteProtectedFolderIni(const wchar_t* iconModule, const wchar_t* tip, const wchar_t* folder);
void RemoveProtectedFolderIni(const wchar_t* folder);

// Creates the folder and every missing parent; adds the number of folders it
// created to `counter`. An existing folder is success.
bool CreateDirectoryRecursive(const wchar_t* path, int* counter = nullptr);

// True when the process runs with the limited token of a split-token (UAC)
// login and cannot create a file in the folder.
bool NeedsElevationToWrite(const wchar_t* folder);

// The write probe behind NeedsElevationToWrite: creates the missing folders,
// creates and deletes a free "__mekto_elevation_check_file__(n).tmp" in it and
// removes the folders it created. True when the file could be created; false
// with ERROR_INVALID_PARAMETER for a folder that is empty or separators only,
// which would name the root of the current drive instead.
bool CanCreateFileInFolder(const wchar_t* folder);
