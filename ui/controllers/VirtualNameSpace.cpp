/*
 * Models files and folders on disk, and folders that exist just in the dialog, as nodes of one
 * tree. LoadChildren reads a disk folder one level at a time through the filter, skips links that
 * lead back up, and carries the size of the files it found to the folders above. Attributes, type
 * name, size text and icon are fetched on first use and then cached. CopyChildren and MergeNodes
 * build new nodes below a target, and CanAddChild hands the cancel source down so that long loads
 * and copies can stop. The answer to the access-denied question is shared by all nodes until
 * ResetAccessDeniedAnswer.
 */
#include "ui/controllers/VirtualNameSpace.h"

#include "app/Mediator.h"
#include "platform/DisplayText.h"
#include "platform/FileTime.h"
#include "platform/PathParts.h"
#include "platform/ResourceText.h"
#include "platform/ShellServices.h"
#include "platform/UniqueHandle.h"
#include "resources/StringIds.h"

#include <atomic>
#include <cwchar>
#include <set>

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// The answer of the last access-denied question of the current add
// operation: once the user chose to skip all, loads skip without asking.
std::atomic<std::int32_t> accessDeniedAnswer {0};

// Null means the standard finder; a factory set here replaces it for the loads that follow.
VirtualNameSpace::FinderFactory finderFactory = nullptr;

std::unique_ptr<Base::FileSys::WinFileFinderImpl> MakeFinder()
{
    if (finderFactory)
        return finderFactory();
    return std::make_unique<Base::FileSys::WinFileFinderImpl>();
}

std::unique_ptr<FileFilterOptions> CopyFilter(const FileFilterOptions* filter)
{
    // Makes a copy of the filter for each node, so a node does not depend on the life of the
    // request's filter, which the adder deletes when it stops.
    return filter ? std::make_unique<FileFilterOptions>(*filter) : nullptr;
}

// Kind 2 is what allows the static_cast; other kinds and null give null, so callers can test and
// cast in one step.
VirtualNameSpace* AsDiskNode(BaseNameSpace* node)
{
    return node && node->GetKind() == 2 ? static_cast<VirtualNameSpace*>(node) : nullptr;
}

const VirtualNameSpace* AsDiskNode(const BaseNameSpace* node)
{
    return node && node->GetKind() == 2 ? static_cast<const VirtualNameSpace*>(node) : nullptr;
}

// Orders names without regard to case, so a set treats Readme.txt and README.TXT as the same
// entry.
struct NoCaseLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

std::uint64_t SizeOf(const WIN32_FIND_DATAW& findData)
{
    // The high half is widened before the shift; a high part of 1 and a low part of 0 give
    // 4294967296.
    return (std::uint64_t(findData.nFileSizeHigh) << 32) | findData.nFileSizeLow;
}

// The mediator's hidden window, which hands questions to the UI thread;
// without one nobody can answer, and the folder is skipped.
HWND MediatorPromptWindow()
{
    const Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetMessageWindow() : nullptr;
}

} // namespace

// A file must pass three tests in turn: extension, time and size. An empty extension list lets all
// names through.
bool FileFilterOptions::Accepts(const wchar_t* name, const FILETIME& lastWrite, std::uint64_t size) const
{
    if (!extensions.empty()) {
        const size_t nameLength = std::wcslen(name);
        bool listed = false;
        for (const std::wstring& extension : extensions) {
            // Extensions are compared without their dot, so one character is added for it. For txt
            // the last four characters are looked at: a.txt passes, while atxt fails because its
            // fourth character from the end is no dot.
            const size_t suffixLength = extension.size() + 1;
            if (nameLength < suffixLength)
                continue;
            const wchar_t* suffix = name + nameLength - suffixLength;
            if (*suffix == L'.' && _wcsicmp(suffix + 1, extension.c_str()) == 0) {
                listed = true;
                break;
            }
        }
        if (!listed)
            return false;
    }
    // The limits are compared with local time, not the UTC time the file system reports. If the
    // conversion fails, the UTC value is used as it is. Both limits are inclusive.
    FILETIME local {};
    if (!::FileTimeToLocalFileTime(&lastWrite, &local))
        local = lastWrite;
    const std::int64_t seconds = Base::FileTimeToSeconds(local);
    if (seconds < from || seconds > to)
        return false;
    if (size < minimumSize)
        return false;
    // A maximum of 0 means no upper limit.
    return maximumSize == 0 || size <= maximumSize;
}

