/*
 * Exercises the points where the mediator passes work on: mail through a MAPI library, strings
 * from a language library, file associations at install, and jobs picked from the double-click
 * menu. Records of mail calls and program starts, together with registry contents, are what the
 * cases compare. Command line, environment, resource language and MAPI path are shared by the
 * whole process, so they are set before the call that reads them and put back afterwards. The menu
 * cases need two threads: Mediator::Initialize blocks while the menu is open, and a helper thread
 * reads it and posts the keys, so its findings are read only after a join.
 */
#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "app/ProductKeys.h"
#include "compat/afx/AfxString.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/InterfaceLanguage.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/MenuIds.h"
#include "resources/OptionIds.h"

#include "support/MenuPicture.h"
#include "support/RecordingLauncher.h"
#include "support/RedirectedRegistry.h"
#include "support/ServiceRecord.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using MektoTest::RecordingLauncher;
using MektoTest::ScratchFolder;
using MektoTest::ServiceRecord;
using RegistryTest::RedirectedRegistry;

std::wstring TestLibraries()
{
    // The result ends in a backslash, so callers append a file or folder name directly.
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\app-libraries\\";
}

std::string Utf8(const std::wstring& text)
{
    // With a length of -1 the size counts the terminating null, so the string is made one shorter.
    // Two Korean syllables take 6 bytes: size is 7 and the string holds 6, and the second call
    // writes its null onto the string's own terminator. A failed call gives 0 and thus an empty
    // string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Points SendFilesByMail at a recording MAPI library for the lifetime of the object. The library
// path and both environment variables belong to the process, so the destructor clears them;
// otherwise a later case would inherit this one's library, answer or mutex name.
class RecordingMapi {
public:
    explicit RecordingMapi(const wchar_t* variant)
    {
        // The variant picks the folder: L"wide" gives
        // ...\app-libraries\mapi-wide\RecordingMapi.dll. The recorded calls show that wide is
        // reached through MAPISendMailW and narrow through MAPISendMail.
        SetMapiLibraryPathForTesting(TestLibraries() + L"mapi-" + variant + L"\\RecordingMapi.dll");
    }
    ~RecordingMapi()
    {
        SetMapiLibraryPathForTesting(std::wstring());
        ::SetEnvironmentVariableW(L"MEKTO_MAPI_ANSWER", nullptr);
        ::SetEnvironmentVariableW(L"MEKTO_MAPI_MUTEX", nullptr);
    }
    // The answer stays in force for each later mail until it is replaced or the object is
    // destroyed.
    void Answer(int answer) { ::SetEnvironmentVariableW(L"MEKTO_MAPI_ANSWER", std::to_wstring(answer).c_str()); }
};

TEST(MailTest, PathsBecomeOneMessageWhileTheMutexOfTheFirstNameExists)
{
    // Both paths must arrive in one call. The mutex name is the fixed prefix plus the file name of
    // the first path, without its folder, and the closing "mutex" of the recorded line shows that
    // it existed while the library was being called.
    ServiceRecord record(L"mail");
    RecordingMapi mapi(L"wide");
    // A first name no other case sends: the cases run side by side, and the
    // mutex of one's x.zip would be seen by the other's check.
    ::SetEnvironmentVariableW(L"MEKTO_MAPI_MUTEX", L"MektoAttachMail_one-message.zip");
    EXPECT_EQ(SendFilesByMail({L"C:\\data\\one-message.zip", L"C:\\data\\y.zip"}), 1u);
    EXPECT_EQ(record.Lines(),
              (Lines {"MAPISendMailW|session=0|parent=0|files=2|2,-1,C:\\data\\one-message.zip|"
                      "2,-1,C:\\data\\y.zip|recipients=0|flags=9|mutex"}));
    // Gone with the call.
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, L"MektoAttachMail_one-message.zip");
    // The handle is closed even when the check has failed, so that an unexpected mutex is not kept
    // alive by this case as well.
    EXPECT_EQ(mutex, nullptr);
    if (mutex)
        ::CloseHandle(mutex);

    struct Case {
        int answer;
        Base::ResultWord result;
    };
    // Maps the library's answer to the caller's result: 0 becomes 1, 1 and 3 share 3840, and 2 has
    // a result of its own. The answer is streamed into the failure message because the loop would
    // otherwise not tell which pair broke.
    for (const Case& c : {Case {0, 1}, Case {1, 3840}, Case {3, 3840}, Case {2, 0x64040700}}) {
        mapi.Answer(c.answer);
        EXPECT_EQ(SendFilesByMail({L"C:\\data\\x.zip"}), c.result) << c.answer;
    }
    // An empty list has its own result, distinct from those in the table above.
    EXPECT_EQ(SendFilesByMail({}), 512u);

    // A name outside the ANSI code page arrives as it is.
    record.Clear();
    // The loop left answer 2 in the environment, which would make the next mail fail.
    mapi.Answer(0);
    const std::wstring korean = L"C:\\data\\\uD55C\uAE00.zip";
    EXPECT_EQ(SendFilesByMail({korean}), 1u);
    ASSERT_EQ(record.Lines().size(), 1u);
    // Searching for the bars on both sides pins the whole path field, so a name cut short or
    // extended with replacement characters would not match.
    EXPECT_NE(record.Lines()[0].find("|2,-1," + Utf8(korean) + "|"), std::string::npos) << record.Lines()[0];
}

