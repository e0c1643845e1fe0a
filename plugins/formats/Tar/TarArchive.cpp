#include "plugins/formats/Tar/TarArchive.h"

#include "common/FileInfo.h"
#include "platform/FileAttributes.h"

#include <windows.h>

#include <algorithm>
#include <map>

namespace Tar {

using Base::ResultWord;
using Common::Helper::ArchiveInfo;
using Common::Helper::BlockInfo;
using Common::Helper::BlockInfoList;
using Common::Helper::FileInfo;
using Common::Helper::FormatInfo;

namespace {

// The archive read from its start through a device, in large pieces.
class DeviceInput final : public TarInput {
public:
    DeviceInput(const Common::DeviceHelper& device, std::uint32_t handle) : device_(device), handle_(handle)
    {
        ok_ = Base::IsSuccess(device_.Seek(handle_, 0, 0, nullptr));
    }

    bool Read(void* buffer, std::size_t count, bool& atEnd) override
    {
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::size_t got = 0;
        atEnd = false;
        while (ok_ && got < count) {
            if (next_ == filled_ && !Fill())
                break;
            const std::size_t piece = std::min(count - got, filled_ - next_);
            std::copy_n(buffer_.data() + next_, piece, out + got);
            next_ += piece;
            got += piece;
        }
        position_ += got;
        atEnd = got == 0;
        return got == count;
    }

    bool Skip(std::uint64_t count) override
    {
        const std::uint64_t buffered = filled_ - next_;
        if (count <= buffered) {
            next_ += static_cast<std::size_t>(count);
            position_ += count;
            return true;
        }
        position_ += count;
        next_ = filled_ = 0;
        ok_ = ok_ && Base::IsSuccess(device_.Seek(handle_, position_, 0, nullptr));
        return ok_;
    }

    std::uint64_t Position() const override { return position_; }

private:
    bool Fill()
    {
        std::uint32_t done = 0;
        const ResultWord read = device_.Read(handle_, buffer_.data(), static_cast<std::uint32_t>(buffer_.size()), &done);
        next_ = 0;
        filled_ = Base::IsSuccess(read) ? done : 0;
        return filled_ != 0;
    }

    const Common::DeviceHelper& device_;
    std::uint32_t handle_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(0x10000);
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    std::uint64_t position_ = 0;
    bool ok_ = true;
};

// The name an entry is listed and extracted under: control characters,
// which cannot stand in a Windows name, become "_", and "." folders (tar's
// "./name" as `tar -C folder .` writes them) and empty ones are left out.
// A folder's name keeps its closing separator; the archive's own top folder
// ("./") comes out empty.
std::wstring PrepareEntryPath(const std::wstring& name)
{
    std::wstring result;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = name.find_first_of(L"/\\", start);
        if (end == std::wstring::npos)
            end = name.size();
        std::wstring part = name.substr(start, end - start);
        if (!part.empty() && part != L".") {
            for (wchar_t& c : part) {
                if (c < 0x20 || c == 0x7F)
                    c = L'_';
            }
            if (!result.empty())
                result.push_back(L'/');
            result += part;
        }
        start = end + 1;
    }
    if (!result.empty() && !name.empty() && (name.back() == L'/' || name.back() == L'\\'))
        result.push_back(L'/');
    return result;
}

// The name a hard link's target is looked for under: as listed, without a
// folder's closing separator.
std::wstring LinkKey(const std::string& bytes)
{
    std::wstring key = PrepareEntryPath(NameText(bytes));
    while (!key.empty() && key.back() == L'/')
        key.pop_back();
    return key;
}

// The key a symbolic link's target is looked for under, as LinkKey gives
// it; empty when the target is absolute or climbs out of the top folder.
std::wstring SymbolicLinkKey(const std::wstring& path, const std::wstring& target)
{
    std::vector<std::wstring> parts;
    if (!Base::TarHeader::SymbolicLinkTargetParts(path, target, parts))
        return std::wstring();
    std::wstring key;
    for (const std::wstring& part : parts) {
        if (!key.empty())
            key.push_back(L'/');
        key += part;
    }
    return PrepareEntryPath(key);
}

// An entry this plug-in listed as a symbolic link: the reparse-point mark
// and its target as the comment.
bool IsSymbolicLinkEntry(const FileInfo& entry)
{
    const wchar_t* target = entry.GetComment();
    return (entry.GetAttributes() & Base::FileAttributes::ReparsePoint) != 0 && !entry.IsFolder() && target &&
           *target;
}

// Types whose data follow their header as they are.
bool HoldsData(const TarItem& item)
{
    return !item.sparse && (item.type == '0' || item.type == '\0' || item.type == '7');
}

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                            nullptr);
    return bytes;
}

