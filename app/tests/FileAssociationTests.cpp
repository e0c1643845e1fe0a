/*
 * Checks that MektoFileAssociation takes over an extension, hands it back and treats other
 * programs' registry entries as expected. An object must be initialized before it changes
 * anything; after that, changes are made at once with Associate and Unassociate, or collected with
 * SetPending and applied by Commit. The tests work on a redirected registry and look either at
 * single values or at a text export of the whole tree, which also shows keys that should not have
 * been touched.
 */
#include "app/MektoFileAssociation.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/RedirectedRegistry.h"

namespace {

using RegistryTest::CreateKey;
using RegistryTest::GetText;
using RegistryTest::KeyExists;
using RegistryTest::RedirectedRegistry;
using RegistryTest::SetString;
using RegistryTest::ValueExists;
using RegistryTest::ValueNames;

const std::wstring kUserClasses = L"SOFTWARE\\Classes\\";
const std::wstring kChoices = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
// GetText's answer for a value that does not exist, which keeps it apart from one that exists but
// is empty.
const wchar_t kMissing[] = L"<missing>";

// The export with the program folder, as .reg files escape it, shown as <bin>.
std::wstring ExportWithProgramFolder(const RedirectedRegistry& registry, const MektoFileAssociation& association)
{
    std::wstring text = registry.Export();
    // The 9 characters cut off are Mekto.exe, so the folder keeps its trailing backslash. That
    // backslash is doubled below, and the replacement puts it back by ending in two.
    std::wstring folder = association.GetProgramPath().substr(0, association.GetProgramPath().size() - 9);
    std::wstring escaped;
    for (wchar_t c : folder)
        escaped += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, c);
    // The search goes on from the start of the replacement, which does not contain the folder, so
    // the loop ends.
    for (size_t at = text.find(escaped); at != std::wstring::npos; at = text.find(escaped, at))
        text.replace(at, escaped.size(), L"<bin>\\\\");
    return text;
}

// ".zip" handled by another program: its per-user class with a perceived
// type, Explorer's remembered handler, and "Open with" lists in all three
// places that name Mekto's class among others.
void InstallOtherZipHandler()
{
    SetString(HKEY_CURRENT_USER, kUserClasses + L".zip", L"", L"Other.zip");
    SetString(HKEY_CURRENT_USER, kUserClasses + L".zip", L"PerceivedType", L"compressed");
    SetString(HKEY_CURRENT_USER, kChoices + L".zip", L"Progid", L"Other.zip");
    SetString(HKEY_CURRENT_USER, kChoices + L".zip", L"Application", L"other.exe");
    SetString(HKEY_CURRENT_USER, kChoices + L".zip\\OpenWithProgids", L"Mekto.zip", L"");
    SetString(HKEY_CURRENT_USER, kChoices + L".zip\\OpenWithProgids", L"Other.zip", L"");
    // The capitals check that the entry is recognised as Mekto.zip whatever its letter case.
    SetString(HKEY_CLASSES_ROOT, L".zip\\OpenWithProgids", L"MEKTO.ZIP", L"");
    SetString(HKEY_LOCAL_MACHINE, kUserClasses + L".zip\\OpenWithProgids", L"Mekto.zip", L"");
}

