/*
 * Drives the crash-report client through one cycle: load the library, look up its exports by name,
 * initialise it, and later finalise and unload it. Initialize and Finalize both end in Release
 * when the client is not to stay, which puts every member back to its initial state so that
 * Initialize can run again.
 */
#include "app/Druss.h"

namespace {

// The library calls it back; the program has nothing to add to a report.
int __cdecl CrashReportCallback(std::uint32_t)
{
    return 1;
}

template <typename T>
void Bind(HMODULE module, T& target, const char* name)
{
    // An export the library lacks leaves the pointer null, which Initialize checks before calling
    // anything.
    target = reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

} // namespace

Druss::~Druss()
{
    Finalize();
}

void Druss::Release()
{
    if (module_)
        ::FreeLibrary(module_);
    module_ = nullptr;
    initialized_ = false;
    processInitialize_ = nullptr;
    processFinalize_ = threadInitialize_ = threadFinalize_ = nullptr;
    record_ = {};
    version_.clear();
}

bool Druss::Initialize(const wchar_t* libraryPath, const wchar_t* version)
{
    if (initialized_)
        Finalize();
    module_ = ::LoadLibraryW(libraryPath);
    if (!module_)
        return false;
    Bind(module_, processInitialize_, "DrussCProcessInitializeW");
    Bind(module_, processFinalize_, "DrussCProcessFinalizeW");
    Bind(module_, threadInitialize_, "DrussCThreadInitializeW");
    Bind(module_, threadFinalize_, "DrussCThreadFinalizeW");
    if (processInitialize_ && processFinalize_ && threadInitialize_ && threadFinalize_) {
        // The record holds a bare pointer into version_, so the caller's text is copied first.
        version_ = version ? version : L"";
        record_.application = L"Mekto";
        record_.version = version_.c_str();
        record_.reserved1 = 0;
        record_.languageLibrary = L"DrussC_KR.dll";
        record_.callback = &CrashReportCallback;
        record_.reserved2 = 0;
        initialized_ = processInitialize_(&record_) == 0;
    }
    if (!initialized_)
        Release();
    return initialized_;
}

void Druss::Finalize()
{
    // The client's own finalisation is code inside the library and has to run before Release
    // unloads it.
    if (initialized_ && processFinalize_)
        processFinalize_();
    Release();
}
