#pragma once

// The framework's exceptions: thrown as pointers to objects on the heap, which
// the handler that catches one deletes with Delete().

#include "compat/afx/AfxObject.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    ~CException() override = default;

    // Frees the exception once it is handled.
    void Delete() { delete this; }
    // The message for the user; FALSE when there is none.
    virtual BOOL GetErrorMessage(wchar_t* buffer, UINT size, UINT* helpContext = nullptr) const;

protected:
    CException() = default;
};

// A resource the program needs (a window class, a template) was unavailable.
class CResourceException : public CException {
    DECLARE_DYNAMIC(CResourceException)
public:
    CResourceException() = default;
    BOOL GetErrorMessage(wchar_t* buffer, UINT size, UINT* helpContext = nullptr) const override;
};

[[noreturn]] void AfxThrowResourceException();
