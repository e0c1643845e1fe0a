#pragma once

// Everything the user interface code includes from the application framework.

#include "compat/afx/AfxWin.h"
