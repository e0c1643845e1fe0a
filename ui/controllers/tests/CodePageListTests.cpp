// The code-page list: its maps, the system's code page a command uses, and
// the Encoding menu in both languages.

#include "ui/controllers/LanguageContainer.h"

#include "resources/MenuIds.h"
#include "support/CommandTestSupport.h"
#include "platform/tests/InterfaceLanguage.h"
#include "platform/tests/Screenshot.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using CommandTest::Application;
using CommandTest::TestCommand;

// Follows one list through its states: the code pages are there from construction, the maps fill
// only in Initialize, a second Initialize starts afresh, and Clear empties the caption map again.
// The size check is an ASSERT because front(), [7] and back() need a list long enough.
TEST(CodePageList, MapsAfterInitialisation)
{
    LanguageContainer list;
    ASSERT_EQ(list.GetCodePages().size(), 38u);
    EXPECT_EQ(list.GetCodePages().front(), 949);
    EXPECT_EQ(list.GetCodePages()[7], 950);
    EXPECT_EQ(list.GetCodePages().back(), -4);
    EXPECT_TRUE(list.GetCommandMap().empty());
    ASSERT_EQ(list.Initialize(), 1u);
    EXPECT_EQ(list.GetChosenCodePage(), -1);
    EXPECT_EQ(list.GetCodePageMode(), 2u);

    // Commands and captions from 949 to 1252 run in step, always 31373 apart: 30206 pairs with
    // 61579 and 30239 with 61612. The entries outside that range (65001, -3, -4) don't keep this
    // distance, so they are checked one by one.
    EXPECT_EQ(list.GetCommandMap().at(30206), 949);
    EXPECT_EQ(list.GetCommandReverseMap().at(949), 30206u);
    EXPECT_EQ(list.GetCommandMap().at(30239), 1252);
    EXPECT_EQ(list.GetCaptionMap().at(61579), 949);
    EXPECT_EQ(list.GetCaptionReverseMap().at(1252), 61612u);
    // -1 has a command but no caption, which is why the maps below hold 38 and 37 entries.
    EXPECT_EQ(list.GetCaptionReverseMap().count(-1), 0u);
    EXPECT_EQ(list.GetCommandReverseMap().at(-1), 30201u);
    EXPECT_EQ(list.GetCommandReverseMap().at(65001), 30203u);
    EXPECT_EQ(list.GetCaptionReverseMap().at(65001), 61614u);
    EXPECT_EQ(list.GetCommandReverseMap().at(-3), 30205u);
    EXPECT_EQ(list.GetCaptionReverseMap().at(-3), 61613u);
    EXPECT_EQ(list.GetCommandMap().at(30202), -4);
    EXPECT_EQ(list.GetCaptionMap().at(61578), -4);
    // 30204 is a gap in the command ids: 30201 to 30239 are 39 numbers, and only 38 are mapped. A
    // lookup with at() would throw for it.
    EXPECT_EQ(list.GetCommandMap().count(30204), 0u);
    EXPECT_EQ(list.GetCaptionMap().count(61615), 0u);
    EXPECT_EQ(list.GetCommandMap().size(), 38u);
    EXPECT_EQ(list.GetCaptionMap().size(), 37u);
    // Every command and caption leads back to itself.
    for (const auto& [command, codePage] : list.GetCommandMap())
        EXPECT_EQ(list.GetCommandReverseMap().at(codePage), command);
    // If two captions shared a code page, the reverse map could lead back to only one of them, and
    // the other would fail here.
    for (const auto& [caption, codePage] : list.GetCaptionMap())
        EXPECT_EQ(list.GetCaptionReverseMap().at(codePage), caption);

    // A choice other than -1 is needed first, or the second Initialize could leave it alone
    // unnoticed.
    list.SetChosenCodePage(932);
    ASSERT_EQ(list.Initialize(), 1u);  // again: starts over
    EXPECT_EQ(list.GetChosenCodePage(), -1);
    list.Clear();
    EXPECT_FALSE(list.IsInitialized());
    EXPECT_TRUE(list.GetCaptionMap().empty());
    EXPECT_EQ(list.GetSystemCodePage(), 0u);
}

