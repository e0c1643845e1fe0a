/*
 * Holds the program's options in memory, in maps by value type keyed by option id, and moves them
 * to and from the registry. Next to each flag, number and text it keeps a snapshot of what was
 * last read or written, which NeedsWriteBack compares with the current value to find what this
 * process changed. File associations take another path: their flags are read from the system's
 * state, and writing only queues them in association_ until SaveAll commits them.
 */
#include "app/EnvironmentStorage.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <cwctype>

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/ProductKeys.h"
#include "platform/OsVersion.h"
#include "platform/RegistryHelper.h"
#include "platform/ResourceText.h"
#include "platform/TextFunctions.h"
#include "resources/StringIds.h"

namespace {

// The texts of the options are paths and short lists: one read takes them.
constexpr std::size_t kOneReadChars = 264;

// The type guard behind the getters and setters: null for an unknown id and for an option of
// another type. Asking for a text option as a number therefore reads 0, and setting it as one does
// nothing.
const OptionInfo* InfoOfType(std::uint32_t id, OptionType type)
{
    const OptionInfo* info = GetOptionInfo(id);
    return info && info->type == type ? info : nullptr;
}

// A value the storage would have written itself: a 4-byte REG_DWORD for
// flags and numbers, a string for texts.
bool HoldsUsableValue(const Base::RegistryHelper& key, const OptionInfo& info)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (!key.QueryValueInfo(info.valueName, type, size))
        return false;
    if (info.type == OptionType::Text)
        return type == REG_SZ || type == REG_EXPAND_SZ;
    return type == REG_DWORD && size == sizeof(DWORD);
}

std::wstring ShellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    // A folder the system cannot name comes back as empty text, which callers of
    // GetDefaultExtractFolder can receive.
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return path;
}

// Built-in names of the default formats, for a string table that lacks them.
constexpr const wchar_t* kFormatNames[] = {L"ZIP", L"KOB", L"MKT", L"LZH"};

std::wstring FormatNameText(std::int32_t index)
{
    // The index has to be 0 to 3, as kFormatNames is read without a check; both callers see to
    // that. The string ids must follow one another in the order of that array.
    std::wstring name = Base::LoadResourceText(IDS_FORMAT_NAME_FIRST + static_cast<UINT>(index));
    return name.empty() ? std::wstring(kFormatNames[index]) : name;
}

} // namespace

// The way associations are read is settled once per object, from the Windows build.
EnvironmentStorage::EnvironmentStorage() : currentAssociationMode_(IsBuild16299Ubr309OrLater())
{
    association_.Initialize();
}

EnvironmentStorage::~EnvironmentStorage()
{
    association_.Release();
}

EnvironmentStorage& EnvironmentStorage::operator=(const EnvironmentStorage& other)
{
    if (this == &other)
        return *this;
    // association_, writeObserver_ and columnChanges_ stay the target's own. The snapshots travel
    // with the values, so a storage that receives freshly saved options does not see them as
    // changed and write them again.
    currentAssociationMode_ = other.currentAssociationMode_;
    flags_ = other.flags_;
    numbers_ = other.numbers_;
    texts_ = other.texts_;
    storedFlags_ = other.storedFlags_;
    storedNumbers_ = other.storedNumbers_;
    storedTexts_ = other.storedTexts_;
    absentWhenRead_ = other.absentWhenRead_;
    return *this;
}

std::uint32_t EnvironmentStorage::GetBool(std::uint32_t id) const
{
    if (!InfoOfType(id, OptionType::Flag))
        return 0;
    auto found = flags_.find(id);
    return found == flags_.end() ? 0 : found->second;
}

std::int32_t EnvironmentStorage::GetInt(std::uint32_t id) const
{
    if (!InfoOfType(id, OptionType::Number))
        return 0;
    auto found = numbers_.find(id);
    return found == numbers_.end() ? 0 : found->second;
}

