// KOBSFX.sfx: the program a self-extracting archive starts with.
#include <windows.h>

#include "sfx/SfxWindow.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return Sfx::RunSelfExtractor(instance);
}
