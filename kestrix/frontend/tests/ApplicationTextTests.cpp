// Error texts, conversions and the small system helpers of Kestrix.

#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/SystemFunctions.h"
#include "StringTableText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FormatErrorText, OwnOtherCustomerAndSystemCodes)
{
    // The system's wording depends on the language of Windows, so the text expected in the last
    // case is fetched here without its code instead of being written out.
    std::wstring systemText;
    ASSERT_TRUE(FormatErrorText(E_ACCESSDENIED, systemText, FALSE));
    ASSERT_FALSE(systemText.empty());

    // An appended code is eight upper-case hex digits in brackets, with no space before it. The
    // text for an undefined facility already contains the code, so asking for it again shows it
    // twice.
    const struct {
        HRESULT code;
        BOOL appendCode;
        std::wstring text;
    } cases[] = {
        {KX_E_UNKNOWN_FORMAT, FALSE, L"The compression format is unknown."},
        {KX_E_UNKNOWN_FORMAT, TRUE, L"The compression format is unknown.(A0530082)"},
        {KX_E_WRONG_PASSWORD, FALSE, L"The password is incorrect."},
        {KX_E_WRONG_PASSWORD_OR_DAMAGED, FALSE, L"Wrong password, or damaged data."},
        {KX_E_CPU_ENVIRONMENT, FALSE, L"The CPU core environment is incorrect."},
        {KX_E_INVALID_ARCHIVE, FALSE, L"Invalid compressed file."},
        {KX_E_SWITCH_TO_SAFE_FOLDER, TRUE, L"Switch to Safe Folder(A0530096)"},
        {static_cast<HRESULT>(0xA0450000), FALSE, L"Facility not defined.(A0450000)"},
        {static_cast<HRESULT>(0xA0450000), TRUE, L"Facility not defined.(A0450000)(A0450000)"},
        {E_ACCESSDENIED, TRUE, systemText + L"(80070005)"},
    };
    for (const auto& item : cases) {
        // Starting from "old" shows that the function replaces the string and does not append to
        // it.
        std::wstring text = L"old";
        EXPECT_TRUE(FormatErrorText(item.code, text, item.appendCode));
        EXPECT_EQ(item.text, text) << std::hex << item.code;
        // System messages usually end in a line break, which must be removed for the text to fit
        // on one line.
        EXPECT_EQ(std::wstring::npos, text.find_first_of(L"\r\n"));
    }
}

// The result rows' own texts in Korean, read from the Korean string table.
TEST(FormatErrorText, ResultRowTextsInKorean)
{
    // The low 16 bits of a code are its string id: 0xA0530082 gives 0x0082. The table is read
    // directly by language, so the outcome does not depend on the language the tests run in.
    auto koreanText = [](HRESULT code) {
        return KestrixTest::StringTableText(::GetModuleHandleW(nullptr), MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN),
                                            static_cast<UINT>(code) & 0xFFFF);
    };
    EXPECT_EQ(koreanText(KX_E_WRONG_PASSWORD), L"암호가 올바르지 않습니다.");
    EXPECT_EQ(koreanText(KX_E_WRONG_PASSWORD_OR_DAMAGED), L"암호가 틀렸거나 데이터가 손상되었습니다.");
    EXPECT_EQ(koreanText(KX_E_REPLACED_BY_NAME_CLASH), L"덮어씀: 압축 파일의 나중 항목이 같은 파일 이름으로 풀렸습니다.");
}

TEST(ApplicationText, NarrowTextConversions)
{
    // "한글" in UTF-8 and in code page 949.
    const std::string utf8 = "\xED\x95\x9C\xEA\xB8\x80";
    // These bytes cannot be UTF-8: C7 opens a two-byte sequence, but D1 is outside the 80 to BF
    // range of a second byte. So the attempt at UTF-8 fails and code page 949 is used.
    const std::string cp949 = "\xC7\xD1\xB1\xDB";
    std::wstring out = L"old";
    MultiByteToWString(utf8, kTryUtf8First | 949, out);
    EXPECT_EQ(L"\xD55C\xAE00", out);
    // Windows may lack this code page, and the fallback cannot be tested without it.
    if (::IsValidCodePage(949)) {
        out = L"old";
        MultiByteToWString(cp949, kTryUtf8First | 949, out);
        EXPECT_EQ(L"\xD55C\xAE00", out);
    }
    out = L"old";
    MultiByteToWString("abc", 1252, out);
    EXPECT_EQ(L"abc", out);

    // A BSTR carries its length and may hold nulls. The conversion ends at the first one, so five
    // characters become "ab".
    BSTR text = ::SysAllocStringLen(L"ab\0cd", 5);
    EXPECT_EQ(0, BstrToWString(text, out));
    EXPECT_EQ(L"ab", out);
    ::SysFreeString(text);

    EXPECT_EQ(L"-42", FormatDecimal(-42));
    std::string ansi;
    WideToAnsiString(L"plain", ansi);
    EXPECT_EQ("plain", ansi);
}

