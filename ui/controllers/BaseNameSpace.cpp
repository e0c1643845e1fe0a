/*
 * Holds a tree of named nodes in which a node owns its children and deletes them in its
 * destructor. Load fills a node on demand through LoadChildren and records in two flags which
 * kinds are present, while Reload merges the children with those of a clone. Walks over the
 * children use cursors stored in the node, which are adjusted when a child is taken out or
 * inserted. A walk opened by BeginEnum must be closed by EndEnum, as the cursor list is emptied
 * only when the last open walk ends.
 */
#include "ui/controllers/BaseNameSpace.h"

#include "platform/PathParts.h"

#include <algorithm>
#include <cwchar>

using Base::ResultWord;
namespace Result = Base::Result;

BaseNameSpace::BaseNameSpace() = default;

BaseNameSpace::BaseNameSpace(BaseNameSpace* parent, const std::wstring& name)
    : name_(name), parent_(parent), depth_(parent ? parent->depth_ + 1 : 0)
{
}

// Children and cursors are not copied: a child has one owner, and two nodes holding the same
// pointers would delete it twice.
BaseNameSpace::BaseNameSpace(const BaseNameSpace& other)
    : name_(other.name_),
      displayText_(other.displayText_),
      parent_(other.parent_),
      depth_(other.depth_),
      foldersLoaded_(other.foldersLoaded_),
      filesLoaded_(other.filesLoaded_)
{
}

BaseNameSpace::~BaseNameSpace()
{
    for (BaseNameSpace* child : children_)
        delete child;
}

ResultWord BaseNameSpace::CanAddChild(BaseNameSpace*)
{
    return Result::Success;
}

ResultWord BaseNameSpace::LoadChildren(std::uint32_t kinds)
{
    SetLoadedFlags(kinds);
    return Result::Success;
}

// Folders come before files, then names go by code unit: "B" (0x42) before "a" (0x61), and "a"
// before "ab". The result 0 means the same kind and exactly the same name, which is how Reload
// pairs old and new children.
int BaseNameSpace::CompareNodes(const BaseNameSpace* a, const BaseNameSpace* b) const
{
    const bool aFolder = a->IsFolder();
    if (aFolder != b->IsFolder())
        return aFolder ? -1 : 1;
    // Code units as unsigned values: no locale and no case folding, so the
    // order never changes with the user's language.
    const std::wstring& x = a->name_;
    const std::wstring& y = b->name_;
    const size_t common = std::min(x.size(), y.size());
    for (size_t i = 0; i < common; ++i) {
        const auto cx = static_cast<std::uint16_t>(x[i]);
        const auto cy = static_cast<std::uint16_t>(y[i]);
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    if (x.size() == y.size())
        return 0;
    return x.size() < y.size() ? -1 : 1;
}

std::wstring BaseNameSpace::GetDisplayName() const
{
    displayText_ = MakeDisplayName();
    return displayText_;
}

std::vector<AddSourceNode*> BaseNameSpace::GetSourceChildren() const
{
    return std::vector<AddSourceNode*>(children_.begin(), children_.end());
}

// Builds the path from the root down. An empty root name adds nothing, not even a backslash, so
// "deep" in "docs" gives "docs\deep".
std::wstring BaseNameSpace::GetPath() const
{
    std::wstring path = parent_ ? parent_->GetPath() : std::wstring();
    if (!path.empty())
        path += L'\\';
    path += name_;
    return path;
}

std::wstring BaseNameSpace::GetPathBelowRoot() const
{
    return parent_ ? GetPath() : std::wstring();
}

BaseNameSpace* BaseNameSpace::GetRoot()
{
    BaseNameSpace* node = this;
    while (node->parent_)
        node = node->parent_;
    return node;
}

// The parent owns the child only after success; on failure the caller still has to delete it. The
// child goes to the end of the list, so callers that need order sort afterwards.
ResultWord BaseNameSpace::AddChild(BaseNameSpace* child, BaseNameSpace* parent)
{
    if (!child || !parent)
        return Result::BadArgument;
    const ResultWord allowed = parent->CanAddChild(child);
    if (!Base::IsSuccess(allowed))
        return allowed;
    if (!parent->IsFolder())
        return Result::NotAllowed;
    child->parent_ = parent;
    parent->children_.push_back(child);
    return Result::Success;
}

void BaseNameSpace::DeleteFromParent()
{
    if (parent_) {
        const size_t position = parent_->FindChildPosition(this);
        if (position < parent_->children_.size()) {
            parent_->RemoveChildAt(position);
            // This node is already deleted here, so no member may be touched any more.
            return;
        }
    }
    delete this;
}

// Hands the child over without deleting it, so the caller becomes its owner. The position must be
// valid, as it is not checked.
BaseNameSpace* BaseNameSpace::TakeChildAt(size_t position)
{
    BaseNameSpace* child = children_[position];
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(position));
    // A cursor on the removed child now stands on the one that followed it,
    // which took its position; cursors further on keep their child.
    for (Cursor& cursor : cursors_) {
        // A cursor holds the position it looks at next. After child 2 was handed out it stands at
        // 3; taking child 2 out moves it back to 2, where the former child 3 now is, so none is
        // skipped.
        if (cursor.position > position)
            --cursor.position;
    }
    return child;
}