// Times a FILETIME can hold, as Kestrix takes them.
bool TimeInRange(std::int64_t seconds)
{
    return seconds >= -11644473600ll && seconds < 900000000000ll;
}

}  // namespace

void DescribeFormat(FormatInfo& info)
{
    Plugins::Formats::BeginFormatInfo(info, L"tar", L"TAR", L"tar;");
    info.SetUInt(FormatInfo::kCapabilities, FormatInfo::kCanCreate | FormatInfo::kCanAdd | FormatInfo::kCanDelete |
                                                FormatInfo::kCanRename | FormatInfo::kUnicodeNames);
    info.SetDefaultOrder();
    Common::Helper::FormatPreset preset;
    preset.Create();
    preset.SetInt(Common::Helper::FormatPreset::kNumber, 0);
    preset.SetString(Common::Helper::FormatPreset::kMethodName, L"Store");
    preset.SetInt(Common::Helper::FormatPreset::kCoderParam0, 0);
    preset.SetInt(Common::Helper::FormatPreset::kBufferMode, 0);
    info.GetPropertyArray(FormatInfo::kPresets).Append(preset);
    info.SetInt(FormatInfo::kDefaultPreset, 0);
}

TarArchive::TarArchive()
{
    DescribeFormat(info_);
}

ResultWord TarArchive::CheckHeader(const Common::DeviceCallbackTable* table, std::uint32_t, std::uint32_t)
{
    return Plugins::Formats::LookAtFirstVolume(table, [](const Common::DeviceHelper& device, std::uint32_t handle) -> ResultWord {
        // The first entry must read with a matching checksum: digits in the
        // right places are not enough.
        DeviceInput input(device, handle);
        TarItem item;
        const ReadStatus status = ReadEntry(input, item);
        return status == ReadStatus::Entry && item.type != kBadChecksumType ? 1 : kNotTar;
    });
}

ResultWord TarArchive::Open(Common::RawHandle archive, Common::Format::OpenBlock* block)
{
    if (!IsCompleteOpenBlock(archive, block))
        return Base::Result::BadArgument;
    Close();
    TakeOpenBlock(archive, block);
    archive_.SetInt(ArchiveInfo::kChecksumKind, ArchiveInfo::kChecksumNone);
    if (!reading_) {
        // A symbolic link read from an archive is written as a link again: it
        // carries no data, whatever copy of its target it was listed with.
        Common::Helper::FileInfoList list = archive_.GetFileList();
        for (std::uint32_t index = 0; index < list.GetCount(); ++index) {
            FileInfo entry = list.GetAt(index);
            if (!IsSymbolicLinkEntry(entry))
                continue;
            BlockInfoList blocks = entry.GetBlockList();
            blocks.Clear();
            BlockInfo none;
            none.Create();
            blocks.Add(none);
        }
        archive_.SetString(ArchiveInfo::kStepScript,
                           archive_.GetFileList().GetCount() ? kWriteScript : kWriteEmptyScript);
        return 1;
    }

    archive_.SetString(ArchiveInfo::kStepScript, kReadScript);
    // As Kestrix reads it: the whole archive up to its end block, or nothing.
    DeviceInput input(device_, *volumeHandle_);
    for (;;) {
        TarItem item;
        const ReadStatus status = ReadEntry(input, item);
        if (status == ReadStatus::End)
            break;
        if (status == ReadStatus::Bad) {
            // An archive cut inside the data of its last entry lists what it
            // has; that entry's data come out short, which extraction reports.
            std::uint64_t size = 0;
            if (!items_.empty() && Base::IsSuccess(device_.GetSize(*volumeHandle_, &size)) &&
                items_.back().dataPosition + items_.back().size > size) {
                archive_.SetInt(ArchiveInfo::kOpenedWithNotice, 1);
                break;
            }
            // Damaged when some header was sound, else no tar at all.
            const bool some = std::any_of(items_.begin(), items_.end(),
                                          [](const TarItem& item) { return item.type != kBadChecksumType; });
            items_.clear();
            return some ? kDamagedHeader : kNotTar;
        }
        items_.push_back(std::move(item));
    }
    if (items_.empty())
        return kNotTar;
    ResolveLinks();
    return 1;
}

