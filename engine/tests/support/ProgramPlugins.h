#pragma once

// Tests that run real plug-ins load them from the build's program folder, the
// way the program does: every coder library, and the format libraries named.

#include "engine/Dezodora.h"

#include <initializer_list>
#include <string>

namespace srnd::Testing {

inline std::wstring ProgramFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\";
}

// Initializes the engine and loads the coders and the formats given by title
// (L"Zip" for Formats\Zip.dll). Answers the title of the first part that did
// not load, or an empty text.
inline std::wstring LoadProgramPlugins(Dezodora& engine, std::initializer_list<const wchar_t*> formats)
{
    if (engine.Initialize() != 1)
        return L"engine";
    const std::wstring program = ProgramFolder();
    engine.GetCoders().LoadFolder((program + L"Coders").c_str());
    for (const wchar_t* title : formats) {
        if (engine.GetFormats().LoadModule((program + L"Formats\\" + title + L".dll").c_str()) != 1)
            return title;
    }
    return {};
}

} // namespace srnd::Testing
