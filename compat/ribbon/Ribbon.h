#pragma once

// Everything a ribbon frame includes: the frame with its command bars, the
// ribbon with its tabs, groups and controls, images and status bar.

#include "compat/afx/Afx.h"
#include "compat/ribbon/XtpCommandBars.h"
#include "compat/ribbon/XtpFrameWnd.h"
#include "compat/ribbon/XtpImageManager.h"
#include "compat/ribbon/XtpRibbonBar.h"
