#pragma once
// Kestrix's browse window: what the application object needs when it is
// started without a request - the document template that shows an archive in
// a folder tree beside a file list, and the about sheet.
#include "compat/afx/Afx.h"

// IDR_KX_BROWSE (1028): the resource id of the window's menu, toolbar,
// accelerators and document string, and the command ids.
#include "resources/kestrix/BrowseIds.h"

// A single-document template over the archive document, the main frame and
// its placeholder view, loading the resources of IDR_KX_BROWSE. The caller
// hands it to AddDocTemplate, which owns it from then on.
CSingleDocTemplate* CreateBrowseTemplate();

// Shows the about sheet modally over the given window (the main window when null).
void ShowKestrixAboutSheet(CWnd* parent);
