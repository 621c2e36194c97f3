#include "Verrin/app/editor/SlicedLoading.h"

#include "Verrin/app/editor/MarkdownSourceHighlighter.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace verrin {
namespace {

// The end of the slice of `text` that starts at `from`: after its
// `SlicedLoading::linesAtOnce` lines, each with its line feed, or after
// the first line that reaches `SlicedLoading::charactersAtOnce`
// characters; the text's end when it comes first.
qsizetype endOfSlice(const QString& text, qsizetype from)
{
    qsizetype at = from;
    for (int line = 0; line < SlicedLoading::linesAtOnce && at - from < SlicedLoading::charactersAtOnce; ++line) {
        at = text.indexOf(u'\n', at);
        if (at < 0)
            return text.size();
        ++at;
    }
    return at;
}

}  // namespace

SlicedLoading::SlicedLoading(QPlainTextEdit& edit, MarkdownSourceHighlighter& highlighter)
    : QObject(&edit), m_edit(edit), m_highlighter(highlighter)
{
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &SlicedLoading::loadSlice);
}

void SlicedLoading::load(const QString& text)
{
    m_unloaded = text;
    const qsizetype first = endOfSlice(m_unloaded, 0);
    QTextDocument& document = *m_edit.document();
    {
        const QSignalBlocker unheard(document);
        // Lines put in later must not be undone.
        document.setUndoRedoEnabled(first == m_unloaded.size());
        m_edit.setPlainText(m_unloaded.first(first));
    }
    m_loadedUpTo = first;
    if (m_loadedUpTo < m_unloaded.size())
        m_slices.start();
    else
        finish();
    m_highlighter.colourGradually();
}

void SlicedLoading::loadSlice()
{
    const qsizetype end = endOfSlice(m_unloaded, m_loadedUpTo);
    QTextDocument& document = *m_edit.document();
    QTextCursor atEnd(&document);
    atEnd.movePosition(QTextCursor::End);
    const int start = atEnd.position();
    {
        const QSignalBlocker unheard(document);
        atEnd.insertText(QStringView(m_unloaded).sliced(m_loadedUpTo, end - m_loadedUpTo).toString());
    }
    m_loadedUpTo = end;
    m_highlighter.colourOnFrom(start);
    if (m_loadedUpTo == m_unloaded.size())
        finish();
}

void SlicedLoading::finish()
{
    m_slices.stop();
    m_unloaded.clear();
    m_loadedUpTo = 0;
    m_edit.document()->setUndoRedoEnabled(true);
}

}  // namespace verrin