void DeleteFileFilterOptions(FileFilterOptions* filter)
{
    // A null filter is fine, as delete ignores it.
    delete filter;
}

// A node made without a path is a virtual folder, so nothing is looked up on disk for it.
VirtualNameSpace::VirtualNameSpace() : virtualFolder_(1) {}

VirtualNameSpace::VirtualNameSpace(BaseNameSpace* parent, const std::wstring& path, std::uint32_t virtualFolder,
                                   const FileFilterOptions* filter)
    : VirtualNameSpace(parent, path, FindFileName(path.c_str()), virtualFolder, filter)
{
}

VirtualNameSpace::VirtualNameSpace(BaseNameSpace* parent, const std::wstring& path, const std::wstring& name,
                                   std::uint32_t virtualFolder, const FileFilterOptions* filter)
    : BaseNameSpace(parent, name), path_(path), virtualFolder_(virtualFolder), filter_(CopyFilter(filter))
{
}

// Copies the cached values along with the node and then its children as new nodes. The folder
// identity and the cancel source are not in the list; CanAddChild is what gives a node its cancel
// source.
VirtualNameSpace::VirtualNameSpace(const VirtualNameSpace& other)
    : BaseNameSpace(other),
      path_(other.path_),
      cacheFlags_(other.cacheFlags_),
      typeName_(other.typeName_),
      sizeText_(other.sizeText_),
      icon_(other.icon_),
      findData_(other.findData_),
      virtualFolder_(other.virtualFolder_),
      filter_(CopyFilter(other.filter_.get())),
      accumulatedSize_(other.accumulatedSize_)
{
    CopyChildren(this, &other);
}

VirtualNameSpace::~VirtualNameSpace() = default;

void VirtualNameSpace::Assign(const VirtualNameSpace& other)
{
    // Needed because the next step removes this node's children, which would destroy the source's
    // children when both are the same node.
    if (&other == this)
        return;
    RemoveChildren(kAllKinds, true);
    AssignBase(other);
    path_ = other.path_;
    cacheFlags_ = other.cacheFlags_;
    typeName_ = other.typeName_;
    sizeText_ = other.sizeText_;
    icon_ = other.icon_;
    findData_ = other.findData_;
    virtualFolder_ = other.virtualFolder_;
    filter_ = CopyFilter(other.filter_.get());
    accumulatedSize_ = other.accumulatedSize_;
    // The path has just changed, so the identity read for the old one no longer applies and is
    // read again on demand.
    identity_ = FolderIdentity();
    identityRead_ = false;
    CopyChildren(this, &other);
}

std::wstring VirtualNameSpace::MakeDisplayName() const
{
    // The root shows the caption its owner gave it (the archive folder that
    // added files go into); an unnamed root is the new archive's "Root".
    if (GetDepth() == 0 && GetName().empty())
        return Base::LoadResourceText(IDS_VIRTUAL_ROOT);
    return GetName();
}