TEST(MailTest, TheNarrowFormAndAMissingLibrary)
{
    ServiceRecord record(L"mail-narrow");
    {
        // The inner scope ends the recording library before a missing path is set below; its
        // destructor would otherwise clear that path at the end of the case. No mutex name is set
        // here, and the expected line has no mutex field.
        RecordingMapi mapi(L"narrow");
        EXPECT_EQ(SendFilesByMail({L"C:\\data\\x.zip"}), 1u);
        EXPECT_EQ(record.Lines(),
                  (Lines {"MAPISendMail|session=0|parent=0|files=1|2,-1,C:\\data\\x.zip|recipients=0|flags=9"}));
    }
    // No RecordingMapi object is alive at this point, so the path has to be cleared by hand after
    // the check.
    SetMapiLibraryPathForTesting(L"Z:\\nowhere\\mapi32.dll");
    EXPECT_EQ(SendFilesByMail({L"C:\\data\\x.zip"}), 2816u);
    SetMapiLibraryPathForTesting(std::wstring());
}

TEST(MailTest, TheSendMailModeReadsAndDeletesOnlyItsOwnSection)
{
    RedirectedRegistry registry(L"mail-section");
    ServiceRecord record(L"mail-section");
    RecordingMapi mapi(L"wide");
    const std::wstring context = kContextKey;
    // A neighbour and a nested key that the refused names would reach.
    ASSERT_TRUE(RegistryTest::SetString(HKEY_CURRENT_USER, context + L"\\a\\b", L"Source0", L"C:\\x.zip"));
    ASSERT_TRUE(RegistryTest::SetDword(HKEY_CURRENT_USER, context + L"\\a\\b", L"SourceCount", 1));
    Mediator mediator;
    // An empty id would name the context key itself and one with a backslash a key further down,
    // so both are refused with 0, as is a section that does not exist. Neither a mail nor a
    // deletion may follow, which the two checks after the loop confirm.
    for (const wchar_t* id : {L"", L"a\\b", L"missing"})
        EXPECT_EQ(mediator.SendMailFromSection(id), 0u) << id;
    EXPECT_TRUE(RegistryTest::KeyExists(HKEY_CURRENT_USER, context + L"\\a\\b"));
    EXPECT_TRUE(record.Lines().empty());

    // A count far beyond the values: the values there are are sent, once.
    ASSERT_TRUE(RegistryTest::SetDword(HKEY_CURRENT_USER, context + L"\\7", L"SourceCount", 0xFFFFFFFF));
    ASSERT_TRUE(RegistryTest::SetString(HKEY_CURRENT_USER, context + L"\\7", L"Source0", L"C:\\one.zip"));
    ASSERT_TRUE(RegistryTest::SetString(HKEY_CURRENT_USER, context + L"\\7", L"Source1", L"C:\\two.zip"));
    // The section is used up by the call: both sources go into a single message and the key "7" is
    // deleted, so the same request cannot be sent twice.
    EXPECT_EQ(mediator.SendMailFromSection(L"7"), 1u);
    EXPECT_FALSE(RegistryTest::KeyExists(HKEY_CURRENT_USER, context + L"\\7"));
    ASSERT_EQ(record.Lines().size(), 1u);
    EXPECT_NE(record.Lines()[0].find("files=2|2,-1,C:\\one.zip|2,-1,C:\\two.zip|"), std::string::npos);
}

