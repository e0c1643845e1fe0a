#pragma once
// Writes an archive: compresses files into a new one, or changes the open one
// (adds, renames, deletes, stores changed entries again, sets a password,
// changes entries' encryption and comments). Whatever the kind, the engine
// writes a new archive under a temporary name, and the temporary items move
// it onto the target when the job succeeded. Every kind but compress works on
// a copy of the open archive's work space, which becomes the open one after
// success.

#include "commands/OutputCommandBase.h"
#include "commands/WritePasswordCallback.h"
#include "common/FileListDevice.h"
#include "common/VirtualFolderDevice.h"

#include <windows.h>

#include <cstdint>
#include <string>

class CmdModifyBase : public OutputCommandBase {
public:
    enum Kind : std::int32_t {
        kCompress = 0,
        kAdd = 1,
        kRename = 2,
        kDelete = 3,
        kSetPassword = 4,
        kUpdate = 6,
        kModifyEntries = 7,
    };

    struct CompressRequest {
        std::wstring targetPath;
        std::uint32_t expectedCount = 0;
        std::int32_t formatIndex = -1;
        std::int32_t presetIndex = -1;     // -1: the format's default preset
        std::wstring password;
        std::int32_t cryptIndex = -1;      // index of the format's encryption method; -1 none
        std::int32_t optionWord = 0;       // non-zero: the sources are moved into the archive
        std::uint64_t splitSize = 0;
        std::uint32_t solid = 0;
        std::uint32_t option30 = 0;
        std::uint32_t lastWord = 1;
    };

    // The preset names nothing of the format.
    static constexpr Base::ResultWord kPresetOutOfRange = 0x6403E800;
    // The user declined replacing an existing target volume.
    static constexpr Base::ResultWord kReplaceDeclined = 4352;

    CmdModifyBase();
    ~CmdModifyBase() override;

    // Starts; each ends in ArcCmdBase::Start and answers its result.
    Base::ResultWord StartCompress(const CompressRequest& request);
    Base::ResultWord StartAdd(std::int32_t presetIndex, const std::wstring& password, std::int32_t cryptIndex,
                              std::int32_t optionWord);
    Base::ResultWord StartUpdate();
    Base::ResultWord StartDelete();
    Base::ResultWord StartRename();
    Base::ResultWord StartModifyEntries();
    Base::ResultWord StartSetPassword(const std::wstring& password);

    // Between start and dispatch.
    // 0x2001400 keeps the name as the clash name.
    Base::ResultWord RenameOneEntry(std::uint32_t entry, const wchar_t* newName);
    // The encryption (-1 leaves it) and the comment (null leaves it) of one
    // entry; always 256.
    Base::ResultWord SetEntryProperties(std::uint32_t entry, std::int32_t cryptIndex, const wchar_t* password,
                                        const wchar_t* comment);
    // Points a pending compress at format n: its default preset, the
    // target's extension, and no split size, solid flag or crypt type the
    // format cannot hold.
    // Points a pending compress at another format; refused (BadArgument) for
    // the other kinds, which change an existing archive.
    Base::ResultWord SwitchTargetFormat(std::int32_t formatIndex);
    // Adds an entry from a disk file; the record's item and settings are
    // filled here. 0x1000300 for a name that exists when replacing is not
    // allowed; 0x2001400 keeps the name as the clash name.
    Base::ResultWord AddEntryRecord(srnd::EntrySource& record, const std::wstring& sourcePath);
    // Adds item n of the virtual sources under its own name.
    Base::ResultWord AddVirtualItem(const std::wstring& sourcePath, std::uint32_t item);
    // The entry data of a disk file (item and name left for the caller).
    static srnd::EntrySource MakeEntrySource(const WIN32_FIND_DATAW& found);

    Base::ResultWord OpenOutputVolume(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                      const std::uint32_t* volume) override;

    // Virtual operations of the command.
    void GetWorkSpaceNeeds(int& own, int& copyCurrent) override;
    void OnCleanup() override;
    Base::ResultWord Prepare(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    Base::ResultWord GetWritePassword(const wchar_t** password) override;
    // After each entry added from a disk file; nothing here.
    virtual void OnEntryAdded(const std::wstring& sourcePath);

    std::int32_t GetKind() const { return kind_; }
    std::int32_t GetFormatIndex() const { return formatIndex_; }
    std::int32_t GetOptionWord() const { return optionWord_; }
    bool HasLongNames() const { return longNames_ != 0; }
    void SetNoOverwriteCheck(bool on) { noOverwriteCheck_ = on ? 1 : 0; }
    void SetWritePasswordSource(WritePasswordCallback* source) { writePasswordSource_ = source; }
    Common::FileListDevice& GetDiskSources() { return diskSources_; }
    Common::VirtualFolderDevice& GetVirtualSources() { return virtualSources_; }

private:
    // What every start on the open archive does first.
    Base::ResultWord StartOnCurrent(std::int32_t kind);
    // A start without arguments of its own.
    Base::ResultWord StartKind(std::int32_t kind);

    std::int32_t kind_ = kCompress;
    Common::FileListDevice diskSources_;
    std::int32_t optionWord_ = 0;
    Common::VirtualFolderDevice virtualSources_;
    std::int32_t formatIndex_ = -1;
    std::uint32_t expectedCount_ = 0;
    int longNames_ = 0;
    int noOverwriteCheck_ = 0;
    WritePasswordCallback* writePasswordSource_ = nullptr;
};
