// The classic-COM template layer: reference counts, QueryInterface over the
// interface list, the module's object and lock counts and its class table.

#include "compat/wrl/ComTemplates.h"

#include <gtest/gtest.h>

#include <ocidl.h>
#include <oleidl.h>

namespace {

// Two interfaces at once, and a flag that says when the object is gone.
class Probe : public Wrl::RuntimeClass<IOleWindow, IObjectWithSite> {
public:
    // The flag is written from the destructor, so it must outlive the object; null means nobody is
    // asking.
    explicit Probe(bool* destroyed = nullptr) : destroyed_(destroyed) {}
    ~Probe() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }
    STDMETHODIMP GetWindow(HWND* window) override
    {
        *window = nullptr;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP SetSite(IUnknown*) override { return S_OK; }
    STDMETHODIMP GetSite(REFIID, void** site) override
    {
        *site = nullptr;
        return E_FAIL;
    }

private:
    bool* destroyed_;
};

// {6C3D52A1-0F44-4E7B-9A55-1C2D3E4F5061}
constexpr CLSID kProbeClsid = {0x6c3d52a1, 0x0f44, 0x4e7b, {0x9a, 0x55, 0x1c, 0x2d, 0x3e, 0x4f, 0x50, 0x61}};

TEST(ComTemplates, QueryInterfaceAnswersTheListAndIUnknownWithOneIdentity)
{
    // Declared outside the block, so it is still there when the last pointer in the block lets go.
    bool destroyed = false;
    {
        Wrl::ComPtr<Probe> probe = Wrl::Make<Probe>(&destroyed);
        ASSERT_TRUE(probe);
        Wrl::ComPtr<IOleWindow> window;
        Wrl::ComPtr<IObjectWithSite> site;
        Wrl::ComPtr<IUnknown> first;
        Wrl::ComPtr<IUnknown> second;
        EXPECT_EQ(S_OK, probe.As(&window));
        EXPECT_EQ(S_OK, probe.As(&site));
        EXPECT_EQ(S_OK, window.As(&first));
        EXPECT_EQ(S_OK, site.As(&second));
        // COM tells whether two interfaces belong to one object by comparing their IUnknown
        // pointers, so both ways round must give the same address.
        EXPECT_EQ(first.Get(), second.Get()) << "IUnknown is the same from every interface";
        Wrl::ComPtr<IClassFactory> factory;
        EXPECT_EQ(E_NOINTERFACE, probe.As(&factory));
        EXPECT_FALSE(factory);
        EXPECT_EQ(E_POINTER, probe->QueryInterface(IID_IUnknown, nullptr));
    }
    EXPECT_TRUE(destroyed) << "the last release destroys the object";
}

TEST(ComTemplates, ObjectsCountInTheModuleWhileTheyLive)
{
    Wrl::Module& module = Wrl::Module::Get();
    // Counts are compared with this starting value, not with zero, so other live objects would not
    // disturb the test.
    const long before = module.GetObjectCount();
    Wrl::ComPtr<Probe> probe = Wrl::Make<Probe>();
    EXPECT_EQ(before + 1, module.GetObjectCount());
    Wrl::ComPtr<Probe> copy = probe;
    // AddRef answers the new count: probe and copy make 2, the call makes 3, and less 1 that is 2.
    // The Release below takes the extra reference back.
    EXPECT_EQ(2u, probe->AddRef() - 1);
    probe->Release();
    probe.Reset();
    // The copy still holds the object, so resetting probe alone does not change the count.
    EXPECT_EQ(before + 1, module.GetObjectCount());
    copy.Reset();
    EXPECT_EQ(before, module.GetObjectCount());
}

TEST(ComTemplates, ClassTableServesItsClassAndLocksKeepTheServer)
{
    // Static, so the table outlasts this test, as the module does.
    static const Wrl::Module::ClassEntry classes[] = {{&kProbeClsid, &Wrl::CreateSimpleClassFactory<Probe>}};
    Wrl::Module& module = Wrl::Module::Create(classes, 1);
    // The second call hands back the same module and its empty table is ignored: kProbeClsid is
    // still served below.
    EXPECT_EQ(&module, &Wrl::Module::Create(nullptr, 0)) << "the table is given once";
    ASSERT_EQ(S_OK, module.CanUnloadNow());

    // A non-null start value, so the null found afterwards proves that the failing call cleared
    // it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, module.GetClassObject(CLSID_NULL, IID_IClassFactory, &object));
    EXPECT_EQ(nullptr, object);

    Wrl::ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, module.GetClassObject(kProbeClsid, IID_IClassFactory,
                                          reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())));
    // The factory held here is enough to keep the server loaded.
    EXPECT_EQ(S_FALSE, module.CanUnloadNow());
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    Wrl::ComPtr<IOleWindow> window;
    EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IOleWindow,
                                            reinterpret_cast<void**>(window.ReleaseAndGetAddressOf())));
    // A non-null outer object asks for aggregation, which the factory refuses.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(window.Get(), IID_IUnknown, &object));
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IClassFactory, &object));
    factory.Reset();
    window.Reset();
    // Factory and window are both released, so only the lock from LockServer can be the cause.
    EXPECT_EQ(S_FALSE, module.CanUnloadNow()) << "a lock is still held";
    EXPECT_EQ(1, module.GetLockCount());
    // The factory is gone, so the lock is dropped at the module itself.
    module.DecrementLockCount();
    EXPECT_EQ(S_OK, module.CanUnloadNow());
}

} // namespace