// Has three outcomes: a shared empty text for an id that is no text option, null for a text option
// without a value, otherwise a pointer into texts_. That pointer must not be held across an
// assignment to the storage.
const std::wstring* EnvironmentStorage::FindString(std::uint32_t id) const
{
    static const std::wstring empty;
    if (!InfoOfType(id, OptionType::Text))
        return &empty;
    auto found = texts_.find(id);
    return found == texts_.end() ? nullptr : &found->second;
}

std::wstring EnvironmentStorage::GetString(std::uint32_t id) const
{
    const std::wstring* text = FindString(id);
    return text ? *text : std::wstring();
}

std::uint32_t EnvironmentStorage::GetAssociationFlag(std::uint32_t id) const
{
    if (!InfoOfType(id, OptionType::Association))
        return 0;
    // Association flags share flags_ with the ordinary flags; an id has one type, so the two
    // cannot collide.
    auto found = flags_.find(id);
    return found == flags_.end() ? 0 : found->second;
}

bool EnvironmentStorage::IsSet(std::uint32_t id) const
{
    // Tells a missing value from a stored 0 or empty text, which the getters answer alike.
    return flags_.count(id) || numbers_.count(id) || texts_.count(id);
}

void EnvironmentStorage::SetBool(std::uint32_t id, std::uint32_t value)
{
    if (InfoOfType(id, OptionType::Flag))
        flags_[id] = value;
}

void EnvironmentStorage::SetInt(std::uint32_t id, std::int32_t value)
{
    if (InfoOfType(id, OptionType::Number))
        numbers_[id] = value;
}

void EnvironmentStorage::SetString(std::uint32_t id, const std::wstring& text)
{
    if (!InfoOfType(id, OptionType::Text))
        return;
    texts_[id] = text;
    // The last compress format is handed around as an archive extension
    // (the shell extension names new archives with it as it stands): callers
    // give the format's display name, "ZIP", which is kept as "zip".
    if (id == Option::LastCompressFormat) {
        // Only this setter lowers the case. ReadOption and ResetToDefault store their text as it
        // stands.
        for (wchar_t& c : texts_[id])
            c = static_cast<wchar_t>(std::towlower(c));
    }
}

void EnvironmentStorage::SetAssociationFlag(std::uint32_t id, std::uint32_t value)
{
    if (InfoOfType(id, OptionType::Association))
        flags_[id] = value;
}

void EnvironmentStorage::ResetToDefault(std::uint32_t id)
{
    const OptionInfo* info = GetOptionInfo(id);
    // An option marked this way is left alone: without a value it stays unset, and a value it
    // already has is kept.
    if (!info || info->keepsUnsetOnReset)
        return;
    switch (info->type) {
    case OptionType::Flag:
    case OptionType::Association:
        flags_[id] = static_cast<std::uint32_t>(info->defaultNumber);
        break;
    case OptionType::Number:
        numbers_[id] = info->defaultNumber;
        break;
    case OptionType::Text:
        // A missing default still makes an entry, so the option counts as set, with empty text.
        texts_[id] = info->defaultText ? info->defaultText : L"";
        break;
    }
}

void EnvironmentStorage::ResetGroup(std::uint32_t group)
{
    for (std::uint32_t id = 0; id < kOptionCount; ++id) {
        // The loops over kOptionCount use the info unchecked, so each id below that count needs an
        // entry in the option table.
        if (GetOptionInfo(id)->group == group)
            ResetToDefault(id);
    }
}

void EnvironmentStorage::RefreshAssociationFlags()
{
    for (std::uint32_t id = 0; id < kOptionCount; ++id) {
        const OptionInfo* info = GetOptionInfo(id);
        // Asks FileAssociation directly, without the user-choice lookup that ReadOption may do
        // first, and overwrites flags set but not yet saved.
        if (info->type == OptionType::Association)
            flags_[id] = FileAssociation::IsAssociated(info->valueName) ? 1 : 0;
    }
}

