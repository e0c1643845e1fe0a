/*
 * Marks folders by a deny-execute entry for Everyone in their DACL, finds and removes that mark,
 * and probes whether a folder can be written to. Protecting and unprotecting follow one path:
 * check that the drive keeps access lists, read the DACL, change a copy in memory, write it back.
 * FindProtectingEntry is the one test of what counts as protected, so the query, the removal and
 * the upward search for a root agree with each other. The desktop.ini functions are separate from
 * the DACL functions and have to be called in addition. The write probe really creates folders and
 * a file, then takes them away again.
 */
#include "platform/ProtectedFolder.h"

#include "platform/TokenElevation.h"
#include "platform/UniqueHandle.h"

#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr DWORD kProtectingMask = FILE_EXECUTE; // FILE_TRAVERSE on folders
// Files and subfolders inherit the entry, so one entry on the top folder covers what is created
// below it.
constexpr BYTE kProtectingFlags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// GetNamedSecurityInfoW allocates the descriptor with LocalAlloc, so it has to be released with
// LocalFree.
struct LocalFreeDeleter {
    void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreeDeleter>;

// Everyone (S-1-1-0), in a buffer large enough for any SID.
struct EveryoneSid {
    BYTE bytes[SECURITY_MAX_SID_SIZE] = {};
    // Holds the room available before Build and the real length of the SID after it. The bytes are
    // no valid SID until Build has succeeded.
    DWORD size = sizeof(bytes);
    bool Build() { return ::CreateWellKnownSid(WinWorldSid, nullptr, bytes, &size) != FALSE; }
    PSID get() { return bytes; }
};

// Reads the DACL; the descriptor owns the memory `dacl` points into.
DWORD ReadDacl(const wchar_t* path, SecurityDescriptor& descriptor, PACL& dacl)
{
    PSECURITY_DESCRIPTOR raw = nullptr;
    // Success with a null pointer here is a valid outcome: the folder has a null DACL, which
    // callers have to tell apart from an error.
    dacl = nullptr;
    DWORD error = ::GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, &dacl, nullptr, &raw);
    descriptor.reset(raw);
    return error;
}

bool WriteDacl(const wchar_t* path, PACL dacl)
{
    // The call returns its error instead of setting the last-error value, so it is copied there
    // for the callers. Inheritable entries are also passed on to existing children, which can take
    // a while on a large tree.
    DWORD error = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr);
    ::SetLastError(error);
    return error == ERROR_SUCCESS;
}

bool IsProtectingAce(const ACE_HEADER* header)
{
    if (header->AceType != ACCESS_DENIED_ACE_TYPE)
        return false;
    auto* ace = reinterpret_cast<const ACCESS_DENIED_ACE*>(header);
    // A single common bit is enough, so a deny entry with a wider mask also counts. The SID lies
    // inside the entry, starting at SidStart.
    return (ace->Mask & kProtectingMask) != 0 && IsEveryoneSid(const_cast<DWORD*>(&ace->SidStart));
}

// The deny-execute entry for Everyone, as the raw bytes of one ACE.
std::vector<BYTE> BuildProtectingAce(EveryoneSid& everyone)
{
    const DWORD sidLength = std::min<DWORD>(::GetLengthSid(everyone.get()), SECURITY_MAX_SID_SIZE);
    // SidStart is only the first DWORD of the SID, so the size is summed from the parts rather
    // than taken from the struct. Everyone's SID has 12 bytes, which gives 4 + 4 + 12 = 20.
    const DWORD aceSize = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + sidLength;
    std::vector<BYTE> bytes(aceSize);
    auto* ace = reinterpret_cast<ACCESS_DENIED_ACE*>(bytes.data());
    ace->Header.AceType = ACCESS_DENIED_ACE_TYPE;
    ace->Header.AceFlags = kProtectingFlags;
    ace->Header.AceSize = static_cast<WORD>(aceSize);
    ace->Mask = kProtectingMask;
    std::memcpy(&ace->SidStart, everyone.get(), sidLength);
    return bytes;
}

