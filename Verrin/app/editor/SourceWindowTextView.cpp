#include "Verrin/app/editor/SourceWindowTextView.h"

#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/editor/MarkdownSourceHighlighter.h"

#include <QFontDatabase>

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
    new MarkdownSourceHighlighter(document());
    document()->setDocumentMargin(0);
    setPlainText(source);
    giveLinesRoom(*document());
}

}  // namespace verrin