TEST(CodePageList, ClearBeforeInitialisationChangesNothing)
{
    LanguageContainer list;
    list.Clear();
    // A list that was never initialised has choice 0 and mode 1, against -1 and 2 after
    // Initialize, and Clear must not mix the two states.
    EXPECT_EQ(list.GetChosenCodePage(), 0);
    EXPECT_EQ(list.GetSystemCodePage(), 0u);
    EXPECT_EQ(list.GetCodePageMode(), 1u);
    EXPECT_FALSE(list.IsInitialized());
}

// The ctest entries run this with the locale of a Western and of a Korean
// system and name the ANSI code page Wine derives from it.
TEST(CodePageListLocale, CommandsUseTheSystemCodePage)
{
    const char* expectedText = std::getenv("MEKTO_EXPECTED_ANSI_CODE_PAGE");
    if (!expectedText)
        GTEST_SKIP() << "runs under a locale ctest sets";
    const auto expected = static_cast<std::uint32_t>(std::atoi(expectedText));
    Application application(false);
    // The list is a reference into the application object, so that object has to live until the
    // end of the test.
    const LanguageContainer& list = application.mode.GetLanguages();
    EXPECT_EQ(list.GetSystemCodePage(), expected);

    TestCommand command;
    ASSERT_EQ(command.Start(), 1u);
    // The command receives the value from the map, but its workspace must end up with the real
    // code page of the system.
    command.SetCodePage(list.GetCommandMap().at(ID_ENCODING_OS));
    EXPECT_EQ(command.GetWorkSpace()->GetCodePage(), expected);
    command.SetCodePage(list.GetCommandMap().at(ID_ENCODING_AUTO));
    // Automatic detection keeps the system code page and sets the top bit as a mark: 949 would
    // become 0x800003B5. Code that needs the plain number has to mask that bit off.
    EXPECT_EQ(command.GetWorkSpace()->GetCodePage(), expected | 0x80000000u);
    command.SetCodePage(list.GetCommandMap().at(ID_ENCODING_FIRST + 3));
    EXPECT_EQ(command.GetWorkSpace()->GetCodePage(), 932u);
}

// Loads the template for a given language, where LoadMenuW would choose by the current interface
// language. The menu belongs to no window, so the caller must destroy it.
HMENU LoadEncodingMenu(LANGID language)
{
    HRSRC found = ::FindResourceExW(nullptr, RT_MENU, MAKEINTRESOURCEW(IDR_ENCODING_MENU), language);
    if (!found)
        return nullptr;
    return ::LoadMenuIndirectW(::LockResource(::LoadResource(nullptr, found)));
}

// Command ids of a menu in order; 0 for a separator, -1 for a submenu.
std::vector<int> Ids(HMENU menu)
{
    std::vector<int> ids;
    // For a null menu the count is -1, so the loop doesn't run and the empty result fails the
    // comparison instead of crashing.
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        MENUITEMINFOW item {};
        item.cbSize = sizeof(item);
        item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
        ::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
        // The submenu test comes first, because an item that opens a submenu must be reported as
        // -1 whatever its id is.
        ids.push_back(item.hSubMenu ? -1 : (item.fType & MFT_SEPARATOR) ? 0 : static_cast<int>(item.wID));
    }
    return ids;
}

std::wstring Text(HMENU menu, UINT command)
{
    // The zeroed buffer makes an unknown command give an empty string. The search by command also
    // goes into submenus, so callers can pass the menu bar.
    wchar_t text[128] = {};
    ::GetMenuStringW(menu, command, text, 128, MF_BYCOMMAND);
    return text;
}

