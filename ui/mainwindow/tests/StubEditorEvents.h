#pragma once
// The release events of the stub editor (StubEditor.cpp) that this test
// program starts. A named event is shared by every program of the Wine
// prefix, and test programs run side by side: one program's release must not
// let go of another's stubs. So the stubs wait on events named after the
// program that started them, which they learn from MEKTO_STUB_OWNER.

#include <windows.h>

#include <string>

namespace StubEditorEvents {

// Makes this program the owner of the stubs it starts from now on and gives
// the name of their release event of the base name
// ("MektoStubEditorRelease" or "MektoStubInstallerRelease").
inline std::wstring Name(const wchar_t* base)
{
    const std::wstring owner = std::to_wstring(::GetCurrentProcessId());
    ::SetEnvironmentVariableW(L"MEKTO_STUB_OWNER", owner.c_str());
    return std::wstring(base) + L"-" + owner;
}

} // namespace StubEditorEvents
