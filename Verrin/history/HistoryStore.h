#pragma once

// The history of visited pages: one row per address in the SQLite database
// "history.sqlite" of the application data folder, with a full-text index
// over each page's title, address and text, searched for the address
// completer. The store owns the file, its schema and its statements; which
// pages are recorded, with which text, the browser model decides.
//
// The database lives on a worker thread of the store's own: every operation
// is posted there and runs after those posted before it; callers await a
// task on their own thread, and no SQLite call runs on the GUI thread. A
// database that cannot be opened makes every search find nothing and every
// write do nothing; nothing is reported but the result.

#include "Verrin/history/HistorySearch.h"

#include "base/URL.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace verrin {

class HistoryDatabase;
class WorkerThread;

class HistoryStore final : public HistorySearch {
public:
    struct Visit {
        // A visit counts; a page refreshed in place only renews its record.
        enum class Count { visit, refresh };

        URL url;
        QString title;
        // The page's Markdown and plain text when it may be archived; none
        // clears what an earlier visit kept.
        std::optional<QString> source{};
        std::optional<QString> text{};
        Count count = Count::visit;
        // None: when the write runs.
        std::optional<QDateTime> time{};
    };

    // A page's source and text are each cut to this many bytes of UTF-8
    // before they are stored: the index holds what a reader could search
    // for, and a 16 MiB page would otherwise cost 16 MiB of index per visit.
    static constexpr qsizetype maxStoredTextBytes = 1 << 20;
    // A title is a line; longer ones (a front matter's "title" can be a
    // whole page) are cut to this many characters.
    static constexpr qsizetype maxStoredTitleLength = 1000;

    // The database at `filePath`, opened (or made) by the first operation.
    explicit HistoryStore(QString filePath);
    // Runs the operations still waiting, then closes the database.
    ~HistoryStore() override;
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // The program's store, on standardFilePath(), made on first use and kept
    // until the program ends.
    static HistoryStore& shared();
    // "history.sqlite" in the application data folder.
    static QString standardFilePath();
    const QString& filePath() const { return m_filePath; }

    // Writes one visit: a new row, or the address's row renewed (title,
    // source, text and time replaced; one more visit when it counts).
    // False when nothing was written.
    QCoro::Task<bool> recordVisit(Visit visit);
    QCoro::Task<QList<HistoryMatch>> searchHistory(QString text, int limit, std::stop_token stop = {}) override;
    // Removes every page and leaves none of their text in the database's
    // files: the index is rebuilt empty, the file vacuumed and its journal
    // emptied. False when any step failed.
    QCoro::Task<bool> clearHistory();

private:
    template<typename T>
    QFuture<T> onWorker(std::function<T(HistoryDatabase&)> job);

    QString m_filePath;
    // Made, used and destroyed on the worker thread only.
    std::unique_ptr<HistoryDatabase> m_database;
    std::unique_ptr<WorkerThread> m_worker;
};

}  // namespace verrin
