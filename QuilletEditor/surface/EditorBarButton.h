#pragma once

#include <QString>

class QToolButton;

namespace verrin {

// A button of the editor's bars: the theme's icon, else the glyph, named
// for assistive technology, and never taking the focus from the text.
QToolButton* editorBarButton(const QString& name, const QString& iconName, const QString& glyph);

}  // namespace verrin