// The export lists the roots in the order HKCR, HKLM, HKCU, gives keys without values a header of
// their own and sorts values by name, so Application comes before Progid although it was written
// second. HKCR is a separate tree here, so the per-user class does not show up in it.
constexpr wchar_t kOtherZipHandler[] =
    L"[HKCR]\n\n"
    L"[HKCR\\.zip]\n\n"
    L"[HKCR\\.zip\\OpenWithProgids]\n"
    L"\"MEKTO.ZIP\"=\"\"\n\n"
    L"[HKLM]\n\n"
    L"[HKLM\\SOFTWARE]\n\n"
    L"[HKLM\\SOFTWARE\\Classes]\n\n"
    L"[HKLM\\SOFTWARE\\Classes\\.zip]\n\n"
    L"[HKLM\\SOFTWARE\\Classes\\.zip\\OpenWithProgids]\n"
    L"\"Mekto.zip\"=\"\"\n\n"
    L"[HKCU]\n\n"
    L"[HKCU\\SOFTWARE]\n\n"
    L"[HKCU\\SOFTWARE\\Classes]\n\n"
    L"[HKCU\\SOFTWARE\\Classes\\.zip]\n"
    L"@=\"Other.zip\"\n"
    L"\"PerceivedType\"=\"compressed\"\n\n"
    L"[HKCU\\SOFTWARE\\Microsoft]\n\n"
    L"[HKCU\\SOFTWARE\\Microsoft\\Windows]\n\n"
    L"[HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n\n"
    L"[HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer]\n\n"
    L"[HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts]\n\n"
    L"[HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.zip]\n"
    L"\"Application\"=\"other.exe\"\n"
    L"\"Progid\"=\"Other.zip\"\n\n"
    L"[HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.zip\\OpenWithProgids]\n"
    L"\"Mekto.zip\"=\"\"\n"
    L"\"Other.zip\"=\"\"\n\n";

// Mekto's class for ".zip" as an association writes it.
constexpr wchar_t kMektoZipClass[] =
    L"[HKCU\\SOFTWARE\\Classes\\Mekto.zip]\n"
    L"@=\"Mekto ZIP File\"\n\n"
    L"[HKCU\\SOFTWARE\\Classes\\Mekto.zip\\DefaultIcon]\n"
    L"@=\"<bin>\\\\MektoIcon.dll,32\"\n\n"
    L"[HKCU\\SOFTWARE\\Classes\\Mekto.zip\\Shell]\n\n"
    L"[HKCU\\SOFTWARE\\Classes\\Mekto.zip\\Shell\\Open]\n\n"
    L"[HKCU\\SOFTWARE\\Classes\\Mekto.zip\\Shell\\Open\\Command]\n"
    L"@=\"\\\"<bin>\\\\Mekto.exe\\\" \\\"%1\\\"\"\n\n"
    L"[HKCU\\SOFTWARE\\Classes\\Mekto.zip\\ShellEx]\n\n"
    L"[HKCU\\SOFTWARE\\Classes\\Mekto.zip\\ShellEx\\DropHandler]\n"
    L"@=\"{8491F32A-95D8-4810-82FC-52458BE6C3AA}\"\n\n";

std::wstring Section(const std::wstring& all, const std::wstring& header)
{
    // The closing bracket is part of the search, so the header for .zip cannot match a subkey such
    // as .zip\ShellNew.
    const size_t start = all.find(L"[" + header + L"]\n");
    if (start == std::wstring::npos)
        return {};
    // Adding 2 keeps the pair of newlines that ends the section, as the expected texts have it.
    // The last section has no follower and runs to the end.
    const size_t end = all.find(L"\n\n[", start);
    return all.substr(start, end == std::wstring::npos ? std::wstring::npos : end + 2 - start);
}

