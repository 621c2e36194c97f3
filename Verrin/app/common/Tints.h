#pragma once

// The colours of the tints that toolbar and status bar controls draw in.

#include "Verrin/app/common/Icons.h"

#include <QColor>
#include <QPalette>

class QWidget;

namespace verrin {

QColor tintColor(Tint tint, const QPalette& palette);

// Draws `widget`'s text (and a label's or button's text) in the tint.
void applyTint(QWidget& widget, Tint tint);

}  // namespace verrin
