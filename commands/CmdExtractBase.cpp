/*
 * Extracts marked entries of the open archive into a folder, standing between the engine and the
 * file device output_. Start sets the folder, path mode and entry list, AddItem marks entries in
 * the command's work space, and Execute has the engine extract them. Create goes through
 * OpenOutputItem, which asks before a file is replaced and can divert an entry to newNames_ under
 * a free name. The openOutput members note the file being written; its path is cleared at the
 * begin and end of an item and when its handle is closed.
 */
#include "commands/CmdExtractBase.h"

#include "commands/ArchiveDevice.h"
#include "commands/ArchiveEventHandlerIntf.h"
#include "commands/ArchiveManager.h"
#include "engine/WorkSpace.h"
#include "platform/FileNames.h"

#include <windows.h>

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// The overwrite question's answers besides overwrite, skip and cancel.
constexpr ResultWord kWriteUnderNewName = 0x64000001;
constexpr ResultWord kAskAgain = 0x64000201;
// Not an answer to the question: Start returns it when the target folder's path belongs to an
// existing file.
constexpr ResultWord kTargetIsAFile = 0x1000E00;

} // namespace

CmdExtractBase::~CmdExtractBase()
{
    // A running job writes through output_ and newNames_, so it must end before these members are
    // destroyed.
    WaitAndFinish();
}

void CmdExtractBase::GetWorkSpaceNeeds(int& own, int& copyCurrent)
{
    own = 1;
    copyCurrent = 1;
}

// The pending work space belongs to a command that is starting and goes before the current one;
// with neither, the list is empty.
Common::Helper::FileInfoList CmdExtractBase::ManagerEntryList() const
{
    ArchiveManager* manager = GetManager();
    if (!manager)
        return {};
    srnd::WorkSpace* space = manager->GetPendingWorkSpace();
    if (!space)
        space = manager->GetCurrentWorkSpace();
    return space ? space->GetFileList() : Common::Helper::FileInfoList();
}

ResultWord CmdExtractBase::Start(bool namesOnly, const std::wstring& targetFolder)
{
    newNameFlag_ = 0;
    SetDiscard(true);

    ArchiveManager* manager = GetManager();
    const std::wstring archive = manager ? manager->GetCurrentArchivePath() : std::wstring();
    // No job runs in this case, so the handler is told the result from here, and it is also stored
    // for later callers.
    if (!::PathExists(archive.c_str())) {
        if (ArchiveEventHandlerIntf* handler = GetHandler()) {
            srnd::PhaseEndRecord record {srnd::kPhaseExtract, Result::FileNotFound};
            handler->OnJobResult(this, &record);
        }
        SetResult(Result::FileNotFound);
        return Result::FileNotFound;
    }

    std::wstring folder = targetFolder;
    if (!folder.empty() && folder.back() != L'\\')
        folder.push_back(L'\\');
    output_.SetBaseFolder(folder.c_str());

    if (!folder.empty())
        folder.pop_back();
    const DWORD present = folder.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(folder.c_str());
    if (present != INVALID_FILE_ATTRIBUTES && !(present & FILE_ATTRIBUTE_DIRECTORY))
        return kTargetIsAFile;

    output_.SetPathMode(namesOnly ? FileOutputDevice::kNamesOnly : FileOutputDevice::kKeepPaths);
    spareText_.clear();

    const ResultWord started = ArcCmdBase::Start();
    output_.SetEntryList(ManagerEntryList());
    return started;
}

ResultWord CmdExtractBase::AddItem(std::uint32_t entry)
{
    srnd::WorkSpace* space = GetWorkSpace();
    if (!space)
        return Result::NotInitialised;
    return space->MarkEntryForExtract(GetCallbackTable(), entry);
}

ResultWord CmdExtractBase::Prepare(ArchiveManager*, TempHandler*, srnd::WorkSpace* space)
{
    return space ? space->BeginExtraction() : Result::NotInitialised;
}

ResultWord CmdExtractBase::Execute(ArchiveManager* manager, TempHandler*, srnd::WorkSpace* space)
{
    if (!space)
        return Result::NotInitialised;
    // The pieces of a set the archive device joins itself are all one item
    // to the engine: the device reports the ones the job reaches.
    ArchiveDevice* joined = nullptr;
    // The manager's device matters only if this work space reads from that same object, which
    // equal user pointers in the two callback tables show. A device of another type, or one that
    // joins nothing, leaves joined null and the extraction runs without volume reports.
    if (Common::Device* device = manager ? manager->GetCurrentArchiveDevice() : nullptr) {
        if (device->GetCallbackTable()->user == space->GetArchiveTable().user) {
            joined = dynamic_cast<ArchiveDevice*>(device);
            if (joined && !joined->IsJoined())
                joined = nullptr;
        }
    }
    if (joined)
        joined->ReportVolumesTo(space);
    entries_ = space->GetFileList();
    const ResultWord result = space->ExtractMarked();
    entries_.Reset();
    // Undone whatever the result was, so that the device does not keep a pointer to this job's
    // work space after the job.
    if (joined)
        joined->ReportVolumesTo(nullptr);
    return result;
}

