#pragma once
// The engine-event handler of the shell-command mode. It differs from the
// main window's where the shell mode does: no main window owns the progress,
// several archives are worked through in one request, damaged archives are
// collected for a repair offer, a file in use stops the job, and the
// engine's warning about watched entries is shown.

#include "ui/controllers/EventHandlerBase.h"

namespace Context {

class EventHandler : public EventHandlerBase {
public:
    EventHandler() = default;
    ~EventHandler() override = default;

    // Waits while the task is paused, and offers a damaged archive for repair.
    Base::ResultWord OnJobResult(ArcCmdBase* command, srnd::PhaseEndRecord* record) override;
    // A file in use stops the job; entry failures go to the last log line.
    Base::ResultWord OnError(ArcCmdBase* command, srnd::ErrorRecord* record) override;
    // Shows the warning about a watched entry and waits for the answer.
    Base::ResultWord OnEngineNotice(ArcCmdBase* command, const wchar_t* path, std::uint32_t* proceed) override;

protected:
    ModeManager* Controller() const override;
    bool SimpleProgressFor(std::uint32_t jobType, int& kind, HWND& owner) override;
    bool FoldsRestoredArchiveIntoScan() const override { return false; }
    std::int32_t EntryOperation() override { return 0; }
    bool AnnouncesEntry(ArcCmdBase* command) override;
    void CompleteEntryLine(ArcCmdBase* command, void* line) override;
    bool RemovesPartialFileFor(std::int32_t oldestKind) const override;

private:
    void OfferRepair(ArcCmdBase* command, const srnd::PhaseEndRecord& record);
};

} // namespace Context
