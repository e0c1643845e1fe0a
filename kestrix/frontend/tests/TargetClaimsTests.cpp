// The targets of one archive's items: names Windows takes as one file meet,
// free names skip what is on disk and what another item holds, and a waiter
// for a file being written goes on once its writer is done or gone.

#include "kestrix/frontend/TargetClaims.h"
#include "kestrix/frontend/FileUtilities.h"
#include "platform/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using MektoTest::ScratchFolder;

TEST(TargetClaims, KeysOfNamesWindowsTakesAsOne)
{
    struct Case {
        const wchar_t* one;
        const wchar_t* other;
        bool same;
    };
    const Case cases[] = {
        {L"C:\\out\\Readme.TXT", L"C:\\out\\readme.txt", true},
        {L"C:\\out\\a", L"C:\\out\\a.", true},
        {L"C:\\out\\a", L"C:\\out\\a .. ", true},
        {L"C:\\out\\Dir.\\a", L"C:\\out\\dir\\A", true},
        {L"C:\\out\\\u00c9t\u00e9.txt", L"C:\\out\\\u00e9T\u00c9.txt", true},
        {L"C:\\out\\a.txt", L"C:\\out\\a.txt2", false},
        {L"C:\\out\\a b", L"C:\\out\\ab", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTargetClaims::Key(c.one) == CTargetClaims::Key(c.other), c.same) << c.one << L" / " << c.other;
}

TEST(TargetClaims, FreePathsSkipFilesOnDiskAndClaims)
{
    ScratchFolder folder;
    folder.WriteFile(L"x.txt", "on disk");
    CTargetClaims claims;
    std::wstring free;
    ASSERT_TRUE(claims.MakeFreePath(folder / L"y.txt", free));
    EXPECT_EQ(free, folder / L"y.txt");

    claims.Claim(folder / L"x (2).txt", 1);
    ASSERT_TRUE(claims.MakeFreePath(folder / L"X.txt", free));
    EXPECT_EQ(free, folder / L"X (3).txt");
    // A claimed name need not be on disk to be taken.
    claims.Claim(folder / L"z.txt", 1);
    EXPECT_TRUE(claims.IsClaimed(folder / L"Z.txt."));
    ASSERT_TRUE(claims.MakeFreePath(folder / L"z.txt", free));
    EXPECT_EQ(free, folder / L"z (2).txt");

    // A name with trailing dots or blanks gets the free name Windows writes,
    // which is the one the question offers and the row reports.
    folder.WriteFile(L"t01", "on disk");
    int number = 0;
    ASSERT_TRUE(claims.MakeFreePath(folder / L"t01.", free, &number));
    EXPECT_EQ(free, folder / L"t01 (2)");
    EXPECT_EQ(number, 2);
    ASSERT_TRUE(claims.MakeFreePath(folder / L"t01 .", free));
    EXPECT_EQ(free, folder / L"t01 (2)");
    std::wstring unique;
    EXPECT_EQ(MakeUniqueFilePath(folder / L"t01.", &unique), 2);
    EXPECT_EQ(unique, folder / L"t01 (2)");
}

TEST(TargetClaims, WaiterGoesOnOnceTheWriterIsDoneOrGone)
{
    std::mutex lock;
    CTargetClaims claims;
    const std::wstring path = L"C:\\out\\a.txt";

    // The writer reports its item.
    std::thread writer([&] {
        std::unique_lock<std::mutex> guard(lock);
        claims.Claim(path, ::GetCurrentThreadId());
    });
    writer.join();
    std::thread finisher;
    {
        std::unique_lock<std::mutex> guard(lock);
        finisher = std::thread([&] {
            std::lock_guard<std::mutex> inner(lock);
            claims.Finish(L"C:\\OUT\\A.TXT");
        });
        // The writer thread has ended by now as well: either way the wait ends.
        EXPECT_TRUE(claims.WaitWhileWritten(path, ::GetCurrentThreadId(), guard, {}));
    }
    finisher.join();
    claims.Clear();

    // A writer that is still running and never finishes: only the cancel ends the wait.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            claims.Claim(path, ::GetCurrentThreadId());
        }
        ::WaitForSingleObject(release, INFINITE);
    });
    while (true) {
        std::lock_guard<std::mutex> guard(lock);
        if (claims.IsClaimed(path))
            break;
    }
    int asked = 0;
    {
        std::unique_lock<std::mutex> guard(lock);
        EXPECT_FALSE(claims.WaitWhileWritten(path, ::GetCurrentThreadId(), guard, [&] { return ++asked > 2; }));
    }
    ::SetEvent(release);
    holder.join();
    ::CloseHandle(release);
}

TEST(TargetClaims, FinishingAThreadEndsOnlyTheWritesItStillHolds)
{
    // Two live writers, so that a claim they hold is never taken as left by
    // an ended thread; the waiter is asked once and gives up at once, so each
    // wait tells whether the path is still being written.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> ids[2] = {0, 0};
    const auto live = [&](int index) {
        ids[index] = ::GetCurrentThreadId();
        ::WaitForSingleObject(release, INFINITE);
    };
    std::thread first(live, 0);
    std::thread second(live, 1);
    while (ids[0] == 0 || ids[1] == 0)
        std::this_thread::yield();
    const DWORD one = ids[0];
    const DWORD other = ids[1];
    std::mutex lock;
    CTargetClaims claims;
    const auto written = [&](const wchar_t* path) {
        std::unique_lock<std::mutex> guard(lock);
        return !claims.WaitWhileWritten(path, ::GetCurrentThreadId(), guard, [] { return true; });
    };

    claims.Claim(L"C:\\out\\a.txt", one);
    claims.Claim(L"C:\\out\\b.txt", other);
    // The first thread's item gave up c.txt (a wrong password, say) and the
    // other thread's item took it over.
    claims.Claim(L"C:\\out\\c.txt", one);
    claims.Claim(L"C:\\out\\C.TXT", other);
    claims.FinishThread(one);
    EXPECT_FALSE(written(L"C:\\out\\a.txt"));
    EXPECT_TRUE(written(L"C:\\out\\b.txt"));
    EXPECT_TRUE(written(L"C:\\out\\c.txt"));

    // A later claim of the first thread is ended by its next finish too.
    claims.Claim(L"C:\\out\\d.txt", one);
    EXPECT_TRUE(written(L"C:\\out\\d.txt"));
    claims.FinishThread(one);
    EXPECT_FALSE(written(L"C:\\out\\d.txt"));
    claims.FinishThread(other);
    EXPECT_FALSE(written(L"C:\\out\\b.txt"));
    EXPECT_FALSE(written(L"C:\\out\\c.txt"));

    ::SetEvent(release);
    first.join();
    second.join();
    ::CloseHandle(release);
}

} // namespace
