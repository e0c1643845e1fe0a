/*
 * Drives the wrappers around the statistics, banner, update and crash reporter libraries, which
 * are loaded at run time. Most tests load recording libraries and compare the lines these write
 * with the exact calls expected, so a missing, extra or reordered call fails. A ServiceRecord must
 * exist before the first call; Reject makes a named export refuse, and Clear starts a new list of
 * lines. The message box test works without a record: it points the Mediator at an empty folder
 * and watches the screen from a second thread.
 */
#include "app/Druss.h"
#include "app/Mediator.h"
#include "app/VyBanner.h"
#include "app/VySTS.h"
#include "app/VyUpdate.h"
#include "commands/ArchiveManager.h"
#include "commands/ThreadBase.h"

#include "platform/ResourceText.h"
#include "platform/ServiceSettings.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/InterfaceLanguage.h"
#include "platform/tests/ScratchFolder.h"
#include "platform/tests/Screenshot.h"

#include "support/ServiceRecord.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using MektoTest::RecordingServicesFolder;
using MektoTest::ServiceRecord;
using Lines = std::vector<std::string>;

// The folder already ends in a backslash, so the file name is simply appended.
std::wstring Recording(const wchar_t* name)
{
    return RecordingServicesFolder() + name;
}

std::wstring ShotFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\app-shots";
}

TEST(ServiceLibraryTest, StatisticsSendTagsOnlyWhileLoaded)
{
    ServiceRecord record(L"sts");
    VySTS statistics;
    // With no library loaded, both calls answer 0 and nothing reaches the record.
    EXPECT_EQ(statistics.RecordEvent(8, "95"), 0);
    EXPECT_EQ(statistics.ExecuteAction(L"Qvt1_001"), 0);
    EXPECT_TRUE(record.Lines().empty());

    Mediator mediator;
    // The last character is cut off because the Mediator is given its folder without the trailing
    // backslash.
    mediator.SetProgramFolder(RecordingServicesFolder().substr(0, RecordingServicesFolder().size() - 1));
    VySTS& client = mediator.GetVySTS();
    ASSERT_TRUE(client.IsLoaded());
    // The first GetVySTS loaded the library and later calls hand back the same object, hence the
    // single VySTS_Initialize line below.
    EXPECT_EQ(&mediator.GetVySTS(), &client);
    EXPECT_EQ(client.RecordEvent(8, "95"), 1);
    EXPECT_EQ(client.RecordEventText("001", "106"), 1);
    EXPECT_EQ(client.ExecuteAction(L"Qvt1127_001"), 1);
    client.Unload();
    EXPECT_EQ(client.RecordEvent(9, "95"), 0);
    // The tag is built as Qvt, the second argument, an underscore and the event: 8 with "95"
    // becomes Qvt95_008, padded to three digits. ExecuteAction passes its tag on unchanged. The
    // event sent after Unload leaves no line.
    EXPECT_EQ(record.Lines(), (Lines {"VySTS_Initialize|Mekto", "VySTS_ExecuteAction|Qvt95_008",
                                      "VySTS_ExecuteAction|Qvt106_001", "VySTS_ExecuteAction|Qvt1127_001",
                                      "VySTS_Finalize"}));

    // A refused initialise keeps nothing loaded.
    record.Clear();
    record.Reject(L"VySTS_Initialize");
    EXPECT_EQ(statistics.Load(Recording(L"VySTS.dll").c_str()), 0);
    EXPECT_FALSE(statistics.IsLoaded());
    // A missing file has its own result, distinct from the 0 of a library that was found but
    // refused to initialise.
    EXPECT_EQ(statistics.Load(L"Z:\\nowhere\\VySTS.dll"), VySTS::kLibraryMissing);
}

// Runs `call` while a helper closes every message box captioned `caption`
// that appears, after reading it and taking a picture of the first.
struct BoxWatch {
    // Both vectors grow together, one element for each box, so the same index describes the same
    // box.
    std::vector<std::wstring> texts;
    std::vector<HWND> owners;
};

