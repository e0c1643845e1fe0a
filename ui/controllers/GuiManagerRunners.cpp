// The runners of extract-and-run: their end, the re-store of the files they
// changed, and the release of their folders and of the other temporaries.

#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "commands/Executer.h"
#include "commands/TemporaryFiles.h"
#include "engine/WorkSpace.h"
#include "platform/ResourceText.h"
#include "platform/ShellServices.h"
#include "resources/MainWindowIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/SmallPrompts.h"
#include "ui/mainwindow/MektoMain.h"

#include <shellapi.h>

#include <algorithm>
#include <vector>

namespace GUI {

namespace {

// With these flags the shell shows no progress, asks nothing and reports no error, so a folder
// that can't be removed, for example because a program still holds a file in it, stays behind
// without a message.
constexpr unsigned short kQuietDeleteFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
constexpr std::uint32_t kCanAdd = 0x10;

// An empty path or one that no longer exists is skipped, so callers may pass the same folder
// twice. ReleaseTemporaries relies on this, since several runs can share one base folder.
void DeleteFolderQuietly(const std::wstring& folder)
{
    std::wstring path = folder;
    // Trailing backslashes are cut down to a length of three: "C:\T\" becomes "C:\T", while "C:\"
    // keeps its backslash, because "C:" alone would mean the current folder of that drive.
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    if (!path.empty() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        ShellDelete(path.c_str(), kQuietDeleteFlags);
}

std::wstring AppTitle()
{
    return Base::LoadResourceText(IDS_APP_TITLE);
}

bool PathExists(const std::wstring& path)
{
    return !path.empty() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether the file differs in size or write time from its record; the
// facts read are handed back.
bool FileChanged(const TemporaryFileEntry& entry, FILETIME& lastWrite, std::uint64_t& size)
{
    WIN32_FILE_ATTRIBUTE_DATA facts {};
    // A file that can't be read, such as one already deleted, counts as unchanged and leaves both
    // output values as they were.
    if (!::GetFileAttributesExW(entry.path.c_str(), GetFileExInfoStandard, &facts))
        return false;
    lastWrite = facts.ftLastWriteTime;
    // The size comes in two 32-bit halves; the cast before the shift keeps the high one. High 1
    // and low 5 give 4294967301.
    size = (static_cast<std::uint64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
    // Any difference in time counts, an older one too, so a file replaced by an earlier copy is
    // also found.
    return size != entry.size || ::CompareFileTime(&lastWrite, &entry.lastWriteTime) != 0;
}

// A saved edit of an extracted file, with the facts it was found with.
struct PendingEdit {
    // Shared ownership keeps the set alive while a question is open, even if its runner is deleted
    // meanwhile.
    std::shared_ptr<TemporaryFiles> files;
    TemporaryFiles::EntryPointer record;
    FILETIME lastWrite {};
    std::uint64_t size = 0;
};

// Compares each extracted file with its record but leaves the record alone, so the same edit is
// found on every call until TakeAsOffered updates it.
std::vector<PendingEdit> FindEdits(const std::vector<std::shared_ptr<TemporaryFiles>>& sets)
{
    std::vector<PendingEdit> edits;
    for (const std::shared_ptr<TemporaryFiles>& files : sets) {
        TemporaryFilesIteration entries(*files);
        while (TemporaryFiles::EntryPointer entry = entries.Next()) {
            PendingEdit edit;
            // Records with a negative entryId are left out; the id is later the key in
            // changedEntries_ and is cast to an unsigned index for the store.
            if (entry->entryId >= 0 && FileChanged(*entry, edit.lastWrite, edit.size)) {
                edit.files = files;
                edit.record = entry;
                edits.push_back(edit);
            }
        }
    }
    return edits;
}

// The offered edits become the files' new starting point: their runner, a
// later offer and the end of the last run count only what is saved after.
void TakeAsOffered(const std::vector<PendingEdit>& edits)
{
    for (const PendingEdit& edit : edits) {
        edit.files->Lock();
        // The facts from the time of the search are written, not fresh ones. If a file was found
        // with 120 bytes and grew to 150 while the question was open, the record gets 120 and the
        // next search still reports the file.
        edit.record->lastWriteTime = edit.lastWrite;
        edit.record->size = edit.size;
        edit.files->Unlock();
    }
}

// The value passed in as program is what the dialog starts with; it is replaced only on OK and
// stays as it was on cancel.
bool ChooseProgram(std::wstring& program, HWND parent)
{
    UserSelectionPrg dialog(program.c_str(), parent ? CWnd::FromHandle(parent) : nullptr);
    if (dialog.DoModal() != IDOK)
        return false;
    program = dialog.GetProgramPath().GetString();
    return true;
}

// The re-store question for the changed files: true when the user chose to
// store them. An archive that cannot take added files only says so.
bool AskToStoreChanges(Manager& controller)
{
    const bool canAdd = controller.CanModifyArchive(kCanAdd);
    MessageBoxRequest question;
    question.caption = AppTitle();
    question.message = Base::LoadResourceText(canAdd ? IDS_MW_RECOMPRESS_CHANGED : IDS_MW_CANNOT_ADD);
    question.style = canAdd ? MB_YESNO | MB_ICONINFORMATION : MB_OK | MB_ICONERROR;
    controller.ShowMessageBox(question);
    return canAdd && question.answer == IDYES;
}

} // namespace

// Only asks the runners to stop; they stay in the list until RemoveExecuter or ReleaseTemporaries
// deletes them.
void Manager::StopExecuters()
{
    for (Executer* runner : runners_)
        runner->RequestStop();
}

// Returns how many runners are left, which OnExecuterFinished uses to recognise the last one. The
// pointer is invalid afterwards if it was in the list.
std::size_t Manager::RemoveExecuter(Executer* runner)
{
    const auto found = std::find(runners_.begin(), runners_.end(), runner);
    if (found == runners_.end())
        return runners_.size();
    const ExecuteRequest request = runner->GetRequest();
    // The folder is only noted here and deleted in ReleaseTemporaries, because a follow-up run may
    // still use the same files. The temporary archive's own folder is not noted, as it outlives
    // single runs.
    if (request.temporaryFiles && request.temporaryFiles.get() != temporaryArchive_.get())
        foldersToDelete_.push_back(request.temporaryFiles->GetBaseFolder());
    delete runner;
    runners_.erase(found);
    return runners_.size();
}

void Manager::ReleaseTemporaries()
{
    // All runners get the request before the first one is deleted, so none waits for its turn in
    // the loop below.
    StopExecuters();
    for (Executer* runner : runners_) {
        const ExecuteRequest request = runner->GetRequest();
        if (request.temporaryFiles)
            DeleteFolderQuietly(request.temporaryFiles->GetBaseFolder());
        delete runner;
    }
    runners_.clear();
    for (const std::wstring& folder : foldersToDelete_)
        DeleteFolderQuietly(folder);
    foldersToDelete_.clear();
    updateCommand_.Finish();
    changedFiles_ = false;
    // Edits of the archive that goes are never stored into the next one.
    changedEntries_.clear();
    if (temporaryArchive_) {
        DeleteFolderQuietly(temporaryArchivePath_);
        temporaryArchive_.reset();
        temporaryArchivePath_.clear();
    }
    delete passwordHandler_;
    passwordHandler_ = nullptr;
}

// A runner that fails to start is dropped without a message and never enters the list.
void Manager::StartRunner(const ExecuteRequest& request)
{
    auto* runner = new Executer;
    if (!runner->Start(&request)) {
        delete runner;
        return;
    }
    // The runner must be listed before it resumes: OnExecuterFinished ignores pointers it doesn't
    // find there, so a quick run could otherwise end unnoticed.
    runners_.push_back(runner);
    runner->Resume();
}

void Manager::OnExecuterFinished(void* param)
{
    auto* runner = static_cast<Executer*>(param);
    // The pointer is looked up before it is used, since the notice may arrive after
    // ReleaseTemporaries has deleted the runner.
    if (!runner || std::find(runners_.begin(), runners_.end(), runner) == runners_.end())
        return;
    const ExecuteRequest request = runner->GetRequest();
    HWND owner = frame_ ? frame_->m_hWnd : nullptr;
    switch (request.outcome) {
    case Executer::kChecked:
        if (!runner->GetChangedFiles().empty()) {
            changedFiles_ = true;
            for (const auto& changed : runner->GetChangedFiles())
                changedEntries_[changed.first] = changed.second.Get();
        }
        break;
    case Executer::kNotStarted: {
        EnvironmentManager* settings = Settings();
        const std::wstring defaultProgram = settings ? settings->GetString(Option::DefaultProgram) : std::wstring();
        const bool useDefault = settings && settings->GetBool(Option::ExecuteDefPrgIfNotRegisteredPrg);
        ExecuteRequest next = request;
        next.outcome = 0;
        // A file that was to open with its own registered program is what
        // the program chosen in its place is started with.
        if (next.targetPath.Get().empty() && !next.entryIds)
            next.targetPath = request.programPath;
        // Only a request with secondOption 1 gets the default program. The retry carries 3, so if
        // it also ends as kNotStarted, it goes on to the chooser instead of repeating the default
        // forever.
        if (!defaultProgram.empty() && useDefault && request.secondOption == 1) {
            next.programPath = Base::PathString(defaultProgram);
            next.secondOption = 3;
            StartRunner(next);
            break;
        }
        std::wstring program = settings ? settings->GetString(Option::SpecifiedProgram) : std::wstring();
        // A stored program that is gone from disk is replaced as the suggestion by Notepad.
        if (!PathExists(program))
            program = L"notepad.exe";
        // A set programChooser_ takes the place of the dialog, with the same contract: program
        // goes in as the suggestion and comes out as the choice.
        const bool chosen = programChooser_ ? programChooser_(program, owner) : ChooseProgram(program, owner);
        if (chosen) {
            if (settings)
                settings->SetString(Option::SpecifiedProgram, program);
            next.programPath = Base::PathString(program);
            next.secondOption = 2;
            StartRunner(next);
        }
        break;
    }
    case Executer::kStartedUnwatched:
        ::MessageBoxW(owner, Base::LoadResourceText(IDS_MW_EDIT_NOT_SAVED).c_str(), AppTitle().c_str(),
                      MB_OK | MB_ICONWARNING);
        break;
    case Executer::kNotStartedQuiet:
        ::MessageBoxW(owner, Base::LoadResourceText(IDS_RESULT_TASK_FAILED).c_str(), AppTitle().c_str(),
                      MB_OK | MB_ICONERROR);
        break;
    default:
        break;
    }
    // Removal comes after the switch, so a replacement started there is already counted: one
    // runner plus its replacement leaves 1, and the question below waits for the replacement.
    const std::size_t left = RemoveExecuter(runner);
    if (!changedFiles_) {
        if (left == 0)
            updateCommand_.Finish();
        return;
    }
    // Changes are gathered until the last runner ends. With three runs of which the first changed
    // a file, the user is asked once, after the third.
    if (left > 0)
        return;
    // Saves into the temporary archive's other files go with the runner's.
    const std::vector<PendingEdit> edits = FindEdits(WatchedFileSets());
    for (const PendingEdit& edit : edits)
        changedEntries_[edit.record->entryId] = edit.record->path;
    // Declining here drops all temporaries, unlike in OfferPendingEdits, where the files stay in
    // use.
    if (!AskToStoreChanges(*this)) {
        ReleaseTemporaries();
        return;
    }
    ArchiveManager* archives = Mediator::GetInstance() ? Mediator::GetInstance()->GetArchiveManager() : nullptr;
    const std::wstring path = archives ? archives->GetCurrentArchivePath() : std::wstring();
    if (Base::IsSuccess(StoreChangedEntries())) {
        TakeAsOffered(edits);
        OpenArchive(path, nullptr);
    }
    updateCommand_.Finish();
}

std::vector<std::shared_ptr<TemporaryFiles>> Manager::WatchedFileSets() const
{
    std::vector<std::shared_ptr<TemporaryFiles>> sets;
    const auto add = [&sets](const std::shared_ptr<TemporaryFiles>& files) {
        // Sets are compared by pointer, so one shared by several runners, or by a runner and the
        // temporary archive, is searched only once.
        if (files && std::find(sets.begin(), sets.end(), files) == sets.end())
            sets.push_back(files);
    };
    for (Executer* runner : runners_)
        add(runner->GetRequest().temporaryFiles);
    // The temporary archive's files outlive the runs that opened them: a
    // program that was not watched, or whose runner has ended, may have saved
    // into them.
    add(temporaryArchive_);
    return sets;
}

// Returns true only when the edits were stored; nothing to offer, a refusal and a failed store all
// give false.
bool Manager::OfferPendingEdits()
{
    // A message box keeps handling messages, so this can be called again while the question is
    // open; the flag prevents a second question.
    if (offering_)
        return false;
    const std::vector<PendingEdit> edits = FindEdits(WatchedFileSets());
    for (const PendingEdit& edit : edits) {
        changedEntries_[edit.record->entryId] = edit.record->path;
        changedFiles_ = true;
    }
    if (!changedFiles_ || changedEntries_.empty() || !IsArchiveOpen())
        return false;
    offering_ = true;
    bool stored = false;
    if (AskToStoreChanges(*this)) {
        // A store that failed leaves the edits to be offered again.
        stored = Base::IsSuccess(StoreChangedEntries());
        if (stored)
            TakeAsOffered(edits);
    } else {
        // After a refusal the records take the offered state, so the same edits don't bring the
        // question back, but a later save does.
        TakeAsOffered(edits);
        changedEntries_.clear();
        changedFiles_ = false;
    }
    offering_ = false;
    return stored;
}

Base::ResultWord Manager::StoreChangedEntries()
{
    Base::ResultWord result = Base::Result::Success;
    // An update already under way is continued, so its pending changes are stored along with the
    // edits.
    if (!updateCommand_.IsStarted())
        result = updateCommand_.StartUpdate();
    srnd::WorkSpace* space = updateCommand_.GetWorkSpace();
    if (Base::IsSuccess(result) && space) {
        for (const auto& changed : changedEntries_) {
            // The number returned by AddName links the two lists: it is the source item from which
            // the replaced entry is to take its data.
            const std::uint32_t item = updateCommand_.GetDiskSources().AddName(Base::PathString(changed.second));
            space->ReplaceEntrySource(1, updateCommand_.GetDiskSources().GetCallbackTable(),
                                      static_cast<std::uint32_t>(changed.first), item);
        }
    }
    PushCommandKind(kCommandModify);
    const std::wstring previous = updateCommand_.GetCurrentPassword();
    // The password and its source are set for this store only. There is no early return before
    // they are put back below, and the pushed command kind is popped there too; keep it so.
    updateCommand_.SetCurrentPassword(lastPassword);
    updateCommand_.SetWritePasswordSource(passwordHandler_);
    if (Base::IsSuccess(result) && Base::IsSuccess(updateCommand_.GetResult())) {
        ArchiveManager* archives = Mediator::GetInstance() ? Mediator::GetInstance()->GetArchiveManager() : nullptr;
        result = archives ? archives->Dispatch(&updateCommand_) : Base::Result::NotInitialised;
        if (Base::IsSuccess(result)) {
            // A successful dispatch doesn't yet mean the archive was written. The worker is waited
            // for, and only then does the command hold the real result.
            if (ArchiveWorker* worker = updateCommand_.GetWorker())
                worker->WaitWhileBusy();
            result = updateCommand_.GetResult();
        }
    }
    updateCommand_.SetCurrentPassword(previous);
    updateCommand_.SetWritePasswordSource(nullptr);
    PopCommandKind(kCommandModify);
    // Cleared after a failure too; a later offer then depends on FindEdits, which still sees the
    // files differ from their untouched records.
    changedEntries_.clear();
    changedFiles_ = false;
    updateCommand_.Finish();
    return result;
}

} // namespace GUI
