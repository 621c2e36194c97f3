/*
 * Shows the split form of a page's text and turns a selection back into the unsplit original. The
 * constructor installs the document, puts the highlighter on it and last starts the load that
 * feeds the text in; copying cuts from source() between positions mapped through m_lines.
 */
#include "Verrin/app/editor/SourceWindowTextView.h"

#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/editor/MarkdownSourceHighlighter.h"
#include "Verrin/app/editor/SlicedLoading.h"
#include "Verrin/app/editor/SourceLinesLayout.h"

#include <QFontDatabase>
#include <QMimeData>

namespace verrin {
namespace {

// Room around the text, across and then down.
constexpr int horizontalInset = 18;
constexpr int verticalInset = 16;

}  // namespace

SourceWindowTextView::SourceWindowTextView(const QString& source, QWidget* parent)
    : QPlainTextEdit(parent), m_lines(source)
{
    // Comes before the calls to document() below: the margin and the highlighter have to reach
    // this document, not the one the base class made.
    setDocument(SourceLinesLayout::newDocument(this, EditorSource::lineSpacing));
    document()->setDocumentMargin(0);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    setBackgroundRole(QPalette::Base);
    setReadOnly(true);
    // Read-only, the text can still be selected and copied with the keys.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(textSize);
    setFont(font);
    m_highlighter = new MarkdownSourceHighlighter(document(), Theme::standard(), MarkdownSourceHighlighter::Rules::sourceWindow);
    // Set before load(), so that split pieces can be told apart as soon as text arrives.
    m_highlighter->setLineContinues([this](int position) { return m_lines.continuesLine(position); });
    m_loading = new SlicedLoading(*this, *m_highlighter);
    m_loading->load(m_lines.shown());
}

bool SourceWindowTextView::isSettling() const
{
    return m_loading->isLoading() || m_highlighter->isColouring();
}

QMimeData* SourceWindowTextView::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    // The line feed added at a split is not in source(), so a selection across a split copies
    // without it.
    const qsizetype from = m_lines.storedPosition(selection.selectionStart());
    const qsizetype to = m_lines.storedPosition(selection.selectionEnd());
    auto* data = new QMimeData;
    data->setText(source().sliced(from, to - from));
    return data;
}

}  // namespace verrin