template <class Call>
BoxWatch WatchBoxes(const wchar_t* caption, const std::wstring& shot, Call&& call)
{
    BoxWatch watch;
    std::atomic<bool> done {false};
    // A message box blocks the thread that shows it, so the closing has to happen on another one.
    // Only the helper writes to watch, and it is read after the join, so no lock is needed.
    std::thread helper([&] {
        while (!done) {
            const HWND box = MektoTest::FindProcessDialog(caption);
            if (!box) {
                ::Sleep(5);
                continue;
            }
            watch.texts.push_back(MektoTest::MessageTextOf(box));
            watch.owners.push_back(::GetWindow(box, GW_OWNER));
            if (watch.texts.size() == 1)
                MektoTest::Screenshot(ShotFolder(), shot, box);
            MektoTest::Click(box, IDOK);
            // Waits until the box is really gone; otherwise the next round could find the same box
            // and count it twice.
            MektoTest::WaitUntil([&] { return !::IsWindow(box); }, 10000);
        }
    });
    call();
    done = true;
    helper.join();
    return watch;
}

// Runs in English, and once more under a Korean interface language (ctest
// entry StatisticsLoadError.AMissingStatisticsLibraryIsReportedOnce.KoreanInterface),
// where Wine picks a font with Korean letters.
TEST(StatisticsLoadError, AMissingStatisticsLibraryIsReportedOnce)
{
    const bool korean = MektoTest::KoreanInterfaceRun();
    const wchar_t* caption = korean ? L"멕토" : L"Mekto";
    const wchar_t* text = korean ? L"VySTS.dll 파일을 찾을 수 없습니다. " : L"VySTS.dll Cannot find the file.";
    // The resource language outlives this test's objects, so it is remembered here and put back at
    // the end.
    const LANGID previous = Base::GetResourceLanguage();
    Base::SetResourceLanguage(korean ? MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)
                                     : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    MektoTest::ScratchFolder empty;
    Mediator mediator;
    mediator.SetProgramFolder(empty.Path().substr(0, empty.Path().size() - 1));
    const std::wstring shot = korean ? L"statistics-missing-ko" : L"statistics-missing-en";
    const BoxWatch first = WatchBoxes(caption, shot, [&] { mediator.GetVySTS(); });
    ASSERT_EQ(first.texts.size(), 1u);
    EXPECT_EQ(first.texts[0], text);
    // The box is shown without an owner window.
    EXPECT_EQ(first.owners[0], nullptr);
    // GetVySTS still returns a usable object after the failure. Callers need no check of their
    // own, since RecordEvent on it just answers 0.
    EXPECT_FALSE(mediator.GetVySTS().IsLoaded());
    // Not tried again, not shown again; the banner is never reported.
    const BoxWatch second = WatchBoxes(caption, shot, [&] {
        mediator.GetVySTS();
        EXPECT_FALSE(mediator.GetBanner().IsLoaded());
    });
    EXPECT_TRUE(second.texts.empty());
    EXPECT_EQ(mediator.GetVySTS().RecordEvent(8, "95"), 0);
    Base::SetResourceLanguage(previous);
}

// A settings file of the test's own with the six cookie domains.
class CookieSettings {
public:
    // Writes Cookie1=c1.invalid up to Cookie6=c6.invalid. It has to be constructed before a banner
    // library is loaded, because loading hands these domains over.
    CookieSettings()
    {
        std::string text = "[Banner]\r\n";
        for (int number = 1; number <= 6; ++number)
            text += "Cookie" + std::to_string(number) + "=c" + std::to_string(number) + ".invalid\r\n";
        SetServiceSettingsPath(folder_.WriteFile(L"Services.ini", text));
    }
    // The destructor body runs before folder_ is destroyed, so the path is replaced first.
    ~CookieSettings() { SetServiceSettingsPath(std::wstring()); }

private:
    MektoTest::ScratchFolder folder_;
};

