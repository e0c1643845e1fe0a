#pragma once
// A cursor into the Windows registry: it stands on a root key, descends into
// sub-keys, reads and writes typed values and can return to saved locations.
// Every operation answers true/false, a default or an empty text; no Windows
// error number is passed on and nothing throws.

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/PathString.h"
#include "platform/UniqueHandle.h"

namespace Base {

// A value's type, a caller-owned buffer and its size in bytes.
struct RegistryValueRecord {
    DWORD type = REG_NONE;
    void* data = nullptr;
    DWORD size = 0;
};

class RegistryHelper {
public:
    static constexpr REGSAM kAllAccess = KEY_ALL_ACCESS;

    RegistryHelper();
    // Copies root and access mask and opens the other cursor's path anew (creating it).
    RegistryHelper(const RegistryHelper& other);
    RegistryHelper& operator=(const RegistryHelper& other);
    virtual ~RegistryHelper();

    // Closes the open key and empties the path.
    void SetRoot(HKEY root);
    void SetAccess(REGSAM mask) { access_ = mask; }

    bool IsValid() const { return GetCurrentKey() != nullptr; }
    // The open key, else the root.
    HKEY GetCurrentKey() const;
    HKEY GetRoot() const { return root_; }
    REGSAM GetAccess() const { return access_; }
    // Sub-key path of the open key below the root, without a trailing backslash.
    const PathString& GetPath() const { return path_; }

    // Opens (or creates) `subKey` below the current key, so successive opens
    // descend. On failure nothing changes.
    bool Open(const wchar_t* subKey, bool create);
    void Close();

    std::size_t SaveLocation();
    bool RestoreLocation(std::size_t index);

    bool KeyExists(const wchar_t* subKey) const;
    // Deletes `subKey` below the current key with everything under it. Keys
    // deleted before a failure stay deleted.
    bool DeleteKeyTree(const wchar_t* subKey);

    // The empty name addresses the key's default value.
    bool ValueExists(const wchar_t* name) const;
    bool QueryValueInfo(const wchar_t* name, DWORD& type, DWORD& size) const;
    bool ReadRaw(const wchar_t* name, RegistryValueRecord& record) const;
    bool WriteRaw(const RegistryValueRecord& record, const wchar_t* name);
    // Any type; fails when the value is larger than the buffer.
    bool ReadValue(const wchar_t* name, void* buffer, DWORD size) const;

    // Up to four bytes of any type into a zeroed word; the default when the
    // read fails, 0 when there is no current key.
    bool ReadBool(const wchar_t* name, bool defaultValue) const;
    int ReadInt(const wchar_t* name, int defaultValue) const;
    DWORD ReadDword(const wchar_t* name) const;

    // The value's data as text up to its first zero character, whatever its
    // type (an expandable string stays unexpanded, a multi-string gives its
    // first string). The default when the value cannot be read; the empty
    // text when there is no current key.
    void ReadStringInto(const wchar_t* name, std::wstring& out, const wchar_t* defaultValue) const;
    std::wstring ReadString(const wchar_t* name, const wchar_t* defaultValue) const;

    bool WriteBool(const wchar_t* name, bool value);
    bool WriteInt(const wchar_t* name, int value);
    bool WriteString(const wchar_t* name, const wchar_t* text);
    bool WriteBinary(const wchar_t* name, const void* data, DWORD size);
    bool DeleteValue(const wchar_t* name);
    // Copies type and data to a name not yet used, then deletes the old value.
    bool RenameValue(const wchar_t* oldName, const wchar_t* newName);
    bool EnumValueNames(std::vector<std::wstring>* list) const;

    // The antivirus scan list "OmbraScanFileList" as REG_MULTI_SZ.
    bool WriteScanFileList(const std::vector<std::wstring>& names);
    bool WriteScanFileListRaw(const void* data, DWORD size);
    // The non-empty, trimmed strings of the multi-string "Statistics"; returns their count.
    std::size_t ReadStatistics(std::vector<std::wstring>& list) const;
    // The shell open command of the sibling program MektoPF, as the default value.
    bool WriteMektoPFCommand();

private:
    struct Location {
        HKEY root;
        PathString path;
        REGSAM access;
    };

    bool ReadStringBuffer(const wchar_t* name, std::vector<wchar_t>& buffer) const;
    bool DeleteBelow(HKEY key) const;

    UniqueRegKey openKey_;
    HKEY root_ = HKEY_CURRENT_USER;
    PathString path_;
    REGSAM access_ = kAllAccess;
    std::vector<Location> savedLocations_;
};

} // namespace Base
