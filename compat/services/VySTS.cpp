// Stand-in for the maker's usage-statistics library VySTS.dll: it accepts
// every event and sends nothing anywhere. Only its test copies list them in a
// file (see ServiceRecorder.h).

#define MEKTO_SERVICE_LIBRARY
#include "compat/services/ServiceExports.h"
#include "compat/services/ServiceRecorder.h"

extern "C" {

int __cdecl VySTS_Initialize(const char* product)
{
    using ServiceStandIn::Utf8;
    return ServiceStandIn::Call("VySTS_Initialize", Utf8(product), Utf8(product)) || !product ? 0 : 1;
}

int __cdecl VySTS_Finalize()
{
    return ServiceStandIn::Call("VySTS_Finalize") ? 0 : 1;
}

int __cdecl VySTS_ExecuteAction(const char* tag)
{
    using ServiceStandIn::Utf8;
#if defined(MEKTO_SERVICE_PROGRAM_RECORD)
    if (tag)
        ServiceStandIn::AppendLine("MEKTO_STATISTICS_RECORD", std::string("VySTS_ExecuteAction|") + tag);
#endif
    return ServiceStandIn::Call("VySTS_ExecuteAction", Utf8(tag), Utf8(tag)) || !tag ? 0 : 1;
}

} // extern "C"
