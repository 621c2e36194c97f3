#pragma once

// Draws what a block decoration adds to a laid-out paragraph, before its
// text: the code background and language label, the heading underline, the
// rule, a table row's frame and backgrounds, quote bars joined across
// paragraphs, inline code backgrounds and the task box. Reads only the
// decoration and its theme.

#include "Verrin/rendering/BlockDecoration.h"
#include "Verrin/rendering/TableColumns.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

namespace verrin {

// One laid-out paragraph, in page coordinates.
struct BlockFrame {
    QRectF lines;           // the union of its lines; empty without lines
    double top = 0;         // the paragraph's top and bottom, its spacing included
    double bottom = 0;
    double containerLeft = 0;   // the text column's edges
    double containerRight = 0;
    bool rightToLeft = false;   // indents, quote bars and task boxes stand on the right
};

void paintBlockDecoration(QPainter& painter, const QTextBlock& block, const BlockDecoration& decoration,
                          const BlockFrame& frame, const TableColumns* columns);

}  // namespace verrin
