/*
 * Each operation prepares its arguments on the calling thread, wraps its SQL in a lambda and
 * awaits the future that onWorker() returns. Jobs run one after another on the worker, and the
 * database object is touched only inside them, so it needs no lock. Texts are shortened before
 * they are queued, and rows become matches on the worker, so the caller receives finished values.
 */
#include "Verrin/history/HistoryStore.h"

#include "Verrin/history/HistoryDatabase.h"
#include "Verrin/history/HistoryStatements.h"
#include "Verrin/history/SearchTerms.h"
#include "Verrin/history/WorkerThread.h"

#include "base/ApplicationDataFolder.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

namespace verrin {
namespace {

using namespace historyStatements;

// `text` cut to at most `maxBytes` bytes of UTF-8, at a character's start.
QString cutToBytes(const QString& text, qsizetype maxBytes)
{
    // A UTF-16 unit takes at most three bytes in UTF-8, so a text of up to 349525 units fits in 1
    // MiB and needs no conversion.
    if (text.size() * 3 <= maxBytes)
        return text;
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes)
        return text;
    qsizetype end = maxBytes;
    // Bytes of the form 10xxxxxx continue a character. utf8[end] is the first byte to be dropped;
    // stepping back until it begins a character keeps only whole ones. With a limit of 4, "abc€"
    // (6 bytes) goes from 4 to 3 and leaves "abc".
    while (end > 0 && (uchar(utf8[end]) & 0xC0) == 0x80)
        --end;
    utf8.truncate(end);
    return QString::fromUtf8(utf8);
}

QString cutTitle(const QString& title)
{
    if (title.size() <= HistoryStore::maxStoredTitleLength)
        return title;
    qsizetype end = HistoryStore::maxStoredTitleLength;
    // When unit 1000 is the second half of a surrogate pair, the cut moves to 999 so that no lone
    // half is stored.
    if (title.at(end).isLowSurrogate())
        --end;
    return title.left(end);
}

SQLValue storedText(const std::optional<QString>& text)
{
    // The empty variant is bound as NULL, which overwrites what an earlier visit stored.
    if (!text)
        return {};
    return cutToBytes(*text, HistoryStore::maxStoredTextBytes);
}

QList<HistoryMatch> readMatches(
    HistoryDatabase& database, SQL ranking, const QString& query, int limit, std::stop_token stop)
{
    QList<HistoryMatch> matches;
    database.select(ranking, {query, qint64(limit)}, [&matches](const HistoryDatabase::Row& row) {
        const std::optional<QString> address = row.text(0);
        const std::optional<URL> url = address ? URL::parse(*address) : std::nullopt;
        // A stored address that no longer reads as one is left out.
        if (!url || !url->scheme)
            return;
        HistoryMatch match;
        match.url = *url;
        match.title = row.text(1).value_or(*address);
        match.snippet = row.text(2);
        match.lastVisit = QDateTime::fromMSecsSinceEpoch(qint64(row.real(3) * 1000.0), Qt::UTC);
        match.visits = qint32(row.integer(4));
        matches.append(std::move(match));
    }, stop);
    // A stop can end the statement midway; the partial list is dropped.
    if (stop.stop_requested())
        return {};
    return matches;
}

}  // namespace

HistoryStore::HistoryStore(QString filePath)
    : m_filePath(std::move(filePath))
    , m_worker(std::make_unique<WorkerThread>())
{
}

HistoryStore::~HistoryStore()
{
    // Posted last, so the connection closes after the waiting operations and on the thread that
    // used it.
    m_worker->post([this] { m_database.reset(); });
    m_worker.reset();
}

HistoryStore& HistoryStore::shared()
{
    static HistoryStore store(standardFilePath());
    return store;
}

QString HistoryStore::standardFilePath()
{
    return appDataFolder() + u"/history.sqlite"_qs;
}

template<typename T>
QFuture<T> HistoryStore::onWorker(std::function<T(HistoryDatabase&)> job)
{
    // QPromise is move-only; sharing it keeps the posted lambda copyable.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    m_worker->post([this, promise, job = std::move(job)] {
        // Opened by the first operation: a start that records and searches
        // nothing yet leaves the file and SQLite alone.
        if (!m_database)
            m_database = std::make_unique<HistoryDatabase>(m_filePath);
        promise->addResult(job(*m_database));
        promise->finish();
    });
    return future;
}

QCoro::Task<bool> HistoryStore::recordVisit(Visit visit)
{
    const double seconds = visit.time ? double(visit.time->toMSecsSinceEpoch()) / 1000.0 : 0.0;
    const bool now = !visit.time;
    // In the order of ?1 to ?6. A refresh adds 0 to an existing row's count, but a new row starts
    // at 1 either way.
    QList<SQLValue> arguments{visit.url.toString(), cutTitle(visit.title), storedText(visit.source),
        storedText(visit.text), seconds, qint64(visit.count == Visit::Count::visit ? 1 : 0)};
    QFuture<bool> written = onWorker<bool>([arguments = std::move(arguments), now](HistoryDatabase& database) mutable {
        // The time of the write, taken when it runs.
        if (now)
            arguments[4] = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        return database.execute(visitUpsert, arguments);
    });
    co_return co_await written;
}

QCoro::Task<QList<HistoryMatch>> HistoryStore::searchHistory(QString text, int limit, std::stop_token stop)
{
    const QStringList words = searchWords(text);
    // Such a search never reaches the worker, so it does not open the database. SQLite would also
    // read a negative LIMIT as no limit.
    if (words.isEmpty() || limit <= 0)
        co_return QList<HistoryMatch>{};
    QFuture<QList<HistoryMatch>> found
        = onWorker<QList<HistoryMatch>>([ranking = rankingQueryFor(words), query = prefixQuery(words), limit,
                                            stop](HistoryDatabase& database) {
              // A search stopped while it waited in the queue runs no query.
              if (stop.stop_requested())
                  return QList<HistoryMatch>{};
              return readMatches(database, ranking, query, limit, stop);
          });
    co_return co_await found;
}

QCoro::Task<bool> HistoryStore::clearHistory()
{
    QFuture<bool> cleared = onWorker<bool>([](HistoryDatabase& database) {
        // In the steps that follow, the call stands left of `&& done`, so it runs even after a
        // failure, which the result still remembers.
        bool done = database.execute(deleteAllPages);
        done = database.execute(rebuildIndex) && done;
        done = database.execute(rebuildTitleIndex) && done;
        done = database.execute(vacuum) && done;
        // The checkpoint can succeed as a statement and yet report in its first column that it was
        // blocked. Starting from true makes a missing row count as blocked too.
        bool blocked = true;
        done = database.select(truncateJournal, {}, [&blocked](const HistoryDatabase::Row& row) {
            blocked = row.integer(0) != 0;
        }) && done;
        return done && !blocked;
    });
    co_return co_await cleared;
}

}  // namespace verrin
