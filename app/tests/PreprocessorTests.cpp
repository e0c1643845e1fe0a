/*
 * Checks how settings left by older registry layouts are carried into today's options. A test
 * writes old values into a redirected registry, starts an EnvironmentManager on it, runs a
 * Preprocessor step, and then checks the options in memory and what is left in the registry.
 * LoadedSettings fixes the order: the redirection exists from construction, but the options are
 * loaded only in Start, so old values must be written in between. MigrateOldSettings changes
 * options in memory that reach Config with Save, while the auto-close and warning-list steps are
 * expected to write Config themselves.
 */
#include "app/Preprocessor.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/EnvironmentManager.h"
#include "app/OptionTable.h"
#include "platform/UniqueHandle.h"
#include "support/RedirectedRegistry.h"

namespace {

using RegistryTest::GetText;
using RegistryTest::KeyExists;
using RegistryTest::RedirectedRegistry;
using RegistryTest::SetDword;
using RegistryTest::SetString;
using RegistryTest::ValueExists;
using RegistryTest::ValueNames;

// Ends in a backslash so that key names can be appended. The other paths are built from it and
// must stay below it, because these objects are initialised in the order of their definition.
const std::wstring kProduct = L"Software\\Quorbel\\Mekto\\";
const std::wstring kMain = kProduct + L"Main";
const std::wstring kConfig = kProduct + L"Config";
const wchar_t kMissing[] = L"<missing>";

bool SetBinary(const std::wstring& subKey, const wchar_t* name, const std::vector<BYTE>& bytes)
{
    Base::UniqueRegKey key;
    return ::RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                             nullptr) == ERROR_SUCCESS &&
        ::RegSetValueExW(key.get(), name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())) ==
        ERROR_SUCCESS;
}

// Asks for the size first and then reads into a buffer of that size. A missing key or value gives
// an empty vector, which cannot be told from an existing empty value.
std::vector<BYTE> GetBinary(const std::wstring& subKey, const wchar_t* name)
{
    Base::UniqueRegKey key;
    std::vector<BYTE> bytes;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return bytes;
    DWORD size = 0;
    DWORD type = REG_NONE;
    if (::RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        bytes.resize(size);
        ::RegQueryValueExW(key.get(), name, nullptr, &type, bytes.data(), &size);
    }
    return bytes;
}

struct LoadedSettings {
    explicit LoadedSettings(const wchar_t* purpose) : registry(purpose) {}
    void Start() { manager.Restart(); }
    // Declared before the manager, so the redirection is in place when the manager is built and is
    // still there when it is destroyed.
    RedirectedRegistry registry;
    EnvironmentManager manager{nullptr};
};

