#pragma once
// The IUnknown part of the objects the program hands to the 7-Zip library:
// an interlocked reference count that starts at 1, and deletion when the
// last reference goes. The destructor is virtual here, after the interface's
// own methods, so the interface's vtable prefix is unchanged.

#include <windows.h>
#include <unknwn.h>

namespace Common {

template <typename Interface>
class UnknownT : public Interface {
public:
    UnknownT(const UnknownT&) = delete;
    UnknownT& operator=(const UnknownT&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(::InterlockedIncrement(&referenceCount_)); }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG remaining = ::InterlockedDecrement(&referenceCount_);
        if (remaining == 0)
            delete this;
        return ULONG(remaining);
    }

protected:
    UnknownT() = default;
    virtual ~UnknownT() = default;

private:
    volatile LONG referenceCount_ = 1;
};

} // namespace Common
