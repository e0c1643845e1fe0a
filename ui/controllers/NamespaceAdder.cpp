#include "ui/controllers/NamespaceAdder.h"

#include "commands/CommandEnvironment.h"
#include "commands/WorkerPrompts.h"
#include "platform/FileNames.h"
#include "platform/MessageFormatter.h"
#include "platform/PathParts.h"
#include "platform/PathString.h"
#include "platform/PathTokenizer.h"
#include "platform/ResourceText.h"
#include "resources/StringIds.h"

#include <cwchar>
#include <memory>
#include <vector>

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// Operation 1 without any path.
constexpr ResultWord kNothingToAdd = 4096;

std::uint64_t Ticks(const FILETIME& time)
{
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

VirtualNameSpace* AsDisk(BaseNameSpace* node)
{
    return dynamic_cast<VirtualNameSpace*>(node);
}

// The nodes a job made, loaded or merged keep the job as the source of their
// cancel question, and their children inherit it. The job object goes when
// the job ends, while the nodes stay in the tree for the next operation.
void ForgetCancelSource(BaseNameSpace* node, const NameSpaceCancelSource* source)
{
    if (VirtualNameSpace* disk = AsDisk(node); disk && disk->GetCancelSource() == source)
        disk->SetCancelSource(nullptr);
    for (BaseNameSpace* child : node->GetChildren())
        ForgetCancelSource(child, source);
}

// The part of the tree a job may change, copied before it starts: the target
// with everything below it, or the whole tree when the job places paths under
// their parent folders from the root down. The nodes on the way from the top
// of the copy down to the target stay the same objects when the copy is put
// back: the dialog shows the target and lists its ancestors.
struct SavedTree {
    std::unique_ptr<VirtualNameSpace> copy;
    std::vector<VirtualNameSpace*> way;   // the top of the copy ... the target
    std::vector<size_t> positions;        // positions[i]: way[i + 1] among the children of way[i]
};

SavedTree SaveTree(VirtualNameSpace* target, bool fromRoot)
{
    SavedTree saved;
    saved.way.push_back(target);
    if (fromRoot) {
        for (BaseNameSpace* node = target->GetParent(); node; node = node->GetParent()) {
            VirtualNameSpace* disk = AsDisk(node);
            if (!disk)
                break;
            saved.way.insert(saved.way.begin(), disk);
        }
    }
    for (size_t i = 0; i + 1 < saved.way.size(); ++i)
        saved.positions.push_back(saved.way[i]->FindChildPosition(saved.way[i + 1]));
    saved.copy = std::make_unique<VirtualNameSpace>(*saved.way.front());
    return saved;
}

// Makes `node` what `copy` is; below the target's ancestors only copies come
// back, the ancestors themselves and the target stay.
void PutBack(VirtualNameSpace* node, const VirtualNameSpace& copy, const SavedTree& saved, size_t level)
{
    if (level + 1 >= saved.way.size()) {
        node->Assign(copy);
        return;
    }
    VirtualNameSpace* kept = saved.way[level + 1];
    const size_t position = saved.positions[level];
    const VirtualNameSpace* keptCopy =
        position < copy.GetChildren().size() ? AsDisk(copy.GetChildren()[position]) : nullptr;
    if (!keptCopy || !node->ReleaseChild(kept)) {
        node->Assign(copy);
        return;
    }
    node->Assign(copy);
    // The copy of the kept node makes way for the node itself.
    if (position < node->GetChildren().size()) {
        BaseNameSpace* standIn = node->GetChildren()[position];
        node->ReleaseChild(standIn);
        delete standIn;
    }
    PutBack(kept, *keptCopy, saved, level + 1);
    // Also puts right the parent that the assignment below took from the copy.
    node->InsertChild(position, kept);
}

HWND PromptWindow()
{
    CommandEnvironment* environment = CommandEnvironment::Get();
    return environment ? environment->GetWorkerPrompts().GetMessageWindow() : nullptr;
}

UINT DriveNameId(const std::wstring& root)
{
    switch (::GetDriveTypeW(root.c_str())) {
    case DRIVE_REMOVABLE: return IDS_DRIVE_REMOVABLE;
    case DRIVE_REMOTE: return IDS_DRIVE_NETWORK;
    case DRIVE_CDROM: return IDS_DRIVE_OPTICAL;
    case DRIVE_RAMDISK: return IDS_DRIVE_RAM;
    default: return IDS_DRIVE_FIXED;
    }
}

std::wstring WithoutBackslash(std::wstring path)
{
    while (path.size() > 1 && path.back() == L'\\')
        path.pop_back();
    return path;
}

} // namespace

