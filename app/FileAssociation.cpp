/*
 * Moves file extensions between this program and their former handler by rewriting registry keys.
 * SetPending collects wanted states in pending_, and Commit runs Associate or Unassociate for each
 * entry, then tells the shell. Associate moves the former handler's values to backup names before
 * writing its own, and Unassociate moves them back, so both must use the same backup names.
 * Virtual functions supply the ProgID and the class record that WriteClassKey stores. The public
 * methods that change the registry answer 0 outside Initialize and Release. A separate function
 * tells whether the user acts as an administrator.
 */
#include "app/FileAssociation.h"

#include <shlobj.h>

#include <vector>

#include "platform/OsVersion.h"
#include "platform/RegistryHelper.h"
#include "platform/ShellServices.h"
#include "platform/TextFunctions.h"
#include "platform/UniqueHandle.h"

namespace {

// Enough to read, write and rename values and to create subkeys. Deleting a subkey with its tree
// takes DELETE as well, which RemoveShellNew and WriteClassKey add themselves.
constexpr REGSAM kChangeAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

constexpr wchar_t kClassesPath[] = L"SOFTWARE\\Classes";
constexpr wchar_t kExplorerChoicesPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts";
constexpr wchar_t kRoamingChoicesPath[] = L"SOFTWARE\\Microsoft\\Windows\\Roaming\\OpenWith\\FileExts";
constexpr wchar_t kProgramFileName[] = L"Mekto.exe";

std::wstring ClassKeyPath(const wchar_t* name)
{
    return std::wstring(kClassesPath) + L"\\" + name;
}

std::wstring ExplorerKeyPath(const wchar_t* extension)
{
    return std::wstring(kExplorerChoicesPath) + L"\\" + extension;
}

// The file-name part of a path.
std::wstring FileNameOf(const std::wstring& path)
{
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

bool IsEmptyText(const wchar_t* text)
{
    return !text || *text == L'\0';
}

} // namespace

int FileAssociation::Initialize()
{
    // A repeated call runs the uninitialize hook before the initialize hook, so a subclass sees
    // them in pairs. The flag is cleared first; a changing method called from OnUninitialize
    // therefore answers 0.
    if (initialized_) {
        initialized_ = false;
        OnUninitialize();
    }
    // Set before the hook runs, so that OnInitialize can already use the changing methods.
    initialized_ = true;
    OnInitialize();
    return 1;
}

void FileAssociation::Release()
{
    if (!initialized_)
        return;
    initialized_ = false;
    OnUninitialize();
}

bool FileAssociation::IsAssociated(const wchar_t* extension)
{
    std::wstring program;
    if (IsEmptyText(extension) || !GetDefaultProgram(extension, program))
        return false;
    // Only the file name counts, and case does not: a Mekto.exe in another folder passes too.
    return Base::EqualsNoCase(FileNameOf(program), kProgramFileName);
}

std::wstring FileAssociation::ReadUserChoiceProgId(const wchar_t* extension) const
{
    if (IsEmptyText(extension))
        return {};
    Base::RegistryHelper key;
    key.SetAccess(KEY_READ);
    if (!key.Open((ExplorerKeyPath(extension) + L"\\UserChoice").c_str(), false))
        return {};
    return key.ReadString(L"ProgId", L"");
}

std::wstring FileAssociation::ReadOpenWithListFirst(const wchar_t* extension) const
{
    if (IsEmptyText(extension))
        return {};
    Base::RegistryHelper key;
    key.SetAccess(KEY_READ);
    if (!key.Open((ExplorerKeyPath(extension) + L"\\OpenWithList").c_str(), false))
        return {};
    // MRUList holds one letter for each program, the latest first, and each letter names the value
    // that holds the program. With "cab", the value "c" is read.
    const std::wstring order = key.ReadString(L"MRUList", L"");
    if (order.empty())
        return {};
    const wchar_t first[2] = {order[0], L'\0'};
    return key.ReadString(first, L"");
}

int FileAssociation::SetPending(const wchar_t* extension, int associate)
{
    if (!initialized_ || IsEmptyText(extension))
        return 0;
    const int wanted = associate ? 1 : 0;
    if ((IsAssociated(extension) ? 1 : 0) == wanted)
        return 1;
    pending_[extension] = wanted;
    return 1;
}

int FileAssociation::Commit()
{
    if (!initialized_)
        return 0;
    if (pending_.empty())
        return 1;
    // A result of 1 means only that the queue was worked through. ApplyPending drops what
    // Associate and Unassociate return, so an extension may have stayed as it was.
    const int result = ApplyPending();
    if (result)
        ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSHNOWAIT, nullptr, nullptr);
    return result;
}

