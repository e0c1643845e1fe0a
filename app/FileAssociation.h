#pragma once
// Per-user file associations: makes a program the handler of an extension and
// gives the role back, keeping the previous handler's values in backup values
// beside them. Everything written lies under HKEY_CURRENT_USER; on release the
// merged and machine-wide class keys are cleaned as far as the user may.
//
// Callers queue the wanted state of each extension with SetPending and apply
// the queue with Commit. This class knows nothing of the product: the ProgID
// naming and the class record come from a subclass.

#include <windows.h>

#include <map>
#include <string>

namespace Base {
class RegistryHelper;
}

// What is written into a ProgID key for one extension.
struct AssociationClassInfo {
    std::wstring keyPath;         // "SOFTWARE\Classes\" and the ProgID
    std::wstring programPath;
    std::wstring iconLibraryPath;
    std::wstring description;
    int iconIndex = 0;
    std::wstring arguments;       // none: the open command carries only "%1"
    std::wstring dropHandler;     // class identifier, empty for none
};

class FileAssociation {
public:
    FileAssociation() = default;
    virtual ~FileAssociation() = default;

    FileAssociation(const FileAssociation&) = delete;
    FileAssociation& operator=(const FileAssociation&) = delete;

    // Returns 1. A second call uninitializes first.
    int Initialize();
    // For callers done with an initialized object.
    void Release();
    bool IsInitialized() const { return initialized_; }

    // Queries; they need no initialization.
    // Windows starts "Mekto.exe" for the extension.
    static bool IsAssociated(const wchar_t* extension);
    // "ProgId" of Explorer's per-user choice, empty when there is none.
    std::wstring ReadUserChoiceProgId(const wchar_t* extension) const;
    // The program last used through "Open with", empty when unknown.
    std::wstring ReadOpenWithListFirst(const wchar_t* extension) const;

    // Changes; each answers 0 and does nothing on an uninitialized object.
    // Queues the state (1 associate, 0 release) unless the extension is in it already.
    int SetPending(const wchar_t* extension, int associate);
    void ClearPending() { pending_.clear(); }
    const std::map<std::wstring, int>& GetPending() const { return pending_; }
    // Applies the queue and tells the shell; the queue is kept.
    int Commit();
    int ApplyPending();
    int Associate(const wchar_t* extension);
    int Unassociate(const wchar_t* extension);
    // Deletes the ProgID key of the extension with everything below it.
    int RemoveClassKey(const wchar_t* extension);
    int DeleteUserChoice(const wchar_t* extension);
    // The same below another tree of choices (the roaming one).
    int DeleteUserChoice(const wchar_t* basePath, const wchar_t* extension);
    int DeleteOpenWithListOrder(const wchar_t* extension);
    int WriteShellNew(const wchar_t* extension, const wchar_t* templatePath);
    int RemoveShellNew(const wchar_t* extension);
    int WriteClassKey(const AssociationClassInfo& info);

    virtual std::wstring GetProgId(const wchar_t* extension) const;

protected:
    virtual void OnInitialize() {}
    virtual void OnUninitialize() {}
    // Fills the record for the extension and keeps its ShellNew entry.
    virtual void FillClassInfo(const wchar_t* extension, AssociationClassInfo& info);
    // Whether Associate may take the extension at all; every one in the base.
    virtual bool AcceptsExtension(const wchar_t* extension) const;

private:
    // Moves `valueName` to `backupName`, replacing an older backup. A value
    // that holds `ownText` is this program's own and is not backed up.
    static bool BackupValue(Base::RegistryHelper& key, const wchar_t* backupName, const wchar_t* valueName,
                            const wchar_t* ownText = nullptr);
    // Puts a backup back, but only in place of a current value it could delete.
    static void RestoreBackup(Base::RegistryHelper& key, const wchar_t* backupName, const wchar_t* valueName);
    void ClearOtherChoices(const wchar_t* extension);
    void CleanReleasedPlace(HKEY root, const wchar_t* placePath, const wchar_t* extension);

    bool initialized_ = false;
    std::map<std::wstring, int> pending_;
};

// The user belongs to the local Administrators group.
bool IsUserAdministrator();
