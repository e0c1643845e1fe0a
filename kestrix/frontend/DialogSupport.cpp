/*
 * Fills string-table texts, sets dialog fonts and opens web pages for the dialogs. A page value
 * becomes a profile key with a default address, then the address found in the profile, and reaches
 * the shell only if it begins with a web scheme.
 */
#include "kestrix/frontend/DialogSupport.h"

#include "kestrix/frontend/KestrixSettings.h"
#include "kestrix/frontend/SystemFunctions.h"

#include <shellapi.h>

#include <utility>
#include <vector>

namespace {

struct PageAddress {
    const wchar_t* name;
    const wchar_t* placeholder;
};

PageAddress AddressOf(KestrixWebPage page)
{
    switch (page) {
    case KestrixWebPage::SafeFolder:
        return {L"SafeFolderPage", L"https://www.mekto.invalid/safe-folder?event=2110"};
    case KestrixWebPage::SecurityReport:
        return {L"SecurityReportPage", L"https://www.mekto.invalid/public/support/report"};
    case KestrixWebPage::Manual:
        return {L"ManualPage", L"https://www.mekto.invalid/manual/Mekto.pdf#page=72"};
    case KestrixWebPage::HomePage:
        break;
    }
    // Shared by HomePage and any value outside the enumeration.
    return {L"HomePage", L"https://www.mekto.invalid/"};
}

} // namespace

std::wstring FillTextPlaceholder(const std::wstring& text, const std::wstring& value)
{
    // Only the first "%s" is replaced, and the value is not searched, so a file name containing
    // "%s" stays intact. Without a placeholder the value is dropped.
    const size_t at = text.find(L"%s");
    if (at == std::wstring::npos)
        return text;
    return text.substr(0, at) + value + text.substr(at + 2);
}

namespace {

BOOL CALLBACK CollectLink(HWND child, LPARAM param)
{
    wchar_t name[16] {};
    ::GetClassNameW(child, name, 16);
    // Notes each link with its present font; a class name cut at 15 characters cannot match by
    // accident.
    if (_wcsicmp(name, L"SysLink") == 0)
        reinterpret_cast<std::vector<std::pair<HWND, WPARAM>>*>(param)->emplace_back(
            child, static_cast<WPARAM>(::SendMessageW(child, WM_GETFONT, 0, 0)));
    return TRUE;
}

} // namespace

void ApplyDialogFontExceptLinks(HWND dialog)
{
    if (!dialog)
        return;
    const auto templateFont = static_cast<WPARAM>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
    std::vector<std::pair<HWND, WPARAM>> links;
    ::EnumChildWindows(dialog, CollectLink, reinterpret_cast<LPARAM>(&links));
    // Changes the fonts, so the links' own must have been collected before.
    ApplyDialogFont(dialog);
    // A link that reported no font gets the dialog's earlier one, also read before the change.
    for (const auto& link : links)
        ::SendMessageW(link.first, WM_SETFONT, link.second ? link.second : templateFont, TRUE);
}

std::wstring GetKestrixWebAddress(KestrixWebPage page)
{
    const PageAddress address = AddressOf(page);
    return GetProfileText(L"Links", address.name, address.placeholder);
}

bool OpenKestrixWebPage(KestrixWebPage page, HWND owner)
{
    const std::wstring address = GetKestrixWebAddress(page);
    // Only web addresses: a profile value must not start a program.
    if (address.compare(0, 8, L"https://") != 0 && address.compare(0, 7, L"http://") != 0)
        return false;
    const auto started = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success by a value above 32; lower ones are error codes.
    return started > 32;
}