bool NamespaceAdder::NoCaseLess::operator()(const std::wstring& a, const std::wstring& b) const
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE)
        == CSTR_LESS_THAN;
}

NamespaceAdder::NamespaceAdder()
{
    VirtualNameSpace::ResetAccessDeniedAnswer();
}

NamespaceAdder::~NamespaceAdder()
{
    EndThread();
}

void NamespaceAdder::SetRequest(const void* request)
{
    if (request)
        request_ = *static_cast<const NamespaceAdderRequest*>(request);
}

void NamespaceAdder::Stop()
{
    DeleteFileFilterOptions(request_.filter);
    request_.filter = nullptr;
}

std::uint32_t NamespaceAdder::Run()
{
    folderQuery_ = FolderConflictQuery();
    fileQuery_ = FileConflictQuery();
    failingPath_.clear();
    seenNames_.clear();
    VirtualNameSpace* target = AsDisk(request_.target);
    if (target) {
        for (const BaseNameSpace* child : target->GetChildren())
            seenNames_.insert(child->GetDisplayName());
        target->SetCancelSource(this);
    }

    ResultWord result = Result::Cancelled;
    if (!target)
        result = Result::BadArgument;
    else if (request_.operation == NamespaceAdderRequest::kAddPaths)
        result = AddPaths();
    else if (request_.operation == NamespaceAdderRequest::kMoveNodes)
        result = MoveNodes();
    else if (request_.operation == NamespaceAdderRequest::kCopyNodes)
        result = CopyNodes();
    else
        result = 0;
    if (IsStopRequested())
        result = Result::Cancelled;

    if (request_.errorText)
        *request_.errorText = failingPath_;
    // The job may have made nodes anywhere from the root down (upper paths).
    if (target)
        ForgetCancelSource(target->GetRoot(), this);
    result_ = result;
    request_.window.Post(JobMessage::JobFinished, result, 0);
    return result;
}

VirtualNameSpace* NamespaceAdder::NewDiskNode(BaseNameSpace* parent, const std::wstring& path,
                                              std::uint32_t virtualFolder)
{
    auto* node = new VirtualNameSpace(parent, path, virtualFolder, request_.filter);
    node->SetCancelSource(this);
    return node;
}

void NamespaceAdder::Discard(VirtualNameSpace* node)
{
    if (!node)
        return;
    BaseNameSpace* parent = node->GetParent();
    if (parent && parent->FindChildPosition(node) < parent->GetChildren().size())
        node->DeleteFromParent();
    else
        delete node;
}

std::wstring NamespaceAdder::MakeUniqueName(BaseNameSpace* folder, const std::wstring& name)
{
    if (!folder || !folder->FindChild(name))
        return name;
    const std::size_t slash = name.rfind(L'\\');
    const std::wstring folderPart = slash == std::wstring::npos ? std::wstring() : name.substr(0, slash + 1);
    const std::wstring title = Base::PathTitle(name);
    const std::wstring extension = Base::PathExtension(name);
    for (int counter = 2;; ++counter) {
        wchar_t number[16];
        std::swprintf(number, 16, L" (%d)", counter);
        const std::wstring candidate = folderPart + title + number + extension;
        if (!folder->FindChild(candidate))
            return candidate;
    }
}

