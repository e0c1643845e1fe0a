#pragma once

// A small owner layer over the SQLite library: `sqliteDatabase` owns a
// connection, `sqliteStatement` one prepared statement, `sqliteExecutor` runs a
// statement that returns no rows and `sqliteRowSet` steps through the rows of a
// query. Every value reaches SQLite as a bound parameter, never as statement
// text, so names with quotes or percent signs are stored as they are.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

// One bound value: a 64-bit integer or a UTF-8 text.
using sqliteValue = std::variant<std::int64_t, std::string>;

// Wide text as a bound UTF-8 value.
sqliteValue sqliteText(std::wstring_view text);

class sqliteStatement {
public:
    explicit sqliteStatement(sqlite3_stmt* statement) noexcept : statement_(statement) {}
    virtual ~sqliteStatement();
    sqliteStatement(const sqliteStatement&) = delete;
    sqliteStatement& operator=(const sqliteStatement&) = delete;

    sqlite3_stmt* Handle() const noexcept { return statement_; }

    // Resets the statement and binds the values to parameters 1, 2, ...;
    // answers SQLite's result code (0 when every value was taken).
    int Bind(std::initializer_list<sqliteValue> values);

private:
    sqlite3_stmt* statement_;
};

// A statement that returns no rows; it may be run again with new values.
class sqliteExecutor : public sqliteStatement {
public:
    using sqliteStatement::sqliteStatement;

    // Binds, steps once and answers the step mapped like sqliteDatabase::Execute.
    int Run(std::initializer_list<sqliteValue> values);
};

class sqliteRowSet : public sqliteStatement {
public:
    // The statement has been stepped once and stands on its first row.
    explicit sqliteRowSet(sqlite3_stmt* statement) noexcept : sqliteStatement(statement) {}

    // Column getters of the current row. A statement without result columns,
    // or a column past the last, throws std::runtime_error("Out of column range").
    std::int64_t GetInt64(int column) const;
    std::string GetText(int column) const;

    // Steps to the next row; false when there is none (or the step failed).
    bool Next();
    int GetState() const noexcept { return state_; }

private:
    void CheckColumn(int column) const;

    int state_ = 100;  // a row is available
};

class sqliteDatabase {
public:
    sqliteDatabase() = default;
    ~sqliteDatabase();
    sqliteDatabase(const sqliteDatabase&) = delete;
    sqliteDatabase& operator=(const sqliteDatabase&) = delete;

    // Opens an existing file for reading and writing; never creates one.
    // A connection that is open is closed first.
    bool Open(const std::string& utf8Path);
    void Close() noexcept;
    bool IsOpen() const noexcept { return connection_ != nullptr; }

    // While another connection holds the file, statements wait and retry up to
    // this long before they fail with SQLITE_BUSY.
    void SetBusyTimeout(int milliseconds);

    // Prepares, steps once and finalizes. A statement that returns a row is
    // misuse here and leaves 21.
    bool Execute(const char* sql, std::initializer_list<sqliteValue> values = {});

    // Prepares and steps once; the row set stands on the first row, or is empty
    // when there is none (the result then tells whether the query failed).
    std::shared_ptr<sqliteRowSet> Query(const char* sql, std::initializer_list<sqliteValue> values = {});

    // A statement to run many times; empty when preparing failed.
    std::unique_ptr<sqliteExecutor> Prepare(const char* sql);
    // Runs a prepared statement once and keeps its result.
    bool Run(sqliteExecutor& statement, std::initializer_list<sqliteValue> values);

    // The result code of the last operation, 0 after success.
    int GetLastResult() const noexcept { return lastResult_; }
    void ResetLastResult() noexcept { lastResult_ = 0; }
    void SetLastResult(int result) noexcept { lastResult_ = result; }
    std::int64_t GetLastInsertRowId() const noexcept;
    // Rows the last finished insert, update or delete changed.
    std::int64_t GetChanges() const noexcept;
    std::string GetErrorText() const;
    sqlite3* Handle() const noexcept { return connection_; }

    // The step code as the wrapper keeps it: done is 0, a row is 21.
    static int MapStepResult(int step) noexcept;

private:
    sqlite3_stmt* PrepareRaw(const char* sql);

    sqlite3* connection_ = nullptr;
    int lastResult_ = 0;
};
