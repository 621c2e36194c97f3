#pragma once

// The plain text editor of a page's Markdown source: a monospaced font at
// the editor's text size, the source coloured as it is typed, and the
// keyboard focus when it is first shown.

#include "Verrin/rendering/Theme.h"

#include <QPlainTextEdit>

namespace verrin {

class MarkdownSourceHighlighter;

class EditorSource : public QPlainTextEdit {
    Q_OBJECT
public:
    // The text size in points before the user's text zoom.
    static constexpr double textSize = 14;

    explicit EditorSource(QWidget* parent = nullptr);

    // The text size scaled by `zoom`, and the source coloured in `theme`.
    void setLook(double zoom, const Theme& theme);
    // Replaces the text unless it is already `text`, keeping the cursor
    // where it was as far as the new text reaches.
    void setTextKeepingCursor(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    MarkdownSourceHighlighter* m_highlighter;
    bool m_focused = false;
};

}  // namespace verrin
