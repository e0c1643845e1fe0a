#pragma once
// The owner of the archive engine for the whole program: the engine registry
// with the loaded plug-ins, the shared work space and the one a starting
// command owns, the current archive, the volume names of the last write job,
// the file-dialog filters, and the worker threads commands run on.
// Everything here is used on the UI thread.

#include "commands/ManagerBase.h"
#include "common/FormatInfo.h"
#include "platform/ResultWords.h"

#include <cstdint>
#include <string>
#include <vector>

class ArcCmdBase;
class ArchiveWorker;

namespace Common {
class Device;
}
namespace srnd {
class Dezodora;
class WorkSpace;
}

class ArchiveManager : public ManagerBase {
public:
    // A format as GetFormats lists it: its description and its index in the
    // engine's format collection.
    struct FormatEntry {
        Common::Helper::FormatInfo info;
        std::int32_t index = -1;
    };

    explicit ArchiveManager(Mediator* owner);
    ~ArchiveManager() override;

    // Creates and initialises the engine registry, the shared work space and
    // the workers; shows "Failed to initialize engine." when the engine does
    // not start.
    void Initialize(Base::ResultWord& result) override;
    // Stops the workers first (a running job ends before anything it uses
    // goes), then lets go of the current archive, the work spaces and the
    // engine.
    void Shutdown() override;
    // One worker, then the managers' restart.
    Base::ResultWord Restart();

    // Stops the workers there are and starts as many as the worker count.
    int StartWorkers();
    // Cancels the commands the workers hold, waits for a running job to end
    // and ends every worker thread, serving messages sent to this thread's
    // windows meanwhile.
    void StopWorkers();
    // Hands a started command to an idle worker: 1, 512 without a command,
    // 2560 while every worker is busy, 3584 for a worker without thread.
    Base::ResultWord Dispatch(ArcCmdBase* command);
    // The given work space becomes the current one (the previous one is reset
    // and deleted), and none is pending any more.
    void AdoptWorkSpace(srnd::WorkSpace* space);

    // Names of the volumes a write job wrote, and of those placed on their
    // targets. Index -1 appends; an index in the list replaces; any other
    // changes nothing.
    std::wstring GetVolumeName(std::int32_t index) const;
    void SetVolumeName(std::int32_t index, const std::wstring& name);
    // The first written volume name equal to the text (letter case counts), or -1.
    std::int32_t FindVolumeName(const std::wstring& name) const;
    void SetVolumeNameAt(std::int32_t index, const std::wstring& name);
    const std::vector<std::wstring>& GetVolumeNames() const { return writtenVolumes_; }
    const std::vector<std::wstring>& GetPlacedVolumeNames() const { return placedVolumes_; }
    void ClearVolumeNames();

    // The formats whose capabilities include every bit of the mask, ZIP
    // first, then KOB and MKT, the others in collection order.
    void GetFormats(std::uint32_t mask, std::vector<FormatEntry>& list);
    // "All Compressed Archive|*.zip;...|All Files|*.*||"; empty before the
    // engine is initialised.
    std::wstring GetOpenFileFilter();
    // One item per format that can write for the mask: "ZIP File (*.zip;*.jar)|*.zip;*.jar|".
    std::wstring GetSaveFileFilter(std::uint32_t mask);

    srnd::Dezodora* GetEngine() const { return engine_; }
    srnd::WorkSpace* GetCurrentWorkSpace() const { return currentWorkSpace_; }
    srnd::WorkSpace* GetPendingWorkSpace() const { return pendingWorkSpace_; }
    void SetPendingWorkSpace(srnd::WorkSpace* space) { pendingWorkSpace_ = space; }
    std::vector<ArchiveWorker*>& GetWorkers() { return workers_; }
    std::uint32_t GetWorkerCount() const { return workerCount_; }
    void SetWorkerCount(std::uint32_t count) { workerCount_ = count; }

    // The device of the archive the main window shows; the manager owns it
    // and deletes the one it replaces.
    Common::Device* GetCurrentArchiveDevice() const { return currentDevice_; }
    void SetCurrentArchiveDevice(Common::Device* device);
    const std::wstring& GetCurrentArchivePath() const { return currentPath_; }
    void SetCurrentArchivePath(const std::wstring& path) { currentPath_ = path; }
    // The compressed file a tar that is shown was unpacked from, and whether
    // it stands for the open archive.
    const std::wstring& GetSecondPath() const { return secondPath_; }
    void SetSecondPath(const std::wstring& path) { secondPath_ = path; }
    bool GetSecondPathFlag() const { return secondPathFlag_ != 0; }
    void SetSecondPathFlag(bool on) { secondPathFlag_ = on ? 1 : 0; }

private:
    srnd::Dezodora* engine_ = nullptr;
    Common::Device* currentDevice_ = nullptr;
    std::wstring currentPath_;
    std::wstring secondPath_;
    srnd::WorkSpace* currentWorkSpace_ = nullptr;
    srnd::WorkSpace* pendingWorkSpace_ = nullptr;
    std::vector<ArchiveWorker*> workers_;
    // Workers a StopWorkers in progress ends, and how deep such calls nest.
    std::vector<ArchiveWorker*> stoppingWorkers_;
    int stopDepth_ = 0;
    std::vector<std::wstring> writtenVolumes_;
    std::vector<std::wstring> placedVolumes_;
    std::uint32_t workerCount_ = 1;
    int secondPathFlag_ = 0;
};
