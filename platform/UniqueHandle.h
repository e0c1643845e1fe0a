#pragma once
// RAII owners of Win32 handles. Each owner closes its handle exactly once with
// the one function that matches its kind; nothing outside these owners calls
// CloseHandle, FindClose, FreeLibrary or RegCloseKey directly.

#include <windows.h>

namespace Base {

template <typename Traits>
class UniqueResource {
public:
    using Handle = typename Traits::Handle;

    UniqueResource() noexcept = default;
    explicit UniqueResource(Handle handle) noexcept : handle_(handle) {}
    ~UniqueResource() { reset(); }

    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    UniqueResource(UniqueResource&& other) noexcept : handle_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    Handle get() const noexcept { return handle_; }
    bool valid() const noexcept { return Traits::IsValid(handle_); }
    explicit operator bool() const noexcept { return valid(); }

    // Gives up ownership without closing.
    Handle release() noexcept
    {
        Handle handle = handle_;
        handle_ = Traits::Empty();
        return handle;
    }

    void reset(Handle handle = Traits::Empty()) noexcept
    {
        if (handle_ == handle)
            return;
        Handle old = handle_;
        handle_ = handle;
        if (Traits::IsValid(old))
            Traits::Close(old);
    }

    // For functions that return a handle through an out-parameter
    // (RegOpenKeyExW and the like); any handle held is closed first.
    Handle* put() noexcept
    {
        reset();
        return &handle_;
    }

private:
    Handle handle_ = Traits::Empty();
};

// Kernel objects: files, events, mutexes, threads. CreateFileW fails with
// INVALID_HANDLE_VALUE while CreateEventW and friends fail with null, so both
// count as "no handle".
struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle Empty() noexcept { return nullptr; }
    static bool IsValid(Handle handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Close(Handle handle) noexcept { ::CloseHandle(handle); }
};

struct FindHandleTraits {
    using Handle = HANDLE;
    static Handle Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Handle handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Close(Handle handle) noexcept { ::FindClose(handle); }
};

struct LibraryTraits {
    using Handle = HMODULE;
    static Handle Empty() noexcept { return nullptr; }
    static bool IsValid(Handle handle) noexcept { return handle != nullptr; }
    static void Close(Handle handle) noexcept { ::FreeLibrary(handle); }
};

struct RegKeyTraits {
    using Handle = HKEY;
    static Handle Empty() noexcept { return nullptr; }
    static bool IsValid(Handle handle) noexcept { return handle != nullptr; }
    static void Close(Handle handle) noexcept { ::RegCloseKey(handle); }
};

// GDI objects (fonts, brushes, bitmaps), deleted with DeleteObject.
template <typename GdiHandle>
struct GdiObjectTraits {
    using Handle = GdiHandle;
    static Handle Empty() noexcept { return nullptr; }
    static bool IsValid(Handle handle) noexcept { return handle != nullptr; }
    static void Close(Handle handle) noexcept { ::DeleteObject(handle); }
};

using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueFindHandle = UniqueResource<FindHandleTraits>;
using UniqueLibrary = UniqueResource<LibraryTraits>;
using UniqueRegKey = UniqueResource<RegKeyTraits>;
using UniqueFont = UniqueResource<GdiObjectTraits<HFONT>>;

} // namespace Base