TEST(LanguageLibraryTest, ResourcesComeFromTheLibraryWithoutItsCodeRunning)
{
    RedirectedRegistry registry(L"language");
    ScratchFolder scratch;
    // The library's entry point creates this file if it runs. Its absence after loading therefore
    // shows that the library was mapped for its resources alone.
    const std::wstring marker = scratch / L"entry-point-ran";
    ::SetEnvironmentVariableW(L"MEKTO_LANGUAGE_MARKER", marker.c_str());
    // The language is fixed to English so that the strings compared do not depend on the machine;
    // the old value is kept for the end.
    const LANGID previous = Base::GetResourceLanguage();
    Base::SetResourceLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    const std::wstring library = TestLibraries() + L"MektoTestLanguage.dll";

    // Each pass stores the library path under one root and deletes it at the end. In the second
    // pass the user's value is therefore gone, and a successful load can only come from
    // HKEY_LOCAL_MACHINE.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        ASSERT_TRUE(RegistryTest::SetString(root, kProductKey, L"LanguageResource", library));
        {
            Mediator mediator;
            // String 57344 is read three times: before loading, from the library, and after
            // Shutdown. The first and last must agree, which shows that the program's own
            // resources are back in use.
            EXPECT_EQ(LoadResourceString(57344), L"Mekto");
            EXPECT_EQ(mediator.LoadLanguageLibrary(), 1);
            EXPECT_NE(mediator.GetLanguageLibrary(), nullptr);
            EXPECT_EQ(LoadResourceString(57344), L"Mekto in the test language");
            EXPECT_EQ(AfxGetResourceHandle(), mediator.GetLanguageLibrary());
            EXPECT_EQ(::GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES);
            // Shutdown must also put the resource handle back to the program's instance; a handle
            // left on the library would outlast its use.
            mediator.Shutdown();
            EXPECT_EQ(LoadResourceString(57344), L"Mekto");
            EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
        }
        // The user's value goes first; without it the machine's counts.
        HKEY key = nullptr;
        ::RegOpenKeyExW(root, kProductKey, 0, KEY_SET_VALUE, &key);
        ::RegDeleteValueW(key, L"LanguageResource");
        ::RegCloseKey(key);
    }
    Base::SetResourceLanguage(previous);
    ::SetEnvironmentVariableW(L"MEKTO_LANGUAGE_MARKER", nullptr);
}

