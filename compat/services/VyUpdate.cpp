// Stand-in for the maker's update library VyUpdate.dll: it counts nothing and
// has no update information, so an update request answers 0 (nothing was
// checked) rather than claim a check that never happened. Starting and ending
// it succeed.

#define MEKTO_SERVICE_LIBRARY
#include "compat/services/ServiceExports.h"
#include "compat/services/ServiceRecorder.h"

extern "C" {

int __cdecl VyUpdate_Init(const char* product)
{
    using ServiceStandIn::Utf8;
    return ServiceStandIn::Call("VyUpdate_Init", Utf8(product), Utf8(product)) || !product ? 0 : 1;
}

int __cdecl VyUpdate_Exit(const char* product)
{
    using ServiceStandIn::Utf8;
    return ServiceStandIn::Call("VyUpdate_Exit", Utf8(product), Utf8(product)) || !product ? 0 : 1;
}

int __cdecl VyUpdate_UpdateProduct(const char* product)
{
    using ServiceStandIn::Utf8;
#if defined(MEKTO_SERVICE_RECORDING)
    // The recording copy answers as its test asks.
    return ServiceStandIn::Call("VyUpdate_UpdateProduct", Utf8(product), Utf8(product)) || !product ? 0 : 1;
#else
    (void)product;
    return 0;
#endif
}

} // extern "C"
