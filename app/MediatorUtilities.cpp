#include "app/MediatorUtilities.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "platform/PathParts.h"
#include "platform/ShellServices.h"

#include <windows.h>

namespace {

// Silent, without confirmation, error display or folder prompts.
constexpr unsigned short kQuietDeleteFlags = 0x614;

EnvironmentManager* Settings()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetEnvironmentManager() : nullptr;
}

std::wstring SystemTemporaryFolder()
{
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return {};
    return std::wstring(folder, length);
}

} // namespace

std::wstring MakeTempFilePath(int kind, const wchar_t* path)
{
    if (!path)
        kind = TempPlace::SystemFolder;
    if (kind == TempPlace::FromOptions) {
        EnvironmentManager* settings = Settings();
        kind = settings ? settings->GetInt(Option::CompressionTempPathType) : TempPlace::SystemFolder;
    }

    std::wstring folder;
    switch (kind) {
    case TempPlace::SystemFolder:
        folder = SystemTemporaryFolder();
        break;
    case TempPlace::BesideTarget:
        folder = GetDirectoryPart(path);
        break;
    case TempPlace::OptionFolder:
        if (EnvironmentManager* settings = Settings())
            folder = settings->GetString(Option::CompressionTempPath);
        break;
    default:
        break;
    }
    if (folder.empty())
        return {};
    AddBackslash(folder);

    wchar_t name[MAX_PATH + 1] = {};
    if (::GetTempFileNameW(folder.c_str(), L"MKT", 0, name) == 0)
        return {};
    ShellDelete(name, kQuietDeleteFlags);
    return name;
}
