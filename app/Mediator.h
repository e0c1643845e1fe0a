#pragma once
// The application's mediator: one per process, created by the application
// object at start-up. So far it holds the program folder, which it fills
// while it initialises, before any window exists.

#include <string>

class Mediator {
public:
    Mediator();
    virtual ~Mediator();

    Mediator(const Mediator&) = delete;
    Mediator& operator=(const Mediator&) = delete;

    // The mediator of this process, or null when none exists.
    static Mediator* GetInstance();

    // Non-zero when start-up succeeded.
    int Initialize();

    // Folder of the program file, without a trailing backslash.
    const std::wstring& GetProgramFolder() const { return programFolder_; }
    // Full path of the program file.
    const std::wstring& GetProgramPath() const { return programPath_; }

private:
    bool FillProgramFolder();

    std::wstring programPath_;
    std::wstring programFolder_;
};
