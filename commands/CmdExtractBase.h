#pragma once
// Extracts entries of the current archive into a folder. The command is also
// the output device of the entries it selects: the engine creates, writes and
// closes every output file through its device side, which forwards to the
// file output device and, before an existing file would be replaced, asks the
// mode's handler: overwrite, skip, cancel, ask again, or write under a new
// name ("a (2).txt") chosen here. Files under new names are written through a
// device of their own, to which the entry is pointed.
//
// The command works on its own copy of the open archive's work space and
// discards it when it finishes, so an extraction never changes the archive
// the main window shows.

#include "commands/ArcCmdBase.h"
#include "commands/FileOutputDevice.h"
#include "common/Device.h"
#include "common/FileInfo.h"
#include "common/FileListDevice.h"
#include "engine/OutputStaging.h"

#include <cstdint>
#include <string>

class CmdExtractBase : public ArcCmdBase, public Common::Device {
public:
    CmdExtractBase() = default;
    // The job ends before the devices it writes through go.
    ~CmdExtractBase() override;

    // UI thread. 0x1000200 (reported to the handler for the extraction
    // phase) when the current archive file is gone; 0x1000E00 when the
    // target names an existing file, and nothing is started. A target that
    // does not exist yet is created by the output device.
    Base::ResultWord Start(bool namesOnly, const std::wstring& targetFolder);
    // UI thread, between the start and the dispatch: selects one entry for
    // extraction through the device side.
    Base::ResultWord AddItem(std::uint32_t entry);

    // Own work space, a copy of the open archive.
    void GetWorkSpaceNeeds(int& own, int& copyCurrent) override;
    // 0x2001200 for an archive without entries.
    Base::ResultWord Prepare(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;

    // Worker thread: the create operation of the device side. 257 skips the
    // entry, 3840 ends the job; a rename that finds no free name fails the
    // entry and replaces nothing.
    Base::ResultWord OpenOutputItem(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                    const std::uint32_t* key);

    // The device side: everything but the creation goes to the output device
    // with its arguments unchanged.
    Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) override;
    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) override;
    Base::ResultWord Close(std::uint32_t handle) override;
    Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) override;
    Base::ResultWord Write(std::uint32_t handle, const void* data, std::uint32_t count, std::uint32_t* done) override;
    Base::ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                          std::uint64_t* position) override;
    // Size and discard notices reach the output device, so a failed entry
    // never replaces the file the user had.
    Base::ResultWord Reserved(std::uint32_t first, std::uint32_t second, std::uint32_t third) override;
    Base::ResultWord GetItemInfo(std::uint32_t handle, Common::DeviceItemInfo* info) override;
    Base::ResultWord SetItemInfo(std::uint32_t handle, const Common::DeviceItemInfo* info) override;

    FileOutputDevice& GetOutputDevice() { return output_; }
    Common::FileListDevice& GetNewNameDevice() { return newNames_; }
    // 1 when the output item created last went under a new name.
    int GetNewNameFlag() const { return newNameFlag_; }
    // Worker thread: the file this job created for the current entry and has
    // open (under the target folder, after renaming and making the name
    // safe); empty between entries and while no file is open for one.
    const std::wstring& GetOpenOutputPath() const { return openOutputPath_; }
    // Whether that file replaces one that was there before the entry.
    bool OpenOutputReplacesFile() const { return openOutputReplaces_; }

    // Between entries no output file is open.
    Base::ResultWord OnItemBegin(srnd::ItemBeginRecord* record) override;
    Base::ResultWord OnItemEnd(srnd::ItemEndRecord* record) override;

protected:
    // For the mode variants.
    std::wstring spareText_;

private:
    // The entry list of the manager's pending work space, else its current one.
    Common::Helper::FileInfoList ManagerEntryList() const;
    Base::ResultWord WriteUnderNewName(const std::wstring& existing, std::uint32_t folderFlag, std::uint32_t* handle,
                                       std::uint32_t entry);

    FileOutputDevice output_;
    Common::Helper::FileInfoList entries_;
    // Files under new names are staged as the output device's are.
    srnd::StagedFileDevice<Common::FileListDevice> newNames_;
    int newNameFlag_ = 0;
    void NoteOpenOutput(const std::wstring& path, bool replaces, Base::ResultWord created, const std::uint32_t* handle);
    std::wstring openOutputPath_;
    bool openOutputReplaces_ = false;
    std::uint32_t openOutputHandle_ = 0xFFFFFFFFu;
};
