#pragma once

// Finding words in a row of text edits, such as an editor's Markdown source
// or the text blocks of the rich editor, in order. Matches ignore case and
// diacritics, as in a page; every match is marked, the current one selected
// in its text and brought into view (also in the scroll areas around it),
// and an edit searches the texts again for the same words. The texts are
// asked for at every search, so texts that come and go are followed.

#include "Verrin/pageview/TextFinder.h"

#include <QList>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <vector>

namespace verrin {

class TextEditFinder : public TextFinder {
    Q_OBJECT
public:
    // Each text a QTextEdit or a QPlainTextEdit; others are passed over.
    using Texts = std::function<QList<QWidget*>()>;

    explicit TextEditFinder(Texts texts, QObject* parent = nullptr);
    ~TextEditFinder() override;

    void setQuery(const QString& query) override;
    const QString& query() const override { return m_query; }
    void findNext() override;
    void findPrevious() override;
    bool isSearching() const override { return false; }
    int matchCount() const override { return int(m_matches.size()); }
    std::optional<int> current() const override { return m_current; }

    struct Match {
        QPointer<QWidget> text;
        int from = 0;
        int to = 0;
    };
    const std::vector<Match>& matches() const { return m_matches; }
    // The text of the current match, else the first text; none without texts.
    QWidget* currentText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search();
    // Searches again once the edits of this turn of the event loop are made.
    void scheduleSearch();
    void step(int direction);
    void showMatches();
    void clearMarks();

    Texts m_texts;
    QString m_query;
    std::vector<Match> m_matches;
    std::optional<int> m_current;
    // The texts searched, which are watched for edits and carry the marks.
    QList<QPointer<QWidget>> m_searched;
    bool m_searchScheduled = false;
};

}  // namespace verrin
