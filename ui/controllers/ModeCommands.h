#pragma once
// The archive commands of the two modes: each is a command-layer base with
// the mode's engine-event handler as a member, registered as the command's
// handler, and a few overrides of its own. The main window's commands live in
// GUI::, the shell-command mode's in Context::. They are made on the UI
// thread's stack for one operation.

#include "commands/CmdConvertBase.h"
#include "commands/CmdExtractBase.h"
#include "commands/CmdOpenBase.h"
#include "commands/CmdRepairBase.h"
#include "commands/CmdSfxBase.h"
#include "commands/CmdTestBase.h"
#include "commands/CmdWinModifyBase.h"
#include "common/FileInfo.h"
#include "ui/controllers/ContextEventHandler.h"
#include "ui/controllers/GuiEventHandler.h"

#include <cstdint>
#include <string>
#include <vector>

class ContextArchiveDevice;
struct SfxBuildRequest;

// The usage event an extraction of the open archive records: (109, "80") for
// a KOB archive, else the number of the archive path's extension with "1088";
// nothing for a path without a known extension.
void RecordExtractStatistics();

// The one retry of an output item whose folder cannot be made because of
// characters Windows forbids: the part of the path below the base folder is
// made safe and stored as the entry's output name, then the item is opened
// once more by its entry alone. Shared by the extract commands of both modes.
Base::ResultWord OpenOutputItemWithRetry(CmdExtractBase& command, const wchar_t* name, std::uint32_t folderFlag,
                                         std::uint32_t* handle, const std::uint32_t* item);

// The self-extractor step after a job that wrote its archive: builds the
// self-extractor through message 32777 and, for the shell mode, deletes the
// written archive on success and reports a failure as a task result.
struct SfxStep {
    SfxBuildRequest* request = nullptr;   // null: no self-extractor
    bool sourceIsSet = false;             // the request names its source already
    bool shellMode = false;
};
Base::ResultWord RunSfxStep(ArcCmdBase& command, Base::ResultWord jobResult, const SfxStep& step);

namespace GUI {

class CmdOpen : public CmdOpenBase {
public:
    explicit CmdOpen(ArchiveDevice* device = nullptr) : CmdOpenBase(device) { SetHandler(&handler_); }
    ~CmdOpen() override;
    EventHandler& GetEventHandler() { return handler_; }

private:
    EventHandler handler_;
};

class CmdTest : public CmdTestBase {
public:
    CmdTest() { SetHandler(&handler_); }
    ~CmdTest() override;

private:
    EventHandler handler_;
};

class CmdExtract : public CmdExtractBase {
public:
    CmdExtract() { SetHandler(&handler_); }
    ~CmdExtract() override;

    // Records the usage event, then starts.
    Base::ResultWord StartWithStatistics(bool namesOnly, const std::wstring& targetFolder);
    // A file held by another process is skipped without a word.
    Base::ResultWord OnError(srnd::ErrorRecord* record) override;
    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) override;

    std::uint32_t statusWord = 0;
    // The suspicious-file warning may offer "Extract to Safe Folder".
    std::uint32_t offerSafeFolder = 0;
    // The screening before the job records a stop as the command's result.
    using ArcCmdBase::SetResult;

private:
    EventHandler handler_;
};

class CmdConvert : public CmdConvertBase {
public:
    CmdConvert() { SetHandler(&handler_); }
    ~CmdConvert() override;

private:
    EventHandler handler_;
};

class CmdModify : public CmdWinModifyBase {
public:
    CmdModify() { SetHandler(&handler_); }
    ~CmdModify() override;

    // A compress that makes a self-extractor of the archive it writes.
    void SetSfxRequest(SfxBuildRequest* request, bool sourceIsSet = false)
    {
        sfxRequest_ = request;
        sfxSourceSet_ = sourceIsSet;
    }
    Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;

private:
    EventHandler handler_;
    SfxBuildRequest* sfxRequest_ = nullptr;
    bool sfxSourceSet_ = false;
};

class CmdRepair : public CmdRepairBase {
public:
    CmdRepair() { SetHandler(&handler_); }
    ~CmdRepair() override;

private:
    EventHandler handler_;
};

