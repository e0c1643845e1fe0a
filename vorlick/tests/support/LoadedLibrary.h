#pragma once
// Vorlick.dll as File Explorer sees it: loaded from the folder below the test
// program folder (VORLICK_HOST_DIR), with its three exports.

#include <windows.h>
#include <activation.h>
#include <winstring.h>

#include <string>

namespace VorlickTest {

class LoadedLibrary {
public:
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    using GetActivationFactory = HRESULT(STDAPICALLTYPE*)(HSTRING, IActivationFactory**);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

    // The library of the test program folder, or a copy elsewhere.
    explicit LoadedLibrary(const std::wstring& path = LibraryPath())
    {
        library_ = ::LoadLibraryW(path.c_str());
        if (!library_)
            return;
        canUnloadNow = reinterpret_cast<CanUnloadNow>(Export("DllCanUnloadNow"));
        getActivationFactory = reinterpret_cast<GetActivationFactory>(Export("DllGetActivationFactory"));
        getClassObject = reinterpret_cast<GetClassObject>(Export("DllGetClassObject"));
    }
    ~LoadedLibrary()
    {
        if (library_)
            ::FreeLibrary(library_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    static std::wstring HostFolder() { return VORLICK_HOST_DIR; }
    static std::wstring LibraryPath() { return HostFolder() + L"\\Shell\\Vorlick.dll"; }

    HMODULE Handle() const { return library_; }
    // An export by name or, through MAKEINTRESOURCEA, by ordinal.
    void* Export(const char* name) const { return reinterpret_cast<void*>(::GetProcAddress(library_, name)); }
    bool Loaded() const { return library_ && canUnloadNow && getActivationFactory && getClassObject; }

    CanUnloadNow canUnloadNow = nullptr;
    GetActivationFactory getActivationFactory = nullptr;
    GetClassObject getClassObject = nullptr;

private:
    HMODULE library_ = nullptr;
};

// {202BCE06-8A30-41E3-BACB-C0C050031CBA}
inline constexpr CLSID kCommandsClsid = {
    0x202bce06, 0x8a30, 0x41e3, {0xba, 0xcb, 0xc0, 0xc0, 0x50, 0x03, 0x1c, 0xba}};

} // namespace VorlickTest
