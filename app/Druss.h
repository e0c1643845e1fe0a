#pragma once
// The wrapper of the maker's crash-report client. Long-lived threads of the
// program tell it when they start and end, through the mediator's pointer,
// and only while the client is initialised; without the library those calls
// do nothing.

#include <windows.h>

class Druss {
public:
    Druss() = default;
    Druss(const Druss&) = delete;
    Druss& operator=(const Druss&) = delete;

    bool IsInitialized() const { return initialized_; }

    // At the start and before the end of a thread of the program.
    void ThreadInitialize()
    {
        if (initialized_ && threadInitialize_)
            threadInitialize_();
    }
    void ThreadFinalize()
    {
        if (initialized_ && threadFinalize_)
            threadFinalize_();
    }

protected:
    using Hook = int(__cdecl*)();

    bool initialized_ = false;
    HMODULE module_ = nullptr;
    Hook processInitialize_ = nullptr;
    Hook processFinalize_ = nullptr;
    Hook threadInitialize_ = nullptr;
    Hook threadFinalize_ = nullptr;
};
