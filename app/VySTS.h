#pragma once
// The usage-statistics client: the maker's VySTS.dll beside the program,
// reached through the mediator. While the library is not loaded nothing is
// sent and every call answers 0.

#include "platform/DynamicLibrary.h"

#include <string>

class VySTS {
public:
    VySTS() = default;
    ~VySTS();
    VySTS(const VySTS&) = delete;
    VySTS& operator=(const VySTS&) = delete;

    // Releases a library loaded before, loads this one and initialises it for
    // "Mekto". Answers the initialise export's answer (1 keeps the library),
    // or -10000 when the library or one of its exports is missing.
    int Load(const wchar_t* path);
    // Finalises and releases a loaded library (also at the end of the session).
    void Unload();

    // Sends the tag "Qvt<code>_<number, three digits>".
    int RecordEvent(int number, const char* code);
    // Sends the tag "Qvt<code>_<text>".
    int RecordEventText(const char* text, const char* code);
    // Sends the text in the system's narrow code page.
    int ExecuteAction(const wchar_t* text);

    bool IsLoaded() const { return loaded_; }

    static constexpr int kLibraryMissing = -10000;

private:
    int Send(const std::string& tag);

    bool loaded_ = false;
    using InitializeFunction = int(__cdecl*)(const char*);
    using FinalizeFunction = int(__cdecl*)();
    using ActionFunction = int(__cdecl*)(const char*);
    InitializeFunction initialize_ = nullptr;
    FinalizeFunction finalize_ = nullptr;
    ActionFunction executeAction_ = nullptr;
    Base::WinDynamicLibraryImpl library_;
};
