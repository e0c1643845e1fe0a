#pragma once

// What Kestrix's application object needs of its own program: the program
// file and folder with the libraries beside it, and the hand-over of a job to
// an elevated instance of itself. The application object's GetModulePath and
// RelaunchElevated are these functions.

#include "kestrix/frontend/CommandLineOptions.h"

#include <windows.h>

#include <string>
#include <vector>

struct KestrixProgramPaths {
    std::wstring programFile;
    std::wstring programFolder;  // without a trailing backslash
    std::wstring sevenZipLibrary;
    std::wstring bannerLibrary;
    std::wstring statisticsLibrary;
    std::wstring updateLibrary;
};

// The full path of a module, grown in steps of 260 characters while the
// system reports a truncated name; FALSE with the system's error.
BOOL GetModulePath(HMODULE module, std::wstring& file, std::wstring& folder);
// The running program's paths, filled on first use and kept for the process.
const KestrixProgramPaths& GetKestrixProgramPaths();
KestrixProgramPaths MakeKestrixProgramPaths(const std::wstring& programFile);

// "%04d_%02d_%02d_%02d_%02d_%02d_%03d" of the given local time.
std::wstring MakeHandOverSectionName(const SYSTEMTIME& localTime);

// How the new instance is started; the defaults are the running program with
// failures shown to the user.
struct HandOverStart {
    std::wstring program;          // empty: the running program
    bool showFailure = true;       // a message box with the error text
    HANDLE* process = nullptr;     // receives the new process's handle when set
    std::wstring* sectionName = nullptr;  // receives the section's name when set
};

// Writes the job into a new request section and starts the program with
// "runas" and "--section=<name> --requestdigest=<digest>". S_OK when the new
// instance was started; HRESULT_FROM_WIN32(ERROR_CANCELLED) when the user
// declined elevation; otherwise the failure (shown unless asked not to). A
// section that could not be written whole, or whose program did not start, is
// deleted again.
HRESULT RelaunchElevated(const ExtractJobOptions& options, const std::vector<std::wstring>& files,
                         const HandOverStart& start = {});
