/*
 * Checks the marking and locking of folders: the desktop.ini marker, the deny entry for Everyone
 * in a folder's access list, recursive folder creation and the probe that tests whether a folder
 * can be written. Tests on real folders work in a TempFolder that is emptied and removed at the
 * end of its scope. Those that need stored access lists skip themselves where the drive or Wine
 * does not keep them. The last tests build access lists in memory and so do not depend on a file
 * system. Several tests set the last error beforehand, because the functions report their result
 * through it too.
 */
#include "platform/ProtectedFolder.h"

#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

#include <aclapi.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        // GetTempPathW returns a path ending in a backslash, so the name follows directly. The
        // process id keeps test programs running at the same time apart.
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        path_ = std::wstring(temp) + L"mekto-protected-" + std::to_wstring(::GetCurrentProcessId()) + L"-"
            + std::to_wstring(::GetTickCount64());
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TempFolder() { RemoveTree(path_); }
    const std::wstring& path() const { return path_; }
    std::wstring operator/(const wchar_t* name) const { return path_ + L"\\" + name; }

private:
    // Deletes depth first, since Windows removes a directory only once it is empty. The attributes
    // are reset beforehand because read-only items refuse deletion, and the marker tests can leave
    // such a folder behind.
    static void RemoveTree(const std::wstring& path)
    {
        WIN32_FIND_DATAW entry;
        Base::UniqueFindHandle find(::FindFirstFileW((path + L"\\*").c_str(), &entry));
        if (find) {
            do {
                const std::wstring name = entry.cFileName;
                // Following these two would lead back into the same folder or up into its parent.
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring child = path + L"\\" + name;
                ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(child);
                else
                    ::DeleteFileW(child.c_str());
            } while (::FindNextFileW(find.get(), &entry));
        }
        // An open search handle keeps the directory in use, so it is closed before the directory
        // is removed.
        find.reset();
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::RemoveDirectoryW(path.c_str());
    }

    std::wstring path_;
};

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The handle closes on return, so the exclusive share mode does not block later access.
void CreateEmptyFile(const std::wstring& path)
{
    Base::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
}

// Returns an empty list if the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
std::vector<unsigned char> ReadBytes(const std::wstring& path)
{
    Base::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    std::vector<unsigned char> bytes;
    if (!file)
        return bytes;
    bytes.resize(::GetFileSize(file.get(), nullptr));
    DWORD read = 0;
    ::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);
    return bytes;
}

// UTF-16LE bytes of ASCII text, spelled out so the expectation does not lean
// on the compiler's wide strings.
std::vector<unsigned char> Utf16Le(const std::string& text)
{
    std::vector<unsigned char> bytes = {0xFF, 0xFE};
    for (unsigned char c : text) {
        bytes.push_back(c);
        bytes.push_back(0);
    }
    return bytes;
}

// Puts an access-allowed entry for Everyone in front of the folder's DACL.
bool PrependAllowEntry(const std::wstring& path)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The returned list points into the descriptor, so the descriptor is freed only after the
    // entries have been copied.
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS || !dacl)
        return false;
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof(everyone);
    ::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &sidSize);
    // The new entry needs 20 bytes: 4 of header, 4 of mask and 12 for the SID of Everyone. The 64
    // extra bytes cover that.
    std::vector<BYTE> bytes(dacl->AclSize + 64);
    auto* acl = reinterpret_cast<PACL>(bytes.data());
    bool ok = ::InitializeAcl(acl, static_cast<DWORD>(bytes.size()), ACL_REVISION)
        && ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ, everyone);
    for (DWORD index = 0; ok && index < dacl->AceCount; ++index) {
        void* ace = nullptr;
        // MAXDWORD appends, so the old entries keep their order behind the new one.
        ok = ::GetAce(dacl, index, &ace)
            && ::AddAce(acl, ACL_REVISION, MAXDWORD, ace, static_cast<ACE_HEADER*>(ace)->AceSize);
    }
    ::LocalFree(descriptor);
    return ok
        && ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
}

