/*
 * Checks how Mekto's options are described, loaded from the registry, changed in memory and
 * written back. The option table supplies value names, types and defaults; EnvironmentStorage
 * loads and holds the values, and EnvironmentManager owns a storage and saves it when asked or
 * when destroyed. Apart from the table test, the tests set up a redirected registry first and seed
 * it before loading, because what was found at load helps decide what is written at exit.
 * SaveCounting observes the writes, which tells a rewritten value from one that merely kept its
 * text.
 */
#include "app/EnvironmentManager.h"
#include "app/EnvironmentStorage.h"
#include "app/MektoFileAssociation.h"
#include "app/OptionTable.h"

#include <windows.h>
#include <shlobj.h>

#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "platform/RegistryHelper.h"
#include "support/RedirectedRegistry.h"

namespace {

using RegistryTest::GetText;
using RegistryTest::RedirectedRegistry;
using RegistryTest::SetDword;
using RegistryTest::SetString;
using RegistryTest::ValueNames;

// This path is opened whole and has no trailing backslash; the next one has, so an extension such
// as .zip can be appended directly.
const std::wstring kConfig = L"Software\\Quorbel\\Mekto\\Config";
const std::wstring kChoices = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

std::wstring ShellFolder(int csidl)
{
    // Zeroed so that a failed shell call, whose result is not looked at, gives an empty string.
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

TEST(OptionTableTest, AssociationOptionsMatchTheExtensionTable)
{
    std::set<std::wstring> names;
    std::size_t associations = 0;
    for (std::uint32_t id = 0; id < kOptionCount; ++id) {
        const OptionInfo* info = GetOptionInfo(id);
        ASSERT_NE(info, nullptr);
        // Options are stored as values of one key, so two with the same name would overwrite each
        // other. The insert answers false for a repeated name.
        EXPECT_TRUE(names.insert(info->valueName).second) << "value name used twice: " << id;
        EXPECT_TRUE(info->group <= OptionGroup::Last && info->group != 6) << id;
        // Association group and association type go together, except for ExtensionCheckRule, which
        // sits in the group but holds a plain number.
        EXPECT_EQ(info->type == OptionType::Association, info->group == OptionGroup::Association &&
                                                             id != Option::ExtensionCheckRule)
            << id;
        if (info->type != OptionType::Association)
            continue;
        ++associations;
        // The association defaults are the extension table's default set.
        const ExtensionInfo* row = FindExtensionInfo(info->valueName);
        // Asserted, since row is read next. The lookup has to ignore letter case: the option is
        // named .zip while the table spells the extension .ZIP.
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(info->defaultNumber != 0, row->inDefaultSet) << id;
    }
    // The loop starts from the options and cannot notice an extension that has none; comparing the
    // counts does.
    EXPECT_EQ(associations, kExtensionCount);
    EXPECT_EQ(GetOptionInfo(kOptionCount), nullptr);
    EXPECT_STREQ(GetOptionInfo(Option::ZipAssociation)->valueName, L".zip");
}

TEST(EnvironmentStorageTest, AnEmptyConfigLoadsEveryDefault)
{
    RedirectedRegistry registry(L"EnvDefaults");
    EnvironmentStorage storage;
    ASSERT_EQ(LoadEnvironmentFromRegistry(storage), 1);

    for (std::uint32_t id = 0; id < kOptionCount; ++id) {
        const OptionInfo* info = GetOptionInfo(id);
        SCOPED_TRACE(info->valueName);
        switch (info->type) {
        case OptionType::Flag:
            // Being set and having a value are separate. A flag with keepsUnsetOnReset stays unset
            // after loading, yet GetBool still gives its table default.
            EXPECT_EQ(storage.IsSet(id), !info->keepsUnsetOnReset);
            EXPECT_EQ(storage.GetBool(id), static_cast<std::uint32_t>(info->defaultNumber));
            break;
        case OptionType::Number:
            EXPECT_EQ(storage.GetInt(id), info->defaultNumber);
            break;
        case OptionType::Text:
            EXPECT_EQ(storage.GetString(id), info->defaultText);
            break;
        case OptionType::Association:
            // Nothing in the stand-in classes names Mekto.
            EXPECT_EQ(storage.GetAssociationFlag(id), 0u);
            break;
        }
    }
    // The loop compares the storage with the table itself, so a wrong default in the table would
    // pass there. These literal values pin a few of them.
    EXPECT_FALSE(storage.IsSet(Option::NoShowAttachMailMsg));
    EXPECT_FALSE(storage.IsSet(Option::NoMsgDeletingTempFiles));
    EXPECT_EQ(storage.GetInt(Option::MainLeftSectionSize), 206);
    EXPECT_EQ(storage.GetString(Option::MyDefaultFolder), L".");
    EXPECT_EQ(storage.GetString(Option::WarningExtensions), L"|.bat|.scr|.jse|.wsf|");
    // The case differs because the sources differ: the first is a text option with the default
    // zip, the second a name looked up from the default format number.
    EXPECT_EQ(storage.GetLastCompressFormat(), L"zip");
    EXPECT_EQ(storage.GetDefaultFormatName(), L"ZIP");
}

TEST(EnvironmentStorageTest, StoredValuesLoadAsTheyAre)
{
    RedirectedRegistry registry(L"EnvStored");
    SetDword(HKEY_CURRENT_USER, kConfig, L"ExtensionCheckRule", 7);
    // As a format number 7 has no name of its own, so the name falls back to ZIP, whereas the 7 in
    // ExtensionCheckRule is handed out unchanged.
    SetDword(HKEY_CURRENT_USER, kConfig, L"DefaultArchiveFormat", 7);
    SetDword(HKEY_CURRENT_USER, kConfig, L"ShowToolBar", 0);
    // A stored empty text is not replaced by the default zip. GetLastCompressFormat then answers
    // ZIP in capitals, which tells this fallback from a missing value.
    SetString(HKEY_CURRENT_USER, kConfig, L"LastCompressFormat", L"");
    SetString(HKEY_CURRENT_USER, kConfig, L"ExtractLastPath", L"C:\\Out");
    // A value too large for 4 bytes, and a text stored as a number.
    RegistryTest::WriteRawBinary(HKEY_CURRENT_USER, kConfig, L"ShowStatusBar", 8);
    SetDword(HKEY_CURRENT_USER, kConfig, L"VirusScanner", 3);

    EnvironmentStorage storage;
    LoadEnvironmentFromRegistry(storage);
    EXPECT_EQ(storage.GetInt(Option::ExtensionCheckRule), 7);
    EXPECT_EQ(storage.GetDefaultFormatName(), L"ZIP");
    EXPECT_EQ(storage.GetBool(Option::ShowToolBar), 0u);
    EXPECT_EQ(storage.GetLastCompressFormat(), L"ZIP");
    EXPECT_EQ(storage.GetString(Option::ExtractLastPath), L"C:\\Out");
    EXPECT_EQ(storage.GetBool(Option::ShowStatusBar), 0u);
    EXPECT_EQ(storage.GetString(Option::VirusScanner), L"");

    storage.SetInt(Option::DefaultArchiveFormat, 2);
    EXPECT_EQ(storage.GetDefaultFormatName(), L"MKT");
    // Setters and getters of another type change and answer nothing.
    storage.SetBool(Option::DefaultArchiveFormat, 1);
    storage.SetInt(Option::ShowToolBar, 1);
    storage.SetString(Option::ShowToolBar, L"x");
    EXPECT_EQ(storage.GetInt(Option::DefaultArchiveFormat), 2);
    EXPECT_EQ(storage.GetBool(Option::ShowToolBar), 0u);
    EXPECT_EQ(storage.GetBool(Option::ZipAssociation), 0u);
    EXPECT_EQ(storage.GetString(Option::ShowToolBar), L"");
    EXPECT_NE(storage.FindString(Option::ShowToolBar), nullptr);
}

// Every shape a value can have in the registry loads the same whichever way
// it is read: its data (four bytes of any type for flags and numbers, text up
// to its first zero character for texts) and whether it is rewritten at exit
// (when it is not what the storage itself would have written).
TEST(EnvironmentStorageTest, EachStoredShapeLoadsItsDataAndIsRewrittenWhenNotOwnKind)
{
    // With the closing zero the last two take 526 and 528 bytes, on either side of what one read
    // can hold; 600 characters are well beyond it.
    const std::wstring longText(600, L'x');
    const std::wstring fitsOneRead(262, L'y');
    const std::wstring justTooLong(263, L'z');
    // Copies a text as raw bytes; c_str() guarantees a closing zero to include. L"7" becomes the
    // four bytes 37 00 00 00 in hexadecimal, which also read as the number 0x37.
    const auto bytesOf = [](const std::wstring& text, bool terminated) {
        const auto* data = reinterpret_cast<const BYTE*>(text.c_str());
        return std::vector<BYTE>(data, data + (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
    };
    // The option's own type decides whether number or text is compared; the other field is
    // ignored. The rewritten field is the answer expected from NeedsWriteBack.
    struct Case {
        const char* what;
        std::uint32_t id;
        DWORD type;
        std::vector<BYTE> data;
        std::uint32_t number; // flags and numbers
        std::wstring text;    // texts
        bool rewritten;
    };
    const std::uint32_t flag = Option::ShowToolBar;
    const std::uint32_t number = Option::ExtensionCheckRule;
    const std::uint32_t text = Option::ExtractLastPath;
    // Size, not type, decides what a number loads as: a QWORD of 5 has eight bytes and gives 0.
    // For texts, the five bytes C, 0, :, 0, B give C:B, the cut last character being completed
    // with a zero byte. REG_SZ and REG_EXPAND_SZ both count as the storage's own kind and a
    // missing end forces no rewrite, while a multi-string loads as empty and is rewritten.
    const std::vector<Case> cases = {
        {"flag as its own DWORD", flag, REG_DWORD, {0, 0, 0, 0}, 0, L"", false},
        {"flag as two bytes", flag, REG_BINARY, {1, 0}, 1, L"", true},
        {"flag as eight bytes", flag, REG_BINARY, std::vector<BYTE>(8, 1), 0, L"", true},
        {"number as a DWORD", number, REG_DWORD, {5, 0, 0, 0}, 5, L"", false},
        {"number as text", number, REG_SZ, bytesOf(L"7", true), 0x37, L"", true},
        {"number as a QWORD", number, REG_QWORD, {5, 0, 0, 0, 0, 0, 0, 0}, 0, L"", true},
        {"number as empty bytes", number, REG_BINARY, {}, 0, L"", true},
        {"text", text, REG_SZ, bytesOf(L"C:\\Out", true), 0, L"C:\\Out", false},
        {"text left unexpanded", text, REG_EXPAND_SZ, bytesOf(L"%TEMP%\\x", true), 0, L"%TEMP%\\x", false},
        {"text without its end, odd size", text, REG_SZ, {'C', 0, ':', 0, 'B'}, 0, L"C:B", false},
        {"empty text", text, REG_SZ, {}, 0, L"", false},
        {"text that fills one read", text, REG_SZ, bytesOf(fitsOneRead, true), 0, fitsOneRead, false},
        {"text one longer", text, REG_SZ, bytesOf(justTooLong, true), 0, justTooLong, false},
        {"long text", text, REG_SZ, bytesOf(longText, true), 0, longText, false},
        {"long text as a multi-string", text, REG_MULTI_SZ, bytesOf(longText + L'\0', true), 0, L"", true},
        {"text as a DWORD", text, REG_DWORD, {3, 0, 0, 0}, 0, L"", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        RedirectedRegistry registry(L"EnvShapes");
        const OptionInfo* info = GetOptionInfo(row.id);
        ASSERT_TRUE(RegistryTest::CreateKey(HKEY_CURRENT_USER, kConfig));
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kConfig.c_str(), info->valueName, row.type,
                                    row.data.empty() ? nullptr : row.data.data(), static_cast<DWORD>(row.data.size())),
                  ERROR_SUCCESS);
        EnvironmentStorage storage;
        ASSERT_EQ(LoadEnvironmentFromRegistry(storage), 1);
        if (info->type == OptionType::Flag)
            EXPECT_EQ(storage.GetBool(row.id), row.number);
        else if (info->type == OptionType::Number)
            EXPECT_EQ(static_cast<std::uint32_t>(storage.GetInt(row.id)), row.number);
        else
            EXPECT_EQ(storage.GetString(row.id), row.text);
        Base::RegistryHelper key;
        ASSERT_TRUE(key.Open(kConfig.c_str(), false));
        EXPECT_EQ(storage.NeedsWriteBack(key, row.id), row.rewritten);
    }
}

TEST(EnvironmentStorageTest, AssociationFlagsFollowTheUsersChoiceOnCurrentWindows)
{
    struct Case {
        const wchar_t* choice; // null: no choice recorded
        bool classNamesMekto;
        std::uint32_t expected;
    };
    // On loading, a recorded choice wins over the class: Other.zip gives 0 although the class
    // names Mekto, and MEKTO.ZIP gives 1 without a class, letter case ignored. The class decides
    // when no choice is recorded.
    const Case cases[] = {
        {L"MEKTO.ZIP", false, 1},
        {L"Other.zip", true, 0},
        {nullptr, true, 1},
        {nullptr, false, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::wstring(test.choice ? test.choice : L"(none)") + (test.classNamesMekto ? L" class" : L""));
        RedirectedRegistry registry(L"EnvChoice");
        RegistryTest::ScratchFolder folder(L"EnvChoice");
        registry.SetWindowsBuild(L"16299", 309);
        if (test.choice)
            SetString(HKEY_CURRENT_USER, kChoices + L".zip\\UserChoice", L"ProgId", test.choice);
        // Mekto is made reachable through the whole chain: .zip names the class Mekto.zip, whose
        // open command names a Mekto.exe that exists in the scratch folder.
        if (test.classNamesMekto) {
            SetString(HKEY_CLASSES_ROOT, L".zip", L"", L"Mekto.zip");
            SetString(HKEY_CLASSES_ROOT, L"Mekto.zip\\shell\\open\\command", L"",
                      L"\"" + folder.MakeFile(L"Mekto.exe") + L"\" \"%1\"");
        }
        EnvironmentStorage storage;
        ASSERT_TRUE(storage.IsCurrentAssociationMode());
        LoadEnvironmentFromRegistry(storage);
        EXPECT_EQ(storage.GetAssociationFlag(Option::ZipAssociation), test.expected);
        // A refresh asks only which program Windows would start.
        storage.RefreshAssociationFlags();
        // The first two rows change their answer here: MEKTO.ZIP without a class goes from 1 to 0,
        // Other.zip with a class from 0 to 1.
        EXPECT_EQ(storage.GetAssociationFlag(Option::ZipAssociation), test.classNamesMekto ? 1u : 0u);
    }
}

TEST(EnvironmentStorageTest, DefaultExtractFolderByType)
{
    RedirectedRegistry registry(L"EnvFolder");
    EnvironmentStorage storage;
    LoadEnvironmentFromRegistry(storage);
    wchar_t temporary[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    // GetTempPathW may report short 8.3 names, so the path is expanded first. It ends in a
    // backslash, so the archive name can be appended as it is.
    wchar_t longTemporary[MAX_PATH + 1] = {};
    ::GetLongPathNameW(temporary, longTemporary, MAX_PATH + 1);
    const std::wstring inTemporary = std::wstring(longTemporary) + L"mail\\a.zip";

    storage.SetString(Option::MyDefaultFolder, L"D:\\Unpacked");
    // Types 0 to 2 are the desktop, documents and pictures folders, 3 is the archive's own folder
    // and 4 the one set by the user. For type 3, an archive below the temporary folder goes to the
    // documents instead. Type 5 is out of range and gives an empty path.
    const struct {
        std::int32_t type;
        std::wstring archive;
        std::wstring expected;
    } cases[] = {
        {0, L"C:\\Data\\a.zip", ShellFolder(CSIDL_DESKTOPDIRECTORY)},
        {1, L"C:\\Data\\a.zip", ShellFolder(CSIDL_PERSONAL)},
        {2, L"C:\\Data\\a.zip", ShellFolder(CSIDL_MYPICTURES)},
        {3, L"C:\\Data\\a.zip", L"C:\\Data\\"},
        {3, inTemporary, ShellFolder(CSIDL_PERSONAL)},
        {4, L"C:\\Data\\a.zip", L"D:\\Unpacked"},
        {5, L"C:\\Data\\a.zip", L""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_wstring(test.type) + L" " + test.archive);
        storage.SetInt(Option::MyDefaultFolderType, test.type);
        // If the shell returned nothing for types 0 to 2, both sides below could be empty and
        // match by accident, so this fails first.
        EXPECT_FALSE(test.expected.empty() && test.type < 3) << "the shell gave no folder";
        EXPECT_EQ(storage.GetDefaultExtractFolder(test.archive), test.expected);
    }
}

TEST(EnvironmentStorageTest, SavingAllAppliesAssociationsFirst)
{
    RedirectedRegistry registry(L"EnvSaveAll");
    EnvironmentStorage storage;
    LoadEnvironmentFromRegistry(storage);
    storage.SetAssociationFlag(Option::ZipAssociation, 1);
    storage.SetString(Option::ExtractLastPath, L"C:\\Last");

    Base::RegistryHelper key;
    ASSERT_TRUE(key.Open(kConfig.c_str(), true));
    ASSERT_EQ(storage.SaveAll(key, true), 1);
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, L"SOFTWARE\\Classes\\.zip", L""), L"Mekto.zip");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"ExtractLastPath"), L"C:\\Last");
    // An association is saved as a file class and leaves no value in the config key. The count
    // below excludes associations for that reason, but includes options that were not changed.
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L".zip"), L"<missing>");
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, kConfig).size(), kOptionCount - kExtensionCount);
}

