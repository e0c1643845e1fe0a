#pragma once

// One open archive and its jobs: the archive that is open or being created,
// its format, its entry list, the devices data comes from and goes to, the
// caller's event sink, and the operations that read, test, extract, write,
// convert and repair it. The work space is also the engine's event origin:
// every job's events leave through it. A work space is used by one thread at
// a time; SetStopCode is the only call made while a job runs.

#include "common/ArchiveInfo.h"
#include "common/DeviceHelper.h"
#include "common/FileDeviceForTest.h"
#include "common/FileInfo.h"
#include "common/FormatInfo.h"
#include "common/FormatObject.h"
#include "engine/Dezodora.h"
#include "engine/EventIntfOrigin.h"
#include "engine/JobRecord.h"
#include "engine/MethodSettings.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace srnd {

struct ExtractJob;

enum OpenMode : std::uint32_t {
    kOpenNone = 0,
    kOpenNewArchive = 1,
    kOpenExisting = 2,
    kOpenRestore = 3,
};

enum WriteMode : std::uint32_t {
    kWriteNone = 0,
    kWriteCreate = 1,
    kWriteModify = 2,
    kWriteConvert = 3,
    kWriteRepair = 4,
};

enum ChangeFlag : std::uint32_t {
    kChangedEntries = 0x1,   // entries were added or given a new source
    kDeletedEntries = 0x2,
    kExtractMarked = 0x20,   // set by BeginExtraction
    kTestBegun = 0x40,       // set by BeginTest
};

enum JobKind : std::uint32_t {
    kJobNone = 0,
    kJobExtract = 2,
    kJobTest = 3,
    kJobScan = 4,
    kJobOnePassExtract = 5,
    kJobRepair = 7,
    kJobConvert = 8,
};

// Watched-entry flags and kinds.
enum WatchFlag : std::uint32_t {
    kWatchDoubleExtensions = 0x2,
    kWatchBlankRuns = 0x4,
};
enum WatchKind : std::uint32_t {
    kWatchedExtension = 1,
    kWatchedDoubleExtension = 2,
    kWatchedBlankRun = 4,
};

// FindNamesTooLong: which limit applies.
inline constexpr std::uint32_t kLimitOfTargetFormat = 3;

class WorkSpace : public EventIntfOrigin {
public:
    explicit WorkSpace(Dezodora* engine);

    // Virtual operations, in slot order (slots 1 and 2 come from the origin).
    ~WorkSpace() override;
    void GetEventSink(EventIntfOrigin** owner, EventCallback* callback, void** user) override;
    void GetFormatSink(FormatEventCallback* callback, void** context) override;
    // Takes the format named in the archive options for a new archive.
    virtual ResultWord SelectFormat();
    // Opens the attached archive and reads its entry list.
    virtual ResultWord OpenAndScan();
    // Rebuilds an archive's directory through the plug-in.
    virtual ResultWord Restore();
    virtual ResultWord Compress(JobRecord& job);
    virtual ResultWord Extract(ExtractJob& job);
    virtual ResultWord Convert(JobRecord& job);
    virtual ResultWord Repair(JobRecord& job);
    virtual ResultWord RepairConvert(JobRecord& job);
    // Forwards a plug-in's event to the caller; 0x200 for a code it does not relay.
    virtual ResultWord RelayEvent(std::uint32_t code, void* record);

    // The relay function handed to plug-ins in the open block; its context is
    // the work space. 0x200 for a null context.
    static ResultWord __cdecl RelayFromPlugin(std::uint32_t code, void* record, void* context);

    // --- attaching an archive -------------------------------------------------

    // Back to the empty state; the event sink, code page, settings, options,
    // watch settings, item and handle words and the engine survive.
    void Reset();
    // Reset, then fresh empty records for the archive and the format facts.
    ResultWord BeginSession();
    // Makes this work space an independent copy of the other.
    ResultWord CopyFrom(const WorkSpace& other);
    // Attaches an existing archive and detects its format (open mode 2).
    ResultWord OpenFromDevice(const Common::DeviceCallbackTable& table);
    // Asks every format, from the highest order down, to recognise the archive.
    ResultWord DetectFormat(const Common::DeviceCallbackTable& table, std::int32_t* index);
    // Prepares creating a new archive (open mode 1).
    ResultWord PrepareNewArchive(const ArchiveOptions& options, const MethodSettings* settings,
                                 std::uint32_t expectedCount);
    // Prepares a restore (open mode 3).
    ResultWord PrepareRestore(const Common::DeviceCallbackTable& table, const wchar_t* formatName);
    // Runs slot 3, 4 or 5 by open mode, then checks watched entries.
    ResultWord RunPendingOpen();

