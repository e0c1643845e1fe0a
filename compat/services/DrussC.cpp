// Stand-in for the maker's crash-report client DrussC.dll that Mekto loads:
// it installs no handler and reports nothing; it only answers the program's
// calls with success.

#define MEKTO_SERVICE_LIBRARY
#include "compat/services/ServiceExports.h"
#include "compat/services/ServiceRecorder.h"

#include <string>

extern "C" {

int __cdecl DrussCProcessInitializeW(const DrussCRecord* record)
{
    using ServiceStandIn::Utf8;
    if (!record)
        return 1;
    std::string arguments = Utf8(record->application) + "|" + Utf8(record->version) + "|" +
        Utf8(record->languageLibrary) + "|" + std::to_string(record->reserved1) + "|" +
        std::to_string(record->reserved2);
    if (record->callback)
        arguments += "|callback " + std::to_string(record->callback(0));
    return ServiceStandIn::Call("DrussCProcessInitializeW", arguments) ? 1 : 0;
}

int __cdecl DrussCProcessFinalizeW()
{
    return ServiceStandIn::Call("DrussCProcessFinalizeW") ? 1 : 0;
}

int __cdecl DrussCThreadInitializeW()
{
    return ServiceStandIn::Call("DrussCThreadInitializeW") ? 1 : 0;
}

int __cdecl DrussCThreadFinalizeW()
{
    return ServiceStandIn::Call("DrussCThreadFinalizeW") ? 1 : 0;
}

} // extern "C"
