/*
 * Gives dialogs free functions to reach the running application and the shell. The option and
 * usage-event calls ask for the Mediator afresh each time and quietly return the fallback or do
 * nothing when it, or its settings, is absent. No state is kept here between calls, so they may
 * come in any order.
 */
#include "ui/dialogs/DialogSupport.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "app/ProgramLauncher.h"
#include "app/VySTS.h"
#include "platform/ResourceText.h"
#include "resources/StringIds.h"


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
    // A null or already destroyed owner gives way to the main window; if that is missing too, the
    // box has no owner and disables no window.
    if (!owner || !::IsWindow(owner)) {
        CWnd* main = AfxGetMainWnd();
        owner = main ? main->m_hWnd : nullptr;
    }
    return ::MessageBoxW(owner, text.c_str(), LoadText(IDS_APP_TITLE).c_str(), flags);
}

BOOL GetBoolOption(std::uint32_t id, BOOL fallback)
{
    EnvironmentManager* settings = Settings();
    // The inner conditional reduces the stored value to exactly TRUE or FALSE, so callers can
    // compare the result with their own BOOL by !=.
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

void OpenHelpPage(UINT stringId)
{
    int opened = 0;
    OpenHelpResource(stringId, opened);
}

void ShowItemInExplorer(const std::wstring& path)
{
    ShowInExplorer(path);
}

void RecordUsageEvent(int number, const char* code)
{
    if (Mediator* mediator = Mediator::GetInstance())
        mediator->GetVySTS().RecordEvent(number, code);
}

void OpenWebPage(const wchar_t* address)
{
    ProgramStart start;
    start.verb = L"open";
    // The verb is passed on with the address, so the launcher starts whatever is registered to
    // open it.
    start.file = address;
    start.show = SW_SHOWNORMAL;
    GetProgramLauncher().Start(start);
}

} // namespace DialogSupport
