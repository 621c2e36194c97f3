#pragma once

// Puts a text into a plain text edit a slice of lines at a time, its first
// lines at once, and has the Markdown colouring colour it a slice at a time
// as it goes in: a text document takes some microseconds a line, so a long
// page put in whole would hold the window for most of a second, where a
// slice holds it for a few milliseconds. The document hears the slices with
// its signals blocked, so that neither the colouring nor the edit's other
// listeners take the text in one go; the undo history starts once the whole
// text is in.

#include <QObject>
#include <QString>
#include <QTimer>

class QPlainTextEdit;

namespace verrin {

class MarkdownSourceHighlighter;

class SlicedLoading : public QObject {
    Q_OBJECT
public:
    // Lines of a text that go in at once (more than a screen shows), and
    // then in each slice; and the characters a slice takes at most, past
    // which its last line is its last.
    static constexpr int linesAtOnce = 2'000;
    static constexpr qsizetype charactersAtOnce = 256 * 1024;

    SlicedLoading(QPlainTextEdit& edit, MarkdownSourceHighlighter& highlighter);

    // Replaces the edit's text with `text`, each of its line endings a line
    // feed; the rest of a long text follows at the next turns of the event
    // loop.
    void load(const QString& text);
    // Whether lines of the text are still to go in.
    bool isLoading() const { return m_slices.isActive(); }

private:
    // Puts the next lines of a long text in, after those already in.
    void loadSlice();
    void finish();

    QPlainTextEdit& m_edit;
    MarkdownSourceHighlighter& m_highlighter;
    // The text that is going in, and how much of it is in.
    QString m_unloaded;
    qsizetype m_loadedUpTo = 0;
    QTimer m_slices;
};

}  // namespace verrin
