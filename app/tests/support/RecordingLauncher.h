#pragma once
// A program launcher that starts nothing: it keeps every request, answers as
// the test says and, for a start that asks for the process, hands back an
// event the test signals when the "process" is to end.

#include "app/ProgramLauncher.h"

#include <windows.h>

#include <string>
#include <vector>

namespace MektoTest {

class RecordingLauncher : public ProgramLauncher {
public:
    RecordingLauncher() { SetProgramLauncher(this); }
    ~RecordingLauncher() override
    {
        SetProgramLauncher(nullptr);
        if (processEnd)
            ::CloseHandle(processEnd);
    }
    RecordingLauncher(const RecordingLauncher&) = delete;
    RecordingLauncher& operator=(const RecordingLauncher&) = delete;

    bool Start(ProgramStart& start) override
    {
        starts.push_back(start);
        if (passOn)
            return ProgramLauncher::Start(start);
        if (started && (start.mask & SEE_MASK_NOCLOSEPROCESS)) {
            if (!processEnd)
                processEnd = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
            ::DuplicateHandle(::GetCurrentProcess(), processEnd, ::GetCurrentProcess(), &start.process, 0, FALSE,
                              DUPLICATE_SAME_ACCESS);
        }
        return started;
    }
    bool ShowHelp(const std::wstring& topicPath) override
    {
        helpTopics.push_back(topicPath);
        return started;
    }

    // What the shell answers.
    bool started = true;
    // Every start is recorded and then made for real (of stand-ins).
    bool passOn = false;
    std::vector<ProgramStart> starts;
    std::vector<std::wstring> helpTopics;
    // Signalled, the started "process" has ended.
    HANDLE processEnd = nullptr;
};

} // namespace MektoTest
