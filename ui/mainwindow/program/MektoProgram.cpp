// Mekto.exe: the archiver's entry point and its application object.
#include <windows.h>

#include "compat/afx/Afx.h"
#include "ui/mainwindow/MektoApp.h"

#include <cwchar>

namespace {

// Before any static object is built, the program's folder becomes the
// current folder, so everything start-up opens by a relative name is the
// program's own.
void NTAPI SetProgramFolderCurrent(PVOID, DWORD reason, PVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return;
    wchar_t path[MAX_PATH] {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (!length || length >= MAX_PATH)
        return;
    wchar_t* last = std::wcsrchr(path, L'\\');
    if (!last)
        return;
    *last = L'\0';
    ::SetCurrentDirectoryW(path);
}

MektoApp theApp;

} // namespace

extern "C" {
// The loader runs the callbacks of the .CRT$XL* sections on process attach.
__attribute__((section(".CRT$XLM"), used)) PIMAGE_TLS_CALLBACK g_mektoLoaderCallback = SetProgramFolderCurrent;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int show)
{
    return AfxWinMain(instance, previous, ::GetCommandLineW(), show);
}
