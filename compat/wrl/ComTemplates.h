#pragma once
// A small classic-COM template layer for in-process servers: a module object
// that counts live objects and server locks and hands out class objects, a
// runtime-class base with an interlocked reference count and QueryInterface
// over its interface list, a simple class factory, a counted pointer and
// Make. Written from the COM rules for IUnknown, IClassFactory and
// DllCanUnloadNow; header-only, so a server library needs nothing else.

#include <windows.h>
#include <unknwn.h>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace Wrl {

// ---------------------------------------------------------------------------
// ComPtr: owns one reference.

template <typename T>
class ComPtr {
public:
    using InterfaceType = T;

    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes a reference of its own on `pointer`.
    ComPtr(T* pointer) noexcept : pointer_(pointer) { AddRefHeld(); }
    ComPtr(const ComPtr& other) noexcept : pointer_(other.pointer_) { AddRefHeld(); }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& other) noexcept : pointer_(other.Get()) { AddRefHeld(); }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) noexcept
    {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(T* pointer) noexcept
    {
        ComPtr(pointer).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    T* Get() const noexcept { return pointer_; }
    T* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    // For functions that hand out a reference through an out-parameter;
    // whatever was held is released first.
    T** ReleaseAndGetAddressOf() noexcept
    {
        Reset();
        return &pointer_;
    }
    T** GetAddressOf() noexcept { return &pointer_; }

    // Adopts a reference the caller already owns.
    void Attach(T* pointer) noexcept
    {
        Reset();
        pointer_ = pointer;
    }
    // Gives up the reference without releasing it.
    T* Detach() noexcept { return std::exchange(pointer_, nullptr); }

    unsigned long Reset() noexcept
    {
        T* old = std::exchange(pointer_, nullptr);
        return old ? old->Release() : 0;
    }

    void Swap(ComPtr& other) noexcept { std::swap(pointer_, other.pointer_); }

    // A new reference for the caller.
    HRESULT CopyTo(T** result) const noexcept
    {
        if (!result)
            return E_POINTER;
        AddRefHeld();
        *result = pointer_;
        return S_OK;
    }
    HRESULT CopyTo(REFIID iid, void** result) const noexcept
    {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        return pointer_ ? pointer_->QueryInterface(iid, result) : E_POINTER;
    }

    template <typename U>
    HRESULT As(ComPtr<U>* result) const noexcept
    {
        if (!result)
            return E_POINTER;
        return pointer_ ? pointer_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(result->ReleaseAndGetAddressOf()))
                        : E_POINTER;
    }

private:
    void AddRefHeld() const noexcept
    {
        if (pointer_)
            pointer_->AddRef();
    }

    T* pointer_ = nullptr;
};

template <typename T, typename U>
bool operator==(const ComPtr<T>& left, const ComPtr<U>& right) noexcept
{
    return left.Get() == right.Get();
}

template <typename T>
bool operator==(const ComPtr<T>& left, std::nullptr_t) noexcept
{
    return left.Get() == nullptr;
}

// ---------------------------------------------------------------------------
// Module: the server's live-object and lock counts and its class table.

class Module {
public:
    // One creatable class: its CLSID and a function that makes its class
    // object and answers the query for `iid` on it.
    struct ClassEntry {
        const CLSID* clsid;
        HRESULT (*createClassObject)(REFIID iid, void** result);
    };

    // The one module object of the library, built on first use.
    static Module& Get() noexcept
    {
        static Module module;
        return module;
    }

    // Gives the module its class table, once: every later call, from any
    // thread, finds it already done and waits for the first one to finish.
    static Module& Create(const ClassEntry* entries, std::size_t count) noexcept
    {
        Module& module = Get();
        ClassTable table{entries, count, &module};
        ::InitOnceExecuteOnce(&module.initOnce_, &Module::Initialize, &table, nullptr);
        return module;
    }

    long IncrementObjectCount() noexcept { return ::InterlockedIncrement(&objectCount_); }
    long DecrementObjectCount() noexcept { return ::InterlockedDecrement(&objectCount_); }
    long GetObjectCount() const noexcept { return ::InterlockedCompareExchange(&objectCount_, 0, 0); }

    long IncrementLockCount() noexcept { return ::InterlockedIncrement(&lockCount_); }
    long DecrementLockCount() noexcept { return ::InterlockedDecrement(&lockCount_); }
    long GetLockCount() const noexcept { return ::InterlockedCompareExchange(&lockCount_, 0, 0); }

    // The answer of DllCanUnloadNow.
    HRESULT CanUnloadNow() const noexcept { return GetObjectCount() == 0 && GetLockCount() == 0 ? S_OK : S_FALSE; }