int FileAssociation::ApplyPending()
{
    if (!initialized_)
        return 0;
    // One extension that cannot be changed must not stop the others.
    for (const auto& [extension, associate] : pending_) {
        if (associate)
            Associate(extension.c_str());
        else
            Unassociate(extension.c_str());
    }
    return 1;
}

bool FileAssociation::BackupValue(Base::RegistryHelper& key, const wchar_t* backupName, const wchar_t* valueName,
                                  const wchar_t* ownText)
{
    // Only a value that is there, and is not this program's own, replaces the
    // backup: associating twice must not lose the first handler's values.
    if (!key.ValueExists(valueName))
        return false;
    // With "AppName.zip" as ownText, the first association moves a default of "Other.zip" into the
    // backup. The second finds "AppName.zip" and stops here, so the backup still holds
    // "Other.zip".
    if (ownText && Base::EqualsNoCase(key.ReadString(valueName, L""), ownText))
        return false;
    if (key.ValueExists(backupName))
        key.DeleteValue(backupName);
    return key.RenameValue(valueName, backupName);
}

void FileAssociation::RestoreBackup(Base::RegistryHelper& key, const wchar_t* backupName, const wchar_t* valueName)
{
    // Without a backup the current value stays. With one, the current value has to go first,
    // because the rename takes over its name.
    if (key.ValueExists(backupName) && key.DeleteValue(valueName))
        key.RenameValue(backupName, valueName);
}

void FileAssociation::ClearOtherChoices(const wchar_t* extension)
{
    // Before Windows 10 the choice is removed whatever it names: from Vista on in Explorer's tree,
    // and from Windows 8 on in the roaming tree as well.
    if (!IsWindows10OrLater()) {
        if (IsVistaOrLater())
            DeleteUserChoice(extension);
        if (IsWindows8OrLater())
            DeleteUserChoice(kRoamingChoicesPath, extension);
        return;
    }
    // Earlier Windows 10 builds protect the user's choice; removing it there
    // would only make Windows reset the association.
    if (!IsBuild16299Ubr309OrLater())
        return;
    // From here on a choice goes only when it names another handler. If the ProgID is
    // "AppName.zip", a choice of "appname.ZIP" stays, since case does not count.
    const std::wstring choice = ReadUserChoiceProgId(extension);
    if (!choice.empty() && !Base::EqualsNoCase(choice, GetProgId(extension)))
        DeleteUserChoice(extension);
    // This list names programs rather than ProgIDs, hence the comparison with the file name.
    const std::wstring lastUsed = ReadOpenWithListFirst(extension);
    if (!lastUsed.empty() && !Base::EqualsNoCase(lastUsed, kProgramFileName))
        DeleteOpenWithListOrder(extension);
}

int FileAssociation::Associate(const wchar_t* extension)
{
    // AcceptsExtension is asked here and not in SetPending, so a refused extension can stand in
    // the queue and is passed over when the queue is applied.
    if (!initialized_ || IsEmptyText(extension) || !AcceptsExtension(extension))
        return 0;

    {
        Base::RegistryHelper choices;
        choices.SetAccess(kChangeAccess);
        if (choices.Open(kExplorerChoicesPath, false) && choices.Open(extension, false)) {
            BackupValue(choices, L"_Progid", L"Progid");
            BackupValue(choices, L"_Application", L"Application");
            ClearOtherChoices(extension);
        }
    }

    const std::wstring progId = GetProgId(extension);
    {
        Base::RegistryHelper classKey;
        classKey.SetAccess(kChangeAccess);
        if (!classKey.Open(ClassKeyPath(extension).c_str(), true))
            return 0;
        // The default value of an extension's key names its ProgID. It has to be moved before the
        // next line overwrites it.
        BackupValue(classKey, L"Mekto.bak", L"", progId.c_str());
        classKey.WriteString(L"", progId.c_str());
        if (classKey.ValueExists(L"PerceivedType")) {
            BackupValue(classKey, L"_PerceivedType", L"PerceivedType");
            classKey.DeleteValue(L"PerceivedType");
        }
    }

    // keyPath is filled in before FillClassInfo, so a subclass finds it set. The result of
    // WriteClassKey is not passed on: 1 says that the extension's key was opened, not that the
    // class record is complete.
    AssociationClassInfo info;
    info.keyPath = ClassKeyPath(progId.c_str());
    FillClassInfo(extension, info);
    WriteClassKey(info);
    return 1;
}

