/*
 * Checks MRUList through what it leaves in the registry, in its entries and in a real Win32 menu.
 * Every test creates a RedirectedRegistry under its own name before it touches HKEY_CURRENT_USER.
 * The lists are then filled by Add, or by Load from values written by hand, and compared as whole
 * vectors, so order counts as much as content. No test calls a save method: Add and Clear are
 * expected to write the key themselves.
 */
#include "app/MRUList.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RedirectedRegistry.h"

namespace {

using RegistryTest::GetText;
using RegistryTest::KeyExists;
using RegistryTest::RedirectedRegistry;
using RegistryTest::SetString;
using RegistryTest::ValueNames;

const std::wstring kOpenKey = L"Software\\Quorbel\\Mekto\\MRUOpen";
const std::wstring kExtractKey = L"Software\\Quorbel\\Mekto\\MRUExtract";

// Folder(7) gives C:\Out\Folder7, so the number in a path tells when it was added. The mixed case
// matters to the tests that add the same path spelled differently.
std::wstring Folder(int n)
{
    return L"C:\\Out\\Folder" + std::to_wstring(n);
}

TEST(RecentListTest, TheTenthPathDropsTheOldestAndTheListSurvivesSaveAndLoad)
{
    RedirectedRegistry registry(L"RecentTenth");
    MRUList list(MRUList::ExtractList);
    for (int n = 1; n <= 10; ++n)
        list.Add(Folder(n));

    std::vector<std::wstring> expected;
    // The newest path comes first: ten adds leave Folder10 down to Folder2, nine entries, and
    // Folder1 is gone.
    for (int n = 10; n >= 2; --n)
        expected.push_back(Folder(n));
    EXPECT_EQ(list.GetEntries(), expected);

    const std::vector<std::wstring> names = {L"MRU 1", L"MRU 2", L"MRU 3", L"MRU 4", L"MRU 5",
                                             L"MRU 6", L"MRU 7", L"MRU 8", L"MRU 9"};
    // An exact match also proves that no "MRU 10" value was left behind.
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, kExtractKey), names);
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kExtractKey, L"MRU 1"), Folder(10));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kOpenKey));

    // A second object has only the registry to go by, so equal entries show that the value numbers
    // carry the order, with MRU 1 the newest.
    MRUList loaded(MRUList::ExtractList);
    ASSERT_TRUE(loaded.Load(kExtractKey.c_str()));
    EXPECT_EQ(loaded.GetEntries(), expected);

    // A path already listed moves to the front without pushing anything out.
    loaded.Add(L"c:\\out\\FOLDER5");
    EXPECT_EQ(loaded.GetEntries().size(), 9u);
    // Paths are matched without regard to case, but the new spelling replaces the stored one.
    EXPECT_EQ(loaded.GetEntries().front(), L"c:\\out\\FOLDER5");
    EXPECT_EQ(loaded.GetEntries().back(), Folder(2));
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kExtractKey, L"MRU 1"), L"c:\\out\\FOLDER5");

    loaded.Clear();
    EXPECT_TRUE(loaded.GetEntries().empty());
    // Clear removes the values and leaves the key itself in place.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kExtractKey));
    EXPECT_TRUE(ValueNames(HKEY_CURRENT_USER, kExtractKey).empty());
}

TEST(RecentListTest, AddingTheFirstPathAgainWritesOnlyWhenItsLetterCaseChanged)
{
    RedirectedRegistry registry(L"RecentSame");
    MRUList list(MRUList::ExtractList);
    list.Add(Folder(1));
    list.Add(Folder(2));
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kExtractKey.c_str());

    // The key was just deleted, so its absence after this call proves that Add wrote nothing.
    list.Add(Folder(2));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kExtractKey)) << "the same first path was saved again";

    list.Add(L"C:\\OUT\\Folder2");
    const std::vector<std::wstring> expected = {L"C:\\OUT\\Folder2", Folder(1)};
    EXPECT_EQ(list.GetEntries(), expected);
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kExtractKey, L"MRU 1"), L"C:\\OUT\\Folder2");
    // MRU 2 is back although only the first entry changed, so a save writes the whole list and not
    // just one value.
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kExtractKey, L"MRU 2"), Folder(1));
}

