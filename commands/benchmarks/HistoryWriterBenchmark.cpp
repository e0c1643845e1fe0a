// Item rows per second that the history writer records into one archive.

#include "commands/HistoryWriter.h"

#include <sqlite3.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Rows written in one round and the divisor of both printed rates, so changing it scales the work
// and the figures together.
constexpr int kItems = 10000;
constexpr int kRounds = 3;

// ArchiveInfo alone has a key. The other tables carry ArchiveIndex as a plain column without an
// index or foreign key, so a row added to them costs no index upkeep.
const char* kSchema =
    "CREATE TABLE ArchiveInfo (ArchiveIndex INTEGER PRIMARY KEY AUTOINCREMENT, ArchiveDirectory TEXT, "
    "ArchiveName TEXT, ArchiveSize INTEGER, CreatedDate TEXT, ModifiedDate TEXT, ArchiveCRC INTEGER);"
    "CREATE TABLE ArchiveNameInfo (ArchiveIndex INTEGER, NFCName TEXT, NFDName TEXT);"
    "CREATE TABLE ExtractionInfo (ArchiveIndex INTEGER, ExtractedDestination TEXT, ExtractedSize INTEGER, "
    "ElapsedTime INTEGER, ExtractedCount INTEGER);"
    "CREATE TABLE ExtractFilesInfo (ArchiveIndex INTEGER, ExtractedFilePath TEXT, ExtractedResult INTEGER);";

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& frequency)
{
    // Counter ticks divided by ticks per second: 25,000,000 ticks at 10,000,000 per second give
    // 2.5.
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

} // namespace

int main()
{
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps the folders of two runs at the same time apart.
    const std::wstring folder = std::wstring(temp) + L"mekto-history-bench-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring database = folder + L"\\extraction_history.db";
    const std::wstring archive = folder + L"\\sample.zip";
    ::DeleteFileW(database.c_str());
    {
        // Seven bytes of text, not a real ZIP; the rounds below hand the writer only its path.
        HANDLE file = ::CreateFileW(archive.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(file, "archive", 7, &written, nullptr);
        ::CloseHandle(file);
    }
    sqlite3* connection = nullptr;
    std::string utf8(database.begin(), database.end());  // the temp path is ASCII here
    sqlite3_open_v2(utf8.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(connection, kSchema, nullptr, nullptr, nullptr);
    // This connection only creates the tables and is closed before the writer opens the same file.
    sqlite3_close_v2(connection);

    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    HistoryWriter writer;
    if (!writer.Open(database)) {
        std::printf("cannot open %ls\n", database.c_str());
        return 1;
    }
    std::printf("history writer, %d item rows into one archive, best of %d\n", kItems, kRounds);
    // Far longer than a round can take, so the first round replaces both start values.
    double bestWrite = 1e9;
    double bestTotal = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        LARGE_INTEGER start, written, ended;
        ::QueryPerformanceCounter(&start);
        // The database is not emptied between rounds, so a later round runs against whatever the
        // earlier ones recorded.
        writer.BeginArchive(archive);
        // Building the path strings is part of the measured time. The rows spread over 50 folders
        // of 200 files; item 123 lands in "folder 23".
        for (int item = 0; item < kItems; ++item)
            writer.WriteItem(L"C:\\Users\\someone\\Downloads\\sample\\folder " + std::to_wstring(item % 50) +
                                 L"\\\\file number " + std::to_wstring(item) + L".txt",
                             0);
        ::QueryPerformanceCounter(&written);
        // The one result the loop checks: a round that fails here ends the program before its
        // times can count.
        const bool ok = writer.EndArchive(L"C:\\Users\\someone\\Downloads\\sample\\", 123456789, 1000, kItems);
        ::QueryPerformanceCounter(&ended);
        if (!ok) {
            std::printf("round %d failed (SQLite %d)\n", round, writer.GetLastDatabaseResult());
            return 1;
        }
        const double write = Seconds(start, written, frequency);
        const double total = Seconds(start, ended, frequency);
        // The two minima are kept separately and may come from different rounds, so their
        // difference is not the time of one EndArchive call.
        bestWrite = write < bestWrite ? write : bestWrite;
        bestTotal = total < bestTotal ? total : bestTotal;
    }
    // 10000 rows in 0.05 s print as 50.0 ms and 200000 rows/s.
    std::printf("  begin + item calls : %8.1f ms  %10.0f rows/s\n", bestWrite * 1000, kItems / bestWrite);
    std::printf("  whole record (end) : %8.1f ms  %10.0f rows/s\n", bestTotal * 1000, kItems / bestTotal);
    // The writer closes first because an open database file can block its deletion, and the folder
    // goes last because RemoveDirectoryW takes only an empty one.
    writer.Close();
    ::DeleteFileW(database.c_str());
    ::DeleteFileW(archive.c_str());
    ::RemoveDirectoryW(folder.c_str());
    return 0;
}
