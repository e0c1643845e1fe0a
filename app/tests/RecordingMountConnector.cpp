// A recording stand-in of the mount stack's connector library: every call is
// a line in the file named by MEKTO_SERVICE_RECORD, and the environment says
// what the stack looks like: MEKTO_MOUNT_INSTALLED and MEKTO_MOUNT_RUNNING
// list service names (';' between), MEKTO_MOUNT_LOAD_ERROR makes the driver
// load fail with that Windows error, MEKTO_MOUNT_DRIVE is the drive index a
// connect answers.

#define MEKTO_SERVICE_RECORDING
#include "compat/services/ServiceRecorder.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

bool Listed(const char* variable, const wchar_t* name)
{
    const std::string list = ";" + ServiceStandIn::Environment(variable) + ";";
    return list.find(";" + ServiceStandIn::Utf8(name) + ";") != std::string::npos;
}

std::string Number(unsigned long value)
{
    return std::to_string(value);
}

} // namespace

extern "C" {

__declspec(dllexport) BOOL WINAPI IsServiceInstalled(const wchar_t* name)
{
    ServiceStandIn::Record("IsServiceInstalled|" + ServiceStandIn::Utf8(name));
    return Listed("MEKTO_MOUNT_INSTALLED", name);
}

__declspec(dllexport) BOOL WINAPI IsServiceRunning(const wchar_t* name)
{
    ServiceStandIn::Record("IsServiceRunning|" + ServiceStandIn::Utf8(name));
    return Listed("MEKTO_MOUNT_RUNNING", name);
}

__declspec(dllexport) BOOL WINAPI InstallVyMountDriver(const wchar_t* name, const wchar_t* display, DWORD access,
                                                       DWORD type, DWORD start, DWORD errorControl,
                                                       const wchar_t* file, const wchar_t* group, DWORD* tag)
{
    ServiceStandIn::Record("InstallVyMountDriver|" + ServiceStandIn::Utf8(name) + "|" + ServiceStandIn::Utf8(display) +
                           "|" + Number(access) + "|" + Number(type) + "|" + Number(start) + "|" +
                           Number(errorControl) + "|" + ServiceStandIn::Utf8(file) + "|" +
                           ServiceStandIn::Utf8(group) + "|" + (tag ? "tag" : "no tag"));
    return ServiceStandIn::Environment("MEKTO_MOUNT_INSTALL_FAILS").empty();
}

__declspec(dllexport) BOOL WINAPI LoadMountDriver(const wchar_t* name, DWORD* error)
{
    ServiceStandIn::Record("LoadMountDriver|" + ServiceStandIn::Utf8(name));
    const std::string failure = ServiceStandIn::Environment("MEKTO_MOUNT_LOAD_ERROR");
    *error = failure.empty() ? 0 : static_cast<DWORD>(std::strtoul(failure.c_str(), nullptr, 10));
    return failure.empty();
}

__declspec(dllexport) int WINAPI ConnectMountVolume(const wchar_t* image)
{
    ServiceStandIn::Record("ConnectMountVolume|" + ServiceStandIn::Utf8(image));
    return std::atoi(ServiceStandIn::Environment("MEKTO_MOUNT_DRIVE").c_str());
}

__declspec(dllexport) BOOL WINAPI DisconnectMountVolume(wchar_t letter)
{
    const wchar_t text[2] = {letter, L'\0'};
    ServiceStandIn::Record("DisconnectMountVolume|" + ServiceStandIn::Utf8(text));
    return TRUE;
}

} // extern "C"