ResultWord CmdExtractBase::OpenOutputItem(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                          const std::uint32_t* key)
{
    newNameFlag_ = 0;
    openOutputPath_.clear();
    // Without a key there is no entry whose path could be looked up, so nothing is asked and no
    // open output is noted.
    if (!key)
        return output_.Create(name, folderFlag, handle, key);
    const std::wstring existing = output_.GetItemPathString(*key);
    // Only an existing file leads to the question. Attributes 0x20 (a plain file) go on to the
    // loop below, while 0x10 (a folder) or a failed look-up goes straight to Create.
    const DWORD present = existing.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(existing.c_str());
    if (present == INVALID_FILE_ATTRIBUTES || (present & FILE_ATTRIBUTE_DIRECTORY)) {
        // The device's own look-up of the file's place is spared: a name not
        // there costs a read of its whole folder under Wine. The note serves
        // this create only.
        const bool noted = !folderFlag && !existing.empty();
        // GetLastError still belongs to the GetFileAttributesW call above; another system call
        // placed between them could change the error that is noted.
        if (noted)
            output_.NoteLookup(existing, present, present == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : 0);
        const ResultWord created = output_.Create(name, folderFlag, handle, key);
        if (noted)
            output_.NoteLookup(std::wstring(), 0, 0);
        if (!folderFlag)
            NoteOpenOutput(existing, false, created, handle);
        return created;
    }

    // Repeats while the answer is kAskAgain. A failure or a skip leaves with nothing created, and
    // any answer not tested for here means overwrite, so the file is noted as replacing one.
    for (;;) {
        const ResultWord answer = ConfirmOverwrite(*key, existing.c_str());
        if (!Base::IsSuccess(answer) || answer == Result::Skip)
            return answer;
        if (answer == kAskAgain)
            continue;
        if (answer == kWriteUnderNewName)
            return WriteUnderNewName(existing, folderFlag, handle, *key);
        const ResultWord created = output_.Create(name, folderFlag, handle, key);
        if (!folderFlag)
            NoteOpenOutput(existing, true, created, handle);
        return created;
    }
}

// Must follow the create, which fills in the handle. A failed or skipped create notes nothing, and
// the path stays empty as OpenOutputItem left it.
void CmdExtractBase::NoteOpenOutput(const std::wstring& path, bool replaces, ResultWord created,
                                    const std::uint32_t* handle)
{
    if (!Base::IsSuccess(created) || created == Result::Skip || !handle)
        return;
    openOutputPath_ = path;
    openOutputReplaces_ = replaces;
    openOutputHandle_ = *handle;
}

ResultWord CmdExtractBase::OnItemBegin(srnd::ItemBeginRecord* record)
{
    // Cleared before the base class runs, so nothing it calls can take the previous item's file
    // for this one's.
    openOutputPath_.clear();
    return ArcCmdBase::OnItemBegin(record);
}

ResultWord CmdExtractBase::OnItemEnd(srnd::ItemEndRecord* record)
{
    openOutputPath_.clear();
    return ArcCmdBase::OnItemEnd(record);
}

ResultWord CmdExtractBase::WriteUnderNewName(const std::wstring& existing, std::uint32_t folderFlag,
                                             std::uint32_t* handle, std::uint32_t entry)
{
    newNameFlag_ = 1;
    const std::wstring newPath = ::MakeUniqueNameWithExtension(nullptr, existing.c_str(), UniqueNameLastResort);
    // Every numbered name is taken: the entry fails rather than replace one.
    if (newPath.empty())
        return Result::AlreadyExists;
    if (handle)
        output_.Close(*handle);
    std::uint32_t item = newNames_.AddName(Base::PathString(newPath));
    // The new file is created by newNames_ and not by output_, so the work space is given that
    // device's table for this entry, with the index AddName returned.
    if (srnd::WorkSpace* space = GetWorkSpace())
        space->ReplaceEntrySource(0, newNames_.GetCallbackTable(), entry, item);
    const ResultWord created = newNames_.Create(newPath.c_str(), folderFlag, handle, &item);
    if (!folderFlag)
        NoteOpenOutput(newPath, false, created, handle);
    if (Base::IsSuccess(created)) {
        const std::size_t baseLength = output_.GetBaseFolder().size();
        Common::Helper::FileInfo record = ManagerEntryList().GetAt(entry);
        if (!record.IsEmpty())
            record.SetOutputName(newPath.size() > baseLength ? newPath.substr(baseLength).c_str() : L"");
    }
    return created;
}

ResultWord CmdExtractBase::Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle)
{
    return output_.Open(item, mode, handle);
}

ResultWord CmdExtractBase::Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                  const std::uint32_t* item)
{
    return OpenOutputItem(name, folderFlag, handle, item);
}

ResultWord CmdExtractBase::Close(std::uint32_t handle)
{
    // Closing some other handle leaves the note alone. The handle is reset along with the path, so
    // a later file that gets the same number is not mistaken for this one.
    if (handle == openOutputHandle_) {
        openOutputPath_.clear();
        openOutputHandle_ = 0xFFFFFFFFu;
    }
    return output_.Close(handle);
}

// This call and those below return output_'s result unchanged, so a short or failed transfer is
// left for the caller to notice.
ResultWord CmdExtractBase::Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done)
{
    return output_.Read(handle, buffer, count, done);
}

ResultWord CmdExtractBase::Write(std::uint32_t handle, const void* data, std::uint32_t count, std::uint32_t* done)
{
    return output_.Write(handle, data, count, done);
}

ResultWord CmdExtractBase::Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                                std::uint64_t* position)
{
    return output_.Seek(handle, distance, origin, position);
}

ResultWord CmdExtractBase::Reserved(std::uint32_t first, std::uint32_t second, std::uint32_t third)
{
    return output_.Reserved(first, second, third);
}

ResultWord CmdExtractBase::GetItemInfo(std::uint32_t handle, Common::DeviceItemInfo* info)
{
    return output_.GetItemInfo(handle, info);
}

ResultWord CmdExtractBase::SetItemInfo(std::uint32_t handle, const Common::DeviceItemInfo* info)
{
    return output_.SetItemInfo(handle, info);
}
