#pragma once
// File Explorer's selection turned into paths, a common base folder and the
// tests the commands' visibility rules are made of. Every function takes a
// possibly null item or item array and treats a failing shell call as "no".

#include <windows.h>
#include <shobjidl.h>

#include <string>
#include <string_view>
#include <vector>

namespace Vorlick {

// The extensions File Explorer offers extraction for, and those Kestrix
// extracts by itself. An extension matches only a whole item between bars;
// the empty items are group separators and match nothing.
inline constexpr wchar_t kArchiveExtensions[] =
    L"|.mkt|.arc|.arj|.b64|.bh|.bhx|.bz|.bz2|.cab|.kob||.enc|.gz|.ha|.hqx|.ice|.jar|.lha|.lzh|.mim|.pak||.rar|.tar|"
    L".tbz|.tbz2|.tgz|.uu|.uue|.xxe|.z|.zip|.zipx||.zoo|.ear|.war|.7z|.001|.xz|.iso|.bin|.lcd|.img|.nrg|.apk|";
inline constexpr wchar_t kFastExtractExtensions[] =
    L"|.zip|.rar|.7z|.tar|.kob||.gz|.tgz||.bz2|.tbz2|.tbz||.jar|.apk||.arj|.lzh|.lha|.z||.cab|.iso|";

// Whether the lower-case form of `extension` is one of the bar-separated
// items of `list`.
bool IsInExtensionList(std::wstring_view extension, std::wstring_view list);

// The item's SIGDN_FILESYSPATH path; false when it has none.
bool GetItemPath(IShellItem* item, std::wstring& path);
// Whether the item is a plain folder (SFGAO_FOLDER without SFGAO_STREAM); false
// also when its attributes cannot be read.
bool IsPlainFolder(IShellItem* item);

std::vector<std::wstring> GetSelectionPaths(IShellItemArray* items);
// The folder that holds the selected paths, without a final backslash
// ("C:\data", or "C:" for files at the root of drive C); empty when none.
std::wstring GetCommonBaseFolder(IShellItemArray* items);
std::wstring GetItemBaseName(IShellItem* item);
std::wstring GetItemExtension(IShellItem* item);
// The number of items; false for null items or a failing count.
bool GetItemCount(IShellItemArray* items, DWORD& count);

bool IsArchiveItem(IShellItem* item);
bool AreAllArchives(IShellItemArray* items);
bool AreAllFastExtractable(IShellItemArray* items);
bool AreAllFolders(IShellItemArray* items);

} // namespace Vorlick
