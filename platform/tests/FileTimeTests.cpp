#include "platform/FileAttributes.h"
#include "platform/FileInfoExtracter.h"
#include "platform/FileTime.h"
#include "platform/WinFileStreamImpl.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace Base;
using MektoTest::ScratchFolder;
using Base::FileStreamInfo;

std::uint64_t Ticks(const FILETIME& time)
{
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FromTicks(std::uint64_t ticks)
{
    return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

// Calendar times (UTC) and their seconds since 1970, as Python's calendar.timegm gives them.
struct CalendarCase {
    WORD year, month, day, hour, minute, second;
    std::int64_t seconds;
};
const CalendarCase kCalendar[] = {
    {1970, 1, 1, 0, 0, 0, 0},
    {2021, 7, 15, 12, 0, 0, 1626350400},   // summer: daylight saving in the northern zones
    {2021, 1, 15, 12, 0, 0, 1610712000},   // winter
    {2038, 1, 19, 3, 14, 8, 2147483648},   // one second past the 32-bit limit
    {2040, 7, 1, 9, 30, 15, 2224747815},
    {2100, 12, 31, 23, 59, 59, 4133980799},
    {1969, 12, 31, 23, 0, 0, -3600},
    {1601, 1, 1, 0, 0, 1, -11644473599},
};

TEST(FileTimeConversion, AgreesWithTheSystemCalendar)
{
    for (const CalendarCase& c : kCalendar) {
        SCOPED_TRACE(c.seconds);
        SYSTEMTIME calendar{c.year, c.month, 0, c.day, c.hour, c.minute, c.second, 0};
        FILETIME system{};
        ASSERT_TRUE(::SystemTimeToFileTime(&calendar, &system));
        EXPECT_EQ(FileTimeToSeconds(system), c.seconds);
        EXPECT_EQ(Ticks(SecondsToFileTime(c.seconds)), Ticks(system));
    }
}

TEST(FileTimeConversion, DropsFractionsAndClampsToTheFileTimeRange)
{
    const std::uint64_t epoch = 116444736000000000ull;
    EXPECT_EQ(FileTimeToSeconds(FromTicks(epoch + 9'999'999)), 0);
    EXPECT_EQ(FileTimeToSeconds(FromTicks(epoch - 1)), -1);

    // A file time of 0 means "leave unchanged" to SetFileTime: the earliest
    // times become the first tick instead, which still reads as 1601.
    for (std::int64_t early : {std::int64_t(-20'000'000'000), std::int64_t(-11'644'473'600), INT64_MIN}) {
        EXPECT_EQ(Ticks(SecondsToFileTime(early)), 1u) << early;
        EXPECT_EQ(FileTimeToSeconds(SecondsToFileTime(early)), -11'644'473'600) << early;
    }
    const std::uint64_t latest = Ticks(SecondsToFileTime(INT64_MAX));
    EXPECT_LT(latest, 0x8000000000000000ull) << "SetFileTime refuses times with the top bit set";
    EXPECT_EQ(latest % 10'000'000, 0u);
    EXPECT_EQ(Ticks(SecondsToFileTime(FileTimeToSeconds(FromTicks(latest)))), latest);
}

// Distinct creation, write and access times for one date, so a swapped slot shows.
FileStreamInfo TimesAround(std::int64_t seconds)
{
    FileStreamInfo info;
    info.mask = FileInfoCreationTime | FileInfoLastWriteTime | FileInfoLastAccessTime;
    info.creationTime = seconds - 86400;
    info.lastWriteTime = seconds;
    info.lastAccessTime = seconds + 3600;
    return info;
}

TEST(FileTimeRoundTrip, StreamWritesAndReadsTimesExactly)
{
    ScratchFolder folder;
    for (const CalendarCase& c : kCalendar) {
        if (c.seconds < 0)
            continue;
        SCOPED_TRACE(c.seconds);
        const std::wstring path = folder / (L"t" + std::to_wstring(c.seconds));
        const FileStreamInfo written = TimesAround(c.seconds);
        {
            WinFileStreamImpl stream;
            ASSERT_EQ(stream.Open(path.c_str(), StreamModeCreate, 0), Result::Success);
            stream.Write("x", 1);
            ASSERT_EQ(stream.SetInfo(written), Result::Success);
        }
        WinFileStreamImpl stream;
        ASSERT_EQ(stream.Open(path.c_str(), StreamModeRead, StreamShareRead), Result::Success);
        FileStreamInfo read;
        read.mask = written.mask;
        ASSERT_EQ(stream.GetInfo(read), Result::Success);
        // Wine keeps files on a Unix file system, which has no settable
        // creation time (it reports the write time), so only the other two
        // are compared; a creation time landing in their slots still shows.
        EXPECT_EQ(read.lastWriteTime, written.lastWriteTime);
        EXPECT_EQ(read.lastAccessTime, written.lastAccessTime);
    }
}

TEST(FileTimeRoundTrip, SetFileTimesStampsFilesAndFolders)
{
    ScratchFolder folder;
    const std::wstring file = folder.WriteFile(L"stamped.txt", "x");
    const std::wstring subfolder = folder / L"sub";
    ASSERT_TRUE(::CreateDirectoryW(subfolder.c_str(), nullptr));

    const FileStamp stamp{1610712000, 2224747815, 1626350400, FileAttributes::Archive};
    for (const std::wstring& path : {file, subfolder}) {
        SCOPED_TRACE(testing::Message() << path.size());
        ASSERT_EQ(SetFileTimes(path.c_str(), &stamp), Result::Success);
        WIN32_FIND_DATAW found{};
        Base::UniqueFindHandle search(::FindFirstFileW(path.c_str(), &found));
        ASSERT_TRUE(search);
        EXPECT_EQ(FileTimeToSeconds(found.ftLastWriteTime), stamp.lastWriteTime);
        EXPECT_EQ(FileTimeToSeconds(found.ftLastAccessTime), stamp.lastAccessTime);
    }

    // Zero times are left alone while the attributes still change.
    const FileStamp attributesOnly{0, 0, 0, FileAttributes::ReadOnly};
    ASSERT_EQ(SetFileTimes(file.c_str(), &attributesOnly), Result::Success);
    WIN32_FIND_DATAW found{};
    {
        Base::UniqueFindHandle search(::FindFirstFileW(file.c_str(), &found));
        ASSERT_TRUE(search);
    }
    EXPECT_EQ(FileTimeToSeconds(found.ftLastWriteTime), stamp.lastWriteTime);
    EXPECT_NE(found.dwFileAttributes & FILE_ATTRIBUTE_READONLY, 0u);
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_EQ(SetFileTimes(nullptr, &stamp), Result::BadArgument);
    EXPECT_EQ(SetFileTimes(file.c_str(), nullptr), Result::BadArgument);
    EXPECT_EQ(SetFileTimes((folder / L"missing").c_str(), &stamp), Result::BadArgument);
}

TEST(FileTimeRoundTrip, SetFileTimesStampsReadOnlyItemsAndTimesBefore1601)
{
    // An extracted read-only file or folder must still get its stored times,
    // and a time before 1601 must not leave the time of extraction behind.
    ScratchFolder folder;
    const std::wstring file = folder.WriteFile(L"read-only.txt", "x");
    const std::wstring subfolder = folder / L"read-only";
    ASSERT_TRUE(::CreateDirectoryW(subfolder.c_str(), nullptr));
    for (const std::wstring& path : {file, subfolder}) {
        SCOPED_TRACE(testing::Message() << path.size());
        ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
        const FileStamp stamp{0, 1610712000, 1626350400, FileAttributes::ReadOnly};
        ASSERT_EQ(SetFileTimes(path.c_str(), &stamp), Result::Success);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ(FileTimeToSeconds(data.ftLastWriteTime), stamp.lastWriteTime);
        EXPECT_EQ(FileTimeToSeconds(data.ftLastAccessTime), stamp.lastAccessTime);

        // The file system may keep 1601 or its own earliest time (Wine on
        // ext4 keeps 1901), but never the time the item had.
        const FileStamp ancient{0, -20'000'000'000, 0, FileAttributes::ReadOnly};
        ASSERT_EQ(SetFileTimes(path.c_str(), &ancient), Result::Success);
        ASSERT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
        EXPECT_LT(FileTimeToSeconds(data.ftLastWriteTime), -2'000'000'000);
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    // The attribute right is not shared out, so a file another program holds
    // open for reading only (denying writers) can still be stamped. Wine
    // running as root lets a writer past the read-only attribute, so this is
    // the case that shows the narrower right here.
    Base::UniqueHandle reader(
        ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);
    const FileStamp stamp{0, 2224747815, 0, FileAttributes::Archive};
    ASSERT_EQ(SetFileTimes(file.c_str(), &stamp), Result::Success);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(FileTimeToSeconds(data.ftLastWriteTime), stamp.lastWriteTime);
}

// The cases below run from a separate ctest entry that sets a time zone with
// daylight saving (TZ for Wine) and names a folder whose files the host made
// with known times; run without it they have nothing to check.
class DaylightSavingZone : public testing::Test {
protected:
    void SetUp() override
    {
        const char* fixture = std::getenv("MEKTO_TIME_FIXTURE");
        if (fixture == nullptr)
            GTEST_SKIP() << "runs from the daylight-saving ctest entry";
        fixture_ = std::wstring(fixture, fixture + std::strlen(fixture));
        if (fixture_.back() != L'\\')
            fixture_.push_back(L'\\');
    }
    std::wstring fixture_;
};

TEST_F(DaylightSavingZone, ZoneHasDaylightSaving)
{
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    EXPECT_NE(kind, DWORD(TIME_ZONE_ID_UNKNOWN));
    EXPECT_NE(zone.DaylightDate.wMonth, 0) << "the zone has no daylight-saving period";
    EXPECT_NE(zone.DaylightBias, 0);

    // The zone reaches local-time conversions: noon UTC is 14:00 in summer and
    // 13:00 in winter in Central Europe, the hour a local-time round trip loses.
    for (const auto& [day, localHour] : {std::pair<SYSTEMTIME, WORD>{{2021, 7, 0, 15, 12, 0, 0, 0}, 14},
                                         std::pair<SYSTEMTIME, WORD>{{2021, 1, 0, 15, 12, 0, 0, 0}, 13}}) {
        SYSTEMTIME local{};
        ASSERT_TRUE(::SystemTimeToTzSpecificLocalTime(nullptr, &day, &local));
        EXPECT_EQ(local.wHour, localHour) << "month " << day.wMonth;
    }
}

TEST_F(DaylightSavingZone, ReadsTimesTheHostWrote)
{
    for (std::int64_t seconds : {1626350400ll, 1610712000ll, 2224747815ll}) {
        SCOPED_TRACE(seconds);
        const std::wstring path = fixture_ + L"host-" + std::to_wstring(seconds);
        WinFileStreamImpl stream;
        ASSERT_EQ(stream.Open(path.c_str(), StreamModeRead, StreamShareRead), Result::Success);
        FileStreamInfo info;
        info.mask = FileInfoLastWriteTime;
        ASSERT_EQ(stream.GetInfo(info), Result::Success);
        EXPECT_EQ(info.lastWriteTime, seconds);

        FileSys::WinFileInfoExtracterImpl facts;
        ASSERT_EQ(facts.Extract(path.c_str()), Result::Success);
        EXPECT_EQ(facts.GetLastWriteTime(), seconds);
    }
}

TEST_F(DaylightSavingZone, WritesTimesTheHostReadsBack)
{
    for (std::int64_t seconds : {1626350400ll, 1610712000ll, 2224747815ll}) {
        const std::wstring path = fixture_ + L"written-" + std::to_wstring(seconds);
        WinFileStreamImpl stream;
        ASSERT_EQ(stream.Open(path.c_str(), StreamModeCreate, 0), Result::Success);
        FileStreamInfo info;
        info.mask = FileInfoLastWriteTime;
        info.lastWriteTime = seconds;
        EXPECT_EQ(stream.SetInfo(info), Result::Success);
    }
}

} // namespace
