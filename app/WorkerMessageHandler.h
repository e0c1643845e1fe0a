#pragma once
// Where the mediator's hidden window passes the messages workers and adding
// threads send it: the running mode shows their progress and asks their
// questions; while no mode runs, a handler frees what they carry and lets a
// waiting sender go.

#include <windows.h>

class WorkerMessageHandler {
public:
    virtual ~WorkerMessageHandler() = default;
    // 1 when the message was one of the workers', 0 otherwise; the mediator
    // lets the default procedure run afterwards whatever the answer.
    virtual LRESULT HandleWorkerMessage(UINT message, WPARAM first, LPARAM second) = 0;
};

// The numbers of the messages workers and adding threads send the mediator's
// window; the running mode answers them.
namespace WorkerMessage {
inline constexpr UINT ByteProgress = 32773;
inline constexpr UINT TotalSize = 32774;
inline constexpr UINT ItemProgress = 32775;
inline constexpr UINT CurrentItemName = 32776;
inline constexpr UINT BuildSfx = 32777;
inline constexpr UINT ProgressTitle = 32781;
inline constexpr UINT ExecuterFinished = 32784;
inline constexpr UINT ShowSimpleProgress = 32785;
inline constexpr UINT CloseSimpleProgress = 32786;
inline constexpr UINT ShowProcessing = 32787;
inline constexpr UINT JobResult = 32788;
inline constexpr UINT Password = 32792;
inline constexpr UINT Overwrite = 32793;
inline constexpr UINT FourWay = 32794;
inline constexpr UINT ShowMessage = 32795;
inline constexpr UINT MissingVolume = 32796;
inline constexpr UINT QueryProcessing = 32806;
inline constexpr UINT VolumeChanged = 32808;
inline constexpr UINT ProcessingModal = 32810;
inline constexpr UINT FinishProgressPage = 32815;
inline constexpr UINT AddRepairCandidate = 32816;
inline constexpr UINT AccessDenied = 32818;
inline constexpr UINT VersionUpdate = 32819;
inline constexpr UINT EraseSources = 32820;
inline constexpr UINT StartPluginLoader = 32827;
inline constexpr UINT OpenOutputFolder = 32828;
inline constexpr UINT OverallProgress = 32829;
inline constexpr UINT Warning = 32833;
} // namespace WorkerMessage
