/*
 * Turns the flat item list of an archive handler into a tree of folders and files. AddItem reads
 * an item's path and folder flag, replaces characters a file name cannot hold, finds or creates
 * the node and then has it read its remaining properties. Each folder holds its children in maps
 * keyed by a single path component, while a node's name carries the path leading to it. The tree
 * methods report through the thread's last error, so a null result with code 0 differs from one
 * with an error code.
 */
#include "kestrix/engine/ItemTree.h"

#include "kestrix/engine/EngineInterfaces.h"

namespace NKestrix {

namespace {

constexpr HRESULT kWrongType = HRESULT(0x8007000D); // ERROR_INVALID_DATA as an HRESULT

// Item properties read for the tree beyond the ones the engine header names.
constexpr PROPID kpidCTime = 10;
constexpr PROPID kpidATime = 11;
constexpr PROPID kpidCRC = 19;
constexpr PROPID kpidHostOS = 23;
constexpr PROPID kpidOffset = 36;
constexpr PROPID kpidVolumeIndex = 80;

// Owns one PROPVARIANT. Clearing it frees a string the handler returned, and copying is barred
// because two copies would free the same string. The readers below use a new one for each request,
// so no value is overwritten before it is freed.
struct Property {
    PROPVARIANT value;
    Property() { ::PropVariantInit(&value); }
    ~Property() { ::PropVariantClear(&value); }
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;
};

// The property when the handler answers it without error and with `type`.
bool ReadTyped(SevenZip::IInArchive* handler, std::uint32_t index, PROPID id, VARTYPE type, Property& property)
{
    // The type must match exactly; nothing is converted. An answer of VT_UI4 where VT_UI8 is
    // wanted counts as no answer.
    return SUCCEEDED(handler->GetProperty(index, id, &property.value)) && property.value.vt == type;
}

std::wstring BstrText(BSTR text)
{
    // A null BSTR is a valid empty string. The stored length is used, so text after an embedded
    // null character is kept.
    return text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
}

// The characters a file name cannot hold, and the right-to-left override
// that disguises an extension, each become an underscore.
void ReplaceInvalidFileNameChars(std::wstring& text)
{
    // The backslash is left alone because the tree splits paths at it: "a:b\\c?.txt" becomes
    // "a_b\\c_.txt".
    for (wchar_t& c : text) {
        switch (c) {
        case L'<': case L'>': case L'"': case L'|': case L'?': case L'*': case L':': case L'\x202E':
            c = L'_';
            break;
        default:
            break;
        }
    }
}

// A size as VT_UI8, or else as VT_UI4 on a second read.
bool ReadSize(SevenZip::IInArchive* handler, std::uint32_t index, std::uint64_t& size)
{
    {
        Property property;
        if (SUCCEEDED(handler->GetProperty(index, SevenZip::kpidSize, &property.value)) &&
            property.value.vt == VT_UI8) {
            size = property.value.uhVal.QuadPart;
            return true;
        }
    }
    // The first answer has been cleared at the end of its block, so this request starts from an
    // empty value. If neither type matches, the size keeps its old value.
    Property property;
    if (SUCCEEDED(handler->GetProperty(index, SevenZip::kpidSize, &property.value)) && property.value.vt == VT_UI4) {
        size = property.value.ulVal;
        return true;
    }
    return false;
}

} // namespace

// Missing or wrongly typed properties are skipped, and their fields keep what they held before.
// The index is stored even when there is no handler to ask.
void CZipItemInfo::ReadProperties(SevenZip::IInArchive* handler, std::uint32_t index, CShellItemInfo& shell)
{
    itemIndex = index;
    if (!handler)
        return;
    ReadSize(handler, index, shell.size);
    {
        Property p;
        if (ReadTyped(handler, index, SevenZip::kpidAttrib, VT_UI4, p))
            shell.attributes = p.value.ulVal;
    }
    const struct {
        PROPID id;
        FILETIME* field;
    } times[] = {{kpidCTime, &shell.creationTime}, {kpidATime, &shell.lastAccessTime},
                 {SevenZip::kpidMTime, &shell.modificationTime}};
    for (const auto& time : times) {
        Property p;
        if (ReadTyped(handler, index, time.id, VT_FILETIME, p))
            *time.field = p.value.filetime;
    }
    {
        Property p;
        if (ReadTyped(handler, index, SevenZip::kpidComment, VT_BSTR, p))
            comment = BstrText(p.value.bstrVal);
    }
    {
        // Unlike the other fields, the flags start again from zero, so a second read cannot leave
        // an old encrypted mark behind.
        flags = 0;
        Property p;
        if (ReadTyped(handler, index, SevenZip::kpidEncrypted, VT_BOOL, p) && p.value.boolVal != VARIANT_FALSE)
            flags |= kEncrypted;
    }
    {
        Property p;
        if (ReadTyped(handler, index, SevenZip::kpidPackSize, VT_UI8, p))
            packedSize = p.value.uhVal.QuadPart;
    }
    {
        Property p;
        if (ReadTyped(handler, index, kpidCRC, VT_UI4, p))
            crc = p.value.ulVal;
    }
    {
        Property p;
        if (ReadTyped(handler, index, kpidVolumeIndex, VT_UI4, p))
            volumeIndex = p.value.ulVal;
    }
    {
        Property p;
        if (ReadTyped(handler, index, kpidOffset, VT_UI8, p))
            offset = p.value.uhVal.QuadPart;
    }
    {
        Property p;
        if (ReadTyped(handler, index, kpidHostOS, VT_BSTR, p))
            hostSystem = BstrText(p.value.bstrVal);
    }
}

CZipItemFolder::CZipItemFolder(std::wstring folderName) : CZipItem(std::move(folderName))
{
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
}

// Nothing is added to the tree until both the path and the folder flag have been read. A second
// item with the same path and kind gets the existing node, whose properties are then read again.
std::shared_ptr<CZipItem> CZipItemFolder::AddItem(SevenZip::IInArchive* handler, std::uint32_t index)
{
    if (!handler) {
        ::SetLastError(DWORD(E_INVALIDARG));
        return nullptr;
    }
    std::wstring path;
    {
        Property p;
        const HRESULT result = handler->GetProperty(index, SevenZip::kpidPath, &p.value);
        if (FAILED(result) || p.value.vt != VT_BSTR) {
            ::SetLastError(DWORD(kWrongType));
            return nullptr;
        }
        path = BstrText(p.value.bstrVal);
    }
    ReplaceInvalidFileNameChars(path);

    bool isFolder = false;
    {
        // An empty answer means a file. A failed request or any type other than VT_BOOL rejects
        // the item, since its kind would be unknown.
        Property p;
        const HRESULT result = handler->GetProperty(index, SevenZip::kpidIsDir, &p.value);
        if (FAILED(result) || (p.value.vt != VT_EMPTY && p.value.vt != VT_BOOL)) {
            ::SetLastError(DWORD(kWrongType));
            return nullptr;
        }
        isFolder = p.value.vt == VT_BOOL && p.value.boolVal != VARIANT_FALSE;
    }

    std::shared_ptr<CZipItem> node;
    if (isFolder)
        node = GetOrCreateFolder(path);
    else
        node = AddFile(path);
    if (!node)
        return nullptr; // the last error is that of the call above
    // This also completes folders made earlier on behalf of their contents: if "docs\\a.txt" comes
    // before "docs", the later item fills the node that already exists.
    node->ReadProperties(handler, index);
    ::SetLastError(0);
    return node;
}

// Walks the path one component at a time, creating what is lacking. On an unnamed root, "a\\b"
// first makes "a" and then, inside it, a child with key "b" and name "a\\b".
std::shared_ptr<CZipItemFolder> CZipItemFolder::GetOrCreateFolder(const std::wstring& path)
{
    CZipItemFolder* folder = this;
    std::wstring rest = path;
    for (;;) {
        // Reached for an empty path, and for one ending in a backslash after its folders have been
        // walked; those folders stay in the tree.
        if (rest.empty()) {
            ::SetLastError(0);
            return nullptr;
        }
        const std::size_t split = rest.find(L'\\');
        const std::wstring first = rest.substr(0, split);
        // A component already used by a file cannot also become a folder.
        if (folder->files_.count(first)) {
            ::SetLastError(ERROR_ALREADY_EXISTS);
            return nullptr;
        }
        auto found = folder->folders_.find(first);
        if (found == folder->folders_.end()) {
            std::wstring childName = folder->name.empty() ? first : folder->name + L"\\" + first;
            found = folder->folders_.emplace(first, std::make_shared<CZipItemFolder>(std::move(childName))).first;
        }
        if (split == std::wstring::npos) {
            ::SetLastError(0);
            return found->second;
        }
        // Drops the component and its backslash. The last component has returned above, so the
        // split is a real position here.
        rest.erase(0, split + 1);
        folder = found->second.get();
    }
}

// For "a\\b.txt" the folder "a" is found or created, the key in it is "b.txt", and the new node is
// named with the whole path. A file already there is returned unchanged.
std::shared_ptr<CZipItem> CZipItemFolder::AddFile(const std::wstring& path)
{
    if (path.empty()) {
        ::SetLastError(0);
        return nullptr;
    }
    CZipItemFolder* target = this;
    std::shared_ptr<CZipItemFolder> holder;
    const std::size_t split = path.rfind(L'\\');
    if (split != std::wstring::npos) {
        holder = GetOrCreateFolder(path.substr(0, split));
        if (!holder)
            return nullptr; // with that call's code
        target = holder.get();
    }
    const std::wstring key = split == std::wstring::npos ? path : path.substr(split + 1);
    auto found = target->files_.find(key);
    if (found == target->files_.end())
        found = target->files_.emplace(key, std::make_shared<CZipItem>(path)).first;
    ::SetLastError(0);
    return found->second;
}

// Follows the path as GetOrCreateFolder does but creates nothing. A missing component gives null
// with the last error at 0.
std::shared_ptr<CZipItemFolder> CZipItemFolder::FindFolder(const std::wstring& path) const
{
    ::SetLastError(0);
    const CZipItemFolder* folder = this;
    std::wstring rest = path;
    for (;;) {
        const std::size_t split = rest.find(L'\\');
        const auto found = folder->folders_.find(rest.substr(0, split));
        if (found == folder->folders_.end())
            return nullptr;
        if (split == std::wstring::npos)
            return found->second;
        rest.erase(0, split + 1);
        folder = found->second.get();
    }
}

} // namespace NKestrix
