/*
 * Writes and removes the registry entries that Windows reads for its Default Programs and Open
 * With lists, and opens the system windows where the user picks the default program. The registrar
 * collects extensions through AddExtension first, because the association writer and both Open
 * With methods walk that list. RegisterApplication publishes only a path; WriteCapabilities fills
 * the key it points to. OpenDefaultPrograms chooses the window by Windows version. Before Windows
 * 10 a DefaultProgramsThread opens it, on a worker behind a wait dialog or, without one, on the
 * calling thread.
 */
#include "app/DefaultPrograms.h"

#include "app/JobWaitDialogs.h"
#include "app/Mediator.h"
#include "app/ProgramLauncher.h"
#include "platform/OsVersion.h"
#include "platform/ResourceText.h"
#include "platform/ShellServices.h"
#include "platform/UniqueHandle.h"
#include "resources/StringIds.h"

#include <objbase.h>

#include <mutex>
#include <string>

namespace {

// Reading covers the enumeration and counting done before a deletion; the other two rights cover
// creating keys and setting or deleting values.
constexpr REGSAM kRegistrationAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
constexpr REGSAM kViewBits = KEY_WOW64_32KEY | KEY_WOW64_64KEY;
constexpr wchar_t kRegisteredApplications[] = L"Software\\RegisteredApplications";
constexpr wchar_t kClasses[] = L"Software\\Classes\\";

using RegDeleteKeyExFunction = LONG(WINAPI*)(HKEY, const wchar_t*, REGSAM, DWORD);

// Advapi32 of Windows XP lacks the function; it is looked up once.
RegDeleteKeyExFunction GetRegDeleteKeyEx()
{
    // A null result means the function is missing, and DeleteRegistryKeyTree then falls back to
    // RegDeleteKeyW. The flag lets several threads arrive here at once.
    static std::once_flag lookedUp;
    static RegDeleteKeyExFunction function = nullptr;
    std::call_once(lookedUp, [] {
        if (HMODULE advapi = ::GetModuleHandleW(L"advapi32.dll"))
            function = reinterpret_cast<RegDeleteKeyExFunction>(
                reinterpret_cast<void*>(::GetProcAddress(advapi, "RegDeleteKeyExW")));
    });
    return function;
}

bool CreateKey(HKEY root, const std::wstring& path, Base::UniqueRegKey& key)
{
    // RegCreateKeyExW opens an existing key and creates the missing ones along the path, so
    // callers need not build parents first and a repeated registration reuses the same keys.
    return ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, kRegistrationAccess, nullptr, key.put(), nullptr) ==
        ERROR_SUCCESS;
}

bool WriteText(HKEY key, const wchar_t* name, const std::wstring& text)
{
    // The size is in bytes and includes the terminating null: "Mekto" gives (5 + 1) * 2 = 12.
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void StartThroughShell(HWND owner, const std::wstring& file, const wchar_t* parameters)
{
    ProgramStart start;
    start.owner = owner;
    start.file = file;
    start.parameters = parameters;
    start.show = SW_SHOWNORMAL;
    GetProgramLauncher().Start(start);
}

// Before Windows 10 the advanced association window takes a while to come:
// a wait dialog shows while a worker opens it.
void RunDefaultProgramsBehindWaitDialog(HWND owner)
{
    DefaultProgramsThread::Request request;
    request.applicationName = L"Mekto";
    const Mediator* mediator = Mediator::GetInstance();
    JobWaitDialogs* waits = mediator ? mediator->GetJobWaitDialogs() : nullptr;
    if (!waits) {
        // Without a wait dialog to show, the window opens on this thread.
        DefaultProgramsThread worker;
        // Run is called as a plain function, so no thread starts and this returns only when the
        // window call has come back.
        worker.SetRequest(&request);
        worker.Run();
        return;
    }
    waits->RunJob(owner, Base::LoadResourceText(IDS_APP_TITLE), Base::LoadResourceText(IDS_OPENING_DEFAULT_PROGRAMS),
                  new DefaultProgramsThread, request.window, &request);
}

} // namespace