TEST(FileAssociationTest, AssociatingAndReleasingZipOverAnotherProgramLeavesTheRegistryAsExpected)
{
    RedirectedRegistry registry(L"AssocZip");
    InstallOtherZipHandler();
    MektoFileAssociation association;
    association.Initialize();
    // Pins the starting point and shows that Initialize itself writes nothing.
    ASSERT_EQ(ExportWithProgramFolder(registry, association), kOtherZipHandler);

    ASSERT_EQ(association.Associate(L".zip"), 1);
    const std::wstring associated = ExportWithProgramFolder(registry, association);
    // The old handler moves into Mekto.bak and the perceived type gets a leading underscore, so
    // both can be found again on release.
    EXPECT_EQ(Section(associated, L"HKCU\\SOFTWARE\\Classes\\.zip"),
              L"[HKCU\\SOFTWARE\\Classes\\.zip]\n"
              L"@=\"Mekto.zip\"\n"
              L"\"_PerceivedType\"=\"compressed\"\n"
              L"\"Mekto.bak\"=\"Other.zip\"\n\n");
    EXPECT_EQ(Section(associated, L"HKCU\\SOFTWARE\\Classes\\.zip\\ShellNew"),
              L"[HKCU\\SOFTWARE\\Classes\\.zip\\ShellNew]\n"
              L"\"FileName\"=\"<bin>\\\\NewZip.dat\"\n\n");
    EXPECT_NE(associated.find(kMektoZipClass), std::wstring::npos) << associated;
    EXPECT_EQ(Section(associated, L"HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.zip"),
              L"[HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.zip]\n"
              L"\"_Application\"=\"other.exe\"\n"
              L"\"_Progid\"=\"Other.zip\"\n\n");

    // Explorer names the handler again once the user has opened a file.
    SetString(HKEY_CURRENT_USER, kChoices + L".zip", L"Progid", L"Mekto.zip");
    ASSERT_EQ(association.Unassociate(L".zip"), 1);
    const std::wstring released = ExportWithProgramFolder(registry, association);
    std::wstring expected = kOtherZipHandler;
    // The backups are back; the perceived type only comes back in place of a
    // current one, and Mekto's class stays until the uninstaller removes it.
    auto replace = [&](const std::wstring& from, const std::wstring& to) {
        // A pattern that is not found fails here but leaves only the lambda, so the comparison at
        // the end still runs and shows the whole text.
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::wstring::npos) << from;
        expected.replace(at, from.size(), to);
    };
    // Mekto's entry goes from the HKCR and HKLM lists as well, while the emptied OpenWithProgids
    // keys stay.
    replace(L"[HKCR\\.zip\\OpenWithProgids]\n\"MEKTO.ZIP\"=\"\"\n", L"[HKCR\\.zip\\OpenWithProgids]\n");
    replace(L"[HKLM\\SOFTWARE\\Classes\\.zip\\OpenWithProgids]\n\"Mekto.zip\"=\"\"\n",
            L"[HKLM\\SOFTWARE\\Classes\\.zip\\OpenWithProgids]\n");
    replace(L"@=\"Other.zip\"\n\"PerceivedType\"=\"compressed\"\n\n",
            L"@=\"Other.zip\"\n\"_PerceivedType\"=\"compressed\"\n\n" + std::wstring(kMektoZipClass));
    // A backup returns where a current value exists to be replaced. Progid had been written again,
    // so _Progid moves back; Application had not, so its backup keeps the underscore.
    replace(L"\"Application\"=\"other.exe\"\n\"Progid\"=\"Other.zip\"\n",
            L"\"_Application\"=\"other.exe\"\n\"Progid\"=\"Other.zip\"\n");
    // Other.zip is part of the pattern so that it matches the per-user Explorer list, the one
    // where another entry follows Mekto's.
    replace(L"\\OpenWithProgids]\n\"Mekto.zip\"=\"\"\n\"Other.zip\"", L"\\OpenWithProgids]\n\"Other.zip\"");
    EXPECT_EQ(released, expected);
}

TEST(FileAssociationTest, AssociatingAndReleasingAFreshZipWritesOnlyMektosKeys)
{
    RedirectedRegistry registry(L"AssocFresh");
    MektoFileAssociation association;
    association.Initialize();
    const std::wstring emptyRoots = L"[HKCR]\n\n[HKLM]\n\n[HKCU]\n\n";
    ASSERT_EQ(ExportWithProgramFolder(registry, association), emptyRoots);

    ASSERT_EQ(association.Associate(L".zip"), 1);
    const std::wstring classes = L"[HKCU\\SOFTWARE]\n\n[HKCU\\SOFTWARE\\Classes]\n\n";
    // With no earlier handler there is nothing to set aside, so neither Mekto.bak nor underscored
    // names appear, and no Explorer key is created.
    EXPECT_EQ(ExportWithProgramFolder(registry, association),
              emptyRoots + classes +
                  L"[HKCU\\SOFTWARE\\Classes\\.zip]\n"
                  L"@=\"Mekto.zip\"\n\n"
                  L"[HKCU\\SOFTWARE\\Classes\\.zip\\ShellNew]\n"
                  L"\"FileName\"=\"<bin>\\\\NewZip.dat\"\n\n" +
                  kMektoZipClass);

    ASSERT_EQ(association.Unassociate(L".zip"), 1);
    // Release removes the default value and ShellNew but leaves the .zip key itself, now empty,
    // along with Mekto's class.
    EXPECT_EQ(ExportWithProgramFolder(registry, association),
              emptyRoots + classes + L"[HKCU\\SOFTWARE\\Classes\\.zip]\n\n" + kMektoZipClass);
}

