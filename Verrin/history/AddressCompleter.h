#pragma once

// The completion list of one window's address field. While the user types,
// it offers up to four matching bookmarks, up to eight pages of the
// history and, on a site that declares a search endpoint, one entry that
// searches the site for the typed words; it decides which entry, if any,
// Return opens (the selection), and the arrow keys move that selection.
//
// Each change of the text starts one completion task and cancels the one
// before: the history is asked once the typing pauses, and the answer of a
// search that a newer keystroke overtook is never shown. The bookmarks are
// searched at once but shown only together with the history's matches.
//
// A completer lives on the GUI thread with its window's browser model. Its
// two properties notify only when their values change.

#include "Verrin/history/BookmarkSearch.h"
#include "Verrin/history/HistorySearch.h"

#include "base/URL.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace verrin {

class SiteSettings;

// Where a completer's suggestions come from; each absent source gives none.
struct CompletionSources {
    HistorySearch* history = nullptr;
    const BookmarkSearch* bookmarks = nullptr;
    // Site settings files, for a site's search endpoint.
    SiteSettings* siteSettings = nullptr;
    // Whether the user is signed in at the origin with this origin key.
    std::function<bool(const QString& originKey)> isSignedIn{};
};

class AddressCompleter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Suggestion> results READ results NOTIFY resultsChanged)
    Q_PROPERTY(std::optional<int> selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)

public:
    struct Suggestion {
        enum class Kind { bookmark, history, search };

        Kind kind = Kind::history;
        // What choosing the entry opens.
        URL url;
        QString title;
        // History entries: the match's snippet, with its markers.
        std::optional<QString> snippet{};
        // The search entry: the typed words it searches for. The field's
        // Return passes over the entry once the field's text differs.
        std::optional<QString> words{};

        friend bool operator==(const Suggestion&, const Suggestion&) = default;
    };

    using Sources = CompletionSources;

    static constexpr int maxBookmarks = 4;
    static constexpr int maxHistoryMatches = 8;
    // Keystrokes closer together than this make one history search: a fast
    // typist's first letters, the costliest queries, are never run.
    static constexpr std::chrono::milliseconds typingPause{40};

    explicit AddressCompleter(Sources sources = {}, std::chrono::milliseconds pause = typingPause,
        QObject* parent = nullptr);
    ~AddressCompleter() override;

    const QList<Suggestion>& results() const { return m_results; }
    std::optional<int> selectedIndex() const { return m_selectedIndex; }
    // The entry at `index`; none outside the list.
    std::optional<Suggestion> suggestion(int index) const;
    // The selected entry, if any.
    std::optional<Suggestion> selected() const;
    // Whether a completion task is pending.
    bool isSearching() const { return m_task != nullptr; }

    // The field's text changed to `text` (which is not the page's own
    // address). `page` is the shown page's address, none on the start page;
    // it only decides the site search entry.
    void updateSuggestions(const QString& text, const std::optional<URL>& page);
    // Cancels the pending task and empties the list.
    void clear();
    // Moves the selection by one entry: +1 down, -1 up. Without a selection
    // down selects the first entry and up the last; moving past either end
    // clears the selection.
    void move(int delta);
    // Shows `results`, found elsewhere, and cancels the pending task.
    void setResults(QList<Suggestion> results, std::optional<int> selectedIndex = std::nullopt);

Q_SIGNALS:
    void resultsChanged();
    void selectedIndexChanged();

private:
    using TaskHandle = std::shared_ptr<std::stop_source>;

    void cancelTask();
    void assignResults(QList<Suggestion> results);
    void assignSelection(std::optional<int> index);
    static QCoro::Task<> complete(QPointer<AddressCompleter> completer, QString text, QList<Suggestion> bookmarks,
        std::optional<URL> page, std::stop_token stop);
    static QCoro::Task<> addSiteSearch(QPointer<AddressCompleter> completer, QString text, URL page,
        std::stop_token stop);

    Sources m_sources;
    std::chrono::milliseconds m_pause;
    QList<Suggestion> m_results;
    std::optional<int> m_selectedIndex;
    TaskHandle m_task;
};

// Whether every word of `text` (split at white space) occurs in the
// suggestion's title, a space and its address, ignoring case and
// diacritics; always for a bookmark, never for text without words.
bool matchesAllWords(const AddressCompleter::Suggestion& suggestion, QStringView text);

// The entry that searches the site at `endpoint` for `words`; none when the
// endpoint cannot carry the query or the search address is not a web
// ("http" or "https") address.
std::optional<AddressCompleter::Suggestion> siteSearchSuggestion(const URL& endpoint, const QString& words);

}  // namespace verrin