    Common::Helper::FormatInfo GetFormatInfo() const;
    Common::Helper::ArchiveInfo GetArchiveInfo() const;
    Common::Helper::FileInfoList GetFileList();

    // --- entry marks and queries ------------------------------------------------

    ResultWord MarkEntryForTest(std::uint32_t entry);
    ResultWord BeginTest();
    ResultWord MarkEntryForExtract(const Common::DeviceCallbackTable* table, std::uint32_t entry);
    ResultWord BeginExtraction();
    ResultWord MarkEntryForDelete(std::uint32_t entry);
    ResultWord RenameEntry(const wchar_t* newName, std::uint32_t entry);
    ResultWord SetEntryComment(std::uint32_t entry, const wchar_t* comment);
    ResultWord SetArchiveComment(const wchar_t* comment);
    ResultWord MarkEntryForEncryption(std::uint32_t entry, std::int32_t cryptType);
    ResultWord AddEntry(const Common::DeviceCallbackTable* table, const EntrySource& source);
    ResultWord ReplaceEntrySource(std::uint32_t refresh, const Common::DeviceCallbackTable* table,
                                  std::uint32_t entry, std::uint32_t item);
    ResultWord ClearEntryMarks();
    // Appends the number of every entry whose path takes more bytes in the
    // code page than the format allows; true when any was found.
    bool FindNamesTooLong(std::uint32_t codePage, std::uint32_t which, std::vector<std::uint32_t>& entries);
    void SetWatchedExtensions(const wchar_t* list);
    // 0x401 when an entry with a watched name was found, else 1.
    ResultWord CheckWatchedEntries();
    // The same check for one entry; records what it found as the list check does.
    ResultWord CheckWatchedEntry(const Common::Helper::FileInfo& entry);
    // 0x401 while the gate is set and a watched entry was found, else 1.
    ResultWord GetWatchVerdict() const;

    // --- reading jobs -------------------------------------------------------------

    // Extracts (after BeginExtraction) or tests (after BeginTest) the marked
    // entries; answers the failure of the first entry that failed, if any.
    ResultWord ExtractMarked();
    // Tests every entry in one pass over the archive when its format allows,
    // else by listing it and testing everything.
    ResultWord ScanAndTest();
    // Extracts every entry through the given output device in one pass (or
    // by listing and extracting everything when the format cannot).
    ResultWord ScanAndExtract(const Common::DeviceCallbackTable& table);
    // Drops the device binding (FileInfo id 40) of every entry.
    void ReleaseEntryDevices();
    // ArchiveInfo ids 3 and 4 := the sums of the entries' original and packed sizes.
    void ComputeTotals();

    // --- writing jobs ----------------------------------------------------------------

    // Opens the source through its format and the output through the writing
    // format (a new archive, a modified copy, a conversion or a repair).
    // 0x300 when there is nothing to write; a failed write open is answered
    // as it is and leaves nothing to commit.
    ResultWord BeginOutput(const Common::DeviceCallbackTable& table, const ArchiveOptions& options,
                           const MethodSettings* settings, const wchar_t* comment);
    // Creates the output item and runs the write job BeginOutput chose.
    ResultWord Commit();
    // A plain modification: deleted entries dropped, BeginOutput, Commit.
    ResultWord SaveTo(const Common::DeviceCallbackTable& table);
    // The format and method settings of the entries of an archive to be converted.
    ResultWord SetTargetFormat(const ArchiveOptions& options, const MethodSettings* settings);
    // The target archive's entries take the settings, each as one block.
    ResultWord ApplyMethodSettings(const MethodSettings& settings);
    void RemoveDeletedEntries();
    void MarkAllForWrite();
    // True for a new, unsplit ZIP archive coded by two or more threads.
    bool CanUseParallelZip(const JobRecord& job) const;
    // The 7-Zip library the parallel ZIP writer loads; empty (the default)
    // for 7za.dll in the program's folder.
    void SetSevenZipLibraryPath(const wchar_t* path) { sevenZipLibraryPath = path ? path : L""; }

