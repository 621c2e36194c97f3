/*
 * Turns the text typed in an address field into a list of suggestions with at most one selected.
 * updateSuggestions() stops the running task, searches the bookmarks and starts the coroutine
 * complete(), which waits for the pause, asks the history, merges both and hands on to
 * addSiteSearch(). Changes of the list and the selection all end in assignResults() and
 * assignSelection(). m_task holds the stop source of the newest task; after a wait, the coroutines
 * check their token and the completer before they touch its state.
 */
#include "Verrin/history/AddressCompleter.h"

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/sitesettings/SiteSettings.h"

#include "base/UnicodeText.h"

#include <QCoro/QCoroTimer>

namespace verrin {
namespace {

using Suggestion = AddressCompleter::Suggestion;

bool isSearchEntry(const Suggestion& suggestion)
{
    return suggestion.kind == Suggestion::Kind::search;
}

bool isWebScheme(const URL& address)
{
    const QString scheme = address.scheme.value_or(QString()).toLower();
    return scheme == u"http" || scheme == u"https";
}

}  // namespace

AddressCompleter::AddressCompleter(Sources sources, std::chrono::milliseconds pause, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_pause(pause)
{
}

AddressCompleter::~AddressCompleter()
{
    cancelTask();
}

std::optional<Suggestion> AddressCompleter::suggestion(int index) const
{
    if (index < 0 || index >= m_results.size())
        return std::nullopt;
    return m_results.at(index);
}

std::optional<Suggestion> AddressCompleter::selected() const
{
    return m_selectedIndex ? suggestion(*m_selectedIndex) : std::nullopt;
}

void AddressCompleter::cancelTask()
{
    // The coroutine holds only a token of this source, so dropping the source alone would not end
    // it: the stop has to be requested first.
    if (m_task)
        m_task->request_stop();
    m_task.reset();
}

void AddressCompleter::assignResults(QList<Suggestion> results)
{
    if (m_results == results)
        return;
    m_results = std::move(results);
    Q_EMIT resultsChanged();
}

void AddressCompleter::assignSelection(std::optional<int> index)
{
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    Q_EMIT selectedIndexChanged();
}

void AddressCompleter::setResults(QList<Suggestion> results, std::optional<int> selectedIndex)
{
    cancelTask();
    // The list goes in before the selection, so that a listener of selectedIndexChanged finds the
    // entry the new index belongs to.
    assignResults(std::move(results));
    assignSelection(selectedIndex);
}

void AddressCompleter::clear()
{
    setResults({});
}

void AddressCompleter::move(int delta)
{
    if (m_results.isEmpty())
        return;
    if (!m_selectedIndex) {
        assignSelection(delta > 0 ? 0 : int(m_results.size()) - 1);
        return;
    }
    // With three entries, +1 from index 2 gives 3 and so no selection; the next +1 selects 0. The
    // arrows thus pass through "nothing selected" between the two ends.
    const int position = *m_selectedIndex + delta;
    assignSelection(position < 0 || position >= m_results.size() ? std::nullopt : std::optional<int>(position));
}

void AddressCompleter::updateSuggestions(const QString& text, const std::optional<URL>& page)
{
    cancelTask();
    // The site search entry was made for the old text: it goes at once, and
    // the selection with it or past it follows.
    if (const std::optional<Suggestion> chosen = selected(); chosen && isSearchEntry(*chosen))
        assignSelection(std::nullopt);
    const qsizetype searchEntry
        = std::find_if(m_results.cbegin(), m_results.cend(), isSearchEntry) - m_results.cbegin();
    if (searchEntry < m_results.size()) {
        QList<Suggestion> kept = m_results;
        kept.removeAt(searchEntry);
        const std::optional<int> selection = m_selectedIndex;
        assignResults(std::move(kept));
        // An entry behind the removed one moves up by one: with the search entry at 2, a selection
        // of 3 becomes 2 and still means the same entry.
        if (selection && *selection > searchEntry)
            assignSelection(*selection - 1);
    }

    const QString trimmed = trimmedWhiteSpace(text).toString();
    if (trimmed.isEmpty()) {
        clear();
        return;
    }
    QList<Suggestion> bookmarks;
    if (m_sources.bookmarks) {
        for (const BookmarkSearch::Match& match : m_sources.bookmarks->searchBookmarks(trimmed, maxBookmarks))
            bookmarks.append({Suggestion::Kind::bookmark, match.url, match.title, std::nullopt, std::nullopt});
    }
    // Set before the call: a QCoro task starts running at once, and with a pause of zero, no
    // history source and no page complete() reaches its end inside the call and resets m_task
    // itself.
    m_task = std::make_shared<std::stop_source>();
    complete(QPointer<AddressCompleter>(this), trimmed, std::move(bookmarks), page, m_task->get_token());
}

// Static, with its arguments by value: the coroutine can outlive both the call and the completer,
// so it keeps its own copies and reaches the completer through a QPointer, which turns null on
// deletion.
QCoro::Task<> AddressCompleter::complete(QPointer<AddressCompleter> completer, QString text,
    QList<Suggestion> bookmarks, std::optional<URL> page, std::stop_token stop)
{
    if (completer->m_pause.count() > 0) {
        co_await QCoro::sleepFor(completer->m_pause);
        if (!completer || stop.stop_requested())
            co_return;
    }
    QList<HistoryMatch> matches;
    if (HistorySearch* history = completer->m_sources.history)
        matches = co_await history->searchHistory(text, maxHistoryMatches, stop);
    if (!completer || stop.stop_requested())
        co_return;

    // Bookmarks come first, so a page found in both sources keeps its bookmark entry and the
    // history's match is left out.
    QList<Suggestion> results = bookmarks;
    for (const HistoryMatch& match : matches) {
        const bool listed = std::any_of(
            results.cbegin(), results.cend(), [&match](const Suggestion& entry) { return entry.url == match.url; });
        if (!listed)
            results.append({Suggestion::Kind::history, match.url, match.title, match.snippet, std::nullopt});
    }
    const bool addressLike = looksLikeAddress(text);
    // Worked out before results is moved away below. Text that looks like an address preselects
    // nothing, whatever was found for it.
    const bool preselect = !results.isEmpty() && !addressLike
        && (results.front().kind == Suggestion::Kind::bookmark || matchesAllWords(results.front(), text));
    completer->assignResults(std::move(results));
    completer->assignSelection(preselect ? std::optional<int>(0) : std::nullopt);

    if (page && !addressLike)
        co_await addSiteSearch(completer, text, *page, stop);
    // A stopped task must leave m_task alone: it may by now hold the source of a newer task, which
    // could no longer be cancelled once that handle was dropped.
    if (completer && !stop.stop_requested())
        completer->m_task.reset();
}

QCoro::Task<> AddressCompleter::addSiteSearch(
    QPointer<AddressCompleter> completer, QString text, URL page, std::stop_token stop)
{
    SiteSettings* settings = completer->m_sources.siteSettings;
    if (!settings)
        co_return;
    const std::optional<URL> endpoint = co_await settings->siteSearchEndpoint(page);
    if (!endpoint || !completer || stop.stop_requested())
        co_return;
    // No search of a foreign site on which the user is signed in: the
    // typed words would reach it with the user's session.
    const QString endpointOrigin = originKey(*endpoint);
    const auto& isSignedIn = completer->m_sources.isSignedIn;
    if (endpointOrigin != originKey(page) && isSignedIn && isSignedIn(endpointOrigin))
        co_return;
    std::optional<Suggestion> entry = siteSearchSuggestion(*endpoint, text);
    if (!entry)
        co_return;
    const QList<Suggestion>& results = completer->m_results;
    const bool listed = std::any_of(
        results.cbegin(), results.cend(), [&entry](const Suggestion& listed) { return listed.url == entry->url; });
    if (listed)
        co_return;
    // Extended as a copy, because assignResults() compares the new list with m_results to decide
    // whether to notify. An entry added at the end shifts no index, so the selection stays as it
    // is.
    QList<Suggestion> extended = results;
    extended.append(std::move(*entry));
    completer->assignResults(std::move(extended));
}

bool matchesAllWords(const AddressCompleter::Suggestion& suggestion, QStringView text)
{
    if (suggestion.kind == Suggestion::Kind::bookmark)
        return true;
    const QString haystack = foldedForMatching(QString(suggestion.title + u' ' + suggestion.url.toString()));
    bool anyWord = false;
    qsizetype start = -1;
    // The loop runs one step past the last character, so that the end of the text closes a word as
    // a space does. For "ab cd" the word "ab" is checked at i = 2 and "cd" at i = 5.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool atSpace = i == text.size() || isWhiteSpace(scalarAt(text, i));
        if (!atSpace) {
            if (start < 0)
                start = i;
            continue;
        }
        if (start >= 0) {
            if (!haystack.contains(foldedForMatching(text.sliced(start, i - start))))
                return false;
            anyWord = true;
            start = -1;
        }
    }
    return anyWord;
}

std::optional<AddressCompleter::Suggestion> siteSearchSuggestion(const URL& endpoint, const QString& words)
{
    const std::optional<URL> address = SiteSettings::searchURL(endpoint, words);
    if (!address || !isWebScheme(*address))
        return std::nullopt;
    const QString title
        = AddressCompleter::tr("Search on %1 for \u201C%2\u201D").arg(SiteSettings::siteLabel(endpoint), words);
    return Suggestion{Suggestion::Kind::search, *address, title, std::nullopt, words};
}

}  // namespace verrin
