#pragma once

#include <QString>

class QToolButton;

namespace verrin {

// A button of the editor's bars: the theme's icon where the theme has the
// name, else the glyph, named for assistive technology, and never taking the
// focus from the text.
QToolButton* editorBarButton(const QString& name, const QString& iconName, const QString& glyph);

// The look of a glyph that shows the inline style it applies.
struct GlyphStyle {
    bool bold = false;
    bool italic = false;
    bool struck = false;
};

// A bar button that always shows `glyph`, drawn in `style` (the bold B, the
// italic I, the struck S): no theme icon stands for an inline style the way
// its own letter does.
QToolButton* editorGlyphButton(const QString& name, const QString& glyph, GlyphStyle style);

}  // namespace verrin
