/*
 * Collects the facts of a file by its path without opening it. A directory search supplies
 * attributes, times and size, then the shell supplies the type name and icon indexes. The fields
 * are cleared first and filled only after both required calls succeed, so a failed Extract leaves
 * no mix of old and new values.
 */
#include "platform/FileInfoExtracter.h"

#include "platform/FileAttributes.h"
#include "platform/FolderHelpers.h"
#include "platform/FileTime.h"
#include "platform/UniqueHandle.h"
#include "platform/WinErrorMap.h"

#include <windows.h>
#include <shellapi.h>

namespace Base::FileSys {
namespace {

// The file-facts record carries nine of the twelve bits: offline, reparse
// point and virtual are left to the file stream.
std::uint32_t FactAttributes(DWORD windows) noexcept
{
    // The mask is applied to the Windows bits, before translation.
    constexpr DWORD kCarried = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_COMPRESSED |
                               FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NORMAL |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_DIRECTORY;
    return FromWindowsAttributes(windows & kCarried);
}

} // namespace

void WinFileInfoExtracterImpl::Clear()
{
    size_ = 0;
    typeName_.clear();
    attributes_ = 0;
    openIcon_ = smallIcon_ = normalIcon_ = 0;
    creationTime_ = lastAccessTime_ = lastWriteTime_ = 0;
}

ResultWord WinFileInfoExtracterImpl::Extract(const wchar_t* path)
{
    Clear();
    if (path == nullptr)
        return Result::BadArgument;

    WIN32_FIND_DATAW found{};
    {
        // The inner scope closes the search handle before the shell is asked. On failure the error
        // is read before the handle's destructor runs.
        UniqueFindHandle search(::FindFirstFileW(LongPathForm(path).c_str(), &found));
        if (!search)
            return Win32ErrorToResult(::GetLastError());
    }

    // With SHGFI_USEFILEATTRIBUTES the shell goes by the path's text and the attributes passed in,
    // not by the file itself.
    SHFILEINFOW shell{};
    if (::SHGetFileInfoW(path, found.dwFileAttributes, &shell, sizeof shell,
                         SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON) == 0)
        return Win32ErrorToResult(::GetLastError());

    attributes_ = FactAttributes(found.dwFileAttributes);
    creationTime_ = FileTimeToSeconds(found.ftCreationTime);
    lastAccessTime_ = FileTimeToSeconds(found.ftLastAccessTime);
    lastWriteTime_ = FileTimeToSeconds(found.ftLastWriteTime);
    size_ = (std::uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    typeName_ = shell.szTypeName;
    smallIcon_ = shell.iIcon;

    SHFILEINFOW icon{};
    // The two larger icons are optional: if either query fails, its index stays 0 and the result
    // is still Success.
    if (::SHGetFileInfoW(path, found.dwFileAttributes, &icon, sizeof icon, SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES))
        normalIcon_ = icon.iIcon;
    icon = SHFILEINFOW{};
    if (::SHGetFileInfoW(path, found.dwFileAttributes, &icon, sizeof icon,
                         SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_OPENICON))
        openIcon_ = icon.iIcon;
    return Result::Success;
}

} // namespace Base::FileSys
