/*
 * Puts entries below a base folder under names Windows keeps unchanged. Create refuses names that
 * could leave the folder, normalises the rest, and either passes a folder on to FileDevice or
 * opens a staged file at a path no earlier entry of the job has taken. Close closes the handle and
 * lets the staging finish the item. Both share written_, the set of upper-cased final paths:
 * Create adds a path once its file is open, and Close removes it if the item was dropped.
 */
#include "engine/FolderOutputDevice.h"

#include "platform/FileNames.h"
#include "platform/FolderHelpers.h"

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
    // The bound is inclusive so that the last part is handled too; end + 1 then ends the loop.
    // Empty parts vanish: "dir.//x?.txt " becomes "dir\x_.txt".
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
    // The first call only measures. The source length is passed explicitly, so the count has no
    // terminating null and the key holds just the mapped characters. If the mapping fails, the
    // path itself serves as key and letter case then counts.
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
    // Later code simply joins base_ and a relative name, so the separator must be there. An empty
    // base stays empty, as a lone backslash would point to the root of the drive.
    if (!base_.empty() && !IsSeparator(base_.back()))
        base_.push_back(L'\\');
}

FolderOutputDevice::~FolderOutputDevice() = default;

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
        // A colon would name a drive ("C:x") or an alternate data stream ("a.txt:s").
        if (part.find(L':') != std::wstring::npos)
            return false;
        // "..", and names Windows trims to "..", climb out.
        std::wstring bare = part;
        while (!bare.empty() && (bare.back() == L' ' || bare.back() == L'.'))
            bare.pop_back();
        // This also refuses "." and a part of blanks only. An empty part, as in "a//b", passes,
        // because MakeWindowsName leaves it out.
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
    // The raw name must be checked before it is normalised: MakeWindowsName trims ".." to nothing
    // and would quietly turn "..\a" into "a".
    if (!IsSafeName(name))
        return Base::Result::BadArgument;
    std::wstring relative = MakeWindowsName(name);
    if (relative.empty())
        return Base::Result::BadArgument;
    if (folderFlag)
        return FileDevice::Create(relative.c_str(), 1, handle, item);

    std::wstring finalPath = base_ + relative;
    // A folder of this name is there already: the file cannot take its place.
    const DWORD present = ::GetFileAttributesW(Base::LongPathForm(finalPath).c_str());
    if (present != INVALID_FILE_ATTRIBUTES && (present & FILE_ATTRIBUTE_DIRECTORY))
        return Base::Result::BadArgument;

    // A file this job wrote already is never replaced by a later entry of the
    // same name (in Windows' eyes): the later one gets the next free name.
    if (written_.count(PathKey(finalPath)))
        finalPath = FreePathBeside(finalPath);

    // The path is recorded as soon as the file is open, not at Close, so a second entry of that
    // name is diverted even while the first is still open. A failed create leaves the name free.
    const Base::ResultWord created = CreateStaged(finalPath, handle, *item);
    if (Base::IsSuccess(created))
        written_.insert(PathKey(finalPath));
    return created;
}

std::wstring FolderOutputDevice::FreePathBeside(const std::wstring& path) const
{
    const std::size_t slash = path.find_last_of(L'\\');
    const std::size_t dot = path.find_last_of(L'.');
    // A dot counts only inside the last part and not as its first character: "a.tar.gz" gives
    // "a.tar (2).gz", while ".profile" gives ".profile (2)".
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash + 1);
    const std::wstring stem = hasExtension ? path.substr(0, dot) : path;
    const std::wstring extension = hasExtension ? path.substr(dot) : std::wstring();
    for (std::uint32_t number = 2;; ++number) {
        std::wstring candidate = stem + L" (" + std::to_wstring(number) + L")" + extension;
        // Both tests are needed: written_ knows this job's paths, and the disk shows files that
        // were there before.
        if (!written_.count(PathKey(candidate)) && ::GetFileAttributesW(Base::LongPathForm(candidate).c_str()) == INVALID_FILE_ATTRIBUTES)
            return candidate;
    }
}

Base::ResultWord FolderOutputDevice::Close(std::uint32_t handle)
{
    bool dropped = false;
    std::wstring finalPath;
    // The handle is closed first, and its result goes into Finish, which reports whether the item
    // was dropped and under which final path.
    const Base::ResultWord result = Staging().Finish(handle, FileDevice::Close(handle), &dropped, &finalPath);
    if (dropped)
        written_.erase(PathKey(finalPath));
    return result;
}

}  // namespace srnd