// The snapshot is taken from memory, not from the registry, so this has to come after the map was
// updated or the write succeeded. With `usable` false the option is also remembered as a gap that
// NeedsWriteBack may ask to fill.
void EnvironmentStorage::NoteStored(std::uint32_t id, bool usable)
{
    const OptionInfo* info = GetOptionInfo(id);
    switch (info->type) {
    case OptionType::Flag:
        storedFlags_[id] = GetBool(id);
        break;
    case OptionType::Number:
        storedNumbers_[id] = GetInt(id);
        break;
    case OptionType::Text:
        storedTexts_[id] = GetString(id);
        break;
    case OptionType::Association:
        return;
    }
    if (usable)
        absentWhenRead_.erase(id);
    else
        absentWhenRead_.insert(id);
}

void EnvironmentStorage::ReadOption(Base::RegistryHelper& key, std::uint32_t id)
{
    const OptionInfo* info = GetOptionInfo(id);
    if (!info)
        return;

    if (info->type == OptionType::Association) {
        std::wstring choice;
        // A user choice that is found decides alone: if it names another program's ProgID the flag
        // is 0, whatever IsAssociated would say. Only without one is IsAssociated asked.
        if (currentAssociationMode_)
            choice = association_.ReadUserChoiceProgId(info->valueName);
        if (!choice.empty())
            flags_[id] = Base::EqualsNoCase(choice, association_.GetProgId(info->valueName)) ? 1 : 0;
        else
            flags_[id] = FileAssociation::IsAssociated(info->valueName) ? 1 : 0;
        return;
    }

    // One look at the value answers whether it is there, whether it is of
    // the option's own kind and what it holds; only a text too long for the
    // buffer is read a second time. At start-up this runs for every option.
    HKEY handle = key.GetCurrentKey();
    // With no key open the option still gets its default, and is noted as absent so that a later
    // save can write it.
    if (!handle) {
        ResetToDefault(id);
        NoteStored(id, false);
        return;
    }
    wchar_t buffer[kOneReadChars] {};
    DWORD type = REG_NONE;
    // One character is held back for texts: 264 * 2 - 2 = 526 bytes, or 263 characters. The last
    // element stays zero and ends a text that was stored without its null.
    DWORD size = info->type == OptionType::Text ? sizeof buffer - sizeof(wchar_t) : sizeof(DWORD);
    const LSTATUS read = ::RegQueryValueExW(handle, info->valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                                            &size);
    // ERROR_MORE_DATA means the value exists but is too large, so it must not be replaced by the
    // default.
    if (read != ERROR_SUCCESS && read != ERROR_MORE_DATA) {
        ResetToDefault(id);
        NoteStored(id, false);
        return;
    }
    if (read == ERROR_SUCCESS) {
        switch (info->type) {
        case OptionType::Flag:
        case OptionType::Number: {
            // Up to four bytes of any type, in a zeroed word.
            std::uint32_t word = 0;
            std::memcpy(&word, buffer, sizeof word);
            if (info->type == OptionType::Flag)
                flags_[id] = word;
            else
                numbers_[id] = static_cast<std::int32_t>(word);
            // The value is used even when its type or size is wrong. Two binary bytes 01 00 read
            // as 1 but are noted as unusable, so NeedsWriteBack asks for a proper number to be
            // written unless one has appeared by then.
            NoteStored(id, type == REG_DWORD && size == sizeof(DWORD));
            return;
        }
        case OptionType::Text: {
            // A value that is not text at all reads as no text, not as its bytes.
            const bool usable = type == REG_SZ || type == REG_EXPAND_SZ;
            if (usable)
                texts_[id] = buffer;
            else
                texts_[id].clear();
            NoteStored(id, usable);
            return;
        }
        case OptionType::Association:
            return;
        }
    }
    // Larger than the buffer: a flag or number of more than four bytes reads
    // as 0, a text goes the long way.
    const bool usable = HoldsUsableValue(key, *info);
    switch (info->type) {
    case OptionType::Flag:
        flags_[id] = static_cast<std::uint32_t>(key.ReadInt(info->valueName, 0));
        break;
    case OptionType::Number:
        numbers_[id] = key.ReadInt(info->valueName, 0);
        break;
    case OptionType::Text:
        // A value that is not text at all reads as no text, not as its bytes.
        if (usable)
            key.ReadStringInto(info->valueName, texts_[id], L"");
        else
            texts_[id].clear();
        break;
    case OptionType::Association:
        break;
    }
    NoteStored(id, usable);
}

