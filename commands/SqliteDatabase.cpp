/*
 * Turns SQL text and bound values into SQLite calls and keeps the latest result code in the
 * connection object. Execute, Query and Prepare obtain their raw statement from PrepareRaw, then
 * hand it to an owner object whose destructor finalizes it. A query has already been stepped once
 * when the caller receives it, so its first row is read before Next is called. Next leaves
 * lastResult_ alone: a failure while stepping shows only in the row set's own state.
 */
#include "commands/SqliteDatabase.h"

#include "platform/TextFunctions.h"

#include <sqlite3.h>

#include <stdexcept>

sqliteValue sqliteText(std::wstring_view text)
{
    std::string utf8;
    Base::ToUtf8String(text, utf8);
    return utf8;
}

sqliteStatement::~sqliteStatement()
{
    sqlite3_finalize(statement_);
}

int sqliteStatement::Bind(std::initializer_list<sqliteValue> values)
{
    // SQLite refuses to bind to a statement that was stepped and not reset. A reset keeps the old
    // bindings, so clearing them makes a parameter left without a value NULL instead of repeating
    // the previous run's value.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    int index = 1;
    for (const sqliteValue& value : values) {
        int result = SQLITE_OK;
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            result = sqlite3_bind_int64(statement_, index, *number);
        } else {
            const std::string& text = std::get<std::string>(value);
            // SQLITE_TRANSIENT: SQLite copies the text, so the caller's value may go.
            result = sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        // One value more than the statement has parameters ends here with SQLITE_RANGE; the
        // earlier values stay bound.
        if (result != SQLITE_OK)
            return result;
        ++index;
    }
    return SQLITE_OK;
}

int sqliteExecutor::Run(std::initializer_list<sqliteValue> values)
{
    const int bound = Bind(values);
    if (bound != SQLITE_OK)
        return bound;
    const int step = sqlite3_step(Handle());
    // Leave the statement idle so that it holds no read lock between runs.
    sqlite3_reset(Handle());
    return sqliteDatabase::MapStepResult(step);
}

void sqliteRowSet::CheckColumn(int column) const
{
    if (column < 0 || column >= sqlite3_column_count(Handle()))
        throw std::runtime_error("Out of column range");
}

std::int64_t sqliteRowSet::GetInt64(int column) const
{
    CheckColumn(column);
    return sqlite3_column_int64(Handle(), column);
}

std::string sqliteRowSet::GetText(int column) const
{
    CheckColumn(column);
    // The text is fetched before its byte count, because this call may convert the value: an
    // integer 42 becomes "42" with length 2. SQL NULL gives a null pointer and so reads the same
    // as an empty text.
    const unsigned char* text = sqlite3_column_text(Handle(), column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(Handle(), column)));
}

bool sqliteRowSet::Next()
{
    // The raw step code is kept, so after false GetState tells the end of the rows (SQLITE_DONE)
    // from an error.
    state_ = sqlite3_step(Handle());
    return state_ == SQLITE_ROW;
}

sqliteDatabase::~sqliteDatabase()
{
    Close();
}

void sqliteDatabase::Close() noexcept
{
    // The close that waits for statements still held elsewhere: the connection
    // goes when the last of them is finalized.
    if (connection_)
        sqlite3_close_v2(connection_);
    connection_ = nullptr;
}

bool sqliteDatabase::Open(const std::string& utf8Path)
{
    Close();
    lastResult_ = sqlite3_open_v2(utf8Path.c_str(), &connection_, SQLITE_OPEN_READWRITE, nullptr);
    // Close does not touch lastResult_, so the open error survives it, while GetErrorText then
    // answers "not open".
    if (lastResult_ != SQLITE_OK) {
        // SQLite hands out a connection even when opening failed.
        Close();
        return false;
    }
    return true;
}

void sqliteDatabase::SetBusyTimeout(int milliseconds)
{
    if (connection_)
        sqlite3_busy_timeout(connection_, milliseconds);
}

int sqliteDatabase::MapStepResult(int step) noexcept
{
    // For example 101 (done) becomes 0, 100 (row) becomes 21, and 5 (busy) stays 5.
    switch (step) {
    case SQLITE_DONE:
        return SQLITE_OK;
    case SQLITE_ROW:
        return SQLITE_MISUSE;
    default:
        return step;
    }
}

sqlite3_stmt* sqliteDatabase::PrepareRaw(const char* sql)
{
    if (!connection_) {
        lastResult_ = SQLITE_MISUSE;
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    lastResult_ = sqlite3_prepare_v2(connection_, sql, -1, &statement, nullptr);
    if (lastResult_ != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    // Empty text or a lone comment prepares successfully without a statement; setting an error
    // here keeps a null return paired with a nonzero lastResult_.
    if (!statement)
        lastResult_ = SQLITE_MISUSE;  // the text held no statement
    return statement;
}

bool sqliteDatabase::Execute(const char* sql, std::initializer_list<sqliteValue> values)
{
    sqlite3_stmt* raw = PrepareRaw(sql);
    if (!raw)
        return false;
    sqliteExecutor statement(raw);
    lastResult_ = statement.Run(values);
    return lastResult_ == SQLITE_OK;
}

std::shared_ptr<sqliteRowSet> sqliteDatabase::Query(const char* sql, std::initializer_list<sqliteValue> values)
{
    sqlite3_stmt* raw = PrepareRaw(sql);
    if (!raw)
        return nullptr;
    // The row set owns the statement from here, so the null returns below finalize it. Stepping
    // through raw leaves state_ at its initial 100, which is SQLITE_ROW.
    auto rows = std::make_shared<sqliteRowSet>(raw);
    lastResult_ = rows->Bind(values);
    if (lastResult_ != SQLITE_OK)
        return nullptr;
    const int step = sqlite3_step(raw);
    if (step == SQLITE_ROW) {
        lastResult_ = SQLITE_OK;
        return rows;
    }
    lastResult_ = step == SQLITE_DONE ? SQLITE_OK : step;
    return nullptr;
}

std::unique_ptr<sqliteExecutor> sqliteDatabase::Prepare(const char* sql)
{
    sqlite3_stmt* raw = PrepareRaw(sql);
    if (!raw)
        return nullptr;
    return std::make_unique<sqliteExecutor>(raw);
}

bool sqliteDatabase::Run(sqliteExecutor& statement, std::initializer_list<sqliteValue> values)
{
    // Calling the executor's own Run instead would leave lastResult_ unchanged.
    lastResult_ = statement.Run(values);
    return lastResult_ == SQLITE_OK;
}

std::int64_t sqliteDatabase::GetChanges() const noexcept
{
    return connection_ ? sqlite3_changes64(connection_) : 0;
}

std::int64_t sqliteDatabase::GetLastInsertRowId() const noexcept
{
    return connection_ ? sqlite3_last_insert_rowid(connection_) : 0;
}

std::string sqliteDatabase::GetErrorText() const
{
    // The returned string is a copy, since SQLite may overwrite its message buffer on a later
    // call.
    return connection_ ? sqlite3_errmsg(connection_) : "not open";
}
