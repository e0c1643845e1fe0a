/*
 * Sends program starts and help topics to the Windows shell through one replaceable launcher
 * object. Callers get the current launcher from GetProgramLauncher, which answers the built-in
 * instance unless SetProgramLauncher has installed another. Starts go through ShellExecuteExW,
 * while help uses an entry point looked up at run time.
 */
#include "app/ProgramLauncher.h"

#include <shellapi.h>

#include <mutex>

namespace {

ProgramLauncher g_systemLauncher;
// Borrowed, not owned: an installed launcher must stay alive until it is replaced or reset to
// null.
ProgramLauncher* g_launcher = nullptr;

// HtmlHelpW's command to show a topic.
constexpr UINT kHelpDisplayTopic = 0;

using HtmlHelpFunction = HWND(WINAPI*)(HWND, const wchar_t*, UINT, DWORD_PTR);

} // namespace

bool ProgramLauncher::Start(ProgramStart& start)
{
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = start.mask;
    info.hwnd = start.owner;
    info.lpVerb = start.verb.empty() ? nullptr : start.verb.c_str();
    info.lpFile = start.file.c_str();
    info.lpParameters = start.parameters.empty() ? nullptr : start.parameters.c_str();
    info.nShow = start.show;
    const BOOL started = ::ShellExecuteExW(&info);
    start.process = info.hProcess;
    // hInstApp holds an error code when it is 32 or less, so success needs both answers.
    return started && reinterpret_cast<INT_PTR>(info.hInstApp) > 32;
}

bool ProgramLauncher::ShowHelp(const std::wstring& topicPath)
{
    // The help control stays loaded once a topic was shown: its viewer window
    // lives on in this process.
    static std::once_flag loaded;
    static HtmlHelpFunction htmlHelp = nullptr;
    // The lookup runs once per process, so a failed load is remembered too and later calls answer
    // false.
    std::call_once(loaded, [] {
        wchar_t system[MAX_PATH] = {};
        const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
        const std::wstring path = (length && length < MAX_PATH) ? std::wstring(system) + L"\\hhctrl.ocx" : L"hhctrl.ocx";
        if (HMODULE module = ::LoadLibraryW(path.c_str()))
            htmlHelp = reinterpret_cast<HtmlHelpFunction>(reinterpret_cast<void*>(::GetProcAddress(module, "HtmlHelpW")));
    });
    return htmlHelp && htmlHelp(nullptr, topicPath.c_str(), kHelpDisplayTopic, 0) != nullptr;
}

ProgramLauncher& GetProgramLauncher()
{
    return g_launcher ? *g_launcher : g_systemLauncher;
}

void SetProgramLauncher(ProgramLauncher* launcher)
{
    g_launcher = launcher;
}
