// The service-library wrappers against recording copies of the stand-ins,
// which write every call they receive to a file: exactly the calls Kestrix
// makes, the usage-event tables, and the behaviour without a library.

#include "kestrix/frontend/ServiceLibraries.h"

#include "platform/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <shlwapi.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using MektoTest::ScratchFolder;

// Checks the service wrappers by loading recording libraries that write the calls they receive to
// a text file named in an environment variable; a second variable names a call to be refused. The
// ServiceTest fixture sets both up together with a settings file, and its Calls method returns the
// record and empties it, so each comparison covers just the steps since the previous one. Wrappers
// often live in an inner block, because their destructors make calls that are checked after it.
// Other tests cover the tag tables, a path helper and a registry switch whose value is saved and
// put back.
std::wstring RecordingLibrary(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\recording-services\\" + name;
}

// The crash reporter takes a folder and finds its library there, while the other wrappers take the
// full path of the file.
std::wstring RecordingFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\recording-services";
}

class ServiceTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so record_ is ready to use. The reject variable
    // is cleared in case the test process inherited one.
    ServiceTest()
    {
        ::SetEnvironmentVariableW(L"MEKTO_SERVICE_RECORD", record_.c_str());
        ::SetEnvironmentVariableW(L"MEKTO_SERVICE_REJECT", nullptr);
        // Holds the values the tests later look for in the recorded calls. The .invalid names are
        // reserved and never resolve, so nothing real could be reached through them.
        folder_.WriteFile(L"Services.ini",
                          "[CrashReport]\r\nEndpoint=https://0123456789abcdef0123456789abcdef@crash.invalid/7\r\n"
                          "[Banner]\r\nCookie1=c1.invalid\r\nCookie2=c2.invalid\r\nCookie3=c3.invalid\r\n"
                          "Cookie4=c4.invalid\r\nCookie5=c5.invalid\r\nCookie6=c6.invalid\r\n"
                          "Link=https://link.invalid/\r\nAdEvent=https://event.invalid/\r\n");
        SetServiceSettingsPath(folder_ / L"Services.ini");
    }
    // The variables and the settings path belong to the whole process, so without this they would
    // carry over into the next test.
    ~ServiceTest() override
    {
        ::SetEnvironmentVariableW(L"MEKTO_SERVICE_RECORD", nullptr);
        ::SetEnvironmentVariableW(L"MEKTO_SERVICE_REJECT", nullptr);
        SetServiceSettingsPath(L"");
    }

    // The calls recorded since the last look.
    std::vector<std::string> Calls()
    {
        // With no file there is nothing to read and the list is empty, which is how tests prove
        // that no call was made. The file is closed first so that the delete can succeed.
        std::ifstream file{std::filesystem::path(record_)};
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(file, line))
            lines.push_back(line);
        file.close();
        ::DeleteFileW(record_.c_str());
        return lines;
    }

    // Must stay declared before record_, whose initialiser uses it.
    ScratchFolder folder_;
    std::wstring record_ = folder_ / L"calls.txt";
};

using CallList = std::vector<std::string>;

TEST_F(ServiceTest, BannerLoadsWithSixCookiesAndShowsAreas)
{
    // Created without WS_VISIBLE, so it does not appear on screen. Its size differs from the
    // banner's, 320 by 260 against 300 by 250, so the recorded size cannot have come from the
    // window.
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 320, 260, nullptr, nullptr, nullptr,
                                          nullptr);
    ASSERT_NE(nullptr, window);
    {
        // The block ends the wrapper's life before the window is destroyed, so its clean-up calls
        // can be checked while the window still exists.
        CVyBannerLibrary banner;
        ASSERT_TRUE(banner.Load(RecordingLibrary(L"VyAd.dll")));
        EXPECT_EQ((CallList{"VyBanner_Initialize", "VyBanner_AddCookie|c1.invalid", "VyBanner_AddCookie|c2.invalid",
                         "VyBanner_AddCookie|c3.invalid", "VyBanner_AddCookie|c4.invalid",
                         "VyBanner_AddCookie|c5.invalid", "VyBanner_AddCookie|c6.invalid", "VyBanner_ApplyCookies"}),
                  Calls());

        EXPECT_EQ(1, banner.CreateArea(window, L"C:\\Kestrix\\Banner\\300x250.png"));
        // The refused second request must not reach the library either: the record below holds a
        // single CreateAreaEx.
        EXPECT_EQ(0, banner.CreateArea(window, L"C:\\Kestrix\\Banner\\300x250.png")) << "one area per window";
        EXPECT_EQ(std::vector<HWND>{window}, banner.GetAreas());
        // The configured link is passed three times, followed by the picture and the event
        // address.
        EXPECT_EQ((CallList{"VyBanner_CreateAreaEx|1|300|250|https://link.invalid/|https://link.invalid/|"
                         "https://link.invalid/|C:\\Kestrix\\Banner\\300x250.png|https://event.invalid/"}),
                  Calls());
    }
    // Leaving the process finalises: areas first.
    EXPECT_EQ((CallList{"VyBanner_DeleteArea|1", "VyBanner_Finalize"}), Calls());
    ::DestroyWindow(window);
}

