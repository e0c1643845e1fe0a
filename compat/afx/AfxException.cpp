/*
 * Supplies the error texts of the framework's exceptions and the function that throws one; the
 * base class reports FALSE and leaves an empty string.
 */
#include "compat/afx/AfxException.h"

#include <cwchar>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CResourceException, CException)

BOOL CException::GetErrorMessage(wchar_t* buffer, UINT size, UINT* helpContext) const
{
    if (helpContext)
        *helpContext = 0;
    if (buffer && size)
        buffer[0] = L'\0';
    return FALSE;
}

BOOL CResourceException::GetErrorMessage(wchar_t* buffer, UINT size, UINT* helpContext) const
{
    if (helpContext)
        *helpContext = 0;
    if (!buffer || !size)
        return FALSE;
    ::wcsncpy(buffer, L"A required resource was unavailable.", size - 1);
    // wcsncpy adds no null when it cuts the text short.
    buffer[size - 1] = L'\0';
    return TRUE;
}

void AfxThrowResourceException()
{
    throw new CResourceException;
}
