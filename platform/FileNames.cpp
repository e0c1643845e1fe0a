/*
 * Checks, probes and builds file names and paths. The probes look an entry up by a directory
 * search and read their answer from the found record, while the name checks work on the text. The
 * unique-name search combines both, trying numbered candidates until one is free.
 * MakeTemporaryNameBeside writes the process id into a name and RemoveTemporariesOfEndedProcesses
 * reads it back, so their formats must change together.
 */
#include "platform/FileNames.h"

#include "platform/FolderHelpers.h"
#include "platform/PathParts.h"
#include "platform/PathTokenizer.h"
#include "platform/detail/FileSystemProbe.h"

#include <atomic>
#include <cwchar>
#include <cwctype>
#include <io.h>
#include <vector>
#include <windows.h>

namespace {

constexpr wchar_t kInvalidNameChars[] = L"\\/?:|*<>\"";
// Leaves out both slashes, unlike the list above, so SanitizeFileName keeps the separators of a
// path.
constexpr wchar_t kReplacedNameChars[] = L"?*\"<>:|";

constexpr const wchar_t* kDeviceNames[] = {
    L"CON", L"PRN", L"AUX", L"CLOCK$", L"NUL",
    L"COM1", L"COM2", L"COM3", L"COM4", L"COM5", L"COM6", L"COM7", L"COM8", L"COM9",
    L"LPT1", L"LPT2", L"LPT3", L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8", L"LPT9",
};

bool IsZeroTime(const FILETIME& time)
{
    return time.dwLowDateTime == 0 && time.dwHighDateTime == 0;
}

// Components between '\' with the empty ones kept, as the full-path check
// counts them.
std::vector<std::wstring> SplitKeepingEmpty(const std::wstring& path)
{
    // "\\srv\share" gives "", "", "srv", "share"; a text without a backslash gives itself as the
    // one piece.
    std::vector<std::wstring> pieces;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find(L'\\', start);
        if (slash == std::wstring::npos) {
            pieces.push_back(path.substr(start));
            return pieces;
        }
        pieces.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

} // namespace

bool IsInvalidFileNameChar(wchar_t ch)
{
    // wcschr also finds the terminator, so a zero character has to be ruled out first.
    return ch != 0 && std::wcschr(kInvalidNameChars, ch) != nullptr;
}

bool IsInvalidFileName(const wchar_t* name)
{
    // A null or empty name is not reported as invalid; callers that need a name must test for that
    // themselves.
    if (!name || !*name)
        return false;
    if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0)
        return true;
    for (; *name; ++name) {
        if (IsInvalidFileNameChar(*name))
            return true;
    }
    return false;
}

std::wstring& SanitizeFileName(std::wstring& name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        if (std::wcschr(kReplacedNameChars, name[i]))
            name[i] = L'_';
        else if (name[i] == L'.' && i + 1 < name.size() && name[i + 1] == L'.')
            name[i] = L'_';
    }
    return name;
}

bool IsValidFullPath(const wchar_t* path)
{
    if (!path)
        return false;
    std::wstring text = NameText::Trim(path);
    if (text.empty() || text == L"." || text == L"..")
        return false;

    // The ".\" entry also rejects a folder name that ends in a dot, such as "C:\dir.\x".
    for (const wchar_t* forbidden : {L"..\\", L".\\", L"*", L"?", L"/", L"|", L">", L"<", L"\""}) {
        if (text.find(forbidden) != std::wstring::npos)
            return false;
    }

    const bool isUnc = text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\';
    if (isUnc) {
        if (text.find(L':', 2) != std::wstring::npos)
            return false;
    } else {
        const size_t colon = text.find(L':');
        if (colon == std::wstring::npos)
            return false;
        // The first backslash must directly follow the first colon, as in "C:\a" (1 and 2). This
        // refuses the drive-relative "C:a", where no backslash is found.
        const size_t slash = text.find(L'\\');
        if (slash != colon + 1)
            return false;
        // A second colon, as in a stream name "C:\a:b", is refused.
        if (text.find(L':', slash) != std::wstring::npos)
            return false;
    }

    RemoveBackslash(text);
    const std::vector<std::wstring> pieces = SplitKeepingEmpty(text);
    bool emptySeen = false;
    // The two leading backslashes of a UNC path make two empty pieces, which must not count. After
    // them one empty piece is tolerated: "C:\a\\b" passes, "C:\a\\b\\c" does not.
    for (size_t i = isUnc ? 2 : 0; i < pieces.size(); ++i) {
        const std::wstring& piece = pieces[i];
        if (piece.empty()) {
            if (emptySeen)
                return false;
            emptySeen = true;
            continue;
        }
        if (piece.back() == L' ')
            return false;
    }
    return true;
}

