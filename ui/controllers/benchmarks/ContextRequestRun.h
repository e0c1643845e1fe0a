#pragma once
// Mekto.exe of the build's program folder in the shell-command mode, as File
// Explorer's menu starts it: a Context section written exactly as the shell
// extension writes it, then "Mekto.exe /context <name>", timed from the
// start to the process's end. The program reads the prefix's own registry;
// ContextSettings sets what a timed run needs there and puts it back after.

#include "platform/tests/BenchmarkSupport.h"
#include "resources/DialogIds.h"
#include "vorlick/Request.h"

#include <windows.h>

#include <string>
#include <vector>

namespace MektoBenchmark {

// No Explorer window after the job and the task window closing by itself
// on success, and no offer to test a large new archive, as the options let
// the user have them: the process then ends when its work is done. ZIP is
// the default format of the compress words. Under Wine the program's windows
// are not handed to a window manager: the virtual display has none, and Wine
// would wait two seconds for one each time a window is hidden, a wait no
// desktop has and 7z.exe, which shows no window, never pays.
class ContextSettings {
public:
    ContextSettings()
    {
        if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
            unmanaged_.SetString(L"N");
    }

private:
    MektoTest::RestoredValue unmanaged_ {L"Software\\Wine\\AppDefaults\\Mekto.exe\\X11 Driver", L"Managed"};
    static constexpr const wchar_t* kConfig = L"Software\\Quorbel\\Mekto\\Config";
    MektoTest::TemporaryDword openFolder_ {kConfig, L"OpenFolderAfterExtract", 0};
    MektoTest::TemporaryDword closeExtract_ {kConfig, L"AutoCloseExtract", 1};
    MektoTest::TemporaryDword closeCompress_ {kConfig, L"AutoCloseCompress", 1};
    MektoTest::TemporaryDword format_ {kConfig, L"DefaultArchiveFormat", 0};
    MektoTest::TemporaryDword virusScan_ {kConfig, L"ScanVirusOnExtracting", 0};
    MektoTest::TemporaryDword testOffer_ {kConfig, L"AutoTestType", 0};
};

struct ContextOutcome {
    MektoTest::RunResult run;
    int resultPagesClosed = 0; // a processing dialog left waiting on its result page
    std::wstring problem;      // empty when all went as a user would want
};

namespace Detail {

struct FinishedSearch {
    DWORD process;
    HWND found;
};

// The processing dialog once its job has ended: its result page shows the
// preferences button, which stays hidden while the job runs.
inline BOOL CALLBACK FindFinished(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<FinishedSearch*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != search->process || !::IsWindowVisible(window))
        return TRUE;
    const HWND preferences = ::GetDlgItem(window, IDC_PRC_PREFERENCES);
    if (!preferences || !::IsWindowVisible(preferences) || !::GetDlgItem(window, IDCANCEL))
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace Detail

// Writes the request and runs Mekto.exe on it to its end. A result page
// left waiting for the user (the job ended with a warning) is closed as the
// user closes it and reported, since the time then holds the wait.
inline ContextOutcome RunContextRequest(const std::wstring& program, const std::wstring& command,
                                        const std::wstring& baseDirectory, const std::vector<std::wstring>& sources,
                                        const std::vector<std::wstring>& tags, const std::wstring& log,
                                        double timeout)
{
    ContextOutcome outcome;
    std::wstring section = Vorlick::MakeSectionName();
    if (!Vorlick::WriteContextSection(section, command, baseDirectory, sources, tags)) {
        outcome.problem = L"cannot write the request section";
        return outcome;
    }
    HWND closed = nullptr;
    outcome.run = MektoTest::RunProcess(L"\"" + program + L"\" /context " + section, log, timeout,
                                        [&](DWORD process) {
                                            Detail::FinishedSearch search {process, nullptr};
                                            ::EnumWindows(Detail::FindFinished, reinterpret_cast<LPARAM>(&search));
                                            if (!search.found || search.found == closed)
                                                return;
                                            ::PostMessageW(search.found, WM_COMMAND,
                                                           MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                                           reinterpret_cast<LPARAM>(
                                                               ::GetDlgItem(search.found, IDCANCEL)));
                                            closed = search.found;
                                            ++outcome.resultPagesClosed;
                                        });
    outcome.problem = MektoTest::ProblemOf(outcome.run, L"Mekto.exe");
    if (outcome.resultPagesClosed)
        outcome.problem += std::wstring(outcome.problem.empty() ? L"" : L"; ") +
                           L"its result page waited for the user and was closed";
    const std::wstring path = std::wstring(Vorlick::kContextKey) + L"\\" + section;
    Base::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
        key.reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
        outcome.problem += std::wstring(outcome.problem.empty() ? L"" : L"; ") + L"the section was left unread";
    }
    return outcome;
}

} // namespace MektoBenchmark
