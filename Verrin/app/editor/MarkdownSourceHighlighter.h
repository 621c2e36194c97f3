#pragma once

// Colours Markdown source as it is typed: heading lines, block quotes, code
// spans, formulas, links and emphasis marks, and fenced code blocks, whose
// lines are coloured by the page's own code colouring for the fence's
// language. Each block is coloured from its own text and the state of the
// block before it, so a keystroke recolours one line (and the following ones
// only when a fence opened or closed). A whole text, as a page opens or the
// theme changes, is coloured a slice at a time from its start, so that a
// long page is shown and takes keys at once.

#include "Verrin/rendering/Theme.h"

#include <QSyntaxHighlighter>
#include <QTextCursor>
#include <QTimer>

#include <chrono>

namespace verrin {

class MarkdownSourceHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // About as long as a slice of colouring holds the GUI thread, and so a
    // key: each slice takes as many lines as the one before coloured in it.
    static constexpr std::chrono::milliseconds sliceTime{4};

    explicit MarkdownSourceHighlighter(QTextDocument* document, Theme theme = Theme::standard());

    // Colours the whole text again in `theme`'s colours, a slice at a time,
    // unless they are the colours it has.
    void setTheme(Theme theme);
    // Colours the whole text a slice at a time from its start: for a text
    // put in whole while the document's signals were blocked, so that this
    // highlighter did not colour it all at once.
    void colourGradually();
    // Colours on from `position` a slice at a time, for lines added at the
    // document's end; a colouring still under way gets there by itself.
    void colourOnFrom(int position);
    // Whether slices of the text are still to be coloured.
    bool isColouring() const { return m_slices.isActive(); }

protected:
    void highlightBlock(const QString& text) override;

private:
    // A line that is not inside a fenced code block.
    void highlightLine(const QString& text);
    void highlightInline(const QString& text, qsizetype from);
    void highlightCode(const QString& text, const QString& info);
    QTextCharFormat colored(const ThemeColor& color) const;
    void colourSlice();

    Theme m_theme;
    // Where the next slice starts; a cursor, so that it follows edits.
    QTextCursor m_next;
    int m_sliceLines = 0;
    QTimer m_slices;
};

}  // namespace verrin
