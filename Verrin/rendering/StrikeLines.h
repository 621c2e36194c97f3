#pragma once

// Struck text draws its line in the colour the renderer chose for it (the
// run's colour, fainter) rather than in the text's own colour: the layout
// turns Qt's strike line off for those runs and paints its own.

#include <QList>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

namespace verrin {

// Format overrides that turn Qt's strike line off where a block's runs
// carry a strike colour; empty when none does.
QList<QTextLayout::FormatRange> strikeOverrides(const QTextBlock& block);

// Paints the strike lines of a laid-out block's coloured strike runs; the
// block's layout must hold its strikeOverrides as its formats.
void paintStrikeLines(QPainter& painter, const QTextBlock& block);

}  // namespace verrin
