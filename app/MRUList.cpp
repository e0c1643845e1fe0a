/*
 * Keeps a short list of paths, newest first, in memory and in the registry, and shows the opened
 * archives in a menu. Load fills the list from a key; afterwards Add and Clear change it and go
 * through SaveToOwnKey, which rewrites the key chosen by the kind and, for the open list, rebuilds
 * the submenu. The menu is found through the window given to SetMenuWindow; without one the list
 * works but no menu is touched.
 */
#include "app/MRUList.h"

#include "app/ProductKeys.h"
#include "platform/RegistryHelper.h"
#include "platform/ResourceText.h"
#include "platform/TextFunctions.h"
#include "resources/StringIds.h"

namespace {

// The number is padded to two places with a blank, so position 1 gives "MRU 1". Load and Save both
// build their names here and have to keep agreeing.
std::wstring EntryValueName(std::size_t position)
{
    std::wstring name;
    Base::FormatString(name, L"MRU%2d", static_cast<int>(position));
    return name;
}

// The text after the last backslash; empty for a path ending in one.
std::wstring FileNameOf(const std::wstring& path)
{
    const size_t separator = path.find_last_of(L'\\');
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring LowerCopy(std::wstring text)
{
    return Base::MakeLower(text);
}

} // namespace

MRUList::MRUList(int kind) : kind_(kind) {}

bool MRUList::Load(const wchar_t* keyPath)
{
    Base::RegistryHelper key;
    key.SetAccess(KEY_READ);
    if (!keyPath || !key.Open(keyPath, false))
        return false;
    for (std::size_t position = 1; position <= capacity_; ++position) {
        const std::wstring entry = key.ReadString(EntryValueName(position).c_str(), L"");
        if (entry.empty())
            break;
        entries_.push_back(entry);
    }
    if (kind_ == OpenList)
        RebuildMenu();
    return true;
}

bool MRUList::Save(const wchar_t* keyPath)
{
    if (!keyPath || !*keyPath)
        return false;
    Base::RegistryHelper key;
    // The old values go first: when a list of nine shrinks, names beyond the new end would
    // otherwise be read back by the next Load.
    key.DeleteKeyTree(keyPath);
    if (!key.Open(keyPath, true))
        return false;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        key.WriteString(EntryValueName(i + 1).c_str(), entries_[i].c_str());
    return true;
}

void MRUList::SaveToOwnKey()
{
    if (kind_ == ExtractList) {
        Save(kRecentExtractKey);
        return;
    }
    Save(kRecentOpenKey);
    RebuildMenu();
}

void MRUList::Add(const std::wstring& path)
{
    if (!entries_.empty() && entries_.front() == path)
        return;
    const std::wstring wanted = LowerCopy(path);
    bool found = false;
    // The comparison ignores case, and the new spelling replaces the old one. Taking out a known
    // entry makes the room the insert needs, so only an unknown path pushes out the oldest: nine
    // entries become eight, then nine again.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (LowerCopy(*it) == wanted) {
            entries_.erase(it);
            found = true;
            break;
        }
    }
    if (!found) {
        while (entries_.size() >= capacity_)
            entries_.pop_back();
    }
    entries_.insert(entries_.begin(), path);
    SaveToOwnKey();
}

void MRUList::Clear()
{
    entries_.clear();
    SaveToOwnKey();
}

void MRUList::RebuildMenu()
{
    if (menuWindow_)
        RebuildMenu(::GetMenu(menuWindow_));
}

void MRUList::RebuildMenu(HMENU menuBar)
{
    if (!menuBar)
        return;
    HMENU fileMenu = ::GetSubMenu(menuBar, 0);
    if (!fileMenu)
        return;
    const int fileItems = ::GetMenuItemCount(fileMenu);
    if (fileItems < 3)
        return;
    // Positions count from zero: in a file menu of ten items the submenu is looked for at 7.
    HMENU recentMenu = ::GetSubMenu(fileMenu, fileItems - 3);
    if (!recentMenu)
        return;

    // The first two items (the title and a separator) stay.
    for (int count = ::GetMenuItemCount(recentMenu); count > 2; --count)
        ::DeleteMenu(recentMenu, static_cast<UINT>(count - 1), MF_BYPOSITION);

    if (entries_.empty()) {
        const std::wstring empty = Base::LoadResourceText(IDS_RECENT_EMPTY);
        ::InsertMenuW(recentMenu, 2, MF_BYPOSITION | MF_STRING, 0, empty.empty() ? L"( Empty )" : empty.c_str());
        return;
    }
    // Entry 0 goes to position 2 with command 30500 and Ctrl+Shift+1; a ninth entry gets 30508.
    for (std::size_t n = 0; n < entries_.size(); ++n) {
        std::wstring text;
        Base::FormatString(text, L"%s\tCtrl+Shift+%d", FileNameOf(entries_[n]).c_str(), static_cast<int>(n + 1));
        ::InsertMenuW(recentMenu, static_cast<UINT>(2 + n), MF_BYPOSITION | MF_STRING,
                      kFirstCommand + static_cast<UINT>(n), text.c_str());
    }
}
