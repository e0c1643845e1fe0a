#include "commands/TempItem.h"

#include "commands/CommandEnvironment.h"
#include "commands/ArchiveManager.h"
#include "engine/WorkSpace.h"
#include "platform/PathParts.h"
#include "platform/ShellServices.h"

#include <windows.h>
#include <shlobj.h>

using Base::ResultWord;

namespace {

// No confirmation, progress, error display or folder prompts: the items are
// acted on by the worker thread, and a failure goes to the failure list.
constexpr unsigned short kQuietDeleteFlags = 0x614;

bool Exists(const std::wstring& path)
{
    return !path.empty() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderHasEntries(const std::wstring& folder)
{
    std::wstring pattern = folder;
    AddBackslash(pattern);
    pattern += L"*";
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        found = !IsDotsName(entry.cFileName);
    } while (!found && ::FindNextFileW(search, &entry));
    ::FindClose(search);
    return found;
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool SizeAndTime(const std::wstring& path, std::uint64_t& size, std::uint64_t& lastWrite)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    lastWrite = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                data.ftLastWriteTime.dwLowDateTime;
    return true;
}

// Why an output could not take the target's place, as far as the target tells.
ResultWord PlacingFailure(const std::wstring& target)
{
    HANDLE probe = ::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        return Base::Result::WriteFailure;
    }
    switch (::GetLastError()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return Base::Result::SharingViolation;
    case ERROR_ACCESS_DENIED:
        return Base::Result::AccessDenied;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        return Base::Result::PathNotFound;
    default:
        return Base::Result::WriteFailure;
    }
}

} // namespace

TempItem::TempItem(const std::wstring& path, std::int32_t kind, std::int32_t condition)
    : path_(path), kind_(kind), condition_(condition)
{
}

TempItem::TempItem(const std::wstring& temporaryPath, const std::wstring& target)
    : temporaryPath_(temporaryPath), path_(target), kind_(kPlaceOnTarget), condition_(kOnSuccess),
      temporaryExisted_(Exists(temporaryPath))
{
}

TempItem::~TempItem() = default;

void TempItem::ExpectTarget(std::uint64_t size, std::uint64_t lastWrite)
{
    expectTarget_ = true;
    expectedSize_ = size;
    expectedWrite_ = lastWrite;
}

bool TempItem::ReadTargetState(const std::wstring& path, std::uint64_t& size, std::uint64_t& lastWrite)
{
    return SizeAndTime(path, size, lastWrite);
}

bool TempItem::Applies(ResultWord jobResult) const
{
    switch (condition_) {
    case kOnSuccess:
        return Base::IsSuccess(jobResult);
    case kOnFailure:
        return !Base::IsSuccess(jobResult);
    case kAlways:
        return true;
    default:
        return false;
    }
}

ResultWord TempItem::Apply(ResultWord jobResult)
{
    outputKept_ = false;
    if (kind_ == kReserveName)
        return Base::Result::Success;
    if (!Applies(jobResult))
        return kind_ == kPlaceOnTarget ? RemoveTemporary() : Base::Result::Success;
    switch (kind_) {
    case kDelete:
    case kDeleteIfEmpty:
        if (kind_ == kDeleteIfEmpty && IsFolder(path_) && FolderHasEntries(path_))
            return kFolderNotEmpty;
        return ShellDelete(path_.c_str(), kQuietDeleteFlags);
    case kRecycle:
    case kRecycleIfEmpty:
        if (kind_ == kRecycleIfEmpty && IsFolder(path_) && FolderHasEntries(path_))
            return kFolderNotEmpty;
        return ShellRecycle(path_.c_str());
    case kPlaceOnTarget:
        return PlaceOnTarget();
    default:
        return Base::Result::Success;
    }
}

ResultWord TempItem::RemoveTemporary()
{
    // Only what the job wrote under the temporary name goes: never an empty
    // path (the shell would take the current folder), something that was
    // there before, or the target itself.
    if (temporaryPath_.empty() || temporaryExisted_ || SamePath(temporaryPath_, path_) || !Exists(temporaryPath_))
        return Base::Result::Success;
    return ShellDelete(temporaryPath_.c_str(), kQuietDeleteFlags);
}

ResultWord TempItem::PlaceOnTarget()
{
    if (expectTarget_) {
        // What another program wrote to the archive since the job read it
        // would go without a trace: that archive stays, the output goes.
        std::uint64_t size = 0;
        std::uint64_t lastWrite = 0;
        const bool present = SizeAndTime(path_, size, lastWrite);
        if (!present || size != expectedSize_ || lastWrite != expectedWrite_) {
            if (present)
                RemoveTemporary();
            else
                outputKept_ = Exists(temporaryPath_);
            return kTargetChanged;
        }
    }
    std::wstring target = path_;
    ArchiveManager* manager = nullptr;
    if (CommandEnvironment* environment = CommandEnvironment::Get())
        manager = environment->GetArchiveManager();
    srnd::WorkSpace* space = nullptr;
    if (manager) {
        space = manager->GetPendingWorkSpace();
        if (!space)
            space = manager->GetCurrentWorkSpace();
    }
    if (space) {
        const Common::Helper::ArchiveInfo archive = space->GetArchiveInfo();
        const bool split = archive.IsSplit() != 0;
        const std::uint32_t volumeCount = archive.GetVolumeCount();
        bool renamed = false;
        if (split && target == manager->GetVolumeName(0)) {
            // A split job that wrote one volume gives the plain archive name,
            // unless that name is taken: the user was asked only about the
            // volume's name, so nothing else is replaced unasked.
            const std::wstring extension = GetExtension(target.c_str());
            const std::size_t marker = target.rfind(L".vol1.");
            if (volumeCount == 1 && marker != std::wstring::npos && !SamePath(extension, L".exe")) {
                const std::wstring single = target.substr(0, marker) + NameText::Lower(extension);
                if (!Exists(single)) {
                    manager->SetVolumeName(manager->FindVolumeName(target), single);
                    target = single;
                    renamed = true;
                }
            }
        }
        if (split && !renamed)
            manager->SetVolumeNameAt(-1, target);
    }

    const bool folder = IsFolder(temporaryPath_);
    ResultWord moved = ShellMove(temporaryPath_.c_str(), target.c_str());
    // A shell may report a move it could not make as done (Wine's does when
    // the target is held): the output is placed only once it left its
    // temporary name for the target.
    if (Base::IsSuccess(moved) && (Exists(temporaryPath_) || !Exists(target)))
        moved = PlacingFailure(target);
    const std::wstring changed = folder ? target : GetDirectoryPart(target.c_str());
    ::SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, changed.c_str(), nullptr);
    if (!Base::IsSuccess(moved) && Exists(temporaryPath_)) {
        // The target still holds what was there before: the output goes.
        // Without a target the output is all there is of the job, and stays.
        if (Exists(target))
            RemoveTemporary();
        else
            outputKept_ = true;
    }
    return moved;
}
