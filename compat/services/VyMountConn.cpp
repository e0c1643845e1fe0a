// Stand-in for the connector library VyMountConn.dll of the VyMount disk-image
// stack. As the program folder ships it, it answers what is true there: no
// stack is installed (no service, no driver; installing and loading fail
// with ERROR_NOT_SUPPORTED) and a connect gives no drive, so the programs
// take their own "not installed" paths. It reads no environment.
//
// Test copies only:
// - the recording copy (MEKTO_SERVICE_RECORDING) writes every call to the
//   file named by MEKTO_SERVICE_RECORD, and the environment says what the
//   stack looks like: MEKTO_MOUNT_INSTALLED and MEKTO_MOUNT_RUNNING list
//   service names (';' between), MEKTO_MOUNT_INSTALL_FAILS makes the driver
//   install fail, MEKTO_MOUNT_LOAD_ERROR makes the driver load fail with that
//   Windows error, MEKTO_MOUNT_DRIVE is the drive index a connect answers;
// - the program-test copy (MEKTO_SERVICE_PROGRAM_RECORD) answers as a stack
//   in place that mounts nothing and appends "ConnectMountVolume|<image
//   path>" to the file named by MEKTO_MOUNT_RECORD (tests of the programs
//   themselves read what a started Mekto.exe asked for).

#include "compat/services/ServiceRecorder.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

#if defined(MEKTO_SERVICE_RECORDING)

bool Listed(const char* variable, const wchar_t* name)
{
    const std::string list = ";" + ServiceStandIn::Environment(variable) + ";";
    return list.find(";" + ServiceStandIn::Utf8(name) + ";") != std::string::npos;
}

std::string Described(const char* variable)
{
    return ServiceStandIn::Environment(variable);
}

#elif defined(MEKTO_SERVICE_PROGRAM_RECORD)

bool Listed(const char*, const wchar_t*)
{
    return true;
}

std::string Described(const char*)
{
    return {};
}

#else

// Nothing of the stack is there.
bool Listed(const char*, const wchar_t*)
{
    return false;
}

#endif

std::string Number(unsigned long value)
{
    return std::to_string(value);
}

} // namespace

extern "C" {

__declspec(dllexport) BOOL WINAPI IsServiceInstalled(const wchar_t* name)
{
    ServiceStandIn::Call("IsServiceInstalled", ServiceStandIn::Utf8(name));
    return Listed("MEKTO_MOUNT_INSTALLED", name);
}

__declspec(dllexport) BOOL WINAPI IsServiceRunning(const wchar_t* name)
{
    ServiceStandIn::Call("IsServiceRunning", ServiceStandIn::Utf8(name));
    return Listed("MEKTO_MOUNT_RUNNING", name);
}

__declspec(dllexport) BOOL WINAPI InstallVyMountDriver(const wchar_t* name, const wchar_t* display, DWORD access,
                                                       DWORD type, DWORD start, DWORD errorControl,
                                                       const wchar_t* file, const wchar_t* group, DWORD* tag)
{
    using ServiceStandIn::Utf8;
    ServiceStandIn::Call("InstallVyMountDriver", Utf8(name) + "|" + Utf8(display) + "|" + Number(access) + "|" +
                                                     Number(type) + "|" + Number(start) + "|" +
                                                     Number(errorControl) + "|" + Utf8(file) + "|" + Utf8(group) +
                                                     "|" + (tag ? "tag" : "no tag"));
#if defined(MEKTO_SERVICE_RECORDING) || defined(MEKTO_SERVICE_PROGRAM_RECORD)
    return Described("MEKTO_MOUNT_INSTALL_FAILS").empty();
#else
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
#endif
}

__declspec(dllexport) BOOL WINAPI LoadMountDriver(const wchar_t* name, DWORD* error)
{
    ServiceStandIn::Call("LoadMountDriver", ServiceStandIn::Utf8(name));
#if defined(MEKTO_SERVICE_RECORDING) || defined(MEKTO_SERVICE_PROGRAM_RECORD)
    const std::string failure = Described("MEKTO_MOUNT_LOAD_ERROR");
    if (error)
        *error = failure.empty() ? 0 : static_cast<DWORD>(std::strtoul(failure.c_str(), nullptr, 10));
    return failure.empty();
#else
    if (error)
        *error = ERROR_NOT_SUPPORTED;
    return FALSE;
#endif
}

__declspec(dllexport) int WINAPI ConnectMountVolume(const wchar_t* image)
{
#if defined(MEKTO_SERVICE_PROGRAM_RECORD)
    ServiceStandIn::AppendLine("MEKTO_MOUNT_RECORD", "ConnectMountVolume|" + ServiceStandIn::ToUtf8(image));
#endif
    ServiceStandIn::Call("ConnectMountVolume", ServiceStandIn::Utf8(image));
#if defined(MEKTO_SERVICE_RECORDING) || defined(MEKTO_SERVICE_PROGRAM_RECORD)
    return std::atoi(Described("MEKTO_MOUNT_DRIVE").c_str());
#else
    return 0;  // no drive
#endif
}

__declspec(dllexport) BOOL WINAPI DisconnectMountVolume(wchar_t letter)
{
    const wchar_t text[2] = {letter, L'\0'};
    ServiceStandIn::Call("DisconnectMountVolume", ServiceStandIn::Utf8(text));
#if defined(MEKTO_SERVICE_RECORDING) || defined(MEKTO_SERVICE_PROGRAM_RECORD)
    return TRUE;
#else
    return FALSE;  // nothing was connected
#endif
}

} // extern "C"