// Wine drops the read-only attribute of folders; Windows keeps it.
bool FoldersKeepReadOnly(const std::wstring& parent)
{
    // Finds out by trying: sets the attribute on a throwaway folder and reads it back, then clears
    // it so that the folder can be removed.
    const std::wstring probe = parent + L"\\read-only-probe";
    ::CreateDirectoryW(probe.c_str(), nullptr);
    ::SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_READONLY);
    const bool kept = (::GetFileAttributesW(probe.c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
    ::SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(probe.c_str());
    if (!kept)
        std::cout << "note: this file system does not keep the read-only attribute of folders; not checked\n";
    return kept;
}

BYTE FirstAceType(const std::wstring& path)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Stays 0xFF if the list cannot be read or is empty, which equals neither the allow nor the
    // deny type.
    BYTE type = 0xFF;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) == ERROR_SUCCESS && dacl && dacl->AceCount > 0) {
        void* ace = nullptr;
        if (::GetAce(dacl, 0, &ace))
            type = static_cast<ACE_HEADER*>(ace)->AceType;
    }
    ::LocalFree(descriptor);
    return type;
}

} // namespace

TEST(ProtectedFolder, PersistentAclsOnlyForDriveLetterPaths)
{
    // Paths that do not begin with a drive letter, a colon and a separator are refused, C:folder
    // among them because it is relative to the drive's current folder.
    for (const wchar_t* path : {L"C:", L"C", L"", L"\\\\server\\share\\folder", L"folder\\name", L"C:folder"})
        EXPECT_FALSE(SupportsPersistentAcls(path)) << path;
    EXPECT_FALSE(SupportsPersistentAcls(nullptr));
}

TEST(ProtectedFolder, DesktopIniHasTheExactMarkerText)
{
    struct Case {
        const wchar_t* iconModule;
        const wchar_t* tip;
        std::string text;
    };
    const std::string head = "\r\n[.ShellClassInfo]\r\nDirectoryClass=Mekto.ProtectedFolder\r\n";
    // The tip line comes before the icon line, and the icon line ends the file without a line
    // break. A null argument drops its line; the head stays even when both are null.
    const Case cases[] = {
        {L"C:\\Mekto\\Mekto.exe", L"@C:\\Mekto\\Mekto.exe,-40362",
         head + "InfoTip=@C:\\Mekto\\Mekto.exe,-40362\r\nIconResource=C:\\Mekto\\Mekto.exe,-61734"},
        {L"C:\\Mekto\\Mekto.exe", nullptr, head + "IconResource=C:\\Mekto\\Mekto.exe,-61734"},
        {nullptr, L"Safe", head + "InfoTip=Safe\r\n"},
        {nullptr, nullptr, head},
    };
    // The unnamed TempFolder lives until the end of this statement, so the probe runs while the
    // folder still exists.
    const bool readOnlyKept = FoldersKeepReadOnly(TempFolder().path());
    for (const Case& c : cases) {
        TempFolder folder;
        WriteProtectedFolderIni(c.iconModule, c.tip, folder.path().c_str());

        const std::wstring ini = folder / L"desktop.ini";
        EXPECT_EQ(ReadBytes(ini), Utf16Le(c.text)) << c.text;
        const DWORD attributes = ::GetFileAttributesW(ini.c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
                  DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM});
        if (readOnlyKept) {
            EXPECT_TRUE(::GetFileAttributesW(folder.path().c_str()) & FILE_ATTRIBUTE_READONLY);
        }

        RemoveProtectedFolderIni(folder.path().c_str());
        EXPECT_FALSE(Exists(ini));
        EXPECT_FALSE(::GetFileAttributesW(folder.path().c_str()) & FILE_ATTRIBUTE_READONLY);
    }
}

TEST(ProtectedFolder, DesktopIniReplacesAnOldFile)
{
    TempFolder folder;
    {
        // Windows refuses to recreate a hidden or system file with CREATE_ALWAYS unless the same
        // attributes are given, so the old marker carries both to exercise the replacement. The
        // block closes the exclusive handle before the writer runs.
        Base::UniqueHandle old(::CreateFileW((folder / L"desktop.ini").c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, nullptr));
        ASSERT_TRUE(old.valid());
        const char text[] = "[.ShellClassInfo]\r\nIconResource=old.dll,0\r\nLocalizedResourceName=an older, longer marker\r\n";
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(old.get(), text, sizeof(text) - 1, &written, nullptr));
    }
    WriteProtectedFolderIni(nullptr, nullptr, folder.path().c_str());
    EXPECT_EQ(ReadBytes(folder / L"desktop.ini"),
              Utf16Le("\r\n[.ShellClassInfo]\r\nDirectoryClass=Mekto.ProtectedFolder\r\n"));
}

