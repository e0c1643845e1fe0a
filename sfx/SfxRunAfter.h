// The task a self-extracting file's author names to run after extraction.
// It comes from the archive and runs on the user's machine, so it is only
// ever a program this extraction itself wrote, started as that file alone:
// never through a shell or a command interpreter, never with arguments.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace Sfx {

// The extracted program the task names: a path relative to the extraction
// folder (a leading "%DESTDIR%" stands for that folder), optionally in
// quotes, naming an ".exe" among `extractedFiles`. Empty when the task names
// anything else: a path outside the folder, a command line, a document, a
// batch file or a file the extraction did not write.
std::wstring ResolveRunAfterTask(const std::wstring& task, const std::wstring& folder,
                                 const std::vector<std::wstring>& extractedFiles);

// Starts the program in its own folder. With `wait`, returns once it ended.
// False when it could not be started.
bool StartExtractedProgram(const std::wstring& program, bool wait);

// The default extraction folder with a leading folder token ("%TEMP%",
// "%PROGRAMFILES%", "%DESKTOP%" ...) replaced by its folder; relative
// folders count from `programFolder`.
std::wstring ExpandDefaultFolder(const std::wstring& text, const std::wstring& programFolder);

} // namespace Sfx