    // --- settings and state the caller reads or writes ----------------------------

    void SetEventSink(EventCallback callback, void* user)
    {
        eventCallback = callback;
        eventUser = user;
    }
    EventCallback GetEventCallback() const { return eventCallback; }
    void* GetEventUser() const { return eventUser; }
    std::uint32_t GetCodePage() const { return codePage; }
    void SetCodePage(std::uint32_t value) { codePage = value; }
    std::uint32_t GetWatchGate() const { return watchGate; }
    void SetWatchGate(std::uint32_t value) { watchGate = value; }
    std::uint32_t GetWatchFlags() const { return watchFlags; }
    void SetCheckDoubleExtensions(bool on) { SetWatchFlag(kWatchDoubleExtensions, on); }
    void SetCheckBlankRuns(bool on) { SetWatchFlag(kWatchBlankRuns, on); }
    std::uint32_t GetWatchFound() const { return watchFound; }
    void SetWatchFound(std::uint32_t value) { watchFound = value; }
    std::uint32_t GetWatchKind() const { return watchKind; }
    void SetWatchKind(std::uint32_t value) { watchKind = value; }
    const std::wstring& GetLastWatchedName() const { return lastWatchedName; }
    void SetLastWatchedName(const wchar_t* name) { lastWatchedName = name ? name : L""; }
    std::uint32_t IsOpened() const { return opened; }
    void SetOpened(std::uint32_t value) { opened = value; }
    std::uint32_t GetOpenMode() const { return openMode; }
    void SetOpenMode(std::uint32_t value) { openMode = value; }
    std::uint32_t GetWriteMode() const { return writeMode; }
    void SetWriteMode(std::uint32_t value) { writeMode = value; }
    std::uint32_t GetJobKind() const { return jobKind; }
    void SetJobKind(std::uint32_t value) { jobKind = value; }
    Dezodora* GetEngine() const { return engine; }
    void SetEngine(Dezodora* value) { engine = value; }

    std::uint32_t IsScanned() const { return scanned; }
    std::uint32_t GetChangeFlags() const { return changeFlags; }
    std::uint32_t GetMarkedCount() const { return markedCount; }
    std::uint32_t IsFormatReady() const { return formatReady; }
    const EventStatus& GetLastPluginError() const { return lastPluginError; }
    const MethodSettings& GetMethodSettings() const { return methodSettings; }
    const ArchiveOptions& GetArchiveOptions() const { return archiveOptions; }
    const Common::DeviceCallbackTable& GetArchiveTable() const { return archiveTable; }
    const Common::DeviceCallbackTable& GetOutputTable() const { return outputTable; }
    const Common::DeviceCallbackTable& GetDiscardTable() const { return *discardDevice.GetCallbackTable(); }
    const Common::Format::Object& GetPrimaryFormat() const { return primaryFormat; }
    const Common::Format::Object& GetTargetFormat() const { return targetFormat; }
    Common::Helper::ArchiveInfo& GetPrimaryArchive() { return primaryArchive; }
    Common::Helper::ArchiveInfo& GetTargetArchive() { return targetArchive; }
    const std::wstring& GetRestoreFormatName() const { return restoreFormatName; }
    const std::set<std::wstring>& GetNameSet() { return Names(); }
    std::uint32_t& InputItem() { return inputItem; }
    std::uint32_t& InputHandle() { return inputHandle; }
    std::uint32_t& OutputItem() { return outputItem; }
    std::uint32_t& OutputHandle() { return outputHandle; }

