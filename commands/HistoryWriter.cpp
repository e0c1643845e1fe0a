/*
 * Records extractions in a SQLite database through one connection. After Open, BeginArchive
 * commits the archive's rows and starts a second transaction, WriteItem and AmendItem change rows
 * in a temporary table, and EndArchive copies these to the database under the same key and fills
 * in the totals. The key, the open-archive flag and the connection's last result link the calls: a
 * result other than SQLITE_OK makes the next call fail unless it was reset. The free functions at
 * the end forward to one process-wide writer.
 */
#include "commands/HistoryWriter.h"

#include "commands/HistoryNames.h"
#include "platform/Checksum.h"
#include "platform/TextFunctions.h"
#include "platform/UniqueHandle.h"

#include <sqlite3.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

bool IsBusyResult(int result)
{
    // Extended SQLite codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xFF gives 5, SQLITE_BUSY.
    const int primary = result & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// "%04d-%02d-%02d %02d:%02d:%02d" of a file time in the local time of its own date.
bool FormatLocalTime(const FILETIME& time, std::string& out)
{
    SYSTEMTIME utc = {};
    SYSTEMTIME local = {};
    if (!::FileTimeToSystemTime(&time, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return false;
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay,
                  local.wHour, local.wMinute, local.wSecond);
    out = text;
    return true;
}

std::wstring FullPathOf(const std::wstring& path)
{
    // Asked with no buffer, the system answers with the size needed, terminator included; 0 means
    // failure.
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return {};
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed + 1, buffer.data(), nullptr);
    // The buffer holds at most "needed" characters and a terminator. A larger answer is a size
    // request, as when the current folder changed between the calls, and not a text length.
    if (length == 0 || length > needed)
        return {};
    return std::wstring(buffer.data(), length);
}

// The file rows of the archive being written wait here, in the connection's
// own temporary database, which no other connection sees or locks.
constexpr const char* kCreatePending =
    "CREATE TEMP TABLE IF NOT EXISTS HistoryPendingFiles (Path TEXT NOT NULL, Result INTEGER NOT NULL)";

} // namespace

std::uint32_t ComputeFileKeyCrc(const std::wstring& fullPath, std::int64_t size, const FILETIME& lastWriteTime)
{
    // The longest tail is 37 characters: the "?", 20 for a signed 64-bit size and 16 hex digits.
    // Size 1024 with halves 01DA0000 and 0000ABCD gives "?102401DA00000000ABCD".
    wchar_t tail[64];
    std::swprintf(tail, 64, L"?%lld%08X%08X", static_cast<long long>(size),
                  static_cast<unsigned>(lastWriteTime.dwHighDateTime),
                  static_cast<unsigned>(lastWriteTime.dwLowDateTime));
    std::string utf8;
    Base::ToUtf8String(fullPath + tail, utf8);
    return Base::Crc32Update(0, utf8.data(), utf8.size());
}

std::wstring HistoryFolderText(std::wstring folder)
{
    while (!folder.empty() && IsSeparator(folder.back())) {
        // "C:\data\" becomes "C:\data", while "C:\" and a lone separator stop the loop and keep
        // their last character.
        const bool driveRoot = folder.size() == 3 && folder[1] == L':';
        if (driveRoot || folder.size() == 1)
            break;
        folder.pop_back();
    }
    if (folder.size() == 3 && folder[1] == L':')
        folder[2] = L'\\';
    return folder;
}

std::wstring HistoryFilePathText(std::wstring path)
{
    // "\\server\share" and "\\?\C:\..." begin with two separators that
    // belong to the path's kind; every later run of them collapses to one.
    std::wstring result;
    result.reserve(path.size());
    size_t position = 0;
    size_t prefix = 0;
    // However many separators open the path, two are kept. "\\\srv\\a" starts as "\\", skips to
    // "srv", then takes one of the next two, giving "\\srv\a". Only "\" is collapsed, not "/".
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        result = L"\\\\";
        prefix = 2;
        while (position < path.size() && path[position] == L'\\')
            ++position;
    }
    for (; position < path.size(); ++position) {
        const wchar_t c = path[position];
        if (c == L'\\' && result.size() > prefix && result.back() == L'\\')
            continue;
        result.push_back(c);
    }
    return result;
}

