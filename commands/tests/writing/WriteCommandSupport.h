#pragma once
// What the tests of the writing commands share: the sources the host made
// (make_write_sources.py), the folder whose archives the host checks
// afterwards, a mode handler that answers the question about an existing
// target volume from a script, and the open and run steps of a mode
// controller.

#include "commands/ArchiveDevice.h"
#include "commands/OutputCommandBase.h"
#include "support/CommandTestSupport.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace CommandTest {

// <build>\test-data\commands-write\ (sources) and its results\ folder.
std::wstring WriteSources();
std::wstring WriteResults();

// Index of the format named so in the engine's collection, -1 when none.
std::int32_t FormatIndex(srnd::Dezodora& engine, const wchar_t* name);

struct OverwriteAnswer {
    int yes = 0;
    int all = 0;
    int cancel = 0;
};

// Records events as RecordingHandler does, keeps every job result, and
// answers the existing-volume question from its script (past its end: yes).
class ScriptedHandler : public RecordingHandler {
public:
    explicit ScriptedHandler(UiWindow* window = nullptr) : RecordingHandler(window) {}

    Base::ResultWord OnJobResult(ArcCmdBase* command, srnd::PhaseEndRecord* record) override;
    Base::ResultWord AskOverwriteFile(ArcCmdBase* command, void* record) override;
    Base::ResultWord OnProgress(ArcCmdBase* command, srnd::ProgressRecord* record) override;

    // The answer to every progress report (3840 cancels the job).
    Base::ResultWord progressAnswer = 1;
    std::deque<OverwriteAnswer> answers;
    std::vector<std::wstring> askedPaths;
    std::vector<srnd::PhaseEndRecord> results;
};

// Makes the archive at `path` the application's open archive, as the open
// command's caller does: the shared work space lists it through a device
// the manager keeps.
Base::ResultWord OpenAsCurrent(Application& application, const std::wstring& path);

// Start (through `start`), record the output name, dispatch, wait and read
// the result, as a mode controller does.
template <typename Command, typename StartStep>
Base::ResultWord RunWriteCommand(Application& application, Command& command, StartStep start)
{
    const Base::ResultWord started = start(command);
    if (!Base::IsSuccess(started))
        return started;
    application.manager.SetVolumeName(-1, command.GetText());
    const Base::ResultWord dispatched = application.manager.Dispatch(&command);
    if (!Base::IsSuccess(dispatched))
        return dispatched;
    if (ArchiveWorker* worker = command.GetWorker())
        worker->WaitWhileBusy();
    return command.GetResult();
}

// Every file and folder below a folder, relative ("a\b\" for folders), with
// the bytes of each file.
std::vector<std::pair<std::wstring, std::string>> TreeOf(const std::wstring& folder);

// Opens an archive in a work space of its own, its volumes named after the
// format's template as the open command does, and extracts every entry into
// `folder` (made empty first); answers the first failure.
Base::ResultWord ExtractArchive(srnd::Dezodora& engine, const std::wstring& path, const std::wstring& folder,
                                const std::wstring& password = L"");

} // namespace CommandTest