void TarArchive::ResolveLinks()
{
    // A hard link names an entry before it; it is listed with that entry's
    // data, so it extracts as a copy of it. Only entries of this archive are
    // looked at, so no link can reach a file outside the destination. A
    // target that is not there leaves the link without data: its extraction
    // fails rather than leave an empty file in its place.
    std::map<std::wstring, std::size_t> withData;
    std::vector<TarItem> kept;
    kept.reserve(items_.size());
    linkTargetMissing_.clear();
    for (TarItem& item : items_) {
        const std::wstring key = LinkKey(item.path);
        // The archive's top folder ("./") names nothing to extract.
        if (key.empty() && item.IsDirectory())
            continue;
        bool missing = false;
        if (item.IsHardLink()) {
            const auto target = withData.find(LinkKey(item.linkName));
            missing = target == withData.end();
            if (!missing) {
                item.dataPosition = kept[target->second].dataPosition;
                item.size = kept[target->second].size;
            }
        }
        if (HoldsData(item) || (item.IsHardLink() && !missing))
            withData[key] = kept.size();
        else
            withData.erase(key);
        kept.push_back(std::move(item));
        linkTargetMissing_.push_back(missing ? 1 : 0);
    }
    items_ = std::move(kept);

    // A symbolic link whose target is a file of this archive (before or after
    // it) inside the top folder extracts as a copy of that file, the one form
    // a link takes in any destination without leaving it. Any other link -
    // absolute, climbing out, or naming nothing the archive holds - is not
    // made: its extraction fails with the missing-target word, and no empty
    // file stands in for it.
    for (std::size_t index = 0; index < items_.size(); ++index) {
        TarItem& item = items_[index];
        if (!item.IsSymbolicLink())
            continue;
        const auto target = withData.find(SymbolicLinkKey(PrepareEntryPath(NameText(item.path)), NameText(item.linkName)));
        const bool found = target != withData.end() && target->second != index;
        if (found) {
            item.dataPosition = items_[target->second].dataPosition;
            item.size = items_[target->second].size;
        } else {
            item.size = 0;
        }
        linkTargetMissing_[index] = found ? 0 : 1;
    }
}

ResultWord TarArchive::Close()
{
    ReleaseOpenBlock();
    items_.clear();
    linkTargetMissing_.clear();
    return 1;
}

ResultWord TarArchive::AddEntryRecord(std::uint32_t index)
{
    const TarItem& item = items_[index];
    FileInfo entry;
    entry.Create();
    entry.SetPath(PrepareEntryPath(NameText(item.path)).c_str());
    entry.SetDataLocator(static_cast<std::int64_t>(item.dataPosition));
    entry.SetStartVolume(0);
    entry.SetMethodName(L"Store");
    entry.SetBufferMode(0);
    std::uint32_t attributes = item.IsDirectory() ? Base::FileAttributes::Directory : Base::FileAttributes::Archive;
    // A link keeps no data here: its target is shown as the entry's comment,
    // and a symbolic one is marked as the reparse point Windows would make of it.
    if (item.IsSymbolicLink())
        attributes |= Base::FileAttributes::ReparsePoint;
    // A file whose owner may not write to it is read-only on Windows too.
    else if (!item.IsDirectory() && item.mode != 0 && (item.mode & 0200) == 0)
        attributes |= Base::FileAttributes::ReadOnly;
    if (item.IsSymbolicLink() || item.IsHardLink())
        entry.SetComment(NameText(item.linkName).c_str());
    entry.SetAttributes(attributes);
    if (TimeInRange(item.time) && item.time != 0)
        entry.SetWriteTime(item.time);
    entry.SetEntryIndex(index);
    entry.SetNameEncoding(2);

    BlockInfo block;
    block.Create();
    // A link whose target is missing says it has one byte stored, so that
    // extraction asks for its data (which SeekRealDataOffset refuses)
    // instead of making an empty file.
    const bool missingTarget = index < linkTargetMissing_.size() && linkTargetMissing_[index];
    block.SetPackedSize(static_cast<std::int64_t>(missingTarget ? 1 : item.size));
    block.SetOriginalSize(static_cast<std::int64_t>(item.size));
    block.SetDataPosition(static_cast<std::int64_t>(item.dataPosition));
    block.SetVolume(0);
    entry.GetBlockList().Add(block);
    return archive_.GetFileList().Add(entry);
}