ResultWord NamespaceAdder::AskFile(FileConflictQuery& query)
{
    query.outcome = Result::Cancelled;
    if (HWND window = PromptWindow())
        ::SendMessageW(window, JobMessage::FileConflict, reinterpret_cast<WPARAM>(&query), kFileConflictTag);
    return query.outcome;
}

void NamespaceAdder::AskFolder()
{
    if (HWND window = PromptWindow())
        ::SendMessageW(window, JobMessage::FolderConflict, reinterpret_cast<WPARAM>(&folderQuery_), 0);
}

ResultWord NamespaceAdder::AddNode(BaseNameSpace* folder, VirtualNameSpace* node, bool contentsOnly)
{
    lastMerged_ = false;
    if (!folder || !node)
        return Result::BadArgument;
    const std::wstring& diskPath = node->GetDiskPath();
    if (!node->IsVirtualFolder() && (diskPath.empty() || !PathExists(diskPath.c_str())))
        return Result::PathNotFound;
    if (IsDriveRootPath(diskPath.c_str())) {
        std::wstring root = diskPath;
        if (root.back() != L'\\')
            root += L'\\';
        node->SetName(FormatMessageArgs(Base::LoadResourceText(DriveNameId(root)).c_str(), root.c_str()));
    }

    // The names seen in the target spare it the search; a folder above it,
    // where upper paths place their nodes, is searched each time.
    const bool inTarget = folder == request_.target;
    BaseNameSpace* existing = nullptr;
    if (folder->IsFolder() && folder->HasChildren() && (!inTarget || seenNames_.count(node->GetName()) != 0))
        existing = folder->FindChild(node->GetName());
    if (existing) {
        if (request_.operation == NamespaceAdderRequest::kCopyNodes) {
            node->SetName(MakeUniqueName(folder, node->GetName()));
            existing = nullptr;
        } else if (existing->IsFolder()) {
            if (folderQuery_.answer != FolderConflictQuery::kMergeAll) {
                folderQuery_.answer = FolderConflictQuery::kSkip;
                folderQuery_.existingPath = existing->GetPathBelowRoot();
                AskFolder();
                if (folderQuery_.answer == FolderConflictQuery::kCancel)
                    return Result::Cancelled;
                if (folderQuery_.answer != FolderConflictQuery::kMerge
                    && folderQuery_.answer != FolderConflictQuery::kMergeAll)
                    return Result::Skip;
            }
        } else {
            if (!fileQuery_.applyToAll) {
                const VirtualNameSpace* old = AsDisk(existing);
                fileQuery_.existingName = existing->GetName();
                fileQuery_.existingTime = old ? Ticks(old->GetFindData().ftLastWriteTime) : 0;
                fileQuery_.existingSize = old ? old->GetFileSize() : 0;
                fileQuery_.newPath = diskPath;
                fileQuery_.newTime = Ticks(node->GetFindData().ftLastWriteTime);
                fileQuery_.newSize = node->GetFileSize();
                fileQuery_.suggestedName = MakeUniqueName(folder, node->GetName());
                // The wait dialog once it shows; before, the question has no owner.
                fileQuery_.owner = request_.window.Get();
                if (!Base::IsSuccess(AskFile(fileQuery_)))
                    return Result::Cancelled;
            }
            const VirtualNameSpace* old = AsDisk(existing);
            const std::uint64_t oldTime = old ? Ticks(old->GetFindData().ftLastWriteTime) : 0;
            const std::uint64_t newTime = Ticks(node->GetFindData().ftLastWriteTime);
            switch (fileQuery_.decision) {
            case FileConflictQuery::kSkip:
                return Result::Skip;
            case FileConflictQuery::kReplace:
                if (fileQuery_.timeRule == FileConflictQuery::kWhenNewer && !(newTime > oldTime))
                    return Result::Skip;
                if (fileQuery_.timeRule == FileConflictQuery::kWhenOlder && !(newTime < oldTime))
                    return Result::Skip;
                if (VirtualNameSpace* gone = AsDisk(existing))
                    gone->AddSizeToAncestors(0 - gone->GetFileSize());
                existing->DeleteFromParent();
                break;
            default:
                node->SetName(MakeUniqueName(folder, node->GetName()));
                break;
            }
            existing = nullptr;
        }
    }
    if (inTarget)
        seenNames_.insert(node->GetName());

    VirtualNameSpace* into = AsDisk(existing ? existing : folder);
    if (existing || contentsOnly) {
        if (!into)
            return Result::BadArgument;
        // A folder above the target has no cancel source of its own.
        into->SetCancelSource(this);
        // A disk node of this job is read into a stand-in of its own, below
        // a root of its own: the load must not count its sizes into the
        // folders it is merged with, which get them once, below. A node
        // copied inside the tree has its children already.
        VirtualNameSpace holder;
        std::unique_ptr<VirtualNameSpace> reader;
        const VirtualNameSpace* source = node;
        if (request_.operation == NamespaceAdderRequest::kAddPaths) {
            reader = std::make_unique<VirtualNameSpace>(&holder, node->GetDiskPath(), node->GetName(),
                                                        node->IsVirtualFolder() ? 1u : 0u, request_.filter);
            reader->SetCancelSource(this);
            const ResultWord loaded = reader->Load(BaseNameSpace::kAllKinds, true);
            if (!Base::IsSuccess(loaded))
                return loaded;
            source = reader.get();
        }
        ResultWord copied;
        if (existing) {
            std::vector<VirtualNameSpace*> children;
            for (BaseNameSpace* child : source->GetChildren())
                if (VirtualNameSpace* disk = AsDisk(child))
                    children.push_back(disk);
            copied = into->MergeNodes(into, children);
        } else {
            copied = into->CopyChildren(into, source);
        }
        if (!Base::IsSuccess(copied))
            return copied;
        into->AddSizeToAncestors(source->GetAccumulatedSize());
        lastMerged_ = existing != nullptr;
        return Result::Skip;
    }

    const ResultWord added = BaseNameSpace::AddChild(node, folder);
    if (Base::IsSuccess(added)) {
        // Adding took the folder's cancel source, which a folder above the
        // target does not have: the node's load must stop with the job too.
        node->SetCancelSource(this);
        if (into)
            into->AddSizeToAncestors(node->IsFolder() ? node->GetAccumulatedSize() : node->GetFileSize());
    }
    return added;
}

