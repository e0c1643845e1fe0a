#pragma once
// The wrapper of the maker's crash-report client DrussC.dll. The application
// object initialises it at start-up and it is finalised last, at process
// exit. Long-lived threads of the program tell it when they start and end,
// through the mediator's pointer, and only while the client is initialised;
// without the library those calls do nothing.

#include "commands/ThreadCrashReports.h"
#include "compat/services/ServiceExports.h"

#include <windows.h>

#include <cstdint>
#include <string>

class Druss : public ThreadCrashReports {
public:
    Druss() = default;
    ~Druss() override;

    // Loads the library, binds its four exports and initialises it for
    // "Mekto" with the version text; true when the library accepted. A
    // library without every export, or one that refuses, is released.
    bool Initialize(const wchar_t* libraryPath, const wchar_t* version);
    // Ends the client's work and releases it.
    void Finalize();

    bool IsInitialized() const { return initialized_; }

    // At the start and before the end of a thread of the program.
    void ThreadInitialize() override
    {
        if (initialized_ && threadInitialize_)
            threadInitialize_();
    }
    void ThreadFinalize() override
    {
        if (initialized_ && threadFinalize_)
            threadFinalize_();
    }

protected:
    using Hook = int(__cdecl*)();
    using ProcessInitialize = int(__cdecl*)(const DrussCRecord*);

    bool initialized_ = false;
    HMODULE module_ = nullptr;
    ProcessInitialize processInitialize_ = nullptr;
    Hook processFinalize_ = nullptr;
    Hook threadInitialize_ = nullptr;
    Hook threadFinalize_ = nullptr;

private:
    void Release();

    std::wstring version_;
    DrussCRecord record_ {};
};
