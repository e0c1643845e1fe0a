// Kestrix's profile values, the shared Config values and the registry readers,
// against values written into the test prefix's registry.

#include "kestrix/frontend/KestrixSettings.h"
#include "kestrix/frontend/SystemFunctions.h"
#include "ScratchProductKey.h"

#include <gtest/gtest.h>

namespace {

using KestrixTest::ScratchProductKey;

TEST(KestrixSettings, DefaultsWhenNothingIsStored)
{
    ScratchProductKey key;
    EXPECT_EQ(26214400u, GetInternalBufferSize());
    EXPECT_EQ(1u, GetProgressPoolModel());
    EXPECT_FALSE(GetNoDeleteContextSection());
    EXPECT_EQ(L"", GetExecutionKey());
    // The expected page count stands for 2 GiB in 64-bit Windows and 1 GiB otherwise; with
    // 4096-byte pages that is 524288 or 262144. The ull operands matter, since 2 << 30 does not
    // fit an int.
    const std::uint64_t budget = (IsWindows64Bit() ? 2ull : 1ull) << 30;
    EXPECT_EQ(budget / GetPhysicalPageSize(), GetMinimumAvailablePage());
    EXPECT_EQ(0u, GetSuspicionWarningFlags());
}

// Values are rewritten under the same names and read again at once, so these getters must go back
// to the registry on each call; one that cached its first result would fail here.
TEST(KestrixSettings, BoundsAndRewrites)
{
    ScratchProductKey key;
    // Sizes are clamped to 10485760 through 314572800 (10 to 300 MiB): 1000 is raised to the lower
    // bound, 2000000000 cut to the upper, and both bounds themselves pass unchanged.
    const struct {
        DWORD stored;
        DWORD used;
    } buffers[] = {{1000, 10485760},        {10485760, 10485760},   {50000000, 50000000},
                   {314572800, 314572800}, {2000000000, 314572800}};
    for (const auto& item : buffers) {
        key.WriteDword(L"Kestrix\\Settings", L"InternalBufferSize", item.stored);
        EXPECT_EQ(item.used, GetInternalBufferSize()) << item.stored;
    }
    // A value of another type reads as the default.
    key.WriteText(L"Kestrix\\Settings", L"InternalBufferSize", L"300");
    // Had the text been parsed as 300, the clamp would have given 10485760, so 25 MiB shows that
    // the type alone decides.
    EXPECT_EQ(26214400u, GetInternalBufferSize());

    // The default doubles as the floor: a stored 10 is ignored, while five pages above it are used
    // as stored.
    const DWORD minimumPages = GetDefaultMinimumAvailablePage();
    key.WriteDword(L"Kestrix\\Settings", L"MinimumAvailablePage", 10);
    EXPECT_EQ(minimumPages, GetMinimumAvailablePage());
    key.WriteDword(L"Kestrix\\Settings", L"MinimumAvailablePage", minimumPages + 5);
    EXPECT_EQ(minimumPages + 5, GetMinimumAvailablePage());

    key.WriteDword(L"Kestrix\\Settings", L"ProgressPoolModel", 0);
    EXPECT_EQ(0u, GetProgressPoolModel());
    key.WriteDword(L"Kestrix\\Settings", L"ProgressPoolModel", 7);
    EXPECT_EQ(1u, GetProgressPoolModel());
    // The getter call above does the rewriting, so it has to come first. 99 is neither the stored
    // 7 nor the corrected 1, which keeps a fallback from passing for the written value.
    EXPECT_EQ(1u, GetProfileNumber(L"Settings", L"ProgressPoolModel", 99));  // written back

    key.WriteDword(L"Kestrix\\Settings", L"NoDeleteContextSection", 2);
    EXPECT_TRUE(GetNoDeleteContextSection());
    key.WriteText(L"Kestrix\\Settings", L"ExecutionKey", L"{8A1C}");
    EXPECT_EQ(L"{8A1C}", GetExecutionKey());
}

TEST(KestrixSettings, ExtractThreads)
{
    // A nonzero thread count wins even above the processor count (64 on 4 stays 64). Zero means
    // processors minus the subtraction, 8 - 2 = 6, unless nothing would remain: then all
    // processors are used, as with 8 - 8 or 1 - 2.
    const struct {
        DWORD threads, subtract;
        unsigned processors, expected;
    } cases[] = {
        {0, 2, 8, 6}, {0, 0, 8, 8}, {0, 8, 8, 8}, {0, 2, 1, 1}, {0, 7, 8, 1}, {64, 2, 4, 64}, {3, 2, 8, 3},
    };
    for (const auto& item : cases)
        EXPECT_EQ(item.expected, ComputeExtractThreads(item.threads, item.subtract, item.processors))
            << item.threads << "/" << item.subtract << "/" << item.processors;

    ScratchProductKey key;
    const unsigned processors = GetUsableProcessorCount();
    ASSERT_GT(processors, 0u);
    // With nothing stored the subtraction is 2, so the expectation follows the machine: 8
    // processors give 6, but 2 give 2.
    EXPECT_EQ(processors > 2 ? processors - 2 : processors, GetExtractThreadSetting());
    key.WriteDword(L"Kestrix\\Settings", L"Threads", 64);
    EXPECT_EQ(64u, GetExtractThreadSetting());
}

TEST(CRegInfo, TextValuesEndAtTheirSizeOrFirstNul)
{
    ScratchProductKey key;
    ::SetEnvironmentVariableW(L"KESTRIX_TEST_HOME", L"C:\\Home");
    key.WriteText(L"Req", L"bare", L"no terminator");
    key.WriteText(L"Req", L"terminated", L"with terminator", REG_SZ, true);
    // The explicit length of 12 keeps the text behind the embedded NUL; without it the string
    // would end at "first" and the case would test nothing.
    key.WriteText(L"Req", L"cut", std::wstring(L"first\0second", 12));
    key.WriteText(L"Req", L"expand", L"%KESTRIX_TEST_HOME%\\x", REG_EXPAND_SZ);
    key.WriteText(L"Req", L"empty", L"");
    // Three bytes are one and a half UTF-16 characters: the first two form "a" and the stray last
    // byte must be dropped.
    const char odd[] = {'a', 0, 'b'};
    key.Write(L"Req", L"odd", REG_SZ, odd, 3);
    key.WriteDword(L"Req", L"number", 5);

    CRegInfo reg;
    ASSERT_TRUE(reg.OpenKey(key.Path() + L"\\Req"));
    DWORD storedSize = 0;
    ::RegQueryValueExW(reg.Handle(), L"bare", nullptr, nullptr, nullptr, &storedSize);
    // If a terminator had been stored as well, the "bare" case below would no longer exercise the
    // reader's own termination.
    ASSERT_EQ(13 * sizeof(wchar_t), storedSize) << "the value must be stored without its terminator";
    const struct {
        const wchar_t* name;
        BOOL ok;
        const wchar_t* text;
        DWORD error;
    } cases[] = {
        {L"bare", TRUE, L"no terminator", 0},
        {L"terminated", TRUE, L"with terminator", 0},
        {L"cut", TRUE, L"first", 0},
        {L"expand", TRUE, L"C:\\Home\\x", 0},
        {L"empty", TRUE, L"", 0},
        {L"odd", TRUE, L"a", 0},
        {L"number", FALSE, L"", ERROR_INVALID_DATA},
        {L"missing", FALSE, L"", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& item : cases) {
        std::wstring text;
        EXPECT_EQ(item.ok, reg.QueryString(item.name, text)) << (&item - cases);
        EXPECT_EQ(item.text, text);
        // Success must leave the last error at 0, not merely untouched by chance from an earlier
        // row. Put no Win32 call between the query and this check, as it could overwrite the code.
        EXPECT_EQ(item.error, ::GetLastError());
    }
}

TEST(CRegInfo, StatisticsListAndKeyLifetime)
{
    ScratchProductKey key;
    // The empty string after "extract" closes the list, so "ignored" must not be returned although
    // it lies within the stored size.
    const wchar_t list[] = L"open\0extract\0\0ignored\0";
    key.Write(L"Req", L"statistics", REG_MULTI_SZ, list, sizeof list);
    // Written without its closing terminators.
    key.Write(L"Bare", L"statistics", REG_MULTI_SZ, L"one\0two", 7 * sizeof(wchar_t));
    key.WriteText(L"Wrong", L"statistics", L"one");

    CRegInfo reg;
    std::vector<std::wstring> items;
    ASSERT_TRUE(reg.OpenKey(key.Path() + L"\\Req"));
    ASSERT_TRUE(reg.QueryStatistics(items));
    EXPECT_EQ((std::vector<std::wstring>{L"open", L"extract"}), items);

    items.clear();
    ASSERT_TRUE(reg.OpenKey(key.Path() + L"\\Bare"));
    ASSERT_TRUE(reg.QueryStatistics(items));
    EXPECT_EQ((std::vector<std::wstring>{L"one", L"two"}), items);

    ASSERT_TRUE(reg.OpenKey(key.Path() + L"\\Wrong"));
    EXPECT_FALSE(reg.QueryStatistics(items));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), ::GetLastError());

