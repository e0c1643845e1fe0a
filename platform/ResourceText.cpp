/*
 * Looks a string up in the preferred language by walking the string table itself, and falls back
 * to LoadStringW when no language is set or that table has no text for the id. Module and language
 * are separate atomics, so a lookup during a switch on another thread may see the new one of one
 * and the old one of the other.
 */
#include "platform/ResourceText.h"

#include <atomic>

namespace {

std::atomic<HMODULE> g_resourceModule{nullptr};
std::atomic<LANGID> g_resourceLanguage{0};

HMODULE CurrentModule()
{
    const HMODULE module = g_resourceModule.load();
    return module ? module : GetModuleHandleW(nullptr);
}

// A string table resource holds 16 strings, each a 16-bit length followed by
// that many UTF-16 units; string id n lives in block n / 16 + 1.
bool FindInTable(HMODULE module, UINT id, LANGID language, std::wstring& text)
{
    // Id 37, for example, lies in block 3, behind the five strings skipped below.
    const HRSRC resource =
        FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
    if (!resource)
        return false;
    const HGLOBAL loaded = LoadResource(module, resource);
    const DWORD size = SizeofResource(module, resource);
    const auto* units = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (!units)
        return false;
    const size_t available = size / sizeof(WCHAR);
    size_t at = 0;
    for (UINT index = 0; index < id % 16; ++index) {
        if (at >= available)
            return false;
        at += 1 + units[at];
    }
    // A zero length marks an unused slot; it counts as not found, so the caller goes on to
    // LoadStringW.
    if (at >= available || units[at] == 0 || at + 1 + units[at] > available)
        return false;
    text.assign(units + at + 1, units[at]);
    return true;
}

} // namespace

namespace Base {

void SetResourceModule(HMODULE module)
{
    g_resourceModule.store(module);
}

HMODULE GetResourceModule()
{
    return CurrentModule();
}

void SetResourceLanguage(LANGID language)
{
    g_resourceLanguage.store(language);
}

LANGID GetResourceLanguage()
{
    return g_resourceLanguage.load();
}

std::wstring LoadResourceText(UINT id)
{
    const HMODULE module = CurrentModule();
    std::wstring text;
    const LANGID language = g_resourceLanguage.load();
    if (language != 0 && FindInTable(module, id, language, text))
        return text;

    const WCHAR* units = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself in units.
    // That text need not end in a NUL, so the returned length bounds the copy.
    const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&units), 0);
    if (length > 0 && units)
        text.assign(units, static_cast<size_t>(length));
    return text;
}

} // namespace Base
