#pragma once
// The elevation type of the running process's token, the one fact that the
// protected-folder probe, Kestrix's hand-over and the request digest's check
// of an elevated start all ask of it.

#include <windows.h>

namespace Base {

// Limited or full for the two halves of an administrator under User Account
// Control, else default (also when the token cannot be read).
TOKEN_ELEVATION_TYPE ProcessElevationType();

} // namespace Base
