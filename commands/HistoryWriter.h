#pragma once

// The extraction-history writer that Mekto and Kestrix share. Each extraction
// adds one archive record (ArchiveInfo, ArchiveNameInfo, ExtractionInfo) and
// one ExtractFilesInfo row per written file to the per-user database
// "%AppData%\Quorbel\Mekto\extraction_history.db". The programs never create
// that file or its tables; they open it for reading and writing.
//
// Both programs may record at once. The writer therefore holds the database's
// write lock only for short moments: the archive record is written in one
// short transaction and takes the key SQLite gave its row; file rows wait in a
// private table of the connection and move into ExtractFilesInfo in one
// transaction when the archive ends. An archive whose end never comes leaves no
// file rows. A database busy in another process is waited for up to the busy
// timeout and then reported as a failure of that one call.

#include "commands/SqliteDatabase.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

// The thread's last error after a writer call failed for a database reason.
inline constexpr DWORD kHistoryWriterError = 0x87AF0001;

// How long a statement waits for another program that holds the database.
inline constexpr int kHistoryBusyTimeoutMs = 5000;

// CRC-32 over the UTF-8 bytes of "<full path>?<size in decimal><high><low>",
// the last-write time's 32-bit halves as eight upper-case hex digits each.
std::uint32_t ComputeFileKeyCrc(const std::wstring& fullPath, std::int64_t size, const FILETIME& lastWriteTime);

// The folder part of a path as the database stores it: no trailing "\", except
// that a drive root keeps its own ("C:\", since "C:" names the current folder
// of drive C).
std::wstring HistoryFolderText(std::wstring folder);

// A file path as the database stores it: runs of "\" become one, except the
// two that open a network or device path.
std::wstring HistoryFilePathText(std::wstring path);

class HistoryWriter {
public:
    HistoryWriter() = default;
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;
    ~HistoryWriter();

    bool Open(const std::wstring& path);
    void Close();

    bool BeginArchive(const std::wstring& archivePath);
    bool WriteItem(const std::wstring& filePath, std::int32_t result);
    // Gives the earliest successful row of the path, written since the
    // archive began, a new result: an item whose file a later item replaced
    // keeps one row that says so. False when no such row waits.
    bool AmendItem(const std::wstring& filePath, std::int32_t result);
    bool EndArchive(const std::wstring& targetFolder, std::int64_t extractedSize, std::int64_t elapsedMs,
                    std::int64_t extractedCount);

    void SetBusyTimeout(int milliseconds);

    // The key of the archive record being written, 0 before the first.
    std::int64_t GetCurrentKey() const noexcept { return currentKey_; }
    bool IsArchiveOpen() const noexcept { return archiveOpen_; }
    // SQLite's code for the last failed database step (0 when none failed).
    int GetLastDatabaseResult() const noexcept { return lastDatabaseResult_; }
    const std::shared_ptr<sqliteDatabase>& GetDatabase() const noexcept { return database_; }

private:
    bool IsUsable() const;
    bool Fail();
    bool RollBackKeepingFailure();
    void AbandonArchive();
    bool WriteArchiveRecord(const std::wstring& folder, const std::wstring& name, std::int64_t size,
                            const std::string& created, const std::string& modified, std::uint32_t crc);

    std::shared_ptr<sqliteDatabase> database_;
    std::unique_ptr<sqliteExecutor> pendingInsert_;
    std::int64_t currentKey_ = 0;
    bool archiveOpen_ = false;
    int busyTimeoutMs_ = kHistoryBusyTimeoutMs;
    int lastDatabaseResult_ = 0;
};

// The process's writer, driven from one thread (Mekto's processing dialog,
// Kestrix's window). Every call but OpenHistoryDb needs an open connection
// whose last statement succeeded; otherwise it sets the thread's last error to
// kHistoryWriterError and answers false.
bool OpenHistoryDb(const std::wstring& path);
bool BeginHistoryArchive(const std::wstring& archivePath);
bool WriteHistoryItem(const std::wstring& filePath, std::int32_t result);
bool AmendHistoryItem(const std::wstring& filePath, std::int32_t result);
bool EndHistoryArchive(const std::wstring& targetFolder, std::int64_t extractedSize, std::int64_t elapsedMs,
                       std::int64_t extractedCount);
void CloseHistoryDb();
HistoryWriter& GetHistoryWriter();
