#pragma once

// The history database: one SQLite connection to its file, the schema, and
// the program's statements run with bound arguments. A file that SQLite
// finds is not a database, or a corrupt one, is moved aside and a new
// database takes its place, so that one damaged file does not leave the
// history off in every later run. The file, its journal files and the
// folder that holds them are private to the user (0600 and 0700): they
// hold the text of the pages visited.
//
// Not thread-safe: the connection is opened without SQLite's own locking,
// and the history store's worker thread is its only user.

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace verrin {

// A statement of the program. Only a string constant of the program's own
// source can make one (the constructor runs at compile time), so no
// statement is ever put together from text that came from outside.
class SQL {
public:
    consteval SQL(const char* text) : m_text(text) {}
    const char* text() const { return m_text; }

private:
    const char* m_text;
};

// An argument bound to ?1, ?2, ...: NULL, text, a real number or an integer.
using SQLValue = std::variant<std::monostate, QString, double, qint64>;

class HistoryDatabase {
public:
    // What every connection is set to. Pages freed by a deletion are
    // overwritten with zeros, so deleted history does not linger in the
    // file. Reads map the file (its first 256 MiB) rather than copy it page
    // by page: ranking thousands of pages for a short prefix touches much
    // of the index.
    static constexpr const char* connectionSettings = "PRAGMA secure_delete = ON; PRAGMA mmap_size = 268435456;";

    // One row of a SELECT, valid while the row callback runs.
    class Row {
    public:
        explicit Row(sqlite3_stmt* statement) : m_statement(statement) {}
        std::optional<QString> text(int column) const;
        double real(int column) const;
        qint64 integer(int column) const;

    private:
        sqlite3_stmt* m_statement;
    };

    // Opens the file at `path` (making its folder), or a new database in
    // its place when it is broken; `now` names the broken file's copy.
    explicit HistoryDatabase(QString path, std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }

    // Runs `statement` to its end with `arguments` bound by position; false
    // when there is no connection, it does not prepare, or a step fails.
    bool execute(SQL statement, const QList<SQLValue>& arguments = {});
    // Runs a SELECT and hands each row to `row`; false as for execute(),
    // the rows read until a failure having been handed over. A stop
    // requested meanwhile interrupts the statement.
    bool select(SQL statement, const QList<SQLValue>& arguments, const std::function<void(const Row&)>& row,
        std::stop_token stop = {});

    // The name a broken file's copy takes: the file's name, ".broken-" and
    // the time in ISO 8601 (UTC), with "-2", "-3", ... when that is taken.
    static QString brokenFileName(const QString& path, const QDateTime& time);

private:
    void open();
    void close();
    bool openConnection();
    // Runs the schema and adds what a file made by an earlier version lacks.
    int makeSchema();
    bool hasTable(const char* name);
    // After a failure: a file found broken is set aside and a new one opened.
    void recoverFrom(int result);
    // Steps to the end; SQLITE_DONE, or the result that ended the steps.
    static int run(sqlite3_stmt* statement, const std::function<void(const Row&)>& row);
    // The statement prepared once for the connection, or null with the
    // result of a failed preparation in `result`.
    sqlite3_stmt* prepared(SQL statement, int& result);

    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };

    QString m_path;
    std::function<QDateTime()> m_now;
    sqlite3* m_db = nullptr;
    // By the address of their text, a constant of the program. Compiling a
    // statement can cost as much as running it (the visit record compiles
    // the index triggers with it), and the program runs a handful, again
    // and again.
    std::unordered_map<const char*, std::unique_ptr<sqlite3_stmt, Finalizer>> m_statements;
};

}  // namespace verrin
