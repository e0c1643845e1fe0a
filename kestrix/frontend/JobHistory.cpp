/*
 * Connects the shared history writer to one fixed file name in the folder given.
 */
#include "kestrix/frontend/JobHistory.h"

std::wstring GetHistoryDatabasePath(const std::wstring& applicationDataFolder)
{
    return applicationDataFolder + L"\\extraction_history.db";
}

bool OpenJobHistory(const std::wstring& applicationDataFolder)
{
    return OpenHistoryDb(GetHistoryDatabasePath(applicationDataFolder));
}

void ReleaseJobHistory()
{
    CloseHistoryDb();
}

bool IsJobHistoryOpen()
{
    // An open handle is not enough: the last database result must be 0 too.
    const HistoryWriter& writer = GetHistoryWriter();
    return writer.GetDatabase() != nullptr && writer.GetLastDatabaseResult() == 0;
}
