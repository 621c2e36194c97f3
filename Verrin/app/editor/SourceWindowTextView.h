#pragma once

// The text of a source window: a page's Markdown, read-only but selectable,
// in a monospaced font and coloured as the page editor colours its source.
// The text is set once, when the view is made.

#include <QPlainTextEdit>

namespace verrin {

class SourceWindowTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    // The text size in points.
    static constexpr double textSize = 13;

    explicit SourceWindowTextView(const QString& source, QWidget* parent = nullptr);
};

}  // namespace verrin
