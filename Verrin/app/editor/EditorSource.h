#pragma once

// The plain text editor of a page's Markdown source: a monospaced font at
// the editor's text size with room between its lines, the source coloured as
// it is typed, and the keyboard focus when it is first shown. A plain text
// edit, whose layout takes each line by itself, so that a keystroke costs as
// much on a long page as on a short one; SourceLinesLayout gives it the room
// between lines. It keeps the page's own text (its line endings, its no-break
// spaces) and applies each edit to it, since the text the widget gives back
// has lost them.

#include "Verrin/rendering/Theme.h"

#include "QuilletEditor/SourceText.h"

#include <QPlainTextEdit>

namespace verrin {

class MarkdownSourceHighlighter;
class SlicedLoading;

class EditorSource : public QPlainTextEdit {
    Q_OBJECT
public:
    // The text size in points before the user's text zoom.
    static constexpr double textSize = 14;
    // Pixels between one line's bottom and the next one's top.
    static constexpr int lineSpacing = 3;

    explicit EditorSource(QWidget* parent = nullptr);

    // The text size scaled by `zoom`, and the source coloured in `theme`.
    void setLook(double zoom, const Theme& theme);
    // Replaces the text unless it is already `text`, keeping the cursor
    // where it was as far as the new text reaches. (Text set otherwise
    // comes without the room between lines, and is not the page's.)
    void setTextKeepingCursor(const QString& text);
    // The page's text, with the edits made here; its positions are mapped
    // to and from the document's.
    const SourceText& sourceText() const { return m_source; }
    // Whether a text set whole is still going in or being coloured: a long
    // text goes in and is coloured a slice at a time, its first lines at once.
    bool isSettling() const;

Q_SIGNALS:
    // An edit here changed the page's text.
    void sourceEdited();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void contentsChanged(int position, int removed, int added);

    MarkdownSourceHighlighter* m_highlighter;
    SlicedLoading* m_loading;
    SourceText m_source;
    // While the text is being replaced from outside.
    bool m_showing = false;
    bool m_focused = false;
};

}  // namespace verrin
