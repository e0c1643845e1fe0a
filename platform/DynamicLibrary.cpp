/*
 * Runs the load and free cycle of one module at a time. The base class keeps the handle and its
 * path in step and reaches the system through virtual slots, which the Windows class fills with
 * LoadLibraryW, FreeLibrary and GetProcAddress.
 */
#include "platform/DynamicLibrary.h"

namespace Base {

bool DynamicLibraryIntf::Load(const wchar_t* path)
{
    // Comes before the null check, so Load(nullptr) also leaves nothing held.
    Free();
    if (path == nullptr)
        return false;
    module_ = LoadModule(path);
    if (module_ != nullptr)
        path_.Set(path);
    return module_ != nullptr;
}

void DynamicLibraryIntf::Free()
{
    if (module_ == nullptr)
        return;
    FreeModule(module_);
    module_ = nullptr;
    path_.Clear();
}

bool DynamicLibraryIntf::PinForProcess() const noexcept
{
    if (module_ == nullptr)
        return false;
    // A module handle is the module's base address, so it can stand in for an address inside the
    // module.
    HMODULE pinned = nullptr;
    return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                reinterpret_cast<LPCWSTR>(module_), &pinned) != FALSE;
}

FARPROC DynamicLibraryIntf::GetProc(const wchar_t* name)
{
    if (module_ == nullptr)
        return nullptr;
    return GetProc(module_, name);
}

WinDynamicLibraryImpl::~WinDynamicLibraryImpl()
{
    // The base destructor could not do this: by then the FreeModule override is gone and the slot
    // is pure virtual.
    Free();
}

HMODULE WinDynamicLibraryImpl::LoadModule(const wchar_t* path)
{
    return ::LoadLibraryW(path);
}

void WinDynamicLibraryImpl::FreeModule(HMODULE module)
{
    ::FreeLibrary(module);
}

FARPROC WinDynamicLibraryImpl::GetProc(HMODULE module, const wchar_t* name)
{
    if (module == nullptr || name == nullptr)
        return nullptr;
    char ansiName[1024] = {};
    // The terminator is converted too; a longer name fails the conversion.
    if (::WideCharToMultiByte(CP_ACP, 0, name, -1, ansiName, sizeof ansiName, nullptr, nullptr) == 0)
        return nullptr;
    return ::GetProcAddress(module, ansiName);
}

} // namespace Base