bool VirtualNameSpace::IsFolder() const
{
    // Virtual folders and drive roots are settled without the find data: the first have nothing on
    // disk, and FindFirstFile returns no entry for a root such as C:\.
    if (virtualFolder_ || IsDriveRootPath(path_.c_str()))
        return true;
    return (GetFindData().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

BaseNameSpace* VirtualNameSpace::Clone() const
{
    // The fresh node of a reload reads the disk through the same filter, so
    // files the filter kept out stay out after a refresh.
    auto* clone = new VirtualNameSpace(GetParent(), path_, GetName(), virtualFolder_, filter_.get());
    clone->cancel_ = cancel_;
    return clone;
}

// Refuses new children once the operation is cancelled. Otherwise it passes the cancel source on,
// so a later load or copy that starts at the child stops on the same request.
ResultWord VirtualNameSpace::CanAddChild(BaseNameSpace* child)
{
    if (IsCancelled())
        return Result::Cancelled;
    if (VirtualNameSpace* node = AsDiskNode(child))
        node->cancel_ = cancel_;
    return Result::Success;
}

bool VirtualNameSpace::IsCancelled() const
{
    // A node without a cancel source is never cancelled.
    return cancel_ && cancel_->IsCancelRequested();
}

// Reads one level of the folder, restricted to the kinds asked for. The loaded flags are set just
// when the listing ran to its end, so a cancelled load does not count as done.
ResultWord VirtualNameSpace::LoadChildren(std::uint32_t kinds)
{
    if (IsCancelled())
        return Result::Cancelled;
    // A virtual folder or the root has no disk folder to list; its children are added by others,
    // so it is simply marked as loaded.
    if (virtualFolder_ || !GetParent()) {
        SetLoadedFlags(kinds);
        return Result::Success;
    }
    std::wstring folder = path_;
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';

    std::unique_ptr<Base::FileSys::WinFileFinderImpl> finder = MakeFinder();
    if (!finder->FindFirst((folder + L"*.*").c_str())) {
        // The error code is read straight after FindFirst, before another call can change it. The
        // question is asked just while the stored answer is still the plain skip.
        if (::GetLastError() == ERROR_ACCESS_DENIED && accessDeniedAnswer.load() == kSkipFolder)
            return AskAccessDenied(folder);
        // A folder that cannot be listed does not stop the load of the others. Its loaded flags
        // stay unset, so a later call tries it again.
        return Result::Success;
    }

    std::uint64_t added = 0;
    do {
        const WIN32_FIND_DATAW& entry = finder->GetCurrentEntry();
        if (finder->IsDots())
            continue;
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // A load for folders passes over files and the other way round; a load for all kinds takes
        // both.
        if (kinds != kAllKinds && !(kinds & (isFolder ? kFolders : kFiles)))
            continue;
        const std::wstring childPath = folder + entry.cFileName;
        if (isFolder) {
            // A junction or link back to this folder or one above it would
            // be walked again and again until the path grows too long.
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && LeadsBackIntoItself(childPath))
                continue;
        } else {
            const std::uint64_t size = SizeOf(entry);
            if (filter_ && !filter_->Accepts(entry.cFileName, entry.ftLastWriteTime, size))
                continue;
            // Counted twice on purpose: the node's own total grows at once, while added gathers
            // the same bytes for the folders above. Files of 100 and 50 bytes give this node 150
            // and later send 150 upwards in one step.
            accumulatedSize_ += size;
            added += size;
        }
        auto* child = new VirtualNameSpace(this, childPath, 0, filter_.get());
        // A child that was refused is not part of the tree, so it has to be deleted here.
        if (!Base::IsSuccess(AddChild(child, this))) {
            delete child;
            return Result::Cancelled;
        }
        // Reuses the entry the listing just returned, which saves a separate disk search for each
        // child when its attributes or size are asked for.
        child->SetFindData(entry);
        if (IsCancelled())
            return Result::Cancelled;
    } while (finder->FindNext());
    finder->Close();

    // Starts at the parent, because this node's own total already contains these bytes.
    if (VirtualNameSpace* parent = AsDiskNode(GetParent()))
        parent->AddSizeToAncestors(added);
    SetLoadedFlags(kinds);
    return Result::Success;
}

// SendMessage returns just after the receiver has handled the message, so the prompt and the
// answer can live on this stack. Without a window the answer stays at skipping this one folder.
ResultWord VirtualNameSpace::AskAccessDenied(const std::wstring& folder)
{
    AccessDeniedPrompt prompt;
    prompt.itemText = folder;
    RemoveBackslash(prompt.itemText);
    prompt.messageText = Base::LoadResourceText(IDS_ACCESS_DENIED_SKIP);
    std::int32_t answer = kSkipFolder;
    if (HWND window = MediatorPromptWindow())
        ::SendMessageW(window, kAccessDeniedMessage, reinterpret_cast<WPARAM>(&prompt),
                       reinterpret_cast<LPARAM>(&answer));
    // Skip all and cancel are remembered for later folders; a plain skip is not, so the next
    // folder without access asks again.
    if (answer == kSkipAllFolders || answer == kCancelLoad)
        accessDeniedAnswer.store(answer);
    return answer == kCancelLoad ? Result::Cancelled : Result::Success;
}

void VirtualNameSpace::ResetAccessDeniedAnswer()
{
    accessDeniedAnswer.store(kSkipFolder);
}

void VirtualNameSpace::SetFinderFactory(FinderFactory factory)
{
    finderFactory = factory;
}

// Compares the folder the link leads to with this node and its ancestors by identity, not by path.
// A link in C:\a\b that leads to C:\a is found when the walk reaches the node of C:\a; a link to a
// sibling folder is not a loop and is entered.
bool VirtualNameSpace::LeadsBackIntoItself(const std::wstring& folderPath) const
{
    const FolderIdentity target = ReadFolderIdentity(folderPath);
    // If the target cannot be opened there is nothing to compare, and the link is treated like an
    // ordinary folder.
    if (!target.known)
        return false;
    for (const BaseNameSpace* node = this; node; node = node->GetParent()) {
        const VirtualNameSpace* disk = AsDiskNode(node);
        // Virtual folders are passed over, as they stand for no folder on disk.
        if (disk && !disk->virtualFolder_ && disk->GetFolderIdentity() == target)
            return true;
    }
    return false;
}

const VirtualNameSpace::FolderIdentity& VirtualNameSpace::GetFolderIdentity() const
{
    // Read once per node, since each link found below asks for it again. A failed read is
    // remembered too and is not repeated.
    if (!identityRead_) {
        identity_ = ReadFolderIdentity(path_);
        identityRead_ = true;
    }
    return identity_;
}

// The volume serial number together with the file index names a folder whatever path leads to it.
// FILE_FLAG_BACKUP_SEMANTICS is needed because CreateFile opens directories just with it. On
// failure known is not set, and callers must check it before they compare.
VirtualNameSpace::FolderIdentity VirtualNameSpace::ReadFolderIdentity(const std::wstring& path)
{
    FolderIdentity identity;
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows the link, so the
    // identity is that of the folder the link leads to.
    Base::UniqueHandle folder(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information {};
    if (!folder || !::GetFileInformationByHandle(folder.get(), &information))
        return identity;
    identity.volume = information.dwVolumeSerialNumber;
    identity.index = (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.known = true;
    return identity;
}

const WIN32_FIND_DATAW& VirtualNameSpace::GetFindData() const
{
    if (cacheFlags_ & kFindDataRead)
        return findData_;
    // Set before the search, so a path that cannot be found is looked up once and not at each
    // call.
    cacheFlags_ |= kFindDataRead;
    if (virtualFolder_) {
        findData_ = WIN32_FIND_DATAW {};
        // A virtual folder gets made-up data that says directory, so code that tests the
        // attributes treats it like a real folder.
        findData_.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        return findData_;
    }
    // The search fills a local structure, so a failure leaves findData_ as it was.
    WIN32_FIND_DATAW found {};
    Base::UniqueFindHandle search(::FindFirstFileW(path_.c_str(), &found));
    if (search)
        findData_ = found;
    return findData_;
}

void VirtualNameSpace::SetFindData(const WIN32_FIND_DATAW& findData)
{
    findData_ = findData;
    cacheFlags_ |= kFindDataRead;
}

std::uint64_t VirtualNameSpace::GetFileSize() const
{
    return SizeOf(GetFindData());
}

std::wstring VirtualNameSpace::GetTypeName() const
{
    if (!(cacheFlags_ & kTypeNameCached)) {
        typeName_ = GetFileTypeName(path_.c_str(), IsFolder());
        cacheFlags_ |= kTypeNameCached;
    }
    return typeName_;
}

std::wstring VirtualNameSpace::GetSizeText() const
{
    if (!(cacheFlags_ & kSizeTextCached)) {
        // Folders keep an empty text. The flag is set for them as well, so they are not examined
        // again.
        sizeText_.clear();
        if (!IsFolder())
            FormatThousands(sizeText_, static_cast<std::int64_t>(GetFileSize()));
        cacheFlags_ |= kSizeTextCached;
    }
    return sizeText_;
}

int VirtualNameSpace::GetIconIndex() const
{
    if (!(cacheFlags_ & kIconCached)) {
        icon_ = GetFileIconIndex(path_.c_str(), IsFolder());
        cacheFlags_ |= kIconCached;
    }
    return icon_;
}

// Adds up the direct children, taking a child's accumulated total or, when that is 0, its own file
// size. A file of 300 bytes and a folder with a total of 700 give 1000. A sum of 0 falls back to
// this node's own total and then to its file size.
std::uint64_t VirtualNameSpace::GetSize() const
{
    std::uint64_t sum = 0;
    for (const BaseNameSpace* child : GetChildren()) {
        const VirtualNameSpace* node = AsDiskNode(child);
        if (!node)
            continue;
        sum += node->accumulatedSize_ ? node->accumulatedSize_ : node->GetFileSize();
    }
    if (sum != 0)
        return sum;
    return accumulatedSize_ ? accumulatedSize_ : GetFileSize();
}

// With recursive set, children are refreshed before their parent, so each folder adds up totals
// that are already new. Without it, just this node is recalculated from the totals its children
// hold.
void VirtualNameSpace::RefreshSize(bool recursive)
{
    if (recursive) {
        // Without this reset GetSize would return the old total of a node that has lost its
        // children; with it, a file falls back to the size in its find data.
        if (!HasChildren())
            accumulatedSize_ = 0;
        for (BaseNameSpace* child : GetChildren()) {
            if (VirtualNameSpace* node = AsDiskNode(child))
                node->RefreshSize(true);
        }
    }
    accumulatedSize_ = GetSize();
}

void VirtualNameSpace::AddSizeToAncestors(std::uint64_t size)
{
    // Includes the node it is called on and ends with the root at depth 0; nodes of another kind
    // on the way are passed over.
    for (BaseNameSpace* node = this; node; node = node->GetParent()) {
        if (VirtualNameSpace* disk = AsDiskNode(node))
            disk->accumulatedSize_ += size;
        if (node->GetDepth() == 0)
            break;
    }
}

// Works down the source recursively, while cancellation is checked on the node the method is
// called on. The copies get path, name and filter, and read their find data when it is needed. A
// failure part-way leaves the nodes added so far in the target.
ResultWord VirtualNameSpace::CopyChildren(VirtualNameSpace* target, const VirtualNameSpace* source)
{
    for (const BaseNameSpace* child : source->GetChildren()) {
        if (IsCancelled())
            return Result::Cancelled;
        const VirtualNameSpace* node = AsDiskNode(child);
        if (!node)
            continue;
        auto* copy = new VirtualNameSpace(target, node->path_, node->GetName(), node->virtualFolder_,
                                          node->filter_.get());
        const ResultWord added = AddChild(copy, target);
        if (!Base::IsSuccess(added)) {
            delete copy;
            return added;
        }
        const ResultWord copied = CopyChildren(copy, node);
        // Unlike the case above, copy already belongs to the tree here, so it is not deleted.
        if (!Base::IsSuccess(copied))
            return copied;
    }
    return Result::Success;
}

// Copies the sources and what is below them into the target. A source whose name is taken is
// renamed, not joined with the node that has the name. As in CopyChildren, a failure leaves
// earlier copies in place.
ResultWord VirtualNameSpace::MergeNodes(VirtualNameSpace* target, const std::vector<VirtualNameSpace*>& sources)
{
    // Names are looked up without regard to case: Windows would extract two
    // entries that differ only in case over each other.
    std::set<std::wstring, NoCaseLess> names;
    for (const BaseNameSpace* child : target->GetChildren()) {
        if (IsCancelled())
            return Result::Cancelled;
        names.insert(child->GetDisplayName());
    }
    for (const VirtualNameSpace* source : sources) {
        if (IsCancelled())
            return Result::Cancelled;
        auto* copy = new VirtualNameSpace(target, source->path_, source->GetName(), source->virtualFolder_,
                                          source->filter_.get());
        if (names.count(copy->GetName())) {
            copy->SetName(MakeUniqueChildName(*copy));
        }
        // Stored after a possible rename, so later sources are checked against the name really
        // used. Two sources both called a.txt thus clash even if the target had no such child
        // before.
        names.insert(copy->GetName());
        const ResultWord added = AddChild(copy, target);
        if (!Base::IsSuccess(added)) {
            delete copy;
            return added;
        }
        std::vector<VirtualNameSpace*> children;
        for (BaseNameSpace* child : source->GetChildren()) {
            if (VirtualNameSpace* node = AsDiskNode(child))
                children.push_back(node);
        }
        // The copy is still empty, so on the levels below names can clash just among the children
        // of the same source.
        const ResultWord merged = MergeNodes(copy, children);
        if (!Base::IsSuccess(merged))
            return merged;
    }
    return Result::Success;
}

// Works from the bottom up and returns 1 when this node ends up without children. If a holds just
// an empty folder b, b is removed first, the inner call returns 1, and a is removed as well. Just
// the nodes in the tree count, so folders must be loaded beforehand: one not yet read looks empty.
std::uint32_t VirtualNameSpace::RemoveEmptyFolders()
{
    for (size_t position = 0; position < GetChildren().size();) {
        VirtualNameSpace* child = AsDiskNode(GetChildren()[position]);
        if (child && (child->GetFindData().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            (!child->HasChildren() || child->RemoveEmptyFolders() == 1)) {
            // The next child moves into this position, so the index must not advance after a
            // removal.
            RemoveChildAt(position);
            continue;
        }
        ++position;
    }
    return HasChildren() ? 0 : 1;
}
