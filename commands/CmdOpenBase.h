#pragma once
// Opens an archive into the shared work space: Start resets the work space
// for the new archive and detects the format through the archive device (on
// the UI thread); the worker then reads the archive's directory. The mode
// variants supply the handler and their own start.

#include "commands/ArcCmdBase.h"

#include <cstdint>
#include <string>

class ArchiveDevice;

class CmdOpenBase : public ArcCmdBase {
public:
    // The device stays the caller's (the main window hands it to the
    // archive manager after a successful open).
    explicit CmdOpenBase(ArchiveDevice* device = nullptr) : device_(device) {}
    // The job ends before the members its events use go.
    ~CmdOpenBase() override;

    // BeginSession, then the format detection; 0x2000601 and 0x2000701 say
    // the archive needs a newer program.
    Base::ResultWord Prepare(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    // Reads the directory.
    Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    // Keeps the announced template, gives it to the device's name formatter
    // and sets the device's first-open flag from the detecting flag; 1, the
    // handler is not asked.
    Base::ResultWord OnVolumeNaming(srnd::VolumeNamingRecord* record) override;

    ArchiveDevice* GetArchiveDevice() const { return device_; }
    void SetArchiveDevice(ArchiveDevice* device) { device_ = device; }
    const std::wstring& GetVolumeNameTemplate() const { return volumeNameTemplate_; }
    bool IsOpened() const { return opened_ != 0; }

protected:
    // For the mode variants.
    std::wstring firstText_;
    std::wstring secondText_;

private:
    ArchiveDevice* device_ = nullptr;
    std::wstring volumeNameTemplate_;
    int opened_ = 0;
};
