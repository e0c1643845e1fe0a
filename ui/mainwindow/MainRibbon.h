#pragma once
// The main window's ribbon: the File button with the application menu, the
// tabs Home, Edit, Tool, View and Help with their groups and controls, the
// two buttons at the right end of the tab row and the icons of every command
// in every size. The ribbon only presents: each control carries a command id
// that the frame's command and state handlers act on, and its texts are the
// string of that id.

#include "compat/ribbon/Ribbon.h"

namespace MainRibbon {

// The ribbon's two metrics at 96 DPI, in pixels.
constexpr int kControlWidth96 = 64;
constexpr int kIconSize96 = 32;

// trunc(dpi / 96 * 100): the percentage the ribbon scales by.
int DpiPercent(int dpi);
// trunc(value * percent / 100).
int ScaleByPercent(int value, int percent);

// The width of every control placed in a group and the size of the large
// icons. Both are process-wide: the first ribbon built scales them by its
// screen's percentage, and they keep that for the life of the process.
int ControlWidth();
int IconSize();

} // namespace MainRibbon

// Builds the ribbon on the frame's command bars. TRUE with the ribbon bar
// and the Mount button (null when the ribbon has none) for the frame to
// keep; FALSE, with nothing built, when the command bars give no ribbon bar.
// The frame loses its menu bar: its application menu is the File button's.
// ribbonClass is the bar's class (a CXTPRibbonBar by default).
BOOL BuildMainRibbon(CFrameWnd* frame, CXTPCommandBars* commandBars, CXTPRibbonBar*& ribbon,
    CXTPControl*& mountButton, const CRuntimeClass* ribbonClass = nullptr);