TEST(SettingsMigrationTest, OldMainValuesBecomeOptions)
{
    LoadedSettings settings(L"MigrateMain");
    for (const wchar_t* dropped : {L"DefaultExtractDir", L"ShowMRU", L"UseHotTrack", L"DoubldClickExtractPath"})
        SetString(HKEY_CURRENT_USER, kMain, dropped, L"x");
    SetDword(HKEY_CURRENT_USER, kMain, L"ArcTestMsgShow", 2);
    SetDword(HKEY_CURRENT_USER, kMain, L"ArcTestType", 0);
    // Old and new numbers differ here: archive format 2 becomes 1, and ViewStyle 1 further down
    // becomes 2. The other numbers in this test are carried over unchanged.
    SetDword(HKEY_CURRENT_USER, kMain, L"DefaultArchiveFormat", 2);
    SetDword(HKEY_CURRENT_USER, kMain, L"DoubleClickMode", 2);
    SetDword(HKEY_CURRENT_USER, kMain, L"DoubldClickExtractMode", 4);
    SetString(HKEY_CURRENT_USER, kMain, L"LinkProgram", L"C:\\Tools\\viewer.exe");
    SetDword(HKEY_CURRENT_USER, kMain, L"NestedTarFile", 0);
    SetDword(HKEY_CURRENT_USER, kMain, L"ShowTreeView", 0);
    SetString(HKEY_CURRENT_USER, kMain, L"TempDir", L"T:\\");
    SetDword(HKEY_CURRENT_USER, kMain, L"TempDirType", 2);
    SetDword(HKEY_CURRENT_USER, kMain, L"UseRowSelect", 1);
    SetDword(HKEY_CURRENT_USER, kMain, L"ViewStyle", 1);
    SetString(HKEY_CURRENT_USER, kMain, L"VirusParam", L"/scan");
    SetString(HKEY_CURRENT_USER, kMain, L"VirusProgram", L"av.exe");
    // Name column, then packed size off (kept), unpacked size off, ratio
    // off, volume on, ..., CRC on.
    SetBinary(kMain, L"lvcVisible", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0});
    // Twelve widths of two bytes each, low byte first: 0x2C, 0x01 is 300.
    SetBinary(kMain, L"lvcWidth", {200, 0, 80, 0, 0x2C, 0x01, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0});
    // A subkey makes the final check stronger: Main can vanish only if its whole tree is deleted.
    SetDword(HKEY_CURRENT_USER, kProduct + L"Main\\Sub", L"x", 1);
    settings.Start();

    Preprocessor preprocessor(settings.manager);
    EXPECT_EQ(preprocessor.MigrateOldSettings(), 1);
    const EnvironmentStorage& options = settings.manager.GetStorage();
    EXPECT_EQ(options.GetInt(Option::AutoTestResultType), 2);
    EXPECT_EQ(options.GetInt(Option::AutoTestType), 0);
    EXPECT_EQ(options.GetInt(Option::DefaultArchiveFormat), 1);
    EXPECT_EQ(options.GetInt(Option::SpeedExtractorType), 2);
    EXPECT_EQ(options.GetInt(Option::MyDefaultFolderType), 4);
    EXPECT_EQ(options.GetString(Option::DefaultProgram), L"C:\\Tools\\viewer.exe");
    EXPECT_EQ(options.GetBool(Option::SmartTarGz), 0u);
    EXPECT_EQ(options.GetBool(Option::ShowLeftSection), 0u);
    EXPECT_EQ(options.GetString(Option::CompressionTempPath), L"T:\\");
    EXPECT_EQ(options.GetInt(Option::CompressionTempPathType), 2);
    EXPECT_EQ(options.GetBool(Option::UseFullRowSelect), 1u);
    EXPECT_EQ(options.GetInt(Option::ListViewStyle), 2);
    EXPECT_EQ(options.GetString(Option::VirusScannerParam), L"/scan");
    EXPECT_EQ(options.GetString(Option::VirusScanner), L"av.exe");
    // Column switches: only the non-zero bytes count.
    EXPECT_EQ(options.GetBool(Option::ShowColumnPackedSize), 1u);
    EXPECT_EQ(options.GetBool(Option::ShowColumnModifiedDate), 1u);
    EXPECT_EQ(options.GetBool(Option::ShowColumnVolume), 1u);
    EXPECT_EQ(options.GetBool(Option::ShowColumnCRC), 1u);
    EXPECT_EQ(options.GetBool(Option::ShowColumnMethod), 0u);

    std::vector<BYTE> columns;
    // The new layout takes eight bytes for a column: four zero bytes, then the width as 32 bits
    // with the low byte first. The width 300 becomes 00 00 00 00 2C 01 00 00, and twelve columns
    // make 96 bytes.
    for (std::uint32_t width : {200u, 80u, 300u, 0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        for (int i = 0; i < 4; ++i)
            columns.push_back(0);
        for (int shift = 0; shift < 32; shift += 8)
            columns.push_back(static_cast<BYTE>(width >> shift));
    }
    EXPECT_EQ(GetBinary(kProduct + L"State\\View\\RightSection", L"Columns"), columns);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kMain));

    // The migrated options reach Config at exit.
    settings.manager.Save();
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"ListViewStyle"), L"2");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"VirusScanner"), L"av.exe");
}

TEST(SettingsMigrationTest, OldNumberConversions)
{
    struct Case {
        const wchar_t* name;
        DWORD old;
        std::uint32_t option;
        std::int32_t before;
        std::int32_t after;
    };
    // The value before the migration differs from each converted result, so an untouched option
    // shows. Old formats 1 and 3 become 0 and 3, while 0 and 5 are not accepted and leave the 2 in
    // place. ViewStyle 0 becomes 1, and 7 ends as 3.
    const Case cases[] = {
        {L"ViewStyle", 0, Option::ListViewStyle, 0, 1},
        {L"ViewStyle", 7, Option::ListViewStyle, 0, 3},
        {L"DefaultArchiveFormat", 1, Option::DefaultArchiveFormat, 2, 0},
        {L"DefaultArchiveFormat", 3, Option::DefaultArchiveFormat, 2, 3},
        {L"DefaultArchiveFormat", 5, Option::DefaultArchiveFormat, 2, 2},
        {L"DefaultArchiveFormat", 0, Option::DefaultArchiveFormat, 2, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::wstring(test.name) + L"=" + std::to_wstring(test.old));
        LoadedSettings settings(L"MigrateNumbers");
        SetDword(HKEY_CURRENT_USER, kMain, test.name, test.old);
        // All bytes 0: no column switch changes.
        SetBinary(kMain, L"lvcVisible", std::vector<BYTE>(12, 0));
        settings.Start();
        // Set after Start, since loading the options could replace it.
        settings.manager.GetStorage().SetInt(test.option, test.before);
        // One switch is forced off and the ratio switch is left on. Both must come through
        // unchanged, which shows that a zero byte turns nothing off and nothing on.
        settings.manager.GetStorage().SetBool(Option::ShowColumnPackedSize, 0);
        Preprocessor(settings.manager).MigrateOldSettings();
        EXPECT_EQ(settings.manager.GetInt(test.option), test.after);
        EXPECT_EQ(settings.manager.GetBool(Option::ShowColumnPackedSize), 0u);
        EXPECT_EQ(settings.manager.GetBool(Option::ShowColumnRatio), 1u);
    }
}