ResultWord TarArchive::ReadHeader(std::uint32_t step, std::uint32_t)
{
    return ReadEntryStep(step, archive_.GetFileList().GetCount(), items_.size(),
                         [this](std::uint32_t next) { return AddEntryRecord(next); });
}

ResultWord TarArchive::SeekRealDataOffset(std::uint32_t index)
{
    if (!opened_ || !reading_)
        return Base::Result::NotInitialised;
    FileInfo entry = archive_.GetFileList().GetAt(index);
    if (entry.IsEmpty() || index >= items_.size())
        return Base::Result::BadArgument;
    // A header whose checksum did not match lists, but its data are not trusted.
    if (items_[index].type == kBadChecksumType)
        return kIntegrityFailed;
    // Sparse data would come out with its holes closed up.
    if (items_[index].sparse)
        return 0x2000700;
    if (index < linkTargetMissing_.size() && linkTargetMissing_[index])
        return kLinkTargetMissing;
    BlockInfo block = entry.GetBlockList().GetAt(0);
    if (block.IsEmpty())
        return Base::Result::BadArgument;
    block.SetDataPosition(static_cast<std::int64_t>(items_[index].dataPosition));
    block.SetVolume(static_cast<std::int32_t>(*volumeItem_));
    return device_.Seek(*volumeHandle_, items_[index].dataPosition, 0, nullptr);
}

ResultWord TarArchive::WriteHeader(std::uint32_t step, std::uint32_t index)
{
    if (!opened_ || reading_)
        return Base::Result::NotInitialised;
    if (step == 3) {
        const std::vector<std::uint8_t> end(2 * kBlockSize, 0);
        return WriteToDevice(end.data(), end.size());
    }
    FileInfo entry = archive_.GetFileList().GetAt(index);
    if (entry.IsEmpty())
        return Base::Result::BadArgument;
    if (archive_.IsSkipped(index))
        return 1;
    const bool folder = entry.IsFolder();
    // Data are stored as they are: what the engine writes is the original size.
    const std::uint64_t size = folder ? 0 : static_cast<std::uint64_t>(std::max<std::int64_t>(entry.GetOriginalSize(), 0));
    if (step == 1) {
        std::wstring path = entry.GetPath() ? entry.GetPath() : L"";
        std::replace(path.begin(), path.end(), L'\\', L'/');
        while (!path.empty() && path.back() == L'/')
            path.pop_back();
        if (path.empty())
            return Base::Result::BadArgument;
        if (folder)
            path.push_back(L'/');
        NewEntry header;
        header.path = ToUtf8(path);
        header.size = size;
        header.time = entry.GetWriteTime();
        header.folder = folder;
        header.readOnly = !folder && (entry.GetAttributes() & Base::FileAttributes::ReadOnly) != 0;
        if (IsSymbolicLinkEntry(entry)) {
            std::wstring target = entry.GetComment();
            std::replace(target.begin(), target.end(), L'\\', L'/');
            header.symbolicLink = true;
            header.linkName = ToUtf8(target);
        }
        const std::vector<std::uint8_t> bytes = EntryHeaders(header);
        return WriteToDevice(bytes.data(), bytes.size());
    }
    if (step == 2) {
        const std::uint64_t padding = RoundUpToBlock(size) - size;
        const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(padding), 0);
        return WriteToDevice(zeros.data(), zeros.size());
    }
    return 1;
}

}  // namespace Tar