bool BaseNameSpace::ReleaseChild(BaseNameSpace* child)
{
    const size_t position = FindChildPosition(child);
    if (position >= children_.size())
        return false;
    TakeChildAt(position);
    return true;
}

void BaseNameSpace::InsertChild(size_t position, BaseNameSpace* child)
{
    if (!child)
        return;
    position = std::min(position, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position), child);
    child->parent_ = this;
    // Cursors keep their child: those at or after the new one move on with it.
    for (Cursor& cursor : cursors_) {
        if (cursor.position >= position)
            ++cursor.position;
    }
}

void BaseNameSpace::RemoveChildAt(size_t position)
{
    if (!IsFolder() || position >= children_.size())
        return;
    delete TakeChildAt(position);
}

// Deleting a folder takes its whole subtree along, so recursive matters only for kFiles, where the
// folders stay and lose their files. The cleared flags let a later Load fetch the children again.
// Open walks on this node are dropped.
void BaseNameSpace::RemoveChildren(std::uint32_t kinds, bool recursive)
{
    if (kinds == kAllKinds) {
        std::vector<BaseNameSpace*> doomed;
        doomed.swap(children_);
        for (BaseNameSpace* child : doomed)
            delete child;
        ClearLoadedFlags(kAllKinds);
    } else if (kinds == kFolders || kinds == kFiles) {
        for (size_t position = 0; position < children_.size();) {
            BaseNameSpace* child = children_[position];
            if (MatchesKinds(child, kinds)) {
                RemoveChildAt(position);
                // The next child has moved into this position, so it must not advance.
                continue;
            }
            if (kinds == kFiles && recursive)
                child->RemoveChildren(kFiles, true);
            ++position;
        }
        ClearLoadedFlags(kinds);
    }
    ForgetCursors();
}

// Ignores letter case, unlike CompareNodes; of two children "A" and "a" the first in the list is
// returned.
BaseNameSpace* BaseNameSpace::FindChild(const std::wstring& name) const
{
    for (BaseNameSpace* child : children_) {
        if (_wcsicmp(child->name_.c_str(), name.c_str()) == 0)
            return child;
    }
    return nullptr;
}

// Returns the number of children when the node is not found, so callers compare the result with
// children_.size().
size_t BaseNameSpace::FindChildPosition(const BaseNameSpace* child) const
{
    const auto found = std::find(children_.begin(), children_.end(), child);
    return static_cast<size_t>(found - children_.begin());
}

std::uint32_t BaseNameSpace::CountChildren(std::uint32_t kinds) const
{
    if (!IsFolder())
        return 0;
    if (kinds == kAllKinds)
        return static_cast<std::uint32_t>(children_.size());
    std::uint32_t count = 0;
    for (const BaseNameSpace* child : children_) {
        if (MatchesKinds(child, kinds))
            ++count;
    }
    return count;
}

// A child without children counts as one leaf, even if it is an empty or not yet loaded folder. A
// file, an empty folder and a folder of two files give 1 + 1 + 2 = 4.
std::uint32_t BaseNameSpace::CountLeaves() const
{
    std::uint32_t count = 0;
    for (const BaseNameSpace* child : children_)
        count += child->children_.empty() ? 1 : child->CountLeaves();
    return count;
}