TEST(FileAssociationTest, AssociatingTwiceKeepsTheFirstHandlersBackups)
{
    RedirectedRegistry registry(L"AssocTwice");
    InstallOtherZipHandler();
    MektoFileAssociation association;
    association.Initialize();
    ASSERT_EQ(association.Associate(L".zip"), 1);
    // The second call finds Mekto.zip as the current handler. Backing that up would overwrite
    // Other.zip, and the release below could then no longer bring it back.
    ASSERT_EQ(association.Associate(L".zip"), 1);

    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kUserClasses + L".zip", L"Mekto.bak"), L"Other.zip");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kChoices + L".zip", L"_Progid"), L"Other.zip");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kChoices + L".zip", L"_Application"), L"other.exe");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kUserClasses + L".zip", L"_PerceivedType"), L"compressed");

    ASSERT_EQ(association.Unassociate(L".zip"), 1);
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kUserClasses + L".zip", L""), L"Other.zip");
}

TEST(FileAssociationTest, ClassRecordsFollowTheExtensionTable)
{
    RedirectedRegistry registry(L"AssocRows");
    // ".rar" had a drop handler and a "New" entry from an earlier version.
    CreateKey(HKEY_CURRENT_USER, kUserClasses + L"Mekto.rar\\ShellEx\\DropHandler");
    // Both leftovers must disappear, as the row for .rar below expects neither a drop handler nor
    // a New entry.
    CreateKey(HKEY_CURRENT_USER, kUserClasses + L".rar\\ShellNew");
    SetString(HKEY_CURRENT_USER, kUserClasses + L".rar", L"", L"WinOther.rar");

    MektoFileAssociation association;
    association.Initialize();
    struct Row {
        const wchar_t* extension;
        const wchar_t* description;
        const wchar_t* iconSuffix;
        bool dropHandler;
        const wchar_t* shellNew;
    };
    const Row rows[] = {
        {L".tbz2", L"Mekto TBZ2 File", L",37", true, nullptr},
        {L".rar", L"Mekto RAR File", L",25", false, nullptr},
        {L".kob", L"Mekto KOB File", L",36", true, L"NewKob.dat"},
        {L".7z", L"Mekto 7Z File", L",35", false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.extension);
        ASSERT_EQ(association.Associate(row.extension), 1);
        const std::wstring progIdKey = kUserClasses + L"Mekto" + row.extension;
        EXPECT_EQ(GetText(HKEY_CURRENT_USER, kUserClasses + row.extension, L""), std::wstring(L"Mekto") + row.extension);
        EXPECT_EQ(GetText(HKEY_CURRENT_USER, progIdKey, L""), row.description);
        // The icon path depends on where the tests run, so just its end is compared: for .tbz2 it
        // must finish in ,37.
        const std::wstring icon = GetText(HKEY_CURRENT_USER, progIdKey + L"\\DefaultIcon", L"");
        EXPECT_EQ(icon.substr(icon.size() - wcslen(row.iconSuffix)), row.iconSuffix);
        EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, progIdKey + L"\\ShellEx\\DropHandler"), row.dropHandler);
        const std::wstring shellNew = kUserClasses + row.extension + L"\\ShellNew";
        if (row.shellNew) {
            const std::wstring file = GetText(HKEY_CURRENT_USER, shellNew, L"FileName");
            EXPECT_EQ(file, association.GetProgramPath().substr(0, association.GetProgramPath().size() - 9) +
                          row.shellNew);
        } else {
            EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, shellNew));
        }
    }
    // Of the four, .rar alone had a handler before, and associating the later extensions left its
    // backup alone.
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kUserClasses + L".rar", L"Mekto.bak"), L"WinOther.rar");

    // An extension outside the table gets nothing of ours.
    EXPECT_EQ(association.Associate(L".foo"), 0);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserClasses + L".foo"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserClasses + L"Mekto.foo"));

    EXPECT_EQ(association.RemoveClassKey(L".rar"), 1);
    // Removing the class takes Mekto.rar with its subkeys but leaves the .rar key.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserClasses + L"Mekto.rar"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kUserClasses + L".rar"));
}

