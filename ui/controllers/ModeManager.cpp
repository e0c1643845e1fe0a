#include "ui/controllers/ModeManager.h"

#include "app/Mediator.h"
#include "app/TaskControl.h"
#include "ui/dialogs/OutputDlg.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/dialogs/SimpleProgressDlg.h"

#include <windows.h>
#include <shellapi.h>

ModeManager::ModeManager()
{
    languages_.Initialize();
}

ModeManager::~ModeManager()
{
    Stop();
}

void ModeManager::BeginSfxProgress() {}

void ModeManager::EndSfxProgress() {}

void ModeManager::ReportSfxProgress(std::uint64_t, std::uint64_t) {}

void ModeManager::BeginCommand(bool) {}

Base::ResultWord ModeManager::EndCommand(Base::ResultWord result, bool)
{
    return result;
}

Base::ResultWord ModeManager::Initialize()
{
    return Base::Result::Success;
}

INT_PTR ModeManager::ShowOutputLog()
{
    return 0;
}

LRESULT ModeManager::HandleWorkerMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

void ModeManager::UpdateProgressTitle(bool, int) {}
INT_PTR ModeManager::ShowSimpleProgress(int, HWND) { return 0; }
void ModeManager::ShowProcessingDialog(ArchiveWorker*) {}
void ModeManager::CloseSimpleProgress() {}
void ModeManager::UpdateProcessingDialog(const JobResultRecord&) {}
void ModeManager::PromptOverwrite(OverwritePrompt&) {}
void ModeManager::PromptPassword(PasswordPrompt&) {}
void ModeManager::PromptFourWay(FourWayPrompt&) {}
void ModeManager::ShowMessageBox(MessageBoxRequest&) {}
void ModeManager::PromptMissingVolume(MissingVolumePrompt&) {}
void ModeManager::QueryProcessingDialog(std::uint32_t&) {}
void ModeManager::OnByteProgress(ProgressRecord* record) { delete record; }
void ModeManager::OnTotalSize(std::uint32_t, std::uint32_t) {}
void ModeManager::OnItemProgress(ProgressRecord* record) { delete record; }
void ModeManager::OnOverallProgress(ProgressRecord* record) { delete record; }
void ModeManager::OnVolumeChanged(VolumeChange* change) { delete change; }
void ModeManager::SetProcessingModal(WPARAM, LPARAM) {}
// The build itself comes with the mode's background jobs.
void ModeManager::BuildSfx(SfxBuildRequest*, Base::ResultWord*) {}
void ModeManager::FinishProgressPage() {}
void ModeManager::PromptAccessDenied(const AccessDeniedPrompt&, std::int32_t&) {}
void ModeManager::AddRepairCandidate(const wchar_t*, std::int32_t) {}
void ModeManager::PromptVersionUpdate(VersionPrompt&) {}
// The eraser comes with the mode's background jobs.
void ModeManager::EraseSourceFiles() {}
void ModeManager::OnCurrentItemName(const wchar_t*) {}
// The loader comes with the mode's background jobs.
void ModeManager::StartPluginLoader() {}
void ModeManager::OpenOutputFolder() {}
void ModeManager::ShowWarning(WarningRequest&) {}

Base::ResultWord ModeManager::Start()
{
    return Initialize();
}

void ModeManager::Stop()
{
    smallImageList_ = nullptr;
    largeImageList_ = nullptr;
}

Base::ResultWord ModeManager::Launch(int startMode)
{
    return Run(startMode);
}

void ModeManager::PushCommandKind(CommandKind kind)
{
    std::lock_guard<std::recursive_mutex> hold(kindLock_);
    if (nestingCount_ == 0)
        OnFirstCommandBegin();
    ::InterlockedIncrement(&nestingCount_);
    commandKinds_.push_back(kind);
    currentKind_ = kind;
    OnCommandKindChanged(kind);
}

void ModeManager::PopCommandKind(CommandKind kind)
{
    std::lock_guard<std::recursive_mutex> hold(kindLock_);
    if (!commandKinds_.empty() && commandKinds_.back() == kind) {
        commandKinds_.pop_back();
    } else {
        // An inner operation that failed to pop its own kind: drop what it
        // left above the kind being popped.
        while (!commandKinds_.empty() && commandKinds_.back() != kind)
            commandKinds_.pop_back();
    }
    if (::InterlockedDecrement(&nestingCount_) == 0)
        OnLastCommandEnd();
}

CommandKind ModeManager::GetCurrentKind() const
{
    std::lock_guard<std::recursive_mutex> hold(kindLock_);
    return currentKind_;
}

std::vector<CommandKind> ModeManager::GetCommandKinds() const
{
    std::lock_guard<std::recursive_mutex> hold(kindLock_);
    return commandKinds_;
}

void ModeManager::AddActivityEntry(Base::ResultWord, const std::wstring&) {}

int ModeManager::SetLastOutputFolder(const std::wstring& path)
{
    if (path.empty())
        return 0;
    lastOutputFolder_ = path;
    if (lastOutputFolder_.size() > 1 && lastOutputFolder_.back() == L'\\')
        lastOutputFolder_.pop_back();
    outputFolders_.push_back(lastOutputFolder_);
    return 1;
}

int ModeManager::CreateProgressDialogs()
{
    return 0;
}

HIMAGELIST ModeManager::AttachSystemImageList(bool small)
{
    SHFILEINFOW info {};
    UINT flags = SHGFI_SYSICONINDEX | (small ? SHGFI_SMALLICON : 0);
    return reinterpret_cast<HIMAGELIST>(::SHGetFileInfoW(L"", 0, &info, sizeof(info), flags));
}

HIMAGELIST ModeManager::GetSmallSystemImageList()
{
    if (!smallImageList_)
        smallImageList_ = AttachSystemImageList(true);
    return smallImageList_;
}

HIMAGELIST ModeManager::GetLargeSystemImageList()
{
    if (!largeImageList_)
        largeImageList_ = AttachSystemImageList(false);
    return largeImageList_;
}

bool ModeManager::CanModifyArchive(std::uint32_t) const
{
    return false;
}

void ModeManager::DeleteTemporaryFolders()
{
    temporaryFolders_.clear();
}

std::wstring ResultCodeText(Base::ResultWord)
{
    return std::wstring();
}

Base::ResultWord ReportCommandResult(Base::ResultWord result, const std::wstring&)
{
    return result;
}

Base::ResultWord CheckArchiveFitsFormat(std::int32_t, std::uint64_t, bool)
{
    return Base::Result::Success;
}

Base::ResultWord CheckEntryCountFitsFormat(std::int32_t, std::uint64_t)
{
    return Base::Result::Success;
}

Base::ResultWord CheckFreeDiskSpace(const std::wstring&, std::uint64_t)
{
    return Base::Result::Success;
}

void ShowNameLimitWarning() {}

VySTS* GetStatisticsRecorder()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? &mediator->GetVySTS() : nullptr;
}