TEST(ServiceLibraryTest, BannerAreasAndCookies)
{
    CookieSettings settings;
    ServiceRecord record(L"banner");
    // The stand-in draws into real windows.
    const HWND first = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 728, 90, nullptr, nullptr, nullptr, nullptr);
    const HWND second = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 250, nullptr, nullptr, nullptr, nullptr);
    {
        // The inner scope ends the banner before the windows are destroyed, so its areas never
        // outlive their windows.
        VyBanner banner;
        EXPECT_EQ(banner.CreateArea(first, 728, 90, L"a", L"b", L"c", L"p.png", L"e"), 0);
        EXPECT_EQ(banner.Load(Recording(L"VyAd.dll").c_str()), 1);
        ASSERT_TRUE(banner.IsLoaded());
        EXPECT_EQ(banner.CreateArea(first, 728, 90, L"a", L"b", L"c", L"p.png", L"e"), 1);
        // A window can hold one area only. The second request for it answers 0 and is turned down
        // before the library is called, as the record shows.
        EXPECT_EQ(banner.CreateArea(first, 728, 90, L"a", L"b", L"c", L"p.png", L"e"), 0);
        EXPECT_EQ(banner.CreateArea(second, 300, 250, L"a", L"b", L"c", L"q.png", L"e"), 1);
        // A window without an area is refused in the same way, with no VyBanner_DeleteArea line.
        EXPECT_EQ(banner.DeleteArea(::GetDesktopWindow()), 0);
        EXPECT_EQ(banner.GetAreas(), (std::vector<HWND> {first, second}));
        banner.Unload();
        EXPECT_TRUE(banner.GetAreas().empty());
        EXPECT_FALSE(banner.IsLoaded());
    }
    ::DestroyWindow(first);
    ::DestroyWindow(second);
    const Lines lines = record.Lines();
    // One initialise, six cookies, one apply, two areas created, two deleted and one finalise make
    // 13. The refused calls add none.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "VyBanner_Initialize");
    for (int number = 1; number <= 6; ++number)
        EXPECT_EQ(lines[number], "VyBanner_AddCookie|c" + std::to_string(number) + ".invalid");
    EXPECT_EQ(lines[7], "VyBanner_ApplyCookies");
    EXPECT_EQ(lines[8], "VyBanner_CreateAreaEx|1|728|90|a|b|c|p.png|e");
    EXPECT_EQ(lines[9], "VyBanner_CreateAreaEx|1|300|250|a|b|c|q.png|e");
    // The test never deleted these areas itself: Unload does it, and only then finalises the
    // library.
    EXPECT_EQ(lines[10], "VyBanner_DeleteArea|1");
    EXPECT_EQ(lines[11], "VyBanner_DeleteArea|1");
    EXPECT_EQ(lines[12], "VyBanner_Finalize");
}

TEST(ServiceLibraryTest, ABannerLibraryThatRefusesOrLacksAnExportIsReleased)
{
    CookieSettings settings;
    ServiceRecord record(L"banner-refused");
    record.Reject(L"VyBanner_Initialize");
    VyBanner banner;
    // Load answers 1 even though the library refused, so IsLoaded is the only way to tell.
    EXPECT_EQ(banner.Load(Recording(L"VyAd.dll").c_str()), 1);
    EXPECT_FALSE(banner.IsLoaded());
    // The library is finalised even after a refused initialise, and the null module handle below
    // shows that it was also released.
    EXPECT_EQ(record.Lines(), (Lines {"VyBanner_Initialize", "VyBanner_Finalize"}));
    EXPECT_EQ(::GetModuleHandleW(Recording(L"VyAd.dll").c_str()), nullptr);

    // The statistics library has none of the banner's exports.
    record.Clear();
    EXPECT_EQ(banner.Load(Recording(L"VySTS.dll").c_str()), 1);
    EXPECT_FALSE(banner.IsLoaded());
    // The exports are looked up before any is called, so a library lacking them is dropped without
    // a single line.
    EXPECT_TRUE(record.Lines().empty());
}

TEST(ServiceLibraryTest, UpdateLibraryInitUpdateExit)
{
    ServiceRecord record(L"update");
    VyUpdate update;
    update.SetLibraryFolder(RecordingServicesFolder());
    EXPECT_EQ(update.UpdateProduct(), 0);
    // Exit with nothing loaded counts as success, while UpdateProduct needs an earlier Init.
    EXPECT_EQ(update.Exit(), 1);
    EXPECT_EQ(update.Init(L"Mekto"), 1);
    // A second Init succeeds without reaching the library, and its name is ignored: the record
    // shows Mekto throughout.
    EXPECT_EQ(update.Init(L"Other"), 1);
    EXPECT_EQ(update.UpdateProduct(), 1);
    EXPECT_EQ(update.Exit(), 1);
    EXPECT_FALSE(update.IsLoaded());
    EXPECT_EQ(record.Lines(), (Lines {"VyUpdate_Init|Mekto", "VyUpdate_UpdateProduct|Mekto", "VyUpdate_Exit|Mekto"}));

    record.Clear();
    record.Reject(L"VyUpdate_Init");
    // Here a refusal does show in the result, unlike the banner's Load, and nothing stays loaded.
    EXPECT_EQ(update.Init(L"Mekto"), 0);
    EXPECT_FALSE(update.IsLoaded());
    EXPECT_EQ(update.UpdateProduct(), 0);
}