TEST_F(ServiceTest, BannerRejectingACookieIsFinalisedAndFails)
{
    ::SetEnvironmentVariableW(L"MEKTO_SERVICE_REJECT", L"VyBanner_AddCookie|c3.invalid");
    CVyBannerLibrary banner;
    EXPECT_FALSE(banner.Load(RecordingLibrary(L"VyAd.dll")));
    // A refused start leaves the library itself loaded, so callers must go by the result of Load
    // and not by IsLoaded.
    EXPECT_TRUE(banner.IsLoaded());
    // The refusal of the third cookie stops the sequence: cookies four to six and ApplyCookies are
    // missing, and Finalize follows at once.
    EXPECT_EQ((CallList{"VyBanner_Initialize", "VyBanner_AddCookie|c1.invalid", "VyBanner_AddCookie|c2.invalid",
                     "VyBanner_AddCookie|c3.invalid", "VyBanner_Finalize"}),
              Calls());
}

TEST_F(ServiceTest, UnloadedWrappersAnswerZeroAndSendNothing)
{
    CVySTSLibrary statistics;
    // The scratch folder has no such file, so the load fails and the calls below run on a wrapper
    // without a library.
    EXPECT_FALSE(statistics.Load(folder_ / L"VySTS.dll"));
    EXPECT_EQ(0, statistics.ExecuteAction(L"Qvt1088_038"));
    EXPECT_EQ(0, statistics.RecordExtensionEvent(L"zip"));
    EXPECT_EQ(0, statistics.RecordSizeEvent(1));
    CVyBannerLibrary banner;
    EXPECT_EQ(0, banner.AddCookie(L"c1.invalid"));
    // The desktop is a valid window, so the zero is not owed to a bad handle.
    EXPECT_EQ(0, banner.CreateArea(::GetDesktopWindow(), L"x.png"));
    EXPECT_EQ(0, banner.Finalize());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ServiceTest, StatisticsSendsTheTablesTags)
{
    {
        CVySTSLibrary statistics;
        ASSERT_TRUE(statistics.Load(RecordingLibrary(L"VySTS.dll")));
        EXPECT_EQ((CallList{"VySTS_Initialize|Mekto"}), Calls());

        // Six extensions go in and five calls come out, because docx has no tag. TGZ and Zip show
        // that case is ignored.
        for (const wchar_t* extension : {L"TGZ", L"kob", L"docx", L"7z", L"001", L"Zip"})
            statistics.RecordExtensionEvent(extension);
        EXPECT_EQ((CallList{"VySTS_ExecuteAction|Qvt1088_031", "VySTS_ExecuteAction|Qvt80_109",
                         "VySTS_ExecuteAction|Qvt1088_040", "VySTS_ExecuteAction|Qvt1088_041",
                         "VySTS_ExecuteAction|Qvt1088_038"}),
                  Calls());

        constexpr std::uint64_t MiB = 1024 * 1024;
        // The sizes sit on the edges of the bands, and a limit belongs to the band above it:
        // 511999 still gives Qvt1109_040, while 512000 gives Qvt1109_041. The first limit is
        // 512000 bytes, not 512 KiB (524288). The last size, 4096 MiB, is 2^32 and needs the
        // 64-bit type.
        for (const std::uint64_t size : {std::uint64_t{0}, std::uint64_t{511999}, std::uint64_t{512000}, MiB,
                                         100 * MiB - 1, 4096 * MiB - 1, 4096 * MiB})
            statistics.RecordSizeEvent(size);
        EXPECT_EQ((CallList{"VySTS_ExecuteAction|Qvt1109_040", "VySTS_ExecuteAction|Qvt1109_040",
                         "VySTS_ExecuteAction|Qvt1109_041", "VySTS_ExecuteAction|Qvt1110_002",
                         "VySTS_ExecuteAction|Qvt1109_032", "VySTS_ExecuteAction|Qvt1109_037",
                         "VySTS_ExecuteAction|Qvt1109_038"}),
                  Calls());

        // Office and Hangul documents without a perceived type count as documents.
        statistics.RecordFileTypeEvent(L".hwp");
        statistics.RecordFileTypeEvent(L".XLSX");
        // This and the next one must add nothing to the record, so four events leave two calls.
        statistics.RecordFileTypeEvent(L".exe");
        statistics.RecordFileTypeEvent(L".unknown-kind");
        const CallList fileTypes = Calls();
        // Stops the test before the indexing below if a call is missing.
        ASSERT_EQ(2u, fileTypes.size());
        EXPECT_EQ("VySTS_ExecuteAction|Qvt1202_001", fileTypes[0]);
        EXPECT_EQ("VySTS_ExecuteAction|Qvt1202_001", fileTypes[1]);
    }
    // The destructor finalises the library at the end of the block.
    EXPECT_EQ((CallList{"VySTS_Finalize"}), Calls());
}

