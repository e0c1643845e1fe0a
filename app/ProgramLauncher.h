#pragma once
// Every program the mediator starts, and the help viewer it opens, goes
// through one launcher. Tests put a recorder in its place, so nothing they
// drive starts a real program.

#include <windows.h>

#include <string>

// What one start asks of the shell.
struct ProgramStart {
    HWND owner = nullptr;
    std::wstring verb;          // empty: the file's default verb
    std::wstring file;
    std::wstring parameters;
    int show = SW_SHOW;
    ULONG mask = 0;             // SEE_MASK_* flags
    // With SEE_MASK_NOCLOSEPROCESS: the started process, which the caller closes.
    HANDLE process = nullptr;
};

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // True when the shell started it (a handle above 32).
    virtual bool Start(ProgramStart& start);
    // Shows a compiled-help topic ("C:\...\Mekto.chm::topic") without owner;
    // true when the viewer took it.
    virtual bool ShowHelp(const std::wstring& topicPath);
};

ProgramLauncher& GetProgramLauncher();
// Null brings the system's launcher back.
void SetProgramLauncher(ProgramLauncher* launcher);
