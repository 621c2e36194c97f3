#include "Verrin/history/HistoryDatabase.h"

#include "Verrin/history/TitleRanking.h"

#include "base/PrivateFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

namespace verrin {
namespace {

// Runs on every start; every statement is idempotent. The full-text table
// also keeps indexes of one- and two-letter prefixes, so that the first
// letters typed into the address field are looked up rather than scanned.
// pages_ranking holds what the ranking reads of every match, so that it is
// read from the index and not from rows whose text lies in between.
constexpr const char* schema = R"(PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE TABLE IF NOT EXISTS pages (
    id INTEGER PRIMARY KEY,
    url TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL,
    source TEXT,
    text TEXT,
    last_visit REAL NOT NULL,
    visits INTEGER NOT NULL DEFAULT 1
);
CREATE VIRTUAL TABLE IF NOT EXISTS pages_fts USING fts5(
    title, url, text, content = 'pages', content_rowid = 'id',
    tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2'
);
CREATE TRIGGER IF NOT EXISTS pages_ai AFTER INSERT ON pages BEGIN
    INSERT INTO pages_fts(rowid, title, url, text) VALUES (new.id, new.title, new.url, new.text);
END;
CREATE TRIGGER IF NOT EXISTS pages_ad AFTER DELETE ON pages BEGIN
    INSERT INTO pages_fts(pages_fts, rowid, title, url, text) VALUES ('delete', old.id, old.title, old.url, old.text);
END;
CREATE TRIGGER IF NOT EXISTS pages_au AFTER UPDATE ON pages
WHEN old.title IS NOT new.title OR old.text IS NOT new.text BEGIN
    INSERT INTO pages_fts(pages_fts, rowid, title, url, text) VALUES ('delete', old.id, old.title, old.url, old.text);
    INSERT INTO pages_fts(rowid, title, url, text) VALUES (new.id, new.title, new.url, new.text);
END;
CREATE INDEX IF NOT EXISTS pages_ranking ON pages (id, visits, last_visit);)";

// The index of titles alone, which a query of short words searches (see
// TitleRanking.h): its prefix entries hold titles only. Its ranking reads
// the sizes of the full-text index, so it keeps none of its own
// (columnsize = 0): a page recorded writes one page of the file less.
// Files made before it gain it, filled from their pages, in one
// transaction, so that a run ended half way leaves no empty index behind.
constexpr const char* titleIndexTable = "pages_titles";
constexpr const char* titleIndexSchema = R"(BEGIN;
CREATE VIRTUAL TABLE pages_titles USING fts5(
    title, content = 'pages', content_rowid = 'id',
    tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2', columnsize = 0
);
CREATE TRIGGER pages_titles_ai AFTER INSERT ON pages BEGIN
    INSERT INTO pages_titles(rowid, title) VALUES (new.id, new.title);
END;
CREATE TRIGGER pages_titles_ad AFTER DELETE ON pages BEGIN
    INSERT INTO pages_titles(pages_titles, rowid, title) VALUES ('delete', old.id, old.title);
END;
CREATE TRIGGER pages_titles_au AFTER UPDATE ON pages WHEN old.title IS NOT new.title BEGIN
    INSERT INTO pages_titles(pages_titles, rowid, title) VALUES ('delete', old.id, old.title);
    INSERT INTO pages_titles(rowid, title) VALUES (new.id, new.title);
END;
INSERT INTO pages_titles(pages_titles) VALUES ('rebuild');
COMMIT;)";

// The journal files SQLite keeps beside the database, by the ends of their names.
const QString journalSuffixes[] = {u"-wal"_qs, u"-shm"_qs};

// How many virtual machine steps pass between two looks at a stop request.
constexpr int stepsBetweenStopChecks = 1000;

// The database never holds up the GUI thread.
[[maybe_unused]] bool offTheGUIThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() != application->thread();
}

