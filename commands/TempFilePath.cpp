/*
 * Picks a folder by kind and finds a name in it that no file has yet. MakeTempFilePath first
 * settles the kind, asking the command environment's options when told to, then turns it into a
 * folder, clears out names of ended processes and tries candidates by creating each file
 * exclusively. The probe file goes to ShellDelete before its name is returned.
 */
#include "commands/TempFilePath.h"

#include "commands/CommandEnvironment.h"
#include "platform/FileNames.h"
#include "platform/PathParts.h"
#include "platform/ShellServices.h"

#include <windows.h>

namespace {

// Silent, without confirmation, error display or folder prompts.
constexpr unsigned short kQuietDeleteFlags = 0x614;

std::wstring SystemTemporaryFolder()
{
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    // With too small a buffer the call returns the size it needs, not the length written, so a
    // larger value must not be used as a length.
    if (length == 0 || length > MAX_PATH)
        return {};
    return std::wstring(folder, length);
}

// The options, when the program's settings are there.
bool TempPlaceOptions(int& kind, std::wstring& folder)
{
    const CommandEnvironment* environment = CommandEnvironment::Get();
    return environment && environment->GetTempPlaceOptions(kind, folder);
}

} // namespace

std::wstring MakeTempFilePath(int kind, const wchar_t* path)
{
    if (!path)
        kind = TempPlace::SystemFolder;
    if (kind == TempPlace::FromOptions) {
        int optionKind = TempPlace::SystemFolder;
        std::wstring optionFolder;
        // Only the kind is kept here; for OptionFolder the switch below asks for the folder again.
        // An option kind of -1 is not resolved twice: it reaches default and yields an empty
        // result.
        kind = TempPlaceOptions(optionKind, optionFolder) ? optionKind : TempPlace::SystemFolder;
    }

    std::wstring folder;
    switch (kind) {
    case TempPlace::SystemFolder:
        folder = SystemTemporaryFolder();
        break;
    case TempPlace::BesideTarget:
        folder = GetDirectoryPart(path);
        break;
    case TempPlace::OptionFolder: {
        int optionKind = TempPlace::SystemFolder;
        if (!TempPlaceOptions(optionKind, folder))
            folder.clear();
        break;
    }
    default:
        break;
    }
    if (folder.empty())
        return {};
    AddBackslash(folder);

    // A job killed half-way leaves its output under this name: the process
    // id in it tells whose it is, and those of ended processes go now.
    RemoveTemporariesOfEndedProcesses(folder, L"MKT", L".tmp");
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::wstring name = MakeTemporaryNameBeside(folder, L"MKT", L".tmp");
        if (name.size() > MAX_PATH)
            return {};
        HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // Only a taken name is worth another attempt; a missing folder, for instance, ends the
            // search at once.
            if (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return {};
        }
        ::CloseHandle(file);
        ShellDelete(name.c_str(), kQuietDeleteFlags);
        return name;
    }
    return {};
}