TEST(ProtectedFolder, FolderBecomesReadOnlyEvenWhenTheMarkerCannotBeWritten)
{
    TempFolder folder;
    // A folder named desktop.ini can be neither deleted as a file nor replaced.
    ASSERT_TRUE(::CreateDirectoryW((folder / L"desktop.ini").c_str(), nullptr));
    WriteProtectedFolderIni(L"C:\\Mekto\\Mekto.exe", L"tip", folder.path().c_str());
    if (FoldersKeepReadOnly(folder.path())) {
        EXPECT_TRUE(::GetFileAttributesW(folder.path().c_str()) & FILE_ATTRIBUTE_READONLY);
    }
    EXPECT_TRUE(::GetFileAttributesW((folder / L"desktop.ini").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(ProtectedFolder, ProtectFindAndUnprotect)
{
    TempFolder folder;
    if (!SupportsPersistentAcls(folder.path().c_str()))
        GTEST_SKIP() << "the temporary folder's drive reports no persistent access lists";
    ASSERT_TRUE(ProtectFolder(folder.path().c_str())) << ::GetLastError();

    // Starts as true so that the false expected below must have been written by the call.
    bool inherited = true;
    if (!IsProtectedFolder(folder.path().c_str(), &inherited))
        GTEST_SKIP() << "Wine did not keep the access entry on this file system";
    EXPECT_FALSE(inherited);
    EXPECT_EQ(FirstAceType(folder.path()), ACCESS_DENIED_ACE_TYPE);

    const std::wstring inner = folder / L"inner";
    // These items are made after the folder was protected, since new items take over inheritable
    // entries when they are created.
    ASSERT_TRUE(::CreateDirectoryW(inner.c_str(), nullptr));
    const std::wstring file = inner + L"\\deeper\\file.txt";
    ASSERT_TRUE(::CreateDirectoryW((inner + L"\\deeper").c_str(), nullptr));
    CreateEmptyFile(file);

    if (IsProtectedFolder(inner.c_str(), &inherited)) {
        EXPECT_TRUE(inherited);
        EXPECT_TRUE(IsProtectedFolder(file.c_str(), &inherited));
        EXPECT_TRUE(inherited);
    } else {
        std::cout << "note: Wine does not pass inheritable entries on to new items; inheritance not checked\n";
    }

    std::wstring root;
    ::SetLastError(12345);
    // The search starts at a file two folders down and has to name the folder with the explicit
    // entry, not inner or deeper, whose entries are inherited at most.
    EXPECT_TRUE(FindProtectedRoot(file.c_str(), root));
    EXPECT_EQ(root, folder.path());
    EXPECT_EQ(::GetLastError(), 0u);

    EXPECT_TRUE(UnprotectFolder(folder.path().c_str())) << ::GetLastError();
    EXPECT_FALSE(IsProtectedFolder(folder.path().c_str()));

    ::SetLastError(0);
    EXPECT_FALSE(UnprotectFolder(folder.path().c_str()));
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_NOT_FOUND});
}

TEST(ProtectedFolder, UnprotectFindsAnEntryBehindOthers)
{
    TempFolder folder;
    if (!SupportsPersistentAcls(folder.path().c_str()))
        GTEST_SKIP() << "the temporary folder's drive reports no persistent access lists";
    ASSERT_TRUE(ProtectFolder(folder.path().c_str()));
    if (!IsProtectedFolder(folder.path().c_str()))
        GTEST_SKIP() << "Wine did not keep the access entry on this file system";
    // Moves the deny entry from index 0 to index 1, so a check of the first entry alone would miss
    // it. The grant in front must survive the removal.
    ASSERT_TRUE(PrependAllowEntry(folder.path()));
    ASSERT_EQ(FirstAceType(folder.path()), ACCESS_ALLOWED_ACE_TYPE);

    EXPECT_TRUE(UnprotectFolder(folder.path().c_str())) << ::GetLastError();
    EXPECT_FALSE(IsProtectedFolder(folder.path().c_str()));
    EXPECT_EQ(FirstAceType(folder.path()), ACCESS_ALLOWED_ACE_TYPE);
}

TEST(ProtectedFolder, NoProtectedRootWhenNothingIsProtected)
{
    TempFolder folder;
    if (!SupportsPersistentAcls(folder.path().c_str()))
        GTEST_SKIP() << "the temporary folder's drive reports no persistent access lists";
    std::wstring root = L"unchanged";
    ::SetLastError(0);
    // The file and its parent folders do not exist, yet the answer is plain not found, and the
    // output text is left alone.
    EXPECT_FALSE(FindProtectedRoot((folder / L"a\\b\\file.txt").c_str(), root));
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_NOT_FOUND});
    EXPECT_EQ(root, L"unchanged");
}

