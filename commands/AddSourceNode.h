#pragma once
// What a modify command reads of the tree of sources the user gathered for a
// new archive or an add: each node is a file or a folder with a name and
// children, and most stand for a disk item. The browsing tree's nodes
// implement it, so the command walks the tree without knowing the browsing
// model that shows it.

#include <windows.h>

#include <string>
#include <vector>

// The disk item behind a node.
class AddSourceDiskItem {
public:
    virtual ~AddSourceDiskItem() = default;
    // Empty for a folder that exists only in the tree.
    virtual const std::wstring& GetDiskPath() const = 0;
    virtual const WIN32_FIND_DATAW& GetFindData() const = 0;
    // True for a folder that exists only in the tree (the root, or one the
    // user made).
    virtual bool IsVirtualFolder() const = 0;
};

class AddSourceNode {
public:
    virtual ~AddSourceNode() = default;
    virtual bool IsFolder() const = 0;
    // The name of the node's entry below its parent's.
    virtual std::wstring GetSourceName() const = 0;
    // The children in the tree's order.
    virtual std::vector<AddSourceNode*> GetSourceChildren() const = 0;
    // Null for a node that stands for no disk item gathered for the archive
    // (a folder of an open archive's tree).
    virtual const AddSourceDiskItem* GetDiskItem() const = 0;
};
