#pragma once
// A history database made from the installer's schema in a scratch folder, and
// a plain reader of its rows that goes straight to SQLite, past the writer.

#include "platform/TextFunctions.h"
#include "platform/tests/ScratchFolder.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace MektoTest {

inline std::string Utf8(const std::wstring& text)
{
    std::string out;
    Base::ToUtf8String(text, out);
    return out;
}

inline std::string HistorySchemaText()
{
    std::ifstream file(std::filesystem::path(std::wstring(MEKTO_SOURCE_DIR) + L"\\commands\\tests\\history_schema.sql"));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs statements on a connection of its own; answers SQLite's result.
inline int RunSql(const std::wstring& database, const std::string& sql, int flags = SQLITE_OPEN_READWRITE)
{
    sqlite3* connection = nullptr;
    int result = sqlite3_open_v2(Utf8(database).c_str(), &connection, flags, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close_v2(connection);
    return result;
}

inline std::wstring CreateHistoryDatabase(const ScratchFolder& folder, const wchar_t* name = L"extraction_history.db")
{
    const std::wstring path = folder / name;
    RunSql(path, HistorySchemaText(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    return path;
}

// Every row of a query, each column as text ("NULL" for none).
using Rows = std::vector<std::vector<std::string>>;

inline Rows QueryRows(const std::wstring& database, const std::string& sql)
{
    Rows rows;
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(Utf8(database).c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                    const unsigned char* text = sqlite3_column_text(statement, column);
                    row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
                }
                rows.push_back(std::move(row));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(connection);
    return rows;
}

} // namespace MektoTest
