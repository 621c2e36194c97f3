#pragma once

// The layout of a source text: the plain text edit's own, which lays out
// each line of the text by itself, so that a keystroke costs the same on a
// page of any length, with `room` pixels after every line shown (also after
// each line a long line wraps into), which the plain layout has no setting
// for. A QPlainTextEdit takes it as its document's layout.

#include <QPlainTextDocumentLayout>

namespace verrin {

class SourceLinesLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    SourceLinesLayout(QTextDocument* document, int room);

    // A document owned by `owner` and laid out so, given its layout before
    // anything else asks for one (a second layout would free its blocks'
    // colouring state).
    static QTextDocument* newDocument(QObject* owner, int room);

    // The plain layout's rectangle, as much taller as the room after its
    // lines; the lines are moved apart first.
    QRectF blockBoundingRect(const QTextBlock& block) const override;

private:
    int m_room;
};

}  // namespace verrin
