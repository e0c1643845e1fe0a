#pragma once

// Thin wrappers over the Windows Shell shared by the lists, commands and
// dialogs: system icon indexes and type names, shell file operations with
// their results as result words, default programs and association values.

#include "platform/ResultWords.h"

#include <string>

// Icons and type names come from the shell by name alone: nothing needs to
// exist on disk. The folder answers are cached for the process.
int GetFolderIconIndex();
std::wstring GetFolderTypeName();
int GetFileIconIndex(const wchar_t* name, bool isFolder);
std::wstring GetFileTypeName(const wchar_t* name, bool isFolder);

// The name the shell is asked about for a file: "temp" plus the extension
// when the name has a dot (so long or odd names cost nothing), else the name.
std::wstring ShellTypeQueryName(const wchar_t* name);

// The result word for a value returned by SHFileOperationW.
Base::ResultWord ShellResultToCode(int shellResult);

// One source each. The source is made a full path first ('/' read as '\',
// repeated and trailing '\' and "." and ".." steps resolved); an empty source
// or one that names a whole volume (a drive root in any spelling, "\" for the
// current drive, a UNC server or share root) is refused with BadArgument. The
// target loses one trailing '\' unless it is a drive root. A path longer than
// the operation's buffer is refused with NameTooLong rather than cut short.
Base::ResultWord ShellDelete(const wchar_t* path, unsigned short flags);
Base::ResultWord ShellRecycle(const wchar_t* path);
Base::ResultWord ShellRename(const wchar_t* from, const wchar_t* to);
Base::ResultWord ShellMove(const wchar_t* from, const wchar_t* to);

// The program Windows would start for an extension (".mp4") or a class name;
// false when there is none or only the "Open with" chooser.
bool GetDefaultProgram(const wchar_t* association, std::wstring& path);

// Short association values (up to 39 characters); the output is untouched
// when the value is missing or longer.
bool GetUserChoiceProgId(const wchar_t* extension, std::wstring& progId);
bool ReadClassDefault(std::wstring& text, const wchar_t* subkey);
bool ReadPerceivedType(std::wstring& text, const wchar_t* subkey);

// Opens the system window where the user picks the file types of a registered
// application. COM must be initialised on the calling thread.
bool ShowDefaultProgramsUi(const wchar_t* applicationName);