TEST(ServiceLibraryTest, CrashReporterGetsTheRecordAndThreadHooksOnlyWhileInitialised)
{
    ServiceRecord record(L"druss");
    Druss reporter;
    reporter.ThreadInitialize();
    EXPECT_TRUE(record.Lines().empty());

    ASSERT_TRUE(reporter.Initialize(Recording(L"DrussC.dll").c_str(), L"3.1_KOR_FREE"));
    std::thread worker([&] {
        reporter.ThreadInitialize();
        reporter.ThreadFinalize();
    });
    // Joining before Finalize fixes the order of the lines: both thread hooks come before the
    // process is finalised.
    worker.join();
    reporter.Finalize();
    reporter.ThreadInitialize();
    // The caller supplies only the library path and the version; Druss adds the other arguments.
    // The ThreadInitialize after Finalize leaves no line.
    EXPECT_EQ(record.Lines(), (Lines {"DrussCProcessInitializeW|Mekto|3.1_KOR_FREE|DrussC_KR.dll|0|0|callback 1",
                                      "DrussCThreadInitializeW", "DrussCThreadFinalizeW", "DrussCProcessFinalizeW"}));

    record.Clear();
    record.Reject(L"DrussCProcessInitializeW");
    EXPECT_FALSE(reporter.Initialize(Recording(L"DrussC.dll").c_str(), L"3.1_KOR_FREE"));
    reporter.ThreadInitialize();
    // The one line is the refused initialise itself. Unlike the banner, no finalise follows, and
    // the thread hook stays silent.
    EXPECT_EQ(record.Lines().size(), 1u);
    EXPECT_FALSE(reporter.Initialize(L"Z:\\nowhere\\DrussC.dll", L"3.1"));
}

// A background job that does nothing: its thread's start and end are all
// there is to see.
class EmptyJob : public ThreadBase {
public:
    // Run is virtual, so the thread has to end while the EmptyJob part still exists; the base
    // destructor would be too late.
    ~EmptyJob() override { EndThread(); }
    std::uint32_t Run() override { return 1; }
};

TEST(ServiceLibraryTest, ThreadsOfTheProgramReachTheCrashReporterOnlyWhileItIsInitialised)
{
    ServiceRecord record(L"druss-threads");
    Mediator mediator;
    Druss reporter;
    // The job below is given neither the mediator nor the reporter, yet its thread is expected in
    // the record, so this setting reaches beyond objects that hold the mediator.
    mediator.SetCrashReporter(&reporter);
    // A background job and the archive worker, each from start to end.
    auto runThreads = [&] {
        {
            // The job is finished and destroyed before the archive worker starts, so the lines of
            // the two threads cannot mix. A failed ASSERT leaves only the lambda, not the test.
            EmptyJob job;
            ASSERT_TRUE(job.Start(nullptr));
            ASSERT_TRUE(job.Resume());
            job.WaitForEnd();
        }
        ArchiveManager manager(&mediator);
        ASSERT_TRUE(Base::IsSuccess(manager.Restart()));
        manager.Shutdown();
    };

    runThreads();
    EXPECT_TRUE(record.Lines().empty());

    ASSERT_TRUE(reporter.Initialize(Recording(L"DrussC.dll").c_str(), L"3.1_KOR_FREE"));
    // Drops the process initialise line, leaving only what the threads add.
    record.Clear();
    runThreads();
    // One pair from the job, then one from the archive worker.
    EXPECT_EQ(record.Lines(), (Lines {"DrussCThreadInitializeW", "DrussCThreadFinalizeW", "DrussCThreadInitializeW",
                                      "DrussCThreadFinalizeW"}));

    reporter.Finalize();
    record.Clear();
    runThreads();
    EXPECT_TRUE(record.Lines().empty());
    // reporter is declared after mediator and so is destroyed first; clearing the pointer keeps it
    // from dangling.
    mediator.SetCrashReporter(nullptr);
}

} // namespace