bool CheckNewFolderNames(const wchar_t* path)
{
    if (!path)
        return false;
    const PathTokenizer tokens(path);
    for (int index = 0; index < static_cast<int>(tokens.GetComponentCount()); ++index) {
        const std::wstring prefix = tokens.GetPath(index);
        // A folder that already exists is accepted whatever its name ends in; the white-space rule
        // applies only to prefixes that are not folders yet.
        if (prefix.empty() || Base::DirectoryExists(prefix.c_str()))
            continue;
        if (std::iswspace(prefix.back()))
            return false;
    }
    return true;
}

bool IsDeviceName(const wchar_t* path)
{
    if (!path || !*path)
        return false;
    WIN32_FIND_DATAW found{};
    if (!FileProbe::FindFirstEntry(path, found))
        return false;
    // An exact comparison, not a bit test: any further attribute rules a device out. The entry
    // must also have three zero times and a listed name, so an ordinary file with real times is
    // not taken for a device.
    if (found.dwFileAttributes != FILE_ATTRIBUTE_ARCHIVE)
        return false;
    if (!IsZeroTime(found.ftCreationTime) || !IsZeroTime(found.ftLastAccessTime) || !IsZeroTime(found.ftLastWriteTime))
        return false;
    for (const wchar_t* device : kDeviceNames) {
        if (_wcsicmp(found.cFileName, device) == 0)
            return true;
    }
    return false;
}

std::wstring MakeUniqueNameWithExtension(const wchar_t* ext, const wchar_t* path, int mode)
{
    return MakeUniqueNameWithExtension(ext, path, mode, PathExists);
}

std::wstring MakeUniqueNameWithExtension(const wchar_t* ext, const wchar_t* path, int mode, PathExistsTest exists)
{
    if (!path || !exists)
        return {};
    const std::wstring base = RemoveExtension(path);
    // A null extension keeps the path's own, while an empty string drops it. A given extension
    // must bring its dot, because none is added.
    const std::wstring extension = ext ? std::wstring(ext) : GetExtension(path);

    std::wstring candidate = base + extension;
    if (!exists(candidate.c_str()))
        return candidate;

    // Number 9999 is the last resort of the non-strict mode; it is tested like
    // the others, because handing back a name that exists would let the
    // caller overwrite a file.
    const int lastNumber = mode == UniqueNameStrict ? 9998 : 9999;
    // With base "a" and extension ".txt" the candidates after "a.txt" are "a (2).txt", "a (3).txt"
    // and so on.
    for (int number = 2; number <= lastNumber; ++number) {
        candidate = base + L" (" + std::to_wstring(number) + L")" + extension;
        if (!exists(candidate.c_str()))
            return candidate;
    }
    // Tells a caller that every number was taken; the empty result for a null argument leaves the
    // last error alone.
    SetLastError(ERROR_FILE_EXISTS);
    return {};
}

bool PathExists(const wchar_t* path)
{
    if (!path)
        return false;
    WIN32_FIND_DATAW found{};
    // No call may come between this failed search and the GetLastError below, or the access-denied
    // case could be lost.
    if (FileProbe::FindFirstEntry(path, found))
        return true;
    // A file in a folder the user may not list can still be there.
    return GetLastError() == ERROR_ACCESS_DENIED && _waccess(path, 0) == 0;
}

uint32_t IsDirectoryPath(const wchar_t* path)
{
    if (!path)
        return 0;
    WIN32_FIND_DATAW found{};
    if (!FileProbe::FindFirstEntry(path, found))
        return 0;
    // The result is the masked bit, 0x10 for a folder, so test it against zero and not against 1.
    return found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
}

bool IsFolderEmpty(const wchar_t* folder)
{
    const std::wstring pattern = (folder ? std::wstring(folder) : std::wstring()) + L"\\*.*";
    WIN32_FIND_DATAW found{};
    const Base::UniqueFindHandle search(FindFirstFileW(pattern.c_str(), &found));
    if (!search)
        return true;
    // An ordinary folder lists "." and ".." as well, so the first entry with another name settles
    // the answer.
    do {
        if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0)
            return false;
    } while (FindNextFileW(search.get(), &found));
    return true;
}

