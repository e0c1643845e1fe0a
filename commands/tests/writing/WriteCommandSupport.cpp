/*
 * Opens, extracts and lists archives for the tests of the writing commands, and answers a job's
 * questions from a script. Both open paths share one event sink, which applies the volume naming
 * to the device and supplies a password, and both stop at the first step that fails. OpenAsCurrent
 * works on the manager's shared work space, ExtractArchive on one of its own.
 */
#include "writing/WriteCommandSupport.h"

#include "engine/FolderOutputDevice.h"
#include "engine/tests/support/EngineTestSupport.h"
#include "platform/tests/ScratchFolder.h"

#include <algorithm>

namespace CommandTest {

std::wstring WriteSources()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\commands-write\\";
}

std::wstring WriteResults()
{
    return WriteSources() + L"results\\";
}

std::int32_t FormatIndex(srnd::Dezodora& engine, const wchar_t* name)
{
    return engine.GetFormats().FindByName(name);
}

Base::ResultWord ScriptedHandler::OnJobResult(ArcCmdBase* command, srnd::PhaseEndRecord* record)
{
    if (record)
        results.push_back(*record);
    return RecordingHandler::OnJobResult(command, record);
}

Base::ResultWord ScriptedHandler::AskOverwriteFile(ArcCmdBase* command, void* record)
{
    // Called for its record of the event only; the answer comes from the script below.
    RecordingHandler::AskOverwriteFile(command, record);
    auto* question = static_cast<OverwriteFileQuestion*>(record);
    askedPaths.push_back(question->path ? question->path : L"");
    // Yes to this volume alone, used once the script has run out. With {0, 0, 1} as the only
    // scripted answer, the first question cancels and a second one gets yes.
    OverwriteAnswer answer{1, 0, 0};
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    question->yes = answer.yes;
    question->all = answer.all;
    question->cancel = answer.cancel;
    return Base::Result::Success;
}

Base::ResultWord ScriptedHandler::OnProgress(ArcCmdBase* command, srnd::ProgressRecord* record)
{
    // Logs the report, then gives the test's answer in place of the base's Success.
    RecordingHandler::OnProgress(command, record);
    return progressAnswer;
}

namespace {

// The volume-naming event of an open, applied to the device as the open
// command does.
struct OpenSink {
    ArchiveDevice* device = nullptr;
    std::wstring password;

    static Base::ResultWord __cdecl Callback(srnd::EventIntfOrigin*, void* user, std::uint32_t type, void* record)
    {
        auto* self = static_cast<OpenSink*>(user);
        if (type == srnd::kEventVolumeNaming && self->device) {
            auto* naming = static_cast<srnd::VolumeNamingRecord*>(record);
            Common::FileNameFormatter& names = self->device->GetNameFormatter();
            // A copy, so the pointer handed to SetSourceName does not refer into the formatter
            // being changed.
            const std::wstring source = names.GetSourceName();
            names.SetSourceName(source.c_str());
            names.SetTemplate(naming->nameTemplate);
            self->device->SetFirstOpen(naming->detecting);
        }
        // The record receives a pointer into the sink, so the sink must outlive the request. With
        // an empty password the request is left as it came.
        if (type == srnd::kEventTextRequest && !self->password.empty())
            static_cast<srnd::TextRequestRecord*>(record)->text = self->password.c_str();
        return 1;
    }
};

} // namespace

Base::ResultWord OpenAsCurrent(Application& application, const std::wstring& path)
{
    // Not deleted here, on failure either: the manager keeps the device as the current one.
    auto* device = new ArchiveDevice();
    device->SetArchivePath(path.c_str());
    application.manager.SetCurrentArchiveDevice(device);
    application.manager.SetCurrentArchivePath(path);
    srnd::WorkSpace* space = application.manager.GetCurrentWorkSpace();
    OpenSink sink{device, std::wstring()};
    space->SetEventSink(&OpenSink::Callback, &sink);
    Base::ResultWord result = space->BeginSession();
    if (Base::IsSuccess(result))
        result = space->OpenFromDevice(*device->GetCallbackTable());
    if (Base::IsSuccess(result))
        result = space->RunPendingOpen();
    // Runs after a failure too, because the shared work space outlives this call and would
    // otherwise keep a pointer to the local sink.
    space->SetEventSink(nullptr, nullptr);
    return result;
}

std::vector<std::pair<std::wstring, std::string>> TreeOf(const std::wstring& folder)
{
    std::wstring root = folder;
    // The names below are appended directly to the root, so it has to end in a backslash.
    if (!root.empty() && root.back() != L'\\')
        root += L'\\';
    srnd::Testing::SourceTree tree(root);
    std::vector<std::pair<std::wstring, std::string>> contents;
    for (const auto& item : tree.items) {
        // The trailing backslash keeps an empty folder distinct from an empty file of the same
        // name.
        if (item.folder)
            contents.emplace_back(item.name + L"\\", std::string());
        else
            contents.emplace_back(item.name, srnd::Testing::ReadFile(root + item.name));
    }
    // Sorted so that two trees compare equal whatever order their entries were found in.
    std::sort(contents.begin(), contents.end());
    return contents;
}

Base::ResultWord ExtractArchive(srnd::Dezodora& engine, const std::wstring& path, const std::wstring& folder,
                                const std::wstring& password)
{
    // Declared before the work space and so destroyed after it, as the space is given this
    // device's callback table.
    ArchiveDevice device;
    device.SetArchivePath(path.c_str());
    srnd::WorkSpace space(&engine);
    OpenSink sink{&device, password};
    space.SetEventSink(&OpenSink::Callback, &sink);
    Base::ResultWord result = space.BeginSession();
    if (Base::IsSuccess(result))
        result = space.OpenFromDevice(*device.GetCallbackTable());
    if (Base::IsSuccess(result))
        result = space.RunPendingOpen();
    if (!Base::IsSuccess(result))
        return result;
    return srnd::Testing::ExtractAllInto(space, folder);
}

} // namespace CommandTest
