// Stand-in for the maker's crash-report library druss2_x86.dll: it installs
// no handler and reports nothing; it only answers the program's calls.

#define MEKTO_SERVICE_LIBRARY
#include "compat/services/ServiceExports.h"
#include "compat/services/ServiceRecorder.h"

extern "C" {

int __cdecl Druss_InitModuleW(const wchar_t* endpoint, const wchar_t* program, const wchar_t* version)
{
    using ServiceStandIn::Utf8;
    if (ServiceStandIn::Call("Druss_InitModuleW", Utf8(endpoint) + "|" + Utf8(program) + "|" + Utf8(version)))
        return 0;
    return endpoint && program && version ? 1 : 0;
}

void __cdecl Druss_ExitModule()
{
    ServiceStandIn::Call("Druss_ExitModule");
}

} // extern "C"