TEST(FileAssociationTest, UserChoiceIsClearedOnlyFromTheFixedWindows10BuildOn)
{
    struct Case {
        const wchar_t* build;
        DWORD revision;
        const wchar_t* choice;
        bool choiceKept;
        bool orderKept;
    };
    // Build and revision count as one version: 16299.308 is too early and keeps everything,
    // 16299.309 clears, and build 19045 is late enough even with revision 0. A choice that already
    // names Mekto is kept in spite of its capitals, but the order of the Open with list is still
    // removed.
    const Case cases[] = {
        {L"16299", 308, L"Other.zip", true, true},
        {L"16299", 309, L"Other.zip", false, false},
        {L"16299", 309, L"MEKTO.ZIP", true, false},
        {L"19045", 0, L"Other.zip", false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::wstring(test.build) + L"." + std::to_wstring(test.revision) + L" " + test.choice);
        RedirectedRegistry registry(L"AssocChoice");
        registry.SetWindowsBuild(test.build, test.revision);
        SetString(HKEY_CURRENT_USER, kChoices + L".zip\\UserChoice", L"ProgId", test.choice);
        // MRUList orders the entries by their letters: ba puts b first, so other.exe is the first
        // program and Mekto.exe the second.
        SetString(HKEY_CURRENT_USER, kChoices + L".zip\\OpenWithList", L"MRUList", L"ba");
        SetString(HKEY_CURRENT_USER, kChoices + L".zip\\OpenWithList", L"b", L"other.exe");
        SetString(HKEY_CURRENT_USER, kChoices + L".zip\\OpenWithList", L"a", L"Mekto.exe");

        MektoFileAssociation association;
        association.Initialize();
        EXPECT_EQ(association.ReadUserChoiceProgId(L".zip"), test.choice);
        EXPECT_EQ(association.ReadOpenWithListFirst(L".zip"), L"other.exe");
        ASSERT_EQ(association.Associate(L".zip"), 1);
        EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, kChoices + L".zip\\UserChoice"), test.choiceKept);
        EXPECT_EQ(ValueExists(HKEY_CURRENT_USER, kChoices + L".zip\\OpenWithList", L"MRUList"), test.orderKept);
    }
}