TEST(ProtectedFolder, CreateDirectoryRecursiveCountsWhatItCreates)
{
    TempFolder folder;
    int counter = 0;
    EXPECT_TRUE(CreateDirectoryRecursive(folder.path().c_str(), &counter));
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(::GetLastError(), 0u);

    // Counts created folders: a, b and c are new, so 3; the existing folder above counted 0, and
    // the refused null path below leaves the value alone.
    EXPECT_TRUE(CreateDirectoryRecursive((folder / L"a\\b\\c").c_str(), &counter));
    EXPECT_EQ(counter, 3);
    EXPECT_TRUE(Exists(folder / L"a\\b\\c"));

    EXPECT_TRUE(CreateDirectoryRecursive((folder / L"a\\b\\d").c_str(), nullptr));
    EXPECT_TRUE(Exists(folder / L"a\\b\\d"));

    EXPECT_FALSE(CreateDirectoryRecursive(nullptr, &counter));
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    EXPECT_EQ(counter, 3);
}

TEST(ProtectedFolder, WriteProbeLeavesNothingBehind)
{
    TempFolder folder;
    const std::wstring target = folder / L"a\\b";
    // Neither a nor b exists, and the folder ends in two backslashes. The probe creates what is
    // missing, tries its file there and then takes everything away again.
    EXPECT_TRUE(CanCreateFileInFolder((target + L"\\\\").c_str()));
    EXPECT_FALSE(Exists(folder / L"a"));

    // Earlier probe files that were left behind stay untouched; the probe
    // takes the next free number.
    const std::wstring probe0 = folder / L"__mekto_elevation_check_file__(0).tmp";
    const std::wstring probe1 = folder / L"__mekto_elevation_check_file__(1).tmp";
    CreateEmptyFile(probe0);
    CreateEmptyFile(probe1);
    EXPECT_TRUE(CanCreateFileInFolder(folder.path().c_str()));
    EXPECT_TRUE(Exists(probe0));
    EXPECT_TRUE(Exists(probe1));
    EXPECT_FALSE(Exists(folder / L"__mekto_elevation_check_file__(2).tmp"));
}

TEST(ProtectedFolder, WriteProbeRefusesAFolderThatNamesNothing)
{
    // An empty folder, or one of separators only, would put the probe into
    // the root of the current drive, which is not the folder asked about.
    TempFolder folder;
    wchar_t previous[MAX_PATH] = {};
    ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    // The old directory is restored before the folder goes out of scope, because Windows does not
    // remove a directory that is a process's current one.
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.path().c_str()));
    for (const wchar_t* nothing : {L"", L"\\", L"\\\\", L"/", L"\\/", L"//"}) {
        ::SetLastError(0);
        EXPECT_FALSE(CanCreateFileInFolder(nothing)) << nothing;
        EXPECT_EQ(::GetLastError(), DWORD{ERROR_INVALID_PARAMETER}) << nothing;
    }
    EXPECT_FALSE(CanCreateFileInFolder(nullptr));
    ::SetCurrentDirectoryW(previous);
    // A folder spelt with '/' is still the folder.
    std::wstring slashed = folder / L"x/y/";
    EXPECT_TRUE(CanCreateFileInFolder(slashed.c_str()));
    EXPECT_FALSE(Exists(folder / L"x"));
}