TEST(ApplicationText, SizesDatesAndEnvironment)
{
    std::wstring size;
    ASSERT_TRUE(FormatByteSize(1536, size));
    // 1,536 / 1,024 = 1.5. Only the number is compared, as the unit's wording is left to the
    // shell.
    EXPECT_NE(std::wstring::npos, size.find(L"1.5")) << "shell text for 1,536 bytes";

    // The third field is the day of the week, so this is 5 March 2024, 14:07:09. The 9 seconds
    // make "09" a text that neither the hour nor the minute can produce.
    SYSTEMTIME time = {2024, 3, 0, 5, 14, 7, 9, 0};
    std::wstring date, clock, both;
    ASSERT_TRUE(FormatDate(time, date));
    ASSERT_TRUE(FormatTime(time, clock));
    ASSERT_TRUE(FormatDateTime(time, both));
    EXPECT_EQ(date + L" " + clock, both);
    EXPECT_EQ(std::wstring::npos, clock.find(L"09"));  // no seconds

    ::SetEnvironmentVariableW(L"KESTRIX_TEST_DIR", L"C:\\kx");
    // The path is both input and output: it is expanded in place.
    std::wstring path = L"%KESTRIX_TEST_DIR%\\out";
    ASSERT_TRUE(ExpandEnvironmentPath(path));
    EXPECT_EQ(L"C:\\kx\\out", path);

    std::vector<std::wstring> files;
    EXPECT_EQ(5u, ListProgramFiles(files));
    EXPECT_EQ(GetProgramFilePath(), files[0]);
    // The part up to and including the last backslash is the program's folder, so the library is
    // expected beside the program.
    EXPECT_EQ(files[0].substr(0, files[0].find_last_of(L'\\') + 1) + L"7za.dll", files[1]);
}

// The installer's uninstall key, written into the test prefix's machine hive.
TEST(ApplicationText, UninstallValuesAndInstallDate)
{
    const wchar_t* keyPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mekto_is1";
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyPath);
    std::wstring text = L"old";
    ::SetLastError(0);
    // A missing value must leave the output as it was and set the last error. The error is cleared
    // beforehand so that an old code cannot pass for the new one.
    EXPECT_FALSE(GetUninstallValue(L"DisplayVersion", text));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
    EXPECT_EQ(L"old", text);

    HKEY key = nullptr;
    // Without write access the rest cannot be tried, so the test is skipped rather than failed.
    // The checks for a missing record above have run by then.
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        GTEST_SKIP() << "the machine hive is not writable here";
    // An array, not a pointer, so that sizeof gives the whole text with its null: 6 characters, 12
    // bytes.
    const wchar_t version[] = L"3.1.0";
    ::RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
    const DWORD number = 1;
    ::RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    ::RegCloseKey(key);

    EXPECT_TRUE(GetUninstallValue(L"DisplayVersion", text));
    EXPECT_EQ(L"3.1.0", text);
    // A value that exists but is not text is refused with ERROR_INVALID_DATA, not converted, which
    // lets a caller tell it from a missing one.
    EXPECT_FALSE(GetUninstallValue(L"Number", text));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), ::GetLastError());
    const std::wstring installed = GetInstallDateText();
    EXPECT_FALSE(installed.empty());
    EXPECT_EQ(installed, GetInstallDateText());
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, keyPath);
}

