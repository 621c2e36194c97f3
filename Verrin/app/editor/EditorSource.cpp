#include "Verrin/app/editor/EditorSource.h"

#include "Verrin/app/editor/MarkdownSourceHighlighter.h"
#include "Verrin/app/editor/SourceLinesLayout.h"

#include <QFontDatabase>
#include <QScopedValueRollback>
#include <QSignalBlocker>

namespace verrin {
namespace {

// Padding around the text, left and right, then top and bottom.
constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 10;

// A document laid out with the source's room between lines, given its
// layout before anything else asks for one (a second layout would free
// its blocks' colouring state).
QTextDocument* sourceDocument(QObject* owner)
{
    auto* document = new QTextDocument(owner);
    document->setDocumentLayout(new SourceLinesLayout(document, EditorSource::lineSpacing));
    return document;
}

}  // namespace

EditorSource::EditorSource(QWidget* parent) : QPlainTextEdit(parent)
{
    setDocument(sourceDocument(this));
    m_highlighter = new MarkdownSourceHighlighter(document());
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    document()->setDocumentMargin(0);
    setBackgroundRole(QPalette::Base);
    setTabChangesFocus(false);
    setLook(1, Theme::standard());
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
        // Unheard by the colouring, which would colour a long text all at
        // once; it colours it a slice at a time instead.
        const QSignalBlocker unheard(document());
        setPlainText(m_source.shown());
    }
    m_highlighter->colourGradually();
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(position, document()->characterCount() - 1));
    setTextCursor(cursor);
}

bool EditorSource::isColouring() const
{
    return m_highlighter->isColouring();
}

void EditorSource::contentsChanged(int position, int removed, int added)
{
    if (!m_showing && m_source.apply(*document(), position, removed, added))
        Q_EMIT sourceEdited();
}

QTextBlockFormat linesRoom()
{
    QTextBlockFormat room;
    room.setLineHeight(EditorSource::lineSpacing, QTextBlockFormat::LineDistanceHeight);
    return room;
}

void EditorSource::keyPressEvent(QKeyEvent* event)
{
    pressSourceKey(event, [this](QKeyEvent* key) { QPlainTextEdit::keyPressEvent(key); });
}

void EditorSource::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    if (!std::exchange(m_focused, true))
        setFocus(Qt::OtherFocusReason);
}

}  // namespace verrin
