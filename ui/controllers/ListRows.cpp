/*
 * Turns tree nodes, archive entries and rows still loading into list rows, and builds, filters and
 * sorts the sets that hold them. A row computes a cell's text or its icon on the first request and
 * keeps it, so a large list pays only for what is shown or compared. Some entry columns consult
 * the archive shown at that moment, and the cached text keeps that answer. A set owns its rows:
 * every build frees the previous ones first, which leaves older row pointers dangling. Sorting
 * compares by row kind and gives each row one key for one column, dropped again once the order is
 * settled.
 */
#include "ui/controllers/ListRows.h"

#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "commands/ArchiveDevice.h"
#include "commands/ArchiveManager.h"
#include "common/Device.h"
#include "common/DeviceItemInfo.h"
#include "engine/WorkSpace.h"
#include "platform/DisplayText.h"
#include "platform/PathString.h"
#include "platform/ShellServices.h"
#include "resources/StringIds.h"
#include "ui/controllers/BaseNameSpace.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/EntryFilters.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <map>
#include <memory>

using Common::Helper::FileInfo;

namespace {

const std::wstring& EmptyText()
{
    // Static because MektoListItem::GetText returns a reference, which needs a string that
    // outlives the call.
    static const std::wstring empty;
    return empty;
}

std::wstring GroupedSize(std::int64_t size)
{
    std::wstring text;
    FormatThousands(text, size);
    return text;
}

bool IsSolidArchive()
{
    srnd::WorkSpace* space = ShownWorkSpace();
    return space && space->GetArchiveInfo().IsSolid() != 0;
}

// Names of the shown archive's volumes for column 6. The list paints while
// a job may read the archive through the shown device (an extraction of a
// split set), and that device's open items and name formatter are the job's.
// The list opens volumes through a device of its own over the same archive
// path and the format's volume-name template, as the thumbnail cache reads
// through its own; this device never asks for a missing volume, so no prompt
// comes up in the middle of a paint. Only the UI thread paints.
class VolumeNames {
public:
    // The name the device reports for the volume, after its last "\"; empty
    // when it cannot be opened.
    std::wstring NameOf(std::int32_t volume)
    {
        ArchiveManager* archives = ShownArchiveManager();
        // Only the archive path is read from the shown device: it is set
        // before the device is shown and no job changes it.
        const auto* shown = archives ? dynamic_cast<const ArchiveDevice*>(archives->GetCurrentArchiveDevice()) : nullptr;
        // Also taken when the current device is of another kind than ArchiveDevice, since the cast
        // then gives null.
        if (!shown) {
            Forget();
            return std::wstring();
        }
        srnd::WorkSpace* space = ShownWorkSpace();
        const std::wstring nameTemplate = space ? space->GetFormatInfo().GetVolumeNameTemplate() : L"";
        // The pointer alone does not prove that the archive is the same, because a new device can
        // be created at the address of a freed one. Path and template are therefore compared too,
        // and a change in any of the three drops the cached names.
        if (shown != shown_ || shown->GetArchivePath() != archivePath_ || nameTemplate != template_) {
            Forget();
            shown_ = shown;
            archivePath_ = shown->GetArchivePath();
            template_ = nameTemplate;
            reader_ = std::make_unique<ArchiveDevice>();
            // Path and template have to be in place before the first Open, which finds the
            // volume's file through them.
            reader_->SetArchivePath(archivePath_.c_str());
            reader_->GetNameFormatter().SetTemplate(template_.c_str());
            reader_->SetFirstOpen(0);
        }
        const auto known = names_.find(volume);
        if (known != names_.end())
            return known->second;
        // The entry is created empty before the volume is opened. If opening or asking fails, that
        // empty name stays cached, and later paints do not try the same volume again. References
        // into a std::map stay valid, so name can be filled in later.
        std::wstring& name = names_[volume];
        std::uint32_t handle = 0;
        if (!Base::IsSuccess(reader_->Open(static_cast<std::uint32_t>(volume), 0, &handle)))
            return name;
        Common::DeviceItemInfo info;
        info.mask = Common::DeviceInfoName;
        const Base::ResultWord asked = reader_->GetItemInfo(handle, &info);
        // Closed before the answer is examined, so the handle is released whether or not the query
        // succeeded.
        reader_->Close(handle);
        if (Base::IsSuccess(asked)) {
            const std::wstring& path = info.name.Get();
            const size_t slash = path.rfind(L'\\');
            // "D:\sets\a.002" becomes "a.002"; a reported path without a backslash leaves the name
            // empty.
            if (slash != std::wstring::npos)
                name = path.substr(slash + 1);
        }
        return name;
    }

private:
    void Forget()
    {
        // Dropping the names also drops the failures cached as empty, so those volumes are tried
        // again for the next archive.
        shown_ = nullptr;
        archivePath_.clear();
        template_.clear();
        reader_.reset();
        names_.clear();
    }