// Counts the values a manager writes at exit.
std::map<std::uint32_t, int> SaveCounting(EnvironmentManager& manager)
{
    std::map<std::uint32_t, int> writes;
    // Called with the option id for a write, so an option written twice counts 2 and one not
    // written has no entry.
    manager.GetStorage().SetWriteObserver([&writes](std::uint32_t id) { ++writes[id]; });
    manager.Save();
    return writes;
}

TEST(EnvironmentManagerTest, FirstExitWritesEveryOptionOnceAndRememberedStateTwice)
{
    RedirectedRegistry registry(L"EnvFirstExit");
    EnvironmentManager manager(nullptr);
    ASSERT_EQ(manager.Restart(), 1u);
    EXPECT_EQ(manager.GetInt(Option::MainBottomSectionSize), 100);
    EXPECT_EQ(manager.GetString(Option::LastCompressFormat), L"zip");

    const std::map<std::uint32_t, int> writes = SaveCounting(manager);
    for (std::uint32_t id = 0; id < kOptionCount; ++id) {
        const OptionInfo* info = GetOptionInfo(id);
        // Associations are not config values and expect 0. Groups from 6 up hold remembered state
        // and expect 2, the rest 1.
        const int expected = info->type == OptionType::Association ? 0 : info->group >= 6 ? 2 : 1;
        const auto found = writes.find(id);
        EXPECT_EQ(found == writes.end() ? 0 : found->second, expected) << info->valueName;
    }
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"MainBottomSectionSize"), L"100");
    // This flag is unset after loading the defaults, yet the first save still writes it, as 0.
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"NoShowAttachMailMsg"), L"0");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"LastCompressFormat"), L"zip");
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, kConfig).size(), kOptionCount - kExtensionCount);
    EXPECT_TRUE(RegistryTest::KeyExists(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\State"));
}

TEST(EnvironmentManagerTest, ExitWritesOnlyWhatThisProcessChanged)
{
    RedirectedRegistry registry(L"EnvChanged");
    {
        // Leaving the block destroys the manager, which saves a full set. Otherwise the second
        // manager would find values missing and write those too, hiding what really changed.
        EnvironmentManager first(nullptr);
        first.Restart();
    }
    // A value of the wrong form is replaced by a proper one.
    RegistryTest::WriteRawBinary(HKEY_CURRENT_USER, kConfig, L"ShowStatusBar", 8);
    EnvironmentManager manager(nullptr);
    manager.Restart();
    manager.GetStorage().SetInt(Option::SortColumn, 3);
    manager.GetStorage().SetBool(Option::ShowToolBar, 0);
    const std::map<std::uint32_t, int> writes = SaveCounting(manager);
    // ShowToolBar and SortColumn were changed, the latter counting 2 as remembered state.
    // ShowStatusBar was not touched, but its eight bytes are no proper flag; it loaded as 0, and
    // that 0 replaces them.
    const std::map<std::uint32_t, int> expected = {
        {Option::ShowToolBar, 1}, {Option::ShowStatusBar, 1}, {Option::SortColumn, 2}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"SortColumn"), L"3");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"ShowStatusBar"), L"0");
}

