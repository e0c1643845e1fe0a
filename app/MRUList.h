#pragma once
// A short most-recently-used list of paths kept in the registry: the archives
// opened in the main window (shown as its recent-files submenu) and the
// folders extracted to.

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

class MRUList {
public:
    enum Kind { OpenList = 0, ExtractList = 1 };

    static constexpr std::size_t kCapacity = 9;
    // Command of the first recent-files menu item; the others follow.
    static constexpr UINT kFirstCommand = 30500;

    explicit MRUList(int kind);
    virtual ~MRUList() = default;

    // Appends the entries stored under the key (below HKEY_CURRENT_USER),
    // stopping at the first missing or empty one; false when the key does
    // not open.
    bool Load(const wchar_t* keyPath);
    // Replaces the key with the list; false when the key cannot be created.
    bool Save(const wchar_t* keyPath);
    // Puts the path first and saves.
    void Add(const std::wstring& path);
    void Clear();

    // The window whose menu holds the recent-files submenu.
    void SetMenuWindow(HWND window) { menuWindow_ = window; }
    void RebuildMenu();
    // The same on a given menu bar: its first submenu, and in it the submenu
    // third from the end.
    void RebuildMenu(HMENU menuBar);

    const std::vector<std::wstring>& GetEntries() const { return entries_; }
    int GetKind() const { return kind_; }

private:
    void SaveToOwnKey();

    std::vector<std::wstring> entries_;
    std::size_t capacity_ = kCapacity;
    int kind_;
    HWND menuWindow_ = nullptr;
};