class CmdSfx : public CmdSfxBase {
public:
    CmdSfx() { SetHandler(&handler_); }
    ~CmdSfx() override;

    void SetSfxRequest(SfxBuildRequest* request) { sfxRequest_ = request; }
    // The conversion's result stays the command's; the build's is returned.
    Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    Base::ResultWord Run() override;

private:
    EventHandler handler_;
    SfxBuildRequest* sfxRequest_ = nullptr;
    Base::ResultWord converted_ = 0;
};

} // namespace GUI

namespace Context {

// Opens an archive and, while the check flag is set, finds whether all its
// entries lie below one top folder (the smart extraction asks).
class CmdOpen : public CmdOpenBase {
public:
    explicit CmdOpen(ArchiveDevice* device = nullptr) : CmdOpenBase(device) { SetHandler(&handler_); }
    ~CmdOpen() override;

    Base::ResultWord OnJobState(srnd::PhaseBeginRecord* record) override;
    Base::ResultWord OnJobResult(srnd::PhaseEndRecord* record) override;
    Base::ResultWord OnProgress(srnd::ProgressRecord* record) override;

    // Looks at the entries listed since the last call.
    void ExamineEntries();
    void BindEntryList(const Common::Helper::FileInfoList& entries)
    {
        entries_ = entries;
        nextEntry_ = 0;
    }

    std::uint32_t checkFlag = 0;
    std::wstring commonTopFolder;

private:
    EventHandler handler_;
    Common::Helper::FileInfoList entries_;
    std::uint32_t nextEntry_ = 0;
};

// Opens, scans and tests an archive in one engine job.
class CmdOpenNTest : public CmdTestBase {
public:
    CmdOpenNTest() { SetHandler(&handler_); }
    ~CmdOpenNTest() override;

    // Without a path the job result {0, 0x1000200} is reported and returned.
    Base::ResultWord Start(const std::wstring& path, ContextArchiveDevice* device);
    Base::ResultWord Prepare(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    Base::ResultWord OnVolumeNaming(srnd::VolumeNamingRecord* record) override;

private:
    EventHandler handler_;
    ContextArchiveDevice* device_ = nullptr;
};

class CmdTest : public CmdTestBase {
public:
    CmdTest() { SetHandler(&handler_); }
    ~CmdTest() override;

    // Needs the given path, or the current archive file to exist.
    Base::ResultWord Start(const std::wstring& path);

private:
    EventHandler handler_;
};

class CmdExtract : public CmdExtractBase {
public:
    CmdExtract() { SetHandler(&handler_); }
    ~CmdExtract() override;

    Base::ResultWord StartWithStatistics(const std::wstring& targetFolder);
    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) override;

    const std::wstring& GetTargetFolder() const { return targetFolder_; }
    std::uint32_t statusWord = 0;

private:
    EventHandler handler_;
    std::wstring targetFolder_;
};

class CmdModify : public CmdWinModifyBase {
public:
    CmdModify() { SetHandler(&handler_); }
    ~CmdModify() override;

    void SetSfxRequest(SfxBuildRequest* request, bool sourceIsSet = false)
    {
        sfxRequest_ = request;
        sfxSourceSet_ = sourceIsSet;
    }
    Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;
    // One non-empty folder alone is added without its own name, so that its
    // contents land at the archive's root.
    Base::ResultWord AddPaths(const std::wstring& baseFolder, const std::vector<std::wstring>& paths) override;

private:
    EventHandler handler_;
    SfxBuildRequest* sfxRequest_ = nullptr;
    bool sfxSourceSet_ = false;
};

class CmdRepair : public CmdRepairBase {
public:
    CmdRepair() { SetHandler(&handler_); }
    ~CmdRepair() override;

private:
    EventHandler handler_;
};

class CmdSfx : public CmdSfxBase {
public:
    CmdSfx() { SetHandler(&handler_); }
    ~CmdSfx() override;

    void SetSfxRequest(SfxBuildRequest* request) { sfxRequest_ = request; }
    Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space) override;

private:
    EventHandler handler_;
    SfxBuildRequest* sfxRequest_ = nullptr;
};

} // namespace Context
