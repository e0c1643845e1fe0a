#pragma once
// The node of the tree of disk files and folders gathered for a new archive:
// either a real disk item (its path and find data) or a virtual folder that
// exists only in the tree (the root, or a folder the user made). Loading a
// real folder reads the disk, optionally filtered by name, date and size,
// and adds the sizes of the files it takes to every ancestor.

#include "ui/controllers/BaseNameSpace.h"

#include "platform/WinFileFinderImpl.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Which files a disk load takes; folders always pass.
struct FileFilterOptions {
    std::vector<std::wstring> extensions;  // without the "."; empty takes every name
    // Inclusive range of last-write times, in seconds of local time since
    // 1970; the default range takes every time.
    std::int64_t from = INT64_MIN;
    std::int64_t to = INT64_MAX;
    std::uint64_t minimumSize = 0;
    std::uint64_t maximumSize = 0;  // 0: no upper bound

    // True when a file of that name, last-write time and size passes.
    bool Accepts(const wchar_t* name, const FILETIME& lastWrite, std::uint64_t size) const;
};

void DeleteFileFilterOptions(FileFilterOptions* filter);

// Asked during loads and merges; a true answer stops the work with 3840.
// The adding threads implement it.
class NameSpaceCancelSource {
public:
    virtual ~NameSpaceCancelSource() = default;
    virtual bool IsCancelRequested() = 0;
};

// Message 32818 from a load that may not read a folder, sent to the
// mediator's window; the answer comes back through the second parameter.
struct AccessDeniedPrompt {
    std::uint32_t style = MB_ICONWARNING;
    std::wstring itemText;     // the folder, without its trailing '\'
    std::wstring messageText;
};

class VirtualNameSpace : public BaseNameSpace, public AddSourceDiskItem {
public:
    static constexpr UINT kAccessDeniedMessage = 32818;
    enum AccessDeniedAnswer : std::int32_t {
        kSkipFolder = 0,
        kSkipAllFolders = 1,
        kCancelLoad = 2,
    };
    enum CacheFlag : std::uint32_t {
        kTypeNameCached = 0x1,
        kIconCached = 0x2,
        kFindDataRead = 0x4,
        kSizeTextCached = 0x8,
    };

    // A virtual root.
    VirtualNameSpace();
    // Named after the path's last component.
    VirtualNameSpace(BaseNameSpace* parent, const std::wstring& path, std::uint32_t virtualFolder,
                     const FileFilterOptions* filter);
    VirtualNameSpace(BaseNameSpace* parent, const std::wstring& path, const std::wstring& name,
                     std::uint32_t virtualFolder, const FileFilterOptions* filter);
    // Every field of the node and a deep copy of its children; no cancel source.
    VirtualNameSpace(const VirtualNameSpace& other);
    ~VirtualNameSpace() override;

    std::uint32_t GetKind() const override { return 2; }
    std::wstring MakeDisplayName() const override;
    bool IsFolder() const override;
    BaseNameSpace* Clone() const override;
    Base::ResultWord CanAddChild(BaseNameSpace* child) override;
    Base::ResultWord LoadChildren(std::uint32_t kinds) override;

    // Drops the node's children and takes the other's fields and a deep copy
    // of its children.
    void Assign(const VirtualNameSpace& other);

    const std::wstring& GetDiskPath() const override { return path_; }
    bool IsVirtualFolder() const override { return virtualFolder_ != 0; }
    const FileFilterOptions* GetFilter() const { return filter_.get(); }

    const WIN32_FIND_DATAW& GetFindData() const override;
    const AddSourceDiskItem* GetDiskItem() const override { return this; }
    void SetFindData(const WIN32_FIND_DATAW& findData);
    std::uint64_t GetFileSize() const;
    std::wstring GetTypeName() const;
    std::wstring GetSizeText() const;
    int GetIconIndex() const;
    std::uint32_t GetCacheFlags() const { return cacheFlags_; }

    std::uint64_t GetAccumulatedSize() const { return accumulatedSize_; }
    void SetAccumulatedSize(std::uint64_t size) { accumulatedSize_ = size; }
    std::uint64_t GetSize() const;
    void RefreshSize(bool recursive);
    void AddSizeToAncestors(std::uint64_t size);

    NameSpaceCancelSource* GetCancelSource() const { return cancel_; }
    void SetCancelSource(NameSpaceCancelSource* cancel) { cancel_ = cancel; }

    // Deep copies of the source's children under the target, carrying path,
    // name, virtual flag and filter only; 3840 when this node's cancel source
    // stopped it.
    Base::ResultWord CopyChildren(VirtualNameSpace* target, const VirtualNameSpace* source);
    // Copies of the sources under the target; a name the target already has
    // in any letter case gets "name (n)".
    Base::ResultWord MergeNodes(VirtualNameSpace* target, const std::vector<VirtualNameSpace*>& sources);
    // 1 when the node is left without children.
    std::uint32_t RemoveEmptyFolders();

    // Loads ask again about denied folders: each new add operation calls it.
    static void ResetAccessDeniedAnswer();

    // The finder disk loads read folders with; tests answer for folders the
    // test cannot make unreadable. Null restores the platform's own.
    using FinderFactory = std::unique_ptr<Base::FileSys::WinFileFinderImpl> (*)();
    static void SetFinderFactory(FinderFactory factory);

private:
    // Volume and file index of the folder a path leads to, links followed.
    struct FolderIdentity {
        std::uint32_t volume = 0;
        std::uint64_t index = 0;
        bool known = false;
        bool operator==(const FolderIdentity& other) const
        {
            return known && other.known && volume == other.volume && index == other.index;
        }
    };

    bool IsCancelled() const;
    bool LeadsBackIntoItself(const std::wstring& folderPath) const;
    const FolderIdentity& GetFolderIdentity() const;
    static FolderIdentity ReadFolderIdentity(const std::wstring& path);
    Base::ResultWord AskAccessDenied(const std::wstring& folder);

    std::wstring path_;
    mutable std::uint32_t cacheFlags_ = 0;
    mutable std::wstring typeName_;
    mutable std::wstring sizeText_;
    mutable int icon_ = -1;
    mutable WIN32_FIND_DATAW findData_ {};
    std::uint32_t virtualFolder_ = 0;
    std::unique_ptr<FileFilterOptions> filter_;
    std::uint64_t accumulatedSize_ = 0;
    NameSpaceCancelSource* cancel_ = nullptr;
    mutable FolderIdentity identity_;
    mutable bool identityRead_ = false;
};
