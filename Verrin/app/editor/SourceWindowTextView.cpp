#include "Verrin/app/editor/SourceWindowTextView.h"

#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/editor/MarkdownSourceHighlighter.h"

#include <QFontDatabase>
#include <QTextCursor>
#include <QTextDocument>

namespace verrin {
namespace {

// Room around the text, across and then down.
constexpr int horizontalInset = 18;
constexpr int verticalInset = 16;

}  // namespace

SourceWindowTextView::SourceWindowTextView(const QString& source, QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    setBackgroundRole(QPalette::Base);
    setReadOnly(true);
    // Read-only, the text can still be selected and copied with the keys.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(textSize);
    setFont(font);
    // The text goes into a document of its own, each line with its room,
    // before the view takes it: laid out while it went in and again when
    // given its room, a long source held the window for seconds, where a
    // document shown whole is laid out a step at a time.
    auto* text = new QTextDocument(this);
    text->setUndoRedoEnabled(false);
    text->setDocumentMargin(0);
    text->setDefaultFont(font);
    // Given the document while it is empty, the colouring colours the text
    // as it goes in, before it is first shown.
    if (source.size() <= maxColouredLength)
        new MarkdownSourceHighlighter(text);
    QTextCursor end(text);
    end.setBlockFormat(linesRoom());
    end.insertText(source);
    setDocument(text);
}

}  // namespace verrin