LONG DeleteRegistryKeyTree(HKEY parent, const wchar_t* subKey, REGSAM parentAccess)
{
    // Only the two view bits are taken over. With neither set the view is 0, the default one of
    // the process.
    const REGSAM view = parentAccess & kViewBits;
    Base::UniqueRegKey key;
    LONG error = ::RegOpenKeyExW(parent, subKey, 0, kRegistrationAccess | view, key.put());
    if (error != ERROR_SUCCESS)
        return error;
    for (;;) {
        // Key names have at most 255 characters, so the buffer holds name and null. The length is
        // set again in each round because the enumeration overwrites it with the length of the
        // name found.
        wchar_t name[257] = {};
        DWORD length = 257;
        // Index 0 is asked for each time: deleting a subkey moves the others down, and a rising
        // index would skip some.
        error = ::RegEnumKeyExW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS)
            break;
        if (error != ERROR_SUCCESS)
            return error;
        // The delete functions refuse a key that still has subkeys, so the children go first. An
        // error stops the walk, and what was deleted by then stays deleted.
        error = DeleteRegistryKeyTree(key.get(), name, parentAccess);
        if (error != ERROR_SUCCESS)
            return error;
    }
    // A deleted key only disappears once its last handle is closed, so this handle goes before the
    // deletion.
    key.reset();
    if (RegDeleteKeyExFunction deleteKeyEx = GetRegDeleteKeyEx())
        return deleteKeyEx(parent, subKey, view, 0);
    return ::RegDeleteKeyW(parent, subKey);
}

DefaultProgramsRegistrar::DefaultProgramsRegistrar()
    : applicationName_(L"Mekto"),
      productKeyPath_(L"Software\\Quorbel\\Mekto\\"),
      capabilitiesPath_(L"Software\\Quorbel\\Mekto\\Capabilities")
{
    comStarted_ = ::CoInitialize(nullptr) == S_OK;
}

DefaultProgramsRegistrar::~DefaultProgramsRegistrar()
{
    // COM is started per thread, so the object has to be destroyed on the thread that built it.
    if (comStarted_)
        ::CoUninitialize();
}

void DefaultProgramsRegistrar::AddExtension(const std::wstring& extension, bool inDefaultSet)
{
    extensions_.emplace_back(extension, inDefaultSet);
}

bool DefaultProgramsRegistrar::RegisterApplication()
{
    Base::UniqueRegKey key;
    // The value's data is a path relative to HKEY_LOCAL_MACHINE, not the capabilities themselves.
    return CreateKey(HKEY_LOCAL_MACHINE, kRegisteredApplications, key) &&
        WriteText(key.get(), applicationName_.c_str(), capabilitiesPath_);
}

bool DefaultProgramsRegistrar::UnregisterApplication()
{
    Base::UniqueRegKey key;
    // Also false when the key or the value was not there to begin with.
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegisteredApplications, 0, kRegistrationAccess, key.put()) ==
        ERROR_SUCCESS &&
        ::RegDeleteValueW(key.get(), applicationName_.c_str()) == ERROR_SUCCESS;
}

bool DefaultProgramsRegistrar::WriteCapabilities()
{
    Base::UniqueRegKey key;
    if (!CreateKey(HKEY_LOCAL_MACHINE, capabilitiesPath_, key))
        return false;
    if (!WriteText(key.get(), L"ApplicationDescription", Base::LoadResourceText(IDS_APPLICATION_DESCRIPTION)))
        return false;
    // The name's own result is not looked at; only the key, the description and the associations
    // key decide the answer.
    WriteText(key.get(), L"ApplicationName", applicationName_);
    return WriteFileAssociations();
}

bool DefaultProgramsRegistrar::WriteFileAssociations()
{
    Base::UniqueRegKey associations;
    if (!CreateKey(HKEY_LOCAL_MACHINE, capabilitiesPath_ + L"\\FileAssociations", associations))
        return false;
    // Extensions outside the default set are written too. ".zip" gets the value "Mekto.zip", and
    // the friendly name goes below that ProgID's open verb. A failure for one extension neither
    // stops the others nor changes the answer.
    for (const auto& [extension, inDefaultSet] : extensions_) {
        const std::wstring progId = ProgIdOf(extension);
        WriteText(associations.get(), extension.c_str(), progId);
        Base::UniqueRegKey verb;
        if (CreateKey(HKEY_LOCAL_MACHINE, kClasses + progId + L"\\Shell\\Open", verb))
            WriteText(verb.get(), L"FriendlyAppName", applicationName_);
    }
    return true;
}

