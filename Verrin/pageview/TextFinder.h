#pragma once

// What the find bar searches: the page a text view shows (PageFinder), or
// the texts of an editor. A finder searches for a query as it is typed,
// counts the matches, keeps one of them current and steps through them.

#include <QObject>
#include <QString>

#include <optional>

namespace verrin {

class TextFinder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Searches for `query`; an empty one ends the find and clears its highlights.
    virtual void setQuery(const QString& query) = 0;
    virtual const QString& query() const = 0;
    virtual void findNext() = 0;
    virtual void findPrevious() = 0;

    virtual bool isSearching() const = 0;
    virtual int matchCount() const = 0;
    // The current match's index among the matches.
    virtual std::optional<int> current() const = 0;

Q_SIGNALS:
    // The search started or finished, or the current match moved.
    void resultsChanged();
};

}  // namespace verrin