void FileAssociation::CleanReleasedPlace(HKEY root, const wchar_t* placePath, const wchar_t* extension)
{
    Base::RegistryHelper place;
    place.SetRoot(root);
    place.SetAccess(kChangeAccess);
    // A null path means that the extension's key lies directly below the root, as it does in
    // HKEY_CLASSES_ROOT.
    if (!IsEmptyText(placePath) && !place.Open(placePath, false))
        return;
    if (!place.Open(extension, false))
        return;

    RestoreBackup(place, L"_Progid", L"Progid");
    RestoreBackup(place, L"_Application", L"Application");

    if (place.Open(L"OpenWithProgids", false)) {
        const std::wstring progId = GetProgId(extension);
        // The names are collected before the first deletion, because deleting values while
        // enumerating them by index would skip some.
        std::vector<std::wstring> names;
        place.EnumValueNames(&names);
        for (const std::wstring& name : names) {
            if (Base::EqualsNoCase(name, progId))
                place.DeleteValue(name.c_str());
        }
    }

    // Only for Vista and Windows 7. This works on Explorer's tree whatever place was passed in;
    // once the choice is gone, the passes for the other places find no key and change nothing.
    if (IsVistaOrLater() && !IsWindows8OrLater())
        DeleteUserChoice(extension);
}

int FileAssociation::Unassociate(const wchar_t* extension)
{
    if (!initialized_ || IsEmptyText(extension))
        return 0;

    // HKEY_CLASSES_ROOT shows the user's and the machine's classes merged, and a user's entry
    // hides the machine's. The pass over HKEY_LOCAL_MACHINE reaches those hidden entries; without
    // the rights to change them its key does not open and the pass ends early.
    CleanReleasedPlace(HKEY_CLASSES_ROOT, nullptr, extension);
    CleanReleasedPlace(HKEY_CURRENT_USER, kExplorerChoicesPath, extension);
    CleanReleasedPlace(HKEY_LOCAL_MACHINE, kClassesPath, extension);

    {
        Base::RegistryHelper classKey;
        classKey.SetAccess(kChangeAccess);
        if (!classKey.Open(ClassKeyPath(extension).c_str(), false))
            return 0;
        // The default value goes even when there is no backup, which leaves the extension without
        // a per-user handler. With a backup, the former ProgID takes its place.
        classKey.DeleteValue(L"");
        if (classKey.ValueExists(L"Mekto.bak"))
            classKey.RenameValue(L"Mekto.bak", L"");
        RestoreBackup(classKey, L"_PerceivedType", L"PerceivedType");
    }
    RemoveShellNew(extension);
    return 1;
}

int FileAssociation::RemoveClassKey(const wchar_t* extension)
{
    if (!initialized_ || IsEmptyText(extension))
        return 0;
    const std::wstring progId = GetProgId(extension);
    // A subclass may name no ProgID. An empty name must not reach DeleteKeyTree, since the helper
    // then stands on the Classes key that holds every class of the user.
    if (progId.empty())
        return 0;
    Base::RegistryHelper classes;
    if (!classes.Open(kClassesPath, false))
        return 0;
    return classes.DeleteKeyTree(progId.c_str()) ? 1 : 0;
}

int FileAssociation::DeleteUserChoice(const wchar_t* extension)
{
    return DeleteUserChoice(kExplorerChoicesPath, extension);
}

int FileAssociation::DeleteUserChoice(const wchar_t* basePath, const wchar_t* extension)
{
    if (!initialized_ || IsEmptyText(basePath) || IsEmptyText(extension))
        return 0;
    const std::wstring extensionPath = std::wstring(basePath) + L"\\" + extension;
    {
        Base::RegistryHelper probe;
        probe.SetAccess(KEY_READ);
        if (!probe.Open((extensionPath + L"\\UserChoice").c_str(), false))
            return 0;
    }
    // Windows denies the user write access to the choice it protects, but
    // not deletion: ask for no more than deleting needs.
    Base::RegistryHelper parent;
    parent.SetAccess(KEY_READ | DELETE);
    if (!parent.Open(extensionPath.c_str(), false))
        return 0;
    return parent.DeleteKeyTree(L"UserChoice") ? 1 : 0;
}

int FileAssociation::DeleteOpenWithListOrder(const wchar_t* extension)
{
    if (!initialized_ || IsEmptyText(extension))
        return 0;
    Base::RegistryHelper list;
    list.SetAccess(KEY_SET_VALUE);
    if (!list.Open((ExplorerKeyPath(extension) + L"\\OpenWithList").c_str(), false))
        return 0;
    return list.DeleteValue(L"MRUList") ? 1 : 0;
}

int FileAssociation::WriteShellNew(const wchar_t* extension, const wchar_t* templatePath)
{
    if (!initialized_)
        return 0;
    if (IsEmptyText(extension))
        return 1;
    Base::RegistryHelper key;
    key.SetAccess(kChangeAccess);
    // Failing to open or create the key does not change the result; 0 is kept for an uninitialized
    // object.
    if (key.Open(ClassKeyPath(extension).c_str(), true) && key.Open(L"ShellNew", true))
        key.WriteString(L"FileName", templatePath ? templatePath : L"");
    return 1;
}