HistoryWriter::~HistoryWriter()
{
    // An archive still open here loses its waiting file rows; its archive record was committed
    // earlier and stays.
    Close();
}

bool HistoryWriter::Open(const std::wstring& path)
{
    Close();
    auto database = std::make_shared<sqliteDatabase>();
    std::string utf8;
    Base::ToUtf8String(path, utf8);
    // Stored before opening, so that after a failure IsUsable and Fail still find the connection
    // and its error.
    database_ = database;
    if (!database->Open(utf8)) {
        lastDatabaseResult_ = database->GetLastResult();
        return false;
    }
    // Set before the first statement, so that one already waits for a busy database.
    database->SetBusyTimeout(busyTimeoutMs_);
    // Reading the schema here also tells a file that is no database at all.
    if (!database->Execute(kCreatePending) || !database->Execute("DELETE FROM temp.HistoryPendingFiles")) {
        lastDatabaseResult_ = database->GetLastResult();
        return false;
    }
    // SQLite resolves table names when it prepares a statement, so the temporary table has to
    // exist by now.
    pendingInsert_ = database->Prepare("INSERT INTO temp.HistoryPendingFiles (Path, Result) VALUES (?, ?)");
    if (!pendingInsert_) {
        lastDatabaseResult_ = database->GetLastResult();
        return false;
    }
    lastDatabaseResult_ = 0;
    return true;
}

void HistoryWriter::Close()
{
    // Abandoning needs the connection, and the prepared statement belongs to it, so both steps
    // come before the connection is let go.
    if (archiveOpen_)
        AbandonArchive();
    pendingInsert_.reset();
    database_.reset();
}

void HistoryWriter::SetBusyTimeout(int milliseconds)
{
    // Remembered for the next Open as well as applied to a connection that exists now.
    busyTimeoutMs_ = milliseconds;
    if (database_)
        database_->SetBusyTimeout(milliseconds);
}

bool HistoryWriter::IsUsable() const
{
    return database_ && database_->IsOpen() && database_->GetLastResult() == SQLITE_OK;
}

// A failed statement stops the writing until the database is opened again, as
// a damaged or foreign database would fail every later row too. A database that
// was only busy in another program stays usable for the next archive.
bool HistoryWriter::Fail()
{
    if (database_) {
        // Copied before the reset below, so GetLastDatabaseResult can still report a busy database
        // after the connection is usable again.
        lastDatabaseResult_ = database_->GetLastResult();
        if (IsBusyResult(lastDatabaseResult_))
            database_->ResetLastResult();
    }
    ::SetLastError(kHistoryWriterError);
    return false;
}

void HistoryWriter::AbandonArchive()
{
    archiveOpen_ = false;
    if (!database_ || !database_->IsOpen())
        return;
    const int kept = database_->GetLastResult();
    // Autocommit is off only inside a transaction; a ROLLBACK outside one would itself be an
    // error.
    if (!sqlite3_get_autocommit(database_->Handle()))
        database_->Execute("ROLLBACK");
    database_->Execute("DELETE FROM temp.HistoryPendingFiles");
    // Errors of this clean-up are reset only if the connection was in order beforehand. An earlier
    // failure is not reset here, as it must keep stopping the writer.
    if (kept != SQLITE_OK)
        return;
    database_->ResetLastResult();
}

