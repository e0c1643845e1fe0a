// The service stand-ins as the program folder ships them: each exports what
// Kestrix binds and answers what is true of it (success, but no update check
// that never happened), the banner library shows the picture it is given,
// and the mount stack's connector says there is no stack and reads no
// environment.

#include "compat/services/ServiceExports.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Cuts the path of the running test program at its last backslash, so "C:\t\Tests.exe" gives
// "C:\t" without a trailing separator. The libraries and the banner picture are looked up from
// there, whatever the current directory is.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path);
    return text.substr(0, text.find_last_of(L'\\'));
}

// Keeps a library loaded for the length of a scope. Function pointers taken from it are valid only
// while the object lives, so a test must finish its calls before the Library goes out of scope.
class Library {
public:
    // Loads by full path, so that a library of the same name elsewhere on the search path is not
    // taken instead. A failed load leaves a null module, which the tests catch with ASSERT_TRUE
    // before they call Get.
    explicit Library(const wchar_t* name) : module_(::LoadLibraryW((ProgramFolder() + L"\\" + name).c_str())) {}
    ~Library()
    {
        if (module_)
            ::FreeLibrary(module_);
    }
    // Answers null when the library has no export of exactly that name. The cast is unchecked;
    // taking T as decltype of the declared function keeps it in step with ServiceExports.h.
    template <typename T>
    T Get(const char* name) const
    {
        return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module_, name)));
    }
    explicit operator bool() const { return module_ != nullptr; }

private:
    HMODULE module_;
};

TEST(ServiceStandIns, EveryExportAnswersWhatIsTrue)
{
    Library statistics(L"VySTS.dll");
    ASSERT_TRUE(statistics);
    EXPECT_EQ(1, statistics.Get<decltype(&VySTS_Initialize)>("VySTS_Initialize")("Mekto"));
    EXPECT_EQ(1, statistics.Get<decltype(&VySTS_ExecuteAction)>("VySTS_ExecuteAction")("Qvt1088_038"));
    EXPECT_EQ(1, statistics.Get<decltype(&VySTS_Finalize)>("VySTS_Finalize")());

    Library update(L"VyUpdate.dll");
    ASSERT_TRUE(update);
    EXPECT_EQ(1, update.Get<decltype(&VyUpdate_Init)>("VyUpdate_Init")("Mekto"));
    // It holds no update information: nothing was checked.
    EXPECT_EQ(0, update.Get<decltype(&VyUpdate_UpdateProduct)>("VyUpdate_UpdateProduct")("Mekto"));
    EXPECT_EQ(1, update.Get<decltype(&VyUpdate_Exit)>("VyUpdate_Exit")("Mekto"));

    Library crash(L"druss2_x86.dll");
    ASSERT_TRUE(crash);
    EXPECT_EQ(1, crash.Get<decltype(&Druss_InitModuleW)>("Druss_InitModuleW")(L"https://x@crash.invalid/1",
                                                                                L"Kestrix", L"1.0.0.0"));
    // The pointer is tested before use because the call below compares no answer.
    const auto exitModule = crash.Get<decltype(&Druss_ExitModule)>("Druss_ExitModule");
    ASSERT_NE(nullptr, exitModule);
    exitModule();

    Library banner(L"VyAd.dll");
    ASSERT_TRUE(banner);
    // Only the presence of the names is tested here, so one plain pointer type serves for all of
    // them and is never called through. BannerAreaShowsItsPictureUntilDeleted calls most of them
    // with their real types.
    for (const char* name : {"VyBanner_Initialize", "VyBanner_Finalize", "VyBanner_CreateAreaEx",
                             "VyBanner_DeleteArea", "VyBanner_SetCookie", "VyBanner_AddCookie",
                             "VyBanner_ApplyCookies", "VyBanner_SetScale"})
        EXPECT_NE(nullptr, banner.Get<void (*)()>(name)) << name;
}