int FileAssociation::RemoveShellNew(const wchar_t* extension)
{
    if (!initialized_)
        return 0;
    if (IsEmptyText(extension))
        return 1;
    Base::RegistryHelper key;
    key.SetAccess(kChangeAccess | DELETE);
    if (key.Open(ClassKeyPath(extension).c_str(), false) && key.KeyExists(L"ShellNew"))
        key.DeleteKeyTree(L"ShellNew");
    return 1;
}

int FileAssociation::WriteClassKey(const AssociationClassInfo& info)
{
    if (!initialized_ || info.keyPath.empty())
        return 0;
    Base::RegistryHelper key;
    key.SetAccess(kChangeAccess);
    if (!key.Open(info.keyPath.c_str(), true) || !key.WriteString(L"", info.description.c_str()))
        return 0;
    // Each Open goes on from where the key stands, so the place of the class key is restored
    // before the next subkey. Otherwise "Shell\Open\Command" would end up below "DefaultIcon".
    const std::size_t classLocation = key.SaveLocation();

    std::wstring icon;
    Base::FormatString(icon, L"%s,%d", info.iconLibraryPath.c_str(), info.iconIndex);
    if (!key.Open(L"DefaultIcon", true) || !key.WriteString(L"", icon.c_str()) || !key.RestoreLocation(classLocation))
        return 0;

    // The paths are quoted because they may contain spaces. Program "C:\Apps\Mekto.exe" with
    // arguments "/open" gives "C:\Apps\Mekto.exe" /open "%1", and the shell replaces %1 with the
    // file's path.
    std::wstring command = L"\"" + info.programPath + L"\"";
    if (!info.arguments.empty())
        command += L" " + info.arguments;
    command += L" \"%1\"";
    if (!key.Open(L"Shell\\Open\\Command", true) || !key.WriteString(L"", command.c_str()) ||
        !key.RestoreLocation(classLocation))
        return 0;

    // Having no handler also means removing one that an earlier association wrote, or the class
    // would keep it. Finding none to delete is a success.
    if (info.dropHandler.empty()) {
        key.SetAccess(kChangeAccess | DELETE);
        if (key.Open(L"ShellEx", false) && key.KeyExists(L"DropHandler"))
            key.DeleteKeyTree(L"DropHandler");
        return 1;
    }
    if (!key.Open(L"ShellEx\\DropHandler", true))
        return 0;
    return key.WriteString(L"", info.dropHandler.c_str()) ? 1 : 0;
}

std::wstring FileAssociation::GetProgId(const wchar_t* extension) const
{
    return std::wstring(L"AppName") + (extension ? extension : L"");
}

// Leaves the record as Associate made it, with nothing but keyPath set.
void FileAssociation::FillClassInfo(const wchar_t*, AssociationClassInfo&) {}

bool FileAssociation::AcceptsExtension(const wchar_t*) const
{
    return true;
}

bool IsUserAdministrator()
{
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL haveVersion = ::GetVersionExW(&version);
#pragma GCC diagnostic pop
    // Windows outside the NT line has no group membership to ask for, so the user counts as an
    // administrator. When the version cannot be read, the checks below decide.
    if (haveVersion && version.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return true;

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                    0, 0, 0, &administrators))
        return false;
    struct SidOwner {
        PSID sid;
        ~SidOwner() { ::FreeSid(sid); }
    } owner{administrators};

    // A null token stands for the calling thread: its impersonation token if it has one, otherwise
    // the identity of the process.
    BOOL member = FALSE;
    if (::CheckTokenMembership(nullptr, administrators, &member))
        return member != FALSE;

    // Without CheckTokenMembership, look for the group in the token ourselves:
    // it counts only when enabled and not for deny only.
    Base::UniqueHandle token;
    // The process token is used only when the thread has none of its own. Any other error means
    // the thread's identity is unknown, and the answer is no.
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put())) {
        if (::GetLastError() != ERROR_NO_TOKEN || !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()))
            return false;
    }
    // The first call has no buffer and is expected to fail; it only reports the size needed.
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenGroups, nullptr, 0, &size);
    if (size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenGroups, buffer.data(), size, &size))
        return false;
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        const SID_AND_ATTRIBUTES& group = groups->Groups[i];
        if (!::EqualSid(group.Sid, administrators))
            continue;
        // Under User Account Control, an administrator's program that is not elevated carries the
        // group for deny only, so the answer is false until it is elevated.
        return (group.Attributes & SE_GROUP_ENABLED) && !(group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY);
    }
    return false;
}