    // Serves only for comparison and is never dereferenced, since the device may be gone by the
    // next call.
    const ArchiveDevice* shown_ = nullptr;
    std::wstring archivePath_;
    std::wstring template_;
    std::unique_ptr<ArchiveDevice> reader_;
    std::map<std::int32_t, std::wstring> names_;
};

std::wstring VolumeFileName(std::int32_t volume)
{
    // Static so that the reader and the names found survive from one painted cell to the next.
    static VolumeNames names;
    return names.NameOf(volume);
}

std::wstring AttributeLetters(std::uint32_t attributes)
{
    static const struct {
        std::uint32_t bit;
        // The order of the table is the order of the letters, not that of the bits: 0x12 gives
        // "HA" and 0x81 gives "DR".
        wchar_t letter;
    } letters[] = {{0x1, L'D'}, {0x80, L'R'}, {0x10, L'H'}, {0x400, L'S'}, {0x2, L'A'}};
    std::wstring text;
    for (const auto& letter : letters) {
        if (attributes & letter.bit)
            text += letter.letter;
    }
    return text;
}

std::wstring CommentOnOneLine(const wchar_t* comment)
{
    std::wstring text;
    // A null comment gives an empty text. Carriage returns are dropped and line feeds become
    // slashes, so "one\r\ntwo" reads "one/two" with a single separator.
    for (const wchar_t* c = comment; c && *c; ++c) {
        if (*c == L'\r')
            continue;
        text += *c == L'\n' ? L'/' : *c;
    }
    return text;
}

template <class Number>
int CompareNumbers(Number a, Number b)
{
    // Using < alone avoids a subtraction, which could wrap for unsigned values or overflow the int
    // result for large sizes and times.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Sizes, ratios, times and CRCs of two entries; 2 for a column compared by text.
constexpr int kByText = 2;
int CompareEntryValues(const FileInfo& x, const FileInfo& y, int column)
{
    switch (column) {
    case kColumnPackedSize:
        return CompareNumbers(x.GetPackedSize(), y.GetPackedSize());
    case kColumnOriginalSize:
        return CompareNumbers(x.GetOriginalSize(), y.GetOriginalSize());
    case kColumnRatio:
        return CompareNumbers(x.GetSavingPercent(), y.GetSavingPercent());
    case kColumnModified:
        return CompareNumbers(x.GetWriteTime(), y.GetWriteTime());
    case kColumnCrc:
        return CompareNumbers(x.GetCrc(), y.GetCrc());
    default:
        // Lies outside -1, 0 and 1, so callers can tell it from a real comparison result. They
        // must check for it before using the value as an order.
        return kByText;
    }
}

int CompareTexts(MektoListItem& x, MektoListItem& y, int column)
{
    // Each key stays in its own row, so both references are valid together. Making a key also
    // fills the text of that column if it was not filled yet.
    return CompareFileNameKeys(x.GetSortKey(column), y.GetSortKey(column));
}

} // namespace

ArchiveManager* ShownArchiveManager()
{
    const Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetArchiveManager() : nullptr;
}

srnd::WorkSpace* ShownWorkSpace()
{
    ArchiveManager* archives = ShownArchiveManager();
    if (!archives)
        return nullptr;
    // A pending workspace takes precedence, so texts and icons computed meanwhile follow it and
    // not the current one.
    return archives->GetPendingWorkSpace() ? archives->GetPendingWorkSpace() : archives->GetCurrentWorkSpace();
}

// ---------------------------------------------------------------- texts

std::wstring CollapseBlankRuns(const std::wstring& name)
{
    // Each kind of blank is handled in a pass of its own. A name such as "photo", six spaces and
    // ".doc" becomes "photo....doc", while four spaces stay as they are. Three spaces followed by
    // three no-break spaces stay too, because neither run reaches five.
    static const wchar_t blanks[] = {0x0020, 0x00A0, 0x1680, 0x180E, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
        0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x200B, 0x202F, 0x205F, 0x3000, 0xFEFF};
    constexpr size_t kShortestRun = 5;
    std::wstring text = name;
    for (wchar_t blank : blanks) {
        // Names without a long run of this blank skip the rebuild below, which is the usual case.
        if (text.find(std::wstring(kShortestRun, blank)) == std::wstring::npos)
            continue;
        std::wstring collapsed;
        for (size_t at = 0; at < text.size();) {
            size_t end = at;
            while (end < text.size() && text[end] == blank)
                ++end;
            if (end - at >= kShortestRun) {
                collapsed += L"...";
                at = end;
            } else if (end > at) {
                // Shorter runs are copied whole, and at moves past them, so every branch advances
                // and the loop ends.
                collapsed.append(end - at, blank);
                at = end;
            } else {
                collapsed += text[at++];
            }
        }
        // The next kind of blank works on the result of this pass.
        text.swap(collapsed);
    }
    return text;
}

std::wstring EntryColumnText(const FileInfo& entry, int column)
{
    const wchar_t* path = entry.GetPath();
    const std::wstring fullPath = path ? path : L"";
    switch (column) {
    case kColumnPackedSize:
        // A packed size of 0 for an entry with content cannot be taken at face value, so 500
        // original and 0 packed shows the "unknown" text. An empty entry, with both sizes 0, still
        // shows its number.
        if (entry.GetOriginalSize() != 0 && entry.GetPackedSize() == 0)
            return LoadResourceString(IDS_SIZE_UNKNOWN);
        return GroupedSize(entry.GetPackedSize());
    case kColumnOriginalSize:
        // The mirror case: packed data exists, but the original size reads 0.
        if (entry.GetOriginalSize() == 0 && entry.GetPackedSize() != 0)
            return LoadResourceString(IDS_SIZE_UNKNOWN);
        return GroupedSize(entry.GetOriginalSize());
    case kColumnRatio: {
        // Entries of a solid archive are compressed together, so a ratio for a single one says
        // nothing and the cell stays blank.
        if (IsSolidArchive())
            return std::wstring();
        wchar_t text[16];
        std::swprintf(text, 16, L"%d%%", entry.GetSavingPercent());
        return text;
    }
    case kColumnType:
        return GetFileTypeName(fullPath.c_str(), false);
    case kColumnModified:
        return FormatTimestamp(entry.GetWriteTime());
    case kColumnVolume:
        // A start volume of -1 means that the entry names none; only other values reach the
        // lookup, which may open a file.
        return entry.GetStartVolume() == -1 ? std::wstring() : VolumeFileName(entry.GetStartVolume());
    case kColumnLocation: {
        const size_t slash = fullPath.rfind(L'\\');
        // The closing backslash is kept: "a\b\c.txt" gives "a\b\", and an entry at the top level
        // gives an empty text.
        return slash == std::wstring::npos ? std::wstring() : fullPath.substr(0, slash + 1);
    }
    case kColumnMethod: {
        const wchar_t* method = entry.GetMethodName();
        return method ? method : L"";
    }
    case kColumnAttributes:
        return AttributeLetters(entry.GetAttributes());
    case kColumnCrc: {
        wchar_t text[16];
        // Padded to eight digits, so 0x1a shows as "0000001a".
        std::swprintf(text, 16, L"%08x", static_cast<unsigned>(entry.GetCrc()));
        return text;
    }
    case kColumnComment:
        return CommentOnOneLine(entry.GetComment());
    // The name column ends up here as well: the row classes build names themselves and must not
    // ask this function for them.
    default:
        return std::wstring();
    }
}

// ---------------------------------------------------------------- rows

const std::wstring& MektoListItem::GetText(int column)
{
    // Column -1, which stands for the archive's own order in sorting, also lands here and reads as
    // empty.
    if (column < 0 || column >= kColumnCount)
        return EmptyText();
    const auto index = static_cast<size_t>(column);
    // A separate flag is needed because an empty text is a valid result; testing the string would
    // compute such cells again on every paint.
    if (!filled_[index]) {
        FillText(column, TextOf(column));
        filled_[index] = true;
    }
    return TextOf(column);
}

std::wstring& MektoListItem::TextOf(int column)
{
    if (column == kColumnName)
        return name_;
    // Allocated only when a column other than the name is asked for, so rows that never come into
    // view stay small.
    if (!otherTexts_)
        otherTexts_ = std::make_unique<std::wstring[]>(kColumnCount - 1);
    // The name is stored apart, so column 1 sits at index 0. This relies on kColumnName being 0.
    return otherTexts_[static_cast<size_t>(column) - 1];
}

const FileNameSortKey& MektoListItem::GetSortKey(int column)
{
    // A row holds one key at a time. Asking for another column replaces it and invalidates the
    // reference returned before.
    if (!sortKey_ || sortKeyColumn_ != column) {
        sortKey_ = std::make_unique<FileNameSortKey>(MakeFileNameSortKey(GetText(column).c_str()));
        sortKeyColumn_ = column;
    }
    return *sortKey_;
}

int MektoListItem::GetIcon()
{
    // -1 marks an icon not looked up yet; should the lookup itself give -1, it is repeated on the
    // next request.
    if (icon_ == -1)
        FillIcon(icon_);
    return icon_;
}

VirtualListItem::VirtualListItem(const std::vector<std::wstring>& texts, int icon)
{
    for (size_t column = 0; column < kColumnCount; ++column) {
        // Columns beyond the given texts stay empty, and texts beyond the last column are ignored.
        if (column < texts.size())
            TextOf(static_cast<int>(column)) = texts[column];
        // Every column is marked as filled, so GetText never calls FillText for a row with fixed
        // texts.
        filled_[column] = true;
    }
    icon_ = icon;
}

VirtualListItem* VirtualListItem::MakeParentRow()
{
    // The caller owns the new row, and adding it to a set passes it on. MektoListItems::Sort
    // recognises the row by this very name.
    return new VirtualListItem({L".."}, GetFolderIconIndex());
}

void NameSpaceListItem::FillText(int column, std::wstring& text)
{
    text.clear();
    if (!node_)
        return;
    if (node_->IsFolder()) {
        switch (column) {
        case kColumnName:
            text = node_->GetDisplayName();
            break;
        case kColumnType:
            text = GetFolderTypeName();
            break;
        case kColumnLocation:
            if (const BaseNameSpace* parent = node_->GetParent()) {
                text = parent->GetPath();
                // The backslash is added to match the location text of files: "docs" becomes
                // "docs\". An empty parent path stays empty.
                if (!text.empty() && text.back() != L'\\')
                    text += L'\\';
            }
            break;
        case kColumnAttributes:
            text = L"D";
            break;
        default:
            break;
        }
        return;
    }
    // Only file names have their blank runs collapsed; folder names above are shown as they are.
    // The name has to be settled here because EntryColumnText returns nothing for it.
    if (column == kColumnName) {
        text = CollapseBlankRuns(node_->GetDisplayName());
        return;
    }
    if (auto* archive = dynamic_cast<ArchiveNameSpace*>(node_))
        text = EntryColumnText(archive->GetEntry(), column);
}

void NameSpaceListItem::FillIcon(int& icon)
{
    // A row without a node gets the folder icon too.
    if (!node_ || node_->IsFolder()) {
        icon = GetFolderIconIndex();
        return;
    }
    auto* archive = dynamic_cast<ArchiveNameSpace*>(node_);
    const wchar_t* path = archive ? archive->GetEntry().GetPath() : nullptr;
    // The entry's full path is preferred, with the node's name as the substitute when there is no
    // entry or it has no path.
    icon = GetFileIconIndex(path ? path : node_->GetName().c_str(), false);
}

void FileInfoListItem::FillText(int column, std::wstring& text)
{
    if (column != kColumnName) {
        text = EntryColumnText(entry_, column);
        return;
    }
    const wchar_t* path = entry_.GetPath();
    text = CollapseBlankRuns(path ? path : L"");
    const size_t slash = text.rfind(L'\\');
    // Cuts the folder part, which has a column of its own: "sets\a.txt" leaves "a.txt".
    if (slash != std::wstring::npos)
        text.erase(0, slash + 1);
    // An entry with a crypt type carries a trailing star, so "a.txt" shows as "a.txt*". It is
    // appended last and also takes part in sorting by name.
    if (entry_.GetCryptType() != 0)
        text += L'*';
}

void FileInfoListItem::FillIcon(int& icon)
{
    const wchar_t* path = entry_.GetPath();
    if (entry_.GetAttributes() & FileInfo::kFolderAttribute)
        icon = GetFolderIconIndex();
    else
        icon = GetFileIconIndex(path ? path : L"", false);
}

void LoadingListItem::FillText(int column, std::wstring& text)
{
    text.clear();
    if (row_.folder) {
        // As the folder's row of the built list shows it.
        if (column == kColumnName)
            text = row_.name;
        else if (column == kColumnType)
            text = GetFolderTypeName();
        else if (column == kColumnAttributes)
            text = L"D";
        return;
    }
    if (column == kColumnName) {
        // IsEmpty is tested before the crypt type is read, since a loading row may have no entry
        // yet. The star is no blank, so adding it before collapsing gives the same text as in
        // FileInfoListItem.
        text = CollapseBlankRuns(!row_.entry.IsEmpty() && row_.entry.GetCryptType() != 0 ? row_.name + L"*" : row_.name);
        return;
    }
    // Without an entry, all columns but the name stay blank.
    if (!row_.entry.IsEmpty())
        text = EntryColumnText(row_.entry, column);
}

void LoadingListItem::FillIcon(int& icon)
{
    icon = row_.folder ? GetFolderIconIndex() : GetFileIconIndex(row_.name.c_str(), false);
}

// ---------------------------------------------------------------- order

int CompareFolderRows(NameSpaceListItem& x, NameSpaceListItem& y, int column)
{
    BaseNameSpace* a = x.GetNode();
    BaseNameSpace* b = y.GetNode();
    // A row without a node counts as a file here.
    const bool aFolder = a && a->IsFolder();
    const bool bFolder = b && b->IsFolder();
    if (aFolder != bFolder)
        return aFolder ? -1 : 1;
    // Folders are compared by their texts in every column. For column -1 both texts are empty, so
    // folders tie and the stable sort leaves them in their present order.
    if (aFolder)
        return CompareTexts(x, y, column);

    int result = 0;
    auto* left = dynamic_cast<ArchiveNameSpace*>(a);
    auto* right = dynamic_cast<ArchiveNameSpace*>(b);
    // Without two archive entries there are no values to compare, so the texts decide.
    if (column == kColumnName || !left || !right) {
        result = CompareTexts(x, y, column);
    } else if (column == -1) {
        // The archive's own order; never equal, so the stable sort keeps nothing by accident.
        return left->GetEntry().GetEntryIndex() > right->GetEntry().GetEntryIndex() ? 1 : -1;
    } else {
        result = CompareEntryValues(left->GetEntry(), right->GetEntry(), column);
        if (result == kByText)
            result = CompareTexts(x, y, column);
    }
    // Ties are broken by name: two files of 100 bytes are listed alphabetically. A descending sort
    // reverses this second criterion along with the first.
    if (column != kColumnName && result == 0)
        result = CompareTexts(x, y, kColumnName);
    return result;
}

int CompareFileRows(FileInfoListItem& x, FileInfoListItem& y, int column)
{
    const int result = CompareEntryValues(x.GetEntry(), y.GetEntry(), column);
    // There is no tie-break by name here, so entries with equal values keep their previous
    // relative order through the stable sort.
    return result == kByText ? CompareTexts(x, y, column) : result;
}

int CompareListRows(MektoListItem& x, MektoListItem& y, int column)
{
    // Rows of different kinds are grouped by the numeric order of their kinds. This also
    // guarantees that the casts below see two rows of the same class.
    if (x.GetKind() != y.GetKind())
        return x.GetKind() - y.GetKind();
    switch (x.GetKind()) {
    case MektoListItem::kFolder:
        return CompareFolderRows(static_cast<NameSpaceListItem&>(x), static_cast<NameSpaceListItem&>(y), column);
    case MektoListItem::kEntry:
        return CompareFileRows(static_cast<FileInfoListItem&>(x), static_cast<FileInfoListItem&>(y), column);
    default:
        return CompareTexts(x, y, column);
    }
}

// ---------------------------------------------------------------- row sets

MektoListItems::~MektoListItems()
{
    // The set owns both its rows and its filters, and they are deleted with it.
    Clear();
    ClearFilters();
}

void MektoListItems::Add(MektoListItem* row)
{
    // Takes ownership: the row must come from new and must not be added twice, or Clear would
    // delete it twice.
    if (row)
        rows_.push_back(row);
}

void MektoListItems::Clear()
{
    for (MektoListItem* row : rows_)
        delete row;
    rows_.clear();
}

void MektoListItems::AddFilter(Filter* filter)
{
    // Ownership passes to the set, as with rows; Clear leaves the filters in place so that a
    // rebuild can use them again.
    if (filter)
        filters_.push_back(filter);
}

void MektoListItems::ClearFilters()
{
    for (Filter* filter : filters_)
        delete filter;
    filters_.clear();
}

MektoListItem* MektoListItems::GetAt(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < rows_.size() ? rows_[static_cast<size_t>(row)] : nullptr;
}

Base::ResultWord MektoListItems::BuildFolderRows(BaseNameSpace* node)
{
    if (!node)
        return Base::Result::BadArgument;
    if (node->IsFolder()) {
        std::uint32_t kinds = BaseNameSpace::kAllKinds;
        // Only the kinds not loaded yet are requested, so returning to a visited folder costs no
        // second load.
        if (node->AreFoldersLoaded())
            kinds &= ~BaseNameSpace::kFolders;
        if (node->AreFilesLoaded())
            kinds &= ~BaseNameSpace::kFiles;
        // With nothing left to load, the first test is true and LoadChildren is not called. A
        // failed load skips the sorting but not the build, which then shows whatever children the
        // node holds.
        if (kinds == 0 || Base::IsSuccess(node->LoadChildren(kinds)))
            node->SortChildren();
    }
    Clear();
    if (node->GetDepth() != 0)
        Add(VirtualListItem::MakeParentRow());
    rows_.reserve(rows_.size() + node->GetChildren().size());
    std::uint32_t cursor = 0;
    BaseNameSpace* child = nullptr;
    Base::ResultWord step = node->BeginEnum(BaseNameSpace::kAllKinds, &cursor, &child);
    // Nothing to enumerate counts as success: the set then holds at most the ".." row.
    if (step != Base::Result::Success)
        return Base::Result::Success;
    // The row reads its node later, when a text or icon is asked for, so the nodes must outlive
    // the rows.
    for (; step == Base::Result::Success; step = node->NextChild(cursor, &child))
        Add(new NameSpaceListItem(child));
    node->EndEnum(cursor);
    return Base::Result::Success;
}

Base::ResultWord MektoListItems::BuildFromFilters(const Common::Helper::FileInfoList* entries)
{
    Clear();
    // The old rows are already gone at this point, so the list is empty when this code is
    // returned.
    if (!entries || entries->IsEmpty() || entries->GetCount() == 0)
        return kNoArchive;
    // Without filters the result is an empty list. The check is needed because std::all_of is true
    // for an empty range and would let every entry pass.
    if (filters_.empty())
        return Base::Result::Success;
    const std::uint32_t count = entries->GetCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        const FileInfo entry = entries->GetAt(index);
        // An entry must pass all filters, and testing stops at the first that rejects it.
        const bool passes = std::all_of(filters_.begin(), filters_.end(),
            [&](const Filter* filter) { return filter->Match(entry); });
        if (passes)
            rows_.push_back(new FileInfoListItem(entry));
    }
    return Base::Result::Success;
}