TEST(EnvironmentManagerTest, TwoRunningCopiesKeepEachOthersChanges)
{
    RedirectedRegistry registry(L"EnvTwoCopies");
    // The second copy starts before the first one has ever saved.
    EnvironmentManager first(nullptr);
    EnvironmentManager second(nullptr);
    first.Restart();
    second.Restart();

    first.GetStorage().SetInt(Option::ListViewStyle, 3);
    first.GetStorage().SetString(Option::ExtractLastPath, L"C:\\First");
    second.GetStorage().SetBool(Option::ShowStatusBar, 0);
    second.GetStorage().SetString(Option::VirusScanner, L"scan.exe");
    // The first exits, then the second; then a third copy exits untouched.
    first.Save();
    // The second copy loaded when nothing was stored, but the first has since saved a full set.
    // Values it once found missing must now be left alone: writing its own ListViewStyle would
    // undo the 3.
    second.Save();
    {
        EnvironmentManager third(nullptr);
        third.Restart();
    }

    EnvironmentManager reader(nullptr);
    reader.Restart();
    EXPECT_EQ(reader.GetInt(Option::ListViewStyle), 3);
    EXPECT_EQ(reader.GetString(Option::ExtractLastPath), L"C:\\First");
    EXPECT_EQ(reader.GetBool(Option::ShowStatusBar), 0u);
    EXPECT_EQ(reader.GetString(Option::VirusScanner), L"scan.exe");
    EXPECT_EQ(reader.GetBool(Option::ShowToolBar), 1u);
}

