#pragma once

// Everything the user interface code includes from the application framework.

#include "compat/afx/AfxControls.h"
#include "compat/afx/AfxDialog.h"
#include "compat/afx/AfxFileDialog.h"
#include "compat/afx/AfxPropertySheet.h"
#include "compat/afx/AfxWin.h"
