/*
 * Turns the flat entry list of an archive into a tree of folder and file nodes. SetArchive gathers
 * the folder paths into a sorted set, and BuildFolderTree cuts that set into nested ranges, one
 * for each child folder. Files come later, when Load in the base class calls LoadChildren for the
 * kinds a node has not loaded yet. A child node takes the entry list from its parent in its
 * constructor, so the list must be in place before children are made.
 */
#include "ui/controllers/ArchiveNameSpace.h"

#include "ui/controllers/EntryFilters.h"

#include <cwchar>

using Base::ResultWord;
using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;
namespace Result = Base::Result;

// Compares one component at a time, so a backslash is never weighed against other characters. A
// plain comparison would put "a b" between "a" and "a\b", as a space sorts before a backslash;
// here the order is "a", "a\b", "a b". BuildFolderTree needs the descendants of a folder to follow
// it without a gap.
bool FolderPathLess::operator()(const std::wstring& a, const std::wstring& b) const
{
    size_t x = 0;
    size_t y = 0;
    for (;;) {
        size_t xEnd = a.find(L'\\', x);
        size_t yEnd = b.find(L'\\', y);
        if (xEnd == std::wstring::npos)
            xEnd = a.size();
        if (yEnd == std::wstring::npos)
            yEnd = b.size();
        const size_t xLength = xEnd - x;
        const size_t yLength = yEnd - y;
        const size_t common = xLength < yLength ? xLength : yLength;
        const int order = _wcsnicmp(a.c_str() + x, b.c_str() + y, common);
        if (order != 0)
            return order < 0;
        if (xLength != yLength)
            return xLength < yLength;
        const bool aGoesOn = xEnd < a.size();
        const bool bGoesOn = yEnd < b.size();
        if (aGoesOn && bGoesOn) {
            x = xEnd + 1;
            y = yEnd + 1;
            continue;
        }
        // All components so far match. The path that ends here is the ancestor and goes first; if
        // both end, neither is less and the set treats them as one path.
        return !aGoesOn && bGoesOn;
    }
}

ArchiveNameSpace::ArchiveNameSpace() = default;

ArchiveNameSpace::ArchiveNameSpace(ArchiveNameSpace* parent, const std::wstring& name)
    : BaseNameSpace(parent, name)
{
    if (parent)
        entries_ = parent->entries_;
}

ArchiveNameSpace::ArchiveNameSpace(ArchiveNameSpace* parent, const std::wstring& name, std::uint32_t entryIndex)
    : ArchiveNameSpace(parent, name)
{
    if (!entries_.IsEmpty() && entryIndex < entries_.GetCount())
        entry_ = entries_.GetAt(entryIndex);
}

ArchiveNameSpace::ArchiveNameSpace(ArchiveNameSpace* parent, const std::wstring& name, const FileInfo& entry)
    : ArchiveNameSpace(parent, name)
{
    entry_ = entry;
}

ArchiveNameSpace::~ArchiveNameSpace() = default;

std::wstring ArchiveNameSpace::MakeDisplayName() const
{
    if (!GetParent())
        return rootText_;
    if (!entry_.IsEmpty() && entry_.GetCryptType() != 0)
        return GetName() + L"*";
    return GetName();
}

BaseNameSpace* ArchiveNameSpace::Clone() const
{
    // The copy points to the same parent but is not in that parent's child list, so the caller
    // owns it.
    auto* clone = new ArchiveNameSpace();
    clone->CopyFrom(*this);
    return clone;
}

void ArchiveNameSpace::CopyFrom(const ArchiveNameSpace& other)
{
    AssignBase(other);
    rootText_ = other.rootText_;
    entries_ = other.entries_;
    entry_ = other.entry_;
}

ResultWord ArchiveNameSpace::SetArchive(const FileInfoList& entries, const std::wstring& archiveName)
{
    RemoveChildren(kAllKinds, false);
    // Must come before the paths are collected, which reads this list, and before child nodes copy
    // it.
    entries_ = entries;
    rootText_ = archiveName;
    FolderPathSet paths;
    CollectFolderPaths(paths, true);
    return BuildFolderTree(paths, paths.begin(), paths.end(), 0);
}

void ArchiveNameSpace::Clear()
{
    RemoveChildren(kAllKinds, false);
    entry_ = FileInfo();
    entries_ = FileInfoList();
}