// The mount stack's connector says what is true of a program folder without
// the stack: nothing installed or running, no install or load, no drive; the
// programs then take their own "not installed" paths. It writes no record,
// whatever the environment names.
TEST(ServiceStandIns, TheMountConnectorSaysThereIsNoStack)
{
    // VyMountConn.cpp defines its exports without ServiceExports.h, so their types are written out
    // here by hand. They must match its definitions, WINAPI included: in a 32-bit build a wrong
    // calling convention upsets the stack.
    Library connector(L"VyMountConn.dll");
    ASSERT_TRUE(connector);
    using Query = BOOL(WINAPI*)(const wchar_t*);
    using Install = BOOL(WINAPI*)(const wchar_t*, const wchar_t*, DWORD, DWORD, DWORD, DWORD, const wchar_t*,
                                  const wchar_t*, DWORD*);
    using Load = BOOL(WINAPI*)(const wchar_t*, DWORD*);
    using Connect = int(WINAPI*)(const wchar_t*);
    using Disconnect = BOOL(WINAPI*)(wchar_t);
    for (const char* name : {"IsServiceInstalled", "IsServiceRunning"}) {
        EXPECT_FALSE(connector.Get<Query>(name)(L"VyMountService")) << name;
        EXPECT_FALSE(connector.Get<Query>(name)(L"VyMount")) << name;
    }
    DWORD tag = 0;
    EXPECT_FALSE(connector.Get<Install>("InstallVyMountDriver")(L"VyMount", L"VyMount", SERVICE_ALL_ACCESS,
                                                                SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                                                                SERVICE_ERROR_NORMAL, L"C:\\d.sys", L"g", &tag));
    // Starts at 0, so the comparison below proves that the call itself wrote the error.
    DWORD error = 0;
    EXPECT_FALSE(connector.Get<Load>("LoadMountDriver")(L"VyMount", &error));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), error);
    EXPECT_FALSE(connector.Get<Disconnect>("DisconnectMountVolume")(L'E'));

    // GetTempPathW can need MAX_PATH + 1 characters, and its result ends in a backslash, so the
    // file name is appended directly.
    wchar_t folder[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, folder);
    // The process id keeps test programs that run at the same time apart. The file is deleted
    // before the calls as well, so a leftover cannot pass for a fresh record.
    const std::wstring record =
        std::wstring(folder) + L"mekto-mount-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
    ::DeleteFileW(record.c_str());
    ::SetEnvironmentVariableW(L"MEKTO_MOUNT_RECORD", record.c_str());
    ::SetEnvironmentVariableW(L"MEKTO_MOUNT_DRIVE", L"5");
    EXPECT_EQ(0, connector.Get<Connect>("ConnectMountVolume")(L"C:\\images\\a.iso"));
    ::SetEnvironmentVariableW(L"MEKTO_MOUNT_RECORD", nullptr);
    ::SetEnvironmentVariableW(L"MEKTO_MOUNT_DRIVE", nullptr);
    // INVALID_FILE_ATTRIBUTES is what a file that does not exist gives, so equality means that
    // nothing was written.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(record.c_str())) << "the shipped connector wrote a record";
    ::DeleteFileW(record.c_str());
}

// The statistics library keeps no list of its events, whatever the
// environment names.
TEST(ServiceStandIns, TheStatisticsLibraryWritesNoRecord)
{
    Library statistics(L"VySTS.dll");
    ASSERT_TRUE(statistics);
    wchar_t folder[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring record =
        std::wstring(folder) + L"mekto-statistics-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
    ::DeleteFileW(record.c_str());
    ::SetEnvironmentVariableW(L"MEKTO_STATISTICS_RECORD", record.c_str());
    // A program-test copy would append "VySTS_ExecuteAction|Qvt95_009" to the file at this call.
    EXPECT_EQ(1, statistics.Get<decltype(&VySTS_ExecuteAction)>("VySTS_ExecuteAction")("Qvt95_009"));
    ::SetEnvironmentVariableW(L"MEKTO_STATISTICS_RECORD", nullptr);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(record.c_str())) << "the shipped library wrote a record";
    ::DeleteFileW(record.c_str());
}