bool isBrokenFile(int result)
{
    const int primary = result & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void bind(sqlite3_stmt* statement, const QList<SQLValue>& arguments)
{
    for (int index = 0; index < arguments.size(); ++index) {
        const int position = index + 1;
        const SQLValue& value = arguments[index];
        if (const auto* text = std::get_if<QString>(&value)) {
            const QByteArray utf8 = text->toUtf8();
            sqlite3_bind_text64(statement, position, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                SQLITE_UTF8);
        } else if (const auto* real = std::get_if<double>(&value)) {
            sqlite3_bind_double(statement, position, *real);
        } else if (const auto* integer = std::get_if<qint64>(&value)) {
            sqlite3_bind_int64(statement, position, *integer);
        } else {
            sqlite3_bind_null(statement, position);
        }
    }
}

int stopRequested(void* stop)
{
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

}  // namespace

std::optional<QString> HistoryDatabase::Row::text(int column) const
{
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

double HistoryDatabase::Row::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

qint64 HistoryDatabase::Row::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

HistoryDatabase::HistoryDatabase(QString path, std::function<QDateTime()> now)
    : m_path(std::move(path))
    , m_now(std::move(now))
{
    open();
}

HistoryDatabase::~HistoryDatabase()
{
    close();
}

void HistoryDatabase::open()
{
    Q_ASSERT(offTheGUIThread());
    // A folder that cannot be made shows when the file cannot be opened.
    makePrivateFolder(QFileInfo(m_path).absolutePath());
    // Files of an earlier run may have been made readable by all.
    for (const QString& suffix : journalSuffixes)
        makePrivateFile(m_path + suffix, MissingFile::leave);
    if (!openConnection())
        return;
    const int result = makeSchema();
    if (isBrokenFile(result))
        recoverFrom(result);
}

int HistoryDatabase::makeSchema()
{
    int result = sqlite3_exec(m_db, schema, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK || hasTable(titleIndexTable))
        return result;
    result = sqlite3_exec(m_db, titleIndexSchema, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return result;
}

bool HistoryDatabase::hasTable(const char* name)
{
    sqlite3_stmt* prepared = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1", -1, &prepared, nullptr);
    const std::unique_ptr<sqlite3_stmt, Finalizer> owned(prepared);
    sqlite3_bind_text(prepared, 1, name, -1, SQLITE_STATIC);
    return sqlite3_step(prepared) == SQLITE_ROW;
}

bool HistoryDatabase::openConnection()
{
    // SQLite makes the journal files with the database's own permissions, so
    // a database made private keeps all three private. A file that cannot be
    // made so still opens: the history then stays as the user keeps it.
    makePrivateFile(m_path, MissingFile::create);
    const QByteArray path = QFile::encodeName(m_path);
    const int result
        = sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        close();
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_exec(m_db, connectionSettings, nullptr, nullptr, nullptr);
    // Without it the searches of short words fail; the rest still works.
    registerTitleRanking(m_db);
    return true;
}

void HistoryDatabase::close()
{
    // Only once its statements are finalized may the connection close.
    m_statements.clear();
    // Closing a handle that failed to open frees it too.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void HistoryDatabase::recoverFrom(int result)
{
    if (!isBrokenFile(result))
        return;
    close();
    const QString aside = brokenFileName(m_path, m_now());
    if (!QFile::rename(m_path, aside) && !QFile::remove(m_path))
        return;
    // The journal belongs to the broken file: left in place, SQLite would
    // replay it into the new one.
    QFile::rename(m_path + u"-wal"_qs, aside + u"-wal"_qs);
    for (const QString& suffix : journalSuffixes)
        QFile::remove(m_path + suffix);
    if (!openConnection())
        return;
    if (makeSchema() != SQLITE_OK)
        close();
}

QString HistoryDatabase::brokenFileName(const QString& path, const QDateTime& time)
{
    const QString base = path + u".broken-"_qs + time.toUTC().toString(Qt::ISODate);
    QString name = base;
    for (int copy = 2; QFileInfo::exists(name); ++copy)
        name = base + u'-' + QString::number(copy);
    return name;
}

bool HistoryDatabase::execute(SQL statement, const QList<SQLValue>& arguments)
{
    return select(statement, arguments, {});
}

bool HistoryDatabase::select(SQL statement, const QList<SQLValue>& arguments,
    const std::function<void(const Row&)>& row, std::stop_token stop)
{
    Q_ASSERT(offTheGUIThread());
    if (!m_db)
        return false;
    int result = SQLITE_OK;
    if (sqlite3_stmt* ready = prepared(statement, result)) {
        bind(ready, arguments);
        const bool stoppable = stop.stop_possible();
        if (stoppable)
            sqlite3_progress_handler(m_db, stepsBetweenStopChecks, stopRequested, &stop);
        result = run(ready, row);
        if (stoppable)
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        // Reset, it holds no read transaction and no text of the arguments.
        sqlite3_reset(ready);
        sqlite3_clear_bindings(ready);
    }
    if (result == SQLITE_DONE)
        return true;
    recoverFrom(result);
    return false;
}

sqlite3_stmt* HistoryDatabase::prepared(SQL statement, int& result)
{
    auto& kept = m_statements[statement.text()];
    if (!kept) {
        sqlite3_stmt* made = nullptr;
        result = sqlite3_prepare_v3(m_db, statement.text(), -1, SQLITE_PREPARE_PERSISTENT, &made, nullptr);
        kept.reset(made);
    }
    return kept.get();
}

void HistoryDatabase::Finalizer::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

int HistoryDatabase::run(sqlite3_stmt* statement, const std::function<void(const Row&)>& row)
{
    for (;;) {
        const int result = sqlite3_step(statement);
        if (result != SQLITE_ROW)
            return result;
        if (row)
            row(Row(statement));
    }
}

}  // namespace verrin
