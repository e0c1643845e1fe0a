/*
 * Finds the sibling programs by cutting this library's own path back to the program folder, and
 * reads the library's texts and icon locations. SetInstance has to come before the first use of a
 * module object, because each is built once and keeps the path found then.
 */
#include "vorlick/Module.h"

#include "vorlick/FormatText.h"

#include <vector>

namespace Module {

namespace {

HINSTANCE g_instance = nullptr;

HINSTANCE ModuleOfThisCode()
{
    // The address of this function identifies the module; no reference is counted, so there is no
    // handle to free.
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&ModuleOfThisCode), &module);
    return module;
}

// The library's own full path, or empty when it cannot be read.
std::wstring LibraryPath()
{
    DWORD capacity = MAX_PATH;
    for (;;) {
        std::vector<wchar_t> buffer(capacity, L'\0');
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetModuleFileNameW(Instance(), buffer.data(), capacity);
        if (length == 0)
            return {};
        // A cut-off path fills the whole buffer, so the capacity grows from 260 to 520 and so on
        // until the path fits.
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER && length < capacity)
            return std::wstring(buffer.data(), length);
        capacity += MAX_PATH;
    }
}

} // namespace

void SetInstance(HINSTANCE instance)
{
    g_instance = instance;
}

HINSTANCE Instance()
{
    return g_instance ? g_instance : ModuleOfThisCode();
}

CModule::CModule(const wchar_t* fileName)
{
    std::wstring folder = LibraryPath();
    if (folder.empty())
        return;
    // Once for the library's own folder, once more for the program folder.
    for (int cut = 0; cut < 2; ++cut) {
        // C:\P\ext\lib.dll becomes C:\P\ext, then C:\P. Both members stay empty if a cut finds no
        // backslash.
        const size_t slash = folder.rfind(L'\\');
        if (slash == std::wstring::npos)
            return;
        folder.resize(slash);
    }
    folder_ = folder;
    Vorlick::FormatText(path_, L"%s\\%s", folder_.c_str(), fileName);
}

const IModule& GetLegacyHandlerModule()
{
    static const CModule module(L"Drevel64.dll");
    return module;
}

const IModule& GetMainProgramModule()
{
    static const CModule module(L"Mekto.exe");
    return module;
}

const IModule& GetExtractionProgramModule()
{
    static const CModule module(L"Kestrix.exe");
    return module;
}

std::shared_ptr<IString> MakeResourceString(UINT id)
{
    const wchar_t* text = nullptr;
    // A length of 0 asks for a read-only pointer into the string table.
    const int length = ::LoadStringW(Instance(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text)
        return std::make_shared<CResourceString>(std::wstring());
    // The text in the string table need not end in a null, so the length has to set its end.
    return std::make_shared<CResourceString>(std::wstring(text, static_cast<size_t>(length)));
}

std::shared_ptr<IString> MakeIconString(const IModule& module, int id)
{
    std::wstring text;
    Vorlick::FormatText(text, L"%s,-%d", module.Path(), id);
    return std::make_shared<CIconString>(std::move(text));
}

} // namespace Module
