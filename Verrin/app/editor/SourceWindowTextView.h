#pragma once

// The text of a source window: a page's Markdown, read-only but selectable,
// in a monospaced font with room between its lines, and coloured as the page
// editor colours its source up to a length. The text is set once, when the
// view is made. A QTextEdit, since the plain text edit's layout leaves no
// room between lines.

#include <QTextEdit>

namespace verrin {

class SourceWindowTextView : public QTextEdit {
    Q_OBJECT
public:
    // The text size in points.
    static constexpr double textSize = 13;
    // A longer source is shown without its colours: the whole text is
    // coloured at once on the window's thread, a tenth of a second a megabyte.
    static constexpr qsizetype maxColouredLength = 1 << 20;

    explicit SourceWindowTextView(const QString& source, QWidget* parent = nullptr);
};

}  // namespace verrin