bool DefaultProgramsRegistrar::DeleteCapabilities()
{
    Base::UniqueRegKey product;
    // Only the Capabilities subtree goes; the product key and its other content stay.
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, productKeyPath_.c_str(), 0, kRegistrationAccess, product.put()) ==
        ERROR_SUCCESS &&
        DeleteRegistryKeyTree(product.get(), L"Capabilities", kRegistrationAccess) == ERROR_SUCCESS;
}

void DefaultProgramsRegistrar::WriteOpenWithProgids()
{
    for (const auto& [extension, inDefaultSet] : extensions_) {
        if (!inDefaultSet)
            continue;
        Base::UniqueRegKey key;
        // Windows looks at the value's name, the ProgID, and not at its data, so an empty value is
        // enough.
        if (CreateKey(HKEY_LOCAL_MACHINE, kClasses + extension + L"\\OpenWithProgids", key))
            ::RegSetValueExW(key.get(), ProgIdOf(extension).c_str(), 0, REG_BINARY, nullptr, 0);
    }
}

void DefaultProgramsRegistrar::RemoveOpenWithProgids()
{
    // The default-set flag is not consulted, so an extension that was registered earlier and has
    // since left the set is cleaned up as well.
    for (const auto& [extension, inDefaultSet] : extensions_) {
        const std::wstring extensionKey = kClasses + extension;
        Base::UniqueRegKey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (extensionKey + L"\\OpenWithProgids").c_str(), 0,
                            kRegistrationAccess, key.put()) != ERROR_SUCCESS)
            continue;
        ::RegDeleteValueW(key.get(), ProgIdOf(extension).c_str());
        DWORD remaining = 0;
        ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &remaining, nullptr,
                           nullptr, nullptr, nullptr);
        key.reset();
        // The subkey count is not asked for, only values: one value left by another program keeps
        // the list.
        if (remaining == 0) {
            Base::UniqueRegKey parent;
            if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, extensionKey.c_str(), 0, kRegistrationAccess, parent.put()) ==
                ERROR_SUCCESS)
                DeleteRegistryKeyTree(parent.get(), L"OpenWithProgids", kRegistrationAccess);
        }
    }
}

void DefaultProgramsThread::SetRequest(const void* request)
{
    // The request is copied, so the caller's may go out of scope while the worker runs. Null keeps
    // the one already set.
    if (request)
        request_ = *static_cast<const Request*>(request);
}

std::uint32_t DefaultProgramsThread::Run()
{
    // S_FALSE, COM already started on this thread, counts as success and needs its own
    // CoUninitialize. A failed call must not be balanced.
    const bool comStarted = SUCCEEDED(::CoInitialize(nullptr));
    const bool opened = ShowDefaultProgramsUi(request_.applicationName.c_str());
    if (comStarted)
        ::CoUninitialize();
    request_.window.Post(JobMessage::JobFinished, opened ? 1 : 0, 0);
    return opened ? 1 : 0;
}

void ShowDefaultProgramsControlPanel(HWND owner)
{
    wchar_t system[MAX_PATH] {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    StartThroughShell(owner, std::wstring(system) + L"\\control.exe",
                      L"/name Microsoft.DefaultPrograms /page pageDefaultProgram");
}

void ShowDefaultAppsSettings(HWND owner)
{
    wchar_t windows[MAX_PATH] {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    StartThroughShell(owner, std::wstring(windows) + L"\\explorer.exe", L"ms-settings:defaultapps");
}

void OpenDefaultPrograms(HWND owner)
{
    if (IsWindows10OrLater()) {
        ShowDefaultProgramsControlPanel(owner);
        return;
    }
    RunDefaultProgramsBehindWaitDialog(owner);
}
