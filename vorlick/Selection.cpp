/*
 * Turns a shell selection into file-system paths and answers yes-or-no questions about it. The
 * array-wide tests hand a check for one item to AllItems, which fetches the items in order and
 * stops at the first that fails. The archive checks get the item's path, take its extension and
 * look that up in a bar-separated list. Collecting paths skips an item without a path, while the
 * array-wide tests turn false on an item that cannot be fetched.
 */
#include "vorlick/Selection.h"

#include "vorlick/PathFunctions.h"

#include "compat/wrl/ComTemplates.h"

#include <cwctype>

namespace Vorlick {

namespace {

std::wstring ToLower(std::wstring_view text)
{
    std::wstring lower(text);
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(c));
    return lower;
}

// IShellItem::GetAttributes answers S_FALSE when the item lacks one of the requested bits. A
// comparison with S_OK would therefore reject a plain folder, which has no SFGAO_STREAM.
bool GetAttributes(IShellItem* item, SFGAOF& attributes)
{
    attributes = 0;
    return item && SUCCEEDED(item->GetAttributes(SFGAO_FOLDER | SFGAO_STREAM, &attributes));
}

bool IsPlainFolderAttributes(SFGAOF attributes)
{
    return (attributes & SFGAO_FOLDER) && !(attributes & SFGAO_STREAM);
}

// Applies `test` to every item in order and stops at the first that fails;
// an empty array gives `whenEmpty`.
template <typename Test>
bool AllItems(IShellItemArray* items, bool whenEmpty, Test test)
{
    DWORD count = 0;
    // A null array or a failing count gives false even when `whenEmpty` is true.
    if (!GetItemCount(items, count))
        return false;
    if (count == 0)
        return whenEmpty;
    for (DWORD index = 0; index < count; ++index) {
        Wrl::ComPtr<IShellItem> item;
        if (FAILED(items->GetItemAt(index, item.ReleaseAndGetAddressOf())) || !item)
            return false;
        if (!test(item.Get()))
            return false;
    }
    return true;
}

} // namespace

bool IsInExtensionList(std::wstring_view extension, std::wstring_view list)
{
    // An empty extension would become "||" below and be found at the group separators of the
    // lists.
    if (extension.empty())
        return false;
    // Bars on both sides make the match cover a whole item: ".Z" becomes "|.z|", which is not
    // found inside "|.zip|".
    const std::wstring item = L"|" + ToLower(extension) + L"|";
    return list.find(item) != std::wstring_view::npos;
}

bool GetItemCount(IShellItemArray* items, DWORD& count)
{
    count = 0;
    return items && SUCCEEDED(items->GetCount(&count));
}

bool GetItemPath(IShellItem* item, std::wstring& path)
{
    if (!item)
        return false;
    wchar_t* name = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || !name)
        return false;
    // The caller owns the name the shell allocated, so it is copied before it is freed.
    path = name;
    ::CoTaskMemFree(name);
    return true;
}

bool IsPlainFolder(IShellItem* item)
{
    SFGAOF attributes = 0;
    return GetAttributes(item, attributes) && IsPlainFolderAttributes(attributes);
}

std::vector<std::wstring> GetSelectionPaths(IShellItemArray* items)
{
    std::vector<std::wstring> paths;
    DWORD count = 0;
    if (!GetItemCount(items, count))
        return paths;
    // Items without a path are left out, so positions in the result need not match positions in
    // the array.
    for (DWORD index = 0; index < count; ++index) {
        Wrl::ComPtr<IShellItem> item;
        std::wstring path;
        if (SUCCEEDED(items->GetItemAt(index, item.ReleaseAndGetAddressOf())) && GetItemPath(item.Get(), path))
            paths.push_back(std::move(path));
    }
    return paths;
}

std::wstring GetCommonBaseFolder(IShellItemArray* items)
{
    const std::vector<std::wstring> paths = GetSelectionPaths(items);
    std::wstring result;
    if (paths.size() == 1) {
        GetParentFolder(paths[0].c_str(), false, result);
        return result;
    }
    for (size_t index = 0; index < paths.size();) {
        if (result.empty()) {
            // A fresh start needs a partner for the current path.
            if (index + 1 >= paths.size())
                break;
            if (!GetCommonParentFolder(paths[index].c_str(), paths[index + 1].c_str(), result))
                result.clear();
            // Two paths went into the starting folder, so both are passed over; each later path is
            // then weighed singly.
            index += 2;
            continue;
        }
        if (!IsInFolder(paths[index], result)) {
            std::wstring wider;
            if (GetCommonParentFolder(result.c_str(), paths[index].c_str(), wider))
                result = wider;
        }
        ++index;
    }
    return result;
}

std::wstring GetItemBaseName(IShellItem* item)
{
    std::wstring path;
    std::wstring name;
    if (!GetItemPath(item, path) || !GetBaseName(path.c_str(), true, name))
        return {};
    return name;
}

std::wstring GetItemExtension(IShellItem* item)
{
    std::wstring path;
    std::wstring extension;
    if (!GetItemPath(item, path) || !GetExtension(path.c_str(), extension))
        return {};
    return extension;
}

bool IsArchiveItem(IShellItem* item)
{
    SFGAOF attributes = 0;
    // A ZIP file that the shell also shows as a folder has both attributes.
    if (!GetAttributes(item, attributes) || IsPlainFolderAttributes(attributes))
        return false;
    std::wstring path;
    std::wstring extension;
    if (!GetItemPath(item, path) || !GetExtension(path.c_str(), extension))
        return false;
    return IsInExtensionList(extension, kArchiveExtensions);
}

bool AreAllArchives(IShellItemArray* items)
{
    return AllItems(items, false, [](IShellItem* item) { return IsArchiveItem(item); });
}

bool AreAllFastExtractable(IShellItemArray* items)
{
    // Goes by the extension alone, without the folder test of IsArchiveItem.
    return AllItems(items, false, [](IShellItem* item) {
        std::wstring path;
        std::wstring extension;
        return GetItemPath(item, path) && GetExtension(path.c_str(), extension) &&
            IsInExtensionList(extension, kFastExtractExtensions);
    });
}

bool AreAllFolders(IShellItemArray* items)
{
    // An empty array counts as all folders here, while the two archive tests answer false for it.
    return AllItems(items, true, [](IShellItem* item) { return IsPlainFolder(item); });
}

} // namespace Vorlick
