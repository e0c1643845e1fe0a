#include "platform/OsVersion.h"

#include <gtest/gtest.h>

#include <string>

#include "RegistryTestKey.h"
#include "WindowsVersions.h"

namespace {

const std::wstring kCurrentVersionKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const std::wstring kPolicyKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

std::wstring Sample(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\VersionSamples\\" + name + L".dll";
}

// Wine's 32-bit prefixes report Windows 7 unless a program is given another
// version in Wine's per-program settings: the test runs again in a copy of
// this program that Wine presents with Windows 10.
void RunCurrentTestUnderWindows10()
{
    ASSERT_TRUE(MektoTest::ChildWindowsVersion().empty()) << "the copy did not get Windows 10";
    EXPECT_EQ(MektoTest::RunCurrentTestUnder(L"win10"), 0u) << "the test failed under Windows 10; its output is above";
}

TEST(OsVersionTest, FactsFollowTheReportedVersion)
{
    if (!IsWindows10OrLater()) {
        // Wine's default for this prefix: Windows 7, NT 6.1.
        EXPECT_TRUE(IsVistaOrLater());
        EXPECT_FALSE(IsWindows8OrLater());
        EXPECT_FALSE(IsBuild16299Ubr309OrLater());
        RunCurrentTestUnderWindows10();
        return;
    }
    EXPECT_TRUE(IsWindows10OrLater());  // the cached entry point answers the same
    EXPECT_TRUE(IsVistaOrLater());
    EXPECT_TRUE(IsWindows8OrLater());
}

// All build and revision cases share one test: they rewrite the same values of
// the prefix's HKEY_LOCAL_MACHINE, which test cases running side by side must not.
TEST(OsVersionTest, Build16299Revision309OrLater)
{
    if (!IsWindows10OrLater()) {
        RunCurrentTestUnderWindows10();
        return;
    }
    RegistryTest::ValueSnapshot build(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"CurrentBuild");
    RegistryTest::ValueSnapshot revision(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"UBR");

    struct Case {
        const wchar_t* build;  // null: no value
        int revision;          // negative: no value
        bool expected;
    };
    const Case cases[] = {
        {L"16299", 308, false}, {L"16299", 309, true},  {L"16299", -1, false}, {L"16300", 0, true},
        {L"16300", -1, true},   {L"22000", 0, true},    {L"15063", 999, false}, {L"16299.1", 309, true},
        {L"16300abc", 0, true}, {L"abc", 999, false},   {nullptr, 999, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "build " << (c.build ? c.build : L"(none)") << " revision " << c.revision);
        if (c.build)
            ASSERT_TRUE(RegistryTest::WriteRawString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"CurrentBuild", c.build));
        else
            RegistryTest::DeleteRawValue(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"CurrentBuild");
        if (c.revision >= 0)
            ASSERT_TRUE(RegistryTest::WriteRawDword(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"UBR",
                                                    static_cast<DWORD>(c.revision)));
        else
            RegistryTest::DeleteRawValue(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"UBR");
        EXPECT_EQ(IsBuild16299Ubr309OrLater(), c.expected);
    }
}

TEST(OsVersionTest, UacAnswersTheStoredValueItself)
{
    RegistryTest::ValueSnapshot lua(HKEY_LOCAL_MACHINE, kPolicyKey, L"EnableLUA");
    for (DWORD stored : {0u, 1u, 2u}) {
        ASSERT_TRUE(RegistryTest::WriteRawDword(HKEY_LOCAL_MACHINE, kPolicyKey, L"EnableLUA", stored));
        EXPECT_EQ(IsUacEnabled(), stored);
    }
    RegistryTest::DeleteRawValue(HKEY_LOCAL_MACHINE, kPolicyKey, L"EnableLUA");
    EXPECT_EQ(IsUacEnabled(), 0u);
}

TEST(FileVersionTest, ProductVersionAndItsShortForm)
{
    struct Case {
        const wchar_t* sample;
        std::wstring product;
        std::wstring shortForm;
    };
    const Case cases[] = {
        {L"v5201", L"5.2.0.1", L"5.2"},   {L"v12501", L"12.50.1.0", L"12.5"}, {L"v1203", L"12.0.3", L"12.0"},
        {L"v7", L"7", L""},               {L"v71", L"7.1", L""},
        // Without a translation list there is no string block to read.
        {L"untranslated", L"", L""},
    };
    for (const Case& c : cases) {
        const std::wstring path = Sample(c.sample);
        SCOPED_TRACE(testing::Message() << "sample " << c.sample);
        EXPECT_EQ(GetProductVersion(path.c_str()), c.product);
        EXPECT_EQ(GetShortProductVersion(path.c_str()), c.shortForm);
    }

    // A file without a version resource, and one that does not exist.
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    for (const std::wstring& path : {std::wstring(self), Sample(L"missing")}) {
        EXPECT_EQ(GetProductVersion(path.c_str()), L"");
        EXPECT_EQ(GetShortProductVersion(path.c_str()), L"");
        VS_FIXEDFILEINFO fixed = {};
        EXPECT_FALSE(GetFileFixedVersion(path.c_str(), fixed));
    }
}

TEST(FileVersionTest, FixedPartOfTheResource)
{
    VS_FIXEDFILEINFO fixed = {};
    ASSERT_TRUE(GetFileFixedVersion(Sample(L"v5201").c_str(), fixed));
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00050002u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_DLL));

    ASSERT_TRUE(GetFileFixedVersion(Sample(L"untranslated").c_str(), fixed));
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00010000u);
}

} // namespace
