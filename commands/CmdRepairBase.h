#pragma once
// Reads a damaged archive and writes what can still be read of it into a new
// archive, in its own format or in another one. Entries whose names the
// target cannot hold are left out rather than failing the job.

#include "commands/OutputCommandBase.h"

#include <cstdint>
#include <memory>
#include <string>

class CmdRepairBase : public OutputCommandBase {
public:
    CmdRepairBase();
    ~CmdRepairBase() override;

    // The format to write; -1 (the default) writes the damaged archive's own.
    void SetTargetFormatIndex(std::int32_t index) { targetFormatIndex_ = index; }
    std::int32_t GetTargetFormatIndex() const { return targetFormatIndex_; }

    // 0x1000200 when the source is gone; 0x1000700, before any work space
    // is bound, when a folder of the target that does not exist yet has a
    // name ending in white space.
    Base::ResultWord Start(const std::wstring& sourcePath, const std::wstring& targetPath,
                           const std::wstring& formatName);
    // The device the damaged archive is read through; the modes make theirs.
    virtual ArchiveDevice* CreateSourceDevice();
    ArchiveDevice* GetSourceDevice() const { return sourceDevice_.get(); }

    Base::ResultWord OpenOutputVolume(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                      const std::uint32_t* volume) override;

    void GetWorkSpaceNeeds(int& own, int& copyCurrent) override;
    Base::ResultWord Prepare(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    Base::ResultWord OnVolumeNaming(srnd::VolumeNamingRecord* record) override;

private:
    Base::ResultWord RepairInOwnFormat(TempHandler& temps, srnd::WorkSpace& space);
    Base::ResultWord RepairIntoFormat(TempHandler& temps, srnd::WorkSpace& space);
    // Every entry whose name is too long for the limit `which` is skipped.
    static void SkipNamesTooLong(srnd::WorkSpace& space, std::uint32_t which);

    std::unique_ptr<ArchiveDevice> sourceDevice_;
    std::wstring formatName_;
    std::int32_t targetFormatIndex_ = -1;
};
