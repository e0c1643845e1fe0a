#include "ui/dialogs/DialogSupport.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "platform/ResourceText.h"
#include "resources/StringIds.h"

#include <shellapi.h>

namespace DialogSupport {

namespace {

EnvironmentManager* Settings()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetEnvironmentManager() : nullptr;
}

} // namespace

std::wstring LoadText(UINT id)
{
    return Base::LoadResourceText(id);
}

int ShowMessage(HWND owner, const std::wstring& text, UINT flags)
{
    if (!owner || !::IsWindow(owner)) {
        CWnd* main = AfxGetMainWnd();
        owner = main ? main->m_hWnd : nullptr;
    }
    return ::MessageBoxW(owner, text.c_str(), LoadText(IDS_APP_TITLE).c_str(), flags);
}

BOOL GetBoolOption(std::uint32_t id, BOOL fallback)
{
    EnvironmentManager* settings = Settings();
    return settings ? (settings->GetBool(id) ? TRUE : FALSE) : fallback;
}

std::int32_t GetIntOption(std::uint32_t id, std::int32_t fallback)
{
    EnvironmentManager* settings = Settings();
    return settings ? settings->GetInt(id) : fallback;
}

void WriteBoolOption(std::uint32_t id, BOOL value)
{
    if (EnvironmentManager* settings = Settings())
        settings->SetBool(id, value ? 1 : 0);
}

void SetIntOptionInMemory(std::uint32_t id, std::int32_t value)
{
    if (EnvironmentManager* settings = Settings())
        settings->GetStorage().SetInt(id, value);
}

void SetBoolOptionInMemory(std::uint32_t id, BOOL value)
{
    if (EnvironmentManager* settings = Settings())
        settings->GetStorage().SetBool(id, value ? 1 : 0);
}

void OpenHelpPage(UINT)
{
}

void ShowItemInExplorer(const std::wstring&)
{
}

void RecordUsageEvent(int, const wchar_t*)
{
}

void OpenWebPage(const wchar_t* address)
{
    ::ShellExecuteW(nullptr, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace DialogSupport
