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

// The name as Windows keeps it: each part without the trailing dots and
// blanks Windows would drop, and characters no file name may hold as '_'.
// Without this, "a." and "a " would land on "a" unnoticed.
std::wstring MakeWindowsName(const std::wstring& relative)
{
    std::wstring result;
    result.reserve(relative.size());
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !IsSeparator(relative[end]))
            ++end;
        std::wstring part = relative.substr(start, end - start);
        while (!part.empty() && (part.back() == L'.' || part.back() == L' '))
            part.pop_back();
        for (wchar_t& c : part) {
            if (c < 32 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*')
                c = L'_';
        }
        if (!part.empty()) {
            if (!result.empty())
                result.push_back(L'\\');
            result += part;
        }
        start = end + 1;
    }
    return result;
}

// Paths compared as Windows compares them: without regard to letter case.
std::wstring PathKey(const std::wstring& path)
{
    if (path.empty())
        return path;
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.c_str(), int(path.size()), nullptr,
                                     0, nullptr, nullptr, 0);
    if (length <= 0)
        return path;
    std::wstring key(static_cast<std::size_t>(length), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.c_str(), int(path.size()), key.data(), length, nullptr,
                  nullptr, 0);
    return key;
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
    std::wstring relative = MakeWindowsName(name);
    if (relative.empty())
        return Base::Result::BadArgument;
    if (folderFlag)
        return FileDevice::Create(relative.c_str(), 1, handle, item);

    std::wstring finalPath = base_ + relative;
    // A folder of this name is there already: the file cannot take its place.
    const DWORD present = ::GetFileAttributesW(finalPath.c_str());
    if (present != INVALID_FILE_ATTRIBUTES && (present & FILE_ATTRIBUTE_DIRECTORY))
        return Base::Result::BadArgument;

    // A file this job wrote already is never replaced by a later entry of the
    // same name (in Windows' eyes): the later one gets the next free name.
    if (written_.count(PathKey(finalPath)))
        finalPath = FreePathBeside(finalPath);

    const std::size_t slash = relative.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash + 1);
    wchar_t tempName[48];
    std::swprintf(tempName, 48, L"~mkt%08lx%04x.tmp", static_cast<unsigned long>(::GetCurrentProcessId()),
                  ++counter_ & 0xFFFFu);
    const std::wstring tempRelative = folder + tempName;
    const Base::ResultWord created = FileDevice::Create(tempRelative.c_str(), 0, handle, item);
    if (!Base::IsSuccess(created))
        return created;
    written_.insert(PathKey(finalPath));
    staged_[*handle] = Staged{finalPath, base_ + tempRelative, false};
    return created;
}

std::wstring FolderOutputDevice::FreePathBeside(const std::wstring& path) const
{
    const std::size_t slash = path.find_last_of(L'\\');
    const std::size_t dot = path.find_last_of(L'.');
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash + 1);
    const std::wstring stem = hasExtension ? path.substr(0, dot) : path;
    const std::wstring extension = hasExtension ? path.substr(dot) : std::wstring();
    for (std::uint32_t number = 2;; ++number) {
        std::wstring candidate = stem + L" (" + std::to_wstring(number) + L")" + extension;
        if (!written_.count(PathKey(candidate)) && ::GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES)
            return candidate;
    }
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
        written_.erase(PathKey(staged.finalPath));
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