// The variables the test copies of these libraries read (a record file, a
// list of calls to refuse) change nothing in the shipped ones: each call
// still answers what is true and no record is written.
TEST(ServiceStandIns, NoShippedLibraryReadsARecordingVariable)
{
    wchar_t folder[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring stem = std::wstring(folder) + L"mekto-shipped-" + std::to_wstring(::GetCurrentProcessId());
    // Goes with the variables below by index: records[0] belongs to MEKTO_SERVICE_RECORD, and so
    // on. Separate files let a failure name the variable that was obeyed.
    const std::wstring records[] = {stem + L"-service.txt", stem + L"-statistics.txt", stem + L"-mount.txt"};
    const wchar_t* const variables[] = {L"MEKTO_SERVICE_RECORD", L"MEKTO_STATISTICS_RECORD", L"MEKTO_MOUNT_RECORD"};
    for (int index = 0; index < 3; ++index) {
        ::DeleteFileW(records[index].c_str());
        ::SetEnvironmentVariableW(variables[index], records[index].c_str());
    }
    ::SetEnvironmentVariableW(L"MEKTO_SERVICE_REJECT",
                              L"VySTS_Initialize;VySTS_ExecuteAction;VyUpdate_Init;VyUpdate_Exit;Druss_InitModuleW;"
                              L"VyBanner_Initialize;DrussCProcessInitializeW");

    Library statistics(L"VySTS.dll");
    ASSERT_TRUE(statistics);
    // The name is on the reject list, so a recording copy would answer 0 to this call.
    EXPECT_EQ(1, statistics.Get<decltype(&VySTS_Initialize)>("VySTS_Initialize")("Mekto"));
    EXPECT_EQ(1, statistics.Get<decltype(&VySTS_ExecuteAction)>("VySTS_ExecuteAction")("Qvt95_009"));
    Library update(L"VyUpdate.dll");
    ASSERT_TRUE(update);
    EXPECT_EQ(1, update.Get<decltype(&VyUpdate_Init)>("VyUpdate_Init")("Mekto"));
    EXPECT_EQ(1, update.Get<decltype(&VyUpdate_Exit)>("VyUpdate_Exit")("Mekto"));
    Library crash(L"druss2_x86.dll");
    ASSERT_TRUE(crash);
    EXPECT_EQ(1, crash.Get<decltype(&Druss_InitModuleW)>("Druss_InitModuleW")(L"https://x@crash.invalid/1",
                                                                                L"Kestrix", L"1.0.0.0"));
    crash.Get<decltype(&Druss_ExitModule)>("Druss_ExitModule")();
    Library client(L"DrussC.dll");
    ASSERT_TRUE(client);
    const DrussCRecord record {};
    // Here 0 is the expected answer, unlike the 1 of the other libraries' starting calls.
    EXPECT_EQ(0, client.Get<decltype(&DrussCProcessInitializeW)>("DrussCProcessInitializeW")(&record));
    EXPECT_EQ(0, client.Get<decltype(&DrussCProcessFinalizeW)>("DrussCProcessFinalizeW")());
    Library banner(L"VyAd.dll");
    ASSERT_TRUE(banner);
    EXPECT_NE(0, banner.Get<decltype(&VyBanner_Initialize)>("VyBanner_Initialize")());
    // Finalize has to run before the Library unloads the DLL: Windows does not unregister a DLL's
    // window classes on unload, and GDI+ must be shut down first.
    banner.Get<decltype(&VyBanner_Finalize)>("VyBanner_Finalize")();

    ::SetEnvironmentVariableW(L"MEKTO_SERVICE_REJECT", nullptr);
    // The environment belongs to the whole process, so the variables are cleared here to keep them
    // from the tests that follow.
    for (int index = 0; index < 3; ++index) {
        ::SetEnvironmentVariableW(variables[index], nullptr);
        // The message copies the variable's name character by character into a narrow string,
        // which loses nothing as these names are plain ASCII.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(records[index].c_str()))
            << "a shipped library wrote the record " << std::string(variables[index], variables[index] + wcslen(variables[index]));
        ::DeleteFileW(records[index].c_str());
    }
}

// Reads the pixel as it stands on the window's surface, in client coordinates. The window has to
// be visible and already painted; a point outside the visible part gives CLR_INVALID.
COLORREF PixelOf(HWND window, int x, int y)
{
    const HDC dc = ::GetDC(window);
    const COLORREF color = ::GetPixel(dc, x, y);
    ::ReleaseDC(window, dc);
    return color;
}

// Handles the messages already waiting for this thread and returns when there are none left; it
// does not wait for new ones.
void Pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

TEST(ServiceStandIns, BannerAreaShowsItsPictureUntilDeleted)
{
    Library banner(L"VyAd.dll");
    ASSERT_TRUE(banner);
    const auto initialize = banner.Get<decltype(&VyBanner_Initialize)>("VyBanner_Initialize");
    const auto finalize = banner.Get<decltype(&VyBanner_Finalize)>("VyBanner_Finalize");
    const auto createArea = banner.Get<decltype(&VyBanner_CreateAreaEx)>("VyBanner_CreateAreaEx");
    const auto deleteArea = banner.Get<decltype(&VyBanner_DeleteArea)>("VyBanner_DeleteArea");
    const auto addCookie = banner.Get<decltype(&VyBanner_AddCookie)>("VyBanner_AddCookie");
    const auto applyCookies = banner.Get<decltype(&VyBanner_ApplyCookies)>("VyBanner_ApplyCookies");
    const auto setScale = banner.Get<decltype(&VyBanner_SetScale)>("VyBanner_SetScale");

    ASSERT_EQ(1, initialize());
    EXPECT_EQ(1, addCookie(L"ads-one.invalid"));
    EXPECT_EQ(1, applyCookies());

    // The area needs a real parent, as VyBanner_CreateAreaEx tests it with IsWindow, and a visible
    // one, as pixels are read back from it.
    const HWND owner = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 20, 20, 400, 300, nullptr,
                                         nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    const std::wstring picture = ProgramFolder() + L"\\Banner\\300x250.png";
    // Creating the area succeeds even with a picture that cannot be loaded, so a missing file is
    // caught here rather than as a wrong colour later.
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(picture.c_str()));
    ASSERT_EQ(1, createArea(owner, 300, 250, L"l", L"l", L"l", picture.c_str(), L"e"));
    // The first area is entered under this parent, so the second request is turned away before
    // another window is made.
    EXPECT_EQ(0, createArea(owner, 300, 250, L"l", L"l", L"l", picture.c_str(), L"e")) << "one area per window";

    const HWND area = ::FindWindowExW(owner, nullptr, L"VyBannerArea", nullptr);
    ASSERT_NE(nullptr, area);
    RECT rect = {};
    ::GetClientRect(area, &rect);
    // The child has no border, so its client size is the full size asked for.
    EXPECT_EQ(300, rect.right);
    EXPECT_EQ(250, rect.bottom);
    ::UpdateWindow(area);
    Pump();
    // The shipped picture: a frame, a blue field and a pale band.
    EXPECT_EQ(RGB(0x6A, 0x8F, 0xC8), PixelOf(area, 150, 50));
    // None of the three expected colours is the light grey (0xC0, 0xC0, 0xC0) of an area without
    // an image, so they also prove that the picture was loaded.
    EXPECT_EQ(RGB(0xF2, 0xF5, 0xFA), PixelOf(area, 150, 110));
    EXPECT_EQ(RGB(0x2F, 0x4F, 0x7F), PixelOf(area, 1, 1));

    // 300 * 1.5 gives 450 and 250 * 1.5 gives 375. The area may grow wider than its 400 pixel
    // parent: a child is clipped by the parent, not shrunk.
    EXPECT_EQ(1, setScale(owner, 1.5f));
    ::GetClientRect(area, &rect);
    EXPECT_EQ(450, rect.right);
    EXPECT_EQ(375, rect.bottom);

    EXPECT_EQ(1, deleteArea(owner));
    EXPECT_FALSE(::IsWindow(area));
    // The first call removed the entry, so there is nothing left under this parent.
    EXPECT_EQ(0, deleteArea(owner));
    // Runs with no areas left and before the Library unloads the code that the window class points
    // to.
    EXPECT_EQ(1, finalize());
    ::DestroyWindow(owner);
}

} // namespace
