#pragma once

// A styled face (italic, bold) that cannot draw a character, in its own
// family or in any the desktop falls back on for that style, gives way to a
// plainer face of the same font for that character: the upright face first,
// then the regular weight. Qt looks for fallbacks only among families that
// have the style asked for, and so draws boxes where a family's italic face
// lacks a script its upright face has (DejaVu Sans Oblique and Arabic).

#include <QFont>
#include <QStringView>

#include <vector>

namespace verrin {

struct StyleFallback {
    qsizetype start = 0;
    qsizetype length = 0;
    QFont font;  // the plainer face the run is drawn in
};

// The runs of `text` that `font` must leave to a plainer face, in order;
// none when it draws all of them (or none of them can be drawn any better).
std::vector<StyleFallback> styleFallbacks(QStringView text, const QFont& font);

}  // namespace verrin
