#include "engine/FolderOutputDevice.h"

#include "engine/Extractor.h"
#include "platform/FileNames.h"

#include <windows.h>

#include <cwchar>

namespace srnd {

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

}  // namespace

FolderOutputDevice::FolderOutputDevice(std::wstring baseFolder) : base_(std::move(baseFolder))
{
    if (!base_.empty() && !IsSeparator(base_.back()))
        base_.push_back(L'\\');
}

FolderOutputDevice::~FolderOutputDevice()
{
    // Items left open are not finished: none of them replaces anything.
    for (auto& [handle, staged] : staged_) {
        staged.discarded = true;
        FileDevice::Close(handle);
        ::DeleteFileW(staged.tempPath.c_str());
    }
}

bool FolderOutputDevice::IsSafeName(const wchar_t* name)
{
    if (!name || !*name || IsSeparator(name[0]))
        return false;
    std::size_t start = 0;
    const std::size_t length = std::wcslen(name);
    while (start <= length) {
        std::size_t end = start;
        while (end < length && !IsSeparator(name[end]))
            ++end;
        const std::wstring part(name + start, end - start);
        if (part.find(L':') != std::wstring::npos)
            return false;
        // "..", and names Windows trims to "..", climb out.
        std::wstring bare = part;
        while (!bare.empty() && (bare.back() == L' ' || bare.back() == L'.'))
            bare.pop_back();
        if (bare.empty() && !part.empty())
            return false;
        if (!part.empty() && ::IsDeviceName(part.c_str()))
            return false;
        start = end + 1;
    }
    return true;
}

Base::ResultWord FolderOutputDevice::GetItemPath(Base::PathString& path, const std::uint32_t*)
{
    path = Base::PathString(base_ + path.Get());
    return Base::Result::Success;
}

Base::ResultWord FolderOutputDevice::Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                            const std::uint32_t* item)
{
    if (!handle || !item)
        return Base::Result::BadArgument;
    if (!IsSafeName(name))
        return Base::Result::BadArgument;
    std::wstring relative(name);
    while (!relative.empty() && IsSeparator(relative.back()))
        relative.pop_back();
    if (folderFlag)
        return FileDevice::Create(relative.c_str(), 1, handle, item);

    const std::wstring finalPath = base_ + relative;
    // A folder of this name is there already: the file cannot take its place.
    const DWORD present = ::GetFileAttributesW(finalPath.c_str());
    if (present != INVALID_FILE_ATTRIBUTES && (present & FILE_ATTRIBUTE_DIRECTORY))
        return Base::Result::BadArgument;

    const std::size_t slash = relative.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash + 1);
    wchar_t tempName[48];
    std::swprintf(tempName, 48, L"~mkt%08lx%04x.tmp", static_cast<unsigned long>(::GetCurrentProcessId()),
                  ++counter_ & 0xFFFFu);
    const std::wstring tempRelative = folder + tempName;
    const Base::ResultWord created = FileDevice::Create(tempRelative.c_str(), 0, handle, item);
    if (!Base::IsSuccess(created))
        return created;
    staged_[*handle] = Staged{finalPath, base_ + tempRelative, false};
    return created;
}

Base::ResultWord FolderOutputDevice::Reserved(std::uint32_t first, std::uint32_t second, std::uint32_t third)
{
    if (second == kDiscardItemWord && third == kDiscardItemWord) {
        auto found = staged_.find(first);
        if (found != staged_.end())
            found->second.discarded = true;
        return Base::Result::Success;
    }
    return Base::Result::NotHandled;
}

Base::ResultWord FolderOutputDevice::Close(std::uint32_t handle)
{
    Base::ResultWord result = FileDevice::Close(handle);
    auto found = staged_.find(handle);
    if (found == staged_.end())
        return result;
    const Staged staged = found->second;
    staged_.erase(found);
    if (staged.discarded || !Base::IsSuccess(result)) {
        ::DeleteFileW(staged.tempPath.c_str());
        return result;
    }
    if (!::MoveFileExW(staged.tempPath.c_str(), staged.finalPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(staged.tempPath.c_str());
        return error == ERROR_ACCESS_DENIED ? Base::Result::AccessDenied : Base::Result::WriteFailure;
    }
    return Base::Result::Success;
}

}  // namespace srnd