TEST(SystemFunctions, DurationsPagesAndTokens)
{
    // Hours are not carried into days: 90,061,001 ms is 25 * 3,600,000 plus 61,001, so 25 h, 1
    // min, 1 s and 1 ms.
    const struct {
        std::uint64_t milliseconds;
        WORD hour, minute, second, rest;
    } cases[] = {
        {90061001, 25, 1, 1, 1},
        {0, 0, 0, 0, 0},
        {59999, 0, 0, 59, 999},
        {3600000ull * 300 + 61000, 300, 1, 1, 0},
    };
    for (const auto& item : cases) {
        SYSTEMTIME time;
        // Every field starts as 0xFFFF, so one that the function forgets to write shows up, the
        // date fields included.
        std::memset(&time, 0xFF, sizeof time);
        DurationToSystemTime(time, item.milliseconds);
        // The fields are unsigned and added as int, so the sum is 0 only when all four are 0.
        EXPECT_EQ(0, time.wYear + time.wMonth + time.wDayOfWeek + time.wDay);
        EXPECT_EQ(item.hour, time.wHour);
        EXPECT_EQ(item.minute, time.wMinute);
        EXPECT_EQ(item.second, time.wSecond);
        EXPECT_EQ(item.rest, time.wMilliseconds);
    }
    const std::uint32_t page = GetPhysicalPageSize();
    // A power of two has a single bit set, and page - 1 clears it: 4096 & 4095 is 0.
    EXPECT_TRUE(page >= 4096 && (page & (page - 1)) == 0) << page;
    // Test programs run with a full token, never a filtered one.
    EXPECT_FALSE(IsElevationLimited());

    std::wstring out = L"old";
    EXPECT_TRUE(ExpandEnvironmentText(L"plain", out));
    EXPECT_EQ(L"plain", out);
}

TEST(SystemFunctions, FontsAndFittingPaths)
{
    HFONT font = GetDialogFont();
    ASSERT_NE(nullptr, font);
    // Repeated calls return the same handle. Its callers share the font, so none of them may
    // delete it.
    EXPECT_EQ(font, GetDialogFont());
    LOGFONTW normal = {}, bold = {}, larger = {};
    ::GetObjectW(font, sizeof normal, &normal);
    ::GetObjectW(GetBoldDialogFont(), sizeof bold, &bold);
    ::GetObjectW(GetBoldLargerDialogFont(), sizeof larger, &larger);
    EXPECT_EQ(FW_BOLD, bold.lfWeight);
    EXPECT_EQ(normal.lfHeight, bold.lfHeight);
    // A negative lfHeight gives the character height, so one less means one unit larger: -12
    // becomes -13.
    EXPECT_EQ(normal.lfHeight - 1, larger.lfHeight);
    EXPECT_EQ(CLEARTYPE_QUALITY, normal.lfQuality);

    ::SetLastError(0);
    // A null first argument gives 0 and sets the last error, which was cleared just before.
    EXPECT_EQ(0, GetFittingCharCount(nullptr, L"x"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), ::GetLastError());

    // The window is never made visible, but creating it still needs a display, so the test is
    // skipped where there is none.
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 60, nullptr, nullptr, nullptr, nullptr);
    if (!parent)
        GTEST_SKIP() << "no display to make windows on (run under Xvfb)";
    // The label has to exist before ApplyDialogFont, which is expected to reach the parent's
    // children. Its width of 200 pixels is the room the paths below must fit into.
    HWND label = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 200, 20, parent, nullptr, nullptr, nullptr);
    ApplyDialogFont(parent);
    EXPECT_EQ(reinterpret_cast<LRESULT>(font), ::SendMessageW(label, WM_GETFONT, 0, 0));

    // A path that fits is shown unchanged.
    const std::wstring shortPath = L"C:\\a\\b.txt";
    ASSERT_TRUE(SetCompactedWindowText(label, shortPath));
    wchar_t shown[512] = {};
    ::GetWindowTextW(label, shown, 512);
    EXPECT_EQ(shortPath, shown);

    // 3 + 120 + 8 + 60 + 8 = 199 characters, far too wide for 200 pixels. Where the path is cut
    // depends on the font, so the test asks only for a shorter text with an ellipsis.
    const std::wstring longPath = L"C:\\" + std::wstring(120, L'x') + L"\\folder\\" + std::wstring(60, L'y') + L"\\end.txt";
    ASSERT_TRUE(SetCompactedWindowText(label, longPath));
    ::GetWindowTextW(label, shown, 512);
    const std::wstring compact = shown;
    EXPECT_LT(compact.size(), longPath.size());
    EXPECT_NE(std::wstring::npos, compact.find(L"..."));
    ::DestroyWindow(parent);
}

} // namespace