ResultWord BaseNameSpace::Load(std::uint32_t kinds, bool recursive)
{
    if (!IsFolder())
        return Result::NotAllowed;
    if (kinds == 0)
        return Result::BadArgument;
    // Kinds already loaded are left out. If the folders are there and the files are not, asking
    // for both calls LoadChildren with kFiles only, so no folder is added twice.
    std::uint32_t remaining = kinds;
    if (foldersLoaded_)
        remaining &= ~kFolders;
    if (filesLoaded_)
        remaining &= ~kFiles;
    ResultWord result = 0;
    if (remaining != 0) {
        result = LoadChildren(remaining);
        if (!Base::IsSuccess(result))
            return result;
    }
    if (recursive) {
        std::uint32_t index = 0;
        BaseNameSpace* child = nullptr;
        ResultWord step = BeginEnum(kFolders, &index, &child);
        while (step == Result::Success) {
            // The child gets the full kinds, as it has flags of its own. Only the two results
            // tested below stop the walk; after another failure the next folder is still loaded.
            result = child->Load(kinds, true);
            if (result == Result::SuccessUsedUp || result == Result::Cancelled)
                break;
            step = NextChild(index, &child);
        }
        if (step != kNoChildren)
            EndEnum(index);
    }
    SortChildren();
    return result;
}

ResultWord BaseNameSpace::Reload(bool recursive)
{
    if (!IsFolder())
        return Result::NotAllowed;
    std::uint32_t kinds = 0;
    if (foldersLoaded_)
        kinds |= kFolders;
    if (filesLoaded_)
        kinds |= kFiles;
    BaseNameSpace* fresh = Clone();
    ResultWord result = fresh->Load(kinds, false);
    if (!Base::IsSuccess(result)) {
        delete fresh;
        return result;
    }

    SortChildren();
    fresh->SortChildren();
    std::vector<BaseNameSpace*> added;
    std::vector<BaseNameSpace*> vanished;
    size_t oldAt = 0;
    size_t newAt = 0;
    // Both lists are sorted, so one pass finds the differences. With old a, c and new b, c: a is
    // smaller and goes to vanished, b is smaller than c and goes to added, then c meets c and the
    // old node stays with its subtree.
    while (oldAt < children_.size() && newAt < fresh->children_.size()) {
        const int order = CompareNodes(children_[oldAt], fresh->children_[newAt]);
        if (order == 0) {
            ++oldAt;
            ++newAt;
        } else if (order < 0) {
            vanished.push_back(children_[oldAt++]);
        } else {
            // Taking the node out shortens the clone's list, so newAt already stands on the next
            // one. It also keeps the node alive when the clone is deleted.
            added.push_back(fresh->TakeChildAt(newAt));
        }
    }
    while (newAt < fresh->children_.size())
        added.push_back(fresh->TakeChildAt(newAt));
    while (oldAt < children_.size())
        vanished.push_back(children_[oldAt++]);

    for (BaseNameSpace* node : added) {
        if (!Base::IsSuccess(AddChild(node, this)))
            delete node;
    }
    for (BaseNameSpace* node : vanished) {
        const size_t position = FindChildPosition(node);
        if (position < children_.size())
            RemoveChildAt(position);
        else
            delete node;
    }
    delete fresh;

    if (recursive) {
        std::uint32_t index = 0;
        BaseNameSpace* child = nullptr;
        ResultWord step = BeginEnum(kFolders, &index, &child);
        if (step == kNoChildren) {
            result = kNoChildren;
        } else {
            result = Result::SuccessUsedUp;
            while (step == Result::Success) {
                const ResultWord childResult = child->Reload(true);
                // A subfolder that is empty or was never loaded has nothing
                // to refresh; only a real failure (a cancel) ends the walk,
                // else the folders after an empty one would stay stale.
                if (!Base::IsSuccess(childResult) && childResult != kNoChildren &&
                    childResult != Result::BadArgument) {
                    result = childResult;
                    break;
                }
                step = NextChild(index, &child);
            }
            EndEnum(index);
        }
    }
    SortChildren();
    return result;
}

// Walks depth first and stops at the first path that is too long, which is left in path for the
// caller. A path of exactly kMaxPathLength characters passes.
std::uint32_t BaseNameSpace::CheckPathLength(std::wstring& path) const
{
    path = GetPath();
    if (path.size() > kMaxPathLength)
        return 0;
    for (const BaseNameSpace* child : children_) {
        if (child->CheckPathLength(path) == 0)
            return 0;
    }
    return 1;
}

// Success and SuccessUsedUp both mean that a cursor was opened, even if no child matched, and
// EndEnum must follow. The other results open none.
ResultWord BaseNameSpace::BeginEnum(std::uint32_t kinds, std::uint32_t* index, BaseNameSpace** child)
{
    if (!IsFolder())
        return Result::NotAllowed;
    if (!index)
        return Result::BadArgument;
    if (children_.empty())
        return kNoChildren;
    *index = static_cast<std::uint32_t>(cursors_.size());
    cursors_.push_back(Cursor {0, kinds});
    ++activeEnumerations_;
    return NextChild(*index, child);
}

