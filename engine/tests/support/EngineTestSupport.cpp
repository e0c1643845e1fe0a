/*
 * Gives the engine tests a work space's surroundings: input, output and a listener. A log attached
 * as the event sink copies each event before answering it, so tests can inspect the order and
 * contents afterwards. For writing, a folder is walked into items whose device numbers become
 * entry sources, and the commit step then names the volumes and writes them. Extraction marks
 * every listed entry against a folder device before running, so the space must have been listed
 * first. The in-memory device stands apart from these steps and serves fixed bytes while counting
 * opens and closes.
 */
#include "support/EngineTestSupport.h"

#include "common/FileInfo.h"
#include "engine/FolderOutputDevice.h"
#include "engine/WorkSpace.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace srnd::Testing {

// The event is copied into a local first, then recorded under the lock. Text requests are answered
// from the script while the lock is held; other events go to the optional answer function after it
// is released.
ResultWord EventLog::Callback(EventIntfOrigin*, void* user, std::uint32_t code, void* record)
{
    auto* log = static_cast<EventLog*>(user);
    RecordedEvent event;
    event.code = code;
    // Copies the leading 32-bit words of the record, so the count given for a code must not exceed
    // the size of that code's record.
    auto words = [&](std::size_t count) {
        const auto* values = static_cast<const std::uint32_t*>(record);
        event.words.assign(values, values + count);
    };
    switch (code) {
    case kEventPhaseBegin:
        words(1);
        break;
    case kEventPhaseEnd:
    case kEventItemBegin:
        words(2);
        break;
    case kEventItemEnd:
    case kEventTextRequest:
        words(3);
        break;
    case kEventError:
    case kEventProgress:
        words(6);
        break;
    // This record holds pointers, so its fields are taken one by one, and the template is copied
    // into a string that outlasts the call.
    case kEventVolumeNaming: {
        const auto* naming = static_cast<const VolumeNamingRecord*>(record);
        event.pointer = naming->deviceUser;
        event.text = naming->nameTemplate ? naming->nameTemplate : L"(null)";
        event.words = {naming->detecting};
        break;
    }
    case kEventVolumeChanged:
        words(4);
        break;
    case kEventNotice: {
        const auto* notice = static_cast<const NoticeRecord*>(record);
        event.text = notice->path ? notice->path : L"";
        break;
    }
    default:
        break;
    }

    std::unique_lock<std::mutex> guard(log->lock_);
    log->events_.push_back(event);
    if (code == kEventTextRequest) {
        auto* request = static_cast<TextRequestRecord*>(record);
        // Refusals come before the password list is touched, so a refused attempt uses up no
        // password: with one password and attempt 1 refused, attempt 2 still gets it.
        for (const auto& [attempt, refusal] : log->refuseAttempt) {
            if (attempt == request->attempt)
                return refusal;
        }
        if (log->passwords.empty())
            return 1;
        // The request receives a bare pointer, so the text moves to a member before pop_front
        // destroys the original. The pointer holds until the next password is handed out.
        log->lastText_ = log->passwords.front();
        log->passwords.pop_front();
        request->text = log->lastText_.c_str();
        return 1;
    }
    // Copied under the lock but called without it, so the function may itself call Events() or
    // Clear(); the mutex is not recursive and would deadlock.
    auto answer = log->answer;
    guard.unlock();
    return answer ? answer(code, record) : 1;
}

void EventLog::Attach(WorkSpace& workSpace)
{
    workSpace.SetEventSink(&EventLog::Callback, this);
}

std::vector<RecordedEvent> EventLog::Events() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

std::vector<std::uint32_t> EventLog::Codes() const
{
    std::vector<std::uint32_t> codes;
    // Events() takes the lock itself, so this method must not hold it; the loop runs over a copy.
    for (const RecordedEvent& event : Events())
        codes.push_back(event.code);
    return codes;
}

void EventLog::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
}

Base::ResultWord MemoryDevice::Open(std::uint32_t item, std::uint32_t, std::uint32_t* handle)
{
    // Refused opens are counted too, so opens can exceed the number of handles given out.
    ++opens;
    if (!Base::IsSuccess(openAnswer))
        return openAnswer;
    // There is one position for the whole device, so opening any item rewinds reads through every
    // handle.
    position_ = 0;
    if (handle)
        *handle = item + 1;
    return 1;
}

Base::ResultWord MemoryDevice::Close(std::uint32_t)
{
    ++closes;
    return 1;
}

