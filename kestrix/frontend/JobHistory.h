#pragma once

// The extraction-history connection Kestrix holds while a job runs. The rows
// themselves go through the writer Kestrix shares with Mekto
// (commands/HistoryWriter.h): BeginHistoryArchive, then WriteHistoryItem for
// every item result, then EndHistoryArchive. Without an open database every
// writer call is refused with kHistoryWriterError and the job runs on.

#include "commands/HistoryWriter.h"

#include <windows.h>

#include <string>

// "%s\extraction_history.db" of the folder.
std::wstring GetHistoryDatabasePath(const std::wstring& applicationDataFolder);

// Opens the existing database of the folder (it is never created here); the
// result only tells whether history will be written.
bool OpenJobHistory(const std::wstring& applicationDataFolder);
// Releases the connection at the end of the job.
void ReleaseJobHistory();
bool IsJobHistoryOpen();
