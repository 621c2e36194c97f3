#include "Verrin/app/editor/EditorSource.h"

#include "Verrin/app/editor/MarkdownSourceHighlighter.h"

#include <QFontDatabase>
#include <QScopedValueRollback>

namespace verrin {
namespace {

// Padding around the text, left and right, then top and bottom.
constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 10;

}  // namespace

EditorSource::EditorSource(QWidget* parent)
    : QTextEdit(parent), m_highlighter(new MarkdownSourceHighlighter(document()))
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    document()->setDocumentMargin(0);
    setBackgroundRole(QPalette::Base);
    setTabChangesFocus(false);
    setLook(1, Theme::standard());
    giveLinesRoom(*document());
    connect(document(), &QTextDocument::contentsChange, this, &EditorSource::contentsChanged);
}

void EditorSource::setLook(double zoom, const Theme& theme)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(textSize * zoom);
    if (font != this->font())
        setFont(font);
    m_highlighter->setTheme(theme);
}

void EditorSource::setTextKeepingCursor(const QString& text)
{
    if (!m_source.setText(text))
        return;
    const int position = textCursor().position();
    {
        const QScopedValueRollback showing(m_showing, true);
        setPlainText(m_source.shown());
        giveLinesRoom(*document());
    }
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(position, document()->characterCount() - 1));
    setTextCursor(cursor);
}

void EditorSource::contentsChanged(int position, int removed, int added)
{
    if (!m_showing && m_source.apply(*document(), position, removed, added))
        Q_EMIT sourceEdited();
}

void giveLinesRoom(QTextDocument& document)
{
    // A new line takes the format of the one it is split from. Set with undo
    // off, so that Ctrl+Z never takes the room away (new text has no history
    // to keep anyway).
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(linesRoom());
    document.setUndoRedoEnabled(undo);
}

QTextBlockFormat linesRoom()
{
    QTextBlockFormat room;
    room.setLineHeight(EditorSource::lineSpacing, QTextBlockFormat::LineDistanceHeight);
    return room;
}

void EditorSource::keyPressEvent(QKeyEvent* event)
{
    pressSourceKey(event, [this](QKeyEvent* key) { QTextEdit::keyPressEvent(key); });
}

void EditorSource::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    if (!std::exchange(m_focused, true))
        setFocus(Qt::OtherFocusReason);
}

}  // namespace verrin
