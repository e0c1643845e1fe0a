// The library's edge: DllMain and the three exports File Explorer calls.

#include <windows.h>
#include <activation.h>
#include <winstring.h>

#include "vorlick/Commands.h"
#include "vorlick/Module.h"

#include "compat/wrl/ComTemplates.h"

namespace {

// Pairs a class id with the function that makes its factory. TheModule derives the count from the
// array, so a new row needs no other change here.
const Wrl::Module::ClassEntry kClasses[] = {
    {&CLSID_VorlickCommands, &Wrl::CreateSimpleClassFactory<CCommands>},
};

Wrl::Module& TheModule()
{
    // All three exports come through here, so the class table is handed over whichever of them is
    // called first.
    return Wrl::Module::Create(kClasses, sizeof(kClasses) / sizeof(kClasses[0]));
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    // DllMain runs under the loader lock, so it does no more than store the instance, and that
    // only on process attach.
    if (reason == DLL_PROCESS_ATTACH)
        Module::SetInstance(instance);
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return TheModule().CanUnloadNow();
}

// No Windows Runtime class is offered; a malformed class id is told apart.
extern "C" HRESULT STDAPICALLTYPE DllGetActivationFactory(HSTRING activatableClassId, IActivationFactory** factory)
{
    TheModule();
    if (!factory)
        return E_POINTER;
    *factory = nullptr;
    if (!activatableClassId || ::WindowsIsStringEmpty(activatableClassId))
        return E_INVALIDARG;
    BOOL embeddedNull = FALSE;
    // A check that fails counts as a malformed id too.
    if (FAILED(::WindowsStringHasEmbeddedNull(activatableClassId, &embeddedNull)) || embeddedNull)
        return E_INVALIDARG;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** result)
{
    return TheModule().GetClassObject(clsid, iid, result);
}
