#include "platform/FolderBitmap.h"

#include "platform/ProgramPaths.h"

#include <string>

namespace {

// Set on the UI thread at start-up, before any bitmap is loaded.
std::wstring g_bitmapFolder;

std::wstring ProgramFolder()
{
    if (!g_bitmapFolder.empty())
        return g_bitmapFolder;
    std::wstring path;
    GetModulePath(path);
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

} // namespace

void SetBitmapFolder(const std::wstring& folder)
{
    g_bitmapFolder = folder;
}

HBITMAP LoadFolderBitmap(const wchar_t* fileName)
{
    if (!fileName || !*fileName)
        return nullptr;
    std::wstring path = ProgramFolder();
    if (path.empty())
        return nullptr; // never a name relative to whatever the current folder is
    if (path.back() != L'\\')
        path.push_back(L'\\');
    path += fileName;
    return static_cast<HBITMAP>(
        ::LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
}
