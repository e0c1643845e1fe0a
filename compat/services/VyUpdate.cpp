// Stand-in for the maker's update library VyUpdate.dll: it counts nothing,
// looks for no update and answers success.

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
    return ServiceStandIn::Call("VyUpdate_UpdateProduct", Utf8(product), Utf8(product)) || !product ? 0 : 1;
}

} // extern "C"