// A null DACL grants everything to everyone; its protected form keeps that
// grant behind the deny entry.
bool BuildDaclFromNull(EveryoneSid& everyone, std::vector<BYTE>& aclBytes)
{
    const DWORD sidLength = ::GetLengthSid(everyone.get());
    const DWORD entrySize = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + sidLength;
    // Room for the list header and exactly two entries: 8 + 2 * 20 = 48 bytes. The deny entry is
    // added first because entries are evaluated in order.
    aclBytes.assign(sizeof(ACL) + 2 * entrySize, 0);
    auto* acl = reinterpret_cast<PACL>(aclBytes.data());
    return ::InitializeAcl(acl, static_cast<DWORD>(aclBytes.size()), ACL_REVISION)
        && ::AddAccessDeniedAceEx(acl, ACL_REVISION, kProtectingFlags, kProtectingMask, everyone.get())
        && ::AddAccessAllowedAceEx(acl, ACL_REVISION, kProtectingFlags, FILE_ALL_ACCESS, everyone.get());
}

bool CutAtLastBackslash(std::wstring& path)
{
    // Repeated calls turn "C:\a\b" into "C:\a" and then "C:"; the next call returns false and
    // leaves the text alone.
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos)
        return false;
    path.erase(slash);
    return true;
}

std::wstring IniPath(const wchar_t* folder)
{
    return std::wstring(folder) + L"\\desktop.ini";
}

void AddFolderAttributes(const wchar_t* folder, DWORD add)
{
    // Setting attributes replaces the whole set, so the present ones are read first and kept.
    const DWORD attributes = ::GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    ::SetFileAttributesW(folder, attributes | add);
}

void ClearFolderAttributes(const wchar_t* folder, DWORD clear)
{
    const DWORD attributes = ::GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    ::SetFileAttributesW(folder, attributes & ~clear);
}

bool IsLimitedToken()
{
    return Base::ProcessElevationType() == TokenElevationTypeLimited;
}

} // namespace

bool SupportsPersistentAcls(const wchar_t* path)
{
    // The length is tested before the characters are looked at, so short texts such as "C:" are
    // turned down without reading past their end.
    if (!path || std::wcslen(path) <= 2 || path[1] != L':' || path[2] != L'\\')
        return false;
    // GetVolumeInformationW wants the root with its closing backslash, so "D:\x\y" is asked about
    // as "D:\".
    const wchar_t root[4] = {path[0], L':', L'\\', 0};
    DWORD flags = 0;
    if (!::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return false;
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}

bool IsEveryoneSid(PSID sid)
{
    EveryoneSid everyone;
    return sid && everyone.Build() && ::EqualSid(sid, everyone.get());
}

int FindProtectingEntry(PACL dacl, bool* inherited)
{
    if (!dacl)
        return -1;
    // The index returned is the entry's position in this DACL, as DeleteAce expects it, and goes
    // stale once entries are added or removed. When nothing is found, inherited is left untouched.
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* ace = nullptr;
        if (!::GetAce(dacl, index, &ace))
            return -1;
        auto* header = static_cast<const ACE_HEADER*>(ace);
        if (IsProtectingAce(header)) {
            if (inherited)
                *inherited = (header->AceFlags & INHERITED_ACE) != 0;
            return static_cast<int>(index);
        }
    }
    return -1;
}

bool BuildProtectedDacl(PACL dacl, std::vector<unsigned char>& protectedDacl)
{
    EveryoneSid everyone;
    if (!everyone.Build())
        return false;
    if (!dacl)
        return BuildDaclFromNull(everyone, protectedDacl);

    // The entries in use, found by walking their size fields.
    const BYTE* entries = reinterpret_cast<const BYTE*>(dacl) + sizeof(ACL);
    size_t used = 0;
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        const auto* header = reinterpret_cast<const ACE_HEADER*>(entries + used);
        // An entry smaller than its own header could stop the walk from advancing, and one that
        // reaches past AclSize would make the copy below read outside the list.
        if (header->AceSize < sizeof(ACE_HEADER) || sizeof(ACL) + used + header->AceSize > dacl->AclSize) {
            ::SetLastError(ERROR_INVALID_ACL);
            return false;
        }
        used += header->AceSize;
    }

    // A copy of the DACL, one entry larger, with the new entry first: deny
    // entries must precede the grants they restrict. Built by hand because
    // not every AddAce honours its position argument.
    const std::vector<BYTE> ace = BuildProtectingAce(everyone);
    // The old AclSize may include unused room behind the entries, and that room is kept. With an
    // AclSize of 64 and 40 bytes of entries the new size is 84: header at 0, new entry at 8, old
    // entries from 28 to 67, zeros after that.
    const size_t newSize = dacl->AclSize + ace.size();
    // AclSize is a WORD, so a larger total would be cut off by the cast below.
    if (newSize > MAXWORD) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    protectedDacl.assign(newSize, 0);
    std::memcpy(protectedDacl.data(), dacl, sizeof(ACL));
    std::memcpy(protectedDacl.data() + sizeof(ACL), ace.data(), ace.size());
    std::memcpy(protectedDacl.data() + sizeof(ACL) + ace.size(), entries, used);
    auto* newDacl = reinterpret_cast<PACL>(protectedDacl.data());
    newDacl->AclSize = static_cast<WORD>(newSize);
    newDacl->AceCount = static_cast<WORD>(dacl->AceCount + 1);
    return true;
}