TEST(UsageEventTables, PerceivedTypes)
{
    EXPECT_EQ(L"Qvt1202_001", GetFileTypeEventTag(PERCEIVED_TYPE_TEXT, L".txt"));
    EXPECT_EQ(L"Qvt1202_001", GetFileTypeEventTag(PERCEIVED_TYPE_DOCUMENT, L".pdf"));
    EXPECT_EQ(L"Qvt1202_002", GetFileTypeEventTag(PERCEIVED_TYPE_IMAGE, L".png"));
    EXPECT_EQ(L"Qvt1202_003", GetFileTypeEventTag(PERCEIVED_TYPE_VIDEO, L".mp4"));
    EXPECT_EQ(L"Qvt1202_004", GetFileTypeEventTag(PERCEIVED_TYPE_AUDIO, L".mp3"));
    EXPECT_EQ(L"Qvt1202_005", GetFileTypeEventTag(PERCEIVED_TYPE_SYSTEM, L".sys"));
    // An unspecified type falls back on the extension, whatever its case: .HwpX is known as a
    // document, while .docm is not and gets no tag.
    EXPECT_EQ(L"Qvt1202_001", GetFileTypeEventTag(PERCEIVED_TYPE_UNSPECIFIED, L".HwpX"));
    EXPECT_EQ(L"", GetFileTypeEventTag(PERCEIVED_TYPE_UNSPECIFIED, L".docm"));
    // A type without a tag stays without one, even when the extension is that of a document.
    EXPECT_EQ(L"", GetFileTypeEventTag(PERCEIVED_TYPE_APPLICATION, L".doc"));
    EXPECT_EQ(L"", GetFileTypeEventTag(PERCEIVED_TYPE_COMPRESSED, L".zip"));
    // This table takes the extension without a dot, unlike the file-type one above.
    EXPECT_EQ(L"", GetExtensionEventTag(L"docx"));
    EXPECT_EQ(L"Qvt1088_001", GetExtensionEventTag(L"MKT"));
    EXPECT_EQ(L"Qvt1088_039", GetExtensionEventTag(L"zoo"));
}

TEST_F(ServiceTest, StatisticsRefusingInitialisationIsFinalised)
{
    ::SetEnvironmentVariableW(L"MEKTO_SERVICE_REJECT", L"VySTS_Initialize");
    {
        CVySTSLibrary statistics;
        EXPECT_FALSE(statistics.Load(RecordingLibrary(L"VySTS.dll")));
        // Load finalises by itself once initialisation is refused.
        EXPECT_EQ((CallList{"VySTS_Initialize|Mekto", "VySTS_Finalize"}), Calls());
    }
    // The destructor sends a finalise of its own even after the refused start, so the library sees
    // two in all.
    EXPECT_EQ((CallList{"VySTS_Finalize"}), Calls());
}

TEST_F(ServiceTest, UpdateLibraryInitAndExitWithTheProductName)
{
    {
        CVyUpdateLibrary update("Mekto");
        EXPECT_TRUE(update.Load(RecordingLibrary(L"VyUpdate.dll")));
        // Reading here empties the record, so the exit call is seen alone after the block.
        EXPECT_EQ((CallList{"VyUpdate_Init|Mekto"}), Calls());
    }
    EXPECT_EQ((CallList{"VyUpdate_Exit|Mekto"}), Calls());
    {
        // A refused start still ends with the exit call.
        ::SetEnvironmentVariableW(L"MEKTO_SERVICE_REJECT", L"VyUpdate_Init");
        CVyUpdateLibrary update("Mekto");
        EXPECT_FALSE(update.Load(RecordingLibrary(L"VyUpdate.dll")));
    }
    // Nothing was read inside the block, so both the refused start and the destructor's exit call
    // are in this list.
    EXPECT_EQ((CallList{"VyUpdate_Init|Mekto", "VyUpdate_Exit|Mekto"}), Calls());
}

