/*
 * Gives the reading-job tests their folders, file access and tree comparison, and a session that
 * drives a work space from opening to extraction or test. The file helpers build on one recursive
 * walk that turns a folder into a map of relative paths, which two trees can then be compared by.
 * A session owns the engine, the work space and an event log; the log is attached before the
 * session begins, and its query methods filter what was recorded. A test format has to be loaded
 * before the archive that needs it is opened, and an archive opened before its entries can be
 * marked.
 */
#include "readjobs/ReadJobsSupport.h"

#include "engine/EventIntfOrigin.h"
#include "platform/tests/HarnessHelpers.h"

#include <cstdio>

namespace ReadJobs {

namespace {

// FILETIME counts 100 ns ticks from 1601, and 11644473600 seconds lie between that and 1970. So
// 116444736000000000 ticks become 0. The fraction is dropped: two times within the same second
// compare equal.
std::int64_t UnixSeconds(const FILETIME& time)
{
    const std::uint64_t ticks = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000000ull) - 11644473600ll;
}

// `relative` is empty or ends in a backslash, so it can be put straight before a name. Folder keys
// keep that trailing backslash, which tells a folder from a file of the same name in the map.
void Walk(const std::wstring& root, const std::wstring& relative, std::map<std::wstring, Node>& tree)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((root + relative + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        // Following these two would walk the same folder, or its parent, over and over.
        if (name == L"." || name == L"..")
            continue;
        Node node;
        node.writeTime = UnixSeconds(data.ftLastWriteTime);
        node.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            node.folder = true;
            // On a folder Windows does not treat this attribute as write protection, so it is left
            // out of the comparison.
            node.readOnly = false;
            // Entered before going down, so an empty folder shows up in the map too.
            tree[relative + name + L"\\"] = node;
            Walk(root, relative + name + L"\\", tree);
        } else {
            // This is the helper of this namespace, not the Windows function of the same name.
            ReadFile(root + relative + name, node.bytes);
            tree[relative + name] = node;
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

}  // namespace

// Judged by whether the path is gone afterwards, so a folder that never existed counts as removed.
bool RemoveTree(const std::wstring& folder)
{
    MektoTest::RemoveTree(folder);
    return !Exists(folder);
}

// Leaves an empty folder at `path` and returns the path, so the call can stand inside a larger
// expression. Whatever was there before is deleted.
std::wstring FreshFolder(const std::wstring& path)
{
    RemoveTree(path);
    // The search starts at 3 to step over the root, such as "C:\". For "C:\a\b" the loop creates
    // "C:\a" and the call below it "C:\a\b". Creating a parent that exists already fails without
    // harm.
    for (std::size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    ::CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

// True for files and folders alike.
bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The buffer is emptied first, so a file that cannot be opened leaves no old bytes behind. An
// empty file gives true and no bytes.
bool ReadFile(const std::wstring& path, Bytes& bytes)
{
    bytes.clear();
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::uint8_t buffer[65536];
    DWORD got = 0;
    // A read that succeeds with 0 bytes marks the end of the file.
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got)
        bytes.insert(bytes.end(), buffer, buffer + got);
    ::CloseHandle(file);
    return true;
}

// Replaces an existing file, but the folder must be there already. The whole buffer goes out in
// one call, and a short write counts as failure.
bool WriteFile(const std::wstring& path, const Bytes& bytes)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    ::CloseHandle(file);
    return ok && done == bytes.size();
}

// Keys are relative to `folder`, which is given without a trailing backslash. A folder that does
// not exist gives an empty map.
std::map<std::wstring, Node> ReadTree(const std::wstring& folder)
{
    std::map<std::wstring, Node> tree;
    Walk(folder + L"\\", L"", tree);
    return tree;
}

// Each line names one difference, and an empty answer means the trees match. An entry can give
// several lines, for its content, time and read-only flag, but a missing one gives just "missing".
std::vector<std::wstring> CompareTrees(const std::wstring& expected, const std::wstring& actual,
                                       bool compareFolderTimes)
{
    std::vector<std::wstring> differences;
    const auto want = ReadTree(expected);
    const auto got = ReadTree(actual);
    for (const auto& [path, node] : want) {
        const auto found = got.find(path);
        if (found == got.end()) {
            differences.push_back(L"missing " + path);
            continue;
        }
        if (node.bytes != found->second.bytes)
            differences.push_back(L"content " + path);
        // Folder times are compared only on request, because creating something inside a folder
        // changes its write time.
        if ((!node.folder || compareFolderTimes) && node.writeTime != found->second.writeTime)
            differences.push_back(L"time " + path + L" " + std::to_wstring(node.writeTime) + L" " +
                                  std::to_wstring(found->second.writeTime));
        if (node.readOnly != found->second.readOnly)
            differences.push_back(L"read-only " + path);
    }
    // The first loop sees only the expected paths; this one finds what the actual tree has beyond
    // them.
    for (const auto& [path, node] : got) {
        if (!want.count(path))
            differences.push_back(L"extra " + path);
    }
    return differences;
}

Session::Session() : space(std::make_unique<srnd::WorkSpace>(&engine))
{
    engine.Initialize();
    engine.GetFormats().LoadFolder((std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\Formats").c_str());
    engine.GetCoders().LoadFolder((std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\Coders").c_str());
    // Attached before BeginSession, so events of the session's start can be recorded as well.
    log.Attach(*space);
    space->BeginSession();
}

Session::~Session()
{
    // The work space was built on the engine's address, so it is destroyed first, while the engine
    // and the log still exist.
    space.reset();
}

// `name` comes without the extension. The test formats lie in a folder of their own, which the
// constructor does not load.
srnd::ResultWord Session::LoadTestFormat(const wchar_t* name)
{
    const std::wstring path = std::wstring(MEKTO_BINARY_DIR) + L"\\testplugins\\readjobs\\" + name + L".dll";
    return engine.GetFormats().LoadModule(path.c_str());
}

// The main path is added ahead of the further volumes. Opening takes two calls, and the second one
// runs only if the first succeeded; otherwise the first one's result is returned.
srnd::ResultWord Session::Open(const std::wstring& path, const std::vector<std::wstring>& volumes)
{
    archive.AddName(Base::PathString(path));
    for (const auto& volume : volumes)
        archive.AddName(Base::PathString(volume));
    const srnd::ResultWord found = space->OpenFromDevice(*archive.GetCallbackTable());
    if (!srnd::IsSuccess(found))
        return found;
    return space->RunPendingOpen();
}

// The first call that fails ends the run and gives the answer, so ExtractMarked is reached only
// when every entry was marked. An empty list goes straight to it.
srnd::ResultWord Session::ExtractAll(srnd::FolderOutputDevice& output)
{
    srnd::ResultWord r = space->BeginExtraction();
    if (!srnd::IsSuccess(r))
        return r;
    const std::uint32_t count = space->GetFileList().GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        r = space->MarkEntryForExtract(output.GetCallbackTable(), i);
        if (!srnd::IsSuccess(r))
            return r;
    }
    return space->ExtractMarked();
}

// Same course as ExtractAll but without an output device; the last call is ExtractMarked here too,
// and BeginTest and MarkEntryForTest make it a test.
srnd::ResultWord Session::TestAll()
{
    srnd::ResultWord r = space->BeginTest();
    if (!srnd::IsSuccess(r))
        return r;
    const std::uint32_t count = space->GetFileList().GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        r = space->MarkEntryForTest(i);
        if (!srnd::IsSuccess(r))
            return r;
    }
    return space->ExtractMarked();
}

std::vector<std::wstring> Session::Names()
{
    std::vector<std::wstring> names;
    auto list = space->GetFileList();
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) {
        const wchar_t* path = list.GetAt(i).GetPath();
        // A missing path becomes an empty string rather than being skipped, so positions in the
        // answer stay equal to entry indices.
        names.push_back(path ? path : L"");
    }
    return names;
}

// Collects entry-level errors only, by item and in the order logged. The words are item, level and
// result, as in the first three fields of an ErrorRecord. An item without such an error has no key
// in the map.
std::map<std::uint32_t, std::vector<srnd::ResultWord>> Session::ItemResults() const
{
    std::map<std::uint32_t, std::vector<srnd::ResultWord>> results;
    for (const auto& event : log.Events()) {
        if (event.code == srnd::kEventError && event.words[1] == srnd::kErrorEntry)
            results[event.words[0]].push_back(event.words[2]);
    }
    return results;
}

// Items whose end event carries exactly this result. The kind in words[1] is not looked at, and an
// item that ended twice is listed twice, as happens when both a plug-in and the job report it.
std::vector<std::uint32_t> Session::ItemEnds(srnd::ResultWord result) const
{
    std::vector<std::uint32_t> items;
    for (const auto& event : log.Events()) {
        if (event.code == srnd::kEventItemEnd && event.words[2] == result)
            items.push_back(event.words[0]);
    }
    return items;
}

std::uint32_t Session::CountEvents(std::uint32_t code) const
{
    std::uint32_t count = 0;
    for (const auto& event : log.Events())
        count += event.code == code ? 1 : 0;
    return count;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> Session::Progress(std::uint32_t kind) const
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (const auto& event : log.Events()) {
        if (event.code != srnd::kEventProgress || event.words[0] != kind)
            continue;
        // Each 64-bit count is split into two words, the low half first: words[2] = 5 and words[3]
        // = 1 make 4294967301. The record holds the total before the amount done, while the pair
        // returned has the amount done first.
        const std::uint64_t total = (std::uint64_t(event.words[3]) << 32) | event.words[2];
        const std::uint64_t done = (std::uint64_t(event.words[5]) << 32) | event.words[4];
        pairs.emplace_back(done, total);
    }
    return pairs;
}

}  // namespace ReadJobs
