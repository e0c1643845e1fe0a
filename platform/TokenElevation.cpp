/*
 * Asks the process's own token for its elevation type; a failed call gives the default type, so
 * callers cannot tell failure from an ordinary token.
 */
#include "platform/TokenElevation.h"

#include "platform/UniqueHandle.h"

namespace Base {

TOKEN_ELEVATION_TYPE ProcessElevationType()
{
    UniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return TokenElevationTypeDefault;
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &size))
        return TokenElevationTypeDefault;
    return type;
}

} // namespace Base
