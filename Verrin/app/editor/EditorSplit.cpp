/*
 * Keeps a Markdown source editor, its preview and an editing session in step. Typing and caret
 * moves go from the source to the session, whose signals bring text, selection, preview and
 * address changes back. Each handler between source and session returns at once while m_writing is
 * set, and sets it around its own write, so a change does not echo to the side it came from. The
 * session is held by a QPointer and may go before the panes do.
 */
#include "Verrin/app/editor/EditorSplit.h"

#include "Verrin/app/editor/EditorPreview.h"
#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/editing/EditorState.h"

#include <QScopedValueRollback>

namespace verrin {

EditorSplit::EditorSplit(EditorState& editor, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), m_editor(&editor), m_source(new EditorSource), m_preview(new EditorPreview)
{
    setChildrenCollapsible(false);
    m_source->setMinimumWidth(minimumPaneWidth);
    m_preview->setMinimumWidth(minimumPaneWidth);
    addWidget(m_source);
    addWidget(m_preview);
    setStretchFactor(0, 1);
    setStretchFactor(1, 1);

    // Filled before the signals are connected, so the first text is not reported back as typing.
    // The selection follows because its positions are mapped through this text.
    m_source->setTextKeepingCursor(editor.text());
    showSelection();
    connect(m_source, &EditorSource::sourceEdited, this, &EditorSplit::sourceChanged);
    // Both signals are needed: a caret moving without a selection changes only the position, and a
    // selection can be dropped while the caret stays put.
    connect(m_source, &QPlainTextEdit::cursorPositionChanged, this, &EditorSplit::sourceSelectionChanged);
    connect(m_source, &QPlainTextEdit::selectionChanged, this, &EditorSplit::sourceSelectionChanged);
    connect(&editor, &EditorState::textChanged, this, &EditorSplit::showText);
    connect(&editor, &EditorState::selectionChanged, this, &EditorSplit::showSelection);
    connect(&editor, &EditorState::previewChanged, this, [this] {
        // The function holds its own QPointer to the session, so calling it after the session is
        // gone gives an empty document.
        m_preview->documentChanged([editor = m_editor] { return editor ? editor->preview() : MarkdownDocument(); });
    });
    connect(&editor, &EditorState::isScanPendingChanged, this,
        [this] { m_preview->setAwaitingDocument(m_editor && m_editor->isScanPending()); });
    connect(&editor, &EditorState::urlChanged, this, [this] { setLook(m_zoom, m_theme); });
    m_preview->documentChanged([editor = m_editor] { return editor ? editor->preview() : MarkdownDocument(); });
    m_preview->renderNow();
    m_preview->setAwaitingDocument(editor.isScanPending());
}

void EditorSplit::setHost(PageViewHost* host)
{
    m_preview->setHost(host);
}

void EditorSplit::setLook(double zoom, const Theme& theme)
{
    m_zoom = zoom;
    m_theme = theme;
    m_source->setLook(zoom, theme);
    m_preview->setLook(m_editor ? std::optional(m_editor->url()) : std::nullopt, zoom, theme);
}

void EditorSplit::sourceChanged()
{
    if (m_writing || !m_editor)
        return;
    const QScopedValueRollback writing(m_writing, true);
    m_editor->typeText(m_source->sourceText().text());
}

void EditorSplit::sourceSelectionChanged()
{
    if (m_writing || !m_editor)
        return;
    const QTextCursor cursor = m_source->textCursor();
    const SourceText& text = m_source->sourceText();
    // A line break counts one in shown positions, a CR LF two in stored ones. In "a\r\nb",
    // selecting b is 2 to 3 shown and 3 to 4 stored, so the range starts at 3 with length 1.
    const int start = int(text.storedPosition(cursor.selectionStart()));
    const int end = int(text.storedPosition(cursor.selectionEnd()));
    const QScopedValueRollback writing(m_writing, true);
    m_editor->setSelection(TextSelection::range(start, end - start));
}

void EditorSplit::showText()
{
    if (m_writing || !m_editor)
        return;
    const QScopedValueRollback writing(m_writing, true);
    m_source->setTextKeepingCursor(m_editor->text());
}

void EditorSplit::showSelection()
{
    if (m_writing || !m_editor || !m_editor->selection() || m_editor->selection()->ranges.isEmpty())
        return;
    const TextRange range = m_editor->selection()->ranges.front();
    const SourceText& text = m_source->sourceText();
    // The count includes the last block's separator: "abc" gives 4, so 3 is the last valid
    // position, and both ends are clamped to it.
    const int size = int(m_source->document()->characterCount()) - 1;
    QTextCursor cursor = m_source->textCursor();
    cursor.setPosition(std::clamp(text.shownPosition(range.start), 0, size));
    cursor.setPosition(std::clamp(text.shownPosition(range.start + range.length), 0, size), QTextCursor::KeepAnchor);
    const QScopedValueRollback writing(m_writing, true);
    m_source->setTextCursor(cursor);
}

}  // namespace verrin
