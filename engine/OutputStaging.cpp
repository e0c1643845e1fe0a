#include "engine/OutputStaging.h"

#include "engine/Extractor.h"
#include "platform/FileNames.h"
#include "platform/FolderHelpers.h"

#include <windows.h>

namespace srnd {

Base::ResultWord OutputStaging::Create(const std::wstring& finalPath, std::uint32_t* handle,
                                       const CreateFileAt& create)
{
    if (!handle || finalPath.empty())
        return Base::Result::BadArgument;
    // Beyond MAX_PATH every call below takes the path's long form.
    const std::wstring finalForm = Base::LongPathForm(finalPath);
    Lookup noted;
    std::swap(noted, noted_);
    const bool known = !noted.path.empty() && noted.path == finalPath;
    const DWORD present = known ? noted.attributes : ::GetFileAttributesW(finalForm.c_str());
    const DWORD absence =
        present != INVALID_FILE_ATTRIBUTES ? ERROR_SUCCESS : known ? noted.error : ::GetLastError();
    if (present != INVALID_FILE_ATTRIBUTES && (present & FILE_ATTRIBUTE_DIRECTORY))
        return Base::Result::AlreadyExists;
    // A file at the place that another program holds without sharing could
    // not be replaced when the item closes: it is refused now, while the
    // caller can still ask for it to be tried again.
    if (present != INVALID_FILE_ATTRIBUTES) {
        const HANDLE probe = ::CreateFileW(finalForm.c_str(), DELETE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (probe != INVALID_HANDLE_VALUE)
            ::CloseHandle(probe);
        else if (::GetLastError() == ERROR_SHARING_VIOLATION)
            return Base::Result::SharingViolation;
    }

    SweepFolderOf(finalPath);
    if (absence == ERROR_FILE_NOT_FOUND || absence == ERROR_PATH_NOT_FOUND) {
        // Nothing is at the place to keep: the file is made there, as a new
        // file so that one appearing meanwhile is never replaced. When that
        // fails the staged way below decides.
        const Base::ResultWord made = create(Base::PathString(finalPath), true, handle);
        if (Base::IsSuccess(made)) {
            staged_[*handle] = Staged{finalPath, std::wstring(), false};
            return made;
        }
    }
    const std::wstring tempPath = MakeTemporaryNameBeside(finalPath, L"~mkt", L".tmp");
    const Base::ResultWord created = create(Base::PathString(tempPath), false, handle);
    if (!Base::IsSuccess(created))
        return created;
    staged_[*handle] = Staged{finalPath, tempPath, false};
    return created;
}

void OutputStaging::SweepFolderOf(const std::wstring& path)
{
    // A job killed half-way left its staged files in the folders it wrote
    // to; the first file written to a folder takes away those of ended
    // processes.
    const std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    if (!folder.empty() && swept_.insert(folder).second)
        RemoveTemporariesOfEndedProcesses(folder, L"~mkt", L".tmp");
}

namespace {

// The entry's attributes were set as its file closed: a read-only file must
// lose them before it can go.
void RemoveWrittenFile(const std::wstring& path)
{
    const std::wstring form = Base::LongPathForm(path);
    if (::DeleteFileW(form.c_str()) || ::GetLastError() != ERROR_ACCESS_DENIED)
        return;
    ::SetFileAttributesW(form.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(form.c_str());
}

} // namespace

Base::ResultWord OutputStaging::Notice(std::uint32_t handle, std::uint32_t second, std::uint32_t third)
{
    if (second != kDiscardItemWord || third != kDiscardItemWord)
        return Base::Result::NotHandled;
    auto found = staged_.find(handle);
    if (found != staged_.end())
        found->second.discarded = true;
    return Base::Result::Success;
}

Base::ResultWord OutputStaging::Finish(std::uint32_t handle, Base::ResultWord closed, bool* dropped,
                                       std::wstring* finalPath)
{
    if (dropped)
        *dropped = false;
    auto found = staged_.find(handle);
    if (found == staged_.end())
        return closed;
    const Staged staged = found->second;
    staged_.erase(found);
    if (finalPath)
        *finalPath = staged.finalPath;
    if (staged.discarded || !Base::IsSuccess(closed)) {
        RemoveWrittenFile(staged.WrittenPath());
        if (dropped)
            *dropped = true;
        return closed;
    }
    if (staged.tempPath.empty())
        return Base::Result::Success;
    const std::wstring tempForm = Base::LongPathForm(staged.tempPath);
    if (!::MoveFileExW(tempForm.c_str(), Base::LongPathForm(staged.finalPath).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(tempForm.c_str());
        return error == ERROR_ACCESS_DENIED ? Base::Result::AccessDenied : Base::Result::WriteFailure;
    }
    return Base::Result::Success;
}

void OutputStaging::DropAll(const CloseHandle& close)
{
    for (auto& [handle, staged] : staged_) {
        close(handle);
        RemoveWrittenFile(staged.WrittenPath());
    }
    staged_.clear();
}

}  // namespace srnd