TEST(ProtectedFolder, WriteProbeFailingPartWayKeepsTheFoldersItMade)
{
    TempFolder folder;
    // "a" can be created, a component longer than any file system allows cannot.
    const std::wstring tooLong(300, L'x');
    EXPECT_FALSE(CanCreateFileInFolder((folder / L"a\\" + tooLong).c_str()));
    EXPECT_TRUE(Exists(folder / L"a"));
}

TEST(ProtectedFolder, NoElevationNeededForAWritableFolder)
{
    HANDLE raw = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw));
    Base::UniqueHandle token(raw);
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    ASSERT_TRUE(::GetTokenInformation(token.get(), TokenElevationType, &type, sizeof(type), &size));

    // Without a limited token the folder is not even touched; with one, the
    // probe succeeds in a writable folder and takes back what it made.
    TempFolder folder;
    EXPECT_FALSE(NeedsElevationToWrite((folder / L"never\\made").c_str())) << "token type " << type;
    EXPECT_FALSE(Exists(folder / L"never"));
}

namespace {

// Holds a well-known SID in a buffer of the largest size a SID can have. The pointer from get() is
// into the object, so it is valid only while the object lives.
struct Sid {
    BYTE bytes[SECURITY_MAX_SID_SIZE] = {};
    explicit Sid(WELL_KNOWN_SID_TYPE type)
    {
        DWORD size = sizeof(bytes);
        ::CreateWellKnownSid(type, nullptr, bytes, &size);
    }
    PSID get() { return bytes; }
};

// An access list built entry by entry, in the order given.
class TestAcl {
public:
    // The list is written inside the vector with no pointers of its own, so a TestAcl can be
    // copied into a table row and get() finds the copy. The 1024 bytes are the room for its
    // entries.
    TestAcl() : bytes_(1024) { ::InitializeAcl(get(), static_cast<DWORD>(bytes_.size()), ACL_REVISION); }
    PACL get() { return reinterpret_cast<PACL>(bytes_.data()); }
    TestAcl& Allow(WELL_KNOWN_SID_TYPE who, DWORD mask, BYTE flags = 0)
    {
        Sid sid(who);
        // The call appends a copy of the SID, so the local one may go; returning the object lets
        // entries be chained in list order.
        EXPECT_TRUE(::AddAccessAllowedAceEx(get(), ACL_REVISION, flags, mask, sid.get()));
        return *this;
    }
    TestAcl& Deny(WELL_KNOWN_SID_TYPE who, DWORD mask, BYTE flags = 0)
    {
        Sid sid(who);
        EXPECT_TRUE(::AddAccessDeniedAceEx(get(), ACL_REVISION, flags, mask, sid.get()));
        return *this;
    }

private:
    std::vector<BYTE> bytes_;
};

// Null if there is no entry at that index. The pointer leads into the list and is valid as long as
// the list's buffer.
const ACE_HEADER* AceAt(PACL acl, DWORD index)
{
    void* ace = nullptr;
    return ::GetAce(acl, index, &ace) ? static_cast<const ACE_HEADER*>(ace) : nullptr;
}

} // namespace

