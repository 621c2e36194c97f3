#include "Verrin/app/editor/SourceLinesLayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace verrin {

SourceLinesLayout::SourceLinesLayout(QTextDocument* document, int room) : QPlainTextDocumentLayout(document), m_room(room)
{
}

QTextDocument* SourceLinesLayout::newDocument(QObject* owner, int room)
{
    auto* document = new QTextDocument(owner);
    document->setDocumentLayout(new SourceLinesLayout(document, room));
    return document;
}

QRectF SourceLinesLayout::blockBoundingRect(const QTextBlock& block) const
{
    // The plain layout lays the block out first when it has not yet.
    const QRectF plain = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (!block.isValid() || !block.isVisible())
        return plain;
    // Placed from the lines' heights alone, so that placing them again
    // changes nothing; the plain layout counts a negative leading as it does.
    QTextLayout* layout = block.layout();
    qreal y = 0;
    for (int index = 0; index < layout->lineCount(); ++index) {
        QTextLine line = layout->lineAt(index);
        line.setPosition(QPointF(line.position().x(), y));
        y += line.height() + (line.leading() < 0 ? std::ceil(line.leading()) : 0) + m_room;
    }
    const qreal lastMargin = block.next().isValid() ? 0 : document()->documentMargin();
    return QRectF(plain.topLeft(), QSizeF(plain.width(), y + lastMargin));
}

}  // namespace verrin