TEST(CodePageList, EncodingMenuInBothLanguages)
{
    std::vector<int> details;
    // Sizes of the groups between separators. They add up to 34, so the ids run from 30206 to
    // 30239 and the counter stops at 30240; the list begins 30206, 30207, 0, 30208.
    const int groups[] = {2, 2, 4, 4, 2, 3, 5, 2, 4, 1, 2, 1, 2};
    int command = ID_ENCODING_FIRST;
    for (int group : groups) {
        if (command != ID_ENCODING_FIRST)
            details.push_back(0);
        for (int i = 0; i < group; ++i)
            details.push_back(command++);
    }
    ASSERT_EQ(command, 30240);

    for (LANGID language : {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)}) {
        HMENU bar = LoadEncodingMenu(language);
        ASSERT_NE(bar, nullptr) << language;
        HMENU popup = ::GetSubMenu(bar, 0);
        EXPECT_EQ(Ids(popup), std::vector<int>({30201, 0, 30203, 30205, 0, 30202, -1})) << language;
        EXPECT_EQ(Ids(::GetSubMenu(popup, 6)), details) << language;
        ::DestroyMenu(bar);
    }
    HMENU english = LoadEncodingMenu(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    EXPECT_EQ(Text(english, 30213), L"Chinese Traditional (BIG5)");
    EXPECT_EQ(Text(english, 30226), L"Cyrillic(KOI8-U)");
    EXPECT_EQ(Text(english, 30205), L"Unicode (MAC)");
    // The item that opens the submenu is read by its position, 6, the same index at which Ids
    // reports -1.
    wchar_t details_text[32] = {};
    ::GetMenuStringW(::GetSubMenu(english, 0), 6, details_text, 32, MF_BYPOSITION);
    EXPECT_STREQ(details_text, L"&Details");
    ::DestroyMenu(english);
}

// Opens a menu at a point of the owner and photographs it once it is shown.
class MenuShot {
public:
    static void Show(HWND owner, HMENU menu, const std::wstring& name)
    {
        // The name must be set before the timer starts. TrackPopupMenuEx doesn't return while the
        // menu is open, so the picture has to be taken by a timer that its message loop delivers.
        shotName_ = name;
        ::SetTimer(owner, 1, 300, &MenuShot::Take);
        ::TrackPopupMenuEx(menu, TPM_LEFTALIGN | TPM_TOPALIGN, 20, 20, owner, nullptr);
        ::KillTimer(owner, 1);
    }

private:
    static void CALLBACK Take(HWND owner, UINT, UINT_PTR id, DWORD)
    {
        ::KillTimer(owner, id);
        MektoTest::Screenshot(std::wstring(MEKTO_BINARY_DIR) + L"\\ui-shots", shotName_);
        ::EndMenu();
    }

    // Static because a timer callback gets no pointer of ours; only one shot can be under way at a
    // time.
    static inline std::wstring shotName_;
};

// Runs in the ctest entries of both locales; the pictures are looked at.
TEST(CodePageListLocale, EncodingMenuScreenshot)
{
    if (!std::getenv("MEKTO_EXPECTED_ANSI_CODE_PAGE"))
        GTEST_SKIP() << "runs under a locale ctest sets";
    const bool korean = MektoTest::KoreanInterfaceRun();
    HMENU bar = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_ENCODING_MENU));
    ASSERT_NE(bar, nullptr);
    HMENU popup = ::GetSubMenu(bar, 0);
    wchar_t details[32] = {};
    ::GetMenuStringW(popup, 6, details, 32, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(details), korean ? L"자세히(&D)" : L"&Details");

    HWND owner = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    ::SetForegroundWindow(owner);
    // Keeps the pictures of the two locale runs from overwriting each other.
    const std::wstring suffix = korean ? L"-ko" : L"-en";
    MenuShot::Show(owner, popup, L"EncodingMenu" + suffix);
    MenuShot::Show(owner, ::GetSubMenu(popup, 6), L"EncodingDetails" + suffix);
    ::DestroyWindow(owner);
    ::DestroyMenu(bar);
}

} // namespace