ResultWord ArchiveNameSpace::CollectFolderPaths(FolderPathSet& paths, bool allLevels) const
{
    const std::wstring prefix = GetPath();
    // In folder "docs" skip is 5, so "docs\deep\er\note.txt" leaves "deep\er\note.txt". From that
    // "deep" and "deep\er" are inserted, or just "deep" when allLevels is false.
    const size_t skip = prefix.empty() ? 0 : prefix.size() + 1;
    ParentFilter below(prefix.c_str());
    FileInfo entry;
    for (ResultWord r = below.FindFirst(entries_, &entry); Base::IsSuccess(r); r = below.FindNext(&entry)) {
        const wchar_t* path = entry.GetPath();
        if (!path)
            continue;
        const std::wstring p = path;
        if (p.size() <= skip)
            continue;
        // Demands a backslash right after the prefix, so "docs2\a.txt" is not taken for a path
        // below "docs".
        if (skip != 0 && (p[skip - 1] != L'\\' || _wcsnicmp(p.c_str(), prefix.c_str(), skip - 1) != 0))
            continue;
        const std::wstring rest = p.substr(skip);
        size_t end = 0;
        if (entry.IsFolder()) {
            end = rest.size() - (rest.back() == L'\\' ? 1 : 0);
        } else {
            end = rest.rfind(L'\\');
            if (end == std::wstring::npos)
                continue;  // a file directly in this folder
        }
        if (end == 0)
            continue;  // no folder name where one is needed
        const std::wstring sub = rest.substr(0, end);
        if (allLevels) {
            // Parents are inserted as well, because BuildFolderTree makes a node only from a path
            // that is itself in the set.
            for (size_t slash = sub.find(L'\\'); slash != std::wstring::npos; slash = sub.find(L'\\', slash + 1))
                paths.insert(sub.substr(0, slash));
            paths.insert(sub);
        } else {
            paths.insert(sub.substr(0, sub.find(L'\\')));
        }
    }
    return Result::Success;
}

// Paths with no further backslash after the offset become children; those between two children
// belong to the first one and are handed down to it. With "docs", "docs\deep", "docs\deep\er" and
// "empty", the node "docs" gets the middle two with offset 5, and "deep" gets "docs\deep\er" with
// offset 10.
ResultWord ArchiveNameSpace::BuildFolderTree(const FolderPathSet& paths, FolderPathSet::const_iterator first,
                                             FolderPathSet::const_iterator last, size_t offset)
{
    if (paths.empty() || first == last) {
        SetLoadedFlags(kFolders);
        return Result::Success;
    }
    ArchiveNameSpace* child = nullptr;
    FolderPathSet::const_iterator childAt = last;
    const auto finishChild = [&](FolderPathSet::const_iterator end) {
        if (!child)
            return;
        child->BuildFolderTree(paths, std::next(childAt), end, offset + child->GetName().size() + 1);
    };
    for (auto at = first; at != last; ++at) {
        const std::wstring& path = *at;
        if (path.size() <= offset || path.find(L'\\', offset) != std::wstring::npos)
            continue;
        finishChild(at);
        child = new ArchiveNameSpace(this, path.substr(offset));
        if (!Base::IsSuccess(AddChild(child, this))) {
            delete child;
            // Without a child finishChild does nothing, so the descendants of a refused folder are
            // left out too.
            child = nullptr;
            continue;
        }
        childAt = at;
    }
    finishChild(last);
    // The set ignores letter case while CompareNodes goes by code units, so the children may need
    // another order.
    SortChildren();
    SetLoadedFlags(kFolders);
    return Result::Success;
}

ResultWord ArchiveNameSpace::LoadChildren(std::uint32_t kinds)
{
    std::wstring prefix = GetPath();
    if (!prefix.empty())
        prefix += L'\\';
    if (kinds & kFolders) {
        FolderPathSet paths;
        CollectFolderPaths(paths, false);
        for (const std::wstring& name : paths) {
            auto* folder = new ArchiveNameSpace(this, name);
            if (!Base::IsSuccess(AddChild(folder, this)))
                delete folder;
        }
    }
    if (kinds & kFiles) {
        PathFilter direct(prefix.c_str());
        FileInfo entry;
        for (ResultWord r = direct.FindFirst(entries_, &entry); Base::IsSuccess(r); r = direct.FindNext(&entry)) {
            if (entry.IsFolder())
                continue;
            const wchar_t* path = entry.GetPath();
            const wchar_t* slash = std::wcsrchr(path, L'\\');
            const std::wstring name = slash ? slash + 1 : path;
            const std::uint32_t index = entry.GetEntryIndex();
            // Lists whose records do not know their own index still show the
            // entry itself.
            const bool indexed = index < entries_.GetCount() && entries_.GetAt(index).GetRaw() == entry.GetRaw();
            auto* file = indexed ? new ArchiveNameSpace(this, name, index) : new ArchiveNameSpace(this, name, entry);
            if (!Base::IsSuccess(AddChild(file, this)))
                delete file;
        }
    }
    // Keeps Load from asking for the same kinds again, which would add the children twice, as
    // AddChild does not look for duplicates.
    SetLoadedFlags(kinds);
    return Result::Success;
}