TEST(InstallTest, MachineClassesOfOursGoAndRowsOutsideTheDefaultSetAreListedAgain)
{
    // Built before the first write, because the setup below changes machine-wide classes.
    RedirectedRegistry registry(L"install");
    // The setup covers four cases: .zip and .iso point to classes of ours, .rar to a foreign one,
    // and Mekto.ace is a class key with a sub-key. The first two and the last must go, while .rar
    // must stay untouched.
    ASSERT_TRUE(RegistryTest::SetString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.zip", nullptr, L"Mekto.zip"));
    ASSERT_TRUE(RegistryTest::SetString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.iso", nullptr, L"Mekto.iso"));
    ASSERT_TRUE(RegistryTest::SetString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.rar", nullptr, L"Other.rar"));
    ASSERT_TRUE(RegistryTest::CreateKey(HKEY_CLASSES_ROOT, L"Mekto.ace\\shell"));
    const std::wstring before = registry.Export();
    EXPECT_NE(before.find(L"\"Mekto.zip\""), std::wstring::npos);

    // Initialize takes its start mode from this command line, so it is set before the mediator
    // exists and cleared once the scope has ended, or the next mediator would start in install
    // mode too.
    Mediator::SetCommandLineForTesting(L"/install");
    {
        Mediator mediator;
        EXPECT_EQ(mediator.Initialize(nullptr), 0);
        EXPECT_EQ(mediator.GetStartMode(), StartMode::Install);
        // Only .iso is listed, although .zip was removed as well: .zip is in the default set and
        // needs no separate re-association.
        EXPECT_EQ(mediator.GetReassociations(), (std::vector<std::wstring> {L".iso"}));
    }
    Mediator::SetCommandLineForTesting(nullptr);
    EXPECT_EQ(RegistryTest::GetText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.zip", nullptr), L"<missing>");
    EXPECT_EQ(RegistryTest::GetText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.iso", nullptr), L"<missing>");
    EXPECT_EQ(RegistryTest::GetText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.rar", nullptr), L"Other.rar");
    EXPECT_FALSE(RegistryTest::KeyExists(HKEY_CLASSES_ROOT, L"Mekto.ace"));
    // The re-association was committed for the user.
    EXPECT_EQ(RegistryTest::GetText(HKEY_CURRENT_USER, L"SOFTWARE\\Classes\\.iso", nullptr), L"Mekto.iso");
    const std::wstring after = registry.Export();
    // The bracket closes a key header in the export, so this looks for the class key itself and
    // not for a mere mention of its name.
    EXPECT_EQ(after.find(L"Mekto.ace]"), std::wstring::npos);
}

// EnumWindows callback that stores the first match in the HWND behind the parameter and returns
// FALSE to end the search. #32768 is the window class of Windows menus, and the process check
// keeps a menu opened by another program from being driven. Longer class names are cut to 15
// characters and cannot equal the six compared.
BOOL CALLBACK MatchMenuWindow(HWND window, LPARAM parameter)
{
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) && std::wstring(className) == L"#32768") {
        *reinterpret_cast<HWND*>(parameter) = window;
        return FALSE;
    }
    return TRUE;
}

// The popup menu of this process on screen, or null.
HWND FindMenuWindow()
{
    // Stays null when nothing matches. The result of EnumWindows is of no use here, since it is
    // also FALSE when the callback stops the search on a match.
    HWND found = nullptr;
    ::EnumWindows(MatchMenuWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Works like MatchMenuWindow, but the class #32770 is shared by ordinary dialogs and message
// boxes, so the page list control is what identifies the options dialog.
BOOL CALLBACK MatchOptionsDialog(HWND window, LPARAM parameter)
{
    wchar_t className[16] = {};
    ::GetClassNameW(window, className, 16);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) && std::wstring(className) == L"#32770" &&
        ::GetDlgItem(window, IDC_CFG_PAGE_LIST)) {
        *reinterpret_cast<HWND*>(parameter) = window;
        return FALSE;
    }
    return TRUE;
}

// The options dialog of this process on screen, or null.
HWND FindOptionsDialog()
{
    HWND found = nullptr;
    ::EnumWindows(MatchOptionsDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

struct MenuPick {
    int downs;             // presses of the down key from no selection; -1 dismisses
    std::vector<UINT> ids; // the items the menu holds, in order (0 for the separator)
    // Runs parallel to ids: both get one entry per menu item. The helper thread fills them, so
    // they may be read only after it has been joined.
    std::vector<std::wstring> texts;
};

// A helper that waits for this process's menu, reads it, takes its picture
// and picks an item by keyboard.
std::thread DriveMenu(MenuPick& pick, const std::wstring& shot)
{
    // The pick is captured by reference and has to outlive the thread. The picture name is copied,
    // because callers pass literals whose temporary string may be gone before the thread reads it.
    return std::thread([&pick, shot] {
        HWND menuWindow = nullptr;
        // If no menu appears in time, the helper ends with ids and texts empty, so a join does not
        // wait forever.
        MektoTest::WaitUntil([&] { return (menuWindow = FindMenuWindow()) != nullptr; }, 30000);
        if (!menuWindow)
            return;
        HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
        for (int index = 0; menu && index < ::GetMenuItemCount(menu); ++index) {
            // Windows answers -1 for an item that opens a submenu; it is stored as 0, like the
            // separator.
            pick.ids.push_back(::GetMenuItemID(menu, index) == static_cast<UINT>(-1) ? 0 : ::GetMenuItemID(menu, index));
            wchar_t text[256] = {};
            ::GetMenuStringW(menu, index, text, 256, MF_BYPOSITION);
            pick.texts.push_back(text);
        }
        // The keys are posted, not sent, because the menu takes them from the message queue in its
        // own loop. Dismissal comes after the reading, so even a dismissed menu has its items
        // recorded.
        if (pick.downs < 0) {
            ::PostMessageW(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);
            return;
        }
        // Counts the presses already made for the picture. With downs 3 and a picture, one press
        // comes before it and two after; without one, all three come from the loop.
        int press = 0;
        if (!shot.empty() && pick.downs > 0) {
            // The picture shows the first item chosen.
            ::PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
            ++press;
            MektoTest::MenuScreenshot(shot, menuWindow);
        }
        for (; press < pick.downs; ++press)
            ::PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
    });
}

// Starts the mediator in the double-click menu mode for the archive while a
// helper picks from the menu. With `again`, the started mediator shows the
// menu once more through DoubleClickAction, whose answer `againAnswer` gets.
int RunMenu(const std::wstring& archive, MenuPick& pick, const std::wstring& shot, MenuPick* again = nullptr,
            Base::ResultWord* againAnswer = nullptr)
{
    // The quotes keep a path with spaces together as one argument.
    Mediator::SetCommandLineForTesting((L"\"" + archive + L"\"").c_str());
    // Has to start before Initialize, which does not return until the menu is closed and so could
    // not be followed by a pick.
    std::thread helper = DriveMenu(pick, shot);
    int result = 0;
    {
        Mediator mediator;
        result = mediator.Initialize(nullptr);
        EXPECT_EQ(mediator.GetStartMode(), StartMode::DoubleClickMenu);
        // Joined before the second menu opens, so that the first helper cannot send keys to it,
        // and before the caller reads the pick.
        helper.join();
        if (again) {
            std::thread secondHelper = DriveMenu(*again, L"");
            *againAnswer = mediator.DoubleClickAction(Mediator::DoubleClick::Menu);
            secondHelper.join();
        }
    }
    Mediator::SetCommandLineForTesting(nullptr);
    return result;
}

// Runs in English, and once more under a Korean interface language (ctest
// entry DoubleClickMenu.EveryItemHandsItsJobOver.KoreanInterface).
TEST(DoubleClickMenu, EveryItemHandsItsJobOver)
{
    const bool korean = MektoTest::KoreanInterfaceRun();
    const LANGID previous = Base::GetResourceLanguage();
    Base::SetResourceLanguage(korean ? MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)
                                     : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    RedirectedRegistry registry(L"double-click");
    ASSERT_TRUE(RegistryTest::SetDword(HKEY_CURRENT_USER, kConfigKey, L"SpeedExtractorType", 1));
    RecordingLauncher launcher;
    ScratchFolder scratch;
    // The 22 bytes are an end record without entries, which makes a valid empty ZIP archive.
    const std::wstring archive = scratch.WriteFile(L"photos.zip", "PK\x05\x06" + std::string(18, '\0'));
    const std::wstring image = scratch.WriteFile(L"disc.ISO", std::string(64, '\0'));
    const std::wstring folder = scratch.Path();

    const std::vector<UINT> zipItems = {ID_DOUBLE_CLICK_OPEN, ID_DOUBLE_CLICK_EXTRACT_NAMED,
                                        ID_DOUBLE_CLICK_EXTRACT_HERE, ID_DOUBLE_CLICK_EXTRACT_DEFAULT,
                                        ID_DOUBLE_CLICK_EXTRACT_SMART, ID_DOUBLE_CLICK_EXTRACT,
                                        ID_DOUBLE_CLICK_MAKE_SFX, 0, ID_DOUBLE_CLICK_PREFERENCES};
    struct Case {
        // Index in zipItems, counted from 0. The first press of the down key selects item 0, so
        // the item is reached with position + 1 presses: position 4 takes five presses and gives
        // "extractsmart".
        int position;
        const wchar_t* command;    // of the Context request; null for no request
        std::wstring base;
    };
    // The scratch path already ends in a separator, so the name is added directly. Requests with
    // this base extract into, or write beside, a name taken from the archive without its
    // extension.
    const std::wstring withoutExtension = folder + L"photos";
    const Case cases[] = {
        {1, L"extract", withoutExtension},
        {2, L"extract", folder},
        {4, L"extractsmart", folder},
        {5, L"extractmekto", withoutExtension},
        {6, L"makesfx", withoutExtension},
    };
    bool first = true;
    for (const Case& c : cases) {
        launcher.starts.clear();
        MenuPick pick {c.position + 1, {}, {}};
        // Only the first round takes a picture and compares the items, since the menu is the same
        // for each case.
        EXPECT_EQ(RunMenu(archive, pick, first ? (korean ? L"double-click-menu-ko" : L"double-click-menu-en") : L""), 0);
        if (first) {
            EXPECT_EQ(pick.ids, zipItems);
            ASSERT_GE(pick.texts.size(), 2u);
            EXPECT_EQ(pick.texts[1], korean ? L"\"photos\\\"에 압축풀기(&F)" : L"Extract to \"photos\\\"");
        }
        first = false;
        ASSERT_EQ(launcher.starts.size(), 1u) << c.position;
        const ProgramStart& start = launcher.starts[0];
        ASSERT_EQ(start.parameters.rfind(L"/context ", 0), 0u);
        // The id starts after the nine characters of "/context " and ends at the next space:
        // "/context 12 x" gives "12". Without a further space the count becomes huge and substr
        // takes the rest of the text.
        const std::wstring id = start.parameters.substr(9, start.parameters.find(L' ', 9) - 9);
        // The job itself travels in the registry and not on the command line. The id only names
        // the section where the started program finds the command, base directory and sources.
        const std::wstring section = std::wstring(kContextKey) + L"\\" + id;
        EXPECT_EQ(RegistryTest::GetText(HKEY_CURRENT_USER, section, L"Command"), c.command) << c.position;
        EXPECT_EQ(RegistryTest::GetText(HKEY_CURRENT_USER, section, L"BaseDirectory"), c.base) << c.position;
        EXPECT_EQ(RegistryTest::GetText(HKEY_CURRENT_USER, section, L"Source0"), archive) << c.position;
    }

    // Open with Mekto starts the program itself.
    launcher.starts.clear();
    // One press selects item 0. This item passes the archive on the command line and needs no
    // context section.
    MenuPick open {1, {}, {}};
    RunMenu(archive, open, L"");
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].parameters, L"/open \"" + archive + L"\"");
    EXPECT_NE(launcher.starts[0].file.find(L"\\Mekto.exe"), std::wstring::npos);

    // An image written in capitals keeps the mount item.
    launcher.starts.clear();
    // Mount is inserted at index 7, ahead of the separator, so eight presses reach it. The menu
    // then has one entry more than the one for a ZIP archive.
    MenuPick mount {8, {}, {}};
    RunMenu(image, mount, L"");
    ASSERT_EQ(mount.ids.size(), zipItems.size() + 1);
    EXPECT_EQ(mount.ids[7], static_cast<UINT>(ID_DOUBLE_CLICK_MOUNT));
    ASSERT_EQ(launcher.starts.size(), 1u);

    // Dismissed: nothing starts, the action answers success and the one-shot
    // mode ends.
    launcher.starts.clear();
    MenuPick none {-1, {}, {}};
    MenuPick noneAgain {-1, {}, {}};
    Base::ResultWord answer = 0;
    EXPECT_EQ(RunMenu(archive, none, L"", &noneAgain, &answer), 0);
    EXPECT_EQ(answer, Base::Result::Success);
    EXPECT_TRUE(launcher.starts.empty());

    // "&Preferences" (past the separator) opens the options dialog, modal,
    // on its first page; the mode ends once it is closed, and nothing starts.
    launcher.starts.clear();
    // The same eight presses that choose mount for an image choose index 8 here, because the down
    // key passes over the separator at index 7.
    MenuPick preferences {8, {}, {}};
    std::wstring firstPageText;
    // Started before RunMenu, which stays blocked in the modal dialog until this thread cancels
    // it.
    std::thread closer([&] {
        HWND options = nullptr;
        MektoTest::WaitUntil([&] { return (options = FindOptionsDialog()) != nullptr; }, 60000);
        EXPECT_NE(options, nullptr) << "no options dialog appeared";
        if (!options)
            return;
        const HWND pages = ::GetDlgItem(options, IDC_CFG_PAGE_LIST);
        // Searching from -1 starts before the first row, and the answer is -1 when no row is
        // selected.
        const int selected = static_cast<int>(::SendMessageW(pages, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        wchar_t text[256] = {};
        // Zeroed, so the sub-item is 0 and the text comes from the first column. The message can
        // carry a pointer to this buffer because the dialog runs in the same process.
        LVITEMW item {};
        item.pszText = text;
        item.cchTextMax = 256;
        ::SendMessageW(pages, LVM_GETITEMTEXTW, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&item));
        // Any other selection leaves the text empty, so one later check covers both a wrong page
        // and a page without a name.
        firstPageText = selected == 0 ? text : L"";
        MektoTest::Click(options, IDCANCEL);
        MektoTest::WaitUntil([&] { return !::IsWindow(options); }, 30000);
    });
    EXPECT_EQ(RunMenu(archive, preferences, L""), 0);
    // Joined before firstPageText is read, since the closer writes it.
    closer.join();
    ASSERT_EQ(preferences.ids.size(), zipItems.size());
    EXPECT_EQ(preferences.ids[8], static_cast<UINT>(ID_DOUBLE_CLICK_PREFERENCES));
    EXPECT_FALSE(firstPageText.empty()) << "the first page is shown";
    EXPECT_TRUE(launcher.starts.empty());
    Base::SetResourceLanguage(previous);
}

} // namespace
