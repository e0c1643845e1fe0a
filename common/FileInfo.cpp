#include "common/FileInfo.h"

#include "platform/Checksum.h"
#include "platform/TextFunctions.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace Common::Helper {

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Names that Windows opens as a device in any folder, with or without an
// extension ("NUL.txt" is the null device on most systems still in use).
bool IsDeviceName(std::wstring_view component)
{
    static constexpr const wchar_t* kDevices[] = {
        L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$",
        L"COM0", L"COM1", L"COM2", L"COM3", L"COM4", L"COM5", L"COM6", L"COM7", L"COM8", L"COM9",
        L"COM\u00B9", L"COM\u00B2", L"COM\u00B3",
        L"LPT0", L"LPT1", L"LPT2", L"LPT3", L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8", L"LPT9",
        L"LPT\u00B9", L"LPT\u00B2", L"LPT\u00B3",
    };
    std::wstring_view stem = component.substr(0, component.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.remove_suffix(1);
    if (stem.empty() || stem.size() > 7)
        return false;
    for (const wchar_t* device : kDevices) {
        if (CompareStringOrdinal(stem.data(), static_cast<int>(stem.size()), device, -1, TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

// A component of dots and blanks only, with two dots or more, is read by
// Windows as the parent folder once it strips the trailing dots and blanks.
bool IsDotsComponent(std::wstring_view component)
{
    std::size_t dots = 0;
    for (wchar_t c : component) {
        if (c == L'.')
            ++dots;
        else if (c != L' ')
            return false;
    }
    return dots >= 2;
}

bool IsUnsafeNameCharacter(wchar_t c)
{
    switch (c) {
    case L':':
    case L'*':
    case L'?':
    case L'"':
    case L'<':
    case L'>':
    case L'|':
    case L'\u202E':
        return true;
    default:
        return c > 0 && c < 0x20;
    }
}

void NeutralizeComponent(std::wstring& component)
{
    if (IsDotsComponent(component)) {
        for (wchar_t& c : component) {
            if (c == L'.')
                c = L'_';
        }
        return;
    }
    if (IsDeviceName(component))
        component.insert(component.begin(), L'_');
}

BlockInfoList BlocksOf(const Property& entry)
{
    return BlockInfoList::FromArray(entry.GetPropertyArray(FileInfo::kBlockList));
}

}  // namespace

bool IsSafeEntryPath(const wchar_t* path)
{
    if (!path)
        return true;
    // The rules of MakeSafeEntryPath, read without building anything: no
    // component may be empty (a leading or doubled separator) but the one
    // after a trailing separator, no blank may touch a separator, and no
    // character or component may be one that it would change.
    const wchar_t* component = path;
    for (const wchar_t* at = path;; ++at) {
        const wchar_t c = *at;
        if (c == 0 || c == L'\\') {
            const std::wstring_view name(component, static_cast<std::size_t>(at - component));
            if (name.empty())
                return c == 0;
            const bool blankAfterSeparator = component != path && name.front() == L' ';
            const bool blankBeforeSeparator = c != 0 && name.back() == L' ';
            if (blankAfterSeparator || blankBeforeSeparator || IsDotsComponent(name) || IsDeviceName(name))
                return false;
            if (c == 0)
                return true;
            component = at + 1;
        } else if (c == L'/' || IsUnsafeNameCharacter(c)) {
            return false;
        }
    }
}

std::wstring MakeSafeEntryPath(const wchar_t* path)
{
    std::wstring text = path ? path : L"";

    // Separators, characters that would turn a name into a drive, a stream
    // or a reversed display, and the others Windows cannot hold in a name.
    for (wchar_t& c : text) {
        if (c == L'/')
            c = L'\\';
        else if (IsUnsafeNameCharacter(c))
            c = L'_';
    }

    // Blanks next to a separator go before any component is judged, so that
    // ".. \x" cannot slip past as a name and become ".." later.
    std::wstring trimmed;
    trimmed.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L' ') {
            std::size_t run = i;
            while (run < text.size() && text[run] == L' ')
                ++run;
            const bool afterSeparator = i > 0 && text[i - 1] == L'\\';
            const bool beforeSeparator = run < text.size() && text[run] == L'\\';
            if (!afterSeparator && !beforeSeparator)
                trimmed.append(text, i, run - i);
            i = run - 1;
            continue;
        }
        trimmed.push_back(text[i]);
    }

    // Components: empty ones (leading, doubled separators) are dropped, so the
    // result is always relative; a trailing separator still marks a folder.
    std::wstring result;
    result.reserve(trimmed.size() + 2);
    std::size_t start = 0;
    while (start < trimmed.size()) {
        std::size_t end = trimmed.find(L'\\', start);
        if (end == std::wstring::npos)
            end = trimmed.size();
        if (end > start) {
            std::wstring component = trimmed.substr(start, end - start);
            NeutralizeComponent(component);
            if (!result.empty())
                result.push_back(L'\\');
            result += component;
        }
        start = end + 1;
    }
    if (!result.empty() && !trimmed.empty() && trimmed.back() == L'\\')
        result.push_back(L'\\');
    return result;
}

// --- BlockInfo ----------------------------------------------------------------

BlockInfo BlockInfo::FromProperty(const Property& record)
{
    BlockInfo block;
    block.Attach(record.GetRaw());
    return block;
}

void BlockInfo::InitDefaults()
{
    Property formatRecord;
    formatRecord.Create();
    SetProperty(kFormatRecord, formatRecord);
}

BlockInfoList BlockInfoList::FromArray(const PropertyArray& array)
{
    BlockInfoList list;
    list.Attach(array.GetRaw());
    return list;
}

BlockInfo BlockInfoList::GetAt(uint32_t index) const
{
    return BlockInfo::FromProperty(GetItem(index));
}

// --- FileInfo -----------------------------------------------------------------

FileInfo FileInfo::FromProperty(const Property& record)
{
    FileInfo entry;
    entry.Attach(record.GetRaw());
    return entry;
}

void FileInfo::InitDefaults()
{
    Property coderOptions;
    coderOptions.Create();
    SetProperty(kCoderOptions, coderOptions);
    PropertyArray blocks;
    blocks.Create();
    SetPropertyArray(kBlockList, blocks);
}

uint32_t FileInfo::SetPath(const wchar_t* path)
{
    // Most names are safe as given: they are stored without a copy.
    if (path && IsSafeEntryPath(path))
        return SetString(kPath, path);
    const std::wstring safe = MakeSafeEntryPath(path);
    return SetString(kPath, safe.c_str());
}

uint32_t FileInfo::FixFolderFlag()
{
    const wchar_t* path = GetPath();
    if (!path || !*path)
        return 0;
    if (!IsSeparator(path[std::wcslen(path) - 1]))
        return 0;
    const uint32_t attributes = GetAttributes();
    if (attributes & kFolderAttribute)
        return 0;
    SetAttributes(attributes | kFolderAttribute);
    return 1;
}

const wchar_t* FileInfo::GetOutputName(uint32_t fallbackToPath) const
{
    const wchar_t* name = GetStringOrNull(kOutputName);
    if (!name && fallbackToPath)
        name = GetPath();
    return name;
}

uint32_t FileInfo::SetComment(const wchar_t* comment)
{
    const uint32_t result = SetString(kComment, comment);
    if (result & 1)
        SetUInt(kCommentLength, comment ? static_cast<uint32_t>(std::wcslen(comment)) : 0);
    return result;
}

namespace {

// The n bytes plus the zero byte that follows them in the stored value; the
// zero is written here rather than read past the caller's n bytes.
uint32_t StoreCryptBytes(Property& entry, uint32_t id, const uint8_t* bytes, uint32_t length)
{
    Common::Variant::PropertyValue value;
    const uint32_t result = value.Assign(length + 1, Common::Variant::kTypeBytes, nullptr);
    if (!(result & 1))
        return result;
    if (bytes && length)
        std::memcpy(const_cast<uint8_t*>(value.GetBlob()), bytes, length);
    return entry.SetValue(id, value);
}

}  // namespace

uint32_t FileInfo::SetCryptHeader(const uint8_t* bytes, uint32_t length)
{
    return StoreCryptBytes(*this, kCryptHeader, bytes, length);
}

uint32_t FileInfo::SetCryptTrailer(const uint8_t* bytes, uint32_t length)
{
    return StoreCryptBytes(*this, kCryptTrailer, bytes, length);
}

uint32_t FileInfo::GetCryptHeaderLength() const
{
    const uint32_t size = GetSize(kCryptHeader);
    return size ? size - 1 : 0;
}

uint32_t FileInfo::GetCryptTrailerLength() const
{
    const uint32_t size = GetSize(kCryptTrailer);
    return size ? size - 1 : 0;
}

BlockInfoList FileInfo::GetBlockList()
{
    Create();
    return BlocksOf(*this);
}

int64_t FileInfo::GetPackedSize() const
{
    const BlockInfoList blocks = BlocksOf(*this);
    int64_t total = 0;
    for (uint32_t i = 0, count = blocks.GetCount(); i < count; ++i)
        total += blocks.GetAt(i).GetPackedSize();
    return total;
}

int64_t FileInfo::GetOriginalSize() const
{
    const BlockInfoList blocks = BlocksOf(*this);
    int64_t total = 0;
    for (uint32_t i = 0, count = blocks.GetCount(); i < count; ++i)
        total += blocks.GetAt(i).GetOriginalSize();
    return total;
}

uint32_t FileInfo::GetCrc() const
{
    const BlockInfoList blocks = BlocksOf(*this);
    const uint32_t count = blocks.GetCount();
    if (count == 0)
        return 0;
    if (count == 1)
        return blocks.GetAt(0).GetChecksum();
    // Several blocks: the CRC-32 of their checksums, each as 4 bytes lowest first.
    uint32_t crc = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t checksum = blocks.GetAt(i).GetChecksum();
        const uint8_t bytes[4] = {
            static_cast<uint8_t>(checksum), static_cast<uint8_t>(checksum >> 8),
            static_cast<uint8_t>(checksum >> 16), static_cast<uint8_t>(checksum >> 24)};
        crc = Base::Crc32Update(crc, bytes, sizeof(bytes));
    }
    return crc;
}

int FileInfo::GetSavingPercent() const
{
    if (IsFolder())
        return 0;
    return Base::SavedPercent(static_cast<uint64_t>(GetPackedSize()), static_cast<uint64_t>(GetOriginalSize()));
}

int32_t FileInfo::GetFirstBlockVolume() const
{
    const BlockInfoList blocks = BlocksOf(*this);
    if (blocks.GetCount() == 0)
        return -1;
    return blocks.GetAt(0).GetVolume();
}

// --- FileInfoList -------------------------------------------------------------

FileInfoList FileInfoList::FromArray(const PropertyArray& array)
{
    FileInfoList list;
    list.Attach(array.GetRaw());
    return list;
}

FileInfo FileInfoList::GetAt(uint32_t index) const
{
    return FileInfo::FromProperty(GetItem(index));
}

FileInfo FileInfoList::GetAtCopy(uint32_t index) const
{
    FileInfo copy;
    const Property source = GetItem(index);
    if (!source.IsEmpty())
        copy.CopyFrom(source.GetRaw());
    return copy;
}

int32_t FileInfoList::FindByPath(const wchar_t* path) const
{
    if (!path)
        return -1;
    for (uint32_t i = 0, count = GetCount(); i < count; ++i) {
        const wchar_t* entryPath = GetItem(i).GetStringOrNull(FileInfo::kPath);
        if (entryPath && CompareStringOrdinal(entryPath, -1, path, -1, TRUE) == CSTR_EQUAL)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void FileInfoList::ClearMarks()
{
    for (uint32_t i = 0, count = GetCount(); i < count; ++i) {
        FileInfo entry = GetAt(i);
        if (!entry.IsEmpty())
            entry.SetMarks(0);
    }
}

}  // namespace Common::Helper
