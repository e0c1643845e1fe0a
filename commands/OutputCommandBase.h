#pragma once
// What the commands that write an archive share (modify, convert, repair,
// self-extractor source): the command is also the output device of its job.
// The engine creates the archive's volumes through it; each one is written
// under a temporary name by the command's target archive device, and a
// temporary item moves it onto its final name when the job succeeded (or
// removes it when it failed). Every other device operation goes to the
// target device.

#include "commands/ArcCmdBase.h"
#include "commands/ArchiveDevice.h"
#include "common/Device.h"
#include "common/FileNameFormatter.h"
#include "common/FormatInfo.h"
#include "engine/MethodSettings.h"

#include <cstdint>
#include <string>

// The question about a target volume that exists already, asked through
// ArcCmdBase::AskOverwriteFile; the handler writes the answer in.
struct OverwriteFileQuestion {
    const wchar_t* path = nullptr;
    int yes = 0;
    int all = 0;
    int cancel = 0;
};

class OutputCommandBase : public ArcCmdBase, public Common::Device {
public:
    // The encryption-method index names nothing of the format.
    static constexpr Base::ResultWord kCryptOutOfRange = 0x6403E900;
    // Encryption asked of a format that has no encryption method.
    static constexpr Base::ResultWord kNoCryptMethods = 0x64040900;

    OutputCommandBase();
    ~OutputCommandBase() override;

    // The device side: creating a volume is the command's own step.
    Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) override;
    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) override;
    Base::ResultWord Close(std::uint32_t handle) override;
    Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) override;
    Base::ResultWord Write(std::uint32_t handle, const void* data, std::uint32_t count, std::uint32_t* done) override;
    Base::ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                          std::uint64_t* position) override;
    Base::ResultWord GetItemInfo(std::uint32_t handle, Common::DeviceItemInfo* info) override;
    Base::ResultWord SetItemInfo(std::uint32_t handle, const Common::DeviceItemInfo* info) override;

    // Worker thread: creates volume n of the output (`volume` null for the
    // first) under its temporary name.
    virtual Base::ResultWord OpenOutputVolume(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                              const std::uint32_t* volume) = 0;

    // Notes that the job's result reached the temporary items.
    Base::ResultWord OnJobResult(srnd::PhaseEndRecord* record) override;

    ArchiveDevice& GetTargetDevice() { return targetDevice_; }
    Common::FileNameFormatter& GetTargetNames() { return targetNames_; }
    const srnd::ArchiveOptions& GetArchiveOptions() const { return options_; }
    const srnd::MethodSettings& GetMethodSettings() const { return settings_; }

    // A split target named ".kob" (any letter case) is named ".vol1.kob":
    // the volumes that follow it take the name without that extension.
    static std::wstring SplitTargetName(const std::wstring& path, std::uint64_t splitSize);

protected:
    // The archive a start works from is gone: the handler hears of it as the
    // result of the phase, and the start answers 0x1000200.
    Base::ResultWord ReportSourceGone(std::uint32_t phase);
    // The crypt type of encryption method n of the format. No password or
    // no method (-1) is no encryption; an index the format does not have is
    // 0x6403E900, and with `refuseWithoutMethods` a format without methods
    // 0x64040900.
    static Base::ResultWord CryptTypeFor(const Common::Helper::FormatInfo& format, const std::wstring& password,
                                         std::int32_t cryptIndex, bool refuseWithoutMethods,
                                         std::int32_t& cryptType);
    // The work space of the open archive (a starting command's, else the
    // current one); null without a manager.
    srnd::WorkSpace* OpenWorkSpace() const;
    // The description of format n of the engine; empty for no such format.
    Common::Helper::FormatInfo FormatInfoAt(std::int32_t index) const;
    // The compression record from preset n of the format: method and preset
    // values, or "Store" and zeros when the format has no such preset. The
    // crypt type is left as it is.
    static void FillFromPreset(const Common::Helper::FormatInfo& format, std::int32_t index,
                               srnd::MethodSettings& settings);
    // The output is written in the format with preset n ("Store" when it has
    // none such), not solid, in volumes of the size (0 for one file).
    void UseFormat(const Common::Helper::FormatInfo& format, std::int32_t preset, std::uint64_t volumeSize,
                   std::uint32_t option30);
    // Both formatters name their volumes after the path and the template:
    // the final names after the target, the temporary ones after the
    // target device's own path.
    void SetVolumeNaming(const std::wstring& target, const wchar_t* volumeTemplate);
    // Creates the target's missing folders, the topmost of them registered
    // for removal when the job fails. A new folder name ending in white
    // space (which Windows would silently drop) is refused with 0x1000700.
    static Base::ResultWord CreateTargetFolder(TempHandler& temps, const std::wstring& target);
    // A temporary name for the output at the placement, made the target
    // device's path; 0x1000700 when none can be made: the job must not write
    // what nothing would place.
    Base::ResultWord UseTemporaryOutput(TempHandler& temps, const std::wstring& target, int placement);
    // The temporary path and the final name of a volume, with the item that
    // moves the one onto the other after success registered.
    Base::ResultWord RegisterVolume(TempHandler& temps, const std::uint32_t* volume, std::wstring& finalPath);
    // Records in the job's archive record how many volumes were written.
    void NoteVolumeWritten(const std::uint32_t* volume);
    // When the final name exists as a file: asks, once per volume until the
    // answer is all. 3840 for cancel, `declined` for no.
    Base::ResultWord AskAboutExistingVolume(const std::wstring& finalPath, Base::ResultWord declined);
    // A failure that no job result carried to the temporary items (a step
    // before the job, or a job that never began) still removes what was
    // made for it: created folders, temporary volumes. Answers the failure.
    Base::ResultWord FailUnreported(TempHandler& temps, Base::ResultWord failure);
    // The volume-naming event of an archive being opened: the device names
    // its volumes after the format's template, and knows whether formats
    // are still being tried. Answers 1.
    static Base::ResultWord ApplyVolumeNaming(ArchiveDevice& device, const srnd::VolumeNamingRecord& record);
    // At the start of each job's first step.
    void ResetJobState()
    {
        resultApplied_ = false;
        volumesWritten_ = 0;
        expectedPath_.clear();
    }
    // The job rewrites the existing archive at the path: its output takes
    // the archive's place only while the archive has the size and last-write
    // time it has now, when the job reads it.
    void ExpectTargetUnchanged(const std::wstring& path);
    // Creates volume n under its temporary name, with the item that places
    // it registered; with `ask`, an existing final volume is asked about
    // first (`declined` answers no).
    Base::ResultWord CreateVolume(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                  const std::uint32_t* volume, bool ask, Base::ResultWord declined);

    ArchiveDevice targetDevice_;
    Common::FileNameFormatter targetNames_;
    srnd::ArchiveOptions options_;
    srnd::MethodSettings settings_;
    int overwriteAll_ = 0;
    bool resultApplied_ = false;
    // Volumes this job created so far.
    std::uint32_t volumesWritten_ = 0;
    std::wstring expectedPath_;
    std::uint64_t expectedSize_ = 0;
    std::uint64_t expectedWrite_ = 0;
};