void EnvironmentStorage::NoteWritten(std::uint32_t id)
{
    if (writeObserver_)
        writeObserver_(id);
}

// The snapshot and the observer follow only a successful write. After a failed one the old
// snapshot stays, so a changed option is still reported by NeedsWriteBack.
void EnvironmentStorage::WriteOption(Base::RegistryHelper& key, std::uint32_t id)
{
    const OptionInfo* info = GetOptionInfo(id);
    if (!info)
        return;
    switch (info->type) {
    case OptionType::Flag: {
        const std::uint32_t value = GetBool(id);
        if (key.WriteInt(info->valueName, static_cast<int>(value))) {
            NoteStored(id, true);
            NoteWritten(id);
        }
        break;
    }
    case OptionType::Number: {
        const std::int32_t value = GetInt(id);
        // A non-zero number already in the registry wins. With 5 stored and 9 in memory, 5 stays
        // there, and 9 is noted as stored so that it is not offered again. A stored 0 or a missing
        // value is overwritten.
        if (IsWriteOnceOption(id)) {
            const std::int32_t stored = key.ReadInt(info->valueName, 0);
            // Kept: nothing is left to write back for it.
            if (stored != 0) {
                NoteStored(id, true);
                break;
            }
        }
        if (key.WriteInt(info->valueName, value)) {
            NoteStored(id, true);
            NoteWritten(id);
        }
        break;
    }
    case OptionType::Text: {
        const std::wstring value = GetString(id);
        if (key.WriteString(info->valueName, value.c_str())) {
            NoteStored(id, true);
            NoteWritten(id);
        }
        break;
    }
    case OptionType::Association:
        // Nothing is applied here; the flag waits in association_ for the Commit in SaveAll.
        association_.SetPending(info->valueName, GetAssociationFlag(id) ? 1 : 0);
        break;
    }
}

bool EnvironmentStorage::NeedsWriteBack(const Base::RegistryHelper& key, std::uint32_t id) const
{
    const OptionInfo* info = GetOptionInfo(id);
    if (!info)
        return false;
    // `known` tells whether the option was ever read or written by this storage. The comparison is
    // with the snapshot, so a number read as 3, set to 7 and set back to 3 counts as unchanged.
    bool known = false;
    bool changed = false;
    switch (info->type) {
    case OptionType::Flag: {
        auto stored = storedFlags_.find(id);
        known = stored != storedFlags_.end();
        changed = known && stored->second != GetBool(id);
        break;
    }
    case OptionType::Number: {
        auto stored = storedNumbers_.find(id);
        known = stored != storedNumbers_.end();
        changed = known && stored->second != GetInt(id);
        break;
    }
    case OptionType::Text: {
        auto stored = storedTexts_.find(id);
        known = stored != storedTexts_.end();
        changed = known && stored->second != GetString(id);
        break;
    }
    case OptionType::Association:
        // Associations are not written back this way; they are applied through SaveAll.
        return false;
    }
    // Without a snapshot there is nothing to compare with, so the option is written.
    if (!known || changed)
        return true;
    // Unchanged, but the registry lacked it: fill the gap, unless another
    // process has filled it meanwhile.
    return absentWhenRead_.count(id) != 0 && !HoldsUsableValue(key, *info);
}

int EnvironmentStorage::SaveAll(Base::RegistryHelper& key, bool applyAssociations)
{
    if (applyAssociations) {
        // Drops what earlier WriteOption calls may have queued, so that the commit carries exactly
        // the current flags.
        association_.ClearPending();
        for (std::uint32_t id = 0; id < kOptionCount; ++id) {
            if (GetOptionInfo(id)->type == OptionType::Association)
                WriteOption(key, id);
        }
        // Associations go first: when the commit fails, none of the other options has been written
        // yet.
        if (!association_.Commit())
            return 0;
    }
    for (std::uint32_t id = 0; id < kOptionCount; ++id) {
        if (GetOptionInfo(id)->type != OptionType::Association)
            WriteOption(key, id);
    }
    // The answer does not cover single options; a write that failed shows only in its unchanged
    // snapshot.
    return 1;
}