void MektoListItems::Sort(int column, bool ascending)
{
    if (rows_.size() < 2)
        return;
    auto first = rows_.begin();
    // The parent row stays on top in either direction, because both the check and the sort start
    // behind it.
    if ((*first)->GetText(kColumnName) == L"..")
        ++first;
    const auto before = [column, ascending](MektoListItem* x, MektoListItem* y) {
        const int order = CompareListRows(*x, *y, column);
        // Equal rows give false both ways, as the sort requires; negating the ascending result
        // instead would break that.
        return ascending ? order < 0 : order > 0;
    };
    // Rows mostly come in the order asked for already (an archive's names in
    // order, a folder's children sorted by name). One pass that keeps only
    // the keys of the pair it compares finds that out, and spares the sort
    // and the keys of every row at once, which a large folder feels.
    bool ordered = true;
    for (auto at = first; ordered && std::next(at) != rows_.end(); ++at) {
        // Asks whether the right neighbour belongs before the left one, so equal neighbours count
        // as ordered. The right row's key is kept, as the next step compares it again.
        ordered = !before(*std::next(at), *at);
        (*at)->ForgetSortKey();
    }
    if (!ordered)
        std::stable_sort(first, rows_.end(), before);
    // Covers the keys left by the sort and that of the last row compared in the pass; GetSortKey
    // makes new ones when needed.
    for (MektoListItem* row : rows_)
        row->ForgetSortKey();
}
