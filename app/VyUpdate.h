#pragma once
// The wrapper of the maker's update library VyUpdate.dll beside the program.
// Without the library, or without one of its exports, every call is a no-op
// with a neutral answer.

#include "platform/DynamicLibrary.h"

#include <string>

class VyUpdate {
public:
    VyUpdate() = default;
    ~VyUpdate();
    VyUpdate(const VyUpdate&) = delete;
    VyUpdate& operator=(const VyUpdate&) = delete;

    // Loads the library and initialises it for the product: 1 at once when
    // already loaded, 0 without the library or its initialise export,
    // otherwise that export's answer (1 keeps the library).
    int Init(const wchar_t* product);
    // The library's answer for the product; 0 when not loaded.
    int UpdateProduct();
    // Ends the library's work and releases it; 1.
    int Exit();

    bool IsLoaded() const { return loaded_; }

    // Where the library is looked for: the running program's folder unless a
    // test names another.
    void SetLibraryFolder(const std::wstring& folder) { folder_ = folder; }

private:
    using ProductCall = int(__cdecl*)(const char*);
    ProductCall Bind(const wchar_t* name);
    void Release();

    bool loaded_ = false;
    Base::WinDynamicLibraryImpl library_;
    std::string product_;
    std::wstring folder_;
};