TEST(SettingsMigrationTest, ExtractDialogShellMenuAndConfigValues)
{
    LoadedSettings settings(L"MigrateOthers");
    const std::wstring dialog = kProduct + L"LastState\\ExtractDialog";
    SetString(HKEY_CURRENT_USER, dialog, L"chbOpenFolder_Checked", L"TRUE");
    SetString(HKEY_CURRENT_USER, dialog, L"cbExpandDir_Checked", L"yes");
    const std::wstring menu = kProduct + L"ShellMenu";
    const struct {
        const wchar_t* name;
        std::uint32_t option;
    } switches[] = {
        {L"ArcExtMekto", Option::ContextMenuOnArchive1}, {L"ArcExtCur", Option::ContextMenuOnArchive2},
        {L"ArcExtFilename", Option::ContextMenuOnArchive3}, {L"ArcCompMekto", Option::ContextMenuOnArchive4},
        {L"ArcCompCur", Option::ContextMenuOnArchive5}, {L"CompMekto", Option::ContextMenuOnFiles1},
        {L"CompCur", Option::ContextMenuOnFiles2}, {L"NewFolder", Option::ContextMenuExtra1},
        {L"ArcMakeExe", Option::ContextMenuExtra2}, {L"Mail", Option::ContextMenuExtra3},
        {L"Cascade", Option::CascadedContextMenu}, {L"ShellMenu", Option::UseContextMenu},
    };
    // Each old switch the opposite of its option's default.
    for (const auto& entry : switches)
        SetDword(HKEY_CURRENT_USER, menu, entry.name, GetOptionInfo(entry.option)->defaultNumber ? 0 : 1);
    SetDword(HKEY_CURRENT_USER, kConfig, L"ShowProgressClassicMode", 1);
    SetDword(HKEY_CURRENT_USER, kConfig, L"ProgressPriority", 3);
    SetDword(HKEY_CURRENT_USER, kProduct + L"State\\Windows\\Extract", L"x", 1);
    SetDword(HKEY_CURRENT_USER, kProduct + L"State\\Windows\\Main", L"x", 1);
    settings.Start();

    Preprocessor(settings.manager).MigrateOldSettings();
    const EnvironmentManager& options = settings.manager;
    EXPECT_EQ(options.GetBool(Option::OpenFolderAfterExtract), 1u);
    EXPECT_EQ(options.GetBool(Option::CreateFilenameFolderUnderSelectedFolder), 0u);
    // The dialog's values are removed but its key remains, unlike ShellMenu, which goes as a
    // whole.
    EXPECT_TRUE(ValueNames(HKEY_CURRENT_USER, dialog).empty());
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, dialog));
    for (const auto& entry : switches) {
        SCOPED_TRACE(entry.name);
        // Written and expected are both the reverse of the default: a default of 1 was stored as 0
        // and must read 0. An option that was skipped would still show its default and fail.
        EXPECT_EQ(options.GetBool(entry.option), GetOptionInfo(entry.option)->defaultNumber ? 0u : 1u);
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, menu));
    EXPECT_EQ(options.GetBool(Option::AutoCloseCompress), 1u);
    EXPECT_EQ(options.GetBool(Option::AutoCloseExtract), 1u);
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, kConfig, L"ShowProgressClassicMode"));
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, kConfig, L"ProgressPriority"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kProduct + L"State\\Windows\\Extract"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kProduct + L"State\\Windows\\Main"));

    // Nothing is left to carry a second time.
    settings.manager.GetStorage().SetBool(Option::OpenFolderAfterExtract, 0);
    // The option was switched off just above, so a second run that still found the old TRUE would
    // turn it on again.
    Preprocessor(settings.manager).MigrateOldSettings();
    EXPECT_EQ(options.GetBool(Option::OpenFolderAfterExtract), 0u);
}