ResultWord NamespaceAdder::LoadAddedNode(VirtualNameSpace* node)
{
    if (!node->IsFolder())
        return Result::Success;
    ResultWord loaded;
    if (request_.includeSubfolders) {
        loaded = node->Load(BaseNameSpace::kAllKinds, true);
    } else {
        loaded = node->Load(BaseNameSpace::kFiles, false);
        node->MarkLoaded(BaseNameSpace::kFolders);
    }
    if (!Base::IsSuccess(loaded))
        failingPath_ = node->GetDiskPath();
    return loaded;
}

ResultWord NamespaceAdder::CheckPathLengths(const BaseNameSpace* added)
{
    // Only the added node brings new paths: the rest of the tree passed this
    // check when it came, and walking all of it again after every path of a
    // large drop would make the drop quadratic.
    std::wstring path;
    if (!added || added->CheckPathLength(path) != 0)
        return Result::Success;
    failingPath_ = path;
    return Result::PathNotFound;
}

ResultWord NamespaceAdder::AddPaths()
{
    VirtualNameSpace* target = AsDisk(request_.target);
    if (request_.paths.empty())
        return kNothingToAdd;
    const SavedTree saved = SaveTree(target, request_.includeUpperPaths != 0);

    ResultWord result = Result::Success;
    for (const std::wstring& path : request_.paths) {
        PathTokenizer components(path.c_str());
        const int count = static_cast<int>(components.GetComponentCount());
        VirtualNameSpace* node = nullptr;
        if (!request_.includeUpperPaths || count < 2) {
            node = NewDiskNode(target, path, 0);
            result = AddNode(target, node, request_.contentsOnly != 0);
        } else {
            BaseNameSpace* current = target->GetRoot();
            for (int j = 1; j < count; ++j) {
                const bool last = j == count - 1;
                const std::wstring& name = components.GetComponents()[static_cast<std::size_t>(j)];
                if (!last) {
                    if (BaseNameSpace* child = current->FindChild(name)) {
                        current = child;
                        continue;
                    }
                }
                node = NewDiskNode(current, WithoutBackslash(components.GetPath(j)), last ? 0 : 1);
                result = AddNode(current, node, last && request_.contentsOnly != 0);
                if (!last && !Base::IsSuccess(result))
                    break;
                if (!last && result == Result::Skip) {
                    Discard(node);
                    node = nullptr;
                    break;
                }
                current = node;
            }
        }
        if (Base::IsSuccess(result) && result != Result::Skip)
            result = CheckPathLengths(node);
        if (result == Result::Skip) {
            Discard(node);
            result = Result::Success;
            continue;
        }
        if (!Base::IsSuccess(result)) {
            if (failingPath_.empty() && node)
                failingPath_ = node->GetDiskPath();
            Discard(node);
            break;
        }
        result = LoadAddedNode(node);
        if (Base::IsSuccess(result))
            result = CheckPathLengths(node);
        if (!Base::IsSuccess(result))
            break;
        if (request_.filter)
            node->RemoveEmptyFolders();
    }
    // A job stopped after its last path is cancelled all the same.
    if (IsStopRequested())
        result = Result::Cancelled;
    if (!Base::IsSuccess(result)) {
        // A stopped job's source would refuse every copy put back.
        ForgetCancelSource(saved.way.front(), this);
        PutBack(saved.way.front(), *saved.copy, saved, 0);
    }
    return result;
}

