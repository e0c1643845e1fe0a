#pragma once
// A library loaded at run time: keeps the module handle and its path and
// resolves exports by wide name. The plug-in linkers load every module
// through it.

#include "platform/PathString.h"

#include <windows.h>

// winbase.h maps FreeModule to FreeLibrary, which would rename the slot below.
#ifdef FreeModule
#undef FreeModule
#endif

namespace Base {

class DynamicLibraryIntf {
public:
    DynamicLibraryIntf() = default;
    DynamicLibraryIntf(const DynamicLibraryIntf&) = delete;
    DynamicLibraryIntf& operator=(const DynamicLibraryIntf&) = delete;

    // The concrete form frees a module still held.
    virtual ~DynamicLibraryIntf() = default;
    virtual HMODULE LoadModule(const wchar_t* path) = 0;
    virtual void FreeModule(HMODULE module) = 0;
    virtual FARPROC GetProc(HMODULE module, const wchar_t* name) = 0;

    // Frees a module already held first; true when a module is loaded afterwards.
    bool Load(const wchar_t* path);
    void Free();
    // Null when no module is held or the export is missing.
    FARPROC GetProc(const wchar_t* name);

    bool IsLoaded() const noexcept { return module_ != nullptr; }
    // Keeps the loaded module in the process until it ends, whatever frees it
    // later: for a plug-in whose records (with their destroy entries in the
    // module's code) may outlive everything else it made. False when nothing
    // is loaded or the system refuses.
    bool PinForProcess() const noexcept;
    HMODULE GetHandle() const noexcept { return module_; }
    const PathString& GetPath() const noexcept { return path_; }

protected:
    PathString path_;
    HMODULE module_ = nullptr;
};

class WinDynamicLibraryImpl : public DynamicLibraryIntf {
public:
    WinDynamicLibraryImpl() = default;
    ~WinDynamicLibraryImpl() override;

    using DynamicLibraryIntf::GetProc;
    HMODULE LoadModule(const wchar_t* path) override;
    void FreeModule(HMODULE module) override;
    // Export names are ANSI; a name that needs more than 1023 bytes resolves to null.
    FARPROC GetProc(HMODULE module, const wchar_t* name) override;
};

} // namespace Base