TEST(EnvironmentManagerTest, SavingOffWritesNothingAtExit)
{
    RedirectedRegistry registry(L"EnvUninstall");
    {
        EnvironmentManager manager(nullptr);
        manager.Restart();
        // Has to come before the block ends, as the destructor does the saving. On an empty config
        // it would normally write a full set, so an empty key proves that nothing was saved.
        manager.SetSavingEnabled(false);
        manager.GetStorage().SetInt(Option::SortColumn, 4);
    }
    EXPECT_TRUE(ValueNames(HKEY_CURRENT_USER, kConfig).empty());
}

TEST(EnvironmentManagerTest, WriteOnceTimesAreNeverReplacedOnceSet)
{
    struct Case {
        bool stored;
        DWORD storedValue;
        const wchar_t* expected;
    };
    // A stored 5 stays although 9 is set in memory. A stored 0 counts as not yet set, so 9
    // replaces it just as it fills a missing value.
    const Case cases[] = {{true, 5, L"5"}, {true, 0, L"9"}, {false, 0, L"9"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.stored ? std::to_wstring(test.storedValue) : std::wstring(L"missing"));
        RedirectedRegistry registry(L"EnvWriteOnce");
        if (test.stored)
            SetDword(HKEY_CURRENT_USER, kConfig, L"Disable1200BannerTime", test.storedValue);
        {
            EnvironmentManager manager(nullptr);
            manager.Restart();
            manager.GetStorage().SetInt(Option::Disable1200BannerTime, 9);
        }
        EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"Disable1200BannerTime"), test.expected);

        // Nor by an immediate setter.
        EnvironmentManager manager(nullptr);
        manager.Restart();
        // The value is 5 or 9 by now, so 11 must be refused in all three rows. SortColumn then
        // accepts 11, which shows that the refusal belongs to the option and not to the setter.
        manager.SetInt(Option::Disable1200BannerTime, 11);
        EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"Disable1200BannerTime"), test.expected);
        manager.SetInt(Option::SortColumn, 11);
        EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"SortColumn"), L"11");
    }
}

