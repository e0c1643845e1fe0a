#pragma once
// The node of every browsing tree: the folders and files of the open archive
// and the disk items gathered for a new archive. A node owns its children,
// loads them lazily by kind, keeps them folders first and then by name, and
// lets callers walk them with numbered cursors that survive removals.

#include "commands/AddSourceNode.h"
#include "platform/ResultWords.h"

#include <cstdint>
#include <string>
#include <vector>

// A node is also a source a modify command can add: by default one that
// stands for no disk item.
class BaseNameSpace : public AddSourceNode {
public:
    // Kind masks of loads, enumerations and removals.
    enum : std::uint32_t {
        kFolders = 1,
        kFiles = 2,
        kAllKinds = 3,
    };
    // Answer of an enumeration of a folder without children.
    static constexpr Base::ResultWord kNoChildren = 0x1000;
    // Longest path a tree may hold before it is compressed.
    static constexpr size_t kMaxPathLength = 256;

    BaseNameSpace();
    BaseNameSpace(BaseNameSpace* parent, const std::wstring& name);
    // Identity and loaded flags only: no children, no cursors.
    BaseNameSpace(const BaseNameSpace& other);
    BaseNameSpace& operator=(const BaseNameSpace&) = delete;

    ~BaseNameSpace() override;
    // 1 archive folders, 2 disk folders.
    virtual std::uint32_t GetKind() const = 0;
    virtual std::wstring MakeDisplayName() const = 0;
    bool IsFolder() const override = 0;
    // Same identity and source, no children and no cursors; not entered in the
    // parent's list.
    virtual BaseNameSpace* Clone() const = 0;
    virtual Base::ResultWord CanAddChild(BaseNameSpace* child);
    virtual Base::ResultWord LoadChildren(std::uint32_t kinds);
    // -1, 0 or 1: folders first, then names by code unit, no case folding.
    virtual int CompareNodes(const BaseNameSpace* a, const BaseNameSpace* b) const;

    std::wstring GetName() const { return name_; }
    void SetName(const std::wstring& name) { name_ = name; }
    std::wstring GetDisplayName() const;
    std::wstring GetPath() const;
    std::wstring GetPathBelowRoot() const;
    BaseNameSpace* GetRoot();
    BaseNameSpace* GetParent() const { return parent_; }
    std::uint32_t GetDepth() const { return depth_; }
    bool AreFoldersLoaded() const { return foldersLoaded_ != 0; }
    bool AreFilesLoaded() const { return filesLoaded_ != 0; }
    bool HasChildren() const { return !children_.empty(); }
    // Children in list order; valid until the list changes.
    const std::vector<BaseNameSpace*>& GetChildren() const { return children_; }

    std::wstring GetSourceName() const override { return name_; }
    std::vector<AddSourceNode*> GetSourceChildren() const override;
    const AddSourceDiskItem* GetDiskItem() const override { return nullptr; }

    // Asks the parent's CanAddChild, then appends the child (no re-sort). The
    // caller keeps a child that was refused.
    static Base::ResultWord AddChild(BaseNameSpace* child, BaseNameSpace* parent);
    // Removes the node from its parent's list and deletes it.
    void DeleteFromParent();
    void RemoveChildAt(size_t position);
    // Takes the child out of the list without deleting it: the caller owns it
    // from now on. False when it is not a child of this node.
    bool ReleaseChild(BaseNameSpace* child);
    // Puts a node released before back into the list at the position (the end
    // when beyond it), without asking CanAddChild.
    void InsertChild(size_t position, BaseNameSpace* child);
    void RemoveChildren(std::uint32_t kinds, bool recursive);
    // The first child whose name equals the text in any letter case.
    BaseNameSpace* FindChild(const std::wstring& name) const;
    // Position of the child in the list, or the list's length.
    size_t FindChildPosition(const BaseNameSpace* child) const;
    std::uint32_t CountChildren(std::uint32_t kinds) const;
    std::uint32_t CountLeaves() const;

    Base::ResultWord Load(std::uint32_t kinds, bool recursive);
    // Marks kinds as loaded without reading them: a folder added without its
    // subfolders never loads them later.
    void MarkLoaded(std::uint32_t kinds) { SetLoadedFlags(kinds); }
    Base::ResultWord Reload(bool recursive);
    // 0 with the first path longer than 256 characters at or below the node.
    std::uint32_t CheckPathLength(std::wstring& path) const;

    Base::ResultWord BeginEnum(std::uint32_t kinds, std::uint32_t* index, BaseNameSpace** child);
    Base::ResultWord NextChild(std::uint32_t index, BaseNameSpace** child);
    void EndEnum(std::uint32_t index);

    void SortChildren();

protected:
    void SetLoadedFlags(std::uint32_t kinds);
    void ClearLoadedFlags(std::uint32_t kinds);
    void SetParent(BaseNameSpace* parent) { parent_ = parent; }
    // The fields the copy constructor takes; children and cursors stay.
    void AssignBase(const BaseNameSpace& other);

private:
    struct Cursor {
        size_t position;
        std::uint32_t kinds;
    };

    bool MatchesKinds(const BaseNameSpace* child, std::uint32_t kinds) const;
    void ForgetCursors();
    BaseNameSpace* TakeChildAt(size_t position);

    std::wstring name_;
    mutable std::wstring displayText_;
    BaseNameSpace* parent_ = nullptr;
    std::uint32_t depth_ = 0;
    std::vector<BaseNameSpace*> children_;
    std::uint32_t foldersLoaded_ = 0;
    std::uint32_t filesLoaded_ = 0;
    std::vector<Cursor> cursors_;
    std::int32_t activeEnumerations_ = 0;
};

// The node's name when its parent has no other child of that name in any
// letter case, else "name (n).ext" with the first n from 2 that is free.
std::wstring MakeUniqueChildName(const BaseNameSpace& node);
