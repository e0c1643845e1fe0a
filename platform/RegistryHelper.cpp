/*
 * Works on the registry through a cursor made of a root, an optional open key below it, the path
 * of that key and the access rights used for opening. Open moves the cursor down relative to where
 * it stands, while Close and SetRoot bring it back to a root. Values are read and written at the
 * cursor, and all writes end in WriteRaw. The string readers share ReadStringBuffer, which
 * supplies the terminator that stored data may lack. SaveLocation and RestoreLocation remember a
 * position by path, not by handle.
 */
#include "platform/RegistryHelper.h"

#include <cwchar>

#include "platform/TextFunctions.h"

namespace Base {
namespace {

constexpr wchar_t kScanFileListValue[] = L"OmbraScanFileList";
constexpr wchar_t kStatisticsValue[] = L"Statistics";
constexpr wchar_t kMektoPFCommand[] = L"\"%ProgramData%\\Quorbel\\MektoPF\\MektoPF.exe\" \"%1\"";
// Longest value name the registry allows, in characters.
constexpr DWORD kMaxValueNameChars = 16383;

std::wstring WithoutTrailingBackslash(const wchar_t* text)
{
    std::wstring result = text ? text : L"";
    if (!result.empty() && result.back() == L'\\')
        result.pop_back();
    return result;
}

// Rounds up to whole wide characters: 5 becomes 6, and 6 stays 6.
DWORD EvenSize(DWORD size)
{
    return size + (size & 1);
}

const BYTE* AsBytes(const void* data)
{
    return static_cast<const BYTE*>(data);
}

} // namespace

RegistryHelper::RegistryHelper() = default;

RegistryHelper::RegistryHelper(const RegistryHelper& other) : root_(other.root_), access_(other.access_)
{
    // The copy opens a handle of its own by path, so either object can close its key
    // independently. The key is created again if it has been deleted, and if that fails the copy
    // stands on the root. Saved locations are not carried over.
    if (other.openKey_)
        Open(other.path_.c_str(), true);
}

RegistryHelper& RegistryHelper::operator=(const RegistryHelper& other)
{
    if (this == &other)
        return *this;
    // Closes the old key and empties the path, so that Open below starts from the new root. The
    // access rights have to be set before Open uses them.
    SetRoot(other.root_);
    access_ = other.access_;
    if (other.openKey_)
        Open(other.path_.c_str(), true);
    return *this;
}

RegistryHelper::~RegistryHelper() = default;

void RegistryHelper::SetRoot(HKEY root)
{
    Close();
    root_ = root;
}

HKEY RegistryHelper::GetCurrentKey() const
{
    // With no key open, the other methods work directly on the root.
    return openKey_ ? openKey_.get() : root_;
}

bool RegistryHelper::Open(const wchar_t* subKey, bool create)
{
    HKEY current = GetCurrentKey();
    if (!current)
        return false;
    std::wstring name = WithoutTrailingBackslash(subKey);

    // Opened into a separate handle because the current key is still needed as the parent, and so
    // that a failure leaves the cursor where it was.
    UniqueRegKey opened;
    LSTATUS status = create ? ::RegCreateKeyExW(current, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                access_, nullptr, opened.put(), nullptr)
                            : ::RegOpenKeyExW(current, name.c_str(), 0, access_, opened.put());
    if (status != ERROR_SUCCESS)
        return false;

    openKey_ = std::move(opened);
    // The path grows with each call: "Software\" followed by "App" gives "Software\App", the form
    // in which copies and saved locations reopen the key.
    if (!path_.IsEmpty())
        path_.Append(L"\\");
    path_.Append(name);
    path_.StripBackslash();
    return true;
}

void RegistryHelper::Close()
{
    openKey_.reset();
    path_.Clear();
}

std::size_t RegistryHelper::SaveLocation()
{
    savedLocations_.push_back({root_, path_, access_});
    // Entries are not removed on restore, so an index stays valid and can be used again.
    return savedLocations_.size() - 1;
}

bool RegistryHelper::RestoreLocation(std::size_t index)
{
    if (index >= savedLocations_.size())
        return false;
    // Copied first: the list lives on, but Open must not see a half-changed cursor.
    Location location = savedLocations_[index];
    Close();
    root_ = location.root;
    access_ = location.access;
    // Creates the key if it has gone since it was saved. On failure the cursor is left on the
    // saved root with no key open, not at its former place.
    return Open(location.path.c_str(), true);
}

bool RegistryHelper::KeyExists(const wchar_t* subKey) const
{
    HKEY current = GetCurrentKey();
    if (!current)
        return false;
    UniqueRegKey key;
    // False also when the key is there but cannot be opened with the cursor's access rights.
    return ::RegOpenKeyExW(current, subKey ? subKey : L"", 0, access_, key.put()) == ERROR_SUCCESS;
}

bool RegistryHelper::DeleteKeyTree(const wchar_t* subKey)
{
    HKEY current = GetCurrentKey();
    // An empty name opens the current key itself: everything below it would
    // go, a whole hive when the cursor stands on a root.
    if (!current || !subKey || *subKey == L'\0')
        return false;
    {
        // The scope closes this handle before the key is deleted, since a deleted key lingers
        // until its last handle is closed.
        UniqueRegKey key;
        if (::RegOpenKeyExW(current, subKey, 0, access_, key.put()) != ERROR_SUCCESS)
            return false;
        // RegDeleteKeyW refuses a key that has subkeys, so everything below goes first. A failure
        // midway does not bring back what is already deleted.
        if (!DeleteBelow(key.get()))
            return false;
    }
    return ::RegDeleteKeyW(current, subKey) == ERROR_SUCCESS;
}

bool RegistryHelper::DeleteBelow(HKEY key) const
{
    if (!IsValid())
        return false;
    DWORD subKeyCount = 0;
    DWORD longestName = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeyCount, &longestName, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;

    // The reported length leaves out the terminator, hence one more.
    std::vector<wchar_t> name(static_cast<size_t>(longestName) + 1);
    // From the last index to the first, so deleting does not shift the ones to come.
    for (DWORD i = 0; i < subKeyCount; ++i) {
        // Set anew each round because the call overwrites it with the length of the name found.
        DWORD nameChars = static_cast<DWORD>(name.size());
        // With three subkeys the indexes run 2, 1, 0.
        if (::RegEnumKeyExW(key, subKeyCount - 1 - i, name.data(), &nameChars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            continue;
        {
            UniqueRegKey child;
            if (::RegOpenKeyExW(key, name.data(), 0, access_, child.put()) != ERROR_SUCCESS)
                return false;
            if (!DeleteBelow(child.get()))
                return false;
        }
        // A key that cannot be deleted here makes the final delete fail instead.
        ::RegDeleteKeyW(key, name.data());
    }
    return true;
}

bool RegistryHelper::ValueExists(const wchar_t* name) const
{
    HKEY current = GetCurrentKey();
    if (!current)
        return false;
    // A null or empty name means the key's default value, here and in the other value methods.
    return ::RegQueryValueExW(current, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool RegistryHelper::QueryValueInfo(const wchar_t* name, DWORD& type, DWORD& size) const
{
    HKEY current = GetCurrentKey();
    if (!current)
        return false;
    // Without a data buffer the call succeeds and reports the size in bytes.
    return ::RegQueryValueExW(current, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

bool RegistryHelper::ReadRaw(const wchar_t* name, RegistryValueRecord& record) const
{
    HKEY current = GetCurrentKey();
    if (!current)
        return false;
    DWORD type = REG_NONE;
    // On entry the record's size is the room in its buffer, on success the bytes really stored. On
    // failure the record stays unchanged.
    DWORD size = record.size;
    if (::RegQueryValueExW(current, name, nullptr, &type, static_cast<BYTE*>(record.data), &size) != ERROR_SUCCESS)
        return false;
    record.type = type;
    record.size = size;
    return true;
}

bool RegistryHelper::WriteRaw(const RegistryValueRecord& record, const wchar_t* name)
{
    HKEY current = GetCurrentKey();
    if (!current)
        return false;
    return ::RegSetValueExW(current, name, 0, record.type, AsBytes(record.data), record.size) == ERROR_SUCCESS;
}

bool RegistryHelper::ReadValue(const wchar_t* name, void* buffer, DWORD size) const
{
    HKEY current = GetCurrentKey();
    if (!current)
        return false;
    DWORD read = size;
    // The stored type is not checked and the number of bytes read is not reported. A value larger
    // than the buffer counts as a failure.
    return ::RegQueryValueExW(current, name, nullptr, nullptr, static_cast<BYTE*>(buffer), &read) == ERROR_SUCCESS;
}

bool RegistryHelper::ReadBool(const wchar_t* name, bool defaultValue) const
{
    return ReadInt(name, defaultValue ? 1 : 0) != 0;
}

int RegistryHelper::ReadInt(const wchar_t* name, int defaultValue) const
{
    // Without a valid cursor the result is 0 rather than the default, so ReadBool then gives false
    // even if its default is true.
    if (!IsValid())
        return 0;
    // Starts at zero so that a value of fewer than four bytes leaves the upper ones clear. One of
    // eight bytes does not fit and yields the default.
    DWORD word = 0;
    return ReadValue(name, &word, sizeof(word)) ? static_cast<int>(word) : defaultValue;
}

DWORD RegistryHelper::ReadDword(const wchar_t* name) const
{
    // The detour over int keeps the bits: 0xFFFFFFFF becomes -1 and then 0xFFFFFFFF again. A
    // missing value reads as 0.
    return static_cast<DWORD>(ReadInt(name, 0));
}

bool RegistryHelper::ReadStringBuffer(const wchar_t* name, std::vector<wchar_t>& buffer) const
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (!QueryValueInfo(name, type, size))
        return false;
    // Stored strings need not end with a terminator, nor have an even size:
    // two zero bytes past the even size always end the text.
    DWORD bufferSize = EvenSize(size) + sizeof(wchar_t);
    // For 5 stored bytes the buffer has 6 + 2 = 8 bytes, or four characters, of which the last
    // stays zero because only size bytes are read into it.
    buffer.assign(bufferSize / sizeof(wchar_t), L'\0');
    return ReadValue(name, buffer.data(), size);
}

void RegistryHelper::ReadStringInto(const wchar_t* name, std::wstring& out, const wchar_t* defaultValue) const
{
    if (!IsValid()) {
        out.clear();
        return;
    }
    std::vector<wchar_t> buffer;
    if (!ReadStringBuffer(name, buffer)) {
        out = defaultValue ? defaultValue : L"";
        return;
    }
    // Stops at the first zero, so a multi-string gives only its first entry. A stored empty value
    // gives an empty text, not the default.
    out.assign(buffer.data());
}

std::wstring RegistryHelper::ReadString(const wchar_t* name, const wchar_t* defaultValue) const
{
    std::wstring text;
    ReadStringInto(name, text, defaultValue);
    return text;
}

bool RegistryHelper::WriteBool(const wchar_t* name, bool value)
{
    return WriteInt(name, value ? 1 : 0);
}

bool RegistryHelper::WriteInt(const wchar_t* name, int value)
{
    DWORD word = static_cast<DWORD>(value);
    return WriteRaw({REG_DWORD, &word, sizeof(word)}, name);
}

bool RegistryHelper::WriteString(const wchar_t* name, const wchar_t* text)
{
    if (!text)
        text = L"";
    // Counted in bytes with the terminator, so "ab" is stored as 6 bytes.
    DWORD size = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
    return WriteRaw({REG_SZ, const_cast<wchar_t*>(text), size}, name);
}

bool RegistryHelper::WriteBinary(const wchar_t* name, const void* data, DWORD size)
{
    return WriteRaw({REG_BINARY, const_cast<void*>(data), size}, name);
}

bool RegistryHelper::DeleteValue(const wchar_t* name)
{
    HKEY current = GetCurrentKey();
    if (!current)
        return false;
    return ::RegDeleteValueW(current, name) == ERROR_SUCCESS;
}

bool RegistryHelper::RenameValue(const wchar_t* oldName, const wchar_t* newName)
{
    // An existing new name is never overwritten. Value names ignore case, so a change of case
    // alone is refused as well.
    if (!IsValid() || ValueExists(newName) || !ValueExists(oldName))
        return false;

    DWORD type = REG_NONE;
    DWORD size = 0;
    if (!QueryValueInfo(oldName, type, size))
        return false;
    // The extra byte keeps the buffer from being empty when the value holds no data.
    std::vector<BYTE> data(EvenSize(size) + 1);
    RegistryValueRecord record{type, data.data(), EvenSize(size)};
    // ReadRaw puts the true size into the record, so a value of 5 bytes is written back with 5,
    // not with the rounded 6.
    if (!ReadRaw(oldName, record) || !WriteRaw(record, newName))
        return false;
    if (!DeleteValue(oldName)) {
        // Takes the copy away again, so that a failed rename does not leave the value under both
        // names.
        DeleteValue(newName);
        return false;
    }
    return true;
}

bool RegistryHelper::EnumValueNames(std::vector<std::wstring>* list) const
{
    HKEY current = GetCurrentKey();
    if (!list || !current)
        return false;
    list->clear();
    std::vector<wchar_t> name(kMaxValueNameChars + 1);
    for (DWORD index = 0;; ++index) {
        // Goes in as the room including the terminator and comes back as the length without it.
        DWORD nameChars = static_cast<DWORD>(name.size());
        if (::RegEnumValueW(current, index, name.data(), &nameChars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        // The key's default value, if set, appears as an empty name.
        list->emplace_back(name.data(), nameChars);
    }
    return true;
}

bool RegistryHelper::WriteScanFileList(const std::vector<std::wstring>& names)
{
    std::wstring multiString;
    for (const std::wstring& name : names) {
        multiString += name;
        multiString += L'\0';
    }
    // A second zero closes the list: "a" and "bc" become 6 characters, 12 bytes. An empty name
    // among the others would look like this end to a reader.
    multiString += L'\0';
    return WriteScanFileListRaw(multiString.data(), static_cast<DWORD>(multiString.size() * sizeof(wchar_t)));
}

bool RegistryHelper::WriteScanFileListRaw(const void* data, DWORD size)
{
    return WriteRaw({REG_MULTI_SZ, const_cast<void*>(data), size}, kScanFileListValue);
}

std::size_t RegistryHelper::ReadStatistics(std::vector<std::wstring>& list) const
{
    list.clear();
    if (!IsValid())
        return 0;
    std::vector<wchar_t> buffer;
    if (!ReadStringBuffer(kStatisticsValue, buffer))
        return 0;

    size_t start = 0;
    // Runs one step past the last character so that the end of the buffer closes a piece just as a
    // zero does. Pieces that are empty after trimming are dropped.
    for (size_t i = 0; i <= buffer.size(); ++i) {
        if (i < buffer.size() && buffer[i] != L'\0')
            continue;
        std::wstring piece(buffer.data() + start, i - start);
        Trim(piece);
        if (!piece.empty())
            list.push_back(std::move(piece));
        start = i + 1;
    }
    return list.size();
}

bool RegistryHelper::WriteMektoPFCommand()
{
    // The size of the array already includes the terminator.
    DWORD size = static_cast<DWORD>(sizeof(kMektoPFCommand));
    // Stored as REG_EXPAND_SZ, so the environment variable is left for the reader to expand. The
    // empty name writes the default value of the current key, which the caller has to open first.
    return WriteRaw({REG_EXPAND_SZ, const_cast<wchar_t*>(kMektoPFCommand), size}, L"");
}

} // namespace Base