// At the end of the list it returns SuccessUsedUp and leaves *child unchanged. With a null child
// the cursor just moves on.
ResultWord BaseNameSpace::NextChild(std::uint32_t index, BaseNameSpace** child)
{
    if (!IsFolder())
        return Result::NotAllowed;
    if (index >= cursors_.size())
        return Result::BadArgument;
    Cursor& cursor = cursors_[index];
    while (cursor.position < children_.size() && !MatchesKinds(children_[cursor.position], cursor.kinds))
        ++cursor.position;
    if (cursor.position >= children_.size())
        return Result::SuccessUsedUp;
    if (child)
        *child = children_[cursor.position];
    ++cursor.position;
    return Result::Success;
}

void BaseNameSpace::EndEnum(std::uint32_t index)
{
    if (!IsFolder() || index >= cursors_.size() || activeEnumerations_ <= 0)
        return;
    // An index is a place in the cursor list. With walks 0 and 1 open, erasing cursor 0 would
    // shift the other walk's cursor, so all stay until the last walk ends.
    if (--activeEnumerations_ == 0)
        cursors_.clear();  // keeps its storage for the next walk
}

// Cursors hold positions and are not adjusted here, so Load and Reload sort outside their own
// walks.
void BaseNameSpace::SortChildren()
{
    const auto before = [this](const BaseNameSpace* x, const BaseNameSpace* y) { return CompareNodes(x, y) < 0; };
    // Children mostly come in order already (an archive's names as stored):
    // one pass finds that out and spares the sort.
    if (!std::is_sorted(children_.begin(), children_.end(), before))
        std::stable_sort(children_.begin(), children_.end(), before);
}

void BaseNameSpace::SetLoadedFlags(std::uint32_t kinds)
{
    if (kinds & kFolders)
        foldersLoaded_ = 1;
    if (kinds & kFiles)
        filesLoaded_ = 1;
}

void BaseNameSpace::AssignBase(const BaseNameSpace& other)
{
    name_ = other.name_;
    displayText_ = other.displayText_;
    parent_ = other.parent_;
    depth_ = other.depth_;
    foldersLoaded_ = other.foldersLoaded_;
    filesLoaded_ = other.filesLoaded_;
}

void BaseNameSpace::ClearLoadedFlags(std::uint32_t kinds)
{
    if (kinds & kFolders)
        foldersLoaded_ = 0;
    if (kinds & kFiles)
        filesLoaded_ = 0;
}

bool BaseNameSpace::MatchesKinds(const BaseNameSpace* child, std::uint32_t kinds) const
{
    if (kinds == kAllKinds)
        return true;
    return child->IsFolder() ? (kinds & kFolders) != 0 : (kinds & kFiles) != 0;
}

// An index handed out earlier is now out of range: NextChild answers BadArgument and EndEnum does
// nothing, until a new walk gets the same number.
void BaseNameSpace::ForgetCursors()
{
    cursors_.clear();
    activeEnumerations_ = 0;
}

// If a sibling already has "a.txt" in whatever letter case, the next tries are "a (2).txt", "a
// (3).txt" and so on; the loop ends because the siblings are finite. The node itself is skipped,
// else its own name would count as taken.
std::wstring MakeUniqueChildName(const BaseNameSpace& node)
{
    const BaseNameSpace* parent = node.GetParent();
    const std::wstring name = node.GetName();
    if (!parent)
        return name;
    const auto taken = [&](const std::wstring& candidate) {
        for (const BaseNameSpace* sibling : parent->GetChildren()) {
            if (sibling != &node && _wcsicmp(sibling->GetName().c_str(), candidate.c_str()) == 0)
                return true;
        }
        return false;
    };
    if (!taken(name))
        return name;
    const std::wstring folder = GetDirectoryPart(name.c_str());
    const std::wstring extension = GetExtension(name.c_str());
    // The title still starts with the folder part after RemoveExtension, so it is cut off here and
    // put back in front of each candidate.
    const std::wstring title = RemoveExtension(name.c_str()).substr(folder.size());
    std::wstring candidate;
    for (unsigned number = 2;; ++number) {
        candidate = folder + title + L" (" + std::to_wstring(number) + L")" + extension;
        if (!taken(candidate))
            return candidate;
    }
}