TEST(EnvironmentManagerTest, ImmediateSetterOfAnotherTypeWritesTheCurrentValueOnly)
{
    RedirectedRegistry registry(L"EnvSetter");
    EnvironmentManager manager(nullptr);
    manager.Restart();
    // Goes to the storage only, so the 2 found in the registry below was written by SetBool: it
    // cannot change a number option, but still writes the value it has.
    manager.GetStorage().SetInt(Option::ListViewStyle, 2);
    manager.SetBool(Option::ListViewStyle, 1);
    EXPECT_EQ(manager.GetInt(Option::ListViewStyle), 2);
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"ListViewStyle"), L"2");

    manager.SetString(Option::ExtractLastPath, L"E:\\x");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"ExtractLastPath"), L"E:\\x");
    // Written already, so the exit leaves it to others.
    const std::map<std::uint32_t, int> writes = SaveCounting(manager);
    // The config was empty at load, so a plain exit would write both. The immediate setters have
    // taken them off that list, even the one of the wrong type.
    EXPECT_EQ(writes.count(Option::ExtractLastPath), 0u);
    EXPECT_EQ(writes.count(Option::ListViewStyle), 0u);
}

TEST(EnvironmentStorageTest, SaveToCopiesIntoTheManagerWhichThenHasNothingLeftToWrite)
{
    RedirectedRegistry registry(L"EnvSaveTo");
    EnvironmentManager manager(nullptr);
    manager.Restart();
    EnvironmentStorage dialog;
    dialog = manager.GetStorage();
    dialog.SetInt(Option::SortColumn, 6);
    dialog.SetColumnChanged(2, 1);
    ASSERT_EQ(dialog.SaveTo(manager, false), 1);
    EXPECT_EQ(manager.GetInt(Option::SortColumn), 6);
    // Option values travel with SaveTo, but the mark that column 2 changed does not reach the
    // manager.
    EXPECT_EQ(manager.GetStorage().GetColumnChanged(2), 0u);
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kConfig, L"SortColumn"), L"6");
    // A config that was empty at load would normally get a full set here. The empty map shows that
    // SaveTo has already done that writing for the manager.
    EXPECT_TRUE(SaveCounting(manager).empty());
}

} // namespace
