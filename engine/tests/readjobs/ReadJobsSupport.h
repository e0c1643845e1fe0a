#pragma once

// What the reading-job tests share: an engine with the program's format and
// coder plug-ins, archives opened through a file-list device, extraction into
// a folder, and tree comparison with the trees Debian's unzip made.

#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/FolderOutputDevice.h"
#include "engine/WorkSpace.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ReadJobs {

using Bytes = std::vector<std::uint8_t>;

inline std::wstring Fixtures() { return std::wstring(MEKTO_BINARY_DIR) + L"\\readjobs-fixtures\\"; }
inline std::wstring OutputRoot() { return std::wstring(MEKTO_BINARY_DIR) + L"\\readjobs-out\\"; }

// Removes a folder tree (read-only files included); false when something stayed.
bool RemoveTree(const std::wstring& folder);
// An empty folder at this path (made anew).
std::wstring FreshFolder(const std::wstring& path);
bool ReadFile(const std::wstring& path, Bytes& bytes);
bool WriteFile(const std::wstring& path, const Bytes& bytes);
bool Exists(const std::wstring& path);

// One node of a tree: relative path (folders end with '\'), bytes, last-write
// time and read-only flag.
struct Node {
    Bytes bytes;
    std::int64_t writeTime = 0;  // seconds since 1970
    bool readOnly = false;
    bool folder = false;
};
std::map<std::wstring, Node> ReadTree(const std::wstring& folder);
// Differences between two trees, one line each; empty when they match.
std::vector<std::wstring> CompareTrees(const std::wstring& expected, const std::wstring& actual,
                                       bool compareFolderTimes = false);

// An engine with bin\Formats and bin\Coders loaded, and a work space over it.
class Session {
public:
    Session();
    ~Session();

    srnd::Dezodora engine;
    std::unique_ptr<srnd::WorkSpace> space;
    srnd::Testing::EventLog log;
    Common::FileListDevice archive;

    // Loads a format plug-in of the test plug-in folder (testplugins\readjobs).
    srnd::ResultWord LoadTestFormat(const wchar_t* name);
    // Attaches the archive (its volumes after it, as items 1, 2 ...) and reads its list.
    srnd::ResultWord Open(const std::wstring& path, const std::vector<std::wstring>& volumes = {});
    // Marks every entry for extraction into the device and extracts.
    srnd::ResultWord ExtractAll(srnd::FolderOutputDevice& output);
    srnd::ResultWord TestAll();
    std::vector<std::wstring> Names();

    // Item results (Error events of level 2) by item: the words reported.
    std::map<std::uint32_t, std::vector<srnd::ResultWord>> ItemResults() const;
    std::vector<std::uint32_t> ItemEnds(srnd::ResultWord result) const;
    std::uint32_t CountEvents(std::uint32_t code) const;
    // The progress events of one kind: (done, total) pairs.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Progress(std::uint32_t kind) const;
};

}  // namespace ReadJobs
