/*
 * Walks a folder for .dll files and keeps the full paths of those whose title matches a given list
 * of names. The finder does the enumeration, and each hit passes through two filters, extension
 * first and title second. A null folder or an empty name list gives an empty result, not an error.
 */
#include "common/ModuleFolder.h"

#include "platform/PathString.h"
#include "platform/TextFunctions.h"
#include "platform/WinFileFinderImpl.h"

#include <string_view>

namespace Common {

namespace {

// "*.dll" also matches longer extensions through short names; only a real
// .dll file is a module.
bool HasLibraryExtension(std::wstring_view fileName)
{
    const std::wstring_view suffix = L".dll";
    // The name must be longer than the suffix, so a file called just ".dll" is refused and the
    // subtraction cannot wrap.
    return fileName.size() > suffix.size() &&
           Base::EqualsNoCase(fileName.substr(fileName.size() - suffix.size()), suffix);
}

bool IsKnownTitle(const std::wstring& title, const wchar_t* const* moduleNames, std::uint32_t moduleNameCount)
{
    for (std::uint32_t i = 0; i < moduleNameCount; ++i) {
        if (Base::EqualsNoCase(title, moduleNames[i]))
            return true;
    }
    return false;
}

}  // namespace

std::vector<std::wstring> ListModuleLibraries(const wchar_t* folder, const wchar_t* const* moduleNames,
                                              std::uint32_t moduleNameCount)
{
    std::vector<std::wstring> libraries;
    if (!folder)
        return libraries;
    const std::wstring pattern = Base::PathWithBackslash(folder) + L"*.dll";
    Base::FileSys::WinFileFinderImpl finder;
    for (bool found = finder.FindFirst(pattern.c_str()); found; found = finder.FindNext()) {
        // A directory can carry a .dll name too and would pass both filters.
        if (finder.IsDirectory())
            continue;
        const std::wstring& path = finder.GetCurrentPath().Get();
        if (HasLibraryExtension(Base::PathFileName(path)) &&
            IsKnownTitle(Base::PathTitle(path), moduleNames, moduleNameCount))
            libraries.push_back(path);
    }
    return libraries;
}

}  // namespace Common
