#pragma once
// Small operations of the mediator that every layer uses.

#include <string>

// Temporary names (MakeTempFilePath) are the command layer's; callers here
// find them through this header too.
#include "commands/TempFilePath.h"

#include "platform/ResultWords.h"

#include <windows.h>

// Result words of program starts and mail.
namespace StartResult {
inline constexpr Base::ResultWord ProgramNotStarted = 0x64040500;  // the shell reported 32 or less
inline constexpr Base::ResultWord MailFailed = 0x64040700;         // any other MAPI error
} // namespace StartResult

// Kinds of operation titles (GetOperationTitle).
namespace OperationKind {
inline constexpr int Open = 1;
inline constexpr int Extract = 2;
inline constexpr int ExtractSelected = 3;
inline constexpr int Compress = 4;
inline constexpr int Convert = 5;
inline constexpr int Add = 6;
inline constexpr int Test = 7;
inline constexpr int Repair = 8;
inline constexpr int RepairConvert = 9;
} // namespace OperationKind

// The string of the current resource module: the language library when one
// is loaded, else the program's own.
std::wstring LoadResourceString(UINT id);
// "Open File", "Extract", ...; empty for kinds outside 1 to 9.
std::wstring GetOperationTitle(int kind);
// A message box owned by the calling thread's main window, or by none.
int ShowMessageBox(const wchar_t* text, const wchar_t* caption, UINT style);

// Opens what the string names: "file://name" the file of that name in the
// program folder, "http://..." or "https://..." the address, anything else a
// topic of Mekto.chm (the string itself when the help file is missing).
// `result` becomes 1 when the shell or the help viewer took it, else 0.
void OpenHelpResource(UINT id, int& result);
// The mediator's program folder (without trailing backslash), or the running
// program's while no mediator exists.
std::wstring ProgramFolder();
// Shows the topic of the program folder's Mekto.chm; true when the viewer took it.
bool ShowHelpTopic(const std::wstring& topic);
// File Explorer with the item selected: 1, or ProgramNotStarted.
Base::ResultWord ShowInExplorer(std::wstring path);
// The folder in the shell: 1, 512 when the path is no folder, or ProgramNotStarted.
Base::ResultWord OpenFolder(std::wstring path);
// Opens the program with the parameters, owned by the active window: 1 or
// ProgramNotStarted.
Base::ResultWord RunProgram(const std::wstring& parameters, const std::wstring& program);

// A name for a new file: the path itself when nothing exists there, else the
// first free "name (n).ext" from n = 2. A folder counts as taken, so the
// answer never names anything that exists.
std::wstring MakeUniqueFileName(const std::wstring& path);
// The path order: component by component ('\' between), letters compared
// without case, a shorter component or path first. Equal paths are not ordered.
bool PathLess(const std::wstring& a, const std::wstring& b);

// One step of the start and the end of a run in the debug trace ("Mekto
// start-up: <step> at <n> ms", counted from the process's creation), for
// finding where a start's time goes; nothing is written while the trace is off.
void TraceStartupStep(const wchar_t* step);