bool HistoryWriter::WriteArchiveRecord(const std::wstring& folder, const std::wstring& name, std::int64_t size,
                                       const std::string& created, const std::string& modified, std::uint32_t crc)
{
    // The key is the one SQLite gives this row on this connection, inside the
    // transaction that writes the whole record, so an archive recorded by the
    // other program at the same moment never lends its key to these rows.
    if (!database_->Execute("BEGIN IMMEDIATE"))
        return false;
    if (!database_->Execute("INSERT INTO ArchiveInfo (ArchiveDirectory, ArchiveName, ArchiveSize, CreatedDate, "
                            "ModifiedDate, ArchiveCRC) VALUES (?, ?, ?, ?, ?, ?)",
                            {sqliteText(folder), sqliteText(name), size, created, modified,
                             static_cast<std::int64_t>(crc)}))
        return RollBackKeepingFailure();
    // Read before the name row goes in, because that insert changes SQLite's last row id.
    const std::int64_t key = database_->GetLastInsertRowId();

    // The answers of NormalizeName can be ignored: when it refuses a text it leaves the unchanged
    // name in the output.
    std::wstring nfc;
    std::wstring nfd;
    NormalizeName(name, NameForm::C, nfc);
    NormalizeName(name, NameForm::D, nfd);
    // The name row is a search aid; the record stands without it.
    database_->Execute("INSERT INTO ArchiveNameInfo (ArchiveIndex, NFCName, NFDName) VALUES (?, ?, ?)",
                       {key, sqliteText(nfc), sqliteText(nfd)});
    database_->ResetLastResult();

    // This row holds only the key for now; EndArchive finds it by that key and adds destination,
    // size, time and count.
    if (!database_->Execute("INSERT INTO ExtractionInfo (ArchiveIndex) VALUES (?)", {key}))
        return RollBackKeepingFailure();
    if (!database_->Execute("COMMIT"))
        return RollBackKeepingFailure();
    // Set only after the commit, so a record that failed leaves the previous key in place.
    currentKey_ = key;
    return true;
}

bool HistoryWriter::RollBackKeepingFailure()
{
    // The ROLLBACK is a statement with a result of its own, so the original failure is saved and
    // put back for Fail to judge. SQLite ends the transaction itself on some errors, hence the
    // autocommit test.
    const int failed = database_->GetLastResult();
    if (!sqlite3_get_autocommit(database_->Handle()))
        database_->Execute("ROLLBACK");
    database_->SetLastResult(failed);
    return false;
}

