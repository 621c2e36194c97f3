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
// Lines of a text that go into the editor at once (more than a screen
// shows), and then in each slice: a text document takes some microseconds a
// line, so a page of 200,000 lines put in whole would hold the window for
// most of a second, where a slice holds it for a few milliseconds.
constexpr int linesAtOnce = 2'000;

// The end of the `lines` lines of `text` that start at `from`, each with its
// line feed; the text's end when it has fewer.
qsizetype endOfLines(const QString& text, qsizetype from, int lines)
{
    qsizetype at = from;
    for (int line = 0; line < lines; ++line) {
        at = text.indexOf(u'\n', at);
        if (at < 0)
            return text.size();
        ++at;
    }
    return at;
}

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
    m_loading.setInterval(0);
    connect(&m_loading, &QTimer::timeout, this, &EditorSource::loadSlice);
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
    m_unloaded = m_source.shown();
    const qsizetype first = endOfLines(m_unloaded, 0, linesAtOnce);
    {
        const QScopedValueRollback showing(m_showing, true);
        // Unheard by the colouring, which would colour a long text all at
        // once; it colours it a slice at a time instead.
        const QSignalBlocker unheard(document());
        // Lines put in later must not be undone; the undo history starts
        // once the whole text is in.
        document()->setUndoRedoEnabled(first == m_unloaded.size());
        setPlainText(m_unloaded.first(first));
    }
    m_loadedUpTo = first;
    if (m_loadedUpTo < m_unloaded.size())
        m_loading.start();
    else
        finishLoading();
    m_highlighter->colourGradually();
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(position, document()->characterCount() - 1));
    setTextCursor(cursor);
}

void EditorSource::loadSlice()
{
    const qsizetype end = endOfLines(m_unloaded, m_loadedUpTo, linesAtOnce);
    QTextCursor atEnd(document());
    atEnd.movePosition(QTextCursor::End);
    const int start = atEnd.position();
    {
        const QScopedValueRollback showing(m_showing, true);
        const QSignalBlocker unheard(document());
        atEnd.insertText(QStringView(m_unloaded).sliced(m_loadedUpTo, end - m_loadedUpTo).toString());
    }
    m_loadedUpTo = end;
    m_highlighter->colourOnFrom(start);
    if (m_loadedUpTo == m_unloaded.size())
        finishLoading();
}

void EditorSource::finishLoading()
{
    m_loading.stop();
    m_unloaded.clear();
    m_loadedUpTo = 0;
    document()->setUndoRedoEnabled(true);
}

bool EditorSource::isSettling() const
{
    return m_loading.isActive() || m_highlighter->isColouring();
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
