/*
 * Edits Markdown source in a plain text widget while m_source holds the page's exact text. Text
 * from outside goes first to m_source and then, in its shown form, into the document; typing goes
 * the other way, from the document's change signal into m_source. The m_showing flag tells the two
 * directions apart.
 */
#include "Verrin/app/editor/EditorSource.h"

#include "Verrin/app/editor/MarkdownSourceHighlighter.h"
#include "Verrin/app/editor/SlicedLoading.h"
#include "Verrin/app/editor/SourceLinesLayout.h"

#include <QFontDatabase>
#include <QScopedValueRollback>

namespace verrin {
namespace {

// Padding around the text, left and right, then top and bottom.
constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 10;

}  // namespace

EditorSource::EditorSource(QWidget* parent) : QPlainTextEdit(parent)
{
    // Has to come first: the highlighter, the loader and the connection below all use document(),
    // and a document set later would leave them on the old one.
    setDocument(SourceLinesLayout::newDocument(this, lineSpacing));
    m_highlighter = new MarkdownSourceHighlighter(document());
    m_loading = new SlicedLoading(*this, *m_highlighter);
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
    // Setting a font lays the text out again, so an unchanged one is skipped.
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
        // Keeps contentsChanged from applying this replacement to m_source as if it had been
        // typed.
        const QScopedValueRollback showing(m_showing, true);
        m_loading->load(m_source.shown());
    }
    QTextCursor cursor = textCursor();
    // characterCount includes the final paragraph separator: "abc" counts 4, so a cursor that was
    // at 10 moves to 3, the end.
    cursor.setPosition(std::min(position, document()->characterCount() - 1));
    setTextCursor(cursor);
}

bool EditorSource::isSettling() const
{
    return m_loading->isLoading() || m_highlighter->isColouring();
}

void EditorSource::contentsChanged(int position, int removed, int added)
{
    if (!m_showing && m_source.apply(*document(), position, removed, added))
        Q_EMIT sourceEdited();
}

void EditorSource::keyPressEvent(QKeyEvent* event)
{
    // The function passed along gives the key to the base class, for keys that need the ordinary
    // handling.
    pressSourceKey(event, [this](QKeyEvent* key) { QPlainTextEdit::keyPressEvent(key); });
}

void EditorSource::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    // exchange returns the old value, so the focus is taken at the first showing only.
    if (!std::exchange(m_focused, true))
        setFocus(Qt::OtherFocusReason);
}

}  // namespace verrin