TEST_F(ServiceTest, CrashReporterSendsNameAndFileVersion)
{
    std::wstring program(MAX_PATH, L'\0');
    // The returned length leaves out the terminator, so the resize cuts the buffer down to the
    // path itself.
    program.resize(::GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
    ASSERT_TRUE(InitCrashReporter(program, RecordingFolder())) << ::GetLastError();
    // The three fields are the endpoint from the settings file, the program's file name without
    // its extension, and the version from its resource.
    EXPECT_EQ((CallList{"Druss_InitModuleW|https://0123456789abcdef0123456789abcdef@crash.invalid/7|"
                     "kestrix_frontend_ServiceLibrariesTests|4.3.2.1"}),
              Calls());
    ExitCrashReporter();
    EXPECT_EQ((CallList{"Druss_ExitModule"}), Calls());

    // A program file without a version resource, and a folder without the library.
    const std::wstring library = RecordingLibrary(L"VySTS.dll");
    // The recording library plays the part of a program here; it lacks a version resource, so the
    // start fails with ERROR_NOT_FOUND.
    EXPECT_FALSE(InitCrashReporter(library, RecordingFolder()));
    EXPECT_EQ(DWORD{ERROR_NOT_FOUND}, ::GetLastError());
    ExitCrashReporter();
    // Empties the record, so the last check covers only the attempt below.
    Calls();
    EXPECT_FALSE(InitCrashReporter(program, folder_.Path() + L"nowhere"));
    EXPECT_NE(DWORD{ERROR_SUCCESS}, ::GetLastError());
    EXPECT_TRUE(Calls().empty());
}

TEST(Trindle, PathBesideTheProgramAndLoadedOnce)
{
    // The file name is cut off at the last separator, which may be a slash of either kind, and the
    // library name is joined with a backslash; hence the mixed C:/Mekto\Trindle.dll in the next
    // check. A bare file name has no folder, and the result is empty.
    EXPECT_EQ(L"C:\\Program Files\\Mekto\\Trindle.dll", GetTrindlePath(L"C:\\Program Files\\Mekto\\Kestrix.exe"));
    EXPECT_EQ(L"C:/Mekto\\Trindle.dll", GetTrindlePath(L"C:/Mekto/Kestrix.exe"));
    EXPECT_EQ(L"", GetTrindlePath(L"Kestrix.exe"));
    EXPECT_TRUE(LoadTrindleLibrary());
    // A repeated load must succeed as well.
    EXPECT_TRUE(LoadTrindleLibrary());
    StartTrindle();
    StopTrindle();
}

// Works on the real machine-wide key, so the tests need the right to write below
// HKEY_LOCAL_MACHINE; if the key cannot be opened, SetUp fails and the test body is skipped.
class BannerSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorbel\\Mekto", 0, nullptr, 0,
                                                   KEY_ALL_ACCESS, nullptr, &key_, nullptr));
        // Goes in as the room in the buffer and comes back as the number of bytes stored, which
        // TearDown needs for writing the value back.
        DWORD size = sizeof saved_;
        hadValue_ = ::RegQueryValueExW(key_, L"ShowBanner", nullptr, &savedType_, saved_, &size) == ERROR_SUCCESS;
        savedSize_ = size;
    }
    // Runs even when a check in the body has failed. A value read by SetUp is written back with
    // its own type and size; otherwise the one left by the test is deleted.
    void TearDown() override
    {
        if (hadValue_)
            ::RegSetValueExW(key_, L"ShowBanner", 0, savedType_, saved_, savedSize_);
        else
            ::RegDeleteValueW(key_, L"ShowBanner");
        ::RegCloseKey(key_);
    }
    HKEY key_ = nullptr;
    bool hadValue_ = false;
    DWORD savedType_ = 0;
    BYTE saved_[64] = {};
    DWORD savedSize_ = 0;
};

// Walks through five states of the value: absent, DWORD 0, DWORD 1, the text "0" and an eight-byte
// 0. Only the DWORD 0 turns banners off; the others, including the two zeros of another type,
// leave them on.
TEST_F(BannerSwitch, OnlyAReadableZeroSwitchesBannersOff)
{
    ::RegDeleteValueW(key_, L"ShowBanner");
    EXPECT_TRUE(ShouldShowBanner());
    const DWORD zero = 0;
    const DWORD one = 1;
    ::RegSetValueExW(key_, L"ShowBanner", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    EXPECT_FALSE(ShouldShowBanner());
    ::RegSetValueExW(key_, L"ShowBanner", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    EXPECT_TRUE(ShouldShowBanner());
    ::RegSetValueExW(key_, L"ShowBanner", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"0"), 4);
    EXPECT_TRUE(ShouldShowBanner());
    // Eight bytes wide, so it does not fit a DWORD although its value is zero.
    const unsigned long long wide = 0;
    ::RegSetValueExW(key_, L"ShowBanner", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&wide), sizeof wide);
    EXPECT_TRUE(ShouldShowBanner());
}

} // namespace