    EXPECT_FALSE(reg.OpenKey(key.Path() + L"\\Missing"));
    // The object still held the "Wrong" key, so a failed open must drop the earlier handle too.
    EXPECT_EQ(nullptr, reg.Handle());
    ASSERT_TRUE(reg.CreateKey(key.Path() + L"\\Made"));
    // A FILETIME counts 100 ns steps from 1601, so any present-day time has a nonzero high half,
    // while a zeroed result fails.
    EXPECT_NE(0u, reg.GetLastWriteTime().dwHighDateTime);
}

TEST(KestrixConfig, SharedValues)
{
    ScratchProductKey key;
    // 77 is a marker: a failed read must leave the caller's value as it was.
    DWORD value = 77;
    EXPECT_FALSE(ConfigGetDword(L"SmartTarGz", value));  // no Config key yet
    EXPECT_EQ(77u, value);

    key.WriteText(L"Config", L"SmartTarGz", L"1");
    EXPECT_FALSE(ConfigGetDword(L"SmartTarGz", value));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), ::GetLastError());
    // The number would fit a DWORD, yet the read must fail because the stored type differs.
    const unsigned long long wide = 1;
    key.Write(L"Config", L"Wide", REG_QWORD, &wide, sizeof wide);
    EXPECT_FALSE(ConfigGetDword(L"Wide", value));

    ASSERT_TRUE(ConfigSetDword(L"OpenFolderAfterExtract", 1));
    ASSERT_TRUE(ConfigGetDword(L"OpenFolderAfterExtract", value));
    EXPECT_EQ(1u, value);

    ASSERT_TRUE(SetExtractLastPath(L"D:\\Out"));
    HKEY raw = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, (key.Path() + L"\\Config").c_str(), 0, KEY_READ, &raw));
    DWORD type = 0;
    // Read through the raw API, because the type and exact size do not show in what
    // ConfigGetString returns.
    wchar_t stored[16] = {};
    DWORD size = sizeof stored;
    ::RegQueryValueExW(raw, L"ExtractLastPath", nullptr, &type, reinterpret_cast<BYTE*>(stored), &size);
    ::RegCloseKey(raw);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    // The characters and no terminator; Wine's registry adds one of its own.
    EXPECT_TRUE(size == 6 * sizeof(wchar_t) || (size == 7 * sizeof(wchar_t) && stored[6] == L'\0')) << size;
    EXPECT_EQ(L"D:\\Out", std::wstring(stored, 6));
    std::wstring text;
    ASSERT_TRUE(ConfigGetString(L"ExtractLastPath", text));
    EXPECT_EQ(L"D:\\Out", text);

    // Any nonzero setting counts as on: the double extension contributes 1 and the pattern 2, so 0
    // and 9 give 2, and 3 and 1 give 3.
    const struct {
        DWORD doubleExt, pattern;
        unsigned flags;
    } flags[] = {{0, 0, 0}, {1, 0, 1}, {0, 9, 2}, {3, 1, 3}};
    for (const auto& item : flags) {
        key.WriteDword(L"Config", L"SuspicionWarningDoubleExt", item.doubleExt);
        key.WriteDword(L"Config", L"SuspicionWarningPattern", item.pattern);
        EXPECT_EQ(item.flags, GetSuspicionWarningFlags());
    }
}

} // namespace
