#pragma once
// Writes the archive a self-extracting program will carry: the open archive,
// or another archive file, written again in the chosen format, preset,
// password and volume size. The self-extracting program is then built from
// it (MakeSfx). The command's work space never becomes the open one.

#include "commands/OutputCommandBase.h"

#include <cstdint>
#include <memory>
#include <string>

class CmdSfxBase : public OutputCommandBase {
public:
    struct Request {
        std::wstring sourcePath;
        std::wstring targetPath;   // of the archive to write
        std::int32_t formatIndex = -1;
        std::int32_t presetIndex = -1;
        std::wstring password;
        std::int32_t cryptIndex = -1;   // -1: no new password
        std::uint64_t splitSize = 0;
        std::uint32_t option30 = 0;
    };

    CmdSfxBase();
    ~CmdSfxBase() override;

    // 0x1000200 when the source is gone, 0x6403E900 for an encryption
    // method the format does not have. Without a new password the new
    // entries take the password the source is read with.
    Base::ResultWord Start(const Request& request);
    std::wstring GetTargetPath() const { return GetText(); }
    bool IsOtherSource() const { return otherSource_ != 0; }
    bool KeepsPassword() const { return keepPassword_ != 0; }
    const ArchiveDevice& GetSourceDevice() const { return sourceDevice_; }

    Base::ResultWord OpenOutputVolume(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                      const std::uint32_t* volume) override;

    void GetWorkSpaceNeeds(int& own, int& copyCurrent) override;
    Base::ResultWord Prepare(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    Base::ResultWord OnVolumeNaming(srnd::VolumeNamingRecord* record) override;

private:
    ArchiveDevice sourceDevice_;
    int keepPassword_ = 0;
    std::wstring sourcePath_;
    std::wstring comment_;
    bool hasComment_ = false;
    int otherSource_ = 0;
};