ResultWord NamespaceAdder::AddCopyOf(VirtualNameSpace* original, bool& merged)
{
    auto* copy = new VirtualNameSpace(*original);
    copy->SetCancelSource(this);
    ResultWord result = AddNode(request_.target, copy, false);
    merged = lastMerged_;
    if (Base::IsSuccess(result) && result != Result::Skip)
        result = CheckPathLengths(copy);
    if (!Base::IsSuccess(result) && failingPath_.empty())
        failingPath_ = copy->GetDiskPath();
    if (!Base::IsSuccess(result) || result == Result::Skip)
        Discard(copy);
    return result;
}

ResultWord NamespaceAdder::CopyNodes()
{
    if (request_.nodes.empty())
        return Result::Cancelled;
    ResultWord result = Result::Success;
    for (BaseNameSpace* source : request_.nodes) {
        VirtualNameSpace* original = AsDisk(source);
        if (!original)
            continue;
        bool merged = false;
        result = AddCopyOf(original, merged);
        if (!Base::IsSuccess(result))
            break;
    }
    return result;
}

ResultWord NamespaceAdder::MoveNodes()
{
    if (request_.nodes.empty())
        return Result::Cancelled;
    ResultWord result = Result::Success;
    for (BaseNameSpace* source : request_.nodes) {
        VirtualNameSpace* original = AsDisk(source);
        if (!original)
            continue;
        bool merged = false;
        result = AddCopyOf(original, merged);
        if (!Base::IsSuccess(result))
            break;
        if (result == Result::Skip) {
            // Only what arrived leaves its old place: a node the user skipped
            // stays, whatever an earlier folder question said.
            if (merged)
                original->DeleteFromParent();
            continue;
        }
        const BaseNameSpace* parent = original->GetParent();
        const std::wstring parentName = parent ? parent->GetName() : std::wstring();
        const std::wstring ownName = original->GetName();
        if (original->IsFolder() && parent && ownName == parentName) {
            if (folderQuery_.answer == FolderConflictQuery::kMerge
                || folderQuery_.answer == FolderConflictQuery::kMergeAll)
                break;
            continue;
        }
        original->DeleteFromParent();
    }
    return result;
}
