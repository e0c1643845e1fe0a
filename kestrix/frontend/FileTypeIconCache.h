#pragma once
// Pictures for Kestrix's windows, all used on the UI thread: the shell icons of
// file types in two image lists that list and tree controls share, the shell's
// thumbnails of files as GDI+ bitmaps, and PNG resources as GDI+ bitmaps.
#include "compat/afx/Afx.h"
#include "platform/PngResource.h"
#include "platform/ShellThumbnails.h"

#include <objidl.h>
#include <gdiplus.h>

#include <map>
#include <memory>
#include <string>

// One small and one large icon per extension, at the same index of both lists;
// index 0 of both is the folder icon.
class FileTypeIconCache {
public:
    // Made on the first call, destroyed when the process ends.
    static FileTypeIconCache& Instance();

    // The index for an extension given with its dot ("" for names without
    // one). Compared exactly: ".TXT" and ".txt" are two entries. Never fails.
    int GetIconIndex(const std::wstring& extension);

    HIMAGELIST GetSmallImageList() const { return small_.GetSafeHandle(); }
    HIMAGELIST GetLargeImageList() const { return large_.GetSafeHandle(); }
    size_t CachedExtensionCount() const { return indexes_.size(); }

    FileTypeIconCache(const FileTypeIconCache&) = delete;
    FileTypeIconCache& operator=(const FileTypeIconCache&) = delete;

private:
    FileTypeIconCache();

    CImageList large_;
    CImageList small_;
    std::map<std::wstring, int> indexes_;
};

// The PNG resource of the id from the interface language's resources, or from
// the program's own when that library lacks it; null when neither has it.
std::shared_ptr<Gdiplus::Bitmap> LoadInterfacePng(UINT id);
