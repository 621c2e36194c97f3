#pragma once

// The text of a source editor as the page has it, byte for byte, next to the
// QTextDocument that shows it. The document cannot hold the page's own text:
// it makes one block break of every line ending (CR LF, a lone CR, LF and the
// paragraph separators), so the stored text is kept here and each change the
// document reports is applied to it. Only what really changed is replaced:
// a line ending stays what it was, a character the document keeps (a
// no-break space, a line separator) is taken from its raw text, a line
// break typed takes the ending of the line it is typed in (on the last line,
// the line before's; a line feed in a text of one line), and a line ending
// deleted comes back as it was when the document undoes the deletion.
//
// Positions come in two kinds: shown ones count characters of the document,
// a line ending one; stored ones count UTF-16 units of the stored text. Only
// a CR LF differs (two units, one character), so the offsets of the CR LFs,
// kept in order, map either kind to the other by a binary search.

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QTextDocument;

namespace verrin {

class SourceText {
public:
    explicit SourceText(QString text = {});

    // The stored text.
    const QString& text() const { return m_text; }
    // The text to put into the document: each line ending a line feed.
    QString shown() const;
    // Replaces the stored text whole; false when it was already `text`.
    bool setText(const QString& text);
    // Applies the change that `document` reported with contentsChange (and
    // now shows) to the stored text; false when no character changed, as
    // with a change of formats alone.
    bool apply(const QTextDocument& document, int position, int removed, int added);

    // The stored position of a shown one (past the end: the end); a line
    // break's is that of its line ending's first unit.
    qsizetype storedPosition(int shown) const;
    // The shown position of a stored one; inside a CR LF, that of its break.
    int shownPosition(qsizetype stored) const;

private:
    // A stretch of the stored text with a line ending that a change removed,
    // kept so that the document's undo, which inserts it again at the same
    // place, gets its line endings back.
    struct Removal {
        int shownPosition = 0;
        QString shown;
        QString stored;
    };

    // The number of CR LFs that are shown before `shown`.
    qsizetype pairsBefore(qsizetype shown) const;
    // Replaces the stored units from `start` to `end`, keeping `m_pairs`.
    void replaceStored(qsizetype start, qsizetype end, const QString& replacement);
    QString storedLines(const QString& shown, qsizetype storedStart) const;
    QString typedLineEnding(qsizetype storedStart) const;
    void remember(Removal removal);
    std::optional<QString> takeRemoval(int shownPosition, const QString& shown);

    QString m_text;
    // The stored offset of every CR LF's CR, in order.
    std::vector<qsizetype> m_pairs;
    // Removals since the text was set, the latest last.
    QList<Removal> m_removals;
};

// Hands a source editor's key `event` to `press` (its text edit's own key
// handling), Shift+Return (or Shift+Enter) as a plain Return: a text edit
// puts in a line separator (U+2028) for it, which the page's source would
// keep as a character.
void pressSourceKey(QKeyEvent* event, const std::function<void(QKeyEvent*)>& press);

}  // namespace verrin
