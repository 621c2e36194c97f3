#pragma once

// Colours Markdown source as it is typed: heading lines, block quotes, code
// spans, formulas, links and emphasis marks, and fenced code blocks, whose
// lines are coloured by the page's own code colouring for the fence's
// language. Each block is coloured from its own text and the state of the
// block before it, so a keystroke recolours one line (and the following ones
// only when a fence opened or closed).

#include "Verrin/rendering/Theme.h"

#include <QSyntaxHighlighter>

namespace verrin {

class MarkdownSourceHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit MarkdownSourceHighlighter(QTextDocument* document, Theme theme = Theme::standard());

    // Colours the whole text again in `theme`'s colours.
    void setTheme(Theme theme);

protected:
    void highlightBlock(const QString& text) override;

private:
    // A line that is not inside a fenced code block.
    void highlightLine(const QString& text);
    void highlightInline(const QString& text, qsizetype from);
    void highlightCode(const QString& text, const QString& info);
    QTextCharFormat colored(const ThemeColor& color) const;

    Theme m_theme;
};

}  // namespace verrin