TEST(FileAssociationTest, PendingChangesSkipWhatIsAlreadyTrueAndNeedInitialization)
{
    RedirectedRegistry registry(L"AssocPending");
    RegistryTest::ScratchFolder folder(L"AssocPending");
    // ".zip" already opens with a Mekto.exe; ".7z" with nothing.
    const std::wstring program = folder.MakeFile(L"Mekto.exe");
    // IsAssociated follows .zip to its class and on to the open command; .7z has no class at all.
    SetString(HKEY_CLASSES_ROOT, L".zip", L"", L"Mekto.zip");
    SetString(HKEY_CLASSES_ROOT, L"Mekto.zip\\shell\\open\\command", L"", L"\"" + program + L"\" \"%1\"");
    ASSERT_TRUE(FileAssociation::IsAssociated(L".zip"));
    ASSERT_TRUE(FileAssociation::IsAssociated(L".ZIP"));
    ASSERT_FALSE(FileAssociation::IsAssociated(L".7z"));

    MektoFileAssociation association;
    // Without Initialize these four calls answer 0, and the export check shows that not even an
    // empty key was created under the user's SOFTWARE.
    EXPECT_EQ(association.SetPending(L".7z", 1), 0);
    EXPECT_EQ(association.Commit(), 0);
    EXPECT_EQ(association.Associate(L".7z"), 0);
    EXPECT_EQ(association.Unassociate(L".zip"), 0);
    EXPECT_EQ(registry.Export().find(L"HKCU\\SOFTWARE"), std::wstring::npos) << "an uninitialized object wrote";

    association.Initialize();
    EXPECT_EQ(association.Commit(), 1);
    // A request for what is already so is not recorded: .zip is associated and .7z is not, so both
    // times the list stays empty.
    association.SetPending(L".zip", 1);
    EXPECT_TRUE(association.GetPending().empty());
    association.SetPending(L".7z", 0);
    EXPECT_TRUE(association.GetPending().empty());
    association.SetPending(L".7z", 1);
    association.SetPending(L".zip", 0);
    association.SetPending(L".zip", 0);
    const std::map<std::wstring, int> expected = {{L".7z", 1}, {L".zip", 0}};
    EXPECT_EQ(association.GetPending(), expected);

    // Commit answers 1 although releasing .zip by itself would answer 0 for want of a per-user
    // class. The changes are still listed afterwards, so a commit does not clear them.
    EXPECT_EQ(association.Commit(), 1);
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kUserClasses + L".7z", L""), L"Mekto.7z");
    // No per-user class of ".zip" to release: the Explorer side is cleaned all the same.
    EXPECT_EQ(association.GetPending(), expected);
}

TEST(FileAssociationTest, ReleasingWithoutPerUserClassCleansExplorerAndAnswersZero)
{
    RedirectedRegistry registry(L"AssocNoClass");
    SetString(HKEY_CURRENT_USER, kChoices + L".arj\\OpenWithProgids", L"Mekto.arj", L"");
    SetString(HKEY_CURRENT_USER, kChoices + L".arj", L"_Progid", L"Old.arj");
    SetString(HKEY_CURRENT_USER, kChoices + L".arj", L"Progid", L"Mekto.arj");

    MektoFileAssociation association;
    association.Initialize();
    // The 0 reports the missing per-user class, not that nothing was done: the checks below find
    // Mekto's entry gone, Progid back at Old.arj and the backup used up.
    EXPECT_EQ(association.Unassociate(L".arj"), 0);
    EXPECT_TRUE(ValueNames(HKEY_CURRENT_USER, kChoices + L".arj\\OpenWithProgids").empty());
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kChoices + L".arj", L"Progid"), L"Old.arj");
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kChoices + L".arj", L"_Progid"), kMissing);
}

// The answer comes from the account running the tests, not from the redirected registry, so this
// can fail under an ordinary user.
TEST(FileAssociationTest, TheTestUserIsAnAdministrator)
{
    // Wine runs every program as a member of the Administrators group.
    EXPECT_TRUE(IsUserAdministrator());
}

TEST(FileAssociationTest, ExtensionTableLookupIgnoresLetterCase)
{
    ASSERT_NE(FindExtensionInfo(L".tbz2"), nullptr);
    EXPECT_STREQ(FindExtensionInfo(L".tbz2")->description, L"Mekto TBZ2 File");
    EXPECT_STREQ(FindExtensionInfo(L".Zip")->extension, L".ZIP");
    // A beginning such as .tb does not count as .tbz2, the dot is required, and null is answered
    // with null.
    EXPECT_EQ(FindExtensionInfo(L".tb"), nullptr);
    EXPECT_EQ(FindExtensionInfo(L"zip"), nullptr);
    EXPECT_EQ(FindExtensionInfo(nullptr), nullptr);
}

} // namespace
