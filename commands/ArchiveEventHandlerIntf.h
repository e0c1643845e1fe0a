#pragma once
// What a mode implements for the archive commands: the commands turn the
// engine's events into these calls, always with the command itself first.
// They are made on the worker thread; an implementation reaches the user
// interface only through window messages.

#include "engine/EventIntfOrigin.h"
#include "platform/ResultWords.h"

#include <cstdint>
#include <string>

class ArcCmdBase;

class ArchiveEventHandlerIntf {
public:
    ArchiveEventHandlerIntf() = default;
    ArchiveEventHandlerIntf(const ArchiveEventHandlerIntf&) = delete;
    ArchiveEventHandlerIntf& operator=(const ArchiveEventHandlerIntf&) = delete;

    // Virtual operations, in slot order.
    virtual Base::ResultWord OnJobState(ArcCmdBase* command, srnd::PhaseBeginRecord* record) = 0;
    // Before the command's temporary items are acted on for the result.
    virtual Base::ResultWord OnJobResultBegin(ArcCmdBase* command, srnd::PhaseEndRecord* record) = 0;
    virtual Base::ResultWord OnJobResult(ArcCmdBase* command, srnd::PhaseEndRecord* record) = 0;
    virtual Base::ResultWord OnItemBegin(ArcCmdBase* command, srnd::ItemBeginRecord* record) = 0;
    virtual Base::ResultWord OnItemEnd(ArcCmdBase* command, srnd::ItemEndRecord* record) = 0;
    virtual Base::ResultWord OnVolumeNaming(ArcCmdBase* command, srnd::VolumeNamingRecord* record) = 0;
    // 0x64000101 asks the engine to retry.
    virtual Base::ResultWord OnError(ArcCmdBase* command, srnd::ErrorRecord* record) = 0;
    // The answer goes into `password`; 257 for no password, 3840 to cancel.
    virtual Base::ResultWord OnPasswordRequest(ArcCmdBase* command, const wchar_t* current, std::wstring& password,
                                               std::uint32_t attempt) = 0;
    // The two words of the scanners' notice: an entry path and the word that
    // is set to 0 to have the entry skipped.
    virtual Base::ResultWord OnEngineNotice(ArcCmdBase* command, const wchar_t* path, std::uint32_t* proceed) = 0;
    // Waits on the worker's pause gate; 3840 when the user cancelled.
    virtual Base::ResultWord OnProgress(ArcCmdBase* command, srnd::ProgressRecord* record) = 0;
    // 1 overwrite, 257 skip, 0x64000001 write under a new name, 0x64000201
    // ask again, 3840 cancel.
    virtual Base::ResultWord ConfirmOverwrite(ArcCmdBase* command, std::uint32_t entry,
                                              const wchar_t* existingPath) = 0;
    // The records of the three questions below belong to the commands that
    // ask them.
    virtual Base::ResultWord AskOverwriteFile(ArcCmdBase* command, void* record) = 0;
    virtual Base::ResultWord OnVolumeChanged(ArcCmdBase* command, srnd::VolumeChangedRecord* record) = 0;
    virtual Base::ResultWord AskShortenedName(ArcCmdBase* command, void* record) = 0;
    virtual Base::ResultWord OnVersionRequired(ArcCmdBase* command, void* record) = 0;
    virtual ~ArchiveEventHandlerIntf() = default;
};
