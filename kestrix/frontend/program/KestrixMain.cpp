// Kestrix.exe: the fast extractor's entry point.
#include <windows.h>

#include "compat/afx/Afx.h"
#include "kestrix/frontend/ZipApp.h"

namespace {
CZipApp theApp;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int show)
{
    return AfxWinMain(instance, previous, ::GetCommandLineW(), show);
}
