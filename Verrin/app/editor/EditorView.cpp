/*
 * Shows one of two editors for an editing session and swaps them when the session's mode changes.
 * showMode does the swap: it retires the old widget, builds the other on the same session and
 * hands it what it needs of the host, pictures, zoom and theme kept here. The setters therefore
 * store their value as well as passing it to the editor that exists, and work in either mode.
 */
#include "Verrin/app/editor/EditorView.h"

#include "Verrin/app/editor/EditorRich.h"
#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/editor/EditorSplit.h"
#include "Verrin/editing/EditorState.h"

#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichTextView.h"

#include <QVBoxLayout>

namespace verrin {
namespace {

// Takes the editor of the mode left out of the view; it goes once the event
// that changed the mode is handled.
void retire(QWidget* widget)
{
    if (!widget)
        return;
    // Hidden at once, since the deletion waits for the event loop and the old editor would
    // otherwise show beside the new one.
    widget->hide();
    widget->deleteLater();
}

}  // namespace

EditorView::EditorView(EditorState& editor, QWidget* parent) : QWidget(parent), m_editor(&editor)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Needs the layout in place, since showMode adds the editor to it.
    showMode();
    connect(&editor, &EditorState::isRichChanged, this, &EditorView::showMode);
}

void EditorView::setHost(PageViewHost* host)
{
    m_host = host;
    if (m_split)
        m_split->setHost(host);
}

void EditorView::setPictures(ImageCache* pictures)
{
    m_pictures = pictures;
    if (m_rich)
        m_rich->setPictures(pictures);
}

void EditorView::setLook(double zoom, const Theme& theme)
{
    m_zoom = zoom;
    m_theme = theme;
    if (m_split)
        m_split->setLook(zoom, theme);
    if (m_rich)
        m_rich->setTheme(theme);
}

void EditorView::focusEditor()
{
    if (m_rich)
        m_rich->focusEditor();
    else if (m_split)
        m_split->source()->setFocus(Qt::OtherFocusReason);
}

QString EditorView::selectedText() const
{
    if (!m_split)
        return {};
    // QTextCursor separates lines with U+2029 instead of a newline.
    return m_split->source()->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

QList<QWidget*> EditorView::texts() const
{
    QList<QWidget*> texts;
    if (m_split)
        texts.append(m_split->source());
    if (m_rich && m_rich->component())
        for (RichTextView* block : m_rich->component()->textViews())
            texts.append(block->textView());
    return texts;
}

EditorSource* EditorView::source() const
{
    return m_split ? m_split->source() : nullptr;
}

EditorPreview* EditorView::preview() const
{
    return m_split ? m_split->preview() : nullptr;
}

void EditorView::showMode()
{
    if (!m_editor || (m_editor->isRich() ? bool(m_rich) : bool(m_split)))
        return;
    // Read before both pointers are cleared below. It is false for the first editor, so opening
    // the view in rich mode does not take the focus.
    const bool switching = m_rich || m_split;
    retire(std::exchange(m_rich, nullptr));
    retire(std::exchange(m_split, nullptr));
    if (m_editor->isRich()) {
        // The rich editor's selection is its own: the source's selected words
        // would go stale under its edits, so only the caret is kept.
        if (const std::optional<TextSelection>& selection = m_editor->selection(); selection && !selection->ranges.isEmpty())
            m_editor->setSelection(TextSelection::insertionPoint(selection->ranges.front().start));
        // Made without a parent; adding it to the layout makes it a child of the view, which then
        // owns it.
        m_rich = new EditorRich(*m_editor);
        m_rich->setPictures(m_pictures);
        m_rich->setTheme(m_theme);
        layout()->addWidget(m_rich);
        m_rich->show();
        if (switching)
            m_rich->focusEditor();
    } else {
        // The split reads text and selection from the session as it is built, so nothing is copied
        // from the retired editor.
        m_split = new EditorSplit(*m_editor);
        m_split->setHost(m_host);
        m_split->setLook(m_zoom, m_theme);
        layout()->addWidget(m_split);
        m_split->show();
    }
}

}  // namespace verrin
