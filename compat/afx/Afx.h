#pragma once

// Everything the user interface code includes from the application framework.
//
// Where this framework asks more of its users than the well-known class
// library it stands in for:
// - Message-map entries name handlers as pointers to members
//   (ON_COMMAND(ID_X, &CMyDlg::OnX)); the handler's signature is checked
//   when the entry compiles.
// - CString is a class of its own, not a pointer in disguise: pass
//   text.GetString() to printf-style functions (the compiler refuses the
//   object itself).
// - The program's entry point is its own: wWinMain returns
//   AfxWinMain(instance, previous, commandLine, show).
// - CWnd::GetFontHandle gives the control's font as a handle.
// - A frame's active view is any CWnd; views and documents build on that.

#include "compat/afx/AfxControls.h"
#include "compat/afx/AfxDialog.h"
#include "compat/afx/AfxDocView.h"
#include "compat/afx/AfxException.h"
#include "compat/afx/AfxFileDialog.h"
#include "compat/afx/AfxPropertySheet.h"
#include "compat/afx/AfxWin.h"