int EnvironmentStorage::SaveTo(EnvironmentManager& manager, bool applyAssociations)
{
    Base::RegistryHelper key;
    // Without its key the options would land in the root of the user's hive.
    if (!key.Open(kConfigKey, true))
        return 0;
    if (!SaveAll(key, applyAssociations))
        return 0;
    // The running program takes over the options only after SaveAll succeeded; on an earlier
    // return the manager keeps its old ones.
    manager.GetStorage() = *this;
    return 1;
}

std::wstring EnvironmentStorage::GetDefaultFormatName() const
{
    std::int32_t format = GetInt(Option::DefaultArchiveFormat);
    // A number outside the four known formats, such as 7, falls back to 0, which also keeps the
    // index within kFormatNames.
    if (format < 0 || format > 3)
        format = 0;
    return FormatNameText(format);
}

std::wstring EnvironmentStorage::GetLastCompressFormat() const
{
    const std::wstring* last = FindString(Option::LastCompressFormat);
    // Null and empty are treated alike: no format has been remembered, so the first one is named.
    if (!last || last->empty())
        return FormatNameText(0);
    return *last;
}

std::wstring EnvironmentStorage::GetDefaultExtractFolder(const std::wstring& archivePath) const
{
    switch (GetInt(Option::MyDefaultFolderType)) {
    case 0:
        return ShellFolder(CSIDL_DESKTOPDIRECTORY);
    case 1:
        return ShellFolder(CSIDL_PERSONAL);
    case 2:
        return ShellFolder(CSIDL_MYPICTURES);
    case 3: {
        // An archive opened from a download or mail attachment sits in a
        // folder that is emptied behind the user's back.
        Mediator* mediator = Mediator::GetInstance();
        // Without a mediator the system folders are queried on the spot.
        const bool temporary = mediator ? mediator->IsInTemporaryFolder(archivePath)
                                        : SystemFolders::Query().HoldsTemporaryPath(archivePath);
        if (temporary)
            return ShellFolder(CSIDL_PERSONAL);
        const size_t separator = archivePath.find_last_of(L'\\');
        // The backslash is kept: "C:\Work\a.zip" has its last one at index 7, and the first 8
        // characters give "C:\Work\". For an archive in a drive's root this yields "C:\" and not
        // "C:", which would mean the current folder of that drive. A bare file name gives empty
        // text.
        return separator == std::wstring::npos ? std::wstring() : archivePath.substr(0, separator + 1);
    }
    case 4:
        return GetString(Option::MyDefaultFolder);
    default:
        // An unknown folder type gives empty text, so callers have to be ready for no folder at
        // all.
        return {};
    }
}

std::uint32_t EnvironmentStorage::GetColumnChanged(std::size_t column) const
{
    // A column outside the array reads as 0, and SetColumnChanged ignores it.
    return column < columnChanges_.size() ? columnChanges_[column] : 0;
}

void EnvironmentStorage::SetColumnChanged(std::size_t column, std::uint32_t changed)
{
    if (column < columnChanges_.size())
        columnChanges_[column] = changed;
}

int LoadEnvironmentFromRegistry(EnvironmentStorage& storage)
{
    Base::RegistryHelper key;
    // When the key cannot be opened the storage stays as it was, and the answer is 1 as well, so
    // the result does not tell the two cases apart.
    if (!key.Open(kConfigKey, true))
        return 1;
    // No reset is needed beforehand: ReadOption itself falls back to the default for a value that
    // is missing.
    for (std::uint32_t id = 0; id < kOptionCount; ++id)
        storage.ReadOption(key, id);
    return 1;
}