TEST(SettingsMigrationTest, AutoCloseOfExtractionTurnsOffOpeningTheFolder)
{
    for (DWORD autoClose : {0u, 1u}) {
        SCOPED_TRACE(autoClose);
        LoadedSettings settings(L"MigrateAutoClose");
        SetDword(HKEY_CURRENT_USER, kConfig, L"AutoCloseExtract", autoClose);
        SetDword(HKEY_CURRENT_USER, kConfig, L"OpenFolderAfterExtract", 1);
        settings.Start();
        // With auto-close at 1 the folder option goes from 1 to 0, in Config and in memory alike;
        // with 0 it stays 1. The auto-close value itself is kept. Config is read without a Save,
        // so the step has to write it.
        Preprocessor(settings.manager).MigrateAutoClose();
        const std::wstring expected = autoClose ? L"0" : L"1";
        EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"OpenFolderAfterExtract"), expected);
        EXPECT_EQ(settings.manager.GetBool(Option::OpenFolderAfterExtract), autoClose ? 0u : 1u);
        EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"AutoCloseExtract"), std::to_wstring(autoClose));
    }
}

TEST(SettingsMigrationTest, WarningSwitchesBecomeTheExtensionListOnce)
{
    struct Case {
        std::vector<std::pair<const wchar_t*, DWORD>> old;
        const wchar_t* expected;
    };
    // A missing switch takes its default: bat and scr on, lnk and pif off. If the stored switches
    // change nothing against the defaults, as in the first and last rows, the list is the full
    // default with .jse and .wsf. One deviation is enough to build the list from the switches
    // alone: lnk set to 1 gives .bat, .lnk and .scr. The double-extension switch adds no entry,
    // yet turning it off also counts as a deviation and gives .bat and .scr.
    const Case cases[] = {
        {{}, L"|.bat|.scr|.jse|.wsf|"},
        {{{L"SuspicionWarningLnk", 1}}, L"|.bat|.lnk|.scr|"},
        {{{L"SuspicionWarningBat", 0}}, L"|.scr|"},
        {{{L"SuspicionWarningScr", 0}}, L"|.bat|"},
        {{{L"SuspicionWarningDoubleExt", 0}}, L"|.bat|.scr|"},
        {{{L"SuspicionWarningPif", 1}, {L"SuspicionWarningScr", 0}}, L"|.bat|.pif|"},
        {{{L"SuspicionWarningBat", 1}, {L"SuspicionWarningLnk", 0}, {L"SuspicionWarningScr", 1},
          {L"SuspicionWarningPattern", 1}},
         L"|.bat|.scr|.jse|.wsf|"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.expected);
        LoadedSettings settings(L"MigrateWarnings");
        for (const auto& [name, value] : test.old)
            SetDword(HKEY_CURRENT_USER, kConfig, name, value);
        settings.Start();
        Preprocessor(settings.manager).MigrateWarningExtensions();
        EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"WarningExtensions"), test.expected);
        EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"WarningExtensionsUpdated"), L"1");
        EXPECT_EQ(settings.manager.GetString(Option::WarningExtensions), test.expected);
        // The four switches end at 0 even in rows that never stored them, so no old value stays
        // behind beside the new list.
        for (const wchar_t* name :
             {L"SuspicionWarningBat", L"SuspicionWarningLnk", L"SuspicionWarningPif", L"SuspicionWarningScr"}) {
            EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, name), L"0") << name;
        }
        EXPECT_EQ(settings.manager.GetBool(Option::SuspicionWarningBat), 0u);
        EXPECT_EQ(settings.manager.GetBool(Option::SuspicionWarningScr), 0u);
    }

    // The marker makes a later run leave the list alone.
    LoadedSettings settings(L"MigrateWarningsOnce");
    SetDword(HKEY_CURRENT_USER, kConfig, L"WarningExtensionsUpdated", 1);
    // Without the marker this switch would put .lnk into the list, as the second case shows, so it
    // exposes a step that runs again.
    SetDword(HKEY_CURRENT_USER, kConfig, L"SuspicionWarningLnk", 1);
    settings.Start();
    Preprocessor(settings.manager).MigrateWarningExtensions();
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"WarningExtensions"), kMissing);
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"SuspicionWarningLnk"), L"1");
    EXPECT_EQ(settings.manager.GetString(Option::WarningExtensions), L"|.bat|.scr|.jse|.wsf|");
}

} // namespace