TEST(RecentListTest, LoadingStopsAtTheFirstGap)
{
    RedirectedRegistry registry(L"RecentGap");
    MRUList list(MRUList::OpenList);
    // The key does not exist yet, and Load reports that as false.
    EXPECT_FALSE(list.Load(kOpenKey.c_str()));

    SetString(HKEY_CURRENT_USER, kOpenKey, L"MRU 1", L"C:\\a.zip");
    SetString(HKEY_CURRENT_USER, kOpenKey, L"MRU 2", L"C:\\b.zip");
    SetString(HKEY_CURRENT_USER, kOpenKey, L"MRU 4", L"C:\\d.zip");
    ASSERT_TRUE(list.Load(kOpenKey.c_str()));
    // MRU 3 is missing, so d.zip under MRU 4 is never reached.
    const std::vector<std::wstring> expected = {L"C:\\a.zip", L"C:\\b.zip"};
    EXPECT_EQ(list.GetEntries(), expected);

    // An empty value ends the list as well.
    SetString(HKEY_CURRENT_USER, kExtractKey, L"MRU 1", L"");
    SetString(HKEY_CURRENT_USER, kExtractKey, L"MRU 2", L"C:\\x");
    MRUList extract(MRUList::ExtractList);
    // Load succeeds here with no entries at all: the result does not say whether a path was found.
    EXPECT_TRUE(extract.Load(kExtractKey.c_str()));
    EXPECT_TRUE(extract.GetEntries().empty());
}

struct MenuItem {
    UINT command;
    std::wstring text;
    // EXPECT_EQ on two vectors of items needs this comparison.
    bool operator==(const MenuItem& other) const { return command == other.command && text == other.text; }
};

std::vector<MenuItem> ItemsOf(HMENU menu)
{
    std::vector<MenuItem> items;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        // Zeroed for each item, so a separator, which has no text, reads as an empty string.
        wchar_t text[256] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        items.push_back({::GetMenuItemID(menu, i), text});
    }
    return items;
}

TEST(RecentListTest, TheOpenListRebuildsTheRecentFilesSubmenu)
{
    RedirectedRegistry registry(L"RecentMenu");
    // Menu bar: File with "Open", the recent-files submenu, a separator and
    // "Exit", so the submenu stands third from the end.
    HMENU bar = ::CreateMenu();
    HMENU file = ::CreatePopupMenu();
    HMENU recent = ::CreatePopupMenu();
    ::AppendMenuW(recent, MF_STRING, 100, L"Recent files");
    ::AppendMenuW(recent, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(recent, MF_STRING, 30500, L"stale");
    ::AppendMenuW(file, MF_STRING, 1, L"Open");
    ::AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), L"Recent");
    ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(file, MF_STRING, 2, L"Exit");
    ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"File");

    MRUList list(MRUList::OpenList);
    list.RebuildMenu(bar);
    // The first two items are kept and everything after them is replaced: the stale 30500 gives
    // way to a placeholder with command 0.
    std::vector<MenuItem> expected = {{100, L"Recent files"}, {0, L""}, {0, L"( Empty )"}};
    EXPECT_EQ(ItemsOf(recent), expected);

    list.Add(L"C:\\Data\\first.zip");
    list.Add(L"D:\\second.7z");
    list.Add(L"E:\\Folder\\");
    list.RebuildMenu(bar);
    expected = {{100, L"Recent files"},
                {0, L""},
                {30500, L"\tCtrl+Shift+1"},
                {30501, L"second.7z\tCtrl+Shift+2"},
                {30502, L"first.zip\tCtrl+Shift+3"}};
    EXPECT_EQ(ItemsOf(recent), expected);
    // The registry keeps the full path, where the menu shows the name alone.
    EXPECT_EQ(GetText(HKEY_CURRENT_USER, kOpenKey, L"MRU 3"), L"C:\\Data\\first.zip");

    // A menu without the submenu in its place is left alone.
    HMENU flat = ::CreateMenu();
    list.RebuildMenu(flat);
    EXPECT_EQ(::GetMenuItemCount(flat), 0);
    ::DestroyMenu(flat);
    ::DestroyMenu(bar);
}

} // namespace
