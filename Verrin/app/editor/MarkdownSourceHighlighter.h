#pragma once

// Colours Markdown source, by one of two sets of rules. The editor's, as it
// is typed: heading lines, block quotes, code spans, formulas, links and
// emphasis marks, and fenced code blocks, whose lines are coloured by the
// page's own code colouring for the fence's language. The source window's,
// for reading: front matter on the first line, fences, headings, quote and
// list marks, task boxes, rules, table pipes, strong and struck-out text,
// code spans and the addresses of links, each line matched by itself. Each
// block is coloured from its own text and the state of the block before it,
// so a keystroke recolours one line (and the following ones only when a
// fence opened or closed). A whole text, as a page opens or the theme
// changes, is coloured a slice at a time from its start, so that a long page
// is shown and takes keys at once.

#include "Verrin/rendering/Theme.h"

#include <QSyntaxHighlighter>
#include <QTextCursor>
#include <QTimer>

#include <chrono>
#include <functional>

namespace verrin {

class MarkdownSourceHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // About as long as a slice of colouring holds the GUI thread, and so a
    // key: each slice takes as many lines as the one before coloured in it.
    static constexpr std::chrono::milliseconds sliceTime{4};

    // The editor's colouring or the source window's.
    enum class Rules { editor, sourceWindow };
    // Whether the block at a position carries on the line of the block
    // before it, split from it only to be laid out (a long line shown in
    // pieces): it is coloured as that line goes on.
    using LineContinues = std::function<bool(int blockPosition)>;

    explicit MarkdownSourceHighlighter(QTextDocument* document, Theme theme = Theme::standard(), Rules rules = Rules::editor);

    // Tells which blocks carry on a line; by default none does.
    void setLineContinues(LineContinues continues);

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
    // The editor's rules.
    void highlightEditorBlock(const QString& text);
    // A line that is not inside a fenced code block.
    void highlightLine(const QString& text);
    void highlightInline(const QString& text, qsizetype from);
    void highlightCode(const QString& text, const QString& info);
    // The source window's rules: the state a line leaves to the next, and
    // the kind of line a piece of a long line carries on.
    struct WindowState;
    enum class LineKind;
    void highlightWindowBlock(const QString& text);
    WindowState highlightWindowLine(const QString& text, bool firstLine, WindowState state);
    void highlightWindowContinuation(const QString& text, LineKind kind);
    void highlightWindowHeading(qsizetype start, qsizetype length);
    void highlightWindowPatterns(const QString& text, bool lineStart);
    // Sets what `change` sets on the formats of `length` characters from
    // `start`, keeping what else those formats hold.
    void amendFormat(qsizetype start, qsizetype length, const std::function<void(QTextCharFormat&)>& change);
    void amendColour(qsizetype start, qsizetype length, const ThemeColor& color);
    QTextCharFormat colored(const ThemeColor& color) const;
    void colourSlice();

    Theme m_theme;
    Rules m_rules;
    LineContinues m_continues;
    // Where the next slice starts; a cursor, so that it follows edits.
    QTextCursor m_next;
    int m_sliceLines = 0;
    QTimer m_slices;
};

}  // namespace verrin