uint64_t GetFileSizeOf(const wchar_t* path)
{
    if (!path)
        return 0;
    WIN32_FIND_DATAW found{};
    if (!FileProbe::FindFirstEntry(path, found))
        return 0;
    // The high half counts units of 4 GB: high 1 and low 5 give 4294967301. A result of 0 can mean
    // an empty file or one that was not found.
    return (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

uint32_t ToFileAttributes(uint32_t windowsAttributes)
{
    // The right-hand values repeat the constants of Base::FileAttributes and must stay equal to
    // them. Offline, reparse point and virtual have no row and are dropped.
    static constexpr struct {
        uint32_t windows;
        uint32_t ours;
    } kMap[] = {
        // Windows attribute        the program's Base::FileAttributes bit
        {FILE_ATTRIBUTE_READONLY, 0x80},
        {FILE_ATTRIBUTE_ARCHIVE, 0x2},
        {FILE_ATTRIBUTE_COMPRESSED, 0x4},
        {FILE_ATTRIBUTE_ENCRYPTED, 0x8},
        {FILE_ATTRIBUTE_HIDDEN, 0x10},
        {FILE_ATTRIBUTE_NORMAL, 0x20},
        {FILE_ATTRIBUTE_SYSTEM, 0x400},
        {FILE_ATTRIBUTE_TEMPORARY, 0x800},
        {FILE_ATTRIBUTE_DIRECTORY, 0x1},
    };
    uint32_t result = 0;
    for (const auto& entry : kMap) {
        if (windowsAttributes & entry.windows)
            result |= entry.ours;
    }
    return result;
}

namespace {

// The process id in "<prefix><hex id>-<hex n><extension>", 0 for another name.
DWORD TemporaryOwner(const std::wstring& name, const std::wstring& prefix, const std::wstring& extension)
{
    // The length test comes first because the pointer arithmetic and the substr below rely on it;
    // it also leaves at least one character for the middle. Prefix and extension are compared
    // without regard to case.
    if (name.size() <= prefix.size() + extension.size() ||
        ::CompareStringOrdinal(name.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                               static_cast<int>(prefix.size()), TRUE) != CSTR_EQUAL ||
        ::CompareStringOrdinal(name.c_str() + name.size() - extension.size(), static_cast<int>(extension.size()),
                               extension.c_str(), static_cast<int>(extension.size()), TRUE) != CSTR_EQUAL)
        return 0;
    const std::wstring middle = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    const std::size_t dash = middle.find(L'-');
    // Both sides of the dash need a digit, and an id of more than eight hex digits would not fit a
    // DWORD. A middle of "1a4-3" gives 0x1a4, process 420; a second dash fails the digit test
    // below.
    if (dash == 0 || dash == std::wstring::npos || dash + 1 == middle.size() || dash > 8)
        return 0;
    for (std::size_t i = 0; i < middle.size(); ++i) {
        if (i != dash && !std::iswxdigit(middle[i]))
            return 0;
    }
    return static_cast<DWORD>(std::wcstoul(middle.substr(0, dash).c_str(), nullptr, 16));
}

// Only a process the system says does not exist, or one that has ended, is
// dead: a process of another user (access denied) counts as running.
bool ProcessEnded(DWORD id)
{
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    // A process object is signalled once its process ends, and the zero timeout asks without
    // waiting. The object can outlive the process while someone holds a handle, so a successful
    // open alone proves nothing.
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

} // namespace

std::size_t RemoveTemporariesOfEndedProcesses(const std::wstring& folder, const wchar_t* prefix,
                                              const wchar_t* extension)
{
    // An empty prefix is refused because the search would then cover every name with the
    // extension.
    if (folder.empty() || !prefix || !*prefix || !extension)
        return 0;
    std::wstring base = folder;
    if (base.back() != L'\\' && base.back() != L'/')
        base += L'\\';
    WIN32_FIND_DATAW found {};
    HANDLE search = ::FindFirstFileW((base + prefix + L"*" + extension).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    std::size_t removed = 0;
    const DWORD own = ::GetCurrentProcessId();
    // In this loop continue still goes through FindNextFileW, so a skipped entry moves the search
    // on.
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const DWORD owner = TemporaryOwner(found.cFileName, prefix, extension);
        // Files of this process are kept, as it may still be writing them. An id that the system
        // has given to a new process counts as running, so such a file stays until a later call.
        if (owner == 0 || owner == own || !ProcessEnded(owner))
            continue;
        // A file that cannot be deleted is left uncounted and the sweep goes on.
        if (::DeleteFileW((base + found.cFileName).c_str()))
            ++removed;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return removed;
}

std::wstring MakeTemporaryNameBeside(const std::wstring& targetPath, const wchar_t* prefix, const wchar_t* extension)
{
    // One counter for the whole process: every writer may stage in the same folder.
    static std::atomic<std::uint32_t> counter{0};
    // The slash is kept with the folder; a target without one gives a bare name, relative to the
    // current directory.
    const std::size_t slash = targetPath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? std::wstring() : targetPath.substr(0, slash + 1);
    // Two 32-bit numbers in hex need at most 8 + 1 + 8 characters and the terminator, 18 in all.
    wchar_t numbers[24];
    // Lower-case hex with one dash is the form TemporaryOwner parses. The atomic increment gives
    // concurrent callers different numbers; process 420 starts with "1a4-1". The name is not
    // checked against the disk.
    std::swprintf(numbers, 24, L"%lx-%lx", static_cast<unsigned long>(::GetCurrentProcessId()),
                  static_cast<unsigned long>(++counter));
    name += prefix ? prefix : L"";
    name += numbers;
    name += extension ? extension : L"";
    return name;
}
