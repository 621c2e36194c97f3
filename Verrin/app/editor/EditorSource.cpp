#include "Verrin/app/editor/EditorSource.h"

#include "Verrin/app/editor/MarkdownSourceHighlighter.h"

#include <QFontDatabase>

namespace verrin {
namespace {

// Padding around the text, left and right, then top and bottom.
constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 10;

}  // namespace

EditorSource::EditorSource(QWidget* parent)
    : QPlainTextEdit(parent), m_highlighter(new MarkdownSourceHighlighter(document()))
{
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    setBackgroundVisible(false);
    setBackgroundRole(QPalette::Base);
    setTabChangesFocus(false);
    setLook(1, Theme::standard());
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
    if (toPlainText() == text)
        return;
    const int position = textCursor().position();
    setPlainText(text);
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(position, int(text.size())));
    setTextCursor(cursor);
}

void EditorSource::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    if (!std::exchange(m_focused, true))
        setFocus(Qt::OtherFocusReason);
}

}  // namespace verrin
