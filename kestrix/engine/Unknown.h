// Kestrix's COM-style objects: an interlocked reference count that starts at
// 0 (the creator takes the first reference), deletion through the virtual
// destructor when it returns to 0, and QueryInterface over a list of
// interfaces and their parents.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstddef>
#include <type_traits>
#include <utility>

#include "common/SevenZipInterfaces.h"

namespace NKestrix {

// Interface id and parent interface of each interface a TUnknown may list.
// IUnknown ends every chain.
template <class Interface>
struct InterfaceTraits;

template <>
struct InterfaceTraits<IUnknown> {
    using Parent = void;
};

template <>
struct InterfaceTraits<SevenZip::ISequentialInStream> {
    static constexpr const GUID& Id() { return SevenZip::IID_ISequentialInStream; }
    using Parent = IUnknown;
};
template <>
struct InterfaceTraits<SevenZip::ISequentialOutStream> {
    static constexpr const GUID& Id() { return SevenZip::IID_ISequentialOutStream; }
    using Parent = IUnknown;
};
template <>
struct InterfaceTraits<SevenZip::IInStream> {
    static constexpr const GUID& Id() { return SevenZip::IID_IInStream; }
    using Parent = SevenZip::ISequentialInStream;
};
template <>
struct InterfaceTraits<SevenZip::IOutStream> {
    static constexpr const GUID& Id() { return SevenZip::IID_IOutStream; }
    using Parent = SevenZip::ISequentialOutStream;
};
template <>
struct InterfaceTraits<SevenZip::IArchiveOpenCallback> {
    static constexpr const GUID& Id() { return SevenZip::IID_IArchiveOpenCallback; }
    using Parent = IUnknown;
};
template <>
struct InterfaceTraits<SevenZip::IInArchive> {
    static constexpr const GUID& Id() { return SevenZip::IID_IInArchive; }
    using Parent = IUnknown;
};

// Live-object count of every TUnknown in the process; tests use it to show
// that an operation leaves nothing behind.
LONG LiveObjectCount();
void CountObject(LONG change);

template <class... Interfaces>
class IAddRefReleaseImpl : public Interfaces... {
public:
    IAddRefReleaseImpl(const IAddRefReleaseImpl&) = delete;
    IAddRefReleaseImpl& operator=(const IAddRefReleaseImpl&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(::InterlockedIncrement(&referenceCount_)); }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG remaining = ::InterlockedDecrement(&referenceCount_);
        if (remaining == 0)
            delete this;
        return ULONG(remaining);
    }

protected:
    IAddRefReleaseImpl() { CountObject(1); }
    virtual ~IAddRefReleaseImpl() { CountObject(-1); }

private:
    volatile LONG referenceCount_ = 0;
};

template <class... Interfaces>
class TUnknown : public IAddRefReleaseImpl<Interfaces...> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (id == IID_IUnknown) {
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            (void)(FindIn<Interfaces>(id, object) || ...);
        }
        if (!*object)
            return E_NOINTERFACE;
        this->AddRef();
        return S_OK;
    }

protected:
    TUnknown() = default;

private:
    template <class First_, class...>
    struct Head {
        using Type = First_;
    };
    using First = typename Head<Interfaces...>::Type;

    // Answers the listed interface or any of its parents, through the listed one.
    template <class Listed, class Current = Listed>
    bool FindIn(REFIID id, void** object)
    {
        if constexpr (std::is_same_v<Current, IUnknown>) {
            return false;
        } else {
            if (id == InterfaceTraits<Current>::Id()) {
                *object = static_cast<Current*>(static_cast<Listed*>(this));
                return true;
            }
            return FindIn<Listed, typename InterfaceTraits<Current>::Parent>(id, object);
        }
    }
};

// Holds one reference; the smallest smart pointer the engine needs.
template <class T>
class TComPtr {
public:
    TComPtr() = default;
    TComPtr(T* object) : object_(object)
    {
        if (object_)
            object_->AddRef();
    }
    TComPtr(const TComPtr& other) : TComPtr(other.object_) {}
    TComPtr(TComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ~TComPtr() { Reset(); }

    TComPtr& operator=(T* object)
    {
        if (object)
            object->AddRef();
        Reset();
        object_ = object;
        return *this;
    }
    TComPtr& operator=(const TComPtr& other) { return *this = other.object_; }
    TComPtr& operator=(TComPtr&& other) noexcept
    {
        if (this != &other) {
            Reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }

    void Reset()
    {
        if (T* old = std::exchange(object_, nullptr))
            old->Release();
    }
    // Takes over a reference the caller already holds.
    void Attach(T* object)
    {
        Reset();
        object_ = object;
    }
    T* Detach() { return std::exchange(object_, nullptr); }
    T** Out()
    {
        Reset();
        return &object_;
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // QueryInterface by the traits' id.
    template <class Other>
    HRESULT QueryInterface(TComPtr<Other>& out) const
    {
        if (!object_)
            return E_NOINTERFACE;
        return object_->QueryInterface(InterfaceTraits<Other>::Id(), reinterpret_cast<void**>(out.Out()));
    }

private:
    T* object_ = nullptr;
};

// A new object of a TUnknown class, already holding the caller's reference.
template <class T, class... Args>
TComPtr<T> MakeObject(Args&&... args)
{
    return TComPtr<T>(new T(std::forward<Args>(args)...));
}

} // namespace NKestrix