    // The key of an entry path in the name set: the path as SetPath stores
    // it, without a folder's trailing separator, case-folded, so that two
    // names one file system cannot tell apart clash.
    static std::wstring NameKey(const wchar_t* path);
    // Bytes the text takes in the code page (bit 31, the "system default"
    // mark, is ignored); an unknown code page counts in the ANSI code page.
    static std::uint64_t NameBytes(const wchar_t* text, std::uint32_t codePage);

protected:
    // The open block of a read or of a write through the plug-in.
    Common::Format::OpenBlock MakeOpenBlock(bool reading, bool restoring);
    // Keeps the plug-in's callback and context after a successful open.
    void KeepFormatSink(const Common::Format::OpenBlock& block);
    // The entry record n of the primary archive, or an empty record.
    Common::Helper::FileInfo EntryAt(std::uint32_t entry);
    std::uint32_t Capabilities() const { return formatInfo.GetCapabilities(); }
    bool NameTooLong(const wchar_t* path, const Common::Helper::FormatInfo& limits) const;
    void AddToMarkedTotal(const Common::Helper::FileInfo& entry);
    void ApplyEntrySettings(Common::Helper::FileInfo& entry, const MethodSettings& settings, const wchar_t* name);
    void SetWatchFlag(std::uint32_t flag, bool on) { watchFlags = on ? (watchFlags | flag) : (watchFlags & ~flag); }
    // Runs the path of every entry through SetPath once more, whatever the
    // plug-in stored, so no entry can name a place outside the destination.
    void MakeEntryPathsSafe();
    // The one-pass test or extraction, and the two-step way when the format
    // cannot do it in one pass.
    ResultWord RunOnePass(bool extracting, const Common::DeviceCallbackTable& table);
    bool IsNameSetValid() const { return scanned != 0 || openMode == kOpenNewArchive; }
    // The clash-check keys of the names, made at their first use from the
    // names listed by the open: an archive only looked at never needs them.
    std::set<std::wstring>& Names();
    // The 7-Zip library's ZIP writer: answers true with the job's result in
    // `result` when it wrote the archive (or ended the job), false to leave
    // the job to the engine's own compressor (no library, or a crypt type the
    // library cannot write).
    virtual bool CompressThroughLibrary(JobRecord& job, ResultWord* result);
    ResultWord FailOutput(std::uint32_t phase, ResultWord failure, bool closeInput);

    Dezodora* engine = nullptr;
    Common::Helper::ArchiveInfo primaryArchive;
    Common::Helper::ArchiveInfo targetArchive;
    Common::Format::Object primaryFormat;
    Common::Format::Object targetFormat;
    Common::DeviceHelper inputDevice;
    Common::DeviceHelper outputDevice;
    Common::FileDeviceForTest discardDevice;
    MethodSettings methodSettings;
    ArchiveOptions archiveOptions;
    Common::DeviceCallbackTable archiveTable{};
    Common::DeviceCallbackTable outputTable{};
    std::uint32_t inputItem = 0;
    std::uint32_t outputItem = 0;
    std::uint32_t inputHandle = 0;
    std::uint32_t outputHandle = 0;
    EventCallback eventCallback = nullptr;
    void* eventUser = nullptr;
    std::wstring restoreFormatName;
    std::wstring sevenZipLibraryPath;
    std::uint32_t opened = 0;
    std::uint32_t openMode = kOpenNone;
    std::uint32_t writeMode = kWriteNone;
    std::uint32_t scanned = 0;
    std::uint32_t changeFlags = 0;
    std::uint32_t jobKind = kJobNone;
    std::uint32_t codePage = 0;
    std::uint32_t markedCount = 0;
    std::set<std::wstring> nameSet;
    bool namesPending = false;  // the listed names are not in nameSet yet
    Common::Helper::FormatInfo formatInfo;
    EventStatus lastPluginError;
    std::uint32_t formatReady = 0;
    std::uint32_t watchGate = 0;
    std::uint32_t watchFound = 0;
    std::uint32_t watchFlags = 0;
    std::uint32_t watchKind = 0;
    std::wstring watchedExtensions;
    std::wstring lastWatchedName;
    ResultWord writeOpenResult = 0;   // the answer of the last write open

private:
    // The entry a relayed error was reported for, so its relayed item end
    // carries that error.
    struct PluginItemError {
        bool pending = false;
        std::uint32_t item = 0;
        ResultWord status = 0;
    };
    PluginItemError pluginItemError_;
    std::uint32_t relayedItem_ = 0;
};

}  // namespace srnd