Base::ResultWord MemoryDevice::Read(std::uint32_t, void* buffer, std::uint32_t count, std::uint32_t* done)
{
    // A position at or past the end leaves 0 bytes. Short reads still answer 1, and only done
    // tells: at 990 of 1000 bytes, asking for 100 yields 10.
    const std::uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const auto taken = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, count));
    if (taken)
        std::memcpy(buffer, bytes_.data() + position_, taken);
    position_ += taken;
    if (done)
        *done = taken;
    return 1;
}

Base::ResultWord MemoryDevice::Seek(std::uint32_t, std::uint64_t distance, std::uint32_t origin,
                                    std::uint64_t* position)
{
    // The distance is unsigned: a backward move from the current position relies on wraparound,
    // and from the end it is subtracted, so 10 over 1000 bytes gives 990.
    if (origin == Common::DeviceSeekBegin)
        position_ = distance;
    else if (origin == Common::DeviceSeekCurrent)
        position_ += distance;
    else
        position_ = bytes_.size() - distance;
    if (position)
        *position = position_;
    return 1;
}

Base::ResultWord MemoryDevice::GetSize(std::uint32_t, std::uint64_t* size)
{
    if (size)
        *size = bytes_.size();
    return 1;
}

Base::ResultWord MemoryDevice::GetItemInfo(std::uint32_t, Common::DeviceItemInfo* info)
{
    if (!info)
        return 0x200;
    *info = facts;
    return 1;
}

namespace {

std::int64_t Seconds(const FILETIME& time)
{
    // FILETIME counts 100-nanosecond ticks from 1601; dividing by 10000000 gives seconds, and
    // 11644473600 is the number of seconds from 1601 to 1970.
    const std::uint64_t ticks = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000000ull) - 11644473600ll;
}

}  // namespace

SourceTree::SourceTree(const std::wstring& root) : root(root)
{
    Walk(L"");
}

void SourceTree::Walk(const std::wstring& prefix)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((root + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::wstring> folders;
    do {
        const std::wstring name = found.cFileName;
        // Following these two names would make the walk recurse without end.
        if (name == L"." || name == L"..")
            continue;
        Item item;
        item.name = prefix + name;
        item.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        item.size = (std::uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        item.written = Seconds(found.ftLastWriteTime);
        // AddTreeEntries later passes this number as the entry's itemIndex, which ties the entry
        // to its file on the device.
        item.item = device.AddName(Base::PathString((root + item.name).c_str()));
        items.push_back(item);
        if (item.folder)
            folders.push_back(item.name);
    } while (FindNextFileW(search, &found));
    // Subfolders are walked only after the search is closed, so one search handle is open at a
    // time and a folder's item precedes its contents.
    FindClose(search);
    for (const std::wstring& folder : folders)
        Walk(folder + L"\\");
}

ResultWord AddTreeEntries(WorkSpace& space, SourceTree& tree, const MethodSettings& settings)
{
    for (const SourceTree::Item& item : tree.items) {
        EntrySource source;
        source.itemIndex = item.item;
        source.settings = &settings;
        source.name = item.name.c_str();
        source.lastWriteTime = item.written;
        source.attributes = item.folder ? Common::Helper::FileInfo::kFolderAttribute : 0;
        source.size = item.folder ? 0 : item.size;
        const ResultWord added = space.AddEntry(tree.device.GetCallbackTable(), source);
        // Anything but exactly 1 stops the loop; entries added before that stay in the space.
        if (added != 1)
            return added;
    }
    return 1;
}

ResultWord CommitInto(WorkSpace& space, Common::FileListDevice& output, const std::vector<std::wstring>& volumes,
                      const ArchiveOptions& options, const wchar_t* comment)
{
    for (const std::wstring& volume : volumes) {
        // The result is ignored because the volume usually does not exist yet.
        DeleteFileW(volume.c_str());
        output.AddName(Base::PathString(volume.c_str()));
    }
    const ResultWord begun = space.BeginOutput(*output.GetCallbackTable(), options, nullptr, comment);
    if (!IsSuccess(begun))
        return begun;
    return space.Commit();
}

ResultWord ExtractAllInto(WorkSpace& space, const std::wstring& folder)
{
    RemoveTree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    // The device is local to the function and so lives until ExtractMarked has returned.
    FolderOutputDevice output(folder);
    ResultWord result = space.BeginExtraction();
    for (std::uint32_t i = 0, count = space.GetFileList().GetCount(); i < count && result == 1; ++i)
        result = space.MarkEntryForExtract(output.GetCallbackTable(), i);
    return result == 1 ? space.ExtractMarked() : result;
}

std::string ReadFile(const std::wstring& path)
{
    // Binary mode keeps line endings as stored, so the string can be compared byte for byte.
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace srnd::Testing