bool IsProtectedFolder(const wchar_t* path, bool* inherited)
{
    if (!SupportsPersistentAcls(path))
        return false;
    SecurityDescriptor descriptor;
    PACL dacl = nullptr;
    // A null DACL has no entries and therefore counts as not protected.
    if (ReadDacl(path, descriptor, dacl) != ERROR_SUCCESS || !dacl)
        return false;
    return FindProtectingEntry(dacl, inherited) >= 0;
}

bool ProtectFolder(const wchar_t* path)
{
    if (!SupportsPersistentAcls(path))
        return false;
    SecurityDescriptor descriptor;
    PACL dacl = nullptr;
    if (DWORD error = ReadDacl(path, descriptor, dacl); error != ERROR_SUCCESS) {
        ::SetLastError(error);
        return false;
    }
    std::vector<BYTE> protectedDacl;
    // A null DACL is passed on deliberately, since BuildProtectedDacl has its own form for it. The
    // descriptor must live until this call has copied the entries.
    if (!BuildProtectedDacl(dacl, protectedDacl))
        return false;
    return WriteDacl(path, reinterpret_cast<PACL>(protectedDacl.data()));
}

bool UnprotectFolder(const wchar_t* path)
{
    if (!SupportsPersistentAcls(path))
        return false;
    SecurityDescriptor descriptor;
    PACL dacl = nullptr;
    if (DWORD error = ReadDacl(path, descriptor, dacl); error != ERROR_SUCCESS) {
        ::SetLastError(error);
        return false;
    }
    // Only the first match is removed, so a folder that was protected twice needs two calls. A
    // null DACL gives -1 here and ends as not found.
    const int index = FindProtectingEntry(dacl, nullptr);
    if (index < 0) {
        ::SetLastError(ERROR_NOT_FOUND);
        return false;
    }
    // The descriptor's DACL is our own copy, so it can be changed in place.
    if (!::DeleteAce(dacl, static_cast<DWORD>(index)))
        return false;
    return WriteDacl(path, dacl);
}

bool FindProtectedRoot(const wchar_t* path, std::wstring& root)
{
    if (!SupportsPersistentAcls(path))
        return false;
    std::wstring candidate = path;
    for (;;) {
        bool inherited = false;
        // An inherited entry comes from a folder higher up, so the search goes on until it meets
        // the folder where the entry was set.
        if (IsProtectedFolder(candidate.c_str(), &inherited) && !inherited) {
            root = candidate;
            ::SetLastError(ERROR_SUCCESS);
            return true;
        }
        // From "C:\a\b" the walk tries "C:\a" and then "C:", which SupportsPersistentAcls turns
        // down, and ends there.
        if (!CutAtLastBackslash(candidate)) {
            ::SetLastError(ERROR_NOT_FOUND);
            return false;
        }
    }
}