TEST(ProtectedFolderAcl, FindsTheFirstDenyExecuteEntryForEveryone)
{
    struct Case {
        const char* what;
        TestAcl acl;
        int index;
        bool inherited;
    };
    // The index is -1 when nothing matches. A match needs three things at once: a deny entry, the
    // SID of Everyone and the execute bit, which FILE_GENERIC_EXECUTE contains. Each near miss
    // lacks one of them.
    Case cases[] = {
        {"empty", TestAcl(), -1, false},
        {"deny everyone execute, explicit", TestAcl().Deny(WinWorldSid, FILE_EXECUTE, 3), 0, false},
        {"behind a grant, inherited",
         TestAcl().Allow(WinBuiltinUsersSid, FILE_ALL_ACCESS).Deny(WinWorldSid, FILE_GENERIC_EXECUTE, INHERITED_ACE),
         1, true},
        {"deny everyone without execute", TestAcl().Deny(WinWorldSid, FILE_WRITE_DATA), -1, false},
        {"deny execute to someone else", TestAcl().Deny(WinBuiltinUsersSid, FILE_EXECUTE), -1, false},
        {"allow execute to everyone", TestAcl().Allow(WinWorldSid, FILE_EXECUTE), -1, false},
        {"first of two",
         TestAcl().Deny(WinWorldSid, FILE_EXECUTE, INHERITED_ACE).Deny(WinWorldSid, FILE_EXECUTE), 0, true},
    };
    for (Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that does not write it fails the
        // check.
        bool inherited = !c.inherited;
        EXPECT_EQ(FindProtectingEntry(c.acl.get(), &inherited), c.index) << c.what;
        if (c.index >= 0) {
            EXPECT_EQ(inherited, c.inherited) << c.what;
        }
    }
    EXPECT_EQ(FindProtectingEntry(nullptr, nullptr), -1);
}

TEST(ProtectedFolderAcl, ProtectingPutsTheEntryFirstAndKeepsTheRest)
{
    TestAcl acl;
    acl.Allow(WinBuiltinAdministratorsSid, FILE_ALL_ACCESS, 3).Allow(WinBuiltinUsersSid, FILE_GENERIC_READ, 3);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(BuildProtectedDacl(acl.get(), bytes));
    auto* result = reinterpret_cast<PACL>(bytes.data());
    ASSERT_TRUE(::IsValidAcl(result));
    ASSERT_EQ(result->AceCount, 3);
    // The source list's size is that of its 1024-byte buffer, so 1044 is expected, free space
    // included.
    EXPECT_EQ(result->AclSize, acl.get()->AclSize + 20); // header, mask and the 12-byte SID of Everyone

    const auto* first = reinterpret_cast<const ACCESS_DENIED_ACE*>(AceAt(result, 0));
    EXPECT_EQ(first->Header.AceType, ACCESS_DENIED_ACE_TYPE);
    EXPECT_EQ(first->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    EXPECT_EQ(first->Header.AceSize, 20);
    EXPECT_EQ(first->Mask, DWORD{FILE_EXECUTE});
    // SidStart is the first part of the SID itself, so its address serves as the SID pointer.
    EXPECT_TRUE(IsEveryoneSid(const_cast<DWORD*>(&first->SidStart)));
    // Old entry 0 must reappear at index 1 and old entry 1 at index 2, byte for byte, flags
    // included.
    for (DWORD index = 0; index < 2; ++index) {
        const ACE_HEADER* before = AceAt(acl.get(), index);
        const ACE_HEADER* after = AceAt(result, index + 1);
        ASSERT_EQ(before->AceSize, after->AceSize);
        EXPECT_EQ(std::memcmp(before, after, before->AceSize), 0) << index;
    }

    // Protecting twice adds a second entry.
    std::vector<unsigned char> twice;
    ASSERT_TRUE(BuildProtectedDacl(result, twice));
    EXPECT_EQ(reinterpret_cast<PACL>(twice.data())->AceCount, 4);
}

TEST(ProtectedFolderAcl, NullDaclStaysOpenApartFromRunning)
{
    std::vector<unsigned char> bytes;
    // A null DACL grants everyone full access, but a list refuses whatever it does not grant. The
    // deny entry alone would lock the folder, so a full grant for Everyone follows it; the deny
    // still wins for execute because entries are read in order.
    ASSERT_TRUE(BuildProtectedDacl(nullptr, bytes));
    auto* result = reinterpret_cast<PACL>(bytes.data());
    ASSERT_TRUE(::IsValidAcl(result));
    ASSERT_EQ(result->AceCount, 2);
    EXPECT_EQ(FindProtectingEntry(result, nullptr), 0);
    const auto* grant = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(AceAt(result, 1));
    EXPECT_EQ(grant->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(grant->Mask, DWORD{FILE_ALL_ACCESS});
    EXPECT_TRUE(IsEveryoneSid(const_cast<DWORD*>(&grant->SidStart)));
}
