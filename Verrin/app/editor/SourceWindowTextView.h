#pragma once

// The text of a source window: a page's Markdown, read-only but selectable,
// in a monospaced font with room between its lines, coloured by the source
// window's rules. A plain text edit with the source editor's layout, which
// takes each line by itself; the text goes in and is coloured a slice at a
// time, as in the source editor, and a long line is shown in pieces
// (SplitLines), so that neither a long page nor a long line holds the
// window. What is copied from it is the page's own text. The text is set
// once, when the view is made.

#include "Verrin/app/editor/SplitLines.h"

#include <QPlainTextEdit>

namespace verrin {

class MarkdownSourceHighlighter;
class SlicedLoading;

class SourceWindowTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    // The text size in points.
    static constexpr double textSize = 13;

    explicit SourceWindowTextView(const QString& source, QWidget* parent = nullptr);

    // The page's text the view shows.
    const QString& source() const { return m_lines.text(); }
    // Whether the text is still going in or being coloured.
    bool isSettling() const;

protected:
    // The selection's stretch of the page's text.
    QMimeData* createMimeDataFromSelection() const override;

private:
    SplitLines m_lines;
    MarkdownSourceHighlighter* m_highlighter;
    SlicedLoading* m_loading;
};

}  // namespace verrin