void WriteProtectedFolderIni(const wchar_t* iconModule, const wchar_t* tip, const wchar_t* folder)
{
    if (!folder)
        return;
    // The leading U+FEFF is the byte order mark that identifies the file as UTF-16.
    std::wstring text = L"\xFEFF\r\n[.ShellClassInfo]\r\nDirectoryClass=Mekto.ProtectedFolder\r\n";
    if (tip)
        text.append(L"InfoTip=").append(tip).append(L"\r\n");
    if (iconModule) {
        // Explorer reads the last line without a line end.
        text.append(L"IconResource=").append(iconModule).append(L",-")
            .append(std::to_wstring(kProtectedFolderIconResource));
    }

    const std::wstring name = IniPath(folder);
    ::DeleteFileW(name.c_str());
    // CREATE_NEW fails on an existing file, which is why the old one is deleted first. Hidden and
    // system attributes are given at creation, so the file does not show up in between.
    Base::UniqueHandle file(::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, nullptr));
    if (file) {
        DWORD written = 0;
        ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    }
    // Done even when the file could not be written.
    AddFolderAttributes(folder, FILE_ATTRIBUTE_READONLY);
}

void RemoveProtectedFolderIni(const wchar_t* folder)
{
    if (!folder)
        return;
    ::DeleteFileW(IniPath(folder).c_str());
    ClearFolderAttributes(folder, FILE_ATTRIBUTE_READONLY);
}

bool CreateDirectoryRecursive(const wchar_t* path, int* counter)
{
    if (!path) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    if (::CreateDirectoryW(path, nullptr)) {
        if (counter)
            ++*counter;
    } else {
        error = ::GetLastError();
        // Only a missing parent leads to the recursion; other errors are reported as they are. If
        // just "C:\a" exists, a call for "C:\a\b\c" fails, creates "C:\a\b" one level down, then
        // retries "C:\a\b\c", and the counter grows by 2.
        if (error == ERROR_PATH_NOT_FOUND) {
            std::wstring parent = path;
            if (CutAtLastBackslash(parent)) {
                if (CreateDirectoryRecursive(parent.c_str(), counter)) {
                    if (::CreateDirectoryW(path, nullptr)) {
                        error = ERROR_SUCCESS;
                        if (counter)
                            ++*counter;
                    } else {
                        error = ::GetLastError();
                    }
                } else {
                    error = ::GetLastError();
                }
            }
        }
        // Also covers a folder that somebody else created between the two attempts; it is success
        // but is not counted.
        if (error == ERROR_ALREADY_EXISTS)
            error = ERROR_SUCCESS;
    }
    ::SetLastError(error);
    return error == ERROR_SUCCESS;
}

bool CanCreateFileInFolder(const wchar_t* folder)
{
    std::wstring path = folder ? folder : L"";
    // CutAtLastBackslash knows only backslashes, so the separators have to be made uniform first.
    std::replace(path.begin(), path.end(), L'/', L'\\');
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    // Nothing left names no folder: the probe would land in the root of the
    // current drive, which says nothing about the folder asked about.
    if (path.empty()) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }

    int created = 0;
    // A bare drive such as "X:" cannot be created; the probe file goes straight into its root.
    if (path.back() != L':') {
        if (!CreateDirectoryRecursive(path.c_str(), &created))
            return false;
    }

    std::wstring probe;
    for (int number = 0;; ++number) {
        probe = path + L"\\__mekto_elevation_check_file__(" + std::to_wstring(number) + L").tmp";
        // Looks for a name that is free, and CREATE_NEW below makes sure that a file appearing in
        // the meantime is neither opened nor deleted.
        if (::GetFileAttributesW(probe.c_str()) == INVALID_FILE_ATTRIBUTES)
            break;
    }

    bool writable = false;
    {
        // The inner scope closes the handle before the delete, which would fail while the file is
        // open without FILE_SHARE_DELETE.
        Base::UniqueHandle file(::CreateFileW(probe.c_str(), GENERIC_ALL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        writable = file.valid();
    }
    if (writable)
        ::DeleteFileW(probe.c_str());

    // Deepest first: the folders created are the last `created` components.
    for (int index = 0; index < created; ++index) {
        ::RemoveDirectoryW(path.c_str());
        // With "C:\a\b\c" and two folders created, "C:\a\b\c" and then "C:\a\b" are removed, while
        // "C:\a" stays.
        if (!CutAtLastBackslash(path))
            break;
    }
    return writable;
}

bool NeedsElevationToWrite(const wchar_t* folder)
{
    // Asked first so that a process without a limited token never touches the disk for this
    // question.
    if (!IsLimitedToken())
        return false;
    return !CanCreateFileInFolder(folder);
}
