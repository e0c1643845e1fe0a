#pragma once
// The library's instance handle, the paths of the sibling programs in the
// program folder (the parent of the folder that holds this library), and the
// texts and icon locations the commands show.

#include <windows.h>

#include <memory>
#include <string>

namespace Module {

// Kept by DllMain at process attach. Until it is set, the module that holds
// this code stands in (a program that links the code directly).
void SetInstance(HINSTANCE instance);
HINSTANCE Instance();

class IModule {
public:
    virtual const wchar_t* Path() const = 0;   // one file of the program folder
    virtual const wchar_t* Folder() const = 0; // the program folder
    virtual ~IModule() = default;
};

class CModule : public IModule {
public:
    // Empty path and folder when the library's own path cannot be read.
    explicit CModule(const wchar_t* fileName);
    const wchar_t* Path() const override { return path_.c_str(); }
    const wchar_t* Folder() const override { return folder_.c_str(); }

private:
    std::wstring path_;
    std::wstring folder_;
};

const IModule& GetLegacyHandlerModule();     // Drevel64.dll
const IModule& GetMainProgramModule();       // Mekto.exe
const IModule& GetExtractionProgramModule(); // Kestrix.exe

class IString {
public:
    virtual ~IString() = default;
    virtual const wchar_t* Text() const = 0;
};

class CResourceString : public IString {
public:
    explicit CResourceString(std::wstring text) : text_(std::move(text)) {}
    const wchar_t* Text() const override { return text_.c_str(); }

private:
    std::wstring text_;
};

class CIconString : public IString {
public:
    explicit CIconString(std::wstring text) : text_(std::move(text)) {}
    const wchar_t* Text() const override { return text_.c_str(); }

private:
    std::wstring text_;
};

// A string-table text of this library in the user interface language; empty
// for an id without text.
std::shared_ptr<IString> MakeResourceString(UINT id);
// "<module path>,-<id>".
std::shared_ptr<IString> MakeIconString(const IModule& module, int id);

} // namespace Module
