#pragma once

// Binding of Trindle.dll, one of the maker's libraries in the program folder.
// The program starts it during start-up and stops it at exit; its entry points
// take no arguments and return nothing the program reads, and Stop may be
// called more than once. A missing library or entry point is skipped quietly.

#include "platform/UniqueHandle.h"

#include <string>

class TrindleLibrary {
public:
    using EntryPoint = void(__cdecl*)();

    TrindleLibrary() = default;
    // Calls Stop once more and frees the library.
    ~TrindleLibrary();

    TrindleLibrary(const TrindleLibrary&) = delete;
    TrindleLibrary& operator=(const TrindleLibrary&) = delete;

    // True at once when loaded; otherwise loads the library and looks up
    // Start and Stop, either of which may be missing.
    bool Load(const wchar_t* path);
    void Start() const;
    void Stop() const;
    // Stop once more, then free; handle and entry points become null.
    void Unload();

    bool IsLoaded() const { return m_library.valid(); }
    bool HasStart() const { return m_start != nullptr; }
    bool HasStop() const { return m_stop != nullptr; }

private:
    Base::UniqueLibrary m_library;
    EntryPoint m_start = nullptr;
    EntryPoint m_stop = nullptr;
};

// "<program folder>\Trindle.dll"; empty when the program path cannot be read
// or holds no separator.
std::wstring GetTrindleLibraryPath();

// The process's binding, unloaded at process end.
TrindleLibrary& Trindle();
bool LoadTrindleLibrary();
