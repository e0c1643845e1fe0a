// A recording stand-in of a program Mekto starts from its folder (Mekto.exe,
// Kestrix.exe, Hewel.exe): it does nothing but append "<file name>|<its
// arguments>" to the file named by MEKTO_SERVICE_RECORD, the record the
// service stand-ins write to.

#define MEKTO_SERVICE_RECORDING
#include "compat/services/ServiceRecorder.h"

#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t module[MAX_PATH] = {};
    const std::wstring path(module, ::GetModuleFileNameW(nullptr, module, MAX_PATH));
    const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);

    // The arguments as the command line holds them, after the program's own
    // name (quoted or not) and the blanks that follow it.
    const wchar_t* line = ::GetCommandLineW();
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line)
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    ServiceStandIn::Record(ServiceStandIn::Utf8(name.c_str()) + "|" + ServiceStandIn::Utf8(line));
    return 0;
}
