#pragma once
// The device through which the engine and the format plug-ins read and write
// an archive and its volumes: item n is volume n, named by the device's name
// formatter from the archive path and the volume-name template of the
// archive's format. Every path it hands out is kept in the volume-name set
// (the mail command attaches them all).
//
// A numbered split set ("x.zip.001", "x.zip.002" ..., cut by a splitter, not
// by the format) is joined by the device itself: while the archive path names
// the first piece, item 0 is all pieces read as one, so the plug-in sees one
// archive file.

#include "commands/ConcatenatedStreams.h"
#include "common/FileDevice.h"
#include "common/FileNameFormatter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace srnd {
class EventIntfOrigin;
}

class ArchiveDevice : public Common::FileDevice, public ConcatenatedStreams::StreamCallback {
public:
    ArchiveDevice() = default;
    // Closes the joined items before the pieces' handles go.
    ~ArchiveDevice() override;

    // Joined: only item 0 for reading (512 otherwise); the first-open flag
    // becomes 1 and the formatter names the pieces again.
    Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) override;
    // Joined: always 1.
    Base::ResultWord Close(std::uint32_t handle) override;
    Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) override;
    Base::ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                          std::uint64_t* position) override;
    Base::ResultWord GetSize(std::uint32_t handle, std::uint64_t* size) override;
    Base::ResultWord GetItemInfo(std::uint32_t handle, Common::DeviceItemInfo* info) override;
    // Any volume number is allowed.
    std::uint32_t GetItemCount() override { return 0xFFFFFFFFu; }
    // The path of volume n: the formatter's name for n when it has a template
    // and a number was given, else the archive path. Always 1.
    Base::ResultWord GetItemPath(Base::PathString& path, const std::uint32_t* item) override;

    // Empties the volume-name set, makes the path the formatter's source name
    // and joins a numbered split set; true when it was joined.
    bool SetArchivePath(const wchar_t* path);
    const std::wstring& GetArchivePath() const { return archivePath_; }

    // Volume n is read from this path from now on (a volume the user found
    // elsewhere); an empty path forgets it.
    void SetVolumePath(std::uint32_t item, const std::wstring& path);

    Common::FileNameFormatter& GetNameFormatter() { return formatter_; }
    const std::set<std::wstring>& GetVolumeNames() const { return volumeNames_; }
    // The names of the set that are files now: the set also holds the name
    // probed for a volume after the last one, and names of volumes not yet
    // written. What is deleted, attached or joined again is read from here.
    std::set<std::wstring> GetExistingVolumeNames() const;
    bool IsJoined() const { return joined_ != nullptr; }
    // While a job's events are given, every piece of a joined set that a
    // read reaches is reported to them as a volume change: its piece number
    // and its size (no name; the receiver asks GetItemPathString). Giving
    // them, or none, starts the reporting afresh.
    void ReportVolumesTo(srnd::EventIntfOrigin* events);
    ConcatenatedStreams* GetJoinedStreams() const { return joined_.get(); }
    // 1 while the archive's format is still being recognised; a derived
    // device asks the user for a missing volume only when it is 0.
    std::uint32_t GetFirstOpen() const { return firstOpen_; }
    void SetFirstOpen(std::uint32_t value) { firstOpen_ = value; }

private:
    // The pieces of a joined set, read through the plain file device.
    Base::ResultWord OpenItem(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) override;
    Base::ResultWord CloseItem(std::uint32_t handle) override;
    Base::ResultWord ReadItem(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) override;
    Base::ResultWord SeekItem(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                              std::uint64_t* position) override;
    Base::ResultWord GetItemInfoOf(std::uint32_t handle, Common::DeviceItemInfo* info) override;
    Base::ResultWord GetItemSize(std::uint32_t handle, std::uint64_t* size) override;

    Common::FileNameFormatter formatter_;
    std::set<std::wstring> volumeNames_;
    std::map<std::uint32_t, std::wstring> chosenPaths_;
    std::unique_ptr<ConcatenatedStreams> joined_;
    std::uint32_t firstOpen_ = 1;
    std::wstring archivePath_;
    srnd::EventIntfOrigin* volumeEvents_ = nullptr;
    std::int64_t reportedPiece_ = -1;
};