    // The answer of DllGetClassObject.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** result) const noexcept
    {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        for (std::size_t i = 0; i < count_; ++i) {
            if (IsEqualCLSID(*entries_[i].clsid, clsid))
                return entries_[i].createClassObject(iid, result);
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    }

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

private:
    Module() noexcept = default;

    struct ClassTable {
        const ClassEntry* entries;
        std::size_t count;
        Module* module;
    };

    static BOOL CALLBACK Initialize(INIT_ONCE*, void* parameter, void**) noexcept
    {
        const auto* given = static_cast<const ClassTable*>(parameter);
        given->module->entries_ = given->entries;
        given->module->count_ = given->count;
        return TRUE;
    }

    INIT_ONCE initOnce_ = INIT_ONCE_STATIC_INIT;
    const ClassEntry* entries_ = nullptr;
    std::size_t count_ = 0;
    mutable volatile long objectCount_ = 0;
    mutable volatile long lockCount_ = 0;
};

// ---------------------------------------------------------------------------
// RuntimeClass: IUnknown for a class implementing the listed interfaces.
// QueryInterface answers IUnknown (through the first interface) and each
// listed interface; every object counts in the module while it lives. An
// object starts with one reference, which its creator owns (see Make).

namespace Details {

template <typename Self, typename... Interfaces>
struct InterfaceFinder;

template <typename Self>
struct InterfaceFinder<Self> {
    static void* Find(Self*, REFIID) noexcept { return nullptr; }
};

template <typename Self, typename First, typename... Rest>
struct InterfaceFinder<Self, First, Rest...> {
    static void* Find(Self* self, REFIID iid) noexcept
    {
        if (IsEqualIID(iid, __uuidof(First)))
            return static_cast<First*>(self);
        return InterfaceFinder<Self, Rest...>::Find(self, iid);
    }
};

template <typename First, typename...>
struct FirstOf {
    using Type = First;
};

} // namespace Details

template <typename... Interfaces>
class RuntimeClass : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "a runtime class implements at least one interface");
    using Primary = typename Details::FirstOf<Interfaces...>::Type;

public:
    STDMETHODIMP QueryInterface(REFIID iid, void** result) override
    {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        void* found = IsEqualIID(iid, __uuidof(IUnknown))
            ? static_cast<IUnknown*>(static_cast<Primary*>(this))
            : Details::InterfaceFinder<RuntimeClass, Interfaces...>::Find(this, iid);
        if (!found)
            return E_NOINTERFACE;
        *result = found;
        AddRef();
        return S_OK;
    }

    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&referenceCount_)); }

    STDMETHODIMP_(ULONG) Release() override
    {
        const long remaining = ::InterlockedDecrement(&referenceCount_);
        if (remaining == 0)
            delete this;
        return static_cast<ULONG>(remaining);
    }

    RuntimeClass(const RuntimeClass&) = delete;
    RuntimeClass& operator=(const RuntimeClass&) = delete;

protected:
    RuntimeClass() noexcept { Module::Get().IncrementObjectCount(); }
    virtual ~RuntimeClass() { Module::Get().DecrementObjectCount(); }

private:
    volatile long referenceCount_ = 1;
};

// A new object with its one reference owned by the result; null when memory
// runs out or the constructor throws.
template <typename T, typename... Arguments>
ComPtr<T> Make(Arguments&&... arguments) noexcept
{
    ComPtr<T> object;
    try {
        object.Attach(new (std::nothrow) T(std::forward<Arguments>(arguments)...));
    } catch (...) {
    }
    return object;
}

// ---------------------------------------------------------------------------
// SimpleClassFactory: creates T with no outer object.

template <typename T>
class SimpleClassFactory : public RuntimeClass<IClassFactory> {
public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** result) override
    {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ComPtr<T> instance = Make<T>();
        if (!instance)
            return E_OUTOFMEMORY;
        // The creation reference goes with `instance`: a failed query leaves
        // none, and the object is destroyed again.
        return instance->QueryInterface(iid, result);
    }

    STDMETHODIMP LockServer(BOOL lock) override
    {
        if (lock)
            Module::Get().IncrementLockCount();
        else
            Module::Get().DecrementLockCount();
        return S_OK;
    }
};

// The class-table function for a class made by SimpleClassFactory.
template <typename T>
HRESULT CreateSimpleClassFactory(REFIID iid, void** result) noexcept
{
    ComPtr<SimpleClassFactory<T>> factory = Make<SimpleClassFactory<T>>();
    if (!factory)
        return E_OUTOFMEMORY;
    return factory->QueryInterface(iid, result);
}

} // namespace Wrl
