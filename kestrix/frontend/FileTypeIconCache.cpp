/*
 * Keeps two growing image lists of shell icons, large and small, in step with one map from
 * extension to image index. The constructor puts the folder icon in first; after that, each
 * extension asked for the first time adds one image to both lists. The map is the only record of
 * what a position holds, so an image added to one list must have a counterpart in the other. PNG
 * resources are found here too, by trying two modules in turn.
 */
#include "kestrix/frontend/FileTypeIconCache.h"

#include "kestrix/frontend/SafeFolder.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>
#include <cwchar>
#include <vector>

namespace {

constexpr UINT kImageListFlags = ILC_COLOR32 | ILC_MASK;

std::wstring GetSystemFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const UINT length = ::GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0)
            return std::wstring();
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        // A result that does not fit is the size needed, not an error, so the call is repeated
        // with MAX_PATH characters more until the text fits.
        buffer.resize(buffer.size() + MAX_PATH);
    }
}

} // namespace

FileTypeIconCache& FileTypeIconCache::Instance()
{
    static FileTypeIconCache cache;
    return cache;
}

FileTypeIconCache::FileTypeIconCache()
{
    large_.Create(::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), kImageListFlags, 4, 4);
    small_.Create(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), kImageListFlags, 4, 4);

    // Image 0 of both lists: the icon of a real folder.
    const std::wstring folder = GetSystemFolder();
    SHFILEINFOW info {};
    ::SHGetFileInfoW(folder.c_str(), 0, &info, sizeof(info), SHGFI_ICON);
    large_.Add(info.hIcon);
    if (info.hIcon)
        ::DestroyIcon(info.hIcon);
    // Cleared so that a failed second call leaves a null icon, not the handle destroyed just
    // above.
    info = {};
    ::SHGetFileInfoW(folder.c_str(), 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON);
    small_.Add(info.hIcon);
    if (info.hIcon)
        ::DestroyIcon(info.hIcon);
}

int FileTypeIconCache::GetIconIndex(const std::wstring& extension)
{
    const auto found = indexes_.find(extension);
    if (found != indexes_.end())
        return found->second;

    HICON large = nullptr;
    HICON small = nullptr;
    GetFileTypeIcons(extension, &large, &small);
    // Added even when the shell gave no icon, so that both lists keep the
    // indexes of the map.
    if (small_.Add(small) < 0)
        ImageList_SetImageCount(small_, static_cast<UINT>(small_.GetImageCount() + 1));
    if (large_.Add(large) < 0)
        ImageList_SetImageCount(large_, static_cast<UINT>(large_.GetImageCount() + 1));
    // The image lists hold copies, so both icons still belong to this function.
    if (small)
        ::DestroyIcon(small);
    if (large)
        ::DestroyIcon(large);
    // Image 0 is the folder: with the map still empty the first extension gets 0 + 1 = 1, the next
    // one 2. Counted before the insertion, which raises the size.
    const int index = static_cast<int>(indexes_.size()) + 1;
    indexes_.emplace(extension, index);
    return index;
}

std::shared_ptr<Gdiplus::Bitmap> LoadInterfacePng(UINT id)
{
    std::shared_ptr<Gdiplus::Bitmap> picture = LoadPngResource(id, AfxGetResourceHandle());
    // Skipped when both handles name the same module, where a second search would find nothing
    // new.
    if (!picture && AfxGetResourceHandle() != AfxGetInstanceHandle())
        picture = LoadPngResource(id, AfxGetInstanceHandle());
    return picture;
}
