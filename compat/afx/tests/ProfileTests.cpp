/*
 * Checks that CWinApp's profile calls store, read and delete settings in the current user's
 * registry. The fixture gives the application a company key of its own, and the tests write
 * through the application, then read back through it or directly from the registry. Values lie
 * under company, program and section, in that order. SetRegistryKey has to run before the first
 * profile call, and the whole company key is deleted both before and after each test.
 */
#include "compat/afx/AfxWin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class ProfileTest : public ::testing::Test {
protected:
    // Deleting first clears what an aborted run with the same process id may have left. The result
    // is ignored because the key is normally absent.
    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
        app.SetRegistryKey(company.c_str());
    }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str()); }

    // Opens the key for reading and never creates it, so the check can't bring about the key it
    // looks for. The argument starts with a backslash, or is empty for the company key itself.
    bool KeyExists(const std::wstring& below) const
    {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, (root + below).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(key);
        return true;
    }

    // Each case runs in a process of its own, beside the others: each has a
    // company key of its own, so that one's clean-up cannot take another's values.
    const std::wstring company = L"MektoFrameworkTests-" + std::to_wstring(::GetCurrentProcessId());
    // Members are initialised in the order they are declared, so company must stay above root.
    const std::wstring root = L"Software\\" + company;
    CWinApp app { L"Profiled" };
};

TEST_F(ProfileTest, ValuesRoundTripUnderTheProgramsKey)
{
    EXPECT_STREQ(L"Profiled", app.m_pszProfileName);
    ASSERT_TRUE(app.WriteProfileInt(L"Settings", L"Count", -5));
    ASSERT_TRUE(app.WriteProfileString(L"Settings", L"Folder", L"C:\\\uD55C\uAE00"));
    // The leading zero byte shows that the length, not a terminator, decides how much is stored.
    BYTE bytes[] = { 0, 1, 0xFE, 0xFF };
    ASSERT_TRUE(app.WriteProfileBinary(L"Window", L"Placement", bytes, sizeof(bytes)));

    // The registry holds an unsigned DWORD, so -5 comes back as 4294967291.
    EXPECT_EQ(static_cast<UINT>(-5), app.GetProfileInt(L"Settings", L"Count", 9));
    EXPECT_STREQ(L"C:\\\uD55C\uAE00", app.GetProfileString(L"Settings", L"Folder").GetString());
    LPBYTE read = nullptr;
    UINT size = 0;
    ASSERT_TRUE(app.GetProfileBinary(L"Window", L"Placement", &read, &size));
    // GetProfileBinary hands over an array made with new[], which the caller must delete. The
    // owner is set up before the next assertion so that a failure doesn't leak it.
    std::unique_ptr<BYTE[]> owned(read);
    ASSERT_EQ(sizeof(bytes), size);
    EXPECT_EQ(0, memcmp(bytes, read, size));

    // Where the values live, as other tools see them.
    DWORD value = 0;
    DWORD valueSize = sizeof(value);
    ASSERT_EQ(ERROR_SUCCESS, ::RegGetValueW(HKEY_CURRENT_USER, (root + L"\\Profiled\\Settings").c_str(),
        L"Count", RRF_RT_REG_DWORD, nullptr, &value, &valueSize));
    EXPECT_EQ(static_cast<DWORD>(-5), value);
}

TEST_F(ProfileTest, MissingOrMistypedValuesGiveTheDefaultAndReadsCreateNothing)
{
    EXPECT_EQ(17u, app.GetProfileInt(L"Absent", L"Count", 17));
    EXPECT_STREQ(L"fallback", app.GetProfileString(L"Absent", L"Name", L"fallback").GetString());
    // The starting values are deliberately neither null nor zero, to prove that a failed read
    // resets both outputs.
    LPBYTE read = reinterpret_cast<LPBYTE>(1);
    UINT size = 5;
    EXPECT_FALSE(app.GetProfileBinary(L"Absent", L"Blob", &read, &size));
    EXPECT_EQ(nullptr, read);
    EXPECT_EQ(0u, size);
    EXPECT_FALSE(KeyExists(L"\\Profiled\\Absent"));

    ASSERT_TRUE(app.WriteProfileString(L"Mixed", L"Text", L"12"));
    EXPECT_EQ(3u, app.GetProfileInt(L"Mixed", L"Text", 3));  // a string is not a number
    ASSERT_TRUE(app.WriteProfileInt(L"Mixed", L"Number", 4));
    EXPECT_STREQ(L"d", app.GetProfileString(L"Mixed", L"Number", L"d").GetString());
}

TEST_F(ProfileTest, NullValueDeletesTheEntryAndNullEntryTheSection)
{
    ASSERT_TRUE(app.WriteProfileString(L"Gone", L"A", L"1"));
    ASSERT_TRUE(app.WriteProfileString(L"Gone", L"B", L"2"));
    ASSERT_TRUE(app.WriteProfileString(L"Gone", L"A", nullptr));
    EXPECT_STREQ(L"-", app.GetProfileString(L"Gone", L"A", L"-").GetString());
    EXPECT_STREQ(L"2", app.GetProfileString(L"Gone", L"B").GetString());
    // Entry B is still present, so this shows that a section goes together with its remaining
    // values.
    ASSERT_TRUE(app.WriteProfileString(L"Gone", nullptr, nullptr));
    EXPECT_FALSE(KeyExists(L"\\Profiled\\Gone"));
    // An empty section name would name the program's own key: refused.
    EXPECT_FALSE(app.WriteProfileString(L"", nullptr, nullptr));
    EXPECT_TRUE(KeyExists(L"\\Profiled"));
}

} // namespace
