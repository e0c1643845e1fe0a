// A stand-in of the legacy context-menu handler library: its two exports
// only write their names to the service record.
#define MEKTO_SERVICE_RECORDING
#include "compat/services/ServiceRecorder.h"

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer()
{
    ServiceStandIn::Record("DllRegisterServer");
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer()
{
    ServiceStandIn::Record("DllUnregisterServer");
    return S_OK;
}
