// A recording stand-in for the system's mapi32.dll: each MAPISendMail call
// becomes one line in the file named by MEKTO_SERVICE_RECORD (the attachment
// records, the call's flags, and whether the mutex named by
// MEKTO_MAPI_MUTEX exists meanwhile); it answers MEKTO_MAPI_ANSWER (0 when
// unset). Built twice: with the wide export and the narrow one, and with the
// narrow one alone.

#define MEKTO_SERVICE_RECORDING
#include "compat/services/ServiceRecorder.h"

#include <windows.h>

#include "app/MapiRecords.h"

#include <cstdlib>
#include <string>

namespace {


[[maybe_unused]] std::string Text(const wchar_t* text)
{
    return ServiceStandIn::Utf8(text);
}

std::string Text(const char* text)
{
    if (!text)
        return "(null)";
    wchar_t wide[1024] = {};
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 1024);
    return ServiceStandIn::Utf8(wide);
}

template <typename Char>
ULONG Record(const char* name, ULONG_PTR session, ULONG_PTR parent, MailMessage<Char>* message, ULONG flags)
{
    std::string line = std::string(name) + "|session=" + std::to_string(session) + "|parent=" +
        std::to_string(parent) + "|files=" + std::to_string(message ? message->fileCount : 0);
    for (ULONG index = 0; message && index < message->fileCount; ++index) {
        const MailFile<Char>& file = message->files[index];
        line += "|" + std::to_string(file.flags) + "," + std::to_string(static_cast<long>(file.position)) + "," +
            Text(file.pathName) + (file.fileName ? ",named" : "");
    }
    line += "|recipients=" + std::to_string(message ? message->recipientCount : 0);
    line += "|flags=" + std::to_string(flags);
    const std::string mutexName = ServiceStandIn::Environment("MEKTO_MAPI_MUTEX");
    if (!mutexName.empty()) {
        HANDLE mutex = ::OpenMutexA(SYNCHRONIZE, FALSE, mutexName.c_str());
        line += mutex ? "|mutex" : "|no mutex";
        if (mutex)
            ::CloseHandle(mutex);
    }
    ServiceStandIn::Record(line);
    return static_cast<ULONG>(std::strtoul(ServiceStandIn::Environment("MEKTO_MAPI_ANSWER").c_str(), nullptr, 10));
}

} // namespace

extern "C" {

__declspec(dllexport) ULONG WINAPI MAPISendMail(ULONG_PTR session, ULONG_PTR parent, MailMessage<char>* message,
                                                ULONG flags, ULONG)
{
    return Record("MAPISendMail", session, parent, message, flags);
}

#if !defined(MEKTO_MAPI_NARROW_ONLY)
__declspec(dllexport) ULONG WINAPI MAPISendMailW(ULONG_PTR session, ULONG_PTR parent, MailMessage<wchar_t>* message,
                                                 ULONG flags, ULONG)
{
    return Record("MAPISendMailW", session, parent, message, flags);
}
#endif

} // extern "C"