bool HistoryWriter::BeginArchive(const std::wstring& archivePath)
{
    // The checks on the archive file come before any new row is written, so a missing or
    // unreadable file adds no record.
    if (!IsUsable())
        return Fail();
    // A record whose end never came is dropped with its file rows.
    if (archiveOpen_)
        AbandonArchive();

    const std::wstring fullPath = FullPathOf(archivePath);
    const DWORD attributes = fullPath.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(fullPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;  // the system's error stays the thread's last error
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const size_t slash = fullPath.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash + 1 >= fullPath.size()) {
        ::SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // The separator is passed along so that a root survives: "D:\a.zip" is stored as "D:\" and
    // "a.zip", "D:\in\a.zip" as "D:\in" and "a.zip".
    const std::wstring folder = HistoryFolderText(fullPath.substr(0, slash + 1));
    const std::wstring name = fullPath.substr(slash + 1);

    Base::UniqueHandle file(::CreateFileW(fullPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    LARGE_INTEGER size = {};
    FILETIME created = {};
    FILETIME accessed = {};
    FILETIME modified = {};
    if (!::GetFileSizeEx(file.get(), &size) || !::GetFileTime(file.get(), &created, &accessed, &modified))
        return false;
    // Closed before the database steps, which may wait for the whole busy timeout, so the archive
    // file is not held open meanwhile.
    file.reset();
    std::string createdText;
    std::string modifiedText;
    if (!FormatLocalTime(created, createdText) || !FormatLocalTime(modified, modifiedText))
        return false;
    const std::uint32_t crc = ComputeFileKeyCrc(fullPath, size.QuadPart, modified);

    if (!WriteArchiveRecord(folder, name, size.QuadPart, createdText, modifiedText, crc))
        return Fail();
    // File rows gather in the connection's temporary table inside this
    // transaction; the database file itself stays unlocked until the end.
    if (!database_->Execute("BEGIN"))
        return Fail();
    // Set only once the second transaction runs. If its BEGIN fails, the archive record stays
    // committed but item calls are refused.
    archiveOpen_ = true;
    return true;
}

// True means the archive is still being recorded, not that this row was kept; a lost row shows
// only in GetLastDatabaseResult.
bool HistoryWriter::WriteItem(const std::wstring& filePath, std::int32_t result)
{
    if (!IsUsable() || !archiveOpen_)
        return Fail();
    if (!database_->Run(*pendingInsert_, {sqliteText(HistoryFilePathText(filePath)), std::int64_t{result}})) {
        // One row that cannot be kept does not stop the following ones.
        lastDatabaseResult_ = database_->GetLastResult();
        database_->ResetLastResult();
    }
    return true;
}

bool HistoryWriter::AmendItem(const std::wstring& filePath, std::int32_t result)
{
    if (!IsUsable() || !archiveOpen_)
        return Fail();
    // The path gets the same treatment as in WriteItem, or the comparison would miss the stored
    // row.
    const sqliteValue path = sqliteText(HistoryFilePathText(filePath));
    // Each call uses up one successful row. With two rows of the same path and result 0, the first
    // call changes the older one and a second call the newer.
    if (!database_->Execute("UPDATE temp.HistoryPendingFiles SET Result = ? WHERE rowid = (SELECT rowid FROM "
                            "temp.HistoryPendingFiles WHERE Path = ? AND Result = 0 ORDER BY rowid LIMIT 1)",
                            {std::int64_t{result}, path})) {
        lastDatabaseResult_ = database_->GetLastResult();
        database_->ResetLastResult();
        return false;
    }
    // Without a matching row the subquery gives NULL, which equals no rowid, so nothing changes
    // and the answer is false without a database error.
    return database_->GetChanges() != 0;
}

bool HistoryWriter::EndArchive(const std::wstring& targetFolder, std::int64_t extractedSize, std::int64_t elapsedMs,
                               std::int64_t extractedCount)
{
    if (!IsUsable() || !archiveOpen_)
        return Fail();
    // Cleared before the first step, so an end that fails cannot be repeated; the next archive has
    // to start with BeginArchive.
    archiveOpen_ = false;
    // Copy and clearing share the transaction open since BeginArchive, so they take effect
    // together, and the rows keep the order they were written in.
    const bool moved =
        database_->Execute("INSERT INTO ExtractFilesInfo (ArchiveIndex, ExtractedFilePath, ExtractedResult) "
                           "SELECT ?, Path, Result FROM temp.HistoryPendingFiles ORDER BY rowid",
                           {currentKey_}) &&
        database_->Execute("DELETE FROM temp.HistoryPendingFiles");
    if (!moved || !database_->Execute("COMMIT")) {
        RollBackKeepingFailure();
        // The failure is set aside while the temporary table is emptied, then restored, so Fail
        // reports the cause and can clear a merely busy result.
        const int failed = database_->GetLastResult();
        database_->ResetLastResult();
        database_->Execute("DELETE FROM temp.HistoryPendingFiles");
        database_->SetLastResult(failed);
        return Fail();
    }
    // Runs after the commit as a statement of its own. If it fails the answer is false, yet the
    // file rows are already stored and only the totals are missing.
    if (!database_->Execute("UPDATE ExtractionInfo SET ExtractedDestination = ?, ExtractedSize = ?, "
                            "ElapsedTime = ?, ExtractedCount = ? WHERE ArchiveIndex = ?",
                            {sqliteText(HistoryFolderText(targetFolder)), extractedSize, elapsedMs, extractedCount,
                             currentKey_}))
        return Fail();
    return true;
}

namespace {

// Lives until the process exits, when its destructor closes a connection that is still open.
HistoryWriter g_historyWriter;

} // namespace

HistoryWriter& GetHistoryWriter()
{
    return g_historyWriter;
}

bool OpenHistoryDb(const std::wstring& path)
{
    return g_historyWriter.Open(path);
}

bool BeginHistoryArchive(const std::wstring& archivePath)
{
    return g_historyWriter.BeginArchive(archivePath);
}

bool WriteHistoryItem(const std::wstring& filePath, std::int32_t result)
{
    return g_historyWriter.WriteItem(filePath, result);
}

bool AmendHistoryItem(const std::wstring& filePath, std::int32_t result)
{
    return g_historyWriter.AmendItem(filePath, result);
}

bool EndHistoryArchive(const std::wstring& targetFolder, std::int64_t extractedSize, std::int64_t elapsedMs,
                       std::int64_t extractedCount)
{
    return g_historyWriter.EndArchive(targetFolder, extractedSize, elapsedMs, extractedCount);
}

void CloseHistoryDb()
{
    // EndHistoryArchive has to come first, or the file rows of the open archive are dropped.
    g_historyWriter.Close();
}
