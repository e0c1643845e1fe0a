#include "commands/FileEraser.h"

#include "platform/FileNames.h"
#include "platform/ShellServices.h"

#include <shellapi.h>

#include <cwchar>

namespace {

bool IsFolderWithEntries(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // A link to a folder lists its target: a shell delete would go through
    // it too, so it stays while the target holds anything.
    WIN32_FIND_DATAW found;
    Base::UniqueFindHandle search(::FindFirstFileW((path + L"\\*").c_str(), &found));
    if (!search)
        return false;
    do {
        if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0)
            return true;
    } while (::FindNextFileW(search.get(), &found));
    return false;
}

} // namespace

FileEraser::~FileEraser()
{
    EndThread();
}

void FileEraser::SetRequest(const void* request)
{
    if (request)
        request_ = *static_cast<const Request*>(request);
}

Base::ResultWord FileEraser::RemoveItem(const Item& item)
{
    if (IsFolderWithEntries(item.path))
        return Base::Result::Success;
    if (item.deletePermanently)
        return ShellDelete(item.path.c_str(), FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI);
    return ShellRecycle(item.path.c_str());
}

std::uint32_t FileEraser::Run()
{
    if (request_.items.empty())
        return result_;
    Base::ResultWord result = Base::Result::Success;
    std::int32_t taken = 0;
    for (const Item& item : request_.items) {
        if (IsStopRequested())
            break;
        ++taken;
        if (!PathExists(item.path.c_str()))
            continue;
        const Base::ResultWord removed = RemoveItem(item);
        // The first failure is what the owner hears: a later success must
        // not hide a source that is still there.
        if (!Base::IsSuccess(removed) && Base::IsSuccess(result))
            result = removed;
        if (request_.window) {
            auto* progress = new Progress {kProgressText, taken};
            if (!request_.window.Post(JobMessage::EraserProgress, reinterpret_cast<WPARAM>(progress), 0))
                delete progress;
        }
    }
    result_ = result;
    request_.window.Post(JobMessage::JobFinished, result, 0);
    return result;
}
