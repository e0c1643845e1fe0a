/*
 * Builds and marks folders whose contents cannot be started, and wraps a few shell calls.
 * MakeSafeFolder finds a free name, creates the folder and hands it to ProtectSafeFolder, which
 * adds the access entry first and writes the desktop.ini only once that succeeded. The access-list
 * functions ask VolumeSupportsAcls before calling the platform code. Failure to protect is not
 * passed back to the caller of MakeSafeFolder.
 */
#include "kestrix/frontend/SafeFolder.h"

#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "platform/ProtectedFolder.h"
#include "platform/UniqueHandle.h"

#include <shellapi.h>

#include <vector>

bool VolumeSupportsAcls(const std::wstring& path)
{
    return SupportsPersistentAcls(path.c_str());
}

bool IsExecuteDeniedFolder(const std::wstring& folder, bool* inherited)
{
    if (!VolumeSupportsAcls(folder))
        return false;
    return IsProtectedFolder(folder.c_str(), inherited);
}

bool DenyExecuteOnFolder(const std::wstring& folder)
{
    if (!VolumeSupportsAcls(folder)) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return ProtectFolder(folder.c_str());
}

std::wstring BuildSafeFolderIniText(const std::wstring& infoTip, const std::wstring& iconModule)
{
    // The leading mark makes the file read as UTF-16, so a tip or path outside the ANSI code page
    // survives. WriteSafeFolderIni writes these characters out as they are.
    std::wstring text = L"\xFEFF\r\n[.ShellClassInfo]\r\nDirectoryClass=Mekto.ProtectedFolder\r\n";
    if (!infoTip.empty())
        text += L"InfoTip=" + infoTip + L"\r\n";
    // Explorer reads the last line without a line end.
    if (!iconModule.empty())
        text += L"IconResource=" + iconModule + L",-" + std::to_wstring(kSafeFolderIconResource);
    return text;
}

void WriteSafeFolderIni(const std::wstring& folder, const std::wstring& infoTip, const std::wstring& iconModule)
{
    const std::wstring text = BuildSafeFolderIniText(infoTip, iconModule);
    std::wstring base = folder;
    while (!base.empty() && base.back() == L'\\')
        base.pop_back();
    const std::wstring ini = base + L"\\desktop.ini";
    // A desktop.ini left hidden, system or read-only would refuse the delete.
    ::SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(ini.c_str());
    // CREATE_NEW fails if the old file could not be deleted; the old one then stays as it was and
    // the folder still becomes read-only below.
    Base::UniqueHandle file(::CreateFileW(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, nullptr));
    if (file) {
        DWORD written = 0;
        ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    }
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        ::SetFileAttributesW(folder.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

void ProtectSafeFolder(const std::wstring& folder, const std::wstring& programPath)
{
    bool inherited = false;
    // An inherited entry is not enough: the folder then still gets one of its own. Only an entry
    // of its own ends the work here, leaving its desktop.ini untouched.
    if (IsExecuteDeniedFolder(folder, &inherited) && !inherited)
        return;
    // The entry is the protection; the desktop.ini only tells Explorer about it,
    // so a folder that could not be protected is not dressed as one.
    if (!DenyExecuteOnFolder(folder))
        return;
    // "@module,-id" is the shell's form for a string resource, so Explorer loads the tip from the
    // program itself. The minus sign marks an identifier, not an index.
    const std::wstring tip = L"@" + programPath + L",-" + std::to_wstring(IDS_KX_SAFE_FOLDER_TIP);
    WriteSafeFolderIni(folder, tip, programPath);
}

bool MakeSafeFolder(const std::wstring& targetFolder, const std::wstring& baseName, const std::wstring& programPath,
                    std::wstring& folder)
{
    std::wstring target = targetFolder;
    while (!target.empty() && target.back() == L'\\')
        target.pop_back();
    const std::wstring first = target + L"\\" + LoadKestrixString(IDS_KX_SAFE_FOLDER_PREFIX) + baseName;
    folder = first;
    // A file of that name counts as taken too. With "docs" and "docs (2)" present, the loop ends
    // at "docs (3)"; the number is always added to `first`, so suffixes don't pile up.
    for (int number = 2; ::GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES; ++number)
        folder = first + L" (" + std::to_wstring(number) + L")";
    if (!CreateDirectoryRecursive(folder.c_str()))
        return false;
    // Protection may leave an error code behind, for instance on a volume without access lists, so
    // the last error is cleared: the folder exists and the answer is true.
    ProtectSafeFolder(folder, programPath);
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

HRESULT OpenFolderInExplorer(const std::wstring& path, HWND owner)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return S_FALSE;
    std::wstring folder = path;
    // The closing backslash keeps the shell from taking "C:\Tools" for "C:\Tools.exe" when both
    // exist.
    if (folder.empty() || folder.back() != L'\\')
        folder.push_back(L'\\');
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.hwnd = owner;
    info.lpVerb = L"explore";
    info.lpFile = folder.c_str();
    info.nShow = SW_SHOWDEFAULT;
    if (!::ShellExecuteExW(&info))
        return HRESULT_FROM_WIN32(::GetLastError());
    return S_OK;
}

bool DeleteToRecycleBin(const std::wstring& path)
{
    if (path.empty())
        return false;
    // The shell reads a list of names ended by an empty one, hence two terminators: "C:\a.txt"
    // takes 8 + 2 characters.
    std::vector<wchar_t> from(path.begin(), path.end());
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.data();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
    static_assert((FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI) == 0x654);
    return ::SHFileOperationW(&operation) == 0;
}

void GetFileTypeIcons(const std::wstring& extension, HICON* large, HICON* small)
{
    // No such file needs to exist: with SHGFI_USEFILEATTRIBUTES the shell goes by the extension
    // alone. A failed query stores a null icon.
    const std::wstring name = L"temp" + extension;
    if (large) {
        SHFILEINFOW info = {};
        ::SHGetFileInfoW(name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_ICON | SHGFI_USEFILEATTRIBUTES);
        *large = info.hIcon;
    }
    if (small) {
        SHFILEINFOW info = {};
        ::SHGetFileInfoW(name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                         SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
        *small = info.hIcon;
    }
}
