/*
 * Passes files to the installed mail client as attachments of a new message, through the MAPI
 * library loaded for that one call. SendMailFromSection is the entry for a request left in the
 * registry: it reads the source paths, deletes the section and calls SendFilesByMail. That
 * function picks the wide or the ANSI entry point, lets the Send template build the matching
 * records, and turns MAPI's answer into the program's own result words.
 */
#include "app/HandOvers.h"

#include "app/MapiRecords.h"
#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "platform/RegistryHelper.h"
#include "platform/TextFunctions.h"
#include "platform/UniqueHandle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr Base::ResultWord kNoMapi = 2816;
// MAPI_LOGON_UI (1) plus MAPI_DIALOG (8): the client may ask for a logon, and it shows the message
// to the user before sending.
constexpr ULONG kMapiLogonUiAndDialog = 9;
constexpr ULONG kAttachmentFlags = 2;
constexpr ULONG kPositionNone = static_cast<ULONG>(-1);

template <typename Char>
using SendMailFunction = ULONG(WINAPI*)(ULONG_PTR, ULONG_PTR, MailMessage<Char>*, ULONG, ULONG);

// The records only point into the strings of `paths`, so these must stay unchanged until the MAPI
// call returns. The vector is not const because MAPI's records want writable character pointers.
template <typename Char>
ULONG Send(FARPROC function, std::vector<std::basic_string<Char>>& paths)
{
    std::vector<MailFile<Char>> files(paths.size());
    for (size_t index = 0; index < paths.size(); ++index) {
        files[index].reserved = 0;
        files[index].flags = kAttachmentFlags;
        files[index].position = kPositionNone;
        files[index].pathName = paths[index].data();
        files[index].fileName = nullptr;
        files[index].fileType = nullptr;
    }
    // The members not set below stay zero: no subject, text or recipients, which the user can
    // enter in the client's dialog.
    MailMessage<Char> message {};
    message.fileCount = static_cast<ULONG>(files.size());
    message.files = files.data();
    auto send = reinterpret_cast<SendMailFunction<Char>>(reinterpret_cast<void*>(function));
    return send(0, 0, &message, kMapiLogonUiAndDialog, 0);
}

std::wstring MapiLibraryPath()
{
    wchar_t system[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return L"mapi32.dll";
    return std::wstring(system) + L"\\mapi32.dll";
}

std::wstring g_mapiLibraryPath;

} // namespace

// Tests name a recording MAPI library; empty brings the system's back.
void SetMapiLibraryPathForTesting(const std::wstring& path)
{
    g_mapiLibraryPath = path;
}

Base::ResultWord SendFilesByMail(const std::vector<std::wstring>& paths)
{
    std::wstring name = paths.empty() ? std::wstring() : paths.front();
    // Only the file name goes into the mutex name, because a kernel object name may not hold a
    // backslash after its namespace prefix: "C:\a\b.zip" gives "MektoAttachMail_b.zip".
    const size_t separator = name.find_last_of(L'\\');
    if (separator != std::wstring::npos)
        name.erase(0, separator + 1);
    Base::UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, (L"MektoAttachMail_" + name).c_str()));
    if (!mutex)
        return 0;
    // Declared after the mutex handle and so destroyed before it: on each return below, the
    // release comes while the handle is still open.
    struct Releaser {
        HANDLE mutex;
        ~Releaser() { ::ReleaseMutex(mutex); }
    } releaser {mutex.get()};
    if (paths.empty())
        return Base::Result::BadArgument;

    const std::wstring libraryPath = g_mapiLibraryPath.empty() ? MapiLibraryPath() : g_mapiLibraryPath;
    HMODULE library = ::LoadLibraryW(libraryPath.c_str());
    if (!library)
        return kNoMapi;
    ULONG answer = 0;
    // The wide form keeps names outside the ANSI code page intact.
    if (FARPROC wide = ::GetProcAddress(library, "MAPISendMailW")) {
        std::vector<std::wstring> widePaths = paths;
        answer = Send<wchar_t>(wide, widePaths);
    } else if (FARPROC narrow = ::GetProcAddress(library, "MAPISendMail")) {
        std::vector<std::string> narrowPaths;
        for (const std::wstring& path : paths) {
            std::string converted;
            Base::ToAnsiString(converted, path.c_str(), static_cast<int>(path.size()));
            narrowPaths.push_back(converted);
        }
        answer = Send<char>(narrow, narrowPaths);
    } else {
        ::FreeLibrary(library);
        return kNoMapi;
    }
    ::FreeLibrary(library);
    // MAPI's codes are narrowed to three answers, so a caller can tell a user who gave up from a
    // real failure.
    switch (answer) {
    case 0:
        return Base::Result::Success;
    case 1:    // the user gave up
    case 3:    // no logon
        return Base::Result::Cancelled;
    default:
        return StartResult::MailFailed;
    }
}

// The section is used up by the call: it is deleted before the mail client is started, whatever
// the mail's outcome. The answer is 0 when the name is refused, the section does not open or no
// path is found in it.
Base::ResultWord Mediator::SendMailFromSection(const std::wstring& sectionId)
{
    // Only a section directly below Context is ever read or deleted.
    if (!IsContextSectionName(sectionId))
        return 0;
    const std::wstring path = std::wstring(kContextKey) + L"\\" + sectionId;
    std::vector<std::wstring> paths;
    HKEY section = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &section) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0;
    DWORD count = 0;
    DWORD size = sizeof count;
    const LSTATUS countStatus =
        ::RegQueryValueExW(section, L"SourceCount", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size);
    if (countStatus == ERROR_SUCCESS || countStatus == ERROR_MORE_DATA) {
        // A count that is not a proper DWORD still lets Source0 be tried.
        if (countStatus != ERROR_SUCCESS || type != REG_DWORD || size != sizeof count)
            count = 1;
        // The count is only as good as the values the section holds.
        DWORD valueCount = 0;
        ::RegQueryInfoKeyW(section, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, nullptr,
                           nullptr, nullptr, nullptr);
        // SourceCount is itself one of the values, so this limit cuts no real source: a count with
        // three sources makes at least four values. A wildly large count ends after as many rounds
        // as there are values.
        if (count > valueCount)
            count = valueCount;
        for (DWORD index = 0; index < count; ++index) {
            const std::wstring name = L"Source" + std::to_wstring(index);
            std::wstring text;
            DWORD bytes = 0;
            if (::RegQueryValueExW(section, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
                type != REG_SZ)
                continue;
            // Registry strings need not end in a zero, so one zero character is added: 10 bytes
            // give a buffer of six characters, the last of them untouched by the read.
            std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
            if (::RegQueryValueExW(section, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                   &bytes) != ERROR_SUCCESS)
                continue;
            text = buffer.data();
            if (!text.empty())
                paths.push_back(text);
        }
    }
    ::RegCloseKey(section);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    if (paths.empty())
        return 0;
    return SendFilesByMail(paths);
}
