/*
 * Works out where a new archive goes and what it is called, from the shell selection and an
 * extension. MakeUniqueTargetPath starts from MakeArchivePath's answer and then avoids existing
 * names. CompactArchiveName is separate: it shortens a name to a length and touches no files. Path
 * problems come back as an empty string, while the two extension functions are noexcept and fall
 * back to ZIP.
 */
#include "vorlick/ArchiveNames.h"

#include "vorlick/FormatText.h"
#include "vorlick/PathFunctions.h"
#include "vorlick/RegInfo.h"
#include "vorlick/Selection.h"

#include "compat/wrl/ComTemplates.h"

#include <shlwapi.h>

#include <vector>

namespace Vorlick {

std::wstring GetDefaultExtension() noexcept
{
    DWORD format = 0;
    try {
        format = GetConfigDword(L"DefaultArchiveFormat");
    } catch (...) {
        format = 0;
    }
    // MKT (2) and LZH (3) are read-only formats: a "Compress to x.mkt" would
    // fail, so their setting names ZIP archives.
    switch (format) {
    case 1:
        return L"kob";
    default:
        return L"zip";
    }
}

std::wstring GetLastUsedExtension() noexcept
{
    try {
        return GetLastCompressFormat();
    } catch (...) {
        return L"zip";
    }
}

std::wstring MakeArchivePath(IShellItemArray* items, const std::wstring& extension)
{
    DWORD count = 0;
    if (!GetItemCount(items, count) || count == 0)
        return {};
    std::wstring result;
    if (count == 1) {
        Wrl::ComPtr<IShellItem> item;
        std::wstring path;
        SFGAOF attributes = 0;
        if (FAILED(items->GetItemAt(0, item.ReleaseAndGetAddressOf())) || !GetItemPath(item.Get(), path) ||
            FAILED(item->GetAttributes(SFGAO_FOLDER | SFGAO_STREAM, &attributes)))
            return {};
        // The shell reports a ZIP file as a folder and a stream at once, so the stream flag tells
        // a real directory from an archive file. A directory keeps its whole path: C:\Data\v1.2
        // with "zip" gives C:\Data\v1.2.zip.
        if ((attributes & SFGAO_FOLDER) && !(attributes & SFGAO_STREAM)) {
            FormatText(result, L"%s.%s", path.c_str(), extension.c_str());
            return result;
        }
        std::wstring folder;
        std::wstring baseName;
        if (!GetParentFolder(path.c_str(), true, folder) || !GetBaseName(path.c_str(), true, baseName))
            return {};
        FormatText(result, L"%s\\%s.%s", folder.c_str(), baseName.c_str(), extension.c_str());
        return result;
    }
    // Without a common folder there is nowhere to put the archive.
    const std::wstring common = GetCommonBaseFolder(items);
    std::wstring folderName;
    if (common.empty() || !GetBaseName(common.c_str(), false, folderName))
        return {};
    // A common folder C:\Data with "zip" gives C:\Data\Data.zip.
    FormatText(result, L"%s\\%s.%s", common.c_str(), folderName.c_str(), extension.c_str());
    return result;
}

std::wstring MakeUniqueTargetPath(IShellItemArray* items, const std::wstring& extension)
{
    const std::wstring path = MakeArchivePath(items, extension);
    std::wstring unique;
    if (MakeUniqueFileName(path.c_str(), unique) == -1)
        return path;
    return unique;
}

std::wstring CompactArchiveName(const std::wstring& name, int limit, const std::wstring& extension)
{
    // The extra 1 is the dot.
    const int reserved = static_cast<int>(extension.size()) + 1;
    std::wstring result;
    if (reserved < limit) {
        const int room = limit - reserved;
        std::vector<wchar_t> buffer(static_cast<size_t>(room) + 1, L'\0');
        // The count passed includes the terminator. With limit 20 and "zip", reserved is 4 and
        // room 16, so the name gets at most 15 characters and the result 19.
        if (!::PathCompactPathExW(buffer.data(), name.c_str(), static_cast<UINT>(room), 0))
            return {};
        FormatText(result, L"%s.%s", buffer.data(), extension.c_str());
        return result;
    }
    FormatText(result, L"%s.%s", name.c_str(), extension.c_str());
    return result;
}

} // namespace Vorlick
