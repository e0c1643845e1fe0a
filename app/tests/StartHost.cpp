// Mekto's start-up as the application object runs it, in a process of its
// own for the start-up tests: the mediator is made, the crash reporter is
// started from the program folder with the version tag, and Initialize reads
// the process's real command line. Beside this program stand recording
// copies of Mekto.exe, Kestrix.exe and Hewel.exe and of the service
// libraries, so every program it starts and every library call it makes ends
// up as a line in the file named by MEKTO_SERVICE_RECORD, with what start-up
// came to ("start|...") and the debug trace ("trace|...") among them.
//
// MEKTO_TEST_REGISTRY_ROOT names the throwaway registry roots of the test
// that started it; MEKTO_START_HOST_ARCHIVE, when set, makes a started
// main-window mode hand that archive to Kestrix and start Hewel, as the main
// window's commands will.

#define MEKTO_SERVICE_RECORDING
#include "compat/services/ServiceRecorder.h"

#include "app/Druss.h"
#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "platform/tests/HarnessHelpers.h"
#include "ui/controllers/ContextManager.h"
#include "ui/controllers/GuiManager.h"

#include "support/RedirectedRegistry.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

#ifndef DBG_PRINTEXCEPTION_WIDE_C
#define DBG_PRINTEXCEPTION_WIDE_C 0x4001000AL
#endif

bool g_wideTraceSeen = false;

// OutputDebugString raises a printing exception before any debugger sees
// the line; Windows raises a wide one and then a narrow copy, Wine only the
// narrow one.
LONG CALLBACK RecordTrace(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    std::string line;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C) {
        g_wideTraceSeen = true;
        line = ServiceStandIn::Utf8(reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]));
    } else if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && !g_wideTraceSeen) {
        line = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    } else {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    ServiceStandIn::Record("trace|" + line);
    return EXCEPTION_CONTINUE_SEARCH;
}

std::wstring Environment(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// What Initialize came to, as one line.
std::string Outcome(Mediator& mediator, int result)
{
    std::wstring manager = L"none";
    std::wstring section;
    std::wstring digest;
    if (auto* gui = dynamic_cast<GUI::Manager*>(mediator.GetModeManager())) {
        manager = gui->GetStartedMode() == mediator.GetStartMode() ? L"gui" : L"gui-stale";
    } else if (auto* context = dynamic_cast<Context::Manager*>(mediator.GetModeManager())) {
        manager = context->IsStarted() ? L"context" : L"context-idle";
        section = context->GetSectionName();
        digest = context->GetRequestDigest();
    }
    using ServiceStandIn::Utf8;
    return "start|result=" + std::to_string(result) + "|mode=" + std::to_string(mediator.GetStartMode()) +
        "|manager=" + Utf8(manager.c_str()) + "|section=" + Utf8(section.c_str()) + "|digest=" +
        Utf8(digest.c_str()) + "|path=" + Utf8(mediator.GetArgumentPath().c_str()) +
        "|window=" + (mediator.GetMessageWindow() ? "1" : "0");
}

bool KeepsMessageLoop(int mode)
{
    return mode == StartMode::OpenWindow || mode == StartMode::OpenArchive || mode == StartMode::ContextJob ||
        mode == StartMode::Compress;
}

} // namespace

int main()
{
    const std::wstring registryRoot = Environment(L"MEKTO_TEST_REGISTRY_ROOT");
    if (!registryRoot.empty() && !RegistryTest::RedirectToRoot(registryRoot)) {
        ServiceStandIn::Record("start|no registry");
        return 2;
    }
    void* traceHandler = ::AddVectoredExceptionHandler(1, RecordTrace);

    // The application object's order: the mediator, the crash reporter, then
    // the start-up that reads the command line.
    Druss crashReporter;
    auto* mediator = new Mediator();
    crashReporter.Initialize((MektoTest::ProgramFolder() + L"DrussC.dll").c_str(), GetCrashReportVersionTag().c_str());
    const int result = mediator->Initialize(&crashReporter);
    ServiceStandIn::Record(Outcome(*mediator, result));

    const std::wstring archive = Environment(L"MEKTO_START_HOST_ARCHIVE");
    if (result && KeepsMessageLoop(mediator->GetStartMode()) && !archive.empty()) {
        std::wstring section;
        if (WriteFastExtractJob({archive}, {{L"destination", MektoTest::ProgramFolder() + L"out"}, {L"createfolder", L"1"}},
                                {L"Qvt1127_001"}, section))
            ServiceStandIn::Record(StartFastExtraction(nullptr, section) ? "kestrix started" : "kestrix not started");
        StartHewel(nullptr);
    }

    // No message loop here: what the loop would serve is the test's to drive.
    mediator->Shutdown();
    delete mediator;
    ServiceStandIn::Record("start|end");
    ::RemoveVectoredExceptionHandler(traceHandler);
    return result;
}
